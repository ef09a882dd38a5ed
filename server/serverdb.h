#pragma once
// Storage of the survey server: a bounded pool of connections to a SQLite file (WAL, busy
// time-out) or to PostgreSQL, with the schema created and upgraded by versioned migrations
// that any number of processes may run at once. Every statement takes bound parameters; no
// value or identifier is ever spliced into SQL text.
#include "serverschema.h"

#include <QHash>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

class QSqlDriver;

namespace survey {

struct TStorageConfig
{
    QString sqlitePath; // used when pgConnInfo is empty
    QString pgConnInfo; // "host=... port=... dbname=... user=..."
    bool isPg() const { return !pgConnInfo.isEmpty(); }
    // Tells configurations apart: one connection never serves another configuration.
    QString key() const
    {
        return isPg() ? QStringLiteral("pg:") + pgConnInfo : QStringLiteral("sqlite:") + sqlitePath;
    }
};

// Raised for any storage failure; its text is for the server's log only, never for the
// answer (it may hold SQL).
class EStorageError : public std::exception
{
public:
    explicit EStorageError(QString m) : mText(m.toStdString()) {}
    const char *what() const noexcept override { return mText.c_str(); }

private:
    std::string mText;
};

// Whether a storage failure says the database's disk (or file) is full.
bool IsDiskFull(const EStorageError &e);

using TRowValues = QVariantList;

// One result row while TDb::each reads it; valid only during the call it is given to.
class TRowCursor
{
public:
    enum class TKind { kNull, kInteger, kText, kOther };
    virtual ~TRowCursor() = default;
    virtual int columns() const = 0;
    virtual TKind kind(int column) const = 0;
    virtual qint64 integer(int column) const = 0;      // a kInteger column
    virtual QByteArrayView utf8(int column) const = 0; // a kText column, as stored
    virtual QVariant value(int column) const = 0;      // any column, as all() gives it
};

// A lock taken in arrival order: a short write waits only for the writers ahead of it,
// never also for later ones that happened to grab the lock first.
class TFairMutex
{
public:
    void lock();
    void unlock();
    bool try_lock(); // only when nobody holds it or waits for it

private:
    std::mutex mMutex;
    std::condition_variable mTurn;
    quint64 mNext = 0;
    quint64 mServing = 0;
};

class TDb
{
public:
    explicit TDb(const TStorageConfig &cfg);
    ~TDb();
    TDb(const TDb &) = delete;
    TDb &operator=(const TDb &) = delete;

    bool isPg() const { return mPg; }
    // " for update" on PostgreSQL, where concurrent writers read the same rows; SQLite's
    // writing transactions already run one at a time.
    QString forUpdate() const { return mPg ? QStringLiteral(" for update") : QString(); }
    // False when the connection no longer answers (the database restarted or dropped it).
    bool alive();
    // A connection is used by one thread at a time: a pool lets it go from the thread that
    // gave it back and takes it into the thread that borrows it.
    void releaseThread();
    void adoptThread();

    // Runs a statement with "?" placeholders; returns the number of rows changed.
    qint64 run(const QString &sql, const QVariantList &binds = {});
    // One statement prepared once and run for every set of values that next() gives, until
    // it answers false (bulk inserts: one round trip per run instead of three).
    void runMany(const QString &sql, const std::function<bool(QVariantList &)> &next);
    // A statement prepared once and run for many sets of values, also across transactions:
    // an upload stored in steps prepares its insert once, not at every step.
    class TStatement
    {
    public:
        explicit TStatement(QSqlQuery query, sqlite3_stmt *direct = nullptr)
            : mQuery(std::move(query)), mDirect(direct)
        {}
        void exec(const QVariantList &binds);

    private:
        struct TFinalize
        {
            void operator()(sqlite3_stmt *stmt) const;
        };
        QSqlQuery mQuery;
        // On SQLite the same statement straight on the connection: Qt's binding of a value
        // costs more than SQLite's storing of it. Values of kinds it does not bind go
        // through Qt's statement.
        std::unique_ptr<sqlite3_stmt, TFinalize> mDirect;
    };
    TStatement statement(const QString &sql);
    // Rows inserted many to a statement: `head` ("insert into t (a, b) values "), then the
    // rows' placeholder groups, then `tail` (an "on conflict" clause, or nothing).
    void runInBatches(const QString &head, int columns, const QList<QVariantList> &rows,
                      const QString &tail = {});
    // All result rows.
    QList<TRowValues> all(const QString &sql, const QVariantList &binds = {});
    // Every result row handed to `row` as it is read, none kept: for large answers written
    // straight out. SQLite's rows are read without Qt's copy of every value.
    void each(const QString &sql, const QVariantList &binds,
              const std::function<void(const TRowCursor &)> &row);
    // The first result row, if any.
    std::optional<TRowValues> one(const QString &sql, const QVariantList &binds = {});

    // Transactions. A writing transaction on SQLite takes the write lock at once
    // (BEGIN IMMEDIATE) and a process-wide mutex, so that concurrent writers queue instead
    // of failing on a lock upgrade.
    void begin(bool write);
    void commit();
    void rollback();
    bool inTransaction() const { return mInTx; }

    // Runs one statement on its own unless another writer of this process holds SQLite's
    // write lock: for bookkeeping that may be skipped (a session's last use) and must never
    // make a reader wait. Answers whether it ran.
    bool runIfWriterFree(const QString &sql, const QVariantList &binds);

private:
    // SQLite: copies the WAL into the database file now and then, outside the write lock.
    void checkpointSometimes();
    // SQLite's own connection under Qt's; null on PostgreSQL.
    sqlite3 *sqliteConnection() const;
    // Runs one statement and hands its query to `use` (which reads its rows).
    void withQuery(const QString &sql, const QVariantList &binds,
                   const std::function<void(QSqlQuery &)> &use);

    QString mName;
    QSqlDriver *mDriver = nullptr; // owned by Qt's connection registry
    bool mPg = false;
    bool mInTx = false;
    std::unique_lock<TFairMutex> mWriteLock;
    qint64 mWriteSinceMs = -1; // when this writing transaction took the lock
    qint64 mBeginMs = 0;       // how long taking it took (begin immediate)
    // PostgreSQL: statements kept prepared on this connection, by their text.
    QHash<QString, std::shared_ptr<QSqlQuery>> mKept;
};

// The longest time any writing transaction of this process held SQLite's write lock (on
// PostgreSQL: stayed open), in milliseconds. Holds of kLoggedHoldMs or more are also logged
// as they end.
qint64 LongestWriteHoldMs();
// Names the request the calling thread serves, for the log of long holds.
void NameWriteHolds(const QString &request);
constexpr qint64 kLoggedHoldMs = 50;

// The calling thread's connection for that configuration, opened on first use.
TDb &ThreadDb(const TStorageConfig &cfg);
// Closes the calling thread's connections, so that the next use opens new ones.
void DropThreadDb();

// At most a fixed number of connections to one database, lent out one request at a time;
// a request waits for a free one. Connections that turned out dead are not given back.
class TDbPool
{
public:
    TDbPool(TStorageConfig cfg, int maxConnections);
    ~TDbPool();
    TDbPool(const TDbPool &) = delete;
    TDbPool &operator=(const TDbPool &) = delete;

    class TLease
    {
    public:
        TLease(TDbPool *pool, std::unique_ptr<TDb> db) : mPool(pool), mDb(std::move(db)) {}
        TLease(TLease &&o) noexcept : mPool(std::exchange(o.mPool, nullptr)), mDb(std::move(o.mDb))
        {}
        TLease &operator=(TLease &&) = delete;
        ~TLease();
        TDb &operator*() const { return *mDb; }
        TDb *operator->() const { return mDb.get(); }
        // Closes this connection instead of giving it back (it was found dead).
        void discard() { mDb.reset(); }

    private:
        TDbPool *mPool;
        std::unique_ptr<TDb> mDb;
    };

    // A connection, opened when none is idle; waits up to `wait` for one to come back when
    // all are lent. Opening retries for a few seconds while the database restarts. Raises
    // EStorageError when none can be had. Requests of callers without a session (logins,
    // sign-ups, guesses) leave a third of the connections to those with one.
    enum class TCaller { cWithSession, cAnonymous };
    TLease acquire(std::chrono::milliseconds wait = std::chrono::seconds(30),
                   TCaller caller = TCaller::cWithSession);
    // Closes every idle connection (after one was found dead: they went with it).
    void dropIdle();
    int maxConnections() const { return mMax; }
    const TStorageConfig &config() const { return mCfg; }

private:
    void giveBack(std::unique_ptr<TDb> db);

    TStorageConfig mCfg;
    int mMax;
    std::mutex mMutex;
    std::condition_variable mFreed;
    std::vector<std::unique_ptr<TDb>> mIdle;
    int mLent = 0;
};

// One transaction around a callable: committed when it returns, rolled back when it
// throws (the exception passes on).
template<typename F>
auto InTransaction(TDb &db, bool write, F &&f)
{
    db.begin(write);
    try {
        if constexpr (std::is_void_v<decltype(f())>) {
            f();
            db.commit();
        } else {
            auto r = f();
            db.commit();
            return r;
        }
    } catch (...) {
        db.rollback();
        throw;
    }
}

// Runs the migrations the database has not had yet, in the order given; returns the newest
// version. Safe to run from several processes at once: each step re-reads the version
// inside its own writing transaction.
int MigrateSchema(TDb &db, const std::vector<TMigration> &migrations);

// Runs f while holding the database-wide start-up lock (a PostgreSQL advisory lock; on
// SQLite the writing transactions of f serialise the processes already), so that the
// schema and the demo data are made once however many processes start together.
void WithStartupLock(TDb &db, const std::function<void()> &f);

// The current time as stored: "yyyy-MM-dd hh:mm:ss" (UTC) and seconds since the epoch.
QString NowText();
qint64 NowSeconds();

} // namespace survey
