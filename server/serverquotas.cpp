// Quotas: the cells' targets, maxima and completes, the quota-definition upload and the
// re-assessment of a quota question's completes.
#include "serverquotas.h"

#include "mvquestionkinds.h"
#include "mvtext.h"
#include "mvwiretables.h"
#include "serverfieldwork.h"
#include "serverrequests.h"
#include "sunit_5_varref.h"

#include <QHash>
#include <QMap>
#include <QRegularExpression>
#include <QSet>

#include <memory>

namespace survey {

namespace {

// Columns of a quota counted by one grouped query (a join each); more are counted per cell.
constexpr int kMaxGroupedColumns = 24;

// Complete respondents per cell code.
using TQuotaCounts = QMap<int, qint64>;
// Counts the completes of cells given as rows of code and conditions; only reads.
TQuotaCounts CountQuotaCells(TDb &db, qint64 pid, const QList<TRowValues> &cells);
void StoreQuotaCompletes(TDb &db, qint64 pid, int cfid, const TQuotaCounts &counts);

QByteArray quotaStatuses(TContext &ctx, const TCall &call)
{
    const qint64 pid = ctx.requireProject(call.params.value(0));
    return BuildPacket(wire::QuotaStatuses.columns(),
                       ctx.db.all(QStringLiteral("select qno, code, target, maxn, complete from "
                                                 "quota where pid = ? order by qno, code"),
                                  {pid}));
}

// A count that is absent (nothing to change), or a whole number of 0 or more.
std::optional<int> countValue(const std::optional<QString> &raw, bool *bad)
{
    if (!raw || mv::Trim(*raw).isEmpty())
        return std::nullopt;
    const auto v = ParseInt(*raw);
    if (!v || *v < 0) {
        *bad = true;
        return std::nullopt;
    }
    return v;
}

void upsertCell(TDb &db, qint64 pid, int cfid, int code, std::optional<int> target,
                std::optional<int> maxn)
{
    db.run(QStringLiteral("insert into quota (pid, qno, code, target, maxn, complete) values "
                          "(?, ?, ?, 0, 0, 0) on conflict (pid, qno, code) do nothing"),
           {pid, cfid, code});
    if (target)
        db.run(QStringLiteral("update quota set target = ? where pid = ? and qno = ? and "
                              "code = ?"),
               {*target, pid, cfid, code});
    if (maxn)
        db.run(QStringLiteral("update quota set maxn = ? where pid = ? and qno = ? and code = ?"),
               {*maxn, pid, cfid, code});
}

// QUOTA row post (Project_id, Qno, Code, Target_Finished, MaxN); the answer is "QUOTA".
QByteArray postQuota(TContext &ctx, const TCall &call)
{
    const auto &post = wire::QuotaPost;
    const auto value = [&](const QString &name) { return FindValue(call.items, name); };
    const qint64 pid = ctx.requireProject(value(post.Project_id).value_or(QString()));
    const auto qno = ParseInt(value(post.Qno).value_or(QString()));
    const auto code = ParseInt(value(post.Code).value_or(QString()));
    bool bad = false;
    const auto target = countValue(value(post.Target_Finished), &bad);
    const auto maxn = countValue(value(post.MaxN), &bad);
    if (!qno || !code || bad)
        return {};
    upsertCell(ctx.db, pid, *qno, *code, target, maxn);
    return post.table.toLatin1();
}

struct TQuotaCondition
{
    int qno;
    QString subs;
    int value;
};

QList<TQuotaCondition> parseConditions(const QString &text)
{
    QList<TQuotaCondition> out;
    for (const QString &line : text.split(u'\n', Qt::SkipEmptyParts)) {
        const qsizetype eq = line.lastIndexOf(u'=');
        if (eq <= 0)
            continue;
        const RmvSpec spec = StrToSpec(line.left(eq));
        const auto v = ParseInt(line.mid(eq + 1));
        if (spec.QNo > 0 && v)
            out.append({spec.QNo, SpecToStr(spec), *v});
    }
    return out;
}

// The project's respondent-change counter (raised by the database on every change of its
// sample rows).
qint64 sampleVersion(TDb &db, qint64 pid)
{
    const auto row = db.one(QStringLiteral("select version from samplelist_versions where "
                                           "pid = ?"),
                            {pid});
    return row ? row->at(0).toLongLong() : 0;
}

// The stored cells of one quota: code and conditions, in their order.
QList<TRowValues> quotaCells(TDb &db, qint64 pid, int cfid)
{
    return db.all(QStringLiteral("select code, conditions from quota_cells where pid = ? and "
                                 "cfid = ? order by ord"),
                  {pid, cfid});
}

// Fills a table of this connection's own (made when missing, emptied first) with rows.
// Writing it takes no lock of the database, so a large write is staged there while only
// reading, and the writing transaction then moves it with a few statements run inside the
// database: thousands of rows sent one batch at a time kept that transaction open for
// seconds on PostgreSQL.
void fillStagingTable(TDb &db, const QString &table, const QString &definition,
                      const QStringList &columns, const QList<QVariantList> &rows)
{
    // Asked first: PostgreSQL tells "already exists" on the server's standard error.
    const bool made =
        db.one(db.isPg() ? QStringLiteral("select count(*) from pg_class where relnamespace = "
                                          "pg_my_temp_schema() and relname = ?")
                         : QStringLiteral("select count(*) from sqlite_temp_master where "
                                          "name = ?"),
               {table})
            ->at(0)
            .toLongLong()
        > 0;
    if (!made)
        db.run(QStringLiteral("create temporary table ") + table + QStringLiteral(" (") + definition
               + QStringLiteral(")"));
    db.run((db.isPg() ? QStringLiteral("truncate ") : QStringLiteral("delete from ")) + table);
    db.runInBatches(QStringLiteral("insert into ") + table + QStringLiteral(" (")
                        + columns.join(QStringLiteral(", ")) + QStringLiteral(") values "),
                    int(columns.size()), rows);
    // Figures for the planner, which would otherwise guess the table's size (PostgreSQL
    // gathers none for a temporary table by itself).
    db.run(QStringLiteral("analyze ") + table);
}

// Stages a quota's counted completes (see fillStagingTable).
void stageCounts(TDb &db, const TQuotaCounts &counts)
{
    QList<QVariantList> rows;
    for (auto it = counts.constBegin(); it != counts.constEnd(); ++it)
        rows.append({it.key(), it.value()});
    fillStagingTable(db, QStringLiteral("quota_counts"),
                     QStringLiteral("code integer primary key, complete integer not null"),
                     {QStringLiteral("code"), QStringLiteral("complete")}, rows);
}

// Stores the staged completes in the quota rows there are; rows already right are left
// alone.
void applyCounts(TDb &db, qint64 pid, int cfid)
{
    db.run(QStringLiteral("update quota set complete = c.complete from quota_counts c where "
                          "quota.pid = ? and quota.qno = ? and quota.code = c.code and "
                          "quota.complete <> c.complete"),
           {pid, cfid});
}

// The quota-definition CSV ("pid" and "qno" in the query): CODE, "#nn" question columns,
// then optional TargetN and MaxN and any further columns.
std::any parseQuotaFile(const TCall &call)
{
    if (!call.part)
        throw TRefusal(kInvalidData);
    QList<QStringList> rows;
    for (TCsvLine &line : ParseCsvText(call.part->content, 100000, 500))
        rows.append(std::move(line.cells));
    return std::make_shared<const QList<QStringList>>(std::move(rows));
}

QByteArray uploadQuota(TContext &ctx, const TCall &call)
{
    const qint64 pid =
        ctx.requireProject(FindValue(call.query, QStringLiteral("pid")).value_or(QString()));
    const int qno = RequireInt(FindValue(call.query, QStringLiteral("qno")).value_or(QString()));
    // Parsed before any transaction began (see parseQuotaFile); checked here before any
    // lock is taken.
    const auto parsed = std::any_cast<std::shared_ptr<const QList<QStringList>>>(ctx.prepared);
    const QList<QStringList> &rows = *parsed;
    if (rows.isEmpty())
        throw TRefusal(QStringLiteral("First field name must be \"CODE\"."));
    const QStringList header = rows.first();
    // A file written with another separator reads as one column holding every name.
    if (header.size() == 1 && header.value(0).contains(u';'))
        throw TRefusal(QStringLiteral("The file is separated by ';': use ','"));
    if (mv::UpperCase(mv::Trim(header.value(0))) != QLatin1String("CODE"))
        throw TRefusal(QStringLiteral("First field name must be \"CODE\"."));
    int targetAt = -1, maxAt = -1;
    for (int i = 1; i < header.size(); ++i) {
        const QString h = mv::Trim(header.at(i));
        if (targetAt < 0 && mv::SameText(h, QStringLiteral("TargetN")))
            targetAt = i;
        if (maxAt < 0 && mv::SameText(h, QStringLiteral("MaxN")))
            maxAt = i;
    }
    int end = int(header.size());
    for (int at : {targetAt, maxAt})
        if (at > 0)
            end = std::min(end, at);
    QStringList subsOf;
    for (int i = 1; i < end; ++i) {
        const QString h = mv::Trim(header.at(i));
        // Only a reference that reads back as written names a column whose answers can be
        // counted: "#1$abc" would read as "#1$0", a cell that never counts.
        static const QRegularExpression plain(QStringLiteral("^#[0-9]+(@[0-9]+)?(\\$[0-9]+)*$"));
        const RmvSpec spec = StrToSpec(h);
        if (!plain.match(h).hasMatch() || spec.QNo <= 0)
            throw TRefusal(QStringLiteral("Fieldname %1 must be \"#nn\" format").arg(h));
        subsOf.append(SpecToStr(spec));
    }
    if (subsOf.isEmpty())
        throw TRefusal(QStringLiteral("No question columns"));

    struct TCell
    {
        int code;
        QString conditions;
        std::optional<int> target, maxn;
    };
    QList<TCell> cells;
    QSet<int> codes;
    for (int r = 1; r < rows.size(); ++r) {
        const QStringList &line = rows.at(r);
        const auto code = ParseInt(line.value(0));
        if (!code)
            throw TRefusal(QStringLiteral("Invalid code in line %1").arg(r + 1));
        if (codes.contains(*code))
            throw TRefusal(QStringLiteral("Code %1 appears twice").arg(*code));
        codes.insert(*code);
        QStringList conds;
        for (int i = 0; i < subsOf.size(); ++i) {
            const auto v = ParseInt(line.value(i + 1));
            if (!v)
                throw TRefusal(QStringLiteral("Invalid value in line %1").arg(r + 1));
            conds.append(subsOf.at(i) + QLatin1Char('=') + QString::number(*v));
        }
        bool bad = false;
        TCell cell{*code, conds.join(u'\n'), {}, {}};
        if (targetAt > 0)
            cell.target = countValue(line.value(targetAt), &bad);
        if (maxAt > 0)
            cell.maxn = countValue(line.value(maxAt), &bad);
        if (bad)
            throw TRefusal(QStringLiteral("Invalid target in line %1").arg(r + 1));
        cells.append(cell);
    }

    // The counting reads every complete respondent's answers: it runs in a reading
    // transaction, outside the write lock, and so does staging the cells with their counts
    // in a table of this connection's own (a temporary table takes no lock of the database).
    // The write that follows moves them with a few statements run inside the database, so
    // that it stays short however many cells there are: thousands of rows sent one batch at
    // a time kept the write open for seconds. Should the project's respondents change in
    // between, the counting is done again.
    int cfid = 0;
    qint64 version = -1;
    const auto stage = [&] {
        QList<TRowValues> defined;
        for (const TCell &c : cells)
            defined.append({c.code, c.conditions});
        const TQuotaCounts counts = CountQuotaCells(ctx.db, pid, defined);
        QList<QVariantList> staged;
        int ord = 0;
        for (const TCell &c : cells)
            staged.append({++ord, c.code, c.conditions, c.target.value_or(0), c.maxn.value_or(0),
                           counts.value(c.code, 0), c.target ? 1 : 0, c.maxn ? 1 : 0});
        fillStagingTable(ctx.db, QStringLiteral("quota_upload"),
                         QStringLiteral("ord integer not null unique, code integer primary key, "
                                        "conditions text not null, target integer not null, "
                                        "maxn integer not null, complete integer not null, "
                                        "has_target integer not null, has_maxn integer not "
                                        "null"),
                         {QStringLiteral("ord"), QStringLiteral("code"),
                          QStringLiteral("conditions"), QStringLiteral("target"),
                          QStringLiteral("maxn"), QStringLiteral("complete"),
                          QStringLiteral("has_target"), QStringLiteral("has_maxn")},
                         staged);
    };
    const auto count = [&] {
        InTransaction(ctx.db, false, [&] {
            ctx.requireProject(QString::number(pid));
            // The quota screen keys its cells by the quota question's answer frame.
            cfid = AnswerFrameOf(ctx.db, pid, qno);
            version = sampleVersion(ctx.db, pid);
            stage();
        });
    };
    count();
    for (int attempt = 1;; ++attempt) {
        const bool stored = InTransaction(ctx.db, true, [&] {
            LockProjectRow(ctx.db, pid);
            ctx.requireProject(QString::number(pid));
            if (AnswerFrameOf(ctx.db, pid, qno) != cfid
                || (sampleVersion(ctx.db, pid) != version && attempt < 3))
                return false;
            if (attempt >= 3)
                stage();
            ctx.db.run(QStringLiteral("delete from quota_defs where pid = ? and cfid = ?"),
                       {pid, cfid});
            ctx.db.run(QStringLiteral("insert into quota_defs (pid, cfid, qno, content, "
                                      "uploaded) values (?, ?, ?, ?, ?)"),
                       {pid, cfid, qno, QString::fromUtf8(call.part->content), NowText()});
            // Only the cells that differ are written, so that storing a definition again
            // (or one changed a little) writes little.
            ctx.db.run(QStringLiteral("delete from quota_cells where pid = ? and cfid = ? and "
                                      "not exists (select 1 from quota_upload u where u.ord = "
                                      "quota_cells.ord and u.code = quota_cells.code and "
                                      "u.conditions = quota_cells.conditions)"),
                       {pid, cfid});
            ctx.db.run(QStringLiteral("insert into quota_cells (pid, cfid, ord, code, "
                                      "conditions) select cast(? as bigint), cast(? as "
                                      "integer), ord, code, conditions from quota_upload u "
                                      "where not exists (select 1 from quota_cells c where "
                                      "c.pid = ? and c.cfid = ? and c.ord = u.ord)"),
                       {pid, cfid, pid, cfid});
            // A cell without a target or a maximum in the file keeps the one it has. Rows
            // already right are not written (an upsert would lock each of them).
            ctx.db.run(QStringLiteral("update quota set complete = u.complete, target = case "
                                      "when u.has_target = 1 then u.target else quota.target "
                                      "end, maxn = case when u.has_maxn = 1 then u.maxn else "
                                      "quota.maxn end from quota_upload u where quota.pid = ? "
                                      "and quota.qno = ? and quota.code = u.code and "
                                      "(quota.complete <> u.complete or (u.has_target = 1 and "
                                      "quota.target <> u.target) or (u.has_maxn = 1 and "
                                      "quota.maxn <> u.maxn))"),
                       {pid, cfid});
            ctx.db.run(QStringLiteral("insert into quota (pid, qno, code, target, maxn, "
                                      "complete) select cast(? as bigint), cast(? as integer), "
                                      "u.code, u.target, u.maxn, u.complete from quota_upload u "
                                      "where not exists (select 1 from quota q where q.pid = ? "
                                      "and q.qno = ? and q.code = u.code) on conflict (pid, "
                                      "qno, code) do update set complete = excluded.complete, "
                                      "target = excluded.target, maxn = excluded.maxn"),
                       {pid, cfid, pid, cfid});
            return true;
        });
        if (stored)
            return "TRUE";
        count();
    }
}

// dbfReassessControls: pid; question number. Quota checks get their completes counted
// again (outside the write lock, as an upload's are); skips and variables have nothing
// stored to re-assess.
QByteArray reassessControls(TContext &ctx, const TCall &call)
{
    const int qno = RequireInt(call.params.value(1));
    qint64 pid = 0;
    int cfid = 0;
    qint64 version = -1;
    QList<TRowValues> cells;
    const auto count = [&] {
        return InTransaction(ctx.db, false, [&] {
            pid = ctx.requireProject(call.params.value(0));
            const auto row = ctx.db.one(QStringLiteral("select kind from qdef where pid = ? and "
                                                       "number = ? order by seq limit 1"),
                                        {pid, qno});
            if (!row)
                return false;
            cfid = row->at(0).toInt() == qkQuotaCheck ? AnswerFrameOf(ctx.db, pid, qno) : 0;
            if (cfid == 0)
                return true;
            version = sampleVersion(ctx.db, pid);
            cells = quotaCells(ctx.db, pid, cfid);
            stageCounts(ctx.db, CountQuotaCells(ctx.db, pid, cells));
            return true;
        });
    };
    if (!count())
        return "False";
    if (cfid == 0)
        return "True";
    for (int attempt = 1;; ++attempt) {
        const bool stored = InTransaction(ctx.db, true, [&] {
            LockProjectRow(ctx.db, pid);
            if (attempt < 3
                && (sampleVersion(ctx.db, pid) != version
                    || quotaCells(ctx.db, pid, cfid) != cells))
                return false;
            if (attempt >= 3)
                stageCounts(ctx.db, CountQuotaCells(ctx.db, pid, quotaCells(ctx.db, pid, cfid)));
            applyCounts(ctx.db, pid, cfid);
            return true;
        });
        if (stored)
            return "True";
        if (!count())
            return "False";
        if (cfid == 0)
            return "True";
    }
}

} // namespace

namespace {

TQuotaCounts CountQuotaCells(TDb &db, qint64 pid, const QList<TRowValues> &cells)
{
    // Cells whose conditions name the same answer columns (all cells of one definition do)
    // are counted by one grouped query: the respondents per combination of their answers.
    struct TColumns
    {
        QList<QPair<int, QString>> columns;
        QList<QPair<int, QList<int>>> cells; // code and the value each column must have
    };
    QList<TColumns> groups;
    TQuotaCounts out;
    for (const TRowValues &cell : cells) {
        const int code = cell.at(0).toInt();
        out.insert(code, 0);
        QList<QPair<int, QString>> columns;
        QList<int> values;
        for (const TQuotaCondition &c : parseConditions(cell.at(1).toString())) {
            columns.append({c.qno, c.subs});
            values.append(c.value);
        }
        auto it = std::find_if(groups.begin(), groups.end(),
                               [&](const TColumns &g) { return g.columns == columns; });
        if (it == groups.end()) {
            groups.append({columns, {}});
            it = groups.end() - 1;
        }
        it->cells.append({code, values});
    }
    for (const TColumns &g : groups) {
        // A join per column: beyond what one query may join, the cells are counted one by
        // one.
        if (g.columns.size() > kMaxGroupedColumns) {
            for (const auto &cell : g.cells) {
                QString sql = QStringLiteral("select count(*) from samplelist s where s.pid = ? "
                                             "and s.status = ? and ")
                              + LiveRespondentCondition();
                QVariantList binds{pid, kStatusComplete};
                for (int i = 0; i < g.columns.size(); ++i) {
                    sql += QStringLiteral(" and exists (select 1 from answers a where a.pid = "
                                          "s.pid and a.rid = s.rid and a.qno = ? and a.subs = ? "
                                          "and a.rcode = ?)");
                    binds << g.columns.at(i).first << g.columns.at(i).second << cell.second.at(i);
                }
                const auto n = db.one(sql, binds);
                out[cell.first] = n ? n->at(0).toLongLong() : 0;
            }
            continue;
        }
        QStringList picked, joins;
        QVariantList binds;
        for (int i = 0; i < g.columns.size(); ++i) {
            const QString a = QStringLiteral("a%1").arg(i);
            picked << a + QStringLiteral(".rcode");
            joins << QStringLiteral(" join answers ") + a + QStringLiteral(" on ") + a
                         + QStringLiteral(".pid = s.pid and ") + a
                         + QStringLiteral(".rid = s.rid and ") + a + QStringLiteral(".qno = ? and ")
                         + a + QStringLiteral(".subs = ?");
            binds << g.columns.at(i).first << g.columns.at(i).second;
        }
        binds << pid << kStatusComplete;
        const QString groupBy = picked.join(QStringLiteral(", "));
        const QString sql = QStringLiteral("select ") + groupBy
                            + QStringLiteral(", count(distinct s.rid) from samplelist s")
                            + joins.join(QString())
                            + QStringLiteral(" where s.pid = ? and s.status = ? and ")
                            + LiveRespondentCondition() + QStringLiteral(" group by ") + groupBy;
        QHash<QList<qint64>, qint64> byValues;
        const int n = int(g.columns.size());
        db.each(sql, binds, [&](const TRowCursor &row) {
            QList<qint64> key;
            key.reserve(n);
            for (int i = 0; i < n; ++i)
                key.append(row.kind(i) == TRowCursor::TKind::kNull ? qint64(-1) << 62
                                                                   : row.value(i).toLongLong());
            byValues.insert(key, row.value(n).toLongLong());
        });
        for (const auto &cell : g.cells) {
            QList<qint64> key;
            for (int v : cell.second)
                key.append(v);
            out[cell.first] = byValues.value(key, 0);
        }
    }
    return out;
}

void StoreQuotaCompletes(TDb &db, qint64 pid, int cfid, const TQuotaCounts &counts)
{
    stageCounts(db, counts);
    applyCounts(db, pid, cfid);
}

} // namespace

void RecomputeQuotaCompletes(TDb &db, qint64 pid, int cfid)
{
    StoreQuotaCompletes(db, pid, cfid, CountQuotaCells(db, pid, quotaCells(db, pid, cfid)));
}

void RegisterQuotaRequests(TRequestRegistry &r)
{
    r.add(TOperation::opGetDataSet, QStringLiteral("dbfQuotaStatuses"),
          {TAnswerKind::akPacket, true, false, quotaStatuses});
    r.add(TOperation::opSetRecord, wire::QuotaPost.table,
          {TAnswerKind::akQuiet, true, true, postQuota});
    r.add(TOperation::opSetDataSet, QStringLiteral("Quota"),
          {TAnswerKind::akText, true, true, uploadQuota, parseQuotaFile, true});
    r.add(TOperation::opGetFunction, QStringLiteral("dbfReassessControls"),
          {TAnswerKind::akBoolean, true, true, reassessControls, {}, true});
}

} // namespace survey
