#pragma once
// A loopback HTTP server inside the test binary that records each request byte for byte
// (method, target, headers as sent, raw body) and answers what the test tells it to.
// It serves one connection at a time and closes it after the answer.
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <atomic>
#include <deque>
#include <mutex>
#include <thread>

struct TCapturedRequest
{
    QByteArray method;
    QByteArray target;                            // path and query exactly as on the request line
    QByteArray version;                           // "HTTP/1.0"
    QList<QPair<QByteArray, QByteArray>> headers; // in the order sent
    QByteArray body;

    // The first header of that name (case-insensitive); empty when missing.
    QByteArray header(const QByteArray &name) const;
    bool hasHeader(const QByteArray &name) const;
};

struct TCannedAnswer
{
    enum Mode { Reply, Hang, Drop };
    Mode mode = Reply; // Hang: keep the connection open, say nothing; Drop: close at once
    int status = 200;
    QByteArray reason = "OK";
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    static TCannedAnswer text(const QByteArray &body, int status = 200);
};

class TCaptureServer
{
public:
    TCaptureServer();
    ~TCaptureServer();
    TCaptureServer(const TCaptureServer &) = delete;
    TCaptureServer &operator=(const TCaptureServer &) = delete;

    // Listens on 127.0.0.1 at a port the system picks; false when that fails.
    bool start();
    void stop();
    int port() const { return mPort; }
    // "http://127.0.0.1:<port>" followed by path.
    QString url(const QString &path = {}) const;

    // The answer to every later request, unless one is queued.
    void setAnswer(const TCannedAnswer &answer);
    // Answers for the next requests, in order, before the standing one.
    void queueAnswer(const TCannedAnswer &answer);

    QList<TCapturedRequest> requests() const;
    int requestCount() const;
    TCapturedRequest lastRequest() const;
    void clearRequests();

private:
    void run();
    void serve(int fd);
    TCannedAnswer nextAnswer();

    int mListenFd = -1;
    int mPort = 0;
    std::thread mThread;
    std::atomic<bool> mStopping{false};
    mutable std::mutex mMutex;
    QList<TCapturedRequest> mRequests;
    std::deque<TCannedAnswer> mQueue;
    TCannedAnswer mAnswer;
};
