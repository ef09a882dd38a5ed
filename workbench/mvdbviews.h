#pragma once
// Views over the in-memory dataset: a data source that turns the dataset's observer calls
// into Qt signals, a table model and grid whose current row follows the dataset's cursor,
// a navigator, and detail controls bound to one field of the current row.
//
// Editing goes through the dataset (edit, field writes, post), so its events (before
// post, after insert, before delete ...) see every change exactly as the screens expect.
// Errors raised by those events never cross the event loop: an abort is silent, any other
// error is shown through the prompts service.
#include "mvdataset.h"

#include <QAbstractTableModel>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QList>
#include <QObject>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTableView>
#include <QWidget>

#include <functional>

class QButtonGroup;
class QToolButton;

// The link between one dataset and the controls that show it.
class TDataSource : public QObject, public IDataSetObserver
{
    Q_OBJECT
public:
    explicit TDataSource(TMVDataSet *dataSet = nullptr, QObject *parent = nullptr);
    ~TDataSource() override;

    TMVDataSet *DataSet() const { return mDataSet; }
    void SetDataSet(TMVDataSet *dataSet);

    // False while a control is writing its value, so that the control is not refreshed
    // under the user's hands.
    bool Refreshing() const { return mRefreshing; }

    // Writes the pending values of every bound control into the current row (before a
    // post).
    void UpdateRecord();

    // Control registration (done by the controls themselves).
    void addUpdater(QObject *control, std::function<void()> update);
    void removeUpdater(QObject *control);

    // Field values of the current row changed without a cursor or state change (a control
    // or an event handler wrote them): the grid redraws that row, the detail controls
    // reload. The dataset does not report field writes itself, so writers call this; it
    // also runs once after every state change, when the dataset's own handlers (after
    // insert ...) have had their turn.
    void NotifyValuesChanged();

signals:
    void reset();
    void rowsInserted(int first, int last);
    void rowsRemoved(int first, int last);
    void rowChanged(int row);
    void currentChanged(int row);
    void stateChanged();
    void valuesChanged();
    // Any of the above: detail controls refresh on it.
    void dataChanged();

private:
    void dataSetReset(TMVDataSet &) override;
    void rowsInserted(TMVDataSet &, int first, int last) override;
    void rowsRemoved(TMVDataSet &, int first, int last) override;
    void rowChanged(TMVDataSet &, int row) override;
    void currentChanged(TMVDataSet &, int row) override;
    void stateChanged(TMVDataSet &) override;

    void queueValuesChanged();

    TMVDataSet *mDataSet = nullptr;
    bool mRefreshing = false;
    bool mValuesQueued = false;
    QList<QPair<QPointer<QObject>, std::function<void()>>> mUpdaters;
};

// The one rule by which grid cells and detail controls write a text into a field: a text
// equal to the field's text writes nothing (so opening and leaving an editor changes no
// row); otherwise the dataset enters edit state and TField::setAsString stores the text (an
// emptied text field holds the empty text, any other emptied field null). Answers whether
// the field was written. Errors propagate.
bool WriteFieldText(TField *field, const QString &text);

// One grid column: the field shown, its title, and an optional display format for dates
// and date-times (QDateTime format text).
struct TDBColumn
{
    QString fieldName;
    QString title;
    QString displayFormat;
    int width = 0; // 0: the view's default
    bool readOnly = false;
};

// The visible rows of the dataset as a table; editing a cell moves the dataset to that
// row, puts it into edit state and sets the field (the row is posted when the cursor
// moves on or the navigator posts). While a row is being inserted the model shows it as
// one more row where it will go (before the current row, or last after an append); the
// model changes row by row as rows are inserted, changed and removed, so views keep their
// scroll position and selection.
class TDataSetModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit TDataSetModel(TDataSource *source, QObject *parent = nullptr);

    // An empty list shows every field with its display name.
    void SetColumns(const QList<TDBColumn> &columns);
    const QList<TDBColumn> &Columns() const { return mColumns; }
    void SetReadOnly(bool on) { mReadOnly = on; }
    bool ReadOnly() const { return mReadOnly; }

    // The field index of a view column; -1 when the field is missing.
    int FieldIndexOf(int column) const;

    // The row being inserted; -1 when none.
    int InsertRow() const { return mInsertRow; }
    // Model row <-> visible dataset row; the insert row has no dataset row (-1).
    int DataSetRow(int modelRow) const;
    int ModelRow(int dataSetRow) const;
    // The model row of the dataset's cursor (the insert row while inserting); -1 when none.
    int CurrentRow() const;
    // Makes a model row the dataset's current row, posting a row in edit or insert state
    // first. False when the dataset refused (a failed post): the cursor stays.
    bool MoveToRow(int modelRow);
    // True while the model announces a change of its rows (views move their current index
    // then; that is no move of the user's).
    bool ChangingRows() const { return mChangingRows; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;

    // The text form of a value as the grid shows it.
    static QString DisplayText(const QVariant &value, TFieldType type,
                               const QString &displayFormat = {});

private:
    void resetAll();
    void onRowsInserted(int first, int last);
    void onRowsRemoved(int first, int last);
    void onRowChanged(int row);
    void onStateChanged();
    void emitRowChanged(int modelRow);
    // What the model should hold now: the dataset's visible rows and the insert row.
    int expectedRows() const;
    int insertPosition() const;
    bool inserting() const;

    TDataSource *mSource;
    QList<TDBColumn> mColumns;
    bool mReadOnly = false;
    int mRows = 0;
    int mInsertRow = -1;
    bool mChangingRows = false;
};

// A table view on a TDataSetModel: its current row and the dataset's cursor follow each
// other; a click on a header sorts by that field.
class TDBGrid : public QTableView
{
    Q_OBJECT
public:
    explicit TDBGrid(QWidget *parent = nullptr);

    void SetDataSource(TDataSource *source);
    TDataSource *DataSource() const { return mSource; }
    TDataSetModel *Model() const { return mModel; }
    void SetColumns(const QList<TDBColumn> &columns);
    void SetReadOnly(bool on);
    bool ReadOnly() const;
    // Sorting by a header click (on by default).
    void SetSortOnHeaderClick(bool on) { mSortOnClick = on; }
    // Fits each column to its content: a text column up to maxWidth pixels (the whole
    // text is in the tooltip), a number column to the widest value of all rows, never
    // cut. Screens call it after every change of their rows.
    void FitColumns(int maxWidth = 300);

private:
    void syncFromDataSet();
    void commitOpenEditor();
    void onCurrentRowChanged(const QModelIndex &current, const QModelIndex &previous);
    void onHeaderClicked(int section);

    QPointer<TDataSource> mSource;
    TDataSetModel *mModel = nullptr;
    bool mSyncing = false;
    bool mSortOnClick = true;
};

// Saves a row the source's dataset holds in edit before the screen closes or reloads it
// (the text of a cell being typed in included). Where the row save refuses it, the user is
// asked `question` under `caption`: Yes drops the change, No keeps the row in edit and
// answers false, and the caller must leave the row as it is.
bool PostOrAskToDiscard(TDataSource &source, const QString &caption, const QString &question);

// Buttons for the dataset: insert, delete, post, cancel, refresh and edit (each may be
// hidden; edit is hidden unless asked for).
class TDBNavigator : public QWidget
{
    Q_OBJECT
public:
    enum TNavButton {
        nbInsert = 1,
        nbDelete = 2,
        nbPost = 4,
        nbCancel = 8,
        nbRefresh = 16,
        nbEdit = 32
    };

    explicit TDBNavigator(QWidget *parent = nullptr);

    void SetDataSource(TDataSource *source);
    void SetVisibleButtons(int buttons);
    QToolButton *Button(TNavButton which) const;
    // Refresh runs this (the screen reloads its table); without one, refresh is hidden.
    std::function<void()> OnRefresh;

    // The actions themselves, guarded (errors shown, aborts silent).
    void Insert();
    void Delete();
    void Post();
    void Cancel();
    void Refresh();
    void Edit();
    // Asked before each action; false: the screen has handled (or refused) it and the
    // navigator does nothing more.
    std::function<bool(TNavButton)> BeforeAction;

private:
    bool allowed(TNavButton which);
    void updateButtons();
    QPointer<TDataSource> mSource;
    QToolButton *mInsert, *mDelete, *mPost, *mCancel, *mRefresh;
    QToolButton *mEdit;
    int mVisible = nbInsert | nbDelete | nbPost | nbCancel | nbRefresh;
};

// Common part of the detail controls: the binding to one field of the current row. Every
// control reads and writes through here, so every one follows the same rules: it shows
// nothing and writes nothing without such a field; a text equal to the field's text writes
// nothing; an emptied text is stored as the grid stores it (TField::setAsString: an empty
// text field stays an empty text, any other field becomes null).
class TDBFieldLink
{
public:
    explicit TDBFieldLink(QObject *control) : mControl(control) {}
    virtual ~TDBFieldLink();
    TDBFieldLink(const TDBFieldLink &) = delete;
    TDBFieldLink &operator=(const TDBFieldLink &) = delete;

    QString FieldName() const { return mFieldName; }
    // Binds the control to a field (name matched without regard to letter case) and
    // shows the current row's value; binding again replaces the previous binding.
    void Bind(TDataSource *source, const QString &fieldName);
    // Reloads the control from the field (nothing while the control itself is writing).
    virtual void Refresh() = 0;

protected:
    // The field of the current row; null when the dataset is closed, empty, or has no
    // such field (the control then shows nothing and writes nothing).
    TField *field() const;
    // Moves the dataset into edit state and writes text into the field; errors shown.
    void writeText(const QString &text);
    bool readOnlyField() const;
    // Writes what the control holds but has not written yet (before a post).
    virtual void commitPending() {}

    QPointer<TDataSource> mSource;
    QString mFieldName;
    bool mWriting = false; // the control is writing: do not refresh it
    bool mLoading = false; // the control is being refreshed: ignore its change signals

private:
    QObject *mControl;
    QMetaObject::Connection mConnection;
};

class TDBEdit : public QLineEdit, public TDBFieldLink
{
    Q_OBJECT
public:
    explicit TDBEdit(QWidget *parent = nullptr);
    void Refresh() override;
};

// A date field edited as text "yyyy-MM-dd"; empty text stores null. A text that is not a
// date is refused with a message and the field keeps its value.
class TDBDateEdit : public QLineEdit, public TDBFieldLink
{
    Q_OBJECT
public:
    explicit TDBDateEdit(QWidget *parent = nullptr);
    void Refresh() override;

protected:
    void commitPending() override;

private:
    void commit();
};

class TDBMemo : public QPlainTextEdit, public TDBFieldLink
{
    Q_OBJECT
public:
    explicit TDBMemo(QWidget *parent = nullptr);
    void Refresh() override;
};

// Stores ValueChecked / ValueUnchecked ("True" / "False") in the field.
class TDBCheckBox : public QCheckBox, public TDBFieldLink
{
    Q_OBJECT
public:
    explicit TDBCheckBox(const QString &caption = {}, QWidget *parent = nullptr);
    void Refresh() override;
    QString ValueChecked = QStringLiteral("True");
    QString ValueUnchecked = QStringLiteral("False");
};

// Radio buttons storing integers: item i stores Values[i] (or i when no values are set).
class TDBRadioGroup : public QGroupBox, public TDBFieldLink
{
    Q_OBJECT
public:
    explicit TDBRadioGroup(const QString &caption = {}, QWidget *parent = nullptr);
    void SetItems(const QStringList &captions, const QList<int> &values = {});
    void Refresh() override;
    int ItemIndex() const;
    // Lays the items out in this many columns, filled column by column.
    void SetColumns(int columns);

private:
    void arrangeColumns();
    QButtonGroup *mGroup;
    QList<int> mValues;
    int mColumns = 1;
};

// An editable combo box: the chosen or typed text goes into the field.
class TDBComboBox : public QComboBox, public TDBFieldLink
{
    Q_OBJECT
public:
    explicit TDBComboBox(QWidget *parent = nullptr);
    void Refresh() override;
};
