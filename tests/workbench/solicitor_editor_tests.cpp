// The solicitor editor against the demo data: loading, the key-code rules of the survey
// methods, key codes asked of the server, saving, cancelling and deleting rows.
#include "rsol_editor_6.h"

#include "fieldworkfixture.h"
#include "mvdbviews.h"
#include "rsamplelist_2.h"

#include <QPushButton>
#include <QRadioButton>

#include <functional>

namespace {

// Confirmation text the editor shows before it posts a solicitor row; several tests expect it
// among the confirm prompts, so it must match the editor's wording exactly.
const QString kSaveChanges = QStringLiteral("Save Changes?");
// Message the editor shows when a row is posted with a survey method that needs a key code but has
// none; the insert test expects it as the only message.
const QString kNeedKeycode =
    QStringLiteral("You need Keycode for this survey method. Please define keycode first");

// Every test starts with a new editor bound to the fixture's questionnaire, and with the relay log
// and prompt record emptied, so sent(), countSent() and prompts see only what the test itself
// triggers.
struct SolicitorEditorTest : FieldworkFixture
{
    // Held in a unique_ptr so TearDown can destroy the editor before the base fixture's own
    // teardown runs.
    std::unique_ptr<TSolicitorEditor> editor;

    void SetUp() override
    {
        FieldworkFixture::SetUp();
        // If the base setup hit a fatal assertion, no editor is made; gtest still calls TearDown,
        // where resetting an empty pointer does nothing.
        if (HasFatalFailure())
            return;
        editor = std::make_unique<TSolicitorEditor>();
        // Binding the questionnaire loads the solicitors. The next line clears the requests that
        // load sent, so a later reload counts as exactly one dbfSolicitors request.
        editor->SetQnnr(qnnr.get());
        session->relay().clear();
        prompts.clear();
    }
    void TearDown() override
    {
        editor.reset();
        FieldworkFixture::TearDown();
    }
    // Shortcut to the editor's solicitor table; assertions about rows, states and fields all go
    // through it.
    TMVDataSet &ds() { return editor->bdsSolicitors; }
    // Reads a field of the current row as text, so an id of -1 compares as "-1".
    QString text(const char *name) { return ds().fieldByName(QLatin1String(name))->asString(); }
    void gotoTitle(const QString &title)
    {
        // A fatal assertion in a helper only returns from the helper; the calling test goes on
        // with whatever row is current, so later failures may be follow-on effects.
        ASSERT_TRUE(ds().locate(QStringLiteral("Solicitor_Desc"), title));
    }
    // Reads the server's own solicitor list, independent of the editor's table. "<missing>" equals
    // no real or empty code, so a vanished row fails the comparison instead of matching an empty
    // key code.
    QString serverKeyCode(int sid)
    {
        TMVDataSet list;
        serverSolicitors(list);
        if (!list.locate(QStringLiteral("Solicitor_id"), sid))
            return QStringLiteral("<missing>");
        return list.fieldByName(QStringLiteral("KeyCode"))->asString();
    }
};

// The setup load gives the two demo rows; the current row drives the enabled state, SID and what
// reloading or unbinding does.
TEST_F(SolicitorEditorTest, LoadsTheProjectsSolicitorsAndFollowsTheCurrentRow)
{
    EXPECT_EQ(ds().recordCount(), 2);
    EXPECT_EQ(editor->SampleList->PID, pid);
    // The tooltips are compared exactly, or by prefix, so any change to their wording breaks these
    // checks.
    EXPECT_EQ(editor->btnCheckKeycode->toolTip(),
              QString::fromUtf8("문자열 Keycode로 사용가능여부 확인\nBlank이면 자동 생성"));
    EXPECT_TRUE(editor->rgSurveyMethod->toolTip().startsWith(
        QString::fromUtf8("New Sample : 항상 새로운 응답자\nSave ID/PW : ")));
    gotoTitle(QStringLiteral("Web link (online panel)"));
    EXPECT_TRUE(editor->btnCheckKeycode->isEnabled());
    EXPECT_TRUE(editor->pnlDetail->isEnabled());
    // Moving to a row sets the sample list's SID to that row's Solicitor_id; later tests rely on
    // this.
    EXPECT_EQ(editor->SampleList->SID,
              ds().fieldByName(QStringLiteral("Solicitor_id"))->asInteger());
    // A "Develop" solicitor is edited in the grid only.
    gotoTitle(QStringLiteral("Internal test"));
    // On the "Internal test" row the detail panel is disabled, and merely moving onto it sends no
    // SetRecord.
    EXPECT_FALSE(editor->pnlDetail->isEnabled());
    EXPECT_TRUE(sent("/e/SetRecord").isEmpty());

    // Loading again closes the table first and writes nothing back.
    ds().edit();
    ds().fieldByName(QStringLiteral("Solicitor_Desc"))->setAsString(QStringLiteral("changed"));
    // The edit above is still pending when the reload runs.
    editor->LoadSolicitors();
    EXPECT_EQ(ds().recordCount(), 2);
    EXPECT_FALSE(ds().locate(QStringLiteral("Solicitor_Desc"), QStringLiteral("changed")));
    // Exactly one dbfSolicitors request, the reload's own, because SetUp cleared the one from the
    // first load.
    EXPECT_EQ(countSent("/e/GetDataSet", QStringLiteral("dbfSolicitors")), 1);
    EXPECT_TRUE(sent("/e/SetRecord").isEmpty());
    EXPECT_TRUE(sent("/e/ExecQuery").isEmpty());
    // No prompt either: the pending title change is dropped without being offered for saving.
    EXPECT_TRUE(prompts.calls.isEmpty());

    // No questionnaire: the table closes and nothing is asked.
    session->relay().clear();
    // The respondent list is opened first, so unbinding also has a sample list to close; its
    // requests are cleared next, so the empty relay check covers only SetQnnr(nullptr).
    editor->tbShowRespondents->setChecked(true);
    session->relay().clear();
    editor->SetQnnr(nullptr);
    EXPECT_FALSE(ds().active());
    EXPECT_FALSE(editor->btnCheckKeycode->isEnabled());
    EXPECT_TRUE(session->relay().requests().isEmpty());
}

// A new row starts with a placeholder title, id -1 until the server assigns one, status -99 and
// the project's id.
TEST_F(SolicitorEditorTest, ANewSolicitorNeedsAKeyCodeAndTakesTheServersId)
{
    editor->DBNavigator1->Insert();
    ASSERT_EQ(ds().state(), TDataSetState::dsInsert);
    EXPECT_EQ(text("Solicitor_Desc"), QStringLiteral("(Write solicitor title here)"));
    EXPECT_EQ(text("Solicitor_id"), QStringLiteral("-1"));
    EXPECT_EQ(text("Status"), QStringLiteral("-99"));
    EXPECT_EQ(text("Project_id"), pid);

    // With method 11, posting without a key code gives the message, stays in insert and sends
    // nothing.
    ds().fieldByName(QStringLiteral("Survey_method"))->setAsInteger(11);
    editor->DBNavigator1->Post();
    EXPECT_EQ(prompts.messages(), QStringList{kNeedKeycode});
    EXPECT_EQ(ds().state(), TDataSetState::dsInsert);
    EXPECT_TRUE(sent("/e/SetRecord").isEmpty());

    // The wanted code is reserved for the unsaved row and posted with it.
    prompts.clear();
    // Prompt answers are used in order: the input box returns Panel_2027, then the save
    // confirmation gets Yes.
    prompts.inputAnswers.push_back(QStringLiteral("Panel_2027"));
    prompts.confirmAnswers.push_back(TModalResult::mrYes);
    editor->btnCheckKeycodeClick();
    EXPECT_EQ(prompts.texts(QStringLiteral("confirm")), QStringList{kSaveChanges});
    EXPECT_EQ(prompts.messages(), QStringList{QStringLiteral("Keycode created")});
    EXPECT_EQ(ds().state(), TDataSetState::dsBrowse);
    const QStringList asked = sent("/e/GetFunction", QStringLiteral("dbfKeyCode"));
    ASSERT_EQ(asked.size(), 1);
    // The reservation carries the unsaved row's -1 as its id, so the code is reserved before the
    // row exists on the server.
    EXPECT_TRUE(asked[0].contains(pid + QStringLiteral(";-1;0;Panel_2027;12")))
        << asked[0].toStdString();
    ASSERT_EQ(sent("/e/SetRecord").size(), 1);
    // After SetRecord the row holds the server's positive id instead of -1, and the sample list's
    // SID follows it.
    const int sid = ds().fieldByName(QStringLiteral("Solicitor_id"))->asInteger();
    EXPECT_GT(sid, 0);
    EXPECT_EQ(editor->SampleList->SID, sid);
    // The server's copy holds the reserved code, so the code went out with the new row.
    EXPECT_EQ(serverKeyCode(sid), QStringLiteral("Panel_2027"));
}

TEST_F(SolicitorEditorTest, CheckMakeKeycode)
{
    gotoTitle(QStringLiteral("Internal test"));
    // Another solicitor's code, used to test the case where the wanted code is already held by
    // another row.
    const QString otherCode = text("KeyCode");
    gotoTitle(QStringLiteral("Web link (online panel)"));
    const int sid = ds().fieldByName(QStringLiteral("Solicitor_id"))->asInteger();
    const QString ownCode = text("KeyCode");
    ASSERT_FALSE(ownCode.isEmpty());
    // Expected refusal messages are built from a quote, the typed code and this suffix.
    const QString notAvailable = QStringLiteral("\" NOT avaliable as keycode. Try other one");

    struct Row
    {
        const char *name;
        // std::nullopt is queued as the input answer, so the input box reports a cancel.
        std::optional<QString> typed; // nullopt: the box is cancelled
        QStringList messages;
        // Cancelled, repeated, malformed and 41-character codes are refused before anything is
        // asked of the server (0); server refusals and grants take one dbfKeyCode request each.
        int keyCodeRequests;
        bool changes; // a code is granted and saved
    };
    // The cases run in order on the same row, so each one starts from the code left by the case
    // before; "before" is re-read every round.
    const std::vector<Row> rows = {
        {"cancelled", std::nullopt, {}, 0, false},
        {"same again",
         ownCode,
         {QStringLiteral("Your Keycode is the same as previous one.")},
         0,
         false},
        {"malformed",
         QStringLiteral("two words"),
         {QStringLiteral("Keycode may hold letters, digits, \"_\" and \"-\" only")},
         0,
         false},
        {"too long",
         QString(41, QLatin1Char('k')),
         {QStringLiteral("Keycode may hold letters, digits, \"_\" and \"-\" only")},
         0,
         false},
        {"held by another solicitor",
         otherCode,
         {QStringLiteral("\"") + otherCode + notAvailable},
         1,
         false},
        {"reserved prefix",
         QStringLiteral("Test_abc"),
         {QStringLiteral("\"Test_abc") + notAvailable},
         1,
         false},
        {"granted",
         QStringLiteral("  Coffee-2027  "),
         {QStringLiteral("Keycode created")},
         1,
         true},
        {"blank asks for a new one",
         QStringLiteral("   "),
         {QStringLiteral("Keycode created")},
         1,
         true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        session->relay().clear();
        prompts.clear();
        // One input answer and one Yes per case; the Yes is only used when a code is granted.
        prompts.inputAnswers.push_back(row.typed);
        prompts.confirmAnswers.push_back(TModalResult::mrYes);
        const QString before = text("KeyCode");
        editor->btnCheckKeycodeClick();
        // Leftover Yes answers from refused cases are dropped so none of them can answer a prompt
        // in the next case.
        prompts.confirmAnswers.clear();
        EXPECT_EQ(prompts.messages(), row.messages);
        EXPECT_EQ(countSent("/e/GetFunction", QStringLiteral("dbfKeyCode")), row.keyCodeRequests);
        // Every case ends in browse: refusals never leave the row in edit, and grants post it.
        EXPECT_EQ(ds().state(), TDataSetState::dsBrowse);
        if (row.changes) {
            EXPECT_NE(text("KeyCode"), before);
            EXPECT_EQ(countSent("/e/SetRecord"), 1);
            // The server copy must hold the same code as the editor's row, confirming the post
            // reached the server.
            EXPECT_EQ(serverKeyCode(sid), text("KeyCode"));
        } else {
            EXPECT_EQ(text("KeyCode"), before);
            EXPECT_EQ(countSent("/e/SetRecord"), 0);
            EXPECT_EQ(serverKeyCode(sid), before);
        }
    }
    // The last case, blank input, leaves a code made by the server, 12 characters long.
    EXPECT_EQ(text("KeyCode").size(), 12); // the server's new code
}

TEST_F(SolicitorEditorTest, IndividualMethodRemovesTheKeyCodeOnlyWhenAnsweredYes)
{
    gotoTitle(QStringLiteral("Web link (online panel)"));
    const int sid = ds().fieldByName(QStringLiteral("Solicitor_id"))->asInteger();
    const QString code = text("KeyCode");
    // Chosen in the radio group, which stores the method's value.
    QRadioButton *individual = nullptr;
    // The button is found by its caption. Clicking it goes through the radio group, which puts the
    // row in edit and stores the method's value, 1.
    for (QRadioButton *b : editor->rgSurveyMethod->findChildren<QRadioButton *>())
        if (b->text() == QStringLiteral("Individual"))
            individual = b;
    ASSERT_NE(individual, nullptr);
    individual->click();
    EXPECT_EQ(ds().state(), TDataSetState::dsEdit);
    EXPECT_EQ(text("Survey_method"), QStringLiteral("1"));
    // Method 1 needs no key code, so the check button is disabled.
    EXPECT_FALSE(editor->btnCheckKeycode->isEnabled());

    // Answering No to removing the code stops the post at that one prompt: the row stays in edit
    // with its code, and nothing is sent.
    prompts.confirmAnswers = {TModalResult::mrNo};
    editor->DBNavigator1->Post();
    ASSERT_EQ(prompts.calls.size(), 1);
    EXPECT_EQ(prompts.calls[0].caption, QStringLiteral("Remove Keycode"));
    EXPECT_EQ(prompts.calls[0].text,
              QStringLiteral("This method do not require keycode. Do you want to remove it?"));
    EXPECT_EQ(ds().state(), TDataSetState::dsEdit);
    EXPECT_EQ(text("KeyCode"), code);
    EXPECT_TRUE(sent("/e/SetRecord").isEmpty());

    prompts.clear();
    // Yes to the removal, then Yes to Save Changes, clears the code both here and on the server.
    prompts.confirmAnswers = {TModalResult::mrYes, TModalResult::mrYes};
    editor->DBNavigator1->Post();
    EXPECT_EQ(prompts.texts(QStringLiteral("confirm")),
              (QStringList{QStringLiteral("This method do not require keycode. Do you want to "
                                          "remove it?"),
                           kSaveChanges}));
    EXPECT_EQ(ds().state(), TDataSetState::dsBrowse);
    EXPECT_TRUE(text("KeyCode").isEmpty());
    EXPECT_EQ(serverKeyCode(sid), QString());
}

TEST_F(SolicitorEditorTest, CancellingTheSaveRestoresTheRowAndTheReservedCodes)
{
    gotoTitle(QStringLiteral("Web link (online panel)"));
    const int sid = ds().fieldByName(QStringLiteral("Solicitor_id"))->asInteger();
    ds().edit();
    ds().fieldByName(QStringLiteral("Solicitor_Desc"))->setAsString(QStringLiteral("Renamed"));
    // Cancelling the save reverts the row and sends one Restore_Keycode query with this project,
    // this solicitor and Rid=0, even though no code was touched.
    prompts.confirmAnswers = {TModalResult::mrCancel};
    editor->DBNavigator1->Post();
    EXPECT_EQ(prompts.texts(QStringLiteral("confirm")), QStringList{kSaveChanges});
    EXPECT_EQ(ds().state(), TDataSetState::dsBrowse);
    EXPECT_EQ(text("Solicitor_Desc"), QStringLiteral("Web link (online panel)"));
    EXPECT_TRUE(sent("/e/SetRecord").isEmpty());
    const QStringList restores = sent("/e/ExecQuery", QStringLiteral("Restore_Keycode"));
    ASSERT_EQ(restores.size(), 1);
    EXPECT_TRUE(restores[0].contains(QStringLiteral("Pid=") + pid));
    EXPECT_TRUE(restores[0].contains(QStringLiteral("Sid=%1").arg(sid)));
    EXPECT_TRUE(restores[0].contains(QStringLiteral("Rid=0")));

    // Saving an edited title sends the row and keeps its id.
    session->relay().clear();
    prompts.clear();
    ds().edit();
    ds().fieldByName(QStringLiteral("Solicitor_Desc"))->setAsString(QStringLiteral("Renamed"));
    prompts.confirmAnswers = {TModalResult::mrYes};
    editor->DBNavigator1->Post();
    EXPECT_TRUE(prompts.messages().isEmpty());
    // Saving an existing row keeps its id; only inserts take a new one from the server.
    EXPECT_EQ(ds().fieldByName(QStringLiteral("Solicitor_id"))->asInteger(), sid);
    const QStringList posts = sent("/e/SetRecord");
    ASSERT_EQ(posts.size(), 1);
    EXPECT_TRUE(posts[0].contains(QStringLiteral("Solicitor_Desc=Renamed")));
    TMVDataSet list;
    serverSolicitors(list);
    // The rename is on the server, not only in the editor's table.
    EXPECT_TRUE(list.locate(QStringLiteral("Solicitor_Desc"), QStringLiteral("Renamed")));
}

TEST_F(SolicitorEditorTest, DeletingASolicitor)
{
    // A new one, saved, then deleted.
    editor->DBNavigator1->Insert();
    // Method 1 needs no key code, so this insert posts after the single Save Changes confirmation.
    ds().fieldByName(QStringLiteral("Survey_method"))->setAsInteger(1);
    prompts.confirmAnswers = {TModalResult::mrYes};
    editor->DBNavigator1->Post();
    const int sid = ds().fieldByName(QStringLiteral("Solicitor_id"))->asInteger();
    ASSERT_GT(sid, 0);
    session->relay().clear();
    prompts.confirmAnswers = {TModalResult::mrYes};
    // After a Yes, the delete sends dbfDeleteARecord naming the Solicitors table and a condition
    // on both project and solicitor id.
    editor->DBNavigator1->Delete();
    const QStringList deletes = sent("/e/GetFunction", QStringLiteral("dbfDeleteARecord"));
    ASSERT_EQ(deletes.size(), 1);
    EXPECT_TRUE(deletes[0].contains(QStringLiteral("TABLE=Solicitors")));
    EXPECT_TRUE(deletes[0].contains(
        QStringLiteral("Project_id='%1' and Solicitor_id=%2").arg(pid).arg(sid)))
        << deletes[0].toStdString();
    // The table is back to the two demo rows.
    EXPECT_EQ(ds().recordCount(), 2);
    TMVDataSet list;
    serverSolicitors(list);
    EXPECT_FALSE(list.locate(QStringLiteral("Solicitor_id"), sid));
}

// Answers the designer must not take: each leaves the row in edit with a message.
TEST_F(SolicitorEditorTest, RefusedWritesKeepTheRow)
{
    gotoTitle(QStringLiteral("Web link (online panel)"));
    const int sid = ds().fieldByName(QStringLiteral("Solicitor_id"))->asInteger();
    struct Row
    {
        const char *name;
        QByteArray answer;
    };
    // The save must be refused when the answer is empty, not a number, or a number other than the
    // row's own id. Each case leaves the row in edit with its old id.
    for (const Row &row :
         std::vector<Row>{{"empty", ""}, {"no number", "Not allowed"}, {"another id", "987654"}}) {
        SCOPED_TRACE(row.name);
        prompts.clear();
        // Built inside the loop body, so it lasts only for this case's post.
        TFixedAnswerSession refusing(row.answer);
        ds().edit();
        ds().fieldByName(QStringLiteral("Solicitor_Desc"))->setAsString(QStringLiteral("X"));
        prompts.confirmAnswers = {TModalResult::mrYes};
        editor->DBNavigator1->Post();
        EXPECT_EQ(prompts.messages(), QStringList{QStringLiteral("Solicitor not saved")});
        EXPECT_EQ(ds().state(), TDataSetState::dsEdit);
        EXPECT_EQ(ds().fieldByName(QStringLiteral("Solicitor_id"))->asInteger(), sid);
        // Cancelling returns the row to browse and its stored values, so the next case starts
        // clean.
        ds().cancel();
    }
    {
        prompts.clear();
        // With "False" as the answer, the delete ends with the server message and both rows
        // remain.
        TFixedAnswerSession refusing("False");
        prompts.confirmAnswers = {TModalResult::mrYes};
        editor->DBNavigator1->Delete();
        // (the refused count of respondents is shown first, by the data service)
        ASSERT_FALSE(prompts.messages().isEmpty());
        EXPECT_EQ(prompts.messages().last(),
                  QStringLiteral("Server is not responding. Try Later."));
        EXPECT_EQ(ds().recordCount(), 2);
    }
}

TEST_F(SolicitorEditorTest, ShowRespondentsLoadsAndClosesTheSampleList)
{
    gotoTitle(QStringLiteral("Web link (online panel)"));
    const int sid = ds().fieldByName(QStringLiteral("Solicitor_id"))->asInteger();
    editor->tbShowRespondents->setChecked(true);
    EXPECT_TRUE(editor->SampleList->bdsSampleList.active());
    // In the demo data this solicitor has more than 100 respondents.
    EXPECT_GT(editor->SampleList->bdsSampleList.recordCount(), 100);
    // One sample list request, with pid;sid as its parameters.
    EXPECT_EQ(
        countSent("/e/GetDataSet", QStringLiteral("dbfSampleList&Params=%1;%2").arg(pid).arg(sid)),
        1);
    const QString completes =
        editor->SampleList->vleFStatus->Values(QStringLiteral("Complete (-200)"));
    EXPECT_FALSE(completes.isEmpty());

    editor->tbShowRespondents->setChecked(false);
    EXPECT_FALSE(editor->SampleList->bdsSampleList.active());
    // Closing the list keeps the status summary as it was before.
    EXPECT_EQ(editor->SampleList->vleFStatus->Values(QStringLiteral("Complete (-200)")), completes);
    EXPECT_TRUE(prompts.messages().isEmpty());
}

// While the current solicitor is new or in edit, the sample list belongs to no solicitor:
// it is empty and refuses uploads, blank respondents and key codes; once saved, the new
// solicitor's (empty) list shows at once.
TEST_F(SolicitorEditorTest, ANewSolicitorOwnsNoListUntilSaved)
{
    gotoTitle(QStringLiteral("Internal test"));
    editor->tbShowRespondents->setChecked(true);
    TSampleList &list = *editor->SampleList;
    ASSERT_TRUE(list.bdsSampleList.active());
    ASSERT_GT(list.bdsSampleList.recordCount(), 0);

    // The same checks run for a new row and for an existing row put in edit.
    for (const char *how : {"insert", "edit"}) {
        SCOPED_TRACE(how);
        if (QLatin1String(how) == QLatin1String("insert"))
            editor->DBNavigator1->Insert();
        else
            ds().edit();
        session->relay().clear();
        prompts.clear();
        EXPECT_FALSE(list.bdsSampleList.active());
        // While the current solicitor is unsaved, the list's SID is -1 and its status summary is
        // empty.
        EXPECT_EQ(list.SID, -1);
        EXPECT_EQ(list.vleFStatus->Values(QStringLiteral("Test sample (-99)")), QString());
        // Answers are queued in case an action gets past the check. The four identical messages
        // and the empty relay show that each action stopped before using them.
        prompts.fileAnswers = {QStringLiteral("/nonexistent.csv")};
        prompts.inputAnswers = {QStringLiteral("5")};
        list.mniLoadClick();
        list.mniRandomNumberClick();
        list.mniAssignKCs->trigger();
        list.btnUpload->click();
        EXPECT_EQ(prompts.messages(),
                  QStringList(4, QStringLiteral("Solicitor is not saved. Please save solicitor "
                                                "first")));
        EXPECT_TRUE(session->relay().requests().isEmpty());
        // Cancelling returns to the saved row: its list reopens and SID is positive again.
        ds().cancel();
        // Back on a saved row, its list returns.
        EXPECT_TRUE(list.bdsSampleList.active());
        EXPECT_GT(list.SID, 0);
    }

    // A new solicitor saved: its own empty list at once.
    editor->DBNavigator1->Insert();
    ds().fieldByName(QStringLiteral("Survey_method"))->setAsInteger(1);
    prompts.confirmAnswers = {TModalResult::mrYes};
    editor->DBNavigator1->Post();
    const int sid = ds().fieldByName(QStringLiteral("Solicitor_id"))->asInteger();
    ASSERT_GT(sid, 0);
    // Once saved, the new row's id becomes the list's SID at once, and its list is open with no
    // records.
    EXPECT_EQ(list.SID, sid);
    EXPECT_TRUE(list.bdsSampleList.active());
    EXPECT_EQ(list.bdsSampleList.recordCount(), 0);
}

// A respondent row in edit is posted before anything closes or reloads its list; where the
// server refuses it, the user is asked, and keeping it stops the close.
TEST_F(SolicitorEditorTest, RowsInEditArePostedBeforeTheirListCloses)
{
    gotoTitle(QStringLiteral("Internal test"));
    const int testSid = ds().fieldByName(QStringLiteral("Solicitor_id"))->asInteger();
    TSampleList &list = *editor->SampleList;
    // Each case closes or reloads the list in its own way. Every round reopens the list on
    // "Internal test", edits the first respondent, runs the close and then reads the server's
    // rows.
    struct Case
    {
        const char *name;
        std::function<void()> close;
    };
    const std::vector<Case> cases = {
        {"refresh", [&] { list.DBNavigator1->Refresh(); }},
        {"switching solicitor", [&] { gotoTitle(QStringLiteral("Web link (online panel)")); }},
        {"unchecking Show Respondents", [&] { editor->tbShowRespondents->setChecked(false); }},
        {"closing the project",
         [&] {
             // FinishEdits returns true once nothing is left pending; Clear then closes the
             // project.
             EXPECT_TRUE(editor->FinishEdits());
             editor->Clear();
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The editor is bound again each round because the last case clears it.
        editor->SetQnnr(qnnr.get());
        gotoTitle(QStringLiteral("Internal test"));
        editor->tbShowRespondents->setChecked(true);
        ASSERT_TRUE(list.bdsSampleList.active());
        list.bdsSampleList.first();
        const int rid = list.bdsSampleList.fieldByName(QStringLiteral("RID"))->asInteger();
        const QString name = QStringLiteral("Edited before ") + QLatin1String(c.name);
        list.DBNavigator1->Edit();
        list.bdsSampleList.fieldByName(QStringLiteral("First_Name"))->setAsString(name);
        c.close();
        TMVDataSet server;
        serverSamples(testSid, server);
        ASSERT_TRUE(server.locate(QStringLiteral("RID"), rid));
        EXPECT_EQ(server.fieldByName(QStringLiteral("First_Name"))->asString(), name);
        // Unchecking closes the list, so the next round reopens it fresh.
        editor->tbShowRespondents->setChecked(false);
    }

    // A refused row: the user keeps it, and nothing closes.
    editor->SetQnnr(qnnr.get());
    gotoTitle(QStringLiteral("Internal test"));
    editor->tbShowRespondents->setChecked(true);
    list.bdsSampleList.first();
    list.DBNavigator1->Edit();
    list.bdsSampleList.fieldByName(QStringLiteral("First_Name"))
        ->setAsString(QStringLiteral("Kept"));
    prompts.clear();
    // Request bodies containing this text get an empty answer, so this respondent's post fails.
    session->relay().refuseBodiesContaining("First_name=Kept", "");
    {
        // No confirmation answer is queued, so the discard question is answered No, as the inline
        // note says.
        gotoTitle(QStringLiteral("Web link (online panel)")); // answered No: keep it
        EXPECT_EQ(prompts.texts(QStringLiteral("confirm")),
                  QStringList{QStringLiteral("The respondent's change is not saved. Discard it?")});
        // Keeping the edit stops the switch: the solicitor row stays on testSid and the respondent
        // stays in edit.
        EXPECT_EQ(ds().fieldByName(QStringLiteral("Solicitor_id"))->asInteger(), testSid);
        EXPECT_EQ(list.bdsSampleList.state(), TDataSetState::dsEdit);
        // While the change is kept, FinishEdits also refuses to finish.
        EXPECT_FALSE(editor->FinishEdits());
        EXPECT_EQ(list.bdsSampleList.state(), TDataSetState::dsEdit);
        // Discarded, the close goes on.
        prompts.confirmAnswers = {TModalResult::mrYes};
        // Yes to the discard lets FinishEdits succeed, leaving the list in browse.
        EXPECT_TRUE(editor->FinishEdits());
    }
    EXPECT_EQ(list.bdsSampleList.state(), TDataSetState::dsBrowse);

    // An unsaved solicitor edit is saved before the project closes.
    ds().edit();
    ds().fieldByName(QStringLiteral("Solicitor_Desc"))->setAsString(QStringLiteral("Renamed"));
    prompts.confirmAnswers = {TModalResult::mrYes};
    // FinishEdits also posts a pending solicitor edit after Save Changes is answered Yes, before
    // Clear closes the project.
    EXPECT_TRUE(editor->FinishEdits());
    editor->Clear();
    TMVDataSet sols;
    serverSolicitors(sols);
    EXPECT_TRUE(sols.locate(QStringLiteral("Solicitor_Desc"), QStringLiteral("Renamed")));
}

// Deleting a solicitor names what goes with it and says what was done.
TEST_F(SolicitorEditorTest, DeletingNamesTheRespondents)
{
    gotoTitle(QStringLiteral("Web link (online panel)"));
    const int sid = ds().fieldByName(QStringLiteral("Solicitor_id"))->asInteger();
    TMVDataSet samples;
    serverSamples(sid, samples);
    // The server's own respondent count, which the confirmation text must name.
    const int respondents = samples.recordCount();
    ASSERT_GT(respondents, 0);
    // With no answer queued, the prompt is answered No: nothing is deleted and no delete request
    // goes out.
    editor->DBNavigator1->Delete(); // answered No
    EXPECT_EQ(prompts.texts(QStringLiteral("confirm")),
              QStringList{QStringLiteral("Delete solicitor \"Web link (online panel)\" with its "
                                         "%1 respondents?")
                              .arg(respondents)});
    EXPECT_EQ(ds().recordCount(), 2);
    EXPECT_EQ(countSent("/e/GetFunction", QStringLiteral("dbfDeleteARecord")), 0);
    prompts.clear();
    prompts.confirmAnswers = {TModalResult::mrYes};
    editor->DBNavigator1->Delete();
    // After Yes, a message reports the deletion and one row is left.
    EXPECT_EQ(prompts.messages(),
              QStringList{QStringLiteral("Solicitor \"Web link (online panel)\" deleted")});
    EXPECT_EQ(ds().recordCount(), 1);
}

} // namespace
