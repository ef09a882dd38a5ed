// The base question's run-time preparation: prepared text, conditions, the result of
// Prepare and NextQuestion by kind, the run-time lists and the calls that reach the
// data-collection service.
#include "MVConstants.h"
#include "codeframe_5.h"
#include "datacollection_fake.h"
#include "mvscript.h"
#include "question_output_fixture.h"
#include "sunit_5_records.h"
#include "umvexpression_5.h"
#include "uquestion_5.h"

#include <gtest/gtest.h>

namespace {

using qout::Frame;
using qout::ListLines;

// Builds a question of the given kind, number and text through qout::Of. The service calls
// expected below read "P1 7" for questions made here, so they carry project P1 and run-time id 7.
std::unique_ptr<TQuestion> Question(int kind, int number, const QString &text = {})
{
    return qout::Of<TQuestion>(kind, number, text);
}

class QuestionRuntime : public qout::HandlerReset
{};

} // namespace

TEST_F(QuestionRuntime, PreparedText)
{
    TInstalledDataCollection service;
    struct Row
    {
        const char *name;
        QString text;
        QString answerOf1; // the value of #1
        bool preview;
        QString expected;
    };
    // In the row "each part by its own condition", a part after a marker is kept only while that
    // marker's condition holds. B stays because 1=1 holds, C goes because 1=2 fails, and D stays
    // because #1 is 1, which gives "ABD". In the row "tokens", question 5 turns "$$# $# $@ #_ #@
    // ##" into "posr posq pose $5_ $5_ $5".
    const std::vector<Row> rows = {
        {"condition holds", "Hello{$askif:#1=1} again", "1", false, "Hello again"},
        {"condition fails", "Hello{$askif:#1=1} again", "2", false, "Hello"},
        {"conditions are evaluated in preview mode too", "Hello{$askif:#1=1} again", "2", true,
         "Hello"},
        {"each part by its own condition", "A{$askif:1=1}B{$askif:1=2}C{$askif:#1=1}D", "1", false,
         "ABD"},
        {"a blank condition holds", "A{$askif: }B", "1", false, "AB"},
        {"a marker without its end ends the text", "Hi{$askif:1=1 more", "1", false, "Hi"},
        // The script string holds "<" as its escape, so that no text ends the page's script.
        {"two lines", "A\r\nB", "1", false, "A\\u003Cbr />B"},
        {"an HTML part keeps its lines as blanks", "<html>A\r\nB</html>\r\nC", "1", false,
         "A B\\u003Cbr />C"},
        {"an HTML part without its end", "X\r\n<html>A\r\nB", "1", false, "X\\u003Cbr />A B"},
        {"quotes are escaped for the script", "say \"hi\"", "1", true, "say \\\"hi\\\""},
        {"tokens", "$$# $# $@ #_ #@ ##", "1", true, "posr posq pose $5_ $5_ $5"},
        {"references are expanded outside preview mode", "You are #1.", "42", false, "You are 42."},
        {"and kept in preview mode", "You are #1.", "42", true, "You are #1."},
        {"a value is text of the HTML", "You are #1.", "<b>\"x\"</b>", false,
         "You are &lt;b&gt;&quot;x&quot;&lt;/b&gt;."},
        {"blank text", " \r\n ", "1", false, ""},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        // Each row first sets the value that #1 reads, so the conditions and reference expansions
        // of that row see its own answer.
        referenceValues({{1, r.answerOf1}});
        auto q = Question(qkTextDisplay, 5, r.text);
        // The stale value shows that PrepareText replaces PreparedText rather than adding to it.
        // The blank-text row must therefore come out as "".
        q->PreparedText = "stale";
        q->PreviewMode = r.preview;
        q->PrepareText();
        EXPECT_EQ(q->PreparedText, r.expected);
        // For every row, PreparedText must equal the script-string form of PreparedHtml, so the
        // two fields are checked together.
        EXPECT_EQ(q->PreparedText, JSString(q->PreparedHtml));
    }
}

TEST_F(QuestionRuntime, ConditionsWithoutServiceSeeReferencesAs9999)
{
    // No service is installed here, so every #n reference reads 9999. A question with no ask-if
    // option holds.
    auto q = Question(qkChoice, 5);
    EXPECT_TRUE(q->AskIfHolds());
    q->SetStrOption(opAskIf, "#1=9999");
    // "#1=9999" holds and "#1=1" fails, because #1 reads 9999.
    EXPECT_TRUE(q->AskIfHolds());
    q->SetStrOption(opAskIf, "#1=1");
    EXPECT_FALSE(q->AskIfHolds());
    // Only a true Boolean holds: numbers and errors do not.
    EXPECT_TRUE(q->EvaluateCondition("2>1"));
    // "1" evaluates to a number, not a Boolean, so it does not hold. "1 +" cannot be parsed, so it
    // does not hold either.
    EXPECT_FALSE(q->EvaluateCondition("1"));
    EXPECT_FALSE(q->EvaluateCondition("1 +"));
    // An empty expression fails EvaluateCondition, while an empty ask-if held above, so AskIfHolds
    // must handle a missing condition before it evaluates anything.
    EXPECT_FALSE(q->EvaluateCondition(""));
}

TEST_F(QuestionRuntime, PrepareByKind)
{
    struct Row
    {
        const char *name;
        int kind;
        int flags;
        int expected;
        bool textPrepared;
    };
    // Each row expects the number that Prepare returns. An asked item returns its own number 20. A
    // null item returns Next_Sibling 21. An if-block end returns -8 with Ord 7. A loop end returns
    // Parent 3. Page and section ends return 20 and prepare their text.
    const std::vector<Row> rows = {
        {"a question is asked", qkChoice, 0, 20, true},
        {"an undefined item", qkUndefined, 0, 20, true},
        {"a null item goes on", qkNull, 0, 21, false},
        {"end of an if block", qkBlockEnd, qkIfBlock, -8, false},
        {"end of a loop goes back", qkBlockEnd, qkLoopBlock, 3, false},
        {"end of a page", qkBlockEnd, qkPageBlock, 20, true},
        {"end of a section", qkBlockEnd, qkSection, 20, true},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        auto q = Question(r.kind, 20, "Text");
        q->Flags = r.flags;
        q->Ord = 7;
        q->Parent = 3;
        q->Next_Sibling = 21;
        // Prepare(true) sets PreviewMode for every kind, including those that prepare no text.
        EXPECT_EQ(q->Prepare(true), r.expected);
        EXPECT_TRUE(q->PreviewMode);
        EXPECT_EQ(q->PreparedText, r.textPrepared ? "Text" : "");
    }
}

TEST_F(QuestionRuntime, EndOfLoopStoresItsSingleLevelCode)
{
    struct Row
    {
        QString path;
        QStringList calls;
    };
    // Only the single level "$3" stores its code, as "StoreAnswer P1 7 13 $3 3 false". Two levels,
    // "$0", an empty path and "$%" reach the service not at all.
    const std::vector<Row> rows = {
        {"$3", {"StoreAnswer P1 7 13 $3 3 false"}}, {"$3$2", {}}, {"$0", {}}, {"", {}}, {"$%", {}},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.path.toStdString());
        TInstalledDataCollection service;
        TSample sample;
        sample.LoopPath = r.path;
        auto end = Question(qkBlockEnd, 13);
        end->Flags = qkLoopBlock;
        end->Parent = 9;
        end->Sample = &sample;
        // Whatever the path, the loop end returns its Parent 9.
        EXPECT_EQ(end->Prepare(false), 9);
        EXPECT_EQ(service.service.calls, r.calls);
    }
}

TEST_F(QuestionRuntime, NextQuestionForward)
{
    TInstalledDataCollection service;
    // The installed service answers every GetAnswerRows call with one row whose RCode is 1.
    service.service.rows = [](int) { return AnswerRows({"RCode"}, {}, {{1}}); };
    TSample sample;
    sample.LoopPath = "$2";

    auto q = Question(qkChoice, 10, "Q");
    q->Sample = &sample;
    q->Next_Sibling = 11;
    // Going forward with no condition, the question returns its own number 10. It loads its rows
    // for loop path $2 into CData and prepares its text.
    EXPECT_EQ(q->NextQuestion(1, false), 10);
    EXPECT_EQ(service.service.calls, QStringList({"GetAnswerRows P1 7 10 $2"}));
    ASSERT_TRUE(q->CData);
    EXPECT_EQ(q->CData->recordCount(), 1);
    EXPECT_EQ(q->PreparedText, "Q");

    // A failing condition: the question is skipped and the next one follows.
    service.service.calls.clear();
    q->SetStrOption(opAskIf, "1=2");
    // A failing condition records a skip for the current path and moves on to Next_Sibling 11.
    EXPECT_EQ(q->NextQuestion(1, false), 11);
    EXPECT_EQ(service.service.calls, QStringList({"RecordSkip P1 7 10 $2 true"}));
    q->Next_Sibling = 0;
    // With no next sibling (0), NextQuestion returns 99999.
    EXPECT_EQ(q->NextQuestion(1, false), 99999);

    // Preview: prepared in preview mode, nothing asked of the service.
    service.service.calls.clear();
    q->SetStrOption(opAskIf, "");
    // In preview mode the question is still shown, but no rows are read and no skip is recorded.
    EXPECT_EQ(q->NextQuestion(1, true), 10);
    EXPECT_TRUE(q->PreviewMode);
    EXPECT_TRUE(service.service.calls.isEmpty());
}

TEST_F(QuestionRuntime, NextQuestionInAnotherDirection)
{
    TInstalledDataCollection service;
    TSample sample;
    sample.LoopPath = "$4";
    auto q = Question(qkLoopBlock, 10, "Q");
    q->Sample = &sample;
    q->FSize = 6;
    q->SetStrOption(opAskIf, "1=2"); // not looked at going back
    // Going back (direction -1), the failing ask-if is not evaluated. The rows are read under the
    // question's own number 10.
    EXPECT_EQ(q->NextQuestion(-1, false), 10);
    EXPECT_EQ(service.service.calls, QStringList({"GetAnswerRows P1 7 10 $4"}));
    service.service.calls.clear();
    q->SetIntOption(opSubType, 24);
    // With sub-type 24 and direction 0, the rows are read under FSize 6 instead of the number 10.
    EXPECT_EQ(q->NextQuestion(0, false), 10);
    EXPECT_EQ(service.service.calls, QStringList({"GetAnswerRows P1 7 6 $4"}));
}

TEST_F(QuestionRuntime, LoopSelectDropsItsLevelWhenEveryElementWasAnswered)
{
    struct Row
    {
        const char *name;
        QString path;
        QList<QVariantList> answered;
        int expected;
        QString pathAfter;
        QStringList calls;
    };
    // In every row, a call of GetNextLoopCode for the incoming path comes first, except where the
    // path already ends in "$%".
    const QString next = "GetNextLoopCode P1 7 10 ";
    // Row one works like this. Path $3$4 has both battery codes 1 and 2 answered, so the last
    // level is dropped to give $3. The rows are read under FSize 8 with "$3$%", and the block
    // returns Next_Sibling 11. When only code 1 is answered, the path stays at the selection level
    // "$3$%" and the block returns 10 to show the selection again.
    const std::vector<Row> rows = {
        {"back from a round, all answered: its level goes",
         "$3$4",
         {{1}, {2}},
         11,
         "$3",
         {next + "$3$4", "GetAnswerRows P1 7 8 $3$%"}},
        {"nested levels of several digits",
         "$12$40",
         {{2}, {1}},
         11,
         "$12",
         {next + "$12$40", "GetAnswerRows P1 7 8 $12$%"}},
        {"one left: the selection is shown again",
         "$3$4",
         {{1}},
         10,
         "$3$%",
         {next + "$3$4", "GetAnswerRows P1 7 8 $3$%"}},
        {"at its selection level it ends without asking", "$3$%", {{1}}, 11, "$3", {}},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        TInstalledDataCollection service;
        service.service.nextLoopCode = 5;
        // The list is copied into a local so the lambda captures a value that stays alive after
        // the row ends.
        const QList<QVariantList> answered = r.answered;
        service.service.rows = [answered](int) { return AnswerRows({"rcode"}, {}, answered); };
        TSample sample;
        sample.Direction = 1;
        sample.LoopPath = r.path;
        // The block as a questionnaire creates it.
        std::unique_ptr<TQuestion> q = CreateQuestion(qkLoopBlock);
        // CreateQuestion does not give the project or run-time id, so both are set here to match
        // the expected calls.
        q->SetProjectID(QStringLiteral("P1"));
        q->RuntimeID = 7;
        q->SetIntOption(opSubType, stLoopSelect);
        q->Qnumber = 10;
        q->FSize = 8;
        q->Next_Sibling = 11;
        q->Sample = &sample;
        q->SetQText("Pick");
        // Codes 1 and 2 of this frame are the elements that must all be answered before a level is
        // dropped.
        q->OwnBatteryFrame = Frame(-10, {"1=A", "2=B"});
        EXPECT_EQ(q->NextQuestion(1, false), r.expected);
        EXPECT_EQ(sample.LoopPath, r.pathAfter);
        EXPECT_EQ(service.service.calls, r.calls);
    }
}

TEST_F(QuestionRuntime, ChoiceListFromValidCodes)
{
    auto q = Question(qkChoice, 3);
    q->OwnCodeFrame = Frame(3, {"0=None", "1=A", "2=B", "5=E"});
    auto item = std::make_unique<TCodeItem>();
    item->QNo = 3;
    // The item placed on code 1 carries QNo 3. The end of the test checks that the run-time list
    // gets its own copy of it.
    q->OwnCodeFrame->SetItem(1, std::move(item));

    struct Row
    {
        const char *name;
        QString valid;
        bool preview;
        QStringList expected;
    };
    // Code 0 stays in every row outside preview mode, even when "#4" reads 9999 and matches
    // nothing else. The lines keep frame order, so "5\r\n1" gives 0, 1, 5 rather than 5, 1.
    const std::vector<Row> rows = {
        {"a range", "1..3", false, {"0=None", "1=A", "2=B"}},
        {"a list", "[1..3]", false, {"0=None", "1=A", "2=B"}},
        {"lines of codes", "5\r\n1", false, {"0=None", "1=A", "5=E"}},
        {"every code", "[#*]", false, {"0=None", "1=A", "2=B", "5=E"}},
        {"a reference without a service is 9999", "#4", false, {"0=None"}},
        {"preview mode takes every line", "1", true, {"0=None", "1=A", "2=B", "5=E"}},
        {"no valid codes", "", false, {"0=None", "1=A", "2=B", "5=E"}},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        q->ValidC.setText(r.valid);
        q->PreviewMode = r.preview;
        // BuildChoiceList returns true in every row because at least one line is left.
        EXPECT_TRUE(q->BuildChoiceList());
        EXPECT_EQ(ListLines(q->ChoiceList.get()), r.expected);
        EXPECT_EQ(q->ValidC.text(), r.valid); // the stored list never changes
    }

    // The run-time line carries a clone of the frame's item.
    q->ValidC.setText("1");
    q->PreviewMode = false;
    ASSERT_TRUE(q->BuildChoiceList());
    // The run-time item is found by code in the run-time list, then compared by address with the
    // frame's item.
    TCodeItem *runtime = q->ChoiceList->Item(q->ChoiceList->IndexOfCode(1));
    ASSERT_NE(runtime, nullptr);
    EXPECT_NE(runtime, q->OwnCodeFrame->Item(1));
    // Changing the run-time item's QNo must leave the frame's item at 3.
    runtime->QNo = 99;
    EXPECT_EQ(q->OwnCodeFrame->Item(1)->QNo, 3);
}

TEST_F(QuestionRuntime, ChoiceListReportsWhetherAnythingIsLeft)
{
    auto q = Question(qkChoice, 3);
    q->ValidC.setText("7");
    EXPECT_TRUE(q->BuildChoiceList()); // no frame: nothing to run out of
    q->OwnCodeFrame = Frame(3, {"1=A", "2=B"});
    // ValidC "7" matches neither frame code, so the build reports false and leaves an empty list,
    // not a missing one.
    EXPECT_FALSE(q->BuildChoiceList());
    EXPECT_TRUE(q->ChoiceList->IsEmpty());
    q->SetFlag(qfOwoS, true);
    // With qfOwoS set, the same valid codes build a list that reports true.
    EXPECT_TRUE(q->BuildChoiceList());
}

TEST_F(QuestionRuntime, EarlierOpenAnswersJoinTheList)
{
    auto q = Question(qkChoice, 3);
    q->OwnCodeFrame = Frame(3, {"1=A", "2=B"});
    // CData holds the earlier answers 1, 100005 and 2147473647.
    q->CData = AnswerRows({"RCode"}, {}, {{1}, {100005}, {2147473647}});
    EXPECT_TRUE(q->BuildChoiceList());
    EXPECT_EQ(ListLines(q->ChoiceList.get()), QStringList({"1=A", "2=B"})); // OwS not set
    q->SetFlag(qfOwS, true);
    // With qfOwS set, only 100005 joins, after the frame lines. Answer 1 is already a frame line,
    // and 2147473647 is not added.
    EXPECT_TRUE(q->BuildChoiceList());
    // Without a data service the open text reads "Code" and the code.
    EXPECT_EQ(ListLines(q->ChoiceList.get()), QStringList({"1=A", "2=B", "100005=Code 100005"}));
    q->PreviewMode = true;
    EXPECT_TRUE(q->BuildChoiceList());
    // Preview mode leaves the earlier open answers out again.
    EXPECT_EQ(ListLines(q->ChoiceList.get()), QStringList({"1=A", "2=B"}));
}

TEST_F(QuestionRuntime, AnswersOfAnotherQuestion)
{
    auto q = Question(qkChoice, 3);
    q->OwnCodeFrame = Frame(3, {"1=A", "2=B", "5=E"});
    q->SetFlag(qfRandC, true);
    q->ValidC.setText("==#5");
    TSample sample;
    sample.RespondentID = 44;
    q->Sample = &sample;

    // No service: nothing is asked, the list is empty.
    EXPECT_FALSE(q->BuildChoiceList());
    EXPECT_TRUE(q->ChoiceList->IsEmpty());

    TInstalledDataCollection service;
    // The answer codes "5,x,1,9" give the list 5=E, 1=A. "x" is not a number and 9 has no frame
    // line. The order follows the answers, not the frame.
    service.service.answerCodes = "5,x,1,9";
    q->SetFlag(qfRandC, true);
    EXPECT_TRUE(q->BuildChoiceList());
    EXPECT_EQ(ListLines(q->ChoiceList.get()), QStringList({"5=E", "1=A"}));
    // Already in the respondent's order: not shuffled on this page; the question keeps its
    // stored flag.
    EXPECT_TRUE(q->GetFlag(qfRandC));
    EXPECT_FALSE(q->RunFlag(qfRandC));
    // The request names the respondent (RespondentID 44) and the reference, not the run-time id.
    EXPECT_EQ(service.service.calls, QStringList({"GetAnswerCodes P1 44 #5"}));

    // A variable gives its value's text.
    OnVariableValue = [](TmvVar &) { return QStringLiteral("2"); };
    q->ValidC.setText("==picked");
    service.service.calls.clear();
    EXPECT_TRUE(q->BuildChoiceList());
    EXPECT_EQ(ListLines(q->ChoiceList.get()), QStringList({"2=B"}));
    EXPECT_TRUE(service.service.calls.isEmpty());
}

TEST_F(QuestionRuntime, BatteryList)
{
    auto q = Question(qkChoice, 3);
    q->OwnBatteryFrame = Frame(-3, {"1=Red", "2=Blue"});
    q->ValidB.setText("[2]");
    q->SetFlag(qfBOwoS, true);
    // ValidB [2] keeps 2=Blue. qfBOwoS then adds the 99003=Others line after it.
    EXPECT_TRUE(q->BuildBatteryList());
    EXPECT_EQ(ListLines(q->BatteryList.get()), QStringList({"2=Blue", "99003=Others"}));

    q->SetFlag(qfBOwoS, false);
    q->ValidB.setText("[7]");
    // ValidB [7] matches no element, and with qfBOwoS cleared nothing is left, so the build
    // reports false.
    EXPECT_FALSE(q->BuildBatteryList());

    // Earlier other-specify elements ("Ele") come back with their texts.
    q->SetFlag(qfBOwS, true);
    // The "Ele" column is read here, not "rcode". Element 100002 returns as "Code 100002", while
    // element 2 stays out because ValidB is still [7].
    q->CData = AnswerRows({"Ele", "rcode"}, {}, {{100002, 4}, {2, 5}});
    EXPECT_TRUE(q->BuildBatteryList());
    EXPECT_EQ(ListLines(q->BatteryList.get()), QStringList({"100002=Code 100002"}));

    // A page block takes every answered "rcode", lower codes only when not held yet.
    auto page = Question(qkPageBlock, 3);
    page->OwnBatteryFrame = Frame(-3, {"1=Red", "4=Green"});
    page->SetFlag(qfBOwS, true);
    page->ValidB.setText("[4]");
    page->CData = AnswerRows({"rcode"}, {}, {{4}, {6}, {100007}});
    // The answered 4 is already held from the frame through ValidB [4], so it appears once. 6 and
    // 100007 are not held, so both are added with "Code" texts.
    EXPECT_TRUE(page->BuildBatteryList());
    EXPECT_EQ(ListLines(page->BatteryList.get()),
              QStringList({"4=Green", "6=Code 6", "100007=Code 100007"}));
}

TEST_F(QuestionRuntime, SkipsAndLoopPathWithAndWithoutService)
{
    // This service is recorded but never installed. The empty call list checked at the end shows
    // that no run-time operation reached it.
    TRecordingDataCollection notInstalled;
    auto q = Question(qkChoice, 12, "T");
    // A question without a sample reports an empty loop path.
    EXPECT_EQ(q->SampleLoopPath(), "");
    q->MarkSkipped(); // no service, no sample: nothing happens

    TSample sample;
    sample.LoopPath = "$1$2";
    q->Sample = &sample;
    EXPECT_EQ(q->SampleLoopPath(), "$1$2");
    {
        TInstalledDataCollection service;
        q->MarkSkipped();
        EXPECT_EQ(service.service.calls, QStringList({"RecordSkip P1 7 12 $1$2 true"}));
    }
    // Leaving the scope of the installed service sets the global DataCollection back to null. The
    // operations below therefore run with no service at all.
    EXPECT_EQ(DataCollection, nullptr);

    // Every run-time operation works without a service and without rows.
    q->SetStrOption(opAskIf, "1=2");
    q->Next_Sibling = 13;
    // A failing condition still moves on to Next_Sibling 13 when no skip can be recorded.
    EXPECT_EQ(q->NextQuestion(1, false), 13);
    q->SetStrOption(opAskIf, "");
    EXPECT_EQ(q->NextQuestion(1, false), 12);
    // Without a service, NextQuestion loads no rows, so CData stays empty.
    EXPECT_FALSE(q->CData);
    EXPECT_EQ(q->NextQuestion(-1, false), 12);
    q->ValidC.setText("==#4");
    // "==#4" with no service builds no lines. It still reports true here, because the question has
    // no code frame to run out of.
    EXPECT_TRUE(q->BuildChoiceList());
    EXPECT_TRUE(notInstalled.calls.isEmpty());
}
