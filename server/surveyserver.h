#pragma once
// The survey server: the HTTP front (cpp-httplib, a pool of worker threads) and the
// dispatch of each request to its handler through the request registry.
#include "serverapi.h"
#include "serverauth.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

namespace survey {

// The paths the designer calls: the base "/mv/mv05f/" followed by "/e/<operation>".
inline const QString kPathPrefix = QStringLiteral("/mv/mv05f//e/");

struct TAnswer
{
    int status = 200;
    QByteArray body;
    QByteArray contentType = "text/plain; charset=utf-8";
    QList<QPair<QByteArray, QByteArray>> headers;
};

// One request as the HTTP front hands it over.
struct THttpRequest
{
    QString method;            // "GET" or "POST"
    QString target;            // raw path and query
    QByteArray body;           // raw body (not for multipart)
    std::optional<TPart> part; // the multipart upload's first part
    QByteArray authorization;  // the Authorization header
    QString remoteAddress;
};

class TSurveyServer
{
public:
    explicit TSurveyServer(TServerSettings settings);
    ~TSurveyServer();

    // Opens the storage, brings the schema up to date and seeds the demo data when asked.
    // Returns false with a message on failure.
    bool prepare(QString *error);
    // Binds the listening socket; the port is known afterwards.
    bool bind(QString *error);
    int port() const;
    // Serves until stop() is called (from another thread or a signal handler). Called
    // while prepare() seeds the demo data, stop() ends the seeding too (nothing of it kept).
    void run();
    void stop();

    // The whole answer to one request, without HTTP; runs on the calling thread.
    TAnswer handle(const THttpRequest &request);

    const TServerSettings &settings() const { return mSettings; }

    // The HTTP front's own state (connections per address, upload slots, trusted proxies).
    struct Http;

private:
    TAnswer dispatch(TOperation op, const TCall &call, const THttpRequest &request,
                     TAnswerKind unknownKind);
    QByteArray runOnce(TDb &db, const TRequestSpec &spec, const TCall &call,
                       const THttpRequest &request, const std::any &prepared,
                       QList<QPair<QByteArray, QByteArray>> *headers);
    std::optional<TSession> findSession(TDb &db, const QByteArray &authorization);
    bool knownSession(const QByteArray &authorization);
    // The company of a live session (nothing without one), from the session alone.
    std::optional<QString> sessionCompany(const QByteArray &authorization);
    bool importFilesFolder(TDb &db, const QString &folder, QString *error);

    TServerSettings mSettings;
    TRequestRegistry mRegistry;
    QString mStartupError; // a fault of the request table or the schema; prepare() says it
    std::unique_ptr<TDbPool> mPool;
    std::unique_ptr<TAnswerCache> mAnswerCache; // null when answers are not kept
    std::atomic<bool> mStopping{false};
    std::unique_ptr<Http> mHttp;
};

// Every request this server answers: the entries of each request group. Raises
// std::logic_error when two entries share an operation and key.
void RegisterAllRequests(TRequestRegistry &registry);
// Every schema migration in version order: the server's own and those of the request
// groups. Raises std::logic_error when two share a version.
const std::vector<TMigration> &SchemaMigrations();

// Command-line options; returns nothing and fills *error (or *help) when they do not
// parse or help is asked for.
std::optional<TServerSettings> ParseServerOptions(const QStringList &args, QString *error,
                                                  bool *help);
QString ServerUsage();
// An IPv4 or IPv6 address in the form the server compares peers by; nothing for other text.
std::optional<QString> NumericAddress(const QString &text);

} // namespace survey
