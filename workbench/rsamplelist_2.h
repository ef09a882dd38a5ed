#pragma once
// The respondents (samples) of one solicitor: how many are in each status, and the rows
// themselves, uploaded from CSV, saved to CSV, created blank, given key codes, edited,
// deleted, flipped between test and real ids and shown with their answers. Every row
// change goes to the server at once from the dataset's events. The solicitor editor owns
// one and tells it which project and solicitor to show.
#include "mvdataset.h"
#include "mvframe.h"
#include "wbframes.h"

#include <QString>

class QAction;
class QLabel;
class QMenu;
class QPushButton;
class QTabWidget;
class TDataSource;
class TDBGrid;
class TDBNavigator;
namespace wire {
struct TColumn;
}

class TSampleList : public TFrame
{
    Q_OBJECT
public:
    // "Show data" opens the browse window of `frames`; without one a TfrBrowser.
    explicit TSampleList(QWidget *parent = nullptr, const TFrameFactories &frames = {});
    ~TSampleList() override;

    QString PID;  // the project id
    int SID = -1; // the solicitor id; 0 or less while the solicitor is not saved

    // Loads the status counts and the rows of one solicitor; a row left in edit is saved
    // first (nothing is loaded while the user keeps a row that cannot be saved).
    void LoadSamples(const QString &pid, int sid);
    // Closes the row list; the status counts keep their values. A row left in edit is
    // saved first, or dropped when the server refuses it.
    void Clear();
    // The list belongs to no solicitor (one that is new or in edit): empty, no counts, and
    // uploads, blank respondents and key codes are refused.
    void ShowNoSolicitor();
    // Saves a row left in edit. Where the server refuses it the user chooses between
    // dropping the change and keeping the row: false then, and the caller must not close
    // or reload the list.
    bool FinishEdit();
    // Asks the server for the status counts again (after any change of the list).
    void RefreshCounts();
    // Loads a CSV file, checks it (bad lines, respondents already listed, asking the user
    // where a choice is needed) and uploads it as the solicitor's respondents; true when
    // the server took it. The message says what was added, skipped or refused.
    bool UploadSamples(const QString &fileName);
    // Sizes the status-count columns to their content.
    void SizeStatusColumns();

    // ---- menu and button handlers
    void mniLoadClick();                     // "Upload CSV file"
    void mniSaveClick();                     // "Save to CSV" (menu item and button)
    void mniRandomNumberClick();             // "Create Blank Respondents"
    void mniAssignKCsClick(QAction *sender); // "Assign Keycode" / "Assign Keycodes"
    void mniClearAQListClick();
    void mniFlipTestRidClick();
    void mniShowDataClick();
    void dbgSampleListTitleClick(int column);

    // ---- dataset handlers
    void bdsSampleListAfterInsert(TMVDataSet &ds);
    void bdsSampleListBeforePost(TMVDataSet &ds);
    void bdsSampleListBeforeDelete(TMVDataSet &ds);
    void bdsSampleListBeforeCancel(TMVDataSet &ds);

    // ---- components, named as in the layout
    TValueListEditor *vleFStatus;
    TMVDataSet bdsSampleList;
    TDataSource *dsSampleList;
    TDBGrid *dbgSampleList;
    TDBNavigator *DBNavigator1;
    QPushButton *btnSaveCSV;
    QPushButton *btnUpload, *btnBlank, *btnKeyCodes;
    QLabel *lblEmpty; // over the grid while no list is shown
    QTabWidget *pcSamples;
    QMenu *pmSamples;
    QAction *mniSampleListManagement, *mniLoad, *mniSave, *mniRandomNumber, *mniAssignKCs,
        *mniOneSample, *mniClearAQList, *mniFlipTestRid, *mniAssignKC, *mniShowData;

private:
    class TDetached;
    void attachEvents();
    bool requireSavedSolicitor();
    bool requireCurrentRow() const;
    void deleteSelected();
    void insertRow();
    void setControlsEnabled(bool on);
    void loadCounts(int sid);
    void afterListChange();
    int fieldInt(const wire::TColumn &column) const;
    QString fieldText(const wire::TColumn &column) const;

    // The respondent the server made for the row being inserted; 0 when none.
    int mInsertedRid = 0;
    std::function<std::unique_ptr<TfrBrowser>(QWidget *parent)> mBrowser;
};
