/*
 * A group box whose radio buttons carry ids equal to their item indexes, so ItemIndex is the
 * checked id and Value maps it through mValues. SetItems rebuilds the buttons and values together;
 * the setters work through the exclusive QButtonGroup.
 */
#include "mvradiogroup.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QRadioButton>

// At least one column, so the row count in SetItems never divides by zero.
TRadioGroup::TRadioGroup(const QString &caption, int columns, QWidget *parent)
    : QGroupBox(caption, parent), mColumns(std::max(columns, 1)), mGroup(new QButtonGroup(this)),
      mLayout(new QGridLayout(this))
{
    mGroup->setExclusive(true);
    // Only clicks reach idClicked; checking a button from code emits nothing.
    connect(mGroup, &QButtonGroup::idClicked, this, [this] { emit Clicked(); });
}

void TRadioGroup::SetItems(const QStringList &captions, const QList<int> &values)
{
    for (QAbstractButton *b : mGroup->buttons()) {
        mGroup->removeButton(b);
        delete b;
    }
    mCaptions = captions;
    mValues.clear();
    // Rows are rounded up: 5 items in 2 columns make 3 rows, with items 0–2 in column 0 and items
    // 3–4 in column 1.
    const int rows = (int(captions.size()) + mColumns - 1) / mColumns;
    for (int i = 0; i < captions.size(); ++i) {
        // Example: values {10} for three captions give 10, 1, 2.
        mValues << (i < values.size() ? values.at(i) : i);
        auto *b = new QRadioButton(captions.at(i), this);
        b->setObjectName(QStringLiteral("item%1").arg(i));
        mGroup->addButton(b, i);
        // Items run down the first column, then the next, as the older toolkit laid them.
        mLayout->addWidget(b, rows ? i % rows : 0, rows ? i / rows : 0);
    }
}

QRadioButton *TRadioGroup::Button(int index) const
{
    return qobject_cast<QRadioButton *>(mGroup->button(index));
}

int TRadioGroup::ItemIndex() const
{
    return mGroup->checkedId();
}

void TRadioGroup::SetItemIndex(int index)
{
    if (QAbstractButton *b = mGroup->button(index)) {
        b->setChecked(true);
        return;
    }
    // An exclusive group cannot uncheck its last button directly.
    mGroup->setExclusive(false);
    for (QAbstractButton *b : mGroup->buttons())
        b->setChecked(false);
    mGroup->setExclusive(true);
}

int TRadioGroup::Value() const
{
    const int i = ItemIndex();
    return i >= 0 && i < mValues.size() ? mValues.at(i) : -1;
}

void TRadioGroup::SetValue(int value)
{
    // A missing value gives index -1, which matches no button and so unchecks all; with duplicate
    // values, the first item wins.
    SetItemIndex(int(mValues.indexOf(value)));
}
