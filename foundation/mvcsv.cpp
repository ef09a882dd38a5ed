// CSV text of datasets.
#include "mvcsv.h"

#include "mvdataset_p.h"
#include "mvtext.h"

#include <QFile>

namespace {

bool isOuterBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}

// Appends one cell: quoted when it holds a line break, the delimiter or the quote, or
// (when asked) begins or ends with a blank or tab; line breaks (CR LF, CR or LF) become
// CR LF. One pass decides, a second one copies only when something must change.
void appendCell(QString &out, const QString &cell, const TCSVOptions &opt)
{
    const qsizetype n = cell.size();
    const QChar *p = cell.constData();
    bool quote = false;
    bool breaks = false;
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = p[i];
        if (c == u'\r' || c == u'\n') {
            quote = breaks = true;
        } else if (c == opt.delimiter || c == opt.quote) {
            quote = true;
        }
    }
    if (!quote && opt.quoteOuterWhiteSpace && n > 0)
        quote = isOuterBlank(p[0]) || isOuterBlank(p[n - 1]);
    if (!quote) {
        out += cell;
        return;
    }
    out += opt.quote;
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = p[i];
        if (breaks && c == u'\r') {
            out += QLatin1String("\r\n");
            if (i + 1 < n && p[i + 1] == u'\n')
                ++i;
        } else if (breaks && c == u'\n') {
            out += QLatin1String("\r\n");
        } else {
            out += c;
            if (c == opt.quote)
                out += c;
        }
    }
    out += opt.quote;
}

} // namespace

QString CsvQuoteCell(const QString &cell, const TCSVOptions &opt)
{
    QString out;
    appendCell(out, cell, opt);
    return out;
}

QByteArray SaveDataSetToCsv(TMVDataSet &ds, const TCSVOptions &opt)
{
    // Each line goes to UTF-8 as soon as it is complete, so a large table never has
    // its whole text in memory twice.
    QByteArray out;
    QString line;
    const int n = ds.fieldCount();
    if (opt.fieldNamesFirstLine) {
        for (int i = 0; i < n; ++i) {
            if (i > 0)
                line += opt.delimiter;
            appendCell(line, ds.fieldDefs()[i].name, opt);
        }
        line += QLatin1String("\r\n");
        out += line.toUtf8();
    }
    if (ds.active()) {
        if (ds.state() == TDataSetState::dsEdit || ds.state() == TDataSetState::dsInsert)
            ds.post();
        if (opt.mergeChangesFirst)
            ds.mergeChangeLog();
        ds.first();
        QString cell;
        while (!ds.eof()) {
            line.clear();
            for (int i = 0; i < n; ++i) {
                if (i > 0)
                    line += opt.delimiter;
                TField *f = ds.field(i);
                if (f->dataType() == TFieldType::ftDateTime && !f->isNull())
                    cell = f->asDateTime().toString(opt.dateTimeFormat);
                else
                    cell = f->asString();
                appendCell(line, cell, opt);
            }
            line += QLatin1String("\r\n");
            out += line.toUtf8();
            ds.next();
        }
    }
    return out;
}

namespace {

struct CsvParser
{
    const QString &s;
    const TCSVOptions &opt;
    qsizetype i = 0;

    // Reads one line of cells; false at the end of the text.
    bool readLine(QStringList &cells)
    {
        cells.clear();
        const qsizetype n = s.size();
        if (i >= n)
            return false;
        while (true) {
            QString cell;
            // Leading blanks before a quote are outer white space.
            qsizetype j = i;
            while (j < n && isOuterBlank(s[j]))
                ++j;
            if (j < n && s[j] == opt.quote) {
                const QString lead = s.mid(i, j - i);
                i = j + 1;
                bool closed = false;
                while (i < n) {
                    const QChar c = s[i];
                    if (c == opt.quote) {
                        if (i + 1 < n && s[i + 1] == opt.quote) {
                            cell += c;
                            i += 2;
                            continue;
                        }
                        ++i;
                        closed = true;
                        break;
                    }
                    cell += c;
                    ++i;
                }
                if (!closed)
                    throw EStreamError(QStringLiteral("Unterminated quoted CSV cell"));
                // Anything up to the delimiter after the closing quote stays with the cell.
                QString tail;
                while (i < n && s[i] != opt.delimiter && s[i] != u'\r' && s[i] != u'\n')
                    tail += s[i++];
                if (opt.trimOuterWhiteSpace) {
                    tail = mv::TrimRight(tail);
                } else {
                    cell.prepend(lead);
                }
                cell += tail;
            } else {
                while (i < n && s[i] != opt.delimiter && s[i] != u'\r' && s[i] != u'\n')
                    cell += s[i++];
                if (opt.trimOuterWhiteSpace)
                    cell = mv::Trim(cell);
            }
            cells << cell;
            if (i < n && s[i] == opt.delimiter) {
                ++i;
                continue;
            }
            // End of line: CR LF, CR or LF.
            if (i < n && s[i] == u'\r') {
                ++i;
                if (i < n && s[i] == u'\n')
                    ++i;
            } else if (i < n && s[i] == u'\n') {
                ++i;
            }
            return true;
        }
    }
};

} // namespace

void LoadDataSetFromCsv(TMVDataSet &ds, const QByteArray &csv, const TCSVOptions &opt)
{
    if (ds.active())
        return;
    QByteArray bytes = csv;
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    const QString text = QString::fromUtf8(bytes);
    TCSVOptions o = opt;
    if (auto *csvSet = dynamic_cast<TCSVDataSet *>(&ds); csvSet && csvSet->trimOuterWhiteSpace)
        o.trimOuterWhiteSpace = true;
    CsvParser p{text, o};
    QStringList cells;
    QStringList names;
    std::vector<TMVDataSet::TRow> rows;
    int width = 0;
    bool first = true;
    while (p.readLine(cells)) {
        // A line with nothing on it carries no row, except in a one-column table where
        // it is that column's empty cell.
        if (cells.size() == 1 && cells[0].isEmpty() && (first || width != 1))
            continue;
        if (first && opt.fieldNamesFirstLine) {
            names = cells;
            width = int(names.size());
            first = false;
            continue;
        }
        if (first) {
            width = int(cells.size());
            for (int k = 0; k < width; ++k)
                names << QStringLiteral("Field%1").arg(k + 1);
            first = false;
        }
        TMVDataSet::TRow row;
        row.values = QVariantList(width);
        for (int k = 0; k < width && k < cells.size(); ++k)
            row.values[k] = cells[k];
        rows.push_back(std::move(row));
    }
    if (names.isEmpty())
        throw EStreamError(QStringLiteral("The CSV text holds no field names"));
    // Sizes are metadata only: the longest cell, at least the usual 255.
    std::vector<int> longest(width, 255);
    for (const auto &r : rows)
        for (int k = 0; k < width; ++k)
            longest[k] = std::max<int>(longest[k], int(r.values[k].toString().size()));
    QList<TFieldDef> defs;
    for (int k = 0; k < width; ++k) {
        TFieldDef def;
        def.name = names[k];
        def.size = quint16(std::min(longest[k], 65535));
        def.dataType = TFieldType::ftString;
        defs.append(def);
    }
    ds.setFieldDefs(defs);
    ds.loadRows(std::move(rows), {});
}

void LoadDataSetFromCsvFile(TMVDataSet &ds, const QString &fileName, const TCSVOptions &opt)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EFileError(QStringLiteral("Cannot open file \"") + fileName + QLatin1Char('"'));
    LoadDataSetFromCsv(ds, file.readAll(), opt);
}
