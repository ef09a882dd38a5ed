// The editor of skips and quota checks: rows loaded from and committed to the item, the
// refusals that keep the stored lists whole, codes made and checked while typing, sorting,
// Populate, and the quota-definition import with its upload (also from the main window).
#include "rcontrols_5.h"

#include "codeframe_5.h"
#include "dmv_r_5.h"
#include "flogin_5.h"
#include "fprojects_5.h"
#include "fqedit_5.h"
#include "mvtext.h"
#include "rqedit_3.h"
#include "rqlist_5.h"
#include "sunit_5_wrappers.h"
#include "testsupport.h"
#include "uqnnr_5.h"
#include "uquestion_5_kindcodes.h"
#include "uquestion_5_kinds.h"
#include "wbtestsupport.h"

#include <QAction>
#include <QHeaderView>
#include <QMenu>
#include <QTest>
#include <QToolBar>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <vector>

namespace {

// Builds one "code|condition|label" string for each row, the form every check compares.
QStringList rowTexts(const TfrControls &f)
{
    QStringList out;
    for (const TControlRow &r : f.Rows())
        out << r.code + QLatin1Char('|') + r.condition + QLatin1Char('|') + r.label;
    return out;
}

// Adds a question of the given kind and number to qnnr, which takes ownership; the returned
// pointer stays valid while qnnr lives. A code frame with the question's number as its id is made
// only when codes are given, so question 45 has none.
TQuestion *addQuestion(TQuestionnaire &qnnr, int kind, int number, const QStringList &codes)
{
    auto q = CreateQuestion(kind);
    q->SetQnumber(number);
    TQuestion *raw = q.get();
    qnnr.AddQuestion(std::move(q));
    if (!codes.isEmpty())
        qnnr.CodeFrames->EnsureFrame(number, codes);
    return raw;
}

// Question 50 is a quota check whose editor rows come from frame 50 and from ValidC.lines, matched
// by position.
struct ControlsFixture : ::testing::Test
{
    TRecordingPrompts prompts;
    TQuestionnaire qnnr;
    TQuestion *quota = nullptr;
    TfrControls frame;
    // Files written by a test live here and go away with the fixture.
    QTemporaryDir dir;

    void SetUp() override
    {
        // The project name that the import passes on with the upload.
        qnnr.Name = QStringLiteral("77");
        addQuestion(qnnr, qkChoice, 13, {QStringLiteral("1=Male"), QStringLiteral("2=Female")});
        addQuestion(qnnr, qkChoice, 44, {QStringLiteral("1=Young"), QStringLiteral("2=Old")});
        addQuestion(qnnr, qkChoice, 45, {});
        // Code 3's line carries its condition before the backslash.
        quota = addQuestion(
            qnnr, qkQuotaCheck, 50,
            {QStringLiteral("3=(#5=1)\\Yes"), QStringLiteral("4=No"), QStringLiteral("5=Maybe")});
        // Worked with the rows as loaded: code 3 takes "(#5=1)" from its own line, not "ignored".
        // Code 4 takes the second entry, "#13 = 2". Code 5 has no entry and shows "Not defined".
        quota->ValidC.lines = {QStringLiteral("ignored"), QStringLiteral("#13 = 2")};
        // The questionnaire is set before the item, because the item's frame is looked up in it.
        frame.SetQnnr(&qnnr);
        frame.setCQ(quota);
        // Drops anything recorded while loading.
        prompts.clear();
    }
    QStringList storedCodes(int cfid = 50) const
    {
        const TCodeFrame *f = qnnr.CodeFrames->FindFrame(cfid);
        return f ? f->Lines() : QStringList{QStringLiteral("<none>")};
    }
    // Writes the bytes as given, with no line-end changes, and answers the full path.
    QString writeFile(const QString &name, const QByteArray &content)
    {
        QFile f(dir.filePath(name));
        f.open(QIODevice::WriteOnly);
        f.write(content);
        return f.fileName();
    }
};

TEST_F(ControlsFixture, LoadsRowsWithTheirConditions)
{
    EXPECT_EQ(rowTexts(frame),
              (QStringList{"3|(#5=1)|Yes", "4|#13 = 2|No", "5|Not defined|Maybe"}));
    EXPECT_EQ(frame.mvGrid->horizontalHeaderItem(0)->text(), QStringLiteral("Code"));
    EXPECT_EQ(frame.mvGrid->horizontalHeaderItem(1)->text(), QStringLiteral("Condition"));
    EXPECT_EQ(frame.mvGrid->horizontalHeaderItem(2)->text(), QStringLiteral("Label"));
    // No item means no rows.
    frame.setCQ(nullptr);
    EXPECT_EQ(frame.mvGrid->rowCount(), 0);
}

TEST_F(ControlsFixture, CommitWritesTheItemsOwnFrameAndConditions)
{
    // Leading and trailing spaces of the condition are trimmed on commit.
    frame.mvGrid->SetCell(1, TfrControls::ColCondition, QStringLiteral("  #44 = 1  "));
    ASSERT_TRUE(frame.SaveToQuestion());
    EXPECT_EQ(storedCodes(), (QStringList{"3=Yes", "4=No", "5=Maybe"}));
    // Labels go to the frame without their conditions. ValidC.lines gets one condition per row, in
    // row order, "Not defined" included.
    EXPECT_EQ(quota->ValidC.lines, (QStringList{"(#5=1)", "#44 = 1", "Not defined"}));
    // Reloaded, the rows read the same.
    frame.setCQ(quota);
    EXPECT_EQ(rowTexts(frame),
              (QStringList{"3|(#5=1)|Yes", "4|#44 = 1|No", "5|Not defined|Maybe"}));

    // A frame shared from another question is never written: the item gets its own.
    quota->SyncC = 13;
    // SyncC makes the item show frame 13's codes. Storing gives the item frame 50 and leaves frame
    // 13 as it was.
    frame.setCQ(quota);
    EXPECT_EQ(frame.mvGrid->rowCount(), 2) << "shows the shared frame";
    ASSERT_TRUE(frame.SaveToQuestion());
    EXPECT_EQ(quota->SyncC, 50);
    EXPECT_EQ(storedCodes(13), (QStringList{"1=Male", "2=Female"}));
    EXPECT_EQ(storedCodes(50), (QStringList{"1=Male", "2=Female"}));

    // Every row deleted: the empty list is stored.
    for (int i = frame.mvGrid->rowCount(); i > 0; --i) {
        // Always row 0, once for each row the grid started with.
        frame.mvGrid->setCurrentCell(0, 0);
        frame.actDelete->trigger();
    }
    ASSERT_TRUE(frame.SaveToQuestion());
    EXPECT_EQ(storedCodes(), QStringList{});
    EXPECT_TRUE(quota->ValidC.lines.isEmpty());
}

// Each case appends a fourth row to the three loaded ones; messages count rows from 1, so they
// speak of row 4.
TEST_F(ControlsFixture, RefusedRowsChangeNothing)
{
    struct Row
    {
        const char *name;
        // Aggregate order: code, condition, label.
        TControlRow row;
        QString message;
    };
    const std::vector<Row> rows = {
        {"no code but a label", {" ", "", "Orphan"}, "Row 4 has no code"},
        {"no code but a condition", {"", "#1=1", ""}, "Row 4 has no code"},
        {"negative code", {"-5", "", "x"}, "Enter 0 or positive number only"},
        {"code no number", {"7a", "", "x"}, "Enter 0 or positive number only"},
        {"backslash in a label",
         {"9", "#1=1", "a\\b"},
         "Labels may not hold a backslash and conditions may not hold a semicolon"},
        {"semicolon in a condition",
         {"9", "#1=1;#2=2", "x"},
         "Labels may not hold a backslash and conditions may not hold a semicolon"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        prompts.clear();
        frame.setCQ(quota);
        frame.actAppend->trigger();
        frame.mvGrid->SetCell(3, 0, r.row.code);
        frame.mvGrid->SetCell(3, 1, r.row.condition);
        frame.mvGrid->SetCell(3, 2, r.row.label);
        EXPECT_FALSE(frame.SaveToQuestion());
        EXPECT_EQ(prompts.messages(), QStringList{r.message});
        // Frame 50 still holds its original lines, embedded condition included, so nothing was
        // committed.
        EXPECT_EQ(storedCodes(), (QStringList{"3=(#5=1)\\Yes", "4=No", "5=Maybe"}));
        EXPECT_EQ(frame.mvGrid->rowCount(), 4) << "the user's rows stay";
    }
    // An entirely empty row is dropped quietly.
    frame.setCQ(quota);
    frame.actAppend->trigger();
    EXPECT_TRUE(frame.SaveToQuestion());
    EXPECT_EQ(storedCodes().size(), 3);
}

// When editing of a row ends, its code is filled, trimmed or emptied, and a negative code or one
// that is no number raises a warning.
TEST_F(ControlsFixture, CodesAreMadeAndCheckedWhenEditingEnds)
{
    struct Row
    {
        const char *name;
        QStringList codes;
        // The column whose editing ended.
        int editedRow, column;
        QString expected;
        bool warned;
    };
    // Worked: codes 2, blank and 1, with row 1 edited in the label column, give 2 + 1 = 3, and a
    // lone blank gives 1. "-5" and "x" are emptied with the warning, even when the edit ended in
    // the code column. "007" stays as typed. An edit ending in the code column leaves a blank code
    // blank.
    const std::vector<Row> rows = {
        {"empty code takes largest + 1", {"2", "", "1"}, 1, 2, "3", false},
        {"first code is 1", {""}, 0, 1, "1", false},
        {"negative code emptied", {"-5"}, 0, 2, "", true},
        {"typed in the code column too", {"x"}, 0, 0, "", true},
        {"leading zeros kept", {"007"}, 0, 2, "007", false},
        {"trimmed", {" 4 "}, 0, 1, "4", false},
        {"empty code column left empty", {"2", ""}, 1, 0, "", false},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        prompts.clear();
        frame.ClearRows();
        for (const QString &c : r.codes) {
            frame.actAppend->trigger();
            frame.mvGrid->SetCell(frame.mvGrid->rowCount() - 1, 0, c);
        }
        // A label keeps the row from counting as empty.
        frame.mvGrid->SetCell(r.editedRow, 2, QStringLiteral("label"));
        // The handler is called directly, as the grid would call it after an edit.
        frame.mvGridEditingDone(r.editedRow, r.column);
        EXPECT_EQ(frame.mvGrid->Cell(r.editedRow, 0), r.expected);
        EXPECT_EQ(prompts.messages().contains(QStringLiteral("Enter 0 or positive number only")),
                  r.warned);
    }
}

TEST_F(ControlsFixture, SortsNumbersAsNumbersElseAsText)
{
    // CompareCells answers below, at or above zero like a three-way compare: numbers by value with
    // spaces ignored, and other text as text.
    EXPECT_LT(TfrControls::CompareCells(QStringLiteral("9"), QStringLiteral("10")), 0);
    EXPECT_EQ(TfrControls::CompareCells(QStringLiteral(" 7"), QStringLiteral("7 ")), 0);
    EXPECT_GT(TfrControls::CompareCells(QStringLiteral("b"), QStringLiteral("a")), 0);
    frame.ClearRows();
    for (int code : {10, 9, 100, 1})
        frame.AddRow(code, QString::number(code), QStringLiteral("c"));
    frame.actSortDown->trigger();
    EXPECT_EQ(rowTexts(frame), (QStringList{"1|c|1", "9|c|9", "10|c|10", "100|c|100"}));
    // Renumbering gives 1 to 4 from the top, so the last row gets 4.
    frame.actRenumberDown->trigger();
    EXPECT_EQ(frame.Rows().back().code, QStringLiteral("4"));
}

// Populate asks for question numbers and builds one row for each combination of their codes.
TEST_F(ControlsFixture, PopulateCombinesTheAnswerCodes)
{
    // The rows shown go only when the user says so.
    const QStringList before = rowTexts(frame);
    // Spaces after the comma are accepted.
    prompts.inputAnswers = {QStringLiteral("13, 44")};
    // The replace confirm has no scripted answer, so it is cancelled.
    frame.actPopulate->trigger();
    EXPECT_EQ(prompts.texts(QStringLiteral("confirm")),
              QStringList{"Replace the 3 rows of question 50?"});
    EXPECT_EQ(rowTexts(frame), before);
    prompts.clear();
    prompts.inputAnswers = {QStringLiteral("13, 44")};
    prompts.confirmAnswers = {TModalResult::mrOk};
    frame.actPopulate->trigger();
    // Worked: 2 codes of question 13 by 2 codes of question 44 give 4 rows. The first question's
    // codes vary slowest; labels are joined with ", " and conditions with " & ".
    EXPECT_EQ(
        rowTexts(frame),
        (QStringList{"1|(#13=1) & (#44=1)|Male, Young", "2|(#13=1) & (#44=2)|Male, Old",
                     "3|(#13=2) & (#44=1)|Female, Young", "4|(#13=2) & (#44=2)|Female, Old"}));
    EXPECT_EQ(prompts.calls.first().caption, QStringLiteral("Quota Variables"));
    EXPECT_EQ(prompts.calls.first().text, QStringLiteral("Write question numbers like 13,44,67"));
    // Populate commits at once, so frame 50 and ValidC hold the new rows.
    EXPECT_EQ(storedCodes(),
              (QStringList{"1=Male, Young", "2=Male, Old", "3=Female, Young", "4=Female, Old"}));
    EXPECT_EQ(quota->ValidC.lines.first(), QStringLiteral("(#13=1) & (#44=1)"));

    struct Row
    {
        const char *name;
        // An empty optional answers the input prompt with Cancel.
        std::optional<QString> input;
        QString message;
    };
    const std::vector<Row> refused = {
        {"cancelled", std::nullopt, {}},
        {"not a number", QStringLiteral("13,x"), "x is not proper qnumber. Please try again"},
        {"no such question", QStringLiteral("99"), "99 is not proper qnumber. Please try again"},
        {"zero", QStringLiteral("0"), "0 is not proper qnumber. Please try again"},
        {"a question without codes", QStringLiteral("13,45"),
         "Question 45 has no codes to combine"},
    };
    // Worked: "13,x", "99" and "0" are each refused, and the message names the bad number.
    // Question 45 exists but has no frame. None of these cases reaches the grid, which keeps the
    // four rows from above.
    for (const Row &r : refused) {
        SCOPED_TRACE(r.name);
        prompts.clear();
        prompts.inputAnswers = {r.input};
        frame.actPopulate->trigger();
        EXPECT_EQ(prompts.messages(), r.message.isEmpty() ? QStringList{} : QStringList{r.message});
        EXPECT_EQ(frame.mvGrid->rowCount(), 4);
    }
}

// 40 codes by 40 codes make 1,600 rows, which brings an extra confirm before anything is replaced.
TEST_F(ControlsFixture, PopulateAsksBeforeManyRows)
{
    QStringList many;
    for (int i = 1; i <= 40; ++i)
        many << QStringLiteral("%1=c%1").arg(i);
    qnnr.CodeFrames->EnsureFrame(13, many);
    qnnr.CodeFrames->EnsureFrame(44, many);
    prompts.inputAnswers = {QStringLiteral("13,44")}; // no answer scripted: No
    frame.actPopulate->trigger();
    EXPECT_EQ(prompts.texts(QStringLiteral("confirm")),
              QStringList{"Populate will create 1600 rows. Continue?"});
    // Left unanswered, the count confirm stops Populate and the three rows stay untouched.
    EXPECT_EQ(frame.mvGrid->rowCount(), 3);
    prompts.inputAnswers = {QStringLiteral("13,44")};
    // Yes to the count, then OK to replacing the three rows.
    prompts.confirmAnswers = {TModalResult::mrYes, TModalResult::mrOk};
    frame.actPopulate->trigger();
    EXPECT_EQ(frame.mvGrid->rowCount(), 1600);
}

// The import's column rules, against a relay that accepts every upload.
TEST_F(ControlsFixture, QuotaFileIsCheckedWholeBeforeAnyRowChanges)
{
    // Every upload request gets the reply "TRUE", which the import counts as accepted.
    TFixedAnswerSession accepting("TRUE");
    const QStringList before = rowTexts(frame);
    struct Row
    {
        const char *name;
        QByteArray csv;
        QString message;  // empty: none
        QStringList rows; // empty: unchanged
    };
    const std::vector<Row> rows = {
        {"lower-case code",
         "code,#13,#44,TargetN,MaxN\r\n1,1,2,50,60\r\n2,2,1,5,6\r\n",
         {},
         {"1| (#13 = 1) & (#44 = 2) |Male, Old", "2| (#13 = 2) & (#44 = 1) |Female, Young"}},
        {"TargetN ends the question columns",
         "CODE,#13,TargetN,#44\r\n7,2,50,x\r\n",
         {},
         {"7| (#13 = 2) |Female"}},
        {"a code not in the frame", "CODE,#13\r\n1,9\r\n", {}, {"1| (#13 = 9) |"}},
        {"only CODE", "CODE\r\n1\r\n", {}, {}},
        {"first column not CODE", "KEY,#13\r\n1,1\r\n", "First field name must be \"CODE\".", {}},
        {"question column without #",
         "CODE,Q13\r\n1,1\r\n",
         "Fieldname Q13 must be \"#nn\" format",
         {}},
        {"no such question", "CODE,#99\r\n1,1\r\n", "Question 99 not found", {}},
        {"a bad value", "CODE,#13\r\n1,1\r\n2,two\r\n", "Line 3: \"two\" is not a number", {}},
        {"a bad code", "CODE,#13\r\nx,1\r\n", "Line 2: \"x\" is not a number", {}},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        frame.setCQ(quota);
        // Each case starts from the fixture's rows.
        ASSERT_EQ(rowTexts(frame), before);
        prompts.clear();
        prompts.confirmAnswers = {TModalResult::mrOk}; // replace the rows shown
        accepting.relay().clear();
        const bool imported = ImportQuotaDefinitions(
            frame, qnnr, writeFile(QStringLiteral("q.csv"), r.csv), qnnr.Name, quota->Qnumber);
        // Singular for one row, plural otherwise.
        const QString uploaded =
            r.rows.size() == 1
                ? QStringLiteral("Quota definitions uploaded: 1 row")
                : QStringLiteral("Quota definitions uploaded: %1 rows").arg(r.rows.size());
        EXPECT_EQ(prompts.messages(), !r.message.isEmpty() ? QStringList{r.message}
                                      : r.rows.isEmpty()   ? QStringList{}
                                                           : QStringList{uploaded});
        // imported is true exactly when rows were taken.
        EXPECT_EQ(imported, !r.rows.isEmpty());
        EXPECT_EQ(rowTexts(frame), r.rows.isEmpty() ? before : r.rows);
        EXPECT_EQ(accepting.relay().requests().size(), r.rows.isEmpty() ? 0 : 1)
            << "uploaded only when imported";
        if (!r.rows.isEmpty()) {
            EXPECT_EQ(storedCodes().size(), r.rows.size()) << "committed";
            frame.setCQ(quota);
            // After an import, conditions are shown with a space on each side but stored trimmed,
            // so a reload drops those spaces.
            QStringList reloaded = r.rows; // committed conditions are trimmed
            for (QString &t : reloaded)
                t.replace(QStringLiteral("| "), QStringLiteral("|")).replace(" |", "|");
            EXPECT_EQ(rowTexts(frame), reloaded) << "survives a reload";
            // Back to the fixture's rows for the next case.
            qnnr.CodeFrames->EnsureFrame(50, QStringList{"3=(#5=1)\\Yes", "4=No", "5=Maybe"});
            quota->ValidC.lines = {QStringLiteral("ignored"), QStringLiteral("#13 = 2")};
        }
    }
    // The frame's own action asks for the file.
    prompts.clear();
    prompts.confirmAnswers = {TModalResult::mrOk};
    prompts.fileAnswers = {writeFile(QStringLiteral("a.csv"), "CODE,#13\r\n1,1\r\n")};
    // The action asks for a file through an open prompt and then imports it into the item shown.
    frame.actUpdateQuotaDefs->trigger();
    EXPECT_EQ(rowTexts(frame), QStringList{"1| (#13 = 1) |Male"});
    EXPECT_EQ(prompts.calls.first().kind, QStringLiteral("open"));
}

// An upload answered with anything but "TRUE" is reported, and the grid keeps its rows.
TEST_F(ControlsFixture, RefusedUploadIsReportedAndChangesNothing)
{
    TFixedAnswerSession refusing("Code 1 appears twice");
    const QStringList before = rowTexts(frame);
    prompts.confirmAnswers = {TModalResult::mrOk};
    EXPECT_FALSE(ImportQuotaDefinitions(frame, qnnr,
                                        writeFile(QStringLiteral("q.csv"), "CODE,#13\r\n1,1\r\n"),
                                        qnnr.Name, quota->Qnumber));
    EXPECT_EQ(prompts.messages(), QStringList{"Quota definitions not uploaded"});
    EXPECT_EQ(rowTexts(frame), before);
    // What the grid showed was committed before the upload; the file's rows were not taken.
    EXPECT_EQ(storedCodes(), (QStringList{"3=Yes", "4=No", "5=Maybe"}));
}

TEST_F(ControlsFixture, KeysTitleClicksAndTheCodeColumn)
{
    // Insert and Delete act on the rows while the grid has the focus; the context menu
    // shows them.
    frame.show();
    frame.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
    frame.mvGrid->setFocus();
    // Row 1, label column.
    frame.mvGrid->setCurrentCell(1, TfrControls::ColLabel);
    // Insert adds an empty row above the current one.
    QTest::keyClick(frame.mvGrid, Qt::Key_Insert);
    EXPECT_EQ(frame.mvGrid->rowCount(), 4);
    EXPECT_TRUE(frame.Rows()[1].code.isEmpty());
    // Delete removes the inserted row, which leaves the three loaded rows.
    QTest::keyClick(frame.mvGrid, Qt::Key_Delete);
    EXPECT_EQ(rowTexts(frame),
              (QStringList{"3|(#5=1)|Yes", "4|#13 = 2|No", "5|Not defined|Maybe"}));
    QStringList shortcuts;
    for (QAction *a : frame.pmGrid->actions())
        if (!a->shortcut().isEmpty())
            shortcuts << a->text() + QLatin1Char('=') + a->shortcut().toString();
    EXPECT_EQ(shortcuts,
              (QStringList{"Insert=Ins", "Delete=Del", "Move Up=Alt+Up", "Move Down=Alt+Down"}));

    // A click on a title sorts and shows it; for a skip it asks first, Cancel keeps the order.
    QHeaderView *titles = frame.mvGrid->horizontalHeader();
    // A quota check sorts at once, here by label in ascending order: Maybe, No, Yes.
    frame.mvGridTitleClick(TfrControls::ColLabel);
    EXPECT_TRUE(prompts.calls.isEmpty()) << "a quota check's rows have no order to lose";
    EXPECT_EQ(rowTexts(frame),
              (QStringList{"5|Not defined|Maybe", "4|#13 = 2|No", "3|(#5=1)|Yes"}));
    EXPECT_TRUE(titles->isSortIndicatorShown());
    EXPECT_EQ(titles->sortIndicatorSection(), TfrControls::ColLabel);
    // A skip item whose codes are out of numeric order, with a condition for each row.
    TQuestion *skip = addQuestion(qnnr, qkSkip, 60, {"99999=End", "20=Next"});
    skip->ValidC.lines = {QStringLiteral("#13 = 2"), QStringLiteral("#13 = 1")};
    // Loading another item clears the sort indicator.
    frame.setCQ(skip);
    EXPECT_FALSE(titles->isSortIndicatorShown());
    // With no scripted answer the confirm is cancelled, and the rows keep their order.
    frame.mvGridTitleClick(TfrControls::ColCode);
    ASSERT_EQ(prompts.texts(QStringLiteral("confirm")).size(), 1);
    EXPECT_TRUE(prompts.texts(QStringLiteral("confirm"))
                    .first()
                    .endsWith(QStringLiteral("Sort the rows of question 60 by Code?")));
    EXPECT_EQ(rowTexts(frame), (QStringList{"99999|#13 = 2|End", "20|#13 = 1|Next"}));
    prompts.confirmAnswers = {TModalResult::mrOk};
    // Answered OK, the codes sort by value, so 20 comes before 99999.
    frame.mvGridTitleClick(TfrControls::ColCode);
    EXPECT_EQ(rowTexts(frame), (QStringList{"20|#13 = 1|Next", "99999|#13 = 2|End"}));

    // The code column fits six digits, can be widened, and the next grid keeps the width.
    EXPECT_GE(frame.mvGrid->columnWidth(TfrControls::ColCode),
              frame.mvGrid->fontMetrics().horizontalAdvance(QStringLiteral("999999")));
    // The user can resize the code column.
    EXPECT_EQ(titles->sectionResizeMode(TfrControls::ColCode), QHeaderView::Interactive);
    // Grids built afterwards start with the width set here, as next shows.
    titles->resizeSection(TfrControls::ColCode, 140);
    TfrControls next;
    EXPECT_EQ(next.mvGrid->columnWidth(TfrControls::ColCode), 140);

    // Rows of short texts are one line high once the grid has its widths; every tool
    // button has its icon.
    for (int row = 0; row < frame.mvGrid->rowCount(); ++row)
        EXPECT_LE(frame.mvGrid->rowHeight(row),
                  frame.mvGrid->verticalHeader()->defaultSectionSize())
            << row;
    // Each toolbar action needs an icon.
    for (QAction *a : frame.ToolBar1->actions())
        EXPECT_FALSE(a->icon().isNull()) << a->text().toStdString();
    frame.hide();
}

} // namespace
