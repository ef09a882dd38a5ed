// The fieldwork tables and the helpers that the fieldwork request groups share.
#include "serverfieldwork.h"

#include "mvtext.h"
#include "serverauth.h"
#include "serverrequests.h"

#include <QRegularExpression>

namespace survey {

// The statements are returned as text with the %ID% and %BIGINT% markers still in them; nothing in
// this function replaces them.
TMigration FieldworkMigration()
{
    return {2,
            {
                // Solicitor ids are unique server-wide; deleted solicitors stay with
                // their respondents and answers, hidden from every answer.
                "create table solicitors (solicitor_id %ID%, pid %BIGINT% not null, "
                "solicitor_desc text, keycode text, survey_method integer not null default 0, "
                "target_n_complete integer, sol_active text, start_date text, end_date text, "
                "lang text, status integer not null default -99, "
                "deleted integer not null default 0)",
                "create index solicitors_pid on solicitors (pid)",
                // Every key code in use or reserved, solicitors' and respondents' alike,
                // under its upper-cased form: one code, one owner, server-wide.
                // owner_kind: 1 a solicitor's code, 2 a respondent's, 3 a reservation of
                // session_hash until expires.
                "create table keycodes (code_key text primary key, code text not null, "
                "owner_kind integer not null, pid %BIGINT% not null, sid %BIGINT% not null, "
                "rid %BIGINT% not null default 0, session_hash text, expires %BIGINT%)",
                "create index keycodes_owner on keycodes (pid, sid, rid)",
                // Respondents; a deleted one keeps its id, which is never given again.
                "create table samplelist (pkid %ID%, pid %BIGINT% not null, "
                "sid %BIGINT% not null, rid %BIGINT% not null, oid text, "
                "status integer not null default -100, first_name text, last_name text, "
                "email text, pw text, phone text, fax text, custom_url text, custom_data text, "
                "etcs text, askedqlist text, interviewer_id text, keycode text, created text, "
                "ltime text, deleted integer not null default 0)",
                "create unique index samplelist_rid on samplelist (pid, rid)",
                "create index samplelist_sid on samplelist (sid, pkid)",
                "create table respondent_ids (pid %BIGINT% primary key, "
                "next_rid %BIGINT% not null)",
                // Collected answers in storage order (answer_id).
                "create table answers (answer_id %ID%, pid %BIGINT% not null, "
                "rid %BIGINT% not null, qno integer not null, subs text not null, "
                "rcode integer not null, rtext text)",
                // Covering the export's reads, so that they never visit the table rows.
                "create index answers_question on answers (pid, qno, rid, answer_id, subs, "
                "rcode)",
                "create index answers_respondent on answers (pid, rid, answer_id)",
                "create index answers_code on answers (pid, rcode)",
                // Open coding: where each code sits in the four trees.
                "create table recodes (pid %BIGINT% not null, qno integer not null, "
                "rcode integer not null, tvid integer not null, parent_code integer not null, "
                "root_code integer not null, seq %BIGINT% not null, "
                "primary key (pid, qno, rcode))",
                "create table sequences (name text primary key, next_value %BIGINT% not null)",
                // Quota cells keyed by the quota question's answer frame id.
                "create table quota (pid %BIGINT% not null, qno integer not null, "
                "code integer not null, target integer not null default 0, "
                "maxn integer not null default 0, complete integer not null default 0, "
                "primary key (pid, qno, code))",
                "create table quota_defs (pid %BIGINT% not null, cfid integer not null, "
                "qno integer not null, content text not null, uploaded text not null, "
                "primary key (pid, cfid))",
                // One line of a definition: the cell's code and its "#nn=v" conditions.
                "create table quota_cells (pid %BIGINT% not null, cfid integer not null, "
                "ord integer not null, code integer not null, conditions text not null, "
                "primary key (pid, cfid, ord))",
                // Messages of one company, or of every company when company is null.
                "create table messages (message_id %ID%, company text, status_desc text, "
                "text text, created text)",
            }};
}

// A session is required before any query runs. One join checks every condition at once: the
// solicitor exists and is not deleted, its project is not deleted, and the project's owner is the
// session's company. Each failing case gives the same kNotAllowed refusal, so an unknown id, a
// deleted solicitor and another company's solicitor look alike to the caller.
qint64 RequireSolicitor(const TContext &ctx, qint64 sid)
{
    const TSession &s = ctx.requireSession();
    const auto row = ctx.db.one(QStringLiteral("select p.pid from solicitors so join projects p "
                                               "on p.pid = so.pid where so.solicitor_id = ? "
                                               "and so.deleted = 0 and p.deleted = 0 and "
                                               "p.owner = ?"),
                                {sid, s.company});
    if (!row)
        throw TRefusal(kNotAllowed);
    return row->at(0).toLongLong();
}

// Compares the project that RequireSolicitor found with pid, so a solicitor of another of the
// caller's own projects is refused just like a foreign one.
void RequireSolicitorOfProject(const TContext &ctx, qint64 pid, qint64 sid)
{
    if (RequireSolicitor(ctx, sid) != pid)
        throw TRefusal(kNotAllowed);
}

// ParseInt yields an empty optional for text it cannot read, and that becomes kInvalidData rather
// than a zero.
int RequireInt(const QString &text)
{
    const auto v = ParseInt(text);
    if (!v)
        throw TRefusal(kInvalidData);
    return *v;
}

// Example: n = 3 gives "?, ?, ?". For n of 0 or less the loop never runs and the text is empty.
QString Placeholders(int n)
{
    QString out;
    out.reserve(n * 3);
    for (int i = 0; i < n; ++i)
        out += i ? QStringLiteral(", ?") : QStringLiteral("?");
    return out;
}

QVariantList BindInts(const QList<int> &values)
{
    QVariantList out;
    out.reserve(values.size());
    for (int v : values)
        out.append(v);
    return out;
}

// The counter row holds the next unused id. Adding n and reading the result back in one statement
// reserves the block: with next_rid at 1 and n = 500 the update returns 501, so first is 1 and the
// ids are 1 to 500. Ids may be stored negated, as the demo's test respondents are, so the
// collision check matches either sign.
qint64 NextRespondentIds(TDb &db, qint64 pid, qint64 n)
{
    // The row is created at 1; the update takes the row lock on PostgreSQL, so concurrent
    // uploads queue here instead of drawing the same ids.
    db.run(QStringLiteral("insert into respondent_ids (pid, next_rid) values (?, 1) "
                          "on conflict (pid) do nothing"),
           {pid});
    const auto row = db.one(QStringLiteral("update respondent_ids set next_rid = next_rid + ? "
                                           "where pid = ? returning next_rid"),
                            {n, pid});
    if (!row)
        throw EStorageError(QStringLiteral("respondent id counter missing"));
    qint64 first = row->at(0).toLongLong() - n;
    // Ids given explicitly by uploads may lie ahead of the counter.
    const auto taken = db.one(QStringLiteral("select count(*) from samplelist_rows where pid = ? "
                                             "and (rid between ? and ? or -rid between ? and ?)"),
                              {pid, first, first + n - 1, first, first + n - 1});
    // On any collision the whole block moves above the largest stored id of either sign. Example:
    // a largest stored id of 620 gives first = 621 and a counter of 1121 for n = 500. Because the
    // count is positive, max() is never null here.
    if (taken && taken->at(0).toLongLong() > 0) {
        const auto top = db.one(QStringLiteral("select max(abs(rid)) from samplelist_rows where "
                                               "pid = ?"),
                                {pid});
        const qint64 above = top ? top->at(0).toLongLong() + 1 : first;
        db.run(QStringLiteral("update respondent_ids set next_rid = ? where pid = ?"),
               {above + n, pid});
        first = above;
    }
    return first;
}

// This only ever raises the counter. Example: rid -42 gives next = 43; a counter at 10 becomes 43,
// while one at 100 stays. The insert covers a project with no counter row yet, and the update's
// "next_rid < ?" guard makes a duplicate or lower id change nothing.
void NoteRespondentId(TDb &db, qint64 pid, qint64 rid)
{
    const qint64 next = qAbs(rid) + 1;
    db.run(QStringLiteral("insert into respondent_ids (pid, next_rid) values (?, ?) "
                          "on conflict (pid) do nothing"),
           {pid, next});
    db.run(QStringLiteral("update respondent_ids set next_rid = ? where pid = ? and "
                          "next_rid < ?"),
           {next, pid, next});
}

// Works as NextRespondentIds does: add count, read back, subtract. A new "OC_" row starts at
// kOpenCodeBase + 1, that is 100001, and any other name starts at 1, so the first call returns
// that start.
qint64 NextSequenceValue(TDb &db, const QString &name, qint64 count)
{
    const bool open = name == kOpenCodeSequence;
    const qint64 start = open ? kOpenCodeBase + 1 : 1;
    db.run(QStringLiteral("insert into sequences (name, next_value) values (?, ?) "
                          "on conflict (name) do nothing"),
           {name, start});
    auto row = db.one(QStringLiteral("update sequences set next_value = next_value + ? where "
                                     "name = ? returning next_value"),
                      {count, name});
    if (!row)
        throw EStorageError(QStringLiteral("sequence missing"));
    qint64 first = row->at(0).toLongLong() - count;
    // The scan covers the answers and recodes of every project, because open codes come from one
    // server-wide sequence. Example: the counter yields 100001 but the stored maximum is 100050,
    // so first becomes 100051 and the counter moves to 100051 + count. Empty tables give a null
    // maximum, read as 0, which changes nothing.
    if (open) {
        // Open codes stored by any other way (imports, older data) are never handed out
        // again.
        const auto top = db.one(QStringLiteral("select max(m) from (select max(rcode) as m "
                                               "from answers union all select max(rcode) "
                                               "from recodes) t"));
        const qint64 above = top && !top->at(0).isNull() ? top->at(0).toLongLong() + 1 : 0;
        if (above > first) {
            first = above;
            db.run(QStringLiteral("update sequences set next_value = ? where name = ?"),
                   {first + count, name});
        }
    }
    return first;
}

// The TEST_ check runs on the upper-cased key, so "test_a" and "Test_a" are refused as well as
// "TEST_a".
bool IsValidKeyCode(const QString &code)
{
    // Anchored at both ends: "$" alone would also accept a final line break.
    static const QRegularExpression re(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9_-]{1,40}")));
    if (!re.match(code).hasMatch())
        return false;
    return !KeyCodeKey(code).startsWith(QLatin1String("TEST_"));
}

// Every lookup in keycodes goes through this key, which makes "Abc" and "ABC" the same code.
QString KeyCodeKey(const QString &code)
{
    return mv::UpperCase(code);
}

// Draws up to 32 candidates and skips any RandomPassword result that fails IsValidKeyCode. The
// function only checks keycodes; the caller must insert the row that claims the code.
QString NewRandomKeyCode(TDb &db, int length)
{
    for (int attempt = 0; attempt < 32; ++attempt) {
        const QString code = RandomPassword(length);
        if (!IsValidKeyCode(code))
            continue;
        if (!db.one(QStringLiteral("select 1 from keycodes where code_key = ?"),
                    {KeyCodeKey(code)}))
            return code;
    }
    throw EStorageError(QStringLiteral("no free key code found"));
}

// Only reservations (owner_kind 3) are removed; solicitors' and respondents' codes are untouched.
// A reservation whose expires is null never compares as older than now, so it is kept.
void PurgeKeyCodeReservations(TDb &db)
{
    db.run(QStringLiteral("delete from keycodes where owner_kind = 3 and expires < ?"),
           {NowSeconds()});
}

// Only the question's first qdef row by seq is read. Example: SyncC 7 answers 7, while a SyncC
// that is null or 0, or no row at all, answers qno itself.
int AnswerFrameOf(TDb &db, qint64 pid, int qno)
{
    const auto row = db.one(QStringLiteral("select syncc from qdef where pid = ? and number = ? "
                                           "order by seq limit 1"),
                            {pid, qno});
    if (row && !row->at(0).isNull() && row->at(0).toInt() != 0)
        return row->at(0).toInt();
    return qno;
}

// codeframes keeps codes as text, keyed by qnumber (the frame id). Each code is read through
// ParseInt and dropped when that fails, and the rest keep their ord, seq order.
QList<QPair<int, QString>> FrameCodes(TDb &db, qint64 pid, int cfid)
{
    QList<QPair<int, QString>> out;
    const QList<TRowValues> rows = db.all(QStringLiteral("select code, rtext from codeframes "
                                                         "where pid = ? and qnumber = ? "
                                                         "order by ord, seq"),
                                          {pid, cfid});
    for (const TRowValues &r : rows) {
        const auto code = ParseInt(r.at(0).toString());
        if (code)
            out.append({*code, r.at(1).toString()});
    }
    return out;
}

// A single query covers the whole project, grouped by qnumber in the same ord, seq order that
// FrameCodes uses, so each list equals what FrameCodes would return for that frame.
QHash<int, QList<QPair<int, QString>>> AllFrameCodes(TDb &db, qint64 pid)
{
    QHash<int, QList<QPair<int, QString>>> out;
    const QList<TRowValues> rows = db.all(QStringLiteral("select qnumber, code, rtext from "
                                                         "codeframes where pid = ? order by "
                                                         "qnumber, ord, seq"),
                                          {pid});
    for (const TRowValues &r : rows) {
        // Every frame that has rows is listed, even when none of its codes is a number.
        auto &codes = out[r.at(0).toInt()];
        if (const auto code = ParseInt(r.at(1).toString()))
            codes.append({*code, r.at(2).toString()});
    }
    return out;
}

// All three limits are set on each call. The same function serves ParseCsvText and line-at-a-time
// readers, so both enforce identical bounds.
TCsvReadLimits UploadCsvLimits(int maxRows, int maxColumns)
{
    TCsvReadLimits limits;
    limits.maxRows = maxRows;
    limits.maxColumns = maxColumns;
    limits.boundMemory = true;
    return limits;
}

// Only EStreamError is turned into kInvalidData; any other exception passes through unchanged.
QList<TCsvLine> ParseCsvText(const QByteArray &bytes, int maxRows, int maxColumns)
{
    try {
        return ReadCsvLines(bytes, TCSVOptions(), UploadCsvLimits(maxRows, maxColumns));
    } catch (const EStreamError &) {
        throw TRefusal(kInvalidData);
    }
}

// The appended condition refers to the alias s, so this query must name samplelist that way. Ids
// are read as qint64, negative ones included.
QSet<qint64> LiveRespondents(TDb &db, qint64 pid)
{
    QSet<qint64> out;
    for (const TRowValues &r : db.all(QStringLiteral("select s.rid from samplelist s where "
                                                     "s.pid = ? and ")
                                          + LiveRespondentCondition(),
                                      {pid}))
        out.insert(r.at(0).toLongLong());
    return out;
}

// Meant to be appended after an "and". It refers to samplelist as s, so every caller must use that
// alias.
QString LiveRespondentCondition()
{
    return QStringLiteral("s.deleted = 0 and exists (select 1 from solicitors so where "
                          "so.solicitor_id = s.sid and so.deleted = 0)");
}

// The WHERE text must match in full, with letter case ignored. Example: "Project_id='12' and
// rid=-5" with idColumn "rid" gives pid 12 and id -5. idColumn is escaped, so it matches only
// literally. Each of these gives nothing rather than a refusal: a missing WHERE item, a value
// ParseInt cannot fit, or a project that is deleted or owned by another company.
std::optional<TProjectRowKey> OwnedProjectRowOfWhere(TContext &ctx, const TCall &call,
                                                     const QString &idColumn)
{
    const TSession &s = ctx.requireSession();
    const QRegularExpression where(
        QStringLiteral("^\\s*project_id\\s*=\\s*'(\\d{1,10})'\\s+and\\s+")
            + QRegularExpression::escape(idColumn) + QStringLiteral("\\s*=\\s*(-?\\d{1,10})\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    const auto m = where.match(FindValue(call.items, QStringLiteral("WHERE")).value_or(QString()));
    if (!m.hasMatch())
        return std::nullopt;
    const auto pid = ParseInt(m.captured(1));
    const auto id = ParseInt(m.captured(2));
    if (!pid || !id)
        return std::nullopt;
    if (!ctx.db.one(QStringLiteral("select 1 from projects where pid = ? and owner = ? and "
                                   "deleted = 0"),
                    {qint64(*pid), s.company}))
        return std::nullopt;
    return TProjectRowKey{*pid, *id};
}

} // namespace survey
