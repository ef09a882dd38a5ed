#pragma once
// Starts the real survey server on a free loopback port with a temporary database and talks
// to it the way the designer does (raw bodies, the double-slash paths, Bearer tokens).
#include "mvdataset.h"

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>

#include "testsupport.h"

#include <memory>

namespace servertest {

struct TReply
{
    int status = 0; // 0: no answer at all
    QByteArray body;
    QByteArray token; // the X-Session-Token header, if any
    QString text() const { return QString::fromUtf8(body); }
};

// A throwaway PostgreSQL cluster on loopback: the one whose port SURVEY_TEST_PG_PORT names,
// or the ctest fixture's, whose state file SURVEY_TEST_PG_STATE names (trust authentication
// for user postgres on 127.0.0.1); else one started by this test process when the server
// binaries are installed.
class TPgCluster
{
public:
    static TPgCluster *instance(); // null when PostgreSQL is not available
    ~TPgCluster();
    // A fresh, empty database; returns the connection text for --pg.
    QString newDatabase();
    // Restarts the cluster (only one this process started); false otherwise.
    bool restart();

private:
    bool start();
    QString mDir;
    int mPort = 0;
    int mNext = 0;
    bool mShared = false;
};

class TServer
{
public:
    enum TBackend { bSqlite, bPostgres };
    explicit TServer(TBackend backend = bSqlite);
    ~TServer();

    // Starts the executable with the storage options and any extra options.
    bool start(const QStringList &extra = {});
    void stop();
    bool restart(const QStringList &extra = {});
    int port() const { return mPort; }
    QString dbPath() const { return mDbPath; }
    QString storageArgDescription() const;
    // Serves the same database as another server (several processes on one database).
    void useDatabaseOf(const TServer &other);
    // The running process's id and its peak resident memory in KiB (0 when unknown).
    qint64 processId() const;
    qint64 peakResidentKib() const;
    // One number read straight from the server's database (-1 when it cannot be read).
    qint64 dbNumber(const QString &sql) const;

    // Raw exchange: path relative to the server root.
    TReply request(const QString &method, const QString &path, const QByteArray &body,
                   const QByteArray &contentType, const QByteArray &token = {});
    TReply post(const QString &op, const QByteArray &body, const QByteArray &token = {},
                const QByteArray &contentType = "Application/octet-stream");

    TReply function(const QString &code, const QString &params, const QByteArray &token);
    TReply dataSet(const QString &code, const QString &params, const QByteArray &token);
    TReply record(const QString &op, const QString &table, const QString &commaText,
                  const QByteArray &token, const QString &returning = {});
    TReply upload(const QString &op, const QString &query, const QString &field,
                  const QString &fileName, const QByteArray &bytes, const QByteArray &token);

    // Conveniences that assert little; they return the token or the empty array.
    QByteArray signUp(const QString &company, const QString &password, const QString &email);
    QByteArray logIn(const QString &company, const QString &user, const QString &password);
    // A new project of the token's company; returns its id text.
    QString newProject(const QByteArray &token, const QString &company, const QString &desc);

    QString lastOutput() const;
    // What the server has logged (its standard error) since this object first started it,
    // the log of a stopped server included.
    QString log();

private:
    TBackend mBackend;
    QTemporaryDir mDir;
    QString mDbPath;
    QString mPg;
    std::unique_ptr<QProcess> mProc;
    int mPort = 0;
    QStringList mExtra;
    QString mOutput;
    QString mLog;
};

// A socket from a given loopback address (127.0.0.2, ...) to the server on that port; -1 when
// it cannot connect.
int ConnectFrom(const char *fromAddress, int port);

// The multipart body the designer sends for one file.
QByteArray MultipartBody(const QString &field, const QString &fileName, const QByteArray &bytes);
extern const QByteArray kBoundary;

// A packet answer loaded into a dataset; false when it is not a packet.
bool LoadPacket(TMVDataSet &ds, const QByteArray &bytes);

// The rows of a loaded dataset as text (storage order), fields by name.
QStringList RowTexts(TMVDataSet &ds, const QStringList &fields);

} // namespace servertest
