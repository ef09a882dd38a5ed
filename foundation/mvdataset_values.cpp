// Stored value forms of dataset fields: conversion, text forms, ordering and lookup keys.
#include "mvdataset_p.h"
#include "mvtext.h"

#include <QDate>
#include <QTime>

#include <charconv>
#include <cmath>
#include <limits>

namespace mvds {

TValueKind KindOf(TFieldType t)
{
    switch (t) {
    case TFieldType::ftUnknown:
        return TValueKind::vkNone;
    case TFieldType::ftString:
    case TFieldType::ftMemo:
    case TFieldType::ftFixedChar:
    case TFieldType::ftWideString:
    case TFieldType::ftFixedWideChar:
    case TFieldType::ftWideMemo:
        return TValueKind::vkText;
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftWord:
    case TFieldType::ftAutoInc:
        return TValueKind::vkInt;
    case TFieldType::ftLargeint:
        return TValueKind::vkInt64;
    case TFieldType::ftBoolean:
        return TValueKind::vkBool;
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
    case TFieldType::ftBCD:
        return TValueKind::vkFloat;
    case TFieldType::ftDate:
    case TFieldType::ftTime:
    case TFieldType::ftDateTime:
        return TValueKind::vkDate;
    case TFieldType::ftFMTBcd:
        return TValueKind::vkFmtBcd;
    default:
        return TValueKind::vkBytes;
    }
}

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
    if (qstrcmp(what, "boolean") == 0)
        throw EConvertError(QLatin1Char('"') + text + QStringLiteral("\" is not a valid boolean."));
    throw EConvertError(QLatin1Char('\'') + text + QStringLiteral("' is not a valid ")
                        + QLatin1String(what) + QStringLiteral(" value"));
}

std::optional<qint64> toInt64(const QVariant &v)
{
    if (mv::IsIntegerVariant(v)) {
        if (v.typeId() == QMetaType::ULongLong && v.toULongLong() > quint64(LLONG_MAX))
            return std::nullopt;
        return v.toLongLong();
    }
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? 1 : 0;
    if (mv::IsFloatVariant(v)) {
        const double d = v.toDouble();
        if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9.2e18)
            return qint64(d);
        return std::nullopt;
    }
    if (v.typeId() == QMetaType::QString || v.typeId() == QMetaType::QByteArray)
        return mv::TryStrToInt64(v.toString());
    return std::nullopt;
}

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

} // namespace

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
        // A BCD travels as a 64-bit count of ten-thousandths: a value beyond that range
        // (or not a number) would reach the server as some other number.
        if (t == TFieldType::ftBCD
            && !(std::fabs(*d * 10000.0) < 9223372036854775808.0))
            badValue(v, fieldName, "BCD");
        return *d;
    }
    case TValueKind::vkDate: {
        auto d = toDays(v);
        if (!d)
            badValue(v, fieldName, "date and time");
        return *d;
    }
    case TValueKind::vkFmtBcd: {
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
    default:
        return stored;
    }
}

QString StoredToText(TFieldType t, const QVariant &stored)
{
    if (!stored.isValid())
        return QString();
    switch (KindOf(t)) {
    case TValueKind::vkNone:
        return QString();
    case TValueKind::vkText:
        return stored.toString();
    case TValueKind::vkInt:
    case TValueKind::vkInt64:
        return QString::number(stored.toLongLong());
    case TValueKind::vkBool:
        return mv::BoolToStr(stored.toBool());
    case TValueKind::vkFloat:
        return mv::FloatToStr(stored.toDouble());
    case TValueKind::vkDate: {
        const QDateTime dt = mv::DoubleToDateTime(stored.toDouble());
        if (!dt.isValid())
            return mv::FloatToStr(stored.toDouble());
        if (t == TFieldType::ftDate)
            return mv::DateToStr(dt.date());
        if (t == TFieldType::ftTime)
            return dt.time().toString(QStringLiteral("hh:mm:ss"));
        return mv::DateTimeToStr(dt);
    }
    case TValueKind::vkFmtBcd:
        return FmtBcdToText(stored.toByteArray());
    case TValueKind::vkBytes:
        return QString::fromUtf8(stored.toByteArray());
    }
    return QString();
}

// Wire form: precision (digits), a byte with the sign in bit 7 and the decimal places in
// bits 0-5, then 32 bytes holding `precision` digits, two per byte, high nibble first.
QString FmtBcdToText(const QByteArray &raw)
{
    if (raw.size() != 34)
        return QString();
    int precision = quint8(raw[0]);
    const bool negative = quint8(raw[1]) & 0x80;
    int places = quint8(raw[1]) & 0x3F;
    precision = qMin(precision, 64);
    places = qMin(places, precision);
    QString digits;
    digits.reserve(precision);
    for (int i = 0; i < precision; ++i) {
        const quint8 b = quint8(raw[2 + i / 2]);
        const int nib = (i % 2 == 0) ? (b >> 4) : (b & 0x0F);
        digits += QChar(u'0' + (nib > 9 ? 9 : nib));
    }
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
    for (const QString &p : {intPart, frac})
        for (QChar c : p)
            if (c < u'0' || c > u'9')
                return std::nullopt;
    while (intPart.size() > 1 && intPart[0] == u'0')
        intPart.remove(0, 1);
    if (intPart.isEmpty())
        intPart = QStringLiteral("0");
    const QString digits = intPart + frac;
    if (digits.size() > 64 || frac.size() > 63)
        return std::nullopt;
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
    return a < b ? -1 : (b < a ? 1 : 0);
}
} // namespace

int CompareStored(TValueKind k, const QVariant &a, const QVariant &b)
{
    const bool an = !a.isValid(), bn = !b.isValid();
    if (an || bn)
        return an == bn ? 0 : (an ? -1 : 1);
    switch (k) {
    case TValueKind::vkText: {
        // QString::compare with case sensitivity is ordinal over UTF-16 code units.
        const int c = QString::compare(a.toString(), b.toString(), Qt::CaseSensitive);
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    case TValueKind::vkInt:
        return cmp3(a.toInt(), b.toInt());
    case TValueKind::vkInt64:
        return cmp3(a.toLongLong(), b.toLongLong());
    case TValueKind::vkBool:
        return cmp3(int(a.toBool()), int(b.toBool()));
    case TValueKind::vkFloat:
    case TValueKind::vkDate:
        return cmp3(a.toDouble(), b.toDouble());
    case TValueKind::vkFmtBcd: {
        auto da = mv::TryStrToFloat(FmtBcdToText(a.toByteArray()));
        auto db = mv::TryStrToFloat(FmtBcdToText(b.toByteArray()));
        return cmp3(da.value_or(0), db.value_or(0));
    }
    case TValueKind::vkBytes: {
        const QByteArray x = a.toByteArray(), y = b.toByteArray();
        const int c = x.compare(y);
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
    return ci ? s.toCaseFolded() : s;
}

// Numbers share one key form so that an integer searched in a float field (and the
// other way round) finds equal values.
// "i" and the decimal digits, made in one allocation: lookups build one per row.
QString intKey(qint64 v)
{
    char buf[24];
    buf[0] = 'i';
    auto res = std::to_chars(buf + 1, buf + sizeof buf, v);
    return QString::fromLatin1(buf, res.ptr - buf);
}

QString numberKey(double d)
{
    if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9.0e15)
        return intKey(qint64(d));
    return QLatin1Char('f') + mv::FloatToStr(d);
}

} // namespace

QString StoredKey(TValueKind k, const QVariant &stored, bool ci)
{
    if (!stored.isValid())
        return QStringLiteral("\x01");
    switch (k) {
    case TValueKind::vkText:
        return QLatin1Char('s') + fold(stored.toString(), ci);
    case TValueKind::vkInt:
        return intKey(stored.toInt());
    case TValueKind::vkInt64:
        return intKey(stored.toLongLong());
    case TValueKind::vkBool:
        return stored.toBool() ? QStringLiteral("b1") : QStringLiteral("b0");
    case TValueKind::vkFloat:
    case TValueKind::vkDate:
        return numberKey(stored.toDouble());
    case TValueKind::vkFmtBcd: {
        auto d = mv::TryStrToFloat(FmtBcdToText(stored.toByteArray()));
        return d ? numberKey(*d) : QStringLiteral("\x02");
    }
    case TValueKind::vkBytes:
        return QLatin1Char('x') + QString::fromLatin1(stored.toByteArray().toHex());
    case TValueKind::vkNone:
        return QStringLiteral("\x01");
    }
    return QString();
}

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
    case TValueKind::vkBytes: {
        const QByteArray b = value.typeId() == QMetaType::QByteArray
                                 ? value.toByteArray()
                                 : mv::VariantToText(value).toUtf8();
        return QLatin1Char('x') + QString::fromLatin1(b.toHex());
    }
    case TValueKind::vkNone:
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace mvds
