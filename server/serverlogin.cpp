// Login, user look-up and sign-up.
#include "mvtext.h"
#include "serverapi.h"
#include "serverauth.h"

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

QByteArray userCount(TContext &ctx, const TCall &call)
{
    const QString company = companyKey(call.params.value(0));
    const QString key = QStringLiteral("count|") + company + QLatin1Char('|') + ctx.clientAddress;
    if (company.isEmpty() || ctx.throttle.blocked(key))
        return "0";
    ctx.throttle.record(key);
    const auto row = ctx.db.one(QStringLiteral("select count(*) from users where company = ?"),
                                {company});
    return QByteArray::number(row ? row->at(0).toLongLong() : 0);
}

QByteArray logIn(TContext &ctx, const TCall &call)
{
    const QStringList parts = SplitParams(call.paramText, 3);
    if (parts.size() < 3 || parts.at(2).size() > kMaxPasswordLength)
        return "False";
    const QString company = companyKey(parts.at(0));
    const QString key = QStringLiteral("login|") + company + QLatin1Char('|') + ctx.clientAddress;
    if (ctx.throttle.blocked(key))
        return "False";
    const auto row = ctx.db.one(QStringLiteral("select user_key, pw_hash from users where "
                                               "company = ? and email_key = ?"),
                                {company, emailKey(parts.at(1))});
    if (!row) {
        // Spend the same time as a real check, so that timing does not tell users apart.
        static const QString dummy = HashPassword(QStringLiteral("no such user"));
        VerifyPassword(dummy, parts.at(2));
        ctx.throttle.record(key);
        return "False";
    }
    if (!VerifyPassword(row->at(1).toString(), parts.at(2))) {
        ctx.throttle.record(key);
        return "False";
    }
    startSession(ctx, company, row->at(0).toLongLong());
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
    const QString key = QStringLiteral("signup|") + ctx.clientAddress;
    if (ctx.throttle.blocked(key))
        return {};
    ctx.throttle.record(key);
    const QString company = companyKey(FindValue(call.items, QStringLiteral("user_id"))
                                           .value_or(QString()));
    const QString password = FindValue(call.items, QStringLiteral("PW")).value_or(QString());
    const QString email = mv::Trim(FindValue(call.items, QStringLiteral("E_Mail"))
                                       .value_or(QString()));
    if (!acceptableCompany(company) || password.isEmpty()
        || password.size() > kMaxPasswordLength || !acceptableEmail(email))
        return {};
    // Never an upsert: an existing company keeps its users and passwords.
    if (ctx.db.one(QStringLiteral("select company from companies where company = ?"),
                   {company}))
        return {};
    const QString hash = HashPassword(password);
    if (hash.isEmpty())
        return {};
    const QString now = NowText();
    ctx.db.run(QStringLiteral("insert into companies (company, created) values (?, ?)"),
               {company, now});
    const auto row = ctx.db.one(QStringLiteral("insert into users (company, email, email_key, "
                                               "pw_hash, created) values (?, ?, ?, ?, ?) "
                                               "returning user_key"),
                                {company, email, emailKey(email), hash, now});
    if (!row)
        return {};
    startSession(ctx, company, row->at(0).toLongLong());
    return company.toUtf8();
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
                 {TAnswerKind::akInteger, false, false, userCount});
    registry.add(TOperation::opGetFunction, QStringLiteral("dbfLogIn"),
                 {TAnswerKind::akBoolean, false, true, logIn});
    registry.add(TOperation::opGetFunction, QStringLiteral("dbfLogOut"),
                 {TAnswerKind::akBoolean, true, true, logOut});
    registry.add(TOperation::opInsertRecord, QStringLiteral("users"),
                 {TAnswerKind::akQuiet, false, true, signUp});
}

} // namespace survey
