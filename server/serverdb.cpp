#include "serverdb.h"

#include <QDateTime>
#include <QSqlDriver>
#include <QSqlError>
#include <QScopeGuard>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QThread>

#include <sqlite3.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace survey {

namespace {

TFairMutex gSqliteWriteMutex;
std::atomic<int> gConnectionNo{0};
// SQLite's own checkpoints run inside the commit that passes the WAL's threshold, while the
// write lock is held: copying megabytes of an upload's pages into the database file and
// syncing it made every writer queued behind wait. Checkpoints run instead after a commit,
// outside the lock, at most one at a time and a few times a second; a passive checkpoint
// never waits for and never stops readers or writers.
std::atomic<bool> gCheckpointRunning{false};
std::atomic<qint64> gLastCheckpointMs{0};
constexpr qint64 kCheckpointEveryMs = 250;

[[noreturn]] void fail(const QString &what, const QSqlError &e)
{
    // PostgreSQL's class 53 (insufficient resources) names a full disk 53100.
    const QString code =
        e.nativeErrorCode() == QLatin1String("53100") ? QStringLiteral(" [disk full]") : QString();
    throw EStorageError(what + QStringLiteral(": ") + e.text() + code);
}

// Binds integers, texts, blobs and nulls as Qt's SQLite driver binds them (a null text is
// NULL); false for any other kind of value, which Qt's statement then binds.
bool bindSqlite(sqlite3_stmt *stmt, const QVariantList &binds)
{
    for (int i = 0; i < binds.size(); ++i) {
        const QVariant &v = binds.at(i);
        int rc = SQLITE_OK;
        const int type = v.typeId();
        if (v.isNull() || (type == QMetaType::QString && v.toString().isNull())
            || (type == QMetaType::QByteArray && v.toByteArray().isNull())) {
            rc = sqlite3_bind_null(stmt, i + 1);
        } else if (type == QMetaType::Int || type == QMetaType::LongLong || type == QMetaType::UInt
                   || type == QMetaType::Bool) {
            rc = sqlite3_bind_int64(stmt, i + 1, v.toLongLong());
        } else if (type == QMetaType::Double) {
            rc = sqlite3_bind_double(stmt, i + 1, v.toDouble());
        } else if (type == QMetaType::QString) {
            const QString &text = *static_cast<const QString *>(v.constData());
            rc = sqlite3_bind_text16(stmt, i + 1, text.utf16(),
                                     int(text.size() * qsizetype(sizeof(QChar))), SQLITE_TRANSIENT);
        } else if (type == QMetaType::QByteArray) {
            const QByteArray &bytes = *static_cast<const QByteArray *>(v.constData());
            rc = sqlite3_bind_blob(stmt, i + 1, bytes.constData(), int(bytes.size()),
                                   SQLITE_TRANSIENT);
        } else {
            return false;
        }
        if (rc != SQLITE_OK)
            throw EStorageError(QStringLiteral("bind: ") + QString::number(rc));
    }
    return true;
}

} // namespace

bool IsDiskFull(const EStorageError &e)
{
    const QString text = QString::fromLocal8Bit(e.what());
    return text.contains(QLatin1String("database or disk is full"))
           || text.contains(QLatin1String("No space left on device"))
           || text.endsWith(QLatin1String("[disk full]"));
}

namespace {

QSqlQuery prepared(QSqlDatabase &db, const QString &sql, const QVariantList &binds)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (binds.isEmpty()) {
        // Statements without values (schema, transactions) run directly: PostgreSQL
        // cannot prepare them.
        if (!q.exec(sql))
            fail(QStringLiteral("exec"), q.lastError());
        return q;
    }
    if (!q.prepare(sql))
        fail(QStringLiteral("prepare"), q.lastError());
    for (const QVariant &v : binds)
        q.addBindValue(v);
    if (!q.exec())
        fail(QStringLiteral("exec"), q.lastError());
    return q;
}

// SQLite counts every allocation in process-wide statistics under one process-wide lock:
// connections on different threads reading large answers take turns on it, so more
// clients got fewer answers than one. The server reads no statistics. Only possible before
// SQLite's first use in the process (later it is refused and changes nothing); Qt's driver
// shares the system library, and with it this setting.
void LeaveSqliteAllocationsUncounted()
{
    static std::once_flag once;
    std::call_once(once, [] { sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); });
}

} // namespace

TDb::TDb(const TStorageConfig &cfg) : mPg(cfg.isPg())
{
    if (!mPg)
        LeaveSqliteAllocationsUncounted();
    mName = QStringLiteral("survey-%1").arg(++gConnectionNo);
    QSqlDatabase db =
        QSqlDatabase::addDatabase(mPg ? QStringLiteral("QPSQL") : QStringLiteral("QSQLITE"), mName);
    if (mPg) {
        // The whole libpq connection text travels as connect options.
        db.setConnectOptions(cfg.pgConnInfo);
    } else {
        db.setDatabaseName(cfg.sqlitePath);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=15000"));
    }
    mDriver = db.driver();
    if (!db.open())
        fail(QStringLiteral("open"), db.lastError());
    if (!mPg) {
        run(QStringLiteral("pragma journal_mode=wal"));
        run(QStringLiteral("pragma foreign_keys=on"));
        run(QStringLiteral("pragma synchronous=normal"));
        run(QStringLiteral("pragma wal_autocheckpoint=0"));
    }
}

void TFairMutex::lock()
{
    std::unique_lock<std::mutex> lock(mMutex);
    const quint64 ticket = mNext++;
    mTurn.wait(lock, [&] { return mServing == ticket; });
}

void TFairMutex::unlock()
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        ++mServing;
    }
    mTurn.notify_all();
}

bool TFairMutex::try_lock()
{
    std::lock_guard<std::mutex> lock(mMutex);
    if (mServing != mNext)
        return false;
    ++mNext;
    return true;
}

bool TDb::alive()
{
    if (!mPg)
        return true;
    try {
        run(QStringLiteral("select 1"));
        return true;
    } catch (const EStorageError &) {
        return false;
    }
}

bool TDb::runIfWriterFree(const QString &sql, const QVariantList &binds)
{
    if (mPg) {
        run(sql, binds);
        return true;
    }
    std::unique_lock<TFairMutex> lock(gSqliteWriteMutex, std::try_to_lock);
    if (!lock.owns_lock())
        return false;
    run(sql, binds);
    return true;
}

void TDb::releaseThread()
{
    if (mDriver && mDriver->thread() == QThread::currentThread())
        mDriver->moveToThread(nullptr);
}

void TDb::adoptThread()
{
    // The driver has no thread while it is idle: any thread may take it (Qt lets a thread
    // pull only objects without a thread).
    if (mDriver && mDriver->thread() == nullptr)
        mDriver->moveToThread(QThread::currentThread());
}

TDb::~TDb()
{
    adoptThread();
    mKept.clear();
    {
        QSqlDatabase db = QSqlDatabase::database(mName, false);
        if (db.isOpen())
            db.close();
    }
    QSqlDatabase::removeDatabase(mName);
}

// Statements a PostgreSQL connection keeps prepared; past this many they are all dropped
// (texts are built from a few shapes, so this is reached rarely if ever).
constexpr qsizetype kKeptStatements = 256;

void TDb::withQuery(const QString &sql, const QVariantList &binds,
                    const std::function<void(QSqlQuery &)> &use)
{
    QSqlDatabase db = QSqlDatabase::database(mName, false);
    std::shared_ptr<QSqlQuery> kept = mPg && !binds.isEmpty() ? mKept.value(sql) : nullptr;
    // Qt's PostgreSQL driver prepares a statement, runs it and deallocates it in three round
    // trips; under load every round trip waits for the database to be scheduled, and a
    // write of a few statements stayed open for several hundred milliseconds. A statement
    // kept prepared runs in one. One still being read by a caller (the same text run again
    // while its rows are read) is not shared: that run gets a statement of its own.
    if (mPg && !binds.isEmpty() && (!kept || kept.use_count() == 2)) {
        if (!kept) {
            kept = std::make_shared<QSqlQuery>(db);
            kept->setForwardOnly(true);
            if (!kept->prepare(sql))
                fail(QStringLiteral("prepare"), kept->lastError());
            if (mKept.size() >= kKeptStatements)
                mKept.clear();
            mKept.insert(sql, kept);
        }
        for (int i = 0; i < binds.size(); ++i)
            kept->bindValue(i, binds.at(i));
        const auto finish = qScopeGuard([&] { kept->finish(); });
        if (!kept->exec())
            fail(QStringLiteral("exec"), kept->lastError());
        use(*kept);
        return;
    }
    QSqlQuery q = prepared(db, sql, binds);
    use(q);
}

qint64 TDb::run(const QString &sql, const QVariantList &binds)
{
    qint64 n = 0;
    withQuery(sql, binds, [&](QSqlQuery &q) {
        n = q.numRowsAffected();
        q.finish();
    });
    return n;
}

void TDb::runMany(const QString &sql, const std::function<bool(QVariantList &)> &next)
{
    QSqlDatabase db = QSqlDatabase::database(mName, false);
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.prepare(sql))
        fail(QStringLiteral("prepare"), q.lastError());
    QVariantList binds;
    while (next(binds)) {
        for (int i = 0; i < binds.size(); ++i)
            q.bindValue(i, binds.at(i));
        if (!q.exec())
            fail(QStringLiteral("exec"), q.lastError());
        binds.clear();
    }
    q.finish();
}

void TDb::runInBatches(const QString &head, int columns, const QList<QVariantList> &rows,
                       const QString &tail)
{
    // Statements of at most 300 values: within every database's limit, and few enough
    // statements that their own cost does not count.
    const int perStatement = std::max(1, 300 / std::max(1, columns));
    QStringList marks(perStatement, QStringLiteral("(")
                                        + QStringLiteral("?, ").repeated(columns - 1)
                                        + QStringLiteral("?)"));
    const QString full = head + marks.join(u',') + tail;
    std::optional<TStatement> statement;
    for (qsizetype start = 0; start < rows.size(); start += perStatement) {
        const qsizetype end = std::min<qsizetype>(rows.size(), start + perStatement);
        QVariantList binds;
        for (qsizetype i = start; i < end; ++i)
            binds << rows.at(i);
        if (end - start == perStatement) {
            if (!statement)
                statement.emplace(this->statement(full));
            statement->exec(binds);
        } else {
            run(head + QStringList(marks.mid(0, end - start)).join(u',') + tail, binds);
        }
    }
}

TDb::TStatement TDb::statement(const QString &sql)
{
    QSqlQuery q(QSqlDatabase::database(mName, false));
    q.setForwardOnly(true);
    if (!q.prepare(sql))
        fail(QStringLiteral("prepare"), q.lastError());
    sqlite3_stmt *direct = nullptr;
    if (sqlite3 *conn = sqliteConnection()) {
        const QByteArray text = sql.toUtf8();
        if (sqlite3_prepare_v3(conn, text.constData(), int(text.size()), SQLITE_PREPARE_PERSISTENT,
                               &direct, nullptr)
            != SQLITE_OK) {
            sqlite3_finalize(direct);
            direct = nullptr; // Qt's statement, prepared above, runs instead
        }
    }
    return TStatement(std::move(q), direct);
}

void TDb::TStatement::TFinalize::operator()(sqlite3_stmt *stmt) const
{
    sqlite3_finalize(stmt);
}

void TDb::TStatement::exec(const QVariantList &binds)
{
    if (mDirect) {
        sqlite3_stmt *stmt = mDirect.get();
        sqlite3_clear_bindings(stmt);
        if (bindSqlite(stmt, binds)) {
            const int rc = sqlite3_step(stmt);
            // Reset at once, as Qt's statement is finished: a commit in between finds no
            // statement still running.
            sqlite3_reset(stmt);
            if (rc != SQLITE_DONE && rc != SQLITE_ROW)
                throw EStorageError(QStringLiteral("exec: ")
                                    + QString::fromUtf8(sqlite3_errmsg(sqlite3_db_handle(stmt))));
            return;
        }
    }
    for (int i = 0; i < binds.size(); ++i)
        mQuery.bindValue(i, binds.at(i));
    if (!mQuery.exec())
        fail(QStringLiteral("exec"), mQuery.lastError());
    // Reset, not forgotten: the next exec runs the same prepared statement, and a commit
    // in between finds no statement still running.
    mQuery.finish();
}

QList<TRowValues> TDb::all(const QString &sql, const QVariantList &binds)
{
    QList<TRowValues> rows;
    withQuery(sql, binds, [&](QSqlQuery &q) {
        // The column count once: asking the query for its record builds a field object per
        // column, which on every row of a large answer costs more than reading the row.
        const int n = q.record().count();
        while (q.next()) {
            TRowValues r;
            r.reserve(n);
            for (int i = 0; i < n; ++i)
                r.append(q.value(i));
            rows.append(std::move(r));
        }
        q.finish();
    });
    return rows;
}

namespace {

// Rows through Qt's query (PostgreSQL, and SQLite statements whose values it binds).
class TQtRowCursor : public TRowCursor
{
public:
    explicit TQtRowCursor(QSqlQuery &q) : mQuery(q) { mValues.resize(q.record().count()); }
    void read()
    {
        for (int i = 0; i < mValues.size(); ++i)
            mValues[i] = mQuery.value(i);
    }
    int columns() const override { return int(mValues.size()); }
    TKind kind(int i) const override
    {
        const QVariant &v = mValues.at(i);
        if (v.isNull())
            return TKind::kNull;
        switch (v.typeId()) {
        case QMetaType::Int:
        case QMetaType::LongLong:
            return TKind::kInteger;
        default:
            return TKind::kOther;
        }
    }
    qint64 integer(int i) const override { return mValues.at(i).toLongLong(); }
    QByteArrayView utf8(int) const override { return {}; }
    QVariant value(int i) const override { return mValues.at(i); }

private:
    QSqlQuery &mQuery;
    QVariantList mValues;
};

// Rows straight from SQLite: a text is handed over as the bytes SQLite holds, where Qt
// would make a QString of every value of every row first.
class TSqliteRowCursor : public TRowCursor
{
public:
    explicit TSqliteRowCursor(sqlite3_stmt *stmt) : mStmt(stmt) {}
    int columns() const override { return sqlite3_column_count(mStmt); }
    TKind kind(int i) const override
    {
        switch (sqlite3_column_type(mStmt, i)) {
        case SQLITE_NULL:
            return TKind::kNull;
        case SQLITE_INTEGER:
            return TKind::kInteger;
        case SQLITE_TEXT:
            return TKind::kText;
        default:
            return TKind::kOther;
        }
    }
    qint64 integer(int i) const override { return sqlite3_column_int64(mStmt, i); }
    QByteArrayView utf8(int i) const override
    {
        const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(mStmt, i));
        return QByteArrayView(p, sqlite3_column_bytes(mStmt, i));
    }
    // The value Qt's SQLite driver makes of the column.
    QVariant value(int i) const override
    {
        switch (sqlite3_column_type(mStmt, i)) {
        case SQLITE_NULL:
            return QVariant(QMetaType::fromType<QString>());
        case SQLITE_INTEGER:
            return qlonglong(sqlite3_column_int64(mStmt, i));
        case SQLITE_FLOAT:
            return sqlite3_column_double(mStmt, i);
        case SQLITE_BLOB:
            return QByteArray(static_cast<const char *>(sqlite3_column_blob(mStmt, i)),
                              sqlite3_column_bytes(mStmt, i));
        default:
            return QString(reinterpret_cast<const QChar *>(sqlite3_column_text16(mStmt, i)),
                           sqlite3_column_bytes16(mStmt, i) / qsizetype(sizeof(QChar)));
        }
    }

private:
    sqlite3_stmt *mStmt;
};

} // namespace

sqlite3 *TDb::sqliteConnection() const
{
    const QVariant handle = mPg ? QVariant() : mDriver->handle();
    return handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0
               ? *static_cast<sqlite3 *const *>(handle.constData())
               : nullptr;
}

void TDb::each(const QString &sql, const QVariantList &binds,
               const std::function<void(const TRowCursor &)> &row)
{
    if (sqlite3 *conn = sqliteConnection()) {
        sqlite3_stmt *stmt = nullptr;
        const QByteArray text = sql.toUtf8();
        if (sqlite3_prepare_v2(conn, text.constData(), int(text.size()), &stmt, nullptr)
            != SQLITE_OK)
            throw EStorageError(QStringLiteral("prepare: ")
                                + QString::fromUtf8(sqlite3_errmsg(conn)));
        const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt *)> owned(stmt, sqlite3_finalize);
        if (bindSqlite(stmt, binds)) {
            const TSqliteRowCursor cursor(stmt);
            int rc;
            while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
                row(cursor);
            if (rc != SQLITE_DONE)
                throw EStorageError(QStringLiteral("step: ")
                                    + QString::fromUtf8(sqlite3_errmsg(conn)));
            return;
        }
    }
    withQuery(sql, binds, [&](QSqlQuery &q) {
        TQtRowCursor cursor(q);
        while (q.next()) {
            cursor.read();
            row(cursor);
        }
        q.finish();
    });
}

std::optional<TRowValues> TDb::one(const QString &sql, const QVariantList &binds)
{
    QList<TRowValues> rows = all(sql, binds);
    if (rows.isEmpty())
        return std::nullopt;
    return rows.first();
}

namespace {

std::atomic<qint64> gLongestHoldMs{0};
thread_local QString tHoldLabel;

qint64 steadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The end of a writing transaction that began at `sinceMs` (-1: none).
// A long hold names the time its begin and its commit took: the statements between them are
// the request's work, a slow begin or commit is the database's (or the disk's).
void noteHold(qint64 sinceMs, qint64 beginMs, qint64 commitMs)
{
    if (sinceMs < 0)
        return;
    const qint64 held = steadyMs() - sinceMs;
    qint64 longest = gLongestHoldMs.load();
    while (held > longest && !gLongestHoldMs.compare_exchange_weak(longest, held)) {}
    if (held >= kLoggedHoldMs) {
        std::fprintf(stderr,
                     "surveyserver: write lock held %lld ms (%s; begin %lld ms, commit %lld ms)\n",
                     (long long)held, tHoldLabel.toLocal8Bit().constData(), (long long)beginMs,
                     (long long)commitMs);
        std::fflush(stderr);
    }
}

} // namespace

qint64 LongestWriteHoldMs()
{
    return gLongestHoldMs.load();
}

void NameWriteHolds(const QString &request)
{
    tHoldLabel = request;
}

void TDb::begin(bool write)
{
    if (mInTx)
        throw EStorageError(QStringLiteral("nested transaction"));
    if (!mPg && write)
        mWriteLock = std::unique_lock<TFairMutex>(gSqliteWriteMutex);
    mWriteSinceMs = write ? steadyMs() : -1;
    try {
        run(mPg ? QStringLiteral("begin")
                : (write ? QStringLiteral("begin immediate") : QStringLiteral("begin")));
    } catch (...) {
        if (mWriteLock.owns_lock())
            mWriteLock.unlock();
        throw;
    }
    mBeginMs = write ? steadyMs() - mWriteSinceMs : 0;
    mInTx = true;
}

void TDb::commit()
{
    if (!mInTx)
        return;
    mInTx = false;
    const qint64 since = std::exchange(mWriteSinceMs, -1);
    const qint64 committing = steadyMs();
    try {
        run(QStringLiteral("commit"));
    } catch (...) {
        try {
            run(QStringLiteral("rollback"));
        } catch (...) {}
        noteHold(since, mBeginMs, steadyMs() - committing);
        if (mWriteLock.owns_lock())
            mWriteLock.unlock();
        throw;
    }
    noteHold(since, mBeginMs, steadyMs() - committing);
    if (mWriteLock.owns_lock()) {
        mWriteLock.unlock();
        checkpointSometimes();
    }
}

void TDb::checkpointSometimes()
{
    const qint64 now = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now().time_since_epoch())
                           .count();
    if (now - gLastCheckpointMs.load() < kCheckpointEveryMs || gCheckpointRunning.exchange(true))
        return;
    try {
        run(QStringLiteral("pragma wal_checkpoint(passive)"));
    } catch (const EStorageError &) {
        // The next commit tries again; the WAL only grows meanwhile.
    }
    gLastCheckpointMs = now;
    gCheckpointRunning = false;
}

void TDb::rollback()
{
    if (!mInTx)
        return;
    mInTx = false;
    noteHold(std::exchange(mWriteSinceMs, -1), mBeginMs, 0);
    try {
        run(QStringLiteral("rollback"));
    } catch (...) {}
    if (mWriteLock.owns_lock())
        mWriteLock.unlock();
}

namespace {
thread_local std::unordered_map<std::string, std::unique_ptr<TDb>> tThreadDbs;
}

TDb &ThreadDb(const TStorageConfig &cfg)
{
    std::unique_ptr<TDb> &db = tThreadDbs[cfg.key().toStdString()];
    if (!db)
        db = std::make_unique<TDb>(cfg);
    return *db;
}

void DropThreadDb()
{
    tThreadDbs.clear();
}

TDbPool::TDbPool(TStorageConfig cfg, int maxConnections)
    : mCfg(std::move(cfg)), mMax(std::max(1, maxConnections))
{}

TDbPool::~TDbPool()
{
    std::lock_guard<std::mutex> lock(mMutex);
    mIdle.clear();
}

TDbPool::TLease::~TLease()
{
    if (mPool)
        mPool->giveBack(std::move(mDb));
}

void TDbPool::giveBack(std::unique_ptr<TDb> db)
{
    // A connection still inside a transaction (a failed rollback) is not reusable.
    if (db && db->inTransaction())
        db.reset();
    if (db)
        db->releaseThread();
    {
        std::lock_guard<std::mutex> lock(mMutex);
        --mLent;
        if (db)
            mIdle.push_back(std::move(db));
    }
    // Waiters differ in how many connections they may use: one woken alone might not be
    // allowed the one that came back while another would.
    mFreed.notify_all();
}

TDbPool::TLease TDbPool::acquire(std::chrono::milliseconds wait, TCaller caller)
{
    {
        const int usable = caller == TCaller::cAnonymous ? mMax - mMax / 3 : mMax;
        std::unique_lock<std::mutex> lock(mMutex);
        if (!mFreed.wait_for(lock, wait, [&] { return mLent < usable; }))
            throw EStorageError(QStringLiteral("no database connection free"));
        ++mLent;
        if (!mIdle.empty()) {
            std::unique_ptr<TDb> db = std::move(mIdle.back());
            mIdle.pop_back();
            db->adoptThread();
            return TLease(this, std::move(db));
        }
    }
    // Opened outside the lock; a database that is restarting gets a few seconds.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
        try {
            return TLease(this, std::make_unique<TDb>(mCfg));
        } catch (const EStorageError &) {
            if (!mCfg.isPg() || std::chrono::steady_clock::now() >= until) {
                giveBack(nullptr);
                throw;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
}

void TDbPool::dropIdle()
{
    std::vector<std::unique_ptr<TDb>> idle;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        idle.swap(mIdle);
    }
}

int MigrateSchema(TDb &db, const std::vector<TMigration> &migrations)
{
    db.run(QStringLiteral("create table if not exists schema_version (version integer not null)"));
    int version = 0;
    const auto storedVersion = [&] {
        const auto r = db.one(QStringLiteral("select max(version) from schema_version"));
        return r && !r->value(0).isNull() ? r->value(0).toInt() : 0;
    };
    for (const TMigration &m : migrations) {
        InTransaction(db, true, [&] {
            // Another process may have run this step while this one waited for the lock.
            // Each version is looked up by itself: versions merged from branches may arrive
            // out of order.
            if (db.one(QStringLiteral("select 1 from schema_version where version = ?"),
                       {m.version}))
                return;
            for (QString sql : m.statements) {
                // Statements for one back end only.
                if (sql.startsWith(QLatin1String("PG:"))) {
                    if (!db.isPg())
                        continue;
                    sql.remove(0, 3);
                } else if (sql.startsWith(QLatin1String("SQLITE:"))) {
                    if (db.isPg())
                        continue;
                    sql.remove(0, 7);
                }
                sql.replace(QStringLiteral("%ID%"),
                            db.isPg() ? QStringLiteral("bigint generated by default as "
                                                       "identity primary key")
                                      : QStringLiteral("integer primary key autoincrement"));
                sql.replace(QStringLiteral("%BIGINT%"), QStringLiteral("bigint"));
                sql.replace(QStringLiteral("%BLOB%"),
                            db.isPg() ? QStringLiteral("bytea") : QStringLiteral("blob"));
                db.run(sql);
            }
            db.run(QStringLiteral("insert into schema_version (version) values (?)"), {m.version});
        });
    }
    version = storedVersion();
    return version;
}

void WithStartupLock(TDb &db, const std::function<void()> &f)
{
    if (!db.isPg()) {
        f();
        return;
    }
    // One key for this server's start-up, held for the session: migrations and seeding
    // then run in one process at a time.
    static const QString lockKey = QStringLiteral("7301062021");
    db.run(QStringLiteral("select pg_advisory_lock(") + lockKey + QLatin1Char(')'));
    try {
        f();
    } catch (...) {
        try {
            db.run(QStringLiteral("select pg_advisory_unlock(") + lockKey + QLatin1Char(')'));
        } catch (...) {}
        throw;
    }
    db.run(QStringLiteral("select pg_advisory_unlock(") + lockKey + QLatin1Char(')'));
}

QString NowText()
{
    return QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

qint64 NowSeconds()
{
    return QDateTime::currentSecsSinceEpoch();
}

} // namespace survey
