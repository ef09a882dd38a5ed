// The survey server end to end: the real executable on a loopback port with a temporary
// database, run once on SQLite and once on PostgreSQL.
#include "servertestsupport.h"

#include "mvpacket.h"
#include "mvtext.h"
#include "mvwiretables.h"

#include <QDir>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QThread>

#include <gtest/gtest.h>

using namespace servertest;

namespace {

// Holds the characters that mean something in a URL-encoded form (+, %, &, =) and in the
// ";"-separated login parameters, plus a percent-escape sequence. Every sign-up and login here
// uses it, so each such test also checks that the password reaches the server byte for byte.
const QString kPw = QStringLiteral("se+cr%41t;&=x");

// Runs each test once for every storage backend; GetParam() is the backend. Each test gets its own
// freshly started server, so no state is carried from one test to the next.
class ServerFlow : public TBackendTest
{
protected:
    void SetUp() override
    {
        // The base class runs first and decides whether this backend can run here.
        TBackendTest::SetUp();
        // When the backend is skipped, no server is created and `server` stays null.
        if (IsSkipped())
            return;
        // The backend parameter selects the database the server process is started on.
        server = std::make_unique<TServer>(GetParam());
        // An ASSERT in SetUp stops the test before its body runs. The server's output is attached
        // so that a failed start can be diagnosed.
        ASSERT_TRUE(server->start(startOptions())) << server->lastOutput().toStdString();
    }
    // Extra command-line options for start(). This fixture passes none.
    virtual QStringList startOptions() const { return {}; }

    // A company with one user, logged in; returns the session token.
    QByteArray company(const QString &id)
    {
        const QByteArray t =
            server->signUp(id, kPw, id.toLower() + QStringLiteral("@example.invalid"));
        // EXPECT rather than ASSERT, because ASSERT cannot be used in a function returning a
        // value. On failure the empty token is returned and later requests show the refusal.
        EXPECT_FALSE(t.isEmpty());
        return t;
    }
    QByteArray login(const QString &id)
    {
        // Opens a second, independent session for a company that company() created.
        return server->logIn(id, id.toLower() + QStringLiteral("@example.invalid"), kPw);
    }
    QString projectList(const QString &id, const QByteArray &token,
                        const QStringList &fields = {"pid", "Project_desc", "Project_Open"})
    {
        // Each row comes back as its fields joined by '|', and rows are joined by ';'. For
        // example, one project gives "12|Name|False", and no projects gives the empty string.
        TMVDataSet ds;
        const TReply r = server->dataSet(QStringLiteral("dbfProjectList"), id, token);
        // A reply that is not a packet is returned as text with a marker, so the failing EXPECT
        // shows the server's actual answer.
        if (!LoadPacket(ds, r.body))
            return QStringLiteral("not a packet: ") + r.text();
        return RowTexts(ds, fields).join(QLatin1Char(';'));
    }
    // The full project row as the project dialog posts it back.
    QString projectRow(const QString &pid, const QByteArray &token, const QString &company,
                       const QString &openValue)
    {
        TMVDataSet ds;
        // The load result is not checked. A missing project shows up as the failed locate below.
        LoadPacket(ds, server->dataSet(QStringLiteral("dbfProjectList"), company, token).body);
        // locate positions the cursor on the project's row, so the field values read below belong
        // to that project.
        EXPECT_TRUE(ds.locate(QStringLiteral("pid"), pid.toInt()));
        // Copies every field of the stored row as name=value, except Project_Open, which takes the
        // caller's value. This lets the tests post the row back with only the edit flag chosen.
        mv::TStringList lines;
        for (int i = 0; i < ds.fieldCount(); ++i)
            lines.add(ds.field(i)->fieldName() + QLatin1Char('=')
                      + (ds.field(i)->fieldName() == QLatin1String("Project_Open")
                             ? openValue
                             : ds.field(i)->asString()));
        // commaText joins the lines into the comma-separated form that record() posts, the same
        // form the hand-written posts in these tests use.
        return lines.commaText();
    }

    // Owned per test and created in SetUp; null when the backend is skipped.
    std::unique_ptr<TServer> server;
};

// Packets of the three questionnaire tables as the designer uploads them.
QByteArray qdefPacket(const QString &pid, int questions, bool withChangeLog = false)
{
    TMVDataSet ds;
    // The wire schema gives the columns in the order the positional appendRecord below fills them:
    // project_id, number, ord, kind, fsize, syncb, syncc, flags, qname, qtext, validb, validc,
    // options, etcs, validations, parent, first_child, next_sibling, battery, codeframe.
    wire::Questions.define(ds);
    // The dataset must be open before records can be appended.
    ds.open();
    // Questions 1..n are kind-2 rows with Ord equal to their number, chained as siblings through
    // Next_Sibling. For questions = 3 the chain is 1→2→3, and 3 points to 0. Texts carry CR LF so
    // that line breaks must survive the round trip.
    for (int q = 1; q <= questions; ++q)
        ds.appendRecord({pid,
                         q,
                         q,
                         2,
                         0,
                         0,
                         q,
                         4096,
                         QStringLiteral("Q%1").arg(q),
                         QStringLiteral("Question %1\r\nsecond line").arg(q),
                         QVariant(),
                         QStringLiteral("1..5"),
                         QStringLiteral("Title=T%1").arg(q),
                         QVariant(),
                         QVariant(),
                         0,
                         0,
                         q < questions ? q + 1 : 0,
                         QVariant(),
                         QStringLiteral("1=Yes\r\n2=No")});
    // The defaults row, number 0, is appended last. Its Next_Sibling points at question 1, or 0
    // when there are no questions; it is where a walk of the tree starts.
    ds.appendRecord({pid,        0,          0,          0,          0,          0,
                     0,          0,          QString(),  QVariant(), QVariant(), QVariant(),
                     QVariant(), QVariant(), QVariant(), 0,          0,          questions ? 1 : 0,
                     QVariant(), QVariant()});
    // mergeChangeLog makes the rows so far the base. The edit, delete and append that follow are
    // recorded as changes against it. With questions = 3, row 1 is renamed CHANGED, row 2 is
    // deleted and row 99 is added.
    if (withChangeLog) {
        // Changes after the last merge travel as a change log: a changed row (old and new
        // values), an inserted row and a deleted row.
        ds.mergeChangeLog();
        // first() is question 1, because the rows keep the order they were appended in.
        ds.first();
        ds.edit();
        ds.fieldByName(QStringLiteral("QName"))->setAsString(QStringLiteral("CHANGED"));
        ds.post();
        // next() moves to question 2, which is the row deleted next.
        ds.next();
        ds.deleteRecord();
        // Number 99 is outside the chain; nothing points at it.
        ds.appendRecord({pid,        99,         99,
                         1,          0,          0,
                         0,          0,          QStringLiteral("ADDED"),
                         QVariant(), QVariant(), QVariant(),
                         QVariant(), QVariant(), QVariant(),
                         0,          0,          0,
                         QVariant(), QVariant()});
    }
    // The packet is built from the dataset in its current state, including any change log recorded
    // above.
    return SaveDataSetToPacket(ds);
}

// Each row is positional in wire::CodeFrames order. As the tests use it: Project_id, QNumber, Ord,
// Code, RText and two zero columns.
QByteArray codeFramesPacket(const QList<QVariantList> &rows)
{
    TMVDataSet ds;
    wire::CodeFrames.define(ds);
    ds.open();
    for (const QVariantList &r : rows)
        ds.appendRecord(r);
    return SaveDataSetToPacket(ds);
}

// Columns are project, qno, Code, OptionName and OptionValue. Option rows are not keyed, so the
// server must store them as a list and keep their order.
QByteArray codeOptionsPacket(const QString &pid)
{
    TMVDataSet ds;
    wire::CodeOptions.define(ds);
    ds.open();
    // The same (qno, Code, OptionName) twice is legitimate; order must survive.
    ds.appendRecord({pid, 1, 1, QStringLiteral("InputType"), QStringLiteral("text")});
    ds.appendRecord({pid, 1, 1, QStringLiteral("Size"), QStringLiteral("20")});
    ds.appendRecord({pid, 1, 1, QStringLiteral("InputType"), QStringLiteral("number")});
    return SaveDataSetToPacket(ds);
}

// The qdef columns the tests compare, in the order RowTexts joins them. Only these fields enter
// the '|'-joined row strings.
const QStringList kQdefFields = {"project_id", "Number",  "Ord",          "Kind",
                                 "SyncC",      "Flags",   "QName",        "Text",
                                 "ValidC",     "Options", "Next_Sibling", "CodeFrame"};

// Asks for a dataset and returns its rows as '|'-joined texts. When the answer is not a packet, it
// returns one marker entry instead.
QStringList download(TServer &s, const QString &code, const QString &params,
                     const QByteArray &token, const QStringList &fields)
{
    TMVDataSet ds;
    const TReply r = s.dataSet(code, params, token);
    if (!LoadPacket(ds, r.body))
        return {QStringLiteral("not a packet: ") + r.text()};
    return RowTexts(ds, fields);
}

} // namespace

TEST_P(ServerFlow, SignUpLogInAndTheUserCount)
{
    // Signs up through the generic record post of the users table. The answer is the user_id named
    // as Returning, and a session token comes with it.
    const TReply signUp = server->record(QStringLiteral("InsertRecord"), QStringLiteral("users"),
                                         QStringLiteral("user_id=ACME,PW=") + kPw
                                             + QStringLiteral(",E_Mail=Boss@Acme.example"),
                                         {}, QStringLiteral("user_id"));
    EXPECT_EQ(signUp.text(), QStringLiteral("ACME"));
    // At least 32 characters; the shortest token the server is expected to issue here.
    EXPECT_GE(signUp.token.size(), 32);

    // Never an overwrite of an existing company: the answer is empty, the old password stays.
    const TReply again = server->record(QStringLiteral("InsertRecord"), QStringLiteral("users"),
                                        QStringLiteral("user_id=acme,PW=other,E_Mail=x@y.z"), {},
                                        QStringLiteral("user_id"));
    // "acme" collides with "ACME", so company ids are compared without regard to case. The refusal
    // is an empty answer and no token, and the later logins prove the first password still works.
    EXPECT_EQ(again.text(), QString());
    EXPECT_TRUE(again.token.isEmpty());

    struct Row
    {
        const char *name;
        QString params;
        QString answer;
        bool token;
    };
    // Login parameters are "company;e-mail;password". The first row shows the company is trimmed
    // and matched in any case, and the e-mail is matched in any case. Only a full match gives
    // "True" and a token.
    const std::vector<Row> logins = {
        {"right, user id in another case, company padded", " acme ;BOSS@acme.EXAMPLE;" + kPw,
         "True", true},
        {"wrong password", "ACME;boss@acme.example;" + kPw + "x", "False", false},
        {"unknown user", "ACME;nobody@acme.example;" + kPw, "False", false},
        {"unknown company", "NOPE;boss@acme.example;" + kPw, "False", false},
        {"too few parts", "ACME;boss@acme.example", "False", false},
    };
    // SCOPED_TRACE labels every failure inside the loop with the row's name.
    for (const Row &r : logins) {
        SCOPED_TRACE(r.name);
        const TReply a = server->function(QStringLiteral("dbfLogIn"), r.params, {});
        EXPECT_EQ(a.text(), r.answer);
        EXPECT_EQ(!a.token.isEmpty(), r.token);
    }
    // The user count trims and ignores case as the login does. Unknown and empty ids both answer
    // "0".
    const std::vector<std::pair<QString, QString>> counts = {
        {" acme", "1"}, {"Acme ", "1"}, {"unknown", "0"}, {"", "0"}};
    for (const auto &[id, n] : counts)
        EXPECT_EQ(server->function(QStringLiteral("dbfUserCount"), id, {}).text(), n)
            << id.toStdString();

    // Neither the password nor the token is stored in clear.
    if (GetParam() == TServer::bSqlite) {
        // Reads the SQLite file raw, so any plain copy of a secret would be found.
        QFile f(server->dbPath());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // The -wal file is read as well. Recent writes may sit there and not yet be in the main
        // file.
        const QByteArray all = f.readAll() + [&] {
            QFile w(server->dbPath() + QStringLiteral("-wal"));
            return w.open(QIODevice::ReadOnly) ? w.readAll() : QByteArray();
        }();
        EXPECT_FALSE(all.contains(kPw.toUtf8()));
        // The token must not be stored as issued either, so the database alone cannot be used to
        // take over a session.
        EXPECT_FALSE(all.contains(signUp.token));
    }
}

TEST_P(ServerFlow, SignUpRefusesIdsThatCannotLogIn)
{
    struct Row
    {
        const char *name;
        // The posted record in the name=value comma form; a quoted item may contain a ";" or a
        // ",".
        QString lines;
    };
    // Each of these would break the login's ";" list or store nothing usable.
    const std::vector<Row> rows = {
        {"company with ;", "user_id=A;B,PW=x,E_Mail=a@b.c"},
        {"e-mail with ;", "user_id=AB,PW=x,\"E_Mail=a;b@c.d\""},
        {"no password", "user_id=AB,PW=,E_Mail=a@b.c"},
        {"no e-mail", "user_id=AB,PW=x"},
    };
    // Every case must answer empty and issue no token, so a company is never created half-usable.
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        const TReply a = server->record("InsertRecord", "users", r.lines, {}, "user_id");
        EXPECT_EQ(a.text(), QString());
        EXPECT_TRUE(a.token.isEmpty());
    }
    // None of the refused sign-ups left a row under AB.
    EXPECT_EQ(server->function("dbfUserCount", "AB", {}).text(), "0");
    // The lower-case id is stored and answered upper-cased. Its success also shows the refusals
    // left nothing that would block the id.
    EXPECT_EQ(server->record("InsertRecord", "users", "user_id=ab,PW=x,E_Mail=a@b.c", {}, "user_id")
                  .text(),
              "AB");
}

TEST_P(ServerFlow, EveryRequestButLoginNeedsAToken)
{
    // A real project, so that each refusal below comes from the missing session and not from an
    // unknown project.
    const QByteArray token = company(QStringLiteral("ACME"));
    const QString pid = server->newProject(token, QStringLiteral("ACME"), QStringLiteral("P"));
    // Compared as a bool so that a non-numeric answer fails with its text in the message.
    ASSERT_EQ(pid.toInt() > 0, true) << pid.toStdString();

    struct Row
    {
        const char *name;
        std::function<TReply(const QByteArray &)> send;
        // Each kind of request refuses in the form its client expects: a dataset says "Not logged
        // in", a Boolean function "False", an integer function "0", a record post the empty text,
        // a download "FILE NOT FOUND".
        QString refusal;
    };
    const std::vector<Row> rows = {
        {"dataset",
         [&](const QByteArray &t) {
             return server->dataSet(QStringLiteral("dbfProjectList"), QStringLiteral("ACME"), t);
         },
         "Not logged in"},
        {"Boolean function",
         [&](const QByteArray &t) {
             return server->function(QStringLiteral("dbfCloseProject"), pid, t);
         },
         "False"},
        {"integer function",
         [&](const QByteArray &t) {
             return server->function(QStringLiteral("dbfAddDummySamples"), pid + ";1;1", t);
         },
         "0"},
        {"record post",
         [&](const QByteArray &t) {
             return server->record(QStringLiteral("SetRecord"), QStringLiteral("Projects"),
                                   QStringLiteral("pid=") + pid + QStringLiteral(",Wave=1"), t,
                                   QStringLiteral("Project_id"));
         },
         ""},
        {"delete",
         [&](const QByteArray &t) {
             // Deletion goes through GetFunction with a URL-encoded body. The WHERE is the text of
             // a condition, not a parameter list.
             return server->post(QStringLiteral("GetFunction"),
                                 "FunctionName=dbfDeleteARecord&TABLE=Projects&WHERE=pid="
                                     + pid.toUtf8(),
                                 t, "application/x-www-form-urlencoded");
         },
         "False"},
        {"upload",
         [&](const QByteArray &t) {
             return server->upload(QStringLiteral("SetDataSet"), "pid=" + pid,
                                   QStringLiteral("qdef"), pid + ".bds", qdefPacket(pid, 1), t);
         },
         "Not logged in"},
        {"image",
         [&](const QByteArray &t) {
             // For UploadImage the form field is the project id and the file name begins with it.
             return server->upload(QStringLiteral("UploadImage"), {}, pid, pid + "logo.png", "PNG",
                                   t);
         },
         "Not logged in"},
        {"download",
         [&](const QByteArray &t) {
             // The download path uses a double slash. Only that form is served, as the
             // malformed-request test checks.
             return server->request(QStringLiteral("GET"),
                                    "/mv/mv05f//e/DownloadFile?pid=" + pid + "&file=x", {}, {}, t);
         },
         "FILE NOT FOUND"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        // First no token at all, then a well-formed token that belongs to no session. Both must be
        // refused alike.
        EXPECT_EQ(r.send({}).text(), r.refusal);
        EXPECT_EQ(r.send("0123456789abcdef").text(), r.refusal);
    }
    // With the token the same dataset request answers a packet.
    TMVDataSet ds;
    // The same request with the real token answers a packet with the one project made above.
    EXPECT_TRUE(LoadPacket(ds, rows.front().send(token).body));
    EXPECT_EQ(ds.recordCount(), 1);
}

TEST_P(ServerFlow, AnotherCompanySeesNothing)
{
    const QByteArray acme = company(QStringLiteral("ACME"));
    const QByteArray other = company(QStringLiteral("OTHER"));
    const QString pid = server->newProject(acme, QStringLiteral("ACME"), QStringLiteral("Secret"));

    // A valid session of another company gets "Not allowed", which differs from the "Not logged
    // in" of a missing session.
    EXPECT_EQ(
        server->dataSet(QStringLiteral("dbfProjectList"), QStringLiteral("ACME"), other).text(),
        QStringLiteral("Not allowed"));
    // OTHER's own list is empty, so ACME's project does not leak into it.
    EXPECT_EQ(projectList(QStringLiteral("OTHER"), other), QString());
    EXPECT_EQ(server->dataSet(QStringLiteral("dbfQDef"), pid + ";True", other).text(),
              QStringLiteral("Not allowed"));
    // Closing someone else's project fails the same way as a bad id.
    EXPECT_EQ(server->function(QStringLiteral("dbfCloseProject"), pid, other).text(), "False");
    // A post naming a foreign project stores nothing.
    EXPECT_EQ(server
                  ->record(QStringLiteral("SetRecord"), QStringLiteral("Projects"),
                           "pid=" + pid + ",Project_desc=Stolen", other,
                           QStringLiteral("Project_id"))
                  .text(),
              QString());
    // ACME still sees the original description, so the foreign post stored nothing.
    EXPECT_EQ(projectList(QStringLiteral("ACME"), acme), pid + "|Secret|False");

    // The owner is the session's company: a posted Owner neither puts a new project into
    // another company nor moves a stored one there.
    const QString placed =
        server->newProject(acme, QStringLiteral("OTHER"), QStringLiteral("Placed"));
    // The project is created even though the post named OTHER as owner. The lists below show it
    // lands with ACME.
    ASSERT_GT(placed.toInt(), 0) << placed.toStdString();
    // The post is accepted and answers the pid, but the stored Owner does not change.
    EXPECT_EQ(server
                  ->record(QStringLiteral("SetRecord"), QStringLiteral("Projects"),
                           "pid=" + pid + ",Owner=OTHER", acme, QStringLiteral("Project_id"))
                  .text(),
              pid);
    EXPECT_EQ(projectList(QStringLiteral("OTHER"), other), QString());
    // Both projects stay with ACME: the one created for OTHER and the one posted with Owner=OTHER.
    EXPECT_EQ(projectList(QStringLiteral("ACME"), acme, {"pid", "Project_desc", "Owner"}),
              pid + "|Secret|ACME;" + placed + "|Placed|ACME");
}

TEST_P(ServerFlow, SessionSurvivesARestart)
{
    const QByteArray token = company(QStringLiteral("ACME"));
    const QString pid = server->newProject(token, QStringLiteral("ACME"), QStringLiteral("Kept"));
    // The same token is used after the restart, so the session must outlive the server process.
    ASSERT_TRUE(server->restart());
    EXPECT_EQ(projectList(QStringLiteral("ACME"), token), pid + "|Kept|False");
}

TEST_P(ServerFlow, EditFlagLifecycle)
{
    const QByteArray first = company(QStringLiteral("ACME"));
    // A second session of the same user. The edit flag is held per session, not per company.
    const QByteArray second = login(QStringLiteral("ACME"));
    ASSERT_FALSE(second.isEmpty());
    const QString pid =
        server->newProject(first, QStringLiteral("ACME"), QStringLiteral("Flagged"));
    // The third field is Project_Open, which shows whether the edit flag is held.
    const QString listed = pid + QStringLiteral("|Flagged|");

    TMVDataSet ds;
    // Asking for dbfQDef with ";True" opens the project for editing and takes the flag for this
    // session.
    EXPECT_TRUE(
        LoadPacket(ds, server->dataSet(QStringLiteral("dbfQDef"), pid + ";True", first).body));
    // Opening again by the holder is fine; the asker also sees the flag as held.
    EXPECT_TRUE(
        LoadPacket(ds, server->dataSet(QStringLiteral("dbfQDef"), pid + ";True", first).body));
    // The holder sees the flag as held too.
    EXPECT_EQ(projectList(QStringLiteral("ACME"), first), listed + "True");
    // The other session is refused with this message and gets no data.
    EXPECT_EQ(server->dataSet(QStringLiteral("dbfQDef"), pid + ";True", second).text(),
              QStringLiteral("This project is being edited by other person"));
    // Only the holder can close the project.
    EXPECT_EQ(server->function(QStringLiteral("dbfCloseProject"), pid, second).text(), "False");
    EXPECT_EQ(projectList(QStringLiteral("ACME"), second), listed + "True");

    // A post of the row with other changes, or a stale True, never moves the flag.
    QString changed = projectRow(pid, second, QStringLiteral("ACME"), QStringLiteral("False"));
    // A rename together with Project_Open=False. Because other fields changed, the post is treated
    // as an edit and not as a release.
    changed.replace(QStringLiteral("Project_desc=Flagged"), QStringLiteral("Project_desc=Renamed"));
    EXPECT_EQ(server
                  ->record(QStringLiteral("SetRecord"), QStringLiteral("Projects"), changed, second,
                           QStringLiteral("Project_id"))
                  .text(),
              pid);
    // The rename is stored and the flag is still held.
    EXPECT_EQ(projectList(QStringLiteral("ACME"), first), pid + "|Renamed|True");
    // The first close by the holder releases the flag. The second finds nothing held and answers
    // False.
    EXPECT_EQ(server->function(QStringLiteral("dbfCloseProject"), pid, first).text(), "True");
    EXPECT_EQ(server->function(QStringLiteral("dbfCloseProject"), pid, first).text(), "False");
    // This row was read before the close and is re-posted with Project_Open=True. The post must
    // not take the flag again.
    const QString stale = projectRow(pid, second, QStringLiteral("ACME"), QStringLiteral("True"));
    EXPECT_EQ(server
                  ->record(QStringLiteral("SetRecord"), QStringLiteral("Projects"), stale, second,
                           QStringLiteral("Project_id"))
                  .text(),
              pid);
    // The flag stays released after the stale post.
    EXPECT_EQ(projectList(QStringLiteral("ACME"), first), pid + "|Renamed|False");

    // The manual release: the row as stored with only the flag cleared, by anyone of the
    // company.
    ASSERT_TRUE(
        LoadPacket(ds, server->dataSet(QStringLiteral("dbfQDef"), pid + ";True", first).body));
    // The stored row with only Project_Open cleared. This exact shape is accepted as a release,
    // from any session of the company.
    const QString release =
        projectRow(pid, second, QStringLiteral("ACME"), QStringLiteral("False"));
    EXPECT_EQ(server
                  ->record(QStringLiteral("SetRecord"), QStringLiteral("Projects"), release, second,
                           QStringLiteral("Project_id"))
                  .text(),
              pid);
    // Released, even though the first session took the flag and the second one cleared it.
    EXPECT_EQ(projectList(QStringLiteral("ACME"), first), pid + "|Renamed|False");
    // Now the second session can open the project for editing.
    EXPECT_TRUE(
        LoadPacket(ds, server->dataSet(QStringLiteral("dbfQDef"), pid + ";True", second).body));
}

TEST_P(ServerFlow, UploadAndDownloadTheQuestionnaire)
{
    const QByteArray token = company(QStringLiteral("ACME"));
    const QString pid = server->newProject(token, QStringLiteral("ACME"), QStringLiteral("Q"));
    const QString query = QStringLiteral("pid=") + pid;
    // Three questions with a change log: question 1 renamed, 2 deleted, 99 added.
    const QByteArray qdef = qdefPacket(pid, 3, true);
    // Frames cover a negative question id (-2), a shared frame with its own Project_id, and a row
    // naming another project. The download expects each one kept as uploaded.
    const QByteArray frames = codeFramesPacket({{pid, -2, 1, "1", "Row one", 0, 0},
                                                {pid, 1, 1, "1", "Yes", 0, 0},
                                                {pid, 1, 2, "2", "No, \"never\"", 0, 0},
                                                {"100000000", 100000001, 1, "7", "Shared", 0, 0},
                                                {"999", 5, 1, "9", "Other project id", 0, 0}});
    // Three option rows, two of them with the same key (qno 1, code 1, InputType), in upload
    // order.
    const QByteArray options = codeOptionsPacket(pid);

    // Uploads without the edit flag are refused and store nothing.
    EXPECT_EQ(server->upload("SetDataSet", query, "qdef", pid + ".bds", qdef, token).text(),
              QStringLiteral("Not allowed"));
    // This request both checks that nothing was stored and takes the edit flag. The uploads below
    // succeed only because of it.
    ASSERT_EQ(download(*server, "dbfQDef", pid + ";True", token, {"Number"}), QStringList());
    // The multipart field name selects the table; each accepted upload answers "TRUE".
    for (const auto &[field, bytes] : std::vector<std::pair<QString, QByteArray>>{
             {"qdef", qdef}, {"CodeFrames", frames}, {"CodeOptions", options}}) {
        SCOPED_TRACE(field.toStdString());
        EXPECT_EQ(server->upload("SetDataSet", query, field, pid + ".bds", bytes, token).text(),
                  QStringLiteral("TRUE"));
    }
    // Rows of state 0, 4 and 8 are the content; the deleted one (state 2) is gone and the
    // changed one carries its new values. Rows come in Ord order.
    EXPECT_EQ(
        download(*server, "dbfQDef", pid + ";True", token, kQdefFields),
        (QStringList{
            pid + "|0|0|0|0|0|||||1|",
            pid + "|1|1|2|1|4096|CHANGED|Question 1\r\nsecond line|1..5|Title=T1|2|1=Yes\r\n2=No",
            pid + "|3|3|2|3|4096|Q3|Question 3\r\nsecond line|1..5|Title=T3|0|1=Yes\r\n2=No",
            pid + "|99|99|1|0|0|ADDED||||0|"}));
    // Frames in id and line order, each row's Project_id as uploaded.
    EXPECT_EQ(
        download(*server, "dbfCodeFrames", pid, token,
                 {"Project_id", "QNumber", "Ord", "Code", "RText"}),
        (QStringList{pid + "|-2|1|1|Row one", pid + "|1|1|1|Yes", pid + "|1|2|2|No, \"never\"",
                     "999|5|1|9|Other project id", "100000000|100000001|1|7|Shared"}));
    // All three option rows come back, the duplicate InputType included, in the order they were
    // uploaded.
    EXPECT_EQ(download(*server, "dbfCodeOptions", pid, token,
                       {"qno", "Code", "OptionName", "OptionValue"}),
              (QStringList{"1|1|InputType|text", "1|1|Size|20", "1|1|InputType|number"}));

    // Read back and uploaded again, the questionnaire stays the same.
    const TReply back = server->dataSet("dbfQDef", pid + ";True", token);
    // The downloaded packet fed straight back as an upload.
    EXPECT_EQ(server->upload("SetDataSet", query, "qdef", pid + ".bds", back.body, token).text(),
              QStringLiteral("TRUE"));
    // The second download is byte-identical to the first, so upload and download are exact
    // inverses for stored data.
    EXPECT_EQ(server->dataSet("dbfQDef", pid + ";True", token).body, back.body);
}

TEST_P(ServerFlow, BrokenUploadsChangeNothing)
{
    const QByteArray token = company(QStringLiteral("ACME"));
    const QString pid = server->newProject(token, QStringLiteral("ACME"), QStringLiteral("Q"));
    const QString query = QStringLiteral("pid=") + pid;
    // Also takes the edit flag, so each refusal below is caused by the broken input and not by a
    // missing flag.
    ASSERT_EQ(download(*server, "dbfQDef", pid + ";True", token, {"Number"}), QStringList());
    ASSERT_EQ(
        server->upload("SetDataSet", query, "qdef", pid + ".bds", qdefPacket(pid, 2), token).text(),
        QStringLiteral("TRUE"));
    // Snapshot of the good content to compare against after the broken uploads.
    const QStringList before = download(*server, "dbfQDef", pid + ";True", token, kQdefFields);

    QByteArray truncated = qdefPacket(pid, 2);
    // Cutting seven bytes from the end makes the packet incomplete.
    truncated.chop(7);
    // A code-frames packet, posted as qdef below, so it lacks the qdef Number column.
    const QByteArray noNumber = codeFramesPacket({{pid, 1, 1, "1", "x", 0, 0}});
    struct Row
    {
        const char *name;
        QString query;
        QString field;
        QByteArray bytes;
        QString answer;
    };
    // Bad content gets "Invalid data", a field name outside the three tables gets "Unknown
    // request", and a missing or non-numeric pid gets "Not allowed".
    const std::vector<Row> rows = {
        {"HTML instead of a packet", query, "qdef", "<html>oops</html>", "Invalid data"},
        {"packet cut short", query, "qdef", truncated, "Invalid data"},
        {"qdef without its Number column", query, "qdef", noNumber, "Invalid data"},
        {"empty part", query, "qdef", QByteArray(), "Invalid data"},
        {"unknown field", query, "Nonsense", qdefPacket(pid, 1), "Unknown request"},
        {"no pid", QString(), "qdef", qdefPacket(pid, 1), "Not allowed"},
        {"pid that is not a number", "pid=7;drop", "qdef", qdefPacket(pid, 1), "Not allowed"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(
            server->upload("SetDataSet", r.query, r.field, pid + ".bds", r.bytes, token).text(),
            r.answer);
    }
    // After all the refusals the questionnaire matches the snapshot row for row.
    EXPECT_EQ(download(*server, "dbfQDef", pid + ";True", token, kQdefFields), before);
}

TEST_P(ServerFlow, CopyNeedsTheTargetsFlag)
{
    const QByteArray token = company(QStringLiteral("ACME"));
    const QString from = server->newProject(token, QStringLiteral("ACME"), QStringLiteral("From"));
    const QString to = server->newProject(token, QStringLiteral("ACME"), QStringLiteral("To"));
    // The download's only purpose is to take the source's edit flag so the uploads below are
    // accepted.
    download(*server, "dbfQDef", from + ";True", token, {});
    ASSERT_EQ(
        server
            ->upload("SetDataSet", "pid=" + from, "qdef", from + ".bds", qdefPacket(from, 2), token)
            .text(),
        "TRUE");
    // The source gets one frame of its own and one shared frame.
    ASSERT_EQ(server
                  ->upload("SetDataSet", "pid=" + from, "CodeFrames", from + ".bds",
                           codeFramesPacket({{from, 1, 1, "1", "Yes", 0, 0},
                                             {"100000000", 100000001, 1, "7", "Shared", 0, 0}}),
                           token)
                  .text(),
              "TRUE");
    // Copying into a project whose flag this session does not hold is refused.
    EXPECT_EQ(server->function("dbfCopyQnnr", from + ";" + to, token).text(), "False");
    // An empty target is refused too.
    EXPECT_EQ(server->function("dbfCopyQnnr", from + ";", token).text(), "False");
    // Taking the target's flag makes the same copy succeed.
    download(*server, "dbfQDef", to + ";True", token, {});
    EXPECT_EQ(server->function("dbfCopyQnnr", from + ";" + to, token).text(), "True");
    // The copied rows carry the target's project id.
    EXPECT_EQ(download(*server, "dbfQDef", to + ";True", token, {"project_id", "Number", "QName"}),
              (QStringList{to + "|0|", to + "|1|Q1", to + "|2|Q2"}));
    // The question's own frame is relabelled to the target; the shared frame row keeps its own
    // Project_id.
    EXPECT_EQ(download(*server, "dbfCodeFrames", to, token, {"Project_id", "QNumber", "RText"}),
              (QStringList{to + "|1|Yes", "100000000|100000001|Shared"}));
    // The source is untouched.
    EXPECT_EQ(download(*server, "dbfQDef", from + ";True", token, {"project_id", "Number"}),
              (QStringList{from + "|0", from + "|1", from + "|2"}));
}

TEST_P(ServerFlow, SoftDeleteHidesButKeeps)
{
    const QByteArray first = company(QStringLiteral("ACME"));
    const QByteArray second = login(QStringLiteral("ACME"));
    const QString keep = server->newProject(first, "ACME", "Keep");
    const QString gone = server->newProject(first, "ACME", "Gone");
    // The WHERE text is sent unencoded inside the form body, exactly as the cases below spell it.
    auto del = [&](const QString &where, const QByteArray &token) {
        return server
            ->post("GetFunction",
                   ("FunctionName=dbfDeleteARecord&TABLE=Projects&WHERE=" + where).toUtf8(), token,
                   "application/x-www-form-urlencoded")
            .text();
    };
    // A project held by another session is not deleted.
    download(*server, "dbfQDef", gone + ";True", first, {});
    // The first session holds the flag, so the second one's delete is refused.
    EXPECT_EQ(del("pid=" + gone, second), "False");
    // The holder releases the project so that the cases below meet no held flag.
    EXPECT_EQ(server->function("dbfCloseProject", gone, first).text(), "True");

    struct Row
    {
        const char *name;
        QString where;
        QString answer;
    };
    // Only "pid=<number>" is accepted, in any case and with spaces around "=". A pid of -1 stands
    // for a row never saved and answers True with nothing to delete. Deleting an already deleted
    // project also answers True.
    const std::vector<Row> rows = {
        {"not the strict pattern", "pid=" + gone + " or 1=1", "False"},
        {"SQL in the WHERE", "pid=" + gone + "; drop table projects", "False"},
        {"another key", "Project_id=" + gone, "False"},
        {"unsaved row", "pid=-1", "True"},
        {"the project", "PID = " + gone, "True"},
        {"again", "pid=" + gone, "True"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(del(r.where, first), r.answer);
    }
    // The deleted project no longer appears in the list.
    EXPECT_EQ(projectList("ACME", first), keep + "|Keep|False");
    // Its questionnaire cannot be opened any more.
    EXPECT_EQ(server->dataSet("dbfQDef", gone + ";True", first).text(), "Not allowed");
    // Unknown tables answer False.
    EXPECT_EQ(server
                  ->post("GetFunction", "FunctionName=dbfDeleteARecord&TABLE=users&WHERE=pid=1",
                         first, "application/x-www-form-urlencoded")
                  .text(),
              "False");
    // The check opens the SQLite file directly to see that the row is kept and marked, not
    // removed.
    if (GetParam() == TServer::bSqlite) {
        // A connection name of its own, so it does not clash with the default connection or others
        // in the process.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "softdelete-check");
        db.setDatabaseName(server->dbPath());
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec("select project_desc, deleted from projects where pid = " + gone));
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toString(), "Gone");
        EXPECT_EQ(q.value(1).toInt(), 1);
        // The query and the handle are dropped before removeDatabase. Qt warns and keeps the
        // connection while any object still uses it.
        q = QSqlQuery();
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase("softdelete-check");
    }
}

TEST_P(ServerFlow, TextsRowsPerLanguage)
{
    const QByteArray token = company(QStringLiteral("ACME"));
    const QString pid = server->newProject(token, "ACME", "Texts");
    // A language-only row for question 0, a full row, and a third post for the same key with "DE"
    // in upper case. The download shows Lang stored upper-cased and the third post replacing the
    // second.
    const QStringList posts = {
        "Project_id=" + pid + ",QNumber=0,Lang=de",
        "Project_id=" + pid + ",QNumber=3,Lang=de,\"QText=Wie alt sind Sie?\",Options=,CodeFrame=",
        "Project_id=" + pid + ",QNumber=3,Lang=DE,\"QText=Ihr Alter?\"",
    };
    // A successful texts post answers the table name.
    for (const QString &p : posts)
        EXPECT_EQ(server->record("SetRecord", "TEXTS", p, token).text(), "TEXTS");
    // A non-numeric QNumber is refused with the empty answer.
    EXPECT_EQ(
        server->record("SetRecord", "TEXTS", "Project_id=" + pid + ",QNumber=x,Lang=DE", token)
            .text(),
        QString());
    TMVDataSet ds;
    ASSERT_TRUE(LoadPacket(ds, server->dataSet("dbfTexts", pid, token).body));
    // The key columns lead the packet in the order Project_id, QNumber, Lang.
    ASSERT_GE(ds.fieldCount(), 3);
    EXPECT_EQ(ds.field(0)->fieldName(), "Project_id");
    EXPECT_EQ(ds.field(1)->fieldName(), "QNumber");
    EXPECT_EQ(ds.field(2)->fieldName(), "Lang");
    EXPECT_EQ(RowTexts(ds, {"Project_id", "QNumber", "Lang", "QText"}),
              (QStringList{pid + "|0|DE|", pid + "|3|DE|Ihr Alter?"}));
}

TEST_P(ServerFlow, ImagesAndFiles)
{
    const QByteArray token = company(QStringLiteral("ACME"));
    const QString pid = server->newProject(token, "ACME", "Logo");
    // The explicit size keeps the embedded NUL, so binary content is checked and not cut at the
    // first zero byte.
    const QByteArray png("\x89PNG\r\n\x1a\n\0\x01\x02", 11);
    struct Row
    {
        const char *name;
        QString field;
        QString file;
        QString answer;
    };
    // The form field names the project, and the file name must start with its id. Any name
    // containing a path (Unix or Windows) or belonging to a project of another company is refused.
    const std::vector<Row> rows = {
        {"the logo", pid, pid + "Logo.png", pid + "Logo.png"},
        {"a path", pid, pid + "../../etc/passwd", "Not allowed"},
        {"a folder", pid, pid + "dir/logo.png", "Not allowed"},
        {"a Windows folder", pid, pid + "c:\\logo.png", "Not allowed"},
        {"not our project", "999999", "999999logo.png", "Not allowed"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(server->upload("UploadImage", {}, r.field, r.file, png, token).text(), r.answer);
    }
    const auto get = [&](const QString &q) {
        return server->request("GET", "/mv/mv05f//e/DownloadFile?" + q, {}, {}, token).body;
    };
    // The download returns exactly the uploaded bytes.
    EXPECT_EQ(get("pid=" + pid + "&file=" + pid + "Logo.png"), png);
    // File names are case-sensitive: "logo.png" does not find "Logo.png".
    EXPECT_EQ(get("pid=" + pid + "&file=" + pid + "logo.png"), "FILE NOT FOUND");
    // A path in the file parameter finds nothing.
    EXPECT_EQ(get("pid=" + pid + "&file=../survey.db"), "FILE NOT FOUND");
    // Prefixing a 1 makes another project id, and that project's file is not found.
    EXPECT_EQ(get("pid=1" + pid + "&file=" + pid + "Logo.png"), "FILE NOT FOUND");
    // Files are kept in the database: nothing of the designer's reaches the file system.
    EXPECT_FALSE(QDir(server->dbPath() + ".files").exists());
}

// A large file is written in pieces, each in a short transaction, and read back whole;
// replacing it removes the old pieces, and pieces nobody's file names (an upload that
// stopped half-way) are removed at the next start.
TEST_P(ServerFlow, LargeFilesAreStoredInPiecesAndReadBackWhole)
{
    const QByteArray token = company(QStringLiteral("ACME"));
    const QString pid = server->newProject(token, "ACME", "Files");
    // Every 997th byte becomes a marker derived from its position, so pieces joined in the wrong
    // order or with a piece lost give different content.
    const auto file = [](qsizetype size, char fill) {
        QByteArray b(size, fill);
        for (qsizetype i = 0; i < size; i += 997)
            b[i] = char(i / 997);
        return b;
    };
    const auto pieces = [&] {
        // Counts the stored pieces of all files in the database.
        return server->dbNumber("select count(*) from project_file_chunks");
    };
    struct Row
    {
        const char *name;
        QByteArray content;
        // The counts match pieces of 1 MiB: 3 MiB + 5 bytes needs 4, 5 MiB needs 5, 2 MiB + 1 byte
        // needs 3. A 1000-byte file uses none, and the old pieces of a replaced file are gone.
        qint64 pieces; // kept after the upload
    };
    const std::vector<Row> rows = {
        {"a large file", file(3 * 1024 * 1024 + 5, 'a'), 4},
        {"replaced by a larger one", file(5 * 1024 * 1024, 'b'), 5},
        {"replaced by a small one", file(1000, 'c'), 0},
        {"and by a large one again", file(2 * 1024 * 1024 + 1, 'd'), 3},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        // The upload answers the stored file name.
        ASSERT_EQ(server->upload("UploadImage", {}, pid, "big.bin", r.content, token).text(),
                  "big.bin");
        const TReply got = server->request(
            "GET", "/mv/mv05f//e/DownloadFile?pid=" + pid + "&file=big.bin", {}, {}, token);
        // Compared with == instead of EXPECT_EQ so that a failure prints the size, not megabytes
        // of content.
        EXPECT_TRUE(got.body == r.content) << got.body.size() << " bytes";
        EXPECT_EQ(pieces(), r.pieces);
    }

    // A piece of an upload that never finished, written long ago.
    server->dbNumber("insert into project_file_chunks (pid, storage_name, seq, data, written) "
                     "values ("
                     + pid + ", 'left.bin', 0, 'x', 1)");
    // Three pieces of big.bin plus the one inserted above.
    ASSERT_EQ(pieces(), 4);
    ASSERT_TRUE(server->restart());
    // The restart removed only the orphan piece; big.bin still has its three.
    EXPECT_EQ(pieces(), 3);
    const TReply got = server->request(
        "GET", "/mv/mv05f//e/DownloadFile?pid=" + pid + "&file=big.bin", {}, {}, token);
    // The file is still read back whole after the clean-up.
    EXPECT_TRUE(got.body == rows.back().content);
}

TEST_P(ServerFlow, MalformedRequestsAnswerWithoutHarm)
{
    const QByteArray token = company(QStringLiteral("ACME"));
    const QString pid = server->newProject(token, "ACME", "Robust");
    struct Row
    {
        const char *name;
        QString op;
        QByteArray body;
        QString answer;
    };
    // Unknown codes and garbage bodies get "Unknown request". Client SQL gets "Not allowed".
    // Record posts the server does not take (users via SetRecord, projects via InsertRecord, a
    // project row without pid, empty or garbled rows) answer the empty text. A project id with SQL
    // in it gets "Not allowed".
    const std::vector<Row> rows = {
        {"unknown dataset code", "GetDataSet", "Name=dbfNothing&Params=1", "Unknown request"},
        {"unknown function code", "GetFunction", "FunctionName=dbfNothing&Params=1",
         "Unknown request"},
        {"dataset body without Params", "GetDataSet", "Name=dbfQDef", "Unknown request"},
        {"garbage form body", "GetFunction", "\x01\x02\xff", "Unknown request"},
        {"client SQL", "GetQuery", "\"SQLText=delete from projects\"", "Not allowed"},
        {"exec SQL", "ExecQuery", "\"SQLText=drop table users\"", "Not allowed"},
        {"record post of an unknown table", "SetRecord?TableName=users&Matching=&Returning=PW",
         "user_id=ACME,PW=x", ""},
        {"insert into projects", "InsertRecord?TableName=Projects&Matching=&Returning=pid",
         "pid=-1", ""},
        {"project row without its id", "SetRecord?TableName=Projects&Matching=&Returning=pid",
         "Owner=ACME,Project_desc=Junk", ""},
        {"empty project row", "SetRecord?TableName=Projects&Matching=&Returning=pid", "", ""},
        {"project row of garbage", "SetRecord?TableName=Projects&Matching=&Returning=pid",
         "\"unterminated,,==", ""},
        {"project id that is not a number", "GetDataSet", "Name=dbfQDef&Params=1 or 1=1;True",
         "Not allowed"},
        {"Boolean code with a bad id", "GetFunction", "FunctionName=dbfCloseProject&Params=x",
         "False"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        // All cases are posted as form bodies with the session token, so each refusal comes from
        // the content and not from a missing session.
        const TReply a = server->post(r.op, r.body, token, "application/x-www-form-urlencoded");
        EXPECT_EQ(a.text(), r.answer);
    }
    // Only the double-slash paths are served, and never by a redirect.
    const TReply single = server->request("POST", "/mv/mv05f/e/GetFunction",
                                          "FunctionName=dbfUserCount&Params=ACME", "text/plain");
    // The single-slash path is not served: 404, and no redirect to the double-slash form.
    EXPECT_EQ(single.status, 404);
    // A body above the limit is refused; the server goes on serving.
    const TReply big = server->post("SetRecord?TableName=TEXTS&Matching=&Returning=",
                                    QByteArray(64 * 1024 * 1024 + 16, 'a'), token);
    // A body of 64 MiB + 16 bytes must not be stored, even with a valid session.
    EXPECT_NE(big.text(), "TEXTS");
    // Without a session even 2 MiB is too much: a sign-up that large stores nothing.
    const TReply anonymous =
        server->post("InsertRecord?TableName=users&Matching=&Returning=user_id",
                     "user_id=HUGE,E_Mail=a@b.c,PW=" + QByteArray(2 * 1024 * 1024, 'p'));
    // A body of 2 MiB is refused without a session.
    EXPECT_NE(anonymous.text(), "HUGE");
    // The refused sign-up left no user behind.
    EXPECT_EQ(server->function("dbfUserCount", "HUGE", {}).text(), "0");
    // After all these requests the server still answers, and the project is unchanged.
    EXPECT_EQ(projectList("ACME", token), pid + "|Robust|False");
}

TEST_P(ServerFlow, LogOutEndsTheSession)
{
    const QByteArray token = company(QStringLiteral("ACME"));
    // A second session of the same user; it must survive the first one's logout.
    const QByteArray other = login(QStringLiteral("ACME"));
    const QString pid = server->newProject(token, "ACME", "Session");
    // Logout ends only the session whose token is sent with it.
    EXPECT_EQ(server->function("dbfLogOut", QString(), token).text(), "True");
    EXPECT_EQ(server->dataSet("dbfTexts", pid, token).text(), "Not logged in");
    // A second logout with the ended token finds no session and answers False.
    EXPECT_EQ(server->function("dbfLogOut", QString(), token).text(), "False");
    // Other sessions of the same user go on.
    TMVDataSet ds;
    // The other session still gets its data.
    EXPECT_TRUE(LoadPacket(ds, server->dataSet("dbfTexts", pid, other).body));
}

// Runs every ServerFlow test on both backends, naming each run by its backend.
INSTANTIATE_TEST_SUITE_P(Storage, ServerFlow, BothBackends(), BackendName);

// Sessions expire and failed logins are throttled: options of their own.
class ServerLimits : public ::testing::Test
{};

TEST_F(ServerLimits, ExpiredSessionsAndThrottledLogins)
{
    TServer server;
    // Both limits are set low so the test can reach them within a few requests.
    ASSERT_TRUE(server.start({"--session-ttl", "1", "--login-rate", "3"}))
        << server.lastOutput().toStdString();
    // The sign-up counts toward the sign-up limit checked at the end.
    const QByteArray token = server.signUp("ACME", kPw, "a@b.c");
    ASSERT_FALSE(token.isEmpty());
    TMVDataSet ds;
    EXPECT_TRUE(LoadPacket(ds, server.dataSet("dbfProjectList", "ACME", token).body));
    // The 2.5 s sleep must outlast the session lifetime set by --session-ttl 1.
    QThread::msleep(2500);
    EXPECT_EQ(server.dataSet("dbfProjectList", "ACME", token).text(), "Not logged in");

    // Three failed logins reach the limit of 3.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(server.function("dbfLogIn", "ACME;a@b.c;wrong", {}).text(), "False");
    // Even the right password waits once the limit is reached.
    EXPECT_EQ(server.function("dbfLogIn", "ACME;a@b.c;" + kPw, {}).text(), "False");
    // Look-ups of a company that exists are never throttled (colleagues behind one address);
    // look-ups of unknown ones are, and then answer the empty text, never a count.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(server.function("dbfUserCount", "ACME", {}).text(), "1");
    // Three look-ups of an unknown company reach the limit. The fourth answers the empty text and
    // not a count, while ACME still answers 1.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(server.function("dbfUserCount", "NOSUCH", {}).text(), "0");
    EXPECT_EQ(server.function("dbfUserCount", "NOSUCH", {}).text(), "");
    EXPECT_EQ(server.function("dbfUserCount", "ACME", {}).text(), "1");

    // Sign-ups too: each costs a slow hash.
    EXPECT_FALSE(server.signUp("B1", kPw, "b@b.c").isEmpty());
    // Counting ACME's sign-up at the start, B1 and B2 make three. B3 is the fourth and gets no
    // token.
    EXPECT_FALSE(server.signUp("B2", kPw, "b@b.c").isEmpty());
    EXPECT_TRUE(server.signUp("B3", kPw, "b@b.c").isEmpty());
}

TEST(ServerPostgres, ReconnectsAfterTheDatabaseRestarts)
{
    // Skipped when no PostgreSQL cluster is available to this process.
    if (!TPgCluster::instance())
        GTEST_SKIP() << "PostgreSQL server binaries are not installed";
    TServer server(TServer::bPostgres);
    ASSERT_TRUE(server.start()) << server.lastOutput().toStdString();
    const QByteArray token = server.signUp("ACME", kPw, "a@b.c");
    const QString pid = server.newProject(token, "ACME", "Survives");
    // Restarting is possible only when this process controls the cluster; otherwise the rest is
    // skipped.
    if (!TPgCluster::instance()->restart())
        GTEST_SKIP() << "the cluster belongs to the test script";
    // Each worker's connection fails once and is opened anew.
    QString list;
    // Requests are repeated until the list comes back right, up to 64 times. Each worker's first
    // request after the restart may fail while its connection is opened anew.
    for (int i = 0; i < 64 && list != pid + "|Survives"; ++i) {
        TMVDataSet ds;
        if (LoadPacket(ds, server.dataSet("dbfProjectList", "ACME", token).body))
            list = RowTexts(ds, {"pid", "Project_desc"}).join(';');
    }
    // Within the attempts the server recovered and still knows the session and the project.
    EXPECT_EQ(list, pid + "|Survives");
}
