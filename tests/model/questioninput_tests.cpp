// What answers, stored values and reference values do to a question's pages and run-time
// lists: they stay text wherever they land, odd answer rows read as 0 or are passed over,
// a valid-code range costs what the existing codes cost, and preparing a page never
// changes the stored question.
#include "MVConstants.h"
#include "codeframe_5.h"
#include "datacollection_fake.h"
#include "hostile_pages.h"
#include "mvscript.h"
#include "question_output_fixture.h"
#include "sunit_5_records.h"
#include "umvexpression_5.h"
#include "uquestion_5_kinds.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using qout::Frame;
using qout::ListLines;
using qout::Make;

class QuestionInput : public qout::HandlerReset
{};

} // namespace

TEST_F(QuestionInput, AnswersInThePageStayText)
{
    // A simple-text answer restored inside the page's own script element.
    auto simple = Make(qkShortText, 5);
    simple->CData = AnswerRows({"ele", "RCode"}, {"RText"},
                               {{1, 100001, "</script><script>document.title='X'</script>"}});
    EXPECT_TRUE(simple->GetHTML().contains(
        "   setAnswer(\"$5_1\", {code:100001, caption:\"\\u003C/script>\\u003Cscript>"
        "document.title='X'\\u003C/script>\"});\r\n</script>\r\n"));

    // A long-text answer inside its box.
    auto longText = Make(qkLongText, 8);
    longText->CData =
        AnswerRows({"rcode"}, {"rtext"}, {{100004, "</textarea><img src=x onerror=\"f('1')\">&"}});
    EXPECT_TRUE(longText->GetHTML().contains(
        "onChange=\"setOA(this)\">&lt;/textarea&gt;&lt;img src=x onerror=&quot;f(&#39;1&#39;)"
        "&quot;&gt;&amp;</textarea>"));

    // A stored code of a loop-select block: numbers stay numbers, anything else a string.
    auto select = Make(qkLoopBlock, 10);
    select->SetIntOption(opSubType, stLoopSelect);
    select->CData = AnswerRows({}, {"rcode"}, {{"3"}, {"5];document.title='X';["}, {" 7 "}});
    EXPECT_TRUE(
        select->GetDefJS().contains("q10.selected = [3,\"5];document.title='X';[\",7];\r\n"));

    // An earlier open answer that joins the run-time list, and from there the page.
    hostile::TOpenTextService openTexts("<b>x</b> & 'y'");
    QScopedValueRollback<IMVEdit *> service(DataService, &openTexts);
    auto choice = Make(qkChoice, 6);
    choice->OwnCodeFrame = Frame(6, {"1=<i>Yes</i>"});
    choice->SetFlag(qfOwS, true);
    choice->CData = AnswerRows({"RCode"}, {}, {{100005}});
    ASSERT_EQ(choice->Prepare(false), 6);
    EXPECT_EQ(ListLines(choice->ChoiceList.get()),
              QStringList({"1=<i>Yes</i>", "100005=&lt;b&gt;x&lt;/b&gt; &amp; &#39;y&#39;"}));
    EXPECT_TRUE(choice->GetHTML().contains(
        "<label for=\"$6_100005\">&lt;b&gt;x&lt;/b&gt; &amp; &#39;y&#39;</label>"));
}

TEST_F(QuestionInput, ReferenceValuesStayText)
{
    TInstalledDataCollection service;
    referenceValues({{3, "x\"y\\"}, {4, "<b>"}});
    TSample sample;

    // In the arrays of the definition script: the value is a literal of the caption.
    auto q = Make(qkChoice, 5, "Pick #4");
    q->Sample = &sample;
    q->OwnCodeFrame = Frame(5, {"1=Brand #3", "2=Plain"});
    q->OwnBatteryFrame = Frame(-5, {"1=Row {#4}"});
    ASSERT_EQ(q->Prepare(false), 5);
    q->BuildBatteryList();
    const QString script = q->GetDefJS();
    EXPECT_TRUE(script.contains(
        "CF5=[{code:1, caption:\"Brand x&quot;y\\\\\"},{code:2, caption:\"Plain\"}];"));
    EXPECT_TRUE(script.contains("BF5=[{code:1, caption:\"Row &lt;b&gt;\"}];"));

    // In the question text: HTML text in the page, the same escaped in the script.
    EXPECT_EQ(q->PreparedHtml, "Pick &lt;b&gt;");
    EXPECT_EQ(q->PreparedText, "Pick &lt;b&gt;");
    q->SetQText("Say \"#3\"<br>");
    q->PrepareText();
    EXPECT_EQ(q->PreparedHtml, "Say \"x&quot;y\\\"<br>");
    EXPECT_EQ(q->PreparedText, "Say \\\"x&quot;y\\\\\\\"\\u003Cbr>");
}

TEST_F(QuestionInput, ReferenceExpansion)
{
    struct Row
    {
        const char *name;
        bool service;
        QString text;
        QString expected;
    };
    const std::vector<Row> rows = {
        {"a lone brace is plain text", false, "{#3 and #4", "{9999 and 9999"},
        {"a brace closed later is still plain", false, "{#3 x} and #4", "{9999 x} and 9999"},
        {"a pair loses its braces first", false, "#3 {#4}", "9999 9999"},
        {"a value is not searched again", true, "A #3 B #4", "A #4 B four"},
        {"a value in braces, NULL as -", true, "{#3}{#5} {#4", "#4- {four"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        std::optional<TInstalledDataCollection> service;
        if (r.service)
            service.emplace();
        referenceValues({{3, "#4"}, {4, "four"}});
        auto q = Make(qkChoice, 5);
        EXPECT_EQ(q->ExpandReferences(nullptr, r.text), r.expected);
    }

    // Escaped values; a reference kept without a service stays as it is.
    TInstalledDataCollection service;
    referenceValues({{3, "<b>&"}});
    auto q = Make(qkChoice, 5);
    EXPECT_EQ(q->ExpandReferences(nullptr, "a #3 b", HtmlEscaped), "a &lt;b&gt;&amp; b");
}

TEST_F(QuestionInput, OddAnswerRowsReadAsZeroOrArePassedOver)
{
    // The answer-restore script of a text display: no column "Subs", a code that is none.
    auto display = Make(qkTextDisplay, 4);
    display->CData = AnswerRows({}, {"RCode", "RText"}, {{"x", "t"}, {"2", "u"}});
    QString script;
    ASSERT_NO_THROW(script = display->GetAnswerJS());
    EXPECT_EQ(script, "setAnswer(\"\",0,\"t\"); setAnswer(\"\",2,\"u\"); ");

    // The list builders pass over a row whose code is none.
    auto choice = Make(qkChoice, 6);
    choice->OwnCodeFrame = Frame(6, {"1=A"});
    choice->SetFlag(qfOwS, true);
    choice->CData = AnswerRows({}, {"RCode"}, {{"x"}, {"100005"}, {""}});
    ASSERT_NO_THROW(choice->BuildChoiceList());
    EXPECT_EQ(ListLines(choice->ChoiceList.get()), QStringList({"1=A", "100005=Code 100005"}));

    auto page = Make(qkPageBlock, 7);
    page->SetFlag(qfBOwS, true);
    page->CData = AnswerRows({}, {"rcode"}, {{"x"}, {"6"}});
    ASSERT_NO_THROW(page->BuildBatteryList());
    EXPECT_EQ(ListLines(page->BatteryList.get()), QStringList({"6=Code 6"}));

    // Without the columns at all.
    choice->CData = AnswerRows({"other"}, {}, {{1}});
    ASSERT_NO_THROW(choice->BuildChoiceList());
    EXPECT_EQ(ListLines(choice->ChoiceList.get()), QStringList({"1=A"}));
}

TEST_F(QuestionInput, ValidCodeRangesCostWhatTheExistingCodesCost)
{
    struct Row
    {
        const char *name;
        QString valid;
        QStringList expected;
    };
    // Frame codes 1 to 3; the respondent's earlier other answer is 100005.
    const std::vector<Row> rows = {
        {"a range as wide as any: the frame's codes and the answer",
         "[1..5000000]",
         {"1=A", "2=B", "3=C", "100005=Code 100005"}},
        {"a range of open codes alone", "100001..2147483647", {"100005=Code 100005"}},
        {"codes named one by one are taken as they are",
         "2\r\n100007",
         {"2=B", "100005=Code 100005", "100007=Code 100007"}},
        {"a list of ranges and codes",
         "[1..2, 100009]",
         {"1=A", "2=B", "100005=Code 100005", "100009=Code 100009"}},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        auto q = Make(qkChoice, 6);
        q->OwnCodeFrame = Frame(6, {"1=A", "2=B", "3=C"});
        q->SetFlag(qfOwS, true);
        q->CData = AnswerRows({"RCode"}, {}, {{2}, {100005}});
        q->ValidC.setText(r.valid);
        EXPECT_TRUE(q->BuildChoiceList());
        EXPECT_EQ(ListLines(q->ChoiceList.get()), r.expected);
    }

    // A page block takes, of a range, the codes the respondent answered.
    auto page = Make(qkPageBlock, 7);
    page->OwnBatteryFrame = Frame(-7, {"1=Red", "4=Green"});
    page->ValidB.setText("[1..5000000]");
    page->CData = AnswerRows({"rcode"}, {}, {{4}, {6}});
    EXPECT_TRUE(page->BuildBatteryList());
    EXPECT_EQ(ListLines(page->BatteryList.get()), QStringList({"1=Red", "4=Green", "6=Code 6"}));
}

TEST_F(QuestionInput, VerticalGridTakesItsAddedElementsAsOtherAnswers)
{
    struct Row
    {
        const char *name;
        int kind;
        QString valid;
        int expected;
        QStringList choices;
    };
    const std::vector<Row> rows = {
        {"the earlier other answer joins the codes",
         qkVerticalGrid,
         "",
         10,
         {"1=Yes", "2=No", "100005=Code 100005"}},
        {"no valid code left but the other answer: asked",
         qkVerticalGrid,
         "99",
         10,
         {"100005=Code 100005"}},
        {"the second vertical kind alike", qkExclusiveGrid, "99", 10, {"100005=Code 100005"}},
        {"a horizontal grid has no such answers", qkHorizontalGrid, "99", 11, {}},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        auto q = Make(r.kind, 10);
        q->Next_Sibling = 11;
        q->SetFlag(qfBOwS, true);
        q->OwnBatteryFrame = Frame(-10, {"1=Tea", "2=Coffee"});
        q->OwnCodeFrame = Frame(10, {"1=Yes", "2=No"});
        q->ValidC.setText(r.valid);
        q->CData = AnswerRows({"Ele", "RCode"}, {}, {{100005, 100005}, {1, 2}});
        EXPECT_EQ(q->Prepare(false), r.expected);
        EXPECT_EQ(q->ChoiceList->Lines(), r.choices);
        EXPECT_FALSE(q->GetFlag(qfOwS)) << "the stored question stays as it was";
        const bool vertical = r.kind != qkHorizontalGrid;
        EXPECT_EQ(q->GetHTML().contains("onclick=\"AppendGrid(this)\""), vertical);
    }
}

TEST_F(QuestionInput, OrderedListsAreNotShuffledAndTheFlagsStay)
{
    TInstalledDataCollection service;
    service.service.answerCodes = "2,1";
    // No battery frame at all: the battery's order is still the one switched off.
    auto q = Make(qkChoice, 3);
    q->OwnCodeFrame = Frame(3, {"1=A", "2=B"});
    q->SetFlag(qfRandB, true);
    q->SetFlag(qfRandC, true);
    q->ValidB.setText("==#5");
    EXPECT_EQ(q->Prepare(false), 3);
    q->BuildBatteryList();
    EXPECT_TRUE(q->GetFlag(qfRandB));
    EXPECT_TRUE(q->GetFlag(qfRandC));
    QString script = q->GetDefJS();
    EXPECT_FALSE(script.contains("mvRandomize(BF3);"));
    EXPECT_TRUE(script.contains("mvRandomize(CF3);"));

    // The answer list in the respondent's order; the next preparation starts afresh.
    q->ValidB.clear();
    q->ValidC.setText("==#5");
    EXPECT_EQ(q->Prepare(false), 3);
    EXPECT_EQ(q->ChoiceList->Lines(), QStringList({"2=B", "1=A"}));
    script = q->GetDefJS();
    EXPECT_TRUE(script.contains("mvRandomize(BF3);"));
    EXPECT_FALSE(script.contains("mvRandomize(CF3);"));
    EXPECT_EQ(q->Flags & (qfRandB | qfRandC), qfRandB | qfRandC);
}

TEST_F(QuestionInput, ScriptLinesKeepTheirStringLiterals)
{
    struct Row
    {
        const char *name;
        QStringList lines;
        QString expected;
    };
    const std::vector<Row> rows = {
        {"a line without blanks", {"a=1"}, "a=1"},
        {"blanks outside literals are doubled", {"x = y + 1"}, " x  =  y  +  1 "},
        {"blanks in a double-quoted literal stay", {"s=\"a b\""}, " s=\"a b\" "},
        {"in single and back quotes too", {"s = 'a b' + `c d`"}, " s  =  'a b'  +  `c d` "},
        {"an escaped quote does not end the literal",
         {"s=\"a\\\" b\" + c"},
         " s=\"a\\\" b\"  +  c "},
        {"several lines", {"a=1", "b = 2;", "c=3"}, "a=1; b  =  2; ;c=3"},
        {"one empty line", {""}, "  "},
        {"a control character encloses the line", {"a=\t1"}, " a=\t1 "},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        auto q = Make(qkChoice, 3);
        q->ETCS.lines = r.lines;
        EXPECT_EQ(q->ETCSScript(), r.expected);
    }
    // Where no line has a literal the script is the delimited text it always was.
    auto q = Make(qkChoice, 3);
    q->ETCS.lines = QStringList({"a = 1", "b=2", "c;d"});
    EXPECT_EQ(q->ETCSScript(), q->ETCS.delimitedText());
}

TEST_F(QuestionInput, ChoicePreviewColumnsAreBounded)
{
    auto q = Make(qkChoice, 3);
    q->OwnCodeFrame = Frame(3, {"1=A", "2=B", "3=C"});
    q->SetIntOption(opColumnNumber, 100);
    const QString hundred = q->GetPreviewHTML();
    EXPECT_EQ(hundred.count("<td width=1%>"), 100);
    for (const int columns : {101, 1000000, 2147483647}) {
        SCOPED_TRACE(columns);
        q->SetIntOption(opColumnNumber, columns);
        EXPECT_EQ(q->GetPreviewHTML(), hundred);
    }
    // The page and the script keep the number as it is stored.
    q->SetIntOption(opColumnNumber, 2147483647);
    EXPECT_TRUE(q->GetDefJS().contains("    disp_cols=2147483647;\r\n"));
}

TEST_F(QuestionInput, TaskPreviewsShowTheQuestionText)
{
    for (const int kind : {int(qkReactionTime), int(qkTradeOff)}) {
        SCOPED_TRACE(kind);
        auto q = Make(kind, 6, "Press \"space\" C:\\now<br>");
        q->SetQName("RT");
        EXPECT_TRUE(q->GetPreviewHTML().contains(
            "<p class=\"qtext\">[RT] Press \"space\" C:\\now<br></p>\r\n"));
        EXPECT_TRUE(q->PreparedText.isEmpty()) << "the preview prepares nothing to keep";
    }
}
