// Stored value forms of dataset fields: conversion, text forms, ordering and lookup keys.
#include "mvdataset_p.h"
#include "mvtext.h"

#include <QDate>
#include <QTime>

#include <charconv>
#include <cmath>
#include <limits>

namespace mvds {

// Codes 0 to 39 are accepted except the ranges 18-22 and 26-36; a negative code or one above 39 is
// refused.
bool IsSupportedType(TFieldType t)
{
    const int c = int(t);
    return c >= 0 && c <= 39 && !(c >= 18 && c <= 22) && !(c >= 26 && c <= 36);
}

namespace {

// The texts that the screens show for a value a field cannot take.
[[noreturn]] void badValue(const QVariant &v, const QString &fieldName, const char *what)
{
    Q_UNUSED(fieldName);
    const QString text = mv::VariantToText(v);
    // Only the boolean message uses double quotes and ends with a full stop. Any other kind, e.g.
    // the text abc for an integer field, gives: 'abc' is not a valid integer value.
    if (qstrcmp(what, "boolean") == 0)
        throw EConvertError(QLatin1Char('"') + text + QStringLiteral("\" is not a valid boolean."));
    throw EConvertError(QLatin1Char('\'') + text + QStringLiteral("' is not a valid ")
                        + QLatin1String(what) + QStringLiteral(" value"));
}

// Takes integer variants, booleans as 1 or 0, whole finite floats and texts read by
// mv::TryStrToInt64. Any other type gives nullopt.
std::optional<qint64> toInt64(const QVariant &v)
{
    if (mv::IsIntegerVariant(v)) {
        // An unsigned value above LLONG_MAX would come back negative from toLongLong, so it is
        // refused.
        if (v.typeId() == QMetaType::ULongLong && v.toULongLong() > quint64(LLONG_MAX))
            return std::nullopt;
        return v.toLongLong();
    }
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? 1 : 0;
    if (mv::IsFloatVariant(v)) {
        const double d = v.toDouble();
        // The float must be finite, whole and below 9.2e18 in magnitude, which keeps it inside the
        // signed 64-bit range. So 3.0 gives 3, while 2.5 or NaN give nullopt.
        if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9.2e18)
            return qint64(d);
        return std::nullopt;
    }
    if (v.typeId() == QMetaType::QString || v.typeId() == QMetaType::QByteArray)
        return mv::TryStrToInt64(v.toString());
    return std::nullopt;
}

// Integers and floats widen to double and booleans give 1.0 or 0.0. Text goes through
// mv::TryStrToFloat; other types give nullopt.
std::optional<double> toDouble(const QVariant &v)
{
    if (mv::IsIntegerVariant(v) || mv::IsFloatVariant(v))
        return v.toDouble();
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? 1.0 : 0.0;
    if (v.typeId() == QMetaType::QString || v.typeId() == QMetaType::QByteArray)
        return mv::TryStrToFloat(v.toString());
    return std::nullopt;
}

// Gives a day count in the stored date form. A date alone counts from midnight UTC. A time alone
// is a fraction of one day, e.g. 06:00:00 is 21600000 / 86400000 = 0.25.
std::optional<double> toDays(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::QDateTime: {
        const QDateTime dt = v.toDateTime();
        if (!dt.isValid())
            return std::nullopt;
        return mv::DateTimeToDouble(dt);
    }
    case QMetaType::QDate: {
        const QDate d = v.toDate();
        if (!d.isValid())
            return std::nullopt;
        return mv::DateTimeToDouble(QDateTime(d, QTime(0, 0), Qt::UTC));
    }
    case QMetaType::QTime: {
        const QTime t = v.toTime();
        if (!t.isValid())
            return std::nullopt;
        return t.msecsSinceStartOfDay() / 86400000.0;
    }
    // Text is tried as a full date-time first, and then as a trimmed bare hh:mm:ss time.
    case QMetaType::QString: {
        const QString s = v.toString();
        if (auto dt = mv::TryStrToDateTime(s))
            return mv::DateTimeToDouble(*dt);
        const QTime t = QTime::fromString(mv::Trim(s), QStringLiteral("hh:mm:ss"));
        if (t.isValid())
            return t.msecsSinceStartOfDay() / 86400000.0;
        return std::nullopt;
    }
    default:
        return toDouble(v);
    }
}

// A caller's value as a BCD's count of ten-thousandths. Texts are read exactly; a float
// goes through its shortest decimal text, so that 0.1 is 1000 and not 999.
std::optional<qint64> toBcd(const QVariant &v)
{
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? 10000 : 0;
    if (mv::IsIntegerVariant(v)) {
        const auto i = toInt64(v);
        // The bound check comes before the multiplication, so the product stays inside 64 bits;
        // e.g. 5 becomes 50000.
        if (!i || *i > LLONG_MAX / 10000 || *i < LLONG_MIN / 10000)
            return std::nullopt;
        return *i * 10000;
    }
    if (mv::IsFloatVariant(v)) {
        const double d = v.toDouble();
        if (!std::isfinite(d))
            return std::nullopt;
        char buf[400];
        // With no precision given, fixed format writes the shortest digits that read back as d.
        // The 400-byte buffer holds even the largest or smallest finite double written out in
        // full.
        const auto res = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed);
        if (res.ec != std::errc())
            return std::nullopt;
        return TextToBcd(QString::fromLatin1(buf, res.ptr - buf));
    }
    if (v.typeId() == QMetaType::QString || v.typeId() == QMetaType::QByteArray) {
        const QString text = v.toString();
        // Exact decimal text is tried first, so "0.12345" is rounded on its decimal digits and not
        // through a float.
        if (auto exact = TextToBcd(text))
            return exact;
        // Other number forms ("1e3") as the float they write.
        if (auto d = mv::TryStrToFloat(text))
            return toBcd(QVariant(*d));
    }
    return std::nullopt;
}

} // namespace

// Splits the magnitude into whole units and four decimals and drops trailing zeros. E.g. -125000
// gives "-12.5", 12345 gives "1.2345" and 30000 gives "3".
QString BcdToText(qint64 tenThousandths)
{
    const bool negative = tenThousandths < 0;
    // The magnitude is taken in unsigned arithmetic: negating LLONG_MIN as qint64 would overflow,
    // while this way it yields 9223372036854775808.
    const quint64 a = negative ? quint64(0) - quint64(tenThousandths) : quint64(tenThousandths);
    char buf[32];
    char *p = buf;
    if (negative)
        *p++ = '-';
    p = std::to_chars(p, buf + sizeof buf, a / 10000).ptr;
    quint64 frac = a % 10000;
    if (frac) {
        *p++ = '.';
        int digits = 4;
        // frac is nonzero here, so the loop ends. E.g. 5000 becomes 5 with one digit.
        while (frac % 10 == 0) {
            frac /= 10;
            --digits;
        }
        char f[4];
        // Digits are written from the last one backwards so that leading zeros stay. E.g. frac 50
        // (.0050) is stripped to 5 with 3 digits and written as "005".
        for (int i = digits - 1; i >= 0; --i, frac /= 10)
            f[i] = char('0' + frac % 10);
        for (int i = 0; i < digits; ++i)
            *p++ = f[i];
    }
    return QString::fromLatin1(buf, p - buf);
}

// After trimming, the text takes an optional sign, then digits with at most one point. A second
// point fails the digit test.
std::optional<qint64> TextToBcd(const QString &text)
{
    const QString t = mv::Trim(text);
    qsizetype i = 0;
    const qsizetype n = t.size();
    bool negative = false;
    if (i < n && (t[i] == u'-' || t[i] == u'+'))
        negative = t[i++] == u'-';
    // Magnitude in ten-thousandths, kept in 128 bits so that overflow is seen, not wrapped.
    using u128 = unsigned __int128;
    u128 units = 0;
    constexpr u128 kLimit = u128(1) << 64;
    int digits = 0, places = -1; // places: digits read after the point, -1 before it
    bool roundUp = false;
    for (; i < n; ++i) {
        const char16_t c = t[i].unicode();
        if (c == u'.' && places < 0) {
            places = 0;
            continue;
        }
        if (c < u'0' || c > u'9')
            return std::nullopt;
        ++digits;
        // Digits past the fourth decimal are counted but not added, and only the fifth decides
        // rounding. E.g. 1.23456 keeps 12345 and rounds up to 12346, while 1.23449 gives 12344.
        if (places >= 4) {
            if (places == 4)
                roundUp = c >= u'5';
            ++places;
            continue;
        }
        units = units * 10 + (c - u'0');
        // The check runs on every digit, so the 128-bit value never grows large. Any count
        // reaching 2^64 is already beyond qint64.
        if (units >= kLimit)
            return std::nullopt;
        if (places >= 0)
            ++places;
    }
    // A text with no digit at all, such as "", "-" or ".", gives nullopt. "5." and ".5" are
    // accepted.
    if (digits == 0)
        return std::nullopt;
    // Scales up to exactly four decimals. E.g. "12.5" reads 125 with one place, and 125 times 1000
    // gives 125000; a text without a point is multiplied by 10000.
    for (int k = places < 0 ? 0 : places; k < 4; ++k)
        units *= 10;
    // Rounding acts on the magnitude before the sign is applied, so halves round away from zero:
    // "-0.00005" gives -1.
    if (roundUp)
        ++units;
    // The negative side reaches one further, so "-922337203685477.5808" maps to LLONG_MIN while
    // the same text without the sign is refused.
    const u128 max = negative ? u128(LLONG_MAX) + 1 : u128(LLONG_MAX);
    if (units > max)
        return std::nullopt;
    return negative ? qint64(quint64(0) - quint64(units)) : qint64(units);
}

// An invalid or nullptr variant becomes null for every type. Any value a kind cannot take throws
// EConvertError through badValue.
QVariant Normalize(TFieldType t, const QVariant &v, const QString &fieldName)
{
    if (!v.isValid() || v.typeId() == QMetaType::Nullptr)
        return {};
    switch (KindOf(t)) {
    case TValueKind::vkNone:
        return {};
    case TValueKind::vkText:
        if (v.typeId() == QMetaType::QString)
            return v;
        if (v.typeId() == QMetaType::QByteArray)
            return QString::fromUtf8(v.toByteArray());
        return mv::VariantToText(v);
    case TValueKind::vkInt: {
        auto i = toInt64(v);
        // Smallint takes -32768..32767, word takes 0..65535, and the other int kinds take the
        // 32-bit range. E.g. 70000 in a word field throws.
        qint64 lo = std::numeric_limits<qint32>::min(), hi = std::numeric_limits<qint32>::max();
        if (t == TFieldType::ftSmallint) {
            lo = -32768;
            hi = 32767;
        } else if (t == TFieldType::ftWord) {
            lo = 0;
            hi = 65535;
        }
        if (!i || *i < lo || *i > hi)
            badValue(v, fieldName, "integer");
        return int(*i);
    }
    case TValueKind::vkInt64: {
        auto i = toInt64(v);
        if (!i)
            badValue(v, fieldName, "integer");
        return *i;
    }
    case TValueKind::vkBool: {
        // Text goes through mv::TryStrToBool. Any number counts as true when it is nonzero, e.g.
        // 2.5 gives true.
        if (v.typeId() == QMetaType::Bool)
            return v.toBool();
        if (v.typeId() == QMetaType::QString) {
            auto b = mv::TryStrToBool(v.toString());
            if (!b)
                badValue(v, fieldName, "boolean");
            return *b;
        }
        auto d = toDouble(v);
        if (!d)
            badValue(v, fieldName, "boolean");
        return *d != 0.0;
    }
    case TValueKind::vkFloat: {
        auto d = toDouble(v);
        if (!d)
            badValue(v, fieldName, "floating point");
        return *d;
    }
    case TValueKind::vkBcd: {
        // A BCD travels as a 64-bit count of ten-thousandths: a value beyond that range
        // (or not a number) would reach the server as some other number.
        auto b = toBcd(v);
        if (!b)
            badValue(v, fieldName, "BCD");
        return *b;
    }
    case TValueKind::vkDate: {
        auto d = toDays(v);
        if (!d)
            badValue(v, fieldName, "date and time");
        return *d;
    }
    case TValueKind::vkFmtBcd: {
        // A QByteArray of exactly 34 bytes is kept as it is, as the wire form. Any other value
        // goes through decimal text.
        if (v.typeId() == QMetaType::QByteArray && v.toByteArray().size() == 34)
            return v;
        QString text;
        if (mv::IsFloatVariant(v))
            text = mv::FloatToStr(v.toDouble());
        else
            text = mv::VariantToText(v);
        auto raw = TextToFmtBcd(text);
        if (!raw)
            badValue(v, fieldName, "decimal");
        return *raw;
    }
    case TValueKind::vkBytes:
        if (v.typeId() == QMetaType::QByteArray)
            return v;
        // A non-byte value is stored as the UTF-8 of its text form.
        return mv::VariantToText(v).toUtf8();
    }
    return {};
}

QVariant Present(TFieldType t, const QVariant &stored)
{
    if (!stored.isValid())
        return {};
    switch (KindOf(t)) {
    case TValueKind::vkDate:
        return mv::DoubleToDateTime(stored.toDouble());
    case TValueKind::vkFmtBcd:
        return FmtBcdToText(stored.toByteArray());
    case TValueKind::vkBcd: {
        // Whole units and ten-thousandths apart: the whole part is exact in a double, so the
        // sum is rounded once. Converting the count first rounds it past 2^53, and the
        // division rounds again.
        const qint64 count = stored.toLongLong();
        // C++ division truncates toward zero, so both parts keep the sign. E.g. -125000 gives -12
        // + (-5000 / 10000.0) = -12.5.
        return double(count / 10000) + double(count % 10000) / 10000.0;
    }
    default:
        return stored;
    }
}

QString StoredToText(TFieldType t, const Cell &stored)
{
    if (stored.isNull())
        return QString();
    switch (KindOf(t)) {
    case TValueKind::vkNone:
        return QString();
    case TValueKind::vkText:
        return stored.text();
    case TValueKind::vkInt:
        return QString::number(stored.toInt());
    case TValueKind::vkInt64:
        return QString::number(stored.toInt64());
    case TValueKind::vkBcd:
        return BcdToText(stored.toInt64());
    case TValueKind::vkBool:
        return mv::BoolToStr(stored.toBool());
    case TValueKind::vkFloat:
        return mv::FloatToStr(stored.toDouble());
    case TValueKind::vkDate: {
        const QDateTime dt = mv::DoubleToDateTime(stored.toDouble());
        // A day count that DoubleToDateTime cannot make into a valid date is shown as the plain
        // number.
        if (!dt.isValid())
            return mv::FloatToStr(stored.toDouble());
        if (t == TFieldType::ftDate)
            return mv::DateToStr(dt.date());
        if (t == TFieldType::ftTime)
            return dt.time().toString(QStringLiteral("hh:mm:ss"));
        return mv::DateTimeToStr(dt);
    }
    case TValueKind::vkFmtBcd:
        return FmtBcdToText(stored.bytes());
    case TValueKind::vkBytes:
        return QString::fromUtf8(stored.bytes());
    }
    return QString();
}

// Wire form: precision (digits), a byte with the sign in bit 7 and the decimal places in
// bits 0-5, then 32 bytes holding `precision` digits, two per byte, high nibble first.
QString FmtBcdToText(const QByteArray &raw)
{
    // Any size other than the 34-byte wire form gives an empty text.
    if (raw.size() != 34)
        return QString();
    int precision = quint8(raw[0]);
    const bool negative = quint8(raw[1]) & 0x80;
    int places = quint8(raw[1]) & 0x3F;
    // Precision is capped at 64, the most digits 32 bytes hold, and places at precision. This
    // keeps reads inside the array and keeps the split below non-negative.
    precision = qMin(precision, 64);
    places = qMin(places, precision);
    QString digits;
    digits.reserve(precision);
    for (int i = 0; i < precision; ++i) {
        const quint8 b = quint8(raw[2 + i / 2]);
        const int nib = (i % 2 == 0) ? (b >> 4) : (b & 0x0F);
        // A nibble above 9 is read as 9.
        digits += QChar(u'0' + (nib > 9 ? 9 : nib));
    }
    // E.g. precision 5, places 2 and digits "01250" split into "012" and "50", which trim to "12"
    // and "5" to give "12.5".
    QString intPart = digits.left(precision - places);
    QString frac = digits.mid(precision - places);
    while (intPart.size() > 1 && intPart[0] == u'0')
        intPart.remove(0, 1);
    if (intPart.isEmpty())
        intPart = QStringLiteral("0");
    while (!frac.isEmpty() && frac.endsWith(u'0'))
        frac.chop(1);
    QString out = intPart;
    if (!frac.isEmpty())
        out += u'.' + frac;
    // A negative zero is shown as "0" without a sign.
    if (negative && out != QLatin1String("0"))
        out.prepend(u'-');
    return out;
}

std::optional<QByteArray> TextToFmtBcd(const QString &text)
{
    QString t = mv::Trim(text);
    bool negative = false;
    if (t.startsWith(u'-') || t.startsWith(u'+')) {
        negative = t[0] == u'-';
        t.remove(0, 1);
    }
    const qsizetype dot = t.indexOf(u'.');
    QString intPart = dot < 0 ? t : t.left(dot);
    QString frac = dot < 0 ? QString() : t.mid(dot + 1);
    if (intPart.isEmpty() && frac.isEmpty())
        return std::nullopt;
    // Only digits may remain once the sign and the first point are removed, so "1.2.3" (fraction
    // "2.3") and "1e3" give nullopt.
    for (const QString &p : {intPart, frac})
        for (QChar c : p)
            if (c < u'0' || c > u'9')
                return std::nullopt;
    while (intPart.size() > 1 && intPart[0] == u'0')
        intPart.remove(0, 1);
    if (intPart.isEmpty())
        intPart = QStringLiteral("0");
    const QString digits = intPart + frac;
    // The limits are 64 digits in all, two per byte in 32 bytes, and 63 decimals, the most that
    // bits 0-5 hold.
    if (digits.size() > 64 || frac.size() > 63)
        return std::nullopt;
    // E.g. "-12.5" gives precision 3, byte 1 as 0x81, and digit bytes 0x12, 0x50; unused bytes
    // stay zero.
    QByteArray raw(34, '\0');
    raw[0] = char(digits.size());
    raw[1] = char((negative ? 0x80 : 0) | frac.size());
    for (int i = 0; i < digits.size(); ++i) {
        const int nib = digits[i].unicode() - u'0';
        quint8 b = quint8(raw[2 + i / 2]);
        b = (i % 2 == 0) ? quint8(b | (nib << 4)) : quint8(b | nib);
        raw[2 + i / 2] = char(b);
    }
    return raw;
}

namespace {
template<typename T>
int cmp3(T a, T b)
{
    // Only operator< is used. For doubles where neither is less, such as a NaN against anything,
    // the result is 0.
    return a < b ? -1 : (b < a ? 1 : 0);
}
} // namespace

int CompareStored(TValueKind k, const Cell &a, const Cell &b)
{
    // A null sorts before any value, and two nulls are equal.
    const bool an = a.isNull(), bn = b.isNull();
    if (an || bn)
        return an == bn ? 0 : (an ? -1 : 1);
    switch (k) {
    case TValueKind::vkText: {
        // QString::compare with case sensitivity is ordinal over UTF-16 code units.
        const int c = QString::compare(a.text(), b.text(), Qt::CaseSensitive);
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    case TValueKind::vkInt:
        return cmp3(a.toInt(), b.toInt());
    case TValueKind::vkInt64:
    case TValueKind::vkBcd:
        return cmp3(a.toInt64(), b.toInt64());
    case TValueKind::vkBool:
        return cmp3(int(a.toBool()), int(b.toBool()));
    case TValueKind::vkFloat:
    case TValueKind::vkDate:
        return cmp3(a.toDouble(), b.toDouble());
    case TValueKind::vkFmtBcd: {
        // Fixed-point decimals are compared as the doubles their decimal text reads as. A text
        // that TryStrToFloat refuses counts as 0.
        auto da = mv::TryStrToFloat(FmtBcdToText(a.bytes()));
        auto db = mv::TryStrToFloat(FmtBcdToText(b.bytes()));
        return cmp3(da.value_or(0), db.value_or(0));
    }
    case TValueKind::vkBytes: {
        // QByteArray::compare orders by bytes.
        const int c = a.bytes().compare(b.bytes());
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    case TValueKind::vkNone:
        return 0;
    }
    return 0;
}

namespace {

QString fold(const QString &s, bool ci)
{
    // Case folding applies only to keys for case-insensitive lookups.
    return ci ? s.toCaseFolded() : s;
}

// Numbers share one key form so that an integer searched in a float field (and the
// other way round) finds equal values.
// "i" and the decimal digits, made in one allocation: lookups build one per row.
QString intKey(qint64 v)
{
    // 24 bytes hold 'i', a sign and the 19 digits of any qint64. E.g. -42 gives "i-42".
    char buf[24];
    buf[0] = 'i';
    auto res = std::to_chars(buf + 1, buf + sizeof buf, v);
    return QString::fromLatin1(buf, res.ptr - buf);
}

QString numberKey(double d)
{
    // Whole doubles below 9.0e15, where every whole number is exact, take the integer key. So 3.0
    // gives "i3" like an integer 3, while 2.5 gives 'f' followed by FloatToStr's text.
    if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9.0e15)
        return intKey(qint64(d));
    return QLatin1Char('f') + mv::FloatToStr(d);
}

// A whole BCD shares the integers' key; any other its exact decimal text.
QString bcdKey(qint64 tenThousandths)
{
    // E.g. 30000 gives "i3", matching an integer 3, and 12500 gives "d1.25".
    if (tenThousandths % 10000 == 0)
        return intKey(tenThousandths / 10000);
    return QLatin1Char('d') + BcdToText(tenThousandths);
}

} // namespace

QString StoredKey(TValueKind k, const Cell &stored, bool ci)
{
    // Every null gets one single-character key that no tagged key ('s', 'i', 'f', 'd', 'b', 'x'
    // first) equals. SearchKey gives a null search the same key, so searching null finds null
    // cells.
    if (stored.isNull())
        return QStringLiteral("\x01");
    switch (k) {
    case TValueKind::vkText:
        return QLatin1Char('s') + fold(stored.text(), ci);
    case TValueKind::vkInt:
        return intKey(stored.toInt());
    case TValueKind::vkInt64:
        return intKey(stored.toInt64());
    case TValueKind::vkBcd:
        return bcdKey(stored.toInt64());
    case TValueKind::vkBool:
        return stored.toBool() ? QStringLiteral("b1") : QStringLiteral("b0");
    case TValueKind::vkFloat:
    case TValueKind::vkDate:
        return numberKey(stored.toDouble());
    case TValueKind::vkFmtBcd: {
        auto d = mv::TryStrToFloat(FmtBcdToText(stored.bytes()));
        // A decimal whose text does not read as a float gets another single-character key of its
        // own.
        return d ? numberKey(*d) : QStringLiteral("\x02");
    }
    case TValueKind::vkBytes:
        return QLatin1Char('x') + QString::fromLatin1(stored.bytes().toHex());
    case TValueKind::vkNone:
        return QStringLiteral("\x01");
    }
    return QString();
}

// The key must equal StoredKey's for every stored value the search should find, so each kind
// follows the same path to intKey, numberKey or bcdKey.
std::optional<QString> SearchKey(TValueKind k, const QVariant &value, bool ci)
{
    if (!value.isValid() || value.typeId() == QMetaType::Nullptr)
        return QStringLiteral("\x01");
    switch (k) {
    case TValueKind::vkText:
        if (value.typeId() == QMetaType::QByteArray)
            return QLatin1Char('s') + fold(QString::fromUtf8(value.toByteArray()), ci);
        return QLatin1Char('s') + fold(mv::VariantToText(value), ci);
    case TValueKind::vkInt:
    case TValueKind::vkInt64: {
        // An integer field is searched by integer key first. A float such as 2.5 falls to
        // numberKey, and its 'f' key matches no integer cell.
        if (auto i = toInt64(value))
            return intKey(*i);
        if (auto d = toDouble(value))
            return numberKey(*d);
        return std::nullopt;
    }
    case TValueKind::vkBool: {
        std::optional<bool> b;
        if (value.typeId() == QMetaType::Bool)
            b = value.toBool();
        else if (value.typeId() == QMetaType::QString)
            b = mv::TryStrToBool(value.toString());
        else if (auto d = toDouble(value))
            b = *d != 0.0;
        if (!b)
            return std::nullopt;
        return *b ? QStringLiteral("b1") : QStringLiteral("b0");
    }
    case TValueKind::vkFloat:
    case TValueKind::vkFmtBcd: {
        // A fixed-point decimal field is searched through the value's double, as StoredKey reads
        // its cells.
        auto d = toDouble(value);
        if (!d)
            return std::nullopt;
        return numberKey(*d);
    }
    case TValueKind::vkDate: {
        auto d = toDays(value);
        if (!d)
            return std::nullopt;
        return numberKey(*d);
    }
    case TValueKind::vkBcd: {
        // toBcd reads the value exactly, so "1.25" reaches bcdKey as 12500 and finds "d1.25".
        auto b = toBcd(value);
        if (!b)
            return std::nullopt;
        return bcdKey(*b);
    }
    case TValueKind::vkBytes: {
        const QByteArray b = value.typeId() == QMetaType::QByteArray
                                 ? value.toByteArray()
                                 : mv::VariantToText(value).toUtf8();
        // Non-byte values are matched by the hex of their text's UTF-8, the same form StoredKey
        // uses.
        return QLatin1Char('x') + QString::fromLatin1(b.toHex());
    }
    case TValueKind::vkNone:
        return std::nullopt;
    }
    return std::nullopt;
}

Cell Cell::fromVariant(const QVariant &v)
{
    // Only these six types are stored forms. Any other, such as a QDateTime or an unsigned
    // integer, gives a null cell.
    switch (v.typeId()) {
    case QMetaType::Int:
        return Cell(v.toInt());
    case QMetaType::LongLong:
        return Cell(qint64(v.toLongLong()));
    case QMetaType::Bool:
        return Cell(v.toBool());
    case QMetaType::Double:
        return Cell(v.toDouble());
    case QMetaType::QString:
        return Cell(v.toString());
    case QMetaType::QByteArray:
        return Cell(v.toByteArray());
    default:
        return Cell();
    }
}

QVariant Cell::toVariant() const
{
    switch (mTag) {
    case Int:
        return mI;
    case Int64:
        return qlonglong(mL);
    case Bool:
        return mB;
    case Double:
        return mF;
    case Text:
        return mS;
    case Bytes:
        return mA;
    case Ascii:
    case Utf8:
        // An inline text becomes a new QString each time.
        return text();
    case Null:
        break;
    }
    return {};
}

// Cells of different tags are equal only when both hold text with the same characters. So an Int
// and an Int64 of the same number differ.
bool Cell::operator==(const Cell &o) const
{
    // A text read from a packet and the same text typed in are one value.
    if (mTag != o.mTag)
        return isText() && o.isText() && text() == o.text();
    switch (mTag) {
    case Null:
        return true;
    case Int:
        return mI == o.mI;
    case Int64:
        return mL == o.mL;
    case Bool:
        return mB == o.mB;
    case Double:
        return mF == o.mF;
    case Text:
        return mS == o.mS;
    case Bytes:
        return mA == o.mA;
    case Ascii:
    case Utf8: // well-formed UTF-8: equal texts have equal bytes
        return mAscii.len == o.mAscii.len
               && std::memcmp(mAscii.chars, o.mAscii.chars, mAscii.len) == 0;
    }
    return false;
}

bool IsPlainUtf8(const char *p, qsizetype n)
{
    const auto *u = reinterpret_cast<const uchar *>(p);
    // A text that starts with a byte order mark is refused.
    if (n >= 3 && u[0] == 0xEF && u[1] == 0xBB && u[2] == 0xBF)
        return false;
    qsizetype i = 0;
    while (i < n) {
        const uchar c = u[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        // The allowed range of the second byte depends on the first (RFC 3629).
        int more = 0;
        uchar lo = 0x80, hi = 0xBF;
        // Lead bytes 0x80-0xC1 and 0xF5 and above fail here. Those are continuation bytes and the
        // first bytes of overlong or out-of-range forms.
        if (c >= 0xC2 && c <= 0xDF) {
            more = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            more = 2;
            // E0 needs A0 or more (no overlong three-byte form), ED stops at 9F (no surrogates),
            // F0 needs 90 or more, and F4 stops at 8F (nothing above U+10FFFF).
            if (c == 0xE0)
                lo = 0xA0;
            else if (c == 0xED)
                hi = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            more = 3;
            if (c == 0xF0)
                lo = 0x90;
            else if (c == 0xF4)
                hi = 0x8F;
        } else {
            return false;
        }
        // n - i <= more means fewer than `more` bytes follow the lead byte. E.g. lead E2 as the
        // last of two bytes fails.
        if (n - i <= more || u[i + 1] < lo || u[i + 1] > hi)
            return false;
        for (int k = 2; k <= more; ++k)
            if (u[i + k] < 0x80 || u[i + k] > 0xBF)
                return false;
        i += more + 1;
    }
    return true;
}

CellList ToCells(const QVariantList &stored, int width)
{
    // Gives exactly width cells. Values past width are ignored, a short list leaves the rest null,
    // and a negative width gives none.
    CellList out(size_t(std::max(width, 0)));
    for (int i = 0; i < width && i < stored.size(); ++i)
        out[size_t(i)] = Cell::fromVariant(stored[i]);
    return out;
}

QVariantList ToVariants(const Cell *cells, int width)
{
    QVariantList out;
    out.reserve(width);
    // Reads width cells, so the caller must pass at least that many.
    for (int i = 0; i < width; ++i)
        out.append(cells[i].toVariant());
    return out;
}

void RowStore::reset(int width)
{
    // dropCells reads mSharedColumns, so it runs before the flags are cleared. mFree is cleared as
    // its rows lay in the dropped blocks.
    dropCells();
    mFree.clear();
    mSharedColumns.clear();
    mWidth = std::max(width, 0);
}

void RowStore::markSharedColumns(std::vector<bool> columns)
{
    // A flag list of any other length is ignored, which leaves every column to be visited.
    if (columns.size() == size_t(mWidth))
        mSharedColumns = std::move(columns);
}

void RowStore::dropCells() noexcept
{
    // With no flags, every cell of every made row is ended, including released rows whose cells
    // are null.
    if (mSharedColumns.empty()) {
        for (Block &b : mBlocks)
            std::destroy_n(b.cells.get(), size_t(b.made) * size_t(mWidth));
    } else {
        // The other cells hold their values in place: ending them would change nothing.
        std::vector<int> shared;
        for (int c = 0; c < mWidth; ++c)
            if (mSharedColumns[size_t(c)])
                shared.push_back(c);
        for (Block &b : mBlocks)
            for (int r = 0; r < b.made && !shared.empty(); ++r) {
                Cell *row = b.cells.get() + size_t(r) * size_t(mWidth);
                for (int c : shared)
                    std::destroy_at(row + c);
            }
    }
    mBlocks.clear();
}

Row *RowStore::alloc()
{
    // A handed-out row may be given shared text, so the flags no longer hold.
    mSharedColumns.clear();
    // A reused row comes back with null cells, because release nulled them and left them built.
    if (!mFree.empty()) {
        Row *r = mFree.back();
        mFree.pop_back();
        return r;
    }
    // A new block is made only when the last one is fully handed out. Sizes run 8, 16, 32 and so
    // on up to 512, then stay at 512.
    if (mBlocks.empty() || mBlocks.back().made == mBlocks.back().size) {
        Block b;
        b.size =
            mBlocks.empty() ? kFirstBlockRows : std::min(mBlocks.back().size * 2, kMaxBlockRows);
        b.rows = std::make_unique<Row[]>(size_t(b.size));
        // The memory is raw: cells are built only as each row is handed out, and `made` counts the
        // rows whose cells dropCells must end.
        b.cells.reset(
            static_cast<Cell *>(::operator new(sizeof(Cell) * size_t(b.size) * size_t(mWidth))));
        mBlocks.push_back(std::move(b));
    }
    Block &b = mBlocks.back();
    Row *r = &b.rows[b.made];
    r->values = b.cells.get() + size_t(b.made) * size_t(mWidth);
    std::uninitialized_default_construct_n(r->values, size_t(mWidth));
    ++b.made;
    return r;
}

void RowStore::release(Row *r)
{
    // Setting each cell to null frees any shared data now. The cells stay built, so dropCells can
    // still end them.
    for (int i = 0; i < mWidth; ++i)
        r->values[i] = Cell();
    Cell *cells = r->values;
    *r = Row();
    r->values = cells;
    mFree.push_back(r);
}

} // namespace mvds
