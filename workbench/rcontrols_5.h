#pragma once
// The editor of skips and quota checks: one row per code with its condition and label,
// typed, generated from the answer codes of other questions ("Populate") or imported
// from a quota-definition CSV file that also goes to the survey server.
#include "mvframe.h"

#include <QString>
#include <QStringList>

#include <vector>

class QAction;
class QLabel;
class QMenu;
class QToolBar;
class QToolButton;

// One row of a control item: what the grid shows and the item stores.
struct TControlRow
{
    QString code, condition, label;
};

// The quota-definition import shared by this editor and the main window: reads and checks
// the whole file first (nothing changes on a bad file), then clears and adds the rows
// through `frame`, uploads the file as the quota definition of question `qnumber` of
// project `pid` and commits the rows. False when the file was refused; every refusal
// and a refused upload are told to the user.
bool ImportQuotaDefinitions(TFrame &frame, const TQuestionnaire &qnnr, const QString &fileName,
                            const QString &pid, int qnumber);

class TfrControls : public TFrame
{
    Q_OBJECT
public:
    explicit TfrControls(QWidget *parent = nullptr);

    void setCQ(TQuestion *question) override;
    void ClearRows() override;
    void AddRow(int code, const QString &label, const QString &condition) override;
    void LoadFromQuestion() override;
    // Refuses (with a message, nothing written) a row whose code is no whole number of 0
    // or more, a row with a condition or label but no code, a label holding a backslash
    // and a condition holding a semicolon.
    bool SaveToQuestion() override;

    // The rows as shown, the empty ones included.
    std::vector<TControlRow> Rows() const;

    // Numeric order when both cells are whole numbers, else text order (locale,
    // case-sensitive); -1, 0 or 1.
    static int CompareCells(const QString &a, const QString &b);
    void SortByColumn(int column);

    // ---- handlers
    void actInsertExecute();
    void actDeleteExecute();
    void actMoveUpExecute();
    void actMoveDownExecute();
    void actRenumberDownExecute();
    void actSortDownExecute();
    void actAppendExecute();
    void actPopulateExecute();
    void actUpdateQuotaDefsExecute();
    void mvGridEditingDone(int row, int column);
    // A click on a column title: sorts by that column, asking first for a skip.
    void mvGridTitleClick(int column);

    // ---- components, named as in the layout
    TStringGrid *mvGrid;
    QToolBar *ToolBar1;
    QMenu *pmGrid;
    QLabel *lblFault; // the parser's message on the condition last typed
    QAction *actInsert, *actDelete, *actMoveUp, *actMoveDown, *actRenumberDown, *actSortDown,
        *actAppend, *actPopulate, *actUpdateQuotaDefs;

    static constexpr int ColCode = 0, ColCondition = 1, ColLabel = 2;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildLayout();
    void addRowText(const TControlRow &row);
    void setRowText(int row, const TControlRow &r);
    void swapRows(int a, int b);
    void commitCellEdit();
    int contentRowCount() const;
    QString questionName() const;
    void showSortIndicator(int column); // -1 hides it
    // A condition that does not parse shows red, with the parser's message as its tip.
    void markCondition(int row);
    // Beneath the grid: the first row whose condition does not parse, or nothing.
    void showFirstFault();
};
