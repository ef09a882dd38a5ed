#pragma once
// CSV text of datasets: sample lists, quota definitions and code frames.
#include "mvdataset.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>

struct TCSVOptions
{
    QChar delimiter = u',';
    QChar quote = u'"';
    bool fieldNamesFirstLine = true;
    bool quoteOuterWhiteSpace = true; // a cell beginning or ending with blank/tab is quoted
    bool trimOuterWhiteSpace = false; // on reading
    // Display format of date-time fields, in QDateTime::toString notation (a month is
    // "MM", minutes "mm": a day-month-year-minutes text such as yymmdd hh:mm:ss is
    // "yyMMdd hh:mm:ss" here).
    QString dateTimeFormat = QStringLiteral("yyyy-MM-dd hh:mm:ss");
    // Uploads merge pending changes before writing; an exporter that only writes a
    // file may leave the change log alone.
    bool mergeChangesFirst = true;
};

// Posts a pending edit, merges pending changes (unless told not to), moves to the first
// row and writes the header and the visible rows, each line ending in CR LF, UTF-8
// without byte order mark. The dataset is left after its last row.
QByteArray SaveDataSetToCsv(TMVDataSet &ds, const TCSVOptions &opt = {});

// One line of CSV text: the number of the text line it starts on (from 1) and its cells.
struct TCsvLine
{
    int lineNo = 0;
    QStringList cells;
};

// Bounds for text that comes from outside; negative means none. Text that breaks one
// raises EStreamError.
struct TCsvReadLimits
{
    qsizetype maxRows = -1;
    int maxColumns = -1;
    // Cells may take a few times the text's own size, and no more.
    bool boundMemory = false;
};

// The one CSV reader of the designer and the server. A leading UTF-8 BOM is skipped;
// lines end in CR LF, CR or LF; a quote opens a quoted cell when it is the cell's first
// character after outer blanks (those blanks are outer white space); inside quotes a
// doubled quote is one quote and delimiters and line breaks are text; whatever follows the
// closing quote up to the delimiter stays with the cell. A line with nothing on it is no
// row, except in a table of one column (as its first line shows), where the writer puts an
// empty cell on a line of its own. Lines keep their own number of cells. Raises
// EStreamError on an unterminated quote.
QList<TCsvLine> ReadCsvLines(const QByteArray &csv, const TCSVOptions &opt = {},
                             const TCsvReadLimits &limits = {});

// The same lines one at a time, holding only the line being read (the text is shared, not
// copied, and not decoded as a whole): for large texts whose lines are used and dropped.
// The limits count as in ReadCsvLines, the cells' cost over the whole text.
class TCsvLineReader
{
public:
    explicit TCsvLineReader(const QByteArray &csv, const TCSVOptions &opt = {},
                            const TCsvReadLimits &limits = {});
    ~TCsvLineReader();
    TCsvLineReader(const TCsvLineReader &) = delete;
    TCsvLineReader &operator=(const TCsvLineReader &) = delete;
    // The next line that carries a row; false after the last. Raises EStreamError as
    // ReadCsvLines does, at the line where the text breaks a rule or a limit.
    bool next(TCsvLine &line);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
// Whether every cell of the line is empty.
bool IsEmptyCsvLine(const TCsvLine &line);

// Reads CSV text (as ReadCsvLines) into a closed dataset: all fields
// string-typed, named by the first line. Quoted cells may hold delimiters and line
// breaks. Raises EStreamError on an unterminated quote.
void LoadDataSetFromCsv(TMVDataSet &ds, const QByteArray &csv, const TCSVOptions &opt = {});

// The same from a file; a file that cannot be read raises EFileError
// ("Cannot open file \"<name>\"").
void LoadDataSetFromCsvFile(TMVDataSet &ds, const QString &fileName, const TCSVOptions &opt = {});

// One CSV cell as written by the rules above.
QString CsvQuoteCell(const QString &cell, const TCSVOptions &opt = {});
