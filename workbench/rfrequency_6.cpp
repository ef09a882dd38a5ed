/*
 * Builds the frequency frame: a request area (the reference in "Sub def : ", the sample selection,
 * OK and Export) above tabs holding the server's table in a read-only grid and the same rows as
 * horizontal bars. OK checks the input, empties the chart and has GetFrequency fill bdsFrequency.
 * fillChart then copies the rows after the first into csData and csLabels, and showChart rebuilds
 * the bar set from those two lists. The lists are the only link between filling and drawing, so
 * showChart must run after any change to them. Export writes bdsFrequency as CSV.
 */
#include "rfrequency_6.h"

#include "mvcsv.h"
#include "mvdbviews.h"
#include "mvprompts.h"
#include "mvtext.h"
#include "rselectsamples.h"
#include "sunit_5_varref.h"
#include "sunit_5_wrappers.h"
#include "uqnnr_5.h"
#include "uquestion_5.h"
#include "uquestion_5_kindcodes.h"
#include "mvwiretables.h"

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHorizontalBarSeries>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QScopeGuard>
#include <QSplitter>
#include <QTabWidget>
#include <QValueAxis>
#include <QVBoxLayout>

#include <algorithm>
#include <numeric>

namespace {

// Prefix of the step names that the two buttons pass to GuardedStep.
const QString kErrorPrefix = QStringLiteral("Freq.");
// Fill of the bars; their border uses the same colour darkened.
const QColor kMoneyGreen(192, 220, 192);

} // namespace

TfrFreq::TfrFreq(QWidget *parent) : TProjectFrame(parent)
{
    setObjectName(QStringLiteral("frFreq"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *split = new QSplitter(Qt::Vertical, this);
    outer->addWidget(split);

    // The request: the reference, the respondents, the buttons.
    auto *top = new QWidget(split);
    auto *topLay = new QVBoxLayout(top);
    topLay->setContentsMargins(4, 4, 4, 4);
    auto *subsRow = new QHBoxLayout;
    auto *subsLabel = new QLabel(QStringLiteral("Sub def : "), top);
    leSubs = new QLineEdit(top);
    leSubs->setObjectName(QStringLiteral("leSubs"));
    subsLabel->setBuddy(leSubs);
    subsRow->addWidget(subsLabel);
    subsRow->addWidget(leSubs, 1);
    BitBtn1 = new QPushButton(QStringLiteral("OK"), top);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setDefault(true);
    BitBtn1->setAutoDefault(true);
    bbtnExport = new QPushButton(QStringLiteral("Export"), top);
    bbtnExport->setObjectName(QStringLiteral("bbtnExport"));
    subsRow->addWidget(BitBtn1);
    subsRow->addWidget(bbtnExport);
    topLay->addLayout(subsRow);
    frSelectSamples1 = new TfrSelectSamples(top);
    topLay->addWidget(frSelectSamples1, 1);
    // Return in the reference field runs the same handler as OK.
    connect(leSubs, &QLineEdit::returnPressed, this, &TfrFreq::BitBtn1Click);

    // The answer: table and chart.
    pcFrequency = new QTabWidget(split);
    pcFrequency->setObjectName(QStringLiteral("pcFrequency"));
    auto *tsTable = new QWidget(pcFrequency);
    tsTable->setObjectName(QStringLiteral("tsTable"));
    auto *tableLay = new QVBoxLayout(tsTable);
    // The grid reads bdsFrequency through this source; the destructor detaches the set from it.
    DataSource1 = new TDataSource(&bdsFrequency, this);
    DBGrid1 = new TDBGrid(tsTable);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->SetDataSource(DataSource1);
    DBGrid1->SetReadOnly(true);
    tableLay->addWidget(DBGrid1);
    pcFrequency->addTab(tsTable, QStringLiteral("Table"));

    auto *tsChart = new QWidget(pcFrequency);
    tsChart->setObjectName(QStringLiteral("tsChart"));
    auto *chartLay = new QVBoxLayout(tsChart);
    Chart1 = new QChart;
    Chart1->setObjectName(QStringLiteral("Chart1"));
    Chart1->legend()->hide();
    DataSeries = new QHorizontalBarSeries;
    DataSeries->setObjectName(QStringLiteral("DataSeries"));
    DataSeries->setLabelsVisible(true);
    DataSeries->setLabelsFormat(QStringLiteral("@value"));
    DataSeries->setLabelsPosition(QAbstractBarSeries::LabelsOutsideEnd);
    Chart1->addSeries(DataSeries);
    axisLabels = new QBarCategoryAxis; // left; position 1 at the top
    axisCounts = new QValueAxis;
    // Counts are whole numbers, so the tick labels show no decimals.
    axisCounts->setLabelFormat(QStringLiteral("%.0f"));
    axisCounts->setTickCount(5); // about four intervals
    axisCounts->setMin(0);
    Chart1->addAxis(axisLabels, Qt::AlignLeft);
    Chart1->addAxis(axisCounts, Qt::AlignBottom);
    DataSeries->attachAxis(axisLabels);
    DataSeries->attachAxis(axisCounts);
    chartView = new QChartView(Chart1, tsChart);
    chartView->setObjectName(QStringLiteral("chartView"));
    chartView->setRenderHint(QPainter::Antialiasing);
    chartLay->addWidget(chartView);
    pcFrequency->addTab(tsChart, QStringLiteral("Chart"));
    // Extra height goes to the answer tabs; the request area keeps its own height.
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);

    connect(BitBtn1, &QPushButton::clicked, this, &TfrFreq::BitBtn1Click);
    connect(bbtnExport, &QPushButton::clicked, this, &TfrFreq::bbtnExportClick);
    // Draws from the still empty lists: an empty bar set, an untitled chart and the axis range 0
    // to 1.
    showChart();
}

TfrFreq::~TfrFreq()
{
    // bdsFrequency is a member and is destroyed before the base class destructor runs, so the
    // source is detached from it here.
    DataSource1->SetDataSet(nullptr);
}

void TfrFreq::SetSolicitorData(TMVDataSet *dataSet)
{
    frSelectSamples1->SolicitorData = dataSet;
}

void TfrFreq::SetPID(const QString &pid)
{
    PID = pid;
    if (!pid.isEmpty()) {
        frSelectSamples1->LoadSolicitors();
    } else {
        bdsFrequency.close();
        leSubs->clear();
    }
}

void TfrFreq::Clear()
{
    csData.clear();
    csLabels.clear();
    bdsFrequency.close();
    showChart();
}

void TfrFreq::BitBtn1Click()
{
    GuardedStep(kErrorPrefix + QStringLiteral("Run"), [&] {
        // The old table is closed before any check, so a refused request also leaves the grid
        // empty.
        bdsFrequency.close();
        TWaitCursor wait;
        const QString statuses = frSelectSamples1->SelectedStatuses();
        const QString solicitors = frSelectSamples1->SelectedSolicitors();
        QString subs = mv::Trim(leSubs->text());
        if (subs.isEmpty()) {
            Prompts().ShowMessage(QStringLiteral("Question must be defined"));
            return;
        }
        if (statuses.isEmpty()) {
            Prompts().ShowMessage(QStringLiteral("You have to select statuses"));
            return;
        }
        // The request's parameters are joined by ";" and sent as form data.
        if (subs.contains(QLatin1Char(';')) || subs.contains(QLatin1Char('&'))) {
            Prompts().ShowMessage(QStringLiteral("The reference must not contain \";\" or \"&\""));
            return;
        }
        // The unescaped reference is kept for the messages and the question check; subs is escaped
        // below for the request.
        const QString reference = subs;
        // A run starts from an empty chart: a failed or empty one shows nothing old.
        csData.clear();
        csLabels.clear();
        showChart();
        // Only a reference with a question number above 0 is checked against a loaded
        // questionnaire; without a questionnaire or a number it goes to the server unchecked.
        const RmvSpec spec = StrToSpec(reference);
        if (mQnnr && spec.QNo > 0 && !mQnnr->FindByNumber(spec.QNo)) {
            Prompts().ShowMessage(QStringLiteral("There is no question \"%1\"").arg(reference));
            return;
        }
        // Each % is doubled before the call, so "#12%" is sent as "#12%%"; the messages still show
        // "#12%".
        subs.replace(QStringLiteral("%"), QStringLiteral("%%"));
        bool answered = false;
        {
            // The table is sized once it is filled, also after an error.
            auto size = qScopeGuard([this] { DBGrid1->FitColumns(); });
            // The result only says whether the server answered; an answered table can still hold
            // no charted rows.
            answered = GetFrequency(PID, solicitors, subs, statuses, bdsFrequency);
            // fillChart throws when the table lacks its count or label column; the guard still
            // fits the columns, and the error ends the step.
            fillChart();
        }
        // Runs after the guard, so the chart shows whatever fillChart left in the lists, which are
        // empty after a failure.
        showChart();
        // A missing answer and an answer with no charted rows get different messages; the second
        // also covers a table holding only its first row.
        if (!answered)
            Prompts().ShowMessage(QStringLiteral("No frequencies for \"%1\": the server did not "
                                                 "answer them")
                                      .arg(reference));
        else if (csData.isEmpty())
            Prompts().ShowMessage(QStringLiteral("No answers to \"%1\" from the chosen "
                                                 "respondents")
                                      .arg(reference));
    });
}

void TfrFreq::OfferQuestion(const TQuestion *question)
{
    // A reference the user has already typed is never replaced.
    if (!question || !mv::Trim(leSubs->text()).isEmpty())
        return;
    // Only these question kinds get a reference; for the others the field stays empty. A question
    // numbered 12 gives "#12".
    switch (question->QType) {
    case qkChoice:
    case qkMultipleChoice:
    case qkInteger:
    case qkHorizontalScale:
    case qkSlideScale:
    case qkBipolarScale:
        leSubs->setText(QStringLiteral("#") + QString::number(question->Qnumber));
        break;
    default:
        break;
    }
}

void TfrFreq::fillChart()
{
    csData.clear();
    csLabels.clear();
    // A closed table, after a refused or failed request, leaves both lists empty.
    if (!bdsFrequency.active())
        return;
    const int cntAt = bdsFrequency.fieldIndex(wire::Frequencies.cnt.name);
    const int labelAt = bdsFrequency.fieldIndex(wire::Frequencies.Label.name);
    if (cntAt < 0 || labelAt < 0)
        throw EDatabaseError(QStringLiteral("The frequency table has no \"cnt\" or \"Label\""));
    // The first row is shown in the table only.
    QList<TChartPoint> data, labels;
    // pos is stored as x of the count point and as y of the label point, so both lists index the
    // same row; a table of 4 records gives positions 1 to 3.
    for (int pos = 1; pos < bdsFrequency.recordCount(); ++pos) {
        const double count =
            mv::TryStrToInt64(mv::VariantToText(bdsFrequency.visibleValue(pos, cntAt))).value_or(0);
        data.append({double(pos), count, {}});
        labels.append({0, double(pos), bdsFrequency.visibleValue(pos, labelAt).toString()});
    }
    // Many values (a numeric question) would draw bars over each other: the chart keeps
    // the most frequent, in table order; the table keeps them all.
    if (data.size() > kMaxChartBars) {
        QList<int> order(data.size());
        std::iota(order.begin(), order.end(), 0);
        std::stable_sort(order.begin(), order.end(),
                         [&](int a, int b) { return data[a].y > data[b].y; });
        order.resize(kMaxChartBars);
        std::sort(order.begin(), order.end());
        for (int i : order) {
            csData.append(data[i]);
            csLabels.append(labels[i]);
        }
        Chart1->setTitle(QStringLiteral("The %1 most frequent of %2 values")
                             .arg(kMaxChartBars)
                             .arg(data.size()));
        return;
    }
    csData = data;
    csLabels = labels;
}

void TfrFreq::showChart()
{
    // The title is cleared only for an empty chart; fillChart sets it for a capped one.
    if (csData.isEmpty())
        Chart1->setTitle({});
    // Clearing the series deletes its old bar set before the new one is made.
    DataSeries->clear();
    axisLabels->clear();
    auto *bars = new QBarSet(QStringLiteral("cnt"));
    bars->setColor(kMoneyGreen);
    bars->setBorderColor(kMoneyGreen.darker(140));
    bars->setLabelColor(Qt::black);
    QStringList categories;
    QList<double> values;
    double highest = 0;
    for (int i = 0; i < csData.size(); ++i) {
        values.append(csData[i].y);
        highest = std::max(highest, csData[i].y);
        // A category axis merges equal texts: invisible marks keep two answers apart.
        QString label = i < csLabels.size() ? csLabels[i].label : QString();
        // Two labels "Yes" become "Yes" and "Yes" plus one mark; a third "Yes" gets two marks.
        while (categories.contains(label))
            label += QChar(0x200B);
        categories.append(label);
    }
    // The category axis draws its first category at the bottom and cannot be inverted:
    // handing the rows over last to first puts position 1 at the top.
    std::reverse(categories.begin(), categories.end());
    std::reverse(values.begin(), values.end());
    bars->append(values);
    DataSeries->append(bars);
    axisLabels->append(categories);
    // Adds ten percent of headroom for the value labels drawn past the bar ends, so a top count of
    // 50 asks for 0 to 55 before applyNiceNumbers rounds the range to tidy ticks; with no bars or
    // only zero counts the range is 0 to 1.
    axisCounts->setRange(0, highest > 0 ? highest * 1.1 : 1);
    axisCounts->applyNiceNumbers();
    Chart1->update();
}

void TfrFreq::bbtnExportClick()
{
    GuardedStep(kErrorPrefix + QStringLiteral("Export"), [&] {
        QString file =
            Prompts().SaveFileName(QStringLiteral("Export"), QStringLiteral("CSV files (*.csv)"));
        // A cancelled dialog does nothing, not even the table check.
        if (file.isEmpty())
            return;
        if (!bdsFrequency.active()) {
            Prompts().ShowMessage(QStringLiteral("Frequency table not active"));
            return;
        }
        // A name without a suffix gets ".csv": "freq" becomes "freq.csv", while "freq.txt" stays
        // as it is.
        if (QFileInfo(file).suffix().isEmpty())
            file += QStringLiteral(".csv");
        TCSVOptions options;
        options.mergeChangesFirst = false;
        const QByteArray csv = SaveDataSetToCsv(bdsFrequency, options);
        // Returns the table to its first record before the file is written.
        bdsFrequency.first();
        // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
        // or short write leaves an existing file unchanged; each failure raises an EFileError with
        // the file's error text.
        QSaveFile out(file);
        if (!out.open(QIODevice::WriteOnly) || out.write(csv) != csv.size() || !out.commit())
            throw EFileError(QStringLiteral("Cannot write file \"") + file + QStringLiteral("\": ")
                             + out.errorString());
        Prompts().ShowMessage(QStringLiteral("Frequency table exported"));
    });
}
