// Large uploads on a shared server: a questionnaire or sample-list upload is seen whole or
// not at all and lets other companies write while it is stored, a stop or a full disk in the
// middle leaves the old rows and nothing else, and a sample file is read in a few times its
// own size.
#include "mvpacket.h"
#include "mvwiretables.h"
#include "servertestsupport.h"

#include <QElapsedTimer>
#include <QMap>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>

#include <atomic>
#include <chrono>
#include <functional>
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

// A new project of the company whose edit flag the token holds; empty when it has none.
QString editedProject(TServer &server, const QByteArray &token, const QString &company)
{
    const QString pid = server.newProject(token, company, "Large");
    TMVDataSet ds;
    return LoadPacket(ds, server.dataSet("dbfQDef", pid + ";True", token).body) ? pid : QString();
}

// A new solicitor of the project; its id text.
QString newSolicitor(TServer &server, const QString &pid, const QByteArray &token)
{
    return server
        .record("SetRecord", "Solicitors",
                "Project_id=" + pid
                    + ",Solicitor_id=-1,Solicitor_Desc=S,KeyCode=,Survey_method=1,Status=-99",
                token, "Solicitor_id")
        .text();
}

// A sample file of `rows` respondents, each line about 60 bytes.
QByteArray sampleCsv(int rows)
{
    QByteArray csv = "OID,First Name,E-Mail,Region\r\n";
    csv.reserve(qsizetype(rows) * 64);
    for (int i = 0; i < rows; ++i) {
        const QByteArray n = QByteArray::number(i);
        csv += "o" + n + ",Name " + n + ",n" + n + "@example.invalid,Region "
               + QByteArray::number(i % 7) + "\r\n";
    }
    return csv;
}

// The holds of SQLite's write lock the server logged for one request, in milliseconds.
QList<int> loggedHolds(const QString &log, const QString &request)
{
    static const QRegularExpression line(QStringLiteral("write lock held (\\d+) ms \\((.*)\\)"));
    QList<int> out;
    for (auto it = line.globalMatch(log); it.hasNext();) {
        const auto m = it.next();
        if (m.captured(2).startsWith(request))
            out.append(m.captured(1).toInt());
    }
    return out;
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
        pid = editedProject(server, token, "BIGQ");
        ASSERT_FALSE(pid.isEmpty());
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
        return server.dbNumber("select count(*) from qdef_rows where pid = " + pid
                               + " and gen <> (select qdef_gen from projects where pid = " + pid
                               + ")")
               > 0;
    }

    // A solicitor of the project with three respondents.
    QString sampleSolicitor()
    {
        const QString sid = newSolicitor(server, pid, token);
        EXPECT_EQ(uploadSamples(sid, "OID\r\na\r\nb\r\nc\r\n"), "TRUE");
        return sid;
    }
    QString uploadSamples(const QString &sid, const QByteArray &csv)
    {
        return server.upload("SetDataSet", "sid=" + sid, "SampleList", pid + ".csv", csv, token)
            .text();
    }
    // The respondents of the solicitor as its status counts give them (-1: no answer).
    qint64 respondents(const QString &sid)
    {
        TMVDataSet ds;
        if (!LoadPacket(ds, server.dataSet("dbfSolStatuses", sid, token).body))
            return -1;
        qint64 n = 0;
        for (ds.first(); !ds.eof(); ds.next())
            n += ds.fieldByName(QStringLiteral("Count"))->asInteger();
        return n;
    }

    // True while the large sample upload's rows are being stored (written but hidden).
    bool storingSamples()
    {
        if (GetParam() == TServer::bSqlite)
            return server.dbNumber("select count(*) from sample_stagings") > 0;
        // One transaction on PostgreSQL, whose rows only it sees: a transaction that has
        // written (it has an id) is the upload, the only writer here.
        return server.dbNumber("select count(*) from pg_stat_activity where datname = "
                               "current_database() and backend_xid is not null")
               > 0;
    }

    static constexpr int kOldRows = 10;
    static constexpr int kNewRows = 120000;
    static constexpr int kNewSamples = 200000;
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
    // Every step is its own short transaction on both back ends (a few milliseconds each on a
    // free core; the margin is for a machine short of CPU).
    const QList<int> holds = loggedHolds(server.log(), "SetDataSet qdef");
    for (int ms : holds)
        EXPECT_LT(ms, 500) << "a step of the upload held the write lock " << ms << " ms";
    std::printf("upload steps of 50 ms or more:");
    for (int ms : holds)
        std::printf(" %d", ms);
    std::printf("\n");
}

// Several server processes share one database. Another process's start and uploads leave
// an upload that is still being stored alone; a registration that looks long idle is taken
// over by the next clean-up, and the upload it belonged to then fails whole instead of
// making rows current that are being removed.
TEST_P(LargeUpload, OtherProcessesCleanUpOnlyWhatIsIdle)
{
    TServer second(GetParam());
    second.useDatabaseOf(server);
    const QByteArray otherToken = server.signUp("SECONDQ", "second-pass", "a@secondq.example");
    const QString otherPid = editedProject(server, otherToken, "SECONDQ");
    ASSERT_FALSE(otherPid.isEmpty());
    const auto uploadToOther = [&] {
        return second
            .upload("SetDataSet", "pid=" + otherPid, "qdef", "qdef.bin", questionnaire(3, "B"),
                    otherToken)
            .text()
            .toUpper();
    };
    const QByteArray packet = questionnaire(kNewRows, "NEW");
    struct Row
    {
        const char *name;
        bool lookIdle; // the running upload's registration is made to look long idle
    };
    const std::vector<Row> rows = {{"a running upload", false},
                                   {"an upload that looks idle", true}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        if (row.lookIdle) {
            ASSERT_EQ(upload(questionnaire(kOldRows, "OLD")), "TRUE");
        }
        std::atomic<bool> done{false};
        QString answer;
        std::thread uploader([&] {
            answer = upload(packet);
            done = true;
        });
        const bool caught = waitFor([&] { return storing() || done; }, 60) && !done;
        std::vector<int> seen;
        // Whether the upload's registration was made to look idle before its switch (on a
        // busy machine the upload may have finished first; it is then stored whole).
        bool tookOver = false;
        if (caught) {
            if (row.lookIdle) {
                server.dbNumber("update questionnaire_stagings set touched = 1 where pid = " + pid
                                + " and touched > 1");
                tookOver = server.dbNumber("select count(*) from questionnaire_stagings where "
                                           "touched = 1")
                           > 0;
                // A lease is the second it was last renewed in. A real stall leaves the
                // holder with a second long past, which a take-over's own second never
                // equals; here the holder renewed a moment ago, so the take-over must fall in
                // a later second than that renewal, or both would hold the same lease.
                const qint64 faked = QDateTime::currentSecsSinceEpoch();
                while (QDateTime::currentSecsSinceEpoch() <= faked)
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            // The second process cleans up at its start and at every upload.
            if (!second.processId()) {
                EXPECT_TRUE(second.start()) << second.lastOutput().toStdString();
            }
            EXPECT_EQ(uploadToOther(), "TRUE");
        }
        while (!done)
            seen.push_back(questionnaireRows(server, pid, token));
        uploader.join();
        ASSERT_TRUE(caught) << "the upload was not seen being stored";

        if (row.lookIdle && !tookOver)
            std::printf("the upload was stored before it could be made to look idle\n");
        const qint64 rowsAfter = tookOver ? kOldRows : kNewRows;
        EXPECT_EQ(answer == "TRUE", !tookOver) << answer.toStdString();
        for (int n : seen)
            EXPECT_TRUE(n == kOldRows || n == kNewRows) << "a reader saw " << n << " rows";
        EXPECT_EQ(questionnaireRows(server, pid, token), rowsAfter);
        // Whoever holds the half-stored rows has removed them by the time the second
        // process's next upload is answered.
        EXPECT_EQ(uploadToOther(), "TRUE");
        EXPECT_EQ(server.dbNumber("select count(*) from qdef_rows where pid = " + pid), rowsAfter);
        EXPECT_EQ(server.dbNumber("select count(*) from questionnaire_stagings"), 0);
    }
}

// A large sample file is stored in short steps: readers see the list without it or with all
// of it, another company's write never waits long for SQLite's write lock, no step of the
// upload holds it long, and the server holds a few times the file's size, never its rows as
// cells.
TEST_P(LargeUpload, SampleListIsSeenWholeAndLetsOthersWrite)
{
    const QString sid = sampleSolicitor();
    const QByteArray other = server.signUp("SMALLS", "small-pass", "a@smalls.example");
    const QString otherPid = server.newProject(other, "SMALLS", "Small");
    const QByteArray csv = sampleCsv(kNewSamples);
    const qint64 peakBefore = server.peakResidentKib();

    std::atomic<bool> done{false};
    QString answer;
    std::thread uploader([&] {
        answer = uploadSamples(sid, csv);
        done = true;
    });
    std::vector<qint64> seen;
    qint64 slowestOtherMs = 0;
    int othersWhileStoring = 0;
    if (waitFor([&] { return storingSamples() || done; }, 60)) {
        for (int i = 0; !done; ++i) {
            QElapsedTimer t;
            t.start();
            const TReply r = server.record(
                "SetRecord", "TEXTS",
                "Project_id=" + otherPid + ",QNumber=" + QString::number(i) + ",Lang=EN,QText=t",
                other);
            slowestOtherMs = std::max<qint64>(slowestOtherMs, t.elapsed());
            EXPECT_EQ(r.body, "TEXTS");
            if (!done)
                ++othersWhileStoring;
            seen.push_back(respondents(sid));
        }
    }
    uploader.join();

    EXPECT_EQ(answer, "TRUE");
    EXPECT_GT(othersWhileStoring, 0) << "no other write was answered while the upload was stored";
    // On a free core a step holds the lock for a few milliseconds; the margins are for a
    // machine short of CPU.
    EXPECT_LT(slowestOtherMs, 1000);
    for (qint64 n : seen)
        EXPECT_TRUE(n == 3 || n == 3 + kNewSamples) << "a reader saw " << n << " respondents";
    EXPECT_EQ(respondents(sid), 3 + kNewSamples);
    EXPECT_EQ(server.dbNumber("select count(*) from sample_stagings"), 0);
    // Ids follow on from the first three, in file order.
    EXPECT_EQ(server.dbNumber("select max(rid) from samplelist where pid = " + pid),
              3 + kNewSamples);
    const qint64 peakAfter = server.peakResidentKib();
    if (peakBefore > 0) {
        // The body as received and as decoded, and what any server holds besides; the
        // file's lines and rows come and go one at a time.
        EXPECT_LT(peakAfter - peakBefore, 3 * csv.size() / 1024 + 32 * 1024)
            << "peak grew from " << peakBefore << " KiB to " << peakAfter << " KiB for a file of "
            << csv.size() / 1024 << " KiB";
    }
    if (GetParam() == TServer::bSqlite) {
        const QList<int> holds = loggedHolds(server.log(), "SetDataSet SampleList");
        for (int ms : holds)
            EXPECT_LT(ms, 500) << "a step of the upload held the write lock " << ms << " ms";
    }
}

// A quota definition of many cells is written in a short step: readers see the old
// definition or the new one whole, a new upload replaces the cells' conditions and keeps
// what it does not give, and the write holds the lock briefly however many cells it has.
TEST_P(LargeUpload, QuotaDefinitionOfManyCellsIsWrittenBriefly)
{
    constexpr int kCells = 10000;
    const auto definition = [](int target, int value) {
        QByteArray csv = target ? "CODE,#2,#3,TargetN,MaxN\r\n" : "CODE,#2,#3\r\n";
        for (int c = 1; c <= kCells; ++c) {
            csv += QByteArray::number(c) + ',' + QByteArray::number(c % 5) + ','
                   + QByteArray::number(value);
            if (target)
                csv += ',' + QByteArray::number(target) + ",0";
            csv += "\r\n";
        }
        return csv;
    };
    const auto uploadQuota = [&](const QByteArray &csv) {
        return server
            .upload("SetDataSet", "pid=" + pid + "&qno=5", "Quota", pid + ".csv", csv, token)
            .text();
    };
    // The targets of the cells a reader sees, and how many cells have each.
    const auto targets = [&] {
        TMVDataSet ds;
        QMap<int, int> out;
        if (!LoadPacket(ds, server.dataSet("dbfQuotaStatuses", pid, token).body))
            return out;
        for (ds.first(); !ds.eof(); ds.next())
            ++out[ds.fieldByName(QStringLiteral("Target"))->asInteger()];
        return out;
    };
    const auto cells = [&](const QString &where) {
        return server.dbNumber("select count(*) from quota_cells where pid = " + pid + where);
    };
    struct Row
    {
        const char *name;
        QByteArray csv;
        int target; // every cell's target afterwards
        QString conditions;
    };
    const std::vector<Row> rows = {
        {"every cell new", definition(10, 1), 10, "%#3=1"},
        {"new targets and conditions", definition(20, 2), 20, "%#3=2"},
        {"the same again", definition(20, 2), 20, "%#3=2"},
        {"no targets keeps them", definition(0, 3), 20, "%#3=3"},
    };
    QMap<int, int> before;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        std::atomic<bool> done{false};
        QString answer;
        std::thread uploader([&] {
            answer = uploadQuota(row.csv);
            done = true;
        });
        QList<QMap<int, int>> seen;
        while (!done)
            seen.append(targets());
        uploader.join();
        EXPECT_EQ(answer, "TRUE");
        const QMap<int, int> after{{row.target, kCells}};
        for (const QMap<int, int> &s : seen)
            EXPECT_TRUE(s == before || s == after) << "a reader saw part of a definition";
        EXPECT_EQ(targets(), after);
        EXPECT_EQ(cells(""), kCells);
        EXPECT_EQ(cells(" and conditions like '" + row.conditions + "'"), kCells);
        before = after;
    }
    const QList<int> holds = loggedHolds(server.log(), "SetDataSet Quota");
    for (int ms : holds)
        EXPECT_LT(ms, 1000) << "the quota upload held the write lock " << ms << " ms";
    std::printf("quota upload write steps of 50 ms or more: %lld\n", qint64(holds.size()));
    for (int ms : holds)
        std::printf("  %d ms\n", ms);
}

// A server stopped in the middle of storing an upload keeps the old questionnaire or sample
// list, and the half-stored rows are removed once the server starts again.
TEST_P(LargeUpload, StoppedMidwayKeepsTheOldRows)
{
    const QString sid = sampleSolicitor();
    struct Row
    {
        const char *name;
        std::function<QString(bool large)> upload;
        std::function<bool()> storing;
        std::function<qint64()> seen; // what readers see
        QString stored;               // every stored row, hidden ones included
        QString registrations;
        qint64 before, again;
    };
    const std::vector<Row> rows = {
        {"questionnaire",
         [&](bool large) {
             return upload(large ? questionnaire(kNewRows, "NEW") : questionnaire(3, "AGAIN"));
         },
         [&] { return storing(); }, [&] { return qint64(questionnaireRows(server, pid, token)); },
         "qdef_rows", "questionnaire_stagings", kOldRows, 3},
        {"sample list",
         [&](bool large) { return uploadSamples(sid, sampleCsv(large ? kNewSamples : 2)); },
         [&] { return storingSamples(); }, [&] { return respondents(sid); }, "samplelist_rows",
         "sample_stagings", 3, 5},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        std::thread uploader([&] { row.upload(true); });
        const bool caught = waitFor(row.storing, 60);
        ::kill(pid_t(server.processId()), SIGKILL);
        uploader.join();
        ASSERT_TRUE(caught) << "the upload was not seen being stored";

        // The registration of the half-stored upload is made to look long idle, as after a
        // restart some minutes later.
        server.dbNumber("update " + row.registrations + " set touched = 1");
        ASSERT_TRUE(server.restart()) << server.lastOutput().toStdString();
        EXPECT_EQ(row.seen(), row.before);
        EXPECT_EQ(server.dbNumber("select count(*) from " + row.stored + " where pid = " + pid),
                  row.before);
        EXPECT_EQ(server.dbNumber("select count(*) from " + row.registrations), 0);
        // The project takes uploads as before.
        EXPECT_EQ(row.upload(false).toUpper(), "TRUE");
        EXPECT_EQ(row.seen(), row.again);
    }
}

// A sample file past the parse limits is refused with the upload's refusal text before its
// cells fill memory, and the server goes on answering.
TEST_P(LargeUpload, SampleFileOfTinyCellsIsRefused)
{
    const QString sid = newSolicitor(server, pid, token);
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

namespace {

// A small file system of its own under a folder (mounting one needs root), which a filler
// file fills up to a given free space: the database then meets a really full disk.
class TSmallDisk
{
public:
    explicit TSmallDisk(const QString &dir)
        : mDir(dir),
          mMounted(::mount("tmpfs", QFile::encodeName(dir).constData(), "tmpfs", 0, "size=64m")
                   == 0)
    {}
    ~TSmallDisk()
    {
        if (mMounted)
            ::umount2(QFile::encodeName(mDir).constData(), MNT_DETACH);
    }
    bool mounted() const { return mMounted; }
    // Fills the disk until about `bytes` are left free.
    bool fill(qint64 bytes)
    {
        struct statvfs st = {};
        if (::statvfs(QFile::encodeName(mDir).constData(), &st) != 0)
            return false;
        qint64 left = qint64(st.f_bavail) * qint64(st.f_frsize) - bytes;
        QFile f(filler());
        if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
            return false;
        const QByteArray chunk(64 * 1024, 'f');
        for (; left > 0; left -= chunk.size())
            if (f.write(chunk.constData(), std::min<qint64>(left, chunk.size())) <= 0)
                return false;
        return f.flush();
    }
    void empty() { QFile::remove(filler()); }

private:
    QString filler() const { return mDir + QStringLiteral("/filler"); }
    QString mDir;
    bool mMounted;
};

} // namespace

// An upload that meets a full disk is answered with what the designer can act on, leaves
// the rows readers saw, and what it had stored is gone by the next upload.
TEST(FullDisk, FailedUploadsLeaveNothingAndSaySo)
{
    TServer server;
    TSmallDisk disk(QFileInfo(server.dbPath()).absolutePath());
    if (!disk.mounted())
        GTEST_SKIP() << "a small file system cannot be mounted here";
    ASSERT_TRUE(server.start()) << server.lastOutput().toStdString();
    const QByteArray token = server.signUp("FULLD", "full-pass", "a@fulld.example");
    const QString pid = editedProject(server, token, "FULLD");
    ASSERT_FALSE(pid.isEmpty());
    const auto qdef = [&](const QByteArray &packet) {
        return server.upload("SetDataSet", "pid=" + pid, "qdef", "qdef.bin", packet, token).text();
    };
    const QString sid = newSolicitor(server, pid, token);
    const auto samples = [&](const QByteArray &csv) {
        return server.upload("SetDataSet", "sid=" + sid, "SampleList", pid + ".csv", csv, token)
            .text();
    };
    ASSERT_EQ(qdef(questionnaire(10, "OLD")), "TRUE");
    ASSERT_EQ(samples(sampleCsv(3)), "TRUE");

    struct Row
    {
        const char *name;
        std::function<QString(const QByteArray &)> upload;
        QByteArray large, small;
        QString seen;   // what readers see
        QString stored; // every stored row, hidden ones included
        QString registered;
        qint64 before, after;
    };
    const std::vector<Row> rows = {
        {"questionnaire", qdef, questionnaire(120000, "NEW"), questionnaire(5, "AGAIN"),
         "select count(*) from qdef where pid = " + pid,
         "select count(*) from qdef_rows where pid = " + pid,
         "select count(*) from questionnaire_stagings", 10, 5},
        {"sample list", samples, sampleCsv(200000), sampleCsv(2),
         "select count(*) from samplelist where pid = " + pid,
         "select count(*) from samplelist_rows where pid = " + pid,
         "select count(*) from sample_stagings", 3, 5},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(disk.fill(2 * 1024 * 1024));
        EXPECT_EQ(row.upload(row.large),
                  "The server's disk is full. Please tell the server's administrator.");
        EXPECT_EQ(server.dbNumber(row.seen), row.before);
        disk.empty();
        EXPECT_EQ(row.upload(row.small), "TRUE");
        EXPECT_EQ(server.dbNumber(row.seen), row.after);
        EXPECT_EQ(server.dbNumber(row.stored), row.after);
        EXPECT_EQ(server.dbNumber(row.registered), 0);
    }
    EXPECT_TRUE(server.log().contains(QLatin1String("database or disk is full")));
    server.stop();
}

namespace {

// Holds a process to a share of one core through the cpu controller of cgroup v1 (writable
// by root), and lets it go again.
class TCpuShare
{
public:
    TCpuShare(qint64 pid, int percentOfACore)
        : mDir(QStringLiteral("/sys/fs/cgroup/cpu/survey-test-%1")
                   .arg(QCoreApplication::applicationPid())),
          mPid(pid)
    {
        mOk = QDir().mkpath(mDir) && write(QStringLiteral("cpu.cfs_period_us"), 100000)
              && write(QStringLiteral("cpu.cfs_quota_us"), 1000 * percentOfACore)
              && write(QStringLiteral("cgroup.procs"), mPid);
    }
    ~TCpuShare()
    {
        writeTo(QStringLiteral("/sys/fs/cgroup/cpu/cgroup.procs"), mPid);
        QDir().rmdir(mDir);
    }
    bool ok() const { return mOk; }
    static bool available()
    {
        return QFileInfo(QStringLiteral("/sys/fs/cgroup/cpu/cgroup.procs")).isWritable();
    }

private:
    bool write(const QString &name, qint64 value) { return writeTo(mDir + u'/' + name, value); }
    static bool writeTo(const QString &path, qint64 value)
    {
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.write(QByteArray::number(value)) > 0;
    }
    QString mDir;
    qint64 mPid;
    bool mOk = false;
};

} // namespace

// The processor time a process has used, in milliseconds (-1 when unknown).
qint64 processCpuMs(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray stat = f.readAll();
    // After the command's closing parenthesis: state, ..., utime (the 12th), stime.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    const qint64 ticks = fields.at(11).toLongLong() + fields.at(12).toLongLong();
    return ticks * 1000 / ::sysconf(_SC_CLK_TCK);
}

// A large questionnaire stored in steps keeps pace with the CPU it gets: on a third of a
// core it does the same work as on a free one, so it takes about three times as long and no
// more (steps sized by the clock once did ever fewer rows each, and took 29 times as long).
TEST(CpuShort, SteppedUploadKeepsPaceOnAThirdOfACore)
{
    if (!TCpuShare::available())
        GTEST_SKIP() << "the cpu controller of cgroup v1 is not writable here";
    TServer server;
    ASSERT_TRUE(server.start()) << server.lastOutput().toStdString();
    const QByteArray token = server.signUp("CPUS", "cpu-pass", "a@cpus.example");
    const QString pid = editedProject(server, token, "CPUS");
    ASSERT_FALSE(pid.isEmpty());
    const QByteArray packet = questionnaire(300000, "CPU");
    struct TTimes
    {
        qint64 wallMs, cpuMs;
    };
    // Each timed upload replaces one as large, whose rows it removes.
    const auto timedUpload = [&] {
        QElapsedTimer t;
        const qint64 cpuBefore = processCpuMs(server.processId());
        t.start();
        EXPECT_EQ(
            server.upload("SetDataSet", "pid=" + pid, "qdef", "qdef.bin", packet, token).text(),
            "TRUE");
        return TTimes{t.elapsed(), processCpuMs(server.processId()) - cpuBefore};
    };
    timedUpload();
    const TTimes freeCore = timedUpload();
    TTimes share{};
    {
        TCpuShare third(server.processId(), 33);
        ASSERT_TRUE(third.ok());
        share = timedUpload();
    }
    std::printf("300,000 rows: %lld ms (%lld ms of CPU) on a free core, %lld ms (%lld ms of CPU) "
                "on a third of one: %.2fx\n",
                (long long)freeCore.wallMs, (long long)freeCore.cpuMs, (long long)share.wallMs,
                (long long)share.cpuMs, double(share.wallMs) / double(freeCore.wallMs));
    // The work does not grow when the CPU is short (steps sized by the clock multiplied it).
    // Alone it grows by about a quarter (a throttled process waits with its caches cold);
    // with another test on a two-core machine by half. The time it takes also depends on
    // what else the machine runs meanwhile: about 3x alone, its bound leaves room for that.
    EXPECT_LT(share.cpuMs, freeCore.cpuMs * 2);
    EXPECT_LT(share.wallMs, 5 * freeCore.wallMs);
}
