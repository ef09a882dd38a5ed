#include "serverauth.h"

#include <QDateTime>

#include <sodium.h>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <semaphore>
#include <thread>

namespace survey {

namespace {

// Each hash takes the interactive memory limit (64 MiB): a few at a time keep a burst of
// logins from exhausting memory.
std::counting_semaphore<64> gHashSlots(4);
std::counting_semaphore<64> gKnownCallerSlot(1);

struct THashSlot
{
    THashSlot() { gHashSlots.acquire(); }
    ~THashSlot() { gHashSlots.release(); }
};

// Runs a password hash or check on a thread of its own at a lower CPU priority: a flood of
// logins keeps a core or more busy with hashing (each takes a few hundred milliseconds of it
// on a loaded machine), and the other requests of the server, short ones, come first. The
// thread's nice value is raised only for this thread, which ends with the check; a new
// thread costs little beside the hash.
template<typename F>
auto atLowPriority(F &&work)
{
    decltype(work()) result{};
    std::thread thread([&] {
        ::setpriority(PRIO_PROCESS, id_t(::syscall(SYS_gettid)), 10);
        result = work();
    });
    thread.join();
    return result;
}

} // namespace

bool InitCrypto()
{
    return sodium_init() >= 0;
}

namespace {

QString hashInSlot(const QByteArray &pw)
{
    return atLowPriority([&] {
        char out[crypto_pwhash_STRBYTES];
        if (crypto_pwhash_str(out, pw.constData(), quint64(pw.size()),
                              crypto_pwhash_OPSLIMIT_INTERACTIVE,
                              crypto_pwhash_MEMLIMIT_INTERACTIVE)
            != 0)
            return QString();
        return QString::fromLatin1(out);
    });
}

bool verifyAtLowPriority(const QByteArray &hash, const QByteArray &pw)
{
    return atLowPriority([&] {
        return crypto_pwhash_str_verify(hash.constData(), pw.constData(), quint64(pw.size())) == 0;
    });
}

} // namespace

QString HashPassword(const QString &password)
{
    THashSlot slot;
    return hashInSlot(password.toUtf8());
}

std::optional<QString> HashPasswordWithin(const QString &password, std::chrono::milliseconds wait)
{
    if (!gHashSlots.try_acquire_for(wait))
        return std::nullopt;
    const QString hash = hashInSlot(password.toUtf8());
    gHashSlots.release();
    return hash;
}

bool VerifyPassword(const QString &hash, const QString &password)
{
    const QByteArray h = hash.toLatin1();
    const QByteArray pw = password.toUtf8();
    if (h.isEmpty() || h.size() >= crypto_pwhash_STRBYTES)
        return false;
    THashSlot slot;
    return verifyAtLowPriority(h, pw);
}

QString RandomHex(int bytes)
{
    QByteArray buf(bytes, '\0');
    randombytes_buf(buf.data(), size_t(bytes));
    return QString::fromLatin1(buf.toHex());
}

QString NewToken()
{
    return RandomHex(32);
}

QString TokenHash(const QString &token)
{
    const QByteArray t = token.toUtf8();
    unsigned char out[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(out, reinterpret_cast<const unsigned char *>(t.constData()),
                       quint64(t.size()));
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(out), sizeof out).toHex());
}

QString RandomPassword(int length)
{
    static const char alphabet[] = "abcdefghijkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    const quint32 n = sizeof alphabet - 1;
    QString out;
    for (int i = 0; i < length; ++i)
        out += QLatin1Char(alphabet[randombytes_uniform(n)]);
    return out;
}

const QString &NoUserPasswordHash()
{
    static const QString hash = hashInSlot(QByteArrayLiteral("no such user"));
    return hash;
}

TPasswordCheck::TPasswordCheck(bool knownCaller) : mKnownCaller(knownCaller)
{
    // A caller known to be the user has a slot of its own besides: a flood of guesses that
    // keeps the others busy does not keep the users out.
    if (gHashSlots.try_acquire())
        mSlots = &gHashSlots;
    else if (knownCaller && gKnownCallerSlot.try_acquire())
        mSlots = &gKnownCallerSlot;
}

TPasswordCheck::~TPasswordCheck()
{
    if (mSlots)
        static_cast<std::counting_semaphore<64> *>(mSlots)->release();
}

bool TPasswordCheck::verify(const QString &hash, const QString &password) const
{
    const QByteArray h = hash.toLatin1();
    const QByteArray pw = password.toUtf8();
    if (h.isEmpty() || h.size() >= crypto_pwhash_STRBYTES)
        return false;
    // Guesses come from addresses the user never logged in from: only theirs wait behind
    // the server's other work; a known caller's check runs like any request.
    if (mKnownCaller)
        return crypto_pwhash_str_verify(h.constData(), pw.constData(), quint64(pw.size())) == 0;
    return verifyAtLowPriority(h, pw);
}

namespace {

constexpr qint64 kThrottleWindowSeconds = 60;

// Windows long past are removed now and then by whichever process counts.
void purgeOldAttempts(TDb &db, qint64 now)
{
    static std::atomic<qint64> lastPurge{0};
    qint64 last = lastPurge.load();
    if (now - last < kThrottleWindowSeconds || !lastPurge.compare_exchange_strong(last, now))
        return;
    db.run(QStringLiteral("delete from throttle where window_start < ?"),
           {now - 2 * kThrottleWindowSeconds});
}

} // namespace

QList<TAttempts> CountAttempts(TDb &db, const QStringList &keys)
{
    const qint64 now = NowSeconds();
    const qint64 since = now - kThrottleWindowSeconds;
    return InTransaction(db, true, [&] {
        purgeOldAttempts(db, now);
        QList<TAttempts> counts;
        for (const QString &key : keys) {
            const auto row = db.one(
                QStringLiteral("insert into throttle (key, window_start, hits, fails) values "
                               "(?, ?, 1, 0) on conflict (key) do update set hits = case when "
                               "throttle.window_start > ? then throttle.hits + 1 else 1 end, "
                               "fails = case when throttle.window_start > ? then "
                               "throttle.fails else 0 end, "
                               "window_start = case when throttle.window_start > ? then "
                               "throttle.window_start else excluded.window_start end "
                               "returning hits, fails"),
                {key, now, since, since, since});
            counts.append(row ? TAttempts{row->at(0).toInt(), row->at(1).toInt()} : TAttempts{});
        }
        return counts;
    });
}

bool AttemptsRefused(TDb &db, const QStringList &keys, const QList<int> &limits)
{
    const qint64 since = NowSeconds() - kThrottleWindowSeconds;
    for (int i = 0; i < keys.size() && i < limits.size(); ++i) {
        const auto row = db.one(QStringLiteral("select fails from throttle where key = ? and "
                                               "window_start > ?"),
                                {keys.at(i), since});
        if (row && row->at(0).toInt() >= limits.at(i))
            return true;
    }
    return false;
}

void FailAttempts(TDb &db, const QStringList &keys)
{
    InTransaction(db, true, [&] {
        for (const QString &key : keys)
            db.run(QStringLiteral("update throttle set fails = fails + 1 where key = ?"), {key});
    });
}

void UncountAttempts(TDb &db, const QStringList &keys)
{
    InTransaction(db, true, [&] {
        for (const QString &key : keys)
            db.run(QStringLiteral("update throttle set hits = hits - 1 where key = ? and "
                                  "hits > 0"),
                   {key});
    });
}

} // namespace survey
