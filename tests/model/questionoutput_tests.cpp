// The base question's writers: preview and page HTML, the page scripts, reference
// expansion, the plain-text listing and the office document.
#include "MVConstants.h"
#include "codeframe_5.h"
#include "datacollection_fake.h"
#include "question_output_fixture.h"
#include "mvscript.h"
#include "sunit_5_records.h"
#include "umvexpression_5.h"
#include "uoffice_recorder.h"
#include "uquestion_5.h"

#include <gtest/gtest.h>

namespace {

using qout::Frame;
using qout::WriteOut;
using qout::Written;

// A base question whose frame ids are its stored SyncB and SyncC, so that shared frames
// can be linked without a kind class.
class TFramedQuestion : public TQuestion
{
public:
    using TQuestion::TQuestion;
    // Both return the stored fields directly, so a test chooses frame ids by setting SyncB and
    // SyncC.
    int GetSyncB() const override { return SyncB; }
    int GetSyncC() const override { return SyncC; }
};

// Builds a TFramedQuestion of the given kind, number and text through the output fixture helper.
std::unique_ptr<TFramedQuestion> Question(int kind, int number, const QString &text = {})
{
    return qout::Of<TFramedQuestion>(kind, number, text);
}

class QuestionOutput : public qout::HandlerReset
{};

} // namespace

TEST(ScriptString, EscapesWhatWouldEndOrBreakTheLiteral)
{
    struct Row
    {
        const char *name;
        QString text;
        QChar quote;
        QString expected;
    };
    const std::vector<Row> rows = {
        {"plain text stays", "Hello you & me > them", u'"', "Hello you & me > them"},
        {"no literal ends its script element or opens a comment", "<b></script><!--", u'"',
         "\\u003Cb>\\u003C/script>\\u003C!--"},
        {"line and paragraph separators, NUL", QString::fromUtf16(u"a\u2028b\u2029c") + QChar(0),
         u'"', "a\\u2028b\\u2029c\\u0000"},
        {"non-ASCII stays", "기타 é", u'"', "기타 é"},
        {"double quote", "say \"hi\"", u'"', "say \\\"hi\\\""},
        {"single quote only in its own literal", "it's \"x\"", u'\'', "it\\'s \"x\""},
        {"backslash before a quote", "a\\\"", u'"', "a\\\\\\\""},
        {"line breaks", "a\r\nb\nc", u'"', "a\\r\\nb\\nc"},
        {"back quote and interpolation", "`${x}` $y", u'`', "\\`\\${x}\\` $y"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(JSString(r.text, r.quote), r.expected);
    }
}

// HtmlEscaped turns &, <, >, " and ' into entities and leaves all other text, non-ASCII included,
// unchanged.
TEST(HtmlText, EscapesWhatWouldMakeMarkup)
{
    struct Row
    {
        const char *name;
        QString text;
        QString expected;
    };
    const std::vector<Row> rows = {
        {"plain text stays", "Hello 기타 #3 $1_2", "Hello 기타 #3 $1_2"},
        {"markup becomes text", "</textarea><img src=x onerror=f()>",
         "&lt;/textarea&gt;&lt;img src=x onerror=f()&gt;"},
        {"quotes of attributes and the ampersand", "a&b \"c\" 'd'",
         "a&amp;b &quot;c&quot; &#39;d&#39;"},
        {"empty", "", ""},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(HtmlEscaped(r.text), r.expected);
    }
}

// Preview text is not escaped and references are not expanded; CRLF becomes <br />. Only a
// user-defined form skips the qtext paragraph, and its "#@1" takes the question number, giving
// "#7@1".
TEST_F(QuestionOutput, PreviewHtml)
{
    struct Row
    {
        const char *name;
        int kind;
        int number;
        QString text;
        QString expected;
    };
    const std::vector<Row> rows = {
        {"two lines", qkChoice, 1, "Line one\r\nLine two",
         "<br><br>\r\n<p class=\"qtext\">Line one<br />Line two</p>\r\n"},
        {"user-defined form: own items, no wrapper", qkUserDefinedForm, 7, "Name: #@1\r\nAge",
         "<br><br>\r\nName: #7@1<br />Age\r\n"},
        {"HTML and quotes pass unchanged", qkChoice, 1, "<b>Bold \"x\"</b>",
         "<br><br>\r\n<p class=\"qtext\"><b>Bold \"x\"</b></p>\r\n"},
        {"references are not expanded", qkTextDisplay, 2, "You said #1",
         "<br><br>\r\n<p class=\"qtext\">You said #1</p>\r\n"},
        {"empty text", qkTextDisplay, 2, "", "<br><br>\r\n<p class=\"qtext\"></p>\r\n"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(Question(r.kind, r.number, r.text)->GetPreviewHTML(), r.expected);
    }
}

// GetHTML is empty outside preview mode. In preview it shows the error div E<number>, then the
// bracketed name, or the prepared text once the name is empty. Quotes and backslashes stay as
// written in HTML.
TEST_F(QuestionOutput, PageHtmlOnlyInPreviewMode)
{
    auto q = Question(qkTextDisplay, 5, "Hello");
    q->SetQName("A1");
    EXPECT_EQ(q->GetHTML(), "");
    q->PreviewMode = true;
    EXPECT_EQ(q->GetHTML(), "<div id=E5 class=\"ErrorMessage\">** You have to answer to this "
                            "question</div>\r\n<p class=\"qtext\">[A1] </p>\r\n<br />\r\n");
    // The page shows the prepared text as HTML, not in its script-string form.
    q->SetQName("");
    q->SetQText("50% of \"you\"\r\nC:\\now");
    q->PrepareText();
    EXPECT_EQ(q->GetHTML(), "<div id=E5 class=\"ErrorMessage\">** You have to answer to this "
                            "question</div>\r\n<p class=\"qtext\">50% of \"you\"<br />C:\\now</p>"
                            "\r\n<br />\r\n");
}

// Ids come from the question number: Q12 for the table and E12 for its error element, which the
// check script shows or hides.
TEST_F(QuestionOutput, IdsAndCheckScript)
{
    auto q = Question(qkChoice, 12);
    EXPECT_EQ(q->HtmlID(), "Q12");
    EXPECT_EQ(q->TableStartHTML(),
              "<table id=\"Q12\" align=\"center\" cellpadding=0 cellspacing=3 border=0>");
    EXPECT_EQ(q->GetCheckJS(), "{E12.style.display=\"none\";} else {checkOK=false; "
                               "E12.style.display=\"block\"; }");
}

// For text displays and sections, PreparedText goes in unchanged because it is already in script
// form, while the title is escaped. The kind number is passed as the second Qdef argument, and the
// ETCS lines go into the with block.
TEST_F(QuestionOutput, DefinitionScriptOfTextDisplayIsOneLineWithItsBlock)
{
    for (const int kind : {int(qkTextDisplay), int(qkSection)}) {
        SCOPED_TRACE(kind);
        auto q = Question(kind, 5, "Hi");
        q->PreparedText = "Hi \\\"there\\\"";
        q->SetStrOption(opTitle, "The \"T\"");
        q->SetFlag(qfDisplayQTitle, true);
        q->ETCS.setText("a=1\r\nb = 2");
        const QString sub = QString::number(kind);
        EXPECT_EQ(q->GetDefJS(), "//--------------------- Q5 -----------------\r\n"
                                 "qutext=\"Hi \\\"there\\\"\";BF5=[];CF5=[];\r\n"
                                 "var q5 = Qdef(5, "
                                     + sub
                                     + ", qutext, BF5, CF5); with (q5) {"
                                       "      qtitle=\"The \\\"T\\\"\";      displayQTitle=true;"
                                       " a=1; b  =  2   }\r\nq5.addQuestion(\"posq5\");");
    }
}

// With qfDisplayQName the bold name gets the sample's loop path, "$3$1" → "_3_1". The first
// "<$5_1>" marker becomes an input and the second stays. Each list entry becomes a code/caption
// object, and each randomize flag adds an mvRandomize call.
TEST_F(QuestionOutput, DefinitionScriptPieces)
{
    auto q = Question(qkChoice, 5);
    TSample sample;
    sample.LoopPath = "$3$1";
    q->Sample = &sample;
    q->SetQName("A\"1");
    q->SetFlag(qfDisplayQName, true);
    q->SetFlag(qfRandB, true);
    q->SetFlag(qfRandC, true);
    q->PreparedText = "Pick <$5_1> or <$6_1>";
    q->ChoiceList = std::make_unique<TCodeList>();
    q->ChoiceList->Add("1=Say \"yes\"");
    EXPECT_EQ(q->GetDefJS(),
              "//--------------------- Q5 -----------------\r\n"
              "qutext=\"\\u003Cb>[A\\\"1_3_1]\\u003C/b> Pick <input id=$5_1> or <$6_1>\";"
              "BF5=[];CF5=[{code:1, caption:\"Say \\\"yes\\\"\"}];"
              "mvRandomize(BF5);mvRandomize(CF5);");
    // No sample: the loop path is empty.
    q->Sample = nullptr;
    q->ChoiceList.reset();
    q->SetFlag(qfRandB, false);
    q->SetFlag(qfRandC, false);
    EXPECT_EQ(q->GetDefJS(), "//--------------------- Q5 -----------------\r\n"
                             "qutext=\"\\u003Cb>[A\\\"1]\\u003C/b> Pick <input id=$5_1> or "
                             "<$6_1>\";BF5=[];CF5=[];");
    // As the text is prepared: its "<" escaped in the script, the marker found all the same.
    q->SetFlag(qfDisplayQName, false);
    q->SetQText("Pick <#@1> or <$6_1>");
    q->PrepareText();
    EXPECT_EQ(q->GetDefJS(), "//--------------------- Q5 -----------------\r\n"
                             "qutext=\"Pick \\u003Cinput id=$5_1> or \\u003C$6_1>\";"
                             "BF5=[];CF5=[];");
}

// Outside preview mode with no validation lines, nothing is written. In preview, "#@1" becomes
// "$4_1", the expression is wrapped in back quotes, and the text after the first backslash is the
// message.
TEST_F(QuestionOutput, ValidationCalls)
{
    auto q = Question(qkChoice, 4);
    EXPECT_EQ(q->ValidationsJS(), "");
    q->PreviewMode = true;
    q->Validations.setText("#@1>0\\Too small");
    EXPECT_EQ(q->ValidationsJS(), "    addValidation(\"`$4_1>0`\", \"Too small\");");

    // Blank lines are left out; a line without a backslash has an empty message; quotes
    // in either part stay inside their strings.
    q->Validations.setText("#@1>0\\Too small\r\n  \r\n#@2<>\"x\"\r\nA\\Say \"more\"");
    EXPECT_EQ(q->ValidationsJS(), "    addValidation(\"`$4_1>0`\", \"Too small\");"
                                  "addValidation(\"`$4_2\\u003C>\\\"x\\\"`\", \"\");"
                                  "addValidation(\"`A`\", \"Say \\\"more\\\"\");");

    // Outside preview mode both parts are expanded (no service: references are 9999).
    q->PreviewMode = false;
    q->Validations.setText("#3>#@1\\Over {#3}");
    EXPECT_EQ(q->ValidationsJS(), "    addValidation(\"`9999>$4_1`\", \"Over 9999\");");
}

TEST_F(QuestionOutput, AnswerRestoreScript)
{
    auto q = Question(qkTextDisplay, 3);
    EXPECT_EQ(q->GetAnswerJS(), "");
    // Each answer row gives one setAnswer call: its Subs "#3@2" is rewritten as "$3_2", then the
    // code and the escaped text. A choice question emits none for the same row.
    q->CData = AnswerRows({"RCode"}, {"Subs", "RText"},
                          {{5, "#3@2", "say \"hi\""}, {100002, "#3$1@1", "line\r\nbreak"}});
    EXPECT_EQ(q->GetAnswerJS(), "setAnswer(\"$3_2\",5,\"say \\\"hi\\\"\"); "
                                "setAnswer(\"$3$1_1\",100002,\"line\\r\\nbreak\"); ");
    auto choice = Question(qkChoice, 3);
    choice->CData = AnswerRows({"RCode"}, {"Subs", "RText"}, {{5, "#3@2", "x"}});
    EXPECT_EQ(choice->GetAnswerJS(), "");
}

TEST_F(QuestionOutput, ListArrays)
{
    auto q = Question(qkChoice, 3);
    // Lists that were never created give empty arrays. A backslash in a caption is doubled by the
    // script escaping.
    EXPECT_EQ(q->BatteryArrayJS(), "[]");
    EXPECT_EQ(q->ChoiceArrayJS(), "[]");
    q->BatteryList = std::make_unique<TCodeList>();
    q->BatteryList->Add("1=A\\B");
    q->ChoiceList = std::make_unique<TCodeList>();
    q->ChoiceList->Add("2=C");
    EXPECT_EQ(q->BatteryArrayJS(), "[{code:1, caption:\"A\\\\B\"}]");
    EXPECT_EQ(q->ChoiceArrayJS(), "[{code:2, caption:\"C\"}]");
}

TEST_F(QuestionOutput, ExpandReferencesWithoutService)
{
    // With no DataCollection installed, each reference becomes 9999, "{#3}" as well as "#3", and
    // surrounding whitespace and line breaks are trimmed.
    const TQuestion q;
    ASSERT_EQ(DataCollection, nullptr);
    EXPECT_EQ(q.ExpandReferences(nullptr, " \t{#3} and #3\r\n"), "9999 and 9999");
    EXPECT_EQ(q.ExpandReferences(nullptr, "no references"), "no references");
    // First occurrence only, one per pass; case-sensitive texts.
    EXPECT_EQ(q.ExpandReferences(nullptr, "#3@1 then #3@1"), "9999 then 9999");

    // Worked: 150 "#1" references joined by spaces come out as 101 replaced and 49 left untouched
    // at the end. So a single call stops replacing after 101.
    QStringList refs;
    for (int i = 0; i < 150; ++i)
        refs.append("#1");
    const QString out = q.ExpandReferences(nullptr, refs.join(' '));
    EXPECT_EQ(out.count("9999"), 101);
    EXPECT_EQ(out.count("#1"), 49);
    EXPECT_TRUE(out.contains("9999 #1"));
    EXPECT_TRUE(out.endsWith("#1 #1"));
}

TEST_F(QuestionOutput, ExpandReferencesWithService)
{
    TInstalledDataCollection service;
    TSample sample;
    TSample *seen = nullptr;
    // The callback stands in for reference evaluation and must receive the sample passed in. A
    // "NULL" value shows as "-" in the braced form and as "NULL" bare.
    OnReferenceValue = [&](TMVSpec &ref, TSample *s) {
        seen = s;
        return ref.AsSpec().QNo == 4 ? QStringLiteral("NULL") : QStringLiteral("42");
    };
    const TQuestion q;
    EXPECT_EQ(q.ExpandReferences(&sample, "{#3} and #3; {#4} and #4"), "42 and 42; - and NULL");
    EXPECT_EQ(seen, &sample);
    // The service itself is not asked: values come from the expression's evaluation.
    EXPECT_TRUE(service.service.calls.isEmpty());
}

// ---------------------------------------------------------------- listing

TEST_F(QuestionOutput, PrintTextOfQuestionsAndBlockEnds)
{
    // Header layout: "#<number>. [name] {type. ASK: …} title", then the text lines. qfRequired
    // adds "*" after the number, and an ask-if condition replaces ALL.
    auto q = Question(qkChoice, 3, "Line one\r\nLine two");
    q->SetQName("Q3");
    EXPECT_EQ(q->GetPrintText(), "\r\n#3. [Q3] {" + QuestionTypeName(qkChoice)
                                     + ". ASK: ALL} \r\nLine one\r\nLine two\r\n\r\n");
    q->SetFlag(qfRequired, true);
    q->SetStrOption(opAskIf, "#1=2");
    q->SetStrOption(opTitle, "Brands");
    EXPECT_EQ(q->GetPrintText(), "\r\n#3*. [Q3] {" + QuestionTypeName(qkChoice)
                                     + ". ASK: #1=2} Brands\r\nLine one\r\nLine two\r\n\r\n");

    // For a block end, Flags holds the kind of block it closes and FSize the number of the
    // question that opened it (12). A section end is printed as a full question entry instead.
    struct Row
    {
        int closes;
        QString expected;
    };
    const std::vector<Row> rows = {
        {qkIfBlock, "{CONTINUE FROM 12} T]\r\n"},
        {qkLoopBlock, "{REPEAT FROM 12} T]\r\n"},
        {qkPageBlock, "{End of page from 12} T]\r\n"},
        {qkSection, "\r\n#13. [] {" + QuestionTypeName(qkBlockEnd)
                        + ". ASK: ALL} T\r\n\r\n\r\n"
                          "\r\n"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.closes);
        auto end = Question(qkBlockEnd, 13);
        end->Flags = r.closes;
        end->FSize = 12;
        end->SetStrOption(opTitle, "T");
        EXPECT_EQ(end->GetPrintText(), r.expected);
    }
}

TEST_F(QuestionOutput, BatteryAndChoiceSections)
{
    // Frame -3 is read through SyncB -3, frame 40 is shared, and frame 3 has no codes, so the
    // answer section prints "(None)".
    TCodeFrames frames;
    frames.Add(40, Frame(40, {"1=Shared"}));
    frames.Add(-3, Frame(-3, {"1=Red", "2=Blue"}));
    frames.Add(3, Frame(3, {}));

    auto q = Question(qkChoice, 3);
    q->SharedFrames = &frames;
    q->SyncB = -3;
    q->SyncC = 3;
    EXPECT_EQ(q->PrintBattery(), "\tELEMENTS: \r\n\t1. Red\r\n\t2. Blue\r\n\r\n");
    EXPECT_EQ(q->PrintChoices(false), "\tCHOICES: (None)\r\n");

    // A shared frame is not listed, only "Synced to #40"; the randomize flags add "Randomize"
    // before it.
    q->SyncB = 40;
    q->SyncC = 40;
    q->SetFlag(qfRandB, true);
    q->SetFlag(qfRandC, true);
    EXPECT_EQ(q->PrintBattery(), "\tELEMENTS: Randomize\tSynced to #40\r\n");
    EXPECT_EQ(q->PrintChoices(true), "\tCHOICES: RandomizeSynced to #40\r\n");

    q->SyncB = -3;
    q->SyncC = -3; // the question's own battery frame, read as its answer frame
    q->SetFlag(qfRandB, false);
    q->SetFlag(qfRandC, false);
    // The four own-other flags add lines with codes 99003 in the battery and 99008 in the choices.
    // Valid codes are joined by ";". PrintChoices(true) separates code and caption with ", ",
    // false with ")".
    q->SetFlag(qfBOwoS, true);
    q->SetFlag(qfBOwS, true);
    q->SetFlag(qfOwoS, true);
    q->SetFlag(qfOwS, true);
    q->ValidB.setText("1\r\n[2..3]");
    q->ValidC.setText("#*");
    EXPECT_EQ(q->PrintBattery(), "\tELEMENTS: \r\n\t1. Red\r\n\t2. Blue\r\n"
                                 "\t99003.  기타\r\n\t99003.  기타(specify:)\r\n\r\n"
                                 "\tValid Codes: 1;[2..3]\r\n");
    EXPECT_EQ(q->PrintChoices(true), "\tCHOICES: \r\n\t1, Red\r\n\t2, Blue\r\n"
                                     "\t99008,  기타\r\n\t99008,  기타(specify:)\r\n\r\n"
                                     "Valid Codes: #*\r\n");
    EXPECT_TRUE(q->PrintChoices(false).startsWith("\tCHOICES: \r\n\t1) Red\r\n\t2) Blue\r\n"
                                                  "\t99008)  기타\r\n"));

    // No frame at all reads as an own frame without lines.
    auto bare = Question(qkChoice, 4);
    EXPECT_EQ(bare->PrintBattery(), "\tELEMENTS: (None)\r\n");
    EXPECT_EQ(bare->PrintChoices(false), "\tCHOICES: (None)\r\n");
}

// ---------------------------------------------------------------- documents

TEST_F(QuestionOutput, DocumentOfAQuestion)
{
    // The recorder logs every document call. The heading is one Heading 6 paragraph, and each text
    // line is a Standard paragraph followed by a line-break control character.
    auto q = Question(qkChoice, 3, "Line one\r\nLine two");
    q->SetQName("Q3");
    const Written w = WriteOut(*q);
    EXPECT_EQ(w.calls, QStringList({"createTextCursor", "ParaStyleName \"Heading 6\"",
                                    "insertString \"#3 [Q3]. \"", "insertControlCharacter 0",
                                    "ParaStyleName \"Standard\"", "insertString \"Line one\"",
                                    "insertControlCharacter 1", "ParaStyleName \"Standard\"",
                                    "insertString \"Line two\"", "insertControlCharacter 1",
                                    "insertControlCharacter 0"}));
    EXPECT_EQ(w.content.value(0), "[Heading 6] #3 [Q3]. ");
    EXPECT_EQ(w.content.value(1), "[Standard] Line one|Line two|");

    // An ask-if condition adds a Caption paragraph between the heading and the text.
    q->SetStrOption(opAskIf, "#1=2");
    const Written asked = WriteOut(*q);
    EXPECT_EQ(asked.content.mid(0, 3),
              QStringList({"[Heading 6] #3 [Q3]. ", "[Caption] askif: #1=2",
                           "[Standard] Line one|Line two|"}));
}

// The heading depends on the kind: most add a bracketed type name before the title, a section
// repeats the title inside its banner, and a text display shows the title alone.
TEST_F(QuestionOutput, DocumentHeadingsByKind)
{
    struct Row
    {
        int kind;
        QString title;
        QString heading;
    };
    const std::vector<Row> rows = {
        {qkVariable, "V", "#10. (Variable) V"},
        {qkSkip, "", "#10. (Jump/Skip if) "},
        {qkIfBlock, "B", "#10. (IF Block Start) B"},
        {qkLoopBlock, "Brands", "#10. (Loop Start) Brands"},
        {qkPageBlock, "P", "#10. (Page Block Start) P"},
        {qkSection, "Intro", "#10. !!!!!!!!  Section Intro !!!!!!!Intro"},
        {qkQuotaCheck, "Q", "#10. (Quota Check) Q"},
        {qkTextDisplay, "Plain", "#10. Plain"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.kind);
        TQuestion q;
        q.SetQType(r.kind);
        q.Qnumber = 10;
        q.SetStrOption(opTitle, r.title);
        EXPECT_EQ(WriteOut(q).content.value(0), "[Heading 6] " + r.heading);
    }
}
