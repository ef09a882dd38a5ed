/*
 * Shows a read-only grid over bdsOpenCFList that selects single rows, with OK and Cancel; a double
 * click also accepts. The last column is widened or narrowed so the columns fill the viewport. The
 * fit runs after the list opens and whenever the dialog is shown or resized while the list is
 * open.
 */
#include "fSelectOpenCF.h"

#include "mvdbviews.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {
constexpr int kMinLastColumn = 20;
}

// With other columns of 100 and 150 pixels, a 400-pixel viewport gives 150. In a 200-pixel
// viewport, 200 − 250 is negative, so the floor of 20 applies.
int LastColumnWidth(const QList<int> &otherWidths, int clientWidth)
{
    // The client width is the grid's viewport: the row indicator and the scroll bar lie
    // outside it already, so that nothing more is held back (30 pixels more left a blank
    // strip at the right).
    int used = 0;
    for (int w : otherWidths)
        used += w;
    return std::max(kMinLastColumn, clientWidth - used);
}

TSelectOpenCF::TSelectOpenCF(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("SelectOpenCF"));
    setWindowTitle(QStringLiteral("Select Codeframe to Recode"));
    setMinimumSize(660, 367);
    auto *lay = new QVBoxLayout(this);
    dsOpenCSList = new TDataSource(&bdsOpenCFList, this);
    DBGrid1 = new TDBGrid(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->SetDataSource(dsOpenCSList);
    DBGrid1->SetReadOnly(true);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    // The last column is sized by hand, so Qt must not stretch it as well.
    DBGrid1->horizontalHeader()->setStretchLastSection(false);
    lay->addWidget(DBGrid1, 1);
    ButtonPanel1 = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    ButtonPanel1->setObjectName(QStringLiteral("ButtonPanel1"));
    lay->addWidget(ButtonPanel1);
    connect(ButtonPanel1, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(ButtonPanel1, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(DBGrid1, &QAbstractItemView::doubleClicked, this, &QDialog::accept);
    // The hook refits the columns each time the list opens.
    bdsOpenCFList.afterOpen = [this](TMVDataSet &) { bdsOpenCFListAfterOpen(); };
}

TSelectOpenCF::~TSelectOpenCF()
{
    // The grid and its source observe the list, which goes before the children do.
    delete DBGrid1;
    delete dsOpenCSList;
    // The hook is cleared before the list closes, since it reaches the grid deleted above.
    bdsOpenCFList.afterOpen = {};
    bdsOpenCFList.close();
}

void TSelectOpenCF::bdsOpenCFListAfterOpen()
{
    // With no model or no columns there is nothing to fit.
    const int columns = DBGrid1->model() ? DBGrid1->model()->columnCount() : 0;
    if (columns == 0)
        return;
    QList<int> others;
    for (int i = 0; i + 1 < columns; ++i)
        others.append(DBGrid1->columnWidth(i));
    DBGrid1->setColumnWidth(columns - 1, LastColumnWidth(others, DBGrid1->viewport()->width()));
}

void TSelectOpenCF::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The viewport's width changes on showing and resizing, so the fit is redone then, but only
    // for an open list.
    if (bdsOpenCFList.active())
        bdsOpenCFListAfterOpen();
}

void TSelectOpenCF::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    if (bdsOpenCFList.active())
        bdsOpenCFListAfterOpen();
}
