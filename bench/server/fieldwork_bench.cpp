// Throughput of the survey server's data export path and sample-list uploads, over HTTP on
// loopback against the server running in this process.
//
//   fieldwork_bench [--benchmark_filter=...]
//
// Environment: MV_BENCH_QUESTIONS (default 200), MV_BENCH_RESPONDENTS (comma list, default
// "5000,10000,20000"), MV_BENCH_UPLOAD_ROWS (default 20000), MV_BENCH_PG (a libpq connection
// text of an empty database; without it only SQLite is measured).
//
// The export benchmark reads what the designer's data export reads: dbfRespondents, then
// dbfOneQuestionData for every question. Its cost per respondent should stay flat as the
// number of respondents grows (see the "us_per_resp" counter).
//
// SampleList/N: N clients at once ask for one solicitor's sample list of 20k rows
// (MV_BENCH_SAMPLE_ROWS) for MV_BENCH_SECONDS (default 3) each, then the same N clients ask a
// minimal cpp-httplib server that answers the same packet bytes from memory: "of_peer" is
// the server's rate over the peer's. Every answer of either is checked byte for byte against
// the first answer, so no figure is won by answering less. The server keeps the list it
// built while the rows stay unchanged; SampleListUncached/N asks a second server on the
// same database that keeps nothing, so every one of its answers is built from the rows. Logins/N: N clients logging in
// at once for the same time.
#include "mvmemory.h"
#include "serverdb.h"
#include "surveyserver.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <httplib.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <random>
#include <thread>
#include <vector>

using namespace survey;

namespace {

int envInt(const char *name, int fallback)
{
    const QByteArray v = qgetenv(name);
    bool ok = false;
    const int n = v.toInt(&ok);
    return ok && n > 0 ? n : fallback;
}

QList<int> envList(const char *name, QList<int> fallback)
{
    const QByteArray v = qgetenv(name);
    if (v.isEmpty())
        return fallback;
    QList<int> out;
    for (const QByteArray &part : v.split(','))
        if (part.toInt() > 0)
            out.append(part.toInt());
    return out.isEmpty() ? fallback : out;
}

// A server with one company and, per respondent count, one project of generated
// questions and one solicitor whose respondents answered every question. (The storage
// connection of a thread is opened once, so there is one server per back end.)
class TBenchServer
{
public:
    struct TProject
    {
        QString pid, sid;
    };

    TBenchServer(bool pg, int questions) : mQuestions(questions)
    {
        TServerSettings s;
        s.port = 0;
        s.loginAttemptsPerMinute = 100000;
        if (pg) {
            s.storage.pgConnInfo = QString::fromLocal8Bit(qgetenv("MV_BENCH_PG"));
            s.filesDir = mDir.filePath(QStringLiteral("files"));
        } else {
            s.storage.sqlitePath = mDir.filePath(QStringLiteral("bench.db"));
        }
        mServer = std::make_unique<TSurveyServer>(s);
        QString error;
        if (!mServer->prepare(&error) || !mServer->bind(&error))
            qFatal("server: %s", qPrintable(error));
        mThread = std::thread([this] { mServer->run(); });
        for (int i = 0; i < 100 && !ping(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));

        static int companyNo = 0;
        const QString company = QStringLiteral("BENCH%1").arg(++companyNo);
        const auto signUp =
            post("InsertRecord?TableName=users&Matching=&Returning=user_id",
                 ("user_id=" + company + ",PW=bench-pw,E_Mail=b@example.invalid").toUtf8());
        mToken = signUp.second;
        mCompany = company;
    }

    // A project whose one solicitor has `rows` blank respondents; the answer is the pid and
    // the sid.
    const TProject &sampleProject(int rows)
    {
        auto it = mSampleProjects.find(rows);
        if (it != mSampleProjects.end())
            return it->second;
        TProject p;
        std::thread([&] {
            p.pid = QString::fromUtf8(
                post("SetRecord?TableName=Projects&Matching=&Returning=Project_id",
                     "Project_id=,Wave=0,Project_desc=S" + QByteArray::number(rows))
                    .first);
            p.sid = newSolicitor(p.pid);
            post(QStringLiteral("GetFunction"),
                 ("FunctionName=dbfAddDummySamples&Params=" + p.pid + ';' + p.sid + ';'
                  + QString::number(rows))
                     .toUtf8(),
                 "application/x-www-form-urlencoded");
        }).join();
        return mSampleProjects[rows] = p;
    }

    int port() const { return mServer->port(); }
    // A second server process's stand-in on the same database that keeps no built answers:
    // every sample list it answers is built anew.
    int uncachedPort()
    {
        if (!mUncached) {
            TServerSettings s = mServer->settings();
            s.port = 0;
            s.answerCacheBytes = 0;
            mUncached = std::make_unique<TSurveyServer>(s);
            QString error;
            if (!mUncached->prepare(&error) || !mUncached->bind(&error))
                qFatal("server: %s", qPrintable(error));
            mUncachedThread = std::thread([this] { mUncached->run(); });
        }
        return mUncached->port();
    }
    const QByteArray &token() const { return mToken; }
    const QString &company() const { return mCompany; }

    const TProject &project(int respondents)
    {
        auto it = mProjects.find(respondents);
        if (it != mProjects.end())
            return it->second;
        const TProject *made = nullptr;
        std::thread([&] { made = &makeProject(respondents); }).join();
        return *made;
    }

    const TProject &makeProject(int respondents)
    {
        TProject p;
        p.pid = QString::fromUtf8(
            post("SetRecord?TableName=Projects&Matching=&Returning=Project_id",
                 "Project_id=,Wave=0,Project_desc=B" + QByteArray::number(respondents))
                .first);
        p.sid = newSolicitor(p.pid);
        fill(p, respondents);
        return mProjects[respondents] = p;
    }
    ~TBenchServer()
    {
        if (mUncached)
            mUncached->stop();
        if (mUncachedThread.joinable())
            mUncachedThread.join();
        mServer->stop();
        if (mThread.joinable())
            mThread.join();
    }

    QString newSolicitor(const QString &pid)
    {
        return QString::fromUtf8(
            post("SetRecord?TableName=Solicitors&Matching=&Returning=Solicitor_id",
                 ("Project_id=" + pid + ",Solicitor_id=-1,Solicitor_Desc=S,Survey_method=1")
                     .toUtf8())
                .first);
    }

    // Body and session token of one POST to /e/<op>.
    std::pair<QByteArray, QByteArray> post(const QString &op, const QByteArray &body,
                                           const char *type = "Application/octet-stream")
    {
        httplib::Client cli("127.0.0.1", mServer->port());
        cli.set_read_timeout(300, 0);
        cli.set_tcp_nodelay(true);
        httplib::Headers h;
        if (!mToken.isEmpty())
            h.emplace("Authorization", "Bearer " + mToken.toStdString());
        auto r = cli.Post(("/mv/mv05f//e/" + op).toStdString(), h, body.constData(),
                          size_t(body.size()), type);
        if (!r)
            return {};
        return {QByteArray::fromStdString(r->body),
                QByteArray::fromStdString(r->get_header_value("X-Session-Token"))};
    }
    QByteArray dataSet(const QString &code, const QString &params)
    {
        return post(QStringLiteral("GetDataSet"), ("Name=" + code + "&Params=" + params).toUtf8(),
                    "application/x-www-form-urlencoded")
            .first;
    }
    QByteArray uploadCsv(const QString &pid, const QString &toSid, const QByteArray &csv)
    {
        const QByteArray boundary = "XXXXXXXX_Synapse_boundary";
        QByteArray body = "--" + boundary
                          + "\r\ncontent-disposition: form-data; "
                            "name=\"SampleList\"; filename=\""
                          + pid.toUtf8()
                          + ".csv\"\r\n"
                            "Content-Type: Application/octet-string\r\n\r\n"
                          + csv + "\r\n--" + boundary + "--\r\n";
        return post("SetDataSet?sid=" + toSid, body,
                    ("multipart/form-data; boundary=" + boundary).constData())
            .first;
    }

    int questions() const { return mQuestions; }

    // A project whose one solicitor has `respondents` respondents (status -200) and no
    // answers yet.
    TProject respondentsProject(int respondents)
    {
        TProject p;
        std::thread([&] {
            p.pid = QString::fromUtf8(
                post("SetRecord?TableName=Projects&Matching=&Returning=Project_id",
                     "Project_id=,Wave=0,Project_desc=F" + QByteArray::number(respondents))
                    .first);
            p.sid = newSolicitor(p.pid);
            post(QStringLiteral("GetFunction"),
                 ("FunctionName=dbfAddDummySamples&Params=" + p.pid + ';' + p.sid + ';'
                  + QString::number(respondents))
                     .toUtf8(),
                 "application/x-www-form-urlencoded");
            TDb db(mServer->settings().storage);
            db.run(QStringLiteral("update samplelist_rows set status = -200 where pid = ?"),
                   {p.pid.toLongLong()});
        }).join();
        return p;
    }

    // One answer per respondent of the project for each of the questions first ..
    // first + count - 1 (codes 1 to 5), made inside the database.
    void addAnswers(const TProject &p, int first, int count)
    {
        std::thread([&] {
            TDb db(mServer->settings().storage);
            db.run(QStringLiteral("pragma cache_size = -1000000"));
            InTransaction(db, true, [&] {
                db.run(QStringLiteral(
                           "insert into answers (pid, rid, qno, subs, rcode) "
                           "with recursive q(n) as (select ? union all select n + 1 from q "
                           "where n < ?) "
                           "select s.pid, s.rid, q.n, '#' || q.n, (s.rid * 7 + q.n) % 5 + 1 "
                           "from q cross join samplelist s where s.pid = ?"),
                       {first, first + count - 1, p.pid.toLongLong()});
            });
        }).join();
    }
    QString sqlitePath() const { return mServer->settings().storage.sqlitePath; }

private:
    bool ping()
    {
        httplib::Client cli("127.0.0.1", mServer->port());
        return bool(cli.Get("/"));
    }

    // Questions straight into storage (one choice question each, five codes); the
    // respondents through the blank-respondent request; the answers straight into storage.
    void fill(const TProject &project, int respondents)
    {
        TDb db(mServer->settings().storage);
        const QString &pid = project.pid;
        const QString &sid = project.sid;
        const qint64 p = pid.toLongLong();
        InTransaction(db, true, [&] {
            for (int q = 1; q <= mQuestions; ++q) {
                // The stored rows of the project's current (first) generation.
                db.run(QStringLiteral("insert into qdef_rows (pid, seq, project_id, number, ord, "
                                      "kind, syncb, syncc, flags, qname) values (?, ?, ?, ?, ?, "
                                      "2, 0, 0, 0, ?)"),
                       {p, q, pid, q, q, QStringLiteral("Q%1").arg(q)});
                for (int c = 1; c <= 5; ++c)
                    db.run(QStringLiteral("insert into codeframes_rows (pid, seq, project_id, "
                                          "qnumber, ord, code, rtext, parent_code, alt_code) "
                                          "values (?, ?, ?, ?, ?, ?, ?, 0, 0)"),
                           {p, q * 10 + c, pid, q, c, QString::number(c),
                            QStringLiteral("Code %1").arg(c)});
            }
        });
        const QByteArray firstRid = post(QStringLiteral("GetFunction"),
                                         ("FunctionName=dbfAddDummySamples&Params=" + pid + ';'
                                          + sid + ';' + QString::number(respondents))
                                             .toUtf8(),
                                         "application/x-www-form-urlencoded")
                                        .first;
        const qint64 rid0 = firstRid.toLongLong();
        std::mt19937 rng(7);
        InTransaction(db, true, [&] {
            db.run(QStringLiteral("update samplelist_rows set status = -200 where pid = ?"), {p});
            constexpr int kPerStatement = 60;
            QStringList marks;
            QVariantList binds;
            const auto flush = [&] {
                if (marks.isEmpty())
                    return;
                db.run(QStringLiteral("insert into answers (pid, rid, qno, subs, rcode) values ")
                           + marks.join(u','),
                       binds);
                marks.clear();
                binds.clear();
            };
            for (int r = 0; r < respondents; ++r) {
                for (int q = 1; q <= mQuestions; ++q) {
                    marks.append(QStringLiteral("(?, ?, ?, ?, ?)"));
                    binds << p << rid0 + r << q << QStringLiteral("#%1").arg(q)
                          << int(rng() % 5 + 1);
                    if (marks.size() == kPerStatement)
                        flush();
                }
            }
            flush();
        });
    }

    QTemporaryDir mDir;
    std::unique_ptr<TSurveyServer> mServer;
    std::thread mThread;
    std::unique_ptr<TSurveyServer> mUncached;
    std::thread mUncachedThread;
    QByteArray mToken;
    QString mCompany;
    int mQuestions;
    std::map<int, TProject> mProjects;
    std::map<int, TProject> mSampleProjects;
};

// The server's sample-list SELECT, as the peer runs it.
const QString kSampleListSql = QStringLiteral(
    "select sid, rid, oid, status, first_name, last_name, email, pw, custom_data, etcs, "
    "askedqlist, interviewer_id, keycode, phone, interviewer_id, created, ltime from "
    "samplelist where pid = ? and sid = ? and deleted = 0 order by pkid");

std::map<bool, std::unique_ptr<TBenchServer>> gServers;

TBenchServer &serverFor(bool pg)
{
    auto &s = gServers[pg];
    // Storage connections are opened once per thread: each server starts on a thread of
    // its own, so that its start-up does not reuse another back end's connection.
    if (!s)
        std::thread([&] {
            s = std::make_unique<TBenchServer>(pg, envInt("MV_BENCH_QUESTIONS", 200));
        }).join();
    return *s;
}

void BM_ExportRead(benchmark::State &state, bool pg)
{
    const int respondents = int(state.range(0));
    TBenchServer &s = serverFor(pg);
    const QString pid = s.project(respondents).pid;
    qint64 bytes = 0, requests = 0;
    for (auto _ : state) {
        bytes += s.dataSet(QStringLiteral("dbfRespondents"), pid + ";;-200").size();
        ++requests;
        for (int q = 1; q <= s.questions(); ++q) {
            bytes += s.dataSet(QStringLiteral("dbfOneQuestionData"), pid + ';' + QString::number(q))
                         .size();
            ++requests;
        }
    }
    state.SetBytesProcessed(bytes);
    state.counters["requests/s"] =
        benchmark::Counter(double(requests), benchmark::Counter::kIsRate);
    state.counters["us_per_resp"] =
        benchmark::Counter(double(respondents) * double(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
                           benchmark::Counter::OneK::kIs1000);
}

void BM_SampleUpload(benchmark::State &state, bool pg)
{
    const int rows = int(state.range(0));
    TBenchServer &s = serverFor(pg);
    const QString pid = s.project(1).pid;
    QByteArray csv = "RESPONDENT ID,First Name,Last Name,E-Mail,Password,Tel,Region,Segment\r\n";
    qint64 bytes = 0;
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QString sid = s.newSolicitor(pid);
        QByteArray body = csv;
        // Fresh ids each round: a second upload of the same ids is refused.
        for (int i = 0; i < rows; ++i)
            body += QByteArray::number(1000000 + round * rows + i) + ",First"
                    + QByteArray::number(i) + ",Last,user" + QByteArray::number(i)
                    + "@example.invalid,pw" + QByteArray::number(i) + ",555-"
                    + QByteArray::number(i) + ",North,\"A, B\"\r\n";
        ++round;
        state.ResumeTiming();
        const QByteArray answer = s.uploadCsv(pid, sid, body);
        if (answer != "TRUE")
            state.SkipWithError(answer.constData());
        bytes += body.size();
    }
    state.SetBytesProcessed(bytes);
    state.counters["rows/s"] =
        benchmark::Counter(double(rows) * double(state.iterations()), benchmark::Counter::kIsRate);
}

// What a number of clients got in a fixed time: each asks again as soon as its answer is in
// (one kept-alive connection per client) and checks the answer's bytes.
struct TLoad
{
    qint64 answers = 0;
    qint64 refused = 0; // answers equal to the expected refusal (a login refused as busy)
    double seconds = 0;
    double p50Ms = 0, p99Ms = 0;
    QByteArray wrong; // the first answer that differed from the expected bytes
    double rate() const { return seconds > 0 ? double(answers) / seconds : 0; }
};

TLoad runClients(int port, int clients, double seconds, const std::string &path,
                 const std::string &authorization, const std::string &body, const char *contentType,
                 const QByteArray &expected, const QList<QByteArray> &refusals = {})
{
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    const auto deadline = start + std::chrono::duration<double>(seconds);
    auto latencies = std::vector<std::vector<double>>(size_t(clients));
    auto wrong = std::vector<QByteArray>(size_t(clients));
    std::atomic<qint64> refused{0};
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c)
        threads.emplace_back([&, c] {
            httplib::Client cli("127.0.0.1", port);
            cli.set_read_timeout(600, 0);
            cli.set_tcp_nodelay(true);
            cli.set_keep_alive(true);
            httplib::Headers h;
            if (!authorization.empty())
                h.emplace("Authorization", authorization);
            do {
                const auto t0 = Clock::now();
                auto r = cli.Post(path, h, body, contentType);
                const QByteArray got =
                    r ? QByteArray::fromStdString(r->body) : QByteArray("(no answer)");
                if (refusals.contains(got)) {
                    ++refused;
                    continue;
                }
                if (got != expected) {
                    wrong[size_t(c)] = "HTTP " + QByteArray::number(r ? r->status : 0) + ", "
                                       + QByteArray::number(got.size())
                                       + " bytes: " + got.left(200);
                    return;
                }
                latencies[size_t(c)].push_back(
                    std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
            } while (Clock::now() < deadline);
        });
    for (auto &t : threads)
        t.join();
    TLoad load;
    load.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::vector<double> all;
    for (int c = 0; c < clients; ++c) {
        all.insert(all.end(), latencies[size_t(c)].begin(), latencies[size_t(c)].end());
        if (load.wrong.isEmpty())
            load.wrong = wrong[size_t(c)];
    }
    load.answers = qint64(all.size());
    load.refused = refused;
    std::sort(all.begin(), all.end());
    if (!all.empty()) {
        load.p50Ms = all[all.size() / 2];
        load.p99Ms = all[std::min(all.size() - 1, all.size() * 99 / 100)];
    }
    return load;
}

// The peer: a minimal cpp-httplib server that answers every POST with the same bytes.
class TPeerServer
{
public:
    explicit TPeerServer(const QByteArray &answer) : mAnswer(answer.toStdString())
    {
        mServer.set_tcp_nodelay(true);
        mServer.Post(".*", [this](const httplib::Request &, httplib::Response &res) {
            res.set_content(mAnswer, "application/octet-stream");
        });
        mPort = mServer.bind_to_any_port("127.0.0.1");
        mThread = std::thread([this] { mServer.listen_after_bind(); });
        while (!mServer.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~TPeerServer()
    {
        mServer.stop();
        mThread.join();
    }
    int port() const { return mPort; }

private:
    std::string mAnswer;
    httplib::Server mServer;
    std::thread mThread;
    int mPort = 0;
};

// The fair peer of a sample list built fresh: a minimal cpp-httplib server that runs the
// same SELECT on the same database file through the SQLite C API (a connection per worker
// thread, the statement prepared once per connection) and writes each row's fields into its
// answer, each field's bytes and a separator.
class TSqlitePeerServer
{
public:
    TSqlitePeerServer(const QString &dbPath, const QString &sql, qint64 pid, qint64 sid)
        : mPath(dbPath.toStdString()), mSql(sql.toStdString()), mPid(pid), mSid(sid)
    {
        mServer.set_tcp_nodelay(true);
        mServer.Post(".*", [this](const httplib::Request &, httplib::Response &res) {
            std::string out;
            if (!answer(out)) {
                res.status = 500;
                return;
            }
            res.set_content(std::move(out), "application/octet-stream");
        });
        mPort = mServer.bind_to_any_port("127.0.0.1");
        mThread = std::thread([this] { mServer.listen_after_bind(); });
        while (!mServer.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~TSqlitePeerServer()
    {
        mServer.stop();
        mThread.join();
    }
    int port() const { return mPort; }

private:
    struct TConnection
    {
        sqlite3 *db = nullptr;
        sqlite3_stmt *stmt = nullptr;
        ~TConnection()
        {
            sqlite3_finalize(stmt);
            sqlite3_close(db);
        }
    };

    bool answer(std::string &out)
    {
        thread_local std::map<const TSqlitePeerServer *, std::unique_ptr<TConnection>> mine;
        auto &c = mine[this];
        if (!c) {
            c = std::make_unique<TConnection>();
            if (sqlite3_open_v2(mPath.c_str(), &c->db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK
                || sqlite3_prepare_v3(c->db, mSql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &c->stmt,
                                      nullptr)
                       != SQLITE_OK) {
                c.reset();
                return false;
            }
        }
        sqlite3_reset(c->stmt);
        sqlite3_bind_int64(c->stmt, 1, mPid);
        sqlite3_bind_int64(c->stmt, 2, mSid);
        out.reserve(4u << 20);
        const int columns = sqlite3_column_count(c->stmt);
        while (sqlite3_step(c->stmt) == SQLITE_ROW) {
            for (int i = 0; i < columns; ++i) {
                const auto *text = sqlite3_column_text(c->stmt, i);
                out.append(text ? reinterpret_cast<const char *>(text) : "",
                           size_t(sqlite3_column_bytes(c->stmt, i)));
                out.push_back('\t');
            }
            out.push_back('\n');
        }
        return true;
    }

    std::string mPath, mSql;
    qint64 mPid, mSid;
    httplib::Server mServer;
    std::thread mThread;
    int mPort = 0;
};

double benchSeconds()
{
    bool ok = false;
    const double v = qEnvironmentVariable("MV_BENCH_SECONDS").toDouble(&ok);
    return ok && v > 0 ? v : 3.0;
}

// The server keeps the last list it built and answers it again while the database's
// change counter of the project says the rows are unchanged (what repeated requests get);
// the uncached variant asks a server that keeps nothing, so every answer is built.
void sampleList(benchmark::State &state, bool cached)
{
    const int clients = int(state.range(0));
    TBenchServer &s = serverFor(false);
    const auto &p = s.sampleProject(envInt("MV_BENCH_SAMPLE_ROWS", 20000));
    const std::string path = "/mv/mv05f//e/GetDataSet";
    const std::string auth = "Bearer " + s.token().toStdString();
    const std::string body = ("Name=dbfSampleList&Params=" + p.pid + ';' + p.sid).toStdString();
    const char *type = "application/x-www-form-urlencoded";
    const QByteArray expected = s.dataSet(QStringLiteral("dbfSampleList"), p.pid + ';' + p.sid);
    if (expected.size() < 1000) {
        state.SkipWithError(("no sample list: " + expected.left(200)).constData());
        return;
    }
    // Kept answers are compared with a server that sends kept bytes; answers built fresh
    // with one that builds them from the same rows.
    std::unique_ptr<TPeerServer> keptPeer;
    std::unique_ptr<TSqlitePeerServer> freshPeer;
    QByteArray peerExpected = expected;
    int peerPort = 0;
    if (cached) {
        keptPeer = std::make_unique<TPeerServer>(expected);
        peerPort = keptPeer->port();
    } else {
        freshPeer = std::make_unique<TSqlitePeerServer>(s.sqlitePath(), kSampleListSql,
                                                        p.pid.toLongLong(), p.sid.toLongLong());
        peerPort = freshPeer->port();
        httplib::Client cli("127.0.0.1", peerPort);
        auto r = cli.Post(path, body, type);
        peerExpected = r ? QByteArray::fromStdString(r->body) : QByteArray();
        if (peerExpected.count('\n') != envInt("MV_BENCH_SAMPLE_ROWS", 20000)) {
            state.SkipWithError("the peer did not read every row");
            return;
        }
    }
    TLoad ours, theirs;
    const int port = cached ? s.port() : s.uncachedPort();
    for (auto _ : state) {
        ours = runClients(port, clients, benchSeconds(), path, auth, body, type, expected);
        theirs =
            runClients(peerPort, clients, benchSeconds(), path, auth, body, type, peerExpected);
        if (!ours.wrong.isEmpty() || !theirs.wrong.isEmpty()) {
            state.SkipWithError((ours.wrong.isEmpty() ? "peer's answer differs: " + theirs.wrong
                                                      : "server's answer differs: " + ours.wrong)
                                    .constData());
            return;
        }
    }
    state.counters["answers/s"] = ours.rate();
    state.counters["peer/s"] = theirs.rate();
    state.counters["of_peer"] = theirs.rate() > 0 ? ours.rate() / theirs.rate() : 0;
    state.counters["p50_ms"] = ours.p50Ms;
    state.counters["p99_ms"] = ours.p99Ms;
    state.counters["peer_p50_ms"] = theirs.p50Ms;
    state.counters["packet_KB"] = double(expected.size()) / 1024;
    state.counters["peer_KB"] = double(peerExpected.size()) / 1024;
}

void BM_SampleList(benchmark::State &state)
{
    sampleList(state, true);
}

void BM_SampleListUncached(benchmark::State &state)
{
    sampleList(state, false);
}

// One frequency request of one question, at 8,000 respondents, with the project's other
// answers doubled between two measurements: it should cost what the question's answers
// cost, whatever the rest of the project holds.
void BM_Frequency(benchmark::State &state)
{
    const int respondents = envInt("MV_BENCH_FREQ_RESPONDENTS", 8000);
    const int rows = envInt("MV_BENCH_FREQ_ROWS", 10000000);
    TBenchServer &s = serverFor(false);
    const auto p = s.respondentsProject(respondents);
    const int half = std::max(1, rows / respondents / 2);
    const QString params = p.pid + QStringLiteral(";;#%1;-200");
    const auto median = [&](int qno) {
        std::vector<double> ms;
        QByteArray first;
        for (int i = 0; i < 15; ++i) {
            const auto t0 = std::chrono::steady_clock::now();
            const QByteArray got = s.dataSet(QStringLiteral("dbfFrequency"), params.arg(qno));
            ms.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                    .count());
            if (i == 0)
                first = got;
            else if (got != first)
                return -1.0;
        }
        std::sort(ms.begin(), ms.end());
        return ms[ms.size() / 2];
    };
    double small = 0, large = 0;
    for (auto _ : state) {
        s.addAnswers(p, 1, half);
        small = median(half / 2);
        s.addAnswers(p, half + 1, half);
        large = median(half / 2);
        if (small < 0 || large < 0) {
            state.SkipWithError("the same request answered differently");
            return;
        }
        state.SetIterationTime(large / 1000);
    }
    state.counters["answer_rows"] = double(2 * half) * respondents;
    state.counters["ms_half"] = small;
    state.counters["ms"] = large;
    state.counters["growth"] = small > 0 ? large / small : 0;
}

void BM_Logins(benchmark::State &state)
{
    const int clients = int(state.range(0));
    TBenchServer &s = serverFor(false);
    const std::string body = ("FunctionName=dbfLogIn&Params=" + s.company()
                              + QStringLiteral(";b@example.invalid;bench-pw"))
                                 .toStdString();
    TLoad load;
    for (auto _ : state) {
        load = runClients(s.port(), clients, benchSeconds(), "/mv/mv05f//e/GetFunction", {}, body,
                          "application/x-www-form-urlencoded", "True",
                          {"False", "The server is busy. Please try again later."});
        if (!load.wrong.isEmpty()) {
            state.SkipWithError(("login refused: " + load.wrong).constData());
            return;
        }
    }
    state.counters["logins/s"] = load.rate();
    // Password checks run on a bounded number of slots; a login finding all busy is refused
    // at once rather than queued (the designer asks again).
    state.counters["refused/s"] = load.seconds > 0 ? double(load.refused) / load.seconds : 0;
    state.counters["p50_ms"] = load.p50Ms;
    state.counters["p99_ms"] = load.p99Ms;
}

void registerAll()
{
    const bool pg = !qgetenv("MV_BENCH_PG").isEmpty();
    for (bool usePg : {false, true}) {
        if (usePg && !pg)
            continue;
        const char *name = usePg ? "PostgreSQL" : "SQLite";
        auto *e = benchmark::RegisterBenchmark((std::string("ExportRead/") + name).c_str(),
                                               BM_ExportRead, usePg);
        for (int n : envList("MV_BENCH_RESPONDENTS", {5000, 10000, 20000}))
            e->Arg(n);
        e->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
        benchmark::RegisterBenchmark((std::string("SampleUpload/") + name).c_str(), BM_SampleUpload,
                                     usePg)
            ->Arg(envInt("MV_BENCH_UPLOAD_ROWS", 20000))
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    benchmark::RegisterBenchmark("BM_Frequency", BM_Frequency)
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    for (int clients : {1, 16}) {
        benchmark::RegisterBenchmark("BM_SampleList", BM_SampleList)
            ->Arg(clients)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark("BM_SampleListUncached", BM_SampleListUncached)
            ->Arg(clients)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark("BM_Logins", BM_Logins)
            ->Arg(clients)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
}

} // namespace

int main(int argc, char **argv)
{
    // The server's own allocator setting, so that the figures are what its users get.
    mv::KeepLargeBlocksInProcess();
    QCoreApplication app(argc, argv);
    registerAll();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    gServers.clear();
    return 0;
}
