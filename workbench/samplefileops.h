#pragma once
// The checks a sample file goes through before it is uploaded, as plain functions: the
// file read by the one CSV reader, a file written by "Save to CSV" made uploadable again,
// lines that would lose cells or make empty respondents, and respondents already in the
// solicitor's list. The sample list drives its upload through these.
#include "mvcsv.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

namespace samplefile {

struct TSampleFile
{
    QStringList headings;
    QList<TCsvLine> lines; // the respondents' lines, without the heading line
};

// Reads sample-file text as the upload reads it (outer blanks of cells trimmed). Raises
// EStreamError on text that cannot be read and on a file without a heading line.
TSampleFile Read(const QByteArray &bytes);

// Whether the headings are those that "Save to CSV" writes (the list's own columns, with
// the ones the server fills itself).
bool IsSampleListExport(const QStringList &headings);
// Such a file as the server takes it: the columns the server fills itself (ids, status,
// key code, dates, asked questions, "Others") are left out, and each "Name=value" line of
// the custom data becomes its own column again, so that an upload stores it as it was.
TSampleFile FromSampleListExport(const TSampleFile &file);

struct TBadLine
{
    int lineNo = 0;
    QString reason;
};
// Lines that would lose cells (more cells than headings) or make a respondent of nothing
// (no cell filled), in file order.
QList<TBadLine> BadLines(const TSampleFile &file);
// The listing of bad lines for a message: at most `shown` of them, then a count.
QString DescribeBadLines(const QList<TBadLine> &bad, int shown = 20);
// The file without the lines of these numbers.
void DropLines(TSampleFile &file, const QSet<int> &lineNos);

// What makes two respondents the same: the OID, or the e-mail (in any letter case) where
// the OID is empty; empty when both are.
QString RespondentKey(const QString &oid, const QString &email);
// The keys of a sample list's rows (fields OID and Email).
QSet<QString> RespondentKeys(TMVDataSet &list);
// The line numbers of the file's respondents whose key is among `keys`.
QSet<int> LinesAlreadyListed(const TSampleFile &file, const QSet<QString> &keys);

// The file as the CSV dataset that the upload sends.
void ToDataSet(const TSampleFile &file, TCSVDataSet &ds);

} // namespace samplefile
