// Login, user look-up and sign-up.
#include "mvtext.h"
#include "mvwiretables.h"
#include "serverapi.h"
#include "serverauth.h"
#include "serverrequests.h"

#include <atomic>

namespace survey {

namespace {

QString companyKey(const QString &raw)
{
    return mv::UpperCase(mv::Trim(raw));
}

QString emailKey(const QString &raw)
{
    return mv::LowerCase(mv::Trim(raw));
}

constexpr int kMaxPasswordLength = 1024;

// A company id and an e-mail become parameters of the login, joined by ";": keep them
// plain.
bool acceptableCompany(const QString &id)
{
    if (id.isEmpty() || id.size() > 64)
        return false;
    for (const QChar c : id)
        if (c.unicode() < 32 || c == QLatin1Char(';') || c == QLatin1Char('&')
            || c == QLatin1Char('"') || c == QLatin1Char('\''))
            return false;
    return true;
}

void startSession(TContext &ctx, const QString &company, qint64 userKey)
{
    const QString token = NewToken();
    const qint64 now = NowSeconds();
    // Sessions nobody used for longer than their lifetime go whenever a new one starts.
    ctx.db.run(QStringLiteral("delete from sessions where last_seen < ?"),
               {now - ctx.settings.sessionTtlSeconds});
    ctx.db.run(QStringLiteral("insert into sessions (token_hash, company, user_key, created, "
                              "last_seen) values (?, ?, ?, ?, ?)"),
               {TokenHash(token), company, userKey, now, now});
    ctx.responseHeaders.append({QByteArray("X-Session-Token"), token.toLatin1()});
}

// Guessing from one address spreads over many companies: the address has a wider limit of
// its own. A company's users spread over many addresses: so does the company.
constexpr int kAddressFactor = 4;
constexpr int kCompanyFactor = 20;
// An address stays known for a user this long after its last successful login.
constexpr qint64 kKnownAddressSeconds = 90ll * 24 * 3600;

// Runs in no transaction: the count is a read, and only unknown companies are throttled
// (a write of its own), so that colleagues behind one address never lock each other out.
QByteArray userCount(TContext &ctx, const TCall &call)
{
    const QString company = companyKey(call.params.value(0));
    if (company.isEmpty())
        return "0";
    const auto row =
        ctx.db.one(QStringLiteral("select count(*) from users where company = ?"), {company});
    const qint64 n = row ? row->at(0).toLongLong() : 0;
    if (n > 0)
        return QByteArray::number(n);
    const int tries =
        CountAttempts(ctx.db, {QStringLiteral("lookup|") + ctx.clientAddress}).value(0).made;
    // The empty text: the designer says the server does not answer, which is true enough.
    if (tries > ctx.settings.loginAttemptsPerMinute)
        return {};
    return "0";
}

// Whether the user has logged in from this address before (and lately).
bool knownAddress(TContext &ctx, const QString &company, const QString &email)
{
    return ctx.db
        .one(QStringLiteral("select 1 from login_addresses where company = ? and "
                            "email_key = ? and address = ? and last_ok > ?"),
             {company, email, ctx.clientAddress, NowSeconds() - kKnownAddressSeconds})
        .has_value();
}

void rememberAddress(TContext &ctx, const QString &company, const QString &email)
{
    const qint64 now = NowSeconds();
    ctx.db.run(QStringLiteral("insert into login_addresses (company, email_key, address, "
                              "last_ok) values (?, ?, ?, ?) on conflict (company, email_key, "
                              "address) do update set last_ok = excluded.last_ok"),
               {company, email, ctx.clientAddress, now});
    // Now and then, addresses long unused go.
    static std::atomic<qint64> lastPurge{0};
    qint64 last = lastPurge.load();
    if (now - last > 3600 && lastPurge.compare_exchange_strong(last, now))
        ctx.db.run(QStringLiteral("delete from login_addresses where last_ok < ?"),
                   {now - kKnownAddressSeconds});
}

QByteArray logIn(TContext &ctx, const TCall &call)
{
    const QStringList parts = SplitParams(call.paramText, 3);
    if (parts.size() < 3 || parts.at(2).size() > kMaxPasswordLength)
        return "False";
    const QString company = companyKey(parts.at(0));
    const QString email = emailKey(parts.at(1));
    const int limit = ctx.settings.loginAttemptsPerMinute;
    // Failures count per address (whatever it guesses) and per account (wherever the
    // guesses come from). A user logging in from an address that has logged in as them
    // before has an account count of their own there: guessers elsewhere, however many,
    // do not lock them out.
    const QString account = company + QLatin1Char('|') + email;
    QStringList keys = {QStringLiteral("login-address|") + ctx.clientAddress};
    QList<int> limits = {limit * kAddressFactor};
    const bool known = knownAddress(ctx, company, email);
    if (known) {
        keys << QStringLiteral("login-known|") + account + QLatin1Char('|') + ctx.clientAddress;
        limits << limit;
    } else {
        keys << QStringLiteral("login-account|") + account
             << QStringLiteral("login-company|") + company;
        limits << limit << limit * kCompanyFactor;
    }
    // Once as many attempts as a limit have failed, every further one is refused unchecked
    // for the rest of the minute, before it takes a password check: that only reads, and a
    // flood of refused guesses, each taking a check for the moment of its look-up, kept the
    // checks busy for the users.
    if (AttemptsRefused(ctx.db, keys, limits))
        return "False";
    // A login that finds every check busy is refused at once and costs no write, so a flood
    // of guesses never queues other requests behind its bookkeeping.
    const TPasswordCheck check(known);
    if (!check.held())
        return kServerBusy.toUtf8();
    // Every attempt is counted before its password is looked at, in the database that all
    // processes share: of a burst of concurrent guesses only as many as the limit are
    // checked. An attempt over a limit while others are still being checked is told to try
    // again (they may turn out right and be taken back); it never waits.
    const QList<TAttempts> counts = CountAttempts(ctx.db, keys);
    bool within = true, refused = false;
    for (int i = 0; i < keys.size(); ++i) {
        within = within && counts.value(i).made <= limits.at(i);
        refused = refused || counts.value(i).failed >= limits.at(i);
    }
    if (!within) {
        UncountAttempts(ctx.db, keys);
        return refused ? QByteArray("False") : kServerBusy.toUtf8();
    }
    const auto row = ctx.db.one(QStringLiteral("select user_key, pw_hash from users where "
                                               "company = ? and email_key = ?"),
                                {company, email});
    // Without a user, the same time is spent on a real check, so that timing does not tell
    // users apart.
    const bool verified =
        check.verify(row ? row->at(1).toString() : NoUserPasswordHash(), parts.at(2));
    if (!row || !verified) {
        FailAttempts(ctx.db, keys);
        return "False";
    }
    // A right password does not count against the limits.
    UncountAttempts(ctx.db, keys);
    InTransaction(ctx.db, true, [&] {
        startSession(ctx, company, row->at(0).toLongLong());
        rememberAddress(ctx, company, email);
    });
    return "True";
}

bool acceptableEmail(const QString &email)
{
    if (email.isEmpty() || email.size() > 254)
        return false;
    for (const QChar c : email)
        if (c.unicode() < 32 || c == QLatin1Char(';'))
            return false;
    return true;
}

QByteArray signUp(TContext &ctx, const TCall &call)
{
    // Every sign-up costs a slow hash: a few a minute per address.
    if (CountAttempts(ctx.db, {QStringLiteral("signup|") + ctx.clientAddress}).value(0).made
        > ctx.settings.loginAttemptsPerMinute)
        return {};
    const QString company =
        companyKey(FindValue(call.items, wire::UserPost.user_id).value_or(QString()));
    const QString password = FindValue(call.items, wire::UserPost.PW).value_or(QString());
    const QString email =
        mv::Trim(FindValue(call.items, wire::UserPost.E_Mail).value_or(QString()));
    if (!acceptableCompany(company) || password.isEmpty() || password.size() > kMaxPasswordLength
        || !acceptableEmail(email))
        return {};
    if (ctx.db.one(QStringLiteral("select company from companies where company = ?"), {company}))
        return {};
    // Hashed before the write lock is taken; with every hash slot busy, refused at once
    // rather than holding a worker in a queue.
    const auto hashed = HashPasswordWithin(password, std::chrono::milliseconds(0));
    if (!hashed)
        return kServerBusy.toUtf8();
    const QString hash = *hashed;
    if (hash.isEmpty())
        return {};
    const QString now = NowText();
    return InTransaction(ctx.db, true, [&]() -> QByteArray {
        // Never an upsert: an existing company keeps its users and passwords; of two
        // concurrent sign-ups of one id only one inserts.
        if (ctx.db.run(QStringLiteral("insert into companies (company, created) values (?, ?) "
                                      "on conflict (company) do nothing"),
                       {company, now})
            != 1)
            return {};
        const auto row = ctx.db.one(QStringLiteral("insert into users (company, email, "
                                                   "email_key, pw_hash, created) values (?, ?, "
                                                   "?, ?, ?) returning user_key"),
                                    {company, email, emailKey(email), hash, now});
        if (!row)
            return {};
        startSession(ctx, company, row->at(0).toLongLong());
        rememberAddress(ctx, company, emailKey(email));
        return company.toUtf8();
    });
}

QByteArray logOut(TContext &ctx, const TCall &)
{
    const TSession &s = ctx.requireSession();
    ctx.db.run(QStringLiteral("delete from sessions where token_hash = ?"), {s.tokenHash});
    return "True";
}

} // namespace

void RegisterLoginRequests(TRequestRegistry &registry)
{
    registry.add(TOperation::opGetFunction, QStringLiteral("dbfUserCount"),
                 {TAnswerKind::akInteger, false, false, userCount, {}, true});
    registry.add(TOperation::opGetFunction, QStringLiteral("dbfLogIn"),
                 {TAnswerKind::akBoolean, false, true, logIn, {}, true});
    registry.add(TOperation::opGetFunction, QStringLiteral("dbfLogOut"),
                 {TAnswerKind::akBoolean, true, true, logOut});
    registry.add(TOperation::opInsertRecord, wire::UserPost.table,
                 {TAnswerKind::akQuiet, false, true, signUp, {}, true});
}

} // namespace survey
