// The questionnaire of a project: question rows, code frames and code options (download,
// upload, copy) and the per-language texts.
#include "mvtext.h"
#include "serverapi.h"
#include "serverfieldwork.h"
#include "serverpackets.h"

#include "mvpacket.h"

#include <mutex>
#include <optional>
#include <tuple>

namespace survey {

namespace {

struct TQColumn
{
    const char *packet;   // the designer's column name
    const char *column;   // the stored column (a fixed name, never from a request)
    TFieldType type;
    int size;
};

struct TQTable
{
    const char *table;      // the view readers use: the current generation's rows
    const char *rows;       // the stored rows of every generation
    const char *current;    // the projects column naming the current generation
    const char *required;   // the integer column every uploaded row must carry
    const char *orderBy;
    QList<TQColumn> columns;

    QList<TColumn> packetColumns() const
    {
        QList<TColumn> out;
        for (const TQColumn &c : columns)
            out.append({QLatin1String(c.packet), c.type, c.size});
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

constexpr TFieldType kInt = TFieldType::ftInteger;
constexpr TFieldType kStr = TFieldType::ftString;
constexpr TFieldType kMemo = TFieldType::ftMemo;

const TQTable &qdefTable()
{
    static const TQTable t{"qdef", "qdef_rows", "qdef_gen", "Number", "ord, seq",
                           {{"project_id", "project_id", kStr, 20},
                            {"Number", "number", kInt, 0},
                            {"Ord", "ord", kInt, 0},
                            {"Kind", "kind", kInt, 0},
                            {"FSize", "fsize", kInt, 0},
                            {"SyncB", "syncb", kInt, 0},
                            {"SyncC", "syncc", kInt, 0},
                            {"Flags", "flags", kInt, 0},
                            {"QName", "qname", kStr, 20},
                            {"Text", "qtext", kMemo, 0},
                            {"ValidB", "validb", kMemo, 0},
                            {"ValidC", "validc", kMemo, 0},
                            {"Options", "options", kMemo, 0},
                            {"ETCS", "etcs", kMemo, 0},
                            {"Validations", "validations", kMemo, 0},
                            {"Parent", "parent", kInt, 0},
                            {"First_Child", "first_child", kInt, 0},
                            {"Next_Sibling", "next_sibling", kInt, 0},
                            {"Battery", "battery", kMemo, 0},
                            {"CodeFrame", "codeframe", kMemo, 0}}};
    return t;
}

const TQTable &codeFramesTable()
{
    static const TQTable t{"codeframes", "codeframes_rows", "codeframes_gen", "QNumber",
                           "qnumber, ord, seq",
                           {{"Project_id", "project_id", kStr, 20},
                            {"QNumber", "qnumber", kInt, 0},
                            {"Ord", "ord", kInt, 0},
                            {"Code", "code", kStr, 20},
                            {"RText", "rtext", kStr, 255},
                            {"Parent_Code", "parent_code", kInt, 0},
                            {"Alt_code", "alt_code", kInt, 0}}};
    return t;
}

const TQTable &codeOptionsTable()
{
    static const TQTable t{"codeoptions", "codeoptions_rows", "codeoptions_gen", "qno",
                           "seq",
                           {{"project_id", "project_id", kStr, 20},
                            {"qno", "qno", kInt, 0},
                            {"Code", "code", kInt, 0},
                            {"OptionName", "optionname", kStr, 40},
                            {"OptionValue", "optionvalue", kStr, 255}}};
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
    const auto position = [&](const char *name) {
        for (int i = 0; i < defs.size(); ++i)
            if (mv::SameText(defs.at(i).name, QLatin1String(name)))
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
        if (c.type == kInt) {
            const QVariant v = IntegerValue(raw);
            if (!v.isValid() && QLatin1String(c.packet) == QLatin1String(t.required))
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

// A large upload is stored in steps of this many rows, each its own writing transaction on
// SQLite, so that other companies' writes wait at most one step (a few milliseconds on a
// free core) for its write lock. Steps are sized by rows, not by the clock: on a machine
// short of CPU a step sized by time did ever fewer rows, and its fixed costs took over.
constexpr int kRowsPerStep = 1000;
// Rows removed per step when a replaced generation goes.
constexpr int kRowsRemovedPerStep = 1000;

// Packets up to this size are stored in one short transaction.
constexpr qsizetype kStepsAbove = 256 * 1024;

// SQLite keeps one writer at a time: a large upload commits between its steps. PostgreSQL
// lets writers of different projects run side by side, so there the whole upload stays one
// transaction (and nothing is ever left half-stored), as does a small upload anywhere.
bool storesInSteps(const TDb &db, qsizetype packetSize)
{
    return !db.isPg() && packetSize > kStepsAbove;
}

// Ends one step and begins the next where steps are their own transactions.
void nextStep(TDb &db, bool steps)
{
    if (!steps)
        return;
    db.commit();
    db.begin(true);
}

// Removes one generation's rows of a table that is no longer current, in short steps, and
// then its registration. The current generation is never touched, whatever the
// registration says.
void removeGeneration(TDb &db, const TQTable &t, qint64 pid, qint64 gen, bool steps)
{
    const QString notCurrent = QStringLiteral(" and gen <> (select ") + QLatin1String(t.current)
                               + QStringLiteral(" from projects where pid = ?)");
    if (!steps) {
        db.run(QStringLiteral("delete from ") + QLatin1String(t.rows)
                   + QStringLiteral(" where pid = ? and gen = ?") + notCurrent,
               {pid, gen, pid});
    } else {
        const QString step = QStringLiteral("delete from ") + QLatin1String(t.rows)
                             + QStringLiteral(" where pid = ? and gen = ? and seq in (select seq "
                                              "from ")
                             + QLatin1String(t.rows)
                             + QStringLiteral(" where pid = ? and gen = ? order by seq limit ?)")
                             + notCurrent;
        for (;;) {
            const qint64 n = InTransaction(db, true, [&] {
                return db.run(step, {pid, gen, pid, gen, kRowsRemovedPerStep, pid});
            });
            if (n < kRowsRemovedPerStep)
                break;
        }
    }
    const auto drop = [&] {
        db.run(QStringLiteral("delete from questionnaire_stagings where pid = ? and tbl = ? and "
                              "gen = ?"),
               {pid, QLatin1String(t.table), gen});
    };
    if (steps)
        InTransaction(db, true, drop);
    else
        drop();
}

// Inserts the packet's rows (already checked) under a generation, in steps of kRowsPerStep,
// reading the packet row by row into the statement.
void insertGeneration(TDb &db, const TQTable &t, qint64 pid, qint64 gen,
                      const QByteArray &packet, bool steps)
{
    TPacketRowReader reader(packet);
    const QList<int> positions = packetPositions(t, reader);
    // Rows go in batches through one statement, prepared once for the whole upload: a
    // statement per row would cost round trips per row, which on PostgreSQL makes a large
    // upload outlast the designer's wait. The last, shorter batch has a statement of its own.
    constexpr int kRowsPerStatement = 50;
    static_assert(kRowsPerStep % kRowsPerStatement == 0);
    const QString rowMarks = QStringLiteral("(") + Placeholders(int(t.columns.size()) + 3)
                             + QLatin1Char(')');
    const auto statement = [&](int rows) {
        QStringList marks;
        for (int i = 0; i < rows; ++i)
            marks.append(rowMarks);
        return QStringLiteral("insert into ") + QLatin1String(t.rows)
               + QStringLiteral(" (pid, gen, seq, ") + t.columnList()
               + QStringLiteral(") values ") + marks.join(u',');
    };
    TDb::TStatement full = db.statement(statement(kRowsPerStatement));
    TDb::TStatement touch = db.statement(QStringLiteral("update questionnaire_stagings set "
                                                        "touched = ? where pid = ? and "
                                                        "tbl = ? and gen = ?"));
    QVariantList row, binds;
    qint64 seq = 0;
    int inStep = 0;
    for (;;) {
        binds.clear();
        int pending = 0;
        while (pending < kRowsPerStatement && reader.next(row)) {
            const auto stored = storedValues(t, positions, row);
            if (!stored)
                throw TRefusal(kInvalidData);
            binds << pid << gen << ++seq;
            binds << *stored;
            ++pending;
        }
        if (pending == kRowsPerStatement)
            full.exec(binds);
        else if (pending > 0)
            db.run(statement(pending), binds);
        inStep += pending;
        const bool more = pending == kRowsPerStatement;
        if (!more || inStep >= kRowsPerStep) {
            touch.exec({NowSeconds(), pid, QLatin1String(t.table), gen});
            inStep = 0;
            if (!more)
                break;
            nextStep(db, steps);
        }
    }
}

// Generations whose removal failed in this process: the next upload removes them whatever
// their registration says (another process may not have tried yet).
std::mutex gLeftMutex;
QList<std::tuple<qint64, const TQTable *, qint64>> gLeft;

// Removes a generation that is not current; on failure logs it, marks its registration as
// idle long ago (so that any process's next clean-up removes it at once) and keeps it for
// this process's next upload.
void removeOrLeave(TDb &db, const TQTable &t, qint64 pid, qint64 gen)
{
    try {
        removeGeneration(db, t, pid, gen, true);
        return;
    } catch (const std::exception &e) {
        ServerLog(QStringLiteral("rows of an upload left for a later clean-up (project %1, %2): "
                                 "%3")
                      .arg(QString::number(pid), QLatin1String(t.table),
                           QString::fromLocal8Bit(e.what())));
    }
    try {
        InTransaction(db, true, [&] {
            db.run(QStringLiteral("update questionnaire_stagings set touched = 0 where pid = ? "
                                  "and tbl = ? and gen = ?"),
                   {pid, QLatin1String(t.table), gen});
        });
    } catch (const std::exception &) {
    }
    std::lock_guard<std::mutex> lock(gLeftMutex);
    gLeft.append({pid, &t, gen});
}

// Retries the removals this process left.
void removeLeft(TDb &db)
{
    QList<std::tuple<qint64, const TQTable *, qint64>> left;
    {
        std::lock_guard<std::mutex> lock(gLeftMutex);
        left.swap(gLeft);
    }
    for (const auto &[pid, t, gen] : left)
        removeOrLeave(db, *t, pid, gen);
}

// Replaces the project's rows of one table with the rows of an uploaded packet (already
// checked). The rows go in under a new generation that readers do not see; one short step
// then checks the edit flag again and makes it current, and the replaced generation is
// removed afterwards. A failed upload leaves the current rows as they were; a generation a
// stopped process left behind is removed by RemoveLeftOverQuestionnaireRows.
void replaceRows(TContext &ctx, const TQTable &t, const QString &pidText,
                 const QByteArray &packet)
{
    TDb &db = ctx.db;
    const QString table = QLatin1String(t.table);
    const bool steps = storesInSteps(db, packet.size());
    if (steps)
        removeLeft(db);
    RemoveLeftOverQuestionnaireRows(db, NowSeconds() - kStagingIdleSeconds);
    db.begin(true);
    qint64 pid = 0, gen = 0;
    try {
        pid = ctx.requireFlag(pidText);
        gen = db.one(QStringLiteral("update projects set next_gen = next_gen + 1 where pid = ? "
                                    "returning next_gen"),
                     {pid})
                  ->at(0)
                  .toLongLong();
        db.run(QStringLiteral("insert into questionnaire_stagings (pid, tbl, gen, touched) "
                              "values (?, ?, ?, ?)"),
               {pid, table, gen, NowSeconds()});
        nextStep(db, steps);
        insertGeneration(db, t, pid, gen, packet, steps);
        nextStep(db, steps);
        // The switch: still this session's flag, and the generation still registered (a
        // registration left idle too long is removed, rows and all, by another request).
        ctx.requireFlag(pidText);
        if (db.run(QStringLiteral("delete from questionnaire_stagings where pid = ? and "
                                  "tbl = ? and gen = ?"),
                   {pid, table, gen})
            != 1)
            throw TRefusal(kRequestFailed);
        const qint64 old = db.one(QStringLiteral("select ") + QLatin1String(t.current)
                                      + QStringLiteral(" from projects where pid = ?"),
                                  {pid})
                               ->at(0)
                               .toLongLong();
        db.run(QStringLiteral("update projects set ") + QLatin1String(t.current)
                   + QStringLiteral(" = ? where pid = ?"),
               {gen, pid});
        // The replaced rows are registered as idle long ago: if this process stops before
        // they are gone, the next clean-up removes them at once.
        db.run(QStringLiteral("insert into questionnaire_stagings (pid, tbl, gen, touched) "
                              "values (?, ?, ?, 0)"),
               {pid, table, old});
        if (!steps)
            removeGeneration(db, t, pid, old, false);
        db.commit();
        gen = old;
    } catch (...) {
        db.rollback();
        // Steps already committed are taken back; where this fails too (a full disk fails
        // deletes as well), the next upload or start tries again.
        if (steps && gen != 0)
            removeOrLeave(db, t, pid, gen);
        throw;
    }
    if (!steps)
        return;
    // The upload is stored; the replaced rows go in short steps. Should that fail, they are
    // invisible and registered, and a later clean-up removes them.
    removeOrLeave(db, t, pid, gen);
}

} // namespace

void RemoveLeftOverQuestionnaireRows(TDb &db, qint64 idleBefore)
{
    const QList<TRowValues> left = db.all(QStringLiteral("select pid, tbl, gen from "
                                                         "questionnaire_stagings where "
                                                         "touched < ?"),
                                          {idleBefore});
    for (const TRowValues &r : left)
        for (const TQTable *t : questionnaireTables())
            if (r.at(1).toString() == QLatin1String(t->table)) {
                const qint64 pid = r.at(0).toLongLong();
                const qint64 gen = r.at(2).toLongLong();
                // Left-overs may be as large as any upload: in steps where steps are
                // their own transactions.
                if (!db.isPg()) {
                    removeGeneration(db, *t, pid, gen, true);
                } else {
                    InTransaction(db, true, [&] { removeGeneration(db, *t, pid, gen, false); });
                }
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
                       + t->columnList() + QStringLiteral(") select cast(? as bigint), ")
                       + current + QStringLiteral(", seq, ") + select + QStringLiteral(" from ")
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
    // The first three columns in this order: the designer inserts rows by position.
    static const QList<TColumn> columns = {
        StrCol(QStringLiteral("Project_id"), 20), IntCol(QStringLiteral("QNumber")),
        StrCol(QStringLiteral("Lang"), 20),       MemoCol(QStringLiteral("QText")),
        MemoCol(QStringLiteral("Options")),       MemoCol(QStringLiteral("CodeFrame")),
        MemoCol(QStringLiteral("ValidC")),        MemoCol(QStringLiteral("Battery")),
        MemoCol(QStringLiteral("ValidB")),        MemoCol(QStringLiteral("ETCS")),
    };
    QList<TRowValues> rows = ctx.db.all(
        QStringLiteral("select qnumber, lang, qtext, options, codeframe, validc, battery, "
                       "validb, etcs from texts where pid = ? order by lang, qnumber"),
        {pid});
    for (TRowValues &r : rows)
        r.prepend(QString::number(pid));
    return BuildPacket(columns, rows);
}

QByteArray postTexts(TContext &ctx, const TCall &call)
{
    const qint64 pid = ctx.requireProject(FindValue(call.items, QStringLiteral("Project_id"))
                                              .value_or(QString()));
    const auto qnumber = ParseInt(FindValue(call.items, QStringLiteral("QNumber"))
                                      .value_or(QString()));
    const QString lang = mv::UpperCase(mv::Trim(FindValue(call.items, QStringLiteral("Lang"))
                                                    .value_or(QString())));
    if (!qnumber || lang.isEmpty() || lang.size() > 20)
        return {};
    static const char *const textColumns[] = {"QText",  "Options", "CodeFrame", "ValidC",
                                              "Battery", "ValidB", "ETCS"};
    QVariantList values{pid, *qnumber, lang};
    for (const char *c : textColumns) {
        const auto v = FindValue(call.items, QLatin1String(c));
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
    return "TEXTS";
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
                     t == &qdefTable()         ? QStringLiteral("qdef")
                     : t == &codeFramesTable() ? QStringLiteral("CodeFrames")
                                               : QStringLiteral("CodeOptions"),
                     {TAnswerKind::akText, true, true, uploadInto(*t), checkUpload(*t), true});
    registry.add(TOperation::opGetFunction, QStringLiteral("dbfCopyQnnr"),
                 {TAnswerKind::akBoolean, true, true, copyQuestionnaire});
    registry.add(TOperation::opSetRecord, QStringLiteral("TEXTS"),
                 {TAnswerKind::akQuiet, true, true, postTexts});
}

} // namespace survey
