// The main window: captions, shortcuts, enabling rules and the course of work against
// the real survey server.
#include "fqedit_5.h"

#include "dmv_r_5.h"
#include "mverrors.h"
#include "flogin_5.h"
#include "fprojects_5.h"
#include "mvframe.h"
#include "mvtext.h"
#include "sunit_5_wrappers.h"
#include "uquestion_5.h"
#include "wbtestsupport.h"

#include <QAction>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QStyleOptionMenuItem>
#include <QCheckBox>
#include <QLineEdit>
#include <QTabWidget>
#include <QTemporaryFile>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace {

// A question list that takes the edit flag like the real one, and whose save and current
// question the test decides.
struct TFakeQListState
{
    // Value that Save returns whenever saveAction is empty.
    bool saveResult = true;
    // When set, the save is this exchange with the server instead of saveResult.
    std::function<bool()> saveAction;
    // Makes SetPID throw EMVError for any non-empty pid, before any server request, so the
    // window's error handling can be checked.
    bool throwOnOpen = false;
    // Counts every call to Save, whichever branch answers it; tests use it to tell whether a
    // confirm answer led to a save.
    int saves = 0;
    // Every pid handed to SetPID, in call order and including empty ones, so a test can see a
    // close (empty) followed by a reopen.
    QStringList pids;
    // Returned as is by CurrentQuestion; not owned here, so a test that points it at a local
    // question resets it before that question dies.
    TQuestion *current = nullptr;
};
// Global because the frame factory lambda in SetUp captures nothing; it is set before the window
// is built and cleared only after the window is destroyed, so every TFakeQList call finds it
// valid.
TFakeQListState *gFake = nullptr;

// Stands in for the window's question list; only loading, saving and the current question are
// replaced, the rest is the real frame.
class TFakeQList : public TQuestionListFrame
{
public:
    using TQuestionListFrame::TQuestionListFrame;
    // Records the pid first, so even a failing open is logged; an empty pid means close and
    // succeeds without the server; otherwise the questionnaire definition is fetched through
    // GetQDef and the open counts as successful only if the returned dataset is active.
    bool SetPID(const QString &pid) override
    {
        gFake->pids << pid;
        if (pid.isEmpty())
            return true;
        if (gFake->throwOnOpen)
            throw EMVError(QStringLiteral("broken questionnaire"));
        TMVDataSet ds;
        return GetQDef(pid, true, ds) && ds.active();
    }
    // The description is ignored; the window's own Description is what the tests check.
    void SetDescription(const QString &) override {}
    // Increments the counter before answering, so a save that fails still counts.
    bool Save() override
    {
        ++gFake->saves;
        return gFake->saveAction ? gFake->saveAction() : gFake->saveResult;
    }
    TQuestion *CurrentQuestion() const override { return gFake->current; }
};

// Each test gets a fresh survey server, two projects, a logged-out window and a fake question
// list; TRecordingPrompts captures every message, confirm, dialog and URL instead of showing them.
struct MainWindowFixture : ::testing::Test
{
    TRecordingPrompts prompts;
    std::unique_ptr<TServerSession> session;
    TFakeQListState fake;
    std::unique_ptr<TfQEdit> w;
    QString p1, p2;

    // Order matters: the projects are created through the server session, then its token and
    // recorded traffic are dropped, so the window starts unauthenticated and tests see only their
    // own requests; gFake must be set before TfQEdit is built, since building it creates the
    // question list.
    void SetUp() override
    {
        session = std::make_unique<TServerSession>();
        // A fatal assertion here ends SetUp and gtest skips the test body, so no test runs against
        // a server that did not start.
        ASSERT_TRUE(session->ready()) << "survey server did not start";
        p1 = session->createProject(QStringLiteral("Alpha study"));
        p2 = session->createProject(QStringLiteral("Beta study"));
        // Only p2 is checked; p1 is created first on the same session.
        ASSERT_FALSE(p2.isEmpty());
        session->dataModule().ForgetSessionToken();
        session->relay().clear();
        gFake = &fake;
        // The factory replaces the real question list with TFakeQList; any other frame the window
        // creates is its real one.
        w = std::make_unique<TfQEdit>(nullptr, TFrameFactories{.QuestionList = [](QWidget *parent) {
                                          return std::make_unique<TFakeQList>(parent);
                                      }});
        // The preview test expects exactly this prefix, with the %s replaced by the test key code.
        w->SurveyLinkFormat = QStringLiteral("http://127.0.0.1:1/mv/mv05f?kc=%s");
    }
    // The window goes first, while gFake and the server are still there for anything it does on
    // destruction; the session, and with it the server, goes last.
    void TearDown() override
    {
        w.reset();
        gFake = nullptr;
        session.reset();
    }

    // Queues a script for the next dialog the prompts open; it expects the login dialog, fills
    // company, user and either the real or a wrong password, presses OK and returns whatever
    // result the dialog then holds.
    void scriptLogin(bool ok = true)
    {
        prompts.dialogScripts.push_back([this, ok](QDialog &d) {
            auto &l = dynamic_cast<TfLogIn &>(d);
            l.leUid->setText(session->company);
            l.leIvid->setText(session->user);
            l.lePassword->setText(ok ? session->password : QStringLiteral("bad"));
            l.bbtnOKClick();
            return l.result();
        });
    }
    // Queues a script for the next project dialog: an empty pid rejects it without choosing,
    // otherwise the row is found by its numeric pid and OK is pressed.
    void scriptProject(const QString &pid)
    {
        prompts.dialogScripts.push_back([pid](QDialog &d) {
            auto &p = dynamic_cast<TProjects &>(d);
            if (pid.isEmpty())
                return int(QDialog::Rejected);
            p.bdsProjects().locate(QStringLiteral("pid"), mv::StrToInt(pid));
            p.bbtnOKClick();
            return p.result();
        });
    }
    // Started, logged in, and with project p1 open.
    void openP1()
    {
        // The login handler opens the project dialog by itself right after a good login, so both
        // scripts are queued before the single click.
        scriptLogin();
        scriptProject(p1);
        w->mniLogInClick();
        // On failure the recorded messages are printed; being an ASSERT in a void helper, it
        // returns only from openP1, not from the calling test.
        ASSERT_EQ(w->PID, p1) << prompts.messages().join(u'|').toStdString();
        // Clearing traffic and prompts here means the calling test sees only what happens after
        // the project is open.
        session->relay().clear();
        prompts.clear();
    }
    // Names of the server functions called, in order: each GetFunction body's first '&' part minus
    // its first 13 characters; "FunctionName=dbfCloseProject&Params=..." gives "dbfCloseProject".
    QStringList functions() const
    {
        QStringList out;
        for (const QString &b : session->relay().bodies("/e/GetFunction"))
            out << b.section(u'&', 0, 0).mid(13);
        return out;
    }
    // Field order matches the initializer in enabled(), so a brace list passed to expectEnabled
    // reads in this order.
    struct TEnabled
    {
        bool qnnr, question, solicitors, data, options, preview, pages;
    };
    TEnabled enabled() const
    {
        return {w->mniQnnr->isEnabled(),          w->mniQuestion->isEnabled(),
                w->mniSolicitors->isEnabled(),    w->mniData->isEnabled(),
                w->mniProjectOption->isEnabled(), w->mniPreview->isEnabled(),
                w->pgcQEditMain->isEnabled()};
    }
    // Checks each flag separately so a failure names the one that differs; the login item is
    // expected enabled in every state.
    void expectEnabled(const TEnabled &e)
    {
        const TEnabled a = enabled();
        EXPECT_EQ(a.qnnr, e.qnnr);
        EXPECT_EQ(a.question, e.question);
        EXPECT_EQ(a.solicitors, e.solicitors);
        EXPECT_EQ(a.data, e.data);
        EXPECT_EQ(a.options, e.options);
        EXPECT_EQ(a.preview, e.preview);
        EXPECT_EQ(a.pages, e.pages);
        EXPECT_TRUE(w->mniLogIn->isEnabled());
    }
};

TEST_F(MainWindowFixture, MenuCaptionsAndShortcuts)
{
    struct Row
    {
        const char *name;
        QString caption;
        QKeySequence shortcut;
    };
    // Rows with {} expect an action with no shortcut at all, not just any empty caption.
    const std::vector<Row> rows = {
        {"mniQnnr", "Questionnaire", {}},
        {"mniOpenQnnr", "New/Open (F8)", QKeySequence(Qt::Key_F8)},
        {"mniEditQnnr", "Edit Qnnr", {}},
        {"mniCopyProject", "Copy Project", {}},
        {"mniSaveQnnr", "Save (F3)", QKeySequence(Qt::Key_F3)},
        {"mniCloseQnnr", "Close (F4)", QKeySequence(Qt::Key_F4)},
        {"mniPrintQnnr", "Print", QKeySequence(Qt::CTRL | Qt::Key_P)},
        {"mniExit", "Exit", {}},
        {"mniQuestion", "Question", {}},
        {"mniReassess", "Re-assess", {}},
        {"mniSolicitors", "Data collection", {}},
        {"mniData", "Data Management", {}},
        {"mniFrequency", "View Frequency", {}},
        {"mniOpenCoding", "Open Coding", {}},
        {"mniExportData2", "Export Data", {}},
        {"mniProjectOption", "Project Options", {}},
        {"mniPreview", "Preview (F5)", QKeySequence(Qt::Key_F5)},
        {"mniLogIn", "LogIn (F9)", QKeySequence(Qt::Key_F9)},
        {"actUploadQuotaDefs", "Upload Quota Definitions", {}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Actions are found by object name; the ASSERT ends the whole test at the first missing
        // one.
        auto *a = w->findChild<QAction *>(QString::fromLatin1(row.name));
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->text(), row.caption);
        EXPECT_EQ(a->shortcut(), row.shortcut);
    }
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Mirvane Questionnaire Designer"));
    EXPECT_EQ(w->actUploadQuotaDefs->toolTip(), QStringLiteral("Upload quota definitions"));
    EXPECT_TRUE(w->mniExportData2->isEnabled());
    EXPECT_TRUE(w->mniPrintQnnr->isEnabled());
    EXPECT_TRUE(w->actUploadQuotaDefs->isEnabled());
    // Page captions.
    QStringList pages;
    // Page captions are read in tab order, so the expected list also fixes the order of the pages.
    for (int i = 0; i < w->pgcQEditMain->count(); ++i)
        pages << w->pgcQEditMain->tabText(i);
    EXPECT_EQ(pages, (QStringList{QStringLiteral("Questionnaire"), QStringLiteral("FW management"),
                                  QStringLiteral("Project Options")}));
    EXPECT_EQ(w->ticbShowQName->text(), QStringLiteral("Display QNames"));
    EXPECT_EQ(w->ticbShowQTitle->text(), QStringLiteral("Display QTitle"));
}

TEST_F(MainWindowFixture, StatesFromStartToProjectAndBack)
{
    // Started: the login dialog opens by itself; Cancel shows its message.
    w->FormShow();
    // Lets the login dialog that FormShow queues run; no login script is queued, so the recorded
    // dialog ends cancelled.
    QCoreApplication::processEvents();
    EXPECT_EQ(prompts.texts(QStringLiteral("dialog")), QStringList{QStringLiteral("fLogIn")});
    EXPECT_EQ(prompts.messages(), QStringList{QStringLiteral("Login cancelled")});
    EXPECT_TRUE(w->pgcQEditMain->tabBar()->isHidden());
    expectEnabled({false, false, false, false, false, false, false});
    // A cancelled login reaches the server not at all.
    EXPECT_TRUE(session->relay().requests().isEmpty());

    // Logged in: the project dialog opens at once.
    prompts.clear();
    scriptLogin();
    // Rejecting the project dialog leaves the window logged in with no project.
    scriptProject({});
    w->mniLogInClick();
    EXPECT_EQ(w->UID, session->company);
    // After login the same item reads as a logout for the company's id.
    EXPECT_EQ(w->mniLogIn->text(), session->company + QStringLiteral(" log out (F9)"));
    EXPECT_EQ(prompts.texts(QStringLiteral("dialog")),
              (QStringList{QStringLiteral("fLogIn"), QStringLiteral("Projects")}));
    expectEnabled({true, false, false, false, false, false, false});

    // Project open.
    scriptProject(p1);
    w->mniOpenQnnrClick();
    EXPECT_EQ(w->PID, p1);
    EXPECT_EQ(w->Description, QStringLiteral("Alpha study"));
    // The title has the form "<pid>: <description>- ".
    EXPECT_EQ(w->windowTitle(), p1 + QStringLiteral(": Alpha study- "));
    expectEnabled({true, true, true, true, true, true, true});
    // A wait state was entered at some point while the project opened.
    EXPECT_TRUE(prompts.maxWaitDepth > 0);

    // Close (F4), answering No: released, back to logged in.
    session->relay().clear();
    prompts.clear();
    // Nothing is queued in confirmAnswers, so the recorded confirm gets its default answer; the
    // zero save count below shows it was not Yes.
    w->mniCloseQnnrClick();
    ASSERT_EQ(prompts.calls.size(), 1);
    EXPECT_EQ(prompts.calls[0].text, QStringLiteral("Save Questionnaire?"));
    EXPECT_EQ(prompts.calls[0].buttons, mbYes | mbNo);
    // Closing sends exactly one server function, the one that releases the project.
    EXPECT_EQ(functions(), QStringList{QStringLiteral("dbfCloseProject")});
    EXPECT_EQ(w->PID, QString());
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Mirvane Questionnaire Designer- "));
    expectEnabled({true, false, false, false, false, false, false});
    EXPECT_EQ(fake.saves, 0);

    // Close and Save without a project do nothing.
    session->relay().clear();
    prompts.clear();
    w->mniCloseQnnrClick();
    // With no project neither handler asks or sends anything.
    w->mniSaveQnnrClick();
    EXPECT_TRUE(prompts.calls.isEmpty());
    EXPECT_TRUE(session->relay().requests().isEmpty());
}

TEST_F(MainWindowFixture, SaveAndFailedSaveDuringClose)
{
    openP1();
    // saveResult is still true, so the upload succeeds and names the project.
    w->mniSaveQnnrClick();
    EXPECT_EQ(prompts.messages(),
              QStringList{QStringLiteral("Questionnaire ") + p1 + QStringLiteral(" uploaded")});

    // A failed save keeps the project open and held: nothing is released.
    prompts.clear();
    fake.saveResult = false;
    // Yes means save first; the save then fails and the close must stop.
    prompts.confirmAnswers = {TModalResult::mrYes};
    w->mniCloseQnnrClick();
    EXPECT_EQ(prompts.messages(),
              QStringList{QStringLiteral("Questionnaire not saved. Please check")});
    EXPECT_EQ(w->PID, p1);
    EXPECT_EQ(w->windowTitle(), p1 + QStringLiteral(": Alpha study- "));
    EXPECT_TRUE(w->mniPreview->isEnabled());
    EXPECT_FALSE(functions().contains(QStringLiteral("dbfCloseProject")));

    // The same for switching project and logging out.
    prompts.confirmAnswers = {TModalResult::mrYes};
    // Switching project goes through the same save question and fails the same way, returning
    // false and leaving p1 open.
    EXPECT_FALSE(w->SetPID(p2));
    EXPECT_EQ(w->PID, p1);
    prompts.confirmAnswers = {TModalResult::mrYes};
    // Logging out is refused too: the company stays logged in and p1 stays open.
    w->mniLogInClick();
    EXPECT_EQ(w->UID, session->company);
    EXPECT_EQ(w->PID, p1);
    EXPECT_FALSE(functions().contains(QStringLiteral("dbfCloseProject")));

    // Answering No discards and closes.
    w->mniCloseQnnrClick();
    EXPECT_EQ(w->PID, QString());
    EXPECT_TRUE(functions().contains(QStringLiteral("dbfCloseProject")));
}

TEST_F(MainWindowFixture, LogoutClosesTheProjectAndForgetsTheSession)
{
    openP1();
    // The session token is checked before logout so its emptiness afterwards shows the logout
    // cleared it.
    EXPECT_FALSE(session->dataModule().SessionToken().isEmpty());
    // A click while logged in logs out: the save question, then the release of p1, then the
    // session is dropped; no login dialog follows.
    w->mniLogInClick();
    EXPECT_EQ(prompts.texts(QStringLiteral("confirm")),
              QStringList{QStringLiteral("Save Questionnaire?")});
    EXPECT_EQ(functions(), QStringList{QStringLiteral("dbfCloseProject")});
    EXPECT_EQ(w->UID, QString());
    EXPECT_EQ(w->mniLogIn->text(), QStringLiteral("Log In (F9)"));
    EXPECT_TRUE(prompts.texts(QStringLiteral("dialog")).isEmpty());
    EXPECT_TRUE(session->dataModule().SessionToken().isEmpty());
    expectEnabled({false, false, false, false, false, false, false});
}

TEST_F(MainWindowFixture, ClosingTheWindow)
{
    // Without a project: "Close MV Editor?"; No keeps the window.
    EXPECT_FALSE(w->FormClose());
    EXPECT_EQ(prompts.texts(QStringLiteral("confirm")),
              QStringList{QStringLiteral("Close MV Editor?")});

    openP1();
    // Cancel keeps window and project.
    prompts.confirmAnswers = {TModalResult::mrCancel};
    EXPECT_FALSE(w->FormClose());
    // With a project open the question gains Cancel, which is the one that leaves everything as it
    // was.
    EXPECT_EQ(prompts.calls[0].buttons, mbYes | mbNo | mbCancel);
    EXPECT_EQ(w->PID, p1);
    // Cancel sends nothing to the server.
    EXPECT_TRUE(session->relay().requests().isEmpty());
    // No closes the project, logs out and lets the window close.
    prompts.confirmAnswers = {TModalResult::mrNo};
    // No releases the project, logs out and returns true.
    EXPECT_TRUE(w->FormClose());
    EXPECT_EQ(w->PID, QString());
    EXPECT_EQ(w->UID, QString());
    EXPECT_EQ(functions(), QStringList{QStringLiteral("dbfCloseProject")});
}

// The server's reason for refusing an upload (a full disk, a busy server, bad data) reaches
// the user; a plain refusal keeps the plain message.
TEST_F(MainWindowFixture, AFailedSaveSaysWhyWhenTheServerSays)
{
    openP1();
    // A file of plain text is uploaded as the questionnaire definition through the real data
    // service, so the server itself refuses it and gives its reason.
    QTemporaryFile garbage;
    ASSERT_TRUE(garbage.open());
    garbage.write("this is not a questionnaire");
    garbage.close();
    // Captured by reference; garbage and p1 outlive every Save in this test.
    fake.saveAction = [&] {
        return TFrame::GetDataService()->SetDataSet(
            QStringLiteral("pid=") + p1, QStringLiteral("qdef"), garbage.fileName(), nullptr);
    };
    w->mniSaveQnnrClick();
    ASSERT_EQ(prompts.messages().size(), 1);
    const QString plain = QStringLiteral("Questionnaire not saved. Please check");
    const QString message = prompts.messages().first();
    // The reason follows the plain message after a blank line ("\r\n\r\n").
    ASSERT_TRUE(message.startsWith(plain + QStringLiteral("\r\n\r\n"))) << message.toStdString();
    // plain.size() + 4 skips the message and the four separator characters; something non-blank
    // must remain.
    EXPECT_FALSE(message.mid(plain.size() + 4).trimmed().isEmpty());

    // The next save that fails before any upload is not given the earlier reason.
    fake.saveAction = nullptr;
    fake.saveResult = false;
    prompts.clear();
    w->mniSaveQnnrClick();
    EXPECT_EQ(prompts.messages(), QStringList{plain});
}

// Two sessions of the same company: A edits p1, B releases it by hand in the project
// dialog; both sides are told what that means.
TEST_F(MainWindowFixture, AProjectReleasedUnderItsEditorIsExplainedToBothSides)
{
    openP1();
    // A save refused while A still holds the project keeps the plain message.
    fake.saveResult = false;
    // Nothing has released p1 yet, so this refusal is the plain one.
    w->mniSaveQnnrClick();
    EXPECT_EQ(prompts.messages(),
              QStringList{QStringLiteral("Questionnaire not saved. Please check")});

    // The same data module serves both sessions: A's token is kept aside, then a fresh LogIn gives
    // it B's token.
    Tmv_r_5 &dm = session->dataModule();
    const QString tokenA = dm.SessionToken();
    dm.ForgetSessionToken();
    QString answer;
    ASSERT_TRUE(LogIn(session->company, session->user, session->password, answer));
    {
        // The project dialog is used directly in B's session; releasing a project that is open
        // elsewhere asks first, and Yes releases it.
        TProjects dlg;
        dlg.SetUID(session->company);
        ASSERT_TRUE(dlg.bdsProjects().locate(QStringLiteral("pid"), mv::StrToInt(p1)));
        prompts.clear();
        prompts.confirmAnswers = {TModalResult::mrYes};
        dlg.ReleaseEditFlag();
        const QStringList asked = prompts.texts(QStringLiteral("confirm"));
        ASSERT_EQ(asked.size(), 1);
        EXPECT_TRUE(asked[0].startsWith(QStringLiteral("This project is open now")));
        EXPECT_TRUE(asked[0].endsWith(QStringLiteral("\n\nClose this project?")));
    }
    // A's token is put back, so the window's next save runs as A against a project it no longer
    // holds.
    dm.http().setSessionToken(tokenA);

    prompts.clear();
    w->mniSaveQnnrClick();
    EXPECT_EQ(prompts.messages(),
              QStringList{QStringLiteral("This project was released by another user; your "
                                         "changes could not be saved")});
}

TEST_F(MainWindowFixture, MenusShowAKeyNamedInTheCaptionOnce)
{
    // The menu draws an item as its style draws the caption and, after a tab, the key.
    const auto draw = [this](const QString &text) {
        // Renders one menu item with the window menu's own style, so two images can be compared
        // pixel for pixel.
        QStyleOptionMenuItem option;
        option.initFrom(w->mnuQnnr);
        option.rect = QRect(0, 0, 240, 24);
        option.menuItemType = QStyleOptionMenuItem::Normal;
        option.text = text;
        // Leaves room for the key column; without it there would be no place for the text after
        // the tab.
        option.reservedShortcutWidth = 40;
        QImage image(240, 24, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        w->mnuQnnr->style()->drawControl(QStyle::CE_MenuItem, &option, &painter, w->mnuQnnr);
        return image;
    };
    // Equal images mean the style leaves out the key after the tab when the caption already names
    // it.
    EXPECT_EQ(draw(QStringLiteral("Save (F3)\tF3")), draw(QStringLiteral("Save (F3)")));
    // A key the caption does not name is still shown.
    EXPECT_NE(draw(QStringLiteral("Print\tCtrl+P")), draw(QStringLiteral("Print")));
    // And the keys still work: F3 is the save action's.
    EXPECT_EQ(w->mniSaveQnnr->shortcut(), QKeySequence(Qt::Key_F3));
}

TEST_F(MainWindowFixture, PreviewOpensTheSurveyLinkWithTheTestKeyCode)
{
    struct Row
    {
        QString pid;
        QString key;
    };
    // The code is "Test_", the last three characters of the pid and "1": "12345" gives "345" and
    // so "Test_3451"; shorter pids are used whole, "7" gives "Test_71".
    const std::vector<Row> rows = {
        {"7", "Test_71"}, {"42", "Test_421"}, {"123", "Test_1231"}, {"12345", "Test_3451"}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.pid.toStdString());
        w->PID = row.pid;
        EXPECT_EQ(w->TestKeyCode(), row.key);
    }
    // Removes the pid set only for the key check before the real project is opened.
    w->PID.clear();
    openP1();
    w->mniPreviewClick();
    // Preview saves first; exactly one save shows it did.
    EXPECT_EQ(fake.saves, 1);
    EXPECT_EQ(prompts.texts(QStringLiteral("url")),
              QStringList{QStringLiteral("http://127.0.0.1:1/mv/mv05f?kc=Test_") + p1.right(3)
                          + QStringLiteral("1")});
    EXPECT_TRUE(prompts.messages().isEmpty());

    // No browser: the user is told, with the link to open by hand.
    prompts.clear();
    // Makes the recorded URL opening fail, as if no browser could be started.
    prompts.openUrlResult = false;
    w->mniPreviewClick();
    ASSERT_EQ(prompts.messages().size(), 1);
    EXPECT_TRUE(prompts.messages()[0].startsWith(QStringLiteral("The preview could not be shown")));
    EXPECT_TRUE(prompts.messages()[0].endsWith(QStringLiteral("kc=Test_") + p1.right(3)
                                               + QStringLiteral("1")));
}

TEST_F(MainWindowFixture, CopyProjectAsksFirstCopiesWhileHeldAndReloads)
{
    // Without a project it does nothing.
    w->mniCopyProjectClick();
    EXPECT_TRUE(prompts.calls.isEmpty());

    openP1();
    // No means the copy goes ahead without saving first.
    prompts.confirmAnswers = {TModalResult::mrNo};
    // The project dialog opens in copy mode; p2 is chosen as the other project of the copy.
    prompts.dialogScripts.push_back([this](QDialog &d) {
        auto &p = dynamic_cast<TProjects &>(d);
        EXPECT_TRUE(p.CopyMode());
        p.bdsProjects().locate(QStringLiteral("pid"), mv::StrToInt(p2));
        p.bbtnOKClick();
        return p.result();
    });
    w->mniCopyProjectClick();
    EXPECT_EQ(prompts.texts(QStringLiteral("confirm")),
              QStringList{QStringLiteral("Save Questionnaire?")});
    EXPECT_EQ(prompts.calls[0].buttons, mbYes | mbNo | mbCancel);
    EXPECT_EQ(fake.saves, 0);
    // The copy is sent first, then p1 is released.
    EXPECT_EQ(functions(),
              (QStringList{QStringLiteral("dbfCopyQnnr"), QStringLiteral("dbfCloseProject")}));
    // The copy's parameters end with p2, ';', p1.
    EXPECT_TRUE(session->relay().bodies("/e/GetFunction")[0].endsWith(p2 + u';' + p1));
    EXPECT_EQ(w->PID, p1);
    // The last two opens of the list are a close and a reopen of p1, which reloads it.
    EXPECT_EQ(fake.pids.mid(fake.pids.size() - 2), (QStringList{QString(), p1}));
    EXPECT_TRUE(prompts.messages().isEmpty()) << prompts.messages().join(u'|').toStdString();

    // Cancel stops before anything.
    session->relay().clear();
    prompts.clear();
    // Cancel ends the copy before the project dialog or any request.
    prompts.confirmAnswers = {TModalResult::mrCancel};
    w->mniCopyProjectClick();
    EXPECT_TRUE(prompts.texts(QStringLiteral("dialog")).isEmpty());
    EXPECT_TRUE(session->relay().requests().isEmpty());
}

TEST_F(MainWindowFixture, ReassessReportsTheOutcome)
{
    openP1();
    // The first question is of a kind for which Re-assess is enabled, the second of one for which
    // it is not, as the checks below show; its number 5 is sent with the request.
    auto controls = CreateQuestion(18);
    controls->Qnumber = 5;
    auto choice = CreateQuestion(2);
    w->SetCQ(choice.get());
    EXPECT_FALSE(w->mniReassess->isEnabled());
    EXPECT_TRUE(w->mniQuestion->isEnabled());
    // Without a current question the Question menu is disabled.
    w->SetCQ(nullptr);
    EXPECT_FALSE(w->mniQuestion->isEnabled());
    // The list's current question and the window's are both set to the same question before the
    // click.
    fake.current = controls.get();
    w->SetCQ(controls.get());
    EXPECT_TRUE(w->mniReassess->isEnabled());
    w->mniReassessClick();
    EXPECT_EQ(session->relay().bodies("/e/GetFunction"),
              QStringList{QStringLiteral("FunctionName=dbfReassessControls&Params=") + p1
                          + QStringLiteral(";5")});
    ASSERT_EQ(prompts.messages().size(), 1);
    // Either outcome is accepted; the test checks the request and that exactly one message reports
    // it.
    EXPECT_TRUE(prompts.messages()[0] == QStringLiteral("Reassessing control questions finished")
                || prompts.messages()[0] == QStringLiteral("Reassessing control questions failed"));
    // Reset before controls is destroyed at the end of the test, while the fixture's fake still
    // holds the pointer.
    fake.current = nullptr;
}

TEST_F(MainWindowFixture, DisplayFlagsBindOnOpenAndQNamesUnbindsOnClose)
{
    EXPECT_FALSE(w->Binder().IsBound(w->ticbShowQName));
    openP1();
    // Opening a project binds both display check boxes.
    EXPECT_TRUE(w->Binder().IsBound(w->ticbShowQName));
    EXPECT_TRUE(w->Binder().IsBound(w->ticbShowQTitle));
    EXPECT_TRUE(w->hasProperty(QStringLiteral("showqname")));
    // The QT property reads 0 just after the open.
    EXPECT_EQ(w->property(QStringLiteral("QT")).toInt(), 0);
    w->mniCloseQnnrClick();
    // Closing unbinds only the QNames box; the QTitle box stays bound and ends unchecked.
    EXPECT_FALSE(w->Binder().IsBound(w->ticbShowQName));
    EXPECT_TRUE(w->Binder().IsBound(w->ticbShowQTitle));
    EXPECT_FALSE(w->ticbShowQTitle->isChecked());
}

TEST_F(MainWindowFixture, ErrorsAreReportedWithTheHandlersMessage)
{
    openP1();
    // The edit flag is gone on the server (released by hand elsewhere): the refused
    // release is reported and the local close completes.
    ASSERT_TRUE(CloseProjectOnServer(p1));
    w->mniCloseQnnrClick();
    EXPECT_EQ(prompts.messages(), QStringList{QStringLiteral("QEdit.CloseProject Error")});
    EXPECT_EQ(w->PID, QString());
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Mirvane Questionnaire Designer- "));

    // An error while opening shows the switch's own message; nothing escapes.
    prompts.clear();
    fake.throwOnOpen = true;
    // The fake throws during the open; the window catches it, shows its message and returns false
    // with no project open.
    EXPECT_FALSE(w->SetPID(p2));
    EXPECT_EQ(prompts.messages(), QStringList{QStringLiteral("QEdit.setPID error")});
    EXPECT_EQ(w->PID, QString());
    EXPECT_FALSE(w->mniPreview->isEnabled());
}

TEST_F(MainWindowFixture, ShortcutsReachTheirHandlers)
{
    // Key presses reach the window's shortcuts only while it is shown and active.
    w->show();
    // FormShow's login dialog runs here and, with no script queued, is cancelled.
    QCoreApplication::processEvents(); // the login dialog of FormShow (cancelled)
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    prompts.clear();
    scriptLogin();
    scriptProject(p1);
    // F9 runs the login handler, which then opens p1 through the queued scripts.
    QTest::keyClick(w.get(), Qt::Key_F9);
    EXPECT_EQ(w->PID, p1);
    prompts.clear();
    QTest::keyClick(w.get(), Qt::Key_F3);
    EXPECT_EQ(prompts.messages(),
              QStringList{QStringLiteral("Questionnaire ") + p1 + QStringLiteral(" uploaded")});
    // F4 closes; the confirm gets its default answer and p1 is released.
    QTest::keyClick(w.get(), Qt::Key_F4);
    EXPECT_EQ(w->PID, QString());
    prompts.confirmAnswers = {TModalResult::mrNo};
    w->hide();
}

} // namespace
