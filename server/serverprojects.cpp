// Project list, project rows, project deletes and the edit flag's release.
#include "mvtext.h"
#include "mvwiretables.h"
#include "serverapi.h"
#include "serverpackets.h"
#include "serverrequests.h"

#include <QRegularExpression>

namespace survey {

namespace {

// The form in which a posted text is stored in its project column.
enum class TValueForm { vfText, vfUpperText, vfInt, vfBool, vfDate, vfDateTime };

// The project columns a record post may write: the designer's name, the stored column and
// the stored form. Owner and the edit flag are not among them.
struct TProjectColumn
{
    // The wire column whose name is looked up among the posted items.
    const wire::TColumn &posted;
    // The stored column, placed into statements as it stands.
    const char *column;
    TValueForm form;
};
// The order must match the column order of postProject's select of the stored row, since the
// release check compares by position.
const TProjectColumn kProjectColumns[] = {
    {wire::Projects.Project_desc, "project_desc", TValueForm::vfText},
    {wire::Projects.Wave, "wave", TValueForm::vfInt},
    {wire::Projects.Create_Date, "create_date", TValueForm::vfDateTime},
    {wire::Projects.Lang, "lang", TValueForm::vfUpperText},
    {wire::Projects.project_ACTIVE, "project_active", TValueForm::vfBool},
    {wire::Projects.startdate, "startdate", TValueForm::vfDate},
    {wire::Projects.EndDate, "enddate", TValueForm::vfDate},
    {wire::Projects.Client, "client", TValueForm::vfText},
    {wire::Projects.memos, "memos", TValueForm::vfText},
};

// The stored form of a posted text; null for empty or unreadable values.
QVariant storedForm(TValueForm form, const QString &raw)
{
    // Plain text is stored untrimmed and is null only when empty. Every other form reads the
    // trimmed text, and Booleans and dates are stored as their mv text forms.
    const QString t = mv::Trim(raw);
    switch (form) {
    case TValueForm::vfText:
        return raw.isEmpty() ? QVariant() : QVariant(raw);
    case TValueForm::vfUpperText:
        return t.isEmpty() ? QVariant() : QVariant(mv::UpperCase(t));
    case TValueForm::vfInt: {
        const auto i = ParseInt(t);
        return i ? QVariant(*i) : QVariant();
    }
    case TValueForm::vfBool: {
        const auto b = mv::TryStrToBool(t);
        return b ? QVariant(mv::BoolToStr(*b)) : QVariant();
    }
    case TValueForm::vfDate:
    case TValueForm::vfDateTime: {
        if (t.isEmpty())
            return {};
        const auto dt = mv::TryStrToDateTime(t);
        if (!dt || !dt->isValid())
            return {};
        return form == TValueForm::vfDate ? QVariant(mv::DateToStr(dt->date()))
                                          : QVariant(mv::DateTimeToStr(*dt));
    }
    }
    return {};
}

// Null, invalid and empty values count as the same, so null and "" match. Date-times that both
// parse match within one second; anything else compares as text.
bool sameStored(TValueForm form, const QVariant &a, const QVariant &b)
{
    const bool an = !a.isValid() || a.isNull() || a.toString().isEmpty();
    const bool bn = !b.isValid() || b.isNull() || b.toString().isEmpty();
    if (an || bn)
        return an == bn;
    if (form == TValueForm::vfDateTime) {
        // A date-time travels as a fraction of a day and may come back a second off.
        const auto da = mv::TryStrToDateTime(a.toString());
        const auto db = mv::TryStrToDateTime(b.toString());
        if (da && db)
            return qAbs(da->secsTo(*db)) <= 1;
    }
    return a.toString() == b.toString();
}

QByteArray projectList(TContext &ctx, const TCall &call)
{
    const TSession &s = ctx.requireSession();
    // The first parameter must name the session's own company, compared trimmed and in upper case.
    if (mv::UpperCase(mv::Trim(call.params.value(0))) != s.company)
        throw TRefusal(kNotAllowed);
    const QList<TRowValues> rows = ctx.db.all(
        QStringLiteral("select pid, project_desc, project_open, wave, owner, create_date, lang, "
                       "project_active, startdate, enddate, client, memos from projects "
                       "where owner = ? and deleted = 0 order by pid"),
        {s.company});
    return BuildPacket(wire::Projects.columns(), rows);
}

QByteArray postProject(TContext &ctx, const TCall &call)
{
    const TSession &s = ctx.requireSession();
    // The project id is read under the Projects pid name, or else under the post's Project_id
    // name.
    auto pidLine = FindValue(call.items, wire::Projects.pid.name);
    if (!pidLine)
        pidLine = FindValue(call.items, wire::ProjectPost.Project_id);
    // A row names its project id, empty or -1 when it is new; a body without one is not a
    // project row and must not make a project.
    if (!pidLine)
        return {};
    const QString pidText = mv::Trim(*pidLine);
    const auto pid = ParseInt(pidText);

    // An empty id or -1 makes a new project owned by the session's company. Any other text,
    // numeric or not, is handled by requireProject.
    if (pidText.isEmpty() || (pid && *pid == -1)) {
        QStringList names{QStringLiteral("owner")};
        QVariantList values{s.company};
        for (const TProjectColumn &c : kProjectColumns) {
            const auto v = FindValue(call.items, c.posted.name);
            QVariant stored = v ? storedForm(c.form, *v) : QVariant();
            // Unreadable or missing values get defaults: wave 0, the current time for create_date,
            // and "DEFAULT" for lang. Every other column is stored as null.
            if (QLatin1String(c.column) == QLatin1String("wave") && !stored.isValid())
                stored = 0;
            if (QLatin1String(c.column) == QLatin1String("create_date") && !stored.isValid())
                stored = NowText();
            if (QLatin1String(c.column) == QLatin1String("lang") && !stored.isValid())
                stored = QStringLiteral("DEFAULT");
            names.append(QLatin1String(c.column));
            values.append(stored);
        }
        QStringList marks;
        for (int i = 0; i < names.size(); ++i)
            marks.append(QStringLiteral("?"));
        // The column names come from the fixed table above, never from the request.
        const auto row = ctx.db.one(QStringLiteral("insert into projects (") + names.join(u',')
                                        + QStringLiteral(") values (") + marks.join(u',')
                                        + QStringLiteral(") returning pid"),
                                    values);
        // Answers the new pid as text, or empty when no row came back.
        return row ? QByteArray::number(row->at(0).toLongLong()) : QByteArray();
    }

    const qint64 id = ctx.requireProject(pidText);
    // Read with forUpdate appended, in kProjectColumns order, so that the values can be compared
    // by position below.
    const auto stored = ctx.db.one(QStringLiteral("select project_desc, wave, create_date, lang, "
                                                  "project_active, startdate, enddate, client, "
                                                  "memos from projects where pid = ?")
                                       + ctx.db.forUpdate(),
                                   {id});
    if (!stored)
        throw TRefusal(kNotAllowed);

    // The manual release: the row as stored, with only the flag cleared.
    const auto flag = FindValue(call.items, wire::Projects.Project_Open.name);
    const auto flagValue = flag ? mv::TryStrToBool(mv::Trim(*flag)) : std::nullopt;
    // The flag is released only when it is posted as false and every project column is posted and
    // matches its stored value. A missing or changed column falls through to the plain update,
    // which never touches the flag.
    if (flagValue && !*flagValue) {
        bool same = true;
        int i = 0;
        for (const TProjectColumn &c : kProjectColumns) {
            const auto v = FindValue(call.items, c.posted.name);
            if (!v || !sameStored(c.form, storedForm(c.form, *v), stored->at(i)))
                same = false;
            ++i;
        }
        if (same) {
            ctx.db.run(QStringLiteral("update projects set project_open = 0, open_session = "
                                      "null where pid = ?"),
                       {id});
            return QByteArray::number(id);
        }
    }

    QStringList sets;
    QVariantList values;
    for (const TProjectColumn &c : kProjectColumns) {
        const auto v = FindValue(call.items, c.posted.name);
        if (!v)
            continue;
        // Only posted columns are written; an unreadable integer becomes 0, while other unreadable
        // values become null.
        QVariant value = storedForm(c.form, *v);
        if (c.form == TValueForm::vfInt && !value.isValid())
            value = 0;
        sets.append(QLatin1String(c.column) + QStringLiteral(" = ?"));
        values.append(value);
    }
    // A post with none of the known columns writes nothing but still answers the id.
    if (!sets.isEmpty()) {
        values.append(id);
        ctx.db.run(QStringLiteral("update projects set ") + sets.join(QStringLiteral(", "))
                       + QStringLiteral(" where pid = ?"),
                   values);
    }
    return QByteArray::number(id);
}

QByteArray deleteProject(TContext &ctx, const TCall &call)
{
    const TSession &s = ctx.requireSession();
    // The WHERE item must be exactly "pid = n", in any case and with optional spaces, n being up
    // to ten digits with an optional minus.
    static const QRegularExpression where(QStringLiteral("^\\s*pid\\s*=\\s*(-?\\d{1,10})\\s*$"),
                                          QRegularExpression::CaseInsensitiveOption);
    const auto m = where.match(FindValue(call.items, QStringLiteral("WHERE")).value_or(QString()));
    if (!m.hasMatch())
        return "False";
    const auto pid = ParseInt(m.captured(1));
    // An id that ParseInt does not give back answers "False".
    if (!pid)
        return "False";
    if (*pid <= 0)
        return "True"; // a row that was never stored
    const auto row = ctx.db.one(QStringLiteral("select deleted, project_open, open_session "
                                               "from projects where pid = ? and owner = ?")
                                    + ctx.db.forUpdate(),
                                {qint64(*pid), s.company});
    // An id that is not one of this company's projects answers "False".
    if (!row)
        return "False";
    // An already deleted project answers "True", so a repeated delete succeeds.
    if (row->at(0).toInt() != 0)
        return "True";
    // A project held open by another session cannot be deleted; one open in this session can.
    if (row->at(1).toInt() != 0 && row->at(2).toString() != s.tokenHash)
        return "False";
    // Kept with its data, hidden from every answer.
    ctx.db.run(QStringLiteral("update projects set deleted = 1, project_open = 0, "
                              "open_session = null where pid = ?"),
               {qint64(*pid)});
    return "True";
}

QByteArray closeProject(TContext &ctx, const TCall &call)
{
    const qint64 pid = ctx.requireProject(call.params.value(0));
    // Clears the flag only when the project is open and held by this session. It answers "True"
    // when exactly one row changed, and "False" when the project was already closed or is held by
    // another session.
    const qint64 n = ctx.db.run(QStringLiteral("update projects set project_open = 0, "
                                               "open_session = null where pid = ? and "
                                               "project_open = 1 and open_session = ?"),
                                {pid, ctx.session->tokenHash});
    return n == 1 ? "True" : "False";
}

} // namespace

void RegisterProjectRequests(TRequestRegistry &registry)
{
    registry.add(TOperation::opGetDataSet, QStringLiteral("dbfProjectList"),
                 {TAnswerKind::akPacket, true, false, projectList});
    registry.add(TOperation::opSetRecord, wire::ProjectPost.table,
                 {TAnswerKind::akQuiet, true, true, postProject});
    registry.add(TOperation::opDeleteRecord, wire::ProjectPost.table,
                 {TAnswerKind::akBoolean, true, true, deleteProject});
    registry.add(TOperation::opGetFunction, QStringLiteral("dbfCloseProject"),
                 {TAnswerKind::akBoolean, true, true, closeProject});
}

} // namespace survey
