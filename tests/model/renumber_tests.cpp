// Renumbering: references in texts, frame ids and block links follow their questions.
#include "MVConstants.h"
#include "codeframe_5.h"
#include "testsupport.h"
#include "uqnnr_5.h"
#include "uquestion_5_frames.h"
#include "uquestion_5_kinds.h"

#include <gtest/gtest.h>

namespace {

// Tests for renumbering a TQuestionnaire. RewriteRefs takes a text and a map from old question
// number to new one, and rewrites each "#n" reference whose number the map holds; everything else
// stays as written, including stars, HTML character references, colours, numbers too large for 32
// bits and numbers that are not held. With true as the third argument, "#n" inside an HTML tag is
// also left alone. The Renumbering fixture builds a questionnaire from questions of given kinds
// and numbers, plus code frames keyed by id. Renumber then gives each question its position 1..n.
// Texts, options, validations, frame ids, sync ids and block and tree links all follow that map.
TEST(RewriteRefs, ReferencesFollowTheirQuestions)
{
    // Questions 1, 5, 9 and 40 become 1, 2, 3 and 4; 7 is held by no question.
    const QHash<int, int> map{{1, 1}, {5, 2}, {9, 3}, {40, 4}};
    struct Row
    {
        const char *name;
        QString in;
        QString out;
    };
    // Digits are read in full, so "#009" is question 9 and becomes "#3". "&#39;" with a semicolon
    // is a character reference and stays, but "&#40" without one is renumbered. ASCII letters or
    // an underscore right after the digits keep a reference as written ("#5_1", "#1E90FF"), while
    // the Hangul letter after "#5" does not.
    const std::vector<Row> rows = {
        {"plain references", "#5 and #9", "#2 and #3"},
        {"condition", "#5=1 and #9>2", "#2=1 and #3>2"},
        {"dangling reference stays", "#7=1", "#7=1"},
        {"above every number stays", "#25", "#25"},
        {"too large for 32 bits stays", "#99999999999", "#99999999999"},
        {"leading zeros follow", "#009+#005", "#3+#2"},
        {"stars stay", "#* and #5* and #*5", "#* and #5* and #*5"},
        {"lone and final #", "# #a #", "# #a #"},
        {"short texts", "#", "#"},
        {"no reference", "plain", "plain"},
        {"item, index and label parts", "#5@2$1(Brand)", "#2@2$1(Brand)"},
        {"html character reference", "it&#39;s #40", "it&#39;s #4"},
        {"ampersand as AND", "#1=1&#5=2", "#1=1&#2=2"},
        {"ampersand without semicolon", "&#40", "&#4"},
        {"colour", "<font color=#1E90FF>#5</font>", "<font color=#1E90FF>#2</font>"},
        {"all-digit colour of no question", "color:#000000;", "color:#000000;"},
        {"underscore after digits", "#5_1", "#5_1"},
        {"Korean text after a reference", QString::fromUtf8("#5번"), QString::fromUtf8("#2번")},
        {"next to each other", "#5#9", "#2#3"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(TQuestionnaire::RewriteRefs(r.in, map), r.out);
    }
}

TEST(RewriteRefs, CasesWithTheirOwnMaps)
{
    struct Row
    {
        const char *name;
        QHash<int, int> map;
        QString in;
        QString out;
    };
    // The map {1→2, 2→1} shows that each reference is rewritten once from the original text, not
    // chained, so "#1" and "#2" swap places.
    const std::vector<Row> rows = {
        {"leading zeros of a held number", {{7, 3}}, "#007 and #7", "#3 and #3"},
        {"AND between references", {{1, 2}, {2, 1}}, "#1=1&#2=2", "#2=1&#1=2"},
        {"character reference with 40 questions", {{39, 1}, {40, 2}}, "it&#39;s", "it&#39;s"},
        {"black is no question", {{1, 2}}, "#000000", "#000000"},
        {"empty map", {}, "#1 #2", "#1 #2"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(TQuestionnaire::RewriteRefs(r.in, r.map), r.out);
    }
}

TEST(RewriteRefs, HtmlColoursInsideTagsAreNoReferences)
{
    // 255 is held in the map here, so the style row shows that a held number inside a tag still
    // stays as written in HTML mode.
    const QHash<int, int> map{{80, 6}, {5, 2}, {255, 7}};
    struct Row
    {
        const char *name;
        QString in;
        QString out;
    };
    const std::vector<Row> rows = {
        {"quoted colour", "<font color=\"#000080\">#5</font>", "<font color=\"#000080\">#2</font>"},
        {"unquoted colour", "<font color=#000080>Q #80</font>", "<font color=#000080>Q #6</font>"},
        {"style attribute", "<span style='color:#255'>x</span> #255",
         "<span style='color:#255'>x</span> #7"},
        {"closing tag then reference", "</b>#80", "</b>#6"},
        {"comparison is no tag", "#5<3 and #80>1", "#2<3 and #6>1"},
        {"text between two tags", "<b>#80</b><i>#5</i>", "<b>#6</b><i>#2</i>"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        // The true argument selects the HTML reading, in which a "#n" between "<" and ">" is part
        // of a tag. A "<" in a comparison such as "#5<3" does not open a tag.
        EXPECT_EQ(TQuestionnaire::RewriteRefs(r.in, map, true), r.out);
    }
    // Conditions and lists are no HTML: the plain form still renumbers inside brackets.
    EXPECT_EQ(TQuestionnaire::RewriteRefs(QStringLiteral("<font color=#80>"), map),
              QStringLiteral("<font color=#6>"));
}

TEST(RewriteRefs, TextsWithoutHeldNumbersStayAsWritten)
{
    // Random texts of the characters that matter: nothing held, nothing changes.
    const QString alphabet = QStringLiteral("#&;*_0123456789aE @$\r\n\u00e9");
    quint32 seed = 12345;
    // A fixed seed makes the linear congruential sequence the same on every run, and the shift
    // keeps the higher bits of each step.
    auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
    const QHash<int, int> none;
    // far holds a single entry, so this also checks that a map which is not empty but matches
    // nothing changes nothing.
    const QHash<int, int> far{{123456, 1}};
    for (int i = 0; i < 2000; ++i) {
        QString text;
        const int len = int(next() % 24);
        for (int k = 0; k < len; ++k)
            text += alphabet.at(int(next() % alphabet.size()));
        // ASSERT stops at the first text that changes, which keeps a failure report to one text.
        ASSERT_EQ(TQuestionnaire::RewriteRefs(text, none), text);
        ASSERT_EQ(TQuestionnaire::RewriteRefs(text, far), text);
    }
}

class Renumbering : public ::testing::Test
{
protected:
    // The questionnaire takes ownership of the question, and the returned pointer stays usable for
    // as long as qnnr keeps it.
    TQuestion *add(int kind, int number)
    {
        auto q = CreateQuestion(kind);
        q->Qnumber = number;
        TQuestion *p = q.get();
        qnnr.AddQuestion(std::move(q));
        return p;
    }
    // The frame holds one code so that it has content. The returned pointer is the one the
    // questionnaire's frame list gives back for that id, which the tests later compare with
    // question lookups.
    TCodeFrame *frame(int id, const QString &text)
    {
        auto f = std::make_unique<TCodeFrame>(id);
        f->AddCode(1, text);
        qframes::Add(*qnnr.CodeFrames, std::move(f));
        return qframes::Find(*qnnr.CodeFrames, id);
    }
    // Lists each question's number in the order the questionnaire holds them, to compare with the
    // expected positions.
    QList<int> numbers() const
    {
        QList<int> out;
        for (int i = 0; i < qnnr.Count(); ++i)
            out << qnnr.Items(i)->Qnumber;
        return out;
    }
    TQuestionnaire qnnr;
};

TEST_F(Renumbering, TextsAndListsFollow)
{
    // Questions 1, 5 and 9 become 1, 2 and 3. References in the name, text, AskIf option, ValidB,
    // ValidC, Validations and ETCS follow, "#7" stays dangling, and PTitle keeps "#5".
    add(2, 1);
    TQuestion *q5 = add(2, 5);
    TQuestion *q9 = add(4, 9);
    q9->SetQName("N#5");
    q9->SetQText("See #5\r\nand #7");
    q9->SetStrOption(opAskIf, "#5=1");
    q9->ValidB.setText("#5");
    q9->ValidC.setText("#9");
    q9->Validations.setText("#5>#@1\\Must exceed #5");
    q9->ETCS.setText("x=#9");
    q9->PTitle = "#5";
    q5->SetStrOption(opTitle, "color #1E90FF");
    qnnr.Renumber();
    EXPECT_EQ(numbers(), QList<int>({1, 2, 3}));
    EXPECT_EQ(q9->QName, "N#2");
    EXPECT_EQ(q9->GetQText(), "See #2\r\nand #7");
    EXPECT_EQ(q9->GetStrOption(opAskIf), "#2=1");
    EXPECT_EQ(q9->ValidB.text(), "#2");
    EXPECT_EQ(q9->ValidC.text(), "#3");
    EXPECT_EQ(q9->Validations.text(), "#2>#@1\\Must exceed #2");
    EXPECT_EQ(q9->ETCS.text(), "x=#3");
    EXPECT_EQ(q9->PTitle, "#5");
    EXPECT_EQ(q5->GetStrOption(opTitle), "color #1E90FF");
}

TEST_F(Renumbering, EvenASingleQuestionTakesItsPosition)
{
    TQuestion *q = add(2, 7);
    q->SetQText("#7");
    qnnr.Renumber();
    EXPECT_EQ(q->Qnumber, 1);
    EXPECT_EQ(q->GetQText(), "#1");
}

// 0 is not in the old-to-new map, so "#0" and the black colour stay. The question numbered 5 sits
// at position 2, and "#5" becomes "#2".
TEST_F(Renumbering, NumberZeroIsNoQuestion)
{
    // An unnumbered question still gets its position, but "#0" and black stay as written.
    TQuestion *q = add(2, 0);
    q->SetQText("#0 <font color=#000000>");
    add(2, 5)->SetQText("#5");
    qnnr.Renumber();
    EXPECT_EQ(q->Qnumber, 1);
    EXPECT_EQ(q->GetQText(), "#0 <font color=#000000>");
    EXPECT_EQ(qnnr.Items(1)->GetQText(), "#2");
}

// The two questions numbered 8 take positions 2 and 3, and a "#8" reference goes to 2, the
// position of the first holder.
TEST_F(Renumbering, DuplicatesGetTheirOwnPositionsAndReferencesTheFirstHolder)
{
    add(2, 4);
    TQuestion *a = add(2, 8);
    TQuestion *b = add(2, 8);
    TQuestion *c = add(1, 2);
    c->SetQText("#8");
    qnnr.Renumber();
    EXPECT_EQ(numbers(), QList<int>({1, 2, 3, 4}));
    EXPECT_EQ(c->GetQText(), "#2");
    EXPECT_EQ(a->Qnumber, 2);
    EXPECT_EQ(b->Qnumber, 3);
}

// Question 5 has frames 5 and -5, which move to 2 and -2 with it. Frame 100003 keeps its id
// because no question owns it. SyncC 5 follows to 2, so question 9 still reaches frame a5. The
// expected id list is in ascending order.
TEST_F(Renumbering, FramesAndSyncIdsFollow)
{
    add(2, 1);
    TQuestion *q5 = add(16, 5); // own answer frame 5 and battery -5
    TQuestion *q9 = add(2, 9);
    q9->SyncC = 5; // shares question 5's answers
    TQuestion *q12 = add(4, 12);
    q12->SyncB = 100003; // a free-standing frame
    TCodeFrame *a5 = frame(5, "A");
    TCodeFrame *b5 = frame(-5, "B");
    TCodeFrame *free = frame(100003, "F");
    qnnr.Renumber();
    EXPECT_EQ(qframes::Id(*a5), 2);
    EXPECT_EQ(qframes::Id(*b5), -2);
    EXPECT_EQ(qframes::Id(*free), 100003);
    EXPECT_EQ(qframes::Find(*qnnr.CodeFrames, 2), a5);
    EXPECT_EQ(qframes::Find(*qnnr.CodeFrames, -2), b5);
    EXPECT_EQ(qframes::Ids(*qnnr.CodeFrames), std::vector<int>({-2, 2, 100003}));
    EXPECT_EQ(q5->CodeFrame(), a5);
    EXPECT_EQ(q5->BatteryFrame(), b5);
    EXPECT_EQ(q9->GetSyncC(), 2);
    EXPECT_EQ(q9->CodeFrame(), a5);
    EXPECT_EQ(q12->BatteryFrame(), free);
}

// Question 7 becomes 3, so its frame takes id 3 and the orphan frame 3 moves to 100011, past the
// existing 100010. SyncC moves with the orphan frame. No question becomes 6, so frame 6 keeps its
// id.
TEST_F(Renumbering, OrphanFramesKeepTheirIdsUnlessAQuestionTakesThem)
{
    // Question 3 was deleted; its frame stays as 3 until a question becomes number 3.
    add(2, 1);
    add(2, 2);
    TQuestion *q7 = add(2, 7);   // becomes 3
    TQuestion *user = add(2, 8); // becomes 4, shares the orphan frame 3
    user->SyncC = 3;
    add(2, 9); // becomes 5
    TCodeFrame *orphan = frame(3, "orphan");
    TCodeFrame *orphan6 = frame(6, "kept");
    TCodeFrame *own7 = frame(7, "own");
    frame(100010, "free");
    qnnr.Renumber();
    EXPECT_EQ(qframes::Id(*own7), 3);
    EXPECT_EQ(q7->CodeFrame(), own7);
    EXPECT_EQ(qframes::Id(*orphan6), 6);
    EXPECT_EQ(qframes::Id(*orphan), 100011);
    EXPECT_EQ(user->CodeFrame(), orphan);
    EXPECT_EQ(user->SyncC, 100011);
    const std::vector<int> ids = qframes::Ids(*qnnr.CodeFrames);
    EXPECT_EQ(ids, std::vector<int>({3, 6, 100010, 100011}));
}

// With 100001 and 2147483647 both in use, the orphan frame 1 lands on 100002.
TEST_F(Renumbering, AnOrphanFrameMovedBesideTheLargestIdTakesAFreeId)
{
    // A merged file left a frame under the largest id there is: the orphan frame 1 that the
    // question now numbered 1 pushes out goes to the first free id, not past the end.
    add(2, 4); // becomes 1
    TCodeFrame *own4 = frame(4, "own");
    TCodeFrame *orphan = frame(1, "orphan");
    frame(100001, "free");
    frame(2147483647, "last");
    qnnr.Renumber();
    EXPECT_EQ(qframes::Id(*own4), 1);
    EXPECT_EQ(qframes::Id(*orphan), 100002);
    const std::vector<int> ids = qframes::Ids(*qnnr.CodeFrames);
    EXPECT_EQ(ids, std::vector<int>({1, 100001, 100002, 2147483647}));
}

TEST(RenumberFrames, AQuestionWithoutFramesNeverTakesADeletedQuestionsFrame)
{
    // Two questions, codes on the first only; the first is deleted; the second becomes 1.
    struct Row
    {
        const char *name;
        int kind;
        int sign;          // 1: answer frame, -1: battery frame
        bool secondHasOwn; // the second question has its own frame too
    };
    const std::vector<Row> rows = {
        {"answer frame, leftover", qkChoice, 1, false},
        {"answer frame, both have frames", qkChoice, 1, true},
        {"battery frame, leftover", qkHorizontalGrid, -1, false},
        {"battery frame, both have frames", qkHorizontalGrid, -1, true},
    };
    // Extract(0) removes the first question, so the second is renumbered to 1. Its frame lookup
    // must give its own frame, moved from ±2 to ±1, or null. The deleted question's frame must
    // move to an id of magnitude at least 100001, and id ±1 must then find only the kept
    // question's frame.
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        TQuestionnaire q;
        const auto frame = [&q](int id, const char *text) {
            auto f = std::make_unique<TCodeFrame>(id);
            f->AddCode(1, QString::fromUtf8(text));
            qframes::Add(*q.CodeFrames, std::move(f));
            return qframes::Find(*q.CodeFrames, id);
        };
        auto first = CreateQuestion(r.kind);
        first->Qnumber = 1;
        auto second = CreateQuestion(r.kind);
        second->Qnumber = 2;
        TQuestion *kept = second.get();
        q.AddQuestion(std::move(first));
        q.AddQuestion(std::move(second));
        TCodeFrame *deleted = frame(r.sign * 1, "deleted question's code");
        TCodeFrame *own = r.secondHasOwn ? frame(r.sign * 2, "own code") : nullptr;
        q.Extract(0);
        q.Renumber();
        EXPECT_EQ(kept->Qnumber, 1);
        TCodeFrame *shown = r.sign > 0 ? kept->CodeFrame() : kept->BatteryFrame();
        EXPECT_EQ(shown, own);
        EXPECT_GE(std::abs(qframes::Id(*deleted)), 100001);
        if (own) {
            EXPECT_EQ(qframes::Id(*own), r.sign);
        }
        EXPECT_EQ(qframes::Find(*q.CodeFrames, r.sign), own);
    }
}

// The questions numbered 2, 3 and 4 fill positions 1 to 3, so 10, 11 and 12 become 4, 5 and 6. The
// start's FSize follows the end (12 to 6), and the end's FSize follows the start (10 to 4). The
// end's Flags stay 22, and question 20's FSize of 12 is not treated as a number.
TEST_F(Renumbering, BlockLinksAndTreeLinksFollow)
{
    add(1, 2);
    add(1, 3);
    add(1, 4);
    TQuestion *start = add(22, 10);
    TQuestion *inner = add(2, 11);
    TQuestion *end = add(30, 12);
    start->FSize = 12;
    start->First_Child = 11;
    start->Next_Sibling = 12;
    inner->Parent = 10;
    end->FSize = 10;
    end->Flags = 22;
    TQuestion *other = add(2, 20);
    other->FSize = 12; // not a block: FSize is no number here
    qnnr.Renumber();
    EXPECT_EQ(start->Qnumber, 4);
    EXPECT_EQ(start->FSize, 6);
    EXPECT_EQ(end->FSize, 4);
    EXPECT_EQ(end->Flags, 22);
    EXPECT_EQ(start->First_Child, 5);
    EXPECT_EQ(start->Next_Sibling, 6);
    EXPECT_EQ(inner->Parent, 4);
    EXPECT_EQ(other->FSize, 12);
}

} // namespace
