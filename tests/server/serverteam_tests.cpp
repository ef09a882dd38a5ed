// A research team's server: several processes on one database, throttles that
// stop guessing but not colleagues, bounded memory for uploads, connections
// that cannot starve the server, and a database restart that costs no request.
#include "fieldwork_testsupport.h"
#include "mvpacket.h"
#include "servertestsupport.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

using namespace servertest;

namespace {

// A questionnaire packet of one row whose Number is a 64-bit value.
QByteArray largeNumberPacket(qint64 number)
{
    TMVDataSet ds;
    ds.addFieldDef(QStringLiteral("Number"), TFieldType::ftLargeint, 0, false);
    ds.addFieldDef(QStringLiteral("QName"), TFieldType::ftString, 20, false);
    ds.open();
    ds.appendRecord({QVariant(number), QVariant(QStringLiteral("Q1"))});
    ds.mergeChangeLog();
    return SaveDataSetToPacket(ds);
}

class TeamServer : public TBackendTest
{};

} // namespace

// Two processes serve one database: started together on a fresh database, they
// share sessions, the edit flag, files and the login throttle.
TEST_P(TeamServer, TwoProcessesShareEverything)
{
    TServer a(GetParam());
    TServer b(GetParam());
    b.useDatabaseOf(a);
    const QStringList options{QStringLiteral("--login-rate"), QStringLiteral("2"),
                              QStringLiteral("--seed-demo"), QStringLiteral("--demo-password"),
                              QStringLiteral("demo-pass")};
    bool startedA = false, startedB = false;
    std::thread ta([&] { startedA = a.start(options); });
    std::thread tb([&] { startedB = b.start(options); });
    ta.join();
    tb.join();
    ASSERT_TRUE(startedA) << a.lastOutput().toStdString();
    ASSERT_TRUE(startedB) << b.lastOutput().toStdString();

    const QByteArray owner = a.signUp("TEAM", "team-pass", "owner@team.example");
    ASSERT_FALSE(owner.isEmpty());
    // A token made by A is good on B.
    TMVDataSet projects;
    EXPECT_TRUE(LoadPacket(projects, b.dataSet("dbfProjectList", "TEAM", owner).body));
    const QString pid = b.newProject(owner, "TEAM", "Shared");
    ASSERT_GT(pid.toInt(), 0);
    const QByteArray colleague = b.logIn("TEAM", "owner@team.example", "team-pass");
    ASSERT_FALSE(colleague.isEmpty());

    // The edit flag is one flag across processes.
    TMVDataSet qdef;
    ASSERT_TRUE(LoadPacket(qdef, a.dataSet("dbfQDef", pid + ";True", owner).body));
    EXPECT_EQ(b.dataSet("dbfQDef", pid + ";True", colleague).text(),
              "This project is being edited by other person");
    EXPECT_EQ(b.function("dbfCloseProject", pid, owner).text(), "True");
    ASSERT_TRUE(LoadPacket(qdef, b.dataSet("dbfQDef", pid + ";True", colleague).body));

    // A file uploaded through A downloads from B; a replacement replaces it everywhere.
    const QString name = pid + "_logo.png";
    ASSERT_EQ(a.upload("UploadImage", QString(), pid, name, "first logo", owner).text(), name);
    const QString download = "DownloadFile?pid=" + pid + "&file=" + name;
    EXPECT_EQ(b.request("GET", "/mv/mv05f//e/" + download, {}, {}, owner).body, "first logo");
    ASSERT_EQ(b.upload("UploadImage", QString(), pid, name, "second", colleague).text(), name);
    EXPECT_EQ(a.request("GET", "/mv/mv05f//e/" + download, {}, {}, owner).body, "second");

    // Failed logins counted on A hold on B.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(a.post("GetFunction", LogInBody("TEAM", "owner@team.example", "wrong")).text(),
                  "False");
    EXPECT_EQ(b.post("GetFunction", LogInBody("TEAM", "owner@team.example", "team-pass")).text(),
              "False");

    // Seeding ran once: one demo company with its projects, not two.
    const QByteArray demo = b.logIn("DEMO", "demo@example.invalid", "demo-pass");
    ASSERT_FALSE(demo.isEmpty());
    TMVDataSet demoProjects;
    ASSERT_TRUE(LoadPacket(demoProjects, a.dataSet("dbfProjectList", "DEMO", demo).body));
    QSet<QString> descs;
    for (const QString &row : RowTexts(demoProjects, {"Project_desc"})) {
        EXPECT_FALSE(descs.contains(row)) << "seeded twice: " << row.toStdString();
        descs.insert(row);
    }
    EXPECT_FALSE(descs.isEmpty());
}

// A burst of concurrent guesses is counted before any password is checked: once
// the limit is reached no guess gets through, the right one included.
TEST_P(TeamServer, ThrottledBurstLetsNoRightPasswordThrough)
{
    TServer server(GetParam());
    ASSERT_TRUE(server.start({QStringLiteral("--login-rate"), QStringLiteral("1")}))
        << server.lastOutput().toStdString();
    ASSERT_FALSE(server.signUp("BURST", "right-pass", "a@burst.example").isEmpty());

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "fresh limit" : "limit already reached");
        std::atomic<int> granted{0};
        std::vector<std::thread> threads;
        for (int i = 0; i < 20; ++i)
            threads.emplace_back([&, i] {
                const QString pw =
                    i % 5 == 4 ? QStringLiteral("right-pass") : QStringLiteral("guess-%1").arg(i);
                if (server.post("GetFunction", LogInBody("BURST", "a@burst.example", pw)).text()
                    == "True")
                    ++granted;
            });
        for (std::thread &t : threads)
            t.join();
        // Once a wrong guess is counted, no attempt is checked for the rest of the minute.
        if (round == 0)
            EXPECT_LE(granted.load(), 4);
        else
            EXPECT_EQ(granted.load(), 0);
    }
}

// Look-ups of a company that exists are never throttled; unknown companies are,
// and then answer the empty text rather than a count.
TEST_P(TeamServer, CompanyLookUpThrottlesGuessesNotColleagues)
{
    TServer server(GetParam());
    ASSERT_TRUE(server.start({QStringLiteral("--login-rate"), QStringLiteral("2")}))
        << server.lastOutput().toStdString();
    ASSERT_FALSE(server.signUp("DEMOCO", "pw-demo", "a@democo.example").isEmpty());
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(server.function("dbfUserCount", "democo", {}).text(), "1") << i;
    QStringList unknown;
    for (int i = 0; i < 4; ++i)
        unknown << server.function("dbfUserCount", QStringLiteral("NOPE%1").arg(i), {}).text();
    EXPECT_EQ(unknown, QStringList({"0", "0", "", ""}));
    EXPECT_EQ(server.function("dbfUserCount", "DEMOCO", {}).text(), "1");
}

// Connections that send a header and a little of the body hold no more than
// their address's share, and only for the short read wait: other callers are answered at once.
TEST_P(TeamServer, IdleConnectionsStarveNobody)
{
    TServer server(GetParam());
    ASSERT_TRUE(server.start({QStringLiteral("--max-per-address"), QStringLiteral("8"),
                              QStringLiteral("--read-timeout"), QStringLiteral("10")}))
        << server.lastOutput().toStdString();
    std::vector<int> sockets;
    const QByteArray head = "POST /mv/mv05f//e/GetFunction HTTP/1.0\r\nContent-Type: "
                            "application/x-www-form-urlencoded\r\nContent-Length: 100\r\n\r\nab";
    for (int i = 0; i < 40; ++i) {
        const int fd = ConnectFrom("127.0.0.2", server.port());
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::send(fd, head.constData(), size_t(head.size()), MSG_NOSIGNAL),
                  ssize_t(head.size()));
        sockets.push_back(fd);
    }
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(server.function("dbfUserCount", "NOBODY", {}).text(), "0");
    // Well within the read wait that the idle connections would otherwise cost.
    EXPECT_LT(timer.elapsed(), 6000);

    // Beyond its share, an address is told so at once; the connections within it
    // are answered when the read wait ends. None hangs.
    int refused = 0, dropped = 0;
    for (int fd : sockets) {
        timeval tv{20, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        char buf[256];
        const ssize_t n = ::recv(fd, buf, sizeof buf - 1, 0);
        const QByteArray answer = n > 0 ? QByteArray(buf, int(n)) : QByteArray();
        if (answer.contains(" 503 "))
            ++refused;
        else if (answer.contains(" 400 "))
            ++dropped;
    }
    EXPECT_EQ(refused + dropped, 40);
    EXPECT_GE(refused, 20);
    for (int fd : sockets)
        ::close(fd);
}

// Many short requests arriving at once queue for the accept loop instead of being
// dropped (a dropped connection is retried by the client's system only a second
// later): the listening socket's queue is long. ss reports it as Send-Q.
TEST_P(TeamServer, ListeningQueueTakesBursts)
{
    TServer server(GetParam());
    ASSERT_TRUE(server.start()) << server.lastOutput().toStdString();
    QProcess ss;
    ss.start(QStringLiteral("ss"),
             {QStringLiteral("-Hltn"), QStringLiteral("sport = :%1").arg(server.port())});
    if (!ss.waitForFinished(10000) || ss.exitCode() != 0)
        GTEST_SKIP() << "ss cannot be run here";
    const QList<QByteArray> fields = ss.readAllStandardOutput().simplified().split(' ');
    ASSERT_GE(fields.size(), 3) << "no listening socket reported";
    EXPECT_GE(fields.at(2).toInt(), 128) << "the listening queue holds " << fields.at(2).data();
}

// A packet of rows without the columns its table needs is refused before any
// row is built: the server's memory stays near the body's own size.
TEST_P(TeamServer, UploadMemoryStaysNearItsBody)
{
    TServer server(GetParam());
    ASSERT_TRUE(server.start()) << server.lastOutput().toStdString();
    const QByteArray token = server.signUp("MEMO", "memo-pass", "a@memo.example");
    const QString pid = server.newProject(token, "MEMO", "Memory");
    TMVDataSet ds;
    ASSERT_TRUE(LoadPacket(ds, server.dataSet("dbfQDef", pid + ";True", token).body));

    QByteArray packet = QByteArrayLiteral("BinBufDataSet") + char(20);
    packet.append(2, '\0'); // no fields
    packet.append(4, '\0'); // auto-increment value
    const qsizetype rows = 30 * 1024 * 1024;
    packet.reserve(packet.size() + rows * 2);
    for (qsizetype i = 0; i < rows; ++i)
        packet.append("\xFE\x00", 2);
    const qint64 before = server.peakResidentKib();
    EXPECT_EQ(server.upload("SetDataSet", "pid=" + pid, "qdef", "qdef.bin", packet, token).text(),
              "Invalid data");
    const qint64 after = server.peakResidentKib();
    if (before > 0) {
        EXPECT_LT(after - before, 400 * 1024)
            << "peak grew from " << before << " KiB to " << after << " KiB";
    }
    // The server still answers, its session still holding the flag.
    EXPECT_TRUE(LoadPacket(ds, server.dataSet("dbfQDef", pid + ";True", token).body));
}

INSTANTIATE_TEST_SUITE_P(Storage, TeamServer, BothBackends(), BackendName);

// A PostgreSQL restart in the middle of a run costs no request: a dropped
// connection is replaced and the request runs once more.
TEST(TeamServerPg, RestartCostsNoRequest)
{
    TPgCluster *cluster = TPgCluster::instance();
    if (!cluster)
        GTEST_SKIP() << "PostgreSQL server binaries are not installed";
    TServer server(TServer::bPostgres);
    ASSERT_TRUE(server.start()) << server.lastOutput().toStdString();
    const QByteArray token = server.signUp("RESTART", "restart-pass", "a@restart.example");
    const QString pid = server.newProject(token, "RESTART", "Restart");
    ASSERT_GT(pid.toInt(), 0);

    std::atomic<bool> stop{false};
    std::atomic<int> failures{0}, done{0};
    std::vector<std::thread> clients;
    for (int c = 0; c < 4; ++c)
        clients.emplace_back([&, c] {
            for (int i = 0; !stop; ++i) {
                const TReply r =
                    server.record("SetRecord", "TEXTS",
                                  QStringLiteral("Project_id=%1,QNumber=%2,Lang=EN,QText=x")
                                      .arg(pid)
                                      .arg(c * 100000 + i),
                                  token);
                if (r.text() != "TEXTS")
                    ++failures;
                ++done;
            }
        });
    while (done < 40)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const bool restarted = cluster->restart();
    const int at = done;
    while (done < at + 40)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    stop = true;
    for (std::thread &t : clients)
        t.join();
    if (!restarted)
        GTEST_SKIP() << "the shared test cluster cannot be restarted from here";
    EXPECT_EQ(failures.load(), 0) << server.lastOutput().toStdString();
}

// ------------------------------------------------------------------ on the shared servers

namespace fieldworktest {

class TeamFieldwork : public FieldworkTest
{};

// Two sessions assigning key codes for one solicitor at once leave each
// respondent exactly one code and no stale reservation.
TEST_P(TeamFieldwork, ConcurrentKeyCodeAssignmentGivesOneCodeEach)
{
    QString company;
    const QByteArray token = newCompany(QStringLiteral("KCRACE"), &company);
    const QByteArray second = server().logIn(company, company.toLower() + "@example.invalid",
                                             QStringLiteral("pw-") + company);
    const QString pid = newProject(token, company);
    const QString sid = newSolicitor(token, pid);
    QByteArray csv = "OID\r\n";
    for (int i = 0; i < 300; ++i)
        csv += QByteArray::number(i) + "\r\n";
    ASSERT_EQ(upload("sid=" + sid, QStringLiteral("SampleList"), pid + ".csv", csv, token), "TRUE");
    std::vector<std::thread> threads;
    std::atomic<int> answersTrue{0};
    for (const QByteArray &t : {token, second.isEmpty() ? token : second, token})
        threads.emplace_back([&, t] {
            if (server().function("dbfAssignRandomKCs", pid + ';' + sid + ";0", t).text() == "True")
                ++answersTrue;
        });
    for (std::thread &t : threads)
        t.join();
    EXPECT_EQ(answersTrue.load(), 3);
    const QStringList list =
        rows(QStringLiteral("dbfSampleList"), pid + ';' + sid, token, {"RID", "KeyCode"});
    ASSERT_EQ(list.size(), 300);
    QSet<QString> codes;
    for (const QString &line : list)
        codes.insert(line.section(u'|', 1));
    EXPECT_EQ(codes.size(), 300);
    EXPECT_FALSE(codes.contains(QString()));
    // No code was made twice for one respondent and left behind, reserved for good.
    EXPECT_EQ(
        server().dbNumber("select count(*) from keycodes where owner_kind = 2 and sid = " + sid),
        300);
}

// Concurrent recode batches of one question get distinct order numbers.
TEST_P(TeamFieldwork, ConcurrentRecodesKeepDistinctOrder)
{
    const QByteArray token = demoToken();
    const QString pid = demoPid();
    std::vector<std::thread> threads;
    std::atomic<int> ok{0};
    for (int c = 0; c < 4; ++c)
        threads.emplace_back([&, c] {
            QString clist;
            for (int i = 0; i < 10; ++i) {
                const int code = 1900000000 + c * 100 + i;
                clist += QStringLiteral("%1:0:%1:1;").arg(code);
            }
            if (fnBody(("FunctionName=dbfUpdateRecodes&pid=" + pid + "&cfid=987&clist=" + clist)
                           .toUtf8(),
                       token)
                == "True")
                ++ok;
        });
    for (std::thread &t : threads)
        t.join();
    EXPECT_EQ(ok.load(), 4);
    const QString where = " from recodes where qno = 987 and pid = " + pid;
    EXPECT_EQ(server().dbNumber("select count(*)" + where), 40);
    EXPECT_EQ(server().dbNumber("select count(distinct seq)" + where), 40);
}

// A Solicitors post with a key code this session did not reserve is refused,
// not stored without its code; the key-code rule of the survey method holds on every post.
TEST_P(TeamFieldwork, SolicitorPostRefusesCodesItCannotStore)
{
    QString company;
    const QByteArray token = newCompany(QStringLiteral("KCREF"), &company);
    const QString pid = newProject(token, company);
    const QString sid = newSolicitor(token, pid);
    struct Row
    {
        const char *name;
        QString line;
        QString answer;
    };
    const QString head = "Project_id=" + pid + ",Solicitor_id=";
    const std::vector<Row> cases = {
        {"new row, code not reserved", head + "-1,KeyCode=MYCODE123,Survey_method=11", ""},
        {"new row, method needs a code", head + "-1,KeyCode=,Survey_method=11", ""},
        {"new row, method takes no code", head + "-1,KeyCode=,Survey_method=2", "new"},
        {"stored row, code not reserved", head + sid + ",KeyCode=MYCODE123,Survey_method=11", ""},
        {"stored row, method needs a code", head + sid + ",KeyCode=,Survey_method=4", ""},
        {"stored row, unchanged", head + sid + ",KeyCode=,Survey_method=1", sid},
    };
    for (const Row &row : cases) {
        SCOPED_TRACE(row.name);
        const QString answer =
            post(QStringLiteral("Solicitors"), row.line, token, QStringLiteral("Solicitor_id"));
        if (row.answer == "new")
            EXPECT_GT(answer.toInt(), sid.toInt());
        else
            EXPECT_EQ(answer, row.answer);
    }
    // A reserved code is taken with a method that needs one.
    const QString code = fn(QStringLiteral("dbfKeyCode"), pid + ';' + sid + ";0;OURCODE1;8", token);
    ASSERT_EQ(code, "OURCODE1");
    EXPECT_EQ(post(QStringLiteral("Solicitors"), head + sid + ",KeyCode=OURCODE1,Survey_method=11",
                   token, QStringLiteral("Solicitor_id")),
              sid);
    EXPECT_TRUE(rows(QStringLiteral("dbfSolicitors"), pid, token, {"Solicitor_id", "KeyCode"})
                    .contains(sid + "|OURCODE1"));
}

// Uploaded 64-bit integers are stored whole; a copied questionnaire keeps its texts.
TEST_P(TeamFieldwork, LargeIntegersAndCopiedTexts)
{
    QString company;
    const QByteArray token = newCompany(QStringLiteral("WHOLE"), &company);
    const QString from = newProject(token, company);
    const QString to = newProject(token, company);
    TMVDataSet ds;
    ASSERT_TRUE(LoadPacket(ds, server().dataSet("dbfQDef", from + ";True", token).body));
    ASSERT_EQ(upload("pid=" + from, QStringLiteral("qdef"), "qdef.bin",
                     largeNumberPacket(4294967297ll), token),
              "TRUE");
    EXPECT_EQ(server().dbNumber("select number from qdef where pid = " + from), 4294967297ll);

    EXPECT_EQ(post(QStringLiteral("TEXTS"),
                   "Project_id=" + from + ",QNumber=1,Lang=KO,\"QText=Hangul text\"", token,
                   QString()),
              "TEXTS");
    ASSERT_TRUE(LoadPacket(ds, server().dataSet("dbfQDef", to + ";True", token).body));
    EXPECT_EQ(fn(QStringLiteral("dbfCopyQnnr"), from + ';' + to, token), "True");
    EXPECT_EQ(
        rows(QStringLiteral("dbfTexts"), to, token, {"Project_id", "QNumber", "Lang", "QText"}),
        QStringList({to + "|1|KO|Hangul text"}));
}

INSTANTIATE_TEST_SUITE_P(Storage, TeamFieldwork, BothBackends(), BackendName);

} // namespace fieldworktest
