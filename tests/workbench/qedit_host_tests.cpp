// The question editor host: which editor frame a question gets, the commit verdict, the
// flags set on showing a question and the named properties its child frames bind.
#include "rqedit_3.h"
#include "rqhead_3.h"

#include "codeframe_5.h"
#include "uquestion_5_kinds.h"
#include "testsupport.h"
#include "wbtestsupport.h"

#include <QLineEdit>
#include <QPointer>
#include <gtest/gtest.h>

#include <vector>

namespace {

// A code grid whose commit verdict the test sets; it keeps what it was given.
class TFakeEditor : public TCodeGrid
{
    Q_OBJECT
public:
    using TCodeGrid::TCodeGrid;
    // allow is the verdict SaveToQuestion returns, and saves counts how often the host asked for
    // it.
    bool allow = true;
    int saves = 0;
    // tabChanges counts the calls to ShowFrameTab, which the host makes when it changes a
    // question's frame id.
    int tabChanges = 0;
    bool SaveToQuestion() override
    {
        ++saves;
        return allow;
    }
    void ShowFrameTab() override { ++tabChanges; }
    // Rows are numbered from 1. For two items, n=1 gives items[0], n=2 gives items[1], and 0 or 3
    // gives nullptr.
    TCodeItem *CodeItemAt(int n) override
    {
        return n >= 1 && n <= items.size() ? items[n - 1] : nullptr;
    }
    QList<TCodeItem *> items;
};

// An options panel that counts what the host tells it.
class TFakeOptions : public TOptionsPanel
{
    Q_OBJECT
public:
    using TOptionsPanel::TOptionsPanel;
    // batteryModes keeps every mode the host sent, in order, so a test can tell "sent false" from
    // "sent nothing".
    QList<bool> batteryModes;
    int syncUpdates = 0;
    TCodeItem *codeItem = nullptr;
    TQuestion *shown = nullptr;
    void setCQ(TQuestion *q) override { shown = q; }
    void SetBatteryMode(bool on) override { batteryModes << on; }
    void UpdateSync() override { ++syncUpdates; }
    void SetCodeItem(TCodeItem *item) override { codeItem = item; }
};

// The factories record which frame class the host asked for, and keep a pointer to the newest
// editor. The options panel is made once, when the host is constructed.
struct HostFixture : ::testing::Test
{
    QList<TEditorFrameClass> created;
    TFakeEditor *lastEditor = nullptr;
    TFakeOptions *options = nullptr;
    std::unique_ptr<TfrQEdit> host;

    void SetUp() override
    {
        TFrameFactories frames;
        frames.CodeGrid = [this](TPersistent &, QWidget *parent) {
            created << TEditorFrameClass::efGrids;
            auto editor = std::make_unique<TFakeEditor>(parent);
            lastEditor = editor.get();
            return editor;
        };
        frames.ControlsEditor = [this](QWidget *parent) {
            created << TEditorFrameClass::efControls;
            auto editor = std::make_unique<TFakeEditor>(parent);
            lastEditor = editor.get();
            return editor;
        };
        frames.OptionsPanel = [this](QWidget *parent) {
            auto panel = std::make_unique<TFakeOptions>(parent);
            options = panel.get();
            return panel;
        };
        host = std::make_unique<TfrQEdit>(nullptr, frames);
    }
};

} // namespace

TEST(QEditHost, EditorFrameByQuestionClass)
{
    using E = TEditorFrameClass;
    // Each pair is a question kind code and the editor frame the host must pick for it. Kinds 22,
    // 1 and 30 are the if block, text display and block end of the later test.
    const std::vector<std::pair<int, E>> rows = {
        {2, E::efGrids},  {3, E::efGrids},  {4, E::efGrids},     {7, E::efGrids},
        {5, E::efGrids},  {19, E::efGrids}, {9, E::efGrids},     {16, E::efGrids},
        {17, E::efGrids}, {18, E::efGrids}, {21, E::efControls}, {31, E::efControls},
        {22, E::efNone},  {23, E::efGrids}, {26, E::efGrids},    {1, E::efNone},
        {30, E::efNone},  {0, E::efNone},   {32, E::efNone},     {34, E::efNone},
    };
    for (const auto &[kind, expected] : rows) {
        SCOPED_TRACE(kind);
        const auto q = CreateQuestion(kind);
        EXPECT_EQ(TfrQEdit::EditorFrameClass(q.get()), expected);
    }
    // A null question gets no editor frame.
    EXPECT_EQ(TfrQEdit::EditorFrameClass(nullptr), E::efNone);
}

TEST_F(HostFixture, EditorFrameLivesFromOneQuestionToTheNext)
{
    ASSERT_NE(options, nullptr);
    auto choice = CreateQuestion(2);
    host->setCQ(choice.get());
    // The first question with a grid makes exactly one frame, and the header and the options panel
    // show the same question.
    ASSERT_EQ(created, QList<TEditorFrameClass>{TEditorFrameClass::efGrids});
    QPointer<TFakeEditor> first = lastEditor;
    EXPECT_EQ(first->Question(), choice.get());
    EXPECT_EQ(host->Header()->Question(), choice.get());
    EXPECT_EQ(options->shown, choice.get());

    // The editor's verdict is the host's.
    first->allow = false;
    // The host commits only when its editor frame does. A refusal from the frame is the host's
    // refusal.
    EXPECT_FALSE(host->SaveToQuestion());
    first->allow = true;
    EXPECT_TRUE(host->SaveToQuestion());

    // An if block, a text display and a block end get no editor frame: always committed.
    for (int kind : {22, 1, 30}) {
        SCOPED_TRACE(kind);
        auto q = CreateQuestion(kind);
        host->setCQ(q.get());
        EXPECT_EQ(host->EditorFrame(), nullptr);
        EXPECT_TRUE(host->SaveToQuestion());
        // Clearing between kinds makes each kind start from an empty host.
        host->setCQ(nullptr);
    }
    // The QPointer went null, so the grid frame was destroyed when a frameless question was shown.
    // The size still being 1 shows no new frame was made for those kinds.
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(created.size(), 1);

    // ClearQuestion empties both the header and the options panel.
    host->ClearQuestion();
    EXPECT_EQ(host->Header()->Question(), nullptr);
    EXPECT_EQ(options->shown, nullptr);
}

TEST_F(HostFixture, ShowingAQuestionSetsItsEditorFlags)
{
    auto grid17 = CreateQuestion(17);
    // Flag 8192 is off on a fresh kind-17 question and is set only by the host's showing it.
    ASSERT_FALSE(grid17->GetFlag(8192));
    host->setCQ(grid17.get());
    EXPECT_TRUE(grid17->GetFlag(8192));
    auto multi = CreateQuestion(3);
    host->setCQ(multi.get());
    // Showing kind 3 sets flag 128. Kind 2 gets neither 128 nor 8192.
    EXPECT_TRUE(multi->GetFlag(128));
    auto single = CreateQuestion(2);
    host->setCQ(single.get());
    EXPECT_FALSE(single->GetFlag(128));
    EXPECT_FALSE(single->GetFlag(8192));

    // A user-defined form edits its elements, and the options panel is told so.
    auto udf = CreateQuestion(19);
    host->setCQ(udf.get());
    // Kind 19 switches the host into battery editing, and the last mode the panel received is
    // true.
    EXPECT_TRUE(host->BatteryEditing);
    ASSERT_FALSE(options->batteryModes.isEmpty());
    EXPECT_TRUE(options->batteryModes.last());
    // The next question sets the mode again from itself.
    host->setCQ(single.get());
    EXPECT_FALSE(host->BatteryEditing);
    EXPECT_FALSE(options->batteryModes.last());
}

TEST_F(HostFixture, PropertiesWithoutAQuestionShowAndWriteNothing)
{
    // With no question, the getters give 0 or an empty string.
    EXPECT_EQ(host->property(QStringLiteral("CFID")).toInt(), 0);
    EXPECT_EQ(host->property(QStringLiteral("ValValText")).toString(), QString());
    EXPECT_EQ(host->property(QStringLiteral("ETCS")).toString(), QString());
    // The setters still report success, but the reads that follow show nothing was stored.
    EXPECT_TRUE(host->setProperty(QStringLiteral("CFID"), 7));
    EXPECT_TRUE(host->setProperty(QStringLiteral("ValValText"), QStringLiteral("1;2")));
    EXPECT_EQ(host->property(QStringLiteral("CFID")).toInt(), 0);
    EXPECT_EQ(host->property(QStringLiteral("ValValText")).toString(), QString());
    // UseOwnFrame with no question must simply return.
    host->UseOwnFrame();
}

TEST_F(HostFixture, FrameIdsAndListsFollowTheBatteryMode)
{
    auto q = CreateQuestion(2);
    q->SetQnumber(5);
    host->setCQ(q.get());
    // Showing the question sends its mode to the panel exactly once. The list is then cleared so
    // later checks see only new calls.
    EXPECT_EQ(options->batteryModes, QList<bool>{false}) << "the panel gets the question's mode";
    options->batteryModes.clear();
    const int syncsBefore = options->syncUpdates;
    // Reading CFID gives the frame the question currently uses. Here that is its own, equal to its
    // number 5, and the read also asks the panel to update its sync display.
    EXPECT_EQ(host->property(QStringLiteral("CFID")).toInt(), 5); // its own answer frame
    EXPECT_GT(options->syncUpdates, syncsBefore);

    // With battery editing off, a CFID write goes to SyncC, and the editor frame is told once to
    // show the new frame's tab.
    EXPECT_TRUE(host->setProperty(QStringLiteral("CFID"), 100003));
    EXPECT_EQ(q->SyncC, 100003);
    EXPECT_EQ(lastEditor->tabChanges, 1);
    EXPECT_TRUE(host->setProperty(QStringLiteral("ValValText"), QStringLiteral("1..3;7")));
    // "1..3;7" parses into two entries, the range 1..3 and the single 7.
    EXPECT_EQ(q->ValidC.count(), 2);

    // The same value again does not disturb the options panel.
    EXPECT_TRUE(host->setProperty(QStringLiteral("BatteryEditing"), false));
    EXPECT_TRUE(options->batteryModes.isEmpty());
    EXPECT_TRUE(host->setProperty(QStringLiteral("BatteryEditing"), true));
    EXPECT_EQ(options->batteryModes, QList<bool>{true});

    // In battery mode the same properties write the B side: CFID goes to SyncB and ValValText to
    // ValidB. SyncC keeps 100003.
    EXPECT_TRUE(host->setProperty(QStringLiteral("CFID"), -9));
    EXPECT_EQ(q->SyncB, -9);
    EXPECT_EQ(q->SyncC, 100003);
    EXPECT_TRUE(host->setProperty(QStringLiteral("ValValText"), QStringLiteral("4")));
    EXPECT_EQ(q->ValidB.text(), QStringLiteral("4"));
    EXPECT_EQ(host->property(QStringLiteral("ValValText")).toString(), QStringLiteral("4"));

    // Back to its own frames, one side at a time.
    host->UseOwnFrame();
    EXPECT_EQ(q->SyncB, -5);
    host->setProperty(QStringLiteral("BatteryEditing"), false);
    host->UseOwnFrame();
    EXPECT_EQ(q->SyncC, 5);

    // ETCS splits on CRLF into two entries and reads back joined with CRLF.
    EXPECT_TRUE(host->setProperty(QStringLiteral("ETCS"), QStringLiteral("a=1\r\nb=2")));
    EXPECT_EQ(q->ETCS.count(), 2);
    EXPECT_EQ(host->property(QStringLiteral("ETCS")).toString(), QStringLiteral("a=1\r\nb=2"));
}

// The host hands the panel the item at the 1-based row via CodeItemAt.
TEST_F(HostFixture, SelectedRowHandsTheCodesOptionItem)
{
    auto q = CreateQuestion(2);
    host->setCQ(q.get());
    TCodeItem a, b;
    lastEditor->items = {&a, &b};
    host->setProperty(QStringLiteral("SelectedRow"), 2);
    EXPECT_EQ(options->codeItem, &b);
    // Past the last line: unchanged.
    host->setProperty(QStringLiteral("SelectedRow"), 3);
    EXPECT_EQ(options->codeItem, &b);
    host->setProperty(QStringLiteral("SelectedRow"), 1);
    EXPECT_EQ(options->codeItem, &a);
    // No row: the items may be freed next, so the panel lets go of them.
    host->setProperty(QStringLiteral("SelectedRow"), 0);
    EXPECT_EQ(options->codeItem, nullptr);
}

#include "qedit_host_tests.moc"
