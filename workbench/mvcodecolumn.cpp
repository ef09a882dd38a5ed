/*
 * Sizes a grid's code column to the larger of a shared kept width and the six-digit minimum, then
 * copies each later user resize of that column back into the caller's kept width.
 */
#include "mvcodecolumn.h"

#include <QHeaderView>
#include <QTableView>

#include <algorithm>

int CodeColumnMinimum(const QTableView &grid)
{
    // Six digits and a sign, and the cell's own padding on both sides.
    return grid.fontMetrics().horizontalAdvance(QStringLiteral("-000000")) + 16;
}

void SetUpCodeColumn(QTableView &grid, int column, int &keptWidth)
{
    QHeaderView *header = grid.horizontalHeader();
    header->setSectionResizeMode(column, QHeaderView::Interactive);
    grid.setColumnWidth(column, std::max(keptWidth, CodeColumnMinimum(grid)));
    QObject::connect(header, &QHeaderView::sectionResized, &grid,
                     [column, &keptWidth](int logical, int, int size) {
                         if (logical == column)
                             keptWidth = size;
                     });
}
