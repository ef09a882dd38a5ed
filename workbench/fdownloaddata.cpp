#include "fdownloaddata.h"

#include "fmessage.h"
#include "mvprompts.h"
#include "rselectsamples.h"
#include "udataexport.h"
#include "uqnnr_5.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QVBoxLayout>

TfoDownloadData::TfoDownloadData(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("foDownloadData"));
    setWindowTitle(QStringLiteral("Download Data"));
    setMinimumSize(520, 420);

    rgSyntax = new QGroupBox(QStringLiteral("Syntax"), this);
    rgSyntax->setObjectName(QStringLiteral("rgSyntax"));
    rbSpss = new QRadioButton(QStringLiteral("SPSS/PSPP"), rgSyntax);
    rbSpss->setObjectName(QStringLiteral("rbSpss"));
    rbStata = new QRadioButton(QStringLiteral("Stata"), rgSyntax);
    rbStata->setObjectName(QStringLiteral("rbStata"));
    rbSpss->setChecked(true);
    auto *radios = new QGridLayout(rgSyntax);
    radios->addWidget(rbSpss, 0, 0);
    radios->addWidget(rbStata, 0, 1);

    frSelectSamples1 = new TfrSelectSamples(this);
    frSelectSamples1->setObjectName(QStringLiteral("frSelectSamples1"));

    ButtonPanel = new QDialogButtonBox(this);
    OKButton = ButtonPanel->addButton(QDialogButtonBox::Ok);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    CancelButton = ButtonPanel->addButton(QDialogButtonBox::Cancel);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    OKButton->setDefault(true);
    connect(OKButton, &QPushButton::clicked, this, &TfoDownloadData::OKButtonClick);
    connect(CancelButton, &QPushButton::clicked, this, &TfoDownloadData::CancelButtonClick);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(rgSyntax);
    layout->addWidget(frSelectSamples1, 1);
    layout->addWidget(ButtonPanel);
}

void TfoDownloadData::SetSolicitors(TMVDataSet &solicitors)
{
    frSelectSamples1->SolicitorData = &solicitors;
    frSelectSamples1->LoadSolicitors();
}

QString TfoDownloadData::SelectedSolicitors() const
{
    return frSelectSamples1->SelectedSolicitors();
}

QString TfoDownloadData::SelectedStatuses() const
{
    return frSelectSamples1->SelectedStatuses();
}

QString TfoDownloadData::Syntax() const
{
    if (rbSpss->isChecked())
        return QStringLiteral("SPSS");
    if (rbStata->isChecked())
        return QStringLiteral("Stata");
    return {};
}

void TfoDownloadData::OKButtonClick()
{
    FileName = Prompts().SaveFileName(QStringLiteral("Download Data"),
                                      QStringLiteral("CSV files (*.csv)"));
    // The save dialog's default extension: a name typed without one becomes a CSV file.
    if (!FileName.isEmpty()) {
        const qsizetype slash = FileName.lastIndexOf(QLatin1Char('/'));
        if (FileName.lastIndexOf(QLatin1Char('.')) <= slash)
            FileName += QStringLiteral(".csv");
    }
    accept();
}

void TfoDownloadData::CancelButtonClick()
{
    FileName.clear();
    reject();
}

namespace {

// The progress window's side of an export: shows its texts, keeps the window painted and
// answering (so that its Cancel button can be pressed) and stops the export on Cancel.
class TWindowExportObserver : public IExportObserver
{
public:
    explicit TWindowExportObserver(TMsgForm &window) : mWindow(window) { mSincePump.start(); }
    void Progress(const QString &text) override
    {
        mWindow.SetSub(text);
        mSincePump.restart();
    }
    bool KeepGoing() override
    {
        // Every respondent line asks; letting messages run for each would cost more than
        // the line, and a few dozen times a second keeps the window lively.
        if (mSincePump.elapsed() >= 30) {
            QApplication::processEvents();
            mSincePump.restart();
        }
        return !mWindow.CancelRequested();
    }

private:
    TMsgForm &mWindow;
    QElapsedTimer mSincePump;
};

} // namespace

void ExportDataWithProgress(TQuestionnaire &qnnr, const TfoDownloadData &choices)
{
    if (choices.FileName.isEmpty())
        return;
    if (qnnr.IsExporting()) {
        Prompts().ShowMessage(QStringLiteral("A data export is running already"));
        return;
    }
    TMsgForm progress;
    // The main window takes no command while the export runs: nothing can close the
    // project under it, and the window still repaints through the progress texts.
    progress.setWindowModality(Qt::ApplicationModal);
    progress.SetMain(QStringLiteral("Downloading data... Please wait"));
    progress.bbtnClose->hide();
    progress.SetBusy(true);
    progress.show();
    progress.SetSub(QStringLiteral("Starting download..."));

    QString result;
    {
        TWindowExportObserver observer(progress);
        try {
            qnnr.ExportData(choices.SelectedSolicitors(), choices.SelectedStatuses(),
                            choices.FileName, choices.Syntax(), &observer);
            result = progress.GetSub();
        } catch (...) {
            result = CurrentExceptionText();
        }
    }
    progress.SetBusy(false);
    progress.hide();
    Prompts().ShowMessage(result);
}
