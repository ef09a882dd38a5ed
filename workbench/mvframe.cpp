/*
 * Implements the editor frame base and two word-wrapping grids. Operations a frame does not
 * provide throw EMVError, naming the frame's class and the operation. TStringGrid installs a
 * delegate that wraps cell text and takes each column's alignment from CellAlignment. It re-fits a
 * row's height from its measured wrapped text when an edit closes, and every row when a header
 * section moves. TValueListEditor builds on it as a Key/Value grid: lookups scan for the first
 * exact key match, and moving a row swaps its items and its height together.
 */
#include "mvframe.h"

#include "mverrors.h"
#include "mvmodelseam.h"
#include "mvserviceseam.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

void FillPanel(QWidget *panel, QWidget *child)
{
    auto *lay = new QVBoxLayout(panel);
    lay->setContentsMargins(0, 0, 0, 0);
    if (child)
        lay->addWidget(child);
}

TFrame::TFrame(QWidget *parent) : QFrame(parent) {}

void TFrame::notProvided(const char *operation) const
{
    // The class name comes from the meta-object, so a subclass reports its own name: a class X
    // calling ClearRows raises "X.ClearRows is not provided by this frame".
    throw EMVError(QString::fromLatin1(metaObject()->className()) + QLatin1Char('.')
                   + QString::fromLatin1(operation)
                   + QStringLiteral(" is not provided by this frame"));
}

void TFrame::SetQuestionFlag(int bit, bool on)
{
    if (mQuestion)
        mvseam::SetQuestionFlag(*mQuestion, bit, on);
}

TValueListEditor *TFrame::GetEditor()
{
    // notProvided is [[noreturn]], so these bodies need no return statement.
    notProvided("GetEditor");
}

void TFrame::setCQ(TQuestion *question)
{
    if (question != mQuestion)
        mQuestion = question;
}

void TFrame::SetQuestionType(int qtype)
{
    if (mQuestion)
        mvseam::SetQuestionType(*mQuestion, qtype);
}

void TFrame::SetQnnr(TQuestionnaire *qnnr)
{
    if (qnnr != mQnnr)
        mQnnr = qnnr;
}

bool TFrame::SaveToQuestion()
{
    notProvided("SaveToQuestion");
}

void TFrame::LoadFromQuestion()
{
    notProvided("LoadFromQuestion");
}

void TFrame::ClearRows()
{
    notProvided("ClearRows");
}

void TFrame::AddRow(int, const QString &, const QString &)
{
    notProvided("AddRow");
}

IMVEdit *TFrame::GetDataService()
{
    return wbservice::CurrentDataService();
}

namespace {

// Draws cell text in several lines, broken at words, aligned as the grid says per column.
class TWrapDelegate : public QStyledItemDelegate
{
public:
    explicit TWrapDelegate(TStringGrid *grid) : QStyledItemDelegate(grid), mGrid(grid) {}

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        // The alignment is asked from the grid on every paint, so a SetNumberColumn change shows
        // at the next repaint.
        option->features |= QStyleOptionViewItem::WrapText;
        option->displayAlignment = mGrid->CellAlignment(index.column());
    }

private:
    TStringGrid *mGrid;
};

} // namespace

TStringGrid::TStringGrid(QWidget *parent) : QTableWidget(parent)
{
    setUp();
}

TStringGrid::TStringGrid(int rows, int columns, QWidget *parent)
    : QTableWidget(rows, columns, parent)
{
    setUp();
}

void TStringGrid::setUp()
{
    setWordWrap(true);
    // The delegate is parented to the grid, which deletes it.
    setItemDelegate(new TWrapDelegate(this));
    connect(horizontalHeader(), &QHeaderView::sectionMoved, this,
            [this](int, int, int) { AutoSizeRows(); });
}

QString TStringGrid::Cell(int row, int column) const
{
    const QTableWidgetItem *it = item(row, column);
    return it ? it->text() : QString();
}

void TStringGrid::SetCell(int row, int column, const QString &text)
{
    if (QTableWidgetItem *it = item(row, column))
        it->setText(text);
    else
        setItem(row, column, new QTableWidgetItem(text));
}

void TStringGrid::SetNumberColumn(int column, bool number)
{
    if (number)
        mNumberColumns.insert(column);
    else
        mNumberColumns.remove(column);
    // Repaints at once so the cells take the new alignment.
    viewport()->update();
}

Qt::Alignment TStringGrid::CellAlignment(int column) const
{
    return (mNumberColumns.contains(column) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignTop;
}

void TStringGrid::AutoSizeRow(int row)
{
    if (row < 0 || row >= rowCount())
        return;
    // Starting from the default section size keeps a row from shrinking below it.
    int height = verticalHeader()->defaultSectionSize();
    QFontMetrics fm(font());
    for (int col = 0; col < columnCount(); ++col) {
        // A 100-pixel column measures its text in 96 pixels (padding 2 on each side); a width
        // below 1 is clamped to 1 so even a collapsed column can be measured.
        int width = columnWidth(col) - 2 * CellPadding;
        if (width < 1)
            width = 1;
        // The rectangle's height of 1 << 20 lets the bounding box grow to whatever height the
        // wrapped text needs.
        QRect measured = fm.boundingRect(QRect(0, 0, width, 1 << 20),
                                         Qt::TextWordWrap | Qt::AlignLeft, Cell(row, col));
        height = std::max(height, measured.height() + 2 * CellPadding);
    }
    setRowHeight(row, height);
}

void TStringGrid::AutoSizeRows()
{
    for (int row = 0; row < rowCount(); ++row)
        AutoSizeRow(row);
}

void TStringGrid::closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint)
{
    // Row and column are read before the base class closes the editor, because a move-to-next-item
    // hint changes the current cell; the edited cell is the one re-fitted and reported.
    const int row = currentRow(), col = currentColumn();
    QTableWidget::closeEditor(editor, hint);
    AutoSizeRow(row);
    emit EditingDone(row, col);
}

TValueListEditor::TValueListEditor(QWidget *parent) : TStringGrid(0, 2, parent)
{
    setHorizontalHeaderLabels({QStringLiteral("Key"), QStringLiteral("Value")});
    horizontalHeader()->setStretchLastSection(true);
}

int TValueListEditor::InsertRow(const QString &key, const QString &value)
{
    const int row = rowCount();
    insertRow(row);
    SetCell(row, 0, key);
    SetCell(row, 1, value);
    return row;
}

QString TValueListEditor::Values(const QString &key) const
{
    // A linear scan; an empty result does not tell a missing key from an empty value.
    for (int row = 0; row < rowCount(); ++row)
        if (Key(row) == key)
            return Value(row);
    return {};
}

void TValueListEditor::SetValues(const QString &key, const QString &value)
{
    for (int row = 0; row < rowCount(); ++row)
        if (Key(row) == key) {
            SetCell(row, 1, value);
            return;
        }
    // No row holds the key, so it is appended.
    InsertRow(key, value);
}

void TValueListEditor::swapRows(int a, int b)
{
    for (int col = 0; col < columnCount(); ++col) {
        // takeItem detaches an item from its cell without deleting it, so both items can be placed
        // back crosswise.
        QTableWidgetItem *x = takeItem(a, col);
        QTableWidgetItem *y = takeItem(b, col);
        setItem(a, col, y);
        setItem(b, col, x);
    }
    // Heights are swapped too, so each fitted height stays with its text.
    const int ha = rowHeight(a);
    setRowHeight(a, rowHeight(b));
    setRowHeight(b, ha);
}

void TValueListEditor::MoveRowDown()
{
    const int row = currentRow();
    // No current row (-1) or the last row: there is nothing to move.
    if (row < 0 || row >= rowCount() - 1)
        return;
    swapRows(row, row + 1);
    // The current cell follows the moved row; the column falls back to 0 when none is current.
    setCurrentCell(row + 1, std::max(0, currentColumn()));
}

void TValueListEditor::MoveRowUp()
{
    const int row = currentRow();
    // The first row cannot move up, and -1 means no current row.
    if (row < 1 || row >= rowCount())
        return;
    swapRows(row, row - 1);
    setCurrentCell(row - 1, std::max(0, currentColumn()));
}
