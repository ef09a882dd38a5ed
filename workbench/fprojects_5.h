#pragma once
// The modal "Project Management" dialog: the signed-in company's projects are listed,
// created, edited and deleted, and one is chosen for editing. It guards the server-side
// edit flag: a project flagged as open elsewhere cannot be chosen, and Ctrl+Alt+F4 (or
// the grid's context menu) clears the flag by hand.
#include "mvdataset.h"
#include "mvprompts.h"

#include <QDialog>
#include <QString>

#include <memory>

class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;
class TDataSource;
class TDBCheckBox;
class TDBDateEdit;
class TDBEdit;
class TDBGrid;
class TDBMemo;
class TDBNavigator;

class TProjects : public QDialog
{
    Q_OBJECT
public:
    explicit TProjects(QWidget *parent = nullptr);
    ~TProjects() override;

    QString UID;
    // Asked before a row is stored.
    QString ConfirmText;
    // Result of the last storing question.
    TModalResult LastAnswer = TModalResult::mrNone;

    TMVDataSet &bdsProjects() { return *mProjects; }

    // Stores the company id and, when it is not blank, loads its projects.
    void SetUID(const QString &uid);
    void LoadProjects();
    // The current row's "pid"; 0 when the table is not open or has no current row.
    int GetPID() const;
    QString GetDescription() const;

    // The read-only form used to pick the source of "Copy Project".
    void SetCopyMode();
    bool CopyMode() const { return mCopyMode; }

    // Handlers.
    void bbtnOKClick();
    // Ctrl+Alt+F4 (and nothing else): the manual release of the edit flag.
    void FormKeyDown(int key, Qt::KeyboardModifiers modifiers);
    void ReleaseEditFlag();
    void CheckBox1Change();

    // The controls, named as in the layout.
    QLabel *lblTop;
    TDBGrid *dgProjects;
    QGroupBox *dbgbProjectDetail;
    TDBCheckBox *DBCheckBox1;
    TDBEdit *DBEdit1;
    TDBDateEdit *DBDateEdit1;
    TDBDateEdit *DBDateEdit2;
    TDBEdit *DBEdit2;
    TDBMemo *DBMemo1;
    TDBNavigator *DBNavigator1;
    QCheckBox *CheckBox1;
    QPushButton *bbtnOK;
    QPushButton *bbtnClose;
    QPushButton *bbtnHelp;

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void bdsProjectsAfterInsert(TMVDataSet &ds);
    void bdsProjectsBeforePost(TMVDataSet &ds);
    void bdsProjectsBeforeDelete(TMVDataSet &ds);
    void bdsProjectsAfterScroll(TMVDataSet &ds);
    void attachHandlers(bool on);
    void refreshDetailCaption();
    bool rowFlaggedOpen() const;
    bool hasCurrentRow() const;

    std::unique_ptr<TMVDataSet> mProjects;
    TDataSource *mSource;
    bool mCopyMode = false;
    bool mLastPostStored = false;
};
