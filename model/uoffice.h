#pragma once
// The office suite's word-processing documents, as the document writers drive them: a new
// text document, its text, a text cursor, paragraph style and adjustment, text and control
// characters inserted at the cursor, and text tables with column separators and named
// cells. The writers (questions, code frames, questionnaire, quota report) only see these
// classes; one implementation talks to the real suite, another records what it is told.
//
// This header is self-contained (no link dependency), so the suite's bridge can live in a
// plug-in that the application loads only when a suite is installed.
#include "mverrors.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// A call that the suite refused (unknown style, unknown cell, lost connection ...).
class EOfficeError : public EMVError
{
public:
    using EMVError::EMVError;
};

// No suite could be started; the caller shows its message to the user.
class EOfficeUnavailable : public EOfficeError
{
public:
    using EOfficeError::EOfficeError;
};

// The message the screens show when no suite can be started.
inline QString OfficeUnavailableMessage()
{
    return QStringLiteral("Unable to start OO.");
}

// Control characters of insertControlCharacter, numbered as the suite numbers them.
enum TControlCharacter { ccParagraphBreak = 0, ccLineBreak = 1 };

// Paragraph adjustment values of ParaAdjust, numbered as the suite numbers them.
enum TParaAdjust { paLeft = 0, paRight = 1, paBlock = 2, paCenter = 3, paStretch = 4 };

// One element of a table row's TableColumnSeparators. Positions are relative to the
// table's relative width (10000 unless the suite says otherwise).
struct TTableColumnSeparator
{
    int position = 0;
    bool isVisible = true;
    bool operator==(const TTableColumnSeparator &) const = default;
};

// Table cell names as the suite gives them: the column's letters, then the row number
// from 1. Columns run A..Z, then a..z, then two letters from "AA" on, each letter one of
// these 52 in that order (a 30-column table's first row ends "Z1", "a1" ... "d1").
inline QString TableColumnName(int column)
{
    QString s;
    for (int n = column + 1; n > 0; n = (n - 1) / 52) {
        const int d = (n - 1) % 52;
        s.prepend(QChar(d < 26 ? u'A' + d : u'a' + (d - 26)));
    }
    return s;
}

// The cell of a column and row, both counted from 0 ("A1" for 0, 0).
inline QString TableCellName(int column, int row)
{
    return TableColumnName(column) + QString::number(row + 1);
}

// Splits a cell name into its column and row, both counted from 0; false when the text is
// no cell name.
inline bool ParseTableCellName(const QString &name, int &column, int &row)
{
    int i = 0;
    column = 0;
    for (; i < name.size() && column < 1000000; ++i) {
        const char16_t c = name.at(i).unicode();
        int d = 0;
        if (c >= u'A' && c <= u'Z')
            d = c - u'A';
        else if (c >= u'a' && c <= u'z')
            d = 26 + (c - u'a');
        else
            break;
        column = column * 52 + d + 1;
    }
    if (i == 0 || i == name.size() || name.at(i) == u'0')
        return false;
    row = 0;
    for (; i < name.size(); ++i) {
        if (name.at(i) < u'0' || name.at(i) > u'9' || row > 1000000)
            return false;
        row = row * 10 + (name.at(i).unicode() - '0');
    }
    column -= 1;
    row -= 1;
    return true;
}

// ---- what a document holds, read back to verify a writer (both implementations)
struct TDocParagraph
{
    QString style;       // paragraph style name
    int adjust = paLeft; // paragraph adjustment
    QString text;        // line breaks appear as "\n"
    bool operator==(const TDocParagraph &) const = default;
};

struct TDocTable
{
    int rows = 0;
    int columns = 0;
    QList<QStringList> cells;                       // [row][column], texts
    QList<QList<TTableColumnSeparator>> separators; // per row
    bool operator==(const TDocTable &) const = default;
};

struct TDocBlock
{
    bool isTable = false;
    TDocParagraph paragraph; // when not a table
    TDocTable table;         // when a table
    bool operator==(const TDocBlock &) const = default;
};

struct TDocumentContent
{
    QList<TDocBlock> blocks; // paragraphs and tables in document order
    bool operator==(const TDocumentContent &) const = default;
};

// ---- the automation objects
class TOfficeCursor
{
public:
    virtual ~TOfficeCursor() = default;
    // Cursor property ParaStyleName: the style of the paragraph the cursor is in.
    virtual void setParaStyleName(const QString &style) = 0;
    // Cursor property ParaAdjust.
    virtual void setParaAdjust(int adjust) = 0;
};

class TOfficeTable
{
public:
    virtual ~TOfficeTable() = default;
    // initialize(rows, columns); before the table is placed.
    virtual void initialize(int rows, int columns) = 0;
    // getRows().getCount(), getColumns().getCount(); the size once placed.
    virtual int rowCount() const = 0;
    virtual int columnCount() const = 0;
    // TableColumnRelativeSum: the width that separator positions are relative to.
    virtual int tableColumnRelativeSum() const = 0;
    // Row property TableColumnSeparators of getRows().getByIndex(row): read, change each
    // element's position, write back.
    virtual QList<TTableColumnSeparator> tableColumnSeparators(int row) const = 0;
    virtual void setTableColumnSeparators(int row, const QList<TTableColumnSeparator> &s) = 0;
    // getCellByName(name) and its string property; an unknown cell raises EOfficeError.
    virtual void setCellString(const QString &cellName, const QString &text) = 0;
    virtual QString cellString(const QString &cellName) const = 0;
    // The cell's text as the suite lays it out on the page, one entry per line. A suite
    // that lays nothing out gives the text as one line.
    virtual QStringList cellLines(const QString &cellName) const { return {cellString(cellName)}; }
};

class TOfficeText
{
public:
    virtual ~TOfficeText() = default;
    // createTextCursor: a cursor at the start of the text.
    virtual std::shared_ptr<TOfficeCursor> createTextCursor() = 0;
    // insertString(cursor, text, absorb); the cursor moves behind the text.
    virtual void insertString(TOfficeCursor &cursor, const QString &text, bool absorb) = 0;
    // insertControlCharacter(cursor, character, absorb); see TControlCharacter.
    virtual void insertControlCharacter(TOfficeCursor &cursor, int character, bool absorb) = 0;
    // insertTextContent(cursor, table, absorb): places a table created by the document.
    virtual void insertTextContent(TOfficeCursor &cursor, TOfficeTable &table, bool absorb) = 0;
};

class TOfficeDocument
{
public:
    virtual ~TOfficeDocument() = default;
    // The document's Text.
    virtual TOfficeText &text() = 0;
    // createInstance("com.sun.star.text.TextTable"): a table not yet placed.
    virtual std::shared_ptr<TOfficeTable> createTextTable() = 0;
    // What the document holds now, in document order.
    virtual TDocumentContent content() const = 0;
    // Stores the document at a local path in the suite's own text format.
    virtual void storeToFile(const QString &path) = 0;
    // Brings the document's window to the front. Answers why the person cannot see it
    // (no window, the suite gone), or nothing when it shows or when no window is meant
    // to (a suite without windows started for tests).
    virtual QString show() { return {}; }
};

class TOfficeSuite
{
public:
    virtual ~TOfficeSuite() = default;
    // LoadComponentFromURL("private:factory/swriter", "_blank", 0, no properties): a new
    // text document in a window of its own (when the suite shows windows).
    virtual std::shared_ptr<TOfficeDocument> newTextDocument() = 0;
};

// ---- column widths that keep words whole
// A table whose first column labels the rows and whose other columns each carry a
// heading (a grid question). Headings wrap between words, never inside one: every column
// is at least as wide as its longest word. Columns that do not fit beside the row labels
// go on into further tables, each with the row labels again.
struct TLabelledTablePart
{
    int firstColumn = 0;           // the first heading of this table, counted from 0
    int columnCount = 0;           // headings in this table
    QList<int> separatorPositions; // columnCount of them, in ten-thousandths of the width
    bool operator==(const TLabelledTablePart &) const = default;
};

// The width of a text's longest word, in thousandths of an em of the suite's default
// body face; estimated generously so that a word estimated to fit does fit.
int LongestWordWidth(const QString &text);
// The width of the whole text on one line, estimated as above.
int TextWidth(const QString &text);

// The tables that hold the headings, on a page of the suite's default text width.
QList<TLabelledTablePart> LayOutLabelledTable(const QStringList &rowLabels,
                                              const QStringList &headings);
// Gives every row of a placed table of that part its column widths.
void SetColumnWidths(TOfficeTable &table, const TLabelledTablePart &part);

// ---- starting the suite
// How the suite is reached. The default loads the suite's bridge plug-in; tests and
// callers may install another (for example a recorder). An empty factory restores the
// default.
using TOfficeSuiteFactory = std::function<std::unique_ptr<TOfficeSuite>()>;
void SetOfficeSuiteFactory(TOfficeSuiteFactory factory);

// Starts (or connects to) the suite: the service manager and the desktop. Raises
// EOfficeUnavailable when no suite can be started.
std::unique_ptr<TOfficeSuite> StartOfficeSuite();

// Options of the bridge plug-in.
struct TOfficeOptions
{
    bool headless = false; // no windows: for tests and batch runs
    QString profileDir;    // own user profile; empty: the user's normal profile
    QString sofficePath;   // empty: the suite's usual place
    int startTimeoutMs = 60000;
};

// Loads the bridge plug-in (the path in MV_UNO_PLUGIN, the application's folder, or the
// place it was built) and starts a suite with these options. Raises EOfficeUnavailable.
std::unique_ptr<TOfficeSuite> StartUnoOfficeSuite(const TOfficeOptions &options);

// Whether this build made the bridge plug-in (the suite's SDK was there).
bool OfficeBridgeBuilt();

// Entry point that the bridge plug-in exports (C linkage). It returns a new suite or null
// and then fills error (a UTF-8 text of errorSize bytes at most, zero-terminated).
using TCreateOfficeSuiteFn = TOfficeSuite *(*)(const TOfficeOptions *options, char *error,
                                               int errorSize);
#define MV_UNO_ENTRY_POINT "mvCreateUnoOfficeSuite"
