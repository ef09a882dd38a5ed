// The question header: controls bound to the question's named properties, the commit
// keys and the commit when another application takes the focus.
#include "rqhead_3.h"

#include "mvbinding.h"
#include "testsupport.h"
#include "uquestion_5_kinds.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <gtest/gtest.h>

#include <vector>

namespace {

// A kind-2 question, numbered 12, with a name, option 8 (shown in the title field), option 9
// (shown in the ask-if field) and a two-line text in CRLF form.
std::unique_ptr<TQuestion> sample()
{
    auto q = CreateQuestion(2);
    q->SetQnumber(12);
    q->SetQName(QStringLiteral("Q12"));
    q->SetStrOption(8, QStringLiteral("Age"));
    q->SetStrOption(9, QStringLiteral("#3=1"));
    q->SetQText(QStringLiteral("How old\r\nare you?"));
    return q;
}

} // namespace

TEST(QHeadFrame, ControlsShowTheQuestionAndNothingWithout)
{
    TfrQHead head;
    auto q = sample();
    head.setCQ(q.get());
    // The number is shown as text in a label, which takes no typing.
    EXPECT_EQ(head.tilQno->text(), QStringLiteral("12"));
    EXPECT_EQ(head.tiedQName->text(), QStringLiteral("Q12"));
    EXPECT_EQ(head.tiedQTitle->text(), QStringLiteral("Age"));
    EXPECT_EQ(head.tiedAskIf->text(), QStringLiteral("#3=1"));
    // The CRLF of the stored text is shown as a single line feed. Commits write it back with CRLF,
    // as the test at 518 shows.
    EXPECT_EQ(head.timmQText->toPlainText(), QStringLiteral("How old\nare you?"));

    // A null question empties every control.
    head.setCQ(nullptr);
    for (QLineEdit *e : {head.tiedQName, head.tiedQTitle, head.tiedAskIf})
        EXPECT_TRUE(e->text().isEmpty());
    EXPECT_TRUE(head.timmQText->toPlainText().isEmpty());
    EXPECT_TRUE(head.tilQno->text().isEmpty());
    // Commit keys without a question write nothing and do not fail.
    QTest::keyClicks(head.tiedQName, QStringLiteral("X"));
    QTest::keyClick(head.tiedQName, Qt::Key_F3);
    EXPECT_TRUE(head.SaveToQuestion());
}

// Every modifier combination with F3 commits. S commits only with Control alone. F4 never commits.
TEST(QHeadFrame, CommitKeys)
{
    struct Row
    {
        const char *name;
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        bool commits;
    };
    const std::vector<Row> rows = {
        {"F3", Qt::Key_F3, Qt::NoModifier, true},
        {"Shift+F3", Qt::Key_F3, Qt::ShiftModifier, true},
        {"Ctrl+Alt+F3", Qt::Key_F3, Qt::ControlModifier | Qt::AltModifier, true},
        {"Ctrl+S", Qt::Key_S, Qt::ControlModifier, true},
        {"Ctrl+Shift+S", Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier, false},
        {"Ctrl+Alt+S", Qt::Key_S, Qt::ControlModifier | Qt::AltModifier, false},
        {"F4", Qt::Key_F4, Qt::NoModifier, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Each row gets a fresh header and question, so a commit in one row cannot change what the
        // next row expects.
        TfrQHead head;
        auto q = sample();
        head.setCQ(q.get());
        head.timmQText->setPlainText(QStringLiteral("Typed"));
        // The key goes to the text memo, and then separately to the ask-if line edit. Each control
        // must honour the same keys.
        QTest::keyClick(head.timmQText, row.key, row.mods);
        EXPECT_EQ(q->GetQText(),
                  row.commits ? QStringLiteral("Typed") : QStringLiteral("How old\r\nare you?"));
        head.tiedAskIf->setText(QStringLiteral("#4=2"));
        QTest::keyClick(head.tiedAskIf, row.key, row.mods);
        EXPECT_EQ(q->GetStrOption(9),
                  row.commits ? QStringLiteral("#4=2") : QStringLiteral("#3=1"));
    }
}

TEST(QHeadFrame, EditsReachTheQuestionThroughItsWriters)
{
    TfrQHead head;
    auto q = sample();
    head.setCQ(q.get());
    // Switching to another application stores what was typed so far.
    head.timmQText->moveCursor(QTextCursor::End);
    QTest::keyClicks(head.timmQText, QStringLiteral(" Really?"));
    // AppPropsDeactivate runs the same commit as the commit keys, so typing is kept when focus
    // leaves the application.
    head.AppPropsDeactivate();
    EXPECT_EQ(q->GetQText(), QStringLiteral("How old\r\nare you? Really?"));

    // The name's writer cuts it to 20 characters; the control shows what was stored.
    head.tiedQName->selectAll();
    // Twenty-five letters are typed over the selected name. The writer stores only the first 20.
    QTest::keyClicks(head.tiedQName, QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXY"));
    QTest::keyClicks(head.tiedQTitle, QStringLiteral(" group"));
    EXPECT_TRUE(head.SaveToQuestion());
    EXPECT_EQ(q->QName, QStringLiteral("ABCDEFGHIJKLMNOPQRST"));
    EXPECT_EQ(q->GetStrOption(8), QStringLiteral("Age group"));
    // Reloading shows the stored, shortened value, not what was typed.
    head.LoadFromQuestion();
    EXPECT_EQ(head.tiedQName->text(), QStringLiteral("ABCDEFGHIJKLMNOPQRST"));

    // A question only looked at gets no option lines added.
    auto plain = CreateQuestion(1);
    head.setCQ(plain.get());
    head.SaveToQuestion();
    EXPECT_TRUE(plain->Options.isEmpty());
}

TEST(QHeadFrame, TypingInProgressStaysWithItsQuestionWhenAnotherIsShown)
{
    TfrQHead head;
    auto first = sample();
    auto second = CreateQuestion(4);
    second->SetQText(QStringLiteral("Second"));
    head.setCQ(first.get());
    head.timmQText->moveCursor(QTextCursor::End);
    QTest::keyClicks(head.timmQText, QStringLiteral(" Really?"));
    // end(false) puts the cursor after "Age" without selecting, so the typing appends.
    head.tiedQTitle->end(false);
    QTest::keyClicks(head.tiedQTitle, QStringLiteral(" group"));

    // setCQ commits the uncommitted edits into the first question before loading the second.
    head.setCQ(second.get());
    EXPECT_EQ(first->GetQText(), QStringLiteral("How old\r\nare you? Really?"));
    EXPECT_EQ(first->GetStrOption(8), QStringLiteral("Age group"));
    EXPECT_EQ(second->GetQText(), QStringLiteral("Second"));
    EXPECT_EQ(head.timmQText->toPlainText(), QStringLiteral("Second"));
    EXPECT_TRUE(head.tiedQTitle->text().isEmpty());
    // Shown and left untouched, the second question gets nothing written on the way out.
    head.setCQ(nullptr);
    EXPECT_TRUE(second->Options.isEmpty());
}
