#pragma once
// The solicitors (survey channels) of the open project: the list from the server, added,
// edited and deleted in place with the key-code rules of each survey method, key codes
// asked of the server, and below the list the sample list of the current solicitor. Each
// saved or deleted row goes to the server at once from the dataset's events.
#include "mvdataset.h"
#include "mvframe.h"
#include "wbframes.h"

#include <QString>

namespace wire {
struct TColumn;
}

class QPushButton;
class QSplitter;
class TDataSource;
class TDBComboBox;
class TDBDateEdit;
class TDBEdit;
class TDBGrid;
class TDBNavigator;
class TDBRadioGroup;
class TSampleList;

class TSolicitorEditor : public TProjectFrame
{
    Q_OBJECT
public:
    // The sample list takes the browse window of `frames`.
    explicit TSolicitorEditor(QWidget *parent = nullptr, const TFrameFactories &frames = {});
    ~TSolicitorEditor() override;

    // Stores the questionnaire, loads its project's solicitors and hands the project id
    // to the sample list. Null closes the table and sends nothing.
    void SetQnnr(TQuestionnaire *qnnr) override;
    // Reloads the solicitor table; nothing of the loading is written back.
    void LoadSolicitors();
    // Closes the solicitor table and the sample list; a row left in edit is saved first.
    void Clear() override;
    // Saves the rows left in edit (the sample list's, then the solicitor's); false when
    // the user keeps a row that cannot be saved.
    bool FinishEdits() override;
    // The questionnaire's project id; empty without one.
    QString ProjectID() const;

    // ---- control handlers
    void btnCheckKeycodeClick();
    void tbShowRespondentsChange();
    void rgSurveyMethodClick();

    // ---- dataset handlers
    void bdsSolicitorsAfterInsert(TMVDataSet &ds);
    void bdsSolicitorsAfterScroll(TMVDataSet &ds);
    void bdsSolicitorsAfterCancel(TMVDataSet &ds);
    void bdsSolicitorsBeforeCancel(TMVDataSet &ds);
    void bdsSolicitorsBeforeDelete(TMVDataSet &ds);
    void bdsSolicitorsBeforePost(TMVDataSet &ds);
    void bdsSolicitorsAfterPost(TMVDataSet &ds);
    void bdsSolicitorsBeforeEdit(TMVDataSet &ds);
    void bdsSolicitorsBeforeInsert(TMVDataSet &ds);

    // The survey methods in the order of their radio group, with their stored values.
    static const QStringList &SurveyMethodCaptions();
    static const QList<int> &SurveyMethodValues();
    // Methods whose solicitor has no key code of its own (each respondent gets one).
    static bool MethodWithoutKeycode(int method) { return method == 1 || method == 2; }
    static constexpr int kMethodDevelop = 29;
    static constexpr int kStatusTestStage = -99;

    // ---- components, named as in the layout
    TMVDataSet bdsSolicitors;
    TDataSource *dsSolicitors;
    TDBGrid *dbgSolicitors;
    TDBNavigator *DBNavigator1;
    QPushButton *tbShowRespondents; // "Show Respondents" (a toggle)
    QWidget *pnlDetail;
    TDBEdit *dbeTitle, *dbeKeyCode;
    QPushButton *btnCheckKeycode;
    TDBRadioGroup *rgSurveyMethod, *rgStatus;
    TDBDateEdit *dbdStartDate, *dbdEndDate;
    TDBComboBox *dbcLang;
    QSplitter *splitter;
    TSampleList *SampleList;

private:
    class TDetached;
    void attachEvents();
    void showSampleListOfCurrentRow();
    bool finishOwnEdit();
    void deleteCurrentSolicitor();
    int currentInt(const wire::TColumn &column) const;
    QString currentText(const wire::TColumn &column) const;
};
