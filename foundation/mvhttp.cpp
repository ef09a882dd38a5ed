/*
 * Performs single HTTP GET and POST exchanges through libcurl's easy interface, on a handle made
 * and cleaned up within exchange(). get, post and postFile all lead to exchange(). It checks the
 * URL, sets options and headers, and runs the transfer. Its callbacks collect the body and headers
 * into a Collector and track progress in a ReadWatch, and the result is copied into a THttpAnswer.
 * The session token is the one state shared across calls: exchange() sends it and
 * takeSessionToken() replaces it, both only for URLs that mayCarryToken() accepts.
 */
#include "mvhttp.h"

#include <QRandomGenerator>
#include <QStringList>
#include <QUrl>

#include <curl/curl.h>

#include <chrono>
#include <memory>
#include <mutex>

const QByteArray THttpClient::kUserAgent = QByteArrayLiteral("Mozilla/4.0 (compatible; Synapse)");
const QByteArray THttpClient::kBinaryContentType = QByteArrayLiteral("Application/octet-stream");
const QByteArray THttpClient::kFormContentType =
    QByteArrayLiteral("application/x-www-form-urlencoded");
const QByteArray THttpClient::kSessionHeader = QByteArrayLiteral("X-Session-Token");

QByteArray THttpAnswer::header(const QByteArray &name) const
{
    // Searches the headers in the order received and returns the first match, so the earlier of
    // repeated headers wins. When nothing matches it returns an empty array, which looks the same
    // as a header with an empty value.
    for (const auto &h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    }
    return {};
}

namespace {

void initCurlOnce()
{
    static std::once_flag once;
    // call_once runs curl_global_init a single time for the process, however many clients are made
    // and from whichever thread.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Collector
{
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
};

size_t onBody(char *data, size_t size, size_t count, void *user)
{
    auto *c = static_cast<Collector *>(user);
    c->body.append(data, qsizetype(size * count));
    // Returning the full byte count tells curl the chunk was taken; any other value makes curl
    // stop the transfer with an error.
    return size * count;
}

size_t onHeader(char *data, size_t size, size_t count, void *user)
{
    auto *c = static_cast<Collector *>(user);
    // Each call gets one header line with its CR LF, which trimmed() removes. A line with no
    // colon, or a colon at position 0, is skipped; the blank line that ends the headers is one
    // such line.
    const QByteArray line = QByteArray(data, qsizetype(size * count)).trimmed();
    if (line.startsWith("HTTP/")) {
        // A new status line: only the headers of the final answer count.
        c->headers.clear();
    } else if (const qsizetype colon = line.indexOf(':'); colon > 0) {
        c->headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }
    return size * count;
}

// A URL is sent as it stands, without percent-encoding; one that holds a blank or a
// control character would be refused by the client or, worse, split a request line.
bool urlIsSendable(const QByteArray &url)
{
    // Bytes of 128 and above pass, so a non-ASCII address goes out as its raw UTF-8 bytes; an
    // empty address is refused after the loop.
    for (char ch : url) {
        const auto c = static_cast<unsigned char>(ch);
        if (c <= 32 || c == 127)
            return false;
    }
    return !url.isEmpty();
}

// A quoted part-header value must not end its quotes or its line early.
bool partNameIsSafe(const QString &name)
{
    for (QChar ch : name) {
        if (ch.unicode() < 32 || ch == u'"' || ch.unicode() == 127)
            return false;
    }
    return true;
}

// Session tokens go into a header line: visible ASCII only.
bool tokenIsSafe(const QByteArray &token)
{
    if (token.isEmpty())
        return false;
    // Unlike the URL check, any byte of 127 or above fails, so a kept token is printable ASCII and
    // fromLatin1 reads it unchanged. An empty token also fails, and this is how a missing header
    // gets ignored.
    for (char ch : token) {
        const auto c = static_cast<unsigned char>(ch);
        if (c <= 32 || c >= 127)
            return false;
    }
    return true;
}

// Tracks when the last byte moved, for the per-read wait. curl's own low-speed check
// averages over a window of several seconds, so it alone would let a silent server hold
// a short wait for much longer than asked.
struct ReadWatch
{
    std::chrono::steady_clock::time_point lastMove = std::chrono::steady_clock::now();
    curl_off_t lastDown = 0;
    curl_off_t lastUp = 0;
    int timeoutSeconds = 90;
};

int onProgress(void *user, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t ulnow)
{
    auto *w = static_cast<ReadWatch *>(user);
    const auto now = std::chrono::steady_clock::now();
    // A change in either counter restarts the wait. With a 90-second wait, a POST whose upload
    // stalls is aborted once more than 90 s pass with both counts unchanged.
    if (dlnow != w->lastDown || ulnow != w->lastUp) {
        w->lastDown = dlnow;
        w->lastUp = ulnow;
        w->lastMove = now;
        return 0;
    }
    // A nonzero return makes curl abort the transfer, and exchange() reports it through its error
    // text.
    return now - w->lastMove > std::chrono::seconds(w->timeoutSeconds) ? 1 : 0;
}

struct CurlDeleter
{
    void operator()(CURL *h) const { curl_easy_cleanup(h); }
};
struct SlistDeleter
{
    void operator()(curl_slist *l) const { curl_slist_free_all(l); }
};

} // namespace

THttpClient::THttpClient()
{
    initCurlOnce();
}

bool THttpClient::mayCarryToken(const QString &url)
{
    const QUrl u(url, QUrl::StrictMode);
    // An address that QUrl cannot parse in strict mode never carries the token.
    if (!u.isValid())
        return false;
    const QString scheme = u.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    if (scheme != QLatin1String("http"))
        return false;
    const QString host = u.host();
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    if (host == QLatin1String("::1"))
        return true;
    // 127.0.0.0/8, written as four decimal numbers.
    const QStringList parts = host.split(QLatin1Char('.'));
    if (parts.size() != 4 || parts.first() != QLatin1String("127"))
        return false;
    for (const QString &p : parts) {
        bool ok = false;
        const int v = p.toInt(&ok);
        if (!ok || v < 0 || v > 255 || p.isEmpty() || !p.at(0).isDigit())
            return false;
    }
    return true;
}

THttpAnswer THttpClient::exchange(bool isPost, const QString &url, const QByteArray &contentType,
                                  const QByteArray &body)
{
    THttpAnswer answer;
    // These bytes are both checked and handed to curl, which keeps only the pointer, so urlBytes
    // must live until the transfer ends.
    const QByteArray urlBytes = url.toUtf8();
    if (!urlIsSendable(urlBytes)) {
        answer.error = QStringLiteral("The request address holds a blank or a control "
                                      "character: ")
                       + url;
        return answer;
    }

    std::unique_ptr<CURL, CurlDeleter> h(curl_easy_init());
    if (!h) {
        answer.error = QStringLiteral("The HTTP client could not be created");
        return answer;
    }
    CURL *c = h.get();
    Collector collector;
    // curl writes its message here on failure; the zero fill lets the error path tell whether
    // anything was written.
    char errorBuffer[CURL_ERROR_SIZE] = {};

    curl_easy_setopt(c, CURLOPT_URL, urlBytes.constData());
#if LIBCURL_VERSION_NUM >= 0x075500
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
#endif
    curl_easy_setopt(c, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_0));
    curl_easy_setopt(c, CURLOPT_USERAGENT, kUserAgent.constData());
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    // Redirects are not followed: a 3xx answer comes back as it is, with its own status and
    // headers.
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorBuffer);
    // A wait per read, not for the whole exchange: a long download that keeps arriving
    // is not cut off.
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, long(mReadTimeout));
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, long(mReadTimeout));
    ReadWatch watch;
    watch.timeoutSeconds = mReadTimeout;
    // Progress callbacks run only when NOPROGRESS is cleared; without this line the per-read wait
    // in onProgress would never apply.
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &watch);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &collector);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &collector);

    curl_slist *list = nullptr;
    list = curl_slist_append(list, "Connection: keep-alive");
    list = curl_slist_append(list, "Keep-Alive: 300");
    list = curl_slist_append(list, "Accept:"); // curl's own Accept header is not sent
    // An empty Expect header keeps curl from sending Expect: 100-continue on a POST and waiting
    // for an interim reply.
    list = curl_slist_append(list, "Expect:");
    if (isPost) {
        const QByteArray ct = QByteArrayLiteral("Content-Type: ") + contentType;
        // curl_slist_append copies each string, so ct and auth may go out of scope before the
        // transfer.
        list = curl_slist_append(list, ct.constData());
    }
    const QByteArray token = mToken.toUtf8();
    // The token is added only when it is printable ASCII and the address may carry it. Otherwise
    // the request goes without Authorization, and the stored token is left as it was.
    if (tokenIsSafe(token) && mayCarryToken(url)) {
        const QByteArray auth = QByteArrayLiteral("Authorization: Bearer ") + token;
        list = curl_slist_append(list, auth.constData());
    }
    std::unique_ptr<curl_slist, SlistDeleter> headers(list);
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, list);

    if (isPost) {
        curl_easy_setopt(c, CURLOPT_POST, 1L);
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size()));
        // POSTFIELDS does not copy the body, which the caller's reference keeps alive. An empty
        // body still gets a non-null pointer, because a null one would make curl read the body
        // through a read callback.
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.isEmpty() ? "" : body.constData());
    } else {
        curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    }

    const CURLcode rc = curl_easy_perform(c);
    if (rc != CURLE_OK) {
        // The detailed text in errorBuffer is preferred, with the generic text for the code as the
        // fallback; ok stays false and body stays empty.
        answer.error = QString::fromUtf8(errorBuffer[0] ? errorBuffer : curl_easy_strerror(rc));
        return answer;
    }
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    // Any completed exchange counts as ok, including a 404 or 500; the status only describes it.
    answer.ok = true;
    answer.status = int(status);
    answer.body = std::move(collector.body);
    answer.headers = std::move(collector.headers);
    takeSessionToken(url, answer);
    return answer;
}

void THttpClient::takeSessionToken(const QString &url, const THttpAnswer &answer)
{
    // An answer without the header, or a token from an address that may not carry one, leaves the
    // stored token as it was.
    const QByteArray token = answer.header(kSessionHeader);
    if (tokenIsSafe(token) && mayCarryToken(url))
        mToken = QString::fromLatin1(token);
}

THttpAnswer THttpClient::post(const QString &url, const QByteArray &contentType,
                              const QByteArray &body)
{
    return exchange(true, url, contentType, body);
}

THttpAnswer THttpClient::get(const QString &url)
{
    return exchange(false, url, {}, {});
}

QByteArray THttpClient::newBoundary()
{
    const quint32 r = QRandomGenerator::global()->generate();
    // For example, r = 0x1A2B gives 1A2B, padded on the left to 00001A2B before the fixed suffix.
    return QByteArray::number(r, 16).toUpper().rightJustified(8, '0')
           + QByteArrayLiteral("_Synapse_boundary");
}

QByteArray THttpClient::multipartBody(const QByteArray &boundary, const QString &fieldName,
                                      const QString &fileName, const QByteArray &bytes)
{
    QByteArray out;
    out.reserve(bytes.size() + 200);
    out += "--" + boundary + "\r\n";
    out += "content-disposition: form-data; name=\"" + fieldName.toUtf8() + "\"; filename=\""
           + fileName.toUtf8() + "\"\r\n";
    out += "Content-Type: Application/octet-string\r\n\r\n";
    out += bytes;
    out += "\r\n--" + boundary + "--\r\n";
    return out;
}

THttpAnswer THttpClient::postFile(const QString &url, const QString &fieldName,
                                  const QString &fileName, const QByteArray &bytes)
{
    // On a bad name the answer comes back with ok false and no request is made.
    if (!partNameIsSafe(fieldName) || !partNameIsSafe(fileName)) {
        THttpAnswer answer;
        answer.error = QStringLiteral("A field or file name holds a double quote or a "
                                      "control character");
        return answer;
    }
    // The boundary named in the Content-Type must match the one inside the body, so it is made
    // once and passed to both.
    const QByteArray boundary = newBoundary();
    return exchange(true, url, QByteArrayLiteral("multipart/form-data; boundary=") + boundary,
                    multipartBody(boundary, fieldName, fileName, bytes));
}
