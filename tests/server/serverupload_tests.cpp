// Large uploads on a shared server: a questionnaire upload is seen whole or not at all, lets
// other companies write while it is stored, leaves the old questionnaire when the server
// stops in the middle, and a sample file of tiny cells is refused before it fills memory.
#include "mvpacket.h"
#include "mvwiretables.h"
#include "servertestsupport.h"

#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <csignal>

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

using namespace servertest;

namespace {

// A questionnaire packet of `rows` rows whose names carry `tag`.
QByteArray questionnaire(int rows, const QString &tag)
{
    TMVDataSet ds;
    const auto &Q = wire::Questions;
    wire::DefineColumns(ds, {Q.Number, Q.Kind, Q.QName, Q.Text});
    ds.open();
    const QString text(120, QLatin1Char('t'));
    for (int i = 0; i < rows; ++i)
        ds.appendRecord({i + 1, 2, tag + QString::number(i), text});
    ds.mergeChangeLog();
    return SaveDataSetToPacket(ds);
}

// Waits up to `seconds` for a condition; answers whether it came true.
template<typename F>
bool waitFor(F &&condition, int seconds)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < seconds * 1000) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// The number of rows of a dbfQDef answer, or -1 when the answer is not a packet.
int questionnaireRows(TServer &server, const QString &pid, const QByteArray &token)
{
    TMVDataSet ds;
    if (!LoadPacket(ds, server.dataSet("dbfQDef", pid + ";False", token).body))
        return -1;
    return ds.recordCount();
}

class LargeUpload : public TBackendTest
{
protected:
    void SetUp() override
    {
        TBackendTest::SetUp();
        if (IsSkipped())
            return;
        ASSERT_TRUE(server.start()) << server.lastOutput().toStdString();
        token = server.signUp("BIGQ", "big-pass", "a@bigq.example");
        pid = server.newProject(token, "BIGQ", "Large");
        TMVDataSet ds;
        ASSERT_TRUE(LoadPacket(ds, server.dataSet("dbfQDef", pid + ";True", token).body));
        ASSERT_EQ(upload(questionnaire(kOldRows, "OLD")), "TRUE");
    }

    QString upload(const QByteArray &packet)
    {
        return server.upload("SetDataSet", "pid=" + pid, "qdef", "qdef.bin", packet, token)
            .text()
            .toUpper();
    }

    // True while the large upload's rows are being stored (written but not yet current).
    bool storing()
    {
        if (GetParam() == TServer::bSqlite)
            return server.dbNumber("select count(*) from qdef_rows where pid = " + pid
                                   + " and gen <> (select qdef_gen from projects where pid = " + pid
                                   + ")")
                   > 0;
        // One transaction on PostgreSQL, whose rows only it sees: a transaction that has
        // written (it has an id) is the upload, the only writer here.
        return server.dbNumber("select count(*) from pg_stat_activity where datname = "
                               "current_database() and backend_xid is not null")
               > 0;
    }

    static constexpr int kOldRows = 10;
    static constexpr int kNewRows = 120000;
    TServer server{GetParam()};
    QByteArray token;
    QString pid;
};

} // namespace

// Readers see the old questionnaire or the new one, never part of it, and another
// company's short write is answered while the upload is still being stored.
TEST_P(LargeUpload, IsSeenWholeAndLetsOthersWrite)
{
    const QByteArray other = server.signUp("SMALLQ", "small-pass", "a@smallq.example");
    const QString otherPid = server.newProject(other, "SMALLQ", "Small");
    const QByteArray packet = questionnaire(kNewRows, "NEW");

    std::atomic<bool> done{false};
    QString answer;
    std::thread uploader([&] {
        answer = upload(packet);
        done = true;
    });
    std::vector<int> seen;
    bool otherFirst = false;
    bool otherStored = false;
    if (waitFor([&] { return storing() || done; }, 60) && !done) {
        const TReply r = server.record(
            "SetRecord", "TEXTS", "Project_id=" + otherPid + ",QNumber=1,Lang=EN,QText=t", other);
        otherFirst = !done;
        otherStored = r.body == "TEXTS";
    }
    while (!done)
        seen.push_back(questionnaireRows(server, pid, token));
    uploader.join();

    EXPECT_EQ(answer, "TRUE");
    EXPECT_TRUE(otherStored);
    EXPECT_TRUE(otherFirst) << "the short write waited for the whole upload";
    for (int n : seen)
        EXPECT_TRUE(n == kOldRows || n == kNewRows) << "a reader saw " << n << " rows";
    EXPECT_EQ(questionnaireRows(server, pid, token), kNewRows);
    // The replaced rows are gone, and nothing is left registered.
    EXPECT_EQ(server.dbNumber("select count(*) from qdef_rows where pid = " + pid), kNewRows);
    EXPECT_EQ(server.dbNumber("select count(*) from questionnaire_stagings"), 0);
}

// A server stopped in the middle of storing an upload keeps the old questionnaire, and the
// half-stored rows are removed once the server starts again.
TEST_P(LargeUpload, StoppedMidwayKeepsTheOldQuestionnaire)
{
    const QByteArray packet = questionnaire(kNewRows, "NEW");
    std::thread uploader([&] { upload(packet); });
    const bool caught = waitFor([&] { return storing(); }, 60);
    ::kill(pid_t(server.processId()), SIGKILL);
    uploader.join();
    ASSERT_TRUE(caught) << "the upload was not seen being stored";

    // The registration of the half-stored upload is made to look long idle, as after a
    // restart some minutes later.
    server.dbNumber("update questionnaire_stagings set touched = 1");
    ASSERT_TRUE(server.restart()) << server.lastOutput().toStdString();
    EXPECT_EQ(questionnaireRows(server, pid, token), kOldRows);
    EXPECT_EQ(server.dbNumber("select count(*) from qdef_rows where pid = " + pid), kOldRows);
    EXPECT_EQ(server.dbNumber("select count(*) from questionnaire_stagings"), 0);
    // The project takes uploads as before.
    EXPECT_EQ(upload(questionnaire(3, "AGAIN")), "TRUE");
    EXPECT_EQ(questionnaireRows(server, pid, token), 3);
}

// A sample file past the parse limits is refused with the upload's refusal text before its
// cells fill memory, and the server goes on answering.
TEST_P(LargeUpload, SampleFileOfTinyCellsIsRefused)
{
    const QString sid = server
                            .record("SetRecord", "Solicitors",
                                    "Project_id=" + pid
                                        + ",Solicitor_id=-1,Solicitor_Desc=S,KeyCode=,"
                                          "Survey_method=1,Status=-99",
                                    token, "Solicitor_id")
                            .text();
    ASSERT_GT(sid.toInt(), 0);
    // Each case with the most the server's peak may grow by: a few times the body where the
    // cells' cost stops it, and what a million short rows cost where the row limit does.
    struct Row
    {
        const char *name;
        QByteArray csv;
        qint64 maxGrowthKib;
    };
    QByteArray cells = "OID" + QByteArray(499, ',') + "\r\n";
    while (cells.size() < 30 * 1024 * 1024)
        cells += QByteArray(499, ',') + "x\r\n";
    QByteArray rows = "OID\r\n";
    for (int i = 0; i <= 1000000; ++i)
        rows += "1\r\n";
    QByteArray wide = "OID";
    for (int i = 0; i < 600; ++i)
        wide += ",c";
    const std::vector<Row> cases = {
        {"30 MiB of empty cells", cells, 12 * 30 * 1024 + 64 * 1024},
        {"a million and one rows", rows, 256 * 1024},
        {"600 columns", wide + "\r\n", 64 * 1024},
        {"a quote left open", "OID\r\n\"abc\r\n" + QByteArray(8 * 1024 * 1024, 'x'),
         12 * 8 * 1024 + 64 * 1024},
    };
    for (const Row &row : cases) {
        SCOPED_TRACE(row.name);
        const qint64 before = server.peakResidentKib();
        EXPECT_EQ(
            server.upload("SetDataSet", "sid=" + sid, "SampleList", pid + ".csv", row.csv, token)
                .text(),
            "Invalid data");
        const qint64 after = server.peakResidentKib();
        if (before > 0) {
            EXPECT_LT(after - before, row.maxGrowthKib)
                << "peak grew from " << before << " KiB to " << after << " KiB";
        }
    }
    EXPECT_EQ(server.dbNumber("select count(*) from samplelist where pid = " + pid), 0);
    EXPECT_EQ(questionnaireRows(server, pid, token), kOldRows);
}

INSTANTIATE_TEST_SUITE_P(Storage, LargeUpload, BothBackends(), BackendName);
