// The main window's preview: the HTML built for a question, a page block and a page block
// that shares a battery, shown as text and handed to the browser frame.
#include "fqedit_5.h"

#include "MVConstants.h"
#include "codeframe_5.h"
#include "mvframe.h"
#include "rWVBrowser.h"
#include "uquestion_5.h"
#include "uquestion_5_kindcodes.h"
#include "wbtestsupport.h"

#include <QPlainTextEdit>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>

namespace {

// Holds what the stub list frame reports as the current question and its children. It is reached
// through gTree, which the fixture sets in SetUp and clears in TearDown.
struct TTreeState
{
    TQuestion *current = nullptr;
    QList<TQuestion *> children;
};
TTreeState *gTree = nullptr;

// List frame stub for TfQEdit: saving and PID changes always succeed, and the current question and
// children come from gTree. gTree must therefore point at live state whenever the window asks.
class TTreeQList : public TQuestionListFrame
{
public:
    using TQuestionListFrame::TQuestionListFrame;
    bool SetPID(const QString &) override { return true; }
    void SetDescription(const QString &) override {}
    bool Save() override { return true; }
    TQuestion *CurrentQuestion() const override { return gTree->current; }
    QList<TQuestion *> CurrentChildQuestions() const override { return gTree->children; }
};

// The fixed wrapper the window puts around every preview; the expected Content values below are
// built as kHead + body + kTail.
const QString kHead = QStringLiteral("<html><head><meta charset=utf-8></head>"
                                     "<body style=\"font-family:'Myanmar Text';max-width=500\">");
const QString kTail = QStringLiteral("</body></html>");

// Each test gets a new window whose question-list frame is the tree stub, plus owned questions
// that tests hand to the tree as raw pointers.
struct PreviewFixture : ::testing::Test
{
    TRecordingPrompts prompts;
    TTreeState tree;
    std::unique_ptr<TfQEdit> w;
    std::vector<std::unique_ptr<TQuestion>> questions;

    void SetUp() override
    {
        // Set before the window is built, because the window's list frame reads gTree.
        gTree = &tree;
        w = std::make_unique<TfQEdit>(nullptr, TFrameFactories{.QuestionList = [](QWidget *parent) {
                                          return std::make_unique<TTreeQList>(parent);
                                      }});
    }
    void TearDown() override
    {
        // The window is destroyed first, while gTree still points at the fixture's state, and only
        // then is the pointer cleared.
        w.reset();
        gTree = nullptr;
    }
    // Creates a question owned by the fixture and named "Q" plus its number, e.g. 12 gives "Q12".
    TQuestion *make(int kind, int number, const QString &title, const QString &text)
    {
        questions.push_back(CreateQuestion(kind));
        TQuestion *q = questions.back().get();
        q->PreviewMode = true;
        q->SetQnumber(number);
        q->SetQName(QStringLiteral("Q%1").arg(number));
        q->SetStrOption(opTitle, title);
        q->SetQText(text);
        return q;
    }
    // A page block with a choice and a numeric question, closed by its block end.
    TQuestion *pageBlock(bool shareBattery, int batteryCodes)
    {
        // The block is numbered 10 and its children 11 to 13. The battery frame gets codes 1 to
        // batteryCodes, e.g. 3 gives Brand 1, Brand 2 and Brand 3.
        TQuestion *block = make(qkPageBlock, 10, QStringLiteral("Page"), QStringLiteral("Rate"));
        block->SetFlag(qfShareBattery, shareBattery);
        block->OwnBatteryFrame = std::make_unique<TCodeFrame>(-10);
        for (int c = 1; c <= batteryCodes; ++c)
            block->OwnBatteryFrame->AddCode(c, QStringLiteral("Brand %1").arg(c));
        TQuestion *a = make(qkChoice, 11, QStringLiteral("Liking"), QStringLiteral("Like it?"));
        TQuestion *b = make(qkInteger, 12, QStringLiteral("Price"), QStringLiteral("Pay?"));
        TQuestion *end = make(qkBlockEnd, 13, QString(), QString());
        // The tree reports the block as current, with the choice, the numeric question and the
        // block end as its children.
        tree.current = block;
        tree.children = {a, b, end};
        return block;
    }
    // The preview HTML of a question with its ShareBattery bit set as given; the bit is
    // put back afterwards.
    static QString previewWith(TQuestion *q, bool share)
    {
        // Saves the flag first and writes it back after rendering, so building the expected HTML
        // leaves the question as it was.
        const bool was = q->GetFlag(qfShareBattery);
        q->SetFlag(qfShareBattery, share);
        const QString html = q->GetPreviewHTML();
        q->SetFlag(qfShareBattery, was);
        return html;
    }
    QString memo() const { return w->Memo1->toPlainText(); }
    // The memo holds the HTML with CRLF line ends turned into LF, so expected memo text goes
    // through this conversion.
    static QString asMemo(QString html) { return html.replace(QStringLiteral("\r\n"), "\n"); }
};

} // namespace

TEST_F(PreviewFixture, WithoutAQuestionTheMemoAndTheBrowserAreEmptied)
{
    w->Memo1->setPlainText(QStringLiteral("old"));
    w->frWVBrowser1->Content = QStringLiteral("old");
    // The tree has no current question, so the build must clear both the memo and the browser
    // content, not keep the old text.
    w->BuildPreviewHtml();
    EXPECT_EQ(memo(), QString());
    EXPECT_EQ(w->frWVBrowser1->Content, QString());
}

TEST_F(PreviewFixture, APlainQuestionIsItsPreviewInTheFixedPage)
{
    TQuestion *q = make(qkChoice, 3, QStringLiteral("T"), QStringLiteral("Which one?"));
    q->OwnCodeFrame = std::make_unique<TCodeFrame>(3);
    q->OwnCodeFrame->AddCode(1, QStringLiteral("Yes"));
    tree.current = q;
    w->BuildPreviewHtml();
    // A plain question's page is just its own preview inside the wrapper, and the memo shows the
    // same page with LF line ends.
    const QString expected = kHead + q->GetPreviewHTML() + kTail;
    EXPECT_TRUE(q->GetPreviewHTML().contains(QStringLiteral("Which one?")));
    EXPECT_EQ(w->frWVBrowser1->Content, expected);
    EXPECT_EQ(memo(), asMemo(expected));
}

TEST_F(PreviewFixture, ASharedBatteryPageIsOneHeaderRowAndOneRowPerBatteryCode)
{
    struct Row
    {
        const char *name;
        int codes;
        int dataRows;
    };
    // With no battery codes the table still gets one data row: 3 codes give 3 rows, 0 codes give
    // 1.
    for (const Row &row : {Row{"three codes", 3, 3}, Row{"no codes", 0, 1}}) {
        SCOPED_TRACE(row.name);
        // Frees the previous row's questions; pageBlock then points the tree at new ones.
        questions.clear();
        TQuestion *block = pageBlock(true, row.codes);
        TQuestion *a = tree.children[0], *b = tree.children[1];
        // Left unset so the test shows that the preview sets the flag only while rendering the
        // shared rows.
        a->SetFlag(qfShareBattery, false);
        w->BuildPreviewHtml();

        // One column per child, captioned with its title; the block end gets no column.
        const QString header = "<tr><th>Liking</th><th>Price</th></tr>";
        // Each data row holds every child's preview rendered with ShareBattery set, so all data
        // rows are identical.
        const QString data =
            "<tr><td>" + previewWith(a, true) + "</td><td>" + previewWith(b, true) + "</td></tr>";
        QString expected = kHead + block->GetPreviewHTML() + "<table>" + header;
        for (int i = 0; i < row.dataRows; ++i)
            expected += data;
        expected += "</table>" + kTail;
        EXPECT_EQ(w->frWVBrowser1->Content, expected);
        // Counted as whole rows: the children's own previews may hold tables of their own.
        EXPECT_EQ(w->frWVBrowser1->Content.count(header), 1);
        EXPECT_EQ(w->frWVBrowser1->Content.count(data), row.dataRows);
        // The bits the preview set are not saved with the questions.
        EXPECT_FALSE(a->GetFlag(qfShareBattery));
        EXPECT_FALSE(b->GetFlag(qfShareBattery));
    }
}

// Without sharing, the page shows the block's preview followed by each child rendered with
// ShareBattery off, the block end included, and no table.
TEST_F(PreviewFixture, APlainPageShowsEveryChildWithoutSharingAndLeavesTheirBits)
{
    TQuestion *block = pageBlock(false, 2);
    TQuestion *a = tree.children[0], *b = tree.children[1], *end = tree.children[2];
    // The flag is saved as set; the page renders a with it cleared, and the check below shows it
    // set again afterwards.
    a->SetFlag(qfShareBattery, true); // as saved: the preview must not change it
    w->BuildPreviewHtml();
    const QString expected = kHead + block->GetPreviewHTML() + previewWith(a, false)
                             + previewWith(b, false) + previewWith(end, false) + kTail;
    EXPECT_EQ(w->frWVBrowser1->Content, expected);
    EXPECT_TRUE(a->GetFlag(qfShareBattery));
    EXPECT_FALSE(b->GetFlag(qfShareBattery));
}

TEST_F(PreviewFixture, ThePreviewPageHasItsTabsAndRebuildsWhenShown)
{
    // The preview page holds two tabs, and the browser tab is the one shown first.
    EXPECT_EQ(w->pcPreview->count(), 2);
    EXPECT_EQ(w->pcPreview->tabText(0), "WebView Browser");
    EXPECT_EQ(w->pcPreview->tabText(1), "Preview HTML ");
    EXPECT_EQ(w->pcPreview->currentWidget(), w->tsWVBrowser);
    EXPECT_TRUE(w->frWVBrowser1->Panel1->isHidden());

    TQuestion *q = make(qkShortText, 4, QStringLiteral("T"), QStringLiteral("Your name"));
    tree.current = q;
    // Switching to the preview tab rebuilds the page from the tree's current question.
    w->pcEditQuestion->setCurrentWidget(w->tsPreview);
    // The loader was never started here: the frame says so and keeps the page for later.
    EXPECT_EQ(prompts.messages(), QStringList{"initialization failed"});
    EXPECT_EQ(w->frWVBrowser1->Content, kHead + q->GetPreviewHTML() + kTail);
    // With the loader never started there is no browser, yet Content keeps the page.
    EXPECT_EQ(w->frWVBrowser1->Browser(), nullptr);
}

// SetCQ previews the question it is given, even while the tree reports no current question.
TEST_F(PreviewFixture, TheCQNotificationShowsTheQuestionItNames)
{
    w->pcEditQuestion->setCurrentWidget(w->tsPreview);
    // A click has made the node current but the tree's selection does not show it yet.
    TQuestion *q = make(qkShortText, 4, QStringLiteral("T"), QStringLiteral("Your name"));
    tree.current = nullptr;
    w->SetCQ(q);
    EXPECT_EQ(w->frWVBrowser1->Content, kHead + q->GetPreviewHTML() + kTail);
    EXPECT_EQ(memo(), asMemo(kHead + q->GetPreviewHTML() + kTail));
}

namespace {

// A question whose writer fails: for want of memory, or with a message of its own.
class TFailingQuestion : public TQuestion
{
public:
    // Called by GetPreviewHTML. The empty return is reached only when the callback does not throw.
    std::function<void()> fail;
    QString GetPreviewHTML() override
    {
        fail();
        return {};
    }
};

} // namespace

// A preview writer that throws must be caught and shown as an error paragraph, both alone and as a
// child of a page.
TEST_F(PreviewFixture, AWriterThatFailsShowsItsFailureInThePreview)
{
    struct Row
    {
        const char *name;
        std::function<void()> fail;
        QString shown;
    };
    // Each row expects the text shown for its exception; the runtime_error message is
    // HTML-escaped, so its markup shows as text.
    const std::vector<Row> rows = {
        {"no memory", [] { throw std::bad_alloc(); }, "std::bad_alloc"},
        {"a message, shown as text", [] { throw std::runtime_error("<b>broken</b>"); },
         "&lt;b&gt;broken&lt;/b&gt;"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        TFailingQuestion failing;
        failing.SetQnumber(7);
        failing.fail = r.fail;
        tree.current = &failing;
        // BuildPreviewHtml must catch the exception itself; the error paragraph names question #7.
        ASSERT_NO_THROW(w->BuildPreviewHtml());
        EXPECT_EQ(w->frWVBrowser1->Content,
                  kHead + "<p class=\"error\">The preview of #7 could not be written: " + r.shown
                      + "</p>" + kTail);

        // A child of a page fails alone: the others are shown.
        questions.clear();
        TQuestion *block = pageBlock(false, 1);
        // The failing question is placed between the choice and the numeric question, so the text
        // after it, "Pay?", shows the build went on.
        tree.children.insert(1, &failing);
        ASSERT_NO_THROW(w->BuildPreviewHtml());
        EXPECT_TRUE(w->frWVBrowser1->Content.contains("could not be written: " + r.shown));
        EXPECT_TRUE(w->frWVBrowser1->Content.contains(block->GetPreviewHTML()));
        EXPECT_TRUE(w->frWVBrowser1->Content.contains("Pay?"));
        // The tree is emptied before the loop's local question is destroyed, so it never holds a
        // pointer to a destroyed question.
        tree.current = nullptr;
        tree.children.clear();
    }
}
