/*
 * Formats values into text, parses text into numbers, booleans and date-times, and handles the
 * line and name=value lists that questionnaire texts are kept in. Format reads a printf-like
 * template and hands floating values to fixedText and generalText, which round the shortest
 * round-trip decimal digits from shortestDigits and roundDigits rather than the binary value.
 * Parsing comes in pairs: the Try functions return an empty optional on bad input, and the plain
 * ones raise EConvertError. Dates move between QDateTime and a day count from 30 December 1899.
 * TStringList keeps its lines in mLines; setText and setDelimitedText replace them wholesale.
 */
#include "mvtext.h"

#include "mverrors.h"

#include <QVarLengthArray>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

namespace mv {

namespace {

bool isCtl(QChar c)
{
    // Every code point from 0 to 32 counts, so NUL, tabs, line breaks and space are all trimmed.
    // Non-ASCII spaces such as the no-break space are kept.
    return c.unicode() <= 32;
}

QString formatError(const QString &templ)
{
    return QStringLiteral("Format '") + templ
           + QStringLiteral("' invalid or incompatible with argument");
}

// Shortest round-trip decimal digits and exponent of |v|: v = 0.d1d2d3... * 10^exp10.
void shortestDigits(double v, std::string &digits, int &exp10)
{
    // With no precision given, to_chars in scientific form writes the shortest text that reads
    // back to the same double. For 123.0 it writes "1.23e+02", giving digits "123" and exp10 3;
    // for 0.15 it writes "1.5e-01", giving "15" and exp10 0.
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::scientific);
    std::string s(buf, res.ptr);
    auto e = s.find('e');
    std::string mant = s.substr(0, e);
    int ex = std::stoi(s.substr(e + 1));
    digits.clear();
    for (char c : mant)
        if (c != '.')
            digits += c;
    exp10 = ex + 1;
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();
    // Zero is normalized to digits "0" and exp10 1, and callers test for that exact string.
    if (digits == "0")
        exp10 = 1;
}

// Rounds the decimal digit string so that `keep` digits remain, half away from zero.
// Returns true when rounding carried into a new leading digit.
bool roundDigits(std::string &digits, int keep)
{
    // generalText never passes a negative keep, and fixedText handles keep <= 0 itself, so this
    // branch only guards direct use.
    if (keep < 0) {
        digits = "0";
        return false;
    }
    if (int(digits.size()) <= keep)
        return false;
    bool up = digits[size_t(keep)] >= '5';
    digits.resize(size_t(keep));
    if (!up)
        return false;
    // A carry runs left through the nines. For "995" with keep 2, the dropped '5' rounds "99" up
    // to "00", and a '1' is inserted to give "100" (keep + 1 digits). The true return tells the
    // caller to raise exp10 by one.
    int i = keep - 1;
    while (i >= 0) {
        if (digits[size_t(i)] == '9') {
            digits[size_t(i)] = '0';
            --i;
        } else {
            ++digits[size_t(i)];
            return false;
        }
    }
    digits.insert(digits.begin(), '1');
    return true;
}

// Fixed notation with `decimals` places, rounding the decimal text half away from zero.
QString fixedText(double v, int decimals)
{
    // These spellings match FloatToStr and generalText, so every float path in this file writes
    // special values the same way.
    if (std::isnan(v))
        return QStringLiteral("NAN");
    if (std::isinf(v))
        return v < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
    std::string digits;
    int exp10 = 0;
    // Rounding the decimal text makes 2.675 with 2 decimals come out as "2.68": the digits "2675"
    // with exp10 1 give keep 3, and the dropped '5' rounds up. Rounding the binary value, which
    // lies just below 2.675, would give "2.67".
    shortestDigits(v, digits, exp10);
    bool zero = digits == "0";
    // Digits to keep: integer part (exp10) plus the decimals.
    int keep = exp10 + decimals;
    if (!zero) {
        // A value too small to reach the last kept place rounds to zero. For 0.0004 with 2
        // decimals, exp10 is -3, so keep is -1.
        if (keep < 0) {
            digits = "0";
            zero = true;
        } else if (keep == 0) {
            // Only rounding can produce a digit.
            if (digits[0] >= '5') {
                // With keep 0, the first digit is the one dropped. For 0.5 with 0 decimals, it
                // rounds up to "1" at exp10 1.
                digits = "1";
                exp10 += 1;
            } else {
                digits = "0";
                zero = true;
            }
        } else if (roundDigits(digits, keep)) {
            exp10 += 1;
        }
    }
    std::string intPart, fracPart;
    if (zero) {
        intPart = "0";
        fracPart.assign(size_t(decimals), '0');
    } else {
        if (exp10 <= 0) {
            intPart = "0";
            // Leading zeros after the point come from a negative exp10. For 0.05 with 3 decimals,
            // digits "5" at exp10 -1 give "05", padded to "050". Rounding has already capped the
            // length at decimals, so the resize only pads.
            std::string frac(size_t(-exp10), '0');
            frac += digits;
            frac.resize(size_t(decimals), '0');
            fracPart = frac;
        } else {
            std::string all = digits;
            if (int(all.size()) < exp10 + decimals)
                all.resize(size_t(exp10 + decimals), '0');
            intPart = all.substr(0, size_t(exp10));
            fracPart = all.substr(size_t(exp10), size_t(decimals));
        }
    }
    // A negative value that rounds to all zeros, such as -0.001 with 2 decimals, prints "0.00"
    // without a minus sign.
    bool allZero = true;
    for (char c : intPart + fracPart)
        if (c != '0')
            allZero = false;
    QString out;
    if (v < 0 && !allZero)
        out += QLatin1Char('-');
    out += QString::fromLatin1(intPart.c_str());
    if (decimals > 0)
        out += QLatin1Char('.') + QString::fromLatin1(fracPart.c_str());
    return out;
}

// General form with at most `precision` significant digits, no trailing zeros.
QString generalText(double v, int precision)
{
    if (std::isnan(v))
        return QStringLiteral("NAN");
    if (std::isinf(v))
        return v < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
    // A precision outside 1..18 falls back to 15, which also keeps roundDigits from being called
    // with keep 0.
    if (precision <= 0 || precision > 18)
        precision = 15;
    std::string digits;
    int exp10 = 0;
    shortestDigits(v, digits, exp10);
    if (digits == "0")
        return QStringLiteral("0");
    if (roundDigits(digits, precision))
        exp10 += 1;
    // Rounding can leave trailing zeros that general form drops. For "1996" at precision 3,
    // rounding gives "200", which becomes "2" at exp10 4, so the value prints as "2000".
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();
    QString out;
    if (v < 0)
        out += QLatin1Char('-');
    // Scientific form is used when the decimal exponent reaches the precision or falls below -4.
    // At precision 3, 1234567 becomes "1.23E6". 0.00001 (exponent -5) becomes "1E-5", while 0.0001
    // stays "0.0001".
    if (exp10 - 1 >= precision || exp10 - 1 < -4) {
        out += QLatin1Char(digits[0]);
        if (digits.size() > 1)
            out += QLatin1Char('.') + QString::fromLatin1(digits.c_str() + 1);
        int e = exp10 - 1;
        out += QLatin1Char('E');
        if (e < 0)
            out += QLatin1Char('-');
        out += QString::number(std::abs(e));
        return out;
    }
    if (exp10 <= 0) {
        out += QStringLiteral("0.") + QString(-exp10, QLatin1Char('0'))
               + QString::fromLatin1(digits.c_str());
    } else if (int(digits.size()) <= exp10) {
        out += QString::fromLatin1(digits.c_str())
               + QString(exp10 - int(digits.size()), QLatin1Char('0'));
    } else {
        out += QString::fromLatin1(digits.substr(0, size_t(exp10)).c_str()) + QLatin1Char('.')
               + QString::fromLatin1(digits.substr(size_t(exp10)).c_str());
    }
    return out;
}

} // namespace

bool IsIntegerVariant(const QVariant &v)
{
    // Bool is not on the list, so a boolean is never an integer for %d, %u, %x or the float types.
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

bool IsFloatVariant(const QVariant &v)
{
    return v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float;
}

// Each specifier has the form %[index:][-][width][.prec]type, and "%%" writes a single percent
// sign. An explicit index moves the argument position, and later specifiers continue from the
// argument after it. Any mismatch between a specifier and its argument raises EConvertError with
// the template in the message.
QString Format(const QString &templ, const QVariantList &values)
{
    QString out;
    out.reserve(templ.size() + 16);
    int argIndex = 0;
    const qsizetype n = templ.size();
    qsizetype i = 0;
    while (i < n) {
        QChar c = templ.at(i);
        if (c != u'%') {
            out += c;
            ++i;
            continue;
        }
        ++i;
        if (i < n && templ.at(i) == u'%') {
            out += u'%';
            ++i;
            continue;
        }
        // [index:] [-] [width] [.prec] type
        auto readNumber = [&](int &value) {
            bool any = false;
            value = 0;
            // The ASCII check is needed because QChar::isDigit also accepts digits from other
            // scripts. The 100000 cap raises before value * 10 can overflow int.
            while (i < n && templ.at(i).isDigit() && templ.at(i).unicode() < 128) {
                value = value * 10 + (templ.at(i).unicode() - '0');
                if (value > 100000)
                    throw EConvertError(formatError(templ));
                any = true;
                ++i;
            }
            return any;
        };
        int num = 0;
        qsizetype save = i;
        // Digits not followed by ':' are read again as the width. In "%3d", the 3 is read, 'd' is
        // found, and i goes back so that 3 becomes the width.
        if (readNumber(num) && i < n && templ.at(i) == u':') {
            argIndex = num;
            ++i;
        } else {
            i = save;
        }
        bool left = false;
        if (i < n && templ.at(i) == u'-') {
            left = true;
            ++i;
        }
        int width = 0;
        readNumber(width);
        int prec = -1;
        if (i < n && templ.at(i) == u'.') {
            ++i;
            readNumber(prec);
        }
        // A template that ends after '%' or in the middle of a specifier raises.
        if (i >= n)
            throw EConvertError(formatError(templ));
        QChar type = templ.at(i).toLower();
        ++i;
        if (argIndex < 0 || argIndex >= values.size())
            throw EConvertError(formatError(templ));
        const QVariant &v = values.at(argIndex++);
        QString piece;
        switch (type.unicode()) {
        case 'd':
        case 'u': {
            if (!IsIntegerVariant(v))
                throw EConvertError(formatError(templ));
            qint64 x = v.toLongLong();
            // The magnitude is computed as -(x+1)+1 in unsigned arithmetic, so the most negative
            // 64-bit value, whose negation does not fit, still prints. Precision pads the digits,
            // and the sign goes in front of the padding: -5 with "%.3d" gives "-005". %u takes the
            // same path, so negatives keep their sign.
            QString digits = QString::number(x < 0 ? -(x + 1) + 1ULL : quint64(x));
            if (prec > 0 && digits.size() < prec)
                digits = QString(prec - digits.size(), QLatin1Char('0')) + digits;
            piece = (x < 0 ? QStringLiteral("-") : QString()) + digits;
            break;
        }
        case 'x': {
            if (!IsIntegerVariant(v))
                throw EConvertError(formatError(templ));
            qint64 x = v.toLongLong();
            // Negative 32-bit values show their two's complement, as a 32-bit integer does.
            quint64 ux = (v.typeId() == QMetaType::Int) ? quint64(quint32(qint32(x))) : quint64(x);
            QString digits = QString::number(ux, 16).toUpper();
            if (prec > 0 && digits.size() < prec)
                digits = QString(prec - digits.size(), QLatin1Char('0')) + digits;
            piece = digits;
            break;
        }
        case 's': {
            // Only string-like values are accepted; numbers raise. An invalid QVariant gives empty
            // text, and precision truncates the result to that many characters.
            if (v.typeId() == QMetaType::QString || v.typeId() == QMetaType::QChar
                || v.typeId() == QMetaType::QByteArray)
                piece = v.toString();
            else if (!v.isValid())
                piece = QString();
            else
                throw EConvertError(formatError(templ));
            if (prec >= 0 && piece.size() > prec)
                piece.truncate(prec);
            break;
        }
        case 'f':
        case 'n':
        case 'g':
        case 'e': {
            double x;
            if (IsFloatVariant(v) || IsIntegerVariant(v))
                x = v.toDouble();
            else
                throw EConvertError(formatError(templ));
            if (type == u'f' || type == u'n') {
                // %f and %n default to 2 decimals, and %g defaults to 15 significant digits.
                piece = fixedText(x, prec < 0 ? 2 : prec);
                if (type == u'n') {
                    // Thousands separators on the integer part.
                    qsizetype start = piece.startsWith(u'-') ? 1 : 0;
                    qsizetype dot = piece.indexOf(u'.');
                    if (dot < 0)
                        dot = piece.size();
                    // Commas go in every three digits counting left from the point, never directly
                    // after the sign. "1234567.00" becomes "1,234,567.00", while "-123.00" is left
                    // as it is.
                    for (qsizetype p = dot - 3; p > start; p -= 3)
                        piece.insert(p, u',');
                }
            } else if (type == u'g') {
                piece = generalText(x, prec < 0 ? 15 : prec);
            } else {
                // QString::number counts decimals after the point, so prec - 1 gives prec
                // significant digits in total. Without a precision, 15 decimals are written.
                piece = QString::number(x, 'E', prec < 0 ? 15 : qMax(prec - 1, 0));
            }
            break;
        }
        default:
            throw EConvertError(formatError(templ));
        }
        // Width only pads with spaces; a longer piece is never cut.
        if (piece.size() < width) {
            QString pad(width - piece.size(), QLatin1Char(' '));
            piece = left ? piece + pad : pad + piece;
        }
        out += piece;
    }
    return out;
}

QString Trim(const QString &s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && isCtl(s.at(b)))
        ++b;
    while (e > b && isCtl(s.at(e - 1)))
        --e;
    return s.mid(b, e - b);
}

QString TrimLeft(const QString &s)
{
    qsizetype b = 0;
    while (b < s.size() && isCtl(s.at(b)))
        ++b;
    return s.mid(b);
}

QString TrimRight(const QString &s)
{
    qsizetype e = s.size();
    while (e > 0 && isCtl(s.at(e - 1)))
        --e;
    return s.left(e);
}

QByteArray Trim(const QByteArray &s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && quint8(s.at(b)) <= 32)
        ++b;
    while (e > b && quint8(s.at(e - 1)) <= 32)
        --e;
    return s.mid(b, e - b);
}

// Only ASCII letters change; accented and other non-ASCII letters pass through unchanged. The same
// holds for LowerCase.
QString UpperCase(const QString &s)
{
    QString r = s;
    for (QChar &c : r)
        if (c.unicode() >= 'a' && c.unicode() <= 'z')
            c = QChar(c.unicode() - 32);
    return r;
}

QString LowerCase(const QString &s)
{
    QString r = s;
    for (QChar &c : r)
        if (c.unicode() >= 'A' && c.unicode() <= 'Z')
            c = QChar(c.unicode() + 32);
    return r;
}

// Compares UTF-16 code units after upper-casing ASCII letters only. Because of that, '_' (after
// 'Z') sorts after every letter, so "a_" comes after "ab". When one text is a prefix of the other,
// the shorter one comes first.
int CompareText(QStringView a, QStringView b)
{
    const qsizetype n = qMin(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        char16_t x = a.at(i).unicode(), y = b.at(i).unicode();
        if (x >= 'a' && x <= 'z')
            x = char16_t(x - 32);
        if (y >= 'a' && y <= 'z')
            y = char16_t(y - 32);
        if (x != y)
            return x < y ? -1 : 1;
    }
    if (a.size() == b.size())
        return 0;
    return a.size() < b.size() ? -1 : 1;
}

int CompareText(const QString &a, const QString &b)
{
    return CompareText(QStringView(a), QStringView(b));
}

bool SameText(QStringView a, QStringView b)
{
    // The size test answers most unequal pairs without comparing any characters.
    return a.size() == b.size() && CompareText(a, b) == 0;
}

bool SameText(const QString &a, const QString &b)
{
    return SameText(QStringView(a), QStringView(b));
}

std::optional<qint64> TryStrToInt64(const QString &s)
{
    return TryStrToInt64(QStringView(s));
}

std::optional<qint64> TryStrToInt64(QStringView s)
{
    // Trimmed as Trim does, without a copy of the text.
    qsizetype b = 0, e = s.size();
    while (b < e && isCtl(s.at(b)))
        ++b;
    while (e > b && isCtl(s.at(e - 1)))
        --e;
    const QStringView t = s.mid(b, e - b);
    qsizetype i = 0;
    bool neg = false;
    // At least one digit must follow the optional sign. Inner spaces, a decimal point or any other
    // character give nullopt.
    if (i < t.size() && (t.at(i) == u'-' || t.at(i) == u'+')) {
        neg = t.at(i) == u'-';
        ++i;
    }
    if (i >= t.size())
        return std::nullopt;
    quint64 v = 0;
    // The negative limit is one larger, so "-9223372036854775808" parses while the same digits
    // without the sign overflow.
    const quint64 limit = neg ? quint64(std::numeric_limits<qint64>::max()) + 1
                              : quint64(std::numeric_limits<qint64>::max());
    for (; i < t.size(); ++i) {
        char16_t c = t.at(i).unicode();
        if (c < '0' || c > '9')
            return std::nullopt;
        // The check is the same as v * 10 + digit > limit, rearranged so that it cannot overflow
        // quint64.
        if (v > (limit - (c - '0')) / 10)
            return std::nullopt;
        v = v * 10 + (c - '0');
    }
    if (neg)
        return v == limit ? std::numeric_limits<qint64>::min() : -qint64(v);
    return qint64(v);
}

std::optional<int> TryStrToInt(const QString &s)
{
    return TryStrToInt(QStringView(s));
}

std::optional<int> TryStrToInt(QStringView s)
{
    auto v = TryStrToInt64(s);
    if (!v || *v < std::numeric_limits<qint32>::min() || *v > std::numeric_limits<qint32>::max())
        return std::nullopt;
    return int(*v);
}

int StrToInt(const QString &s)
{
    auto v = TryStrToInt(s);
    if (!v)
        throw EConvertError(QLatin1Char('\'') + s
                            + QStringLiteral("' is not a valid integer value"));
    return *v;
}

int StrToIntDef(const QString &s, int def)
{
    return TryStrToInt(s).value_or(def);
}

std::optional<bool> TryStrToBool(const QString &s)
{
    // The words are matched against the untrimmed text, ignoring case, while numbers go through
    // the trimmed parsers. So " 1" is true but " true" is nullopt. Any nonzero number is true: "2"
    // is true and "0.0" is false.
    if (SameText(s, QStringLiteral("TRUE")))
        return true;
    if (SameText(s, QStringLiteral("FALSE")))
        return false;
    if (auto i = TryStrToInt64(s))
        return *i != 0;
    if (auto f = TryStrToFloat(s))
        return *f != 0.0;
    return std::nullopt;
}

bool StrToBool(const QString &s)
{
    auto v = TryStrToBool(s);
    if (!v)
        throw EConvertError(QLatin1Char('"') + s + QStringLiteral("\" is not a valid boolean."));
    return *v;
}

QString BoolToStr(bool b)
{
    return b ? QStringLiteral("True") : QStringLiteral("False");
}

QString IntToStr(qint64 v)
{
    return QString::number(v);
}

QString FloatToStr(double v)
{
    if (std::isnan(v))
        return QStringLiteral("NAN");
    if (std::isinf(v))
        return v < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
    char buf[64];
    // With no format given, to_chars writes the shortest round-trip text in fixed or scientific
    // form, whichever is shorter. For example, 1e20 comes out as "1e+20".
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    return QString::fromLatin1(buf, res.ptr - buf);
}

std::optional<double> TryStrToFloat(const QString &s)
{
    // Characters outside Latin-1 become '?' in the conversion and are then rejected by the filter
    // below.
    const QByteArray t = Trim(s).toLatin1();
    if (t.isEmpty())
        return std::nullopt;
    // Plain decimal numbers only: no "nan", "inf" or hexadecimal forms.
    for (char c : t)
        if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E'))
            return std::nullopt;
    const char *b = t.constData();
    const char *e = b + t.size();
    // The '+' is skipped because from_chars does not accept a leading plus.
    if (*b == '+')
        ++b;
    double v = 0;
    auto res = std::from_chars(b, e, v);
    // The whole text must be consumed, so "1-2" fails. An out-of-range value such as "1e400" sets
    // ec and also gives nullopt.
    if (res.ec != std::errc() || res.ptr != e)
        return std::nullopt;
    return v;
}

QString DateToStr(const QDate &d)
{
    // These fixed forms are among those that tryCanonicalDateTime reads back directly.
    return d.toString(QStringLiteral("yyyy-MM-dd"));
}

QString DateTimeToStr(const QDateTime &d)
{
    return d.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

namespace {

// The forms the server stores and sends, digit for digit: "yyyy-MM-dd", "yyyy-MM-dd hh:mm",
// "yyyy-MM-dd hh:mm:ss", "yyyy-MM-ddThh:mm:ss" and "yyyy-MM-dd hh:mm:ss.zzz". Read
// straight into a UTC date-time: the general parser goes through local time, which reads
// the time zone and takes a process-wide lock on every call. Anything else (and any
// impossible date or time) is left to the general parser, which decides as before.
std::optional<QDateTime> tryCanonicalDateTime(const QString &t)
{
    const qsizetype n = t.size();
    // The length alone selects the form: 10 is a date, 16 adds hh:mm, 19 adds seconds (with ' ' or
    // 'T' as separator), and 23 adds milliseconds (space separator only).
    if (n != 10 && n != 16 && n != 19 && n != 23)
        return std::nullopt;
    const QChar *c = t.constData();
    auto num = [c](int at, int len, int *out) {
        int v = 0;
        for (int i = at; i < at + len; ++i) {
            const char16_t ch = c[i].unicode();
            if (ch < u'0' || ch > u'9')
                return false;
            v = v * 10 + (ch - u'0');
        }
        *out = v;
        return true;
    };
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, sec = 0, ms = 0;
    if (!num(0, 4, &y) || c[4] != u'-' || !num(5, 2, &mo) || c[7] != u'-' || !num(8, 2, &d))
        return std::nullopt;
    if (n >= 16) {
        const bool t19 = n == 19 && c[10] == u'T';
        if ((c[10] != u' ' && !t19) || !num(11, 2, &h) || c[13] != u':' || !num(14, 2, &mi))
            return std::nullopt;
        if (n >= 19 && (c[16] != u':' || !num(17, 2, &sec)))
            return std::nullopt;
        if (n == 23 && (c[10] != u' ' || c[19] != u'.' || !num(20, 3, &ms)))
            return std::nullopt;
    }
    const QDate date(y, mo, d);
    const QTime time(h, mi, sec, ms);
    // Impossible values such as "2023-02-30" fail here and are passed on to the general parser.
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return QDateTime(date, time, Qt::UTC);
}

} // namespace

std::optional<QDateTime> TryStrToDateTime(const QString &s)
{
    const QString t = Trim(s);
    if (auto canonical = tryCanonicalDateTime(t))
        return canonical;
    for (const char *fmt : {"yyyy-MM-dd hh:mm:ss", "yyyy-MM-ddThh:mm:ss", "yyyy-MM-dd hh:mm:ss.zzz",
                            "yyyy-MM-dd hh:mm"}) {
        QDateTime dt = QDateTime::fromString(t, QLatin1String(fmt));
        if (dt.isValid()) {
            // setTimeSpec keeps the parsed clock reading and only marks it as UTC, which matches
            // the canonical path.
            dt.setTimeSpec(Qt::UTC);
            return dt;
        }
    }
    QDate d = QDate::fromString(t, QStringLiteral("yyyy-MM-dd"));
    if (d.isValid())
        return QDateTime(d, QTime(0, 0), Qt::UTC);
    return std::nullopt;
}

namespace {
// Day 0 of the day-count scale used by DateTimeToDouble and DoubleToDateTime.
const QDate kEpoch(1899, 12, 30);
}

double DateTimeToDouble(const QDateTime &dt)
{
    // The date and time are used exactly as the QDateTime holds them, without converting time
    // zones. Example: 2000-01-01 12:00 is 36526 days after the epoch plus 0.5, giving 36526.5.
    const qint64 days = kEpoch.daysTo(dt.date());
    const double frac = dt.time().msecsSinceStartOfDay() / 86400000.0;
    // Before the epoch the whole part counts back while the time of day still counts
    // forward, so -1.25 is 29 December 1899, 06:00.
    return days >= 0 ? double(days) + frac : double(days) - frac;
}

QDateTime DoubleToDateTime(double v)
{
    // Non-finite values and those beyond three million days give an invalid QDateTime.
    if (!std::isfinite(v) || std::fabs(v) > 3.0e6)
        return {};
    const double whole = std::trunc(v);
    double frac = std::fabs(v - whole);
    // The fraction is rounded to the millisecond. When it rounds to a full day, as for
    // 1.9999999999, the day moves one further from the epoch and the time becomes 00:00. Negative
    // values mirror DateTimeToDouble: -1.25 gives 29 December 1899 at 06:00.
    qint64 ms = qint64(std::llround(frac * 86400000.0));
    qint64 days = qint64(whole);
    if (ms >= 86400000) {
        ms -= 86400000;
        days += v < 0 ? -1 : 1;
    }
    return QDateTime(kEpoch.addDays(days), QTime::fromMSecsSinceStartOfDay(int(ms)), Qt::UTC);
}

QString VariantToText(const QVariant &v)
{
    // An invalid or null value gives empty text, never "0" or "False".
    if (!v.isValid() || v.isNull())
        return QString();
    switch (v.typeId()) {
    case QMetaType::Bool:
        return BoolToStr(v.toBool());
    case QMetaType::Double:
    case QMetaType::Float:
        return FloatToStr(v.toDouble());
    case QMetaType::QDateTime:
        return DateTimeToStr(v.toDateTime());
    case QMetaType::QDate:
        return DateToStr(v.toDate());
    default:
        if (IsIntegerVariant(v))
            return QString::number(v.toLongLong());
        return v.toString();
    }
}

QStringList SplitLines(const QString &text)
{
    // Questionnaires split thousands of texts on loading: one pass notes where each line
    // ends, so that the list is allocated once, and a text without a break is shared, not
    // copied. Most characters lie above CR: one comparison passes them.
    const QChar *const begin = text.constData();
    const qsizetype n = text.size();
    QStringList out;
    if (n == 0)
        return out;
    QVarLengthArray<qsizetype, 16> ends; // index of each break; CR LF counts as its CR
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = begin[i].unicode();
        // Breaks are CR, LF and CR LF. A lone CR counts as a break, and the LF of a CR LF pair is
        // skipped so that the pair makes only one break.
        if (c > u'\r' || (c != u'\r' && c != u'\n'))
            continue;
        ends.append(i);
        if (c == u'\r' && i + 1 < n && begin[i + 1] == u'\n')
            ++i;
    }
    if (ends.isEmpty()) {
        out.append(text);
        return out;
    }
    // A break at the end adds no empty line: "a\n" gives ["a"], while "a\n\nb" gives ["a", "",
    // "b"].
    out.reserve(ends.size() + 1);
    qsizetype start = 0;
    for (const qsizetype end : ends) {
        out.append(QString(begin + start, end - start));
        // The CR LF test is repeated here because ends holds only the CR's index.
        start = end + (begin[end] == u'\r' && end + 1 < n && begin[end + 1] == u'\n' ? 2 : 1);
    }
    if (start < n)
        out.append(QString(begin + start, n - start));
    return out;
}

QString JoinLinesCRLF(const QStringList &lines)
{
    // Every line, the last included, is followed by CR LF. SplitLines reads this back to the same
    // list, since a final break adds no empty line.
    QString out;
    for (const QString &l : lines) {
        out += l;
        out += QStringLiteral("\r\n");
    }
    return out;
}

// ---------------------------------------------------------------- TStringList

QString TStringList::name(int i) const
{
    const QString &l = mLines.at(i);
    qsizetype p = l.indexOf(u'=');
    // The name is the text before the first '='. A line without '=' has an empty name and an empty
    // value.
    return p < 0 ? QString() : l.left(p);
}

QString TStringList::valueFromIndex(int i) const
{
    const QString &l = mLines.at(i);
    qsizetype p = l.indexOf(u'=');
    return p < 0 ? QString() : l.mid(p + 1);
}

void TStringList::setValueFromIndex(int i, const QString &value)
{
    QString &l = mLines[i];
    qsizetype p = l.indexOf(u'=');
    // A line without '=' loses its text and becomes "=value".
    l = (p < 0 ? QString() : l.left(p)) + QLatin1Char('=') + value;
}

int TStringList::indexOfName(const QString &name) const
{
    for (int i = 0; i < mLines.size(); ++i) {
        const QString &l = mLines.at(i);
        qsizetype p = l.indexOf(u'=');
        // Only lines with an '=' can match, and the size test skips most of them before the ASCII
        // case-insensitive comparison. An empty name matches the first line that starts with '='.
        if (p >= 0 && p == name.size() && CompareText(l.left(p), name) == 0)
            return i;
    }
    return -1;
}

QString TStringList::value(const QString &name) const
{
    int i = indexOfName(name);
    return i < 0 ? QString() : valueFromIndex(i);
}

void TStringList::setValue(const QString &name, const QString &value)
{
    // The line is rewritten whole, so the name takes the spelling passed here even when it matched
    // with different case.
    int i = indexOfName(name);
    if (i < 0)
        mLines.append(name + QLatin1Char('=') + value);
    else
        mLines[i] = name + QLatin1Char('=') + value;
}

QString TStringList::text() const
{
    return JoinLinesCRLF(mLines);
}

void TStringList::setText(const QString &text)
{
    mLines = SplitLines(text);
}

QString TStringList::commaText() const
{
    return delimitedText(u',', u'"');
}

void TStringList::setCommaText(const QString &text)
{
    setDelimitedText(text, u',', u'"', false);
}

QString TStringList::delimitedText(QChar delimiter, QChar quote) const
{
    // A single empty item is written as two quotes, because writing nothing would read back as an
    // empty list.
    if (mLines.size() == 1 && mLines.at(0).isEmpty())
        return QString(quote) + quote;
    QString out;
    for (int i = 0; i < mLines.size(); ++i) {
        if (i > 0)
            out += delimiter;
        const QString &item = mLines.at(i);
        // Items holding a space or control character, the delimiter or the quote are quoted, with
        // inner quotes doubled: say "hi" becomes "say ""hi""".
        bool needsQuote = false;
        for (QChar c : item)
            if (c.unicode() <= 32 || c == delimiter || c == quote) {
                needsQuote = true;
                break;
            }
        if (needsQuote) {
            QString q = item;
            q.replace(quote, QString(quote) + quote);
            out += quote + q + quote;
        } else {
            out += item;
        }
    }
    return out;
}

void TStringList::setDelimitedText(const QString &text, QChar delimiter, QChar quote, bool strict)
{
    mLines.clear();
    const qsizetype n = text.size();
    qsizetype i = 0;
    // Outside strict mode, code points 1 to 32 other than the delimiter are skipped and also end
    // an item, so "a b,c" gives three items. NUL is never a space, and in strict mode only the
    // delimiter separates items.
    auto isSpace = [&](QChar c) {
        return !strict && c.unicode() >= 1 && c.unicode() <= 32 && c != delimiter;
    };
    while (i < n) {
        while (i < n && isSpace(text.at(i)))
            ++i;
        if (i >= n)
            break;
        QString item;
        if (text.at(i) == quote) {
            ++i;
            // A quote that is never closed takes the rest of the text into the item.
            while (i < n) {
                if (text.at(i) == quote) {
                    if (i + 1 < n && text.at(i + 1) == quote) {
                        item += quote;
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                item += text.at(i++);
            }
            // Text after the closing quote up to the next separator belongs to the item.
            while (i < n && text.at(i) != delimiter && !isSpace(text.at(i)))
                item += text.at(i++);
        } else {
            // An unquoted item may be empty, so ",a" gives ["", "a"] and two delimiters in a row
            // give an empty item between them.
            while (i < n && text.at(i) != delimiter && !isSpace(text.at(i)))
                item += text.at(i++);
        }
        mLines.append(item);
        while (i < n && isSpace(text.at(i)))
            ++i;
        if (i < n && text.at(i) == delimiter) {
            ++i;
            if (i >= n)
                mLines.append(QString()); // a trailing delimiter adds an empty item
        }
    }
}

} // namespace mv
