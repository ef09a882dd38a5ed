/*
 * Seeds the demo company, its user and its projects from JSON files in the configured demo
 * directory. SeedDemo reads projects.json first, then does everything else in one writing
 * transaction: it creates the DEMO company and user when missing, creates each listed project not
 * yet present, and turns each project's questionnaire file into rows with DemoQuestionnaireRows.
 * It then bulk-inserts those rows with insertRows and seeds the fieldwork demo last.
 * DemoQuestionnaireRows fills a TBuilder, which walks the question tree depth first and links each
 * row to its parent, first child and next sibling. TSeedingPageCache enlarges SQLite's page cache
 * for the whole transaction and restores it afterwards.
 */
#include "serverdemo.h"

#include "mvquestionkinds.h"
#include "mvtext.h"
#include "serverauth.h"
#include "serverfieldworkdemo.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <optional>

namespace survey {

namespace {

const QString kDemoCompany = QStringLiteral("DEMO");
const QString kDemoEmail = QStringLiteral("demo@example.invalid");

// A JSON array of strings becomes one text with CRLF between its lines, so ["a","b"] gives
// "a\r\nb"; any other value is taken as a single string.
QString lines(const QJsonValue &v)
{
    if (v.isArray()) {
        QStringList out;
        for (const QJsonValue &l : v.toArray())
            out.append(l.toString());
        return out.join(QStringLiteral("\r\n"));
    }
    return v.toString();
}

// Empty text is stored as SQL null rather than as an empty string.
QVariant textOrNull(const QString &s)
{
    return s.isEmpty() ? QVariant() : QVariant(s);
}

// The designer writes every text column of a question row, empty or not; only the frame
// columns stay null when the question has no frame of its own. Seeding the same way makes
// the first save of the demo questionnaire give back the rows it read.
QVariant text(const QString &s)
{
    // A null QString is also turned into a non-null empty string here, so the column gets '' and
    // never null.
    return s.isEmpty() ? QVariant(QStringLiteral("")) : QVariant(s);
}

// Collects the rows of one project's questionnaire. ord numbers the question rows in the order
// they are added, across all levels, so a block gets its ord before its children. A non-empty
// error means the rows are incomplete.
struct TBuilder
{
    qint64 pid;
    QString pidText;
    TDemoRows rows;
    int ord = 0;
    QString error;

    // Each code line reads "code=text" and is split at its first '=': "3=Yes" gives code "3" and
    // text "Yes". A line without '=' is all code with empty text. Lines are numbered from 1 within
    // each call, and the two trailing zeros fill parent_code and alt_code.
    void addFrameRows(int cfid, const QJsonArray &codes)
    {
        int i = 0;
        for (const QJsonValue &c : codes) {
            const QString line = c.toString();
            const qsizetype eq = line.indexOf(QLatin1Char('='));
            // Frame ids of 100000000 or more are stored under the project text "100000000" instead
            // of this project's pid.
            const QString projectText = cfid >= 100000000 ? QStringLiteral("100000000") : pidText;
            rows.codeFrames.append({projectText, cfid, ++i, eq < 0 ? line : line.left(eq),
                                    eq < 0 ? QString() : line.mid(eq + 1), 0, 0});
        }
    }

    // Adds the items of one level; returns their numbers in order.
    QList<int> addLevel(const QJsonArray &items, int parent)
    {
        QList<int> numbers;
        QList<int> levelRows; // the row of each item of this level
        for (const QJsonValue &v : items) {
            const QJsonObject q = v.toObject();
            const int number = q.value(QLatin1String("number")).toInt();
            const int kind = q.value(QLatin1String("kind")).toInt();
            // Stops at the first item without a positive number; the numbers read so far are
            // returned, and the caller must check error.
            if (number <= 0) {
                error = QStringLiteral("a demo question without a number");
                return numbers;
            }
            numbers.append(number);
            int syncB = q.value(QLatin1String("syncB")).toInt();
            int syncC = q.value(QLatin1String("syncC")).toInt();
            const QJsonArray codes = q.value(QLatin1String("codes")).toArray();
            const QJsonArray battery = q.value(QLatin1String("battery")).toArray();
            // A question's own codes go to frame id +number and its battery to -number. The sync
            // fields point at those frames unless the JSON names others: question 12 with both
            // gets frames 12 and -12, with syncC 12 and syncB -12.
            if (!codes.isEmpty()) {
                syncC = syncC ? syncC : number;
                addFrameRows(number, codes);
            }
            if (!battery.isEmpty()) {
                syncB = syncB ? syncB : -number;
                addFrameRows(-number, battery);
            }
            for (const QJsonValue &o : q.value(QLatin1String("codeOptions")).toArray()) {
                const QJsonObject opt = o.toObject();
                rows.codeOptions.append({pidText, number, opt.value(QLatin1String("code")).toInt(),
                                         opt.value(QLatin1String("name")).toString(),
                                         opt.value(QLatin1String("value")).toString()});
            }
            // Only block starts keep their end number in fsize; every other kind stores 0 there.
            const bool block = kind == qkIfBlock || kind == qkLoopBlock || kind == qkPageBlock;
            const int endNumber = q.value(QLatin1String("end")).toInt();
            rows.qdef.append({pidText,
                              number,
                              ++ord,
                              kind,
                              block ? endNumber : 0,
                              syncB,
                              syncC,
                              q.value(QLatin1String("flags")).toInt(),
                              text(q.value(QLatin1String("name")).toString()),
                              text(lines(q.value(QLatin1String("text")))),
                              text(lines(q.value(QLatin1String("validB")))),
                              text(lines(q.value(QLatin1String("validC")))),
                              text(lines(q.value(QLatin1String("options")))),
                              text(lines(q.value(QLatin1String("etcs")))),
                              text(lines(q.value(QLatin1String("validations")))),
                              parent,
                              0,
                              0,
                              textOrNull(battery.isEmpty() ? QString() : lines(battery)),
                              textOrNull(codes.isEmpty() ? QString() : lines(codes))});
            // The index is taken before recursing, because the children's rows are appended after
            // this one.
            const int rowIndex = int(rows.qdef.size()) - 1;
            levelRows.append(rowIndex);
            if (block) {
                if (endNumber <= 0) {
                    error = QStringLiteral("a demo block without its end number");
                    return numbers;
                }
                // Each block gets a synthesized end row as its last child, with number endNumber.
                // blockStart and blockKind carry the start's number and kind into the end row's
                // fsize and flags.
                QJsonArray children = q.value(QLatin1String("children")).toArray();
                QJsonObject end;
                end.insert(QLatin1String("number"), endNumber);
                end.insert(QLatin1String("kind"), qkBlockEnd);
                end.insert(QLatin1String("name"), QStringLiteral("BE_#%1").arg(number));
                end.insert(QLatin1String("options"),
                           QStringLiteral("Title=Block End to #%1").arg(number));
                end.insert(QLatin1String("blockKind"), kind);
                end.insert(QLatin1String("blockStart"), number);
                children.append(end);
                // Because the end row is always appended, kids is empty only when the first child
                // failed.
                const QList<int> kids = addLevel(children, number);
                if (!kids.isEmpty())
                    rows.qdef[rowIndex][16] = kids.first(); // First_Child
            }
            // For an end row, the values set here overwrite the fsize of 0 and the flags read from
            // the JSON.
            if (kind == qkBlockEnd) {
                rows.qdef[rowIndex][4] = q.value(QLatin1String("blockStart")).toInt(); // FSize
                rows.qdef[rowIndex][7] = q.value(QLatin1String("blockKind")).toInt();  // Flags
            }
        }
        // Next_Sibling links of this level.
        for (int i = 0; i + 1 < levelRows.size(); ++i)
            rows.qdef[levelRows.at(i)][17] = numbers.at(i + 1); // Next_Sibling
        // The last item of a level keeps next_sibling 0. numbers and levelRows grow together, so
        // their indexes match.
        return numbers;
    }
};

// Builds an insert with count + 2 placeholders, because pid and seq come before the given columns:
// 20 columns give 22. seq is the 1-based position of the row in the list.
void insertRows(TDb &db, const char *table, const QString &columns, int count, qint64 pid,
                const QList<QVariantList> &rows, const std::atomic<bool> *stop)
{
    QStringList marks;
    for (int i = 0; i < count + 2; ++i)
        marks.append(QStringLiteral("?"));
    const QString sql = QStringLiteral("insert into ") + QLatin1String(table)
                        + QStringLiteral(" (pid, seq, ") + columns + QStringLiteral(") values (")
                        + marks.join(u',') + QLatin1Char(')');
    int seq = 0;
    db.runMany(sql, [&](QVariantList &binds) {
        // The stop flag is checked once every 1024 rows, starting before the first row, so even an
        // empty list checks it once.
        if (seq % 1024 == 0)
            ThrowIfStopped(stop);
        if (seq >= rows.size())
            return false;
        binds = rows.at(seq);
        // The two prepends leave the binds in the order pid, seq, then the row's own values.
        binds.prepend(++seq);
        binds.prepend(pid);
        return true;
    });
}

// Stores the project under the demo company, with wave 0, language "DEFAULT" and active "True".
// Empty optional fields become null. Throws when the insert returns no pid.
qint64 createProject(TDb &db, const QJsonObject &p)
{
    const auto row =
        db.one(QStringLiteral("insert into projects (owner, project_desc, wave, create_date, lang, "
                              "project_active, startdate, enddate, client, memos) values "
                              "(?, ?, 0, ?, ?, ?, ?, ?, ?, ?) returning pid"),
               {kDemoCompany, p.value(QLatin1String("description")).toString(), NowText(),
                QStringLiteral("DEFAULT"), QStringLiteral("True"),
                textOrNull(p.value(QLatin1String("startdate")).toString()),
                textOrNull(p.value(QLatin1String("enddate")).toString()),
                textOrNull(p.value(QLatin1String("client")).toString()),
                textOrNull(lines(p.value(QLatin1String("memos"))))});
    if (!row)
        throw EStorageError(QStringLiteral("the demo project was not stored"));
    return row->at(0).toLongLong();
}

// Names are resolved against the demo directory. A missing or unreadable file aborts seeding with
// the file's path in the message.
QByteArray readDemoFile(const QString &dir, const QString &name)
{
    QFile f(QDir(dir).absoluteFilePath(name));
    if (!f.open(QIODevice::ReadOnly))
        throw EStorageError(QStringLiteral("cannot read the demo file ") + f.fileName());
    return f.readAll();
}

// Seeding writes millions of index entries in one transaction. Within SQLite's small
// default page cache the transaction spills index pages to the log and writes the same
// pages there again and again; a page cache that holds the transaction keeps seeding
// linear. The connection gets its own size back afterwards (surplus pages are freed).
class TSeedingPageCache
{
public:
    explicit TSeedingPageCache(TDb &db) : mDb(db)
    {
        if (db.isPg())
            return;
        if (const auto row = db.one(QStringLiteral("pragma cache_size")))
            mOld = row->at(0).toLongLong();
        db.run(QStringLiteral("pragma cache_size = -2097152")); // KiB: 2 GiB at most
    }
    ~TSeedingPageCache()
    {
        // Nothing was changed when the old size is unknown, so nothing is restored.
        if (!mOld)
            return;
        // Errors are swallowed because the destructor may run while an exception is unwinding.
        try {
            mDb.run(QStringLiteral("pragma cache_size = ") + QString::number(*mOld));
        } catch (...) {}
    }
    TSeedingPageCache(const TSeedingPageCache &) = delete;
    TSeedingPageCache &operator=(const TSeedingPageCache &) = delete;

private:
    TDb &mDb;
    std::optional<qint64> mOld;
};

} // namespace

// error must point to a string; it is set, and empty rows are returned, on a parse error or a
// malformed question. Shared frames from "frames" are added before the questions, and top-level
// questions get parent 0.
TDemoRows DemoQuestionnaireRows(const QByteArray &json, qint64 pid, QString *error)
{
    QJsonParseError pe;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &pe);
    // ord starts at 0, so the first question gets ord 1.
    TBuilder b{pid, QString::number(pid), {}, 0, {}};
    if (!doc.isObject()) {
        *error = QStringLiteral("the questionnaire file is not JSON: ") + pe.errorString();
        return {};
    }
    const QJsonObject root = doc.object();
    for (const QJsonValue &f : root.value(QLatin1String("frames")).toArray()) {
        const QJsonObject frame = f.toObject();
        b.addFrameRows(frame.value(QLatin1String("id")).toInt(),
                       frame.value(QLatin1String("codes")).toArray());
    }
    const QList<int> top = b.addLevel(root.value(QLatin1String("questions")).toArray(), 0);
    if (!b.error.isEmpty()) {
        *error = b.error;
        return {};
    }
    // The defaults row comes last, as the designer writes it.
    const QJsonObject defaults = root.value(QLatin1String("defaults")).toObject();
    // The defaults row has number and ord 0, and its next_sibling (index 17) is the first
    // top-level question, which links it into the sibling chain.
    b.rows.qdef.append({b.pidText,
                        0,
                        0,
                        0,
                        0,
                        0,
                        0,
                        defaults.value(QLatin1String("flags")).toInt(),
                        text({}),
                        text({}),
                        text({}),
                        text({}),
                        text(lines(defaults.value(QLatin1String("options")))),
                        text({}),
                        text({}),
                        0,
                        0,
                        top.isEmpty() ? 0 : top.first(),
                        QVariant(),
                        QVariant()});
    // Frames in ascending id and line order, as the designer uploads them.
    std::stable_sort(b.rows.codeFrames.begin(), b.rows.codeFrames.end(),
                     [](const QVariantList &a, const QVariantList &c) {
                         // The sort is stable, so lines of one frame keep their order. Negative
                         // battery ids sort ahead of positive ones: -12, 3, 12.
                         return a.at(1).toInt() < c.at(1).toInt();
                     });
    return b.rows;
}

QString SeedDemo(TDb &db, const TServerSettings &settings, const std::atomic<bool> *stop)
{
    const QJsonDocument index =
        QJsonDocument::fromJson(readDemoFile(settings.demoDir, QStringLiteral("projects.json")));
    // The index is read and checked before any write, so a bad file leaves the database untouched.
    if (!index.isObject())
        throw EStorageError(QStringLiteral("the demo file projects.json is not valid"));
    // Built before the transaction and destroyed after it ends, so the larger cache covers both
    // the commit and a rollback.
    const TSeedingPageCache cache(db);
    return InTransaction(db, true, [&]() -> QString {
        QString message;
        const bool exists = db.one(QStringLiteral("select company from companies where "
                                                  "company = ?"),
                                   {kDemoCompany})
                                .has_value();
        if (!exists) {
            // A password is generated only for a new company. It is reported in the message only
            // when generated, because a configured one is already known.
            const QString password =
                settings.demoPassword.isEmpty() ? RandomPassword() : settings.demoPassword;
            db.run(QStringLiteral("insert into companies (company, created) values (?, ?)"),
                   {kDemoCompany, NowText()});
            db.run(QStringLiteral("insert into users (company, email, email_key, pw_hash, "
                                  "created) values (?, ?, ?, ?, ?)"),
                   {kDemoCompany, kDemoEmail, kDemoEmail, HashPassword(password), NowText()});
            if (settings.demoPassword.isEmpty())
                message = QStringLiteral("Demo login: company DEMO, user ") + kDemoEmail
                          + QStringLiteral(", password ") + password;
        } else if (!settings.demoPassword.isEmpty()) {
            // With a configured password, an existing demo user gets it re-hashed on every
            // seeding. Without one, the existing user is left as it is.
            db.run(QStringLiteral("update users set pw_hash = ? where company = ? and "
                                  "email_key = ?"),
                   {HashPassword(settings.demoPassword), kDemoCompany, kDemoEmail});
        }
        for (const QJsonValue &v : index.object().value(QLatin1String("projects")).toArray()) {
            ThrowIfStopped(stop);
            const QJsonObject p = v.toObject();
            const QString desc = p.value(QLatin1String("description")).toString();
            // Projects are matched by description among the demo company's non-deleted projects,
            // so seeding again only adds the missing ones.
            if (db.one(QStringLiteral("select pid from projects where owner = ? and "
                                      "project_desc = ? and deleted = 0"),
                       {kDemoCompany, desc}))
                continue;
            const qint64 pid = createProject(db, p);
            const QString file = p.value(QLatin1String("questionnaire")).toString();
            // A project without a questionnaire file is created with no question rows.
            if (file.isEmpty())
                continue;
            QString error;
            const TDemoRows rows =
                DemoQuestionnaireRows(readDemoFile(settings.demoDir, file), pid, &error);
            // Throwing rolls back the whole transaction, including a company and user created in
            // this run.
            if (!error.isEmpty())
                throw EStorageError(error);
            // The column counts 20, 7 and 5 must equal the lengths of the rows
            // DemoQuestionnaireRows builds for each table.
            insertRows(db, "qdef_rows",
                       QStringLiteral("project_id, number, ord, kind, fsize, syncb, syncc, "
                                      "flags, qname, qtext, validb, validc, options, etcs, "
                                      "validations, parent, first_child, next_sibling, "
                                      "battery, codeframe"),
                       20, pid, rows.qdef, stop);
            insertRows(db, "codeframes_rows",
                       QStringLiteral("project_id, qnumber, ord, code, rtext, parent_code, "
                                      "alt_code"),
                       7, pid, rows.codeFrames, stop);
            insertRows(db, "codeoptions_rows",
                       QStringLiteral("project_id, qno, code, optionname, optionvalue"), 5, pid,
                       rows.codeOptions, stop);
        }
        // The fieldwork demo runs inside the same transaction, so it is committed or rolled back
        // together with the projects.
        SeedFieldworkDemo(db, stop);
        return message;
    });
}

} // namespace survey
