#pragma once
// Passwords, session tokens and the throttle of login attempts.
#include <QHash>
#include <QList>
#include <QString>

#include <mutex>

namespace survey {

// Must run once before any other function here (libsodium's own start-up).
bool InitCrypto();

// Argon2id (libsodium crypto_pwhash_str) with the interactive limits.
QString HashPassword(const QString &password);
bool VerifyPassword(const QString &hash, const QString &password);

// Random bytes from the system's CSPRNG as lower-case hex text.
QString RandomHex(int bytes);
// A new session token (256 bits) and the hash under which it is stored.
QString NewToken();
QString TokenHash(const QString &token);
// A random password of letters and digits (the demo user's when none is given).
QString RandomPassword(int length = 16);

// Counts attempts per key in a sliding minute.
class TThrottle
{
public:
    explicit TThrottle(int perMinute) : mLimit(perMinute) {}
    // True when the key has reached its limit within the last minute.
    bool blocked(const QString &key);
    void record(const QString &key);

private:
    void purge(qint64 now);

    std::mutex mMutex;
    int mLimit;
    QHash<QString, QList<qint64>> mHits;   // milliseconds since the epoch
    qint64 mLastPurge = 0;
};

} // namespace survey
