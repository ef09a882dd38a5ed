#pragma once
// Frequencies of one question or sub-variable of the collected data, for chosen
// respondent statuses and solicitors: the server's table in a grid and as horizontal bars,
// and the table's export to CSV.
#include "mvdataset.h"
#include "mvframe.h"

#include <QList>
#include <QString>

class QBarCategoryAxis;
class QChart;
class QChartView;
class QHorizontalBarSeries;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QValueAxis;
class TDataSource;
class TDBGrid;
class TfrSelectSamples;

class TfrFreq : public TProjectFrame
{
    Q_OBJECT
public:
    explicit TfrFreq(QWidget *parent = nullptr);
    ~TfrFreq() override;

    QString PID;

    // Stores the project id: a project refills the solicitor choice, none closes the
    // table and empties "Sub def : ".
    void SetPID(const QString &pid) override;
    // Empties the chart and closes the table.
    void Clear() override;
    // The solicitor table of the sample selection (not owned).
    void SetSolicitorData(TMVDataSet *dataSet);

    // Puts a coded question's reference into an empty "Sub def : " (the researcher who
    // selected it and looks at frequencies means it).
    void OfferQuestion(const TQuestion *question);
    // The chart shows at most this many bars.
    static constexpr int kMaxChartBars = 20;

    void BitBtn1Click();    // OK: runs the request
    void bbtnExportClick(); // "Export"

    // One point of a chart list source.
    struct TChartPoint
    {
        double x = 0;
        double y = 0;
        QString label;
    };
    QList<TChartPoint> csData;   // (row position, count) per charted row
    QList<TChartPoint> csLabels; // (0, row position) labelled with the row's label

    // ---- components, named as in the layout
    TMVDataSet bdsFrequency;
    TDataSource *DataSource1;
    TDBGrid *DBGrid1;
    QTabWidget *pcFrequency;
    QChartView *chartView;
    QChart *Chart1;
    QHorizontalBarSeries *DataSeries;
    QBarCategoryAxis *axisLabels; // left; the last category is drawn at the top
    QValueAxis *axisCounts;       // bottom
    QLineEdit *leSubs;
    TfrSelectSamples *frSelectSamples1;
    QPushButton *BitBtn1, *bbtnExport;

private:
    void fillChart();
    void showChart();
};
