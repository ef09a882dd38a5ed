// Sample lists: status counts, the respondent rows of a solicitor, row posts and deletes,
// CSV uploads, blank respondents and the flip of a respondent id between test and real.
#include "mvtext.h"
#include "mvwiretables.h"
#include "serverfieldwork.h"
#include "serverrequests.h"
#include "sunit_5_records.h"

#include <QRegularExpression>
#include <QSet>

#include <memory>

namespace survey {

namespace {

constexpr int kMaxUploadRows = 1000000;
constexpr int kMaxUploadColumns = 500;
constexpr int kMaxBlankRespondents = 100000;

QByteArray solStatuses(TContext &ctx, const TCall &call)
{
    const QList<TColumn> &columns = wire::StatusCounts.columns();
    const int sid = RequireInt(call.params.value(0));
    if (sid <= 0) {
        ctx.requireSession();
        return BuildPacket(columns, {}); // no solicitor chosen or not saved yet
    }
    RequireSolicitor(ctx, sid);
    const QList<TRowValues> rows = ctx.db.all(
        QStringLiteral("select status, count(*) from samplelist where sid = ? and deleted = 0 "
                       "group by status order by status"),
        {qint64(sid)});
    return BuildPacket(columns, rows);
}

QByteArray sampleList(TContext &ctx, const TCall &call)
{
    const qint64 pid = ctx.requireProject(call.params.value(0));
    const int sid = RequireInt(call.params.value(1));
    if (sid <= 0)
        return BuildPacket(wire::Samples.columns(), {});
    RequireSolicitorOfProject(ctx, pid, sid);
    // Read before the rows: a change committed in between leaves rows newer than the
    // version they are kept under (built again on the next request), never older.
    const auto stored = ctx.db.one(QStringLiteral("select version from samplelist_versions "
                                                  "where pid = ?"),
                                   {pid});
    const qint64 version = stored ? stored->at(0).toLongLong() : 0;
    const TAnswerKey key{pid, sid};
    if (ctx.answerCache) {
        if (auto kept = ctx.answerCache->find(key, version))
            return *kept;
    }
    const QByteArray packet = BuildPacketFromQuery(
        ctx.db, wire::Samples.columns(),
        QStringLiteral("select sid, rid, oid, status, first_name, last_name, email, pw, "
                       "custom_data, etcs, askedqlist, interviewer_id, keycode, phone, "
                       "interviewer_id, created, ltime from samplelist where pid = ? and "
                       "sid = ? and deleted = 0 order by pkid"),
        {pid, qint64(sid)});
    if (ctx.answerCache)
        ctx.answerCache->keep(key, version, packet);
    return packet;
}

QVariant textOrNull(const QString &s)
{
    return s.isEmpty() ? QVariant() : QVariant(s);
}

// SampleList row post: updates the row (Project_id, Respondent_id); the answer is the RID.
QByteArray postSample(TContext &ctx, const TCall &call)
{
    const auto &post = wire::SamplePost;
    const auto value = [&](const QString &name) { return FindValue(call.items, name); };
    const qint64 pid = ctx.requireProject(value(post.Project_id).value_or(QString()));
    const auto rid = ParseInt(value(post.Respondent_id).value_or(QString()));
    if (!rid || *rid == 0)
        return {};
    if (!ctx.db.one(QStringLiteral("select 1 from samplelist s where s.pid = ? and s.rid = ? "
                                   "and ")
                        + LiveRespondentCondition(),
                    {pid, qint64(*rid)}))
        return {};
    const struct
    {
        const QString &name;
        const char *column;
    } cols[] = {{post.OID, "oid"},
                {post.First_name, "first_name"},
                {post.Last_name, "last_name"},
                {post.Email, "email"},
                {post.Custom_Data, "custom_data"},
                {post.ETCS, "etcs"},
                {post.AskedQList, "askedqlist"},
                {post.PW, "pw"},
                {post.Interviewer_id, "interviewer_id"}};
    QStringList sets;
    QVariantList binds;
    for (const auto &c : cols) {
        const auto v = value(c.name);
        if (!v)
            continue;
        sets.append(QLatin1String(c.column) + QStringLiteral(" = ?"));
        binds.append(textOrNull(*v));
    }
    if (const auto status = value(post.Status)) {
        if (!mv::Trim(*status).isEmpty()) {
            const auto st = ParseInt(*status);
            if (!st)
                return {};
            sets.append(QStringLiteral("status = ?"));
            binds.append(*st);
        }
    }
    if (!sets.isEmpty()) {
        binds << pid << qint64(*rid);
        ctx.db.run(QStringLiteral("update samplelist set ") + sets.join(QStringLiteral(", "))
                       + QStringLiteral(" where pid = ? and rid = ?"),
                   binds);
    }
    return QByteArray::number(*rid);
}

QByteArray deleteSample(TContext &ctx, const TCall &call)
{
    const auto key = OwnedProjectRowOfWhere(ctx, call, wire::SamplePost.Respondent_id);
    if (!key)
        return "False";
    const int pid = key->pid;
    const int rid = key->id;
    // Kept with its answers and key code; its id is never given again.
    ctx.db.run(QStringLiteral("update samplelist set deleted = 1 where pid = ? and rid = ?"),
               {qint64(pid), qint64(rid)});
    return "True";
}

QString cleanHeading(const QString &heading)
{
    QString h = mv::Trim(heading);
    while (h.startsWith(QChar(0xFEFF)))
        h.remove(0, 1);
    while (h.endsWith(QChar(0xFEFF)))
        h.chop(1);
    return mv::Trim(h);
}

// The CSV is parsed before any lock is taken.
std::any parseSampleFile(const TCall &call)
{
    if (!call.part)
        throw TRefusal(kInvalidData);
    return std::make_shared<const QList<TCsvLine>>(
        ParseCsvText(call.part->content, kMaxUploadRows, kMaxUploadColumns));
}

// The columns the sample table stores in their own place, in the order of the insert.
const QStringList &storedSampleColumns()
{
    static const QStringList columns = {
        QStringLiteral("OID"),   QStringLiteral("FIRST_NAME"), QStringLiteral("LAST_NAME"),
        QStringLiteral("EMAIL"), QStringLiteral("PW"),         QStringLiteral("PHONE"),
        QStringLiteral("FAX"),   QStringLiteral("CUSTOM_URL"), QStringLiteral("INTERVIEWER_ID")};
    return columns;
}

// Where each stored column, the respondent id and the free columns are in the file.
struct TSampleFileColumns
{
    QStringList headings;
    QList<int> storedAt; // per stored column, its cell or -1
    int ridAt = -1;
    QList<int> custom; // cells that go into Custom_Data as "Heading=value"
};

// The solicitor of the upload ("sid" in the query), which must be one of the caller's;
// the file is named after the designer's project, which must be the solicitor's.
qint64 uploadSolicitorProject(TContext &ctx, const TCall &call, int &sid)
{
    sid = RequireInt(FindValue(call.query, QStringLiteral("sid")).value_or(QString()));
    if (sid <= 0)
        throw TRefusal(kNotAllowed);
    const qint64 pid = RequireSolicitor(ctx, sid);
    static const QRegularExpression pidFile(QStringLiteral("^(\\d{1,10})\\.csv$"),
                                            QRegularExpression::CaseInsensitiveOption);
    const auto fm = pidFile.match(call.part->fileName);
    if (fm.hasMatch() && fm.captured(1).toLongLong() != pid)
        throw TRefusal(kNotAllowed);
    return pid;
}

// Headings mapped as the designer maps them; a reserved one refuses the file. The first
// column of a kind is stored in its place; a second one, like every free column, goes
// into Custom_Data, so nothing of the file is lost.
TSampleFileColumns mapSampleHeadings(const QStringList &headings)
{
    TSampleFileColumns out;
    out.headings = headings;
    QStringList columns, refused;
    for (const QString &h : headings) {
        QString column;
        if (!TSample::MapSampleColumn(h, column))
            refused.append(cleanHeading(h));
        columns.append(column);
    }
    if (!refused.isEmpty())
        throw TRefusal(QStringLiteral("Fields \"") + refused.join(u',')
                       + QStringLiteral("\" are not valid"));
    const QStringList &stored = storedSampleColumns();
    out.storedAt = QList<int>(stored.size(), -1);
    for (int i = 0; i < columns.size(); ++i) {
        const int k = int(stored.indexOf(columns.at(i)));
        if (k >= 0 && out.storedAt.at(k) < 0)
            out.storedAt[k] = i;
        else if (columns.at(i) == QLatin1String("RESPONDENT_ID") && out.ridAt < 0)
            out.ridAt = i;
        else
            out.custom.append(i);
    }
    return out;
}

struct TUploadRow
{
    qint64 rid = 0; // 0 until one is given
    QVariantList values;
};

// The rows to insert, each checked: a line with more cells than headings is refused (its
// extra cells would be lost), a line with nothing in it makes no respondent, and a given
// respondent id must be new to the project.
QList<TUploadRow> sampleRowsOfFile(const QList<TCsvLine> &lines, const TSampleFileColumns &cols,
                                   const QSet<qint64> &existing)
{
    QList<TUploadRow> out;
    out.reserve(lines.size() - 1);
    QSet<qint64> given;
    for (int r = 1; r < lines.size(); ++r) {
        const TCsvLine &line = lines.at(r);
        if (line.cells.size() > cols.headings.size())
            throw TRefusal(QStringLiteral("Line %1 has more cells than headings").arg(line.lineNo));
        if (IsEmptyCsvLine(line))
            continue;
        const QStringList &cells = line.cells;
        TUploadRow row;
        if (cols.ridAt >= 0) {
            const QString t = mv::Trim(cells.value(cols.ridAt));
            if (!t.isEmpty()) {
                const auto rid = ParseInt(t);
                if (!rid || *rid == 0)
                    throw TRefusal(
                        QStringLiteral("Invalid respondent id in line %1").arg(line.lineNo));
                if (existing.contains(*rid) || given.contains(*rid))
                    throw TRefusal(QStringLiteral("Respondent ID %1 already exists").arg(*rid));
                given.insert(*rid);
                row.rid = *rid;
            }
        }
        for (int at : cols.storedAt)
            row.values.append(at < 0 ? QVariant() : textOrNull(cells.value(at)));
        QStringList custom;
        for (int i : cols.custom)
            custom.append(cleanHeading(cols.headings.at(i)) + QLatin1Char('=') + cells.value(i));
        row.values.append(textOrNull(custom.join(QStringLiteral("\r\n"))));
        out.append(row);
    }
    return out;
}

// Gives every row without an id a new one; ids given in the file raise the project's
// counter, so that none is handed out twice.
void assignRespondentIds(TDb &db, qint64 pid, QList<TUploadRow> &rows, const QSet<qint64> &existing)
{
    qint64 needed = 0;
    qint64 highest = 0;
    QSet<qint64> given;
    for (const TUploadRow &row : rows) {
        if (row.rid == 0)
            ++needed;
        else
            given.insert(row.rid);
        highest = std::max<qint64>(highest, qAbs(row.rid));
    }
    if (highest > 0)
        NoteRespondentId(db, pid, highest);
    qint64 next = needed > 0 ? NextRespondentIds(db, pid, needed) : 0;
    for (TUploadRow &row : rows) {
        if (row.rid != 0)
            continue;
        while (existing.contains(next) || given.contains(next))
            ++next;
        row.rid = next++;
    }
}

void insertSampleRows(TDb &db, qint64 pid, int sid, const QList<TUploadRow> &rows)
{
    const QString now = NowText();
    // Rows per statement: SQLite's driver looks parameter names up one by one, so very long
    // statements cost more than they save.
    constexpr int kPerStatement = 20;
    const QString rowMarks = QStringLiteral("(") + Placeholders(15) + QLatin1Char(')');
    for (int start = 0; start < rows.size(); start += kPerStatement) {
        const int end = std::min<int>(int(rows.size()), start + kPerStatement);
        QStringList marks;
        QVariantList binds;
        for (int i = start; i < end; ++i) {
            marks.append(rowMarks);
            binds << pid << qint64(sid) << rows.at(i).rid << kStatusNotUsed;
            binds << rows.at(i).values; // 9 stored columns and the custom data
            binds << now;
        }
        db.run(QStringLiteral("insert into samplelist (pid, sid, rid, status, oid, "
                              "first_name, last_name, email, pw, phone, fax, custom_url, "
                              "interviewer_id, custom_data, created) values ")
                   + marks.join(u','),
               binds);
    }
}

// The sample-list CSV of one solicitor, appended in one transaction: all of it or nothing.
QByteArray uploadSamples(TContext &ctx, const TCall &call)
{
    int sid = 0;
    const qint64 pid = uploadSolicitorProject(ctx, call, sid);
    // Parsed before the transaction began (see parseSampleFile).
    const auto parsed = std::any_cast<std::shared_ptr<const QList<TCsvLine>>>(ctx.prepared);
    const QList<TCsvLine> &lines = *parsed;
    if (lines.isEmpty())
        throw TRefusal(QStringLiteral("The file has no heading line"));
    const TSampleFileColumns columns = mapSampleHeadings(lines.first().cells);
    // Concurrent uploads of one project read the taken ids one after the other.
    LockProjectRow(ctx.db, pid);
    QSet<qint64> existing;
    for (const TRowValues &r : ctx.db.all(QStringLiteral("select rid from samplelist where "
                                                         "pid = ?"),
                                          {pid}))
        existing.insert(r.at(0).toLongLong());
    QList<TUploadRow> rows = sampleRowsOfFile(lines, columns, existing);
    assignRespondentIds(ctx.db, pid, rows, existing);
    insertSampleRows(ctx.db, pid, sid, rows);
    return "TRUE";
}

// dbfAddDummySamples: pid; sid; count. Answers the first new respondent id.
QByteArray addDummySamples(TContext &ctx, const TCall &call)
{
    const qint64 pid = ctx.requireProject(call.params.value(0));
    const int sid = RequireInt(call.params.value(1));
    const int count = RequireInt(call.params.value(2));
    if (count < 1 || count > kMaxBlankRespondents)
        throw TRefusal(kInvalidData);
    RequireSolicitorOfProject(ctx, pid, sid);
    const qint64 first = NextRespondentIds(ctx.db, pid, count);
    const QString now = NowText();
    constexpr int kPerStatement = 60;
    for (int start = 0; start < count; start += kPerStatement) {
        const int end = std::min(count, start + kPerStatement);
        QStringList marks;
        QVariantList binds;
        for (int i = start; i < end; ++i) {
            marks.append(QStringLiteral("(?, ?, ?, ?, ?)"));
            binds << pid << qint64(sid) << first + i << kStatusNotUsed << now;
        }
        ctx.db.run(QStringLiteral("insert into samplelist (pid, sid, rid, status, created) "
                                  "values ")
                       + marks.join(u','),
                   binds);
    }
    return QByteArray::number(first);
}

// The designer's "Flip Rid Test/Real" statement, run as the server's own update: the
// respondent's answers and key code follow the new id.
QByteArray flipRespondentId(TContext &ctx, const TCall &call)
{
    const qint64 pid =
        ctx.requireProject(FindValue(call.items, QStringLiteral("pid")).value_or(QString()));
    const auto rid = ParseInt(FindValue(call.items, QStringLiteral("rid")).value_or(QString()));
    if (!rid || *rid == 0)
        throw TRefusal(kInvalidData);
    const qint64 from = *rid;
    const qint64 to = -from;
    if (!ctx.db.one(QStringLiteral("select 1 from samplelist s where s.pid = ? and s.rid = ? "
                                   "and ")
                        + LiveRespondentCondition(),
                    {pid, from}))
        throw TRefusal(kNotAllowed);
    if (ctx.db.one(QStringLiteral("select 1 from samplelist where pid = ? and rid = ?"), {pid, to}))
        throw TRefusal(QStringLiteral("Respondent ID %1 is taken").arg(to));
    ctx.db.run(QStringLiteral("update samplelist set rid = ? where pid = ? and rid = ?"),
               {to, pid, from});
    ctx.db.run(QStringLiteral("update answers set rid = ? where pid = ? and rid = ?"),
               {to, pid, from});
    ctx.db.run(QStringLiteral("update keycodes set rid = ? where owner_kind = 2 and pid = ? "
                              "and rid = ?"),
               {to, pid, from});
    NoteRespondentId(ctx.db, pid, to);
    return BuildPacket(wire::RespondentIds.columns(), {{to}});
}

QByteArray clearSampleData(TContext &ctx, const TCall &)
{
    // Destructive and called by nothing in the designer: refused.
    ctx.requireSession();
    return "False";
}

} // namespace

void RegisterSampleRequests(TRequestRegistry &r)
{
    r.add(TOperation::opGetDataSet, QStringLiteral("dbfSolStatuses"),
          {TAnswerKind::akPacket, true, false, solStatuses});
    r.add(TOperation::opGetDataSet, QStringLiteral("dbfSampleList"),
          {TAnswerKind::akPacket, true, false, sampleList});
    r.add(TOperation::opSetRecord, wire::SamplePost.table,
          {TAnswerKind::akQuiet, true, true, postSample});
    r.add(TOperation::opDeleteRecord, wire::SamplePost.table,
          {TAnswerKind::akBoolean, true, true, deleteSample});
    r.add(TOperation::opSetDataSet, QStringLiteral("SampleList"),
          {TAnswerKind::akText, true, true, uploadSamples, parseSampleFile});
    r.add(TOperation::opGetFunction, QStringLiteral("dbfAddDummySamples"),
          {TAnswerKind::akInteger, true, true, addDummySamples});
    r.add(TOperation::opGetFunction, QStringLiteral("dbfClearSampleData"),
          {TAnswerKind::akBoolean, true, false, clearSampleData});
    r.add(TOperation::opGetQuery,
          QStringLiteral("update samplelist set respondent_id= - :rid where project_id=:pid "
                         "and respondent_id=:rid returning respondent_id"),
          {TAnswerKind::akText, true, true, flipRespondentId});
}

} // namespace survey
