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

signals:
    void reset();
    void rowsInserted(int first, int last);
    void rowsRemoved(int first, int last);
    void rowChanged(int row);
    void currentChanged(int row);
    void stateChanged();
    // Any of the above: detail controls refresh on it.
    void dataChanged();

private:
    void dataSetReset(TMVDataSet &) override;
    void rowsInserted(TMVDataSet &, int first, int last) override;
    void rowsRemoved(TMVDataSet &, int first, int last) override;
    void rowChanged(TMVDataSet &, int row) override;
    void currentChanged(TMVDataSet &, int row) override;
    void stateChanged(TMVDataSet &) override;

    TMVDataSet *mDataSet = nullptr;
    bool mRefreshing = false;
    QList<QPair<QPointer<QObject>, std::function<void()>>> mUpdaters;
};

// One grid column: the field shown, its title, and an optional display format for dates
// and date-times (QDateTime format text).
struct TDBColumn
{
    QString fieldName;
    QString title;
    QString displayFormat;
    int width = 0;   // 0: the view's default
    bool readOnly = false;
};

// The visible rows of the dataset as a table; editing a cell moves the dataset to that
// row, puts it into edit state and sets the field (the row is posted when the cursor
// moves on or the navigator posts).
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
    TDataSource *mSource;
    QList<TDBColumn> mColumns;
    bool mReadOnly = false;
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

private:
    void syncFromDataSet();
    void onCurrentRowChanged(const QModelIndex &current, const QModelIndex &previous);
    void onHeaderClicked(int section);

    QPointer<TDataSource> mSource;
    TDataSetModel *mModel = nullptr;
    bool mSyncing = false;
    bool mSortOnClick = true;
};

// Buttons for the dataset: insert, delete, post, cancel, refresh and edit (each may be
// hidden; edit is hidden unless asked for).
class TDBNavigator : public QWidget
{
    Q_OBJECT
public:
    enum TNavButton {
        nbInsert = 1, nbDelete = 2, nbPost = 4, nbCancel = 8, nbRefresh = 16, nbEdit = 32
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

// Common part of the detail controls: the data source and the field name.
class TDBFieldLink
{
public:
    virtual ~TDBFieldLink() = default;
    QString FieldName() const { return mFieldName; }

protected:
    // The field of the current row; null when the dataset is closed, empty, or has no
    // such field (the control then shows nothing and writes nothing).
    TField *field() const;
    // Moves the dataset into edit state and writes text into the field; errors shown.
    void writeText(const QString &text);
    bool readOnlyField() const;

    QPointer<TDataSource> mSource;
    QString mFieldName;
    bool mWriting = false;   // the control is writing: do not refresh it
    bool mLoading = false;   // the control is being refreshed: ignore its change signals
};

class TDBEdit : public QLineEdit, public TDBFieldLink
{
    Q_OBJECT
public:
    explicit TDBEdit(QWidget *parent = nullptr);
    void Bind(TDataSource *source, const QString &fieldName);
    void Refresh();
};

// A date field edited as text "yyyy-MM-dd"; empty text stores null. A text that is not a
// date is refused with a message and the field keeps its value.
class TDBDateEdit : public QLineEdit, public TDBFieldLink
{
    Q_OBJECT
public:
    explicit TDBDateEdit(QWidget *parent = nullptr);
    void Bind(TDataSource *source, const QString &fieldName);
    void Refresh();

private:
    void commit();
};

class TDBMemo : public QPlainTextEdit, public TDBFieldLink
{
    Q_OBJECT
public:
    explicit TDBMemo(QWidget *parent = nullptr);
    void Bind(TDataSource *source, const QString &fieldName);
    void Refresh();
};

// Stores ValueChecked / ValueUnchecked ("True" / "False") in the field.
class TDBCheckBox : public QCheckBox, public TDBFieldLink
{
    Q_OBJECT
public:
    explicit TDBCheckBox(const QString &caption = {}, QWidget *parent = nullptr);
    void Bind(TDataSource *source, const QString &fieldName);
    void Refresh();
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
    void Bind(TDataSource *source, const QString &fieldName);
    void Refresh();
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
    void Bind(TDataSource *source, const QString &fieldName);
    void Refresh();
};
