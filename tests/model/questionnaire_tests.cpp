// The questionnaire: loading its three datasets by the tree, the fallbacks, and saving.
#include "MVConstants.h"
#include "codeframe_5.h"
#include "dmv_r_5.h"
#include "mvdataset.h"
#include "mverrors.h"
#include "mvpacket.h"
#include "mvwiretables.h"
#include "question_fixtures.h"
#include "testsupport.h"
#include "uqnnr_5.h"
#include "uquestion_5_frames.h"
#include "sunit_5_wrappers.h"
#include "uquestion_5_kinds.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

namespace {

class Qnnr : public ::testing::Test
{
protected:
    // Each dataset gets its columns defined before it is opened, and all three are open before any
    // test appends rows.
    void SetUp() override
    {
        qfix::defineQuestions(questions);
        questions.open();
        qfix::defineCodeFrames(frames);
        frames.open();
        qfix::defineCodeOptions(options);
        options.open();
        // The project id "1" is what a save writes into every project_id field, as the empty-save
        // test checks.
        qnnr = TQuestionnaire::CreateForProject("1");
    }

    // Returns the Qnumber of each loaded question in item order, which is the order the load
    // placed them in.
    QList<int> loadedNumbers() const
    {
        QList<int> out;
        for (int i = 0; i < qnnr->Count(); ++i)
            out << qnnr->Items(i)->Qnumber;
        return out;
    }

    // Loads from the fixture's own datasets and returns the report, so a test can check clean(),
    // rowOrder, appended and cycleStopped.
    TQnnrLoadReport load() { return qnnr->LoadFromDataSets(questions, frames, options); }

    TMVDataSet questions, frames, options;
    std::unique_ptr<TQuestionnaire> qnnr;
};

// A row numbered 0 is the defaults row. Its options string and flags fill QnnrDefaults and it
// never becomes a question. rowOrder being false shows the tree walk was used, not dataset order.
TEST_F(Qnnr, OnlyTheDefaultsRowLoadsNoQuestion)
{
    qfix::appendQuestion(
        questions, {.number = 0, .kind = 0, .options = "Title=Survey", .flags = qfDisplayQName});
    const TQnnrLoadReport report = load();
    EXPECT_TRUE(report.clean());
    EXPECT_FALSE(report.rowOrder);
    EXPECT_EQ(qnnr->Count(), 0);
    EXPECT_EQ(qnnr->QnnrDefaults->GetStrOption(opTitle), "Survey");
    EXPECT_TRUE(qnnr->QnnrDefaults->GetFlag(qfDisplayQName));
}

// The rows are appended in reverse, so the order can only come from the links. Walk: 0 leads to 1
// (kind 23), 1's first child is 2 (kind 22), and 2's first child is 3. Row 3 has no sibling, so
// the walk climbs to 2, which has none either, then to 1, whose sibling is 5. The result is 1, 2,
// 3, 5.
TEST_F(Qnnr, TheWalkClimbsOutOfNestedBlocks)
{
    qfix::appendQuestion(questions, {.number = 5, .kind = 2, .text = "after"});
    qfix::appendQuestion(questions, {.number = 3, .kind = 2, .parent = 2});
    qfix::appendQuestion(questions, {.number = 2, .kind = 22, .parent = 1, .firstChild = 3});
    qfix::appendQuestion(questions, {.number = 1, .kind = 23, .firstChild = 2, .nextSibling = 5});
    qfix::appendQuestion(questions, {.number = 0, .nextSibling = 1});
    const TQnnrLoadReport report = load();
    EXPECT_TRUE(report.clean());
    EXPECT_EQ(loadedNumbers(), QList<int>({1, 2, 3, 5}));
    for (int i = 0; i < qnnr->Count(); ++i) {
        // Every loaded question is put in preview mode and shares the questionnaire's CodeFrames
        // object rather than owning frames.
        EXPECT_TRUE(qnnr->Items(i)->PreviewMode);
        EXPECT_EQ(qnnr->Items(i)->SharedFrames, qnnr->CodeFrames.get());
    }
    // Kind 23 is created as a TBlockStart, so the kind number picks the question class.
    EXPECT_STREQ(qnnr->Items(0)->className(), "TBlockStart");
}

// A filter left on the questions dataset would hide row 1. The load must still see every row, so
// both 1 and 2 come back.
TEST_F(Qnnr, AFilterLeftOnTheQuestionsHidesNoRow)
{
    qfix::appendQuestion(questions, {.number = 0, .nextSibling = 1});
    qfix::appendQuestion(questions, {.number = 1, .kind = 2, .nextSibling = 2});
    qfix::appendQuestion(questions, {.number = 2, .kind = 2});
    questions.setFilter("Number=2");
    questions.setFiltered(true);
    EXPECT_TRUE(load().clean());
    EXPECT_EQ(loadedNumbers(), QList<int>({1, 2}));
}

// With no row numbered 0, the load falls back to dataset order and sets rowOrder. Row -1 of kind 0
// is then taken as the defaults (its title is "Defaults") and is not loaded as a question. Row 4's
// link to 9 is not followed.
TEST_F(Qnnr, WithoutADefaultsRowRowsLoadInOrder)
{
    qfix::appendQuestion(questions, {.number = 4, .kind = 2, .nextSibling = 9});
    qfix::appendQuestion(questions, {.number = -1, .kind = 0, .options = "Title=Defaults"});
    qfix::appendQuestion(questions, {.number = 2, .kind = 4});
    const TQnnrLoadReport report = load();
    EXPECT_TRUE(report.rowOrder);
    EXPECT_EQ(loadedNumbers(), QList<int>({4, 2}));
    EXPECT_EQ(qnnr->QnnrDefaults->GetStrOption(opTitle), "Defaults");
}

TEST_F(Qnnr, UnreachedRowsAreAppendedAndReported)
{
    // loaded is the expected item order, appended is what the report lists as added after the
    // walk, and cycle is whether the walk stopped on a row it had already visited.
    struct Case
    {
        const char *name;
        std::vector<qfix::QRow> rows;
        QList<int> loaded;
        QList<int> appended;
        bool cycle;
    };
    // Traces: a self link reaches 1 twice, so the walk stops with nothing left over. In the cycle
    // 1→2→1 the walk stops and the unreached 3 is appended. In the climb case, 2's parent 1 has
    // parent 2; the climb ends without setting the cycle flag.
    const std::vector<Case> cases = {
        {"a self link",
         {{.number = 0, .nextSibling = 1}, {.number = 1, .kind = 2, .nextSibling = 1}},
         {1},
         {},
         true},
        {"a cycle leaves its rest behind",
         {{.number = 0, .nextSibling = 1},
          {.number = 1, .kind = 2, .nextSibling = 2},
          {.number = 2, .kind = 2, .nextSibling = 1},
          {.number = 3, .kind = 2}},
         {1, 2, 3},
         {3},
         true},
        {"a climb that cycles ends",
         {{.number = 0, .nextSibling = 1},
          {.number = 1, .kind = 22, .parent = 2, .firstChild = 2},
          {.number = 2, .kind = 2, .parent = 1}},
         {1, 2},
         {},
         false},
        {"a duplicate number",
         {{.number = 0, .nextSibling = 1},
          {.number = 1, .kind = 2, .nextSibling = 2},
          {.number = 2, .kind = 2, .text = "first"},
          {.number = 2, .kind = 4, .text = "second"}},
         {1, 2, 2},
         {2},
         false},
        {"rows outside the tree, and non-positive ones dropped",
         {{.number = 7, .kind = 2},
          {.number = 0, .nextSibling = 1},
          {.number = -3, .kind = 2},
          {.number = 1, .kind = 2}},
         {1, 7},
         {7},
         false},
        {"a link to a missing row ends the walk",
         {{.number = 0, .nextSibling = 1},
          {.number = 1, .kind = 2, .nextSibling = 8},
          {.number = 4, .kind = 2}},
         {1, 4},
         {4},
         false},
    };
    // More traces: for a duplicate 2, the walk takes the first row and the second is appended.
    // Rows 7 (outside the tree) and -3: 7 is appended and -3 is dropped. A link to a missing 8
    // ends the walk, and 4 is appended.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Closing and reopening empties the dataset, so each case starts with only its own rows.
        questions.close();
        questions.open();
        for (const qfix::QRow &r : c.rows)
            qfix::appendQuestion(questions, r);
        // A new questionnaire, so questions and the report from the previous case do not carry
        // over.
        qnnr = TQuestionnaire::CreateForProject("1");
        const TQnnrLoadReport report = load();
        EXPECT_EQ(loadedNumbers(), c.loaded);
        EXPECT_EQ(report.appended, c.appended);
        EXPECT_EQ(report.cycleStopped, c.cycle);
        // The report is also kept on the questionnaire as LastLoadReport, and it must match the
        // one returned.
        EXPECT_EQ(qnnr->LastLoadReport.appended, c.appended);
    }
}

// A kind 19 question reads its battery frame from syncB (-6). Its option row for question 6, code
// 2 must land on battery item 1 as a_InputType holding itDate. Question 7's option must not attach
// to its answer frame, because kind 2 is not a form.
TEST_F(Qnnr, UserDefinedFormsLoadTheirBatteryOptionsOnBothPaths)
{
    // true loads through the tree walk from a defaults row; false loads by row order. The options
    // must reach the form either way.
    for (bool withDefaults : {true, false}) {
        SCOPED_TRACE(withDefaults);
        questions.close();
        questions.open();
        frames.close();
        frames.open();
        options.close();
        options.open();
        if (withDefaults)
            qfix::appendQuestion(questions, {.number = 0, .nextSibling = 6});
        qfix::appendQuestion(questions, {.number = 6, .kind = 19, .nextSibling = 7, .syncB = -6});
        qfix::appendQuestion(questions, {.number = 7, .kind = 2});
        qfix::appendCode(frames, -6, 1, "1", "Name");
        qfix::appendCode(frames, -6, 2, "2", "Birthday");
        qfix::appendCode(frames, 7, 1, "2", "Yes");
        qfix::appendOption(options, 6, 2, "InputType", "itDate");
        qfix::appendOption(options, 7, 2, "InputType", "itNumber"); // not a form: unused
        qnnr = TQuestionnaire::CreateForProject("1");
        load();
        // Both paths load exactly questions 6 and 7, in that order.
        ASSERT_EQ(qnnr->Count(), 2);
        TCodeFrame *battery = qnnr->Items(0)->BatteryFrame();
        ASSERT_NE(battery, nullptr);
        ASSERT_NE(battery->Item(1), nullptr);
        EXPECT_EQ(battery->Item(1)->property("a_InputType").toInt(), int(itDate));
        TCodeFrame *answers = qnnr->Items(1)->CodeFrame();
        ASSERT_NE(answers, nullptr);
        // The answer frame's first item either does not exist or carries no properties, so the
        // itNumber option went nowhere.
        EXPECT_TRUE(answers->Item(0) == nullptr || answers->Item(0)->count() == 0);
    }
}

// After a load the three datasets hold the rows they held and no filter is left on any of
// them, whichever way the options were read, also when a row fails to load.
TEST(QnnrLoad, LeavesTheDataSetsWithTheirRowsAndNoFilter)
{
    // optionNumbers sets the field type of the qno and Code option columns. withCodeFrameColumn
    // false drops the last questions column, and that makes every row fail.
    struct Row
    {
        const char *name;
        TFieldType optionNumbers; // integers are read once, texts code by code
        bool withCodeFrameColumn; // without it every row fails to load
    };
    const std::vector<Row> rows = {
        {"options read once", TFieldType::ftInteger, true},
        {"options read code by code", TFieldType::ftString, true},
        {"a row fails to load", TFieldType::ftInteger, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        TMVDataSet questions, frames, options;
        QList<wire::TColumn> questionColumns = wire::Questions.columns();
        if (!row.withCodeFrameColumn)
            questionColumns.removeLast();
        wire::DefineColumns(questions, questionColumns);
        qfix::defineCodeFrames(frames);
        const auto &o = wire::CodeOptions;
        wire::DefineColumns(options, {o.project_id,
                                      {o.qno.name, row.optionNumbers, 20},
                                      {o.Code.name, row.optionNumbers, 20},
                                      o.OptionName,
                                      o.OptionValue});
        for (TMVDataSet *ds : {&questions, &frames, &options})
            ds->open();
        // A defaults row with its own battery options, and a form that reads its options.
        qfix::appendQuestion(
            questions, {.number = 0, .nextSibling = 6, .syncB = -1, .battery = "1=One\r\n2=Two"});
        qfix::appendQuestion(questions, {.number = 6, .kind = 19, .nextSibling = 7, .syncB = -6});
        qfix::appendQuestion(questions, {.number = 7, .kind = 2});
        qfix::appendCode(frames, -6, 1, "1", "Name");
        qfix::appendCode(frames, -6, 2, "2", "Birthday");
        qfix::appendOption(options, 6, 2, "InputType", "itDate");
        qfix::appendOption(options, 0, 1, "Size", "4");
        // The snapshot is taken before the filters are set. Afterwards the rows must be unchanged
        // and the filters gone.
        const QString before = qfix::dump(questions) + qfix::dump(frames) + qfix::dump(options);
        // These filters match no row. A load that honoured them would find no frames or options.
        options.setFilter("qno=99");
        options.setFiltered(true);
        frames.setFilter("QNumber=99");
        frames.setFiltered(true);

        auto qnnr = TQuestionnaire::CreateForProject("1");
        if (row.withCodeFrameColumn) {
            EXPECT_TRUE(qnnr->LoadFromDataSets(questions, frames, options).clean());
            ASSERT_EQ(qnnr->Count(), 2);
            const TCodeFrame *battery = qnnr->Items(0)->BatteryFrame();
            ASSERT_NE(battery, nullptr);
            ASSERT_NE(battery->Item(1), nullptr);
            EXPECT_EQ(battery->Item(1)->property("a_InputType").toInt(), int(itDate));
        } else {
            // Even when the load throws, the checks below require the datasets to stay active,
            // unfiltered and with their rows intact.
            EXPECT_THROW(qnnr->LoadFromDataSets(questions, frames, options), EDatabaseError);
        }
        EXPECT_EQ(qfix::dump(questions) + qfix::dump(frames) + qfix::dump(options), before);
        for (TMVDataSet *ds : {&questions, &frames, &options}) {
            EXPECT_TRUE(ds->active());
            EXPECT_FALSE(ds->filtered());
        }
        // Both the filtered flag and the filter text itself must be cleared.
        EXPECT_EQ(frames.filter(), "");
        EXPECT_EQ(options.filter(), "");
    }
}

TEST_F(Qnnr, FindByNumber)
{
    // Numbers 3, -1, 3: lookup returns the first match (item 0). -1 finds nothing even though item
    // 1 holds it, and 4 is absent.
    for (int n : {3, -1, 3}) {
        const int i = qnnr->AddQuestion(CreateQuestion(2));
        qnnr->Items(i)->Qnumber = n;
    }
    EXPECT_EQ(qnnr->FindByNumber(3), qnnr->Items(0));
    EXPECT_EQ(qnnr->FindByNumber(-1), nullptr);
    EXPECT_EQ(qnnr->FindByNumber(4), nullptr);
}

// An empty questionnaire still writes its defaults row: number 0, kind 0, Next_Sibling 0 because
// there is no first question, and the project id. The other two tables stay empty.
TEST_F(Qnnr, SavingAnEmptyQuestionnaireWritesOnlyTheDefaultsRow)
{
    qnnr->SaveToDataSets(&questions, &frames, &options);
    ASSERT_EQ(questions.rowCount(), 1);
    questions.first();
    EXPECT_EQ(questions.fieldByName("Number")->asInteger(), 0);
    EXPECT_EQ(questions.fieldByName("Kind")->asInteger(), 0);
    EXPECT_EQ(questions.fieldByName("Next_Sibling")->asInteger(), 0);
    EXPECT_EQ(questions.fieldByName("project_id")->asString(), "1");
    EXPECT_EQ(frames.rowCount(), 0);
    EXPECT_EQ(options.rowCount(), 0);
    // Null dataset pointers are accepted and the call writes nothing.
    qnnr->SaveToDataSets(nullptr, nullptr, nullptr); // nothing to do
}

// Saving replaces each question's display-name/title choice with the defaults' flags for some
// kinds only, and leaves other flags such as qfRequired alone. Questions get numbers 1 to 9.
TEST_F(Qnnr, SavingCopiesTheDisplayFlagsToQuestionKinds)
{
    qnnr->QnnrDefaults->Flags = qfDisplayQName;
    for (int kind : {1, 2, 19, 21, 22, 23, 26, 28, 30}) {
        auto q = CreateQuestion(kind);
        q->Qnumber = qnnr->Count() + 1;
        q->Flags = qfDisplayQTitle | qfRequired;
        qnnr->AddQuestion(std::move(q));
    }
    qnnr->SaveToDataSets(&questions, &frames, &options);
    for (int i = 0; i < qnnr->Count(); ++i) {
        const TQuestion *q = qnnr->Items(i);
        SCOPED_TRACE(q->QType);
        // Worked out: kinds 1, 2, 19, 23 and 26 take qfDisplayQName from the defaults and lose
        // qfDisplayQTitle; kinds 21, 22, 28 and 30 keep their own qfDisplayQTitle.
        const bool copies = (q->QType >= 1 && q->QType <= 19) || q->QType == 23 || q->QType == 26;
        EXPECT_EQ(q->GetFlag(qfDisplayQName), copies);
        EXPECT_EQ(q->GetFlag(qfDisplayQTitle), !copies);
        EXPECT_TRUE(q->GetFlag(qfRequired));
    }
    // The defaults row comes last and points at the first question.
    questions.last();
    EXPECT_EQ(questions.fieldByName("Number")->asInteger(), 0);
    EXPECT_EQ(questions.fieldByName("Next_Sibling")->asInteger(), 1);
}

TEST_F(Qnnr, SavingTwiceGivesTheSameRowsWhateverFilterWasLeft)
{
    auto q = CreateQuestion(2);
    q->Qnumber = 1;
    q->SetQText("Q");
    qnnr->AddQuestion(std::move(q));
    // f ends up as a raw pointer into the questionnaire's frames: Add takes ownership, and Find
    // looks the frame up again by id 1.
    TCodeFrame *f = nullptr;
    {
        auto own = std::make_unique<TCodeFrame>(1);
        own->AddCode(1, "Yes");
        own->AddCode(2, "No");
        qframes::Add(*qnnr->CodeFrames, std::move(own));
        f = qframes::Find(*qnnr->CodeFrames, 1);
    }
    qfix::ensureItem(*f, 1)->setProperty("x_Title", "t");
    qnnr->SaveToDataSets(&questions, &frames, &options);
    const QString q1 = qfix::dump(questions), f1 = qfix::dump(frames), o1 = qfix::dump(options);
    EXPECT_EQ(options.rowCount(), 1);
    // A filter left on a dataset hides rows; emptying must remove them all the same.
    options.setFilter("qno=99");
    options.setFiltered(true);
    frames.setFilter("QNumber=99");
    frames.setFiltered(true);
    qnnr->SaveToDataSets(&questions, &frames, &options);
    EXPECT_EQ(qfix::dump(questions), q1);
    EXPECT_EQ(qfix::dump(frames), f1);
    EXPECT_EQ(qfix::dump(options), o1);
}

// A questionnaire as the designer saves it reproduces its three tables.
TEST_F(Qnnr, LoadAndSaveReproduceTheDesignersTables)
{
    // The designer's own save defines the rows: build, save, then load and save again.
    auto src = TQuestionnaire::CreateForProject("1");
    // Builds one question with its tree links set by hand: Ord equals the number, and parent,
    // first child and next sibling are the link numbers. It returns a raw pointer after ownership
    // has moved into src.
    auto add = [&](int kind, int number, int parent, int first, int next, const QString &text) {
        auto q = CreateQuestion(kind);
        q->SetProjectID("1");
        q->Qnumber = number;
        q->Ord = number;
        q->Parent = parent;
        q->First_Child = first;
        q->Next_Sibling = next;
        q->SetQText(text);
        q->PreviewMode = true;
        TQuestion *p = q.get();
        src->AddQuestion(std::move(q));
        return p;
    };
    // Tree: 1 → 2 → 3 → 7 at the top level, and page 3 (kind 26) holds 4 → 5 → 6. The CRLF in the
    // text checks that line breaks survive the tables.
    add(1, 1, 0, 0, 2, "Welcome\r\nto the survey");
    TQuestion *choice = add(3, 2, 0, 0, 3, "Pick");
    choice->SetStrOption(opAskIf, "#1=1");
    add(26, 3, 0, 4, 7, "Page");
    TQuestion *grid = add(17, 4, 3, 0, 5, "Grid");
    grid->SyncC = 2; // shares the choice's answers
    add(19, 5, 3, 0, 6, "Form #@1");
    add(30, 6, 3, 0, 0, "")->FSize = 3;
    add(4, 7, 0, 0, 0, "How many?")->SetStrOption(opMinValue, "1");
    // Builds a frame whose codes are numbered 1, 2, … in the order the lines are given, hands it
    // to src and returns it by id.
    auto frame = [&](int id, std::initializer_list<const char *> lines) {
        auto f = std::make_unique<TCodeFrame>(id);
        int code = 1;
        for (const char *l : lines)
            f->AddCode(code++, QString::fromUtf8(l));
        qframes::Add(*src->CodeFrames, std::move(f));
        return qframes::Find(*src->CodeFrames, id);
    };
    // Frame 2 holds the choice answers that the grid shares through SyncC. Frames -4, -5 and -7
    // are the negative-id frames of questions 4, 5 and 7.
    frame(2, {"Yes", "No"});
    frame(-4, {"Row A", "Row B"});
    qfix::ensureItem(*frame(-5, {"Name", "Birthday"}), 1)->setProperty("a_InputType", int(itDate));
    frame(-7, {"Adults", "Children"});
    frame(100001, {"Free"});
    src->QnnrDefaults->SetStrOption(opTitle, "Demo");
    src->SaveToDataSets(&questions, &frames, &options);

    // What the designer saves after loading those tables is what it must reproduce.
    TMVDataSet q1, f1, o1;
    // Each table is reloaded from its packet bytes, so the load reads the tables as they would
    // come back from a packet.
    LoadDataSetFromPacket(q1, SaveDataSetToPacket(questions));
    LoadDataSetFromPacket(f1, SaveDataSetToPacket(frames));
    LoadDataSetFromPacket(o1, SaveDataSetToPacket(options));
    // The first load and save gives the reference tables. A second load and save of those must
    // then match them exactly, by dump and by packet bytes.
    EXPECT_TRUE(qnnr->LoadFromDataSets(q1, f1, o1).clean());
    qnnr->SaveToDataSets(&q1, &f1, &o1);
    const QByteArray qp = SaveDataSetToPacket(q1), fp = SaveDataSetToPacket(f1),
                     op = SaveDataSetToPacket(o1);

    TMVDataSet q2, f2, o2;
    LoadDataSetFromPacket(q2, qp);
    LoadDataSetFromPacket(f2, fp);
    LoadDataSetFromPacket(o2, op);
    auto again = TQuestionnaire::CreateForProject("1");
    const TQnnrLoadReport report = again->LoadFromDataSets(q2, f2, o2);
    EXPECT_TRUE(report.clean());
    ASSERT_EQ(again->Count(), 7);
    // Item 3 is the grid, and its answer frame must resolve to frame 2 through SyncC.
    EXPECT_EQ(again->Items(3)->CodeFrame(), qframes::Find(*again->CodeFrames, 2));
    TCodeFrame *form = again->Items(4)->BatteryFrame();
    ASSERT_NE(form, nullptr);
    ASSERT_NE(form->Item(1), nullptr);
    EXPECT_EQ(form->Item(1)->property("a_InputType").toInt(), int(itDate));
    again->SaveToDataSets(&q2, &f2, &o2);
    EXPECT_EQ(qfix::dump(q2), qfix::dump(q1));
    EXPECT_EQ(qfix::dump(f2), qfix::dump(f1));
    EXPECT_EQ(qfix::dump(o2), qfix::dump(o1));
    EXPECT_EQ(SaveDataSetToPacket(q2), qp);
    EXPECT_EQ(SaveDataSetToPacket(f2), fp);
    EXPECT_EQ(SaveDataSetToPacket(o2), op);
}

// The survey server's demo questionnaire, fetched and uploaded as the designer does it.
class DemoServer : public ::testing::Test
{
protected:
    // Starts the survey server on port 0 and reads its standard output until a listening port can
    // be parsed. It gives up after 30 seconds or when the process exits. Without the server binary
    // the test is skipped.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        if (!QFileInfo::exists(QStringLiteral(MV_SURVEYSERVER_BIN)))
            GTEST_SKIP() << "the survey server is not built";
        const QString demo = QDir(QStringLiteral(MV_TEST_DATA_DIR))
                                 .absoluteFilePath(QStringLiteral("../../../server/demo"));
        proc.setProcessChannelMode(QProcess::SeparateChannels);
        proc.start(QStringLiteral(MV_SURVEYSERVER_BIN),
                   {"--listen", "127.0.0.1:0", "--db", dir.filePath("demo.db"), "--files",
                    dir.filePath("files"), "--seed-demo", "--demo-dir", demo, "--demo-password",
                    "demo-pass"});
        ASSERT_TRUE(proc.waitForStarted(10000));
        QElapsedTimer timer;
        timer.start();
        QByteArray out;
        // waitForReadyRead waits at most 200 ms per pass, so the timer and process-state checks
        // run even when nothing is printed.
        while (port == 0 && timer.elapsed() < 30000 && proc.state() != QProcess::NotRunning) {
            proc.waitForReadyRead(200);
            out += proc.readAllStandardOutput();
            port = testsupport::listeningPort(out);
        }
        // On failure, the output collected so far and the server's stderr are shown.
        ASSERT_GT(port, 0) << out.toStdString() << proc.readAllStandardError().toStdString();
        // The client module takes an ini path in the temporary directory and is pointed at the
        // port the server reported.
        module = std::make_unique<Tmv_r_5>(dir.filePath("KT_Soap.Ini"));
        module->setBaseEndpoint(QStringLiteral("http://127.0.0.1:%1/mv/mv05f/").arg(port));
    }

    void TearDown() override
    {
        // The client goes first, then the server is asked to terminate, and it is killed if it has
        // not finished within 5 seconds.
        module.reset();
        if (proc.state() != QProcess::NotRunning) {
            proc.terminate();
            if (!proc.waitForFinished(5000))
                proc.kill();
        }
    }

    // The demo project's id, after logging in as the demo user.
    QString demoProject()
    {
        // Logs in as the demo user, then returns the pid of the first project whose description
        // contains "Customer satisfaction". Any failure gives an empty string.
        QString answer;
        if (!LogIn("DEMO", "demo@example.invalid", "demo-pass", answer))
            return {};
        TMVDataSet projects;
        if (!GetProjectList("DEMO", projects))
            return {};
        for (projects.first(); !projects.eof(); projects.next())
            if (projects.fieldByName("Project_desc")->asString().contains("Customer satisfaction"))
                return projects.fieldByName("pid")->asString();
        return {};
    }

    static bool download(const QString &pid, TMVDataSet &q, TMVDataSet &f, TMVDataSet &o)
    {
        // The calls short-circuit, so a failed question download skips the other two.
        return GetQDef(pid, true, q) && GetCodeFrames(pid, f) && GetCodeOptions(pid, o);
    }

    QTemporaryDir dir;
    QProcess proc;
    int port = 0;
    std::unique_ptr<Tmv_r_5> module;
};

TEST_F(DemoServer, TheDemoQuestionnaireLoadsAndSavesBackToTheSamePackets)
{
    const QString pid = demoProject();
    ASSERT_FALSE(pid.isEmpty());

    // Open and save as the designer does: download, load, save, upload.
    auto openAndSave = [&](TQnnrLoadReport &report, int &count) {
        // One designer round trip: fetch the three tables, load them, save back into the same
        // datasets and upload all three. It returns false if any step fails.
        TMVDataSet q, f, o;
        if (!download(pid, q, f, o))
            return false;
        auto qnnr = TQuestionnaire::CreateForProject(pid);
        report = qnnr->LoadFromDataSets(q, f, o);
        count = qnnr->Count();
        qnnr->SaveToDataSets(&q, &f, &o);
        return DataService->SetQDef(pid, q) && DataService->SetCodeFrames(pid, f)
               && DataService->SetCodeOptions(pid, o);
    };

    // The seeded questionnaire is already what the designer saves: the very first save
    // changes nothing, row order included.
    TMVDataSet q0, f0, o0;
    ASSERT_TRUE(download(pid, q0, f0, o0));
    // The demo must have code frames, or the comparison would not cover them.
    EXPECT_GT(f0.rowCount(), 0);
    TQnnrLoadReport report;
    int count = 0;
    ASSERT_TRUE(openAndSave(report, count));
    EXPECT_TRUE(report.clean()) << report.appended.size();
    EXPECT_FALSE(report.rowOrder);
    // Exactly one row, the defaults, is not a question, so nothing was dropped or appended.
    EXPECT_EQ(count, q0.rowCount() - 1) << "every row but the defaults is a question";
    TMVDataSet q1, f1, o1;
    ASSERT_TRUE(download(pid, q1, f1, o1));
    EXPECT_EQ(qfix::dump(q1).toStdString(), qfix::dump(q0).toStdString());
    EXPECT_EQ(qfix::dump(f1).toStdString(), qfix::dump(f0).toStdString());
    EXPECT_EQ(qfix::dump(o1).toStdString(), qfix::dump(o0).toStdString());
    // Packet equality is stricter than the dumps and also catches a change in row order.
    EXPECT_EQ(SaveDataSetToPacket(q1), SaveDataSetToPacket(q0));
    EXPECT_EQ(SaveDataSetToPacket(f1), SaveDataSetToPacket(f0));
    EXPECT_EQ(SaveDataSetToPacket(o1), SaveDataSetToPacket(o0));

    // And so does every save after it.
    ASSERT_TRUE(openAndSave(report, count));
    EXPECT_TRUE(report.clean());
    TMVDataSet q2, f2, o2;
    ASSERT_TRUE(download(pid, q2, f2, o2));
    EXPECT_EQ(SaveDataSetToPacket(q2), SaveDataSetToPacket(q0));
    EXPECT_EQ(SaveDataSetToPacket(f2), SaveDataSetToPacket(f0));
    EXPECT_EQ(SaveDataSetToPacket(o2), SaveDataSetToPacket(o0));
}

// The designer shows the text displays of the demo questionnaire as loaded: raw text,
// no references expanded, the page HTML in preview mode with the name only.
TEST_F(DemoServer, TheDemoTextDisplaysGiveTheirPreviewAndListing)
{
    // The loaded questions are in preview mode, so GetHTML gives the page markup with the question
    // name, while the preview shows the raw text with line breaks as <br />.
    const QString pid = demoProject();
    ASSERT_FALSE(pid.isEmpty());
    TMVDataSet q, f, o;
    ASSERT_TRUE(download(pid, q, f, o));
    auto qnnr = TQuestionnaire::CreateForProject(pid);
    qnnr->LoadFromDataSets(q, f, o);
    TQuestion *intro = qnnr->FindByNumber(1);
    ASSERT_NE(intro, nullptr);
    ASSERT_EQ(intro->QType, qkTextDisplay);
    EXPECT_EQ(intro->GetPreviewHTML(),
              "<br><br>\r\n<p class=\"qtext\">Welcome, and thank you for taking part.<br />"
              "The survey takes about ten minutes.</p>\r\n");
    EXPECT_EQ(intro->GetPrintText(),
              "\r\n#1. [INTRO] {" + QuestionTypeName(qkTextDisplay)
                  + ". ASK: ALL} Welcome\r\nWelcome, and thank you for taking part.\r\n"
                    "The survey takes about ten minutes.\r\n\r\n");
    EXPECT_EQ(intro->GetHTML(), "<div id=E1 class=\"ErrorMessage\">** You have to answer to "
                                "this question</div>\r\n<p class=\"qtext\">[INTRO] </p>\r\n"
                                "<br />\r\n");
    TQuestion *thanks = qnnr->FindByNumber(20);
    ASSERT_NE(thanks, nullptr);
    EXPECT_EQ(thanks->GetPreviewHTML(),
              "<br><br>\r\n<p class=\"qtext\">Thank you for your time!</p>\r\n");
}

} // namespace
