// Quotas: the cells' targets, maxima and completes, the quota-definition upload and the
// re-assessment of a quota question's completes.
#include "mvtext.h"
#include "serverfieldwork.h"
#include "sunit_5_varref.h"

#include <QSet>

#include <memory>

namespace survey {

namespace {

QByteArray quotaStatuses(TContext &ctx, const TCall &call)
{
    const qint64 pid = ctx.requireProject(call.params.value(0));
    static const QList<TColumn> columns = {
        IntCol(QStringLiteral("Qno")),    IntCol(QStringLiteral("Code")),
        IntCol(QStringLiteral("Target")), IntCol(QStringLiteral("MaxN")),
        IntCol(QStringLiteral("Complete")),
    };
    return BuildPacket(columns,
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
    const auto value = [&](const char *name) {
        return FindValue(call.items, QLatin1String(name));
    };
    const qint64 pid = ctx.requireProject(value("Project_id").value_or(QString()));
    const auto qno = ParseInt(value("Qno").value_or(QString()));
    const auto code = ParseInt(value("Code").value_or(QString()));
    bool bad = false;
    const auto target = countValue(value("Target_Finished"), &bad);
    const auto maxn = countValue(value("MaxN"), &bad);
    if (!qno || !code || bad)
        return {};
    upsertCell(ctx.db, pid, *qno, *code, target, maxn);
    return "QUOTA";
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

// The quota-definition CSV ("pid" and "qno" in the query): CODE, "#nn" question columns,
// then optional TargetN and MaxN and any further columns.
std::any parseQuotaFile(const TCall &call)
{
    if (!call.part)
        throw TRefusal(kInvalidData);
    return std::make_shared<const QList<QStringList>>(
        ParseCsvText(call.part->content, 100000, 500));
}

QByteArray uploadQuota(TContext &ctx, const TCall &call)
{
    const qint64 pid = ctx.requireProject(FindValue(call.query, QStringLiteral("pid"))
                                              .value_or(QString()));
    const int qno = RequireInt(FindValue(call.query, QStringLiteral("qno")).value_or(QString()));
    // Parsed before the transaction began (see parseQuotaFile); the cells are computed from
    // the project's rows, which stay as read until the new ones are stored.
    LockProjectRow(ctx.db, pid);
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
        const RmvSpec spec = StrToSpec(h);
        if (!h.startsWith(u'#') || spec.QNo <= 0 || spec.HasWildcard || h.contains(u'('))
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

    // The quota screen keys its cells by the quota question's answer frame.
    const int cfid = AnswerFrameOf(ctx.db, pid, qno);
    ctx.db.run(QStringLiteral("delete from quota_defs where pid = ? and cfid = ?"), {pid, cfid});
    ctx.db.run(QStringLiteral("insert into quota_defs (pid, cfid, qno, content, uploaded) "
                              "values (?, ?, ?, ?, ?)"),
               {pid, cfid, qno, QString::fromUtf8(call.part->content), NowText()});
    ctx.db.run(QStringLiteral("delete from quota_cells where pid = ? and cfid = ?"), {pid, cfid});
    int ord = 0;
    for (const TCell &c : cells) {
        ctx.db.run(QStringLiteral("insert into quota_cells (pid, cfid, ord, code, conditions) "
                                  "values (?, ?, ?, ?, ?)"),
                   {pid, cfid, ++ord, c.code, c.conditions});
        upsertCell(ctx.db, pid, cfid, c.code, c.target, c.maxn);
    }
    RecomputeQuotaCompletes(ctx.db, pid, cfid);
    return "TRUE";
}

// dbfReassessControls: pid; question number. Quota checks get their completes counted
// again; skips and variables have nothing stored to re-assess.
QByteArray reassessControls(TContext &ctx, const TCall &call)
{
    const qint64 pid = ctx.requireProject(call.params.value(0));
    const int qno = RequireInt(call.params.value(1));
    LockProjectRow(ctx.db, pid);
    const auto row = ctx.db.one(QStringLiteral("select kind from qdef where pid = ? and "
                                               "number = ? order by seq limit 1"),
                                {pid, qno});
    if (!row)
        return "False";
    if (row->at(0).toInt() == 31)
        RecomputeQuotaCompletes(ctx.db, pid, AnswerFrameOf(ctx.db, pid, qno));
    return "True";
}

} // namespace

void RecomputeQuotaCompletes(TDb &db, qint64 pid, int cfid)
{
    const QList<TRowValues> cells = db.all(QStringLiteral("select code, conditions from "
                                                          "quota_cells where pid = ? and "
                                                          "cfid = ? order by ord"),
                                           {pid, cfid});
    for (const TRowValues &cell : cells) {
        const QList<TQuotaCondition> conds = parseConditions(cell.at(1).toString());
        QString sql = QStringLiteral("select count(*) from samplelist s where s.pid = ? and "
                                     "s.status = ? and ")
                      + LiveRespondentCondition();
        QVariantList binds{pid, kStatusComplete};
        for (const TQuotaCondition &c : conds) {
            sql += QStringLiteral(" and exists (select 1 from answers a where a.pid = s.pid and "
                                  "a.rid = s.rid and a.qno = ? and a.subs = ? and a.rcode = ?)");
            binds << c.qno << c.subs << c.value;
        }
        const auto n = db.one(sql, binds);
        db.run(QStringLiteral("update quota set complete = ? where pid = ? and qno = ? and "
                              "code = ?"),
               {n ? n->at(0).toLongLong() : 0, pid, cfid, cell.at(0).toInt()});
    }
}

void RegisterQuotaRequests(TRequestRegistry &r)
{
    r.add(TOperation::opGetDataSet, QStringLiteral("dbfQuotaStatuses"),
          {TAnswerKind::akPacket, true, false, quotaStatuses});
    r.add(TOperation::opSetRecord, QStringLiteral("QUOTA"),
          {TAnswerKind::akQuiet, true, true, postQuota});
    r.add(TOperation::opSetDataSet, QStringLiteral("Quota"),
          {TAnswerKind::akText, true, true, uploadQuota, parseQuotaFile});
    r.add(TOperation::opGetFunction, QStringLiteral("dbfReassessControls"),
          {TAnswerKind::akBoolean, true, true, reassessControls});
}

} // namespace survey
