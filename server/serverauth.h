#pragma once
// Passwords, session tokens and the throttles of login attempts.
#include "serverdb.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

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

// Argon2id hashing on the bounded pool of hash slots: nothing when no slot came free within
// `wait` (the caller refuses quickly instead of queueing behind a burst).
std::optional<QString> HashPasswordWithin(const QString &password, std::chrono::milliseconds wait);

// A hash of no one's password, for checking a login of a user that does not exist as long as
// a real one takes (made once, outside the slots: its caller already holds one).
const QString &NoUserPasswordHash();

// One of the bounded password-check slots, held by a login from before it counts its attempt
// until its check is done: a login that finds none free costs nothing else.
class TPasswordCheck
{
public:
    // Takes a free slot now, if there is one. A known caller (logging in from an address it
    // has used before) may also take a slot kept for such callers.
    explicit TPasswordCheck(bool knownCaller);
    TPasswordCheck(const TPasswordCheck &) = delete;
    TPasswordCheck &operator=(const TPasswordCheck &) = delete;
    ~TPasswordCheck();
    bool held() const { return mSlots != nullptr; }
    bool verify(const QString &hash, const QString &password) const;

private:
    void *mSlots = nullptr; // the semaphore the slot came from
    bool mKnownCaller = false;
};

// Throttles kept in the database, so that every process sees every attempt. A key counts
// attempts, and those of them that failed, in fixed windows of a minute; counting is one
// atomic statement that answers the counts including this attempt, so that concurrent
// attempts each see all the others. Each runs in its own short writing transaction.
struct TAttempts
{
    int made = 0; // this one included
    int failed = 0;
};
QList<TAttempts> CountAttempts(TDb &db, const QStringList &keys);
// Whether a key has already failed as often as its limit (keys and limits pair up) in the
// current window. Only reads: a guesser refused for the rest of the minute takes no write
// lock from those who work.
bool AttemptsRefused(TDb &db, const QStringList &keys, const QList<int> &limits);
// Takes one attempt back from each key (one that turned out right, or waits to be made).
void UncountAttempts(TDb &db, const QStringList &keys);
// Marks one attempt of each key as failed.
void FailAttempts(TDb &db, const QStringList &keys);

} // namespace survey
