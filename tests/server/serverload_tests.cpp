// Many designers at once: concurrent clients with mixed requests lose no write and meet no
// error.
#include "servertestsupport.h"

#include <QElapsedTimer>

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

using namespace servertest;

// Parameterised over the storage back ends; the fixture adds nothing to TBackendTest.
class ServerLoad : public TBackendTest
{};

TEST_P(ServerLoad, ConcurrentClientsLoseNothing)
{
    // One server is shared by every client thread below, and the owner and project exist before
    // any thread starts, so all sixteen clients log in as the same user.
    TServer server(GetParam());
    ASSERT_TRUE(server.start()) << server.lastOutput().toStdString();
    const QString pw = QStringLiteral("load-test");
    const QByteArray owner = server.signUp("LOAD", pw, "owner@load.example");
    ASSERT_FALSE(owner.isEmpty());
    const QString pid = server.newProject(owner, "LOAD", "Load");
    ASSERT_GT(pid.toInt(), 0);

    constexpr int kClients = 16;
    constexpr int kRequests = 500;
    // Every thread updates these counters, so they are atomic. The lambda takes them by reference
    // and takes c by value, because c changes as the loop goes on.
    std::atomic<int> errors{0};
    std::atomic<int> writes{0};
    QElapsedTimer timer;
    timer.start();
    std::vector<std::thread> threads;
    for (int c = 0; c < kClients; ++c) {
        threads.emplace_back([&, c] {
            // Logging in all at once, some are told the server is busy checking passwords
            // and try again a moment later, as the designer's user would.
            QByteArray token;
            // A client tries at most 100 times, 100 ms apart, which is about ten seconds. Then it
            // counts one error and stops.
            for (int attempt = 0; attempt < 100 && token.isEmpty(); ++attempt) {
                token = server.logIn("LOAD", "owner@load.example", pw);
                if (token.isEmpty())
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            if (token.isEmpty()) {
                ++errors;
                return;
            }
            for (int i = 0; i < kRequests; ++i) {
                // Requests cycle through write, write, list and edit flag, so 250 of each client's
                // 500 requests are writes.
                switch (i % 4) {
                case 0:
                case 1: {
                    // Each client writes its own rows; every one must be stored.
                    const int q = c * 10000 + i;
                    // q is unique across clients because i stays below 10000: client 3 at request
                    // 41 writes QNumber 30041.
                    const TReply r = server.record(
                        "SetRecord", "TEXTS",
                        QStringLiteral("Project_id=%1,QNumber=%2,Lang=EN,\"QText=Text %2\"")
                            .arg(pid)
                            .arg(q),
                        token);
                    // A stored record is answered with its table name; any other reply counts as
                    // an error.
                    if (r.text() != QLatin1String("TEXTS"))
                        ++errors;
                    else
                        ++writes;
                    break;
                }
                case 2: {
                    TMVDataSet ds;
                    if (!LoadPacket(ds, server.dataSet("dbfProjectList", "LOAD", token).body))
                        ++errors;
                    break;
                }
                default: {
                    // Racing for the edit flag: whoever holds it releases it again.
                    const TReply r = server.dataSet("dbfQDef", pid + ";True", token);
                    TMVDataSet ds;
                    if (LoadPacket(ds, r.body)) {
                        if (server.function("dbfCloseProject", pid, token).text() != "True")
                            ++errors;
                    } else if (r.text() != "This project is being edited by other person") {
                        ++errors;
                    }
                }
                }
            }
        });
    }
    for (std::thread &t : threads)
        t.join();
    EXPECT_EQ(errors.load(), 0);
    EXPECT_LT(timer.elapsed(), 240000);
    TMVDataSet texts;
    // The rows are read after every thread has joined, using the owner's token.
    ASSERT_TRUE(LoadPacket(texts, server.dataSet("dbfTexts", pid, owner).body));
    EXPECT_EQ(texts.recordCount(), writes.load());
    // 16 clients times 250 writes gives 4000 rows, so no write was lost or stored twice.
    EXPECT_EQ(writes.load(), kClients * kRequests / 2);
}

// Runs the test once for each back end from BothBackends, named by BackendName.
INSTANTIATE_TEST_SUITE_P(Storage, ServerLoad, BothBackends(), BackendName);
