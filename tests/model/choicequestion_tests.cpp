// Choice questions: preview, survey page, scripts, listing, document and preparation.
#include "MVConstants.h"
#include "codeframe_5.h"
#include "datacollection_fake.h"
#include "question_output_fixture.h"
#include "sunit_5_helpers.h"
#include "sunit_5_records.h"
#include "testsupport.h"
#include "umvexpression_5.h"
#include "uoffice_recorder.h"
#include "uquestion_5_choice.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace {

using qout::DocumentLines;
using qout::Frame;

// A choice question with its own answer frame (none when codes is empty).
std::unique_ptr<TChoice> Choice(int number, const QStringList &codes = {}, const QString &text = {})
{
    // qout::Of builds the question with its kind, number and text. Frame gives it an answer frame
    // holding the "code=text" lines.
    auto q = qout::Of<TChoice>(qkChoice, number, text);
    if (!codes.isEmpty())
        q->OwnCodeFrame = Frame(number, codes);
    return q;
}

// The expected input line of one code. The id joins question number and code, e.g. "$5_3". The
// type is "CheckBox" for several answers.
QString Radio(int qno, int code, const QString &text, const QString &type = "Radio")
{
    return QString(" <input type=\"%1\" name=\"$%2\" id=\"$%2_%3\" size=40>  %4<br>\r\n")
        .arg(type, QString::number(qno), QString::number(code), text);
}

// Each test runs with the reset that qout::HandlerReset provides. The class adds nothing of its
// own.
class ChoiceQuestion : public qout::HandlerReset
{};

} // namespace

TEST_F(ChoiceQuestion, PreviewColumnsAndInputs)
{
    // The opening every preview row expects, except the shared battery row, which shows a select
    // box only.
    const QString head = "<br><br>\r\n<p class=\"qtext\">Pick</p>\r\n";
    struct Row
    {
        const char *name;
        std::function<std::unique_ptr<TChoice>()> make;
        QString expected;
    };
    const QStringList seven = {"1=A", "2=B", "3=C", "4=D", "5=E", "6=F", "7=G"};
    // Traced: codes go into columns with the remainder in the first ones, so 7 over 3 gives 3, 2,
    // 2 and 3 over 2 gives 2, 1. Each width is 100 divided by the columns in whole numbers, giving
    // 33. A code that is no number ("x=Other") gets the id "$5_0". Only the other-with-text flag
    // adds a row: a button spanning 100 columns.
    const std::vector<Row> rows = {
        {"seven codes in three columns: 3, 2 and 2, width 33",
         [&] {
             auto q = Choice(5, seven, "Pick");
             q->SetIntOption(opColumnNumber, 3);
             return q;
         },
         head + "<table width=\"80%\"><tr>\r\n<td width=33%>\r\n" + Radio(5, 1, "A")
             + Radio(5, 2, "B") + Radio(5, 3, "C") + "</td>\r\n<td width=33%>\r\n"
             + Radio(5, 4, "D") + Radio(5, 5, "E") + "</td>\r\n<td width=33%>\r\n"
             + Radio(5, 6, "F") + Radio(5, 7, "G") + "</td>\r\n</tr>\r\n</table>\r\n"},
        {"two columns by default; several answers take check boxes",
         [&] {
             auto q = Choice(5, {"1=A", "2=B", "3=C"}, "Pick");
             q->SetFlag(qfMultiSelect, true);
             return q;
         },
         head + "<table width=\"80%\"><tr>\r\n<td width=50%>\r\n" + Radio(5, 1, "A", "CheckBox")
             + Radio(5, 2, "B", "CheckBox") + "</td>\r\n<td width=50%>\r\n"
             + Radio(5, 3, "C", "CheckBox") + "</td>\r\n</tr>\r\n</table>\r\n"},
        {"the other button; other without text, none and don't know add nothing",
         [&] {
             auto q = Choice(12, {"1=Apple"}, "Pick");
             q->SetIntOption(opColumnNumber, 1);
             for (int f : {qfOwS, qfOwoS, qfNone, qfDK})
                 q->SetFlag(f, true);
             return q;
         },
         head
             + "<table width=\"80%\"><tr>\r\n<td width=100%>\r\n"
               " <input type=\"Radio\" name=\"$12\" id=\"$12_1\" size=40>  Apple<br>\r\n"
               "</td>\r\n</tr>\r\n<tr><td colspan=100>\r\n"
               "<input type=\"button\" value=\"Press to add other response\">\r\n"
               "</td></tr>\r\n</table>\r\n"},
        {"no answer frame: an empty row", [&] { return Choice(5, {}, "Pick"); },
         head
             + "<table width=\"80%\"><tr>\r\n<td width=50%>\r\n</td>\r\n<td width=50%>\r\n"
               "</td>\r\n</tr>\r\n</table>\r\n"},
        {"a column count of 0 is one column",
         [&] {
             auto q = Choice(5, {"1=A", "x=Other"}, "Pick");
             q->SetStrOption(opColumnNumber, "0");
             return q;
         },
         head + "<table width=\"80%\"><tr>\r\n<td width=100%>\r\n" + Radio(5, 1, "A")
             + Radio(5, 0, "Other") + "</td>\r\n</tr>\r\n</table>\r\n"},
        {"a negative column count too",
         [&] {
             auto q = Choice(5, {"1=A"}, "Pick");
             q->SetIntOption(opColumnNumber, -4);
             return q;
         },
         head + "<table width=\"80%\"><tr>\r\n<td width=100%>\r\n" + Radio(5, 1, "A")
             + "</td>\r\n</tr>\r\n</table>\r\n"},
        {"more columns than codes leave the last ones empty",
         [&] {
             auto q = Choice(5, {"1=A"}, "Pick");
             q->SetIntOption(opColumnNumber, 3);
             return q;
         },
         head + "<table width=\"80%\"><tr>\r\n<td width=33%>\r\n" + Radio(5, 1, "A")
             + "</td>\r\n<td width=33%>\r\n</td>\r\n<td width=33%>\r\n</td>\r\n</tr>\r\n"
               "</table>\r\n"},
        {"the options stored with a code are not previewed",
         [&] {
             auto q = Choice(5, {"1=A"}, "Pick");
             auto item = std::make_unique<TCodeItem>();
             item->SetTextOption(101, "Tel:");
             item->SetInputType(itNumber);
             q->OwnCodeFrame->SetItem(0, std::move(item));
             q->SetIntOption(opColumnNumber, 1);
             return q;
         },
         head + "<table width=\"80%\"><tr>\r\n<td width=100%>\r\n" + Radio(5, 1, "A")
             + "</td>\r\n</tr>\r\n</table>\r\n"},
        {"a shared battery shows a select box only, texts as they stand",
         [&] {
             auto q = Choice(12, {"1=Apple", "2=<b>Pear</b>"}, "Pick");
             q->SetFlag(qfShareBattery, true);
             q->SetFlag(qfOwS, true);
             return q;
         },
         "<select name=\"Q12\" id=\"Q12\">\r\n<option value=\"1\">Apple</option>\r\n"
         "<option value=\"2\"><b>Pear</b></option>\r\n</select>\r\n"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        // Each row builds its own question through make(), so settings of one row never reach the
        // next.
        EXPECT_EQ(r.make()->GetPreviewHTML(), r.expected);
    }
}

TEST_F(ChoiceQuestion, PageHtmlListsTheRunTimeAnswers)
{
    auto q = Choice(5);
    // ChoiceList holds the answers offered at run time, which is what GetHTML writes. The own
    // answer frame is not used.
    q->ChoiceList = std::make_unique<TCodeList>();
    q->ChoiceList->Add("1=Yes");
    q->ChoiceList->Add("100005=Code 100005"); // an open answer: no item of its own
    auto item = std::make_unique<TCodeItem>();
    // The item's text option is written before its input ("Tel: ") on the page, where the preview
    // leaves it out.
    item->SetTextOption(101, "Tel:");
    q->ChoiceList->SetItem(0, std::move(item));
    q->SetFlag(qfOwS, true);
    q->SetIntOption(opColumnNumber, 3);
    q->PreviewMode = true;
    // The page list is an <ol> whose column style follows the column option. Each input gets a
    // label tied to its id. With the other-with-text flag, a button follows that calls
    // AppendChoice with the input type.
    const QString list = "<ol id=\"Q5\" style=\"list-style-type:none;columns:3\">\r\n"
                         "<li>Tel: <input type=\"Radio\" name=\"$5\" id=\"$5_1\" size=40>  "
                         "<label for=\"$5_1\">Yes</label></li>\r\n"
                         "<li> <input type=\"Radio\" name=\"$5\" id=\"$5_100005\" size=40>  "
                         "<label for=\"$5_100005\">Code 100005</label></li>\r\n"
                         "</ol>\r\n"
                         "<input type=\"button\" name=\"B5\" value=\"Press to add other response\" "
                         "onclick='AppendChoice(this, \"Radio\")'>\r\n";
    EXPECT_EQ(q->GetHTML(), "<div id=E5 class=\"ErrorMessage\">** You have to answer to this "
                            "question</div>\r\n<p class=\"qtext\"></p>\r\n<br />\r\n"
                                + list);
    // The list's own item is not touched by writing it.
    EXPECT_EQ(q->ChoiceList->Item(0)->QNo, 0);
    EXPECT_TRUE(q->ChoiceList->Item(0)->HtmlType.isEmpty());

    // Outside preview mode: no base part, the answers restored; no rows, no calls.
    q->PreviewMode = false;
    // Each answer row's RCode becomes a setAnswer call for the matching input id, in a script
    // after the list.
    q->CData = AnswerRows({"RCode"}, {}, {{1}, {100005}});
    EXPECT_EQ(q->GetHTML(), list
                                + "<script>\r\n   setAnswer(\"$5_1\", {code:1});\r\n"
                                  "   setAnswer(\"$5_100005\", {code:100005});\r\n</script>\r\n");
    q->CData.reset();
    q->ChoiceList.reset();
    q->SetFlag(qfOwS, false);
    q->SetFlag(qfMultiSelect, true);
    // With no run-time list, no other button and several answers allowed, only the empty list and
    // an empty script block remain.
    EXPECT_EQ(q->GetHTML(), "<ol id=\"Q5\" style=\"list-style-type:none;columns:3\">\r\n"
                            "</ol>\r\n<script>\r\n</script>\r\n");
}

TEST_F(ChoiceQuestion, CheckScriptOnlyWhenRequired)
{
    auto q = Choice(5);
    // A question that is not required gets no check script at all. The required one tests the
    // answer count and shows or hides its error block.
    EXPECT_EQ(q->GetCheckJS(), "");
    q->SetFlag(qfRequired, true);
    EXPECT_EQ(q->GetCheckJS(), " if (CheckRCount (\"#5\") >= 1) {E5.style.display=\"none\";} "
                               "else {checkOK=false; E5.style.display=\"block\"; }");
}

TEST_F(ChoiceQuestion, DefinitionScriptOfARichQuestion)
{
    // SetQType switches to the several-answers kind, and the script below writes "multiSelect =
    // true" for it.
    auto q = Choice(5, {"1=A", "2=B"});
    q->SetQType(qkMultipleChoice);
    q->PreviewMode = true;
    q->PreparedText = "Pick";
    // The quotes in the title and in the other-with-text prompt come out backslash-escaped inside
    // the script strings.
    q->SetStrOption(opTitle, "Say \"hi\"");
    for (int f : {qfDisplayQTitle, qfRequired, qfShowCode, qfSortC, qfOwS, qfOwoS, qfNone, qfDK})
        q->SetFlag(f, true);
    q->SetIntOption(opSubType, 41);
    q->SetStrOption(opOwSText, "Other \"x\"");
    q->SetStrOption(opNoneText, "None");
    q->SetStrOption(opDKText, "Don't know");
    q->SetIntOption(opMinValue, 1);
    q->SetIntOption(opMaxValue, 3);
    q->ETCS.setText("a=1");
    // The validation text is split at the backslash into an expression and a message. "#@1" in the
    // expression becomes "$5_1" inside back-quotes. The ETCS line "a=1" is copied with ";" added.
    q->Validations.setText("#@1>0\\Too small");
    EXPECT_EQ(q->GetDefJS(), "//--------------------- Q5 -----------------\r\n"
                             "qutext=\"Pick\";BF5=[];CF5=[];\r\n"
                             "var q5 = Qdef(5, qtChoice, qutext, [], CF5);\r\n"
                             "with (q5) {\r\n"
                             "     qtitle =\"Say \\\"hi\\\"\";\r\n"
                             "     displayQTitle=true;\r\n"
                             "    disp_cols=2;\r\n"
                             "    required = true;\r\n"
                             "    multiSelect = true;\r\n"
                             "    showCode = true;\r\n"
                             "    useSelect = true;\r\n"
                             "    sortC = true;\r\n"
                             "    allowOwS = true;\r\n"
                             "     OwSPrompt=\"Other \\\"x\\\"\";\r\n"
                             "    allowOwoS = true; \r\n"
                             "    allowNone = true;\r\n"
                             "     NonePrompt=\"None\";\r\n"
                             "    allowDK = true; \r\n"
                             "     DKPrompt=\"Don't know\";\r\n"
                             "    min=1;\r\n"
                             "    max=3;\r\n"
                             "a=1;\r\n"
                             "    addQuestion(\"posq5\");\r\n"
                             "    addValidation(\"`$5_1>0`\", \"Too small\");\r\n"
                             "}\r\n");
}

TEST_F(ChoiceQuestion, DefinitionScriptOfAPlainQuestion)
{
    auto q = Choice(6);
    // The smallest script: empty title, the title hidden, two display columns and min=0. No other
    // options are written.
    EXPECT_EQ(q->GetDefJS(), "//--------------------- Q6 -----------------\r\n"
                             "qutext=\"\";BF6=[];CF6=[];\r\n"
                             "var q6 = Qdef(6, qtChoice, qutext, [], CF6);\r\n"
                             "with (q6) {\r\n"
                             "     qtitle =\"\";\r\n"
                             "     displayQTitle=false;\r\n"
                             "    disp_cols=2;\r\n"
                             "    min=0;\r\n"
                             "    addQuestion(\"posq6\");\r\n"
                             "}\r\n");

    // A shared battery adds no question; a negative minimum is left out; the ETCS lines
    // have their references expanded.
    q->SetFlag(qfShareBattery, true);
    q->SetIntOption(opMinValue, -1);
    q->ETCS.setText("n=#3");
    const QString js = q->GetDefJS();
    EXPECT_FALSE(js.contains("addQuestion"));
    EXPECT_FALSE(js.contains("min="));
    EXPECT_TRUE(js.contains("\r\nn=9999;\r\n"));
}

TEST_F(ChoiceQuestion, WritingTheScriptOfKindThreeChangesNothing)
{
    auto q = Choice(6);
    // QType is set directly, without SetQType, so the flag stays off. The script still writes
    // multiSelect from the kind alone and leaves flags and options text unchanged.
    q->QType = qkMultipleChoice; // as a row could hold it, without the flag
    const QString options = q->Options.text();
    EXPECT_TRUE(q->GetDefJS().contains("\r\n    multiSelect = true;\r\n"));
    EXPECT_FALSE(q->GetFlag(qfMultiSelect));
    EXPECT_EQ(q->Options.text(), options);
}

namespace {

// The run log in a folder of the test's own while this object lives.
class TTestRunLog
{
public:
    // The previous log name is read before the log is redirected into the temporary folder. The
    // destructor body runs before the members are destroyed, so the old name is back in place
    // before the folder is removed.
    TTestRunLog() : mPrevious(LogFileName()) { SetLogFileName(mDir.filePath("run.log")); }
    ~TTestRunLog() { SetLogFileName(mPrevious); }
    QString text() const
    {
        QFile f(mDir.filePath("run.log"));
        // Empty text when the file cannot be opened, as before anything has been logged.
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

private:
    QTemporaryDir mDir;
    QString mPrevious;
};

} // namespace

TEST_F(ChoiceQuestion, AnswerScript)
{
    TTestRunLog log;
    auto q = Choice(5);
    EXPECT_EQ(q->GetAnswerJS(), ""); // no rows
    // Besides returning nothing, GetAnswerJS writes a line to the run log telling which case
    // stopped it.
    EXPECT_TRUE(log.text().contains("CData nil"));
    // The field is defined but the dataset is never opened, which is the "not open" case.
    auto closed = std::make_unique<TMVDataSet>();
    closed->addFieldDef("RCode", TFieldType::ftInteger);
    q->CData = std::move(closed);
    EXPECT_EQ(q->GetAnswerJS(), ""); // rows not open
    EXPECT_TRUE(log.text().contains("CData not open"));
    q->CData = AnswerRows({"RCode"}, {}, {{1}, {3}});
    // The codes of all rows go into one setChecked array, and no rows give "[]".
    EXPECT_EQ(q->GetAnswerJS(), "q5.setChecked(\"$5\", [1,3]);");
    q->CData = AnswerRows({"RCode"}, {}, {});
    EXPECT_EQ(q->GetAnswerJS(), "q5.setChecked(\"$5\", []);");

    // One column of a shared battery: the element and the code of each row. An element
    // text stays inside its string; a code that is no number becomes a string.
    q->SetFlag(qfShareBattery, true);
    // Each battery row gives a setAnswer for the id built from its element. The quote in "3\"x" is
    // escaped inside the string. The code "1);alert(1" is no number, so it is written as a quoted
    // string.
    q->CData = AnswerRows({}, {"ele", "rcode"}, {{"2", "4"}, {"3\"x", "1);alert(1"}});
    EXPECT_EQ(q->GetAnswerJS(), "setAnswer(\"$5_2\", 4);"
                                "setAnswer(\"$5_3\\\"x\", \"1);alert(1\");");
}

TEST_F(ChoiceQuestion, Listing)
{
    auto q = Choice(5, {"1=A", "2=B"}, "Pick one");
    q->SetQName("C5");
    // The heading each listing starts with: number, name, the kind's type name and "ASK: ALL",
    // then the question text.
    const QString head = "\r\n#5. [C5] {" + QuestionTypeName(qkChoice)
                         + ". ASK: ALL} \r\n"
                           "Pick one\r\n\r\n";
    EXPECT_EQ(q->GetPrintText(), head
                                     + "\tCHOICES: \r\n\t1) A\r\n\t2) B\r\n\r\n"
                                       "Min count=0, Max count=0\r\n");
    // With several answers allowed the code lines read "1, A" instead of "1) A". "Randomize"
    // appears after CHOICES and again in the summary line.
    q->SetFlag(qfMultiSelect, true);
    q->SetFlag(qfRandC, true);
    q->SetIntOption(opMinValue, 1);
    q->SetIntOption(opMaxValue, 2);
    EXPECT_EQ(q->GetPrintText(), head
                                     + "\tCHOICES: Randomize\r\n\t1, A\r\n\t2, B\r\n\r\n"
                                       "MultiSelect,Randomize,Min count=1, Max count=2\r\n");
    q->SetFlag(qfMultiSelect, false);
    // With several answers turned off again, only "MultiSelect," drops out of the summary line.
    EXPECT_TRUE(q->GetPrintText().endsWith("\r\n\r\nRandomize,Min count=1, Max count=2\r\n"));
}

TEST_F(ChoiceQuestion, Document)
{
    auto q = Choice(3, {"1=Yes", "2=No"}, "Pick");
    for (int f : {qfOwoS, qfOwS, qfNone, qfDK})
        q->SetFlag(f, true);
    q->SetStrOption(opOwoSText, "Else");
    q->SetStrOption(opOwSText, "Other");
    q->SetStrOption(opNoneText, "None");
    q->SetStrOption(opDKText, "DK");
    // Each entry is "[style] text", with the code lines joined by "|" in one Index 3 paragraph.
    // The extra answers follow the frame's codes in flag order, each with its own text.
    EXPECT_EQ(DocumentLines(*q),
              QStringList({"[Heading 6] #3. ", "[Standard] Pick|",
                           "[Index 3] (1) Yes|(2) No|(99008) Else|(99008) Otherspec:___|"
                           "(99098) None|(99099) DK|",
                           "[Index 3] "}));

    // Without an answer frame the code lines stand in the style in effect.
    auto bare = Choice(4, {}, "Pick");
    bare->SetFlag(qfOwS, true);
    bare->SetStrOption(opOwSText, "Other");
    EXPECT_EQ(DocumentLines(*bare),
              QStringList({"[Heading 6] #4. ", "[Standard] Pick|",
                           "[Standard] (99008) Otherspec:___|", "[Standard] "}));
}

TEST_F(ChoiceQuestion, PrepareAsksOrTakesTheOnlyAnswers)
{
    // dc lives for the whole test. Its service.calls records the calls Prepare makes and is
    // cleared before each row.
    TInstalledDataCollection dc;
    struct Row
    {
        const char *name;
        QStringList codes;
        std::function<void(TChoice &)> set;
        int result;
        QStringList calls;
    };
    // A result of 5 means the question is asked; 9 is the Next_Sibling it skips to. A one-code
    // required question stores its only code. Reaching the minimum stores every code. Don't know
    // counts as one more answer, so the question is asked. Valid codes matching no frame code
    // record a skip.
    const std::vector<Row> rows = {
        {"two codes to choose from", {"1=A", "2=B"}, [](TChoice &) {}, 5, {}},
        {"a required question with one code left takes it",
         {"1=A"},
         [](TChoice &q) { q.SetFlag(qfRequired, true); },
         9,
         {"StoreCodeList P1 7 5 $2 1 false"}},
        {"as many codes as the minimum are all taken",
         {"1=A", "2=B"},
         [](TChoice &q) { q.SetIntOption(opMinValue, 2); },
         9,
         {"StoreCodeList P1 7 5 $2 1,2 false"}},
        {"don't know is one more answer to offer",
         {"1=A"},
         [](TChoice &q) {
             q.SetFlag(qfRequired, true);
             q.SetFlag(qfDK, true);
         },
         5,
         {}},
        {"valid codes that leave nothing skip the question",
         {"1=A", "2=B"},
         [](TChoice &q) { q.ValidC.setText("7"); },
         9,
         {"RecordSkip P1 7 5 $2 true"}},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        dc.service.calls.clear();
        auto q = Choice(5, r.codes);
        TSample sample;
        sample.LoopPath = "$2";
        q->Sample = &sample;
        q->Next_Sibling = 9;
        r.set(*q);
        // Options and flags are captured before Prepare to show that preparing leaves both
        // unchanged in every row.
        const QString options = q->Options.text();
        const int flags = q->Flags;
        EXPECT_EQ(q->Prepare(false), r.result);
        EXPECT_EQ(dc.service.calls, r.calls);
        EXPECT_EQ(q->Options.text(), options);
        EXPECT_EQ(q->Flags, flags);
    }
}

TEST_F(ChoiceQuestion, PrepareWithoutServiceStoresNothing)
{
    // No data collection is installed here. Prepare still takes the only code and skips to 9, but
    // stores nothing, and the run-time list holds that code.
    ASSERT_EQ(DataCollection, nullptr);
    auto q = Choice(5, {"1=A"});
    q->SetFlag(qfRequired, true);
    q->Next_Sibling = 9;
    EXPECT_EQ(q->Prepare(false), 9);
    ASSERT_TRUE(q->ChoiceList);
    EXPECT_EQ(q->ChoiceList->Lines(), QStringList({"1=A"}));
}
