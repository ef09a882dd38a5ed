// Data export: export variables (names, labels, order keys, slots), the files of an
// export byte for byte against checked-in golden files, the progress texts, and the
// failures that must stop an export.
#include "export_fixture.h"
#include "testsupport.h"
#include "uqnnr_5.h"
#include "udataexport.h"
#include "uqnnr_5_export.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>

using namespace exportfix;

namespace {

// Returns the whole file, or the marker "<missing>" when it cannot be opened, so an absent written
// or golden file makes a comparison fail instead of matching empty content.
QByteArray readFile(const QString &name)
{
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// ---------------------------------------------------------------- export variables

class ExportVar : public ::testing::Test
{
protected:
    // Questions 5, 4 and 3 come from the small questionnaire by their numbers. Question 12 is
    // added here, and ValueFrames relies on no code frame 12 existing for it.
    void SetUp() override
    {
        qn = smallQuestionnaire();
        q5 = qn->FindByNumber(5);
        loop = qn->FindByNumber(4);
        grid = qn->FindByNumber(3);
        q12 = &addQuestion(*qn, qkChoice, 12, QStringLiteral("Twelve"));
    }
    // Builds an export variable by hand. item picks an element, and indexes pairs with loops
    // position by position. useName goes to the constructor and also sets Name to "E" plus the
    // question number, e.g. "E12" for question 12; otherwise Name stays empty.
    TExportVar var(TQuestion *q, int item = 0, QList<qint32> indexes = {},
                   QList<TQuestion *> loops = {}, bool useName = false)
    {
        TExportVar v(useName);
        v.Question = q;
        v.QNo = q->Qnumber;
        v.Item = item;
        v.Indexes = indexes;
        v.Loops = loops;
        v.Name = useName ? QStringLiteral("E%1").arg(q->Qnumber) : QString();
        return v;
    }
    std::unique_ptr<TQuestionnaire> qn;
    TQuestion *q5 = nullptr, *loop = nullptr, *grid = nullptr, *q12 = nullptr;
};

// Each row pairs one export variable and slot with the name, order key and label text that
// VarName, VarOrderStr and VarLabelText must return for that slot.
TEST_F(ExportVar, NamesOrderKeysAndLabels)
{
    struct Row
    {
        const char *name;
        TExportVar v;
        int slot;
        QString varName, order, label;
    };
    // Order keys write each number as eight hex digits and a slot as a dot plus seven, e.g.
    // question 12, item 3, slot 2 gives 0000000C, 00000003, .0000002. Values above 100000 read as
    // z plus the excess in names, so slot 100003 is "q12.z3" while the key keeps hex 186A3.
    // Negative slots and indexes read z2, z1, and an index without a loop question gives the key
    // xxxxxxxx.
    const std::vector<Row> rows = {
        {"plain", var(q12), 0, "q12", "0000000C", "[q12] :: Twelve"},
        {"item and slot", var(q12, 3), 2, "q12e3.2", "0000000C00000003.0000002",
         "[q12e3_2] :: Twelve - Element 3_2"},
        {"z element", var(q12, -1), 0, "q12ez1", "0000000Cz0000001",
         "[q12e-1] :: Twelve - Element -1"},
        {"loop indexes", var(q5, 0, {2, -1}, {loop, loop}), 0, "q5_2_z1",
         "0000000400000002000000049000000100000005", "[q5s2s-1] :: Bought it? :  : "},
        {"z slot above the base", var(q12), 100003, "q12.z3", "0000000C.00186A3",
         "[q12_100003] :: Twelve_100003"},
        {"negative slot", var(q12), -2, "q12.z2", "0000000C", "[q12_z2] :: Twelve - OR_2"},
        {"index above the base", var(q5, 0, {100002}, {loop}), 0, "q5_z2",
         "00000004000186A200000005", "[q5s100002] :: Bought it? : Brand B"},
        {"index without its loop", var(q5, 0, {1}, {}), 0, "q5_1", "xxxxxxxx",
         "[q5s1] :: Bought it? : $1"},
        {"element variable", var(q12, 0, {}, {}, true), 2, "E12.2", "0000000C.0000002",
         "[q12ez2_2] :: Twelve - OR_2"},
        {"grid element from its battery", var(grid, 2), 0, "q3e2", "0000000300000002",
         "[q3e2] :: Rate the <p>product</p> - Price"},
        {"question name in the head", var(loop), -1, "q4.z1", "00000004",
         "[LOOP_z1] :: Brands - OR_1"},
    };
    // SCOPED_TRACE tags any failure with the row's name, since every row runs the same four
    // checks.
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(r.v.VarName(r.slot), r.varName);
        EXPECT_EQ(r.v.VarOrderStr(r.slot), r.order);
        EXPECT_EQ(r.v.VarLabelText(r.slot), r.label);
        // VarLabel is expected to be VarLabelText wrapped in double quotes.
        EXPECT_EQ(r.v.VarLabel(r.slot), QLatin1Char('"') + r.label + QLatin1Char('"'));
    }
}

// For a loop question each code above 100000 takes a fresh negative slot counting down: -1, then
// -2, then -3 even for a code already seen. The ordinary code 7 still gets slot 1.
TEST_F(ExportVar, SlotsPerRespondentAndZSlotsOfLoops)
{
    TExportVar loopVar = var(loop);
    EXPECT_EQ(loopVar.AddCode(100005), -1);
    EXPECT_EQ(loopVar.AddCode(100005), -2); // z codes are never found again
    EXPECT_EQ(loopVar.AddCode(7), 1);
    EXPECT_EQ(loopVar.Slot(100005), -3);

    // For a question that is not a loop the same code takes an ordinary slot. Slot then returns
    // the existing slot for a known code (4 stays 2) and the next free one for a new code (9 gets
    // 3).
    TExportVar v = var(q12);
    EXPECT_EQ(v.AddCode(100005), 1); // not a loop block: an ordinary slot
    EXPECT_EQ(v.Slot(4), 2);
    EXPECT_EQ(v.Slot(4), 2);
    EXPECT_EQ(v.Slot(9), 3);
    // After ResetCounts, slots are handed out from 1 again, so 9 now gets 1. Max keeps the largest
    // count reached (3), while Count holds only the one slot used since the reset.
    v.ResetCounts();
    EXPECT_EQ(v.Slot(9), 1);
    EXPECT_EQ(v.Max, 3);
    EXPECT_EQ(v.Count, 1);

    // The column slots: one column while at most one slot was used.
    EXPECT_EQ(var(q12).ColumnSlots(), QList<int>{0});
    // With a single z code only slot 0 is a column. After two z codes and code 3, the list holds
    // the positive slot first and then the negative ones. ColumnOfOrder maps 1 to position 0 and
    // the second z code, 100002, to position 2.
    TExportVar z = var(loop);
    z.AddCode(100001);
    EXPECT_EQ(z.ColumnSlots(), QList<int>{0});
    z.AddCode(100002);
    z.AddCode(3);
    EXPECT_EQ(z.ColumnSlots(), (QList<int>{1, -1, -2}));
    EXPECT_EQ(z.ColumnOfOrder(1), 0);
    EXPECT_EQ(z.ColumnOfOrder(100002), 2);
}

// Frames are looked up by number: question 5 finds frame 5, the loop question finds frame -4, and
// question 3 as an element variable finds frame -3.
TEST_F(ExportVar, ValueFrames)
{
    EXPECT_EQ(var(q12).ValueFrame(), nullptr); // its frame 12 was never made
    EXPECT_EQ(var(q5).ValueFrame(), qn->CodeFrames->FindFrame(5));
    EXPECT_EQ(var(loop).ValueFrame(), qn->CodeFrames->FindFrame(-4));
    EXPECT_EQ(var(grid, 0, {}, {}, true).ValueFrame(), qn->CodeFrames->FindFrame(-3));
}

TEST(ExportHelpers, StripTagsAndFileNames)
{
    QString s = QStringLiteral("<html><b>Bold</b> <table><tr><td>x</td></tr></table> <u>u</u>"
                               "<s>s</s><em>e</em><cite>c</cite><mark>m</mark></html>"
                               " <p>para</p> <b class=\"x\">kept</b> <B>upper</B>");
    // Plain lowercase html, b, table, tr, td, u, s, em, cite and mark tags go, both opening and
    // closing, leaving the table's cell text. <p>, an opening tag with attributes and uppercase
    // tags stay, though the </b> after the attributed <b> is still removed.
    TQuestionnaire::StripTags(s);
    EXPECT_EQ(s, QStringLiteral("Bold x usecm <p>para</p> <b class=\"x\">kept <B>upper</B>"));

    struct Row
    {
        QString in, ext, out;
    };
    // ChangeFileExt replaces only the last extension of the file name and appends one when there
    // is none. Dots in folder names are ignored, so "a.b/data" gains ".do", and "data.x.csv" keeps
    // ".x".
    const std::vector<Row> rows = {
        {"/tmp/a/data.csv", ".sps", "/tmp/a/data.sps"},
        {"/tmp/a/data", "_opens.csv", "/tmp/a/data_opens.csv"},
        {"/tmp/a.b/data", ".do", "/tmp/a.b/data.do"},
        {"/tmp/a/data.x.csv", "_labeled.csv", "/tmp/a/data.x_labeled.csv"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.in.toStdString());
        EXPECT_EQ(TQuestionnaire::ChangeFileExt(r.in, r.ext), r.out);
    }
}

TEST(ExportHelpers, ColumnNamesAreUniqueAndValidForStata)
{
    auto qn = smallQuestionnaire();
    TQuestion *q5 = qn->FindByNumber(5);
    TQuestion *loop = qn->FindByNumber(4);
    std::vector<std::unique_ptr<TExportVar>> vars;
    // Every index is paired with the loop question. The vector owns the variables, so the columns'
    // raw pointers stay valid for the whole test.
    auto add = [&](QList<qint32> indexes, bool useName = false, const QString &name = {}) {
        auto v = std::make_unique<TExportVar>(useName);
        v->Question = q5;
        v->QNo = 5;
        v->Name = name;
        v->Indexes = indexes;
        v->Loops = QList<TQuestion *>(indexes.size(), loop);
        vars.push_back(std::move(v));
        return vars.back().get();
    };
    // Index 100001 and index -1 both name as q5_z1, so the second becomes q5_z1_2. Slot 3 appends
    // ".3" to the long element name.
    std::vector<TExportColumn> cols = {
        {add({100001}), 0, {}},
        {add({-1}), 0, {}},
        {add({}), 0, {}},
        {add({}, true, QStringLiteral("E5-long.name.that.goes.on.and.on.beyond.32")), 3, {}},
        {add({}, true, QStringLiteral("9x")), 0, {}},
    };
    EXPECT_EQ(ExportColumnNames(cols, false),
              (QStringList{"q5_z1", "q5_z1_2", "q5", "E5-long.name.that.goes.on.and.on.beyond.32.3",
                           "9x"}));
    // With the Stata flag, dashes and dots become underscores, and a name is cut to 32 characters
    // ("E5_long_name_that_goes_on_and_on" is exactly 32). A leading digit gets an underscore in
    // front.
    EXPECT_EQ(ExportColumnNames(cols, true),
              (QStringList{"q5_z1", "q5_z1_2", "q5", "E5_long_name_that_goes_on_and_on", "_9x"}));
}

// ---------------------------------------------------------------- whole exports

class Export : public ::testing::Test
{
protected:
    // Each test gets a fresh temporary folder, a service filled with the small answers, and a
    // questionnaire whose progress texts collect in progress.
    void SetUp() override
    {
        // A fatal failure in SetUp skips the test body, so no export runs without its folder.
        ASSERT_TRUE(dir.isValid());
        fillSmallAnswers(svc);
        qn = smallQuestionnaire();
        qn->OnProgress = [this](const QString &t) { progress << t; };
    }
    QString path(const QString &name) const { return dir.filePath(name); }
    // Compares a written file with its golden twin; MV_UPDATE_GOLDEN=1 rewrites the twin.
    void expectGolden(const QString &written, const QString &golden)
    {
        const QByteArray got = readFile(path(written));
        const QString goldenPath = QStringLiteral(MV_TEST_DATA_DIR "/export/") + golden;
        // In update mode the twin is written first, so the comparison below reads back the bytes
        // just written.
        if (qEnvironmentVariableIsSet("MV_UPDATE_GOLDEN")) {
            QDir().mkpath(QFileInfo(goldenPath).path());
            QFile f(goldenPath);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(got);
        }
        EXPECT_EQ(got, readFile(goldenPath)) << golden.toStdString();
    }
    // Returns file names only, in QDir's default name order, so "fixture.sps" sorts before
    // "fixture_labeled.csv".
    QStringList fileList() const { return QDir(dir.path()).entryList(QDir::Files); }

    QTemporaryDir dir;
    TPacketService svc;
    // Fields are built in declaration order, so svc exists before guard takes its address, and
    // guard is destroyed before svc.
    TServiceGuard guard{&svc};
    std::unique_ptr<TQuestionnaire> qn;
    QStringList progress;
};

TEST_F(Export, SpssFilesMatchTheGoldenFiles)
{
    // One SPSS export writes five files named from the chosen data file: the data, labeled, opens
    // and samples CSVs plus the .sps syntax.
    qn->ExportData("1,2", "-200,-104", path("fixture.csv"), "SPSS");
    expectGolden("fixture.csv", "fixture.csv");
    expectGolden("fixture_labeled.csv", "fixture_labeled.csv");
    expectGolden("fixture_opens.csv", "fixture_opens.csv");
    expectGolden("fixture_samples.csv", "fixture_samples.csv");
    expectGolden("fixture.sps", "fixture.sps");
    EXPECT_EQ(fileList(), (QStringList{"fixture.csv", "fixture.sps", "fixture_labeled.csv",
                                       "fixture_opens.csv", "fixture_samples.csv"}));
    // The files carry no byte-order mark.
    EXPECT_FALSE(readFile(path("fixture.csv")).startsWith("\xEF\xBB\xBF"));

    // A second export while the project stays open lists every column once again, and
    // the frames keep nothing of the export.
    qn->ExportData("1,2", "-200,-104", path("fixture.csv"), "SPSS");
    // After the second run the syntax must still match the same golden file, and every code frame
    // must end with empty VarNames and no LabelData.
    expectGolden("fixture.sps", "fixture.sps");
    for (int i = 0; i < qn->CodeFrames->Count(); ++i) {
        EXPECT_TRUE(qn->CodeFrames->FrameAt(i)->VarNames.isEmpty());
        EXPECT_EQ(qn->CodeFrames->FrameAt(i)->LabelData, nullptr);
    }
}

TEST_F(Export, StataAndNeutralSyntaxMatchTheGoldenFiles)
{
    // Stata writes its syntax as .do next to the data file, and its data files have golden twins
    // of their own.
    qn->ExportData("", "", path("stata.csv"), "Stata");
    expectGolden("stata.do", "fixture.do");
    expectGolden("stata.csv", "fixture_stata.csv");
    expectGolden("stata_labeled.csv", "fixture_stata_labeled.csv");
    // This run takes the neutral path and writes a .syn syntax file. Its data file, though named
    // .txt, is byte for byte the SPSS data file.
    qn->ExportData("", "", path("other.txt"), "spss"); // kinds compare case-sensitively
    expectGolden("other.syn", "fixture.syn");
    expectGolden("other.txt", "fixture.csv");
}

TEST_F(Export, ProgressTexts)
{
    qn->ExportData("", "", path("p.csv"), "SPSS");
    // One text per processed question, with none for 6 or 8, then two "Writing to Data File"
    // texts, and "Data exported" last.
    EXPECT_EQ(progress,
              (QStringList{"1 th question processed", "2 th question processed",
                           "3 th question processed", "4 th question processed",
                           "5 th question processed", "7 th question processed",
                           "9 th question processed", "10 th question processed",
                           "Writing to Data File", "Writing to Data File", "Data exported"}));

    // Respondents are counted per file, every 50.
    TMVDataSet many;
    defineRespondents(many);
    // With answers cleared, the 120 respondents have no answers at all. Each of the two files
    // reports at 50 and 100, and the last 20 respondents give no text, hence counted appears
    // twice.
    for (int i = 1; i <= 120; ++i)
        many.appendRecord({i, 1, -200, QString()});
    svc.respondents = SaveDataSetToPacket(many);
    svc.answers.clear();
    progress.clear();
    qn->ExportData("", "", path("many.csv"), "SPSS");
    const QStringList counted = {"Writing to Data File", "50 respondents processed",
                                 "100 respondents processed"};
    EXPECT_EQ(progress, counted + counted + QStringList{"Data exported"});
    // Without answers: the header and one line of SID, RID and STATUS per respondent,
    // each with the header's number of fields.
    const QList<QByteArray> lines = readFile(path("many.csv")).split('\n');
    // 122 pieces: the header, 120 respondent lines, and the empty piece after the final line
    // break.
    ASSERT_EQ(lines.size(), 122);
    EXPECT_TRUE(lines[0].startsWith("SID, RID,STATUS,q1,q2,"));
    // A line needs one comma before each field after STATUS, which is two fewer than the header's
    // commas. That is the explicit comma plus these commas-3. The trailing "\r" remains because
    // lines end in CRLF and only '\n' was split on.
    const QByteArray empties(lines[0].count(',') - 3, ',');
    EXPECT_EQ(lines[1], "1,1,-200," + empties + "\r");
    EXPECT_EQ(lines[120], "1,120,-200," + empties + "\r");
}

TEST_F(Export, RefusedRequestsStopTheExport)
{
    struct Row
    {
        const char *name;
        std::function<void(TPacketService &)> refuse;
        QString error;
        bool dataFileWritten;
    };
    // Each row refuses one kind of request, and no row may leave the data file behind.
    const std::vector<Row> rows = {
        {"respondents", [](TPacketService &s) { s.refuseRespondents = true; },
         "Respondents could not be loaded", false},
        {"open labels", [](TPacketService &s) { s.refuseOpenLabels = true; },
         "Open answers could not be loaded", false},
        {"answers of a question", [](TPacketService &s) { s.refusedQuestions.insert(5); },
         "Answers of question 5 could not be loaded", false},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        // A fresh service per row, handed to a local guard, so the refusal set on it never touches
        // the fixture's svc.
        TPacketService refusing;
        fillSmallAnswers(refusing);
        r.refuse(refusing);
        TServiceGuard g(&refusing);
        progress.clear();
        try {
            qn->ExportData("", "", path("refused.csv"), "SPSS");
            ADD_FAILURE() << "no error";
        } catch (const EMVError &e) {
            EXPECT_EQ(e.message(), r.error);
        }
        EXPECT_FALSE(progress.contains("Data exported"));
        EXPECT_EQ(QFileInfo::exists(path("refused.csv")), r.dataFileWritten);
    }
    // The questionnaire exports normally afterwards.
    qn->ExportData("", "", path("after.csv"), "SPSS");
    // Matching the golden file shows the refused runs left nothing in qn that changes a later
    // export.
    expectGolden("after.csv", "fixture.csv");
}

TEST_F(Export, FileNamesThatCannotWork)
{
    // An empty file name returns before any request reaches the service and before any progress
    // text.
    qn->ExportData("", "", QString(), "SPSS"); // nothing chosen: nothing happens
    EXPECT_EQ(svc.requests, 0);
    EXPECT_TRUE(progress.isEmpty());

    struct Row
    {
        QString file, kind, error;
    };
    // Data files named .sps, .do or .syn collide with the syntax file of their kind; the unknown
    // kind "x" uses .syn. A folder that does not exist makes creating the data file fail, and only
    // the message start is compared because the path follows it.
    const std::vector<Row> rows = {
        {path("data.sps"), "SPSS", "The syntax file would overwrite the data file"},
        {path("data.do"), "Stata", "The syntax file would overwrite the data file"},
        {path("data.syn"), "x", "The syntax file would overwrite the data file"},
        {path("missing/dir/data.csv"), "SPSS", "Cannot create file \""},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.file.toStdString());
        try {
            qn->ExportData("", "", r.file, r.kind);
            ADD_FAILURE() << "no error";
        } catch (const EMVError &e) {
            EXPECT_TRUE(e.message().startsWith(r.error)) << e.what();
        }
        EXPECT_FALSE(progress.contains("Data exported"));
    }
    // None of the refused exports may leave any file in the folder.
    EXPECT_TRUE(fileList().isEmpty());
}

} // namespace

namespace {

TEST_F(Export, PsppReadsTheDataAndAppliesEveryLabel)
{
    qn->ExportData("", "", path("pspp.csv"), "SPSS");
    // Both PSPP rule sets read the same files. A skip when PSPP is absent ends the whole test, not
    // just this pass.
    for (const bool batch : {false, true}) {
        SCOPED_TRACE(batch ? "batch rules" : "interactive rules");
        const TPsppRun run = RunPspp(path("pspp.csv"), path("pspp.sps"), dir.path(), batch);
        if (!run.available)
            GTEST_SKIP() << "pspp is not installed";
        EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
        // Not one message: PSPP stops running a job after 100 warnings and exits 0.
        EXPECT_FALSE(run.output.contains("error:")) << run.output.toStdString();
        EXPECT_FALSE(run.output.contains("warning:")) << run.output.toStdString();
        // Every column of the syntax file shows up with the head of its label.
        const QStringList syntax = QString::fromUtf8(readFile(path("pspp.sps"))).split("\r\n");
        for (const QString &line : syntax) {
            // Label lines contain a blank, a quote and '['. head runs from '[' through the first
            // ']', e.g. "[q12]" from a label "[q12] :: Twelve".
            const qsizetype quote = line.indexOf(QLatin1String(" \"["));
            if (quote < 0)
                continue;
            const QString head = line.mid(quote + 2, line.indexOf(QLatin1Char(']')) - quote - 1);
            EXPECT_TRUE(run.output.contains(head)) << head.toStdString();
        }
        // These labels hold quotes, backslashes, a dollar sign, a backquote and a semicolon, and
        // each must reach PSPP's output unchanged.
        for (const char *label : {"Female", "He said 'hi'", "C:\\new\\folder", "Costs $5",
                                  "It's `special'", "One; two", "Smell"})
            EXPECT_TRUE(run.output.contains(QString::fromUtf8(label))) << label;
    }
}

// Lines of a CSV file split into fields, quotes honoured (a quoted field may hold line
// breaks and doubled quotes).
QList<QList<QByteArray>> csvRows(const QByteArray &bytes)
{
    // Starts with one empty row so the first field has a row to go into.
    QList<QList<QByteArray>> rows(1);
    QByteArray field;
    bool quoted = false;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes.at(i);
        // Inside quotes a doubled quote adds one quote and a single quote ends the quoting. Commas
        // and line breaks there are kept as text.
        if (quoted) {
            if (c == '"' && i + 1 < bytes.size() && bytes.at(i + 1) == '"')
                field += bytes.at(++i);
            else if (c == '"')
                quoted = false;
            else
                field += c;
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            rows.back() << field;
            field.clear();
        } else if (c == '\r' && i + 1 < bytes.size() && bytes.at(i + 1) == '\n') {
            rows.back() << field;
            field.clear();
            rows.append(QList<QByteArray>());
            ++i;
        } else {
            field += c;
        }
    }
    // A file ending in CRLF leaves an empty last row, which is dropped.
    if (rows.back().isEmpty())
        rows.removeLast();
    return rows;
}

// The cell of a respondent (by RID) and a column (by header name).
QByteArray cell(const QList<QList<QByteArray>> &rows, const char *rid, const char *column)
{
    // The column is found in the header row and the respondent by the second field. Each failed
    // lookup returns its own marker, so a mismatch shows which lookup failed.
    const qsizetype c = rows.value(0).indexOf(column);
    for (const QList<QByteArray> &row : rows)
        if (row.value(1) == rid)
            return c < 0 ? "<no column>" : row.value(c, "<short line>");
    return "<no respondent>";
}

TEST_F(Export, EveryValueAndLabelLandsWhereItBelongs)
{
    qn->ExportData("", "", path("x.csv"), "SPSS");
    const auto data = csvRows(readFile(path("x.csv")));
    const auto labeled = csvRows(readFile(path("x_labeled.csv")));
    const QByteArray opens = readFile(path("x_opens.csv"));
    const QString sps = QString::fromUtf8(readFile(path("x.sps")));

    // Every line has the header's number of fields.
    for (const auto *file : {&data, &labeled}) {
        // A header plus one line per exported respondent, three in all.
        ASSERT_EQ(file->size(), 4);
        for (const QList<QByteArray> &row : *file)
            EXPECT_EQ(row.size(), file->at(0).size()) << row.join(',').constData();
    }
    struct Row
    {
        const char *name, *rid, *column, *code, *label;
    };
    // Amounts such as 120000 and 100010 stay plain numbers in both files. Open answers and other
    // elements carry codes above 100000 whose labels are the typed texts, line breaks included.
    const std::vector<Row> rows = {
        {"an amount is its number", "101", "q10", "120000", "120000"},
        {"an amount equal to an open code", "102", "q10", "100010", "100010"},
        {"an open answer", "101", "q7.1", "100010", "He said 'hi'"},
        {"a typed backslash-n stays", "101", "q9.1", "100013", "C:\\new\\folder"},
        {"an encoded line break", "102", "q9.1", "100012", "a\nb\nc"},
        {"an other element", "101", "E3", "100005", "Smell"},
        {"a named loop code keeps its column", "101", "q5_z2", "1", "Yes"},
        {"the other loop code", "101", "q5_z1", "2", "No"},
        {"unanswered last question", "102", "q8", "", ""},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(cell(data, r.rid, r.column), r.code);
        EXPECT_EQ(cell(labeled, r.rid, r.column), r.label);
    }
    // No column is left empty by a renaming of loop codes.
    EXPECT_FALSE(data.at(0).contains("q5_z1_2"));

    // Only the exported respondents' texts, each labelling its own column only.
    EXPECT_TRUE(opens.contains("100013"));
    EXPECT_FALSE(opens.contains("outsider"));
    EXPECT_FALSE(sps.contains("outsider"));
    // A value label list appears once, under the one variable or the grid variables that share it:
    // E3 alone, q3e1, q3e2 and q3ez1 together.
    EXPECT_TRUE(sps.contains(" /E3\r\n 100005   \"Smell\"\r\n"));
    EXPECT_TRUE(sps.contains(" /q3e1,q3e2,q3ez1\r\n 1   \"Good\"\r\n 2   \"Bad\"\r\n /"));
    EXPECT_EQ(sps.count("Smell"), 1);
    EXPECT_EQ(sps.count("He said"), 1);

    // Batch rules: every line after a command's first starts with a blank. Value labels
    // stop at 120 bytes, never inside a letter.
    const QStringList lines = sps.split("\r\n");
    // inCommand holds from a command's first non-empty line until a line ending in a period that
    // does not follow a quote.
    bool inCommand = false;
    for (const QString &line : lines) {
        if (inCommand)
            EXPECT_TRUE(line.startsWith(' ')) << line.toStdString();
        else if (!line.isEmpty())
            inCommand = true;
        if (line.endsWith('.') && !line.endsWith("\"."))
            inCommand = false;
        // The label of code 100014 lies between the line's first quote and its closing quote. Its
        // bytes must survive a round trip through UTF-8 text, which fails if the cut split a
        // multi-byte character.
        if (line.startsWith(" 100014 ")) {
            const QByteArray label = line.mid(line.indexOf('"') + 1).chopped(1).toUtf8();
            EXPECT_LE(label.size(), 120);
            EXPECT_GE(label.size(), 118);
            EXPECT_EQ(QString::fromUtf8(label).toUtf8(), label);
        }
    }
    // Without a 100014 line the size checks in the loop would never run.
    EXPECT_TRUE(sps.contains(" 100014 "));
}

TEST_F(Export, StataTakesEveryLabelLiterally)
{
    qn->ExportData("", "", path("s.csv"), "Stata");
    const QString dofile = QString::fromUtf8(readFile(path("s.do")));
    // Stata labels sit in compound quotes. A backquote or dollar sign gets a backslash, while
    // semicolons and plain double quotes stay as typed.
    for (const char *line :
         {"2   `\"It's \\`special'\"'", "3   `\"Costs \\$5\"'", "4   `\"One; two\"'",
          "label variable q7_1 `\"[q7_1] :: Say \"why\"_1\"'"})
        EXPECT_TRUE(dofile.contains(QString::fromUtf8(line) + "\r\n")) << line;
    // Each label set replaces its namesake, so the do-file runs twice in one session.
    EXPECT_EQ(dofile.count("label define "), dofile.count(", replace;\r\n"));
}

// An observer that records what it hears and stops the export at a chosen question.
class TRecordingObserver : public IExportObserver
{
public:
    // Every Progress text, in the order heard.
    QStringList texts;
    // Phases in begin order; a phase begun again right after itself is recorded once.
    QList<TExportPhase> begun;
    // Begun minus ended phases, so zero after a run means every begin had its end.
    int open = 0;
    int stopAfter = -1; // KeepGoing answers false from this call on (-1: never)
    // Counts KeepGoing calls, but only while stopAfter is set.
    int asked = 0;
    // Runs after each text is recorded, letting a test act in the middle of an export.
    std::function<void()> onProgress;
    void Progress(const QString &text) override
    {
        texts << text;
        if (onProgress)
            onProgress();
    }
    void PhaseBegins(TExportPhase phase) override
    {
        ++open;
        if (begun.isEmpty() || begun.back() != phase)
            begun << phase;
    }
    void PhaseEnds(TExportPhase) override { --open; }
    // With stopAfter 1 the first call already answers false (asked becomes 1, not below 1). With
    // 11, calls 1 to 10 answer true.
    bool KeepGoing() override { return stopAfter < 0 || ++asked < stopAfter; }
};

TEST_F(Export, TheObserverHearsTextsAndPhases)
{
    TRecordingObserver observer;
    qn->ExportData("", "", path("o.csv"), "SPSS", &observer);
    // The observer hears exactly the texts given to OnProgress.
    EXPECT_EQ(observer.texts, progress);
    EXPECT_EQ(observer.open, 0);
    QList<TExportPhase> once;
    // Phases can begin more than once, so only their first appearances are compared, in order.
    for (TExportPhase p : observer.begun)
        if (!once.contains(p))
            once << p;
    using P = TExportPhase;
    EXPECT_EQ(once, (QList<P>{P::Fetch, P::Collect, P::Columns, P::Opens, P::Data, P::Labeled,
                              P::Syntax}));
    EXPECT_STREQ(ExportPhaseName(P::Labeled), "labeled");
}

// Files and their bytes in the folder, hidden ones too.
std::map<QString, QByteArray> folder(const QString &path)
{
    // A map keeps the names sorted, so two snapshots compare with ==. Hidden files are included,
    // so they count as changes too.
    std::map<QString, QByteArray> out;
    for (const QString &name : QDir(path).entryList(QDir::Files | QDir::Hidden))
        out[name] = readFile(path + QLatin1Char('/') + name);
    return out;
}

TEST_F(Export, AFailedOrCancelledExportLeavesThePreviousOneWhole)
{
    qn->ExportData("", "", path("keep.csv"), "SPSS");
    const auto before = folder(dir.path());
    // Five files, as in the SPSS golden test.
    ASSERT_EQ(before.size(), 5u);
    // The next export would differ in every file.
    fillSmallAnswers(svc);
    TMVDataSet resp;
    defineRespondents(resp);
    resp.appendRecord({101, 9, -200, "K9"});
    svc.respondents = SaveDataSetToPacket(resp);

    struct Row
    {
        const char *name;
        const char *failingFile; // the disk is full when this file is written
        int stopAfter;           // else the observer cancels at this question or line
        QString error;
    };
    const std::vector<Row> rows = {
        {"disk full: data file", "keep.csv", -1, ""},
        {"disk full: labeled file", "keep_labeled.csv", -1, ""},
        {"disk full: open answers", "keep_opens.csv", -1, ""},
        {"disk full: syntax", "keep.sps", -1, ""},
        {"cancel at the first question", nullptr, 1, "Export cancelled"},
        {"cancel while writing", nullptr, 11, "Export cancelled"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        const QString failing = r.failingFile ? path(r.failingFile) : QString();
        // The hook is asked for each file written and returns an errno: ENOSPC for the chosen
        // file, 0 for every other. failing is captured by reference and lives until the guard
        // below clears the hook.
        TDataExport::WriteFailureForTests() = [&](const QString &file) {
            return file == failing ? ENOSPC : 0;
        };
        // Clears the global hook at the end of each row even when a check fails, so later rows and
        // tests write normally.
        const auto reset = qScopeGuard([] { TDataExport::WriteFailureForTests() = nullptr; });
        TRecordingObserver observer;
        observer.stopAfter = r.stopAfter;
        // For a write failure the message names the file and gives the system text for ENOSPC.
        const QString error = r.failingFile
                                  ? "Cannot write file \"" + failing + "\": No space left on device"
                                  : r.error;
        try {
            qn->ExportData("", "", path("keep.csv"), "SPSS", &observer);
            ADD_FAILURE() << "no error";
        } catch (const EMVError &e) {
            EXPECT_EQ(e.message(), error);
        }
        EXPECT_FALSE(observer.texts.contains("Data exported"));
        // After any failure or cancel the folder must hold exactly the earlier five files and
        // bytes, and the questionnaire must no longer report an export in progress.
        EXPECT_TRUE(folder(dir.path()) == before);
        EXPECT_FALSE(qn->IsExporting());
    }
    // Without hook or cancel the export replaces the files, which stay five.
    qn->ExportData("", "", path("keep.csv"), "SPSS");
    EXPECT_FALSE(folder(dir.path()) == before);
    EXPECT_EQ(folder(dir.path()).size(), 5u);
}

TEST_F(Export, ASecondExportWhileOneRunsIsRefused)
{
    TRecordingObserver observer;
    QString refusal;
    // Only the first progress text of the outer export tries a nested export. After that, refusal
    // is non-empty and later texts return at once.
    observer.onProgress = [&] {
        if (!refusal.isEmpty())
            return;
        try {
            qn->ExportData("", "", path("inner.csv"), "SPSS");
            refusal = "ran";
        } catch (const EMVError &e) {
            refusal = e.message();
        }
    };
    qn->ExportData("", "", path("outer.csv"), "SPSS", &observer);
    // The nested call is refused, the outer export still completes, and the inner data file is
    // never created.
    EXPECT_EQ(refusal, "A data export is running already");
    EXPECT_TRUE(observer.texts.contains("Data exported"));
    EXPECT_FALSE(QFileInfo::exists(path("inner.csv")));
}

} // namespace
