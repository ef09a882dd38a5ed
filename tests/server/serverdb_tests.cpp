// Storage: migrations, transactions and the SQLite settings the server relies on.
#include "serverdb.h"
#include "serverfieldwork.h"
#include "servertestsupport.h"
#include "surveyserver.h"

#include <QTemporaryDir>

#include <thread>

#include <gtest/gtest.h>

using namespace survey;

TEST(ServerDb, MigrationsRunOnceAndInOrder)
{
    QTemporaryDir dir;
    TStorageConfig cfg;
    cfg.sqlitePath = dir.filePath("m.db");
    const int newest = SchemaMigrations().back().version;
    for (size_t i = 1; i < SchemaMigrations().size(); ++i)
        EXPECT_LT(SchemaMigrations()[i - 1].version, SchemaMigrations()[i].version);
    {
        TDb db(cfg);
        EXPECT_EQ(MigrateSchema(db, SchemaMigrations()), newest);
        EXPECT_EQ(MigrateSchema(db, SchemaMigrations()), newest);
        EXPECT_EQ(db.one("pragma journal_mode")->at(0).toString(), "wal");
    }
    TDb again(cfg);
    EXPECT_EQ(MigrateSchema(again, SchemaMigrations()), newest);
    const auto rows = again.all("select version from schema_version order by version");
    ASSERT_EQ(size_t(rows.size()), SchemaMigrations().size());
    for (int i = 0; i < rows.size(); ++i)
        EXPECT_EQ(rows.at(i).at(0).toInt(), SchemaMigrations()[size_t(i)].version);
}

TEST(ServerDb, TransactionsCommitOrRollBackWhole)
{
    QTemporaryDir dir;
    TStorageConfig cfg;
    cfg.sqlitePath = dir.filePath("t.db");
    TDb db(cfg);
    MigrateSchema(db, SchemaMigrations());
    const auto count = [&] { return db.one("select count(*) from companies")->at(0).toInt(); };
    InTransaction(db, true, [&] {
        db.run("insert into companies (company, created) values (?, ?)", {"A", NowText()});
    });
    EXPECT_EQ(count(), 1);
    EXPECT_THROW(InTransaction(db, true,
                               [&] {
                                   db.run("insert into companies (company, created) values "
                                          "(?, ?)",
                                          {"B", NowText()});
                                   // The same key again fails: B goes with it.
                                   db.run("insert into companies (company, created) values "
                                          "(?, ?)",
                                          {"A", NowText()});
                               }),
                 EStorageError);
    EXPECT_EQ(count(), 1);
    EXPECT_FALSE(db.inTransaction());
    // A value that looks like SQL is only ever a value.
    InTransaction(db, true, [&] {
        db.run("insert into companies (company, created) values (?, ?)",
               {"X'); drop table companies; --", NowText()});
    });
    EXPECT_EQ(count(), 2);
}

// A thread's connection belongs to its configuration: asked for a second database, the
// thread gets a connection to that one.
TEST(ServerDb, ThreadConnectionsFollowTheirConfiguration)
{
    QTemporaryDir dir;
    TStorageConfig a, b;
    a.sqlitePath = dir.filePath("a.db");
    b.sqlitePath = dir.filePath("b.db");
    TDb &da = ThreadDb(a);
    TDb &db = ThreadDb(b);
    EXPECT_NE(&da, &db);
    EXPECT_EQ(&ThreadDb(a), &da);
    da.run("create table only_in_a (x integer)");
    EXPECT_TRUE(db.all("select name from sqlite_master where name = 'only_in_a'").isEmpty());
    EXPECT_EQ(da.all("select name from sqlite_master where name = 'only_in_a'").size(), 1);
    DropThreadDb();
}

// The pool lends at most its size of connections, and a connection given back on one
// thread serves a request on another.
TEST(ServerDb, PoolLendsBoundedConnectionsAcrossThreads)
{
    QTemporaryDir dir;
    TStorageConfig cfg;
    cfg.sqlitePath = dir.filePath("p.db");
    TDbPool pool(cfg, 2);
    {
        TDbPool::TLease first = pool.acquire();
        TDbPool::TLease second = pool.acquire();
        MigrateSchema(*first, SchemaMigrations());
        EXPECT_THROW(pool.acquire(std::chrono::milliseconds(50)), EStorageError);
    }
    for (int round = 0; round < 3; ++round) {
        std::thread t([&] {
            TDbPool::TLease lease = pool.acquire();
            InTransaction(*lease, true, [&] {
                lease->run("insert into companies (company, created) values (?, ?)",
                           {QStringLiteral("C%1").arg(round), NowText()});
            });
        });
        t.join();
    }
    TDbPool::TLease lease = pool.acquire();
    EXPECT_EQ(lease->one("select count(*) from companies")->at(0).toInt(), 3);
}

// A database made before questionnaires were stored by generation keeps its questionnaires:
// the rows move into the stored tables as the projects' current generation, and the tables
// read as before.
TEST(ServerDb, QuestionnaireRowsMoveIntoGenerations)
{
    struct Backend
    {
        const char *name;
        TStorageConfig cfg;
    };
    QTemporaryDir dir;
    std::vector<Backend> backends{{"SQLite", {}}};
    backends[0].cfg.sqlitePath = dir.filePath("g.db");
    if (servertest::TPgCluster *pg = servertest::TPgCluster::instance()) {
        Backend b{"PostgreSQL", {}};
        b.cfg.pgConnInfo = pg->newDatabase();
        backends.push_back(b);
    }
    for (const Backend &b : backends) {
        SCOPED_TRACE(b.name);
        TDb db(b.cfg);
        // Every step before the generations' one, as an older server left the database.
        db.run("create table schema_version (version integer not null)");
        for (const TMigration &m : SchemaMigrations())
            if (m.version >= 6)
                db.run("insert into schema_version (version) values (?)", {m.version});
        MigrateSchema(db, SchemaMigrations());
        const qint64 pid =
            db.one("insert into projects (owner) values ('OLD') returning pid")->at(0).toLongLong();
        db.run("insert into qdef (pid, seq, number, qname) values (?, 1, 10, 'Q10'), "
               "(?, 2, 20, 'Q20')",
               {pid, pid});
        db.run("insert into codeframes (pid, seq, qnumber, code) values (?, 1, 10, '1')", {pid});
        db.run("insert into codeoptions (pid, seq, qno, optionname) values (?, 1, 10, 'O')", {pid});
        db.run("delete from schema_version where version >= 6");

        MigrateSchema(db, SchemaMigrations());
        const auto names = db.all("select qname from qdef where pid = ? order by seq", {pid});
        ASSERT_EQ(names.size(), 2);
        EXPECT_EQ(names.at(0).at(0).toString(), "Q10");
        EXPECT_EQ(names.at(1).at(0).toString(), "Q20");
        EXPECT_EQ(db.one("select count(*) from qdef_rows where pid = ? and gen = 0", {pid})
                      ->at(0)
                      .toInt(),
                  2);
        EXPECT_EQ(db.one("select code from codeframes where pid = ?", {pid})->at(0).toString(),
                  "1");
        EXPECT_EQ(
            db.one("select optionname from codeoptions where pid = ?", {pid})->at(0).toString(),
            "O");
        // A generation that is not the project's current one is not read.
        db.run("insert into qdef_rows (pid, gen, seq, qname) values (?, 7, 1, 'NEW')", {pid});
        EXPECT_EQ(db.one("select count(*) from qdef where pid = ?", {pid})->at(0).toInt(), 2);
        db.run("update projects set qdef_gen = 7 where pid = ?", {pid});
        EXPECT_EQ(db.one("select qname from qdef where pid = ?", {pid})->at(0).toString(), "NEW");
    }
}

// The plans of the look-ups that a large project repeats: a frequency reads the question's
// own answers, and a question's row and a frame's lines are found by number, each through
// its index, however many other answers and questions the project has.
TEST(ServerDb, LookUpsByQuestionUseTheirIndexes)
{
    struct Backend
    {
        const char *name;
        TStorageConfig cfg;
    };
    QTemporaryDir dir;
    std::vector<Backend> backends{{"SQLite", {}}};
    backends[0].cfg.sqlitePath = dir.filePath("i.db");
    if (servertest::TPgCluster *pg = servertest::TPgCluster::instance()) {
        Backend b{"PostgreSQL", {}};
        b.cfg.pgConnInfo = pg->newDatabase();
        backends.push_back(b);
    }
    for (const Backend &b : backends) {
        SCOPED_TRACE(b.name);
        TDb db(b.cfg);
        MigrateSchema(db, SchemaMigrations());
        const qint64 pid =
            db.one("insert into projects (owner) values ('P') returning pid")->at(0).toLongLong();
        const qint64 sid = db.one("insert into solicitors (pid) values (?) returning "
                                  "solicitor_id",
                                  {pid})
                               ->at(0)
                               .toLongLong();
        // 400 respondents answering 100 questions; 300 questions with a frame of 5 lines.
        const QString numbers = b.cfg.isPg()
                                    ? "select generate_series(1, cast(? as integer)) as n"
                                    : "with recursive c(n) as (select 1 union all select n + 1 "
                                      "from c where n < ?) select n from c";
        db.run("insert into samplelist_rows (pid, sid, rid, status) select cast(? as bigint), "
               "cast(? as bigint), n, -200 from ("
                   + numbers + ") r",
               {pid, sid, 400});
        db.run("insert into answers (pid, rid, qno, subs, rcode) select cast(? as bigint), "
               "n % 400 + 1, "
               "n / 400 + 1, '#' || (n / 400 + 1), n % 7 from ("
                   + numbers + ") r",
               {pid, 40000 - 1});
        db.run("insert into qdef_rows (pid, seq, number, syncc) select cast(? as bigint), n, n, "
               "0 from ("
                   + numbers + ") r",
               {pid, 300});
        db.run("insert into codeframes_rows (pid, seq, qnumber, ord, code) select "
               "cast(? as bigint), n, "
               "n / 5 + 1, n % 5, '1' from ("
                   + numbers + ") r",
               {pid, 1500});
        db.run("analyze");

        struct Row
        {
            const char *name;
            QString sql;
            QVariantList binds;
            const char *index;
            // PostgreSQL weighs its plans by cost: a table of a few hundred rows is read
            // whole, so only the answers are large enough here to ask it for its index.
            bool onPg;
        };
        const std::vector<Row> rows = {
            {"frequency counts",
             FrequencyCountsSql("s.pid = ? and " + LiveRespondentCondition()),
             {pid, 50, "#50", pid},
             "answers_question_code",
             true},
            {"a question's answer frame",
             "select syncc from qdef where pid = ? and number = ? order by seq limit 1",
             {pid, 150},
             "qdef_rows_number",
             false},
            {"a frame's lines",
             "select code, rtext from codeframes where pid = ? and qnumber = ? order by ord, "
             "seq",
             {pid, 150},
             "codeframes_rows_qnumber",
             false},
        };
        for (const Row &r : rows) {
            SCOPED_TRACE(r.name);
            if (b.cfg.isPg() && !r.onPg)
                continue;
            // PostgreSQL prepares no "explain": the values go into the text (they are ours).
            QString sql = r.sql;
            for (const QVariant &v : r.binds)
                sql.replace(sql.indexOf(u'?'), 1,
                            v.typeId() == QMetaType::QString ? "'" + v.toString() + "'"
                                                             : v.toString());
            QStringList plan;
            for (const TRowValues &line :
                 db.all((b.cfg.isPg() ? "explain " : "explain query plan ") + sql))
                plan.append(line.last().toString());
            EXPECT_TRUE(plan.join(u'\n').contains(QLatin1String(r.index)))
                << plan.join(u'\n').toStdString();
        }
    }
}
