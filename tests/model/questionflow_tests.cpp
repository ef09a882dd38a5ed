// Blocks and control items: their scripts, listings and documents, the loop bookkeeping of
// the block start and the evaluation and routing of variables, skips and quota checks.
#include "MVConstants.h"
#include "codeframe_5.h"
#include "datacollection_fake.h"
#include "question_fixtures.h"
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

class QuestionFlow : public qout::HandlerReset
{};

} // namespace

// ---------------------------------------------------------------- blocks

TEST_F(QuestionFlow, LoadingABlockSetsThePageKind)
{
    struct Row
    {
        const char *name;
        int kind;
        int flags;
        QString options;
        int subType;
    };
    // Each row stores a block with the given flags and options and then reads the sub-type after
    // loading. A page takes its sub-type from the share-battery flag alone and ignores a stored
    // SubType. A loop keeps its stored value. An if block keeps its own kind despite the flag.
    const std::vector<Row> rows = {
        {"share-battery page", qkPageBlock, qfShareBattery, "", qkShareBattery},
        {"plain page, whatever was stored", qkPageBlock, 0, "SubType=27", qkPageBlock},
        {"loop keeps its stored loop-select", qkLoopBlock, qfShareBattery, "SubType=24", 24},
        {"if block keeps its kind", qkIfBlock, qfShareBattery, "", qkIfBlock},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        TMVDataSet ds;
        qfix::defineQuestions(ds);
        ds.open();
        qfix::appendQuestion(ds,
                             {.number = 3, .kind = r.kind, .options = r.options, .flags = r.flags});
        auto q = CreateQuestion(r.kind);
        // Loaded with null for both of the other arguments, so the sub-type comes from the stored
        // row alone.
        q->LoadFromDataSet(ds, nullptr, nullptr);
        EXPECT_EQ(q->GetIntOption(opSubType), r.subType);
    }
}

TEST_F(QuestionFlow, BlockListingAndDocument)
{
    auto q = Make(qkLoopBlock, 10, "Each brand");
    q->SetStrOption(opTitle, "Brands");
    // The base listing is the common part. A loop block adds an ELEMENTS section after it:
    // "(None)" without a battery frame, or one numbered line per element with one.
    const QString base = q->TQuestion::GetPrintText();
    EXPECT_EQ(q->GetPrintText(), base + "\tELEMENTS: (None)\r\n");
    q->OwnBatteryFrame = Frame(-10, {"1=Alpha", "2=Beta"});
    EXPECT_EQ(q->GetPrintText(), base + "\tELEMENTS: \r\n\t1. Alpha\r\n\t2. Beta\r\n\r\n");

    q->OwnBatteryFrame.reset();
    // With the frame removed, the document has only the heading and the text. The second document
    // adds an Index 3 paragraph with one line break per element.
    const QStringList alone = DocumentCalls(*q);
    EXPECT_EQ(alone,
              QStringList({"createTextCursor", "ParaStyleName \"Heading 6\"",
                           "insertString \"#10. (Loop Start) Brands\"", "insertControlCharacter 0",
                           "ParaStyleName \"Standard\"", "insertString \"Each brand\"",
                           "insertControlCharacter 1", "insertControlCharacter 0"}));
    q->OwnBatteryFrame = Frame(-10, {"1=Alpha", "2=Beta"});
    EXPECT_EQ(DocumentCalls(*q),
              alone
                  + QStringList({"ParaStyleName \"Index 3\"", "insertString \"(1) Alpha\"",
                                 "insertControlCharacter 1", "insertString \"(2) Beta\"",
                                 "insertControlCharacter 1",
                                 // the list ends its paragraph before the next heading
                                 "insertControlCharacter 0"}));
}

TEST_F(QuestionFlow, BlockDefinitionScripts)
{
    // %1 is the question number and %2 the prepared text. Each block's script starts with this
    // header, with empty frame arrays unless a frame is given.
    const QString head = "//--------------------- Q%1 -----------------\r\nqutext=\"%2\";"
                         "BF%1=[];CF%1=[];\r\n";
    auto share = Make(qkPageBlock, 4);
    share->SetFlag(qfShareBattery, true);
    share->SetFlag(qfBOwS, true);
    share->SetStrOption(opTitle, "Say \"when\"");
    share->ETCS.setText("x=1");
    // Each $# in the prepared text comes out as $$ in qutext, so "Pick $# and $#2" becomes "Pick
    // $$ and $$2".
    share->PreparedText = "Pick $# and $#2";
    const QString shareBody = "var q4=Qdef(4, qtBatteryShare, qutext, BF4, []);\r\n"
                              "with (q4)  {\r\n     qtitle =\"Say \\\"when\\\"\";\r\n"
                              "     displayQTitle=false;\r\n      ShareBattery=true;\r\n"
                              "      allowOwS = true; \r\n      relements = %1;\r\nx=1;\r\n}\r\n";
    // Without a battery list, the share page writes BF4=null after the header and an empty
    // relements. With a list, BF4 and relements both hold its elements and the null line is gone.
    EXPECT_EQ(share->GetDefJS(),
              head.arg(4).arg("Pick $$ and $$2") + "BF4=null;\r\n" + shareBody.arg("[]"));
    share->OwnBatteryFrame = Frame(-4, {"1=A"});
    share->BatteryList = std::make_unique<TCodeList>();
    share->BatteryList->Add("1=A");
    EXPECT_EQ(share->GetDefJS(),
              "//--------------------- Q4 -----------------\r\nqutext=\"Pick $$ and $$2\";"
              "BF4=[{code:1, caption:\"A\"}];CF4=[];\r\n"
                  + shareBody.arg("[{code:1, caption:\"A\"}]"));

    // A plain page is written as qtPageStart, not qtBatteryShare, and the title flag appears as
    // displayQTitle=true.
    auto page = Make(qkPageBlock, 5);
    page->SetFlag(qfDisplayQTitle, true);
    EXPECT_EQ(page->GetDefJS(), head.arg(5).arg("")
                                    + "var q5= Qdef(5, qtPageStart, qutext, [], []);\r\n"
                                      "with (q5)  {\r\n     qtitle =\"\";\r\n"
                                      "     displayQTitle=true;\r\n}\r\n"
                                      "q5.addQuestion(\"posq5\");\r\n");

    // A loop with sub-type 24, the loop-select of these tests, joins the rcode of its answer rows
    // into its answer script and into q6.selected.
    auto select = Make(qkLoopBlock, 6);
    select->SetIntOption(opSubType, 24);
    select->CData = AnswerRows({"rcode"}, {}, {{3}, {5}, {7}});
    EXPECT_EQ(select->GetAnswerJS(), "3,5,7");
    EXPECT_EQ(select->GetDefJS(), head.arg(6).arg("")
                                      + "var q6= Qdef(6, qtLoopSelect, qutext, BF6, []);\r\n"
                                        "q6.selected = [3,5,7];\r\nq6.addQuestion(\"posq6\");\r\n");

    // If blocks and loop blocks without a sub-type write the same qtDisplay definition and an
    // empty answer.
    for (const int kind : {int(qkIfBlock), int(qkLoopBlock)}) {
        SCOPED_TRACE(kind);
        auto block = Make(kind, 7);
        EXPECT_EQ(block->GetAnswerJS(), "");
        EXPECT_EQ(block->GetDefJS(), head.arg(7).arg("")
                                         + "var q7= Qdef(7, qtDisplay, qutext, [], []);\r\n"
                                           "q7.addQuestion(\"posq7\");\r\n");
    }
}

TEST_F(QuestionFlow, BlocksOtherThanLoops)
{
    TInstalledDataCollection service;
    auto ifBlock = Make(qkIfBlock, 3, "T");
    ifBlock->First_Child = 4;
    // An if block goes on to its first child.
    EXPECT_EQ(ifBlock->Prepare(false), 4);

    auto page = Make(qkPageBlock, 5, "Page");
    page->Next_Sibling = 9;
    // A page shows itself, returns its own number 5 and takes its text as the prepared text.
    EXPECT_EQ(page->Prepare(false), 5);
    EXPECT_EQ(page->PreparedText, "Page");
    page->SetFlag(qfShareBattery, true);
    page->OwnBatteryFrame = Frame(-5, {"1=A", "2=B"});
    // With share-battery set, the battery frame becomes the page's battery list.
    EXPECT_EQ(page->Prepare(false), 5);
    EXPECT_EQ(page->BatteryList->Lines(), QStringList({"1=A", "2=B"}));
    page->ValidB.setText("1=2"); // lets no element through
    // Once ValidB lets no element through, the shared battery is empty and the page goes on to its
    // next sibling, 9.
    EXPECT_EQ(page->Prepare(false), 9);
    // Passed over, not recorded as skipped.
    EXPECT_TRUE(service.service.calls.isEmpty());
}

TEST_F(QuestionFlow, LoopBookkeeping)
{
    // Each row gives: whether the loop is a loop-select, its text, its battery elements, the
    // sample's direction, the next loop code the service returns, the path before, the question
    // Prepare must give, the path after and the service calls expected.
    struct Row
    {
        const char *name;
        bool select;
        QString text;
        QStringList battery;
        int direction;
        int nextCode;
        QString path;
        int expected;
        QString pathAfter;
        QStringList calls;
    };
    // Every request for the next code uses this same prefix followed by the path as it was before
    // the call.
    const QString ask = "GetNextLoopCode P1 7 10 ";
    // In the first -1 row, the service gives -1, so the loop takes its first element 4, stores its
    // list 4,6, appends "$4" to "$2" and goes to its first child 11. With an empty list, it
    // records a skip and goes to its sibling 20 with the path unchanged.
    const std::vector<Row> rows = {
        {"a started loop moves on to the next code",
         false,
         "",
         {},
         1,
         5,
         "$3",
         11,
         "$5",
         {ask + "$3"}},
        {"the next code of a loop with a text shows the block",
         false,
         "Brand",
         {},
         1,
         5,
         "$3",
         10,
         "$5",
         {ask + "$3"}},
        {"0: the loop is done and its level goes", false, "", {}, 1, 0, "$3", 20, "", {ask + "$3"}},
        {"-1: the loop starts with the first code of its list",
         false,
         "",
         {"4=A", "6=B"},
         1,
         -1,
         "$2",
         11,
         "$2$4",
         {ask + "$2", "StoreCodeList P1 7 10 $2 4,6 true"}},
        {"-1 with nothing in the list: skipped",
         false,
         "",
         {},
         1,
         -1,
         "$2",
         20,
         "$2",
         {ask + "$2", "RecordSkip P1 7 10 $2 true"}},
        {"a loop-select starts with its selection level",
         true,
         "Pick",
         {"4=A"},
         1,
         -1,
         "",
         10,
         "$%",
         {ask, "StoreCodeList P1 7 10  4 true"}},
        {"a loop-select back at its own level ends",
         true,
         "Pick",
         {"4=A"},
         1,
         5,
         "$3$%",
         20,
         "$3",
         {}},
        {"a loop-select again: its level becomes the selection",
         true,
         "Pick",
         {"4=A"},
         1,
         4,
         "$3$4",
         10,
         "$3$%",
         {ask + "$3$4"}},
        {"a loop nested in a loop-select block does not end at once",
         false,
         "",
         {"1=A"},
         1,
         -1,
         "$%",
         11,
         "$%$1",
         {ask + "$%", "StoreCodeList P1 7 10 $% 1 true"}},
        {"... and runs its codes",
         false,
         "",
         {"1=A", "2=B"},
         1,
         2,
         "$%$1",
         11,
         "$%$2",
         {ask + "$%$1"}},
        {"... until it is done", false, "", {"1=A", "2=B"}, 1, 0, "$%$2", 20, "$%", {ask + "$%$2"}},
        {"moving back: a loop-select shows its selection again",
         true,
         "Pick",
         {"4=A"},
         -1,
         0,
         "$3$7",
         10,
         "$3$%",
         {}},
        {"moving back: a plain loop stays as it is",
         false,
         "",
         {"4=A"},
         0,
         0,
         "$3$7",
         10,
         "$3$7",
         {}},
        // A level is "$" and its code: codes of several digits go whole, up to the limit of
        // 20 characters a level has.
        {"codes of several digits",
         false,
         "",
         {},
         1,
         2147483,
         "$100001$2147473646",
         11,
         "$100001$2147483",
         {ask + "$100001$2147473646"}},
        {"a loop-select after a round of a long code",
         true,
         "Pick",
         {"4=A"},
         1,
         4,
         "$12$1000000000",
         10,
         "$12$%",
         {ask + "$12$1000000000"}},
        {"a level of exactly 20 characters goes whole",
         false,
         "",
         {},
         1,
         0,
         "$3$1234567890123456789",
         20,
         "$3",
         {ask + "$3$1234567890123456789"}},
        {"past 20 characters the rest stays",
         false,
         "",
         {},
         1,
         0,
         "$3$12345678901234567890",
         20,
         "$30",
         {ask + "$3$12345678901234567890"}},
    };
    // In the row "past 20 characters", the last level "$12345678901234567890" is 21 characters
    // long. Only its first 20 go, and the trailing 0 is left on "$3", which gives "$30".
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        // A new service for each row, so each row's calls are checked on their own.
        TInstalledDataCollection service;
        service.service.nextLoopCode = r.nextCode;
        TSample sample;
        sample.Direction = r.direction;
        sample.LoopPath = r.path;
        auto q = Make(qkLoopBlock, 10, r.text);
        // First child 11 and next sibling 20 are the targets the expected column chooses between;
        // 10 means the block itself is shown.
        q->First_Child = 11;
        q->Next_Sibling = 20;
        q->Sample = &sample;
        if (r.select)
            q->SetIntOption(opSubType, 24);
        q->OwnBatteryFrame = Frame(-10, r.battery);
        EXPECT_EQ(q->Prepare(false), r.expected);
        EXPECT_EQ(sample.LoopPath, r.pathAfter);
        EXPECT_EQ(service.service.calls, r.calls);
    }

    // Without a service the loop does not start and the path stays.
    TSample sample;
    sample.Direction = 1;
    sample.LoopPath = "$3";
    auto q = Make(qkLoopBlock, 10);
    q->Next_Sibling = 20;
    q->Sample = &sample;
    q->OwnBatteryFrame = Frame(-10, {"1=A"});
    EXPECT_EQ(q->Prepare(false), 20);
    EXPECT_EQ(sample.LoopPath, "$3");
    // Nor without a sample, which has no direction.
    q->Sample = nullptr;
    // Without a sample, Prepare gives the block's own number, 10.
    EXPECT_EQ(q->Prepare(false), 10);
}

TEST_F(QuestionFlow, LoopSelectEndsOnlyItsOwnLevel)
{
    TInstalledDataCollection service;
    service.service.rows = [](int) { return AnswerRows({"rcode"}, {}, {{4}}); };
    TSample sample;
    sample.Direction = 1;
    // The path ends with the loop-select level "$%" above the enclosing level "$3". NextQuestion
    // removes only "$%" and goes to the sibling 20 without asking the service anything.
    sample.LoopPath = "$3$%";
    auto select = Make(qkLoopBlock, 10, "Pick");
    select->SetIntOption(opSubType, 24);
    select->FSize = 10;
    select->Next_Sibling = 20;
    select->Sample = &sample;
    select->OwnBatteryFrame = Frame(-10, {"4=A"});
    select->BatteryList = std::make_unique<TCodeList>(); // left from showing the selection
    select->BatteryList->Add("4=A");
    EXPECT_EQ(select->NextQuestion(1, false), 20);
    EXPECT_EQ(sample.LoopPath, "$3"); // the enclosing loop keeps its level
    EXPECT_TRUE(service.service.calls.isEmpty());

    // A plain loop entered inside the selection starts.
    sample.LoopPath = "$%";
    auto inner = Make(qkLoopBlock, 12);
    inner->First_Child = 13;
    inner->Sample = &sample;
    inner->OwnBatteryFrame = Frame(-12, {"1=A", "2=B"});
    // Inside the selection level, a plain loop asks for its answer rows, then for the next code,
    // and stores its list 1,2. It then goes to its first child 13 with "$1" appended to the path.
    EXPECT_EQ(inner->NextQuestion(1, false), 13);
    EXPECT_EQ(sample.LoopPath, "$%$1");
    EXPECT_EQ(service.service.calls,
              QStringList({"GetAnswerRows P1 7 12 $%", "GetNextLoopCode P1 7 12 $%",
                           "StoreCodeList P1 7 12 $% 1,2 true"}));
}

// ---------------------------------------------------------------- control items

namespace {

// Builds a control item numbered 20 whose next sibling is 21. The condition lines pair with the
// rows of the code frame in order, and a line with no frame row to pair with counts for nothing.
std::unique_ptr<TQuestion> Control(int kind, const QStringList &frame,
                                   const QStringList &conditions)
{
    auto q = Make(kind, 20);
    q->Next_Sibling = 21;
    if (!frame.isEmpty())
        q->OwnCodeFrame = Frame(20, frame);
    q->ValidC.lines = conditions;
    return q;
}

} // namespace

TEST_F(QuestionFlow, ControlEvaluation)
{
    struct Row
    {
        const char *name;
        int kind;
        QStringList frame;
        QStringList conditions;
        int expected;
        QString stored;
    };
    // In the second row, "2+3" gives 5 and "[1..3,7]" gives 1..3,7, while the text and the false
    // condition give nothing, so 5,1..3,7 is stored.
    const std::vector<Row> rows = {
        {"variable: the codes whose conditions hold",
         qkVariable,
         {"1=A", "2=B", "3=C"},
         {"1=1", "1=2", "2=2"},
         21,
         "1,3"},
        {"variable: computed values and lists; other kinds are left out",
         qkVariable,
         {"1=A", "2=B", "3=C", "4=D"},
         {"2+3", "[1..3,7]", "'text'", "1=2"},
         21,
         "5,1..3,7"},
        {"variable: nothing holds", qkVariable, {"1=A"}, {"1=2"}, 21, ""},
        {"quota check stores like a variable",
         qkQuotaCheck,
         {"1=A", "2=B"},
         {"1=1", "5"},
         21,
         "1,5"},
        {"skip: the first true row's target",
         qkSkip,
         {"30=Go 30", "40=Go 40"},
         {"1=2", "1=1"},
         40,
         "40"},
        {"skip: an integer is the target and stops",
         qkSkip,
         {"30=a", "40=b"},
         {"25", "1=1"},
         25,
         "25"},
        {"skip: nothing holds", qkSkip, {"30=a"}, {"1=2"}, 21, ""},
        {"skip: a target that is no number is passed over",
         qkSkip,
         {"end=a", "40=b"},
         {"1=1", "1=1"},
         40,
         "40"},
        {"rows past the frame are no rows", qkVariable, {"1=A"}, {"1=1", "1=1", "7"}, 21, "1"},
        {"no frame: no rows", qkSkip, {}, {"25"}, 21, ""},
    };
    // For a skip, the first true condition picks its frame row's code as the target. A condition
    // that is a plain integer is itself the target and ends the search.
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        TInstalledDataCollection service;
        TSample sample;
        sample.LoopPath = "$2";
        auto q = Control(r.kind, r.frame, r.conditions);
        q->Sample = &sample;
        EXPECT_EQ(q->Prepare(false), r.expected);
        EXPECT_FALSE(q->PreviewMode);
        // Every control item records a skip and then stores its result, even when nothing holds
        // and the stored list is empty.
        EXPECT_EQ(service.service.calls,
                  QStringList({"RecordSkip P1 7 20 $2 true",
                               "StoreAnswer P1 7 20 $2 " + r.stored + " false"}));
    }
}

TEST_F(QuestionFlow, ControlRouting)
{
    {
        TInstalledDataCollection service;
        service.service.quotaFull = true;
        TSample sample;
        auto quota = Control(qkQuotaCheck, {"1=A"}, {"1=1"});
        quota->Sample = &sample;
        // When the service reports a full quota, the item gives 99997, sets the sample status to
        // -107, and its last service call is the quota request.
        EXPECT_EQ(quota->NextQuestion(1, false), 99997);
        EXPECT_EQ(sample.Status, -107);
        EXPECT_EQ(service.service.calls.last(), "IsQuotaFull P1 7 20");

        // A variable does not ask for the quota.
        service.service.calls.clear();
        auto variable = Control(qkVariable, {"1=A"}, {"1=1"});
        EXPECT_EQ(variable->NextQuestion(1, false), 21);
        EXPECT_FALSE(service.service.calls.join(' ').contains("IsQuotaFull"));

        // In preview nothing is evaluated; a condition that fails passes the item by.
        service.service.calls.clear();
        EXPECT_EQ(quota->NextQuestion(1, true), 21);
        quota->SetStrOption(opAskIf, "1=2");
        EXPECT_EQ(quota->NextQuestion(1, false), 21);
        EXPECT_TRUE(service.service.calls.isEmpty());
        EXPECT_EQ(sample.Status, -107);
    }

    // 0 is the end of the interview, not question 0.
    auto last = Control(qkSkip, {"1=A"}, {"0"});
    last->Next_Sibling = 0;
    EXPECT_EQ(last->NextQuestion(1, true), 99999);
    EXPECT_EQ(last->NextQuestion(1, false), 99999);

    // Without a service: nothing stored, the quota is not full.
    TSample sample;
    auto quota = Control(qkQuotaCheck, {"1=A"}, {"1=1"});
    quota->Sample = &sample;
    EXPECT_EQ(quota->NextQuestion(1, false), 21);
    EXPECT_EQ(sample.Status, 0);
}

TEST_F(QuestionFlow, ControlDocument)
{
    // Without a code frame, a control item writes only its heading. A frame adds an Index 3 list
    // with a line break per code and a closing paragraph end.
    auto q = Control(qkVariable, {}, {});
    q->SetStrOption(opTitle, "V");
    const QStringList base = DocumentCalls(*q);
    EXPECT_EQ(base, QStringList({"createTextCursor", "ParaStyleName \"Heading 6\"",
                                 "insertString \"#20. (Variable) V\"", "insertControlCharacter 0",
                                 "insertControlCharacter 0"}));
    q->OwnCodeFrame = Frame(20, {"1=Young"});
    EXPECT_EQ(DocumentCalls(*q),
              base
                  + QStringList({"ParaStyleName \"Index 3\"", "insertString \"(1) Young\"",
                                 "insertControlCharacter 1",
                                 // the list ends its paragraph before the next heading
                                 "insertControlCharacter 0"}));
}
