/*
 * Helpers that run the survey server binary as a child process and talk to it over HTTP,
 * optionally backed by a PostgreSQL cluster. TServer::start launches the binary with its storage
 * arguments and reads the port from its "Listening on" line. Every helper (function, dataSet,
 * record, upload, signUp, logIn, newProject) builds a form, comma-text or multipart body and goes
 * through post into request, which opens a fresh httplib client. TPgCluster is a lazily made
 * singleton: a shared cluster named by the environment, or a private one initialised in a
 * temporary folder. Each PostgreSQL TServer asks it for a new database in its constructor, and
 * useDatabaseOf must run before start for two servers to share storage.
 */
#include "servertestsupport.h"

#include "mvpacket.h"
#include "testsupport.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QThread>

#include <httplib.h>

#include <atomic>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace servertest {

// Used both as the part separator in MultipartBody and in the Content-Type that upload sends, so
// the two must stay identical.
const QByteArray kBoundary = "0A1B2C3D_Synapse_boundary";

int ConnectFrom(const char *fromAddress, int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return -1;
    // The zeroed sin_port leaves the source port to the kernel.
    sockaddr_in from{};
    from.sin_family = AF_INET;
    ::inet_pton(AF_INET, fromAddress, &from.sin_addr);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(quint16(port));
    ::inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    // The bind must come before connect, because connect would otherwise pick the source address
    // itself.
    if (::bind(fd, reinterpret_cast<sockaddr *>(&from), sizeof from) != 0
        || ::connect(fd, reinterpret_cast<sockaddr *>(&to), sizeof to) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Builds a body with a single file part, closed by the final boundary followed by "--".
QByteArray MultipartBody(const QString &field, const QString &fileName, const QByteArray &bytes)
{
    QByteArray b;
    b += "--" + kBoundary + "\r\n";
    b += "content-disposition: form-data; name=\"" + field.toUtf8() + "\"; filename=\""
         + fileName.toUtf8() + "\"\r\n";
    b += "Content-Type: Application/octet-string\r\n\r\n";
    b += bytes;
    b += "\r\n--" + kBoundary + "--\r\n";
    return b;
}

// Closing first makes the packet replace whatever the data set held before. Only EMVError is
// turned into false; other exceptions pass through.
bool LoadPacket(TMVDataSet &ds, const QByteArray &bytes)
{
    try {
        ds.close();
        LoadDataSetFromPacket(ds, bytes);
        return true;
    } catch (const EMVError &) {
        return false;
    }
}

// Walks every row from first to eof and joins the named fields with '|'. For example, {"RID",
// "KeyCode"} gives lines like "5|ABC". The cursor is left at eof.
QStringList RowTexts(TMVDataSet &ds, const QStringList &fields)
{
    QStringList out;
    for (ds.first(); !ds.eof(); ds.next()) {
        QStringList cells;
        for (const QString &f : fields)
            cells.append(ds.fieldByName(f)->asString());
        out.append(cells.join(QLatin1Char('|')));
    }
    return out;
}

// ------------------------------------------------------------------ PostgreSQL

static const QString kPgBin = QStringLiteral("/usr/lib/postgresql/15/bin");

// As root the command runs as the postgres user through su; otherwise it runs through sh as the
// current user. Success needs a finish within 60 s, a normal exit and exit code 0.
static bool runAsPostgres(const QString &command)
{
    QProcess p;
    if (getuid() == 0)
        p.start(QStringLiteral("su"), {QStringLiteral("postgres"), QStringLiteral("-c"), command});
    else
        p.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command});
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Only the first call decides, because of the tried flag. Every later call returns the same
// pointer, which stays null if no cluster could be found or started.
TPgCluster *TPgCluster::instance()
{
    static std::unique_ptr<TPgCluster> cluster;
    static bool tried = false;
    if (!tried) {
        tried = true;
        QString shared = qEnvironmentVariable("SURVEY_TEST_PG_PORT");
        // The cluster of the ctest fixture: its state file holds "port folder".
        QFile state(qEnvironmentVariable("SURVEY_TEST_PG_STATE"));
        if (shared.isEmpty() && state.open(QIODevice::ReadOnly))
            shared = QString::fromUtf8(state.readAll()).section(u' ', 0, 0);
        if (!shared.isEmpty() && shared.toInt() > 0) {
            // A cluster that was started for the whole run.
            auto c = std::unique_ptr<TPgCluster>(new TPgCluster);
            c->mPort = shared.toInt();
            // A shared cluster is neither restarted nor stopped by this process: restart and the
            // destructor return early.
            c->mShared = true;
            cluster = std::move(c);
        } else if (QFile::exists(kPgBin + QStringLiteral("/initdb"))
                   && QFile::exists(QStringLiteral("/usr/bin/psql"))) {
            auto c = std::unique_ptr<TPgCluster>(new TPgCluster);
            // If start fails no cluster is kept, and because tried is already set it is never
            // attempted again.
            if (c->start())
                cluster = std::move(c);
        }
    }
    return cluster.get();
}

bool TPgCluster::start()
{
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/surveypg-XXXXXX"));
    if (!dir.isValid())
        return false;
    // The folder is kept past this scope because the destructor stops the server and then removes
    // it.
    dir.setAutoRemove(false);
    mDir = dir.path();
    if (getuid() == 0) {
        // initdb running as postgres must be able to write into the folder.
        QProcess::execute(QStringLiteral("chown"), {QStringLiteral("postgres"), mDir});
    }
    // Trust authentication lets newDatabase, dbNumber and the server connect as postgres with no
    // password.
    if (!runAsPostgres(kPgBin + QStringLiteral("/initdb -D ") + mDir
                       + QStringLiteral("/data -U postgres --auth=trust >/dev/null")))
        return false;
    // Another process may take the free port first: try a few.
    for (int attempt = 0; attempt < 3; ++attempt) {
        mPort = testsupport::freeLoopbackPort();
        const QString cmd = kPgBin + QStringLiteral("/pg_ctl -D ") + mDir
                            + QStringLiteral("/data -l ") + mDir
                            + QStringLiteral("/log -o '-p %1 -k %2 -c listen_addresses=127.0.0.1' "
                                             "-w start >/dev/null")
                                  .arg(mPort)
                                  .arg(mDir);
        if (runAsPostgres(cmd))
            return true;
    }
    return false;
}

TPgCluster::~TPgCluster()
{
    if (mShared || mDir.isEmpty())
        return;
    runAsPostgres(kPgBin + QStringLiteral("/pg_ctl -D ") + mDir
                  + QStringLiteral("/data -m fast stop >/dev/null"));
    QDir(mDir).removeRecursively();
}

// Returns false for a shared cluster; RestartCostsNoRequest uses that result to skip. The fast
// mode drops open connections.
bool TPgCluster::restart()
{
    if (mShared || mDir.isEmpty())
        return false;
    return runAsPostgres(kPgBin + QStringLiteral("/pg_ctl -D ") + mDir
                         + QStringLiteral("/data -m fast -w restart >/dev/null"));
}

// The name joins the process id, a per-cluster counter and the time in milliseconds, for example
// survey_4242_1_<ms>. An empty result makes TServer::start refuse to run.
QString TPgCluster::newDatabase()
{
    // Unique across the test processes that share one cluster.
    const QString name = QStringLiteral("survey_%1_%2_%3")
                             .arg(QCoreApplication::applicationPid())
                             .arg(++mNext)
                             .arg(QDateTime::currentMSecsSinceEpoch());
    QProcess p;
    p.start(QStringLiteral("psql"),
            {QStringLiteral("-h"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"),
             QString::number(mPort), QStringLiteral("-U"), QStringLiteral("postgres"),
             QStringLiteral("-q"), QStringLiteral("-c"),
             QStringLiteral("create database ") + name});
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return {};
    return QStringLiteral("host=127.0.0.1 port=%1 dbname=%2 user=postgres").arg(mPort).arg(name);
}

// ------------------------------------------------------------------ server

TServer::TServer(TBackend backend) : mBackend(backend)
{
    // The SQLite path is set for either backend. For PostgreSQL, mDir also holds the server's
    // files folder.
    mDbPath = mDir.filePath(QStringLiteral("survey.db"));
    // With no cluster, mPg stays empty and start returns false.
    if (mBackend == bPostgres) {
        if (TPgCluster *c = TPgCluster::instance())
            mPg = c->newDatabase();
    }
}

TServer::~TServer()
{
    stop();
}

QString TServer::storageArgDescription() const
{
    return mBackend == bPostgres ? mPg : mDbPath;
}

// Copies only the storage settings, not the process or port. Each server still keeps its own mDir.
void TServer::useDatabaseOf(const TServer &other)
{
    mBackend = other.mBackend;
    mPg = other.mPg;
    mDbPath = other.mDbPath;
}

qint64 TServer::processId() const
{
    // Returns 0 when no process exists or it has exited.
    return mProc && mProc->state() != QProcess::NotRunning ? mProc->processId() : 0;
}

// VmHWM is the peak resident size in kB. A line such as "VmHWM:   12345 kB" yields 12345. Returns
// 0 when it cannot be read, and UploadMemoryStaysNearItsBody skips its check in that case.
qint64 TServer::peakResidentKib() const
{
    QFile f(QStringLiteral("/proc/%1/status").arg(processId()));
    if (processId() == 0 || !f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

qint64 TServer::dbNumber(const QString &sql) const
{
    // A connection name unique to each call lets threads query concurrently without clashing on
    // Qt's named connections.
    static std::atomic<int> next{0};
    const QString name = QStringLiteral("test-check-%1").arg(++next);
    // -1 marks a failed open, a failed query or an empty result.
    qint64 out = -1;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(
            mBackend == bSqlite ? QStringLiteral("QSQLITE") : QStringLiteral("QPSQL"), name);
        if (mBackend == bSqlite)
            db.setDatabaseName(dbPath());
        else
            db.setConnectOptions(storageArgDescription());
        if (db.open()) {
            QSqlQuery q(db);
            if (q.exec(sql) && q.next())
                out = q.value(0).toLongLong();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return out;
}

// Any earlier process is stopped first. Port 0 lets the server choose its own port, which is then
// read from stdout within 30 s.
bool TServer::start(const QStringList &extra)
{
    stop();
    mExtra = extra;
    QStringList args;
    args << QStringLiteral("--listen") << QStringLiteral("127.0.0.1:0");
    if (mBackend == bPostgres) {
        if (mPg.isEmpty())
            return false;
        args << QStringLiteral("--pg") << mPg << QStringLiteral("--files")
             << mDir.filePath(QStringLiteral("files"));
    } else {
        args << QStringLiteral("--db") << mDbPath;
    }
    args << extra;
    mProc = std::make_unique<QProcess>();
    mProc->setProcessChannelMode(QProcess::SeparateChannels);
    mProc->start(QStringLiteral(MV_SURVEYSERVER_BIN), args);
    if (!mProc->waitForStarted(10000))
        return false;
    QElapsedTimer timer;
    timer.start();
    QByteArray out;
    while (timer.elapsed() < 30000) {
        mProc->waitForReadyRead(200);
        out += mProc->readAllStandardOutput();
        const qsizetype at = out.indexOf("Listening on ");
        if (at >= 0 && out.indexOf('\n', at) > at) {
            const QByteArray line = out.mid(at, out.indexOf('\n', at) - at);
            mPort = line.mid(line.lastIndexOf(':') + 1).trimmed().toInt();
            mOutput = QString::fromUtf8(out);
            return mPort > 0;
        }
        // Stops waiting as soon as the process has died.
        if (mProc->state() == QProcess::NotRunning)
            break;
    }
    // On failure, stderr is added so lastOutput shows why the process did not start.
    mOutput = QString::fromUtf8(out + mProc->readAllStandardError());
    return false;
}

void TServer::stop()
{
    if (!mProc)
        return;
    if (mProc->state() != QProcess::NotRunning) {
        // Asks politely first and kills only after 10 s. Stderr goes into mLog so the log outlives
        // the process.
        mProc->terminate();
        if (!mProc->waitForFinished(10000)) {
            mProc->kill();
            mProc->waitForFinished(5000);
        }
    }
    mLog += QString::fromUtf8(mProc->readAllStandardError());
    mProc.reset();
}

QString TServer::log()
{
    if (mProc && mProc->state() != QProcess::NotRunning) {
        mProc->setReadChannel(QProcess::StandardError);
        // Drains stderr until 50 ms pass with nothing new. Standard output is then restored as the
        // channel that waitForReadyRead watches.
        while (mProc->bytesAvailable() > 0 || mProc->waitForReadyRead(50))
            mLog += QString::fromUtf8(mProc->readAllStandardError());
        mProc->setReadChannel(QProcess::StandardOutput);
    }
    return mLog;
}

bool TServer::restart(const QStringList &extra)
{
    stop();
    // An empty list reuses the previous options, so restart cannot drop options that were given
    // earlier.
    return start(extra.isEmpty() ? mExtra : extra);
}

QString TServer::lastOutput() const
{
    return mOutput;
}

TReply TServer::request(const QString &method, const QString &path, const QByteArray &body,
                        const QByteArray &contentType, const QByteArray &token)
{
    // A new client per call makes concurrent requests from test threads independent.
    httplib::Client cli("127.0.0.1", mPort);
    cli.set_read_timeout(60, 0);
    cli.set_write_timeout(60, 0);
    httplib::Headers headers;
    if (!token.isEmpty())
        headers.emplace("Authorization", "Bearer " + token.toStdString());
    const std::string p = path.toStdString();
    // Any method other than "GET" is sent as POST.
    httplib::Result res = method == QLatin1String("GET")
                              ? cli.Get(p, headers)
                              : cli.Post(p, headers, body.constData(), size_t(body.size()),
                                         contentType.toStdString());
    TReply r;
    // A transport failure returns a default TReply, with empty body and token.
    if (!res)
        return r;
    r.status = res->status;
    r.body = QByteArray::fromStdString(res->body);
    // The session token is taken from this header, so signUp and logIn return it.
    r.token = QByteArray::fromStdString(res->get_header_value("X-Session-Token"));
    return r;
}

TReply TServer::post(const QString &op, const QByteArray &body, const QByteArray &token,
                     const QByteArray &contentType)
{
    return request(QStringLiteral("POST"), QStringLiteral("/mv/mv05f//e/") + op, body, contentType,
                   token);
}

TReply TServer::function(const QString &code, const QString &params, const QByteArray &token)
{
    // Params are not percent-encoded; ';'-separated lists are sent as written.
    return post(
        QStringLiteral("GetFunction"),
        (QStringLiteral("FunctionName=") + code + QStringLiteral("&Params=") + params).toUtf8(),
        token, "application/x-www-form-urlencoded");
}

TReply TServer::dataSet(const QString &code, const QString &params, const QByteArray &token)
{
    return post(QStringLiteral("GetDataSet"),
                (QStringLiteral("Name=") + code + QStringLiteral("&Params=") + params).toUtf8(),
                token, "application/x-www-form-urlencoded");
}

TReply TServer::record(const QString &op, const QString &table, const QString &commaText,
                       const QByteArray &token, const QString &returning)
{
    // Matching is always empty. Returning names the column whose value the reply text should
    // carry.
    return post(op + QStringLiteral("?TableName=") + table + QStringLiteral("&Matching=&Returning=")
                    + returning,
                commaText.toUtf8(), token);
}

TReply TServer::upload(const QString &op, const QString &query, const QString &field,
                       const QString &fileName, const QByteArray &bytes, const QByteArray &token)
{
    // The '?' is added only when there is a query.
    const QString path = query.isEmpty() ? op : op + QLatin1Char('?') + query;
    return post(path, MultipartBody(field, fileName, bytes), token,
                "multipart/form-data; boundary=" + kBoundary);
}

QByteArray TServer::signUp(const QString &company, const QString &password, const QString &email)
{
    // Sent without a token; an empty result means no session was made.
    const TReply r = record(QStringLiteral("InsertRecord"), QStringLiteral("users"),
                            QStringLiteral("user_id=") + company + QStringLiteral(",PW=") + password
                                + QStringLiteral(",E_Mail=") + email,
                            {}, QStringLiteral("user_id"));
    return r.token;
}

QByteArray TServer::logIn(const QString &company, const QString &user, const QString &password)
{
    const TReply r = function(QStringLiteral("dbfLogIn"),
                              company + QLatin1Char(';') + user + QLatin1Char(';') + password, {});
    // Returns the token only when the reply text is "True".
    return r.text() == QLatin1String("True") ? r.token : QByteArray();
}

QString TServer::newProject(const QByteArray &token, const QString &company, const QString &desc)
{
    // An empty Project_id asks for a new project. The quotes keep spaces and commas in the
    // description inside one comma-text item, and the reply text is the new id.
    const TReply r = record(QStringLiteral("SetRecord"), QStringLiteral("Projects"),
                            QStringLiteral("Owner=") + company
                                + QStringLiteral(",Project_id=,Wave=0,Lang=Default,\"Project_desc=")
                                + desc + QLatin1Char('"'),
                            token, QStringLiteral("Project_id"));
    return r.text();
}

} // namespace servertest
