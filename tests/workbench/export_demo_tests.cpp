// The data export end to end: the demo project of a seeded survey server, exported through
// the data module, read back by PSPP; and an export whose answer requests are refused.
#include "../model/export_fixture.h"
#include "codeframe_5.h"
#include "dmv_r_5.h"
#include "mvdataset.h"
#include "sunit_5_wrappers.h"
#include "uqnnr_5.h"
#include "wbtestsupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace {

// The demo project that has respondents, loaded as the designer loads it.
std::unique_ptr<TQuestionnaire> loadDemoProject(TServerSession &session)
{
    // Projects are listed for the session's company, and the first one with at least one
    // respondent is loaded.
    TMVDataSet projects;
    if (!GetProjectList(session.company, projects))
        return nullptr;
    for (projects.first(); !projects.eof(); projects.next()) {
        const QString pid = projects.fieldByName("pid")->asString();
        TMVDataSet respondents;
        // A project whose respondent request fails or returns no rows is skipped.
        if (!GetRespondents(pid, QString(), QString(), respondents) || respondents.rowCount() == 0)
            continue;
        TMVDataSet qdef, frames, options;
        // A project that has respondents but whose definition, frames or options fail to load ends
        // the search with nullptr; the next project is not tried.
        if (!GetQDef(pid, false, qdef) || !GetCodeFrames(pid, frames)
            || !GetCodeOptions(pid, options))
            return nullptr;
        auto qn = TQuestionnaire::CreateForProject(pid);
        qn->LoadFromDataSets(qdef, frames, options);
        return qn;
    }
    return nullptr;
}

// Splits the file on '\n' and drops the empty piece after a final newline; a '\r' before each '\n'
// stays on its line, and a file that cannot be opened gives an empty list.
QList<QByteArray> fileLines(const QString &name)
{
    QFile f(name);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QList<QByteArray> lines = f.readAll().split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

class DemoExport : public ::testing::Test
{
protected:
    // One seeded server serves the whole suite; each test loads the questionnaire from it again in
    // SetUp.
    static void SetUpTestSuite() { session = new TServerSession(TServerSession::DemoData); }
    static void TearDownTestSuite()
    {
        delete session;
        session = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(session->ready());
        ASSERT_TRUE(dir.isValid());
        qn = loadDemoProject(*session);
        ASSERT_TRUE(qn);
        // Progress texts are collected so a test can check that the last one is "Data exported".
        qn->OnProgress = [this](const QString &t) { progress << t; };
    }
    static TServerSession *session;
    TRecordingPrompts prompts; // a refused load is reported through the prompts
    QTemporaryDir dir;
    std::unique_ptr<TQuestionnaire> qn;
    QStringList progress;
};

TServerSession *DemoExport::session = nullptr;

TEST_F(DemoExport, SpssExportOpensInPsppWithEveryLabel)
{
    const QString data = dir.filePath("demo.csv");
    qn->ExportData(QString(), QString(), data, "SPSS");
    ASSERT_EQ(progress.last(), "Data exported");

    const QList<QByteArray> lines = fileLines(data);
    ASSERT_EQ(lines.size(), 501); // the header and the demo's 500 respondents
    EXPECT_EQ(fileLines(dir.filePath("demo_labeled.csv")).size(), 501);
    EXPECT_EQ(fileLines(dir.filePath("demo_samples.csv")).size(), 501);
    EXPECT_GT(fileLines(dir.filePath("demo_opens.csv")).size(), 1); // the coded open question
    // Every line has the header's fields.
    const qsizetype columns = lines[0].count(',');
    for (const QByteArray &line : lines)
        EXPECT_EQ(line.count(','), columns);

    // PSPP runs once with batch set to true and once false; when pspp is not installed the test is
    // skipped.
    for (const bool batch : {true, false}) {
        const exportfix::TPsppRun run =
            exportfix::RunPspp(data, dir.filePath("demo.sps"), dir.path(), batch);
        if (!run.available)
            GTEST_SKIP() << "pspp is not installed";
        EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
        EXPECT_FALSE(run.output.contains("error:")) << run.output.toStdString();
        EXPECT_FALSE(run.output.contains("warning:")) << run.output.toStdString();
    }
    const exportfix::TPsppRun run = exportfix::RunPspp(data, dir.filePath("demo.sps"), dir.path());
    // Every exported column is listed with the head of its label.
    QFile sps(dir.filePath("demo.sps"));
    ASSERT_TRUE(sps.open(QIODevice::ReadOnly));
    const QStringList syntax = QString::fromUtf8(sps.readAll()).split("\r\n");
    int labelled = 0;
    // Lines from index 1 up to the " ." line each name a variable and its label. The head is the
    // label up to its first ']': for `Q1 "[Q1] Age"` the name is Q1 and the head "[Q1]".
    for (int i = 1; i < syntax.size() && syntax[i] != " ."; ++i) {
        const QString name = syntax[i].trimmed().section(' ', 0, 0);
        const QString head = syntax[i].section('"', 1).section(']', 0, 0) + ']';
        EXPECT_TRUE(run.header.contains(name)) << name.toStdString();
        EXPECT_TRUE(run.output.contains(head)) << head.toStdString();
        ++labelled;
    }
    // Three header columns have no label line.
    EXPECT_EQ(labelled, run.header.size() - 3); // all but SID, RID and STATUS
    EXPECT_TRUE(run.output.contains("Value Labels")) << run.output.toStdString();
}

TEST_F(DemoExport, StataExportUsesValidNamesInDataAndSyntax)
{
    const QString data = dir.filePath("demo.csv");
    qn->ExportData(QString(), QString(), data, "Stata");
    // Only the first line of the data file is read; its fields from index 3 on are checked, and
    // blank fields are skipped.
    const QList<QByteArray> header = fileLines(data).value(0).trimmed().split(',');
    // A valid name starts with a letter or underscore and has at most 32 letters, digits or
    // underscores.
    const QRegularExpression valid("^[A-Za-z_][A-Za-z0-9_]{0,31}$");
    QFile f(dir.filePath("demo.do"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString doFile = QString::fromUtf8(f.readAll());
    for (qsizetype i = 3; i < header.size(); ++i) {
        const QString name = QString::fromUtf8(header[i]);
        if (name.isEmpty())
            continue;
        EXPECT_TRUE(valid.match(name).hasMatch()) << name.toStdString();
        EXPECT_TRUE(doFile.contains("label variable " + name + " ")) << name.toStdString();
    }
    EXPECT_TRUE(doFile.endsWith("#delimit cr\r\n"));
}

TEST_F(DemoExport, RefusedAnswerRequestStopsTheExport)
{
    // Every relay request whose body contains dbfOneQuestionData gets this 502 page back.
    session->relay().refuseBodiesContaining("dbfOneQuestionData",
                                            "<html><body>502 Bad Gateway</body></html>");
    struct Restore
    {
        // The destructor clears the refusal whichever way the test ends, so later tests on the
        // shared session get normal answers.
        ~Restore() { session->relay().refuseBodiesContaining({}, {}); }
    } restore;
    try {
        qn->ExportData(QString(), QString(), dir.filePath("refused.csv"), "SPSS");
        ADD_FAILURE() << "no error";
    } catch (const EMVError &e) {
        // The error names the question whose answers were refused.
        EXPECT_TRUE(e.message().startsWith("Answers of question ")) << e.what();
        EXPECT_TRUE(e.message().endsWith(" could not be loaded")) << e.what();
    }
    EXPECT_FALSE(progress.contains("Data exported"));
    EXPECT_FALSE(QFile::exists(dir.filePath("refused.csv")));
    // No frame keeps variable names from the failed run.
    for (int i = 0; i < qn->CodeFrames->Count(); ++i)
        EXPECT_TRUE(qn->CodeFrames->FrameAt(i)->VarNames.isEmpty());
}

} // namespace
