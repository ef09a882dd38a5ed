// HTTPS: with a certificate and key the server speaks TLS only.
#include "servertestsupport.h"

#include "testsupport.h"

#include <QProcess>
#include <QTemporaryDir>

#include <httplib.h>

#include <gtest/gtest.h>

using namespace servertest;

TEST(ServerTls, ServesHttpsWithTheGivenCertificate)
{
    QTemporaryDir dir;
    const QString cert = dir.filePath("cert.pem");
    const QString key = dir.filePath("key.pem");
    QProcess openssl;
    openssl.start("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key,
                              "-out", cert, "-days", "1", "-subj", "/CN=127.0.0.1"});
    if (!openssl.waitForStarted(5000))
        GTEST_SKIP() << "openssl is not installed";
    ASSERT_TRUE(openssl.waitForFinished(60000));
    ASSERT_EQ(openssl.exitCode(), 0);

    QProcess server;
    server.start(MV_SURVEYSERVER_BIN, {"--listen", "127.0.0.1:0", "--db", dir.filePath("s.db"),
                                       "--tls-cert", cert, "--tls-key", key});
    QByteArray out;
    for (int i = 0; i < 100 && !out.contains('\n'); ++i) {
        server.waitForReadyRead(100);
        out += server.readAllStandardOutput();
    }
    const int port = out.mid(out.lastIndexOf(':') + 1).trimmed().toInt();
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
