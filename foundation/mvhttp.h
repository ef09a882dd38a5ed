#pragma once
// One-shot HTTP exchanges with the survey server. Every exchange uses a fresh client
// handle, so that no cookie, credential or connection is carried from one request to
// the next; the only state kept between exchanges is the session token.
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

// What one exchange gave. The status code is kept for diagnostics only: an error page
// from the server is an answer like any other.
struct THttpAnswer
{
    bool ok = false; // a connection was made and an answer read
    int status = 0;
    QByteArray body;                              // raw bytes; empty when the exchange failed
    QList<QPair<QByteArray, QByteArray>> headers; // of the final answer, as received
    QString error;                                // why the exchange failed

    // The first header of that name (compared without regard to letter case).
    QByteArray header(const QByteArray &name) const;
};

class THttpClient
{
public:
    static const QByteArray kUserAgent;         // "Mozilla/4.0 (compatible; Synapse)"
    static const QByteArray kBinaryContentType; // "Application/octet-stream"
    static const QByteArray kFormContentType;   // "application/x-www-form-urlencoded"
    static const QByteArray kSessionHeader;     // "X-Session-Token"

    THttpClient();

    THttpAnswer post(const QString &url, const QByteArray &contentType, const QByteArray &body);
    THttpAnswer get(const QString &url);
    // A multipart post of one file part, built byte for byte with a fresh boundary.
    THttpAnswer postFile(const QString &url, const QString &fieldName, const QString &fileName,
                         const QByteArray &bytes);

    // Eight upper-case hexadecimal digits of a random number, then "_Synapse_boundary".
    static QByteArray newBoundary();
    static QByteArray multipartBody(const QByteArray &boundary, const QString &fieldName,
                                    const QString &fileName, const QByteArray &bytes);

    // The token of the last answer that carried the session header. It is sent as
    // "Authorization: Bearer <token>" only where it cannot be read on the way: https, or
    // plain http to the loopback address.
    QString sessionToken() const { return mToken; }
    void setSessionToken(const QString &token) { mToken = token; }
    void forgetSessionToken() { mToken.clear(); }
    static bool mayCarryToken(const QString &url);

    // Longest wait for the connection and for each piece of the answer (90 s).
    int readTimeoutSeconds() const { return mReadTimeout; }
    void setReadTimeoutSeconds(int seconds) { mReadTimeout = seconds > 0 ? seconds : 1; }

private:
    THttpAnswer exchange(bool isPost, const QString &url, const QByteArray &contentType,
                         const QByteArray &body);
    void takeSessionToken(const QString &url, const THttpAnswer &answer);

    QString mToken;
    int mReadTimeout = 90;
};
