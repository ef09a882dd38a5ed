#pragma once
// CSV text of datasets: sample lists, quota definitions and code frames.
#include "mvdataset.h"

#include <QByteArray>
#include <QString>

struct TCSVOptions
{
    QChar delimiter = u',';
    QChar quote = u'"';
    bool fieldNamesFirstLine = true;
    bool quoteOuterWhiteSpace = true;   // a cell beginning or ending with blank/tab is quoted
    bool trimOuterWhiteSpace = false;   // on reading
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

// Reads CSV text (a leading UTF-8 BOM is skipped) into a closed dataset: all fields
// string-typed, named by the first line. Quoted cells may hold delimiters and line
// breaks. Raises EStreamError on an unterminated quote.
void LoadDataSetFromCsv(TMVDataSet &ds, const QByteArray &csv, const TCSVOptions &opt = {});

// The same from a file; a file that cannot be read raises EFileError
// ("Cannot open file \"<name>\"").
void LoadDataSetFromCsvFile(TMVDataSet &ds, const QString &fileName, const TCSVOptions &opt = {});

// One CSV cell as written by the rules above.
QString CsvQuoteCell(const QString &cell, const TCSVOptions &opt = {});
