// Sample lists: status counts, the respondent rows of a solicitor, row posts and deletes,
// CSV uploads, blank respondents and the flip of a respondent id between test and real.
#include "mvtext.h"
#include "serverfieldwork.h"
#include "serverrequests.h"
#include "sunit_5_records.h"

#include <QRegularExpression>
#include <QSet>

#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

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
    const auto value = [&](const char *name) { return FindValue(call.items, QLatin1String(name)); };
    const qint64 pid = ctx.requireProject(value("Project_id").value_or(QString()));
    const auto rid = ParseInt(value("Respondent_id").value_or(QString()));
    if (!rid || *rid == 0)
        return {};
    if (!ctx.db.one(QStringLiteral("select 1 from samplelist s where s.pid = ? and s.rid = ? "
                                   "and ")
                        + LiveRespondentCondition(),
                    {pid, qint64(*rid)}))
        return {};
    static const struct
    {
        const char *name;
        const char *column;
    } cols[] = {{"OID", "oid"},
                {"First_name", "first_name"},
                {"Last_name", "last_name"},
                {"Email", "email"},
                {"Custom_Data", "custom_data"},
                {"ETCS", "etcs"},
                {"AskedQList", "askedqlist"},
                {"PW", "pw"},
                {"Interviewer_id", "interviewer_id"}};
    QStringList sets;
    QVariantList binds;
    for (const auto &c : cols) {
        const auto v = value(c.name);
        if (!v)
            continue;
        sets.append(QLatin1String(c.column) + QStringLiteral(" = ?"));
        binds.append(textOrNull(*v));
    }
    if (const auto status = value("Status")) {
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
        ctx.db.run(QStringLiteral("update samplelist_rows set ") + sets.join(QStringLiteral(", "))
                       + QStringLiteral(" where pid = ? and rid = ?"),
                   binds);
    }
    return QByteArray::number(*rid);
}

QByteArray deleteSample(TContext &ctx, const TCall &call)
{
    const auto key = OwnedProjectRowOfWhere(ctx, call, QStringLiteral("Respondent_id"));
    if (!key)
        return "False";
    const int pid = key->pid;
    const int rid = key->id;
    // Kept with its answers and key code; its id is never given again.
    ctx.db.run(QStringLiteral("update samplelist_rows set deleted = 1 where pid = ? and rid = ?"),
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

// What the check of a sample file found before any lock was taken. The file is read
// twice, line by line, and never held as cells or rows: once here, and once as its rows
// are stored.
struct TSampleFileCheck
{
    bool hasHeading = false;
    std::optional<QString> headingRefusal;
    TSampleFileColumns columns;
    qint64 needed = 0; // rows without an id
    qint64 highest = 0;
    // The ids the file gives, with their lines, in file order.
    std::vector<std::pair<qint64, int>> given;
    // The first line the file is refused for on its own, and the text.
    int refusedLine = 0;
    QString refusal;
};

TCsvLineReader sampleFileReader(const TCall &call)
{
    return TCsvLineReader(call.part->content, TCSVOptions(),
                          UploadCsvLimits(kMaxUploadRows, kMaxUploadColumns));
}

// The respondent id a line gives (0: none); refuses a cell that is not a non-zero id.
qint64 lineRespondentId(const TCsvLine &line, const TSampleFileColumns &cols)
{
    if (cols.ridAt < 0)
        return 0;
    const QString t = mv::Trim(line.cells.value(cols.ridAt));
    if (t.isEmpty())
        return 0;
    const auto rid = ParseInt(t);
    if (!rid || *rid == 0)
        throw TRefusal(QStringLiteral("Invalid respondent id in line %1").arg(line.lineNo));
    return *rid;
}

// Reads the whole file before any lock: a break of the CSV rules anywhere refuses it with
// "Invalid data" at once; the other refusals wait for the handler, which tells them in
// the order the designer has always seen them (solicitor, headings, then the first bad
// line). Each line is checked and dropped: a line with more cells than headings is refused
// (its extra cells would be lost), a line with nothing in it makes no respondent, and a
// given respondent id must be a number, new to the file and (checked later) to the project.
std::any checkSampleFile(const TCall &call)
{
    if (!call.part)
        throw TRefusal(kInvalidData);
    auto check = std::make_shared<TSampleFileCheck>();
    QSet<qint64> given;
    try {
        TCsvLineReader reader = sampleFileReader(call);
        TCsvLine line;
        if (reader.next(line)) {
            check->hasHeading = true;
            try {
                check->columns = mapSampleHeadings(line.cells);
            } catch (const TRefusal &e) {
                check->headingRefusal = e.text();
            }
        }
        const TSampleFileColumns &cols = check->columns;
        while (reader.next(line)) {
            if (check->headingRefusal || check->refusedLine > 0)
                continue; // read on only for the CSV rules
            try {
                if (line.cells.size() > cols.headings.size())
                    throw TRefusal(
                        QStringLiteral("Line %1 has more cells than headings").arg(line.lineNo));
                if (IsEmptyCsvLine(line))
                    continue;
                const qint64 rid = lineRespondentId(line, cols);
                if (rid != 0) {
                    if (given.contains(rid))
                        throw TRefusal(QStringLiteral("Respondent ID %1 already exists").arg(rid));
                    given.insert(rid);
                    check->given.emplace_back(rid, line.lineNo);
                    check->highest = std::max<qint64>(check->highest, qAbs(rid));
                } else {
                    ++check->needed;
                }
            } catch (const TRefusal &e) {
                check->refusedLine = line.lineNo;
                check->refusal = e.text();
            }
        }
    } catch (const EStreamError &) {
        throw TRefusal(kInvalidData);
    }
    return std::shared_ptr<const TSampleFileCheck>(std::move(check));
}

// Refuses the file for its first bad line: one the check found, or one giving an id that
// the project has already had.
void refuseFirstBadLine(const TSampleFileCheck &check, TDb &db, qint64 pid)
{
    if (!check.given.empty()) {
        // Every id the project has had, deleted respondents' and those of uploads being
        // stored included: an id is never given twice.
        QSet<qint64> taken;
        InTransaction(db, false, [&] {
            db.each(QStringLiteral("select rid from samplelist_rows where pid = ?"), {pid},
                    [&](const TRowCursor &r) { taken.insert(r.integer(0)); });
        });
        for (const auto &[rid, lineNo] : check.given) {
            if (check.refusedLine > 0 && check.refusedLine < lineNo)
                break;
            if (taken.contains(rid))
                throw TRefusal(QStringLiteral("Respondent ID %1 already exists").arg(rid));
        }
    }
    if (check.refusedLine > 0)
        throw TRefusal(check.refusal);
}

// Sample uploads larger than this are stored in steps on SQLite (see storeSampleRows).
constexpr qsizetype kSampleStepsAbove = 256 * 1024;
// Rows per step: a step holds SQLite's write lock for a few milliseconds on a free core.
constexpr int kSampleRowsPerStep = 1000;

// Ends one step and begins the next where steps are their own transactions.
void nextSampleStep(TDb &db, bool steps)
{
    if (!steps)
        return;
    db.commit();
    db.begin(true);
}

// Stores the file's rows (already checked) under the upload's registration, which hides
// them from every reader, reading the file again line by line into the statements. Rows
// without an id take the ids from `firstNew` on.
void storeSampleRows(TDb &db, const TCall &call, const TSampleFileCheck &check, qint64 pid, int sid,
                     qint64 gen, qint64 firstNew, bool steps)
{
    const QString now = NowText();
    // Rows per statement: SQLite's driver looks parameter names up one by one, so very long
    // statements cost more than they save.
    constexpr int kPerStatement = 20;
    static_assert(kSampleRowsPerStep % kPerStatement == 0);
    const QString rowMarks = QStringLiteral("(") + Placeholders(16) + QLatin1Char(')');
    const auto statement = [&](int rows) {
        QStringList marks;
        for (int i = 0; i < rows; ++i)
            marks.append(rowMarks);
        return QStringLiteral("insert into samplelist_rows (pid, sid, rid, status, oid, "
                              "first_name, last_name, email, pw, phone, fax, custom_url, "
                              "interviewer_id, custom_data, created, upload) values ")
               + marks.join(u',');
    };
    TDb::TStatement full = db.statement(statement(kPerStatement));
    TDb::TStatement touch =
        db.statement(QStringLiteral("update sample_stagings set touched = ? where gen = ?"));
    const TSampleFileColumns &cols = check.columns;
    TCsvLineReader reader = sampleFileReader(call);
    TCsvLine line;
    reader.next(line); // the headings
    qint64 next = firstNew;
    QVariantList binds;
    int pending = 0, inStep = 0;
    const auto flush = [&] {
        if (pending == kPerStatement)
            full.exec(binds);
        else if (pending > 0)
            db.run(statement(pending), binds);
        inStep += pending;
        binds.clear();
        pending = 0;
    };
    while (reader.next(line)) {
        if (IsEmptyCsvLine(line))
            continue;
        const qint64 given = lineRespondentId(line, cols);
        binds << pid << qint64(sid) << (given != 0 ? given : next++) << kStatusNotUsed;
        for (int at : cols.storedAt)
            binds << (at < 0 ? QVariant() : textOrNull(line.cells.value(at)));
        QStringList custom;
        for (int i : cols.custom)
            custom.append(cleanHeading(cols.headings.at(i)) + QLatin1Char('=')
                          + line.cells.value(i));
        binds << textOrNull(custom.join(QStringLiteral("\r\n"))) << now << gen;
        if (++pending < kPerStatement)
            continue;
        flush();
        if (inStep >= kSampleRowsPerStep) {
            touch.exec({NowSeconds(), gen});
            inStep = 0;
            nextSampleStep(db, steps);
        }
    }
    flush();
}

// Removes the rows of an upload that was never published, in short steps where steps are
// their own transactions, and then its registration. Rows are removed only while the
// registration stands, so the rows of a published upload are never touched.
void removeSampleUpload(TDb &db, qint64 gen, bool steps)
{
    constexpr int kRemovedPerStep = 1000;
    const auto step = [&] {
        return db.run(QStringLiteral("delete from samplelist_rows where pkid in (select pkid "
                                     "from samplelist_rows where upload = ? limit ?) and "
                                     "exists (select 1 from sample_stagings where gen = ?)"),
                      {gen, kRemovedPerStep, gen});
    };
    const auto unregister = [&] {
        db.run(QStringLiteral("delete from sample_stagings where gen = ?"), {gen});
    };
    if (!steps) {
        InTransaction(db, true, [&] {
            while (step() == kRemovedPerStep) {}
            unregister();
        });
        return;
    }
    while (InTransaction(db, true, step) == kRemovedPerStep) {}
    InTransaction(db, true, unregister);
}

// Uploads whose removal failed in this process: its next sample upload tries again
// whatever their registration says.
std::mutex gLeftSamplesMutex;
QList<qint64> gLeftSamples;

// Removes an unpublished upload; on failure (a full disk fails deletes as well) logs it,
// marks its registration idle long ago, so that any process's next clean-up removes it at
// once, and keeps it for this process's next upload.
void removeSampleUploadOrLeave(TDb &db, qint64 gen)
{
    try {
        removeSampleUpload(db, gen, !db.isPg());
        return;
    } catch (const std::exception &e) {
        ServerLog(QStringLiteral("rows of a sample upload left for a later clean-up (upload "
                                 "%1): %2")
                      .arg(QString::number(gen), QString::fromLocal8Bit(e.what())));
    }
    try {
        InTransaction(db, true, [&] {
            db.run(QStringLiteral("update sample_stagings set touched = 0 where gen = ?"), {gen});
        });
    } catch (const std::exception &) {}
    std::lock_guard<std::mutex> lock(gLeftSamplesMutex);
    gLeftSamples.append(gen);
}

void removeLeftSampleUploads(TDb &db)
{
    QList<qint64> left;
    {
        std::lock_guard<std::mutex> lock(gLeftSamplesMutex);
        left.swap(gLeftSamples);
    }
    for (qint64 gen : left)
        removeSampleUploadOrLeave(db, gen);
}

// The sample-list CSV of one solicitor, appended whole or not at all. Its rows go in under
// a registration that hides them from every reader; one short step then checks the
// solicitor again and drops the registration, and the whole list is there at once. On
// SQLite a large file is stored in steps, each its own short writing transaction, so that
// other companies' writes never wait long for the write lock; elsewhere (and for a small
// file) all of it is one transaction.
QByteArray uploadSamples(TContext &ctx, const TCall &call)
{
    const auto check = std::any_cast<std::shared_ptr<const TSampleFileCheck>>(ctx.prepared);
    TDb &db = ctx.db;
    int sid = 0;
    const qint64 pid =
        InTransaction(db, false, [&] { return uploadSolicitorProject(ctx, call, sid); });
    if (!check->hasHeading)
        throw TRefusal(QStringLiteral("The file has no heading line"));
    if (check->headingRefusal)
        throw TRefusal(*check->headingRefusal);
    refuseFirstBadLine(*check, db, pid);

    const bool steps = !db.isPg() && call.part->content.size() > kSampleStepsAbove;
    removeLeftSampleUploads(db);
    RemoveLeftOverSampleRows(db, NowSeconds() - kStagingIdleSeconds);
    db.begin(true);
    qint64 gen = 0;
    try {
        RequireSolicitorOfProject(ctx, pid, sid);
        // Ids given in the file raise the project's counter first, so that the new ones
        // lie above them.
        if (check->highest > 0)
            NoteRespondentId(db, pid, check->highest);
        const qint64 firstNew = check->needed > 0 ? NextRespondentIds(db, pid, check->needed) : 0;
        gen = db.one(QStringLiteral("insert into sample_stagings (pid, touched) values (?, ?) "
                                    "returning gen"),
                     {pid, NowSeconds()})
                  ->at(0)
                  .toLongLong();
        nextSampleStep(db, steps);
        storeSampleRows(db, call, *check, pid, sid, gen, firstNew, steps);
        nextSampleStep(db, steps);
        // The publication: the solicitor still the caller's, and the registration still
        // there (one left idle too long is removed, rows and all, by another request).
        RequireSolicitorOfProject(ctx, pid, sid);
        if (db.run(QStringLiteral("delete from sample_stagings where gen = ?"), {gen}) != 1)
            throw TRefusal(kRequestFailed);
        // The rows raised the list's change counter as they went in, while still hidden:
        // raised again now, a list built meanwhile is not answered again.
        db.run(QStringLiteral("insert into samplelist_versions (pid, version) values (?, 1) "
                              "on conflict (pid) do update set version = "
                              "samplelist_versions.version + 1"),
               {pid});
        db.commit();
    } catch (...) {
        db.rollback();
        // Steps already committed are taken back; where this fails too, the next upload or
        // start tries again.
        if (steps && gen != 0)
            removeSampleUploadOrLeave(db, gen);
        throw;
    }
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
        ctx.db.run(QStringLiteral("insert into samplelist_rows (pid, sid, rid, status, created) "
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
    if (ctx.db.one(QStringLiteral("select 1 from samplelist_rows where pid = ? and rid = ?"),
                   {pid, to}))
        throw TRefusal(QStringLiteral("Respondent ID %1 is taken").arg(to));
    ctx.db.run(QStringLiteral("update samplelist_rows set rid = ? where pid = ? and rid = ?"),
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

void RemoveLeftOverSampleRows(TDb &db, qint64 idleBefore)
{
    const QList<TRowValues> left = db.all(QStringLiteral("select gen from sample_stagings "
                                                         "where touched < ?"),
                                          {idleBefore});
    for (const TRowValues &r : left)
        removeSampleUpload(db, r.at(0).toLongLong(), !db.isPg());
}

void RegisterSampleRequests(TRequestRegistry &r)
{
    r.add(TOperation::opGetDataSet, QStringLiteral("dbfSolStatuses"),
          {TAnswerKind::akPacket, true, false, solStatuses});
    r.add(TOperation::opGetDataSet, QStringLiteral("dbfSampleList"),
          {TAnswerKind::akPacket, true, false, sampleList});
    r.add(TOperation::opSetRecord, QStringLiteral("SampleList"),
          {TAnswerKind::akQuiet, true, true, postSample});
    r.add(TOperation::opDeleteRecord, QStringLiteral("SampleList"),
          {TAnswerKind::akBoolean, true, true, deleteSample});
    r.add(TOperation::opSetDataSet, QStringLiteral("SampleList"),
          {TAnswerKind::akText, true, true, uploadSamples, checkSampleFile, true});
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
