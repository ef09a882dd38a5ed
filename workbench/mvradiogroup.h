#pragma once
// A group of radio buttons laid out in columns whose items stand for integer values; the
// property binder binds it like any other control (it shows and writes the value of the
// checked item).
#include <QGroupBox>
#include <QList>
#include <QStringList>

class QButtonGroup;
class QGridLayout;
class QRadioButton;

class TRadioGroup : public QGroupBox
{
    Q_OBJECT
public:
    TRadioGroup(const QString &caption, int columns, QWidget *parent = nullptr);

    // Replaces the items; values[i] belongs to captions[i] (the item's index when values
    // is shorter).
    void SetItems(const QStringList &captions, const QList<int> &values = {});
    void Clear() { SetItems({}); }
    QStringList Items() const { return mCaptions; }
    QList<int> Values() const { return mValues; }
    int Count() const { return int(mCaptions.size()); }
    QRadioButton *Button(int index) const;

    // The checked item; -1 when none.
    int ItemIndex() const;
    void SetItemIndex(int index);
    // The value of the checked item; -1 when none.
    int Value() const;
    // Checks the item holding the value; none is checked when no item holds it.
    void SetValue(int value);

signals:
    // The user checked an item.
    void Clicked();

private:
    int mColumns;
    QStringList mCaptions;
    QList<int> mValues;
    QButtonGroup *mGroup;
    QGridLayout *mLayout;
};
