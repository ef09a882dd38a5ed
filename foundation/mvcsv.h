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
    QString dateTimeFormat = QStringLiteral("yyyy-MM-dd hh:mm:ss");   // exporter display format
};

// Merges pending changes, moves to the first row and writes header and rows, each line
// ending in CR LF, UTF-8 without byte order mark.
QByteArray SaveDataSetToCsv(TMVDataSet &ds, const TCSVOptions &opt = {});

// Reads CSV text (a leading UTF-8 BOM is skipped) into a closed dataset: all fields
// string-typed, named by the first line. Quoted cells may hold delimiters and line
// breaks. Raises EStreamError on an unterminated quote.
void LoadDataSetFromCsv(TMVDataSet &ds, const QByteArray &csv, const TCSVOptions &opt = {});

// One CSV cell as written by the rules above.
QString CsvQuoteCell(const QString &cell, const TCSVOptions &opt = {});
