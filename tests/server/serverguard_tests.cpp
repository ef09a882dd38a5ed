// Clients that stall, flood or guess: slow bodies and slow heads hold neither upload slots
// nor workers for long, guessers never make others wait, users are not locked out by guesses
// from elsewhere, and many downloads of one file hold it once.
#include "mvpacket.h"
#include "mvwiretables.h"
#include "servertestsupport.h"

#include <QElapsedTimer>

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

using namespace servertest;

namespace {

class GuardedServer : public TBackendTest
{};

bool sendAll(int fd, const QByteArray &bytes)
{
    return ::send(fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL)
           == ssize_t(bytes.size());
}

// Everything the server sends until it closes the connection or `seconds` pass.
QByteArray readAnswer(int fd, int seconds)
{
    timeval tv{seconds, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    QByteArray in;
    char buf[4096];
    for (;;) {
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0)
            break;
        in.append(buf, qsizetype(n));
    }
    return in;
}

// One POST from a loopback address with extra header lines; the answer's body.
QByteArray postFrom(const char *from, int port, const QByteArray &op, const QByteArray &body,
                    const QByteArray &headers = {})
{
    const int fd = ConnectFrom(from, port);
    if (fd < 0)
        return "no connection";
    sendAll(fd, "POST /mv/mv05f//e/" + op
                    + " HTTP/1.0\r\nContent-Type: application/x-www-form-urlencoded\r\n" + headers
                    + "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
    const QByteArray answer = readAnswer(fd, 60);
    ::close(fd);
    const qsizetype end = answer.indexOf("\r\n\r\n");
    return end < 0 ? QByteArray("no answer") : answer.mid(end + 4);
}

// A questionnaire packet of about `bytes` bytes.
QByteArray qdefPacket(qint64 bytes)
{
    TMVDataSet ds;
    const auto &Q = wire::Questions;
    wire::DefineColumns(ds, {Q.Number, Q.QName, Q.Text});
    ds.open();
    const QString text(160, QLatin1Char('t'));
    for (qint64 i = 0; i < std::max<qint64>(1, bytes / 190); ++i)
        ds.appendRecord({int(i + 1), QStringLiteral("Q%1").arg(i), text});
    ds.mergeChangeLog();
    return SaveDataSetToPacket(ds);
}

const QByteArray kBusy = "The server is busy. Please try again later.";

// A company signed up for the test, with a project of its own.
struct TCompany
{
    QByteArray token;
    QString pid;
};
TCompany newCompany(TServer &server, const QString &name)
{
    const QString lower = name.toLower();
    TCompany c;
    c.token = server.signUp(name, lower + "-pass", "a@" + lower + ".example");
    c.pid = server.newProject(c.token, name, name);
    return c;
}

// The head of a large questionnaire upload with its session, and the first bytes of its body.
QByteArray uploadHead(const TCompany &c, qint64 length, const QByteArray &start)
{
    return "POST /mv/mv05f//e/SetDataSet?pid=" + c.pid.toUtf8()
           + " HTTP/1.1\r\nContent-Type: multipart/form-data; boundary=" + kBoundary
           + "\r\nAuthorization: Bearer " + c.token
           + "\r\nContent-Length: " + QByteArray::number(length) + "\r\n\r\n" + start;
}

} // namespace

// Callers without a session who announce a large body and send it a byte at a time take
// no upload slot; a caller with one whose body trickles is dropped after its first seconds.
TEST_P(GuardedServer, SlowBodiesHoldNoUploadSlot)
{
    TServer server(GetParam());
    ASSERT_TRUE(server.start()) << server.lastOutput().toStdString();
    const QByteArray token = server.signUp("SLOWB", "slow-pass", "a@slowb.example");
    const QString pid = server.newProject(token, "SLOWB", "Slow");
    TMVDataSet ds;
    ASSERT_TRUE(LoadPacket(ds, server.dataSet("dbfQDef", pid + ";True", token).body));

    const auto slowUpload = [&](const QByteArray &authorization) {
        const int fd = ConnectFrom("127.0.0.2", server.port());
        sendAll(fd, "POST /mv/mv05f//e/SetDataSet?pid=" + pid.toUtf8()
                        + " HTTP/1.1\r\nContent-Type: multipart/form-data; boundary=" + kBoundary
                        + "\r\n" + authorization + "Content-Length: 2097152\r\n\r\n--");
        return fd;
    };
    const int anonymous[] = {slowUpload({}), slowUpload({})};
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(server
                  .upload("SetDataSet", "pid=" + pid, "qdef", "qdef.bin",
                          qdefPacket(2 * 1024 * 1024), token)
                  .text()
                  .toUpper(),
              "TRUE");
    EXPECT_LT(timer.elapsed(), 15000);
    for (int fd : anonymous) {
        EXPECT_TRUE(readAnswer(fd, 5).contains(" 413 ")) << "refused before its body is read";
        ::close(fd);
    }

    // With a session: a byte a second is far below any upload's rate.
    const int trickle = slowUpload("Authorization: Bearer " + token + "\r\n");
    timer.restart();
    bool closed = false;
    while (!closed && timer.elapsed() < 20000) {
        if (!sendAll(trickle, "x"))
            break;
        closed = ClosedWithin(trickle, 1000);
    }
    EXPECT_LT(timer.elapsed(), 12000) << "a trickling body holds its slot";
    ::close(trickle);
}

// Connections from one address that send their heads a line at a time take no more than
// that address's share of the workers, and each is dropped when its head is overdue.
TEST_P(GuardedServer, SlowHeadsFromOneAddressStarveNobody)
{
    TServer server(GetParam());
    ASSERT_TRUE(server.start({QStringLiteral("--workers"), QStringLiteral("12"),
                              QStringLiteral("--max-per-address"), QStringLiteral("4"),
                              QStringLiteral("--read-timeout"), QStringLiteral("4")}))
        << server.lastOutput().toStdString();
    std::vector<int> slow;
    for (int i = 0; i < 40; ++i) {
        const int fd = ConnectFrom("127.0.0.2", server.port());
        ASSERT_GE(fd, 0);
        sendAll(fd, "POST /mv/mv05f//e/GetFunction HTTP/1.1\r\n");
        slow.push_back(fd);
    }
    std::atomic<bool> stop{false};
    std::thread sender([&] {
        while (!stop) {
            for (int fd : slow)
                ::send(fd, "X-Slow: 1\r\n", 11, MSG_NOSIGNAL);
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(server.function("dbfUserCount", "NOBODY", {}).text(), "0");
    EXPECT_LT(timer.elapsed(), 3000);

    // However diligently they keep sending, every one of them is ended.
    int ended = 0;
    for (int fd : slow)
        ended += ClosedWithin(fd, std::max<int>(0, 9000 - int(timer.elapsed()))) ? 1 : 0;
    EXPECT_EQ(ended, 40);
    stop = true;
    sender.join();
    for (int fd : slow)
        ::close(fd);
}

// A burst of guesses from many addresses finds the password checks busy: the guesses over
// their number are refused at once, and nobody else's request waits behind them.
TEST_P(GuardedServer, GuessersNeverMakeOthersWait)
{
    TServer server(GetParam());
    ASSERT_TRUE(server.start()) << server.lastOutput().toStdString();
    const QByteArray token = server.signUp("WAITS", "waits-pass", "a@waits.example");
    ASSERT_FALSE(token.isEmpty());

    constexpr int kGuessers = 120;
    std::atomic<int> busy{0}, other{0};
    std::atomic<qint64> slowest{0};
    std::vector<std::thread> threads;
    for (int g = 0; g < kGuessers; ++g)
        threads.emplace_back([&, g] {
            const QByteArray from = "127.0.1." + QByteArray::number(g + 1);
            QElapsedTimer t;
            t.start();
            const QByteArray answer =
                postFrom(from.constData(), server.port(), "GetFunction",
                         LogInBody(QStringLiteral("CO%1").arg(g), "x@y.z", "guess"));
            qint64 ms = t.elapsed();
            qint64 seen = slowest;
            while (ms > seen && !slowest.compare_exchange_weak(seen, ms)) {}
            if (answer == kBusy)
                ++busy;
            else if (answer != "False")
                ++other;
        });
    QElapsedTimer timer;
    timer.start();
    TMVDataSet ds;
    EXPECT_TRUE(LoadPacket(ds, server.dataSet("dbfProjectList", "WAITS", token).body));
    EXPECT_LT(timer.elapsed(), 2000);
    for (std::thread &t : threads)
        t.join();
    // Told at once rather than queued: no guess waits anywhere near what queueing for a
    // check behind 120 others took (each waited up to 8 s for a free check).
    EXPECT_GT(busy.load(), 0);
    EXPECT_EQ(other.load(), 0);
    EXPECT_LT(slowest.load(), 8000);
}

// Guesses from an address past its failure limit are refused from a look-up alone: however
// many keep coming, they hold none of the password checks that others' logins need.
TEST_P(GuardedServer, RefusedGuessesHoldNoPasswordCheck)
{
    TServer server(GetParam());
    ASSERT_TRUE(server.start({QStringLiteral("--login-rate"), QStringLiteral("1")}))
        << server.lastOutput().toStdString();
    ASSERT_FALSE(server.signUp("CHECKS", "right-pass", "a@checks.example").isEmpty());
    const auto guess = [&](int n) {
        return postFrom("127.0.4.1", server.port(), "GetFunction",
                        LogInBody(QStringLiteral("CO%1").arg(n), "x@y.z", "guess"));
    };
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(guess(i), "False");

    std::atomic<bool> stop{false};
    std::atomic<int> other{0};
    std::vector<std::thread> guessers;
    for (int g = 0; g < 24; ++g)
        guessers.emplace_back([&, g] {
            for (int n = 0; !stop; ++n)
                if (guess(g * 100000 + n) != "False")
                    ++other;
        });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // A user at addresses never used before has only the shared checks.
    int busy = 0;
    for (int i = 0; i < 8; ++i) {
        const QByteArray from = "127.0.4." + QByteArray::number(10 + i);
        const QByteArray answer = postFrom(from.constData(), server.port(), "GetFunction",
                                           LogInBody("CHECKS", "a@checks.example", "right-pass"));
        busy += answer == kBusy ? 1 : 0;
        EXPECT_TRUE(answer == "True" || answer == kBusy) << answer.toStdString();
    }
    stop = true;
    for (std::thread &t : guessers)
        t.join();
    EXPECT_EQ(busy, 0);
    EXPECT_EQ(other.load(), 0);
}

// Failures count per address and per account. Guesses at one account from many addresses
// lock it only for addresses it never logged in from; the user's own address lets the right
// password through.
TEST_P(GuardedServer, GuessersElsewhereDoNotLockOutTheUser)
{
    TServer server(GetParam());
    ASSERT_TRUE(server.start({QStringLiteral("--login-rate"), QStringLiteral("2")}))
        << server.lastOutput().toStdString();
    // Signed up from 127.0.0.1: the user's own address from then on.
    ASSERT_FALSE(server.signUp("LOCKO", "right-pass", "a@locko.example").isEmpty());
    for (int a = 1; a <= 25; ++a) {
        const QByteArray from = "127.0.2." + QByteArray::number(a);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(postFrom(from.constData(), server.port(), "GetFunction",
                               LogInBody("LOCKO", "a@locko.example", "wrong")),
                      "False");
    }
    struct Case
    {
        const char *from;
        QByteArray answer;
    };
    for (const Case &c : {Case{"127.0.0.1", "True"}, Case{"127.0.3.1", "False"}}) {
        SCOPED_TRACE(c.from);
        EXPECT_EQ(postFrom(c.from, server.port(), "GetFunction",
                           LogInBody("LOCKO", "a@locko.example", "right-pass")),
                  c.answer);
    }
    // Another company's user is not held back by guesses at this one.
    ASSERT_FALSE(server.signUp("OTHERCO", "other-pass", "b@other.example").isEmpty());
    EXPECT_EQ(postFrom("127.0.3.2", server.port(), "GetFunction",
                       LogInBody("OTHERCO", "b@other.example", "other-pass")),
              "True");
}

// Behind a load balancer every client has the balancer's address: only a balancer named as
// trusted has its X-Forwarded-For believed, and then each client counts on its own.
TEST_P(GuardedServer, ForwardedAddressesOnlyFromTrustedProxies)
{
    struct Case
    {
        const char *name;
        QStringList options;
        QByteArray rightAnswer; // for a client behind the same peer as the guesser
    };
    const Case cases[] = {
        {"trusted balancer",
         {QStringLiteral("--trusted-proxy"), QStringLiteral("127.0.0.4")},
         "True"},
        {"header from anyone else", {}, "False"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TServer server(GetParam());
        ASSERT_TRUE(server.start(QStringList{QStringLiteral("--login-rate"), QStringLiteral("1")}
                                 + c.options))
            << server.lastOutput().toStdString();
        ASSERT_FALSE(server.signUp("PROXY", "right-pass", "a@proxy.example").isEmpty());
        // A guesser behind the balancer (or pretending to be, with a new address each time).
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(postFrom("127.0.0.4", server.port(), "GetFunction",
                               LogInBody(QStringLiteral("CO%1").arg(i), "x@y.z", "guess"),
                               "X-Forwarded-For: 10.9.9."
                                   + QByteArray::number(c.options.isEmpty() ? i + 1 : 1) + "\r\n"),
                      "False");
        EXPECT_EQ(postFrom("127.0.0.4", server.port(), "GetFunction",
                           LogInBody("PROXY", "a@proxy.example", "right-pass"),
                           "X-Forwarded-For: 10.9.9.200\r\n"),
                  c.rightAnswer);
    }
    TServer server(GetParam());
    EXPECT_FALSE(server.start({QStringLiteral("--trusted-proxy"), QStringLiteral("balancer")}));
}

// One company keeps both upload slots busy with large bodies that arrive slowly (but not so
// slowly as to be dropped); another company's large save still starts at once, and the
// busy company's further uploads wait behind it.
TEST_P(GuardedServer, OneCompanyCannotHoldEveryUploadSlot)
{
    TServer server(GetParam());
    ASSERT_TRUE(server.start({QStringLiteral("--large-uploads"), QStringLiteral("2"),
                              QStringLiteral("--large-upload-wait"), QStringLiteral("8")}))
        << server.lastOutput().toStdString();
    const TCompany hog = newCompany(server, "HOGS");
    const TCompany other = newCompany(server, "OTHERS");
    TMVDataSet ds;
    ASSERT_TRUE(LoadPacket(ds, server.dataSet("dbfQDef", other.pid + ";True", other.token).body));

    // 32 KiB every half second: twice the minimum rate, a minute for the 4 MiB announced.
    std::atomic<bool> stop{false};
    std::vector<std::thread> hogs;
    for (int i = 0; i < 3; ++i)
        hogs.emplace_back([&] {
            const int fd = ConnectFrom("127.0.0.2", server.port(), 2);
            sendAll(fd, uploadHead(hog, 4 * 1024 * 1024,
                                   "--" + kBoundary
                                       + "\r\nContent-Disposition: form-data; name=\"qdef\"; "
                                         "filename=\"q.bin\"\r\n\r\n"));
            const QByteArray piece(32 * 1024, 'h');
            while (!stop) {
                sendAll(fd, piece);
                std::this_thread::sleep_for(std::chrono::milliseconds(500));
            }
            ::close(fd);
        });
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(server
                  .upload("SetDataSet", "pid=" + other.pid, "qdef", "qdef.bin",
                          qdefPacket(2 * 1024 * 1024), other.token)
                  .text()
                  .toUpper(),
              "TRUE");
    EXPECT_LT(timer.elapsed(), 5000) << "the other company waited for a slot";
    stop = true;
    for (std::thread &t : hogs)
        t.join();
}

// Two companies each hold an upload slot with a body that trickles in: while a third
// company's upload waits, the tricklers are dropped after their first second, not after
// the grace a lone slow body has.
TEST_P(GuardedServer, TricklingBodiesGiveWayToWaitingUploads)
{
    TServer server(GetParam());
    ASSERT_TRUE(server.start({QStringLiteral("--large-uploads"), QStringLiteral("2")}))
        << server.lastOutput().toStdString();
    const TCompany waiter = newCompany(server, "WAITER");
    TMVDataSet ds;
    ASSERT_TRUE(LoadPacket(ds, server.dataSet("dbfQDef", waiter.pid + ";True", waiter.token).body));
    const QByteArray packet = qdefPacket(2 * 1024 * 1024);
    const TCompany tricklers[] = {newCompany(server, "TRICKA"), newCompany(server, "TRICKB")};
    std::vector<int> trickling;
    for (const TCompany &c : tricklers) {
        const int fd = ConnectFrom("127.0.0.2", server.port());
        sendAll(fd, uploadHead(c, 2 * 1024 * 1024, "--"));
        trickling.push_back(fd);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(
        server.upload("SetDataSet", "pid=" + waiter.pid, "qdef", "qdef.bin", packet, waiter.token)
            .text()
            .toUpper(),
        "TRUE");
    EXPECT_LT(timer.elapsed(), 3000) << "the trickling bodies kept their slots";
    for (int fd : trickling)
        ::close(fd);
}

// A company whose large downloads are not read holds at most its share of the download
// slots: its next download is soon told the server is busy (the designer keeps its own
// copy then), while another company's download and every other request are answered.
TEST_P(GuardedServer, DownloadsTakeTurnsPerCompany)
{
    TServer server(GetParam());
    ASSERT_TRUE(server.start({QStringLiteral("--large-answers"), QStringLiteral("2"),
                              QStringLiteral("--large-answer-wait"), QStringLiteral("2")}))
        << server.lastOutput().toStdString();
    const TCompany hog = newCompany(server, "READERS");
    const TCompany other = newCompany(server, "OTHERS");
    const QByteArray big(24 * 1024 * 1024, 'b');
    const QByteArray own(2 * 1024 * 1024, 'o');
    ASSERT_EQ(server.upload("UploadImage", {}, hog.pid, "big.bin", big, hog.token).text(),
              "big.bin");
    ASSERT_EQ(server.upload("UploadImage", {}, other.pid, "own.bin", own, other.token).text(),
              "own.bin");
    const auto download = [&](const QString &p, const QString &file, const QByteArray &t) {
        return server.request("GET", "/mv/mv05f//e/DownloadFile?pid=" + p + "&file=" + file, {}, {},
                              t);
    };

    // Asked for, and never read: the server's write waits while the slot is held.
    const int stalled = ConnectFrom("127.0.0.2", server.port());
    const int small = 4096;
    ::setsockopt(stalled, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sendAll(stalled, "GET /mv/mv05f//e/DownloadFile?pid=" + hog.pid.toUtf8()
                         + "&file=big.bin HTTP/1.1\r\nAuthorization: Bearer " + hog.token
                         + "\r\n\r\n");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));

    QElapsedTimer timer;
    timer.start();
    const TReply again = download(hog.pid, "big.bin", hog.token);
    EXPECT_EQ(again.status, 503);
    EXPECT_TRUE(again.body == kBusy) << again.body.size() << " bytes";
    EXPECT_LT(timer.elapsed(), 6000);

    timer.restart();
    EXPECT_TRUE(download(other.pid, "own.bin", other.token).body == own);
    TMVDataSet ds;
    EXPECT_TRUE(LoadPacket(ds, server.dataSet("dbfQDef", other.pid + ";True", other.token).body));
    EXPECT_LT(timer.elapsed(), 3000) << "another company waited behind the downloads";

    ::close(stalled);
    EXPECT_TRUE(download(hog.pid, "big.bin", hog.token).body == big)
        << "the slot was not given back";
}

// Many downloads of one large file at once hold its bytes once, not once each; they take
// turns for the download slots without being refused.
TEST_P(GuardedServer, ManyDownloadsOfOneFileShareIt)
{
    TServer server(GetParam());
    ASSERT_TRUE(server.start({QStringLiteral("--large-answer-wait"), QStringLiteral("60")}))
        << server.lastOutput().toStdString();
    const QByteArray token = server.signUp("DOWNS", "downs-pass", "a@downs.example");
    const QString pid = server.newProject(token, "DOWNS", "Downloads");
    constexpr qsizetype kSize = 24 * 1024 * 1024;
    QByteArray file(kSize, 'f');
    for (qsizetype i = 0; i < kSize; i += 4096)
        file[i] = char(i / 4096);
    ASSERT_EQ(server.upload("UploadImage", {}, pid, "big.bin", file, token).text(), "big.bin");
    const qint64 before = server.peakResidentKib();

    std::atomic<int> whole{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 12; ++i)
        threads.emplace_back([&] {
            const TReply r = server.request(
                "GET", "/mv/mv05f//e/DownloadFile?pid=" + pid + "&file=big.bin", {}, {}, token);
            if (r.body == file)
                ++whole;
        });
    for (std::thread &t : threads)
        t.join();
    EXPECT_EQ(whole.load(), 12);
    const qint64 after = server.peakResidentKib();
    if (before > 0) {
        EXPECT_LT(after - before, 5 * kSize / 1024)
            << "peak grew from " << before << " KiB to " << after << " KiB";
    }
}

INSTANTIATE_TEST_SUITE_P(Storage, GuardedServer, BothBackends(), BackendName);
