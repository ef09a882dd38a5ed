// Number-input questions: preview, survey page, scripts, listing, document and preparation.
#include "MVConstants.h"
#include "codeframe_5.h"
#include "datacollection_fake.h"
#include "question_output_fixture.h"
#include "sunit_5_records.h"
#include "testsupport.h"
#include "umvexpression_5.h"
#include "uoffice_recorder.h"
#include "uquestion_5_numeric.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using qout::DocumentLines;
using qout::Frame;

// A numeric question of the kind with its own battery frame (none when withFrame is off).
std::unique_ptr<TNumeric> Numeric(int kind, int number, const QStringList &battery = {},
                                  bool withFrame = true)
{
    // Each helper call builds a fresh question, so options set in one case never reach another.
    auto q = std::make_unique<TNumeric>(QStringLiteral("P1"), 7);
    q->SetQType(kind);
    q->Qnumber = number;
    if (withFrame)
        q->OwnBatteryFrame = Frame(-number, battery);
    return q;
}

// Expected markup of one preview row. Label and number box share the name and id $qno_code;
// pre-text goes before the box and post-text after it. Row(5, 1, "A", "", "kg") gives "$5_1", "
// <input …> kg".
QString Row(int qno, int code, const QString &text, const QString &pre, const QString &post)
{
    return QString("<tr><td><label for=\"$%1_%2\">%3</label></td><td>%4 <input "
                   "type=\"number\" name=\"$%1_%2\" id=\"$%1_%2\" size=3> %5</td></tr>\r\n")
        .arg(QString::number(qno), QString::number(code), text, pre, post);
}

class NumericQuestion : public qout::HandlerReset
{};

} // namespace

// Each case gets the same question text, so every expected preview is the shared head plus that
// case's table.
TEST_F(NumericQuestion, Preview)
{
    // The head every preview starts with: two breaks, then the question text in a qtext paragraph.
    const QString head = "<br><br>\r\n<p class=\"qtext\">Weight?</p>\r\n";
    struct Case
    {
        const char *name;
        std::function<std::unique_ptr<TNumeric>()> make;
        QString expected;
    };
    const std::vector<Case> rows = {
        {"three entries with kg after a narrow number box",
         [] {
             auto q = Numeric(qkInteger, 5, {"1=A", "2=B", "3=C"});
             q->SetStrOption(opPostText, "kg");
             // An integer question ignores the constant-sum option: the sum row appears only for
             // qkConstantSum.
             q->SetIntOption(opConstantSum, 100); // no sum row for an integer question
             return q;
         },
         "<table>\r\n" + Row(5, 1, "A", "", "kg") + Row(5, 2, "B", "", "kg")
             + Row(5, 3, "C", "", "kg") + "</table>\r\n"},
        {"a constant sum adds the sum row",
         [] {
             auto q = Numeric(qkConstantSum, 5, {"1=A"});
             q->SetIntOption(opConstantSum, 100);
             q->SetStrOption(opPreText, "about");
             return q;
         },
         "<table>\r\n" + Row(5, 1, "A", "about", "")
             + "<tr>\r\n<td>Sum must be this value: </td><td><input type=text value=100>"
               "</td>\r\n</tr>\r\n</table>\r\n"},
        {"other elements add the button",
         [] {
             // A code that is not a number is written as 0 in the name ($5_0). qfBOwS adds the
             // add-others button row.
             auto q = Numeric(qkInteger, 5, {"x=A"});
             q->SetFlag(qfBOwS, true);
             return q;
         },
         "<table>\r\n" + Row(5, 0, "A", "", "")
             + "<tr><td colspan=2>\r\n<input type=\"button\" value=\"Press to Add Others\">"
               "<br>\r\n</td></tr>\r\n</table>\r\n"},
        {"the options stored with an element are not previewed",
         [] {
             auto q = Numeric(qkInteger, 5, {"1=A"});
             auto item = std::make_unique<TCodeItem>();
             // A text option stored on the element does not change the row: the question's
             // post-text "kg" is still the only one shown.
             item->SetTextOption(102, "cm");
             q->OwnBatteryFrame->SetItem(0, std::move(item));
             q->SetStrOption(opPostText, "kg");
             return q;
         },
         "<table>\r\n" + Row(5, 1, "A", "", "kg") + "</table>\r\n"},
        {"no entries: one box", [] { return Numeric(qkInteger, 5, {}); },
         "<table>\r\n" + Row(5, 0, "", "", "") + "</table>\r\n"},
        {"no battery frame: one box too", [] { return Numeric(qkRankOrder, 5, {}, false); },
         "<table>\r\n" + Row(5, 0, "", "", "") + "</table>\r\n"},
    };
    for (const Case &c : rows) {
        SCOPED_TRACE(c.name);
        auto q = c.make();
        q->SetQText("Weight?");
        EXPECT_EQ(q->GetPreviewHTML(), head + c.expected);
    }
}

TEST_F(NumericQuestion, PageHtml)
{
    // The page is written from the run-time BatteryList, not the frame, so the row for 100005
    // appears even though the frame holds only code 1.
    auto q = Numeric(qkConstantSum, 8, {"1=A"});
    q->BatteryList = std::make_unique<TCodeList>();
    q->BatteryList->Add("1=A");
    q->BatteryList->Add("100005=Code 100005");
    // The sum text "40" shows up twice in the expected page: as size=40 on each input and as the
    // value of the read-only $8_0 sum box.
    q->SetStrOption(opConstantSum, "40");
    q->SetFlag(qfBOwS, true);
    // One stored answer, element 1 with code 5. The page ends with a script that restores it
    // through setAnswer("$8_1", {code:5}).
    q->CData = AnswerRows({"ele", "RCode"}, {}, {{1, 5}});
    const QString list =
        "<ul id=\"Q8\">\r\n"
        "<li><label for=\"$8_1\">A</label>  <input type=\"Number\" name=\"$8_1\" id=\"$8_1\" "
        "size=40> </li>\r\n"
        "<li><label for=\"$8_100005\">Code 100005</label>  <input type=\"Number\" "
        "name=\"$8_100005\" id=\"$8_100005\" size=40> </li>\r\n"
        "</ul>\r\n"
        "<ul>\r\n<li><label>Sum must be this value: </label><input type=number id=$8_0 "
        "value=40 readonly><br/>\r\n</ul>\r\n";
    EXPECT_EQ(q->GetHTML(),
              list
                  + "<input type=\"button\" value=\"Press to Add Others\" name=\"B8\" "
                    "class=\"OtherButton\" onclick=\"AppendIntegerList(this)\"><br>\r\n"
                    "<script>\r\n   setAnswer(\"$8_1\", {code:5});\r\n</script>\r\n");

    // This ranking has no run-time list, so its list comes out empty although its frame holds
    // "1=A".
    auto rank = Numeric(qkRankOrder, 8, {"1=A"});
    rank->SetFlag(qfBOwS, true);
    // In preview mode the page starts with the E8 error message and an empty question text. The
    // button has another caption, no class, and calls AppendRankList.
    rank->PreviewMode = true;
    EXPECT_EQ(rank->GetHTML(), "<div id=E8 class=\"ErrorMessage\">** You have to answer to this "
                               "question</div>\r\n<p class=\"qtext\"></p>\r\n<br />\r\n"
                               "<ul id=\"Q8\">\r\n</ul>\r\n"
                               "<input type=\"button\" value=\"Press here to add others\" "
                               "name=\"B8\" onclick=\"AppendRankList(this)\"><br>\r\n");
}

TEST_F(NumericQuestion, ConstantSumValueAndStep)
{
    auto q = Numeric(qkConstantSum, 8);
    struct Case
    {
        QString text;
        int expected;
    };
    // Each case overwrites the same option on one question. "10*3" is evaluated to 30. "abc" and
    // "" both give 100. "#3" is expanded before evaluation and reads 9999.
    const std::vector<Case> rows = {
        {"50", 50},   {"10*3", 30}, // an expression is evaluated
        {"abc", 100},               // no integer: what the integer option reads
        {"", 100},    {"#3", 9999}, // references expanded first; no service
    };
    for (const Case &c : rows) {
        SCOPED_TRACE(c.text.toStdString());
        q->SetStrOption(opConstantSum, c.text);
        EXPECT_EQ(q->ConstantSumValue(), c.expected);
    }
    q->PreviewMode = true; // in preview mode references stay unexpanded
    q->SetStrOption(opConstantSum, "#3");
    // Left as "#3", the value comes out 0 instead of 9999.
    EXPECT_EQ(q->ConstantSumValue(), 0);

    // The step is read as a plain integer, with spaces trimmed. Unlike the sum, "2+3" is not
    // evaluated: it gives 1, as do "" and "x".
    const std::vector<Case> steps = {{"", 1}, {"5", 5}, {" 7 ", 7}, {"2+3", 1}, {"x", 1}};
    for (const Case &c : steps) {
        SCOPED_TRACE(c.text.toStdString());
        q->SetStrOption(opStepValue, c.text);
        EXPECT_EQ(q->StepValue(), c.expected);
    }
}

TEST_F(NumericQuestion, CheckAndAnswerScripts)
{
    auto q = Numeric(qkInteger, 8);
    // With no answer rows the check script is empty and the answer script restores an empty array.
    EXPECT_EQ(q->GetCheckJS(), "");
    EXPECT_EQ(q->GetAnswerJS(), "q8.setAnswer([]);");
    q->CData = AnswerRows({"ele", "RCode"}, {}, {{1, 5}, {2, 7}});
    // Each answer row becomes an [element, code] pair, in row order.
    EXPECT_EQ(q->GetAnswerJS(), "q8.setAnswer([[1,5],[2,7]]);");
    q->SetIntOption(opSubType, 6);
    // Once the sub-type option is 6, the check calls CheckSum on Q8. On success it hides E8; on
    // failure it shows E8 and clears checkOK.
    EXPECT_EQ(q->GetCheckJS(), "  if (CheckSum (\"Q8\")){E8.style.display=\"none\";} else "
                               "{checkOK=false; E8.style.display=\"block\"; }");
}

TEST_F(NumericQuestion, DefinitionScriptOfARanking)
{
    auto q = Numeric(qkRankOrder, 7, {"1=A", "2=B", "3=C"});
    q->PreviewMode = true;
    q->SetStrOption(opTitle, "T");
    // Each of these flags gives its own line in the script: allowOwS, required, allowDK with
    // DKPrompt, and showSum.
    for (int f : {qfBOwS, qfRequired, qfDK, qfShowSum})
        q->SetFlag(f, true);
    q->SetStrOption(opDKText, "DK");
    q->SetIntOption(opMinValue, 1);
    q->SetIntOption(opStepValue, 2);
    // The quote in the pre-text comes out escaped as \" inside the script string.
    q->SetStrOption(opPreText, "a\"b");
    // The ETCS text is written as its own line ending in a semicolon, just before addQuestion.
    q->ETCS.setText("x=1");
    // Saved so the test can show that writing the script leaves the options untouched.
    const QString options = q->Options.text();
    EXPECT_EQ(q->GetDefJS(), "//--------------------- Q7 -----------------\r\n"
                             "qutext=\"\";BF7=[];CF7=[];\r\n"
                             "var q7= Qdef(7, 7, qutext, BF7, []);\r\n"
                             "with (q7) {\r\n"
                             "     qtitle =\"T\";\r\n"
                             "     displayQTitle=false;\r\n"
                             "     allowOwS = true; \r\n"
                             "     required = true; \r\n"
                             "    allowDK = true; \r\n"
                             "     DKPrompt=\"DK\";\r\n"
                             "     showSum = true; \r\n"
                             "    min=1;\r\n"
                             "    max=3;\r\n"
                             "    step=2;\r\n"
                             "    pre_text=\"a\\\"b\";\r\n"
                             "    post_text=\"\";\r\n"
                             "    residualCode=0;\r\n"
                             "x=1;\r\n"
                             "    addQuestion(\"posq7\");\r\n"
                             "}\r\n");
    // Ranking every element is said in the script only: the option stays unset.
    EXPECT_EQ(q->Options.text(), options);
    // The script says max=3, one per element, yet the stored maximum stays 0.
    EXPECT_EQ(q->GetIntOption(opMaxValue), 0);
}

TEST_F(NumericQuestion, DefinitionScriptOfAConstantSumAndOtherKinds)
{
    auto q = Numeric(qkConstantSum, 8, {"1=A"});
    q->SetFlag(qfShareBattery, true);
    q->SetIntOption(opMaxValue, 50);
    // Becomes addValidation("`$8_1>0`", "Too small"). #@1 turns into this question's $8_1, and the
    // text after the backslash is the message.
    q->Validations.setText("#@1>0\\Too small");
    // sumTarget is 100 because no sum text was set, the same value ConstantSumValue gives for "".
    EXPECT_EQ(q->GetDefJS(), "//--------------------- Q8 -----------------\r\n"
                             "qutext=\"\";BF8=[];CF8=[];\r\n"
                             "var q8 = Qdef(8, 6, qutext, BF8, []);\r\n"
                             "with (q8) {\r\n"
                             "     qtitle =\"\";\r\n"
                             "     displayQTitle=false;\r\n"
                             "    min=0;\r\n"
                             "    max=50;\r\n"
                             "    step=1;\r\n"
                             "    pre_text=\"\";\r\n"
                             "    post_text=\"\";\r\n"
                             "    residualCode=0;\r\n"
                             "    sumTarget=100;\r\n"
                             "    addValidation(\"`$8_1>0`\", \"Too small\");\r\n"
                             "}\r\n");

    // A cascade has no limits, texts or question of its own in the script.
    auto cascade = Numeric(qkCascade, 9, {"1=A"});
    // This ETCS text does not appear in the cascade's script, unlike in the ranking's.
    cascade->ETCS.setText("x=1");
    EXPECT_EQ(cascade->GetDefJS(), "//--------------------- Q9 -----------------\r\n"
                                   "qutext=\"\";BF9=[];CF9=[];\r\n"
                                   "var q9 = Qdef(9, 13, qutext, BF9, []);\r\n"
                                   "with (q9) {\r\n"
                                   "     qtitle =\"\";\r\n"
                                   "     displayQTitle=false;\r\n"
                                   "}\r\n");
}

TEST_F(NumericQuestion, MaximumPerElement)
{
    TInstalledDataCollection dc;
    // A null sample reads "NULL". Any other element reads its code times ten, except element 2,
    // which reads a text with a quote and a bracket.
    OnReferenceValue = [](TMVSpec &, TSample *s) {
        if (!s)
            return QStringLiteral("NULL");
        // The second element's value is a text that would end the array early.
        return s->ElementCode == 2 ? QStringLiteral("2\"]);x(")
                                   : QString::number(s->ElementCode * 10);
    };
    auto q = Numeric(qkInteger, 4, {"1=A", "2=B", "3=C"});
    TSample sample;
    // Set to 9 so the test can check that the element code is put back after the script walks the
    // elements.
    sample.ElementCode = 9;
    q->Sample = &sample;
    // "#3@_" is resolved once per run-time element: element 1 gives 10 and element 3 gives 30, and
    // element 2's text is written as a quoted string with its quote escaped.
    q->SetStrOption(opMaxValue, "#3@_");
    q->BatteryList = std::make_unique<TCodeList>();
    for (const char *l : {"1=A", "2=B", "3=C"})
        q->BatteryList->Add(l);
    const QString js = q->GetDefJS();
    EXPECT_TRUE(js.contains("\r\n    addQuestion(\"posq4\");\r\n"
                            "      setMaxValues([[1,10],[2,\"2\\\"]);x(\"],[3,30]]);\r\n}\r\n"))
        << js.toStdString();
    // With a maximum per element there is no single max= line.
    EXPECT_FALSE(js.contains("max="));
    EXPECT_EQ(sample.ElementCode, 9); // put back

    // Without a service every maximum reads 9999; without a run-time list there is none.
    DataCollection = nullptr;
    EXPECT_TRUE(q->GetDefJS().contains("setMaxValues([[1,9999],[2,9999],[3,9999]]);"));
    q->BatteryList.reset();
    q->Sample = nullptr;
    // With no run-time list and no sample, setMaxValues gets an empty array.
    EXPECT_TRUE(q->GetDefJS().contains("      setMaxValues([]);\r\n"));
}

TEST_F(NumericQuestion, Listing)
{
    auto q = Numeric(qkConstantSum, 4, {"1=A"});
    q->SetQName("N4");
    q->SetQText("How many?");
    q->SetIntOption(opMinValue, 1);
    q->SetIntOption(opMaxValue, 10);
    q->SetIntOption(opConstantSum, 100);
    q->SetStrOption(opPreText, "about");
    q->SetStrOption(opPostText, "kg");
    // The header names the type through QuestionTypeName(qkInteger), even though this question's
    // kind is qkConstantSum.
    const QString head = "\r\n#4. [N4] {" + QuestionTypeName(qkInteger)
                         + ". ASK: ALL} \r\n"
                           "How many?\r\n\r\n\tELEMENTS: \r\n\t1. A\r\n\r\n";
    EXPECT_EQ(q->GetPrintText(),
              head + "\tFormat: about ______ kg  (Min=1, Max=10, Step=1, Sum=100)\r\n");
    // Sub-type 4 drops "Sum=". The step text "5" is shown, and qfRandB adds the Randomize Battery
    // line.
    q->SetIntOption(opSubType, 4);
    q->SetStrOption(opStepValue, "5");
    q->SetFlag(qfRandB, true);
    EXPECT_TRUE(q->GetPrintText().endsWith(
        "\tFormat: about ______ kg  (Min=1, Max=10, Step=5)\r\n\t(Randomize Battery)"));
}

TEST_F(NumericQuestion, Document)
{
    // The code "02" is printed as written, (02), not as the number 2.
    auto q = Numeric(qkInteger, 4, {"1=A", "02=B"});
    q->SetQText("How many?");
    q->SetStrOption(opPreText, "about");
    q->SetStrOption(opPostText, "kg");
    // The other without spec (Else) and the other with spec (Other) both get code 99003; only
    // Other gets the spec:___ blank. DK gets 99099 and no input blank.
    for (int f : {qfBOwoS, qfBOwS, qfDK})
        q->SetFlag(f, true);
    q->SetStrOption(opOwoSText, "Else");
    q->SetStrOption(opOwSText, "Other");
    q->SetStrOption(opDKText, "DK");
    q->SetStrOption(opMinValue, "1");
    // The maximum "#3+1" appears unexpanded in the option caption.
    q->SetStrOption(opMaxValue, "#3+1");
    const QStringList head = {"[Heading 6] #4. ", "[Standard] How many?|"};
    EXPECT_EQ(DocumentLines(*q),
              head
                  + QStringList({"[Index 3] (1) A : about (_________) kg|"
                                 "(02) B : about (_________) kg|"
                                 "(99003) Else : about (_________) kg|"
                                 "(99003) Other : about (_________) kgspec:___|(99099) DK|",
                                 "[Caption]       Option:  min=1, max=#3+1", "[Caption] "}));

    // No entries: one blank of ten underscores, no other lines.
    q->OwnBatteryFrame = Frame(-4, {});
    EXPECT_EQ(DocumentLines(*q),
              head
                  + QStringList({"[Index 3] about (__________) kg",
                                 "[Caption]       Option:  min=1, max=#3+1", "[Caption] "}));

    // No battery frame: only the option line.
    q->OwnBatteryFrame.reset();
    // Without a battery frame the Index 3 line disappears, while the option and caption lines
    // stay.
    EXPECT_EQ(DocumentLines(*q),
              head + QStringList({"[Caption]       Option:  min=1, max=#3+1", "[Caption] "}));
}

TEST_F(NumericQuestion, PrepareSkipsWhenNoElementIsLeft)
{
    // The installed data collection records every service call as a text line in dc.service.calls.
    TInstalledDataCollection dc;
    auto q = Numeric(qkInteger, 4, {"1=A", "2=B"});
    q->Next_Sibling = 6;
    // While elements remain, Prepare returns the question's own number, 4. It copies the frame's
    // lines into BatteryList and makes no service call.
    EXPECT_EQ(q->Prepare(false), 4);
    ASSERT_TRUE(q->BatteryList);
    EXPECT_EQ(q->BatteryList->Lines(), QStringList({"1=A", "2=B"}));
    EXPECT_TRUE(dc.service.calls.isEmpty());

    // With "7" as the valid codes, neither element 1 nor element 2 remains, so Prepare returns
    // Next_Sibling (6) and records a skip.
    q->ValidB.setText("7");
    EXPECT_EQ(q->Prepare(false), 6);
    EXPECT_EQ(dc.service.calls, QStringList({"RecordSkip P1 7 4  true"}));
    // In preview mode the valid codes are not applied.
    EXPECT_EQ(q->Prepare(true), 4);
    // Prepare(true) leaves the question in preview mode.
    EXPECT_TRUE(q->PreviewMode);
}
