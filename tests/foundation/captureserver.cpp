/*
 * A loopback HTTP server for tests that records each request and answers it from canned answers.
 * start() binds a kernel-chosen port and starts a worker thread running run(), which accepts one
 * connection at a time and hands it to serve(). serve() reads the head and body, stores the
 * request, takes the next answer and replies, drops the connection or hangs. The request list,
 * answer queue and default answer are shared with the test thread under mMutex. stop() sets
 * mStopping and joins the worker, which sees the flag within about 50 ms of a poll.
 */
#include "captureserver.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

QByteArray TCapturedRequest::header(const QByteArray &name) const
{
    for (const auto &h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    }
    return {};
}

bool TCapturedRequest::hasHeader(const QByteArray &name) const
{
    for (const auto &h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

TCannedAnswer TCannedAnswer::text(const QByteArray &body, int status)
{
    TCannedAnswer a;
    a.status = status;
    // Any status other than 200 gets the reason "Error".
    a.reason = status == 200 ? QByteArray("OK") : QByteArray("Error");
    a.body = body;
    return a;
}

TCaptureServer::TCaptureServer() = default;

TCaptureServer::~TCaptureServer()
{
    stop();
}

bool TCaptureServer::start()
{
    mListenFd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (mListenFd < 0)
        return false;
    int one = 1;
    ::setsockopt(mListenFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    if (::bind(mListenFd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0
        || ::listen(mListenFd, 16) != 0
        || ::getsockname(mListenFd, reinterpret_cast<sockaddr *>(&addr), &len) != 0) {
        ::close(mListenFd);
        mListenFd = -1;
        return false;
    }
    mPort = ntohs(addr.sin_port);
    // Reset here because stop() leaves it set, so a stopped server can be started again.
    mStopping = false;
    mThread = std::thread([this] { run(); });
    return true;
}

void TCaptureServer::stop()
{
    // The join can also wait for a connection being served, whose reads each wait up to 5 s.
    if (mThread.joinable()) {
        mStopping = true;
        mThread.join();
    }
    if (mListenFd >= 0) {
        ::close(mListenFd);
        mListenFd = -1;
    }
}

QString TCaptureServer::url(const QString &path) const
{
    return QStringLiteral("http://127.0.0.1:") + QString::number(mPort) + path;
}

void TCaptureServer::setAnswer(const TCannedAnswer &answer)
{
    std::lock_guard lock(mMutex);
    mAnswer = answer;
}

void TCaptureServer::queueAnswer(const TCannedAnswer &answer)
{
    std::lock_guard lock(mMutex);
    mQueue.push_back(answer);
}

QList<TCapturedRequest> TCaptureServer::requests() const
{
    std::lock_guard lock(mMutex);
    return mRequests;
}

int TCaptureServer::requestCount() const
{
    std::lock_guard lock(mMutex);
    return int(mRequests.size());
}

TCapturedRequest TCaptureServer::lastRequest() const
{
    std::lock_guard lock(mMutex);
    // An empty request when none has come.
    return mRequests.isEmpty() ? TCapturedRequest{} : mRequests.last();
}

void TCaptureServer::clearRequests()
{
    std::lock_guard lock(mMutex);
    mRequests.clear();
}

TCannedAnswer TCaptureServer::nextAnswer()
{
    std::lock_guard lock(mMutex);
    // Queued answers are each used once, in order; after that every request gets the answer set by
    // setAnswer().
    if (!mQueue.empty()) {
        TCannedAnswer a = mQueue.front();
        mQueue.pop_front();
        return a;
    }
    return mAnswer;
}

void TCaptureServer::run()
{
    while (!mStopping) {
        pollfd p{mListenFd, POLLIN, 0};
        // The short poll timeout lets the loop notice mStopping without needing a connection.
        if (::poll(&p, 1, 50) <= 0)
            continue;
        const int fd = ::accept(mListenFd, nullptr, nullptr);
        if (fd < 0)
            continue;
        // Connections are served one after another; the next is accepted only when this one is
        // answered and closed.
        serve(fd);
        ::close(fd);
    }
}

namespace {

// Reads what is available within the wait; false when the peer closed or nothing came.
bool readSome(int fd, QByteArray &into, int waitMs)
{
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, waitMs) <= 0)
        return false;
    char buf[8192];
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    // recv returning 0 means the peer closed.
    if (n <= 0)
        return false;
    into.append(buf, qsizetype(n));
    return true;
}

void sendAll(int fd, const QByteArray &bytes)
{
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n =
            ::send(fd, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
        if (n <= 0)
            return;
        sent += n;
    }
}

} // namespace

void TCaptureServer::serve(int fd)
{
    QByteArray data;
    qsizetype headEnd = -1;
    // Reads until the blank line ending the head; if the client stays silent for 5 s or closes,
    // nothing is recorded.
    while ((headEnd = data.indexOf("\r\n\r\n")) < 0) {
        if (!readSome(fd, data, 5000))
            return;
    }
    TCapturedRequest req;
    // Split on '\n'; the '\r' is trimmed from the request line and chopped from each header line
    // below.
    const QList<QByteArray> lines = data.left(headEnd).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    req.method = requestLine.value(0);
    req.target = requestLine.value(1);
    req.version = requestLine.value(2);
    qsizetype contentLength = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).endsWith('\r') ? lines.at(i).chopped(1) : lines.at(i);
        const qsizetype colon = line.indexOf(':');
        // Lines without a colon, or starting with one, are skipped.
        if (colon <= 0)
            continue;
        const QByteArray name = line.left(colon);
        const QByteArray value = line.mid(colon + 1).trimmed();
        req.headers.append({name, value});
        if (name.compare("Content-Length", Qt::CaseInsensitive) == 0)
            contentLength = value.toLongLong();
    }
    // Whatever came with the head past the blank line starts the body.
    QByteArray body = data.mid(headEnd + 4);
    // Stops at Content-Length (0 when absent) or after 5 s of silence; a short body is recorded as
    // it is.
    while (body.size() < contentLength) {
        if (!readSome(fd, body, 5000))
            break;
    }
    req.body = body;
    {
        std::lock_guard lock(mMutex);
        // Recorded before answering, so dropped and hung requests are counted too.
        mRequests.append(req);
    }

    const TCannedAnswer a = nextAnswer();
    // Returning without a reply lets run() close the connection at once.
    if (a.mode == TCannedAnswer::Drop)
        return;
    if (a.mode == TCannedAnswer::Hang) {
        // Say nothing until the client gives up (or the test ends).
        QByteArray ignored;
        while (!mStopping) {
            pollfd p{fd, POLLIN, 0};
            // When the socket is readable but the read fails, the client has closed, so the hang
            // ends; anything it sends meanwhile is discarded.
            if (::poll(&p, 1, 50) > 0 && !readSome(fd, ignored, 0))
                return;
        }
        return;
    }
    // HTTP/1.0 with an explicit Content-Length, and run() closes the connection afterwards, so a
    // client never reuses it.
    QByteArray out = "HTTP/1.0 " + QByteArray::number(a.status) + ' ' + a.reason + "\r\n";
    for (const auto &h : a.headers)
        out += h.first + ": " + h.second + "\r\n";
    out += "Content-Length: " + QByteArray::number(a.body.size()) + "\r\n\r\n";
    out += a.body;
    sendAll(fd, out);
}
