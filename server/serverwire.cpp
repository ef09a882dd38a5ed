/*
 * Reads the designer's raw request text into name/value pairs, parameter lists, integers and a
 * compare form of SQL. ParseFormBody takes the lead item's value as the code, then either keeps
 * the text after "Params=" verbatim or hands the rest to ParseAmpersandList. Both list parsers and
 * ParseQueryString cut each item with splitItem, and FindValue then looks a name up in their
 * results.
 */
#include "serverwire.h"

#include "mvtext.h"

#include <climits>

namespace survey {

std::optional<TFormBody> ParseFormBody(const QByteArray &body, const QString &leadName)
{
    const QString text = QString::fromUtf8(body);
    const QString lead = leadName + QLatin1Char('=');
    if (!text.startsWith(lead))
        return std::nullopt;
    TFormBody out;
    const QString rest = text.mid(lead.size());
    const qsizetype amp = rest.indexOf(QLatin1Char('&'));
    // The code runs to the first "&"; with no "&" the whole rest is the code, hasParams stays
    // false and items stays empty.
    out.code = amp < 0 ? rest : rest.left(amp);
    if (amp < 0)
        return out;
    const QString tail = rest.mid(amp + 1);
    static const QString paramsLead = QStringLiteral("Params=");
    // "Params=" counts only directly after the code: "Name=X&Params=a;b" gives params "a;b", while
    // "Name=X&B=1&Params=a" is read as an ampersand list.
    if (tail.startsWith(paramsLead)) {
        out.hasParams = true;
        out.params = tail.mid(paramsLead.size());
    } else {
        out.items = ParseAmpersandList(tail);
    }
    return out;
}

QStringList SplitParams(const QString &params, int maxParts)
{
    QStringList parts = params.split(QLatin1Char(';'));
    // Example: "a;b;c;d" with maxParts 3 gives "a", "b" and "c;d".
    if (maxParts > 0 && parts.size() > maxParts) {
        const QStringList tail = parts.mid(maxParts - 1);
        parts = parts.mid(0, maxParts - 1);
        parts.append(tail.join(QLatin1Char(';')));
    }
    return parts;
}

// Cuts at the first "=", so a value may itself hold "="; an item without "=" becomes a name with
// an empty value.
static QPair<QString, QString> splitItem(const QString &item)
{
    const qsizetype eq = item.indexOf(QLatin1Char('='));
    if (eq < 0)
        return {item, QString()};
    return {item.left(eq), item.mid(eq + 1)};
}

TNameValues ParseAmpersandList(const QString &text)
{
    TNameValues out;
    qsizetype i = 0;
    const qsizetype n = text.size();
    if (n == 0)
        return out;
    // The loop runs to i == n so that a trailing "&" still yields one last empty item: "a&" gives
    // ("a","") and ("",""), while "a" gives only one item.
    while (i <= n) {
        QString item;
        if (i < n && text.at(i) == QLatin1Char('"')) {
            ++i;
            while (i < n) {
                if (text.at(i) == QLatin1Char('"')) {
                    if (i + 1 < n && text.at(i + 1) == QLatin1Char('"')) {
                        item += QLatin1Char('"');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                item += text.at(i++);
            }
            // Anything between the closing quote and the next "&" belongs to the item.
            const qsizetype amp = text.indexOf(QLatin1Char('&'), i);
            const qsizetype end = amp < 0 ? n : amp;
            item += text.mid(i, end - i);
            // Steps past the "&"; with no "&" left, i becomes n + 1 and the loop ends.
            i = end + 1;
        } else {
            const qsizetype amp = text.indexOf(QLatin1Char('&'), i);
            const qsizetype end = amp < 0 ? n : amp;
            item = text.mid(i, end - i);
            i = end + 1;
        }
        out.append(splitItem(item));
    }
    return out;
}

TNameValues ParseQueryString(const QString &target)
{
    TNameValues out;
    const qsizetype q = target.indexOf(QLatin1Char('?'));
    if (q < 0)
        return out;
    const QString query = target.mid(q + 1);
    if (query.isEmpty())
        return out;
    for (QString item : query.split(QLatin1Char('&'))) {
        // No other escape is decoded: "%2B" stays as written.
        item.replace(QStringLiteral("%20"), QStringLiteral(" "));
        out.append(splitItem(item));
    }
    return out;
}

std::optional<QString> FindValue(const TNameValues &items, const QString &name)
{
    for (const auto &it : items) {
        // With a name given twice, the first pair wins.
        if (mv::SameText(it.first, name))
            return it.second;
    }
    return std::nullopt;
}

TNameValues ParseCommaRecord(const QString &text)
{
    TNameValues out;
    if (text.isEmpty())
        return out;
    mv::TStringList list;
    list.setCommaText(text);
    for (const QString &line : list.lines()) {
        // Empty lines of the comma text are skipped, not kept as empty pairs.
        if (line.isEmpty())
            continue;
        out.append(splitItem(line));
    }
    return out;
}

std::optional<int> ParseInt(const QString &text)
{
    const QString t = mv::Trim(text);
    if (t.isEmpty())
        return std::nullopt;
    for (qsizetype i = 0; i < t.size(); ++i) {
        const QChar c = t.at(i);
        // Only ASCII digits pass, since QChar::isDigit also accepts digits of other scripts.
        if (c.isDigit() && c.unicode() < 128)
            continue;
        // A sign is allowed only first and only with digits after it: "+5" passes, "-" alone does
        // not.
        if (i == 0 && (c == QLatin1Char('-') || c == QLatin1Char('+')) && t.size() > 1)
            continue;
        return std::nullopt;
    }
    bool ok = false;
    const qlonglong v = t.toLongLong(&ok);
    // Parsed as 64-bit and then range-checked, so "2147483648" gives nothing instead of wrapping.
    if (!ok || v < INT_MIN || v > INT_MAX)
        return std::nullopt;
    return int(v);
}

std::optional<QList<int>> ParseIntList(const QString &text)
{
    QList<int> out;
    if (mv::Trim(text).isEmpty())
        return out;
    // One empty or bad item fails the whole list: "3,,7" gives nothing.
    for (const QString &item : text.split(QLatin1Char(','))) {
        const auto v = ParseInt(item);
        if (!v)
            return std::nullopt;
        out.append(*v);
    }
    return out;
}

QString NormalizeSql(const QString &sql)
{
    QString out;
    out.reserve(sql.size());
    bool blank = false;
    for (const QChar c : sql) {
        // Every code point up to 32 counts as white space. Leading and trailing runs add no blank,
        // since a blank is written only before a following character: "  SELECT\n\t*  " gives
        // "select *".
        if (c.unicode() <= 32) {
            blank = true;
            continue;
        }
        if (blank && !out.isEmpty())
            out += QLatin1Char(' ');
        blank = false;
        out += c;
    }
    return mv::LowerCase(out);
}

} // namespace survey
