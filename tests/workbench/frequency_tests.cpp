// The frequency frame: the request it sends, the checks made before it, the chart built
// from the answer, and the export of the table.
#include "rfrequency_6.h"

#include "fieldworkfixture.h"
#include "fqedit_5.h"
#include "mvdbviews.h"
#include "mvpacket.h"
#include "rsamplelist_2.h"
#include "rselectsamples.h"
#include "rsol_editor_6.h"
#include "mvwiretables.h"

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QFile>
#include <QHorizontalBarSeries>
#include <QLineEdit>
#include <QListWidget>
#include <QTemporaryDir>

namespace {

// Builds a server answer in the Frequencies table layout; each row supplies cnt and label, and
// codes are numbered from 0 in the given order, so {{3,"Base"},{1,"A, B"},{2,"C"}} gets codes 0, 1
// and 2.
QByteArray frequencyPacket(const QList<std::pair<int, QString>> &rows)
{
    TMVDataSet ds;
    wire::Frequencies.define(ds);
    ds.open();
    int code = 0;
    for (const auto &[cnt, label] : rows)
        ds.appendRecord({cnt, label, code++});
    return SaveDataSetToPacket(ds);
}

// Flattens every bar set of the chart in set order and then bar order.
QList<double> barValues(const TfrFreq &frame)
{
    QList<double> out;
    for (QBarSet *set : frame.DataSeries->barSets())
        for (int i = 0; i < set->count(); ++i)
            out << set->at(i);
    return out;
}

// Runs against the fieldwork server from FieldworkFixture, which supplies the session, prompts,
// pid, questionnaire and sent().
struct FrequencyTest : FieldworkFixture
{
    TMVDataSet solicitors;
    std::unique_ptr<TfrFreq> frame;
    QTemporaryDir dir;

    void SetUp() override
    {
        FieldworkFixture::SetUp();
        // If the base SetUp failed fatally, no frame is built and the test body is skipped.
        if (HasFatalFailure())
            return;
        // Fills the solicitor table from the server.
        serverSolicitors(solicitors);
        frame = std::make_unique<TfrFreq>();
        // The frame keeps a pointer to this member; TearDown destroys the frame first, so the
        // pointer never outlives the table.
        frame->SetSolicitorData(&solicitors);
        frame->SetPID(pid);
        // Clears the traffic of the setup so sent() shows only the test's requests.
        session->relay().clear();
    }
    void TearDown() override
    {
        frame.reset();
        FieldworkFixture::TearDown();
    }
};

TEST_F(FrequencyTest, RunsTheRequestAndChartsAllButTheFirstRow)
{
    ASSERT_EQ(frame->frSelectSamples1->cgSolicitors->count(), 2);
    frame->frSelectSamples1->CheckStatuses({-200, -103});
    // The blanks around the reference are trimmed before it is sent.
    frame->leSubs->setText(QStringLiteral("  #2 "));
    frame->BitBtn1Click();
    EXPECT_TRUE(prompts.messages().isEmpty());
    // Params are pid, chosen solicitor ids, the reference and the status codes, joined by ';'; the
    // solicitor part is empty while none is checked.
    EXPECT_EQ(sent("/e/GetDataSet"),
              QStringList{QStringLiteral("Name=dbfFrequency&Params=%1;;#2;-200,-103").arg(pid)});
    ASSERT_TRUE(frame->bdsFrequency.active());
    const int rows = frame->bdsFrequency.recordCount();
    ASSERT_GE(rows, 2);
    // The first row of the answer is the base, which is kept in the table but not charted, so the
    // chart has one point fewer than the table.
    frame->bdsFrequency.first();
    EXPECT_EQ(frame->bdsFrequency.fieldByName(QStringLiteral("Label"))->asString(),
              QStringLiteral("Base"));
    EXPECT_EQ(frame->csData.size(), rows - 1);
    EXPECT_EQ(barValues(*frame).size(), rows - 1);
    EXPECT_TRUE(frame->axisLabels->categories().contains(QStringLiteral("Female")));
    EXPECT_FALSE(frame->axisLabels->categories().contains(QStringLiteral("Base")));
    // The wait state is left once the run ends.
    EXPECT_EQ(prompts.waitDepth, 0);

    // With a solicitor chosen, its id goes along.
    session->relay().clear();
    // A solicitor's id is stored in its list item under Qt::UserRole.
    const int sid = frame->frSelectSamples1->cgSolicitors->item(1)->data(Qt::UserRole).toInt();
    frame->frSelectSamples1->CheckSolicitors({sid});
    frame->BitBtn1Click();
    EXPECT_EQ(sent("/e/GetDataSet"),
              QStringList{
                  QStringLiteral("Name=dbfFrequency&Params=%1;%2;#2;-200,-103").arg(pid).arg(sid)});
}

TEST_F(FrequencyTest, InputIsCheckedBeforeAnyRequest)
{
    struct Row
    {
        const char *name;
        QString subs;
        bool statuses;
        QString message;
    };
    // Each row breaks one rule: a blank reference, no status checked, or a ';' or '&' in the
    // reference, the separators of the request body.
    const std::vector<Row> rows = {
        {"no reference", QStringLiteral("   "), true, QStringLiteral("Question must be defined")},
        {"no status", QStringLiteral("#2"), false, QStringLiteral("You have to select statuses")},
        {"semicolon", QStringLiteral("#2;x"), true,
         QStringLiteral("The reference must not contain \";\" or \"&\"")},
        {"ampersand", QStringLiteral("#2&Name=x"), true,
         QStringLiteral("The reference must not contain \";\" or \"&\"")},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        prompts.clear();
        frame->frSelectSamples1->CheckStatuses({-200}, row.statuses);
        frame->leSubs->setText(row.subs);
        frame->BitBtn1Click();
        EXPECT_EQ(prompts.messages(), QStringList{row.message});
        EXPECT_FALSE(frame->bdsFrequency.active());
        EXPECT_EQ(prompts.waitDepth, 0);
    }
    // None of the refused inputs sent a request.
    EXPECT_TRUE(session->relay().requests().isEmpty());

    // A "%" is sent doubled.
    frame->frSelectSamples1->CheckStatuses({-200});
    frame->leSubs->setText(QStringLiteral("a%b"));
    frame->BitBtn1Click();
    const QStringList bodies = sent("/e/GetDataSet");
    ASSERT_EQ(bodies.size(), 1);
    // "a%b" goes out as "a%%b".
    EXPECT_TRUE(bodies[0].endsWith(QStringLiteral(";;a%%b;-200"))) << bodies[0].toStdString();
    // After this request no table is active and nothing is charted.
    EXPECT_FALSE(frame->bdsFrequency.active());
    EXPECT_TRUE(frame->csData.isEmpty());
}

// A question the questionnaire does not have is named, and nothing is asked of the server.
TEST_F(FrequencyTest, AnUnknownQuestionIsNamed)
{
    // With a questionnaire set, the reference is checked against it before any request.
    frame->SetQnnr(qnnr.get());
    frame->frSelectSamples1->CheckStatuses({-200});
    frame->leSubs->setText(QStringLiteral("#99"));
    frame->BitBtn1Click();
    EXPECT_EQ(prompts.messages(), QStringList{QStringLiteral("There is no question \"#99\"")});
    EXPECT_TRUE(sent("/e/GetDataSet").isEmpty());
    EXPECT_TRUE(frame->csData.isEmpty());
    // Leaves the frame without the fixture's questionnaire once the test ends.
    frame->SetQnnr(nullptr);
}

TEST(Frequency, TheChartShowsOneBarPerAnswerFirstAtTheTop)
{
    TRecordingPrompts prompts;
    struct Row
    {
        const char *name;
        QList<std::pair<int, QString>> table;
        QList<double> bars;
        QStringList categories;
    };
    // In "shared label" the second "Other" gets a zero-width space appended, so the axis keeps two
    // distinct categories.
    const std::vector<Row> rows = {
        {"four rows",
         {{120, "Base"}, {30, "Female"}, {50, "Male"}, {40, "Diverse"}},
         {30, 50, 40},
         {"Female", "Male", "Diverse"}},
        {"base only", {{120, "Base"}}, {}, {}},
        {"shared label",
         {{9, "Base"}, {4, "Other"}, {5, "Other"}},
         {4, 5},
         {"Other", QStringLiteral("Other") + QChar(0x200B)}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Every request of this frame is answered with the given packet instead of the server.
        TFixedAnswerSession fixed(frequencyPacket(row.table));
        TfrFreq frame;
        frame.SetPID(QStringLiteral("7"));
        frame.frSelectSamples1->CheckStatuses({-200});
        frame.leSubs->setText(QStringLiteral("#2"));
        prompts.clear();
        frame.BitBtn1Click();
        // A table without answers says so.
        EXPECT_EQ(prompts.messages(), row.bars.isEmpty() ? QStringList{QStringLiteral(
                                          "No answers to \"#2\" from the chosen "
                                          "respondents")}
                                                         : QStringList());
        EXPECT_EQ(frame.bdsFrequency.recordCount(), row.table.size());
        EXPECT_EQ(frame.DBGrid1->Model()->rowCount(), row.table.size());
        // The axis draws its last category at the top: the bars go in last row first.
        QList<double> drawn = barValues(frame);
        QStringList categories = frame.axisLabels->categories();
        std::reverse(drawn.begin(), drawn.end());
        std::reverse(categories.begin(), categories.end());
        EXPECT_EQ(drawn, row.bars);
        EXPECT_EQ(categories, row.categories);
        ASSERT_EQ(frame.csData.size(), row.bars.size());
        for (int i = 0; i < frame.csData.size(); ++i) {
            // The points are numbered from 1 in table order, skipping the base, and each label
            // point takes the same number as its bar.
            EXPECT_EQ(frame.csData[i].x, i + 1);
            EXPECT_EQ(frame.csData[i].y, row.bars[i]);
            EXPECT_EQ(frame.csLabels[i].y, i + 1);
        }
        // Clear empties the points, the bars and the table.
        frame.Clear();
        EXPECT_TRUE(frame.csData.isEmpty());
        EXPECT_TRUE(barValues(frame).isEmpty());
        EXPECT_FALSE(frame.bdsFrequency.active());
    }
}

// Each run starts from an empty chart: an empty or refused run leaves no bars or labels of
// the question before, and says what happened.
TEST(Frequency, ARunThatFindsNothingLeavesNoOldChart)
{
    TRecordingPrompts prompts;
    TfrFreq frame;
    frame.SetPID(QStringLiteral("7"));
    frame.frSelectSamples1->CheckStatuses({-200});
    frame.leSubs->setText(QStringLiteral("#2"));
    {
        TFixedAnswerSession fixed(frequencyPacket({{9, "Base"}, {4, "Female"}, {5, "Male"}}));
        frame.BitBtn1Click();
        // Charting two bars first gives the later cases something to leave behind.
        ASSERT_EQ(barValues(frame).size(), 2);
    }
    struct Case
    {
        const char *name;
        QByteArray answer;
        QString message;
    };
    const std::vector<Case> cases = {
        {"only the base", frequencyPacket({{9, "Base"}}),
         QStringLiteral("No answers to \"#2\" from the chosen respondents")},
        {"refused", "Question must be defined",
         QStringLiteral("No frequencies for \"#2\": the server did not answer them")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        prompts.clear();
        {
            // Each case charts the full answer again first, so leftover bars or labels from it
            // would show.
            TFixedAnswerSession fixed(frequencyPacket({{9, "Base"}, {4, "Female"}, {5, "Male"}}));
            frame.BitBtn1Click();
        }
        ASSERT_FALSE(frame.axisLabels->categories().isEmpty());
        // The refused case answers with plain text instead of a packet.
        TFixedAnswerSession fixed(c.answer);
        frame.BitBtn1Click();
        // (a refusal's own text is shown first, by the data service)
        ASSERT_FALSE(prompts.messages().isEmpty());
        EXPECT_EQ(prompts.messages().last(), c.message);
        EXPECT_TRUE(barValues(frame).isEmpty());
        EXPECT_TRUE(frame.axisLabels->categories().isEmpty());
        EXPECT_TRUE(frame.csLabels.isEmpty());
    }
}

// A question of many values charts the most frequent twenty in table order; the table
// keeps them all.
TEST(Frequency, ManyValuesChartTheMostFrequentTwenty)
{
    TRecordingPrompts prompts;
    QList<std::pair<int, QString>> table{{1000, "Base"}};
    // Odd values count v and even values 100 + v: value 2 counts 102, value 29 counts 29; so the
    // even values lead.
    for (int v = 1; v <= 30; ++v)
        table.append({v % 2 ? v : 100 + v, QString::number(v)}); // even values most frequent
    TFixedAnswerSession fixed(frequencyPacket(table));
    TfrFreq frame;
    frame.SetPID(QStringLiteral("7"));
    frame.frSelectSamples1->CheckStatuses({-200});
    frame.leSubs->setText(QStringLiteral("#2"));
    frame.BitBtn1Click();
    EXPECT_TRUE(prompts.messages().isEmpty());
    EXPECT_EQ(frame.bdsFrequency.recordCount(), 31);
    // The chart holds exactly kMaxChartBars points, 20 here, while the table keeps all 31 rows,
    // base included.
    ASSERT_EQ(frame.csData.size(), TfrFreq::kMaxChartBars);
    QStringList labels;
    for (const TfrFreq::TChartPoint &p : frame.csLabels)
        labels.append(p.label);
    // The fifteen even values and the five largest odd ones, in table order.
    const QStringList expected = {"2",  "4",  "6",  "8",  "10", "12", "14", "16", "18", "20",
                                  "21", "22", "23", "24", "25", "26", "27", "28", "29", "30"};
    EXPECT_EQ(labels, expected);
    // The title gives the chart's count and the count of values.
    EXPECT_EQ(frame.Chart1->title(), QStringLiteral("The 20 most frequent of 30 values"));
}

TEST(Frequency, AnAnswerWithoutCountsIsReportedAndTheCursorRestored)
{
    TRecordingPrompts prompts;
    TMVDataSet other;
    other.addFieldDef(QStringLiteral("x"), TFieldType::ftInteger);
    other.open();
    other.appendRecord({1});
    // The answer is a valid packet whose only field is "x".
    TFixedAnswerSession fixed(SaveDataSetToPacket(other));
    TfrFreq frame;
    frame.SetPID(QStringLiteral("7"));
    frame.frSelectSamples1->CheckStatuses({-200});
    frame.leSubs->setText(QStringLiteral("#2"));
    frame.BitBtn1Click();
    // The run reports the missing fields under its own prefix.
    EXPECT_EQ(prompts.messages(),
              QStringList{QStringLiteral("Freq.Run failed: The frequency table has no \"cnt\" or "
                                         "\"Label\"")});
    // The wait state is released even after the error.
    EXPECT_EQ(prompts.waitDepth, 0);
    EXPECT_TRUE(frame.csData.isEmpty());
}

TEST(Frequency, ExportingTheTable)
{
    TRecordingPrompts prompts;
    QTemporaryDir dir;
    TFixedAnswerSession fixed(frequencyPacket({{3, "Base"}, {1, "A, B"}, {2, "C"}}));
    TfrFreq frame;
    frame.SetPID(QStringLiteral("7"));
    const QString file = dir.filePath(QStringLiteral("freq"));

    prompts.fileAnswers = {file};
    // Before any run there is no table, so export stops with this message.
    frame.bbtnExportClick();
    EXPECT_EQ(prompts.messages(), QStringList{QStringLiteral("Frequency table not active")});
    prompts.clear();
    // With no file chosen, export says nothing.
    frame.bbtnExportClick(); // chooser cancelled
    EXPECT_TRUE(prompts.messages().isEmpty());

    frame.frSelectSamples1->CheckStatuses({-200});
    frame.leSubs->setText(QStringLiteral("#2"));
    frame.BitBtn1Click();
    prompts.fileAnswers = {file};
    frame.bbtnExportClick();
    EXPECT_EQ(prompts.messages(), QStringList{QStringLiteral("Frequency table exported")});
    // The export adds ".csv" to the chosen name and writes a header line of the field names and
    // CRLF line ends; a value with a comma is quoted.
    QFile f(file + QStringLiteral(".csv"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("cnt,Label,Code\r\n3,Base,0\r\n1,\"A, B\",1\r\n2,C,2\r\n"));

    // No project: the table closes and the reference is emptied.
    frame.SetPID(QString());
    EXPECT_FALSE(frame.bdsFrequency.active());
    EXPECT_TRUE(frame.leSubs->text().isEmpty());
}

TEST(Frequency, TheMainWindowFeedsTheSolicitorTableToTheSelection)
{
    TRecordingPrompts prompts;
    TfQEdit window;
    TSolicitorEditor *editor = window.TSolicitorEditor;
    TfrFreq *freq = window.TfrFreq;
    ASSERT_NE(editor, nullptr);
    ASSERT_NE(freq, nullptr);
    EXPECT_TRUE(window.fwtssolicitors->isAncestorOf(editor));
    EXPECT_TRUE(window.tsFrequency->isAncestorOf(freq));
    // The frequency frame's sample selection reads the same solicitor table the solicitor editor
    // holds.
    EXPECT_EQ(freq->frSelectSamples1->SolicitorData, &editor->bdsSolicitors);
}

} // namespace
