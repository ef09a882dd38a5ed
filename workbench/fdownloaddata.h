#pragma once
// The "Download Data" dialog: which respondents to export (by solicitor and status, in
// the sample-selection frame), which syntax to write and under which file name; and the
// run of the export behind a progress window.
#include <QDialog>
#include <QString>

class QDialogButtonBox;
class QGroupBox;
class QPushButton;
class QRadioButton;
class TMVDataSet;
class TQuestionnaire;
class TfrSelectSamples;

class TfoDownloadData : public QDialog
{
    Q_OBJECT
public:
    explicit TfoDownloadData(QWidget *parent = nullptr);

    // The chosen data file; empty when none was chosen.
    QString FileName;

    // The solicitor table of the solicitor editor, listed by the sample-selection frame.
    void SetSolicitors(TMVDataSet &solicitors);
    // Ticked solicitor ids and status codes, joined by commas; empty selects all.
    QString SelectedSolicitors() const;
    QString SelectedStatuses() const;
    // "SPSS" or "Stata" by the radio group; empty when neither is selected.
    QString Syntax() const;

    void OKButtonClick();
    void CancelButtonClick();

    QGroupBox *rgSyntax;
    QRadioButton *rbSpss;
    QRadioButton *rbStata;
    // Which respondents: statuses and solicitors, between the syntax choice and the buttons.
    TfrSelectSamples *frSelectSamples1;
    QDialogButtonBox *ButtonPanel;
    QPushButton *OKButton;
    QPushButton *CancelButton;
};

// Runs the questionnaire's export for the dialog's choices while an application-modal
// progress window shows its progress texts, then shows the last of them, or the error
// that stopped the export. Without a file name nothing is exported and no window opens.
void ExportDataWithProgress(TQuestionnaire &qnnr, const TfoDownloadData &choices);
