/*
 * TDataSource observes a TMVDataSet and re-emits each of its changes as Qt signals, each followed
 * by dataChanged. TDataSetModel maps dataset records to table rows and, while the dataset is
 * inserting, shows a phantom row for the new record. TDBGrid, TDBNavigator and the TDBFieldLink
 * controls listen to a source; before a post or a move, UpdateRecord runs each registered updater
 * so open editors and pending controls write their text first. The field controls avoid echo with
 * mWriting (skip refresh while writing) and mLoading (skip writing while refreshing).
 */
#include "mvdbviews.h"

#include "mvprompts.h"
#include "mvtext.h"

#include <QApplication>
#include <QButtonGroup>
#include <QDate>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QRegularExpression>
#include <QRadioButton>
#include <QScopedValueRollback>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// A field whose values are numbers: shown right-aligned, and measured in full.
bool isNumber(TFieldType type)
{
    switch (type) {
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftWord:
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
    case TFieldType::ftBCD:
    case TFieldType::ftAutoInc:
    case TFieldType::ftLargeint:
    case TFieldType::ftFMTBcd:
        return true;
    default:
        return false;
    }
}

} // namespace

// ---------------------------------------------------------------- TDataSource

TDataSource::TDataSource(TMVDataSet *dataSet, QObject *parent) : QObject(parent)
{
    // Goes through SetDataSet, so the constructor registers the observer and emits reset the same
    // way later changes do.
    SetDataSet(dataSet);
}

TDataSource::~TDataSource()
{
    if (mDataSet)
        mDataSet->removeObserver(this);
}

// Setting the same dataset again does nothing; otherwise the old registration is dropped before
// the new one, so a source observes one dataset at a time, and reset makes models rebuild from the
// new data.
void TDataSource::SetDataSet(TMVDataSet *dataSet)
{
    if (dataSet == mDataSet)
        return;
    if (mDataSet)
        mDataSet->removeObserver(this);
    mDataSet = dataSet;
    if (mDataSet)
        mDataSet->addObserver(this);
    emit reset();
    emit dataChanged();
}

void TDataSource::UpdateRecord()
{
    // Loops over a copy, since an updater may add or remove updaters while it runs; entries whose
    // control has been destroyed hold a null QPointer and are skipped.
    const auto updaters = mUpdaters;
    for (const auto &u : updaters)
        if (u.first)
            u.second();
}

void TDataSource::addUpdater(QObject *control, std::function<void()> update)
{
    mUpdaters.append({QPointer<QObject>(control), std::move(update)});
}

void TDataSource::removeUpdater(QObject *control)
{
    // Walks backwards so removeAt does not shift entries not yet visited; entries whose control is
    // already gone are pruned as well.
    for (qsizetype i = mUpdaters.size() - 1; i >= 0; --i)
        if (!mUpdaters[i].first || mUpdaters[i].first == control)
            mUpdaters.removeAt(i);
}

void TDataSource::NotifyValuesChanged()
{
    emit valuesChanged();
    emit dataChanged();
}

void TDataSource::queueValuesChanged()
{
    // Coalesces: however many state changes arrive before the event loop runs, one valuesChanged
    // goes out. The flag is cleared before notifying, so a change during notification queues
    // again.
    if (mValuesQueued)
        return;
    mValuesQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            mValuesQueued = false;
            NotifyValuesChanged();
        },
        Qt::QueuedConnection);
}

// Each observer callback re-emits the dataset's event without the dataset argument and then
// dataChanged, which listeners without finer handling use to refresh wholesale.
void TDataSource::dataSetReset(TMVDataSet &)
{
    emit reset();
    emit dataChanged();
}

void TDataSource::rowsInserted(TMVDataSet &, int first, int last)
{
    emit rowsInserted(first, last);
    emit dataChanged();
}

void TDataSource::rowsRemoved(TMVDataSet &, int first, int last)
{
    emit rowsRemoved(first, last);
    emit dataChanged();
}

void TDataSource::rowChanged(TMVDataSet &, int row)
{
    emit rowChanged(row);
    emit dataChanged();
}

void TDataSource::currentChanged(TMVDataSet &, int row)
{
    emit currentChanged(row);
    emit dataChanged();
}

void TDataSource::stateChanged(TMVDataSet &)
{
    emit stateChanged();
    emit dataChanged();
    // The dataset's after-insert handler fills the new row after this call.
    queueValuesChanged();
}

// Returns true only when it wrote: a null or read-only field, or unchanged text, gives false. The
// unchanged check is skipped in browse state on an empty dataset. In browse state edit is called
// first so setAsString goes into the edit buffer.
bool WriteFieldText(TField *field, const QString &text)
{
    if (!field || field->readOnly())
        return false;
    TMVDataSet *ds = field->dataSet();
    const bool editing =
        ds->state() == TDataSetState::dsEdit || ds->state() == TDataSetState::dsInsert;
    if ((editing || !ds->isEmpty()) && field->asString() == text)
        return false;
    if (ds->state() == TDataSetState::dsBrowse)
        ds->edit();
    field->setAsString(text);
    return true;
}

// ---------------------------------------------------------------- TDataSetModel

TDataSetModel::TDataSetModel(TDataSource *source, QObject *parent)
    : QAbstractTableModel(parent), mSource(source)
{
    // Starts in step with the dataset: when it is already inserting, the phantom row's place is
    // computed now rather than waiting for a stateChanged.
    mRows = expectedRows();
    mInsertRow = inserting() ? insertPosition() : -1;
    connect(source, &TDataSource::reset, this, &TDataSetModel::resetAll);
    connect(source, qOverload<int, int>(&TDataSource::rowsInserted), this,
            &TDataSetModel::onRowsInserted);
    connect(source, qOverload<int, int>(&TDataSource::rowsRemoved), this,
            &TDataSetModel::onRowsRemoved);
    connect(source, qOverload<int>(&TDataSource::rowChanged), this, &TDataSetModel::onRowChanged);
    connect(source, qOverload<>(&TDataSource::stateChanged), this, &TDataSetModel::onStateChanged);
    // valuesChanged repaints only the current row, the one that shows edit-buffer values.
    connect(source, &TDataSource::valuesChanged, this, [this] { emitRowChanged(CurrentRow()); });
}

bool TDataSetModel::inserting() const
{
    TMVDataSet *ds = mSource->DataSet();
    return ds && ds->active() && ds->state() == TDataSetState::dsInsert;
}

int TDataSetModel::expectedRows() const
{
    TMVDataSet *ds = mSource->DataSet();
    if (!ds || !ds->active())
        return 0;
    // Example: five stored records while inserting give six model rows.
    return ds->recordCount() + (inserting() ? 1 : 0);
}

int TDataSetModel::insertPosition() const
{
    // The dataset does not say whether the row was opened by insert (before the current
    // row) or append (at the end); append leaves it at the end of the rows.
    TMVDataSet *ds = mSource->DataSet();
    const int count = ds->recordCount();
    if (count == 0 || ds->eof())
        return count;
    // recNo is clamped into 0..count, so an out-of-range cursor still puts the phantom row at a
    // valid place.
    return std::clamp(ds->recNo(), 0, count);
}

// Example: with mInsertRow 2, model rows 0 and 1 are records 0 and 1, row 2 is the phantom (-1)
// and row 3 is record 2.
int TDataSetModel::DataSetRow(int modelRow) const
{
    if (modelRow < 0 || modelRow >= mRows || modelRow == mInsertRow)
        return -1;
    return (mInsertRow >= 0 && modelRow > mInsertRow) ? modelRow - 1 : modelRow;
}

// The inverse: with mInsertRow 2, record 2 shows at model row 3; a row past mRows gives -1.
int TDataSetModel::ModelRow(int dataSetRow) const
{
    if (dataSetRow < 0)
        return -1;
    const int row = (mInsertRow >= 0 && dataSetRow >= mInsertRow) ? dataSetRow + 1 : dataSetRow;
    return row < mRows ? row : -1;
}

int TDataSetModel::CurrentRow() const
{
    TMVDataSet *ds = mSource->DataSet();
    if (!ds || !ds->active())
        return -1;
    // While inserting, the current row is the phantom row, whatever recNo says.
    if (mInsertRow >= 0)
        return mInsertRow;
    return ModelRow(ds->recNo());
}

// True when the dataset cursor ends on the record behind modelRow; the phantom row succeeds
// without moving. Leaving an insert, or an edit of another row, flushes the updaters and posts
// first; a failed post, or one that leaves the dataset out of browse, refuses the move.
bool TDataSetModel::MoveToRow(int modelRow)
{
    TMVDataSet *ds = mSource->DataSet();
    if (!ds || !ds->active() || modelRow < 0 || modelRow >= mRows)
        return false;
    if (modelRow == mInsertRow)
        return true;
    int target = DataSetRow(modelRow);
    if (ds->state() == TDataSetState::dsInsert) {
        mSource->UpdateRecord();
        if (!ds->post() || ds->state() != TDataSetState::dsBrowse)
            return false;
        // The stored row now stands among the others and pushes later ones down.
        if (ds->recNo() >= 0 && ds->recNo() <= target)
            ++target;
    } else if (ds->state() == TDataSetState::dsEdit && ds->recNo() != target) {
        mSource->UpdateRecord();
        if (!ds->post() || ds->state() != TDataSetState::dsBrowse)
            return false;
    }
    if (target < 0 || target >= ds->recordCount())
        return false;
    if (ds->recNo() != target)
        ds->setRecNo(target);
    return ds->recNo() == target;
}

void TDataSetModel::resetAll()
{
    // mChangingRows stays true through the reset so the grid's sync handlers ignore the passing
    // current-index changes; the rollback restores it on every return path.
    QScopedValueRollback changing(mChangingRows, true);
    beginResetModel();
    mRows = expectedRows();
    mInsertRow = inserting() ? insertPosition() : -1;
    endResetModel();
}

void TDataSetModel::onRowsInserted(int first, int last)
{
    TMVDataSet *ds = mSource->DataSet();
    // Anything unexpected, or an insert reported while the dataset is still inserting, falls back
    // to a full reset instead of a guessed incremental update.
    if (!ds || !ds->active() || first < 0 || last < first || inserting()) {
        resetAll();
        return;
    }
    QScopedValueRollback changing(mChangingRows, true);
    if (mInsertRow >= 0) {
        if (first == last && first == mInsertRow) {
            // The row shown while inserting is the row stored: it stays where it is.
            mInsertRow = -1;
            emitRowChanged(first);
        } else {
            // Otherwise the phantom row is dropped first, so the stored rows can be inserted at
            // their own dataset positions.
            beginRemoveRows({}, mInsertRow, mInsertRow);
            mInsertRow = -1;
            --mRows;
            endRemoveRows();
        }
    }
    // The incremental insert happens only when it yields exactly the dataset's count: mRows 4 plus
    // rows 2..3 must give 6. Otherwise reset, unless the counts already agree, as when the stored
    // row took the phantom's place above.
    if (mRows + (last - first + 1) != expectedRows() || first > mRows) {
        if (mRows != expectedRows())
            resetAll();
        return;
    }
    beginInsertRows({}, first, last);
    mRows += last - first + 1;
    endInsertRows();
}

void TDataSetModel::onRowsRemoved(int first, int last)
{
    // Any removal while a phantom row exists, or one that does not match the new record count,
    // resets.
    if (mInsertRow >= 0 || first < 0 || last < first || last >= mRows
        || mRows - (last - first + 1) != expectedRows()) {
        resetAll();
        return;
    }
    QScopedValueRollback changing(mChangingRows, true);
    beginRemoveRows({}, first, last);
    mRows -= last - first + 1;
    endRemoveRows();
}

void TDataSetModel::onRowChanged(int row)
{
    // A count mismatch means the model is out of step with the dataset; a reset rebuilds it rather
    // than repainting a stale row.
    if (mRows != expectedRows()) {
        resetAll();
        return;
    }
    const int modelRow = ModelRow(row);
    if (modelRow < 0)
        resetAll();
    else
        emitRowChanged(modelRow);
}

void TDataSetModel::onStateChanged()
{
    // Entering insert adds the phantom row at insertPosition when the count grew by exactly one;
    // leaving insert without a stored row removes it. Any mismatch that remains afterwards resets.
    const bool nowInserting = inserting();
    if (nowInserting && mInsertRow < 0 && mRows + 1 == expectedRows()) {
        const int pos = insertPosition();
        QScopedValueRollback changing(mChangingRows, true);
        beginInsertRows({}, pos, pos);
        mInsertRow = pos;
        ++mRows;
        endInsertRows();
    } else if (!nowInserting && mInsertRow >= 0 && mRows - 1 == expectedRows()) {
        // Cancelled (a stored row arrives through rowsInserted first).
        QScopedValueRollback changing(mChangingRows, true);
        beginRemoveRows({}, mInsertRow, mInsertRow);
        mInsertRow = -1;
        --mRows;
        endRemoveRows();
    }
    if (mRows != expectedRows() || nowInserting != (mInsertRow >= 0)) {
        resetAll();
        return;
    }
    // Edit started or ended: the current row shows the edit buffer or the stored values.
    emitRowChanged(CurrentRow());
}

void TDataSetModel::emitRowChanged(int modelRow)
{
    // Rows outside the model and column-less models are ignored, so no invalid index is emitted.
    if (modelRow >= 0 && modelRow < mRows && columnCount() > 0)
        emit dataChanged(index(modelRow, 0), index(modelRow, columnCount() - 1));
}

void TDataSetModel::SetColumns(const QList<TDBColumn> &columns)
{
    // A reset, because the column count and headers change with the columns.
    beginResetModel();
    mColumns = columns;
    endResetModel();
}

// Without configured columns each model column is the field of the same index; with them the
// column's fieldName is looked up in the dataset.
int TDataSetModel::FieldIndexOf(int column) const
{
    TMVDataSet *ds = mSource->DataSet();
    if (!ds)
        return -1;
    if (mColumns.isEmpty())
        return column < ds->fieldCount() ? column : -1;
    if (column < 0 || column >= mColumns.size())
        return -1;
    return ds->fieldIndex(mColumns[column].fieldName);
}

int TDataSetModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : mRows;
}

// Configured columns fix the count; otherwise there is one column per dataset field.
int TDataSetModel::columnCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return 0;
    if (!mColumns.isEmpty())
        return int(mColumns.size());
    TMVDataSet *ds = mSource->DataSet();
    return ds ? ds->fieldCount() : 0;
}

// Null or invalid values show blank. Date types use the column's format when one is given, else
// DateToStr or DateTimeToStr; a QDate value is placed at midnight. Binary types show (BLOB), and
// byte arrays are read as UTF-8.
QString TDataSetModel::DisplayText(const QVariant &value, TFieldType type,
                                   const QString &displayFormat)
{
    if (!value.isValid() || value.isNull())
        return {};
    switch (type) {
    case TFieldType::ftDate:
    case TFieldType::ftDateTime:
    case TFieldType::ftTimeStamp:
    case TFieldType::ftTime: {
        QDateTime dt = value.toDateTime();
        if (value.typeId() == QMetaType::QDate)
            dt = QDateTime(value.toDate(), QTime(0, 0));
        if (!displayFormat.isEmpty())
            return dt.toString(displayFormat);
        if (type == TFieldType::ftDate)
            return mv::DateToStr(dt.date());
        return mv::DateTimeToStr(dt);
    }
    case TFieldType::ftBytes:
    case TFieldType::ftVarBytes:
    case TFieldType::ftBlob:
    case TFieldType::ftGraphic:
        return QStringLiteral("(BLOB)");
    default:
        if (value.typeId() == QMetaType::QByteArray)
            return QString::fromUtf8(value.toByteArray());
        return mv::VariantToText(value);
    }
}

QVariant TDataSetModel::data(const QModelIndex &index, int role) const
{
    if (role != Qt::DisplayRole && role != Qt::EditRole && role != Qt::ToolTipRole
        && role != Qt::TextAlignmentRole)
        return {};
    TMVDataSet *ds = mSource->DataSet();
    const int fi = FieldIndexOf(index.column());
    if (!ds || !ds->active() || fi < 0 || index.row() < 0 || index.row() >= mRows)
        return {};
    if (role == Qt::TextAlignmentRole) {
        // Numbers are read by their last digits.
        if (isNumber(ds->field(fi)->dataType()))
            return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
        return {};
    }
    try {
        TField *f = ds->field(fi);
        const int row = DataSetRow(index.row());
        // The phantom row and the row being edited read the field's edit buffer, so typed values
        // show before posting; other rows read the stored visibleValue.
        const bool buffered =
            (index.row() == mInsertRow && ds->state() == TDataSetState::dsInsert)
            || (row >= 0 && ds->state() == TDataSetState::dsEdit && row == ds->recNo());
        if (!buffered && (row < 0 || row >= ds->recordCount()))
            return {};
        const QVariant v = buffered ? f->value() : ds->visibleValue(row, fi);
        const QString fmt = mColumns.isEmpty() ? QString() : mColumns[index.column()].displayFormat;
        // The edit role ignores the display format, so the editor receives the plain text that
        // WriteFieldText will store.
        QString text = DisplayText(v, f->dataType(), role == Qt::EditRole ? QString() : fmt);
        if (role == Qt::DisplayRole
            && (f->dataType() == TFieldType::ftMemo || f->dataType() == TFieldType::ftWideMemo)) {
            // Memo text shows on one line in the grid; the tool tip has it whole.
            const qsizetype cut = text.indexOf(QRegularExpression(QStringLiteral("[\r\n]")));
            if (cut >= 0)
                text = text.left(cut) + QStringLiteral(" ...");
        }
        return text;
    } catch (...) {
        // Any exception from the dataset leaves the cell blank instead of escaping into the view.
        return {};
    }
}

// Only horizontal display text: the column's title, else its field name, else, with no configured
// columns, the field's display name.
QVariant TDataSetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Vertical)
        return {};
    if (!mColumns.isEmpty()) {
        if (section < 0 || section >= mColumns.size())
            return {};
        if (!mColumns[section].title.isEmpty())
            return mColumns[section].title;
        return mColumns[section].fieldName;
    }
    TMVDataSet *ds = mSource->DataSet();
    if (ds && section >= 0 && section < ds->fieldCount())
        return ds->field(section)->displayName();
    return {};
}

Qt::ItemFlags TDataSetModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    TMVDataSet *ds = mSource->DataSet();
    const int fi = FieldIndexOf(index.column());
    const bool columnReadOnly = !mColumns.isEmpty() && index.column() < mColumns.size()
                                && mColumns[index.column()].readOnly;
    // Editable only when the model, the configured column and the field all allow it.
    if (!mReadOnly && !columnReadOnly && ds && fi >= 0 && !ds->field(fi)->readOnly())
        f |= Qt::ItemIsEditable;
    return f;
}

bool TDataSetModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole || mReadOnly || !(flags(index) & Qt::ItemIsEditable))
        return false;
    TMVDataSet *ds = mSource->DataSet();
    const int fi = FieldIndexOf(index.column());
    if (!ds || !ds->active() || fi < 0)
        return false;
    bool ok = false;
    // ok becomes true once the move succeeds, whether or not WriteFieldText found the text
    // changed.
    Guarded({}, [&] {
        if (!MoveToRow(index.row()))
            return;
        WriteFieldText(ds->field(fi), value.toString());
        ok = true;
    });
    if (ok)
        mSource->NotifyValuesChanged();
    return ok;
}

// ---------------------------------------------------------------- TDBGrid

TDBGrid::TDBGrid(QWidget *parent) : QTableView(parent)
{
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Row height follows the font, plus padding.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 8);
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, &TDBGrid::onHeaderClicked);
}

void TDBGrid::SetDataSource(TDataSource *source)
{
    mSource = source;
    // Each call replaces the model, and deleting the old one drops its connections; setModel makes
    // a new selection model, so currentRowChanged is connected after it.
    delete mModel;
    mModel = new TDataSetModel(source, this);
    setModel(mModel);
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &TDBGrid::onCurrentRowChanged);
    // Queued, so the current index follows the cursor only after the model and other listeners
    // have settled the rows.
    connect(source, &TDataSource::dataChanged, this, &TDBGrid::syncFromDataSet,
            Qt::QueuedConnection);
    // The model is connected first (it was made above), so these see its rows updated.
    connect(source, qOverload<int>(&TDataSource::currentChanged), this, &TDBGrid::syncFromDataSet);
    connect(source, qOverload<>(&TDataSource::stateChanged), this, &TDBGrid::syncFromDataSet);
    connect(source, &TDataSource::reset, this, &TDBGrid::syncFromDataSet);
    connect(mModel, &QAbstractItemModel::modelReset, this, &TDBGrid::syncFromDataSet);
    connect(mModel, &QAbstractItemModel::rowsInserted, this, &TDBGrid::syncFromDataSet);
    // The text of a cell being typed in belongs to the row: whatever saves or leaves the
    // row (post, refresh, closing the list) takes it first.
    if (source)
        source->addUpdater(this, [this] { commitOpenEditor(); });
    syncFromDataSet();
}

// Finds the open editor: the focused widget when it lies inside the viewport, else the first
// visible direct child of the viewport. commitData pushes its text through setData before the
// editor is closed.
void TDBGrid::commitOpenEditor()
{
    if (state() != QAbstractItemView::EditingState)
        return;
    QWidget *editor = QApplication::focusWidget();
    if (!editor || !viewport()->isAncestorOf(editor)) {
        editor = nullptr;
        for (QWidget *child : viewport()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            if (child->isVisible()) {
                editor = child;
                break;
            }
    }
    if (!editor)
        return;
    commitData(editor);
    closeEditor(editor, QAbstractItemDelegate::NoHint);
}

void TDBGrid::SetColumns(const QList<TDBColumn> &columns)
{
    if (!mModel)
        return;
    mModel->SetColumns(columns);
    // A width of zero or less keeps the view's own width.
    for (int i = 0; i < columns.size(); ++i)
        if (columns[i].width > 0)
            setColumnWidth(i, columns[i].width);
    syncFromDataSet();
}

// Text columns fit their content, capped at maxWidth; number columns are not capped and get at
// least the width of the longest value over all rows plus one digit. Example: a longest value of
// five characters measures six '8's plus 12 pixels.
void TDBGrid::FitColumns(int maxWidth)
{
    TMVDataSet *ds = mSource ? mSource->DataSet() : nullptr;
    const QFontMetrics metrics(font());
    for (int c = 0; c < mModel->columnCount(); ++c) {
        resizeColumnToContents(c);
        const int fi = mModel->FieldIndexOf(c);
        const bool number = ds && ds->active() && fi >= 0 && isNumber(ds->field(fi)->dataType());
        if (!number) {
            setColumnWidth(c, std::min(columnWidth(c), maxWidth));
            continue;
        }
        // The view measures a sample of rows only: a number appended later, or far down
        // the list, would show cut.
        qsizetype widest = 0;
        for (int r = 0; r < ds->rowCount(); ++r)
            widest = std::max(widest, ds->rowValue(r, fi).toString().size());
        const int needed = metrics.horizontalAdvance(QString(widest + 1, u'8')) + 12;
        setColumnWidth(c, std::max(columnWidth(c), needed));
    }
}

void TDBGrid::SetReadOnly(bool on)
{
    if (mModel)
        mModel->SetReadOnly(on);
    // Read-only removes every edit trigger; otherwise editing starts on double click, the edit
    // key, or typing.
    setEditTriggers(on ? QAbstractItemView::NoEditTriggers
                       : QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                             | QAbstractItemView::AnyKeyPressed);
}

bool TDBGrid::ReadOnly() const
{
    return mModel && mModel->ReadOnly();
}

void TDBGrid::syncFromDataSet()
{
    // Moves the view's current index to the dataset's current row, keeping the column. mSyncing
    // stops onCurrentRowChanged from moving the dataset back while this runs.
    if (!mSource || !mModel || mSyncing || mModel->ChangingRows())
        return;
    const int row = mModel->CurrentRow();
    const QModelIndex cur = currentIndex();
    // Nothing to do when no row is current or the view already shows it.
    if (row < 0 || (cur.isValid() && cur.row() == row))
        return;
    QScopedValueRollback syncing(mSyncing, true);
    const int col = cur.isValid() ? cur.column() : 0;
    setCurrentIndex(mModel->index(row, std::max(0, col)));
}

void TDBGrid::onCurrentRowChanged(const QModelIndex &current, const QModelIndex &)
{
    // A move made in the view moves the dataset cursor; ignored while syncing from the dataset,
    // while rows change, or when the dataset is already there.
    if (mSyncing || !mSource || !mModel || !current.isValid() || mModel->ChangingRows())
        return;
    if (mModel->CurrentRow() == current.row())
        return;
    Guarded({}, [&] { mModel->MoveToRow(current.row()); });
    // A refused move (a failed post) leaves the cursor where it was.
    if (mModel->CurrentRow() != current.row())
        QMetaObject::invokeMethod(this, &TDBGrid::syncFromDataSet, Qt::QueuedConnection);
}

// Only when sorting on click is enabled: any open edit is flushed and posted, then the dataset is
// sorted by the clicked column's field through setIndexFieldNames.
void TDBGrid::onHeaderClicked(int section)
{
    if (!mSortOnClick || !mSource || !mModel)
        return;
    TMVDataSet *ds = mSource->DataSet();
    const int fi = mModel->FieldIndexOf(section);
    if (!ds || fi < 0)
        return;
    Guarded({}, [&] {
        if (ds->active() && ds->state() != TDataSetState::dsBrowse) {
            mSource->UpdateRecord();
            ds->post();
        }
        ds->setIndexFieldNames(ds->field(fi)->fieldName());
    });
}

// True when the dataset is left not editing: nothing was open, the post succeeded or cancelled the
// row itself, or the user agreed to discard and the edit was cancelled. False only when the post
// failed and the user declined, leaving the edit open.
bool PostOrAskToDiscard(TDataSource &source, const QString &caption, const QString &question)
{
    TMVDataSet *ds = source.DataSet();
    const auto editing = [ds] {
        return ds && ds->active()
               && (ds->state() == TDataSetState::dsEdit || ds->state() == TDataSetState::dsInsert);
    };
    if (!editing())
        return true;
    source.UpdateRecord();
    // A row save may cancel the row itself (a question answered Cancel): nothing to keep.
    if (ds->post() || !editing())
        return true;
    if (Prompts().Confirm(caption, question, mbYes | mbNo) != TModalResult::mrYes)
        return false;
    ds->cancel();
    return true;
}

// ---------------------------------------------------------------- TDBNavigator

namespace {

QToolButton *navButton(QWidget *parent, const QString &text, const QString &hint,
                       const QString &name)
{
    auto *b = new QToolButton(parent);
    b->setText(text);
    b->setToolTip(hint);
    b->setObjectName(name);
    // No focus, so clicking a button leaves focus in the control the user was typing in.
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

bool isEditing(TMVDataSet *ds)
{
    return ds && ds->active()
           && (ds->state() == TDataSetState::dsEdit || ds->state() == TDataSetState::dsInsert);
}

} // namespace

TDBNavigator::TDBNavigator(QWidget *parent) : QWidget(parent)
{
    auto *lay = new QHBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(2);
    mInsert = navButton(this, QStringLiteral("+"), QStringLiteral("Insert record"),
                        QStringLiteral("nbInsert"));
    mDelete = navButton(this, QStringLiteral("-"), QStringLiteral("Delete record"),
                        QStringLiteral("nbDelete"));
    mPost = navButton(this, QStringLiteral("\u2714"), QStringLiteral("Post edit"),
                      QStringLiteral("nbPost"));
    mCancel = navButton(this, QStringLiteral("\u2716"), QStringLiteral("Cancel edit"),
                        QStringLiteral("nbCancel"));
    mRefresh = navButton(this, QStringLiteral("\u21bb"), QStringLiteral("Refresh data"),
                         QStringLiteral("nbRefresh"));
    mEdit = navButton(this, QStringLiteral("\u270E"), QStringLiteral("Edit record"),
                      QStringLiteral("nbEdit"));
    // The layout order is this list, so Edit sits third although it is made last.
    for (QToolButton *b : {mInsert, mDelete, mEdit, mPost, mCancel, mRefresh})
        lay->addWidget(b);
    lay->addStretch();
    connect(mEdit, &QToolButton::clicked, this, &TDBNavigator::Edit);
    connect(mInsert, &QToolButton::clicked, this, &TDBNavigator::Insert);
    connect(mDelete, &QToolButton::clicked, this, &TDBNavigator::Delete);
    connect(mPost, &QToolButton::clicked, this, &TDBNavigator::Post);
    connect(mCancel, &QToolButton::clicked, this, &TDBNavigator::Cancel);
    connect(mRefresh, &QToolButton::clicked, this, &TDBNavigator::Refresh);
    updateButtons();
}

void TDBNavigator::SetDataSource(TDataSource *source)
{
    mSource = source;
    // Each change of the source re-evaluates which buttons apply.
    connect(source, &TDataSource::dataChanged, this, &TDBNavigator::updateButtons);
    updateButtons();
}

void TDBNavigator::SetVisibleButtons(int buttons)
{
    mVisible = buttons;
    updateButtons();
}

QToolButton *TDBNavigator::Button(TNavButton which) const
{
    switch (which) {
    case nbInsert:
        return mInsert;
    case nbDelete:
        return mDelete;
    case nbPost:
        return mPost;
    case nbCancel:
        return mCancel;
    case nbRefresh:
        return mRefresh;
    case nbEdit:
        return mEdit;
    }
    return nullptr;
}

void TDBNavigator::updateButtons()
{
    TMVDataSet *ds = mSource ? mSource->DataSet() : nullptr;
    // active is tested first, so ds is never dereferenced when null. Visibility follows the
    // mVisible bit mask, and Refresh also needs an OnRefresh handler; Delete and Edit need a
    // non-empty active dataset, Post and Cancel an open edit.
    const bool active = ds && ds->active();
    const bool editing = isEditing(ds);
    mInsert->setVisible(mVisible & nbInsert);
    mDelete->setVisible(mVisible & nbDelete);
    mPost->setVisible(mVisible & nbPost);
    mCancel->setVisible(mVisible & nbCancel);
    mRefresh->setVisible((mVisible & nbRefresh) && OnRefresh);
    mInsert->setEnabled(active);
    mDelete->setEnabled(active && !ds->isEmpty());
    mPost->setEnabled(editing);
    mCancel->setEnabled(editing);
    mRefresh->setEnabled(active || bool(OnRefresh));
    mEdit->setVisible(mVisible & nbEdit);
    mEdit->setEnabled(active && !ds->isEmpty() && !editing);
}

void TDBNavigator::Insert()
{
    if (!allowed(nbInsert))
        return;
    Guarded({}, [&] {
        if (TMVDataSet *ds = mSource ? mSource->DataSet() : nullptr)
            ds->insert();
    });
    // The after-insert handler may have filled the new row: show it now.
    if (mSource)
        mSource->NotifyValuesChanged();
    updateButtons();
}

void TDBNavigator::Delete()
{
    if (!allowed(nbDelete))
        return;
    Guarded({}, [&] {
        TMVDataSet *ds = mSource ? mSource->DataSet() : nullptr;
        if (!ds || !ds->active() || ds->isEmpty())
            return;
        // The record is deleted only after the user confirms.
        if (Prompts().Confirm({}, QStringLiteral("Delete record?"), mbYes | mbNo)
            != TModalResult::mrYes)
            return;
        ds->deleteRecord();
    });
    updateButtons();
}

void TDBNavigator::Post()
{
    if (!allowed(nbPost))
        return;
    Guarded({}, [&] {
        TMVDataSet *ds = mSource ? mSource->DataSet() : nullptr;
        if (!isEditing(ds))
            return;
        // Updaters run before post so text still in controls reaches the record.
        mSource->UpdateRecord();
        ds->post();
    });
    updateButtons();
}

void TDBNavigator::Cancel()
{
    if (!allowed(nbCancel))
        return;
    Guarded({}, [&] {
        TMVDataSet *ds = mSource ? mSource->DataSet() : nullptr;
        if (isEditing(ds))
            ds->cancel();
    });
    updateButtons();
}

bool TDBNavigator::allowed(TNavButton which)
{
    // With no BeforeAction handler every action goes ahead. Otherwise the handler decides; when it
    // does not finish inside Guarded, go stays false and the action is skipped. Buttons are
    // updated after, since the handler may change the dataset.
    if (!BeforeAction)
        return true;
    bool go = false;
    Guarded({}, [&] { go = BeforeAction(which); });
    updateButtons();
    return go;
}

void TDBNavigator::Edit()
{
    if (!allowed(nbEdit))
        return;
    Guarded({}, [&] {
        TMVDataSet *ds = mSource ? mSource->DataSet() : nullptr;
        if (ds && ds->active() && !ds->isEmpty() && !isEditing(ds))
            ds->edit();
    });
    updateButtons();
}

void TDBNavigator::Refresh()
{
    if (!allowed(nbRefresh))
        return;
    Guarded({}, [&] {
        if (OnRefresh)
            OnRefresh();
    });
    updateButtons();
}

// ---------------------------------------------------------------- detail controls

TDBFieldLink::~TDBFieldLink()
{
    // Removes this control's updater, and any whose control is gone, so the source does not call
    // into a destroyed link.
    if (mSource)
        mSource->removeUpdater(mControl);
}

void TDBFieldLink::Bind(TDataSource *source, const QString &fieldName)
{
    // Rebinding drops the old connection and updater first, so a link serves one source at a time;
    // the connection's context is the control, so it ends with the control.
    if (mSource) {
        QObject::disconnect(mConnection);
        mSource->removeUpdater(mControl);
    }
    mSource = source;
    mFieldName = fieldName;
    if (source) {
        mConnection =
            QObject::connect(source, &TDataSource::dataChanged, mControl, [this] { Refresh(); });
        source->addUpdater(mControl, [this] { commitPending(); });
    }
    Refresh();
}

TField *TDBFieldLink::field() const
{
    TMVDataSet *ds = mSource ? mSource->DataSet() : nullptr;
    // No field for an inactive dataset, an empty name, or an empty dataset outside insert, so
    // controls show blank and writes are ignored when there is no row.
    if (!ds || !ds->active() || mFieldName.isEmpty())
        return nullptr;
    if (ds->isEmpty() && ds->state() != TDataSetState::dsInsert)
        return nullptr;
    return ds->findField(mFieldName);
}

bool TDBFieldLink::readOnlyField() const
{
    TField *f = field();
    return !f || f->readOnly();
}

void TDBFieldLink::writeText(const QString &text)
{
    TField *f = field();
    if (!f || f->readOnly())
        return;
    bool written = false;
    {
        // mWriting stays set through the notify, so this control's own Refresh skips and the text
        // being typed is not overwritten, while the other controls refresh.
        QScopedValueRollback writing(mWriting, true);
        Guarded({}, [&] { written = WriteFieldText(f, text); });
        // The grid's row and the other controls show what was typed.
        if (written && mSource)
            mSource->NotifyValuesChanged();
    }
}

namespace {

QString fieldText(TField *f)
{
    if (!f)
        return {};
    // An exception from asString yields empty text.
    try {
        return f->asString();
    } catch (...) {
        return {};
    }
}

} // namespace

TDBEdit::TDBEdit(QWidget *parent) : QLineEdit(parent), TDBFieldLink(this)
{
    // textEdited fires only for user edits, so each keystroke is written; mLoading guards the
    // rest.
    connect(this, &QLineEdit::textEdited, this, [this](const QString &t) {
        if (!mLoading)
            writeText(t);
    });
}

void TDBEdit::Refresh()
{
    if (mWriting)
        return;
    const QString text = fieldText(field());
    // Matching text is left alone, so setText does not move the cursor while the user types.
    if (text == this->text())
        return;
    QScopedValueRollback loading(mLoading, true);
    setText(text);
}

TDBDateEdit::TDBDateEdit(QWidget *parent) : QLineEdit(parent), TDBFieldLink(this)
{
    setPlaceholderText(QStringLiteral("yyyy-mm-dd"));
    // Writes only when editing finishes, since a partly typed date would not parse; commitPending
    // lets a post take a modified date first.
    connect(this, &QLineEdit::editingFinished, this, &TDBDateEdit::commit);
}

void TDBDateEdit::commitPending()
{
    if (isModified())
        commit();
}

void TDBDateEdit::Refresh()
{
    if (mWriting)
        return;
    TField *f = field();
    QString text;
    // The field's date is shown through DateToStr; when asDateTime throws, the field's plain text
    // is shown instead.
    if (f && !f->isNull()) {
        try {
            text = mv::DateToStr(f->asDateTime().date());
        } catch (...) {
            text = fieldText(f);
        }
    }
    QScopedValueRollback loading(mLoading, true);
    if (text != this->text())
        setText(text);
    // Cleared so a reloaded value is not written back by the next editingFinished.
    setModified(false);
}

void TDBDateEdit::commit()
{
    if (mLoading || !isModified())
        return;
    // Cleared before any prompt, so a re-entrant editingFinished finds nothing to commit.
    setModified(false);
    TField *f = field();
    if (!f || f->readOnly())
        return;
    const QString typed = mv::Trim(text());
    // Empty text clears the field through writeText.
    if (typed.isEmpty()) {
        writeText({});
        return;
    }
    // Only the exact yyyy-MM-dd form parses; MM and dd need two digits, so a single-digit month or
    // day is refused.
    const QDate date = QDate::fromString(typed, QStringLiteral("yyyy-MM-dd"));
    if (!date.isValid()) {
        Prompts().ShowMessage(QStringLiteral("\"") + typed
                              + QStringLiteral("\" is not a valid date (yyyy-mm-dd)"));
        // The refused text is replaced by the field's current value.
        Refresh();
        return;
    }
    // String fields receive normalised text through writeText; other types get a date-time at
    // midnight set directly, without the unchanged-text check.
    if (f->dataType() == TFieldType::ftString || f->dataType() == TFieldType::ftWideString) {
        writeText(mv::DateToStr(date));
        return;
    }
    QScopedValueRollback writing(mWriting, true);
    Guarded({}, [&] {
        TMVDataSet *ds = f->dataSet();
        if (ds->state() == TDataSetState::dsBrowse)
            ds->edit();
        f->setAsDateTime(QDateTime(date, QTime(0, 0)));
        if (mSource)
            mSource->NotifyValuesChanged();
    });
}

TDBMemo::TDBMemo(QWidget *parent) : QPlainTextEdit(parent), TDBFieldLink(this)
{
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        // textChanged also fires on setPlainText, so mLoading is what keeps a refresh from being
        // written back.
        if (!mLoading)
            writeText(toPlainText());
    });
}

void TDBMemo::Refresh()
{
    if (mWriting)
        return;
    const QString text = fieldText(field());
    // Unchanged text is not set again, so the cursor and undo history stay.
    if (text == toPlainText())
        return;
    QScopedValueRollback loading(mLoading, true);
    setPlainText(text);
}

TDBCheckBox::TDBCheckBox(const QString &caption, QWidget *parent)
    : QCheckBox(caption, parent), TDBFieldLink(this)
{
    connect(this, &QCheckBox::clicked, this, [this](bool on) {
        // clicked fires only on user action; the stored text is ValueChecked or ValueUnchecked.
        if (!mLoading)
            writeText(on ? ValueChecked : ValueUnchecked);
    });
}

void TDBCheckBox::Refresh()
{
    if (mWriting)
        return;
    QScopedValueRollback loading(mLoading, true);
    // Checked only when the field text matches ValueChecked by SameText; any other text, empty
    // included, shows unchecked.
    setChecked(mv::SameText(fieldText(field()), ValueChecked));
}

TDBRadioGroup::TDBRadioGroup(const QString &caption, QWidget *parent)
    : QGroupBox(caption, parent), TDBFieldLink(this), mGroup(new QButtonGroup(this))
{
    new QVBoxLayout(this);
    connect(mGroup, &QButtonGroup::idClicked, this, [this](int id) {
        if (mLoading)
            return;
        // A button's id is its caption index; mValues maps it to the stored value, or the index is
        // stored itself when no value is given. Example: values {10, 20} and the second button (id
        // 1) write "20"; with no values it writes "1".
        const int value = id < mValues.size() ? mValues[id] : id;
        writeText(mv::IntToStr(value));
    });
}

void TDBRadioGroup::SetItems(const QStringList &captions, const QList<int> &values)
{
    // Old buttons are deleted, and ids restart at 0 so each id matches its caption's index.
    for (QAbstractButton *b : mGroup->buttons()) {
        mGroup->removeButton(b);
        delete b;
    }
    mValues = values;
    for (int i = 0; i < captions.size(); ++i) {
        auto *rb = new QRadioButton(captions[i], this);
        mGroup->addButton(rb, i);
        layout()->addWidget(rb);
    }
    if (mColumns > 1)
        arrangeColumns();
    Refresh();
}

void TDBRadioGroup::SetColumns(int columns)
{
    mColumns = std::max(1, columns);
    arrangeColumns();
}

void TDBRadioGroup::arrangeColumns()
{
    const QList<QAbstractButton *> buttons = mGroup->buttons();
    // A widget holds one layout, so the old one is deleted before the grid is made.
    delete layout();
    auto *grid = new QGridLayout(this);
    const int count = int(buttons.size());
    // Buttons fill column by column: rows is count over columns rounded up. Example: five buttons
    // in two columns give three rows; ids 0-2 fill the first column, 3-4 the second.
    const int rows = std::max(1, (count + mColumns - 1) / mColumns);
    for (QAbstractButton *b : buttons) {
        const int i = mGroup->id(b);
        grid->addWidget(b, i % rows, i / rows);
    }
}

int TDBRadioGroup::ItemIndex() const
{
    return mGroup->checkedId();
}

void TDBRadioGroup::Refresh()
{
    if (mWriting)
        return;
    QScopedValueRollback loading(mLoading, true);
    const auto value = mv::TryStrToInt(fieldText(field()));
    int index = -1;
    if (value) {
        // The field value maps back to a button index: directly when there is no values list, else
        // its position in mValues; an index past the buttons selects none.
        index = mValues.isEmpty() ? *value : int(mValues.indexOf(*value));
        if (index >= mGroup->buttons().size())
            index = -1;
    }
    // Exclusivity is switched off so every button can be unchecked when no index matches, since an
    // exclusive group will not uncheck its checked button.
    mGroup->setExclusive(false);
    for (QAbstractButton *b : mGroup->buttons())
        b->setChecked(mGroup->id(b) == index);
    mGroup->setExclusive(true);
}

TDBComboBox::TDBComboBox(QWidget *parent) : QComboBox(parent), TDBFieldLink(this)
{
    // Editable, so any text can be typed; editTextChanged also fires on setEditText, hence the
    // mLoading check.
    setEditable(true);
    connect(this, &QComboBox::editTextChanged, this, [this](const QString &t) {
        if (!mLoading)
            writeText(t);
    });
}

void TDBComboBox::Refresh()
{
    if (mWriting)
        return;
    const QString text = fieldText(field());
    if (text == currentText())
        return;
    QScopedValueRollback loading(mLoading, true);
    setEditText(text);
}
