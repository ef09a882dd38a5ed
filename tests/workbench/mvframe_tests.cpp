// The editor frame base and the word-wrapping grids.
#include "mvframe.h"

#include "mverrors.h"
#include "uquestion_5.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QImage>

#include <gtest/gtest.h>

#include <functional>

namespace {

// setCQ stores the question pointer. Setting the same pointer again keeps it, and nullptr clears
// it. A new frame holds neither a question nor a Qnnr.
TEST(TFrameBase, HeldReferencesChangeOnlyWhenDifferent)
{
    TFrame frame;
    EXPECT_EQ(frame.Question(), nullptr);
    EXPECT_EQ(frame.Qnnr(), nullptr);
    auto q = CreateQuestion(1);
    frame.setCQ(q.get());
    EXPECT_EQ(frame.Question(), q.get());
    frame.setCQ(q.get());
    EXPECT_EQ(frame.Question(), q.get());
    frame.setCQ(nullptr);
    EXPECT_EQ(frame.Question(), nullptr);
}

// With no question set, both setters return without throwing.
TEST(TFrameBase, QuestionOperationsWithoutQuestionDoNothing)
{
    TFrame frame;
    EXPECT_NO_THROW(frame.SetQuestionType(3));
    EXPECT_NO_THROW(frame.SetQuestionFlag(qfDK, true));
}

// SetQuestionFlag writes through to the held question in both directions.
TEST(TFrameBase, QuestionOperationsReachTheQuestion)
{
    TFrame frame;
    auto q = CreateQuestion(1);
    frame.setCQ(q.get());
    frame.SetQuestionFlag(qfDK, true);
    EXPECT_TRUE(q->GetFlag(qfDK));
    frame.SetQuestionFlag(qfDK, false);
    EXPECT_FALSE(q->GetFlag(qfDK));
}

// Each operation the base frame does not provide throws EMVError whose message names the
// operation. The table pairs each name with its call.
TEST(TFrameBase, OperationsNotProvidedReportInsteadOfCrashing)
{
    TFrame frame;
    const std::vector<std::pair<const char *, std::function<void()>>> rows = {
        {"GetEditor", [&] { frame.GetEditor(); }},
        {"SaveToQuestion", [&] { frame.SaveToQuestion(); }},
        {"LoadFromQuestion", [&] { frame.LoadFromQuestion(); }},
        {"ClearRows", [&] { frame.ClearRows(); }},
        {"AddRow", [&] { frame.AddRow(1, QStringLiteral("a"), QStringLiteral("b")); }},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.first);
        try {
            row.second();
            // Reached only if the call returned normally.
            ADD_FAILURE() << "no error raised";
        } catch (const EMVError &e) {
            EXPECT_TRUE(e.message().contains(QString::fromLatin1(row.first)));
        }
    }
}

// MoveRowUp and MoveRowDown swap the current row with its neighbour, and the current row moves
// with it. At the first or last row nothing changes. Each case starts from rows a=1, b=2, c=3.
TEST(TValueListEditor, MovesTheCurrentRowWithinTheDataRows)
{
    struct Row
    {
        const char *name;
        int current;
        bool down;
        QStringList keys;
        int currentAfter;
    };
    const std::vector<Row> rows = {
        {"up from the first row does nothing", 0, false, {"a", "b", "c"}, 0},
        {"down from the last row does nothing", 2, true, {"a", "b", "c"}, 2},
        {"up from the second row", 1, false, {"b", "a", "c"}, 0},
        {"down from the first row", 0, true, {"b", "a", "c"}, 1},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        TValueListEditor vle;
        vle.InsertRow(QStringLiteral("a"), QStringLiteral("1"));
        vle.InsertRow(QStringLiteral("b"), QStringLiteral("2"));
        vle.InsertRow(QStringLiteral("c"), QStringLiteral("3"));
        vle.setCurrentCell(row.current, 1);
        if (row.down)
            vle.MoveRowDown();
        else
            vle.MoveRowUp();
        QStringList keys;
        for (int r = 0; r < vle.rowCount(); ++r)
            keys << vle.Key(r);
        EXPECT_EQ(keys, row.keys);
        EXPECT_EQ(vle.currentRow(), row.currentAfter);
        // The value travels with its key.
        EXPECT_EQ(vle.Values(QStringLiteral("a")), QStringLiteral("1"));
    }
}

// AutoSizeRow sets the row height to the larger of the default height and the wrapped text height
// plus CellPadding above and below.
TEST(TStringGrid, RowFitsWrappedTextWhenEditingEndsAndColumnsMove)
{
    TStringGrid grid(2, 2);
    grid.setColumnWidth(0, 60);
    grid.setColumnWidth(1, 200);
    const int defaultHeight = grid.verticalHeader()->defaultSectionSize();
    const QFontMetrics fm(grid.font());
    // Three short words that cannot share one line of this width.
    const QString word = QStringLiteral("WWWWWW");
    grid.SetCell(0, 0, word + QLatin1Char(' ') + word + QLatin1Char(' ') + word);
    grid.AutoSizeRow(0);
    // The wrap width is the column width minus padding on both sides. A height of 1<<20 leaves
    // only the width to limit the text, so height() is the wrapped height.
    const int lines = fm.boundingRect(QRect(0, 0, 60 - 2 * TStringGrid::CellPadding, 1 << 20),
                                      Qt::TextWordWrap, grid.Cell(0, 0))
                          .height();
    EXPECT_EQ(grid.rowHeight(0), std::max(defaultHeight, lines + 2 * TStringGrid::CellPadding));
    // Three lines, allowing 2 pixels of rounding.
    EXPECT_GE(lines, 3 * fm.lineSpacing() - 2);
    // An empty row never drops below the default height.
    grid.AutoSizeRow(1);
    EXPECT_EQ(grid.rowHeight(1), defaultHeight);

    // Moving the wide column first re-fits every row to the new widths.
    grid.setRowHeight(0, defaultHeight);
    // The move triggers a re-fit of every row. Cell (0,0) still lies in its 60-pixel column, so
    // row 0 grows again.
    grid.horizontalHeader()->moveSection(1, 0);
    EXPECT_GT(grid.rowHeight(0), defaultHeight);
}

// The leftmost x of the dark pixels drawn in a cell; -1 when the cell is blank.
int inkStart(TStringGrid &grid, int row, int column)
{
    // Renders the viewport as it is currently painted.
    const QImage image = grid.viewport()->grab().toImage();
    const QRect cell = grid.visualRect(grid.model()->index(row, column));
    // Scans column by column from the left, so the first dark pixel (gray below 100) gives the
    // leftmost x, measured from the cell's left edge.
    for (int x = cell.left(); x <= cell.right(); ++x)
        for (int y = cell.top(); y <= cell.bottom(); ++y)
            if (qGray(image.pixel(x, y)) < 100)
                return x - cell.left();
    return -1;
}

// SetNumberColumn right-aligns a column. The alignment stays with the column after a header move,
// and switching it off returns the column to left alignment.
TEST(TStringGrid, NumberColumnsDrawRightAlignedAndKeepItWhenMoved)
{
    TStringGrid grid(1, 2);
    grid.resize(500, 120);
    grid.setColumnWidth(0, 200);
    grid.setColumnWidth(1, 200);
    grid.SetCell(0, 0, QStringLiteral("7"));
    grid.SetCell(0, 1, QStringLiteral("7"));
    grid.SetNumberColumn(0);

    EXPECT_EQ(grid.CellAlignment(0), Qt::AlignRight | Qt::AlignTop);
    EXPECT_EQ(grid.CellAlignment(1), Qt::AlignLeft | Qt::AlignTop);
    const int number = inkStart(grid, 0, 0), text = inkStart(grid, 0, 1);
    ASSERT_GE(number, 0);
    ASSERT_GE(text, 0);
    // In a 200-pixel cell, ink starting past 150 means the text sits at the right.
    EXPECT_GT(number, 150) << "a code sits at the right edge of its cell";
    EXPECT_LT(text, 30) << "a caption starts at the left";

    // The rule belongs to the column, not to its place on the screen.
    grid.horizontalHeader()->moveSection(0, 1);
    EXPECT_GT(inkStart(grid, 0, 0), 150);
    EXPECT_LT(inkStart(grid, 0, 1), 30);

    grid.SetNumberColumn(0, false);
    EXPECT_LT(inkStart(grid, 0, 0), 30);
}

} // namespace

#include "mvserviceseam.h"

namespace {

// CheckEndpoint accepts https, or http to a loopback host (any 127.x address, localhost, ::1). The
// path must be exactly the server path, ending in a slash. On acceptance it returns a non-empty
// string and leaves error empty; on rejection it returns empty and fills error.
TEST(ServerEndpoint, OnlyHttpsOrLoopbackHttpWithTheServersPath)
{
    struct Row
    {
        QString url;
        bool accepted;
    };
    const std::vector<Row> rows = {
        {"http://127.0.0.1:8471/mv/mv05f/", true},
        {"http://127.9.8.7/mv/mv05f/", true},
        {"http://localhost:1/mv/mv05f/", true},
        {"http://[::1]:8471/mv/mv05f/", true},
        {"https://survey.example.com/mv/mv05f/", true},
        {"http://survey.example.com/mv/mv05f/", false},
        {"http://127.0.0.1.example.com/mv/mv05f/", false},
        {"http://10.0.0.1/mv/mv05f/", false},
        {"ftp://127.0.0.1/mv/mv05f/", false},
        {"https://survey.example.com/other/", false},
        {"https://survey.example.com/mv/mv05f", false},
        {"not a url", false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.url.toStdString());
        QString error;
        const QString got = wbservice::CheckEndpoint(row.url, error);
        EXPECT_EQ(!got.isEmpty(), row.accepted);
        EXPECT_EQ(error.isEmpty(), row.accepted);
    }
    // The link format drops the trailing slash and appends a kc query whose %s is the placeholder.
    EXPECT_EQ(wbservice::SurveyLinkFormatFor(QStringLiteral("http://127.0.0.1:8471/mv/mv05f/")),
              QStringLiteral("http://127.0.0.1:8471/mv/mv05f?kc=%s"));
}

} // namespace
