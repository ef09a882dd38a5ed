#include "uoffice.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <QLibrary>

#include <algorithm>

namespace {

TOfficeSuiteFactory &factory()
{
    static TOfficeSuiteFactory f;
    return f;
}

QStringList pluginCandidates()
{
    QStringList out;
    const QString env = qEnvironmentVariable("MV_UNO_PLUGIN");
    if (!env.isEmpty())
        out << env;
    if (QCoreApplication::instance())
        out << QCoreApplication::applicationDirPath() + QStringLiteral("/libmvuno.so");
#ifdef MV_UNO_PLUGIN_BUILD_PATH
    out << QStringLiteral(MV_UNO_PLUGIN_BUILD_PATH);
#endif
    return out;
}

} // namespace

bool OfficeBridgeBuilt()
{
#ifdef MV_UNO_PLUGIN_BUILD_PATH
    return true;
#else
    return false;
#endif
}

void SetOfficeSuiteFactory(TOfficeSuiteFactory f)
{
    factory() = std::move(f);
}

std::unique_ptr<TOfficeSuite> StartOfficeSuite()
{
    if (factory())
        return factory()();
    return StartUnoOfficeSuite(TOfficeOptions());
}

std::unique_ptr<TOfficeSuite> StartUnoOfficeSuite(const TOfficeOptions &options)
{
    for (const QString &path : pluginCandidates()) {
        if (!QFileInfo::exists(path))
            continue;
        // The plug-in stays loaded: the suite's objects live in it.
        QLibrary lib(path);
        lib.setLoadHints(QLibrary::PreventUnloadHint);
        auto create = reinterpret_cast<TCreateOfficeSuiteFn>(lib.resolve(MV_UNO_ENTRY_POINT));
        if (!create)
            continue; // not loadable here (the suite's libraries are missing)
        char error[512] = {0};
        TOfficeSuite *suite = create(&options, error, int(sizeof error));
        if (!suite) {
            // The user sees the fixed message; the reason goes to the log.
            qWarning("Office suite not started: %s", error);
            throw EOfficeUnavailable(OfficeUnavailableMessage());
        }
        return std::unique_ptr<TOfficeSuite>(suite);
    }
    throw EOfficeUnavailable(OfficeUnavailableMessage());
}

// ---------------------------------------------------------------- column widths

namespace {

// The page's text width with the suite's default page (A4 or Letter, 2 cm margins) in
// thousandths of an em of its 12-point body face, and what a cell's padding and borders
// take of a column's width.
constexpr int kTextWidth = 40000;
constexpr int kCellPadding = 500;
// Separator positions of a part are in these units of the table's width.
constexpr int kWhole = 10000;

// Letters and signs of the widest body faces the suite falls back to, in bold (the
// suite sets table headings bold); a word estimated with these fits in narrower faces too.
int CharWidth(QChar c)
{
    const char16_t u = c.unicode();
    if (c.isSpace())
        return 350;
    if ((u >= 0x1100 && u <= 0x115F) || (u >= 0x2E80 && u <= 0xA4CF) || (u >= 0xAC00 && u <= 0xD7A3)
        || (u >= 0xF900 && u <= 0xFAFF) || (u >= 0xFF00 && u <= 0xFF60))
        return 1000;
    switch (u) {
    case u'i':
    case u'j':
    case u'l':
        return 380;
    case u'f':
    case u'r':
    case u't':
        return 500;
    case u'm':
    case u'w':
        return 1040;
    case u'M':
    case u'W':
        return 1100;
    default:
        break;
    }
    if (c.isUpper())
        return 820;
    if (c.isDigit())
        return 700;
    if (c.isLower())
        return 650;
    if (c.isPunct())
        return 450;
    return 760;
}

// Ideographs and kana may wrap between any two of them, like words.
bool WrapsAnywhere(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x2E80 && u <= 0x9FFF) || (u >= 0xF900 && u <= 0xFAFF);
}

int Clamp(int value, int low, int high)
{
    return std::max(low, std::min(value, high));
}

// Widths of the columns of one table: each at least its need, the room left spread so
// that the columns come out as even as their needs allow.
QList<int> SpreadWidths(const QList<int> &needs, int room)
{
    QList<int> widths = needs;
    QList<bool> fixed(needs.size(), false);
    for (;;) {
        int free = room, open = 0;
        for (qsizetype i = 0; i < needs.size(); ++i) {
            if (fixed.at(i))
                free -= needs.at(i);
            else
                ++open;
        }
        if (open == 0)
            return widths;
        const int even = std::max(0, free / open);
        bool changed = false;
        for (qsizetype i = 0; i < needs.size(); ++i) {
            if (!fixed.at(i) && needs.at(i) > even) {
                fixed[i] = true;
                changed = true;
            }
        }
        if (!changed) {
            for (qsizetype i = 0; i < needs.size(); ++i)
                widths[i] = fixed.at(i) ? needs.at(i) : even;
            return widths;
        }
    }
}

} // namespace

int TextWidth(const QString &text)
{
    int width = 0;
    for (const QChar c : text)
        width += CharWidth(c);
    return width;
}

int LongestWordWidth(const QString &text)
{
    int longest = 0, word = 0;
    for (const QChar c : text) {
        if (c.isSpace() || WrapsAnywhere(c)) {
            longest = std::max(longest, word);
            word = c.isSpace() ? 0 : CharWidth(c);
        } else {
            word += CharWidth(c);
        }
    }
    return std::max(longest, word);
}

QList<TLabelledTablePart> LayOutLabelledTable(const QStringList &rowLabels,
                                              const QStringList &headings)
{
    // The row labels wrap too: their column needs their longest word, and gets up to two
    // fifths of the page when the headings leave room for it.
    int labelNeed = kCellPadding, labelFull = kCellPadding;
    for (const QString &label : rowLabels) {
        labelNeed = std::max(labelNeed, LongestWordWidth(label) + kCellPadding);
        labelFull = std::max(labelFull, TextWidth(label) + kCellPadding);
    }
    labelNeed = std::min(labelNeed, kTextWidth / 2);
    const int labelWant = Clamp(labelFull, labelNeed, std::max(labelNeed, kTextWidth * 2 / 5));

    QList<int> needs;
    int sum = 0;
    for (const QString &heading : headings) {
        // A word wider than the page beside the labels cannot stay whole anywhere.
        needs << std::min(LongestWordWidth(heading) + kCellPadding, kTextWidth - labelNeed);
        sum += needs.last();
    }
    int label = labelWant;
    if (sum + labelWant > kTextWidth) {
        label = sum + labelNeed <= kTextWidth
                    ? kTextWidth - sum
                    : Clamp(kTextWidth * 3 / 10, labelNeed, std::max(labelNeed, labelWant));
    }
    const int room = kTextWidth - label;

    // As many headings per table as fit; the tables that this takes share them evenly, so
    // that the last one is not left with a heading or two.
    const auto fitting = [&](qsizetype first, qsizetype most) {
        qsizetype end = first;
        int used = 0;
        while (end < needs.size() && end - first < most
               && (end == first || used + needs.at(end) <= room))
            used += needs.at(end++);
        return end;
    };
    qsizetype tables = 0;
    for (qsizetype first = 0; first < needs.size(); first = fitting(first, needs.size()))
        ++tables;

    QList<TLabelledTablePart> parts;
    qsizetype first = 0;
    do {
        const qsizetype left = needs.size() - first;
        const qsizetype share = std::max<qsizetype>(1, tables - parts.size());
        const qsizetype end = fitting(first, (left + share - 1) / share);
        TLabelledTablePart part;
        part.firstColumn = int(first);
        part.columnCount = int(end - first);
        const QList<int> widths = SpreadWidths(needs.mid(first, end - first), room);
        int at = label;
        if (!widths.isEmpty())
            part.separatorPositions << int(qint64(at) * kWhole / kTextWidth);
        for (qsizetype i = 0; i + 1 < widths.size(); ++i) {
            at += widths.at(i);
            part.separatorPositions << int(qint64(at) * kWhole / kTextWidth);
        }
        parts << part;
        first = end;
    } while (first < needs.size());
    return parts;
}

void SetColumnWidths(TOfficeTable &table, const TLabelledTablePart &part)
{
    const int sum = table.tableColumnRelativeSum();
    for (int row = 0; row < table.rowCount(); ++row) {
        QList<TTableColumnSeparator> separators = table.tableColumnSeparators(row);
        if (separators.size() != part.separatorPositions.size())
            throw EOfficeError(QStringLiteral("The table has %1 columns, not %2")
                                   .arg(separators.size() + 1)
                                   .arg(part.columnCount + 1));
        for (qsizetype i = 0; i < separators.size(); ++i)
            separators[i].position = int(qint64(part.separatorPositions.at(i)) * sum / kWhole);
        table.setTableColumnSeparators(row, separators);
    }
}
