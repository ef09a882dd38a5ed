/*
 * Turns stored rows into dataset packets and uploaded packets back into plain rows. BuildPacket
 * fills a dataset with each value converted to its column's type by toFieldValue, then saves it.
 * BuildPacketFromQuery writes query rows straight into a packet writer as they are read. It writes
 * integers, valid UTF-8 texts and date-times directly, caching each column's last date-time, and
 * sends every other cell through toFieldValue. ReadPacket loads a packet and copies out its field
 * names, types and the rows not marked deleted, which ValueText and IntegerValue then read as text
 * or whole 64-bit integers.
 */
#include "serverpackets.h"

#include "mvpacket.h"
#include "mvtext.h"
#include "serverdb.h"
#include "serverwire.h"

#include <QDate>
#include <QDateTime>

#include <algorithm>
#include <climits>
#include <optional>
#include <vector>

namespace survey {

namespace {

// Trimming first makes blank or whitespace-only text null rather than a parse failure; text that
// TryStrToDateTime rejects, or returns as an invalid date-time, is null as well.
std::optional<QDateTime> dateTimeOf(const QString &text)
{
    const QString t = mv::Trim(text);
    if (t.isEmpty())
        return std::nullopt;
    const auto dt = mv::TryStrToDateTime(t);
    if (!dt || !dt->isValid())
        return std::nullopt;
    return dt;
}

// An invalid or null value stays null, and a text that does not read as the column's type becomes
// null rather than zero or false.
QVariant toFieldValue(TFieldType type, const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return {};
    switch (type) {
    case TFieldType::ftInteger:
    case TFieldType::ftSmallint: {
        // Texts go through ParseInt, so "abc" gives null; any other type is taken by toInt.
        if (v.typeId() == QMetaType::QString) {
            const auto i = ParseInt(v.toString());
            return i ? QVariant(*i) : QVariant();
        }
        return QVariant(v.toInt());
    }
    case TFieldType::ftBoolean: {
        if (v.typeId() == QMetaType::QString) {
            const auto b = mv::TryStrToBool(mv::Trim(v.toString()));
            return b ? QVariant(*b) : QVariant();
        }
        // Non-text values count as true when their integer value is nonzero, so 2 gives true and 0
        // gives false.
        return QVariant(v.toLongLong() != 0);
    }
    case TFieldType::ftDate:
    case TFieldType::ftDateTime: {
        const auto dt = dateTimeOf(v.toString());
        if (!dt)
            return {};
        // A date column keeps only the day, with the time of day set to midnight; a date-time
        // column keeps the full value.
        return type == TFieldType::ftDate ? QVariant(QDateTime(dt->date(), QTime(0, 0)))
                                          : QVariant(*dt);
    }
    default:
        // Texts, memos and every other type are stored as the value's string form.
        return QVariant(v.toString());
    }
}

} // namespace

QByteArray BuildPacket(const QList<TColumn> &columns, const QList<QVariantList> &rows)
{
    TMVDataSet ds;
    for (const TColumn &c : columns)
        ds.addFieldDef(c.name, c.type, c.size);
    ds.open();
    for (const QVariantList &row : rows) {
        QVariantList values;
        values.reserve(columns.size());
        // Rows shorter than the column list are padded with nulls, and values past the last column
        // are dropped.
        for (int i = 0; i < columns.size(); ++i)
            values.append(
                toFieldValue(columns.at(i).type, i < row.size() ? row.at(i) : QVariant()));
        ds.appendRecord(values);
    }
    ds.mergeChangeLog();
    ds.first();
    return SaveDataSetToPacket(ds);
}

namespace {

// The last date-time text of a column and what it gave: rows written together (an upload,
// blank respondents) carry the same time, read once instead of on every row.
struct TLastDate
{
    // The bytes last parsed for this column.
    QByteArray text;
    std::optional<double> days; // none: the text is no date, the cell null
    // False until the column's first date-time cell, so that cell is always parsed rather than
    // compared with the empty default text.
    bool known = false;
};

// Parses only when the cell's bytes differ from the column's last ones: a thousand rows with one
// upload time are parsed once. Unreadable text is written as null.
void writeDateTime(TPacketWriter &w, const TRowCursor &row, int i, TLastDate &last)
{
    const QByteArrayView text = row.utf8(i);
    if (!last.known || text != last.text) {
        const auto dt = dateTimeOf(QString::fromUtf8(text));
        last.text = text.toByteArray();
        last.days = dt ? std::optional<double>(mv::DateTimeToDouble(*dt)) : std::nullopt;
        last.known = true;
    }
    if (last.days)
        w.addDays(*last.days);
    else
        w.addNull();
}

// The cell of one row: integers and texts go in as read, dates by their text, and anything
// else takes the conversions of BuildPacket (the same bytes, more slowly).
void writeCell(TPacketWriter &w, TFieldType type, const TRowCursor &row, int i, TLastDate &lastDate)
{
    switch (row.kind(i)) {
    case TRowCursor::TKind::kNull:
        w.addNull();
        return;
    case TRowCursor::TKind::kInteger:
        // Only an integer column whose value fits in 32 bits takes the direct path; a larger
        // value, or a smallint or other column, falls through to toFieldValue.
        if (type == TFieldType::ftInteger) {
            const qint64 v = row.integer(i);
            if (v >= INT_MIN && v <= INT_MAX) {
                w.addInt(int(v));
                return;
            }
        }
        break;
    case TRowCursor::TKind::kText:
        // Integer, smallint, Boolean and date columns read a stored text through toFieldValue;
        // date-time columns go through the column's cache.
        switch (type) {
        case TFieldType::ftInteger:
        case TFieldType::ftSmallint:
        case TFieldType::ftBoolean:
        case TFieldType::ftDate:
            break; // read from the text
        case TFieldType::ftDateTime:
            writeDateTime(w, row, i, lastDate);
            return;
        default: {
            // Valid UTF-8 is what Qt's text of it would be written as; anything else goes
            // through that text (SQLite's replacement characters and all).
            const QByteArrayView text = row.utf8(i);
            // Invalid UTF-8 is read back through row.value and toFieldValue instead of being
            // copied byte for byte.
            if (text.isValidUtf8()) {
                w.addUtf8(text.data(), text.size());
                return;
            }
        }
        }
        break;
    default:
        break;
    }
    // The fallback for every case not written above, including unreadable UTF-8 and out-of-range
    // integers.
    w.addValue(toFieldValue(type, row.value(i)));
}

} // namespace

QByteArray BuildPacketFromQuery(TDb &db, const QList<TColumn> &columns, const QString &sql,
                                const QVariantList &binds)
{
    QList<TFieldDef> defs;
    for (const TColumn &c : columns)
        defs.append(c.fieldDef());
    TPacketWriter w(defs);
    const int n = int(columns.size());
    // One cache per column, so date-times of different columns never reuse each other's parse.
    std::vector<TLastDate> lastDates(static_cast<size_t>(n));
    db.each(sql, binds, [&](const TRowCursor &row) {
        w.beginRow();
        // Only the first min(n, row.columns()) cells of each row are written; query columns past
        // the column list are ignored.
        const int given = std::min(n, row.columns());
        for (int i = 0; i < given; ++i)
            writeCell(w, columns.at(i).type, row, i, lastDates[size_t(i)]);
    });
    return w.take();
}

TPacketRows ReadPacket(const QByteArray &packet)
{
    TMVDataSet ds;
    LoadDataSetFromPacket(ds, packet);
    TPacketRows out;
    for (const TFieldDef &d : ds.fieldDefs()) {
        out.names.append(d.name);
        out.types.append(d.dataType);
    }
    const int n = ds.rowCount();
    for (int r = 0; r < n; ++r) {
        // Rows marked deleted are skipped; every other row is copied with all its fields.
        if (ds.rowState(r) == TRowState::rsDeleted)
            continue;
        QVariantList values;
        for (int f = 0; f < out.names.size(); ++f)
            values.append(ds.rowValue(r, f));
        out.rows.append(values);
    }
    return out;
}

// Compares by SameText, and with duplicate names the first one wins.
int TPacketRows::column(const QString &name) const
{
    for (int i = 0; i < names.size(); ++i)
        if (mv::SameText(names.at(i), name))
            return i;
    return -1;
}

QString TPacketRows::text(int row, const QString &name) const
{
    const int c = column(name);
    if (c < 0)
        return {};
    // The row index is not checked; it must be within rows.
    return ValueText(rows.at(row).at(c));
}

QString ValueText(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return {};
    if (v.typeId() == QMetaType::Bool)
        return mv::BoolToStr(v.toBool());
    if (v.typeId() == QMetaType::Double)
        return mv::FloatToStr(v.toDouble());
    if (v.typeId() == QMetaType::QDateTime)
        return mv::DateTimeToStr(v.toDateTime());
    return v.toString();
}

QVariant TPacketRows::integer(int row, const QString &name) const
{
    const int c = column(name);
    if (c < 0)
        return {};
    return IntegerValue(rows.at(row).at(c));
}

// Whole integer types and Booleans (as 0 or 1) are widened to 64 bits. Any other type is read from
// its trimmed text: " 42 " gives 42, "+7" gives 7, while "4.5", "1e3", a lone "-" or an
// overflowing number gives null.
QVariant IntegerValue(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return {};
    // Whole 64-bit values: a large integer must never come back as another number.
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::UInt:
        return QVariant(v.toLongLong());
    case QMetaType::Bool:
        return QVariant(qint64(v.toBool() ? 1 : 0));
    default: {
        const QString t = mv::Trim(v.toString());
        bool digits = !t.isEmpty();
        for (qsizetype i = 0; i < t.size() && digits; ++i) {
            const QChar ch = t.at(i);
            // Only ASCII digits pass, plus one leading sign when more characters follow it.
            digits = (ch.isDigit() && ch.unicode() < 128)
                     || (i == 0 && t.size() > 1 && (ch == u'-' || ch == u'+'));
        }
        bool ok = false;
        const qlonglong i = digits ? t.toLongLong(&ok) : 0;
        return ok ? QVariant(i) : QVariant();
    }
    }
}

} // namespace survey
