#pragma once
// Text rules of this system that Qt's own string functions do not follow. Every module
// uses these instead of QString::trimmed, toUpper, arg and friends where the exact text
// matters.
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

namespace mv {

// Format templates: %s %d %x %f %g %%, widths (%5s), precision (%8.8x, %.1f, %.9g),
// index before a colon (%0:d) after which a plain placeholder takes the following value.
// A missing value or a value of the wrong kind raises EConvertError. %.Nf rounds a tie
// half away from zero on the decimal text of the double ("6.25" with %.1f gives "6.3").
QString Format(const QString &templ, const QVariantList &values);

// Removes characters of code 0 to 32 at both ends (or one end).
QString Trim(const QString &s);
QString TrimLeft(const QString &s);
QString TrimRight(const QString &s);
QByteArray Trim(const QByteArray &s);

// ASCII-only case mapping and comparison; other characters stay as they are.
QString UpperCase(const QString &s);
QString LowerCase(const QString &s);
bool SameText(const QString &a, const QString &b);
int CompareText(const QString &a, const QString &b);
// The same on parts of texts, without copying them out.
bool SameText(QStringView a, QStringView b);
int CompareText(QStringView a, QStringView b);

// Integer reading: after trimming, an optional sign and decimal digits within 32 bits.
std::optional<int> TryStrToInt(const QString &s);
std::optional<qint64> TryStrToInt64(const QString &s);
// The same over a part of a text, without copying the part.
std::optional<int> TryStrToInt(QStringView s);
std::optional<qint64> TryStrToInt64(QStringView s);
// Raises EConvertError "'<s>' is not a valid integer value".
int StrToInt(const QString &s);
int StrToIntDef(const QString &s, int def);

// Answers read as Booleans: a number (zero false), or True/False in any letter case.
// Anything else raises EConvertError "\"<s>\" is not a valid boolean.".
bool StrToBool(const QString &s);
std::optional<bool> TryStrToBool(const QString &s);

// The fixed text forms shared by client and server.
QString BoolToStr(bool b);    // "True" / "False"
QString IntToStr(qint64 v);   // decimal
QString FloatToStr(double v); // C locale, shortest round-trip digits
std::optional<double> TryStrToFloat(const QString &s);
QString DateToStr(const QDate &d);         // "yyyy-MM-dd"
QString DateTimeToStr(const QDateTime &d); // "yyyy-MM-dd hh:mm:ss"
std::optional<QDateTime> TryStrToDateTime(const QString &s);

// Days since 30 December 1899 as a double, converted by plain arithmetic (no time zone).
double DateTimeToDouble(const QDateTime &dt);
QDateTime DoubleToDateTime(double days);

// Whether a variant holds an integer type (of any width) or a floating-point type.
bool IsIntegerVariant(const QVariant &v);
bool IsFloatVariant(const QVariant &v);

// Variant to text as the parameter text and field text forms write it: texts unchanged,
// integers in decimal, Booleans "True"/"False", floats by FloatToStr, null empty.
QString VariantToText(const QVariant &v);

// Splits at CR LF, CR or LF; a final line break does not add an empty line.
QStringList SplitLines(const QString &text);
// Joins with CR LF after every line (the string-list Text form).
QString JoinLinesCRLF(const QStringList &lines);

// A list of lines, several of them Name=Value, with comma and delimited text forms.
class TStringList
{
public:
    TStringList() = default;
    TStringList(const QStringList &lines) : mLines(lines) {}

    QStringList &lines() { return mLines; }
    const QStringList &lines() const { return mLines; }
    int count() const { return int(mLines.size()); }
    bool isEmpty() const { return mLines.isEmpty(); }
    void clear() { mLines.clear(); }
    void add(const QString &line) { mLines.append(line); }
    const QString &operator[](int i) const { return mLines.at(i); }
    QString &operator[](int i) { return mLines[i]; }

    // Name=Value access. Names compare without regard to (ASCII) letter case; the first
    // match counts. A line without "=" has no name (it never matches) and no value.
    QString name(int i) const;
    QString valueFromIndex(int i) const;
    void setValueFromIndex(int i, const QString &value);
    int indexOfName(const QString &name) const;
    QString value(const QString &name) const;
    // Setting a value on a missing name appends "Name=Value"; setting an empty value
    // keeps the line as "Name=".
    void setValue(const QString &name, const QString &value);

    // Lines joined by CR LF, each ending in CR LF; reading splits at CR LF, CR or LF.
    QString text() const;
    void setText(const QString &text);

    // Comma text: items joined by ","; an item holding a character of code 0 to 32, a
    // comma or a double quote is enclosed in double quotes with inner quotes doubled; a
    // list of exactly one empty line is written as "\"\"".
    QString commaText() const;
    void setCommaText(const QString &text);

    // Delimited text with a quote character. Strict: only the delimiter separates items.
    // Non-strict: blanks (characters of code 1 to 32) separate items too.
    QString delimitedText(QChar delimiter, QChar quote = u'"') const;
    void setDelimitedText(const QString &text, QChar delimiter, QChar quote = u'"',
                          bool strict = true);

private:
    QStringList mLines;
};

} // namespace mv
