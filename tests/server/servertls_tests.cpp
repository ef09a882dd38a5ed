// HTTPS: with a certificate and key the server speaks TLS only, under the same limits on
// slow clients as plain HTTP.
#include "servertestsupport.h"

#include "testsupport.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <httplib.h>
#include <openssl/ssl.h>

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

using namespace servertest;

namespace {

// A self-signed certificate and its key in `dir`; false when openssl cannot make them.
bool makeCertificate(const QTemporaryDir &dir, QString *cert, QString *key)
{
    *cert = dir.filePath("cert.pem");
    *key = dir.filePath("key.pem");
    QProcess openssl;
    openssl.start("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", *key,
                              "-out", *cert, "-days", "1", "-subj", "/CN=127.0.0.1"});
    return openssl.waitForStarted(5000) && openssl.waitForFinished(60000)
           && openssl.exitCode() == 0;
}

// A client that has made its TLS handshake and then sends its head a line at a time.
struct TTlsTrickle
{
    SSL_CTX *ctx = SSL_CTX_new(TLS_client_method());
    SSL *ssl = nullptr;
    ~TTlsTrickle()
    {
        if (ssl)
            SSL_free(ssl);
        SSL_CTX_free(ctx);
    }
    bool open(int fd)
    {
        ssl = SSL_new(ctx);
        SSL_set_fd(ssl, fd);
        return SSL_connect(ssl) == 1;
    }
    void send(const QByteArray &bytes) { SSL_write(ssl, bytes.constData(), int(bytes.size())); }
};

} // namespace

TEST(ServerTls, ServesHttpsWithTheGivenCertificate)
{
    QTemporaryDir dir;
    QString cert, key;
    if (!makeCertificate(dir, &cert, &key))
        GTEST_SKIP() << "openssl cannot make a certificate";

    QProcess server;
    server.start(MV_SURVEYSERVER_BIN, {"--listen", "127.0.0.1:0", "--db", dir.filePath("s.db"),
                                       "--tls-cert", cert, "--tls-key", key});
    QByteArray out;
    int port = 0;
    for (int i = 0; i < 100 && !port; ++i) {
        server.waitForReadyRead(100);
        out += server.readAllStandardOutput();
        port = testsupport::listeningPort(out);
    }
    ASSERT_GT(port, 0) << out.toStdString() << server.readAllStandardError().toStdString();

    httplib::SSLClient tls("127.0.0.1", port);
    tls.enable_server_certificate_verification(false);
    const std::string body = "FunctionName=dbfUserCount&Params=NOBODY";
    auto r = tls.Post("/mv/mv05f//e/GetFunction", body, "application/x-www-form-urlencoded");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->body, "0");
    // Plain HTTP gets no answer.
    httplib::Client plain("127.0.0.1", port);
    plain.set_read_timeout(5, 0);
    auto p = plain.Post("/mv/mv05f//e/GetFunction", body, "application/x-www-form-urlencoded");
    EXPECT_TRUE(!p || p->body != "0");

    server.terminate();
    server.waitForFinished(10000);

    // A missing key refuses to start.
    QProcess bad;
    bad.start(MV_SURVEYSERVER_BIN, {"--listen", "127.0.0.1:0", "--db", dir.filePath("s.db"),
                                    "--tls-cert", cert, "--tls-key", dir.filePath("none.pem")});
    ASSERT_TRUE(bad.waitForFinished(20000));
    EXPECT_NE(bad.exitCode(), 0);
}

// Connections from one address that trickle in their handshake, or their head after it, take
// no more than that address's share of the workers, and each is dropped when its head is
// overdue; another client is served meanwhile.
TEST(ServerTls, SlowHandshakesAndHeadsFromOneAddressStarveNobody)
{
    QTemporaryDir dir;
    QString cert, key;
    if (!makeCertificate(dir, &cert, &key))
        GTEST_SKIP() << "openssl cannot make a certificate";
    TServer server;
    ASSERT_TRUE(server.start({"--tls-cert", cert, "--tls-key", key, "--workers", "12",
                              "--max-per-address", "4", "--read-timeout", "4"}))
        << server.lastOutput().toStdString();
    struct Row
    {
        const char *name;
        bool handshake; // the handshake itself trickles (else the head after it)
    };
    for (const Row &row : {Row{"handshake", true}, Row{"head", false}}) {
        SCOPED_TRACE(row.name);
        std::vector<int> slow;
        std::vector<std::unique_ptr<TTlsTrickle>> sessions;
        // Beyond the address's share the server ends a connection at once, so only the
        // first few complete a handshake; the rest are refused without one.
        for (int i = 0; i < 40; ++i) {
            const int fd = ConnectFrom("127.0.0.2", server.port());
            ASSERT_GE(fd, 0);
            if (row.handshake) {
                // A handshake record announcing 512 bytes, which come a byte at a time.
                ::send(fd, "\x16\x03\x01\x02\x00", 5, MSG_NOSIGNAL);
            } else if (i < 4) {
                auto tls = std::make_unique<TTlsTrickle>();
                ASSERT_TRUE(tls->open(fd));
                tls->send("POST /mv/mv05f//e/GetFunction HTTP/1.1\r\n");
                sessions.push_back(std::move(tls));
            }
            slow.push_back(fd);
        }
        std::atomic<bool> stop{false};
        std::thread sender([&] {
            while (!stop) {
                if (row.handshake)
                    for (int fd : slow)
                        ::send(fd, "\x01", 1, MSG_NOSIGNAL);
                for (auto &tls : sessions)
                    tls->send("X-Slow: 1\r\n");
                std::this_thread::sleep_for(std::chrono::milliseconds(500));
            }
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        QElapsedTimer timer;
        timer.start();
        httplib::SSLClient tls("127.0.0.1", server.port());
        tls.enable_server_certificate_verification(false);
        auto r = tls.Post("/mv/mv05f//e/GetFunction", "FunctionName=dbfUserCount&Params=NOBODY",
                          "application/x-www-form-urlencoded");
        ASSERT_TRUE(r);
        EXPECT_EQ(r->body, "0");
        EXPECT_LT(timer.elapsed(), 3000);

        int ended = 0;
        for (int fd : slow)
            ended += ClosedWithin(fd, std::max<int>(0, 9000 - int(timer.elapsed()))) ? 1 : 0;
        EXPECT_EQ(ended, 40);
        stop = true;
        sender.join();
        sessions.clear();
        for (int fd : slow)
            ::close(fd);
    }
}
