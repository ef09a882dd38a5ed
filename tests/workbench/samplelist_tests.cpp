// The sample list against the demo data: status counts, uploads, blank respondents, key
// codes, row saves, deletes, the test/real flip and the respondent's answers.
#include "rsamplelist_2.h"

#include "fbrowser.h"
#include "fieldworkfixture.h"
#include "mvdbviews.h"
#include "mvpacket.h"
#include "mvwiretables.h"

#include <QAction>
#include <QFile>
#include <QItemSelectionModel>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>

namespace {

// A browse window that notes the pages it was given.
class TRecordingBrowser : public TfrBrowser
{
public:
    // Keeps a reference to the caller's list rather than a copy, so the list must outlive the
    // browser; in the fixture it is the `shown` member, which outlives `list`.
    explicit TRecordingBrowser(QStringList &log) : mLog(log) {}
    // Records each page before passing it to the base class, so the window still shows it and the
    // test can also read what was shown.
    void SetContent(const QString &text) override
    {
        mLog << text;
        TfrBrowser::SetContent(text);
    }

private:
    QStringList &mLog;
};

// Each test gets a fresh sample list whose browse windows write into `shown`, plus the ids of two
// solicitors found by description. The relay and the prompt record are emptied once the list is
// built, so each test counts only the requests and messages caused by its own steps.
struct SampleListTest : FieldworkFixture
{
    QStringList shown; // the pages of the browse windows opened
    // Reset in TearDown before the base class tears down, so the list is gone before the fixture's
    // session and prompts are.
    std::unique_ptr<TSampleList> list;
    // Looked up by description in SetUp, so the tests do not depend on which ids the demo data
    // happens to give these two solicitors.
    int webSid = 0, testSid = 0;
    // Files written with writeFile go here and are removed with the directory when the fixture is
    // destroyed.
    QTemporaryDir dir;

    void SetUp() override
    {
        FieldworkFixture::SetUp();
        // A failed ASSERT in the base SetUp only leaves that function, so this check stops SetUp
        // from going on without a working fixture.
        if (HasFatalFailure())
            return;
        TMVDataSet sols;
        serverSolicitors(sols);
        // locate moves the solicitor set's cursor to the matching row, and the fieldByName call
        // below reads from that row; if the row is missing, the ASSERT ends SetUp.
        ASSERT_TRUE(sols.locate(QStringLiteral("Solicitor_Desc"),
                                QStringLiteral("Web link (online panel)")));
        webSid = sols.fieldByName(QStringLiteral("Solicitor_id"))->asInteger();
        ASSERT_TRUE(sols.locate(QStringLiteral("Solicitor_Desc"), QStringLiteral("Internal test")));
        testSid = sols.fieldByName(QStringLiteral("Solicitor_id"))->asInteger();
        TFrameFactories frames;
        // Every browse window the list asks for is a recording one sharing `shown`, which lets
        // ShowResponsesOpensTheBrowseWindow check the page without a real window.
        frames.Browser = [this](QWidget *) { return std::make_unique<TRecordingBrowser>(shown); };
        list = std::make_unique<TSampleList>(nullptr, frames);
        // Drops whatever was sent while fetching the solicitors, so request counts in each test
        // start from zero.
        session->relay().clear();
    }
    void TearDown() override
    {
        list.reset();
        FieldworkFixture::TearDown();
    }
    // The list's own dataset, not a copy; moving its cursor here moves the list's current row.
    TMVDataSet &ds() { return list->bdsSampleList; }
    // Reads the named field of the current row as text; the field must exist, because the result
    // of fieldByName is used without a check.
    QString text(const char *name) { return ds().fieldByName(QLatin1String(name))->asString(); }
    // Clears the relay and the prompts after loading, so a test sees only the requests and
    // messages caused by the action it checks next.
    void load(int sid)
    {
        list->LoadSamples(pid, sid);
        session->relay().clear();
        prompts.clear();
    }
    // Uses EXPECT rather than ASSERT, so a failed open is recorded but the path is still returned
    // and the test goes on.
    QString writeFile(const QString &name, const QByteArray &bytes)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    // Counts the rows the server holds for the solicitor, separately from the list's dataset, so
    // both sides of each change can be compared.
    int serverCount(int sid)
    {
        TMVDataSet rows;
        serverSamples(sid, rows);
        return rows.recordCount();
    }
};

TEST_F(SampleListTest, LoadingFillsTheCountsAndTheRowsWithoutWritingBack)
{
    list->LoadSamples(pid, webSid);
    EXPECT_EQ(list->PID, pid);
    EXPECT_EQ(list->SID, webSid);
    // Loading asks for exactly two data sets; the next check shows that one of them is the status
    // counts for this solicitor.
    EXPECT_EQ(sent("/e/GetDataSet").size(), 2);
    EXPECT_EQ(countSent("/e/GetDataSet", QStringLiteral("dbfSolStatuses&Params=%1").arg(webSid)),
              1);
    ASSERT_TRUE(ds().active());
    EXPECT_EQ(ds().recordCount(), serverCount(webSid));
    int total = 0;
    // The ten count rows add up to the number of loaded rows, so each loaded respondent is counted
    // under exactly one status.
    for (int row = 0; row < list->vleFStatus->rowCount(); ++row)
        total += list->vleFStatus->Value(row).toInt();
    EXPECT_EQ(total, ds().recordCount());
    EXPECT_EQ(list->vleFStatus->rowCount(), 10);
    // Loading must not post anything back to the server.
    EXPECT_TRUE(sent("/e/SetRecord").isEmpty());
    // The grid's headings.
    QStringList titles;
    for (int c = 0; c < list->dbgSampleList->Model()->columnCount(); ++c)
        titles << list->dbgSampleList->Model()
                      ->headerData(c, Qt::Horizontal, Qt::DisplayRole)
                      .toString();
    // Column 5 is "Last Name" and column 9 is "Custom Data", which the title clicks below rely on.
    EXPECT_EQ(titles, (QStringList{"SID", "RID", "OID", "STATUS", "First Name", "Last Name",
                                   "Email", "Phone", "Password", "Custom Data", "IVID", "Keycode",
                                   "Created", "Last Access", "Others"}));

    // Sorting by a column title; memo columns do not sort.
    list->dbgSampleListTitleClick(5);
    // Clicking title 5 sorts by its field; clicking the memo column 9 leaves the previous sort in
    // place.
    EXPECT_EQ(ds().indexFieldNames(), QStringLiteral("Last_Name"));
    list->dbgSampleListTitleClick(9);
    EXPECT_EQ(ds().indexFieldNames(), QStringLiteral("Last_Name"));
}

TEST_F(SampleListTest, StatusCountsTakeTheTenCodesOnly)
{
    // A count reply built by hand: -111 and -200 are among the ten shown codes, while -105 is not,
    // so its 9 must appear nowhere.
    TMVDataSet counts;
    wire::StatusCounts.define(counts);
    counts.open();
    counts.appendRecord({-111, 4});
    counts.appendRecord({-105, 9});
    counts.appendRecord({-200, 12});
    // While `fixed` lives, the list's requests get this packet as their answer, which is why any
    // solicitor id will do below.
    TFixedAnswerSession fixed(SaveDataSetToPacket(counts));
    // Earlier counts are emptied first.
    list->vleFStatus->SetValues(QStringLiteral("Started (-102)"), QStringLiteral("77"));
    list->LoadSamples(pid, 5);
    EXPECT_EQ(list->vleFStatus->rowCount(), 10);
    EXPECT_EQ(list->vleFStatus->Values(QStringLiteral("Mail-sent (-111)")), QStringLiteral("4"));
    EXPECT_EQ(list->vleFStatus->Values(QStringLiteral("Complete (-200)")), QStringLiteral("12"));
    // A status missing from the reply shows as empty, not as zero.
    EXPECT_EQ(list->vleFStatus->Values(QStringLiteral("Started (-102)")), QString());
    for (int row = 0; row < 10; ++row)
        EXPECT_NE(list->vleFStatus->Value(row), QStringLiteral("9"));
}

TEST_F(SampleListTest, UploadingACsvFile)
{
    const int before = serverCount(testSid);
    load(testSid);
    // A free column goes into the respondent's custom data, whatever its length.
    const QString longCell(1000, QLatin1Char('c'));
    // Headings are written as "E-mail" and "FirstName", not in the form of the dataset fields; the
    // third column, "Note", matches no field and carries the 1000-character cell.
    const QString good = writeFile(QStringLiteral("good.csv"),
                                   "E-mail,FirstName,Note\r\nann@example.invalid,Ann,"
                                       + longCell.toUtf8() + "\r\nbo@example.invalid,Bo,short\r\n");
    // Status and KeyCode are headings an upload must refuse.
    const QString reserved = writeFile(QStringLiteral("reserved.csv"),
                                       "Email,Status,KeyCode\r\nx@example.invalid,-200,abc\r\n");

    // Refused headings: nothing is sent.
    prompts.fileAnswers = {reserved};
    // The reserved file is chosen, so the click must stop with one message naming the refused
    // fields and must send nothing.
    list->mniLoadClick();
    ASSERT_EQ(prompts.messages().size(), 1);
    EXPECT_TRUE(prompts.messages()[0].startsWith(QStringLiteral("Fields \"")));
    EXPECT_TRUE(prompts.messages()[0].endsWith(
        QStringLiteral("\" are not valid. Please change them and try again")));
    EXPECT_TRUE(prompts.messages()[0].contains(QStringLiteral("Status")));
    EXPECT_TRUE(session->relay().requests().isEmpty());

    // A cancelled file choice stops silently.
    prompts.clear();
    list->mniLoadClick();
    EXPECT_TRUE(prompts.messages().isEmpty());
    EXPECT_TRUE(session->relay().requests().isEmpty());

    prompts.clear();
    prompts.fileAnswers = {good};
    list->mniLoadClick();
    EXPECT_EQ(prompts.messages(),
              QStringList{QStringLiteral("Sample file uploaded: 2 respondents added")});
    // Both respondents go up in a single SetDataSet request, not one request per row.
    EXPECT_EQ(countSent("/e/SetDataSet"), 1);
    EXPECT_EQ(serverCount(testSid), before + 2);
    EXPECT_EQ(ds().recordCount(), before + 2);
    ASSERT_TRUE(ds().locate(QStringLiteral("Email"), QStringLiteral("ann@example.invalid")));
    EXPECT_EQ(text("First_Name"), QStringLiteral("Ann"));
    // A column with no field of its own is kept in Custom_Data as "Note=" followed by the full
    // 1000-character cell.
    EXPECT_TRUE(text("Custom_Data").contains(QStringLiteral("Note=") + longCell));
    // A wait cursor was shown during the upload and taken back down: the maximum depth rose above
    // zero and the depth ended at zero.
    EXPECT_EQ(prompts.maxWaitDepth > 0, true);
    EXPECT_EQ(prompts.waitDepth, 0);
}

TEST_F(SampleListTest, AnUnsavedSolicitorTakesNoRespondents)
{
    // Both -1 and 0 count as a solicitor not yet saved.
    for (int sid : {-1, 0}) {
        SCOPED_TRACE(sid);
        list->LoadSamples(pid, sid);
        session->relay().clear();
        prompts.clear();
        // Answers are queued for the file and the count, so only the solicitor check can stop the
        // three actions; three identical messages and an empty relay show that each one stopped
        // there.
        prompts.fileAnswers = {QStringLiteral("/nonexistent.csv")};
        prompts.inputAnswers = {QStringLiteral("5")};
        list->mniLoadClick();
        list->mniRandomNumberClick();
        list->DBNavigator1->Insert();
        EXPECT_EQ(
            prompts.messages(),
            QStringList(3, QStringLiteral("Solicitor is not saved. Please save solicitor first")));
        EXPECT_TRUE(session->relay().requests().isEmpty());
        // The insert is refused before the dataset enters insert state.
        EXPECT_NE(ds().state(), TDataSetState::dsInsert);
    }
}

TEST_F(SampleListTest, BlankRespondents)
{
    const int before = serverCount(testSid);
    load(testSid);
    // Zero, a negative number and text all get the same "number >= 1" message after the same input
    // prompt.
    for (const char *typed : {"0", "-3", "x"}) {
        SCOPED_TRACE(typed);
        prompts.clear();
        prompts.inputAnswers = {QString::fromLatin1(typed)};
        list->mniRandomNumberClick();
        EXPECT_EQ(prompts.messages(), QStringList{QStringLiteral("Please enter number >= 1")});
        EXPECT_EQ(prompts.calls.first().caption, QStringLiteral("Dummay sample number"));
        EXPECT_EQ(prompts.calls.first().text,
                  QStringLiteral("Please type sample number to create"));
    }
    prompts.clear();
    // No input answer is queued after clear(), so the prompt counts as cancelled and nothing is
    // shown or sent.
    list->mniRandomNumberClick(); // cancelled
    EXPECT_TRUE(prompts.messages().isEmpty());
    EXPECT_TRUE(session->relay().requests().isEmpty());

    prompts.inputAnswers = {QStringLiteral("5")};
    list->mniRandomNumberClick();
    EXPECT_TRUE(prompts.messages().isEmpty());
    const QStringList asked = sent("/e/GetFunction", QStringLiteral("dbfAddDummySamples"));
    ASSERT_EQ(asked.size(), 1);
    // Parameters are project, solicitor and count separated by semicolons; with a project of 7 and
    // a solicitor of 3, the request ends in "7;3;5".
    EXPECT_TRUE(asked[0].endsWith(QStringLiteral("%1;%2;5").arg(pid).arg(testSid)));
    EXPECT_EQ(serverCount(testSid), before + 5);
    EXPECT_EQ(ds().recordCount(), before + 5);
    // The grid and navigator are enabled again once the blank respondents have been added.
    EXPECT_TRUE(list->dbgSampleList->isEnabled());
    EXPECT_TRUE(list->DBNavigator1->isEnabled());

    // An answer that is no number: the controls and the cursor come back, the reason shows.
    prompts.clear();
    // "Invalid data" is not an integer, so the count reply cannot be read; the message quotes it,
    // and the controls, the popup menu and the cursor must all come back.
    TFixedAnswerSession garbled("Invalid data");
    prompts.inputAnswers = {QStringLiteral("2")};
    list->mniRandomNumberClick();
    EXPECT_EQ(prompts.messages(),
              QStringList{QStringLiteral("SampleList.CreateBlankRespondents failed: \"Invalid "
                                         "data\" is an invalid integer")});
    EXPECT_TRUE(list->dbgSampleList->isEnabled());
    EXPECT_TRUE(list->DBNavigator1->isEnabled());
    EXPECT_TRUE(list->pmSamples->isEnabled());
    EXPECT_EQ(prompts.waitDepth, 0);
}

TEST_F(SampleListTest, KeyCodesForOneRowAndForTheWholeList)
{
    load(testSid);
    ds().first();
    const QString rid = text("RID");
    const QString old = text("KeyCode");
    // A code already given out is replaced only when the user says so.
    if (!old.isEmpty()) {
        list->mniAssignKC->trigger();
        EXPECT_EQ(prompts.texts(QStringLiteral("confirm")),
                  QStringList{QStringLiteral("Respondent %1 has the key code \"%2\" already; a "
                                             "link sent with it stops working. Replace it?")
                                  .arg(rid, old)});
        EXPECT_TRUE(sent("/e/GetFunction").isEmpty());
        EXPECT_EQ(text("KeyCode"), old);
        prompts.clear();
        // A Yes is queued for the replace question, which the next trigger asks again if the row
        // has a code.
        prompts.confirmAnswers = {TModalResult::mrYes};
    }
    list->mniAssignKC->trigger();
    EXPECT_EQ(prompts.messages(), QStringList{QStringLiteral("Individual Keycodes created")});
    const QStringList asked = sent("/e/GetFunction", QStringLiteral("dbfKeyCode"));
    ASSERT_EQ(asked.size(), 1);
    // Parameters are project, solicitor and respondent, then an empty fourth one and 12; the code
    // that comes back is checked below to be 12 characters long.
    EXPECT_TRUE(asked[0].endsWith(QStringLiteral("%1;%2;%3;;12").arg(pid).arg(testSid).arg(rid)));
    // The new code is written by the server function, not by posting the row, and the dataset
    // stays in browse state.
    EXPECT_TRUE(sent("/e/SetRecord").isEmpty());
    EXPECT_NE(text("KeyCode"), old);
    EXPECT_EQ(text("KeyCode").size(), 12);
    EXPECT_EQ(ds().state(), TDataSetState::dsBrowse);
    TMVDataSet server;
    serverSamples(testSid, server);
    // The server's copy of the row holds the same code as the list.
    ASSERT_TRUE(server.locate(QStringLiteral("RID"), rid.toInt()));
    EXPECT_EQ(server.fieldByName(QStringLiteral("KeyCode"))->asString(), text("KeyCode"));

    // Whole list: blank respondents have no code until it runs.
    prompts.inputAnswers = {QStringLiteral("2")};
    list->mniRandomNumberClick();
    // Two blank respondents were just added without codes; the relay and prompts are cleared so
    // the whole-list run is counted alone.
    session->relay().clear();
    prompts.clear();
    list->mniAssignKCs->trigger();
    EXPECT_EQ(prompts.messages(), QStringList{QStringLiteral("Individual Keycodes created")});
    EXPECT_EQ(countSent("/e/GetFunction", QStringLiteral("dbfAssignRandomKCs")), 1);
    // Every row has a code after one whole-list call, including the two blanks just made.
    for (ds().first(); !ds().eof(); ds().next())
        EXPECT_FALSE(text("KeyCode").isEmpty()) << text("RID").toStdString();

    // A refusal is no success.
    prompts.clear();
    // An empty answer counts as a refusal: each of the two actions shows its own message and
    // neither shows the success text.
    TFixedAnswerSession refusing("");
    // The first row now has a code, so the single-row action asks again; this Yes lets it reach
    // the server.
    prompts.confirmAnswers = {TModalResult::mrYes};
    list->mniAssignKC->trigger();
    list->mniAssignKCs->trigger();
    EXPECT_EQ(prompts.messages().size(), 2);
    EXPECT_FALSE(prompts.messages().contains(QStringLiteral("Individual Keycodes created")));
}

TEST_F(SampleListTest, EditingARowSendsItAndARefusalKeepsItInEdit)
{
    load(testSid);
    ds().first();
    const QString rid = text("RID");
    // Entering edit makes the grid editable, and the Post below sends exactly one SetRecord.
    list->DBNavigator1->Edit();
    ASSERT_EQ(ds().state(), TDataSetState::dsEdit);
    EXPECT_FALSE(list->dbgSampleList->ReadOnly());
    ds().fieldByName(QStringLiteral("First_Name"))->setAsString(QStringLiteral("Zoe"));
    ds().fieldByName(QStringLiteral("Interviewer_id"))->setAsString(QStringLiteral("IV7"));
    list->DBNavigator1->Post();
    EXPECT_TRUE(prompts.messages().isEmpty());
    const QStringList posts = sent("/e/SetRecord");
    ASSERT_EQ(posts.size(), 1);
    // The lines in their order.
    const QStringList order = {
        "Project_id=", "OID=",   "solicitor_id=",  "Respondent_id=", "First_name=",
        "Last_name=",  "Email=", "Status=",        "Custom_Data=",   "ETCS=",
        "AskedQList=", "PW=",    "Interviewer_id="};
    // Each name must be found after the previous one: `at` starts at -1 so the first search starts
    // at 0, and a missing name gives -1, which fails EXPECT_GT.
    qsizetype at = -1;
    for (const QString &name : order) {
        const qsizetype next = posts[0].indexOf(name, at + 1);
        EXPECT_GT(next, at) << name.toStdString();
        at = next;
    }
    EXPECT_TRUE(posts[0].contains(QStringLiteral("Respondent_id=") + rid));
    EXPECT_TRUE(posts[0].contains(QStringLiteral("Interviewer_id=IV7")));
    TMVDataSet server;
    serverSamples(testSid, server);
    ASSERT_TRUE(server.locate(QStringLiteral("RID"), rid.toInt()));
    EXPECT_EQ(server.fieldByName(QStringLiteral("First_Name"))->asString(), QStringLiteral("Zoe"));
    EXPECT_EQ(server.fieldByName(QStringLiteral("Interviewer_id"))->asString(),
              QStringLiteral("IV7"));

    // An empty answer refuses the post: the message is shown, the row stays in edit and keeps the
    // typed "Yan".
    TFixedAnswerSession refusing("");
    prompts.clear();
    list->DBNavigator1->Edit();
    ds().fieldByName(QStringLiteral("First_Name"))->setAsString(QStringLiteral("Yan"));
    list->DBNavigator1->Post();
    EXPECT_EQ(prompts.messages(), QStringList{QStringLiteral("Respondent not saved")});
    EXPECT_EQ(ds().state(), TDataSetState::dsEdit);
    EXPECT_EQ(text("First_Name"), QStringLiteral("Yan"));
    // Leaves edit state so the dataset is back in browse when the fixture is torn down.
    ds().cancel();
}

TEST_F(SampleListTest, ClearingTheAskedQuestions)
{
    load(testSid);
    ds().first();
    list->DBNavigator1->Edit();
    // The list is set and posted first so there is something to clear; the relay and prompts are
    // cleared after that so only the clearing is checked.
    ds().fieldByName(QStringLiteral("AQList"))->setAsString(QStringLiteral("1|2|3"));
    list->DBNavigator1->Post();
    session->relay().clear();
    prompts.clear();

    // No Yes is queued, so the question is answered otherwise and neither the row nor the server
    // changes.
    list->mniClearAQList->trigger(); // answered No
    EXPECT_EQ(text("AQList"), QStringLiteral("1|2|3"));
    EXPECT_TRUE(sent("/e/SetRecord").isEmpty());
    prompts.confirmAnswers = {TModalResult::mrYes};
    list->mniClearAQList->trigger();
    // calls[1] is the second question, because calls[0] was the one just refused.
    EXPECT_EQ(prompts.calls[1].caption, QStringLiteral("Clear AQList"));
    EXPECT_EQ(prompts.calls[1].text,
              QStringLiteral("Clear Asked Question List (and set status to InSurvey)?"));
    EXPECT_EQ(prompts.messages(), QStringList{QStringLiteral("Asked Q List cleared")});
    EXPECT_EQ(text("AQList"), QString());
    // Clearing also sets the status to -103, which goes to the server in the same SetRecord.
    EXPECT_EQ(text("Status"), QStringLiteral("-103"));
    ASSERT_EQ(sent("/e/SetRecord").size(), 1);
    EXPECT_TRUE(sent("/e/SetRecord")[0].contains(QStringLiteral("Status=-103")));
}

TEST_F(SampleListTest, FlippingTheRespondentIdFollowsTheServersAnswer)
{
    int sid = webSid;
    load(sid);
    // The test needs a respondent 57 and looks for it first in the web list, then in the test
    // list, remembering which solicitor holds it.
    if (!ds().locate(QStringLiteral("RID"), 57)) {
        sid = testSid;
        load(sid);
    }
    ASSERT_TRUE(ds().locate(QStringLiteral("RID"), 57));
    // A mis-click does nothing: the flip is asked first, and said when done.
    list->mniFlipTestRid->trigger();
    EXPECT_EQ(prompts.texts(QStringLiteral("confirm")),
              QStringList{QStringLiteral("Change respondent id 57 to -57 (a test respondent)?")});
    // The question comes before any request, so a No leaves the id as 57 and sends nothing.
    EXPECT_TRUE(sent("/e/GetQuery").isEmpty());
    EXPECT_EQ(text("RID"), QStringLiteral("57"));
    prompts.clear();
    prompts.confirmAnswers = {TModalResult::mrYes};
    list->mniFlipTestRid->trigger();
    EXPECT_EQ(prompts.messages(), QStringList{QStringLiteral("Respondent id 57 is now -57")});
    EXPECT_EQ(text("RID"), QStringLiteral("-57"));
    const QStringList flips = sent("/e/GetQuery");
    ASSERT_EQ(flips.size(), 1);
    // The update negates the id on the server and returns the new one; the row takes its new id
    // from the server's reply, and no SetRecord is sent.
    EXPECT_EQ(flips[0], QStringLiteral("\"SQLText=update samplelist set respondent_id= - :rid "
                                       "where project_id=:pid and respondent_id=:rid returning "
                                       "respondent_id\",PID=%1,RID=57")
                            .arg(pid));
    EXPECT_TRUE(sent("/e/SetRecord").isEmpty());
    TMVDataSet server;
    serverSamples(sid, server);
    // The server now holds -57 and no longer holds 57.
    EXPECT_TRUE(server.locate(QStringLiteral("RID"), -57));
    EXPECT_FALSE(server.locate(QStringLiteral("RID"), 57));

    // Flipping again sends -57 and brings 57 back.
    session->relay().clear();
    prompts.clear();
    prompts.confirmAnswers = {TModalResult::mrYes};
    list->mniFlipTestRid->trigger();
    // The second flip sends the current id, -57, and the update's negation brings back 57.
    EXPECT_TRUE(sent("/e/GetQuery")[0].endsWith(QStringLiteral("RID=-57")));
    EXPECT_EQ(text("RID"), QStringLiteral("57"));

    // A refusal is shown and the row keeps its id.
    TFixedAnswerSession refusing("Respondent ID -57 is taken");
    prompts.clear();
    prompts.confirmAnswers = {TModalResult::mrYes};
    list->mniFlipTestRid->trigger();
    EXPECT_EQ(prompts.messages(), QStringList{QStringLiteral("Respondent ID -57 is taken")});
    EXPECT_EQ(text("RID"), QStringLiteral("57"));
}

TEST_F(SampleListTest, DeletingTheSelectedRowsAndTheCurrentOne)
{
    load(testSid);
    const int before = ds().recordCount();
    // At least five rows are needed: rows 1, 3 and 4 go first, then rows 0 and 2 of what is left.
    ASSERT_GE(before, 5);
    QStringList rids;
    for (int row : {1, 3, 4}) {
        // The same numbers are used for the record position and the model row, so the ids noted
        // here belong to the rows selected below.
        ds().setRecNo(row);
        rids << text("RID");
    }
    auto *sel = list->dbgSampleList->selectionModel();
    sel->select(list->dbgSampleList->Model()->index(1, 0),
                QItemSelectionModel::Select | QItemSelectionModel::Rows);
    sel->select(list->dbgSampleList->Model()->index(3, 0),
                QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // Row 4 is the current row but not selected; the delete takes the selected rows plus the
    // current one, which makes three.
    ds().setRecNo(4); // current, not selected
    prompts.confirmAnswers = {TModalResult::mrYes};
    list->DBNavigator1->Delete();
    // A single question covers all three rows.
    EXPECT_EQ(prompts.calls.size(), 1); // one confirmation
    EXPECT_EQ(prompts.calls[0].kind, QStringLiteral("confirm"));
    const QStringList deletes = sent("/e/GetFunction", QStringLiteral("dbfDeleteARecord"));
    ASSERT_EQ(deletes.size(), 3);
    // Each noted id appears in exactly one delete request.
    for (const QString &rid : rids)
        EXPECT_EQ(countSent("/e/GetFunction", QStringLiteral("respondent_id=") + rid), 1)
            << rid.toStdString();
    EXPECT_EQ(ds().recordCount(), before - 3);
    EXPECT_EQ(serverCount(testSid), before - 3);
    for (const QString &rid : rids)
        EXPECT_FALSE(ds().locate(QStringLiteral("RID"), rid.toInt()));

    // The current row among the selected ones is deleted once.
    session->relay().clear();
    prompts.clear();
    QStringList again;
    for (int row : {0, 2}) {
        ds().setRecNo(row);
        again << text("RID");
    }
    sel->clearSelection();
    sel->select(list->dbgSampleList->Model()->index(0, 0),
                QItemSelectionModel::Select | QItemSelectionModel::Rows);
    sel->select(list->dbgSampleList->Model()->index(2, 0),
                QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // The current row is also selected, so it is deleted once, the question says 2 records, and
    // the list drops to five fewer rows than at the start.
    ds().setRecNo(2);
    prompts.confirmAnswers = {TModalResult::mrYes};
    list->DBNavigator1->Delete();
    EXPECT_EQ(prompts.texts(QStringLiteral("confirm")),
              QStringList{QStringLiteral("Delete 2 records?")});
    EXPECT_EQ(countSent("/e/GetFunction", QStringLiteral("dbfDeleteARecord")), 2);
    for (const QString &rid : again)
        EXPECT_EQ(countSent("/e/GetFunction", QStringLiteral("respondent_id=") + rid), 1);
    EXPECT_EQ(ds().recordCount(), before - 5);

    // Refused deletes are named; their rows stay.
    prompts.clear();
    ds().first();
    const QString kept = text("RID");
    // A reply of "False" refuses each delete; the message names the refused id, and the row count
    // stays the same.
    TFixedAnswerSession refusing("False");
    prompts.confirmAnswers = {TModalResult::mrYes};
    list->DBNavigator1->Delete();
    EXPECT_EQ(prompts.messages(), QStringList{QStringLiteral("Respondents not deleted: ") + kept});
    EXPECT_EQ(ds().recordCount(), before - 5);
}

TEST_F(SampleListTest, InsertingARespondentAndCancellingIt)
{
    load(testSid);
    const int before = serverCount(testSid);
    list->DBNavigator1->Insert();
    ASSERT_EQ(ds().state(), TDataSetState::dsInsert);
    // The new row already has an id, the solicitor's id and status -100 when Insert returns, and
    // the server count rises at once, so the respondent is created on the server at insert time.
    const QString rid = text("RID");
    EXPECT_EQ(text("SID"), QString::number(testSid));
    EXPECT_EQ(text("Status"), QStringLiteral("-100"));
    EXPECT_EQ(serverCount(testSid), before + 1);
    // Cancelling deletes the server's new respondent with one delete request naming its id, so the
    // server count returns to where it was.
    list->DBNavigator1->Cancel();
    EXPECT_EQ(ds().state(), TDataSetState::dsBrowse);
    EXPECT_EQ(serverCount(testSid), before);
    EXPECT_EQ(countSent("/e/GetFunction", QStringLiteral("respondent_id=") + rid), 1);

    // Posted, it stays.
    list->DBNavigator1->Insert();
    ds().fieldByName(QStringLiteral("First_Name"))->setAsString(QStringLiteral("New"));
    list->DBNavigator1->Post();
    EXPECT_EQ(ds().state(), TDataSetState::dsBrowse);
    EXPECT_EQ(serverCount(testSid), before + 1);
    EXPECT_TRUE(prompts.messages().isEmpty());

    // No respondent from the server: no row.
    TFixedAnswerSession refusing("0");
    list->DBNavigator1->Insert();
    EXPECT_EQ(prompts.messages(), QStringList{QStringLiteral("New respondent not created")});
    EXPECT_EQ(ds().state(), TDataSetState::dsBrowse);
}

TEST_F(SampleListTest, ShowResponsesOpensTheBrowseWindow)
{
    load(webSid);
    ds().first();
    const QString rid = text("RID");
    list->mniShowData->trigger();
    // Parameters are project and respondent; the reply is shown in a recording browse window with
    // the caption "Browse".
    EXPECT_EQ(
        countSent("/e/GetFunction", QStringLiteral("dbfDataOfRid&Params=%1;%2").arg(pid, rid)), 1);
    ASSERT_EQ(shown.size(), 1);
    // The page holds markup, seen here as a '<' character.
    EXPECT_TRUE(shown[0].contains(QStringLiteral("<"))) << shown[0].toStdString();
    ASSERT_EQ(prompts.texts(QStringLiteral("dialog")).size(), 1);
    EXPECT_EQ(prompts.calls.last().caption, QStringLiteral("Browse"));

    // Without a current row the one-sample actions do nothing.
    list->Clear();
    session->relay().clear();
    for (QAction *a : {list->mniShowData, list->mniFlipTestRid, list->mniClearAQList,
                       list->mniAssignKC, list->mniSave})
        a->trigger();
    EXPECT_TRUE(session->relay().requests().isEmpty());
    EXPECT_EQ(shown.size(), 1);
    EXPECT_FALSE(list->btnSaveCSV->isEnabled());
}

TEST_F(SampleListTest, SavingToCsv)
{
    load(testSid);
    const QString file = dir.filePath(QStringLiteral("out"));
    // The name is given without an extension; the export adds ".csv", which is the file opened
    // below.
    prompts.fileAnswers = {file};
    list->mniSaveClick();
    EXPECT_EQ(prompts.messages(), QStringList{QStringLiteral("SampleList exported")});
    QFile f(file + QStringLiteral(".csv"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = f.readAll().split('\n');
    EXPECT_TRUE(lines[0].startsWith("SID,RID,OID,Status,First_Name")) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].contains(",PW,"));
    // Splitting on '\n' gives the heading, one piece per row, and an empty piece after the last
    // line break; for example 4 rows give 6 pieces, and 6 - 2 = 4.
    EXPECT_EQ(lines.size() - 2, ds().recordCount()); // heading, rows, empty after last CR LF
    // Created as yyMMdd hh:mm:ss.
    EXPECT_TRUE(QRegularExpression(QStringLiteral(",\\d{6} \\d\\d:\\d\\d:\\d\\d"))
                    .match(QString::fromUtf8(lines[1]))
                    .hasMatch())
        << lines[1].toStdString();
}

// The same file twice: the second upload names the respondents already listed and the
// user adds them again, skips them or sends nothing; the message says what was done.
TEST_F(SampleListTest, UploadingTheSameFileTwiceAsksFirst)
{
    load(testSid);
    const int before = serverCount(testSid);
    // Three respondents: the second has no OID and the third no e-mail, yet all three are added
    // and no question is asked.
    const QString first =
        writeFile(QStringLiteral("first.csv"), "OID,Email,First Name\r\nO-1,a@x.invalid,Ann\r\n"
                                               ",b@x.invalid,Bo\r\nO-3,,Cy\r\n");
    prompts.fileAnswers = {first};
    list->mniLoadClick();
    EXPECT_EQ(prompts.messages(),
              QStringList{QStringLiteral("Sample file uploaded: 3 respondents added")});
    EXPECT_TRUE(prompts.texts(QStringLiteral("confirm")).isEmpty());
    ASSERT_EQ(serverCount(testSid), before + 3);

    // The same people again (the e-mail in other letters), and one new.
    const QString second = writeFile(QStringLiteral("second.csv"),
                                     "OID,Email,First Name\r\nO-1,a@x.invalid,Ann\r\n"
                                     ",B@X.invalid,Bo\r\nO-3,,Cy\r\nO-4,d@x.invalid,Di\r\n");
    // One run of the second upload: the answer to the question, how many respondents the question
    // should name, the message expected, and how many rows should be added.
    struct Case
    {
        const char *name;
        TModalResult answer;
        int listed;      // named in the question
        QString message; // empty: none
        int added;
    };
    // The cases run in order against the same list. Cancel adds nothing. Skip adds only O-4, which
    // reports 3 skipped. After that O-4 is listed too, so Yes names 4 and adds all 4 again.
    const std::vector<Case> cases = {
        {"cancel sends nothing", TModalResult::mrCancel, 3, {}, 0},
        {"skip them", TModalResult::mrNo, 3,
         QStringLiteral("Sample file uploaded: 1 respondents added, 3 skipped"), 1},
        {"add them again (the one added by the skip is listed now)", TModalResult::mrYes, 4,
         QStringLiteral("Sample file uploaded: 4 respondents added"), 4},
    };
    // With 10 rows before, the totals go 13, 13, 14, 18 over the three cases.
    int expected = before + 3;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        session->relay().clear();
        prompts.clear();
        prompts.fileAnswers = {second};
        prompts.confirmAnswers = {c.answer};
        list->mniLoadClick();
        const QStringList asked = prompts.texts(QStringLiteral("confirm"));
        ASSERT_EQ(asked.size(), 1);
        EXPECT_TRUE(asked[0].startsWith(
            QStringLiteral("%1 respondents of the file are in this list already").arg(c.listed)))
            << asked[0].toStdString();
        EXPECT_EQ(prompts.messages(), c.message.isEmpty() ? QStringList() : QStringList{c.message});
        // Anything added goes up in one SetDataSet; a cancelled upload sends none.
        EXPECT_EQ(countSent("/e/SetDataSet"), c.added > 0 ? 1 : 0);
        expected += c.added;
        EXPECT_EQ(serverCount(testSid), expected);
        EXPECT_EQ(ds().recordCount(), expected);
    }
}

// Lines that would lose cells or make empty respondents are named with their numbers;
// nothing goes up unless the user says to send the others.
TEST_F(SampleListTest, BadLinesAreNamedBeforeAnythingIsSent)
{
    load(testSid);
    const int before = serverCount(testSid);
    const QString file =
        writeFile(QStringLiteral("bad.csv"), "OID,Email\r\nP-1,p1@x.invalid\r\n,\r\n"
                                             "P-2,p2@x.invalid,extra\r\n\"P-3\r\nsecond line\",\r\n"
                                             "P-4,p4@x.invalid\r\n");
    const QString listing = QStringLiteral("These lines cannot be uploaded:\nLine 3: no cell "
                                           "filled\nLine 4: 3 cells for 2 headings\n\nUpload "
                                           "the other lines?");
    prompts.fileAnswers = {file};
    // No Yes is queued, so the listing of bad lines is refused and nothing is sent.
    list->mniLoadClick(); // answered No
    EXPECT_EQ(prompts.texts(QStringLiteral("confirm")), QStringList{listing});
    EXPECT_EQ(countSent("/e/SetDataSet"), 0);
    EXPECT_EQ(serverCount(testSid), before);

    prompts.clear();
    prompts.fileAnswers = {file};
    prompts.confirmAnswers = {TModalResult::mrYes};
    list->mniLoadClick();
    EXPECT_EQ(prompts.messages(),
              QStringList{QStringLiteral("Sample file uploaded: 3 respondents added")});
    EXPECT_EQ(serverCount(testSid), before + 3);
    // The quoted line break is kept inside the OID, while the line with too many cells is left
    // out.
    EXPECT_TRUE(ds().locate(QStringLiteral("OID"), QStringLiteral("P-3\r\nsecond line")));
    EXPECT_FALSE(ds().locate(QStringLiteral("OID"), QStringLiteral("P-2")));
}

// A refused upload keeps the fixed message and adds the server's reason.
TEST_F(SampleListTest, AFailedUploadSaysWhy)
{
    load(testSid);
    ds().first();
    const QString rid = text("RID");
    // The file reuses the RID of an existing row, which the server refuses; its reason is appended
    // to the fixed message after a line break.
    const QString file =
        writeFile(QStringLiteral("taken.csv"), "RID,OID\r\n" + rid.toUtf8() + ",Taken\r\n");
    prompts.fileAnswers = {file};
    list->mniLoadClick();
    EXPECT_EQ(prompts.messages(), QStringList{QStringLiteral("Some Problem !!!\nRespondent ID ")
                                              + rid + QStringLiteral(" already exists")});
}

// A list saved with "Save to CSV" goes up again: the server's own columns are left out and
// the custom data comes back as it was.
TEST_F(SampleListTest, ASavedListUploadsAgain)
{
    load(testSid);
    // Region and Note match no field; the quoted "a, b" keeps its comma as one cell.
    const QString source =
        writeFile(QStringLiteral("source.csv"), "OID,First Name,Email,Region,Note\r\n"
                                                "S-1,Sam,s@x.invalid,North,\"a, b\"\r\n");
    prompts.fileAnswers = {source};
    list->mniLoadClick();
    ASSERT_TRUE(ds().locate(QStringLiteral("OID"), QStringLiteral("S-1")));
    const QString custom = text("Custom_Data");
    // Extra columns are joined as name=value lines separated by CR LF.
    ASSERT_EQ(custom, QStringLiteral("Region=North\r\nNote=a, b"));

    const QString saved = dir.filePath(QStringLiteral("saved.csv"));
    prompts.clear();
    // The name already ends in ".csv", so this file is both the export and the next upload.
    prompts.fileAnswers = {saved};
    list->mniSaveClick();
    ASSERT_EQ(prompts.messages(), QStringList{QStringLiteral("SampleList exported")});

    load(webSid);
    const int before = serverCount(webSid);
    // Blank respondents of the list have nothing to send; the user sends the others.
    prompts.clear();
    prompts.fileAnswers = {saved};
    // Two Yes answers are queued, so each question the upload asks is answered Yes.
    prompts.confirmAnswers = {TModalResult::mrYes, TModalResult::mrYes};
    list->mniLoadClick();
    ASSERT_EQ(prompts.messages().size(), 1);
    const QRegularExpression said(
        QStringLiteral("^Sample file uploaded: (\\d+) respondents added"));
    const auto m = said.match(prompts.messages()[0]);
    ASSERT_TRUE(m.hasMatch()) << prompts.messages()[0].toStdString();
    EXPECT_GE(m.captured(1).toInt(), 1);
    EXPECT_EQ(serverCount(webSid), before + m.captured(1).toInt());
    ASSERT_TRUE(ds().locate(QStringLiteral("OID"), QStringLiteral("S-1")));
    EXPECT_EQ(text("First_Name"), QStringLiteral("Sam"));
    EXPECT_EQ(text("Email"), QStringLiteral("s@x.invalid"));
    EXPECT_EQ(text("Custom_Data"), custom);
    // Status is back to -100, the value a new respondent gets, as the insert test shows; name,
    // e-mail and custom data come back unchanged.
    EXPECT_EQ(text("Status"), QStringLiteral("-100"));
}

// The status counts follow every change of the list.
TEST_F(SampleListTest, CountsFollowEveryChange)
{
    load(testSid);
    // Sum of all count rows, which must equal the number of rows in the list after each change.
    const auto total = [&] {
        int sum = 0;
        for (int row = 0; row < list->vleFStatus->rowCount(); ++row)
            sum += list->vleFStatus->Value(row).toInt();
        return sum;
    };
    // Reads one count by its row label; a missing or empty value reads as 0.
    const auto count = [&](const char *row) {
        return list->vleFStatus->Values(QLatin1String(row)).toInt();
    };
    ASSERT_EQ(total(), ds().recordCount());
    ASSERT_GE(ds().recordCount(), 2);

    ds().first();
    prompts.confirmAnswers = {TModalResult::mrYes};
    list->DBNavigator1->Delete();
    EXPECT_EQ(total(), ds().recordCount());

    const int inSurvey = count("In Survey (-103)");
    // The first row is skipped if it is already In Survey; the +1 check below then also needs the
    // next row not to be -103.
    ds().first();
    if (text("Status") == QStringLiteral("-103"))
        ds().next();
    prompts.confirmAnswers = {TModalResult::mrYes};
    list->mniClearAQList->trigger();
    EXPECT_EQ(count("In Survey (-103)"), inSurvey + 1);
    EXPECT_EQ(total(), ds().recordCount());

    prompts.inputAnswers = {QStringLiteral("2")};
    list->mniRandomNumberClick();
    EXPECT_EQ(total(), ds().recordCount());
    const int notUsed = count("Not used (-100)");
    // An inserted row is counted as Not used (-100) at once, and cancelling removes it from the
    // count again.
    list->DBNavigator1->Insert();
    EXPECT_EQ(count("Not used (-100)"), notUsed + 1);
    list->DBNavigator1->Cancel();
    EXPECT_EQ(count("Not used (-100)"), notUsed);
    EXPECT_EQ(total(), ds().recordCount());
}

} // namespace
