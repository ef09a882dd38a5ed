// Open-text, scale, reaction-time and trade-off questions: previews, pages, scripts,
// listings, documents and their run-time preparation.
#include "MVConstants.h"
#include "codeframe_5.h"
#include "datacollection_fake.h"
#include "question_output_fixture.h"
#include "sunit_5_records.h"
#include "umvexpression_5.h"
#include "uoffice_recorder.h"
#include "uquestion_5_kinds.h"

#include <gtest/gtest.h>

namespace {

using qout::DocumentCalls;
using qout::Frame;
using qout::Make;

// Builds a run-time code list by adding each "code=text" line in order. The page tests set it as
// ChoiceList or BatteryList directly, without Prepare.
std::unique_ptr<TCodeList> List(const QStringList &lines)
{
    auto f = std::make_unique<TCodeList>();
    for (const QString &l : lines)
        f->Add(l);
    return f;
}

// Expected start of GetPreviewHTML for most kinds: two breaks, then the text in a "qtext"
// paragraph.
QString BasePreview(const QString &text)
{
    return "<br><br>\r\n<p class=\"qtext\">" + text + "</p>\r\n";
}

// Expected start of GetHTML in preview mode: an error div with id E plus the number, then the text
// paragraph. Outside preview mode the pages below begin without it.
QString BasePage(int number, const QString &text)
{
    return QString("<div id=E%1 class=\"ErrorMessage\">** You have to answer to this "
                   "question</div>\r\n<p class=\"qtext\">")
               .arg(number)
           + text + "</p>\r\n<br />\r\n";
}

// The calls after the base document output of a question without text lines (the cursor,
// the heading's style, the heading and two paragraph breaks).
QStringList AfterBase(const QStringList &calls)
{
    return calls.mid(5);
}

class QuestionKinds : public qout::HandlerReset
{};

} // namespace

// ---------------------------------------------------------------- open text

TEST_F(QuestionKinds, OpenTextPreview)
{
    // %1 is the input type and %2 the element code, so element 1 of question 4 is named and
    // identified "$4_1".
    const QString input40 = " <input type=\"%1\" name=\"$4_%2\" id=\"$4_%2\" size=40> ";
    struct Row
    {
        const char *name;
        int kind;
        QStringList battery;
        bool others;
        QString table;
    };
    // With no battery frame, each kind shows one input with code 0. A short text uses type text,
    // while a long text and a form use textarea. In the last row, "x=Other" has no numeric code
    // and is numbered 0. The qfBOwS flag adds the add-others button row.
    const std::vector<Row> rows = {
        {"simple text without entries: one text row",
         qkShortText,
         {},
         false,
         "<tr><td><label for=\"$4_0\"></label></td><td>" + input40.arg("text").arg(0)
             + "</td></tr>\r\n"},
        {"long text without entries: the same input as a textarea",
         qkLongText,
         {},
         false,
         "<tr><td><label for=\"$4_0\"></label></td><td>" + input40.arg("textarea").arg(0)
             + "</td></tr>\r\n"},
        {"a form without entries reads as a textarea too",
         qkUserDefinedForm,
         {},
         false,
         "<tr><td><label for=\"$4_0\"></label></td><td>" + input40.arg("textarea").arg(0)
             + "</td></tr>\r\n"},
        {"entries are text rows whatever the kind; a code that is no number is 0",
         qkLongText,
         {"1=Brand A", "x=Other"},
         true,
         "<tr><td><label for=\"$4_1\">Brand A</label></td><td>" + input40.arg("text").arg(1)
             + "</td></tr>\r\n<tr><td><label for=\"$4_0\">Other</label></td><td>"
             + input40.arg("text").arg(0)
             + "</td></tr>\r\n<tr><td colspan=2>\r\n<input type=\"button\" value=\"Press to Add "
               "Others\"><br>\r\n</td></tr>\r\n"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        auto q = Make(r.kind, 4, "Name?");
        if (!r.battery.isEmpty())
            q->OwnBatteryFrame = Frame(-4, r.battery);
        q->SetFlag(qfBOwS, r.others);
        const QString expected =
            r.kind == qkUserDefinedForm ? "<br><br>\r\nName?\r\n" : BasePreview("Name?");
        EXPECT_EQ(q->GetPreviewHTML(), expected + "<table>\r\n" + r.table + "</table>\r\n");
    }

    // Pre- and post-text stand around each input.
    auto q = Make(qkShortText, 4);
    q->setProperty("Pre_Text", "about");
    q->setProperty("Post_Text", "years");
    // The pre- and post-text sit inside the input's cell, each separated from the input by one
    // space.
    EXPECT_TRUE(q->GetPreviewHTML().contains(
        "<td>about <input type=\"text\" name=\"$4_0\" id=\"$4_0\" size=40> years</td>"));

    // As a cell of a share-battery page: the short input alone, for every kind.
    for (const int kind : {int(qkShortText), int(qkLongText), int(qkUserDefinedForm)}) {
        SCOPED_TRACE(kind);
        auto cell = Make(kind, 4, "Not shown");
        cell->OwnBatteryFrame = Frame(-4, {"1=A"});
        cell->SetFlag(qfShareBattery, true);
        // In a share-battery cell, the question text and the element labels are left out. Every
        // kind gives the same 30-wide text input.
        EXPECT_EQ(cell->GetPreviewHTML(), "<input type=text size=30>");
    }
}

TEST_F(QuestionKinds, OpenTextListing)
{
    auto longText = Make(qkLongText, 8, "Why?");
    const QString longBase = longText->TQuestion::GetPrintText();
    // A long text adds one line of 33 underscores after the base listing.
    EXPECT_EQ(longText->GetPrintText(), longBase + "\r\n" + QString(33, '_') + "\r\n");

    auto simple = Make(qkShortText, 5, "Ages");
    simple->OwnBatteryFrame = Frame(-5, {"1=You", "2=Partner"});
    simple->setProperty("Pre_Text", "about");
    simple->setProperty("Post_Text", "years");
    const QString base = simple->TQuestion::GetPrintText();
    const QString battery = "\tELEMENTS: \r\n\t1. You\r\n\t2. Partner\r\n\r\n";
    // Without randomizing, the elements are followed by the format line and a line holding only a
    // tab.
    EXPECT_EQ(simple->GetPrintText(),
              base + battery + "\tFormat: about ______ years\r\n\r\n\t\r\n\r\n");
    simple->SetFlag(qfRandB, true);
    // battery.mid(11) drops the 11 characters "\tELEMENTS: ", because the randomized header is
    // written with "Randomize" in their place. The tab-only line then reads "Randomize Battery".
    EXPECT_EQ(simple->GetPrintText(),
              base + "\tELEMENTS: Randomize" + battery.mid(11)
                  + "\tFormat: about ______ years\r\n\r\n\tRandomize Battery\r\n\r\n");
}

TEST_F(QuestionKinds, OpenTextDocument)
{
    auto q = Make(qkShortText, 5);
    q->setProperty("Pre_Text", "about");
    q->setProperty("Post_Text", "years");

    // No battery frame, or an empty one: the answer line after the base output.
    const QStringList line = {"ParaStyleName \"Index 3\"",
                              "insertString \"about (________________________) years\"",
                              "insertControlCharacter 0"};
    // Without elements there is one answer line with a 24-underscore blank, ended by control
    // character 0.
    EXPECT_EQ(AfterBase(DocumentCalls(*q)), line);

    q->OwnBatteryFrame = Frame(-5, {});
    // An empty battery frame gives the same single line as no frame.
    EXPECT_EQ(AfterBase(DocumentCalls(*q)),
              QStringList({"ParaStyleName \"Index 3\"",
                           "insertString \"about (________________________) years\"",
                           "insertControlCharacter 0"}));

    q->OwnBatteryFrame = Frame(-5, {"a1=You"});
    q->SetFlag(qfBOwoS, true);
    q->SetFlag(qfBOwS, true);
    q->setProperty("OwoSPrompt", "Someone");
    q->setProperty("OwSPrompt", "Other");
    // With elements, the blank shrinks to 9 underscores and each line ends with control character
    // 1. The qfBOwoS and qfBOwS lines both carry code 99003, and only the OwS line adds
    // "spec:___". Control character 0 closes the block.
    EXPECT_EQ(AfterBase(DocumentCalls(*q)),
              QStringList({"ParaStyleName \"Index 3\"",
                           "insertString \"(a1) You : about (_________) years\"",
                           "insertControlCharacter 1",
                           "insertString \"(99003) Someone : about (_________) years\"",
                           "insertControlCharacter 1",
                           "insertString \"(99003) Other : about (_________) yearsspec:___\"",
                           "insertControlCharacter 1", "insertControlCharacter 0"}));
}

TEST_F(QuestionKinds, OpenTextPage)
{
    auto q = Make(qkShortText, 5);
    // In preview mode the page has the base error and text block, then a list item per element of
    // BatteryList.
    q->PreviewMode = true;
    q->BatteryList = List({"1=You"});
    q->SetFlag(qfBOwS, true);
    EXPECT_EQ(q->GetHTML(),
              BasePage(5, "")
                  + "<ul id=\"Q5\">\r\n"
                    "<li><label for=\"$5_1\">You</label>  <input type=\"text\" name=\"$5_1\" "
                    "id=\"$5_1\" size=40> </li>\r\n</ul>\r\n"
                    "<input type=\"button\" value=\"Press here to add others\" name=\"B5\" "
                    "class=\"OtherButton\" onclick=\"AppendStringList(this)\"><br>\r\n");

    // Outside preview mode the answers are restored; an answer's quote stays in its string.
    q->PreviewMode = false;
    // Outside preview mode the base block is left out and a script restores each answer. Element 1
    // maps to input "$5_1", and the quote in the text is escaped once for the script string.
    q->SetFlag(qfBOwS, false);
    q->CData = AnswerRows({"ele", "RCode"}, {"RText"}, {{1, 100001, "say \"hi\""}});
    EXPECT_EQ(q->GetHTML(),
              "<ul id=\"Q5\">\r\n<li><label for=\"$5_1\">You</label>  <input type=\"text\" "
              "name=\"$5_1\" id=\"$5_1\" size=40> </li>\r\n</ul>\r\n<script>\r\n"
              "   setAnswer(\"$5_1\", {code:100001, caption:\"say \\\"hi\\\"\"});\r\n"
              "</script>\r\n");

    // %1 is the answer code in the name "#8~code" and %2 the answer text inside the textarea.
    const QString textarea = "<table id=\"Q8\" align=\"center\" cellpadding=0 cellspacing=3 "
                             "border=0>\r\n<td>&nbsp;&nbsp;&nbsp;&nbsp;\r\n<textarea cols=\"80\" "
                             "rows=\"6\" wrap=\"virtual\" name=\"#8~%1\" id=\"#8\" "
                             "onChange=\"setOA(this)\">%2</textarea>\r\n</td></table>\r\n";
    auto longText = Make(qkLongText, 8);
    // With no rows, the code is 0 and the textarea is empty.
    EXPECT_EQ(longText->GetHTML(), textarea.arg(0).arg(""));
    longText->CData = AnswerRows({"rcode"}, {"rtext"}, {{100004, "My answer"}});
    // An answer row puts its code 100004 in the name and its text in the textarea.
    EXPECT_EQ(longText->GetHTML(), textarea.arg(100004).arg("My answer"));
    longText->PreviewMode = true;
    // In preview mode the stored answer is not shown. The page gets the base block and an empty
    // textarea with code 0.
    EXPECT_EQ(longText->GetHTML(), BasePage(8, "") + textarea.arg(0).arg(""));

    auto form = Make(qkUserDefinedForm, 9);
    form->PreviewMode = true;
    // A user-defined form page in preview mode is only the base block.
    EXPECT_EQ(form->GetHTML(), BasePage(9, ""));
}

TEST_F(QuestionKinds, OpenTextDefinitionScripts)
{
    // Every definition script starts with this comment line for the question number and resets
    // qutext and the BF and CF arrays.
    const QString head = "//--------------------- Q%1 -----------------\r\nqutext=\"\";"
                         "BF%1=[];CF%1=[];\r\n";
    auto simple = Make(qkShortText, 5);
    simple->SetStrOption(opTitle, "The \"T\"");
    simple->SetFlag(qfBOwS, true);
    simple->SetFlag(qfRequired, true);
    simple->SetFlag(qfDoubleCheck, true);
    simple->setProperty("InputPattern", "\\d+");
    simple->setProperty("Pre_Text", "about");
    simple->setProperty("Size", 3);
    simple->ETCS.setText("a=1");
    // The title's quotes and the pattern's backslash are escaped for the script string. Size 3
    // becomes ncol="3", and the ETCS text "a=1" is written unchanged just before addQuestion.
    EXPECT_EQ(simple->GetDefJS(),
              head.arg(5)
                  + "var q5= Qdef(5, 5, qutext, BF5, []);\r\nwith (q5) {\r\n"
                    "     qtitle =\"The \\\"T\\\"\";\r\n     displayQTitle=false;\r\n"
                    "    allowOwS = true;\r\n    inputPattern=\"\\\\d+\";\r\n"
                    "    pre_text=\"about\";\r\n    post_text=\"\";\r\n    ncol=\"3\";\r\n"
                    "    required = true;\r\n    doubleCheck = true;\r\na=1;\r\n"
                    "    addQuestion(\"posq5\");\r\n}\r\n");

    auto longText = Make(qkLongText, 8);
    longText->SetFlag(qfRequired, true);
    // A long text passes [] as its battery and only writes the flags that are set, here required.
    EXPECT_EQ(longText->GetDefJS(),
              head.arg(8)
                  + "var q8=Qdef(8, 8, qutext, [], []);\r\nwith (q8) {\r\n"
                    "    required = true;\r\n    addQuestion(\"posq8\");\r\n}\r\n");

    auto form = Make(qkUserDefinedForm, 9);
    form->SetFlag(qfShareBattery, true);
    // A form passes the name qtUDF as its type. Its block stays empty even with qfShareBattery
    // set, and it adds no addQuestion call.
    EXPECT_EQ(form->GetDefJS(),
              head.arg(9) + "var q9= Qdef(9, qtUDF, qutext, BF9, []);\r\nwith (q9) {\r\n}\r\n");
}

TEST_F(QuestionKinds, OpenTextAnswerScripts)
{
    const auto rows = [] {
        // Row one has element 2 and a text with a quote and a line break. Row two has element 0.
        // The Subs column holds "#9@2" and "#9@3".
        return AnswerRows({"ele", "RCode"}, {"RText", "Subs"},
                          {{2, 100001, "a \"b\"\r\nc", "#9@2"}, {0, 100002, "x", "#9@3"}});
    };
    struct Row
    {
        int kind;
        QString expected;
    };
    // A short text names element 2 "$9_2" and element 0 plain "$9". A long text uses "$9" for
    // both. A form takes the number after "@" in Subs, giving "$9_2" and "$9_3". In every kind the
    // line break becomes "\n" in the script string.
    const std::vector<Row> cases = {
        {qkShortText, "setAnswer(\"$9_2\", 100001, \"a \\\"b\\\"\\nc\");"
                      "setAnswer(\"$9\", 100002, \"x\");"},
        {qkLongText, "setAnswer(\"$9\", 100001, \"a \\\"b\\\"\\nc\");"
                     "setAnswer(\"$9\", 100002, \"x\");"},
        {qkUserDefinedForm, "setAnswer(\"$9_2\", 100001, \"a \\\"b\\\"\\nc\");"
                            "setAnswer(\"$9_3\", 100002, \"x\");"},
    };
    for (const Row &r : cases) {
        SCOPED_TRACE(r.kind);
        auto q = Make(r.kind, 9);
        // With no rows there is no answer script at all.
        EXPECT_EQ(q->GetAnswerJS(), "");
        q->CData = rows();
        EXPECT_EQ(q->GetAnswerJS(), r.expected);
    }
}

TEST_F(QuestionKinds, OpenTextPrepare)
{
    TInstalledDataCollection service;
    auto longText = Make(qkLongText, 8, "Why?");
    longText->Next_Sibling = 9;
    // A long text has no elements, so Prepare returns its number 8 and builds no battery list.
    EXPECT_EQ(longText->Prepare(false), 8);
    EXPECT_FALSE(longText->BatteryList);

    auto simple = Make(qkShortText, 5, "Ages");
    simple->Next_Sibling = 6;
    simple->OwnBatteryFrame = Frame(-5, {"1=You", "2=Partner"});
    EXPECT_EQ(simple->Prepare(false), 5);
    EXPECT_EQ(simple->BatteryList->Lines(), QStringList({"1=You", "2=Partner"}));
    EXPECT_EQ(simple->PreparedText, "Ages");

    simple->ValidB.setText("[3..4]"); // nothing of the battery is left
    // ValidB [3..4] leaves no element, so Prepare records the skip and returns Next_Sibling 6. The
    // empty path shows as two spaces in the call, since the question has no sample.
    EXPECT_EQ(simple->Prepare(false), 6);
    EXPECT_EQ(service.service.calls, QStringList({"RecordSkip P1 7 5  true"}));
}

// ---------------------------------------------------------------- scales

TEST_F(QuestionKinds, ScalePreview)
{
    const QString codes5 = "1=Very bad\r\n2=Bad\r\n3=So so\r\n4=Good\r\n5=Very good";
    // Builds the expected header cells with the given percent width.
    const auto header = [](int width, const QStringList &texts) {
        QString s;
        for (const QString &t : texts)
            s += QString("<th width=\"%1%\" align=\"center\" style=\"background-color:#E3F4E3\">"
                         "%2</th>\r\n")
                     .arg(width)
                     .arg(t);
        return s;
    };
    const QStringList texts = {"Very bad", "Bad", "So so", "Good", "Very good"};
    const QString radios = QString("<td align=center><input type=radio></td>").repeated(5);

    auto q = Make(qkHorizontalScale, 3, "Rate");
    q->OwnCodeFrame = std::make_unique<TCodeFrame>(3);
    q->OwnCodeFrame->SetText(codes5);
    EXPECT_EQ(q->GetPreviewHTML(), BasePreview("Rate") + "<table>\r\n<tr>\r\n" + header(20, texts)
                                       + "</tr>\r\n<tr>" + radios + "</tr>\r\n</table>\r\n");

    q->OwnBatteryFrame = Frame(-3, {"1=Taste", "2=Price", "3=Look"});
    // With elements, an empty corner cell comes first and the code cells drop to 16 percent. Each
    // element row repeats the five radios.
    EXPECT_EQ(q->GetPreviewHTML(),
              BasePreview("Rate") + "<table>\r\n<tr>\r\n<th></th>\r\n" + header(16, texts)
                  + "</tr>\r\n<tr><th>Taste</th>" + radios + "</tr>\r\n<tr><th>Price</th>" + radios
                  + "</tr>\r\n<tr><th>Look</th>" + radios + "</tr>\r\n</table>\r\n");

    // No codes: no header cells and no inputs (and nothing divided by zero).
    auto bare = Make(qkHorizontalScale, 3, "Rate");
    EXPECT_EQ(bare->GetPreviewHTML(),
              BasePreview("Rate") + "<table>\r\n<tr>\r\n</tr>\r\n<tr></tr>\r\n</table>\r\n");

    auto slide = Make(qkSlideScale, 4, "Feel");
    slide->SetStrOption(opMinValue, "0");
    slide->SetStrOption(opMaxValue, "10");
    slide->OwnBatteryFrame = Frame(-4, {"1=Cold|Hot", "2=Plain"});
    // The right label stands inside the slider's cell.
    EXPECT_EQ(slide->GetPreviewHTML(),
              BasePreview("Feel")
                  + "<table>\r\n<tr><th>Cold</th><td align=center>0 <input type=\"range\" "
                    "size=80> 10<th>Hot</th></td></tr>\r\n"
                    "<tr><th>Plain</th><td align=center>0 <input type=\"range\" size=80> "
                    "10</td></tr>\r\n</table>\r\n");
    // No elements: one row without a label; the limits are the raw option texts.
    slide->OwnBatteryFrame.reset();
    slide->SetStrOption(opMaxValue, "#2*10");
    EXPECT_EQ(slide->GetPreviewHTML(),
              BasePreview("Feel")
                  + "<table>\r\n<tr><th></th><td align=center>0 <input "
                    "type=\"range\" size=80> #2*10</td></tr>\r\n</table>\r\n");

    // Another sub-type has an empty table.
    q->SetIntOption(opSubType, 5);
    // Sub-type 5 builds neither header nor rows.
    EXPECT_EQ(q->GetPreviewHTML(), BasePreview("Rate") + "<table>\r\n</table>\r\n");

    // A bipolar-null question is a plain question: its text only, whatever its flags.
    auto bipolar = Make(qkBipolarScale, 6, "Pick");
    // Make builds a plain TQuestion for this kind, not a scale class.
    EXPECT_STREQ(bipolar->className(), "TQuestion");
    bipolar->Flags = -1;
    bipolar->OwnBatteryFrame = Frame(-6, {"1=A"});
    EXPECT_EQ(bipolar->GetPreviewHTML(), BasePreview("Pick"));
    // Its definition script has no Qdef call.
    EXPECT_EQ(bipolar->GetDefJS().count("Qdef"), 0);
}

TEST_F(QuestionKinds, ScalePage)
{
    auto q = Make(qkHorizontalScale, 3);
    q->ChoiceList = List({"1=Bad", "2=Good", "99098=None", "99099=DK"});
    // Codes 99098 and 99099 show 99999 as their visible number but keep their own codes as ids and
    // values. Four answers share the width at 25 percent each.
    const QString cells =
        "<td align=\"center\" width=\"25%\">\r\n1<br><input type=\"radio\" name=$3 id=$3_1 "
        "value=1><br/>Bad\r\n</td>\r\n<td align=\"center\" width=\"25%\">\r\n2<br><input "
        "type=\"radio\" name=$3 id=$3_2 value=2><br/>Good\r\n</td>\r\n<td align=\"center\" "
        "width=\"25%\">\r\n99999<br><input type=\"radio\" name=$3 id=$3_99098 value=99098><br/>"
        "None\r\n</td>\r\n<td align=\"center\" width=\"25%\">\r\n99999<br><input type=\"radio\" "
        "name=$3 id=$3_99099 value=99099><br/>DK\r\n</td>\r\n</td></tr></table>\r\n";
    const QString table = "<table id=\"Q3\" align=\"center\" cellpadding=0 cellspacing=3 "
                          "border=0>\r\n";
    q->PreviewMode = true;
    EXPECT_EQ(q->GetHTML(), BasePage(3, "") + table + cells);

    q->PreviewMode = false;
    q->CData = AnswerRows({"RCode"}, {}, {{2}});
    // Outside preview mode the base block is left out and answer 2 is checked by id "$3_2".
    EXPECT_EQ(q->GetHTML(),
              table + cells + "<script>\r\n   setAnswer(\"$3_2\", 2);\r\n</script>\r\n");

    auto slide = Make(qkSlideScale, 4);
    slide->PreviewMode = true;
    slide->ChoiceList = List({"1=Low"});
    // One slide answer takes the whole width, 100 percent, with a range input.
    EXPECT_EQ(slide->GetHTML(),
              BasePage(4, "") + QString(table).replace("Q3", "Q4")
                  + "<td align=\"center\" width=\"100%\">\r\n1<br><input type=\"range\" name=$4 "
                    "id=$4_1 value=1><br/>Low\r\n</td>\r\n</td></tr></table>\r\n");
    // An empty list leaves the table open.
    slide->ChoiceList.reset();
    EXPECT_EQ(slide->GetHTML(), BasePage(4, "") + QString(table).replace("Q3", "Q4"));
}

TEST_F(QuestionKinds, ScaleScripts)
{
    auto q = Make(qkHorizontalScale, 3);
    q->SetFlag(qfMultiSelect, true);
    q->SetFlag(qfShowCode, true);
    q->SetFlag(qfOwS, true);
    q->SetFlag(qfRequired, true);
    q->SetStrOption(opMaxValue, "7");
    q->SetStrOption(opStepValue, "2");
    q->setProperty("Pre_Text", "say \"low\"");
    q->SetStrOption(opTitle, "No title line");
    // The multi-select flag is written as "bipolarScale = true". A horizontal scale is Qdef type
    // 9. Min defaults to 0, and max 7 and step 2 come from the options. The title option does not
    // appear in the script.
    EXPECT_EQ(q->GetDefJS(),
              "//--------------------- Q3 -----------------\r\nqutext=\"\";BF3=[];CF3=[];\r\n"
              "var q3= Qdef(3, 9, qutext, BF3, CF3);\r\nwith (q3) {\r\n"
              "    bipolarScale = true;\r\n    showCode = true;\r\n    allowOwS = true;\r\n"
              "    required = true;\r\n    min=0;\r\n    max=7;\r\n    step=2;\r\n"
              "    pre_text=\"say \\\"low\\\"\";\r\n    post_text=\"\";\r\n"
              "    addQuestion(\"posq3\");\r\n}\r\n");
    auto plain = Make(qkSlideScale, 4);
    plain->SetStrOption(opMinValue, "-1");
    // A slide is Qdef type 11. With min "-1" and no max, neither limit line is written, and step
    // falls back to 1.
    EXPECT_EQ(plain->GetDefJS(),
              "//--------------------- Q4 -----------------\r\nqutext=\"\";BF4=[];CF4=[];\r\n"
              "var q4= Qdef(4, 11, qutext, BF4, CF4);\r\nwith (q4) {\r\n"
              "    step=1;\r\n    pre_text=\"\";\r\n    post_text=\"\";\r\n"
              "    addQuestion(\"posq4\");\r\n}\r\n");

    const auto rows = [] { return AnswerRows({"ele", "Rcode"}, {}, {{2, 4}, {0, 5}}); };
    q->CData = rows();
    // A horizontal scale restores with setChecked and an array per answer. A slide restores with
    // setAnswer. In both, element 0 gives the bare "$3" or "$4".
    EXPECT_EQ(q->GetAnswerJS(), "setChecked(\"$3_2\", [4]); setChecked(\"$3\", [5]); ");
    plain->CData = rows();
    EXPECT_EQ(plain->GetAnswerJS(), "setAnswer(\"$4_2\", 4); setAnswer(\"$4\", 5); ");
    plain->SetIntOption(opSubType, 5);
    // Sub-type 5 writes no answer script.
    EXPECT_EQ(plain->GetAnswerJS(), "");

    // Listing and check script are the base's; the document shows the scale.
    EXPECT_EQ(q->GetPrintText(), q->TQuestion::GetPrintText());
    EXPECT_EQ(q->GetCheckJS(), q->TQuestion::GetCheckJS());
    q->OwnBatteryFrame = Frame(-3, {"1=A"});
    // The document line shows the element with the range 0 to 7 and the step 2 set above.
    EXPECT_EQ(AfterBase(DocumentCalls(*q)),
              QStringList({"ParaStyleName \"Index 3\"", "insertString \"(1) A: 0 ... 7 (step 2)\"",
                           "insertControlCharacter 1", "insertControlCharacter 0"}));
}

TEST_F(QuestionKinds, ScalePrepare)
{
    TInstalledDataCollection service;
    auto q = Make(qkHorizontalScale, 3, "Rate");
    q->Next_Sibling = 4;
    q->OwnBatteryFrame = Frame(-3, {"1=Taste"});
    q->OwnCodeFrame = Frame(3, {"1=Bad", "2=Good"});
    // With codes and elements left, Prepare returns its number 3 and builds both run-time lists in
    // frame order.
    EXPECT_EQ(q->Prepare(false), 3);
    EXPECT_EQ(q->BatteryList->Lines(), QStringList({"1=Taste"}));
    EXPECT_EQ(q->ChoiceList->Lines(), QStringList({"1=Bad", "2=Good"}));

    q->ValidC.setText("7"); // no answer code left
    // ValidC 7 leaves no answer code, so the scale is skipped to Next_Sibling 4.
    EXPECT_EQ(q->Prepare(false), 4);
    q->ValidC.clear();
    q->ValidB.setText("7"); // no element left: the answer list is not built
    // The old list is reset first, so the check below can only pass if this Prepare built no
    // answer list.
    q->ChoiceList.reset();
    EXPECT_EQ(q->Prepare(false), 4);
    EXPECT_FALSE(q->ChoiceList);
    // One skip is recorded for each of the two failed Prepare calls.
    EXPECT_EQ(service.service.calls,
              QStringList({"RecordSkip P1 7 3  true", "RecordSkip P1 7 3  true"}));

    // A slide builds its elements only.
    auto slide = Make(qkSlideScale, 5, "Feel");
    // A slide with no frames still builds a battery list but no answer list.
    EXPECT_EQ(slide->Prepare(false), 5);
    EXPECT_TRUE(slide->BatteryList);
    EXPECT_FALSE(slide->ChoiceList);
}

// ---------------------------------------------------------------- tasks

TEST_F(QuestionKinds, ReactionTimePage)
{
    auto q = Make(qkReactionTime, 6, "Read the \"word\"");
    q->SetQName("RT1");
    // The fixed instruction and READY row follow the base block in every reaction-time page.
    const QString head =
        "<table id=\"tInst\" width=\"80%\" align=\"center\">\r\n<tr align=\"center\">\r\n"
        "<td><b>손을 키보드 위에 놓고 스페이스 바를 누르시면, 약2초 후 글자가 나타납니다.</b>"
        "</td></tr></table>\r\n"
        "<table id=\"tText\" width=\"80%\" align=\"center\" cellpadding=7 border=0>\r\n"
        "<tr> <td align=\"center\"><div id=\"ready\" style=visibility:hidden>READY</div> "
        "</td></tr>\r\n";
    const QString kbd = "<tr><td>&nbsp;</td></tr></table>\r\n"
                        "<table id=\"kbd\" width=\"400\" align=\"center\" border=0>\r\n"
                        "<tr align=\"center\" valign=\"top\">\r\n";

    // The designer's preview: the prepared text, the instruction, the sentence on yellow,
    // an empty keyboard row and no hidden inputs.
    const QString preview = q->GetPreviewHTML();
    // The preview's text carries the question name in brackets before the text, and its quotes are
    // not escaped in the HTML.
    EXPECT_TRUE(preview.startsWith(BasePage(6, "[RT1] Read the \"word\"") + head));
    EXPECT_TRUE(preview.contains("<td style=\"background:yellow;font-family:HY견고딕;"
                                 "font-size:20pt\"><div id=\"disptext\"><b>"));
    EXPECT_TRUE(preview.endsWith(kbd + "</tr></table>\r\n<br />\r\n"));
    EXPECT_FALSE(preview.contains("hidden name"));
    // Building the preview leaves PreviewMode false.
    EXPECT_FALSE(q->PreviewMode);

    // Four keys share the width by 25, three by 33; every element gets two hidden inputs.
    q->ChoiceList = List({"1=F", "2=J", "3=K", "4=L"});
    q->BatteryList = List({"10=Word"});
    const QString page = q->GetHTML();
    // Four keys give 25 percent each. Three keys, further down, give 33 (100 split three ways, cut
    // to a whole number).
    EXPECT_EQ(page.count("width=\"25%\""), 4);
    // Element 10 gets the two hidden inputs "$6_10" and "RT6_10" after the keyboard table.
    EXPECT_TRUE(page.endsWith(kbd
                              + "      <td align=\"center\" width=\"25%\">1<br />F</td>\r\n"
                                "      <td align=\"center\" width=\"25%\">2<br />J</td>\r\n"
                                "      <td align=\"center\" width=\"25%\">3<br />K</td>\r\n"
                                "      <td align=\"center\" width=\"25%\">4<br />L</td>\r\n"
                                "</tr></table>\r\n"
                                "<input type=hidden name=\"$6_10\" value=\"\">\r\n"
                                "<input type=hidden name=\"RT6_10\" value=\"\">\r\n"
                                "<br />\r\n"));
    q->ChoiceList = List({"1=F", "2=J", "3=K"});
    EXPECT_EQ(q->GetHTML().count("width=\"33%\""), 3);
    // A reaction-time question has no listing text.
    EXPECT_EQ(q->GetPrintText(), "");
}

TEST_F(QuestionKinds, TradeOffPage)
{
    auto q = Make(qkTradeOff, 7, "Choose");
    EXPECT_EQ(q->QType, qkTradeOff);
    EXPECT_STREQ(q->className(), "TTradeOff");
    const QString closing =
        "</tr><tr><td></td><td colspan=\"5\" align=\"center\">이 중 하나를 선택하십시오</td>"
        "<tr><td></td><td colspan=\"5\" align=\"center\"><input type=\"button\" value=\"OK\" "
        "onclick=\"parent.ConfirmSelection()\"></td></tr></table>\r\n";
    const QString top = "<table id=\"toff\" border=\"1\" width=\"80%\" align=\"center\">\r\n"
                        "<tr><td width=\"15%\" rowspan=2 valign=\"center\">Product: </td>\r\n";
    // With no lists, the header and selection rows are empty and only the fixed closing rows
    // follow.
    EXPECT_EQ(q->GetPreviewHTML(),
              BasePage(7, "Choose") + top
                  + "</tr><tr align=\"center\">\r\n</tr><tr><td>선택: </td>\r\n" + closing);

    q->BatteryList = List({"11=A", "12=B", "13=C"});
    q->ChoiceList = List({"1=x", "2=y"});
    q->PreviewMode = true;
    // The text is prepared in preview mode before GetHTML, so the page's text block reads
    // "Choose".
    q->PrepareText();
    const QString radio = "<td align=\"center\"><input type=radio name=toffradio value=%1 "
                          "onclick=\"parent.pclick(this)\"></td>\r\n";
    const QString header = QString("<td align=center width=100></td>\r\n").repeated(3);
    const QString descriptions = QString("<td></td>\r\n").repeated(3);
    // Each battery element gets an empty header cell, an empty description cell and a radio whose
    // value is its code (11, 12, 13). Each choice code gets a hidden input, here "$7_1" and
    // "$7_2".
    EXPECT_EQ(q->GetHTML(),
              BasePage(7, "Choose") + top + header + "</tr><tr align=\"center\">\r\n" + descriptions
                  + "</tr><tr><td>선택: </td>\r\n" + radio.arg(11) + radio.arg(12) + radio.arg(13)
                  + closing + "<input type=hidden name=$7_1>\r\n<input type=hidden name=$7_2>\r\n");
    // A trade-off question has no listing text.
    EXPECT_EQ(q->GetPrintText(), "");
}

TEST_F(QuestionKinds, TaskPrepare)
{
    for (const int kind : {int(qkReactionTime), int(qkTradeOff)}) {
        SCOPED_TRACE(kind);
        TInstalledDataCollection service;
        auto q = Make(kind, 6, "Go");
        q->Next_Sibling = 8;
        q->OwnBatteryFrame = Frame(-6, {"1=A", "2=B"});
        // Both task kinds build only the battery list and return their own number 6.
        EXPECT_EQ(q->Prepare(false), 6);
        EXPECT_EQ(q->BatteryList->Lines(), QStringList({"1=A", "2=B"}));
        EXPECT_FALSE(q->ChoiceList);
        q->ValidB.setText("3");
        // ValidB "3" leaves no element, so each kind records a skip and returns Next_Sibling 8.
        EXPECT_EQ(q->Prepare(false), 8);
        EXPECT_EQ(service.service.calls, QStringList({"RecordSkip P1 7 6  true"}));
    }
}
