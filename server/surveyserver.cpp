#include "surveyserver.h"

#include "mverrors.h"
#include "mvtext.h"
#include "serverdemo.h"
#include "serverrequests.h"
#include "serverslots.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QScopedValueRollback>
#include <QSet>

#include <httplib.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <unordered_map>

namespace survey {

namespace {

void logLine(const QString &text)
{
    ServerLog(text);
}

// Bodies of callers without a session (login, sign-up, refusals) stay small.
constexpr size_t kMaxAnonymousBody = 1024 * 1024;

// Large answers are sent from the bytes the request built, not from a copy of them: many
// large answers at once (downloads of one file share its bytes) cost their size once.
// `slot`, if any, is held until the answer is sent or its connection is gone.
void setBody(httplib::Response &res, const TAnswer &a, TFairSlots::TLease slot = {})
{
    constexpr qsizetype kCopiedBelow = 64 * 1024;
    if (a.body.size() < kCopiedBelow) {
        res.set_content(a.body.toStdString(), a.contentType.toStdString());
        return;
    }
    const QByteArray body = a.body;
    res.set_content_provider(size_t(body.size()), a.contentType.toStdString(),
                             [body, slot](size_t offset, size_t length, httplib::DataSink &sink) {
                                 const size_t size = size_t(body.size());
                                 if (offset >= size)
                                     return false;
                                 return sink.write(body.constData() + offset,
                                                   std::min(length, size - offset));
                             });
}

TAnswer textAnswer(int status, const QString &text)
{
    TAnswer a;
    a.status = status;
    a.body = text.toUtf8();
    return a;
}

} // namespace

namespace {

// The client address whose count this worker's connection holds (empty: none).
thread_local std::string tCountedAddress;
// Set by a request answered before its body was read: what follows on the connection is that
// body, not a request, so the connection ends with the answer.
thread_local bool tCloseAfterAnswer = false;

// The numeric address of a socket's peer (or of its own end).
std::string socketAddress(socket_t sock, bool peer, int *port = nullptr)
{
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    const int rc = peer ? ::getpeername(sock, reinterpret_cast<sockaddr *>(&addr), &len)
                        : ::getsockname(sock, reinterpret_cast<sockaddr *>(&addr), &len);
    if (rc != 0)
        return {};
    char host[NI_MAXHOST] = {};
    char serv[NI_MAXSERV] = {};
    if (::getnameinfo(reinterpret_cast<sockaddr *>(&addr), len, host, sizeof host, serv,
                      sizeof serv, NI_NUMERICHOST | NI_NUMERICSERV)
        != 0)
        return {};
    if (port)
        *port = std::atoi(serv);
    std::string out = host;
    // An IPv4 client on a dual-stack socket counts as its IPv4 address.
    if (out.rfind("::ffff:", 0) == 0 && out.find('.') != std::string::npos)
        out.erase(0, 7);
    return out;
}

// Waits until the socket can be read (or written) for at most `ms` milliseconds.
bool socketReady(socket_t sock, bool write, qint64 ms)
{
    pollfd p{sock, short(write ? POLLOUT : POLLIN), 0};
    for (;;) {
        const int rc = ::poll(&p, 1, int(std::clamp<qint64>(ms, 0, 24 * 3600 * 1000)));
        if (rc < 0 && errno == EINTR)
            continue;
        return rc > 0;
    }
}

// How a plain connection's requests must arrive. A request head that trickles in line by
// line, or a body that trickles in byte by byte, would hold a worker for as long as its
// sender likes; both are dropped once they fall behind.
struct TArrival
{
    qint64 firstByteMs = 5000;             // wait for a request on an open connection
    qint64 headMs = 15000;                 // the whole request line and headers
    qint64 readMs = 15000;                 // any one read
    qint64 writeMs = 90000;                // any one write
    qint64 bodyGraceMs = 5000;             // a body's first seconds are free of ...
    qint64 bodyBytesPerSecond = 16 * 1024; // ... this minimum rate
    // ... or its first second only, while it holds an upload slot that others wait for
    qint64 contendedGraceMs = 1000;
};

// Bytes a connection read ahead of the request being parsed stay for the next one.
struct TReadBuffer
{
    std::array<char, 16 * 1024> data{};
    size_t at = 0, end = 0;
};

// One connection's bytes: the socket itself, or a TLS session over it. Each call waits at
// most the given time; a read answers -1 on an error or when the wait ran out, 0 at the end.
class TTransport
{
public:
    virtual ~TTransport() = default;
    virtual ssize_t receive(char *ptr, size_t size, qint64 waitMs) = 0;
    virtual ssize_t send(const char *ptr, size_t size, qint64 waitMs) = 0;
    // Bytes already in hand that a read gives without waiting.
    virtual bool pending() const { return false; }
    // Nothing more is sent: the peer reads the end of the answer (and may still send).
    virtual void finishSending() = 0;
};

class TPlainTransport : public TTransport
{
public:
    explicit TPlainTransport(socket_t sock) : mSock(sock) {}
    ssize_t receive(char *ptr, size_t size, qint64 waitMs) override
    {
        if (waitMs <= 0 || !socketReady(mSock, false, waitMs))
            return -1;
        ssize_t n;
        do {
            n = ::recv(mSock, ptr, size, 0);
        } while (n < 0 && errno == EINTR);
        return n;
    }
    ssize_t send(const char *ptr, size_t size, qint64 waitMs) override
    {
        if (!socketReady(mSock, true, waitMs))
            return -1;
        ssize_t n;
        do {
            n = ::send(mSock, ptr, size, MSG_NOSIGNAL);
        } while (n < 0 && errno == EINTR);
        return n;
    }
    void finishSending() override { ::shutdown(mSock, SHUT_WR); }

private:
    socket_t mSock;
};

// TLS over a socket that never blocks: a record that arrives a byte at a time waits only as
// long as the caller allows, like a plain read does.
class TTlsTransport : public TTransport
{
public:
    TTlsTransport(socket_t sock, SSL_CTX *ctx) : mSock(sock), mSsl(SSL_new(ctx))
    {
        const int flags = ::fcntl(sock, F_GETFL, 0);
        ::fcntl(sock, F_SETFL, flags | O_NONBLOCK);
        if (mSsl)
            SSL_set_fd(mSsl, int(sock));
    }
    ~TTlsTransport() override
    {
        if (!mSsl)
            return;
        if (mOpen)
            SSL_shutdown(mSsl); // the peer's close notify is not awaited
        SSL_free(mSsl);
    }
    // The handshake, within `waitMs` as a whole.
    bool accept(qint64 waitMs)
    {
        if (!mSsl)
            return false;
        QElapsedTimer clock;
        clock.start();
        for (;;) {
            ERR_clear_error();
            const int rc = SSL_accept(mSsl);
            if (rc == 1) {
                mOpen = true;
                return true;
            }
            if (!await(SSL_get_error(mSsl, rc), waitMs - clock.elapsed()))
                return false;
        }
    }
    ssize_t receive(char *ptr, size_t size, qint64 waitMs) override
    {
        QElapsedTimer clock;
        clock.start();
        for (;;) {
            ERR_clear_error();
            const int rc = SSL_read(mSsl, ptr, int(std::min<size_t>(size, INT_MAX)));
            if (rc > 0)
                return rc;
            const int error = SSL_get_error(mSsl, rc);
            if (error == SSL_ERROR_ZERO_RETURN)
                return 0;
            if (!await(error, waitMs - clock.elapsed()))
                return -1;
        }
    }
    ssize_t send(const char *ptr, size_t size, qint64 waitMs) override
    {
        QElapsedTimer clock;
        clock.start();
        for (;;) {
            ERR_clear_error();
            const int rc = SSL_write(mSsl, ptr, int(std::min<size_t>(size, INT_MAX)));
            if (rc > 0)
                return rc;
            if (!await(SSL_get_error(mSsl, rc), waitMs - clock.elapsed()))
                return -1;
        }
    }
    bool pending() const override { return mSsl && SSL_pending(mSsl) > 0; }
    void finishSending() override
    {
        if (mOpen)
            SSL_shutdown(mSsl);
        mOpen = false;
        ::shutdown(mSock, SHUT_WR);
    }

private:
    // Waits for what the session asks for; false on any other error or when time is out.
    bool await(int error, qint64 leftMs)
    {
        if (leftMs <= 0 || (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE))
            return false;
        return socketReady(mSock, error == SSL_ERROR_WANT_WRITE, leftMs);
    }

    socket_t mSock;
    SSL *mSsl;
    bool mOpen = false;
};

// The upload slots whose slot this worker's request holds while it reads its body.
thread_local const TFairSlots *tBodySlots = nullptr;

// The reads and writes of one request, with the limits of TArrival.
class TGuardedStream : public httplib::Stream
{
public:
    TGuardedStream(socket_t sock, TTransport &transport, const TArrival &limits,
                   TReadBuffer &buffer, const std::string &peer, int peerPort)
        : mSock(sock), mTransport(transport), mLimits(limits), mBuf(buffer), mPeer(peer),
          mPeerPort(peerPort)
    {
        mClock.start();
    }

    // The head is in: what follows is the body, whose clock starts at its first read (a
    // request may wait for an upload slot before it reads its body).
    void headDone() { mHeadDone = true; }

    bool is_readable() const override
    {
        return mBuf.at < mBuf.end || mTransport.pending() || socketReady(mSock, false, waitMs());
    }
    bool is_writable() const override { return socketReady(mSock, true, mLimits.writeMs); }

    ssize_t read(char *ptr, size_t size) override
    {
        if (mHeadDone && !mBodyClock.isValid())
            mBodyClock.start();
        if (mBuf.at >= mBuf.end) {
            // A body holding an upload slot waits in short steps: once others wait for the
            // slot, its deadline comes sooner.
            while (tBodySlots && !mTransport.pending()
                   && !socketReady(mSock, false, std::min<qint64>(waitMs(), 250))) {
                if (waitMs() <= 0)
                    return -1;
            }
            const ssize_t n = mTransport.receive(mBuf.data.data(), mBuf.data.size(), waitMs());
            if (n <= 0)
                return n;
            mBuf.at = 0;
            mBuf.end = size_t(n);
        }
        const size_t n = std::min(size, mBuf.end - mBuf.at);
        std::memcpy(ptr, mBuf.data.data() + mBuf.at, n);
        mBuf.at += n;
        if (mBodyClock.isValid())
            mBodyBytes += qint64(n);
        return ssize_t(n);
    }

    ssize_t write(const char *ptr, size_t size) override
    {
        return mTransport.send(ptr, size, mLimits.writeMs);
    }

    void get_remote_ip_and_port(std::string &ip, int &port) const override
    {
        ip = mPeer;
        port = mPeerPort;
    }
    void get_local_ip_and_port(std::string &ip, int &port) const override
    {
        ip = socketAddress(mSock, false, &port);
    }
    socket_t socket() const override { return mSock; }

private:
    // How long the next read may wait: never past the head's deadline, nor past the moment
    // the body would fall below its minimum rate.
    qint64 waitMs() const
    {
        qint64 left = mLimits.readMs;
        if (!mHeadDone) {
            left = std::min(left, mLimits.headMs - mClock.elapsed());
        } else if (mBodyClock.isValid()) {
            const qint64 grace = tBodySlots && tBodySlots->contended()
                                     ? std::min(mLimits.bodyGraceMs, mLimits.contendedGraceMs)
                                     : mLimits.bodyGraceMs;
            const qint64 due =
                grace + mBodyBytes * 1000 / std::max<qint64>(1, mLimits.bodyBytesPerSecond);
            left = std::min(left, due - mBodyClock.elapsed());
        }
        return left;
    }

    socket_t mSock;
    TTransport &mTransport;
    const TArrival &mLimits;
    TReadBuffer &mBuf;
    const std::string &mPeer;
    int mPeerPort;
    QElapsedTimer mClock;
    QElapsedTimer mBodyClock;
    qint64 mBodyBytes = 0;
    bool mHeadDone = false;
};

} // namespace

struct TSurveyServer::Http
{
    std::unique_ptr<httplib::Server> server;
    int port = 0;
    socket_t listenSocket = INVALID_SOCKET;

    // Connections being read or served, per client address.
    std::mutex addressMutex;
    std::unordered_map<std::string, int> perAddress;
    int perAddressLimit = 0;
    // Peers whose X-Forwarded-For names the client (load balancers of one's own).
    QSet<QString> trustedProxies;

    std::unique_ptr<TFairSlots> uploadSlots;
    std::unique_ptr<TFairSlots> answerSlots;

    bool admit(const std::string &address)
    {
        if (!tCountedAddress.empty())
            return true; // a further request on a counted connection
        std::lock_guard<std::mutex> lock(addressMutex);
        int &n = perAddress[address];
        if (n >= perAddressLimit)
            return false;
        ++n;
        tCountedAddress = address;
        return true;
    }
    void release()
    {
        if (tCountedAddress.empty())
            return;
        std::lock_guard<std::mutex> lock(addressMutex);
        auto it = perAddress.find(tCountedAddress);
        if (it != perAddress.end() && --it->second <= 0)
            perAddress.erase(it);
        tCountedAddress.clear();
    }

    bool trusted(const std::string &peer) const
    {
        return !trustedProxies.isEmpty() && trustedProxies.contains(QString::fromStdString(peer));
    }

    // The client behind trusted proxies: the last address of X-Forwarded-For that is not
    // one of them (each proxy appends the address it was reached from, so the entries
    // before that are the client's own word). Without the header, the peer itself.
    std::string clientOf(const httplib::Request &req, const std::string &peer) const
    {
        if (!trusted(peer))
            return peer;
        const QList<QByteArray> hops =
            QByteArray::fromStdString(req.get_header_value("X-Forwarded-For")).split(',');
        for (qsizetype i = hops.size() - 1; i >= 0; --i) {
            const auto hop = NumericAddress(QString::fromLatin1(hops.at(i).trimmed()));
            if (!hop)
                break;
            if (!trustedProxies.contains(*hop))
                return hop->toStdString();
        }
        return peer;
    }
};

namespace {

// The worker pool: a connection's count per address ends when its worker is done with it.
class TWorkerPool : public httplib::TaskQueue
{
public:
    TWorkerPool(size_t threads, std::function<void()> done) : mPool(threads), mDone(std::move(done))
    {}
    void enqueue(std::function<void()> fn) override
    {
        mPool.enqueue([fn = std::move(fn), this] {
            fn();
            mDone();
        });
    }
    void shutdown() override { mPool.shutdown(); }

private:
    httplib::ThreadPool mPool;
    std::function<void()> mDone;
};

// A connection of either front: counted against its address as soon as it is accepted,
// before a byte of it is read, and its requests read under TArrival's limits. The front
// gives the transport (`open`, which may fail: a TLS handshake that does not finish within
// the head's deadline) and runs the library's request handling (`process`).
class TConnectionGuard
{
public:
    using TOpen = std::function<std::unique_ptr<TTransport>(socket_t)>;
    using TProcess = std::function<bool(httplib::Stream &, bool last, bool &closed,
                                        const std::function<void(httplib::Request &)> &)>;

    TConnectionGuard(TSurveyServer::Http *http, TArrival limits) : mHttp(http), mLimits(limits) {}
    const TArrival &limits() const { return mLimits; }

    bool run(socket_t sock, size_t keepAlive, const std::atomic<socket_t> &listening,
             const TOpen &open, const TProcess &process)
    {
        int peerPort = 0;
        const std::string peer = socketAddress(sock, true, &peerPort);
        bool ok = false;
        tCloseAfterAnswer = false;
        // A balancer of one's own carries many clients on its connections: they are
        // limited per client by the balancer (and the login throttles by their address).
        if (mHttp->trusted(peer) || mHttp->admit(peer)) {
            if (std::unique_ptr<TTransport> transport = open(sock)) {
                ok = serve(sock, *transport, peer, peerPort, keepAlive, listening, process);
                if (tCloseAfterAnswer)
                    linger(*transport);
            }
        } else {
            static const char busy[] = "HTTP/1.1 503 Service Unavailable\r\nConnection: close"
                                       "\r\nContent-Type: text/plain; charset=utf-8\r\n"
                                       "Content-Length: 11\r\n\r\nServer busy";
            // Over TLS the refusal would need a handshake first: the connection just ends.
            if (mPlain && socketReady(sock, true, 1000))
                ::send(sock, busy, sizeof busy - 1, MSG_NOSIGNAL);
        }
        mHttp->release();
        ::shutdown(sock, SHUT_RDWR);
        ::close(sock);
        return ok;
    }
    void setPlain(bool plain) { mPlain = plain; }

private:
    // A request answered before its body was read: the body is read and dropped for a
    // moment after the answer, so that a client still sending it gets to read the answer
    // instead of a reset connection. Bounded in time and bytes, so it holds nobody's worker.
    static void linger(TTransport &transport)
    {
        transport.finishSending();
        QElapsedTimer t;
        t.start();
        qint64 dropped = 0;
        char buf[16 * 1024];
        while (t.elapsed() < 2000 && dropped < 16 * 1024 * 1024) {
            const ssize_t n = transport.receive(buf, sizeof buf, 2000 - t.elapsed());
            if (n <= 0)
                break;
            dropped += n;
        }
    }

    bool serve(socket_t sock, TTransport &transport, const std::string &peer, int peerPort,
               size_t keepAlive, const std::atomic<socket_t> &listening, const TProcess &process)
    {
        TReadBuffer buffer;
        bool ok = false;
        for (size_t count = keepAlive; count > 0 && listening != INVALID_SOCKET; --count) {
            if (buffer.at >= buffer.end && !transport.pending()
                && !socketReady(sock, false, mLimits.firstByteMs))
                break;
            TGuardedStream stream(sock, transport, mLimits, buffer, peer, peerPort);
            bool closed = false;
            tCloseAfterAnswer = false;
            ok = process(stream, count == 1, closed, [&](httplib::Request &req) {
                stream.headDone();
                req.remote_addr = mHttp->clientOf(req, peer);
            });
            if (!ok || closed || tCloseAfterAnswer)
                break;
        }
        return ok;
    }

    TSurveyServer::Http *mHttp;
    TArrival mLimits;
    bool mPlain = true;
};

// The plain-HTTP front.
class TGuardedServer : public httplib::Server
{
public:
    TGuardedServer(TSurveyServer::Http *http, TArrival limits) : mGuard(http, limits) {}

private:
    bool process_and_close_socket(socket_t sock) override
    {
        return mGuard.run(
            sock, keep_alive_max_count_, svr_sock_,
            [](socket_t s) { return std::make_unique<TPlainTransport>(s); },
            [this](httplib::Stream &strm, bool last, bool &closed,
                   const std::function<void(httplib::Request &)> &setup) {
                return process_request(strm, last, closed, setup);
            });
    }

    TConnectionGuard mGuard;
};

// The HTTPS front: the same limits, the handshake included in the head's deadline.
class TGuardedTlsServer : public httplib::SSLServer
{
public:
    TGuardedTlsServer(const char *cert, const char *key, TSurveyServer::Http *http, TArrival limits)
        : httplib::SSLServer(cert, key), mGuard(http, limits)
    {
        mGuard.setPlain(false);
    }

private:
    bool process_and_close_socket(socket_t sock) override
    {
        SSL_CTX *ctx = ssl_context();
        const qint64 handshakeMs = mGuard.limits().headMs;
        return mGuard.run(
            sock, keep_alive_max_count_, svr_sock_,
            [ctx, handshakeMs](socket_t s) -> std::unique_ptr<TTransport> {
                auto tls = std::make_unique<TTlsTransport>(s, ctx);
                if (!tls->accept(handshakeMs))
                    return nullptr;
                return tls;
            },
            [this](httplib::Stream &strm, bool last, bool &closed,
                   const std::function<void(httplib::Request &)> &setup) {
                return process_request(strm, last, closed, setup);
            });
    }

    TConnectionGuard mGuard;
};

} // namespace

void RegisterAllRequests(TRequestRegistry &registry)
{
    RegisterLoginRequests(registry);
    RegisterProjectRequests(registry);
    RegisterQuestionnaireRequests(registry);
    RegisterFileRequests(registry);
    RegisterSolicitorRequests(registry);
    RegisterSampleRequests(registry);
    RegisterCollectedDataRequests(registry);
    RegisterQuotaRequests(registry);
    RegisterOpenCodingRequests(registry);
    RegisterMessageRequests(registry);
}

const std::vector<TMigration> &SchemaMigrations()
{
    static const std::vector<TMigration> migrations = [] {
        std::vector<TMigration> all = CoreMigrations();
        all.push_back(FieldworkMigration());
        all.push_back(OpenCodingMigration());
        std::stable_sort(all.begin(), all.end(), [](const TMigration &a, const TMigration &b) {
            return a.version < b.version;
        });
        // Two steps of one version: a database that ran one would never run the other.
        for (size_t i = 1; i < all.size(); ++i)
            if (all[i].version == all[i - 1].version)
                throw std::logic_error("schema version " + std::to_string(all[i].version)
                                       + " given twice");
        return all;
    }();
    return migrations;
}

TSurveyServer::TSurveyServer(TServerSettings settings)
    : mSettings(std::move(settings)),
      mPool(std::make_unique<TDbPool>(mSettings.storage, mSettings.dbConnections)),
      mHttp(std::make_unique<Http>())
{
    if (mSettings.answerCacheBytes > 0)
        mAnswerCache = std::make_unique<TAnswerCache>(mSettings.answerCacheBytes);
    // A request or a schema version given twice is a fault of the build: the server says
    // so and does not start.
    try {
        RegisterAllRequests(mRegistry);
        SchemaMigrations();
    } catch (const std::logic_error &e) {
        mStartupError = QString::fromStdString(e.what());
    }
}

TSurveyServer::~TSurveyServer()
{
    stop();
}

bool TSurveyServer::prepare(QString *error)
{
    if (!mStartupError.isEmpty()) {
        *error = mStartupError;
        return false;
    }
    if (!InitCrypto()) {
        *error = QStringLiteral("the crypto library does not start");
        return false;
    }
    try {
        TDbPool::TLease db = mPool->acquire();
        QString message;
        // Any number of processes may start together on one database.
        WithStartupLock(*db, [&] {
            MigrateSchema(*db, SchemaMigrations());
            if (mSettings.seedDemo)
                message = SeedDemo(*db, mSettings, &mStopping);
        });
        // Uploads a stopped process left half-stored; ones still being stored by another
        // process have touched their registration lately and stay.
        RemoveLeftOverQuestionnaireRows(*db, NowSeconds() - kStagingIdleSeconds);
        RemoveLeftOverSampleRows(*db, NowSeconds() - kStagingIdleSeconds);
        RemoveLeftOverFileChunks(*db, NowSeconds() - kStagingIdleSeconds);
        if (!message.isEmpty())
            std::printf("%s\n", message.toLocal8Bit().constData());
        std::fflush(stdout);
        // Older versions kept files next to a SQLite database unless told otherwise.
        QString folder = mSettings.filesDir;
        if (folder.isEmpty() && !mSettings.storage.isPg())
            folder = mSettings.storage.sqlitePath + QStringLiteral(".files");
        if (!folder.isEmpty() && QDir(folder).exists() && !importFilesFolder(*db, folder, error))
            return false;
    } catch (const EMVError &e) {
        *error = e.message();
        return false;
    } catch (const std::exception &e) {
        *error = QStringLiteral("storage: ") + QString::fromLocal8Bit(e.what());
        return false;
    }
    return true;
}

bool TSurveyServer::importFilesFolder(TDb &db, const QString &folder, QString *error)
{
    // Files that older versions kept in a folder move into the database once; their rows
    // already name them.
    const QList<TRowValues> rows = db.all(QStringLiteral("select pid, file_name, storage_name "
                                                         "from project_files where content "
                                                         "is null and chunks is null"));
    for (const TRowValues &r : rows) {
        QFile f(QDir(folder).absoluteFilePath(r.at(0).toString() + QLatin1Char('/')
                                              + r.at(2).toString()));
        if (!f.exists())
            continue;
        if (!f.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("cannot read the stored file ") + f.fileName();
            return false;
        }
        const QByteArray content = f.readAll();
        InTransaction(db, true, [&] {
            db.run(QStringLiteral("update project_files set content = ? where pid = ? and "
                                  "file_name = ? and content is null"),
                   {content, r.at(0), r.at(1)});
        });
    }
    return true;
}

std::optional<TSession> TSurveyServer::findSession(TDb &db, const QByteArray &authorization)
{
    const QByteArray auth = authorization.trimmed();
    static const QByteArray scheme = "bearer ";
    if (auth.size() <= scheme.size() || auth.left(scheme.size()).toLower() != scheme)
        return std::nullopt;
    const QString token = QString::fromLatin1(auth.mid(scheme.size()).trimmed());
    if (token.isEmpty() || token.size() > 256)
        return std::nullopt;
    const QString hash = TokenHash(token);
    const qint64 now = NowSeconds();
    const qint64 ttl = mSettings.sessionTtlSeconds;
    // One statement on its own: a read takes no lock and waits for no writer.
    const auto row = db.one(QStringLiteral("select company, user_key, last_seen from sessions "
                                           "where token_hash = ?"),
                            {hash});
    if (!row)
        return std::nullopt;
    const qint64 lastSeen = row->at(2).toLongLong();
    if (now - lastSeen > ttl) {
        InTransaction(db, true, [&] {
            db.run(QStringLiteral("delete from sessions where token_hash = ? and last_seen < ?"),
                   {hash, now - ttl});
        });
        return std::nullopt;
    }
    // Touching the session on every request would make every read a write: at most once a
    // minute, and skipped when a writer holds the lock (the next request touches it).
    const qint64 touchAfter = std::min<qint64>(60, ttl / 4 + 1);
    if (now - lastSeen >= touchAfter)
        db.runIfWriterFree(QStringLiteral("update sessions set last_seen = ? where "
                                          "token_hash = ? and last_seen < ?"),
                           {now, hash, now - touchAfter + 1});
    TSession s;
    s.tokenHash = hash;
    s.company = row->at(0).toString();
    s.userKey = row->at(1).toLongLong();
    return s;
}

bool TSurveyServer::knownSession(const QByteArray &authorization)
{
    return sessionCompany(authorization).has_value();
}

std::optional<QString> TSurveyServer::sessionCompany(const QByteArray &authorization)
{
    if (authorization.isEmpty())
        return std::nullopt;
    try {
        TDbPool::TLease db = mPool->acquire();
        try {
            const auto session = findSession(*db, authorization);
            return session ? std::optional(session->company) : std::nullopt;
        } catch (const EStorageError &) {
            if (!db->alive()) {
                db.discard();
                mPool->dropIdle();
            }
            return std::nullopt;
        }
    } catch (...) {
        return std::nullopt;
    }
}

QByteArray TSurveyServer::runOnce(TDb &db, const TRequestSpec &spec, const TCall &call,
                                  const THttpRequest &request, const std::any &prepared,
                                  QList<QPair<QByteArray, QByteArray>> *headers)
{
    TContext ctx(db, mSettings);
    ctx.clientAddress = request.remoteAddress;
    ctx.prepared = prepared;
    ctx.answerCache = mAnswerCache.get();
    ctx.session = findSession(db, request.authorization);
    if (spec.needsSession && !ctx.session)
        throw TRefusal(kNotLoggedIn);
    const QByteArray body =
        spec.ownTransactions
            ? spec.handler(ctx, call)
            : InTransaction(db, spec.writes, [&] { return spec.handler(ctx, call); });
    *headers = ctx.responseHeaders;
    return body;
}

TAnswer TSurveyServer::dispatch(TOperation op, const TCall &call, const THttpRequest &request,
                                TAnswerKind unknownKind)
{
    const TRequestSpec *spec = mRegistry.find(op, call.code);
    if (!spec)
        return textAnswer(200, QString::fromUtf8(RefusalAnswer(unknownKind, kUnknownRequest)));
    TAnswer answer;
    if (spec->kind == TAnswerKind::akPacket || spec->kind == TAnswerKind::akFile)
        answer.contentType = "application/octet-stream";
    try {
        // Decoding and checking happen before any connection or lock is taken, and only for
        // a caller who may send the request at all.
        if (spec->prepare && spec->needsSession && !knownSession(request.authorization))
            throw TRefusal(kNotLoggedIn);
        const std::any prepared = spec->prepare ? spec->prepare(call) : std::any();
        NameWriteHolds(call.operation + QLatin1Char(' ') + call.code.left(40));
        for (int attempt = 1;; ++attempt) {
            TDbPool::TLease db = mPool->acquire(std::chrono::seconds(30),
                                                spec->needsSession ? TDbPool::TCaller::cWithSession
                                                                   : TDbPool::TCaller::cAnonymous);
            try {
                answer.body = runOnce(*db, *spec, call, request, prepared, &answer.headers);
                return answer;
            } catch (const EStorageError &e) {
                // A connection the database dropped (a restart): its transaction is gone,
                // so running the request once more on a new connection is safe.
                if (attempt > 1 || db->alive())
                    throw;
                logLine(call.operation + QStringLiteral(" ") + call.code
                        + QStringLiteral(": connection lost, retrying: ")
                        + QString::fromLocal8Bit(e.what()));
                db.discard();
                mPool->dropIdle();
            }
        }
    } catch (const TRefusal &e) {
        answer.body = RefusalAnswer(spec->kind, e.text());
    } catch (const EStreamError &) {
        answer.body = RefusalAnswer(spec->kind, kInvalidData);
    } catch (const EConvertError &) {
        answer.body = RefusalAnswer(spec->kind, kInvalidData);
    } catch (const EMVError &e) {
        logLine(call.operation + QStringLiteral(" ") + call.code + QStringLiteral(": ")
                + e.message());
        answer.body = RefusalAnswer(spec->kind, kRequestFailed);
    } catch (const EStorageError &e) {
        logLine(call.operation + QStringLiteral(" ") + call.code + QStringLiteral(": ")
                + QString::fromLocal8Bit(e.what()));
        // The one storage failure the designer is told about: nobody can help it but the
        // server's administrator.
        answer.body = RefusalAnswer(spec->kind, IsDiskFull(e) ? kDiskFull : kRequestFailed);
    } catch (const std::exception &e) {
        logLine(call.operation + QStringLiteral(" ") + call.code + QStringLiteral(": ")
                + QString::fromLocal8Bit(e.what()));
        answer.body = RefusalAnswer(spec->kind, kRequestFailed);
    }
    answer.headers.clear();
    answer.contentType = "text/plain; charset=utf-8";
    return answer;
}

TAnswer TSurveyServer::handle(const THttpRequest &r)
{
    const qsizetype q = r.target.indexOf(QLatin1Char('?'));
    const QString path = q < 0 ? r.target : r.target.left(q);
    if (!path.startsWith(kPathPrefix))
        return textAnswer(404, QStringLiteral("Not found"));
    const QString opName = path.mid(kPathPrefix.size());
    TCall call;
    call.operation = opName;
    call.query = ParseQueryString(r.target);

    if (r.method == QLatin1String("GET")) {
        if (opName != QLatin1String("DownloadFile"))
            return textAnswer(404, QStringLiteral("Not found"));
        call.code = opName;
        return dispatch(TOperation::opDownloadFile, call, r, TAnswerKind::akFile);
    }
    if (r.method != QLatin1String("POST"))
        return textAnswer(404, QStringLiteral("Not found"));

    if (opName == QLatin1String("GetDataSet")) {
        const auto f = ParseFormBody(r.body, QStringLiteral("Name"));
        if (!f || !f->hasParams)
            return textAnswer(200, kUnknownRequest);
        call.code = f->code;
        call.paramText = f->params;
        call.params = SplitParams(f->params);
        return dispatch(TOperation::opGetDataSet, call, r, TAnswerKind::akPacket);
    }
    if (opName == QLatin1String("GetFunction")) {
        const auto f = ParseFormBody(r.body, QStringLiteral("FunctionName"));
        if (!f)
            return textAnswer(200, kUnknownRequest);
        call.paramText = f->params;
        call.params = f->hasParams ? SplitParams(f->params) : QStringList();
        call.items = f->items;
        if (f->code == QLatin1String("dbfDeleteARecord")) {
            call.code = FindValue(f->items, QStringLiteral("TABLE")).value_or(QString());
            return dispatch(TOperation::opDeleteRecord, call, r, TAnswerKind::akBoolean);
        }
        call.code = f->code;
        return dispatch(TOperation::opGetFunction, call, r, TAnswerKind::akText);
    }
    if (opName == QLatin1String("InsertRecord") || opName == QLatin1String("SetRecord")) {
        call.code = FindValue(call.query, QStringLiteral("TableName")).value_or(QString());
        call.items = ParseCommaRecord(QString::fromUtf8(r.body));
        return dispatch(opName == QLatin1String("InsertRecord") ? TOperation::opInsertRecord
                                                                : TOperation::opSetRecord,
                        call, r, TAnswerKind::akQuiet);
    }
    if (opName == QLatin1String("SetDataSet") || opName == QLatin1String("UploadImage")) {
        if (!r.part)
            return textAnswer(200, kInvalidData);
        call.part = r.part;
        const bool image = opName == QLatin1String("UploadImage");
        call.code = image ? opName : r.part->name;
        return dispatch(image ? TOperation::opUploadImage : TOperation::opSetDataSet, call, r,
                        TAnswerKind::akText);
    }
    if (opName == QLatin1String("GetQuery") || opName == QLatin1String("ExecQuery")) {
        TNameValues lines = ParseCommaRecord(QString::fromUtf8(r.body));
        if (lines.isEmpty() || !mv::SameText(lines.first().first, QStringLiteral("SQLText")))
            return textAnswer(200, kNotAllowed);
        call.code = lines.takeFirst().second;
        call.items = lines;
        const bool get = opName == QLatin1String("GetQuery");
        const TRequestSpec *spec =
            mRegistry.find(get ? TOperation::opGetQuery : TOperation::opExecQuery, call.code);
        if (!spec)
            return textAnswer(200, kNotAllowed);
        return dispatch(get ? TOperation::opGetQuery : TOperation::opExecQuery, call, r,
                        TAnswerKind::akText);
    }
    return textAnswer(404, QStringLiteral("Not found"));
}

bool TSurveyServer::bind(QString *error)
{
    TArrival limits;
    limits.headMs = limits.readMs = std::max(1, mSettings.readTimeoutSeconds) * 1000ll;
    limits.bodyGraceMs = mSettings.bodyGraceSeconds * 1000ll;
    limits.bodyBytesPerSecond = mSettings.minBodyBytesPerSecond;
    if (!mSettings.tlsCert.isEmpty() || !mSettings.tlsKey.isEmpty()) {
        const QByteArray cert = QFile::encodeName(mSettings.tlsCert);
        const QByteArray key = QFile::encodeName(mSettings.tlsKey);
        mHttp->server = std::make_unique<TGuardedTlsServer>(cert.constData(), key.constData(),
                                                            mHttp.get(), limits);
    } else {
        mHttp->server = std::make_unique<TGuardedServer>(mHttp.get(), limits);
    }
    httplib::Server &svr = *mHttp->server;
    if (!svr.is_valid()) {
        *error = QStringLiteral("the TLS certificate or key cannot be read");
        return false;
    }
    Http *http = mHttp.get();
    http->perAddressLimit = std::max(1, mSettings.maxConnectionsPerAddress);
    for (const QString &proxy : mSettings.trustedProxies)
        http->trustedProxies.insert(proxy);
    // One company may hold half the slots: another's upload or download always finds one
    // that this company cannot take.
    const auto fairSlots = [](int n) {
        n = std::clamp(n, 1, 1024);
        return std::make_unique<TFairSlots>(n, std::max(1, n / 2));
    };
    http->uploadSlots = fairSlots(mSettings.largeUploads);
    http->answerSlots = fairSlots(mSettings.largeAnswers);
    const size_t workers = size_t(std::max(1, mSettings.workerThreads));
    svr.new_task_queue = [http, workers] {
        return new TWorkerPool(workers, [http] { http->release(); });
    };
    svr.set_payload_max_length(size_t(mSettings.maxBodyBytes));
    // Headers and body go out in separate writes: without this, Nagle's algorithm holds the
    // body until the client's delayed acknowledgement (about 40 ms per answer).
    svr.set_tcp_nodelay(true);
    // Reading a request has its own short wait; the handler's time is not limited by it.
    svr.set_read_timeout(std::max(1, mSettings.readTimeoutSeconds), 0);
    svr.set_write_timeout(90, 0);
    const size_t maxBodyAll = size_t(mSettings.maxBodyBytes);

    svr.Post(".*", [this, maxBodyAll, http](const httplib::Request &req, httplib::Response &res,
                                            const httplib::ContentReader &reader) {
        const bool announcedLength = req.has_header("Content-Length");
        const qint64 announced =
            QByteArray::fromStdString(req.get_header_value("Content-Length")).toLongLong();
        THttpRequest r;
        r.method = QStringLiteral("POST");
        r.target = QString::fromUtf8(req.target.data(), qsizetype(req.target.size()));
        r.authorization = QByteArray::fromStdString(req.get_header_value("Authorization"));
        r.remoteAddress = QString::fromStdString(req.remote_addr);
        // Only a caller with a live session may send a large body; a login is small. A body
        // announced within the anonymous limit cannot go past it (the reader stops at the
        // announced length). The session is looked up from the headers before a slot is
        // taken or a byte of the body read: nobody without one can hold an upload slot.
        const bool mayBeLarge = !announcedLength || announced > qint64(kMaxAnonymousBody);
        const std::optional<QString> company =
            mayBeLarge ? sessionCompany(r.authorization) : std::nullopt;
        const bool large = company.has_value();
        if (announcedLength && announced > qint64(kMaxAnonymousBody) && !large) {
            tCloseAfterAnswer = true;
            res.status = 413;
            res.set_header("Connection", "close");
            res.set_content("Request too large", "text/plain; charset=utf-8");
            return;
        }
        const size_t maxBody = large ? maxBodyAll : kMaxAnonymousBody;
        // Large uploads, and those that do not say their length (chunked), wait for a slot
        // before their body is read: memory stays bounded however many arrive at once.
        // Slots are shared per company: one that keeps sending large or slow bodies waits
        // behind every other company's uploads.
        TFairSlots::TLease slot;
        if (large && (!announcedLength || announced > mSettings.largeUploadBytes)) {
            slot = http->uploadSlots->acquire(
                *company, std::chrono::seconds(std::max(0, mSettings.largeUploadWaitSeconds)));
            if (!slot) {
                tCloseAfterAnswer = true;
                res.status = 200;
                res.set_header("Connection", "close");
                res.set_content(kServerBusy.toStdString(), "text/plain; charset=utf-8");
                return;
            }
        }
        const QScopedValueRollback<const TFairSlots *> bodySlots(
            tBodySlots, slot ? http->uploadSlots.get() : nullptr);
        bool ok = false;
        size_t total = 0;
        // The body goes straight into the buffer the request keeps, sized once from its
        // announced length: growing a string by doubling and copying it over took three
        // times a large upload's size at the peak.
        const auto reserveFor = [&](QByteArray &into) {
            if (announced > 0)
                into.reserve(qsizetype(std::min<qint64>(announced, qint64(maxBody))));
        };
        if (req.is_multipart_form_data()) {
            // Only the first part is used; the others are counted and dropped.
            int parts = 0;
            TPart first;
            ok = reader(
                [&](const httplib::MultipartFormData &f) {
                    if (++parts == 1) {
                        first.name = QString::fromStdString(f.name);
                        first.fileName = QString::fromStdString(f.filename);
                        reserveFor(first.content);
                    }
                    return parts <= 16;
                },
                [&](const char *data, size_t n) {
                    total += n;
                    if (total > maxBody || parts == 0)
                        return false;
                    if (parts == 1)
                        first.content.append(data, qsizetype(n));
                    return true;
                });
            if (ok && parts > 0)
                r.part = std::move(first);
        } else {
            reserveFor(r.body);
            ok = reader([&](const char *data, size_t n) {
                total += n;
                if (total > maxBody)
                    return false;
                r.body.append(data, qsizetype(n));
                return true;
            });
        }
        if (!ok) {
            tCloseAfterAnswer = true;
            if (res.status != 413)
                res.status = total > maxBody ? 413 : 400;
            res.set_content(res.status == 413 ? "Request too large" : "Invalid data",
                            "text/plain; charset=utf-8");
            return;
        }
        const TAnswer a = handle(r);
        res.status = a.status;
        for (const auto &h : a.headers)
            res.set_header(h.first.toStdString(), h.second.toStdString());
        setBody(res, a);
    });
    svr.Get(".*", [this, http](const httplib::Request &req, httplib::Response &res) {
        THttpRequest r;
        r.method = QStringLiteral("GET");
        r.target = QString::fromUtf8(req.target.data(), qsizetype(req.target.size()));
        r.authorization = QByteArray::fromStdString(req.get_header_value("Authorization"));
        r.remoteAddress = QString::fromStdString(req.remote_addr);
        // A download takes a slot before its file is read, so that however many arrive
        // only a few files are held and sent at once; a small one gives it back at once.
        // What waits here holds no database connection.
        TFairSlots::TLease slot;
        const bool download =
            r.target.section(QLatin1Char('?'), 0, 0).endsWith(QLatin1String("/DownloadFile"));
        if (const auto company = download ? sessionCompany(r.authorization) : std::nullopt) {
            slot = http->answerSlots->acquire(
                *company, std::chrono::seconds(std::max(0, mSettings.largeAnswerWaitSeconds)));
            if (!slot) {
                res.status = 503;
                res.set_header("Retry-After", "10");
                res.set_content(kServerBusy.toStdString(), "text/plain; charset=utf-8");
                return;
            }
        }
        const TAnswer a = handle(r);
        if (a.body.size() <= mSettings.largeAnswerBytes)
            slot.reset();
        res.status = a.status;
        setBody(res, a, std::move(slot));
    });
    svr.set_error_handler([](const httplib::Request &, httplib::Response &res) {
        if (!res.body.empty())
            return;
        const char *text = res.status == 404   ? "Not found"
                           : res.status == 413 ? "Request too large"
                                               : "Bad request";
        res.set_content(text, "text/plain; charset=utf-8");
    });
    svr.set_exception_handler(
        [](const httplib::Request &, httplib::Response &res, std::exception_ptr) {
            res.status = 500;
            res.set_content("Request failed", "text/plain; charset=utf-8");
        });

    svr.set_socket_options([http](socket_t sock) {
        httplib::default_socket_options(sock);
        http->listenSocket = sock;
    });
    const std::string host = mSettings.host.toStdString();
    if (mSettings.port == 0) {
        const int p = svr.bind_to_any_port(host);
        if (p <= 0) {
            *error = QStringLiteral("cannot listen on ") + mSettings.host;
            return false;
        }
        mHttp->port = p;
    } else {
        if (!svr.bind_to_port(host, mSettings.port)) {
            *error =
                QStringLiteral("cannot listen on %1:%2").arg(mSettings.host).arg(mSettings.port);
            return false;
        }
        mHttp->port = mSettings.port;
    }
    // The library listens with a backlog of 5: connections arriving faster than the accept
    // loop takes them (many short requests at once) were dropped, and each client's system
    // retried only a second later. Listening again on the socket only lengthens the queue.
    if (http->listenSocket != INVALID_SOCKET)
        ::listen(http->listenSocket, SOMAXCONN);
    return true;
}

int TSurveyServer::port() const
{
    return mHttp->port;
}

void TSurveyServer::run()
{
    if (mHttp->server)
        mHttp->server->listen_after_bind();
}

void TSurveyServer::stop()
{
    mStopping = true;
    if (mHttp && mHttp->server)
        mHttp->server->stop();
}

std::optional<QString> NumericAddress(const QString &text)
{
    const QByteArray raw = text.toLatin1();
    char out[INET6_ADDRSTRLEN] = {};
    in_addr v4{};
    in6_addr v6{};
    if (::inet_pton(AF_INET, raw.constData(), &v4) == 1
        && ::inet_ntop(AF_INET, &v4, out, sizeof out))
        return QString::fromLatin1(out);
    if (::inet_pton(AF_INET6, raw.constData(), &v6) == 1
        && ::inet_ntop(AF_INET6, &v6, out, sizeof out))
        return QString::fromLatin1(out);
    return std::nullopt;
}

QString ServerUsage()
{
    return QStringLiteral(
        "Usage: surveyserver [options]\n"
        "  --listen HOST:PORT     address to serve (default 127.0.0.1:8471; port 0 picks one)\n"
        "  --db PATH              SQLite database file (default surveyserver.db)\n"
        "  --pg CONNINFO          use PostgreSQL instead, e.g. \"host=127.0.0.1 port=5432 "
        "dbname=survey user=survey\"\n"
        "  --files DIR            a files folder of an older version, imported into the\n"
        "                         database once (files are kept in the database)\n"
        "  --tls-cert FILE        serve HTTPS with this certificate (PEM) ...\n"
        "  --tls-key FILE         ... and this private key (PEM)\n"
        "  --seed-demo            create the demo company, user and projects (idempotent)\n"
        "  --demo-password TEXT   password of the demo user (else $SURVEY_DEMO_PASSWORD, else\n"
        "                         a random one, printed once)\n"
        "  --demo-dir DIR         folder of the demo questionnaire files\n"
        "  --session-ttl SECONDS  idle time after which a session expires (default 14 days)\n"
        "  --login-rate N         failed logins allowed per minute per company and address,\n"
        "                         and look-ups of unknown companies per address (default 5)\n"
        "  --workers N            connections served at once (default 128)\n"
        "  --db-connections N     database connections of this process (default 24)\n"
        "  --read-timeout S       wait for each read of a request's headers and body\n"
        "                         (default 15 s)\n"
        "  --max-per-address N    connections at once from one client address (default 32)\n"
        "  --large-uploads N      uploads over 1 MiB handled at once (default 2)\n"
        "  --large-upload-wait S  longest wait of a large upload for its turn (default 60 s)\n"
        "  --large-answers N      answers over 1 MiB (downloads) sent at once (default 4)\n"
        "  --large-answer-wait S  longest wait of a download for its turn (default 10 s)\n"
        "  --trusted-proxy ADDR   a load balancer whose X-Forwarded-For header names the\n"
        "                         client (numeric address; repeat or separate by commas)\n"
        "  --help                 this text\n");
}

std::optional<TServerSettings> ParseServerOptions(const QStringList &args, QString *error,
                                                  bool *help)
{
    TServerSettings s;
    s.storage.sqlitePath = QStringLiteral("surveyserver.db");
#ifdef MV_SERVER_DEMO_DIR
    s.demoDir = QStringLiteral(MV_SERVER_DEMO_DIR);
#endif
    *help = false;
    for (int i = 1; i < args.size(); ++i) {
        const QString &a = args.at(i);
        auto value = [&](QString *out) {
            if (i + 1 >= args.size()) {
                *error = QStringLiteral("missing value after ") + a;
                return false;
            }
            *out = args.at(++i);
            return true;
        };
        QString v;
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            *help = true;
            return std::nullopt;
        } else if (a == QLatin1String("--listen")) {
            if (!value(&v))
                return std::nullopt;
            const qsizetype colon = v.lastIndexOf(QLatin1Char(':'));
            const auto port = colon < 0 ? std::nullopt : ParseInt(v.mid(colon + 1));
            if (!port || *port < 0 || *port > 65535 || colon == 0) {
                *error = QStringLiteral("--listen wants HOST:PORT");
                return std::nullopt;
            }
            s.host = v.left(colon);
            if (s.host.startsWith(QLatin1Char('[')) && s.host.endsWith(QLatin1Char(']')))
                s.host = s.host.mid(1, s.host.size() - 2);
            s.port = *port;
        } else if (a == QLatin1String("--db")) {
            if (!value(&s.storage.sqlitePath))
                return std::nullopt;
        } else if (a == QLatin1String("--pg")) {
            if (!value(&s.storage.pgConnInfo))
                return std::nullopt;
        } else if (a == QLatin1String("--files")) {
            if (!value(&s.filesDir))
                return std::nullopt;
        } else if (a == QLatin1String("--tls-cert")) {
            if (!value(&s.tlsCert))
                return std::nullopt;
        } else if (a == QLatin1String("--tls-key")) {
            if (!value(&s.tlsKey))
                return std::nullopt;
        } else if (a == QLatin1String("--trusted-proxy")) {
            if (!value(&v))
                return std::nullopt;
            for (const QString &item : v.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
                const auto address = NumericAddress(item.trimmed());
                if (!address) {
                    *error = QStringLiteral("--trusted-proxy wants numeric addresses");
                    return std::nullopt;
                }
                s.trustedProxies.append(*address);
            }
        } else if (a == QLatin1String("--seed-demo")) {
            s.seedDemo = true;
        } else if (a == QLatin1String("--demo-password")) {
            if (!value(&s.demoPassword))
                return std::nullopt;
        } else if (a == QLatin1String("--demo-dir")) {
            if (!value(&s.demoDir))
                return std::nullopt;
        } else if (a == QLatin1String("--session-ttl") || a == QLatin1String("--login-rate")
                   || a == QLatin1String("--workers") || a == QLatin1String("--db-connections")
                   || a == QLatin1String("--read-timeout")
                   || a == QLatin1String("--max-per-address")
                   || a == QLatin1String("--large-uploads")
                   || a == QLatin1String("--large-upload-wait")
                   || a == QLatin1String("--large-answers")
                   || a == QLatin1String("--large-answer-wait")) {
            if (!value(&v))
                return std::nullopt;
            const auto n = ParseInt(v);
            if (!n || *n <= 0) {
                *error = a + QStringLiteral(" wants a positive number");
                return std::nullopt;
            }
            if (a == QLatin1String("--session-ttl"))
                s.sessionTtlSeconds = *n;
            else if (a == QLatin1String("--login-rate"))
                s.loginAttemptsPerMinute = *n;
            else if (a == QLatin1String("--workers"))
                s.workerThreads = std::min(*n, 1024);
            else if (a == QLatin1String("--db-connections"))
                s.dbConnections = std::min(*n, 1024);
            else if (a == QLatin1String("--read-timeout"))
                s.readTimeoutSeconds = std::min(*n, 3600);
            else if (a == QLatin1String("--max-per-address"))
                s.maxConnectionsPerAddress = *n;
            else if (a == QLatin1String("--large-uploads"))
                s.largeUploads = std::min(*n, 1024);
            else if (a == QLatin1String("--large-upload-wait"))
                s.largeUploadWaitSeconds = std::min(*n, 3600);
            else if (a == QLatin1String("--large-answers"))
                s.largeAnswers = std::min(*n, 1024);
            else
                s.largeAnswerWaitSeconds = std::min(*n, 3600);
        } else {
            *error = QStringLiteral("unknown option ") + a;
            return std::nullopt;
        }
    }
    if (s.tlsCert.isEmpty() != s.tlsKey.isEmpty()) {
        *error = QStringLiteral("--tls-cert and --tls-key go together");
        return std::nullopt;
    }
    if (s.demoPassword.isEmpty())
        s.demoPassword = qEnvironmentVariable("SURVEY_DEMO_PASSWORD");
    return s;
}

} // namespace survey
