// The demo company and its questionnaire.
#include "serverdemo.h"
#include "servertestsupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

using namespace servertest;

namespace {

QString demoDir()
{
    return QDir(QStringLiteral(MV_TEST_DATA_DIR))
        .absoluteFilePath(QStringLiteral("../../../server/demo"));
}

QByteArray demoFile(const QString &name)
{
    QFile f(QDir(demoDir()).absoluteFilePath(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// qdef row columns: project_id, number, ord, kind, fsize, syncb, syncc, flags, qname, qtext,
// validb, validc, options, etcs, validations, parent, first_child, next_sibling, battery,
// codeframe.
enum {
    cNumber = 1,
    cOrd = 2,
    cKind = 3,
    cFSize = 4,
    cSyncB = 5,
    cSyncC = 6,
    cFlags = 7,
    cParent = 15,
    cFirstChild = 16,
    cNextSibling = 17
};

} // namespace

TEST(ServerDemo, QuestionnaireTreeIsWhole)
{
    QString error;
    const survey::TDemoRows rows = survey::DemoQuestionnaireRows(
        demoFile(QStringLiteral("customer-satisfaction.json")), 7, &error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    QHash<int, QVariantList> byNumber;
    for (const QVariantList &r : rows.qdef)
        byNumber.insert(r.at(cNumber).toInt(), r);
    ASSERT_EQ(byNumber.size(), rows.qdef.size()) << "numbers are unique";
    ASSERT_EQ(rows.qdef.last().at(cNumber).toInt(), 0) << "the defaults row comes last";

    // Walk the tree as the questionnaire loads it: first child, else next sibling, else
    // climb to the parent's next sibling.
    QList<int> order;
    int next = byNumber.value(0).at(cNextSibling).toInt();
    QSet<int> seen;
    while (next != 0 && !seen.contains(next)) {
        seen.insert(next);
        order.append(next);
        const QVariantList row = byNumber.value(next);
        ASSERT_FALSE(row.isEmpty()) << "missing row " << next;
        if (row.at(cFirstChild).toInt()) {
            next = row.at(cFirstChild).toInt();
            continue;
        }
        QVariantList cur = row;
        next = 0;
        while (true) {
            if (cur.at(cNextSibling).toInt()) {
                next = cur.at(cNextSibling).toInt();
                break;
            }
            if (!cur.at(cParent).toInt())
                break;
            cur = byNumber.value(cur.at(cParent).toInt());
        }
    }
    EXPECT_EQ(order.size(), rows.qdef.size() - 1) << "every item is reached once";
    for (int i = 0; i < order.size(); ++i)
        EXPECT_EQ(byNumber.value(order.at(i)).at(cOrd).toInt(), i + 1) << "Ord follows the walk";

    const int defaultFlags = byNumber.value(0).at(cFlags).toInt();
    QSet<int> kinds;
    bool multiSelect = false;
    QSet<int> frameIds;
    for (const QVariantList &f : rows.codeFrames)
        frameIds.insert(f.at(1).toInt());
    for (const QVariantList &r : rows.qdef) {
        const int kind = r.at(cKind).toInt();
        kinds.insert(kind);
        const int number = r.at(cNumber).toInt();
        // Saved rows carry a multiple choice as a choice with the MultiSelect bit.
        multiSelect = multiSelect || (kind == 2 && (r.at(cFlags).toInt() & 128));
        if (kind == 22 || kind == 23 || kind == 26) {
            // The block's end is its last child and points back at it.
            const QVariantList end = byNumber.value(r.at(cFSize).toInt());
            ASSERT_FALSE(end.isEmpty());
            EXPECT_EQ(end.at(cKind).toInt(), 30);
            EXPECT_EQ(end.at(cFSize).toInt(), number);
            EXPECT_EQ(end.at(cFlags).toInt(), kind);
            EXPECT_EQ(end.at(cParent).toInt(), number);
            EXPECT_EQ(end.at(cNextSibling).toInt(), 0);
        }
        // A question's own frame ids (number, -number) may hold no lines yet; any other id
        // names a shared frame, which must exist.
        for (int c : {cSyncB, cSyncC}) {
            const int id = r.at(c).toInt();
            if (id && id != number && id != -number) {
                EXPECT_TRUE(frameIds.contains(id)) << "frame of " << number;
            }
        }
        // The designer copies the project's display switches into these kinds when saving.
        if ((kind >= 1 && kind <= 19) || kind == 23 || kind == 26) {
            EXPECT_EQ(r.at(cFlags).toInt() & 1536, defaultFlags & 1536) << number;
        }
    }
    for (int k : {1, 2, 4, 5, 8, 9, 11, 16, 18, 21, 22, 23, 26, 30, 31})
        EXPECT_TRUE(kinds.contains(k)) << "kind " << k;
    EXPECT_TRUE(multiSelect);
    // Frame rows come in ascending id, lines in order.
    for (int i = 1; i < rows.codeFrames.size(); ++i) {
        const auto &a = rows.codeFrames.at(i - 1);
        const auto &b = rows.codeFrames.at(i);
        EXPECT_TRUE(
            a.at(1).toInt() < b.at(1).toInt()
            || (a.at(1).toInt() == b.at(1).toInt() && a.at(2).toInt() + 1 == b.at(2).toInt()));
    }
    // Per-code options are read back only for the battery of a kind-19 form: anywhere else
    // the designer would drop them on its first save.
    for (const QVariantList &o : rows.codeOptions)
        EXPECT_EQ(byNumber.value(o.at(1).toInt()).value(cKind).toInt(), 19) << o.at(1).toInt();
}

TEST(ServerDemo, SeedingIsIdempotentAndTheDemoUserLogsIn)
{
    TServer server;
    const QStringList seed = {"--seed-demo", "--demo-dir", demoDir(), "--demo-password",
                              "demo pass;word"};
    ASSERT_TRUE(server.start(seed)) << server.lastOutput().toStdString();
    EXPECT_FALSE(server.lastOutput().contains("demo pass;word"));
    ASSERT_TRUE(server.restart(seed));
    const QByteArray token = server.logIn("demo", "Demo@Example.invalid", "demo pass;word");
    ASSERT_FALSE(token.isEmpty());
    TMVDataSet list;
    ASSERT_TRUE(LoadPacket(list, server.dataSet("dbfProjectList", "DEMO", token).body));
    EXPECT_EQ(RowTexts(list, {"Project_desc"}),
              (QStringList{"Demo: Customer satisfaction survey", "Demo: Empty project"}));
    list.first();
    const QString pid = list.fieldByName("pid")->asString();
    TMVDataSet qdef;
    ASSERT_TRUE(LoadPacket(qdef, server.dataSet("dbfQDef", pid + ";True", token).body));
    EXPECT_GT(qdef.recordCount(), 10);
    TMVDataSet frames;
    ASSERT_TRUE(LoadPacket(frames, server.dataSet("dbfCodeFrames", pid, token).body));
    EXPECT_GT(frames.recordCount(), 10);
}

TEST(ServerDemo, RandomPasswordIsPrintedOnce)
{
    TServer server;
    const QStringList seed = {"--seed-demo", "--demo-dir", demoDir()};
    qunsetenv("SURVEY_DEMO_PASSWORD");
    ASSERT_TRUE(server.start(seed)) << server.lastOutput().toStdString();
    const QString out = server.lastOutput();
    const qsizetype at = out.indexOf("password ");
    ASSERT_GE(at, 0) << out.toStdString();
    const QString password = out.mid(at + 9).section(QLatin1Char('\n'), 0, 0).trimmed();
    EXPECT_FALSE(server.logIn("DEMO", "demo@example.invalid", password).isEmpty());
    ASSERT_TRUE(server.restart(seed));
    EXPECT_FALSE(server.lastOutput().contains("password"));
}

// Seeding a large demo file takes a while; asked to stop meanwhile, the server ends it at
// once, keeps nothing of it, and the next start seeds as if it had never begun.
TEST(ServerDemo, SeedingStopsOnSigtermAndKeepsNothing)
{
    QTemporaryDir large;
    {
        QJsonArray questions;
        for (int n = 1; n <= 6000; ++n)
            questions.append(QJsonObject{
                {"number", n},
                {"kind", 2},
                {"name", QStringLiteral("Q%1").arg(n)},
                {"text", "Which one?"},
                {"codes", QJsonArray{"1=One", "2=Two", "3=Three", "4=Four", "5=Five"}}});
        QFile q(large.filePath("large.json"));
        QFile index(large.filePath("projects.json"));
        ASSERT_TRUE(q.open(QIODevice::WriteOnly) && index.open(QIODevice::WriteOnly));
        q.write(QJsonDocument(QJsonObject{{"questions", questions}}).toJson());
        index.write(
            QJsonDocument(
                QJsonObject{{"projects", QJsonArray{QJsonObject{{"description", "Large project"},
                                                                {"questionnaire", "large.json"}}}}})
                .toJson());
    }
    TServer server;
    QProcess seeding;
    seeding.start(QStringLiteral(MV_SURVEYSERVER_BIN),
                  {"--listen", "127.0.0.1:0", "--db", server.dbPath(), "--seed-demo", "--demo-dir",
                   large.path(), "--demo-password", "pw"});
    ASSERT_TRUE(seeding.waitForStarted(10000));
    QThread::msleep(700);
    ASSERT_EQ(seeding.state(), QProcess::Running);
    ASSERT_FALSE(seeding.readAllStandardOutput().contains("Listening"))
        << "seeding ended before the signal: the file is too small to stop it midway";
    QElapsedTimer stopping;
    stopping.start();
    seeding.terminate();
    ASSERT_TRUE(seeding.waitForFinished(10000));
    EXPECT_LT(stopping.elapsed(), 3000);
    EXPECT_EQ(seeding.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(seeding.exitCode(), 0);
    EXPECT_TRUE(seeding.readAllStandardError().contains("stopped before serving"));

    EXPECT_EQ(server.dbNumber("select count(*) from companies"), 0);
    EXPECT_EQ(server.dbNumber("select count(*) from projects"), 0);
    ASSERT_TRUE(server.start({"--seed-demo", "--demo-dir", demoDir(), "--demo-password", "pw"}))
        << server.lastOutput().toStdString();
    const QByteArray token = server.logIn("DEMO", "demo@example.invalid", "pw");
    ASSERT_FALSE(token.isEmpty());
    TMVDataSet list;
    ASSERT_TRUE(LoadPacket(list, server.dataSet("dbfProjectList", "DEMO", token).body));
    EXPECT_EQ(RowTexts(list, {"Project_desc"}),
              (QStringList{"Demo: Customer satisfaction survey", "Demo: Empty project"}));
}
