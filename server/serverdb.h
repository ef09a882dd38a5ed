#pragma once
// Storage of the survey server: one connection per worker thread, to a SQLite file (WAL,
// busy time-out) or to PostgreSQL, with the schema created and upgraded by versioned
// migrations. Every statement takes bound parameters; no value or identifier is ever
// spliced into SQL text.
#include <QSqlDatabase>
#include <QString>
#include <QVariant>

#include <memory>
#include <mutex>
#include <optional>

namespace survey {

struct TStorageConfig
{
    QString sqlitePath;    // used when pgConnInfo is empty
    QString pgConnInfo;    // "host=... port=... dbname=... user=..."
    bool isPg() const { return !pgConnInfo.isEmpty(); }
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

using TRowValues = QVariantList;

class TDb
{
public:
    explicit TDb(const TStorageConfig &cfg);
    ~TDb();
    TDb(const TDb &) = delete;
    TDb &operator=(const TDb &) = delete;

    bool isPg() const { return mPg; }

    // Runs a statement with "?" placeholders; returns the number of rows changed.
    qint64 run(const QString &sql, const QVariantList &binds = {});
    // All result rows.
    QList<TRowValues> all(const QString &sql, const QVariantList &binds = {});
    // The first result row, if any.
    std::optional<TRowValues> one(const QString &sql, const QVariantList &binds = {});

    // Transactions. A writing transaction on SQLite takes the write lock at once
    // (BEGIN IMMEDIATE) and a process-wide mutex, so that concurrent writers queue instead
    // of failing on a lock upgrade.
    void begin(bool write);
    void commit();
    void rollback();
    bool inTransaction() const { return mInTx; }

private:
    QString mName;
    bool mPg = false;
    bool mInTx = false;
    std::unique_lock<std::mutex> mWriteLock;
};

// The connection of the calling thread, opened on first use.
TDb &ThreadDb(const TStorageConfig &cfg);
// Closes it, so that the next request opens a new one (after a storage failure, which may
// be a lost connection).
void DropThreadDb();

// One transaction around a callable: committed when it returns, rolled back when it
// throws (the exception passes on).
template <typename F>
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

// Brings the schema to the newest version; returns that version.
int MigrateSchema(TDb &db);

// The current time as stored: "yyyy-MM-dd hh:mm:ss" (UTC) and seconds since the epoch.
QString NowText();
qint64 NowSeconds();

} // namespace survey
