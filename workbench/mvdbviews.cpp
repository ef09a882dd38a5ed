#include "mvdbviews.h"

#include "mvprompts.h"
#include "mvtext.h"

#include <QButtonGroup>
#include <QDate>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QRegularExpression>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

// ---------------------------------------------------------------- TDataSource

TDataSource::TDataSource(TMVDataSet *dataSet, QObject *parent) : QObject(parent)
{
    SetDataSet(dataSet);
}

TDataSource::~TDataSource()
{
    if (mDataSet)
        mDataSet->removeObserver(this);
}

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
    for (qsizetype i = mUpdaters.size() - 1; i >= 0; --i)
        if (!mUpdaters[i].first || mUpdaters[i].first == control)
            mUpdaters.removeAt(i);
}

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
}

// ---------------------------------------------------------------- TDataSetModel

TDataSetModel::TDataSetModel(TDataSource *source, QObject *parent)
    : QAbstractTableModel(parent), mSource(source)
{
    // The dataset tells us after the fact, so structural changes reset the model; the
    // grid puts its current row back from the dataset's cursor.
    connect(source, &TDataSource::reset, this, &TDataSetModel::resetAll);
    connect(source, qOverload<int, int>(&TDataSource::rowsInserted), this,
            &TDataSetModel::resetAll);
    connect(source, qOverload<int, int>(&TDataSource::rowsRemoved), this,
            &TDataSetModel::resetAll);
    connect(source, qOverload<int>(&TDataSource::rowChanged), this, [this](int row) {
        if (row >= 0 && row < rowCount())
            emit dataChanged(index(row, 0), index(row, columnCount() - 1));
        else
            resetAll();
    });
    connect(source, qOverload<>(&TDataSource::stateChanged), this, [this] {
        TMVDataSet *ds = mSource->DataSet();
        if (ds && ds->active() && rowCount() != ds->recordCount())
            resetAll();
        else if (rowCount() > 0)
            emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
    });
}

void TDataSetModel::resetAll()
{
    beginResetModel();
    endResetModel();
}

void TDataSetModel::SetColumns(const QList<TDBColumn> &columns)
{
    beginResetModel();
    mColumns = columns;
    endResetModel();
}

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
    TMVDataSet *ds = mSource->DataSet();
    if (parent.isValid() || !ds || !ds->active())
        return 0;
    return ds->recordCount();
}

int TDataSetModel::columnCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return 0;
    if (!mColumns.isEmpty())
        return int(mColumns.size());
    TMVDataSet *ds = mSource->DataSet();
    return ds ? ds->fieldCount() : 0;
}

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
    if (role != Qt::DisplayRole && role != Qt::EditRole && role != Qt::ToolTipRole)
        return {};
    TMVDataSet *ds = mSource->DataSet();
    const int fi = FieldIndexOf(index.column());
    if (!ds || !ds->active() || fi < 0 || index.row() >= ds->recordCount())
        return {};
    try {
        TField *f = ds->field(fi);
        const bool editing = ds->state() == TDataSetState::dsEdit
                             || ds->state() == TDataSetState::dsInsert;
        QVariant v = (editing && index.row() == ds->recNo()) ? f->value()
                                                            : ds->visibleValue(index.row(), fi);
        const QString fmt = mColumns.isEmpty() ? QString() : mColumns[index.column()].displayFormat;
        QString text = DisplayText(v, f->dataType(), role == Qt::EditRole ? QString() : fmt);
        if (role == Qt::DisplayRole && (f->dataType() == TFieldType::ftMemo
                                        || f->dataType() == TFieldType::ftWideMemo)) {
            // Memo text shows on one line in the grid; the tool tip has it whole.
            const qsizetype cut = text.indexOf(QRegularExpression(QStringLiteral("[\r\n]")));
            if (cut >= 0)
                text = text.left(cut) + QStringLiteral(" ...");
        }
        return text;
    } catch (...) {
        return {};
    }
}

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
    Guarded({}, [&] {
        if (ds->recNo() != index.row())
            ds->setRecNo(index.row());
        if (ds->state() == TDataSetState::dsBrowse)
            ds->edit();
        const QString text = value.toString();
        if (text.isEmpty())
            ds->field(fi)->clear();
        else
            ds->field(fi)->setAsString(text);
        ok = true;
    });
    if (ok)
        emit dataChanged(index, index);
    return ok;
}

// ---------------------------------------------------------------- TDBGrid

TDBGrid::TDBGrid(QWidget *parent) : QTableView(parent)
{
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 8);
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, &TDBGrid::onHeaderClicked);
}

void TDBGrid::SetDataSource(TDataSource *source)
{
    mSource = source;
    delete mModel;
    mModel = new TDataSetModel(source, this);
    setModel(mModel);
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &TDBGrid::onCurrentRowChanged);
    connect(source, &TDataSource::dataChanged, this, &TDBGrid::syncFromDataSet,
            Qt::QueuedConnection);
    connect(source, qOverload<int>(&TDataSource::currentChanged), this,
            &TDBGrid::syncFromDataSet);
    connect(source, &TDataSource::reset, this, &TDBGrid::syncFromDataSet);
    connect(mModel, &QAbstractItemModel::modelReset, this, &TDBGrid::syncFromDataSet);
    syncFromDataSet();
}

void TDBGrid::SetColumns(const QList<TDBColumn> &columns)
{
    if (!mModel)
        return;
    mModel->SetColumns(columns);
    for (int i = 0; i < columns.size(); ++i)
        if (columns[i].width > 0)
            setColumnWidth(i, columns[i].width);
    syncFromDataSet();
}

void TDBGrid::SetReadOnly(bool on)
{
    if (mModel)
        mModel->SetReadOnly(on);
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
    if (!mSource || !mModel || mSyncing)
        return;
    TMVDataSet *ds = mSource->DataSet();
    if (!ds || !ds->active())
        return;
    const int row = ds->recNo();
    const QModelIndex cur = currentIndex();
    if (row < 0 || row >= mModel->rowCount() || (cur.isValid() && cur.row() == row))
        return;
    mSyncing = true;
    const int col = cur.isValid() ? cur.column() : 0;
    setCurrentIndex(mModel->index(row, std::max(0, col)));
    mSyncing = false;
}

void TDBGrid::onCurrentRowChanged(const QModelIndex &current, const QModelIndex &)
{
    if (mSyncing || !mSource || !current.isValid())
        return;
    TMVDataSet *ds = mSource->DataSet();
    if (!ds || !ds->active() || ds->recNo() == current.row())
        return;
    Guarded({}, [&] {
        mSource->UpdateRecord();
        ds->setRecNo(current.row());
    });
    // A refused move (a failed post) leaves the cursor where it was.
    if (ds->recNo() != current.row())
        QMetaObject::invokeMethod(this, &TDBGrid::syncFromDataSet, Qt::QueuedConnection);
}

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

// ---------------------------------------------------------------- TDBNavigator

namespace {

QToolButton *navButton(QWidget *parent, const QString &text, const QString &hint,
                       const QString &name)
{
    auto *b = new QToolButton(parent);
    b->setText(text);
    b->setToolTip(hint);
    b->setObjectName(name);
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

TField *TDBFieldLink::field() const
{
    TMVDataSet *ds = mSource ? mSource->DataSet() : nullptr;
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
    mWriting = true;
    Guarded({}, [&] {
        TMVDataSet *ds = f->dataSet();
        if (ds->state() == TDataSetState::dsBrowse)
            ds->edit();
        if (text.isEmpty() && f->dataType() != TFieldType::ftString
            && f->dataType() != TFieldType::ftWideString && f->dataType() != TFieldType::ftMemo
            && f->dataType() != TFieldType::ftWideMemo && f->dataType() != TFieldType::ftFixedChar)
            f->clear();
        else
            f->setAsString(text);
    });
    mWriting = false;
}

namespace {

QString fieldText(TField *f)
{
    if (!f)
        return {};
    try {
        return f->asString();
    } catch (...) {
        return {};
    }
}

} // namespace

TDBEdit::TDBEdit(QWidget *parent) : QLineEdit(parent)
{
    connect(this, &QLineEdit::textEdited, this, [this](const QString &t) {
        if (!mLoading)
            writeText(t);
    });
}

void TDBEdit::Bind(TDataSource *source, const QString &fieldName)
{
    mSource = source;
    mFieldName = fieldName;
    connect(source, &TDataSource::dataChanged, this, &TDBEdit::Refresh);
    Refresh();
}

void TDBEdit::Refresh()
{
    if (mWriting)
        return;
    const QString text = fieldText(field());
    if (text == this->text())
        return;
    mLoading = true;
    setText(text);
    mLoading = false;
}

TDBDateEdit::TDBDateEdit(QWidget *parent) : QLineEdit(parent)
{
    setPlaceholderText(QStringLiteral("yyyy-mm-dd"));
    connect(this, &QLineEdit::editingFinished, this, &TDBDateEdit::commit);
}

void TDBDateEdit::Bind(TDataSource *source, const QString &fieldName)
{
    mSource = source;
    mFieldName = fieldName;
    connect(source, &TDataSource::dataChanged, this, &TDBDateEdit::Refresh);
    source->addUpdater(this, [this] {
        if (isModified())
            commit();
    });
    Refresh();
}

void TDBDateEdit::Refresh()
{
    if (mWriting)
        return;
    TField *f = field();
    QString text;
    if (f && !f->isNull()) {
        try {
            text = mv::DateToStr(f->asDateTime().date());
        } catch (...) {
            text = fieldText(f);
        }
    }
    mLoading = true;
    if (text != this->text())
        setText(text);
    setModified(false);
    mLoading = false;
}

void TDBDateEdit::commit()
{
    if (mLoading || !isModified())
        return;
    setModified(false);
    TField *f = field();
    if (!f || f->readOnly())
        return;
    const QString typed = mv::Trim(text());
    if (typed.isEmpty()) {
        writeText({});
        return;
    }
    const QDate date = QDate::fromString(typed, QStringLiteral("yyyy-MM-dd"));
    if (!date.isValid()) {
        Prompts().ShowMessage(QStringLiteral("\"") + typed
                              + QStringLiteral("\" is not a valid date (yyyy-mm-dd)"));
        Refresh();
        return;
    }
    mWriting = true;
    Guarded({}, [&] {
        TMVDataSet *ds = f->dataSet();
        if (ds->state() == TDataSetState::dsBrowse)
            ds->edit();
        if (f->dataType() == TFieldType::ftString || f->dataType() == TFieldType::ftWideString)
            f->setAsString(mv::DateToStr(date));
        else
            f->setAsDateTime(QDateTime(date, QTime(0, 0)));
    });
    mWriting = false;
}

TDBMemo::TDBMemo(QWidget *parent) : QPlainTextEdit(parent)
{
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        if (!mLoading)
            writeText(toPlainText());
    });
}

void TDBMemo::Bind(TDataSource *source, const QString &fieldName)
{
    mSource = source;
    mFieldName = fieldName;
    connect(source, &TDataSource::dataChanged, this, &TDBMemo::Refresh);
    Refresh();
}

void TDBMemo::Refresh()
{
    if (mWriting)
        return;
    const QString text = fieldText(field());
    if (text == toPlainText())
        return;
    mLoading = true;
    setPlainText(text);
    mLoading = false;
}

TDBCheckBox::TDBCheckBox(const QString &caption, QWidget *parent) : QCheckBox(caption, parent)
{
    connect(this, &QCheckBox::clicked, this, [this](bool on) {
        if (!mLoading)
            writeText(on ? ValueChecked : ValueUnchecked);
    });
}

void TDBCheckBox::Bind(TDataSource *source, const QString &fieldName)
{
    mSource = source;
    mFieldName = fieldName;
    connect(source, &TDataSource::dataChanged, this, &TDBCheckBox::Refresh);
    Refresh();
}

void TDBCheckBox::Refresh()
{
    if (mWriting)
        return;
    mLoading = true;
    setChecked(mv::SameText(fieldText(field()), ValueChecked));
    mLoading = false;
}

TDBRadioGroup::TDBRadioGroup(const QString &caption, QWidget *parent)
    : QGroupBox(caption, parent), mGroup(new QButtonGroup(this))
{
    new QVBoxLayout(this);
    connect(mGroup, &QButtonGroup::idClicked, this, [this](int id) {
        if (mLoading)
            return;
        const int value = id < mValues.size() ? mValues[id] : id;
        writeText(mv::IntToStr(value));
    });
}

void TDBRadioGroup::SetItems(const QStringList &captions, const QList<int> &values)
{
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
    delete layout();
    auto *grid = new QGridLayout(this);
    const int count = int(buttons.size());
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

void TDBRadioGroup::Bind(TDataSource *source, const QString &fieldName)
{
    mSource = source;
    mFieldName = fieldName;
    connect(source, &TDataSource::dataChanged, this, &TDBRadioGroup::Refresh);
    Refresh();
}

void TDBRadioGroup::Refresh()
{
    if (mWriting)
        return;
    mLoading = true;
    const auto value = mv::TryStrToInt(fieldText(field()));
    int index = -1;
    if (value) {
        index = mValues.isEmpty() ? *value : int(mValues.indexOf(*value));
        if (index >= mGroup->buttons().size())
            index = -1;
    }
    mGroup->setExclusive(false);
    for (QAbstractButton *b : mGroup->buttons())
        b->setChecked(mGroup->id(b) == index);
    mGroup->setExclusive(true);
    mLoading = false;
}

TDBComboBox::TDBComboBox(QWidget *parent) : QComboBox(parent)
{
    setEditable(true);
    connect(this, &QComboBox::editTextChanged, this, [this](const QString &t) {
        if (!mLoading)
            writeText(t);
    });
}

void TDBComboBox::Bind(TDataSource *source, const QString &fieldName)
{
    mSource = source;
    mFieldName = fieldName;
    connect(source, &TDataSource::dataChanged, this, &TDBComboBox::Refresh);
    Refresh();
}

void TDBComboBox::Refresh()
{
    if (mWriting)
        return;
    const QString text = fieldText(field());
    if (text == currentText())
        return;
    mLoading = true;
    setEditText(text);
    mLoading = false;
}
