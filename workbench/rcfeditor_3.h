#pragma once
// The code-frame editor: one code frame as a list of code and caption rows that the user
// adds to, pastes into, reorders, renumbers and sorts, stored back into the
// questionnaire's frames on request. The code grids embed it; the question list shows it
// in a dialog.
//
// The editor keeps its own copy of the lines and owns every options item it has shown:
// an item dropped from the list (deleted or pasted over) stays alive until another frame
// is shown or the editor is freed, so that a view still holding it (the options panel's
// property grid) never holds a freed item, and a failed store leaves everything usable.
#include "mvframe.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class QAction;
class QLineEdit;
class QMenu;
class QPushButton;
class QToolBar;
class QToolButton;
class TCodeFrame;
class TCodeItem;

class TCFEditor : public TFrame
{
    Q_OBJECT
public:
    explicit TCFEditor(QWidget *parent = nullptr);
    ~TCFEditor() override;

    // ---- fields
    bool ItemOptions = false; // new lines get an options item (user defined forms)
    QString ProjectID;        // given to options items created on editing
    int QNumber = 0;          // likewise

    TValueListEditor *GetEditor() override;

    // Shows a copy of the frame's lines with clones of their items; null empties the list.
    void SetCodeFrame(const TCodeFrame *frame);
    void AddCode(const QString &code, const QString &caption);
    // Replaces the whole list with the pasted lines; no lines leave the list unchanged.
    void PasteCodes(const QString &text);
    // Every code a whole number and none twice; otherwise says which and returns false.
    bool CheckDuplicates();
    // Stores the list's lines (with copies of their items) as frame cfid of the
    // questionnaire; false (with a message) when a code is refused, nothing stored then.
    bool SaveToFrame(int cfid);
    void EnableEditing();

    // ---- the list as lines: rows holding a code or a caption, "code=caption"
    QStringList Lines() const;
    int LineCount() const;
    QString CodeText(int line) const; // line counted from 0
    QString Caption(int line) const;
    // The options item of line n, counted from 1 (the grids frame's CodeItemAt); null when
    // the line has none or there is no such line. Owned by the editor.
    TCodeItem *CodeItemAt(int n) const;

    // ---- handlers
    void edCodeLabelChange();
    void bbtnAddClick();
    void VLEEditingDone(int row, int column);
    void VLEEnter();
    void actInsertAboveExecute();
    void actInsertBelowExecute();
    void actDeleteExecute();
    void actMoveUpExecute();
    void actMoveDownExecute();
    void actRenumberExecute();
    void actReverseNumberExecute();
    void actSortExecute();
    void actPasteExecute();
    void actOpenTextEditorExecute();

    // ---- components, named as in the layout
    QToolBar *ToolBar1;
    QToolButton *tbInsertAbove, *tbRenumberDown, *tbRenumberUp, *tbSort, *tbPaste, *tbDelete,
        *tbInsertBelow, *tbMoveDown, *tbMoveUp, *tvOpenTextEditor;
    QWidget *Panel3, *Panel1;
    QLineEdit *edCodeLabel;
    QPushButton *bbtnAdd;
    TValueListEditor *VLE;
    QMenu *pmVle;
    QAction *actInsertAbove, *actDelete, *actRenumber, *actReverseNumber, *actSort, *actPaste,
        *actInsertBelow, *actOpenTextEditor, *actMoveDown, *actMoveUp;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildLayout();
    void buildActions();
    bool rowHasContent(int row) const;
    std::vector<int> contentRows() const;
    int largestCode() const;
    // Adds one code as AddCode does, numbering an empty code after `largest` and raising it;
    // answers the row (neither made current nor sized).
    int addCodeRow(const QString &code, const QString &caption, int &largest);
    TCodeItem *itemOfRow(int row) const;
    void setRowItem(int row, TCodeItem *item);
    TCodeItem *newItem(std::unique_ptr<TCodeItem> item);
    void setRow(int row, const QString &code, const QString &caption, TCodeItem *item);
    int appendRow(const QString &code, const QString &caption, TCodeItem *item);
    void clearList();
    void ensureOneRow();
    struct TRow
    {
        QString code, caption;
        TCodeItem *item = nullptr;
    };
    std::vector<TRow> takeContentRows() const;
    void replaceRows(const std::vector<TRow> &rows);
    void commitCellEdit();

    std::vector<std::unique_ptr<TCodeItem>> mItems; // every item shown since SetCodeFrame
    bool mPasting = false;                          // editing-done is detached meanwhile
};
