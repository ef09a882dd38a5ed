#include "serverauth.h"

#include <QDateTime>

#include <sodium.h>

#include <semaphore>

namespace survey {

namespace {

// Each hash takes the interactive memory limit (64 MiB): a few at a time keep a burst of
// logins from exhausting memory.
std::counting_semaphore<4> gHashSlots(4);

struct THashSlot
{
    THashSlot() { gHashSlots.acquire(); }
    ~THashSlot() { gHashSlots.release(); }
};

} // namespace

bool InitCrypto()
{
    return sodium_init() >= 0;
}

QString HashPassword(const QString &password)
{
    const QByteArray pw = password.toUtf8();
    THashSlot slot;
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, pw.constData(), quint64(pw.size()),
                          crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        return {};
    return QString::fromLatin1(out);
}

bool VerifyPassword(const QString &hash, const QString &password)
{
    const QByteArray h = hash.toLatin1();
    const QByteArray pw = password.toUtf8();
    if (h.isEmpty() || h.size() >= crypto_pwhash_STRBYTES)
        return false;
    THashSlot slot;
    return crypto_pwhash_str_verify(h.constData(), pw.constData(), quint64(pw.size())) == 0;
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
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char *>(out), sizeof out).toHex());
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

bool TThrottle::blocked(const QString &key)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    std::lock_guard<std::mutex> lock(mMutex);
    purge(now);
    auto it = mHits.find(key);
    if (it == mHits.end())
        return false;
    int n = 0;
    for (qint64 t : *it)
        if (now - t < 60000)
            ++n;
    return n >= mLimit;
}

void TThrottle::record(const QString &key)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    std::lock_guard<std::mutex> lock(mMutex);
    QList<qint64> &hits = mHits[key];
    hits.erase(std::remove_if(hits.begin(), hits.end(),
                              [now](qint64 t) { return now - t >= 60000; }),
               hits.end());
    hits.append(now);
}

void TThrottle::purge(qint64 now)
{
    if (now - mLastPurge < 60000)
        return;
    mLastPurge = now;
    for (auto it = mHits.begin(); it != mHits.end();) {
        bool fresh = false;
        for (qint64 t : *it)
            fresh = fresh || now - t < 60000;
        it = fresh ? std::next(it) : mHits.erase(it);
    }
}

} // namespace survey
