#pragma once
// The choice of respondents for reports: check lists of respondent statuses and of the
// project's solicitors, handed to the owner as comma-separated code lists, the form the
// frequency and data-export requests take. Embedded by the frequency frame and the
// data-export dialog.
#include <QString>
#include <QWidget>

class QGroupBox;
class QListWidget;
class TMVDataSet;

class TfrSelectSamples : public QWidget
{
    Q_OBJECT
public:
    explicit TfrSelectSamples(QWidget *parent = nullptr);

    // The solicitor table the solicitor items come from (not owned; the owner keeps it
    // alive while this frame lives).
    TMVDataSet *SolicitorData = nullptr;

    // Codes of the checked items in list order, joined by ","; empty when none is checked.
    QString SelectedStatuses() const;
    QString SelectedSolicitors() const;
    // Refills the solicitor items from SolicitorData (empty when it is not open); check
    // marks go with the old items.
    void LoadSolicitors();
    // Refills the solicitor items, keeping the check marks of solicitors still there: the
    // list follows solicitors added or deleted since, each time the frame is shown.
    void RefreshSolicitors();

    // Checks or unchecks the items carrying these codes (tests and owners that preset a
    // choice); codes without an item are ignored.
    void CheckStatuses(const QList<int> &codes, bool on = true);
    void CheckSolicitors(const QList<int> &ids, bool on = true);

    QGroupBox *gbStatuses, *gbSolicitors;
    QListWidget *cgStatuses;   // "Sample Statuses"
    QListWidget *cgSolicitors; // "Select Solicitors"

protected:
    void showEvent(QShowEvent *event) override;
};
