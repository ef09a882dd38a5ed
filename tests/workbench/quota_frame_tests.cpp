// The quota frame: its cell texts and CSV lines alone, then against the real server with
// the demo data (its gender quota): the tree, edits of targets and maxima, target files,
// the CSV export, the office document against the recording suite and the real one.
#include "rquota.h"

#include "codeframe_5.h"
#include "dmv_r_5.h"
#include "fieldworkfixture.h"
#include "officetestsupport.h"
#include "testsupport.h"
#include "uoffice.h"
#include "uoffice_recorder.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <vector>

namespace {

// Joins the texts of columns 0 up to, not including, qcFill with '|', matching the layout of
// QuotaCellText's expectations.
QString RowTexts(QTreeWidgetItem *item)
{
    QStringList out;
    for (int c = 0; c < qcFill; ++c)
        out.append(item->text(c));
    return out.join(u'|');
}

// A file that cannot be opened reads as an empty array, so a missing export fails the comparison
// instead of crashing.
QByteArray ReadFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A failed open returns from this helper alone; the calling test carries on with the fatal failure
// recorded.
void WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Restores the office suite's default factory when the test ends, however it ends.
struct TOfficeFactoryGuard
{
    ~TOfficeFactoryGuard() { SetOfficeSuiteFactory(nullptr); }
};

// A frame on a questionnaire of project "77" whose tree holds one quota of frame 5 with
// the lines given, numbers set by the test (no server involved).
struct TLocalQuota
{
    // Members are built in declaration order and destroyed in reverse order. So frame, which is
    // handed qnnr.get() and &cf, is destroyed before cf and the questionnaire.
    std::unique_ptr<TQuestionnaire> qnnr = TQuestionnaire::CreateForProject(QStringLiteral("77"));
    TCodeFrame cf{5};
    TfrQuota frame;
    explicit TLocalQuota(const QStringList &lines)
    {
        // The caption holds quotes so that the CSV export's quote doubling shows up.
        cf.Caption = QStringLiteral("Gender \"quota\"");
        // Each line is "code=caption"; a line that does not parse is reported and left out of the
        // tree.
        for (const QString &l : lines)
            cf.Add(l);
        frame.SetQnnr(qnnr.get());
        // One frame, number 5, so the tree gets one top-level question node with one child per
        // accepted code line.
        frame.BuildQuotaTree({{5, &cf}});
    }
    // A child of -1 means the top-level item itself; the cast takes every item in vst to be a
    // TQuotaNode.
    TQuotaNode *node(int top, int child = -1)
    {
        QTreeWidgetItem *t = frame.vst->topLevelItem(top);
        return static_cast<TQuotaNode *>(child < 0 ? t : t->child(child));
    }
};

} // namespace

TEST(QuotaRules, CellTexts)
{
    struct Row
    {
        const char *name;
        // TQuotaDef is filled in the order QNo, Code, Caption, TargetN, MaxN, CurrentN.
        TQuotaDef def;
        bool question;
        const char *texts;
    };
    // Remaining is target minus complete: 40-18=22, 0-3=-3, 3-4=-1, 8-1=7. The ratio is complete
    // over target to one decimal: 18/40=45.0%, 4/3=133.3%, 1/8=12.5%. A target of 0 shows "-  "
    // instead. A question node shows only its number and caption.
    const std::vector<Row> rows = {
        {"question node", {5, 0, "Gender", 0, 0, 0}, true, "5|Gender|||||"},
        {"40 targeted, 18 complete", {5, 2, "Male", 40, 44, 18}, false, "2|Male|40|44|18|22|45.0%"},
        {"target 0", {5, 1, "Female", 0, 10, 3}, false, "1|Female|0|10|3|-3|-  "},
        {"over target", {5, 3, "Diverse", 3, 3, 4}, false, "3|Diverse|3|3|4|-1|133.3%"},
        {"one in eight", {5, 4, "x", 8, 0, 1}, false, "4|x|8|0|1|7|12.5%"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        QStringList texts;
        for (int c = 0; c < qcFill; ++c)
            texts.append(QuotaCellText(r.def, r.question, c));
        EXPECT_EQ(texts.join(u'|'), r.texts);
        // The column qcFill itself already gives an empty text.
        EXPECT_EQ(QuotaCellText(r.def, r.question, qcFill), "");
    }
    // Only a whole number is read; letters, an empty text and a decimal all give -1.
    EXPECT_EQ(ReadQuotaNumber("12"), 12);
    EXPECT_EQ(ReadQuotaNumber("x"), -1);
    EXPECT_EQ(ReadQuotaNumber(""), -1);
    EXPECT_EQ(ReadQuotaNumber("1.5"), -1);
}

TEST(QuotaRules, VisitNodesInTreeOrder)
{
    QTreeWidget tree;
    auto *a = new QTreeWidgetItem(QStringList{"a"});
    a->addChild(new QTreeWidgetItem(QStringList{"a1"}));
    a->addChild(new QTreeWidgetItem(QStringList{"a2"}));
    tree.addTopLevelItem(a);
    tree.addTopLevelItem(new QTreeWidgetItem(QStringList{"b"}));
    QStringList seen;
    // Starting from the first top-level item, the visit goes through a's children and then on to
    // the next top-level item b.
    VisitNodes(
        tree.topLevelItem(0),
        [](QTreeWidgetItem *n, void *d) { static_cast<QStringList *>(d)->append(n->text(0)); },
        &seen);
    EXPECT_EQ(seen, QStringList({"a", "a1", "a2", "b"}));
    // With a null start the callback never runs, so the four names stay.
    VisitNodes(
        nullptr, [&seen](QTreeWidgetItem *, void *) { seen.clear(); }, nullptr);
    EXPECT_EQ(seen.size(), 4);
}

TEST(QuotaLocal, CsvExportBytes)
{
    // The recording prompts collect every message shown and answer file dialogs from fileAnswers
    // in turn.
    TRecordingPrompts prompts;
    TLocalQuota q({"1=Female", "2=Male \"M\""});
    q.node(0, 0)->Def.TargetN = 40;
    q.node(0, 0)->Def.MaxN = 44;
    q.node(0, 0)->Def.CurrentN = 18;
    q.node(0, 1)->Def.CurrentN = 3;
    QTemporaryDir dir;
    // The path has no extension; the export adds ".csv", which the check below reads.
    const QString path = dir.filePath("quota");
    prompts.fileAnswers.push_back(path);
    q.frame.bbtnExportClick();
    EXPECT_EQ(prompts.messages(), QStringList{"Export finished"});
    // Lines end in CRLF, and captions are quoted with inner quotes doubled. The question row comes
    // first with code 0. The ratio is printed eight wide with one decimal and no percent sign; it
    // is 0.0 where the target is 0, as for Male with 3 complete and -3 remaining.
    EXPECT_EQ(ReadFile(path + ".csv"),
              "Quotadef Qno, Code, Definition, Target N, Max N,Complete N, Remaining N, "
              "Completion ratio\r\n"
              "5,0,\"Gender \"\"quota\"\"\",0,0,0,0,     0.0\r\n"
              "5,1,\"Female\",40,44,18,22,    45.0\r\n"
              "5,2,\"Male \"\"M\"\"\",0,0,3,-3,     0.0\r\n");

    prompts.clear();
    // A path inside folders that do not exist cannot be opened, and that is reported.
    prompts.fileAnswers.push_back(dir.filePath("missing/folder/quota.csv"));
    q.frame.bbtnExportClick();
    EXPECT_EQ(prompts.messages(),
              QStringList{"Unable to open file. Please close file and try again"});
    prompts.clear();
    // No answer is queued, so the dialog reads as cancelled and the export says nothing.
    q.frame.bbtnExportClick(); // cancelled
    EXPECT_TRUE(prompts.messages().isEmpty());
}

TEST(QuotaLocal, BadCodeLinesAreReportedAndLeftOut)
{
    TRecordingPrompts prompts;
    TLocalQuota q({"1=Female", "x=Unknown", "2=Male"});
    EXPECT_EQ(q.frame.vst->topLevelItem(0)->childCount(), 2);
    // Male keeps its place as the second child once the bad line is dropped.
    EXPECT_EQ(RowTexts(q.node(0, 1)), "2|Male|0|0|0|0|-  ");
    ASSERT_EQ(prompts.messages().size(), 1);
    // The report names the question and the line's 1-based position in the code list.
    EXPECT_TRUE(prompts.messages().first().contains("Q5, line 2: x=Unknown"));
    // Building the tree leaves no wait level open.
    EXPECT_EQ(prompts.waitDepth, 0);
}

TEST(QuotaLocal, RefusedWritesAndDownloads)
{
    TRecordingPrompts prompts;
    TFixedAnswerSession refusing("Not allowed");
    TLocalQuota q({"1=Female"});
    TQuotaNode *cell = q.node(0, 0);
    // An edit goes through setData with EditRole and is saved at once. When the save is refused,
    // both Def and the shown text keep 0, and one message is shown.
    cell->setData(qcTargetN, Qt::EditRole, "10");
    EXPECT_EQ(cell->Def.TargetN, 0);
    EXPECT_EQ(cell->text(qcTargetN), "0");
    EXPECT_EQ(prompts.messages(), QStringList{"Quota row not saved"});

    // A target file whose rows the server refuses: each line named, and the nodes keep
    // their numbers.
    QTemporaryDir dir;
    const QString file = dir.filePath("targets.csv");
    WriteFile(file, "Qno,Code,TargetN,MaxN\r\n5,0,1,1\r\n5,1,50,60\r\n5,9,1,1\r\n");
    prompts.clear();
    prompts.fileAnswers.push_back(file);
    q.frame.bbtnLoadTargetsClick();
    EXPECT_EQ(prompts.messages(), QStringList{"Loading targets: 0 of 3 lines stored.\n"
                                              "Line 2: the server did not store the row\n"
                                              "Line 3: the server did not store the row\n"
                                              "Line 4: no quota cell 5, code 9"});
    EXPECT_EQ(cell->Def.TargetN, 0);
    EXPECT_EQ(cell->Def.MaxN, 0);

    prompts.clear();
    q.frame.bbtnRefreshClick();
    // Only the last message is checked; the tree built before stays in place.
    EXPECT_EQ(prompts.messages().value(prompts.messages().size() - 1),
              "Failed to download quota definitions");
    EXPECT_EQ(q.frame.vst->topLevelItemCount(), 1) << "the tree stays";

    // The office suite cannot start.
    TOfficeFactoryGuard guard;
    // The factory throws, so the export has to catch the failure and turn it into a message.
    SetOfficeSuiteFactory([]() -> std::unique_ptr<TOfficeSuite> {
        throw EOfficeUnavailable(OfficeUnavailableMessage());
    });
    prompts.clear();
    q.frame.bbtnExportODTClick();
    EXPECT_EQ(prompts.messages(), QStringList{"Unable to start OO."});

    // No questionnaire.
    TfrQuota empty;
    prompts.clear();
    empty.bbtnRefreshClick();
    EXPECT_EQ(prompts.messages(), QStringList{"Questionnaire not defined"});
    empty.bbtnLoadTargetsClick();
    EXPECT_EQ(prompts.messages().last(), "Define quota definitions first");
}

TEST(QuotaLocal, DocumentOnTheRecordingSuite)
{
    TRecordingPrompts prompts;
    TOfficeFactoryGuard guard;
    // The installed recording suite keeps each document the export creates, so its blocks can be
    // read back.
    auto store = TRecordingOffice::install();
    TLocalQuota q({"1=Female", "2=Male"});
    // Female gets target 40, maximum 44 and 18 complete; Male keeps zeros.
    q.node(0, 0)->Def = {5, 1, "Female", 40, 44, 18};
    q.frame.bbtnExportODTClick();
    EXPECT_TRUE(prompts.messages().isEmpty()) << prompts.messages().join(' ').toStdString();
    ASSERT_EQ(store->documents.size(), 1u);
    const TDocumentContent content = store->documents.front()->content();
    QList<TDocParagraph> paragraphs;
    const TDocTable *table = nullptr;
    for (const TDocBlock &b : content.blocks) {
        if (b.isTable)
            table = &b.table;
        else
            paragraphs.append(b.paragraph);
    }
    // The title joins the project "77" and "Quota status"; the third paragraph holds the date and
    // time.
    ASSERT_GE(paragraphs.size(), 3);
    EXPECT_EQ(paragraphs.at(0).style, "Appendix");
    EXPECT_EQ(paragraphs.at(0).text, "77 Quota status");
    EXPECT_EQ(paragraphs.at(2).style, "Standard");
    EXPECT_TRUE(paragraphs.at(2).text.endsWith("\n")) << "the date and time, then a line break";
    ASSERT_NE(table, nullptr);
    // One header row, the question row and one row per code. The six columns leave out the
    // maximum: Female's 44 does not appear, only 40, 18 and remaining 22.
    EXPECT_EQ(table->rows, 4);
    EXPECT_EQ(table->columns, 6);
    // Every row carries the same five column separators.
    const QList<TTableColumnSeparator> seps = {
        {1200, true}, {2400, true}, {6400, true}, {7600, true}, {8800, true}};
    for (int r = 0; r < 4; ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(table->separators.value(r), seps);
    }
    EXPECT_EQ(table->cells.value(0), QStringList({"문번호", "코드값", "쿼터 정의", "목표 숫자",
                                                  "현재 완료 숫자", "남은 숫자"}));
    // The question row fills only its number column.
    EXPECT_EQ(table->cells.value(1), QStringList({"5", "", "", "", "", ""}));
    EXPECT_EQ(table->cells.value(2), QStringList({"", "1", "Female", "40", "18", "22"}));
    EXPECT_EQ(table->cells.value(3), QStringList({"", "2", "Male", "0", "0", "0"}));
}

// The real office suite, read back.
TEST(QuotaLocal, DocumentOnTheRealSuite)
{
    // Skips unless the office bridge was built.
    if (!OfficeBridgeBuilt())
        GTEST_SKIP() << "built without the office suite's SDK";
    // The office test lock is held until the test ends.
    testsupport::TOfficeTestLock officeTurn;
    // Wraps the real suite and stores each new text document in the test's doc, so the test can
    // read it after the export returns.
    class TKeeping : public TOfficeSuite
    {
    public:
        TKeeping(std::unique_ptr<TOfficeSuite> inner, std::shared_ptr<TOfficeDocument> *keep)
            : mInner(std::move(inner)), mKeep(keep)
        {}
        std::shared_ptr<TOfficeDocument> newTextDocument() override
        {
            *mKeep = mInner->newTextDocument();
            return *mKeep;
        }

    private:
        std::unique_ptr<TOfficeSuite> mInner;
        std::shared_ptr<TOfficeDocument> *mKeep;
    };
    QTemporaryDir dir;
    std::shared_ptr<TOfficeDocument> doc;
    TOfficeFactoryGuard guard;
    // The guard is declared after dir and doc, so it is destroyed first and resets the factory
    // before the references this lambda holds go out of scope.
    SetOfficeSuiteFactory([&]() -> std::unique_ptr<TOfficeSuite> {
        return std::make_unique<TKeeping>(StartUnoOfficeSuite(testsupport::RealOfficeOptions(dir)),
                                          &doc);
    });
    TRecordingPrompts prompts;
    TLocalQuota q({"1=Female", "2=Male"});
    q.node(0, 0)->Def = {5, 1, "Female", 40, 44, 18};
    q.frame.bbtnExportODTClick();
    ASSERT_TRUE(prompts.messages().isEmpty()) << prompts.messages().join(' ').toStdString();
    ASSERT_NE(doc, nullptr);
    const TDocumentContent content = doc->content();
    const TDocTable *table = nullptr;
    for (const TDocBlock &b : content.blocks)
        if (b.isTable)
            table = &b.table;
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->rows, 4);
    EXPECT_EQ(table->columns, 6);
    // Only one header cell is checked against the real suite.
    EXPECT_EQ(table->cells.value(0).value(2), "쿼터 정의");
    EXPECT_EQ(table->cells.value(2), QStringList({"", "1", "Female", "40", "18", "22"}));
    // The suite keeps positions to its own precision (within a unit or two).
    ASSERT_EQ(table->separators.value(3).size(), 5);
    // Checked on the last row only, each within 2 of the recorded positions.
    const int positions[] = {1200, 2400, 6400, 7600, 8800};
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR(table->separators.value(3).at(i).position, positions[i], 2);
    EXPECT_EQ(content.blocks.first().paragraph.text, "77 Quota status");
    const QString path = dir.filePath("quota.odt");
    // An ODT file is a zip archive, and zip files begin with "PK".
    doc->storeToFile(path);
    EXPECT_TRUE(ReadFile(path).startsWith("PK"));
}

// ---------------------------------------------------------------- against the server

namespace {

// Runs against the server with the demo project. It uses the base's pid, qnnr, session and prompts
// and adds a frame bound to the questionnaire.
struct QuotaFrame : fwtest::TDemoProject
{
    std::unique_ptr<TfrQuota> frame;
    QTemporaryDir dir;

    void SetUp() override
    {
        TDemoProject::SetUp();
        // If the base setup failed fatally, no frame is made, and TearDown's reset on an empty
        // pointer does nothing.
        if (HasFatalFailure())
            return;
        frame = std::make_unique<TfrQuota>();
        frame->SetQnnr(qnnr.get());
    }
    // The frame goes first, while the questionnaire it points to still exists.
    void TearDown() override { frame.reset(); }

    // Gives null when there is no top-level item, so tests can assert before dereferencing.
    TQuotaNode *node(int top, int child = -1)
    {
        QTreeWidgetItem *t = frame->vst->topLevelItem(top);
        if (!t)
            return nullptr;
        return static_cast<TQuotaNode *>(child < 0 ? t : t->child(child));
    }
    // "Qno|Code|Target|MaxN|Complete" rows of the server.
    QStringList statuses()
    {
        TMVDataSet ds;
        // Reads the server's quota statuses for this project and keeps the first five fields of
        // each row.
        EXPECT_TRUE(GetQuotaStatuses(pid, ds));
        QStringList out;
        for (ds.first(); !ds.eof(); ds.next()) {
            QStringList r;
            for (int i = 0; i < 5; ++i)
                r.append(ds.field(i)->asString());
            out.append(r.join(u'|'));
        }
        return out;
    }
    QString status(int qno, int code)
    {
        // The trailing bar keeps code 1 from matching a row for code 12: "5|1|" is no prefix of
        // "5|12|…".
        const QString key = QString::number(qno) + u'|' + QString::number(code) + u'|';
        for (const QString &s : statuses())
            if (s.startsWith(key))
                return s;
        return {};
    }
    void loadFile(const QByteArray &bytes)
    {
        // Each load writes a new numbered file, targets1.csv, targets2.csv and so on. Prompts are
        // cleared before the dialog answer is queued, so the messages checked afterwards come from
        // this load alone.
        const QString path = dir.filePath(QStringLiteral("targets%1.csv").arg(++mFiles));
        WriteFile(path, bytes);
        prompts.clear();
        prompts.fileAnswers.push_back(path);
        frame->bbtnLoadTargetsClick();
    }

private:
    int mFiles = 0;
};

} // namespace

TEST_F(QuotaFrame, TreeFromTheServer)
{
    frame->bbtnRefreshClick();
    EXPECT_TRUE(prompts.messages().isEmpty()) << prompts.messages().join(' ').toStdString();
    ASSERT_EQ(frame->vst->topLevelItemCount(), 1);
    TQuotaNode *top = node(0);
    // The question number comes from the server's data, not from a fixed value.
    const int cfid = top->Def.QNo;
    EXPECT_TRUE(top->isExpanded());
    ASSERT_EQ(top->childCount(), 2);
    EXPECT_EQ(RowTexts(top), QString::number(cfid) + u'|' + top->Def.Caption + "|||||");
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const TQuotaDef &d = node(0, i)->Def;
        EXPECT_EQ(d.Code, i + 1);
        EXPECT_EQ(d.Caption, i == 0 ? "Female" : "Male");
        // Each node's numbers must equal the server's status row for the same question and code.
        EXPECT_EQ(status(cfid, d.Code), QStringLiteral("%1|%2|%3|%4|%5")
                                            .arg(cfid)
                                            .arg(d.Code)
                                            .arg(d.TargetN)
                                            .arg(d.MaxN)
                                            .arg(d.CurrentN));
        // The demo data's two codes each hold target 150 and maximum 165.
        EXPECT_EQ(d.TargetN, 150);
        EXPECT_EQ(d.MaxN, 165);
    }
    // The refresh opens exactly one wait level and closes it again.
    EXPECT_EQ(prompts.maxWaitDepth, 1);
    EXPECT_EQ(prompts.waitDepth, 0);

    // Clearing empties the tree and closes the quota dataset.
    frame->ClearQuota();
    EXPECT_EQ(frame->vst->topLevelItemCount(), 0);
    EXPECT_FALSE(frame->bdsQuota.active());
}

TEST_F(QuotaFrame, EditsOfTargetAndMaximum)
{
    frame->bbtnRefreshClick();
    ASSERT_NE(node(0, 1), nullptr);
    TQuotaNode *male = node(0, 1);
    const int cfid = male->Def.QNo;
    const QString refusal = "Zero or positive number only for target number";
    struct Row
    {
        const char *name;
        int column;
        const char *text;
        const char *message; // empty: accepted
        int target, maxn;    // afterwards
    };
    const std::vector<Row> rows = {
        {"letters refused", qcTargetN, "x", "Zero or positive number only for target number", 150,
         165},
        {"negative maximum refused", qcMaxN, "-1", "Zero or positive number only for target number",
         150, 165},
        {"maximum 0 written", qcMaxN, "0", "", 150, 0},
        {"target written", qcTargetN, "120", "", 120, 0},
    };
    // The rows build on each other: the maximum of 0 written by one row is still there when the
    // next row writes the target.
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        prompts.clear();
        // Emptying the relay's log means only this edit's requests are counted.
        session->relay().clear();
        male->setData(r.column, Qt::EditRole, QString::fromUtf8(r.text));
        EXPECT_EQ(prompts.messages(), *r.message ? QStringList{r.message} : QStringList());
        EXPECT_EQ(male->Def.TargetN, r.target);
        EXPECT_EQ(male->Def.MaxN, r.maxn);
        // A refused edit sends no SetRecord at all; an accepted one sends exactly one.
        EXPECT_EQ(session->relay().bodies("/e/SetRecord").size(), *r.message ? 0 : 1);
        EXPECT_TRUE(status(cfid, 2).startsWith(
            QStringLiteral("%1|2|%2|%3|").arg(cfid).arg(r.target).arg(r.maxn)));
    }
    // The record as it goes out.
    prompts.clear();
    session->relay().clear();
    // The target 120 from the last row goes out with the new maximum. Project_id, Qno and Code are
    // the key, and the path's Matching names those same columns.
    male->setData(qcMaxN, Qt::EditRole, "130");
    const QStringList bodies = session->relay().bodies("/e/SetRecord");
    ASSERT_EQ(bodies.size(), 1);
    EXPECT_EQ(bodies.first(), "Project_id=" + pid + ",Qno=" + QString::number(cfid)
                                  + ",Code=2,Target_Finished=120,MaxN=130");
    QByteArray path;
    for (const TLoggedRequest &r : session->relay().requests())
        if (r.path.contains("/e/SetRecord"))
            path = r.path;
    EXPECT_TRUE(path.endsWith("/e/SetRecord?TableName=QUOTA&Matching=Project_id,Qno,Code"
                              "&Returning="))
        << path.toStdString();
}

TEST_F(QuotaFrame, TargetFiles)
{
    frame->bbtnRefreshClick();
    ASSERT_NE(node(0, 1), nullptr);
    const int cfid = node(0)->Def.QNo;
    const QByteArray q = QByteArray::number(cfid);

    // The Part's file: target and maximum of one cell.
    loadFile("Qno,Code,TargetN,MaxN\r\n" + q + ",2,100,120\r\n");
    EXPECT_EQ(prompts.messages(), QStringList{"Loading targets done."});
    EXPECT_EQ(node(0, 1)->Def.TargetN, 100);
    EXPECT_EQ(node(0, 1)->Def.MaxN, 120);
    // The other code's row on the server keeps its demo values.
    EXPECT_TRUE(status(cfid, 2).startsWith(q + "|2|100|120|"));
    EXPECT_TRUE(status(cfid, 1).startsWith(q + "|1|150|165|")) << "other rows stay";

    // Without MaxN the maxima stay, on the node and on the server.
    loadFile("Qno,Code,TargetN\r\n" + q + ",1,80\r\n");
    EXPECT_EQ(prompts.messages(), QStringList{"Loading targets done."});
    EXPECT_EQ(node(0, 0)->Def.TargetN, 80);
    EXPECT_EQ(node(0, 0)->Def.MaxN, 165);
    EXPECT_TRUE(status(cfid, 1).startsWith(q + "|1|80|165|"));

    // A cell that is no number is reported; the line changes nothing.
    loadFile("Qno,Code,TargetN,MaxN\r\n" + q + ",1,,abc\r\n");
    EXPECT_EQ(prompts.messages(), QStringList{"Loading targets: 0 of 1 lines stored.\n"
                                              "Line 2: MaxN \"abc\" is not a number of 0 or more"});
    EXPECT_EQ(node(0, 0)->Def.TargetN, 80);
    EXPECT_TRUE(status(cfid, 1).startsWith(q + "|1|80|165|"));

    // A row with code 0 writes the question's own row.
    loadFile("qno,code,targetn,maxn\r\n" + q + ",0,300,310\r\n");
    EXPECT_EQ(prompts.messages(), QStringList{"Loading targets done."});
    EXPECT_TRUE(status(cfid, 0).startsWith(q + "|0|300|310|"));
    EXPECT_EQ(node(0)->text(qcTargetN), "") << "a question node shows no numbers";

    // No Qno column: nothing is written.
    session->relay().clear();
    // Without a Qno column, the load stops with one error and sends no SetRecord.
    loadFile("Code,TargetN\r\n1,5\r\n");
    EXPECT_EQ(prompts.messages(), QStringList{"Error loading targets."});
    EXPECT_TRUE(session->relay().bodies("/e/SetRecord").isEmpty());
    EXPECT_EQ(node(0, 0)->Def.TargetN, 80);
    EXPECT_EQ(prompts.waitDepth, 0);
}

// Every line not taken is named with its reason; "done" only when every line was stored.
TEST_F(QuotaFrame, TargetLinesNotTakenAreNamed)
{
    frame->bbtnRefreshClick();
    ASSERT_NE(node(0, 1), nullptr);
    const int cfid = node(0)->Def.QNo;
    const QByteArray q = QByteArray::number(cfid);
    struct Case
    {
        const char *name;
        QByteArray line;
        QString reason; // empty: stored
    };
    const std::vector<Case> cases = {
        {"outer blanks are trimmed", " " + q + " , 1 , 70 , 90 ", {}},
        {"an unknown question", "9999,1,5,5", "no quota cell 9999, code 1"},
        {"an unknown code", q + ",77,5,5", "no quota cell " + q + ", code 77"},
        {"a word", q + ",2,abc,", "TargetN \"abc\" is not a number of 0 or more"},
        {"a negative number", q + ",2,-5,", "TargetN \"-5\" is not a number of 0 or more"},
        {"a thousands separator", q + ",2,\"1,000\",",
         "TargetN \"1,000\" is not a number of 0 or more"},
        {"nothing to store", q + ",2,,", "no TargetN or MaxN"},
    };
    QByteArray file = "Qno,Code,TargetN,MaxN\r\n";
    QStringList expected;
    int line = 1, stored = 0;
    for (const Case &c : cases) {
        file += c.line + "\r\n";
        ++line;
        // Only lines without a reason count as stored.
        if (c.reason.isEmpty())
            ++stored;
        else
            expected.append(QStringLiteral("Line %1: ").arg(line) + c.reason);
    }
    loadFile(file);
    // The summary gives stored lines over data lines, then one "Line n: reason" per line not
    // taken.
    EXPECT_EQ(prompts.messages(),
              QStringList{QStringLiteral("Loading targets: %1 of %2 lines stored.\n")
                              .arg(stored)
                              .arg(cases.size())
                          + expected.join(u'\n')});
    // Only the trimmed line is stored, giving code 1 target 70 and maximum 90.
    EXPECT_EQ(node(0, 0)->Def.TargetN, 70);
    EXPECT_EQ(node(0, 0)->Def.MaxN, 90);
    EXPECT_TRUE(status(cfid, 1).startsWith(q + "|1|70|90|"));
    // Code 2 is compared with what the node holds rather than a fixed number; no line in the file
    // may change it.
    const int targetOf2 = node(0, 1)->Def.TargetN;
    EXPECT_TRUE(status(cfid, 2).startsWith(q + "|2|" + QByteArray::number(targetOf2) + "|"));
}

TEST_F(QuotaFrame, NoQuotaInTheQuestionnaire)
{
    // A new questionnaire for the same project, holding no quota.
    auto emptyQnnr = TQuestionnaire::CreateForProject(pid);
    frame->SetQnnr(emptyQnnr.get());
    frame->bbtnRefreshClick();
    EXPECT_EQ(prompts.messages(), QStringList{"No quota defined"});
    prompts.clear();
    frame->bbtnLoadTargetsClick();
    // Loading targets shows "No quota defined" first, then "Define quota definitions first".
    EXPECT_EQ(prompts.messages(),
              QStringList({"No quota defined", "Define quota definitions first"}));
    // Detaches the frame before emptyQnnr is destroyed at the end of the scope.
    frame->SetQnnr(nullptr);
}
