// The questionnaire of a project: question rows, code frames and code options (download,
// upload, copy) and the per-language texts.
#include "mvtext.h"
#include "mvwiretables.h"
#include "serverapi.h"
#include "serverfieldwork.h"
#include "serverpackets.h"

#include "mvpacket.h"
#include "serverrequests.h"

#include <QElapsedTimer>

#include <mutex>
#include <optional>
#include <tuple>

namespace survey {

namespace {

// A stored column and the wire column it answers.
struct TQColumn
{
    const wire::TColumn *packet;
    const char *column; // the stored column (a fixed name, never from a request)
};

struct TQTable
{
    const char *table;             // the view readers use: the current generation's rows
    const char *rows;              // the stored rows of every generation
    const char *current;           // the projects column naming the current generation
    const wire::TColumn *required; // the integer column every uploaded row must carry
    const char *orderBy;
    QList<TQColumn> columns;

    QList<TColumn> packetColumns() const
    {
        QList<TColumn> out;
        for (const TQColumn &c : columns)
            out.append(*c.packet);
        return out;
    }
    QString columnList() const
    {
        QStringList out;
        for (const TQColumn &c : columns)
            out.append(QLatin1String(c.column));
        return out.join(QStringLiteral(", "));
    }
};

const TQTable &qdefTable()
{
    const auto &q = wire::Questions;
    static const TQTable t{"qdef",
                           "qdef_rows",
                           "qdef_gen",
                           &q.Number,
                           "ord, seq",
                           {{&q.project_id, "project_id"},
                            {&q.Number, "number"},
                            {&q.Ord, "ord"},
                            {&q.Kind, "kind"},
                            {&q.FSize, "fsize"},
                            {&q.SyncB, "syncb"},
                            {&q.SyncC, "syncc"},
                            {&q.Flags, "flags"},
                            {&q.QName, "qname"},
                            {&q.Text, "qtext"},
                            {&q.ValidB, "validb"},
                            {&q.ValidC, "validc"},
                            {&q.Options, "options"},
                            {&q.ETCS, "etcs"},
                            {&q.Validations, "validations"},
                            {&q.Parent, "parent"},
                            {&q.First_Child, "first_child"},
                            {&q.Next_Sibling, "next_sibling"},
                            {&q.Battery, "battery"},
                            {&q.CodeFrame, "codeframe"}}};
    return t;
}

const TQTable &codeFramesTable()
{
    const auto &f = wire::CodeFrames;
    static const TQTable t{"codeframes",
                           "codeframes_rows",
                           "codeframes_gen",
                           &f.QNumber,
                           "qnumber, ord, seq",
                           {{&f.Project_id, "project_id"},
                            {&f.QNumber, "qnumber"},
                            {&f.Ord, "ord"},
                            {&f.Code, "code"},
                            {&f.RText, "rtext"},
                            {&f.Parent_Code, "parent_code"},
                            {&f.Alt_code, "alt_code"}}};
    return t;
}

const TQTable &codeOptionsTable()
{
    const auto &o = wire::CodeOptions;
    static const TQTable t{"codeoptions",
                           "codeoptions_rows",
                           "codeoptions_gen",
                           &o.qno,
                           "seq",
                           {{&o.project_id, "project_id"},
                            {&o.qno, "qno"},
                            {&o.Code, "code"},
                            {&o.OptionName, "optionname"},
                            {&o.OptionValue, "optionvalue"}}};
    return t;
}

const QList<const TQTable *> &questionnaireTables()
{
    static const QList<const TQTable *> all = {&qdefTable(), &codeFramesTable(),
                                               &codeOptionsTable()};
    return all;
}

QByteArray tablePacket(TContext &ctx, const TQTable &t, qint64 pid)
{
    // Written as the rows are read: a large questionnaire is never held as values as well.
    return BuildPacketFromQuery(ctx.db, t.packetColumns(),
                                QStringLiteral("select ") + t.columnList()
                                    + QStringLiteral(" from ") + QLatin1String(t.table)
                                    + QStringLiteral(" where pid = ? order by ")
                                    + QLatin1String(t.orderBy),
                                {pid});
}

// The positions of the table's columns in an uploaded packet (-1 where it has none);
// refuses a packet without the column every row must carry before any row is read.
QList<int> packetPositions(const TQTable &t, const TPacketRowReader &reader)
{
    const QList<TFieldDef> &defs = reader.fieldDefs();
    const auto position = [&](const wire::TColumn *column) {
        for (int i = 0; i < defs.size(); ++i)
            if (mv::SameText(defs.at(i).name, column->name))
                return i;
        return -1;
    };
    if (position(t.required) < 0)
        throw TRefusal(kInvalidData);
    QList<int> out;
    for (const TQColumn &c : t.columns)
        out.append(position(c.packet));
    return out;
}

// The stored values of one packet row, or nothing when it lacks the required integer.
std::optional<QVariantList> storedValues(const TQTable &t, const QList<int> &positions,
                                         const QVariantList &row)
{
    QVariantList values;
    for (int i = 0; i < t.columns.size(); ++i) {
        const TQColumn &c = t.columns.at(i);
        const int at = positions.at(i);
        const QVariant raw = at < 0 ? QVariant() : row.value(at);
        if (c.packet->type == TFieldType::ftInteger) {
            const QVariant v = IntegerValue(raw);
            if (!v.isValid() && c.packet == t.required)
                return std::nullopt;
            values.append(v);
        } else if (!raw.isValid() || raw.isNull()) {
            values.append(QVariant());
        } else {
            values.append(ValueText(raw));
        }
    }
    return values;
}

// Checks an uploaded packet whole before any lock is taken: it loads, has the required
// column, and every row carries the required integer. Rows are read one at a time and
// dropped, so memory stays near the packet's own size.
TPrepare checkUpload(const TQTable &t)
{
    return [&t](const TCall &call) -> std::any {
        if (!call.part)
            throw TRefusal(kInvalidData);
        TPacketRowReader reader(call.part->content);
        const QList<int> positions = packetPositions(t, reader);
        QVariantList row;
        while (reader.next(row))
            if (!storedValues(t, positions, row))
                throw TRefusal(kInvalidData);
        return {};
    };
}

// A large upload is stored in steps of this many rows, each its own writing transaction, so
// that other companies' writes wait at most one step (a few milliseconds on a free core) for
// SQLite's write lock, and no PostgreSQL transaction stays open for the whole upload. Steps
// are sized by rows, not by the clock: on a machine short of CPU a step sized by time did
// ever fewer rows, and its fixed costs took over.
constexpr int kRowsPerStep = 1000;
// A step also ends, at the end of a batch, once it has taken this long: where the process is
// starved of CPU (or a PostgreSQL server is busy) a step of kRowsPerStep rows could
// otherwise keep its transaction open for a second. The clock is read once per batch.
constexpr qint64 kStepMs = 100;
// Rows removed per step when a replaced generation goes.
constexpr int kRowsRemovedPerStep = 1000;

// Packets up to this size are stored in one short transaction.
constexpr qsizetype kStepsAbove = 256 * 1024;

bool storesInSteps(qsizetype packetSize)
{
    return packetSize > kStepsAbove;
}

// Ends one step and begins the next where steps are their own transactions.
void nextStep(TDb &db, bool steps)
{
    if (!steps)
        return;
    db.commit();
    db.begin(true);
}

// The registration of one generation of one table that is being written or removed. Its
// touched time is also the lease of whoever works on it: a holder renews or drops it only
// while it still holds the time the holder last wrote, and a clean-up takes over a
// registration left idle by writing a time of its own. Several server processes may share a
// database: when one process's clean-up takes over the generation of an upload that is
// still running in another (stalled longer than the idle time), that upload notices at its
// next step and gives up instead of making rows current that are being removed.
struct TStaging
{
    qint64 pid = 0;
    const TQTable *t = nullptr;
    qint64 gen = 0;
    qint64 touched = 0;
    // A generation written and removed within one transaction is never registered: nobody
    // else sees it before the commit, and a failure takes it back whole. On PostgreSQL
    // every statement is a round trip that keeps the project's rows locked.
    bool registered = true;
};

// Renews the lease; false when another process has taken the registration over (or it is
// gone).
bool renew(TDb &db, TStaging &s)
{
    if (!s.registered)
        return true;
    const qint64 now = NowSeconds();
    if (db.run(QStringLiteral("update questionnaire_stagings set touched = ? where pid = ? and "
                              "tbl = ? and gen = ? and touched = ?"),
               {now, s.pid, QLatin1String(s.t->table), s.gen, s.touched})
        != 1)
        return false;
    s.touched = now;
    return true;
}

// Drops the registration while it is still held; false when it is not.
bool drop(TDb &db, const TStaging &s)
{
    if (!s.registered)
        return true;
    return db.run(QStringLiteral("delete from questionnaire_stagings where pid = ? and tbl = ? "
                                 "and gen = ? and touched = ?"),
                  {s.pid, QLatin1String(s.t->table), s.gen, s.touched})
           == 1;
}

// Removes one held generation's rows of a table that is no longer current, in short steps
// (or within the caller's transaction), and then its registration. The current generation
// is never touched, whatever the registration says. Stops where the lease is lost: the
// rows are then another process's to remove.
void removeGeneration(TDb &db, TStaging &s, bool steps)
{
    const TQTable &t = *s.t;
    const QString notCurrent = QStringLiteral(" and gen <> (select ") + QLatin1String(t.current)
                               + QStringLiteral(" from projects where pid = ?)");
    if (!steps) {
        db.run(QStringLiteral("delete from ") + QLatin1String(t.rows)
                   + QStringLiteral(" where pid = ? and gen = ?") + notCurrent,
               {s.pid, s.gen, s.pid});
        drop(db, s);
        return;
    }
    const QString step = QStringLiteral("delete from ") + QLatin1String(t.rows)
                         + QStringLiteral(" where pid = ? and gen = ? and seq in (select seq "
                                          "from ")
                         + QLatin1String(t.rows)
                         + QStringLiteral(" where pid = ? and gen = ? order by seq limit ?)")
                         + notCurrent;
    for (;;) {
        const std::optional<qint64> n = InTransaction(db, true, [&]() -> std::optional<qint64> {
            if (!renew(db, s))
                return std::nullopt;
            return db.run(step, {s.pid, s.gen, s.pid, s.gen, kRowsRemovedPerStep, s.pid});
        });
        if (!n)
            return;
        if (*n < kRowsRemovedPerStep)
            break;
    }
    InTransaction(db, true, [&] { drop(db, s); });
}

// Inserts the packet's rows (already checked) under a held generation, in steps of
// kRowsPerStep, reading the packet row by row into the statement.
void insertGeneration(TDb &db, TStaging &s, const QByteArray &packet, bool steps)
{
    const TQTable &t = *s.t;
    TPacketRowReader reader(packet);
    const QList<int> positions = packetPositions(t, reader);
    // Rows go in batches through one statement, prepared once for the whole upload: a
    // statement per row would cost round trips per row, which on PostgreSQL makes a large
    // upload outlast the designer's wait. The last, shorter batch has a statement of its own.
    constexpr int kRowsPerStatement = 50;
    static_assert(kRowsPerStep % kRowsPerStatement == 0);
    const QString rowMarks =
        QStringLiteral("(") + Placeholders(int(t.columns.size()) + 3) + QLatin1Char(')');
    const auto statement = [&](int rows) {
        QStringList marks;
        for (int i = 0; i < rows; ++i)
            marks.append(rowMarks);
        return QStringLiteral("insert into ") + QLatin1String(t.rows)
               + QStringLiteral(" (pid, gen, seq, ") + t.columnList() + QStringLiteral(") values ")
               + marks.join(u',');
    };
    // Prepared at the first full batch: most saves are smaller, and preparing the full
    // statement (over a thousand values) cost PostgreSQL two round trips and a long parse
    // inside the write for nothing.
    std::optional<TDb::TStatement> full;
    QVariantList row, binds;
    qint64 seq = 0;
    int inStep = 0;
    QElapsedTimer step;
    step.start();
    for (;;) {
        binds.clear();
        int pending = 0;
        while (pending < kRowsPerStatement && reader.next(row)) {
            const auto stored = storedValues(t, positions, row);
            if (!stored)
                throw TRefusal(kInvalidData);
            binds << s.pid << s.gen << ++seq;
            binds << *stored;
            ++pending;
        }
        if (pending == kRowsPerStatement) {
            if (!full)
                full.emplace(db.statement(statement(kRowsPerStatement)));
            full->exec(binds);
        } else if (pending > 0)
            db.run(statement(pending), binds);
        inStep += pending;
        const bool more = pending == kRowsPerStatement;
        if (!more || inStep >= kRowsPerStep || step.elapsed() >= kStepMs) {
            // A step is written only under a lease still held; a lost one ends the upload.
            if (!renew(db, s))
                throw TRefusal(kRequestFailed);
            inStep = 0;
            if (!more)
                break;
            nextStep(db, steps);
            step.restart();
        }
    }
}

// Generations whose removal failed in this process: its next upload tries again while it
// still holds them (another process may not have tried yet).
std::mutex gLeftMutex;
QList<TStaging> gLeft;

// Removes a held generation that is not current; on failure logs it, marks its
// registration as idle long ago (so that any process's next clean-up takes it over at once)
// and keeps it for this process's next upload.
void removeOrLeave(TDb &db, TStaging s)
{
    try {
        removeGeneration(db, s, true);
        return;
    } catch (const std::exception &e) {
        ServerLog(QStringLiteral("rows of an upload left for a later clean-up (project %1, %2): "
                                 "%3")
                      .arg(QString::number(s.pid), QLatin1String(s.t->table),
                           QString::fromLocal8Bit(e.what())));
    }
    try {
        InTransaction(db, true, [&] {
            if (db.run(QStringLiteral("update questionnaire_stagings set touched = 0 where "
                                      "pid = ? and tbl = ? and gen = ? and touched = ?"),
                       {s.pid, QLatin1String(s.t->table), s.gen, s.touched})
                == 1)
                s.touched = 0;
        });
    } catch (const std::exception &) {}
    std::lock_guard<std::mutex> lock(gLeftMutex);
    gLeft.append(s);
}

// Retries the removals this process left.
void removeLeft(TDb &db)
{
    QList<TStaging> left;
    {
        std::lock_guard<std::mutex> lock(gLeftMutex);
        left.swap(gLeft);
    }
    for (const TStaging &s : left)
        removeOrLeave(db, s);
}

// Replaces the project's rows of one table with the rows of an uploaded packet (already
// checked). The rows go in under a new generation that readers do not see; one short step
// then checks the edit flag again and makes it current, and the replaced generation is
// removed afterwards. A failed upload leaves the current rows as they were; a generation a
// stopped process left behind is removed by RemoveLeftOverQuestionnaireRows.
void replaceRows(TContext &ctx, const TQTable &t, const QString &pidText, const QByteArray &packet)
{
    TDb &db = ctx.db;
    const QString table = QLatin1String(t.table);
    const bool steps = storesInSteps(packet.size());
    removeLeft(db);
    RemoveLeftOverQuestionnaireRows(db, NowSeconds() - kStagingIdleSeconds);
    db.begin(true);
    TStaging s{0, &t, 0, NowSeconds(), steps};
    try {
        // The project's row stays locked from here to the commit (the flag is read for
        // update), so the current generation read with the new one cannot change meanwhile;
        // an upload stored in steps commits before its switch and reads it again there.
        s.pid = ctx.requireFlag(pidText);
        const TRowValues generations =
            *db.one(QStringLiteral("update projects set next_gen = next_gen + 1 where pid = ? "
                                   "returning next_gen, ")
                        + QLatin1String(t.current),
                    {s.pid});
        s.gen = generations.at(0).toLongLong();
        qint64 old = generations.at(1).toLongLong();
        if (steps)
            db.run(QStringLiteral("insert into questionnaire_stagings (pid, tbl, gen, touched) "
                                  "values (?, ?, ?, ?)"),
                   {s.pid, table, s.gen, s.touched});
        nextStep(db, steps);
        insertGeneration(db, s, packet, steps);
        nextStep(db, steps);
        if (steps) {
            // The switch: still this session's flag, and the generation still held (a
            // registration left idle too long is taken over, rows and all, by a clean-up).
            ctx.requireFlag(pidText);
            if (!drop(db, s))
                throw TRefusal(kRequestFailed);
            old = db.one(QStringLiteral("select ") + QLatin1String(t.current)
                             + QStringLiteral(" from projects where pid = ?"),
                         {s.pid})
                      ->at(0)
                      .toLongLong();
        }
        db.run(QStringLiteral("update projects set ") + QLatin1String(t.current)
                   + QStringLiteral(" = ? where pid = ?"),
               {s.gen, s.pid});
        // The replaced rows are registered as idle long ago: if this process stops before
        // they are gone, the next clean-up removes them at once.
        if (steps)
            db.run(QStringLiteral("insert into questionnaire_stagings (pid, tbl, gen, touched) "
                                  "values (?, ?, ?, 0)"),
                   {s.pid, table, old});
        TStaging replaced{s.pid, &t, old, 0, steps};
        if (!steps)
            removeGeneration(db, replaced, false);
        db.commit();
        s = replaced;
    } catch (...) {
        db.rollback();
        // Steps already committed are taken back; where this fails too (a full disk fails
        // deletes as well), the next upload or start tries again.
        if (steps && s.gen != 0)
            removeOrLeave(db, s);
        throw;
    }
    if (!steps)
        return;
    // The upload is stored; the replaced rows go in short steps. Should that fail, they are
    // invisible and registered, and a later clean-up removes them.
    removeOrLeave(db, s);
}

} // namespace

void RemoveLeftOverQuestionnaireRows(TDb &db, qint64 idleBefore)
{
    const QList<TRowValues> left = db.all(QStringLiteral("select pid, tbl, gen, touched from "
                                                         "questionnaire_stagings where "
                                                         "touched < ?"),
                                          {idleBefore});
    for (const TRowValues &r : left)
        for (const TQTable *t : questionnaireTables())
            if (r.at(1).toString() == QLatin1String(t->table)) {
                TStaging s{r.at(0).toLongLong(), t, r.at(2).toLongLong(), r.at(3).toLongLong()};
                // Taken over only if still as idle as it was read: an upload that touched
                // it meanwhile, or another clean-up that took it first, keeps it. Left-overs
                // may be as large as any upload: removed in steps.
                if (InTransaction(db, true, [&] { return renew(db, s); }))
                    removeGeneration(db, s, true);
            }
}

namespace {

QByteArray qdef(TContext &ctx, const TCall &call)
{
    const auto flag = mv::TryStrToBool(mv::Trim(call.params.value(1)));
    // Only taking the flag writes; the rows, however many, are read afterwards outside the
    // write lock (an upload's rows become current in one step, so they are whole).
    const qint64 pid = InTransaction(ctx.db, flag && *flag, [&] {
        const qint64 pid = ctx.requireProject(call.params.value(0));
        if (flag && *flag) {
            // Taking the edit flag is one conditional update, so two sessions cannot both
            // win.
            const qint64 n = ctx.db.run(QStringLiteral("update projects set project_open = 1, "
                                                       "open_session = ? where pid = ? and "
                                                       "(project_open = 0 or open_session = "
                                                       "?)"),
                                        {ctx.session->tokenHash, pid, ctx.session->tokenHash});
            if (n != 1)
                throw TRefusal(kBeingEdited);
        }
        return pid;
    });
    return InTransaction(ctx.db, false, [&] { return tablePacket(ctx, qdefTable(), pid); });
}

QByteArray codeFrames(TContext &ctx, const TCall &call)
{
    return tablePacket(ctx, codeFramesTable(), ctx.requireProject(call.params.value(0)));
}

QByteArray codeOptions(TContext &ctx, const TCall &call)
{
    return tablePacket(ctx, codeOptionsTable(), ctx.requireProject(call.params.value(0)));
}

THandler uploadInto(const TQTable &t)
{
    return [&t](TContext &ctx, const TCall &call) -> QByteArray {
        replaceRows(ctx, t, FindValue(call.query, QStringLiteral("pid")).value_or(QString()),
                    call.part->content);
        return "TRUE";
    };
}

QByteArray copyQuestionnaire(TContext &ctx, const TCall &call)
{
    const qint64 from = ctx.requireProject(call.params.value(0));
    if (mv::Trim(call.params.value(1)).isEmpty())
        return "False";
    const qint64 to = ctx.requireFlag(call.params.value(1));
    if (from == to)
        return "True";
    const QString fromText = QString::number(from);
    const QString toText = QString::number(to);
    // The copy replaces the target's current rows in place (one transaction); an upload
    // being stored into the target meanwhile keeps its own generation.
    for (const TQTable *t : questionnaireTables()) {
        const QString rows = QLatin1String(t->rows);
        const QString current = QStringLiteral("(select ") + QLatin1String(t->current)
                                + QStringLiteral(" from projects where pid = ?)");
        ctx.db.run(QStringLiteral("delete from ") + rows
                       + QStringLiteral(" where pid = ? and gen = ") + current,
                   {to, to});
        // Rows that named the source project name the copy; other ids (100000000) stay.
        QString select = t->columnList();
        select.replace(QStringLiteral("project_id,"),
                       QStringLiteral("case when project_id = ? then ? else project_id end,"));
        ctx.db.run(QStringLiteral("insert into ") + rows + QStringLiteral(" (pid, gen, seq, ")
                       + t->columnList() + QStringLiteral(") select cast(? as bigint), ") + current
                       + QStringLiteral(", seq, ") + select + QStringLiteral(" from ")
                       + QLatin1String(t->table) + QStringLiteral(" where pid = ?"),
                   {to, to, fromText, toText, from});
    }
    // The translations go with the questions.
    ctx.db.run(QStringLiteral("delete from texts where pid = ?"), {to});
    ctx.db.run(QStringLiteral("insert into texts (pid, qnumber, lang, qtext, options, codeframe, "
                              "validc, battery, validb, etcs) select cast(? as bigint), qnumber, "
                              "lang, qtext, options, codeframe, validc, battery, validb, etcs "
                              "from texts where pid = ?"),
               {to, from});
    return "True";
}

QByteArray texts(TContext &ctx, const TCall &call)
{
    const qint64 pid = ctx.requireProject(call.params.value(0));
    QList<TRowValues> rows = ctx.db.all(
        QStringLiteral("select qnumber, lang, qtext, options, codeframe, validc, battery, "
                       "validb, etcs from texts where pid = ? order by lang, qnumber"),
        {pid});
    for (TRowValues &r : rows)
        r.prepend(QString::number(pid));
    return BuildPacket(wire::Texts.columns(), rows);
}

QByteArray postTexts(TContext &ctx, const TCall &call)
{
    const auto &w = wire::Texts;
    const auto item = [&](const wire::TColumn &c) {
        return FindValue(call.items, c.name).value_or(QString());
    };
    const qint64 pid = ctx.requireProject(item(w.Project_id));
    const auto qnumber = ParseInt(item(w.QNumber));
    const QString lang = mv::UpperCase(mv::Trim(item(w.Lang)));
    if (!qnumber || lang.isEmpty() || lang.size() > w.Lang.size)
        return {};
    QVariantList values{pid, *qnumber, lang};
    // The texts in the order of the statement's columns.
    for (const wire::TColumn *c :
         {&w.QText, &w.Options, &w.CodeFrame, &w.ValidC, &w.Battery, &w.ValidB, &w.ETCS}) {
        const auto v = FindValue(call.items, c->name);
        values.append(v && !v->isEmpty() ? QVariant(*v) : QVariant());
    }
    ctx.db.run(QStringLiteral("insert into texts (pid, qnumber, lang, qtext, options, codeframe, "
                              "validc, battery, validb, etcs) values (?, ?, ?, ?, ?, ?, ?, ?, "
                              "?, ?) on conflict (pid, qnumber, lang) do update set "
                              "qtext = excluded.qtext, options = excluded.options, "
                              "codeframe = excluded.codeframe, validc = excluded.validc, "
                              "battery = excluded.battery, validb = excluded.validb, "
                              "etcs = excluded.etcs"),
               values);
    // With no Returning column the table's name tells the designer the row was stored.
    return wire::TextsPost.table.toLatin1();
}

} // namespace

void RegisterQuestionnaireRequests(TRequestRegistry &registry)
{
    registry.add(TOperation::opGetDataSet, QStringLiteral("dbfQDef"),
                 {TAnswerKind::akPacket, true, true, qdef, {}, true});
    registry.add(TOperation::opGetDataSet, QStringLiteral("dbfCodeFrames"),
                 {TAnswerKind::akPacket, true, false, codeFrames});
    registry.add(TOperation::opGetDataSet, QStringLiteral("dbfCodeOptions"),
                 {TAnswerKind::akPacket, true, false, codeOptions});
    registry.add(TOperation::opGetDataSet, QStringLiteral("dbfTexts"),
                 {TAnswerKind::akPacket, true, false, texts});
    for (const TQTable *t : questionnaireTables())
        registry.add(TOperation::opSetDataSet,
                     t == &qdefTable()         ? wire::Questions.upload
                     : t == &codeFramesTable() ? wire::CodeFrames.upload
                                               : wire::CodeOptions.upload,
                     {TAnswerKind::akText, true, true, uploadInto(*t), checkUpload(*t), true});
    registry.add(TOperation::opGetFunction, QStringLiteral("dbfCopyQnnr"),
                 {TAnswerKind::akBoolean, true, true, copyQuestionnaire});
    registry.add(TOperation::opSetRecord, wire::TextsPost.table,
                 {TAnswerKind::akQuiet, true, true, postTexts});
}

} // namespace survey
