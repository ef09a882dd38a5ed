// Solicitors of a project and key codes: the solicitor list, solicitor posts and deletes,
// key codes for solicitors and respondents, and the restore of reserved key codes.
#include "mvtext.h"
#include "serverfieldwork.h"
#include "serverrequests.h"

#include <QRegularExpression>

#include <cmath>

namespace survey {

namespace {

QVariant textOrNull(const QString &s)
{
    return s.isEmpty() ? QVariant() : QVariant(s);
}

QVariant intOrNull(const QString &raw)
{
    const QString t = mv::Trim(raw);
    if (const auto i = ParseInt(t))
        return *i;
    // "Max N" may come back as a number with a fraction part.
    if (const auto f = mv::TryStrToFloat(t); f && std::isfinite(*f) && qAbs(*f) < 2e9)
        return int(std::lround(*f));
    return {};
}

QVariant dateOrNull(const QString &raw)
{
    const QString t = mv::Trim(raw);
    if (t.isEmpty())
        return {};
    const auto dt = mv::TryStrToDateTime(t);
    if (!dt || !dt->isValid())
        return {};
    return mv::DateToStr(dt->date());
}

QVariant boolTextOrNull(const QString &raw)
{
    const QString t = mv::Trim(raw);
    if (t.isEmpty())
        return {};
    if (const auto b = mv::TryStrToBool(t))
        return mv::BoolToStr(*b);
    return t;
}

QByteArray solicitorList(TContext &ctx, const TCall &call)
{
    const qint64 pid = ctx.requireProject(call.params.value(0));
    QList<TRowValues> rows = ctx.db.all(
        QStringLiteral("select pid, solicitor_id, solicitor_desc, keycode, survey_method, "
                       "target_n_complete, sol_active, start_date, end_date, lang, status "
                       "from solicitors where pid = ? and deleted = 0 order by solicitor_id"),
        {pid});
    for (TRowValues &r : rows)
        r[0] = QString::number(r.at(0).toLongLong());
    return BuildPacket(wire::Solicitors.columns(), rows);
}

// This session's reservation of a code for (pid, sid), if any.
bool reservedForMe(const TContext &ctx, const QString &code, qint64 pid, qint64 sid)
{
    return ctx.db
        .one(QStringLiteral("select 1 from keycodes where code_key = ? and owner_kind = 3 and "
                            "pid = ? and sid = ? and session_hash = ? and expires >= ?"),
             {KeyCodeKey(code), pid, sid, ctx.session->tokenHash, NowSeconds()})
        .has_value();
}

// Makes a reserved code the stored code of solicitor sid (the old stored code is freed).
void takeReservedCode(TContext &ctx, const QString &code, qint64 pid, qint64 sid)
{
    ctx.db.run(QStringLiteral("delete from keycodes where owner_kind = 1 and sid = ?"), {sid});
    ctx.db.run(QStringLiteral("update keycodes set owner_kind = 1, sid = ?, code = ?, "
                              "session_hash = null, expires = null where code_key = ?"),
               {sid, code, KeyCodeKey(code)});
    ctx.db.run(QStringLiteral("update solicitors set keycode = ? where solicitor_id = ?"),
               {code, sid});
    // Other reservations of this session for the same row are no longer wanted.
    ctx.db.run(QStringLiteral("delete from keycodes where owner_kind = 3 and pid = ? and "
                              "sid in (?, -1) and session_hash = ?"),
               {pid, sid, ctx.session->tokenHash});
}

QByteArray postSolicitor(TContext &ctx, const TCall &call)
{
    const auto value = [&](const char *name) {
        return FindValue(call.items, QLatin1String(name)).value_or(QString());
    };
    const auto has = [&](const char *name) {
        return FindValue(call.items, QLatin1String(name)).has_value();
    };
    const qint64 pid = ctx.requireProject(value("Project_id"));
    PurgeKeyCodeReservations(ctx.db);
    // A row names its solicitor id, empty or -1 when it is new; a body without one is not a
    // solicitor row and must not make a solicitor.
    if (!has("Solicitor_id"))
        return {};
    const QString sidText = mv::Trim(value("Solicitor_id"));
    const auto sid = ParseInt(sidText);
    if (!sidText.isEmpty() && !sid)
        return {};
    const QString keyCode = mv::Trim(value("KeyCode"));

    // The columns a post may write; the key code is handled apart.
    struct TCol
    {
        const char *name;
        const char *column;
        QVariant (*form)(const QString &);
    };
    static const TCol cols[] = {
        {"Solicitor_Desc", "solicitor_desc", [](const QString &s) { return textOrNull(s); }},
        {"Survey_method", "survey_method", intOrNull},
        {"TARGET_N_COMPLETE", "target_n_complete", intOrNull},
        {"sol_active", "sol_active", boolTextOrNull},
        {"start_date", "start_date", dateOrNull},
        {"end_date", "end_date", dateOrNull},
        {"Lang", "lang",
         [](const QString &s) {
             const QString t = mv::Trim(s);
             return t.isEmpty() ? QVariant() : QVariant(mv::UpperCase(t));
         }},
        {"Status", "status", intOrNull},
    };

    // Methods 1 and 2 hand each respondent a code of their own and have none; every other
    // method needs the solicitor's code. Checked on every post, before anything is written.
    const auto needsCode = [](int method) { return method != 1 && method != 2; };
    const QVariant postedMethod = intOrNull(value("Survey_method"));

    if (sidText.isEmpty() || *sid == -1) {
        const int method = postedMethod.isValid() ? postedMethod.toInt() : 0;
        // A code is taken only when this session reserved it for a new row.
        if (!keyCode.isEmpty() && !reservedForMe(ctx, keyCode, pid, -1))
            throw TRefusal(QString());
        if (needsCode(method) == keyCode.isEmpty())
            throw TRefusal(QString());
        QStringList names{QStringLiteral("pid")};
        QVariantList values{pid};
        for (const TCol &c : cols) {
            QVariant v = c.form(value(c.name));
            if (!v.isValid() && QLatin1String(c.column) == QLatin1String("survey_method"))
                v = 0;
            if (!v.isValid() && QLatin1String(c.column) == QLatin1String("status"))
                v = -99;
            names.append(QLatin1String(c.column));
            values.append(v);
        }
        // Column names come from the table above, never from the request.
        const auto row =
            ctx.db.one(QStringLiteral("insert into solicitors (") + names.join(u',')
                           + QStringLiteral(") values (") + Placeholders(int(names.size()))
                           + QStringLiteral(") returning solicitor_id"),
                       values);
        if (!row)
            return {};
        const qint64 newSid = row->at(0).toLongLong();
        if (!keyCode.isEmpty())
            takeReservedCode(ctx, keyCode, pid, newSid);
        return QByteArray::number(newSid);
    }

    const auto stored = ctx.db.one(QStringLiteral("select keycode, survey_method from "
                                                  "solicitors where solicitor_id = ? and "
                                                  "pid = ? and deleted = 0")
                                       + ctx.db.forUpdate(),
                                   {qint64(*sid), pid});
    if (!stored)
        return {};
    const int method = postedMethod.isValid() ? postedMethod.toInt() : stored->at(1).toInt();
    // The code the row will have. It changes only to a code reserved for this row by this
    // session, or to none when the row's method goes without one; any other code is
    // refused, so that the designer says nothing was stored. An empty code under a method
    // that needs one comes from a row read before the code was made: dropping it would
    // break the survey link already handed out, so the stored one stays.
    const QString current = stored->at(0).toString();
    enum class TCodeChange { keep, clear, take } change = TCodeChange::keep;
    QString result = current;
    if (has("KeyCode")) {
        if (keyCode.isEmpty()) {
            if (!needsCode(method) && !current.isEmpty()) {
                change = TCodeChange::clear;
                result.clear();
            }
        } else if (keyCode != current) {
            if (!reservedForMe(ctx, keyCode, pid, *sid))
                throw TRefusal(QString());
            change = TCodeChange::take;
            result = keyCode;
        }
    }
    if (needsCode(method) == result.isEmpty())
        throw TRefusal(QString());

    QStringList sets;
    QVariantList values;
    for (const TCol &c : cols) {
        if (!has(c.name))
            continue;
        QVariant v = c.form(value(c.name));
        if (!v.isValid()
            && (QLatin1String(c.column) == QLatin1String("survey_method")
                || QLatin1String(c.column) == QLatin1String("status")))
            continue; // these are never null
        sets.append(QLatin1String(c.column) + QStringLiteral(" = ?"));
        values.append(v);
    }
    if (!sets.isEmpty()) {
        values.append(qint64(*sid));
        ctx.db.run(QStringLiteral("update solicitors set ") + sets.join(QStringLiteral(", "))
                       + QStringLiteral(" where solicitor_id = ?"),
                   values);
    }
    if (change == TCodeChange::clear) {
        ctx.db.run(QStringLiteral("delete from keycodes where owner_kind = 1 and sid = ?"),
                   {qint64(*sid)});
        ctx.db.run(QStringLiteral("update solicitors set keycode = null where solicitor_id = ?"),
                   {qint64(*sid)});
    } else if (change == TCodeChange::take) {
        takeReservedCode(ctx, keyCode, pid, *sid);
    }
    return QByteArray::number(*sid);
}

QByteArray deleteSolicitor(TContext &ctx, const TCall &call)
{
    const auto key = OwnedProjectRowOfWhere(ctx, call, QStringLiteral("Solicitor_id"));
    if (!key)
        return "False";
    const int pid = key->pid;
    const int sid = key->id;
    if (sid <= 0)
        return "True"; // a row that was never saved
    // Kept with its respondents, answers and key code, hidden from every answer.
    ctx.db.run(QStringLiteral("update solicitors set deleted = 1 where solicitor_id = ? and "
                              "pid = ?"),
               {qint64(sid), qint64(pid)});
    ctx.db.run(QStringLiteral("delete from keycodes where owner_kind = 3 and sid = ? and pid = ?"),
               {qint64(sid), qint64(pid)});
    return "True";
}

// dbfKeyCode: pid; sid; rid; wanted code; length.
QByteArray keyCode(TContext &ctx, const TCall &call)
{
    const qint64 pid = ctx.requireProject(call.params.value(0));
    const auto sid = ParseInt(call.params.value(1));
    const auto rid = ParseInt(call.params.value(2));
    const QString wanted = call.params.value(3);
    const auto lengthParam = ParseInt(call.params.value(4));
    if (!sid || !rid || !lengthParam)
        return {};
    const int length = std::clamp(*lengthParam, 6, 40);
    PurgeKeyCodeReservations(ctx.db);

    if (*rid != 0) {
        // A respondent's individual code: the designer keeps the answer without posting the
        // row, so it is stored here.
        const auto row = ctx.db.one(QStringLiteral("select s.sid from samplelist s where "
                                                   "s.pid = ? and s.rid = ? and ")
                                        + LiveRespondentCondition() + ctx.db.forUpdate(),
                                    {pid, qint64(*rid)});
        if (!row || (*sid > 0 && row->at(0).toLongLong() != *sid))
            return {};
        const QString code = NewRandomKeyCode(ctx.db, length);
        ctx.db.run(QStringLiteral("delete from keycodes where owner_kind = 2 and pid = ? and "
                                  "rid = ?"),
                   {pid, qint64(*rid)});
        ctx.db.run(QStringLiteral("insert into keycodes (code_key, code, owner_kind, pid, sid, "
                                  "rid) values (?, ?, 2, ?, ?, ?)"),
                   {KeyCodeKey(code), code, pid, row->at(0).toLongLong(), qint64(*rid)});
        ctx.db.run(
            QStringLiteral("update samplelist_rows set keycode = ? where pid = ? and rid = ?"),
            {code, pid, qint64(*rid)});
        return code.toUtf8();
    }

    if (*sid != -1)
        RequireSolicitorOfProject(ctx, pid, *sid);
    QString code = wanted;
    if (code.isEmpty()) {
        code = NewRandomKeyCode(ctx.db, length);
    } else {
        if (!IsValidKeyCode(code))
            return {};
        const auto holder = ctx.db.one(QStringLiteral("select owner_kind, pid, sid, "
                                                      "session_hash from keycodes where "
                                                      "code_key = ?"),
                                       {KeyCodeKey(code)});
        if (holder) {
            const int kind = holder->at(0).toInt();
            const bool samePlace =
                holder->at(1).toLongLong() == pid && holder->at(2).toLongLong() == *sid;
            const bool mine = kind == 3 && holder->at(3).toString() == ctx.session->tokenHash;
            // Free for this row: already its own code, or reserved by this session for it.
            if (!samePlace || !(kind == 1 || mine))
                return {};
            if (kind == 1) {
                // The stored code keeps its owner; the row may post it again.
                return code.toUtf8();
            }
            ctx.db.run(QStringLiteral("update keycodes set expires = ? where code_key = ?"),
                       {NowSeconds() + kKeyCodeReservationSeconds, KeyCodeKey(code)});
            return code.toUtf8();
        }
    }
    ctx.db.run(QStringLiteral("insert into keycodes (code_key, code, owner_kind, pid, sid, rid, "
                              "session_hash, expires) values (?, ?, 3, ?, ?, 0, ?, ?)"),
               {KeyCodeKey(code), code, pid, qint64(*sid), ctx.session->tokenHash,
                NowSeconds() + kKeyCodeReservationSeconds});
    return code.toUtf8();
}

// Restore_Keycode(:pid, :sid, :rid): forgets this session's reservations for the row.
QByteArray restoreKeyCode(TContext &ctx, const TCall &call)
{
    const auto pidText = FindValue(call.items, QStringLiteral("pid"));
    const auto sid = ParseInt(FindValue(call.items, QStringLiteral("sid")).value_or(QString()));
    if (!pidText || !sid)
        throw TRefusal(kInvalidData);
    const qint64 pid = ctx.requireProject(*pidText);
    ctx.db.run(QStringLiteral("delete from keycodes where owner_kind = 3 and pid = ? and "
                              "sid = ? and session_hash = ?"),
               {pid, qint64(*sid), ctx.session->tokenHash});
    return "True";
}

// Respondents given their codes per writing transaction: a large sample list is served in
// short steps, each holding the write lock briefly.
constexpr int kCodesPerStep = 500;

// dbfAssignRandomKCs: pid; sid; count (always 0): every respondent without a code gets one.
QByteArray assignRandomKeyCodes(TContext &ctx, const TCall &call)
{
    const qint64 sid = RequireInt(call.params.value(1));
    const qint64 pid = InTransaction(ctx.db, false, [&] {
        const qint64 pid = ctx.requireProject(call.params.value(0));
        RequireSolicitorOfProject(ctx, pid, sid);
        return pid;
    });
    // Each step serves respondents still without a code: two sessions assigning codes for
    // one solicitor take turns step by step and never serve one respondent twice.
    for (;;) {
        const qsizetype served = InTransaction(ctx.db, true, [&] {
            ctx.requireProject(call.params.value(0));
            ctx.db.one(QStringLiteral("select solicitor_id from solicitors where "
                                      "solicitor_id = ?")
                           + ctx.db.forUpdate(),
                       {sid});
            const QList<TRowValues> rows = ctx.db.all(
                QStringLiteral("select rid from samplelist where pid = ? and sid = ? and "
                               "deleted = 0 and (keycode is null or keycode = '') order by pkid "
                               "limit ?"),
                {pid, sid, kCodesPerStep});
            for (const TRowValues &r : rows) {
                const qint64 rid = r.at(0).toLongLong();
                const QString code = NewRandomKeyCode(ctx.db, 12);
                ctx.db.run(QStringLiteral("insert into keycodes (code_key, code, owner_kind, "
                                          "pid, sid, rid) values (?, ?, 2, ?, ?, ?)"),
                           {KeyCodeKey(code), code, pid, sid, rid});
                ctx.db.run(
                    QStringLiteral("update samplelist_rows set keycode = ? where pid = ? and "
                                   "rid = ?"),
                    {code, pid, rid});
            }
            return rows.size();
        });
        if (served < kCodesPerStep)
            return "True";
    }
}

} // namespace

void RegisterSolicitorRequests(TRequestRegistry &r)
{
    r.add(TOperation::opGetDataSet, QStringLiteral("dbfSolicitors"),
          {TAnswerKind::akPacket, true, false, solicitorList});
    r.add(TOperation::opSetRecord, QStringLiteral("Solicitors"),
          {TAnswerKind::akQuiet, true, true, postSolicitor});
    r.add(TOperation::opDeleteRecord, QStringLiteral("Solicitors"),
          {TAnswerKind::akBoolean, true, true, deleteSolicitor});
    r.add(TOperation::opGetFunction, QStringLiteral("dbfKeyCode"),
          {TAnswerKind::akQuiet, true, true, keyCode});
    r.add(TOperation::opGetFunction, QStringLiteral("dbfAssignRandomKCs"),
          {TAnswerKind::akBoolean, true, true, assignRandomKeyCodes, {}, true});
    r.add(TOperation::opExecQuery,
          QStringLiteral("execute procedure Restore_Keycode(:pid, :sid, :rid)"),
          {TAnswerKind::akText, true, true, restoreKeyCode});
}

} // namespace survey
