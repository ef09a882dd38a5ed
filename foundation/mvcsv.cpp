// CSV text of datasets.
#include "mvcsv.h"

#include "mvdataset_p.h"
#include "mvtext.h"

#include <QFile>

#include <charconv>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>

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

namespace {

// The CSV text grows in one buffer written through a raw pointer; each cell first makes
// room for its longest form.
class TCsvSink
{
public:
    explicit TCsvSink(qsizetype expected)
    {
        mOut.resize(std::max<qsizetype>(expected, 4096));
        mData = mOut.data();
    }
    void need(qsizetype n)
    {
        if (mOut.size() - mPos >= n)
            return;
        qsizetype size = mOut.size();
        while (size - mPos < n)
            size *= 2;
        mOut.resize(size);
        mData = mOut.data();
    }
    void put(char c) { mData[mPos++] = c; }
    void put(const char *p, qsizetype n)
    {
        std::memcpy(mData + mPos, p, size_t(n));
        mPos += n;
    }
    void append(const QByteArray &b)
    {
        need(b.size());
        put(b.constData(), b.size());
    }
    qsizetype size() const { return mPos; }
    QByteArray take()
    {
        mOut.resize(mPos);
        return std::move(mOut);
    }

private:
    QByteArray mOut;
    char *mData = nullptr;
    qsizetype mPos = 0;
};

// A text cell. Most are ASCII: those are written straight into the output, quoted by
// appendCell's rules when they must be; the rest go through appendCell and Qt's UTF-8
// encoder.
void writeTextCell(TCsvSink &out, QStringView cell, const TCSVOptions &opt)
{
    const qsizetype n = cell.size();
    const char16_t *p = cell.utf16();
    const char16_t delim = opt.delimiter.unicode(), quote = opt.quote.unicode();
    bool ascii = true, special = false;
    for (qsizetype i = 0; i < n && ascii; ++i) {
        const char16_t c = p[i];
        ascii = c < 0x80;
        special = special || c == u'\r' || c == u'\n' || c == delim || c == quote;
    }
    const bool quoted = special
                        || (opt.quoteOuterWhiteSpace && n > 0
                            && (isOuterBlank(QChar(p[0])) || isOuterBlank(QChar(p[n - 1]))));
    if (ascii && !quoted) {
        out.need(n);
        for (qsizetype i = 0; i < n; ++i)
            out.put(char(p[i]));
        return;
    }
    if (ascii && quote < 0x80) {
        // At most every character doubled (a quote, or a lone line break made CR LF).
        out.need(2 * n + 2);
        out.put(char(quote));
        for (qsizetype i = 0; i < n; ++i) {
            const char16_t c = p[i];
            if (c == u'\r' || c == u'\n') {
                out.put("\r\n", 2);
                if (c == u'\r' && i + 1 < n && p[i + 1] == u'\n')
                    ++i;
            } else {
                out.put(char(c));
                if (c == quote)
                    out.put(char(c));
            }
        }
        out.put(char(quote));
        return;
    }
    QString quotedText;
    appendCell(quotedText, cell.toString(), opt);
    out.append(quotedText.toUtf8());
}

// An ASCII cell made here (numbers, dates, Booleans): quoted by the same rules, should
// the options' delimiter or quote occur in it.
void writeAsciiCell(TCsvSink &out, const char *p, qsizetype n, const TCSVOptions &opt)
{
    const char16_t delim = opt.delimiter.unicode(), quote = opt.quote.unicode();
    for (qsizetype i = 0; i < n; ++i) {
        if (char16_t(p[i]) == delim || char16_t(p[i]) == quote) {
            writeTextCell(out, QString::fromLatin1(p, n), opt);
            return;
        }
    }
    out.need(n);
    out.put(p, n);
}

// Whether a short text held in its cell (ASCII, or UTF-8 under an ASCII delimiter and
// quote, whose bytes above 127 can never be either) is written as it is: no line break,
// delimiter or quote, and no outer blank to quote.
bool isPlainShortText(const char *p, qsizetype n, const TCSVOptions &opt)
{
    const char16_t delim = opt.delimiter.unicode(), quote = opt.quote.unicode();
    bool plain = true;
    for (qsizetype i = 0; i < n && plain; ++i) {
        const char16_t c = char16_t(quint8(p[i]));
        plain = c != u'\r' && c != u'\n' && c != delim && c != quote;
    }
    if (plain && opt.quoteOuterWhiteSpace && n > 0)
        plain = !isOuterBlank(QChar(char16_t(p[0]))) && !isOuterBlank(QChar(char16_t(p[n - 1])));
    return plain;
}

void writeShortText(TCsvSink &out, const mvds::Cell &v, const TCSVOptions &opt)
{
    const char *p = v.asciiChars();
    const qsizetype n = v.asciiSize();
    const bool asciiMarks = opt.delimiter.unicode() < 0x80 && opt.quote.unicode() < 0x80;
    if ((v.tag() == mvds::Cell::Ascii || asciiMarks) && isPlainShortText(p, n, opt)) {
        out.need(n);
        out.put(p, n);
        return;
    }
    writeTextCell(out, v.text(), opt);
}

char *twoDigits(char *p, int v)
{
    *p++ = char('0' + v / 10);
    *p++ = char('0' + v % 10);
    return p;
}

// "yyyy-MM-dd" and, with the time, " hh:mm:ss" of a stored day count, as QDateTime gives
// them; false for years that the short form does not cover (the caller falls back).
bool formatDays(double days, bool withTime, char *buf, qsizetype *len)
{
    const QDateTime dt = mv::DoubleToDateTime(days);
    if (!dt.isValid())
        return false;
    int y = 0, m = 0, d = 0;
    dt.date().getDate(&y, &m, &d);
    if (y < 1000 || y > 9999)
        return false;
    char *p = buf;
    p = twoDigits(p, y / 100);
    p = twoDigits(p, y % 100);
    *p++ = '-';
    p = twoDigits(p, m);
    *p++ = '-';
    p = twoDigits(p, d);
    if (withTime) {
        const QTime t = dt.time();
        *p++ = ' ';
        p = twoDigits(p, t.hour());
        *p++ = ':';
        p = twoDigits(p, t.minute());
        *p++ = ':';
        p = twoDigits(p, t.second());
    }
    *len = p - buf;
    return true;
}

void writeStoredCell(TCsvSink &out, TFieldType type, mvds::TValueKind kind, const mvds::Cell &v,
                     const TCSVOptions &opt, bool defaultDateTimeFormat)
{
    if (v.isNull())
        return;
    char buf[64];
    switch (kind) {
    case mvds::TValueKind::vkText:
        if (v.isInlineText())
            writeShortText(out, v, opt);
        else
            writeTextCell(out, v.text(), opt);
        return;
    case mvds::TValueKind::vkInt: {
        const auto res = std::to_chars(buf, buf + sizeof buf, v.toInt());
        writeAsciiCell(out, buf, res.ptr - buf, opt);
        return;
    }
    case mvds::TValueKind::vkInt64: {
        const auto res = std::to_chars(buf, buf + sizeof buf, v.toInt64());
        writeAsciiCell(out, buf, res.ptr - buf, opt);
        return;
    }
    case mvds::TValueKind::vkBool:
        if (v.toBool())
            writeAsciiCell(out, "True", 4, opt);
        else
            writeAsciiCell(out, "False", 5, opt);
        return;
    case mvds::TValueKind::vkFloat:
        if (std::isfinite(v.toDouble())) {
            const auto res = std::to_chars(buf, buf + sizeof buf, v.toDouble());
            writeAsciiCell(out, buf, res.ptr - buf, opt);
            return;
        }
        break;
    case mvds::TValueKind::vkDate: {
        qsizetype len = 0;
        if (type == TFieldType::ftDate && formatDays(v.toDouble(), false, buf, &len)) {
            writeAsciiCell(out, buf, len, opt);
            return;
        }
        if (type == TFieldType::ftDateTime) {
            if (defaultDateTimeFormat && formatDays(v.toDouble(), true, buf, &len)) {
                writeAsciiCell(out, buf, len, opt);
                return;
            }
            writeTextCell(out, mv::DoubleToDateTime(v.toDouble()).toString(opt.dateTimeFormat),
                          opt);
            return;
        }
        break;
    }
    default:
        break;
    }
    writeTextCell(out, mvds::StoredToText(type, v), opt);
}

} // namespace

QByteArray SaveDataSetToCsv(TMVDataSet &ds, const TCSVOptions &opt)
{
    QString line;
    const int n = ds.fieldCount();
    if (opt.fieldNamesFirstLine) {
        for (int i = 0; i < n; ++i) {
            if (i > 0)
                line += opt.delimiter;
            appendCell(line, ds.fieldDefs()[i].name, opt);
        }
        line += QLatin1String("\r\n");
    }
    if (!ds.active())
        return line.toUtf8();
    if (ds.state() == TDataSetState::dsEdit || ds.state() == TDataSetState::dsInsert)
        ds.post();
    if (opt.mergeChangesFirst)
        ds.mergeChangeLog();
    ds.first();
    TMVDataSet::Impl &d = mvds::TAccess::impl(ds);
    d.ensureView();
    TCsvSink out(std::min<qsizetype>(qsizetype(d.view.size()), 64) * n * 16 + line.size() * 3);
    out.append(line.toUtf8());
    std::vector<TFieldType> types;
    std::vector<mvds::TValueKind> kinds;
    for (const TFieldDef &def : d.defs) {
        types.push_back(def.dataType);
        kinds.push_back(mvds::KindOf(def.dataType));
    }
    const bool defaultDateTimeFormat = opt.dateTimeFormat == QLatin1String("yyyy-MM-dd hh:mm:ss");
    const QByteArray delimiter = QString(opt.delimiter).toUtf8();
    const qsizetype headerSize = out.size();
    size_t written = 0;
    for (const mvds::Row *r : d.view) {
        // Once a few rows show the typical line, the buffer takes its full size at once.
        if (++written == 64)
            out.need((out.size() - headerSize) / 64 * qsizetype(d.view.size() - 64) * 9 / 8);
        for (int i = 0; i < n; ++i) {
            if (i > 0)
                out.append(delimiter);
            writeStoredCell(out, types[size_t(i)], kinds[size_t(i)], r->values[i], opt,
                            defaultDateTimeFormat);
        }
        out.need(2);
        out.put("\r\n", 2);
    }
    // Left after the last row, as a walk with next() leaves it.
    if (d.view.size() > 1)
        ds.last();
    else
        ds.next();
    return out.take();
}

namespace {

// The characters of one pass, as text units of type Ch: UTF-8 bytes when the delimiter and
// the quote are ASCII (the usual case: no byte of a multi-byte character can then be
// mistaken for either), else UTF-16 units of the decoded text.
template<typename Ch>
QString unitsToText(const Ch *p, qsizetype n);

template<>
QString unitsToText<char>(const char *p, qsizetype n)
{
    return QString::fromUtf8(p, n);
}

template<>
QString unitsToText<char16_t>(const char16_t *p, qsizetype n)
{
    return QString(reinterpret_cast<const QChar *>(p), n);
}

// One pass over the text, a line at a time. A quote opens a quoted cell only as the cell's
// first character after outer blanks, and whatever follows the closing quote up to the
// delimiter stays with the cell.
template<typename Ch>
class TCsvScanner
{
public:
    TCsvScanner(const Ch *text, qsizetype size, Ch delimiter, Ch quote, bool trim)
        : s(text), n(size), delim(delimiter), quote(quote), trim(trim)
    {}

    // Reads the next text line's cells, each handed to `add`; false at the end.
    template<typename Add>
    bool readLine(TCsvLine &line, Add &&add)
    {
        line.cells.clear();
        if (i >= n)
            return false;
        line.lineNo = lineNo;
        while (true) {
            qsizetype j = i;
            while (j < n && isBlank(s[j]))
                ++j;
            QString cell;
            if (j < n && s[j] == quote) {
                const qsizetype leadFrom = i, leadTo = j;
                i = j + 1;
                bool closed = false;
                std::basic_string<Ch> units;
                qsizetype from = i;
                while (i < n) {
                    const Ch c = s[i];
                    if (c == quote) {
                        units.append(s + from, size_t(i - from));
                        if (i + 1 < n && s[i + 1] == quote) {
                            units.push_back(c);
                            i += 2;
                            from = i;
                            continue;
                        }
                        ++i;
                        closed = true;
                        break;
                    }
                    if (c == Ch('\n') || (c == Ch('\r') && !(i + 1 < n && s[i + 1] == Ch('\n'))))
                        ++lineNo;
                    ++i;
                }
                if (!closed)
                    throw EStreamError(
                        QStringLiteral("Unterminated quoted CSV cell in line %1").arg(line.lineNo));
                const qsizetype tailFrom = i;
                skipToCellEnd();
                QString tail = unitsToText(s + tailFrom, i - tailFrom);
                cell = unitsToText(units.data(), qsizetype(units.size()));
                if (trim)
                    tail = mv::TrimRight(tail);
                else
                    cell.prepend(unitsToText(s + leadFrom, leadTo - leadFrom));
                cell += tail;
            } else {
                const qsizetype from = i;
                skipToCellEnd();
                cell = unitsToText(s + from, i - from);
                if (trim)
                    cell = mv::Trim(cell);
            }
            add(line, std::move(cell));
            if (i < n && s[i] == delim) {
                ++i;
                continue;
            }
            if (i < n && s[i] == Ch('\r')) {
                ++i;
                if (i < n && s[i] == Ch('\n'))
                    ++i;
                ++lineNo;
            } else if (i < n && s[i] == Ch('\n')) {
                ++i;
                ++lineNo;
            }
            return true;
        }
    }

private:
    static bool isBlank(Ch c) { return c == Ch(' ') || c == Ch('\t'); }
    void skipToCellEnd()
    {
        while (i < n && s[i] != delim && s[i] != Ch('\r') && s[i] != Ch('\n'))
            ++i;
    }

    const Ch *s;
    const qsizetype n;
    const Ch delim, quote;
    const bool trim;
    qsizetype i = 0;
    int lineNo = 1;
};

} // namespace

struct TCsvLineReader::Impl
{
    QByteArray bytes; // shares the caller's text
    QString decoded;  // only when the delimiter or the quote is not ASCII
    std::optional<TCsvScanner<char>> byteScanner;
    std::optional<TCsvScanner<char16_t>> unitScanner;
    TCsvReadLimits limits;
    qint64 budget = -1;
    qint64 spent = 0;
    qsizetype rows = 0;
    int firstWidth = -1;

    void addCell(TCsvLine &line, QString &&cell)
    {
        // A parsed cell costs far more than its bytes (one character takes dozens): text
        // of tiny cells is refused before it takes more than a few times its own size.
        spent += 40 + 2 * cell.size();
        if (budget >= 0 && spent > budget)
            throw EStreamError(QStringLiteral("The CSV text has too many cells"));
        line.cells.append(std::move(cell));
        if (limits.maxColumns >= 0 && line.cells.size() > limits.maxColumns)
            throw EStreamError(QStringLiteral("Line %1 of the CSV text has more than %2 cells")
                                   .arg(line.lineNo)
                                   .arg(limits.maxColumns));
    }
    bool readLine(TCsvLine &line)
    {
        const auto add = [this](TCsvLine &l, QString &&cell) { addCell(l, std::move(cell)); };
        return byteScanner ? byteScanner->readLine(line, add) : unitScanner->readLine(line, add);
    }
};

TCsvLineReader::TCsvLineReader(const QByteArray &csv, const TCSVOptions &opt,
                               const TCsvReadLimits &limits)
    : d(std::make_unique<Impl>())
{
    d->bytes = csv;
    d->limits = limits;
    if (limits.boundMemory)
        d->budget = qint64(csv.size()) * 8 + 16 * 1024 * 1024;
    const qsizetype bom = csv.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    const char16_t delim = opt.delimiter.unicode(), quote = opt.quote.unicode();
    if (delim < 0x80 && quote < 0x80) {
        d->byteScanner.emplace(d->bytes.constData() + bom, d->bytes.size() - bom, char(delim),
                               char(quote), opt.trimOuterWhiteSpace);
    } else {
        d->decoded = QString::fromUtf8(csv.constData() + bom, csv.size() - bom);
        d->unitScanner.emplace(reinterpret_cast<const char16_t *>(d->decoded.utf16()),
                               d->decoded.size(), delim, quote, opt.trimOuterWhiteSpace);
    }
}

TCsvLineReader::~TCsvLineReader() = default;

bool TCsvLineReader::next(TCsvLine &line)
{
    while (d->readLine(line)) {
        // A line with nothing on it carries no row, except in a table of one column (as
        // the first line tells), where it is that column's empty cell: the writer puts such
        // a cell on a line of its own.
        const bool blank = line.cells.size() == 1 && line.cells[0].isEmpty();
        if (blank && d->firstWidth != 1)
            continue;
        if (d->firstWidth < 0)
            d->firstWidth = int(line.cells.size());
        if (d->limits.maxRows >= 0 && d->rows >= d->limits.maxRows)
            throw EStreamError(
                QStringLiteral("The CSV text has more than %1 lines").arg(d->limits.maxRows));
        ++d->rows;
        return true;
    }
    return false;
}

QList<TCsvLine> ReadCsvLines(const QByteArray &csv, const TCSVOptions &opt,
                             const TCsvReadLimits &limits)
{
    QList<TCsvLine> out;
    TCsvLineReader reader(csv, opt, limits);
    TCsvLine line;
    while (reader.next(line)) {
        out.append(std::move(line));
        line = TCsvLine();
    }
    return out;
}

bool IsEmptyCsvLine(const TCsvLine &line)
{
    for (const QString &cell : line.cells)
        if (!cell.isEmpty())
            return false;
    return true;
}

void LoadDataSetFromCsv(TMVDataSet &ds, const QByteArray &csv, const TCSVOptions &opt)
{
    if (ds.active())
        return;
    TCSVOptions o = opt;
    if (auto *csvSet = dynamic_cast<TCSVDataSet *>(&ds); csvSet && csvSet->trimOuterWhiteSpace)
        o.trimOuterWhiteSpace = true;
    QList<TCsvLine> lines = ReadCsvLines(csv, o);
    if (lines.isEmpty())
        throw EStreamError(QStringLiteral("The CSV text holds no field names"));
    QStringList names;
    const int width = int(lines.first().cells.size());
    if (opt.fieldNamesFirstLine) {
        names = lines.takeFirst().cells;
    } else {
        for (int k = 0; k < width; ++k)
            names << QStringLiteral("Field%1").arg(k + 1);
    }
    // A row is as wide as the heading: missing cells are empty, cells beyond it are not
    // kept (callers that must not lose them read the lines themselves).
    std::vector<TMVDataSet::TRow> rows;
    rows.reserve(size_t(lines.size()));
    for (const TCsvLine &line : lines) {
        TMVDataSet::TRow row;
        row.values = QVariantList(width);
        for (int k = 0; k < width && k < line.cells.size(); ++k)
            row.values[k] = line.cells[k];
        rows.push_back(std::move(row));
    }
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
