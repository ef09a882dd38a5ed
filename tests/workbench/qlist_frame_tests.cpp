// The question list frame against the real survey server: loading a fixture
// questionnaire into the tree, the editing commands, saving and reloading, the upload
// order and its stop, the selection veto, the code-frame commands and the failed load.
#include "rqlist_5.h"

#include "codeframe_5.h"
#include "dmv_r_5.h"
#include "fprojects_5.h"
#include "fqedit_5.h"
#include "mvkindicons.h"
#include "mvtext.h"
#include "qtreeops.h"
#include "rqedit_3.h"
#include "rqhead_3.h"
#include "sunit_5_names.h"
#include "sunit_5_wrappers.h"
#include "testsupport.h"
#include "uqnnr_5.h"
#include "uquestion_5_kinds.h"
#include "wbtestsupport.h"

#include <QFile>
#include <QImage>
#include <QItemSelectionModel>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <vector>

namespace {

// qtree::Dump writes each node as number, dot, then name in brackets and text. Children are
// indented two spaces per level, and block ends read "Block end to #" and the number of the block
// they close.
const QString kFixtureDump = QStringLiteral("1.[Q1]Gender\n"
                                            "2.[IF1]\n"
                                            "  3.[Q3]Age\n"
                                            "  4.[PG1]\n"
                                            "    5.[Q5]Brand\n"
                                            "    6.Block end to #4\n"
                                            "  7.Block end to #2\n"
                                            "8.[Q8]Comment\n");

// An editor frame whose commit verdict the test sets, with a code list to copy into.
class TFakeEditor : public TCodeGrid
{
public:
    // The list editor is a child of the frame, so it is destroyed with the frame.
    explicit TFakeEditor(QWidget *parent) : TCodeGrid(parent), list(new TValueListEditor(this)) {}
    bool allow = true;
    int saves = 0;
    bool hasList = true;
    TValueListEditor *list;
    bool SaveToQuestion() override
    {
        ++saves;
        return allow;
    }
    // With hasList false, the frame falls back to the base frame's editor. That is what makes the
    // copy-frame command refuse.
    TValueListEditor *GetEditor() override { return hasList ? list : TFrame::GetEditor(); }
    void ShowFrameTab() override {}
    TCodeItem *CodeItemAt(int) override { return nullptr; }
};

struct QListFixture : ::testing::Test
{
    TRecordingPrompts prompts;
    std::unique_ptr<TServerSession> session;
    QString pid;
    std::unique_ptr<TfrQList> frame;
    QString tokenA;
    TFakeEditor *editor = nullptr; // the editor frame of the host's current question
    int askedCFID = 0;             // the frame id the code-frame editor was opened for

    // The order matters: the server starts, the project is created and filled, this session's
    // token is kept as tokenA, and the request log is cleared. The frame is built last, so each
    // test sees only its own requests and prompts.
    void SetUp() override
    {
        session = std::make_unique<TServerSession>();
        ASSERT_TRUE(session->ready()) << "survey server did not start";
        pid = session->createProject(QStringLiteral("Fixture"));
        ASSERT_FALSE(pid.isEmpty());
        ASSERT_TRUE(uploadFixture());
        tokenA = session->dataModule().SessionToken();
        session->relay().clear();
        frame = std::make_unique<TfrQList>(nullptr, fakes());
        prompts.clear();
    }
    // Every question gets a fake editor frame; the code-frame editor only notes its id.
    TFrameFactories fakes()
    {
        TFrameFactories frames;
        frames.CodeGrid = [this](TPersistent &, QWidget *parent) {
            auto made = std::make_unique<TFakeEditor>(parent);
            editor = made.get();
            return made;
        };
        frames.ControlsEditor = [this](QWidget *parent) {
            auto made = std::make_unique<TFakeEditor>(parent);
            editor = made.get();
            return made;
        };
        // The real code-frame editor is replaced by one that only records the id it was opened
        // for, in askedCFID.
        frames.CodeFrameEditor = [this](TQuestionnaire &, int cfid, QWidget *) {
            askedCFID = cfid;
        };
        return frames;
    }
    void TearDown() override
    {
        // The frame goes first, while the server session it talks to is still up.
        frame.reset();
        session.reset();
    }

    // The fixture: a choice, an if block holding a question and a page block, a question
    // after it; answer frame 1, a free frame 100001 and frame 12 of a question deleted
    // long ago.
    bool uploadFixture(bool withOrphan = false)
    {
        TMVDataSet qdef, cf, co;
        if (!GetQDef(pid, true, qdef) || !GetCodeFrames(pid, cf) || !GetCodeOptions(pid, co))
            return false;
        TQuestionnaire qn;
        qn.Name = pid;
        struct Row
        {
            // Each row gives the question number, kind, the Parent, First_Child and Next_Sibling
            // links, FSize and Flags, then the name and the text.
            int no, kind, parent, first, next, fsize, flags;
            const char *name, *text;
        };
        const std::vector<Row> rows = {
            {1, 2, 0, 0, 2, 0, 0, "Q1", "Gender"}, {2, 22, 0, 3, 8, 7, 0, "IF1", ""},
            {3, 4, 2, 0, 4, 0, 0, "Q3", "Age"},    {4, 26, 2, 5, 7, 6, 0, "PG1", ""},
            {5, 2, 4, 0, 6, 0, 0, "Q5", "Brand"},  {6, 30, 4, 0, 0, 4, 26, "", ""},
            {7, 30, 2, 0, 0, 2, 22, "", ""},       {8, 5, 0, 0, 0, 0, 0, "Q8", "Comment"},
        };
        std::vector<Row> all = rows;
        // Row 9 has no parent, and no Next_Sibling or First_Child points at it. Loading must still
        // find it.
        if (withOrphan) // a row that no link reaches
            all.push_back({9, 1, 0, 0, 0, 0, 0, "LOST", "Lost"});
        for (const Row &r : all) {
            auto q = CreateQuestion(r.kind);
            q->SetProjectID(pid);
            q->SetQnumber(r.no);
            q->Parent = r.parent;
            q->First_Child = r.first;
            q->Next_Sibling = r.next;
            q->FSize = r.fsize;
            // Only block ends (kind 30) carry Flags, set to the kind of the block they close: 26
            // for end 6 of page 4, 22 for end 7 of if block 2.
            if (r.kind == 30)
                q->Flags = r.flags;
            q->SetQName(QString::fromLatin1(r.name));
            q->SetQText(QString::fromLatin1(r.text));
            qn.AddQuestion(std::move(q));
        }
        auto f1 = std::make_unique<TCodeFrame>(1);
        f1->AddCode(1, QStringLiteral("Male"));
        f1->AddCode(2, QStringLiteral("Female"));
        qn.CodeFrames->Add(1, std::move(f1));
        auto brands = std::make_unique<TCodeFrame>(100001);
        brands->AddCode(1, QStringLiteral("Arabica"));
        brands->AddCode(2, QStringLiteral("Robusta"));
        qn.CodeFrames->Add(100001, std::move(brands));
        auto old = std::make_unique<TCodeFrame>(12);
        old->AddCode(1, QStringLiteral("Old"));
        qn.CodeFrames->Add(12, std::move(old));
        qn.SaveToDataSets(&qdef, &cf, &co);
        const bool ok = DataService->SetQDef(pid, qdef) && DataService->SetCodeFrames(pid, cf)
                        && DataService->SetCodeOptions(pid, co);
        // The project is closed on the server even when an upload failed. The result is true only
        // if both the close and the uploads succeeded.
        return CloseProjectOnServer(pid) && ok;
    }

    // A second session of the same user: its own token, logged in anew.
    void toSessionB()
    {
        Tmv_r_5 &dm = session->dataModule();
        tokenA = dm.SessionToken();
        dm.ForgetSessionToken();
        QString answer;
        ASSERT_TRUE(LogIn(session->company, session->user, session->password, answer));
    }
    // Restoring tokenA makes the next requests come from the first session again.
    void toSessionA() { session->dataModule().http().setSessionToken(tokenA); }

    // A depth-first search that returns the first node carrying that question number, or nullptr.
    QTreeWidgetItem *node(int qnumber) const
    {
        for (QTreeWidgetItem *n : qtree::DepthFirst(frame->tvQList))
            if (qtree::NodeQuestion(n) && qtree::NodeQuestion(n)->Qnumber == qnumber)
                return n;
        return nullptr;
    }
    // 0 stands for "no current question".
    int current() const
    {
        TQuestion *q = frame->CurrentQuestion();
        return q ? q->Qnumber : 0;
    }
    QString dump() const { return qtree::Dump(frame->tvQList); }
    QStringList cfTitles() const
    {
        QStringList out;
        for (int i = 0; i < frame->tvCList->topLevelItemCount(); ++i)
            out << frame->tvCList->topLevelItem(i)->text(0);
        return out;
    }
    // For each SetDataSet request, joins the query part of the path with the value of the body's
    // name="..." field, for example "?pid=" followed by the project id, a space and "qdef". The 6
    // skipped is the length of name=".
    QStringList uploads() const
    {
        QStringList out;
        for (const TLoggedRequest &r : session->relay().requests()) {
            if (!r.path.contains("/e/SetDataSet"))
                continue;
            const qsizetype at = r.body.indexOf("name=\"");
            out << QString::fromUtf8(r.path.mid(r.path.indexOf('?'))) + u' '
                       + QString::fromUtf8(
                           r.body.mid(at + 6, r.body.indexOf('"', at + 6) - at - 6));
        }
        return out;
    }
};

} // namespace

// Some opaque pixels: the glyph was found and drawn.
bool drawn(const QIcon &icon, int size)
{
    const QImage image = icon.pixmap(size, size).toImage();
    if (image.isNull())
        return false;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 128)
                return true;
    return false;
}

TEST(KindIcons, EveryNodeImageHasAGlyphDrawnAtBothSizes)
{
    // Every kind code in the range has a resource file and renders at both tree sizes.
    for (int image = kFirstQuestionKind; image <= kLastQuestionKind; ++image) {
        SCOPED_TRACE(image);
        EXPECT_TRUE(QFile::exists(KindIconPath(image)));
        EXPECT_TRUE(drawn(KindIcon(image), 16));
        EXPECT_TRUE(drawn(KindIcon(image), 24));
    }
    // Kinds with glyphs of their own; codes that name no kind share the neutral one.
    struct Row
    {
        int image;
        const char *glyph;
    };
    const std::vector<Row> rows = {
        {qkChoice, "choice"},
        {qkMultipleChoice, "multichoice"},
        {qkConstantSum, "sum"},
        {qkHorizontalScale, "scale"},
        {qkSlideScale, "slider"},
        {qkBipolarScale, "bipolar"},
        {qkHorizontalGrid, "grid"},
        {qkSkip, "jump"},
        {qkIfBlock, "ifblock"},
        {qkBlockEnd, "blockend"},
        {qkLongText, "longtext"},
        {qkNull, "neutral"},
        {qkUndefined, "neutral"},
        {10, "neutral"},
        {99, "neutral"},
    };
    // Each kind maps to its own SVG under ":/icons/". Codes 10 and 99 name no kind and fall back
    // to "neutral".
    for (const Row &r : rows) {
        SCOPED_TRACE(r.image);
        EXPECT_EQ(KindIconPath(r.image),
                  QStringLiteral(":/icons/") + QLatin1String(r.glyph) + QStringLiteral(".svg"));
    }
    EXPECT_TRUE(drawn(CommandIcon(QStringLiteral("copy")), 16));
    // An unknown command glyph gives a null icon rather than a fallback.
    EXPECT_TRUE(CommandIcon(QStringLiteral("no-such-glyph")).isNull());
}

TEST_F(QListFixture, NodesShowTheirKindsIconAndTooltip)
{
    ASSERT_TRUE(frame->SetPID(pid));
    frame->tbScale->click(); // 13, a new horizontal scale
    struct Row
    {
        int qnumber;
        int image;
    };
    const std::vector<Row> rows = {{1, qkChoice},   {2, qkIfBlock},   {3, qkInteger},
                                   {6, qkBlockEnd}, {8, qkShortText}, {13, qkHorizontalScale}};
    for (const Row &r : rows) {
        SCOPED_TRACE(r.qnumber);
        QTreeWidgetItem *n = node(r.qnumber);
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(n->data(0, TfrQList::ImageRole).toInt(), r.image);
        const QIcon icon = qvariant_cast<QIcon>(n->data(0, Qt::DecorationRole));
        EXPECT_TRUE(drawn(icon, 16));
        // Equal cache keys show the node reuses the shared kind icon, not a new copy.
        EXPECT_EQ(icon.cacheKey(), KindIcon(r.image).cacheKey());
        ASSERT_TRUE(QuestionKindNames().contains(r.image));
        // The tooltip is the node caption, a line feed, and the kind's name from
        // QuestionKindNames.
        EXPECT_EQ(n->toolTip(0), qtree::NodeQuestion(n)->ListCaption() + QLatin1Char('\n')
                                     + QuestionKindNames().value(r.image));
    }
}

TEST_F(QListFixture, KindButtonsShowIconAndTheFirstLineOfTheirHint)
{
    struct Row
    {
        QToolButton *button;
        const char *text;
    };
    const std::vector<Row> rows = {
        {frame->tbPage, "Page block"},          {frame->tbIf, "If block"},
        {frame->tbLoop, "Loop block"},          {frame->tbSkip, "Skip to."},
        {frame->tbVariable, "Variables"},       {frame->tbQuota, "Quota Check"},
        {frame->tbAdvanced, "Advanced"},        {frame->tbNull, "Null item"},
        {frame->tbGrid, "Grid (Tabular form)"}, {frame->tbRank, "Rank order"},
        {frame->tbOpenText, "Open Text"},       {frame->tbScale, "Scale"},
        {frame->tbNumeric, "Numeric"},          {frame->tbChoice, "Choice"},
        {frame->tbDisplay, "Display"},          {frame->tbUdf, "User Defined Format"},
        {frame->tbSection, "Section"},
    };
    // The row count must equal KindButtons, so a kind button added without a row here fails the
    // test.
    ASSERT_EQ(rows.size(), size_t(frame->KindButtons().size()));
    for (const Row &r : rows) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(r.button->text(), QLatin1String(r.text));
        EXPECT_EQ(r.button->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
        EXPECT_TRUE(drawn(r.button->icon(), 16));
        EXPECT_TRUE(r.button->toolTip().startsWith(QLatin1String(r.text)));
    }
    // The tooltip's second line (after CRLF) lists the kinds the button covers. The button text is
    // only its first line.
    EXPECT_EQ(frame->tbNumeric->toolTip(), QStringLiteral("Numeric\r\nInteger, Constant sum"));
    EXPECT_EQ(frame->tbCopyQu->text(), QStringLiteral("Copy Question"));
    EXPECT_TRUE(drawn(frame->tbCopyQu->icon(), 16));
}

TEST_F(QListFixture, TheNodeShowsAHeaderWriteAtOnce)
{
    TfrQEdit host;
    frame->SetEditorHost(&host);
    ASSERT_TRUE(frame->SetPID(pid));
    ASSERT_TRUE(frame->SelectNode(node(3)));
    TfrQHead *head = host.Header();
    head->tiedQName->selectAll();
    QTest::keyClicks(head->tiedQName, QStringLiteral("OTA_GENDER"));
    QTest::keyClick(head->tiedQName, Qt::Key_F3); // writes the name now
    EXPECT_EQ(frame->CurrentQuestion()->QName, QStringLiteral("OTA_GENDER"));
    // F3 also refreshes the node at once: its caption is the question's new ListCaption.
    EXPECT_EQ(node(3)->text(0), frame->CurrentQuestion()->ListCaption());
    EXPECT_TRUE(node(3)->text(0).contains(QStringLiteral("OTA_GENDER")));
    EXPECT_TRUE(node(3)->toolTip(0).contains(QStringLiteral("OTA_GENDER")));
    // The name field never gets too narrow for a twelve-character name.
    EXPECT_GT(head->tiedQName->minimumWidth(),
              head->tiedQName->fontMetrics().horizontalAdvance(QStringLiteral("OTA_GENDER_2")));
}

TEST_F(QListFixture, WithoutAProjectItsCommandsAreDisabled)
{
    // The item is found by object name, since the test has no member for it.
    const auto saveItem = [this] {
        return frame->pumQNode->findChild<QAction *>(QStringLiteral("mniSaveQnnr"));
    };
    ASSERT_NE(saveItem(), nullptr);
    struct Row
    {
        const char *name;
        std::function<bool()> enabled;
    };
    const std::vector<Row> rows = {
        {"kind button", [this] { return frame->tbChoice->isEnabled(); }},
        {"copy question", [this] { return frame->actCopyQu->isEnabled(); }},
        {"renumber", [this] { return frame->actRenumber->isEnabled(); }},
        {"delete", [this] { return frame->actDelete->isEnabled(); }},
        {"find", [this] { return frame->btnSearchQno->isEnabled(); }},
        {"save questionnaire", [&] { return saveItem()->isEnabled(); }},
        {"upload code frames", [this] { return frame->actUploadCFs->isEnabled(); }},
    };
    for (const Row &r : rows)
        EXPECT_FALSE(r.enabled()) << r.name;
    // Opening a project enables every command in the table, and closing it disables them again.
    ASSERT_TRUE(frame->SetPID(pid));
    for (const Row &r : rows)
        EXPECT_TRUE(r.enabled()) << r.name;
    // Enabling keeps the captions of the buttons whose actions have none.
    EXPECT_EQ(frame->tbMoveUp->text(), QStringLiteral("Move Up"));
    EXPECT_EQ(frame->tbMoveDown->text(), QStringLiteral("Move Down"));
    // Items that nothing defines stay disabled; "Save Questionnaire" asks the window.
    EXPECT_FALSE(frame->pumQNode->findChild<QAction *>(QStringLiteral("mniAddChild"))->isEnabled());
    // The menu item does not save by itself. It emits SaveRequested for the window to handle.
    QSignalSpy saves(frame.get(), &TQuestionListFrame::SaveRequested);
    saveItem()->trigger();
    EXPECT_EQ(saves.count(), 1);
    frame->SetPID(QString());
    for (const Row &r : rows)
        EXPECT_FALSE(r.enabled()) << r.name;

    // The header takes no typing without a question.
    TfrQHead head;
    EXPECT_FALSE(head.tiedQName->isEnabled());
    EXPECT_FALSE(head.timmQText->isEnabled());
    ASSERT_TRUE(frame->SetPID(pid));
    head.setCQ(frame->CurrentQuestion());
    EXPECT_TRUE(head.tiedQName->isEnabled());
    head.setCQ(nullptr);
    EXPECT_FALSE(head.tiedQTitle->isEnabled());
}

TEST_F(QListFixture, LoadBuildsTheTreeFromTheRows)
{
    ASSERT_TRUE(frame->SetPID(pid));
    EXPECT_EQ(dump(), kFixtureDump);
    // The three downloads, in order, the first taking the edit flag.
    const QStringList requests = session->relay().bodies("/e/GetDataSet");
    ASSERT_EQ(requests.size(), 3);
    EXPECT_TRUE(requests[0].startsWith(QStringLiteral("Name=dbfQDef&Params=") + pid));
    EXPECT_TRUE(requests[1].startsWith(QStringLiteral("Name=dbfCodeFrames")));
    EXPECT_TRUE(requests[2].startsWith(QStringLiteral("Name=dbfCodeOptions")));
    // The last top-level node is selected and current.
    EXPECT_EQ(current(), 8);
    EXPECT_EQ(node(1)->data(0, TfrQList::ImageRole).toInt(), 2);
    EXPECT_EQ(node(6)->data(0, TfrQList::ImageRole).toInt(), 30);
    // The frames are listed in numeric order: 12 comes after 1 and before 100001, where text order
    // would put "100001" before "12".
    EXPECT_EQ(cfTitles(), (QStringList{"1: ", "12: ", "100001: "}));
    QTreeWidgetItem *brands = frame->CFNodeOf(100001);
    ASSERT_NE(brands, nullptr);
    ASSERT_EQ(brands->childCount(), 2);
    EXPECT_EQ(brands->child(1)->text(0), QStringLiteral("2=Robusta"));
    EXPECT_TRUE(prompts.messages().isEmpty());
    ASSERT_NE(frame->DeletedQuestions, nullptr);
    // A project opens with an empty deleted-questions list. Closing sets the list to null.
    EXPECT_EQ(frame->DeletedQuestions->Count(), 0);

    // Closing empties both trees and frees the questionnaire.
    frame->SetPID(QString());
    EXPECT_EQ(frame->Qnnr(), nullptr);
    EXPECT_EQ(frame->tvQList->topLevelItemCount(), 0);
    EXPECT_EQ(frame->tvCList->topLevelItemCount(), 0);
    EXPECT_EQ(frame->DeletedQuestions, nullptr);
}

TEST_F(QListFixture, RoadThroughTheMainWindow)
{
    {
        TfQEdit window;
        window.UID = session->company;
        window.Description = QStringLiteral("Fixture");
        ASSERT_TRUE(window.SetPID(pid));
        ASSERT_NE(window.Qnnr(), nullptr);
        EXPECT_EQ(window.CQ()->Qnumber, 8);
        EXPECT_EQ(window.Qnnr()->Description, QStringLiteral("Fixture"));

        // A second session is refused while this one holds the project.
        toSessionB();
        EXPECT_FALSE(session->takeEditFlag(pid));
        toSessionA();

        session->relay().clear();
        // A save by the window uploads three data sets, the same as the list frame's own save.
        EXPECT_TRUE(window.SaveQuestionnaire(false));
        EXPECT_EQ(uploads().size(), 3);

        // The confirm asked while closing is answered No.
        prompts.confirmAnswers = {TModalResult::mrNo};
        ASSERT_TRUE(window.SetPID(QString()));
        EXPECT_TRUE(window.PID.isEmpty());
    }
    // Closing released the flag: the second session may take it now.
    toSessionB();
    EXPECT_TRUE(session->takeEditFlag(pid));
}

TEST_F(QListFixture, AddMoveDeleteRenumber)
{
    ASSERT_TRUE(frame->SetPID(pid));
    // A page block comes with its block end; numbers go above frame 12 still stored.
    frame->tbPage->click();
    EXPECT_EQ(current(), 13);
    TQuestion *page = frame->CurrentQuestion();
    TQuestion *end = qtree::NodeQuestion(node(14));
    ASSERT_NE(end, nullptr);
    // The page and its end point at each other through FSize. The end's Flags is 26, the page
    // block's own kind.
    EXPECT_EQ(page->FSize, 14);
    EXPECT_EQ(end->FSize, 13);
    EXPECT_EQ(end->Flags, 26);
    EXPECT_EQ(end->QName, QStringLiteral("BE_#13"));
    EXPECT_EQ(end->GetStrOption(8), QStringLiteral("Block End to #13"));
    // Only the block start opens in preview mode.
    EXPECT_TRUE(page->PreviewMode);
    EXPECT_FALSE(end->PreviewMode);
    EXPECT_EQ(node(13)->childCount(), 1);

    // Drags: no if block and no variable into a page; a choice is fine.
    EXPECT_FALSE(frame->tvQListDragOver(frame->tbIf, node(14)));
    EXPECT_FALSE(frame->tvQListDragOver(frame->tbVariable, node(5)));
    EXPECT_TRUE(frame->tvQListDragOver(frame->tbChoice, node(14)));
    frame->tvQListDragDrop(frame->tbChoice, node(14));
    EXPECT_EQ(current(), 15);
    // A node is never dropped onto itself or into its own block.
    ASSERT_TRUE(frame->SelectNode(node(2)));
    // A null source means the current node, here if block 2. Its own child 3 is refused as a
    // target, and dropping onto itself gives a message.
    EXPECT_FALSE(frame->tvQListDragOver(nullptr, node(3)));
    frame->tvQListDragDrop(nullptr, node(2));
    EXPECT_EQ(prompts.messages().value(0), QStringLiteral("A block cannot be moved into itself"));
    prompts.clear();

    // A block end does not move.
    ASSERT_TRUE(frame->SelectNode(node(14)));
    frame->actMoveUpExecute();
    EXPECT_EQ(prompts.messages(),
              QStringList{"Pageblock cannot contain other blocks, or you can't move Block End"});
    prompts.clear();

    // Move Down past a block: the first child of that block.
    ASSERT_TRUE(frame->SelectNode(node(1)));
    // Moving down past a block makes the node that block's first child. Question 1 keeps its
    // number.
    frame->actMoveDownExecute();
    EXPECT_EQ(current(), 1);
    EXPECT_EQ(dump(), QStringLiteral("2.[IF1]\n  1.[Q1]Gender\n  3.[Q3]Age\n  4.[PG1]\n"
                                     "    5.[Q5]Brand\n    6.Block end to #4\n"
                                     "  7.Block end to #2\n8.[Q8]Comment\n13.\n  15.\n"
                                     "  14.[BE_#13]Block End to #13\n"));
    // Every move writes the tree back: order, Ord and links.
    TQuestionnaire *qnnr = frame->Qnnr();
    EXPECT_EQ(qnnr->Items(0)->Qnumber, 2);
    EXPECT_EQ(qnnr->Items(1)->Qnumber, 1);
    EXPECT_EQ(qnnr->Items(1)->Ord, 2);
    EXPECT_EQ(qnnr->Items(1)->Parent, 2);
    EXPECT_EQ(qnnr->Items(0)->First_Child, 1);

    // A block end is not deleted alone; deleting a block promotes its questions.
    ASSERT_TRUE(frame->SelectNode(node(6)));
    frame->actDeleteExecute();
    // Deleting end 6 alone gives one message and leaves it in the tree.
    EXPECT_EQ(prompts.messages().size(), 1);
    EXPECT_NE(node(6), nullptr);
    prompts.clear();
    ASSERT_TRUE(frame->SelectNode(node(4)));
    prompts.confirmAnswers = {TModalResult::mrYes};
    frame->actDeleteExecute();
    EXPECT_EQ(prompts.texts(QStringLiteral("confirm")), QStringList{"OK to delete this item?"});
    EXPECT_EQ(current(), 7); // the next sibling
    QList<int> deleted;
    for (int i = 0; i < frame->DeletedQuestions->Count(); ++i)
        deleted << frame->DeletedQuestions->Items(i)->Qnumber;
    // The block end goes into the deleted list before its block.
    EXPECT_EQ(deleted, (QList<int>{6, 4}));
    EXPECT_EQ(qnnr->FindByNumber(4), nullptr);

    // Renumbering numbers the tree depth-first: 2→1, 1→2, 3→3, 5→4, 7→5, 8→6, 13→7, 15→8, 14→9.
    // The current node, formerly 7, becomes 5.
    frame->actRenumberExecute();
    EXPECT_EQ(current(), 5); // the same node, renumbered
    EXPECT_EQ(dump(), QStringLiteral("1.[IF1]\n  2.[Q1]Gender\n  3.[Q3]Age\n  4.[Q5]Brand\n"
                                     "  5.Block end to #1\n6.[Q8]Comment\n7.\n  8.\n"
                                     "  9.[BE_#7]Block End to #7\n"));
    struct Link
    {
        int no, ord, parent, first, next;
    };
    // Each row gives the number, Ord, Parent, First_Child and Next_Sibling expected after
    // renumbering.
    const std::vector<Link> links = {
        {1, 1, 0, 2, 6}, {2, 2, 1, 0, 3}, {5, 5, 1, 0, 0},
        {6, 6, 0, 0, 7}, {7, 7, 0, 8, 0}, {9, 9, 7, 0, 0},
    };
    for (const Link &l : links) {
        SCOPED_TRACE(l.no);
        const TQuestion *q = qnnr->FindByNumber(l.no);
        ASSERT_NE(q, nullptr);
        EXPECT_EQ(q->Ord, l.ord);
        EXPECT_EQ(q->Parent, l.parent);
        EXPECT_EQ(q->First_Child, l.first);
        EXPECT_EQ(q->Next_Sibling, l.next);
    }
    // Option 12 of a block start holds the Ord of its last child, its end. If block 1 gives 5, and
    // page 7 gives 9, which is also its FSize.
    EXPECT_EQ(qnnr->FindByNumber(1)->GetIntOption(12), 5);
    EXPECT_EQ(qnnr->FindByNumber(7)->GetIntOption(12), 9);
    EXPECT_EQ(qnnr->FindByNumber(7)->FSize, 9);
    // End flags keep their block's kind through renumbering: 22 for if block 1, 26 for page 7.
    EXPECT_EQ(qnnr->FindByNumber(5)->Flags, 22);
    EXPECT_EQ(qnnr->FindByNumber(9)->Flags, 26);
    // The answer frame of the former question 1 follows it to 2.
    EXPECT_TRUE(cfTitles().contains(QStringLiteral("2: ")));
}

// NodeOf keeps an index of the tree between changes: after each change it still names
// the node that carries the question, and nothing for a question the tree no longer shows.
TEST_F(QListFixture, NodeOfFollowsEveryChangeOfTheTree)
{
    ASSERT_TRUE(frame->SetPID(pid));
    // Every node in the tree must map back to itself, and their number must equal the
    // questionnaire's count. Every deleted question must map to nothing.
    const auto expectAgrees = [&](const char *step) {
        SCOPED_TRACE(step);
        int checked = 0;
        for (QTreeWidgetItem *n : qtree::DepthFirst(frame->tvQList)) {
            EXPECT_EQ(frame->NodeOf(qtree::NodeQuestion(n)), n);
            ++checked;
        }
        EXPECT_EQ(checked, frame->Qnnr()->Count());
        if (frame->DeletedQuestions) {
            for (int i = 0; i < frame->DeletedQuestions->Count(); ++i)
                EXPECT_EQ(frame->NodeOf(frame->DeletedQuestions->Items(i)), nullptr);
        }
    };
    expectAgrees("loaded");
    frame->tbPage->click();
    expectAgrees("a page block added");
    ASSERT_TRUE(frame->SelectNode(node(1)));
    frame->actMoveDownExecute();
    expectAgrees("moved into a block");
    ASSERT_TRUE(frame->SelectNode(node(4)));
    prompts.confirmAnswers = {TModalResult::mrYes};
    frame->actDeleteExecute();
    expectAgrees("a block deleted");
    frame->actRenumberExecute();
    expectAgrees("renumbered");
    // After saving and closing, the project is also closed on the server, releasing the flag, so
    // the reopen can take it again.
    ASSERT_TRUE(frame->Save());
    frame->SetPID(QString());
    ASSERT_TRUE(CloseProjectOnServer(pid));
    ASSERT_TRUE(frame->SetPID(pid));
    expectAgrees("saved and opened again");
}

// CFNodeOf keeps an index of the frames' nodes the same way: after frames come, change, go
// or are all shown again, it names each frame's node and nothing for a frame without one.
TEST_F(QListFixture, CFNodeOfFollowsEveryChangeOfTheFrames)
{
    ASSERT_TRUE(frame->SetPID(pid));
    TCodeFrames &frames = *frame->Qnnr()->CodeFrames;
    // Each top-level node's CFIDRole must look up to that node. Each id in gone must give nullptr.
    const auto expectAgrees = [&](const char *step, QList<int> gone) {
        SCOPED_TRACE(step);
        for (int i = 0; i < frame->tvCList->topLevelItemCount(); ++i) {
            QTreeWidgetItem *n = frame->tvCList->topLevelItem(i);
            EXPECT_EQ(frame->CFNodeOf(n->data(0, TfrQList::CFIDRole).toInt()), n);
        }
        for (int id : gone)
            EXPECT_EQ(frame->CFNodeOf(id), nullptr) << id;
    };
    // Frame 7 does not exist yet after loading.
    expectAgrees("loaded", {7});
    frames.EnsureFrame(7, QStringList{QStringLiteral("1=New")});
    expectAgrees("a frame added", {});
    // EnsureFrame on an existing id changes that frame's codes but keeps its node in the index.
    frames.EnsureFrame(100001, QStringList{QStringLiteral("5=Liberica")});
    expectAgrees("a frame's codes changed", {});
    frames.Remove(12);
    expectAgrees("a frame removed", {12});
    // The index follows the node's data. After the id is changed by hand, 7 finds nothing and 8
    // finds the node.
    frame->CFNodeOf(7)->setData(0, TfrQList::CFIDRole, 8);
    expectAgrees("a node's frame id changed", {7});
    // Rebuilding drops the node for 8, since no frame 8 exists, and 12 stays gone.
    frame->LoadCodeFrameTree();
    expectAgrees("shown again", {8, 12});
    frame->SetPID(QString());
    expectAgrees("closed", {1, 7, 100001});
}

TEST_F(QListFixture, SaveThenReloadGivesTheSameTree)
{
    ASSERT_TRUE(frame->SetPID(pid));
    // The loop block becomes 13 with end 14. A numeric dropped onto 14 becomes 15, inside the
    // loop.
    frame->tbLoop->click();
    frame->tvQListDragDrop(frame->tbNumeric, node(14));
    ASSERT_TRUE(frame->SelectNode(node(3)));
    frame->actMoveUpExecute();
    qtree::NodeQuestion(node(15))->SetQText(QStringLiteral("How many cups a day?"));
    // Changing the text alone does not touch the node. UpdateNode has to be called for the caption
    // to change.
    frame->UpdateNode(node(15));
    const QString before = dump();

    session->relay().clear();
    ASSERT_TRUE(frame->Save());
    // A save uploads definitions, frames and options in that order, each for this project.
    EXPECT_EQ(uploads(),
              (QStringList{QStringLiteral("?pid=") + pid + QStringLiteral(" qdef"),
                           QStringLiteral("?pid=") + pid + QStringLiteral(" CodeFrames"),
                           QStringLiteral("?pid=") + pid + QStringLiteral(" CodeOptions")}));
    frame->SetPID(QString());
    ASSERT_TRUE(CloseProjectOnServer(pid));
    ASSERT_TRUE(frame->SetPID(pid));
    EXPECT_EQ(dump(), before);
    EXPECT_TRUE(prompts.messages().isEmpty()) << prompts.messages().join(u'|').toStdString();
    // A deleted question's frame survives the reload, so new numbers stay above it.
    frame->tbDisplay->click();
    EXPECT_EQ(current(), 16);
}

TEST_F(QListFixture, ANewPageBlockIsSavedAsItReadsBack)
{
    // Each row becomes its fields joined by '|'. The rows are sorted so that row order cannot
    // affect the comparison.
    const auto rows = [](const TMVDataSet &ds) {
        QStringList out;
        for (int r = 0; r < ds.rowCount(); ++r) {
            QStringList values;
            for (int f = 0; f < ds.fieldCount(); ++f)
                values << ds.rowValue(r, f).toString();
            out << values.join(u'|');
        }
        out.sort();
        return out.join(u'\n').toStdString();
    };
    ASSERT_TRUE(frame->SetPID(pid));
    frame->tbPage->click();
    ASSERT_TRUE(frame->Save());
    // bdsQdf holds the question rows as last uploaded. A second save after a reload must produce
    // exactly the same rows.
    const std::string first = rows(frame->bdsQdf);
    frame->SetPID(QString());
    ASSERT_TRUE(CloseProjectOnServer(pid));
    ASSERT_TRUE(frame->SetPID(pid));
    ASSERT_TRUE(frame->Save());
    EXPECT_EQ(rows(frame->bdsQdf), first);
}

TEST_F(QListFixture, SaveStopsAtTheFirstRefusedUpload)
{
    ASSERT_TRUE(frame->SetPID(pid));
    // Another session releases the flag by hand and opens the project.
    toSessionB();
    {
        TProjects dialog;
        dialog.SetUID(session->company);
        ASSERT_TRUE(dialog.bdsProjects().locate(QStringLiteral("pid"), mv::StrToInt(pid)));
        prompts.confirmAnswers = {TModalResult::mrYes};
        // The dialog releases this session's flag by hand once the confirm is answered Yes.
        // Session B then takes the flag.
        dialog.ReleaseEditFlag();
    }
    ASSERT_TRUE(session->takeEditFlag(pid));
    toSessionA();
    session->relay().clear();
    EXPECT_FALSE(frame->Save());
    // The server refuses the question definitions, so the code frames and options are never sent.
    EXPECT_EQ(uploads(), QStringList{QStringLiteral("?pid=") + pid + QStringLiteral(" qdef")});
}

TEST_F(QListFixture, SaveStopsWhenTheTreeCannotBeWrittenBack)
{
    ASSERT_TRUE(frame->SetPID(pid));
    // A node without a question of the questionnaire.
    new QTreeWidgetItem(frame->tvQList);
    EXPECT_FALSE(frame->Save());
    // The message names the step that failed and why.
    EXPECT_EQ(prompts.messages(),
              QStringList{"Error on SaveToQuestionnaire: the tree failed: A tree node carries no "
                          "question of the questionnaire"});
    EXPECT_TRUE(uploads().isEmpty());
}

TEST_F(QListFixture, OnlyABlockEndTakesItsBlocksKind)
{
    ASSERT_TRUE(frame->SetPID(pid));
    // The if block loses its end: its last child is now the page block.
    QTreeWidgetItem *end = node(7);
    // End 7 is detached and appended at the top level, which leaves page 4 as if block 2's last
    // child.
    frame->tvQList->addTopLevelItem(qtree::Detach(frame->tvQList, end));
    // Option 12 of block 2 now points at the page block's Ord. The page keeps Flags 0 and kind 26,
    // because only kind 30 receives a block's kind.
    ASSERT_TRUE(frame->TreeToQuestionnaire());
    TQuestionnaire *qnnr = frame->Qnnr();
    EXPECT_EQ(qnnr->FindByNumber(4)->Flags, 0);
    EXPECT_EQ(qnnr->FindByNumber(4)->QType, 26);
    EXPECT_EQ(qnnr->FindByNumber(2)->GetIntOption(12), qnnr->FindByNumber(4)->Ord);
    EXPECT_EQ(qnnr->FindByNumber(6)->Flags, 26);
}

TEST_F(QListFixture, UnreachedRowsAreNamedToTheUser)
{
    // The fixture is uploaded again, this time with row 9 reachable by no link.
    ASSERT_TRUE(uploadFixture(true));
    ASSERT_TRUE(frame->SetPID(pid));
    EXPECT_EQ(prompts.messages(),
              QStringList{"Questions not reached through the question tree were added at the "
                          "end: 9"});
    EXPECT_EQ(dump(), kFixtureDump + QStringLiteral("9.[LOST]Lost\n"));
}

// Session B holds the flag, so opening fails with the project named and both trees left empty.
TEST_F(QListFixture, RefusedOpenKeepsAnotherPersonsFlag)
{
    toSessionB();
    ASSERT_TRUE(session->takeEditFlag(pid));
    toSessionA();
    session->relay().clear();
    EXPECT_FALSE(frame->SetPID(pid));
    EXPECT_TRUE(prompts.messages().contains(QStringLiteral("Cannot open project ") + pid));
    EXPECT_TRUE(frame->PID.isEmpty());
    EXPECT_EQ(frame->Qnnr(), nullptr);
    EXPECT_EQ(frame->tvQList->topLevelItemCount(), 0);
    EXPECT_EQ(frame->tvCList->topLevelItemCount(), 0);
    EXPECT_FALSE(frame->Save());
    // No close request went out, so the other session's flag is left alone.
    for (const QString &body : session->relay().bodies("/e/GetFunction"))
        EXPECT_FALSE(body.contains(QStringLiteral("dbfCloseProject"))) << body.toStdString();
    // Only the question definitions were asked for.
    EXPECT_EQ(session->relay().bodies("/e/GetDataSet").size(), 1);
    // Still the other session's.
    EXPECT_FALSE(session->takeEditFlag(pid));
}

namespace {

// Passes every call to the real service but fails the code-frame download.
class TFailCodeFrames : public IMVEdit
{
public:
    // The constructor makes this object the global DataService and the destructor puts the real
    // one back. The failure therefore lasts exactly as long as the object's scope.
    explicit TFailCodeFrames(IMVEdit &real) : mReal(real) { DataService = this; }
    ~TFailCodeFrames() override { DataService = &mReal; }
    void InsertRecord(QString &a, TMVRecord &r) override { mReal.InsertRecord(a, r); }
    void SetRecord(QString &a, TMVRecord &r) override { mReal.SetRecord(a, r); }
    void SetRecordFromDataSet(QString &a, const QString &t, TMVDataSet &d) override
    {
        mReal.SetRecordFromDataSet(a, t, d);
    }
    bool GetQuery(const mv::TStringList &s, TMVDataSet *d) override { return mReal.GetQuery(s, d); }
    bool GetDataSet(TdbFunctions c, const QVariantList &p, TMVDataSet *d) override
    {
        // Only the code-frame download fails. Every other call reaches the real service.
        return c == TdbFunctions::dbfCodeFrames ? false : mReal.GetDataSet(c, p, d);
    }
    void GetFunction(QString &a, TdbFunctions c, const QVariantList &p) override
    {
        mReal.GetFunction(a, c, p);
    }
    bool DeleteARecord(const QString &t, const QString &w) override
    {
        return mReal.DeleteARecord(t, w);
    }
    bool UpdateRecodes(const QString &p, int c, const QString &l) override
    {
        return mReal.UpdateRecodes(p, c, l);
    }
    bool DownloadFile(const QString &p, const QString &f, const QString &l) override
    {
        return mReal.DownloadFile(p, f, l);
    }
    bool UploadFile(const QString &q, const QString &n, const QString &f, const QString &l) override
    {
        return mReal.UploadFile(q, n, f, l);
    }
    bool UploadImage(const QString &n, const QString &l, QString &a) override
    {
        return mReal.UploadImage(n, l, a);
    }
    bool SetQDef(const QString &p, TMVDataSet &d) override { return mReal.SetQDef(p, d); }
    bool SetCodeFrames(const QString &p, TMVDataSet &d) override
    {
        return mReal.SetCodeFrames(p, d);
    }
    bool SetCodeOptions(const QString &p, TMVDataSet &d) override
    {
        return mReal.SetCodeOptions(p, d);
    }
    bool SetSampleList(const QString &p, int s, TMVDataSet *d, const QString &f) override
    {
        return mReal.SetSampleList(p, s, d, f);
    }
    bool SetQuota(const QString &p, int q, TMVDataSet &d) override
    {
        return mReal.SetQuota(p, q, d);
    }
    bool SetDataSet(const QString &q, const QString &n, const QString &f, TMVDataSet *d) override
    {
        return mReal.SetDataSet(q, n, f, d);
    }
    bool ClearSampleData(const QString &p, int s, int r) override
    {
        return mReal.ClearSampleData(p, s, r);
    }
    bool RestoreKeycode(int p, int s, int r) override { return mReal.RestoreKeycode(p, s, r); }
    bool CopyQnnr(const QString &f, const QString &t) override { return mReal.CopyQnnr(f, t); }
    QString SessionToken() const override { return mReal.SessionToken(); }
    void ForgetSessionToken() override { mReal.ForgetSessionToken(); }

private:
    IMVEdit &mReal;
};

} // namespace

TEST_F(QListFixture, HalfOpenProjectIsDroppedAndItsFlagReleased)
{
    {
        TFailCodeFrames failing(session->dataModule());
        EXPECT_FALSE(frame->SetPID(pid));
    }
    // The question definitions loaded, then the frames failed. The frame drops the whole project
    // and closes it on the server, so session B can take the flag.
    EXPECT_TRUE(prompts.messages().contains(QStringLiteral("Cannot open project ") + pid));
    EXPECT_TRUE(frame->PID.isEmpty());
    EXPECT_EQ(frame->Qnnr(), nullptr);
    EXPECT_FALSE(frame->Save());
    // This session took the flag with the question definitions, so it gave it back.
    toSessionB();
    EXPECT_TRUE(session->takeEditFlag(pid));
}

TEST_F(QListFixture, SelectionVetoByTheEditorFrame)
{
    // This host uses the fakes, so the test controls the editor's verdict.
    TfrQEdit host(nullptr, fakes());
    frame->SetEditorHost(&host);
    ASSERT_TRUE(frame->SetPID(pid));
    ASSERT_NE(host.Question(), nullptr) << prompts.messages().join(u'|').toStdString();
    ASSERT_EQ(host.Question()->Qnumber, 8);
    ASSERT_NE(editor, nullptr);

    editor->allow = false;
    EXPECT_FALSE(frame->SelectNode(node(3)));
    // The way a click goes: the current index first, then the selection.
    QItemSelectionModel *sm = frame->tvQList->selectionModel();
    const QModelIndex at3 = frame->tvQList->indexFromItem(node(3));
    // Setting the current index and then the selection is the order a mouse click uses. The veto
    // must undo both.
    sm->setCurrentIndex(at3, QItemSelectionModel::NoUpdate);
    sm->select(at3, QItemSelectionModel::ClearAndSelect);
    EXPECT_EQ(current(), 8);
    EXPECT_FALSE(sm->isSelected(at3));
    EXPECT_EQ(host.Question()->Qnumber, 8);
    // A real click on the node, and the keyboard.
    frame->resize(400, 600);
    frame->show();
    const QRect rect = frame->tvQList->visualItemRect(node(3));
    ASSERT_TRUE(rect.isValid());
    QTest::mouseClick(frame->tvQList->viewport(), Qt::LeftButton, {}, rect.center());
    QTest::keyClick(frame->tvQList, Qt::Key_Up);
    EXPECT_EQ(current(), 8);
    EXPECT_FALSE(sm->isSelected(at3));
    // The delete clears the selection first, which the editor refuses too.
    prompts.confirmAnswers = {TModalResult::mrYes};
    frame->actDeleteExecute();
    EXPECT_NE(node(8), nullptr);

    editor->allow = true;
    QTest::mouseClick(frame->tvQList->viewport(), Qt::LeftButton, {}, rect.center());
    EXPECT_EQ(current(), 3);
    EXPECT_EQ(host.Question()->Qnumber, 3);
    EXPECT_TRUE(frame->SelectNode(node(5)));
    EXPECT_EQ(host.Question()->Qnumber, 5);

    // Closing clears the tree without asking the editor.
    editor->allow = false;
    const int saves = editor->saves;
    frame->SetPID(QString());
    EXPECT_EQ(editor->saves, saves);
    EXPECT_EQ(host.Question(), nullptr);
}

TEST_F(QListFixture, RenumberTakesTheEditsInProgressAndShowsTheNewNumber)
{
    TfrQEdit host(nullptr, fakes());
    frame->SetEditorHost(&host);
    ASSERT_TRUE(frame->SetPID(pid));
    // The dropped display gets number 13 and stands first, so renumbering moves every question
    // after it by one.
    frame->tvQListDragDrop(frame->tbDisplay, node(1)); // number 13, first in the tree
    ASSERT_TRUE(frame->SelectNode(node(3)));
    TQuestion *age = frame->CurrentQuestion();
    TfrQHead *head = host.Header();
    // The title is typed but not committed. Renumbering must commit it first.
    QTest::keyClicks(head->tiedQTitle, QStringLiteral("Years"));

    // Refused by the editor frame: nothing is renumbered.
    editor->allow = false;
    frame->actRenumberExecute();
    EXPECT_NE(node(13), nullptr);
    EXPECT_EQ(age->Qnumber, 3);

    editor->allow = true;
    frame->actRenumberExecute();
    // In tree order 13→1, 1→2, 2→3, 3→4. The same question object stays current in both the frame
    // and the host.
    EXPECT_EQ(age->Qnumber, 4);
    EXPECT_EQ(frame->CurrentQuestion(), age);
    EXPECT_EQ(host.Question(), age);
    EXPECT_EQ(age->GetStrOption(8), QStringLiteral("Years"));
    EXPECT_EQ(head->tilQno->text(), QStringLiteral("4"));
    EXPECT_EQ(head->tiedQTitle->text(), QStringLiteral("Years"));
}

TEST_F(QListFixture, CopyQuestionTakesTheTextAsTheHeaderShowsIt)
{
    TfrQEdit host;
    frame->SetEditorHost(&host);
    ASSERT_TRUE(frame->SetPID(pid));
    ASSERT_TRUE(frame->SelectNode(node(8)));
    QPlainTextEdit *text = host.Header()->timmQText;
    text->moveCursor(QTextCursor::End);
    QTest::keyClicks(text, QStringLiteral(" please"));
    // The copy commits the header's uncommitted text into question 8 first, then copies it to the
    // new question 13.
    frame->actCopyQuExecute();
    EXPECT_EQ(current(), 13);
    EXPECT_EQ(frame->CurrentQuestion()->GetQText(), QStringLiteral("Comment please"));
    EXPECT_EQ(frame->Qnnr()->FindByNumber(8)->GetQText(), QStringLiteral("Comment please"));
    EXPECT_EQ(text->toPlainText(), QStringLiteral("Comment please"));
}

TEST_F(QListFixture, DeletingTheLastBlockSelectsItsLastQuestion)
{
    ASSERT_TRUE(frame->SetPID(pid));
    frame->tbPage->click();                             // 13, with its end 14
    frame->tvQListDragDrop(frame->tbChoice, node(14));  // 15 inside the page
    frame->tvQListDragDrop(frame->tbNumeric, node(14)); // 16 after it
    ASSERT_TRUE(frame->SelectNode(node(13)));
    prompts.confirmAnswers = {TModalResult::mrYes};
    // Deleting page 13 promotes its children 15 and 16 to the top level.
    frame->actDeleteExecute();
    // The promoted questions stand where the block stood; the one before the deleted
    // node is now the last of them.
    EXPECT_EQ(dump(), QString(kFixtureDump + QStringLiteral("15.\n16.\n")));
    EXPECT_EQ(current(), 16);
}

TEST_F(QListFixture, FindMoveAndRequiredCommands)
{
    ASSERT_TRUE(frame->SetPID(pid));
    struct Row
    {
        const char *name;
        std::function<void()> command;
        QStringList messages;
        int current;
    };
    // The rows run in order and share state. For example, "find nothing typed" leaves current at
    // 5, from the row before it.
    const std::vector<Row> rows = {
        {"find a number nobody has",
         [&] {
             frame->edQno->setText(QStringLiteral("99"));
             frame->actFindQnoExecute();
         },
         {"Question number 99 not found"},
         8},
        {"find 5",
         [&] {
             frame->edQno->setText(QStringLiteral("5"));
             frame->actFindQno->trigger();
         },
         {},
         5},
        {"find nothing typed",
         [&] {
             frame->edQno->clear();
             frame->actFindQnoExecute();
         },
         {},
         5},
        {"move up the first node",
         [&] {
             frame->SelectNode(node(1));
             frame->actMoveUpExecute();
         },
         {"You have to select any question node"},
         1},
        {"move down the last top-level node",
         [&] {
             frame->SelectNode(node(8));
             frame->actMoveDownExecute();
         },
         {"Last question"},
         8},
        {"move down without a selection",
         [&] {
             frame->SelectNode(nullptr);
             frame->actMoveDownExecute();
         },
         {"You have to select any question item first"},
         0},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        prompts.clear();
        row.command();
        EXPECT_EQ(prompts.messages(), row.messages);
        EXPECT_EQ(current(), row.current);
    }
    // None of the commands changed the tree.
    EXPECT_EQ(dump(), kFixtureDump);

    // Nothing is selected after the last row. Toggling still marks question 3's caption with '*'
    // and sets flag 4096 on question 7, and a second toggle takes the star away.
    frame->actSetRequired->trigger();
    EXPECT_TRUE(frame->actSetRequired->isChecked());
    EXPECT_EQ(node(3)->text(0), QStringLiteral("3*.[Q3]Age"));
    EXPECT_TRUE(frame->Qnnr()->FindByNumber(7)->GetFlag(4096));
    frame->actSetRequired->trigger();
    EXPECT_EQ(node(3)->text(0), QStringLiteral("3.[Q3]Age"));
}

TEST_F(QListFixture, CopyAddAndInsertMakeNewQuestions)
{
    ASSERT_TRUE(frame->SetPID(pid));
    TQuestion *q1 = frame->Qnnr()->FindByNumber(1);
    // The CRLF validity list must reach the copy unchanged.
    q1->ValidC.setText(QStringLiteral("1\r\n2"));
    ASSERT_TRUE(frame->SelectNode(node(1)));
    frame->actCopyQuExecute();
    EXPECT_EQ(current(), 13);
    TQuestion *copy = frame->CurrentQuestion();
    EXPECT_EQ(copy->GetQText(), QStringLiteral("Gender"));
    EXPECT_EQ(copy->SyncC, 1); // it shares the answer frame
    EXPECT_EQ(copy->ValidC.text(), QStringLiteral("1\r\n2"));
    EXPECT_EQ(qtree::PrevSibling(node(13)), node(1));

    ASSERT_TRUE(frame->SelectNode(node(3)));
    // Insert puts the new question 14 right before the selected node 3.
    frame->actInsertExecute();
    EXPECT_EQ(qtree::NextSibling(node(14)), node(3));
    ASSERT_TRUE(frame->SelectNode(node(4)));
    frame->actAddExecute(); // after the whole page block, at its level
    EXPECT_EQ(qtree::PrevSibling(node(15)), node(4));
    // Add repeats the selected node's kind (26) and stays at the page block's level inside if
    // block 2.
    EXPECT_EQ(qtree::NodeKind(node(15)), 26);
    EXPECT_EQ(node(15)->parent(), node(2));
    // No question object is listed twice.
    QSet<TQuestion *> seen;
    for (QTreeWidgetItem *n : qtree::DepthFirst(frame->tvQList))
        EXPECT_FALSE(seen.contains(qtree::NodeQuestion(n)));
    // Writing the tree back must give the questionnaire one entry per node.
    frame->TreeToQuestionnaire();
    EXPECT_EQ(frame->Qnnr()->Count(), int(qtree::DepthFirst(frame->tvQList).size()));

    // A block end alone is neither copied nor repeated.
    prompts.clear();
    ASSERT_TRUE(frame->SelectNode(node(7)));
    // Copy, Add and Insert are each called through a member pointer. Each refuses the block end
    // with one message, and the current node stays 7.
    for (auto command :
         {&TfrQList::actCopyQuExecute, &TfrQList::actAddExecute, &TfrQList::actInsertExecute})
        (frame.get()->*command)();
    EXPECT_EQ(prompts.messages().size(), 3);
    EXPECT_EQ(current(), 7);
}

TEST_F(QListFixture, CodeFrameCommands)
{
    TfrQEdit host(nullptr, fakes());
    frame->SetEditorHost(&host);
    ASSERT_TRUE(frame->SetPID(pid));
    TQuestionnaire *qnnr = frame->Qnnr();

    // A child line is not a frame.
    frame->tvCList->setCurrentItem(frame->CFNodeOf(1)->child(0));
    frame->actSyncCFExecute();
    frame->actDeleteCFExecute();
    EXPECT_EQ(prompts.messages(), (QStringList{"You have to select one top-level item",
                                               "Please select first level node"}));
    prompts.clear();

    // Sync: the question shares the chosen frame.
    ASSERT_TRUE(frame->SelectNode(node(3)));
    frame->tvCList->setCurrentItem(frame->CFNodeOf(100001));
    frame->actSyncCFExecute();
    TQuestion *q3 = qnnr->FindByNumber(3);
    EXPECT_EQ(q3->SyncC, 100001);

    // Copy: only into a code list, and only then back to the question's own frame.
    editor->hasList = false;
    frame->tvCList->setCurrentItem(frame->CFNodeOf(1));
    frame->actCopyCFExecute();
    EXPECT_EQ(prompts.messages().size(), 1);
    EXPECT_EQ(q3->SyncC, 100001);
    editor->hasList = true;
    frame->actCopyCFExecute();
    // The copy puts the question back on its own frame, 3, and fills the list with frame 1's two
    // codes.
    EXPECT_EQ(q3->SyncC, 3);
    ASSERT_EQ(editor->list->rowCount(), 2);
    EXPECT_EQ(editor->list->Value(1), QStringLiteral("Female"));
    prompts.clear();

    // Deleting a frame in use asks first, naming its questions.
    frame->tvCList->setCurrentItem(frame->CFNodeOf(1));
    // Answering No keeps the frame. The prompt names question 1, the only user of frame 1.
    prompts.confirmAnswers = {TModalResult::mrNo};
    frame->actDeleteCFExecute();
    EXPECT_EQ(prompts.texts(QStringLiteral("confirm")),
              QStringList{"Code frame 1 is used by question(s) 1. Delete it?"});
    EXPECT_NE(qnnr->CodeFrames->FindFrame(1), nullptr);
    prompts.confirmAnswers = {TModalResult::mrYes};
    frame->actDeleteCFExecute();
    EXPECT_EQ(qnnr->CodeFrames->FindFrame(1), nullptr);
    EXPECT_EQ(frame->CFNodeOf(1), nullptr);
    // An unused frame goes without a question.
    prompts.clear();
    frame->tvCList->setCurrentItem(frame->CFNodeOf(12));
    frame->actDeleteCFExecute();
    EXPECT_TRUE(prompts.texts(QStringLiteral("confirm")).isEmpty());
    EXPECT_EQ(cfTitles(), QStringList{"100001: "});

    // A stored frame refreshes its node; a frame freed elsewhere takes its node along.
    qnnr->CodeFrames->EnsureFrame(100001, QStringList{QStringLiteral("7=Liberica")});
    EXPECT_EQ(frame->CFNodeOf(100001)->child(0)->text(0), QStringLiteral("7=Liberica"));
    // Removing the frame from the frame list also removes its node, so the tree is empty.
    qnnr->CodeFrames->Remove(100001);
    EXPECT_EQ(frame->tvCList->topLevelItemCount(), 0);

    // "Add CodeFrame" asks the editor for a new id.
    frame->actAddCFExecute();
    EXPECT_EQ(askedCFID, 100001);
}

TEST_F(QListFixture, CodeFrameCsvUpload)
{
    ASSERT_TRUE(frame->SetPID(pid));
    QTemporaryDir dir;
    const QString good = dir.filePath(QStringLiteral("good.csv"));
    const QString bad = dir.filePath(QStringLiteral("bad.csv"));
    auto write = [](const QString &path, const QByteArray &bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    // The good file has a header row and one line per code. " Excelsa " is trimmed and becomes the
    // third child of 100001 as "3=Excelsa". Frame 200 is new and is listed between 12 and 100001.
    write(good, "CFID,Caption,Code\r\n100001, Excelsa ,3\r\n200,Yes,1\r\n");
    // A CFID that is not a number rejects the file. The message quotes the bad value and the
    // frames are left as they were.
    write(bad, "CFID,Caption,Code\r\nx,Yes,1\r\n");

    prompts.fileAnswers = {bad};
    frame->actUploadCFsExecute();
    EXPECT_EQ(prompts.messages().size(), 1);
    EXPECT_TRUE(prompts.messages().value(0).contains(QStringLiteral("\"x\"")))
        << prompts.messages().value(0).toStdString();
    EXPECT_EQ(cfTitles(), (QStringList{"1: ", "12: ", "100001: "}));

    prompts.clear();
    prompts.fileAnswers = {good};
    frame->actUploadCFsExecute();
    EXPECT_TRUE(prompts.messages().isEmpty());
    EXPECT_EQ(cfTitles(), (QStringList{"1: ", "12: ", "200: ", "100001: "}));
    EXPECT_EQ(frame->CFNodeOf(100001)->child(2)->text(0), QStringLiteral("3=Excelsa"));
    // The CSV data set is closed again once the upload is done.
    EXPECT_FALSE(frame->csvDSet.active());

    // Cancelled: nothing.
    prompts.clear();
    // With no file answer left, the dialog counts as cancelled.
    frame->actUploadCFsExecute();
    EXPECT_TRUE(prompts.messages().isEmpty());
}

namespace {

// The survey server with its demo company, stopped by its process id.
class TDemoServer
{
public:
    TDemoServer()
    {
        // Up to three starts are tried. Port 0 lets the system choose a free port, which the
        // server then reports in its output.
        for (int attempt = 0; attempt < 3 && !mReady; ++attempt) {
            mProc.setProcessChannelMode(QProcess::MergedChannels);
            mProc.start(QStringLiteral(MV_SURVEYSERVER_BIN),
                        {QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"),
                         QStringLiteral("--db"), mDir.filePath(QStringLiteral("survey.db")),
                         QStringLiteral("--seed-demo"), QStringLiteral("--demo-password"),
                         kPassword});
            if (!mProc.waitForStarted(5000))
                continue;
            QByteArray out;
            // Output is collected until listeningPort finds the port in it, or no output arrives
            // for 5 seconds.
            while (!(mPort = testsupport::listeningPort(out)) && mProc.waitForReadyRead(5000))
                out += mProc.readAll();
            mReady = mPort > 0;
            // A server that started but reported no port is killed before the next attempt.
            if (!mReady) {
                mProc.kill();
                mProc.waitForFinished(2000);
            }
        }
    }
    ~TDemoServer()
    {
        // Asks the process to end first, and kills it only if it has not finished within 3
        // seconds.
        if (mProc.state() != QProcess::NotRunning) {
            mProc.terminate();
            if (!mProc.waitForFinished(3000)) {
                mProc.kill();
                mProc.waitForFinished(2000);
            }
        }
    }
    bool ready() const { return mReady; }
    QString endpoint() const { return QStringLiteral("http://127.0.0.1:%1/mv/mv05f/").arg(mPort); }
    // The settings file lives in the same temporary directory as the database, so both go away
    // with the server.
    QString settingsFile() const { return mDir.filePath(QStringLiteral("KT_Soap.Ini")); }

    // The same password seeds the demo company and logs into it.
    static inline const QString kPassword = QStringLiteral("demo pass;word");

private:
    QTemporaryDir mDir;
    QProcess mProc;
    int mPort = 0;
    bool mReady = false;
};

} // namespace

TEST(QListDemo, DemoProjectBrowsesSavesAndReloadsIdentically)
{
    TRecordingPrompts prompts;
    TDemoServer server;
    ASSERT_TRUE(server.ready()) << "survey server did not start";
    // The data module reads the server's settings file and is pointed at this server's endpoint
    // before logging in.
    Tmv_r_5 dm(server.settingsFile());
    dm.setBaseEndpoint(server.endpoint());
    QString answer;
    ASSERT_TRUE(LogIn(QStringLiteral("DEMO"), QStringLiteral("demo@example.invalid"),
                      TDemoServer::kPassword, answer));
    TMVDataSet projects;
    ASSERT_TRUE(GetProjectList(QStringLiteral("DEMO"), projects));
    ASSERT_TRUE(projects.locate(QStringLiteral("Project_desc"),
                                QStringLiteral("Demo: Customer satisfaction survey")));
    const QString pid = projects.fieldByName(QStringLiteral("pid"))->asString();

    TfrQList frame;
    ASSERT_TRUE(frame.SetPID(pid));
    EXPECT_TRUE(prompts.messages().isEmpty()) << prompts.messages().join(u'|').toStdString();
    const QList<QTreeWidgetItem *> nodes = qtree::DepthFirst(frame.tvQList);
    ASSERT_GT(nodes.size(), 3);
    EXPECT_NE(frame.CurrentQuestion(), nullptr);
    EXPECT_GT(frame.tvCList->topLevelItemCount(), 0);
    // Every question is in the tree once, and the tree is the questionnaire's order.
    ASSERT_TRUE(frame.TreeToQuestionnaire());
    ASSERT_EQ(frame.Qnnr()->Count(), nodes.size());
    for (int i = 0; i < nodes.size(); ++i)
        EXPECT_EQ(frame.Qnnr()->Items(i), qtree::NodeQuestion(nodes[i]));

    const QString before = qtree::Dump(frame.tvQList);
    ASSERT_TRUE(frame.Save());
    frame.SetPID(QString());
    ASSERT_TRUE(CloseProjectOnServer(pid));
    ASSERT_TRUE(frame.SetPID(pid));
    EXPECT_EQ(qtree::Dump(frame.tvQList), before);
    frame.SetPID(QString());
    // The final close is best effort: its result is not checked.
    CloseProjectOnServer(pid);
}
