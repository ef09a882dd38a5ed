#pragma once
// Code columns of the code lists and the skip and quota grids: wide enough for a six-digit
// code in the grid's font, widened by the user at will, and kept at the width the user
// gave for the next grid that shares `keptWidth` (the editor frames are made anew for
// every question, and a width that resets on the next question is lost work).
class QTableView;

void SetUpCodeColumn(QTableView &grid, int column, int &keptWidth);

// The width that shows a six-digit code in the grid's font.
int CodeColumnMinimum(const QTableView &grid);
