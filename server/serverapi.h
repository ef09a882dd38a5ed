#pragma once
// What a request handler sees: the parsed call, the caller's session and the storage, and
// the table through which the server finds the handler of each request. Adding a request
// means adding one entry to the registry in its group's registration (serverrequests.h).
#include "serveranswercache.h"
#include "serverdb.h"
#include "serverwire.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <any>
#include <functional>
#include <optional>
#include <stdexcept>

namespace survey {

// The answer form a request keeps even when it is refused: the designer reads Boolean
// codes as Booleans and integer codes as integers and raises an error on anything else.
enum class TAnswerKind {
    akPacket,  // a dataset packet; a refusal is a short text the designer shows
    akBoolean, // "True"/"False"; a refusal is "False"
    akInteger, // a decimal integer; a refusal is "0"
    akText,    // a short text the designer shows; a refusal is its text
    akQuiet,   // record posts and key codes: a refusal is the empty text
    akFile,    // file download: a refusal is "FILE NOT FOUND"
};

// The short refusal texts; never SQL, paths or internal messages.
inline const QString kNotLoggedIn = QStringLiteral("Not logged in");
inline const QString kNotAllowed = QStringLiteral("Not allowed");
inline const QString kBeingEdited = QStringLiteral("This project is being edited by other person");
inline const QString kInvalidData = QStringLiteral("Invalid data");
inline const QString kUnknownRequest = QStringLiteral("Unknown request");
inline const QString kRequestFailed = QStringLiteral("Request failed");
inline const QString kFileNotFound = QStringLiteral("FILE NOT FOUND");
inline const QString kServerBusy = QStringLiteral("The server is busy. Please try again later.");
inline const QString kDiskFull =
    QStringLiteral("The server's disk is full. Please tell the server's administrator.");

// A line in the server's log (standard error).
void ServerLog(const QString &text);

// Thrown by a handler to refuse; the dispatcher turns it into the kind's refusal form.
class TRefusal : public std::exception
{
public:
    explicit TRefusal(QString text) : mText(std::move(text)) {}
    const QString &text() const { return mText; }
    const char *what() const noexcept override { return "refused"; }

private:
    QString mText;
};

struct TServerSettings
{
    QString host = QStringLiteral("127.0.0.1");
    int port = 8471;
    TStorageConfig storage;
    QString filesDir; // a folder of files kept by older versions: imported once
    QString tlsCert, tlsKey;
    bool seedDemo = false;
    QString demoPassword;
    QString demoDir;
    qint64 sessionTtlSeconds = 14 * 24 * 3600;
    int loginAttemptsPerMinute = 5;
    qint64 maxBodyBytes = 64ll * 1024 * 1024;
    // Connections. Each worker serves one connection at a time; database connections are
    // lent to workers one request at a time, so three processes with the defaults stay
    // within PostgreSQL's default of 100 connections.
    int workerThreads = 128;
    int dbConnections = 24;
    int readTimeoutSeconds = 15; // per read, and for a request's whole head
    // A body must arrive at this rate on average once its first seconds have passed.
    int bodyGraceSeconds = 5;
    qint64 minBodyBytesPerSecond = 16 * 1024;
    // Load balancers whose X-Forwarded-For header names the client (numeric addresses).
    QStringList trustedProxies;
    int maxConnectionsPerAddress = 32; // requests being read or served per client address
    // Uploads larger than largeUploadBytes wait for one of largeUploads slots before their
    // body is read; a wait that would pass the designer's 90 s is refused.
    // One company holds at most half of them; a slot that comes free goes to the company
    // served longest ago.
    int largeUploads = 2;
    qint64 largeUploadBytes = 1024 * 1024;
    int largeUploadWaitSeconds = 60;
    // Answers larger than largeAnswerBytes are sent by at most largeAnswers at once, shared
    // among companies as the upload slots are; a download that cannot start within
    // largeAnswerWaitSeconds is answered that the server is busy. Other requests never wait.
    int largeAnswers = 4;
    qint64 largeAnswerBytes = 1024 * 1024;
    int largeAnswerWaitSeconds = 10;
    // Bytes of built sample lists this process keeps to answer again (0: none).
    qint64 answerCacheBytes = kAnswerCacheBytes;
};

struct TSession
{
    QString tokenHash;
    QString company;
    qint64 userKey = 0;
};

// The request as parsed from the wire.
struct TCall
{
    QString operation;  // "GetDataSet", "GetFunction", "SetRecord", ...
    QString code;       // request code, table name, upload field or SQL text
    QString paramText;  // GetDataSet/GetFunction: the text after "&Params="
    QStringList params; // paramText split at ";"
    TNameValues items;  // ampersand list, record lines or query parameters
    TNameValues query;  // the URL query
    std::optional<TPart> part;
};

class TContext
{
public:
    TContext(TDb &db, const TServerSettings &settings) : db(db), settings(settings) {}

    TDb &db;
    const TServerSettings &settings;
    // What the request's prepare step made of it before any transaction began.
    std::any prepared;
    QString clientAddress;
    std::optional<TSession> session;
    QList<QPair<QByteArray, QByteArray>> responseHeaders;
    // This process's built answers (none when it keeps none).
    TAnswerCache *answerCache = nullptr;

    // The caller's session; refuses with "Not logged in" when there is none.
    const TSession &requireSession() const;
    // The caller's company's live project of that decimal id; refuses with "Not allowed".
    qint64 requireProject(const QString &pidText) const;
    // As requireProject, and this session must hold the project's edit flag: refuses with
    // "This project is being edited by other person" when another holds it.
    qint64 requireFlag(const QString &pidText) const;
};

// Locks a project's row until the transaction ends (PostgreSQL; SQLite's writing
// transactions run one at a time): for reads of the project's rows that a write then
// relies on.
void LockProjectRow(TDb &db, qint64 pid);

// A questionnaire upload being stored touches its registration at every step; one idle
// longer than this was left by a stopped process (or has outlasted the designer's wait).
constexpr qint64 kStagingIdleSeconds = 120;
// Removes the rows of questionnaire uploads left half-stored, and of replaced questionnaires
// left unremoved, whose registration has been idle since before `idleBefore` (seconds since
// the epoch), in short steps. Readers never saw them.
void RemoveLeftOverQuestionnaireRows(TDb &db, qint64 idleBefore);
// The same for sample uploads left half-stored (registrations idle since `idleBefore`).
void RemoveLeftOverSampleRows(TDb &db, qint64 idleBefore);
// Removes the pieces of uploaded files that no file row names (an upload that failed or
// stopped half-way, or the pieces of a replaced file left unremoved) and that were written
// before `idleBefore`, in short steps.
void RemoveLeftOverFileChunks(TDb &db, qint64 idleBefore);

using THandler = std::function<QByteArray(TContext &, const TCall &)>;
// Work on the request alone (decoding and checking an upload) done before any transaction
// and outside every lock; may refuse by throwing TRefusal.
using TPrepare = std::function<std::any(const TCall &)>;

struct TRequestSpec
{
    TAnswerKind kind = TAnswerKind::akText;
    bool needsSession = true;
    bool writes = false; // runs in a writing transaction
    THandler handler;
    TPrepare prepare = {};
    // The handler opens its own transactions (a login verifies a password, which is slow,
    // outside the write lock); `writes` is then ignored.
    bool ownTransactions = false;
};

enum class TOperation {
    opGetDataSet,
    opGetFunction,
    opInsertRecord,
    opSetRecord,
    opDeleteRecord,
    opSetDataSet,
    opGetQuery,
    opExecQuery,
    opUploadImage,
    opDownloadFile
};

class TRequestRegistry
{
public:
    // Keys: request codes exactly as spelled; table and upload field names without regard
    // to letter case; SQL texts after NormalizeSql. A key added twice for one operation
    // raises std::logic_error.
    void add(TOperation op, const QString &key, TRequestSpec spec);
    const TRequestSpec *find(TOperation op, const QString &key) const;
    QStringList keys(TOperation op) const;

private:
    static QString normalKey(TOperation op, const QString &key);
    QHash<int, QHash<QString, TRequestSpec>> mSpecs;
};

// The refusal text of a kind.
QByteArray RefusalAnswer(TAnswerKind kind, const QString &text);

} // namespace survey
