// Data export: export variables (names, labels, order keys, slots), the files of an
// export byte for byte against checked-in golden files, the progress texts, and the
// failures that must stop an export.
#include "export_fixture.h"
#include "testsupport.h"
#include "uqnnr_5.h"
#include "uqnnr_5_export.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace exportfix;

namespace {

QByteArray readFile(const QString &name)
{
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// ---------------------------------------------------------------- export variables

class ExportVar : public ::testing::Test
{
protected:
    void SetUp() override
    {
        qn = smallQuestionnaire();
        q5 = qn->FindByNumber(5);
        loop = qn->FindByNumber(4);
        grid = qn->FindByNumber(3);
        q12 = &addQuestion(*qn, qkChoice, 12, QStringLiteral("Twelve"));
    }
    TExportVar var(TQuestion *q, int item = 0, QList<qint32> indexes = {},
                   QList<TQuestion *> loops = {}, bool useName = false)
    {
        TExportVar v(useName);
        v.Question = q;
        v.QNo = q->Qnumber;
        v.Item = item;
        v.Indexes = indexes;
        v.Loops = loops;
        v.Name = useName ? QStringLiteral("E%1").arg(q->Qnumber) : QString();
        return v;
    }
    std::unique_ptr<TQuestionnaire> qn;
    TQuestion *q5 = nullptr, *loop = nullptr, *grid = nullptr, *q12 = nullptr;
};

TEST_F(ExportVar, NamesOrderKeysAndLabels)
{
    struct Row
    {
        const char *name;
        TExportVar v;
        int slot;
        QString varName, order, label;
    };
    const std::vector<Row> rows = {
        {"plain", var(q12), 0, "q12", "0000000C", "[q12] :: Twelve"},
        {"item and slot", var(q12, 3), 2, "q12e3.2", "0000000C00000003.0000002",
         "[q12e3_2] :: Twelve - Element 3_2"},
        {"z element", var(q12, -1), 0, "q12ez1", "0000000Cz0000001",
         "[q12e-1] :: Twelve - Element -1"},
        {"loop indexes", var(q5, 0, {2, -1}, {loop, loop}), 0, "q5_2_z1",
         "0000000400000002000000049000000100000005",
         "[q5s2s-1] :: Bought it? :  : "},
        {"z slot above the base", var(q12), 100003, "q12.z3", "0000000C.00186A3",
         "[q12_100003] :: Twelve_100003"},
        {"negative slot", var(q12), -2, "q12.z2", "0000000C", "[q12_z2] :: Twelve - OR_2"},
        {"index above the base", var(q5, 0, {100002}, {loop}), 0, "q5_z2",
         "00000004000186A200000005", "[q5s100002] :: Bought it? : Brand B"},
        {"index without its loop", var(q5, 0, {1}, {}), 0, "q5_1", "xxxxxxxx",
         "[q5s1] :: Bought it? : $1"},
        {"element variable", var(q12, 0, {}, {}, true), 2, "E12.2", "0000000C.0000002",
         "[q12ez2_2] :: Twelve - OR_2"},
        {"grid element from its battery", var(grid, 2), 0, "q3e2", "0000000300000002",
         "[q3e2] :: Rate the <p>product</p> - Price"},
        {"question name in the head", var(loop), -1, "q4.z1", "00000004",
         "[LOOP_z1] :: Brands - OR_1"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(r.v.VarName(r.slot), r.varName);
        EXPECT_EQ(r.v.VarOrderStr(r.slot), r.order);
        EXPECT_EQ(r.v.VarLabelText(r.slot), r.label);
        EXPECT_EQ(r.v.VarLabel(r.slot), QLatin1Char('"') + r.label + QLatin1Char('"'));
    }
}

TEST_F(ExportVar, SlotsPerRespondentAndZSlotsOfLoops)
{
    TExportVar loopVar = var(loop);
    EXPECT_EQ(loopVar.AddCode(100005), -1);
    EXPECT_EQ(loopVar.AddCode(100005), -2);   // z codes are never found again
    EXPECT_EQ(loopVar.AddCode(7), 1);
    EXPECT_EQ(loopVar.Slot(100005), -3);

    TExportVar v = var(q12);
    EXPECT_EQ(v.AddCode(100005), 1);          // not a loop block: an ordinary slot
    EXPECT_EQ(v.Slot(4), 2);
    EXPECT_EQ(v.Slot(4), 2);
    EXPECT_EQ(v.Slot(9), 3);
    v.ResetCounts();
    EXPECT_EQ(v.Slot(9), 1);
    EXPECT_EQ(v.Max, 3);
    EXPECT_EQ(v.Count, 1);

    // The column slots: one column while at most one slot was used.
    EXPECT_EQ(var(q12).ColumnSlots(), QList<int>{0});
    TExportVar z = var(loop);
    z.AddCode(100001);
    EXPECT_EQ(z.ColumnSlots(), QList<int>{0});
    z.AddCode(100002);
    z.AddCode(3);
    EXPECT_EQ(z.ColumnSlots(), (QList<int>{1, -1, -2}));
    EXPECT_EQ(z.ColumnOfOrder(1), 0);
    EXPECT_EQ(z.ColumnOfOrder(100002), 2);
}

TEST_F(ExportVar, ValueFrames)
{
    EXPECT_EQ(var(q12).ValueFrame(), nullptr);   // its frame 12 was never made
    EXPECT_EQ(var(q5).ValueFrame(), qn->CodeFrames->FindFrame(5));
    EXPECT_EQ(var(loop).ValueFrame(), qn->CodeFrames->FindFrame(-4));
    EXPECT_EQ(var(grid, 0, {}, {}, true).ValueFrame(), qn->CodeFrames->FindFrame(-3));
}

TEST(ExportHelpers, StripTagsAndFileNames)
{
    QString s = QStringLiteral("<html><b>Bold</b> <table><tr><td>x</td></tr></table> <u>u</u>"
                               "<s>s</s><em>e</em><cite>c</cite><mark>m</mark></html>"
                               " <p>para</p> <b class=\"x\">kept</b> <B>upper</B>");
    TQuestionnaire::StripTags(s);
    EXPECT_EQ(s, QStringLiteral("Bold x usecm <p>para</p> <b class=\"x\">kept <B>upper</B>"));

    struct Row
    {
        QString in, ext, out;
    };
    const std::vector<Row> rows = {
        {"/tmp/a/data.csv", ".sps", "/tmp/a/data.sps"},
        {"/tmp/a/data", "_opens.csv", "/tmp/a/data_opens.csv"},
        {"/tmp/a.b/data", ".do", "/tmp/a.b/data.do"},
        {"/tmp/a/data.x.csv", "_labeled.csv", "/tmp/a/data.x_labeled.csv"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.in.toStdString());
        EXPECT_EQ(TQuestionnaire::ChangeFileExt(r.in, r.ext), r.out);
    }
}

TEST(ExportHelpers, ColumnNamesAreUniqueAndValidForStata)
{
    auto qn = smallQuestionnaire();
    TQuestion *q5 = qn->FindByNumber(5);
    TQuestion *loop = qn->FindByNumber(4);
    std::vector<std::unique_ptr<TExportVar>> vars;
    auto add = [&](QList<qint32> indexes, bool useName = false, const QString &name = {}) {
        auto v = std::make_unique<TExportVar>(useName);
        v->Question = q5;
        v->QNo = 5;
        v->Name = name;
        v->Indexes = indexes;
        v->Loops = QList<TQuestion *>(indexes.size(), loop);
        vars.push_back(std::move(v));
        return vars.back().get();
    };
    std::vector<TExportColumn> cols = {
        {add({100001}), 0, {}}, {add({-1}), 0, {}}, {add({}), 0, {}},
        {add({}, true, QStringLiteral("E5-long.name.that.goes.on.and.on.beyond.32")), 3, {}},
        {add({}, true, QStringLiteral("9x")), 0, {}},
    };
    EXPECT_EQ(ExportColumnNames(cols, false),
              (QStringList{"q5_z1", "q5_z1_2", "q5", "E5-long.name.that.goes.on.and.on.beyond.32.3",
                           "9x"}));
    EXPECT_EQ(ExportColumnNames(cols, true),
              (QStringList{"q5_z1", "q5_z1_2", "q5", "E5_long_name_that_goes_on_and_on", "_9x"}));
}

// ---------------------------------------------------------------- whole exports

class Export : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        fillSmallAnswers(svc);
        qn = smallQuestionnaire();
        qn->OnProgress = [this](const QString &t) { progress << t; };
    }
    QString path(const QString &name) const { return dir.filePath(name); }
    // Compares a written file with its golden twin; MV_UPDATE_GOLDEN=1 rewrites the twin.
    void expectGolden(const QString &written, const QString &golden)
    {
        const QByteArray got = readFile(path(written));
        const QString goldenPath = QStringLiteral(MV_TEST_DATA_DIR "/export/") + golden;
        if (qEnvironmentVariableIsSet("MV_UPDATE_GOLDEN")) {
            QDir().mkpath(QFileInfo(goldenPath).path());
            QFile f(goldenPath);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(got);
        }
        EXPECT_EQ(got, readFile(goldenPath)) << golden.toStdString();
    }
    QStringList fileList() const { return QDir(dir.path()).entryList(QDir::Files); }

    QTemporaryDir dir;
    TPacketService svc;
    TServiceGuard guard{&svc};
    std::unique_ptr<TQuestionnaire> qn;
    QStringList progress;
};

TEST_F(Export, SpssFilesMatchTheGoldenFiles)
{
    qn->ExportData("1,2", "-200,-104", path("fixture.csv"), "SPSS");
    expectGolden("fixture.csv", "fixture.csv");
    expectGolden("fixture_labeled.csv", "fixture_labeled.csv");
    expectGolden("fixture_opens.csv", "fixture_opens.csv");
    expectGolden("fixture_samples.csv", "fixture_samples.csv");
    expectGolden("fixture.sps", "fixture.sps");
    EXPECT_EQ(fileList(), (QStringList{"fixture.csv", "fixture.sps", "fixture_labeled.csv",
                                       "fixture_opens.csv", "fixture_samples.csv"}));
    // The files carry no byte-order mark.
    EXPECT_FALSE(readFile(path("fixture.csv")).startsWith("\xEF\xBB\xBF"));

    // A second export while the project stays open lists every column once again, and
    // the frames keep nothing of the export.
    qn->ExportData("1,2", "-200,-104", path("fixture.csv"), "SPSS");
    expectGolden("fixture.sps", "fixture.sps");
    for (int i = 0; i < qn->CodeFrames->Count(); ++i) {
        EXPECT_TRUE(qn->CodeFrames->FrameAt(i)->VarNames.isEmpty());
        EXPECT_EQ(qn->CodeFrames->FrameAt(i)->LabelData, nullptr);
    }
}

TEST_F(Export, StataAndNeutralSyntaxMatchTheGoldenFiles)
{
    qn->ExportData("", "", path("stata.csv"), "Stata");
    expectGolden("stata.do", "fixture.do");
    expectGolden("stata.csv", "fixture_stata.csv");
    expectGolden("stata_labeled.csv", "fixture_stata_labeled.csv");
    qn->ExportData("", "", path("other.txt"), "spss");   // kinds compare case-sensitively
    expectGolden("other.syn", "fixture.syn");
    expectGolden("other.txt", "fixture.csv");
}

TEST_F(Export, ProgressTexts)
{
    qn->ExportData("", "", path("p.csv"), "SPSS");
    EXPECT_EQ(progress, (QStringList{"1 th question processed", "2 th question processed",
                                     "3 th question processed", "4 th question processed",
                                     "5 th question processed", "7 th question processed",
                                     "Writing to Data File", "Writing to Data File",
                                     "Data exported"}));

    // Respondents are counted per file, every 50.
    TMVDataSet many;
    defineRespondents(many);
    for (int i = 1; i <= 120; ++i)
        many.appendRecord({i, 1, -200, QString()});
    svc.respondents = SaveDataSetToPacket(many);
    svc.answers.clear();
    progress.clear();
    qn->ExportData("", "", path("many.csv"), "SPSS");
    const QStringList counted = {"Writing to Data File", "50 respondents processed",
                                 "100 respondents processed"};
    EXPECT_EQ(progress, counted + counted + QStringList{"Data exported"});
    // Without answers: the header and one line of SID, RID and STATUS per respondent.
    const QList<QByteArray> lines = readFile(path("many.csv")).split('\n');
    ASSERT_EQ(lines.size(), 122);
    EXPECT_TRUE(lines[0].startsWith("SID, RID,STATUS,q1,q2,"));
    EXPECT_EQ(lines[1], "1,1,-200,\r");
    EXPECT_EQ(lines[120], "1,120,-200,\r");
}

TEST_F(Export, RefusedRequestsStopTheExport)
{
    struct Row
    {
        const char *name;
        std::function<void(TPacketService &)> refuse;
        QString error;
        bool dataFileWritten;
    };
    const std::vector<Row> rows = {
        {"respondents", [](TPacketService &s) { s.refuseRespondents = true; },
         "Respondents could not be loaded", false},
        {"open labels", [](TPacketService &s) { s.refuseOpenLabels = true; },
         "Open answers could not be loaded", false},
        {"answers of a question", [](TPacketService &s) { s.refusedQuestions.insert(5); },
         "Answers of question 5 could not be loaded", false},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        TPacketService refusing;
        fillSmallAnswers(refusing);
        r.refuse(refusing);
        TServiceGuard g(&refusing);
        progress.clear();
        try {
            qn->ExportData("", "", path("refused.csv"), "SPSS");
            ADD_FAILURE() << "no error";
        } catch (const EMVError &e) {
            EXPECT_EQ(e.message(), r.error);
        }
        EXPECT_FALSE(progress.contains("Data exported"));
        EXPECT_EQ(QFileInfo::exists(path("refused.csv")), r.dataFileWritten);
    }
    // The questionnaire exports normally afterwards.
    qn->ExportData("", "", path("after.csv"), "SPSS");
    expectGolden("after.csv", "fixture.csv");
}

TEST_F(Export, FileNamesThatCannotWork)
{
    qn->ExportData("", "", QString(), "SPSS");   // nothing chosen: nothing happens
    EXPECT_EQ(svc.requests, 0);
    EXPECT_TRUE(progress.isEmpty());

    struct Row
    {
        QString file, kind, error;
    };
    const std::vector<Row> rows = {
        {path("data.sps"), "SPSS", "The syntax file would overwrite the data file"},
        {path("data.do"), "Stata", "The syntax file would overwrite the data file"},
        {path("data.syn"), "x", "The syntax file would overwrite the data file"},
        {path("missing/dir/data.csv"), "SPSS", "Cannot create file \""},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.file.toStdString());
        try {
            qn->ExportData("", "", r.file, r.kind);
            ADD_FAILURE() << "no error";
        } catch (const EMVError &e) {
            EXPECT_TRUE(e.message().startsWith(r.error)) << e.what();
        }
        EXPECT_FALSE(progress.contains("Data exported"));
    }
    EXPECT_TRUE(fileList().isEmpty());
}

} // namespace

namespace {

TEST_F(Export, PsppReadsTheDataAndAppliesEveryLabel)
{
    qn->ExportData("", "", path("pspp.csv"), "SPSS");
    const TPsppRun run = RunPspp(path("pspp.csv"), path("pspp.sps"), dir.path());
    if (!run.available)
        GTEST_SKIP() << "pspp is not installed";
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    EXPECT_FALSE(run.output.contains("error:")) << run.output.toStdString();
    // Every column of the syntax file shows up with the head of its label.
    const QStringList syntax = QString::fromUtf8(readFile(path("pspp.sps"))).split("\r\n");
    for (const QString &line : syntax) {
        const qsizetype quote = line.indexOf(QLatin1String(" \"["));
        if (quote < 0)
            continue;
        const QString head = line.mid(quote + 2, line.indexOf(QLatin1Char(']')) - quote - 1);
        EXPECT_TRUE(run.output.contains(head)) << head.toStdString();
    }
    EXPECT_TRUE(run.output.contains("Female"));
    EXPECT_TRUE(run.output.contains("He said 'hi'"));
}

} // namespace
