/*
 * Checks sample files held as a TSampleFile, which is a heading list plus CSV lines that each
 * carry their reader's lineNo. Read splits off the heading line. FromSampleListExport rebuilds an
 * export's columns. BadLines and LinesAlreadyListed yield line numbers for DropLines to remove.
 * ToDataSet turns the result into string fields of a CSV dataset. Lines are matched by lineNo,
 * never by position, so numbers reported before a drop still name the same lines afterwards.
 */
#include "samplefileops.h"

#include "mvdataset.h"
#include "mverrors.h"
#include "mvtext.h"
#include "mvwiretables.h"
#include "sunit_5_records.h"

namespace samplefile {

namespace {

// The columns of the sample list that the server fills itself; an exported file carries
// them, an upload may not.
const QStringList &serverFilledColumns()
{
    static const QStringList columns = {
        QStringLiteral("SID"),     QStringLiteral("RID"),     QStringLiteral("STATUS"),
        QStringLiteral("KEYCODE"), QStringLiteral("CREATED"), QStringLiteral("LTIME"),
        QStringLiteral("AQLIST"),  QStringLiteral("ETCS"),    QStringLiteral("IVID")};
    return columns;
}

// Headings compare trimmed and upper-cased, so " sid " counts as SID.
QString headingKey(const QString &heading)
{
    return mv::UpperCase(mv::Trim(heading));
}

// The cell of the first column that maps to `column` (as the server maps headings).
int columnOf(const QStringList &headings, const char *column)
{
    // The first heading that maps wins when two map to the same column; -1 tells callers the file
    // lacks it.
    for (int i = 0; i < headings.size(); ++i) {
        QString mapped;
        if (TSample::MapSampleColumn(headings.at(i), mapped) && mapped == QLatin1String(column))
            return i;
    }
    return -1;
}

} // namespace

TSampleFile Read(const QByteArray &bytes)
{
    TCSVOptions options;
    options.trimOuterWhiteSpace = true;
    TSampleFile file;
    file.lines = ReadCsvLines(bytes, options);
    // With no line at all there is no heading to take, and takeFirst on an empty list must not
    // run.
    if (file.lines.isEmpty())
        throw EStreamError(QStringLiteral("The file has no heading line"));
    // The remaining lines keep the lineNo the reader gave them, so messages name the line as it
    // stands in the file.
    file.headings = file.lines.takeFirst().cells;
    return file;
}

bool IsSampleListExport(const QStringList &headings)
{
    QSet<QString> keys;
    for (const QString &h : headings)
        keys.insert(headingKey(h));
    // All six must be present; extra headings do not matter.
    for (const char *own : {"SID", "RID", "STATUS", "KEYCODE", "CREATED", "CUSTOM_DATA"})
        if (!keys.contains(QLatin1String(own)))
            return false;
    return true;
}

TSampleFile FromSampleListExport(const TSampleFile &file)
{
    QList<int> kept;
    int customAt = -1;
    // Keeps the other columns in file order and skips the server-filled ones; if CUSTOM_DATA
    // occurs twice, the last one is used.
    for (int i = 0; i < file.headings.size(); ++i) {
        const QString key = headingKey(file.headings.at(i));
        if (key == QLatin1String("CUSTOM_DATA"))
            customAt = i;
        else if (!serverFilledColumns().contains(key))
            kept.append(i);
    }
    TSampleFile out;
    for (int i : kept)
        out.headings.append(file.headings.at(i));
    // The custom data's names, in the order they first occur.
    QStringList names;
    QList<QList<QPair<QString, QString>>> customOf;
    // First pass: each row's custom pairs and the union of names. A cell "Age=30\nCity=Oslo" gives
    // (Age,30),(City,Oslo); "=x" or "plain" has no '=' after the first character, so its whole
    // text becomes the value of "Custom".
    for (const TCsvLine &line : file.lines) {
        QList<QPair<QString, QString>> pairs;
        // QList::value gives an empty string for a row too short to reach the custom column.
        const QString custom = customAt >= 0 ? line.cells.value(customAt) : QString();
        for (const QString &text : mv::SplitLines(custom)) {
            if (text.isEmpty())
                continue;
            const qsizetype eq = text.indexOf(u'=');
            const QString name = eq > 0 ? text.left(eq) : QStringLiteral("Custom");
            const QString value = eq > 0 ? text.mid(eq + 1) : text;
            pairs.append({name, value});
            if (!names.contains(name))
                names.append(name);
        }
        customOf.append(pairs);
    }
    // The custom names follow the kept columns, in the order they first occur across all rows.
    out.headings += names;
    for (int r = 0; r < file.lines.size(); ++r) {
        const TCsvLine &line = file.lines.at(r);
        TCsvLine row;
        row.lineNo = line.lineNo;
        for (int i : kept)
            row.cells.append(line.cells.value(i));
        // One cell per custom name, left empty where the row lacks that name; a name repeated in
        // one row joins its values with CRLF, so Tag=a and Tag=b give "a\r\nb".
        QStringList custom(names.size());
        for (const auto &[name, value] : customOf.at(r)) {
            QString &cell = custom[names.indexOf(name)];
            cell = cell.isEmpty() ? value : cell + QStringLiteral("\r\n") + value;
        }
        row.cells += custom;
        // A row of an export is never longer than its heading: only its own cells count.
        if (line.cells.size() > file.headings.size())
            row.cells += line.cells.mid(file.headings.size());
        out.lines.append(row);
    }
    return out;
}

QList<TBadLine> BadLines(const TSampleFile &file)
{
    QList<TBadLine> out;
    // Only more cells than headings is bad; a shorter line just leaves its last fields empty,
    // while extra cells would be cut off by ToDataSet.
    const qsizetype width = file.headings.size();
    for (const TCsvLine &line : file.lines) {
        if (line.cells.size() > width)
            out.append(
                {line.lineNo,
                 QStringLiteral("%1 cells for %2 headings").arg(line.cells.size()).arg(width)});
        else if (IsEmptyCsvLine(line))
            out.append({line.lineNo, QStringLiteral("no cell filled")});
    }
    return out;
}

QString DescribeBadLines(const QList<TBadLine> &bad, int shown)
{
    QStringList lines;
    // With 25 bad lines and shown 20, twenty are listed and then "and 5 more"; an empty list gives
    // an empty string.
    for (int i = 0; i < bad.size() && i < shown; ++i)
        lines.append(QStringLiteral("Line %1: %2").arg(bad.at(i).lineNo).arg(bad.at(i).reason));
    if (bad.size() > shown)
        lines.append(QStringLiteral("and %1 more").arg(bad.size() - shown));
    return lines.join(u'\n');
}

void DropLines(TSampleFile &file, const QSet<int> &lineNos)
{
    // Matching lineNo rather than index keeps numbers from BadLines or LinesAlreadyListed valid
    // after earlier removals.
    file.lines.removeIf([&](const TCsvLine &line) { return lineNos.contains(line.lineNo); });
}

QString RespondentKey(const QString &oid, const QString &email)
{
    // The OID wins even when an e-mail is present. The O:/E: prefixes keep an OID from matching an
    // e-mail with the same text.
    const QString o = mv::Trim(oid);
    if (!o.isEmpty())
        return QStringLiteral("O:") + o;
    const QString e = mv::Trim(email).toLower();
    return e.isEmpty() ? QString() : QStringLiteral("E:") + e;
}

QSet<QString> RespondentKeys(TMVDataSet &list)
{
    QSet<QString> keys;
    // A closed list yields no keys, so no file line counts as already listed.
    if (!list.active())
        return keys;
    // A missing field gives -1 and reads as empty, so a list without OID matches by e-mail alone.
    const int oidAt = list.fieldIndex(wire::Samples.OID.name);
    const int emailAt = list.fieldIndex(wire::Samples.Email.name);
    for (int r = 0; r < list.rowCount(); ++r) {
        const QString key =
            RespondentKey(oidAt >= 0 ? list.rowValue(r, oidAt).toString() : QString(),
                          emailAt >= 0 ? list.rowValue(r, emailAt).toString() : QString());
        if (!key.isEmpty())
            keys.insert(key);
    }
    return keys;
}

QSet<int> LinesAlreadyListed(const TSampleFile &file, const QSet<QString> &keys)
{
    QSet<int> out;
    const int oidAt = columnOf(file.headings, "OID");
    const int emailAt = columnOf(file.headings, "EMAIL");
    // Without either column no line can have a key.
    if (oidAt < 0 && emailAt < 0)
        return out;
    for (const TCsvLine &line : file.lines) {
        const QString key = RespondentKey(oidAt >= 0 ? line.cells.value(oidAt) : QString(),
                                          emailAt >= 0 ? line.cells.value(emailAt) : QString());
        // Lines whose OID and e-mail are both empty never match.
        if (!key.isEmpty() && keys.contains(key))
            out.insert(line.lineNo);
    }
    return out;
}

void ToDataSet(const TSampleFile &file, TCSVDataSet &ds)
{
    ds.close();
    const qsizetype width = file.headings.size();
    // Sizes are metadata only: the longest cell, at least the usual 255.
    QList<int> longest(width, 255);
    for (const TCsvLine &line : file.lines)
        for (qsizetype k = 0; k < width && k < line.cells.size(); ++k)
            longest[k] = std::max<int>(longest[k], int(line.cells.at(k).size()));
    QList<TFieldDef> defs;
    for (qsizetype k = 0; k < width; ++k) {
        TFieldDef def;
        def.name = file.headings.at(k);
        def.size = quint16(std::min(longest[k], 65535));
        def.dataType = TFieldType::ftString;
        defs.append(def);
    }
    std::vector<TMVDataSet::TRow> rows;
    rows.reserve(size_t(file.lines.size()));
    for (const TCsvLine &line : file.lines) {
        TMVDataSet::TRow row;
        // Rows are padded to the heading count with null values, and cells beyond it are dropped.
        row.values = QVariantList(width);
        for (qsizetype k = 0; k < width && k < line.cells.size(); ++k)
            row.values[k] = line.cells.at(k);
        rows.push_back(std::move(row));
    }
    ds.setFieldDefs(defs);
    ds.loadRows(std::move(rows), {});
}

} // namespace samplefile
