/*
 * Builds a two-pane selector of checkable lists: respondent statuses, filled once at construction,
 * and solicitors, read from the SolicitorData dataset. Each item keeps its status code or
 * solicitor id in Qt::UserRole, and the selections are read back as comma-separated code strings.
 * The solicitor list is rebuilt each time the widget is shown, and the ticks are carried over by
 * id.
 */
#include "rselectsamples.h"

#include "mvdataset.h"
#include "respondentstatus.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QShowEvent>
#include <QSplitter>
#include <QVBoxLayout>

namespace {

// Selection is switched off, so an item's check state is the only state the user can change.
QListWidget *checkList(QGroupBox *box, const QString &name)
{
    auto *list = new QListWidget(box);
    list->setObjectName(name);
    list->setSelectionMode(QAbstractItemView::NoSelection);
    auto *lay = new QVBoxLayout(box);
    lay->setContentsMargins(4, 4, 4, 4);
    lay->addWidget(list);
    return list;
}

void addItem(QListWidget *list, const QString &caption, int code)
{
    auto *item = new QListWidgetItem(caption, list);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
    // The code in UserRole is what checkedCodes reports and what check matches against.
    item->setData(Qt::UserRole, code);
}

// Joins checked codes in list order, e.g. items with codes 3 and 7 checked give "3,7"; nothing
// checked gives an empty string.
QString checkedCodes(const QListWidget *list)
{
    QString out;
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->checkState() == Qt::Checked)
            out += QString::number(list->item(i)->data(Qt::UserRole).toInt()) + QLatin1Char(',');
    while (out.endsWith(QLatin1Char(',')))
        out.chop(1);
    return out;
}

// Items whose code is not in codes keep their current check state.
void check(QListWidget *list, const QList<int> &codes, bool on)
{
    for (int i = 0; i < list->count(); ++i)
        if (codes.contains(list->item(i)->data(Qt::UserRole).toInt()))
            list->item(i)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

} // namespace

TfrSelectSamples::TfrSelectSamples(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frSelectSamples1"));
    auto *split = new QSplitter(Qt::Horizontal, this);
    auto *lay = new QHBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(split);

    gbStatuses = new QGroupBox(QStringLiteral("Sample Statuses"), split);
    cgStatuses = checkList(gbStatuses, QStringLiteral("cgStatuses"));
    gbSolicitors = new QGroupBox(QStringLiteral("Select Solicitors"), split);
    cgSolicitors = checkList(gbSolicitors, QStringLiteral("cgSolicitors"));
    // On resize, only the solicitor pane grows.
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);

    for (int code : SelectableStatuses())
        addItem(cgStatuses, FindRespondentStatus(code)->selectionCaption, code);
}

QString TfrSelectSamples::SelectedStatuses() const
{
    return checkedCodes(cgStatuses);
}

QString TfrSelectSamples::SelectedSolicitors() const
{
    return checkedCodes(cgSolicitors);
}

void TfrSelectSamples::LoadSolicitors()
{
    // Clearing comes first, so a missing or inactive dataset, or one without a Solicitor_id
    // column, leaves the list empty.
    cgSolicitors->clear();
    TMVDataSet *ds = SolicitorData;
    if (!ds || !ds->active())
        return;
    const int descAt = ds->fieldIndex(QStringLiteral("Solicitor_desc"));
    const int idAt = ds->fieldIndex(QStringLiteral("Solicitor_id"));
    if (idAt < 0)
        return;
    // Read without moving the cursor: the solicitor editor follows its current row, and a
    // row being edited there must not be posted from here.
    for (int row = 0; row < ds->recordCount(); ++row) {
        const QVariant id = ds->visibleValue(row, idAt);
        bool ok = false;
        const int sid = id.toInt(&ok);
        const QString desc = descAt < 0 ? QString() : ds->visibleValue(row, descAt).toString();
        // An id that does not convert to an integer is stored as 0, and a missing description
        // column gives a blank caption.
        addItem(cgSolicitors, desc, ok ? sid : 0);
    }
}

void TfrSelectSamples::RefreshSolicitors()
{
    QList<int> checked;
    for (int i = 0; i < cgSolicitors->count(); ++i) {
        const QListWidgetItem *item = cgSolicitors->item(i);
        if (item->checkState() == Qt::Checked)
            checked.append(item->data(Qt::UserRole).toInt());
    }
    LoadSolicitors();
    // Ids checked before the reload are ticked again if they are still listed. Since matching is
    // by id, any id shared by several rows rechecks all of them.
    check(cgSolicitors, checked, true);
}

void TfrSelectSamples::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Reloading on every show picks up solicitors added or renamed since the last show.
    RefreshSolicitors();
}

void TfrSelectSamples::CheckStatuses(const QList<int> &codes, bool on)
{
    check(cgStatuses, codes, on);
}

void TfrSelectSamples::CheckSolicitors(const QList<int> &ids, bool on)
{
    check(cgSolicitors, ids, on);
}
