/*
 * Parses variable references into RmvSpec, prints them back, and rewrites position and question
 * placeholders in script text. The parser cuts off the label in parentheses, splits the rest at
 * "$" into the question part and the index parts, then reads each marker of the question part on
 * its own. Printing writes only the question number, the item and the indexes, so the label, tilde
 * number and caret text are lost on a round trip.
 */
#include "sunit_5_varref.h"

#include "mvtext.h"

namespace {

bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// The run of characters right after position from that satisfy pred.
template<typename Pred>
QString runAfter(const QString &s, qsizetype from, Pred pred)
{
    qsizetype end = from;
    // Stops at the string's end, so a start at the end yields an empty run.
    while (end < s.size() && pred(s.at(end)))
        ++end;
    return s.mid(from, end - from);
}

qint32 intOrZero(const QString &s)
{
    // Empty or non-numeric text reads as 0, so "$" and "$x" give the same index.
    return mv::TryStrToInt(s).value_or(0);
}

// The digits after the first occurrence of marker, or empty when the marker is missing or
// stands first (a part in the first position belongs to nothing).
QString digitsAfterMarker(const QString &part, QChar marker)
{
    const qsizetype at = part.indexOf(marker);
    if (at <= 0)
        return {};
    return runAfter(part, at + 1, isDigit);
}

} // namespace

RmvSpec StrToSpec(const QString &s)
{
    RmvSpec spec;
    spec.HasWildcard = false;
    spec.WildcardPos = -1;

    QString head = s;
    const qsizetype open = s.indexOf(QLatin1Char('('));
    if (open >= 0) {
        const qsizetype close = s.indexOf(QLatin1Char(')'));
        // Without a closing parenthesis after the opening one the label stays empty, but
        // everything from "(" on is still dropped.
        if (close > open)
            spec.Label = s.mid(open + 1, close - open - 1);
        head = s.left(open);
    }

    const QStringList pieces = head.split(QLatin1Char('$'));
    for (qsizetype k = 1; k < pieces.size(); ++k) {
        const QString &piece = pieces.at(k);
        // Example: "#5$1$?$" gives Indexes 1, SpecWildcard, 0 with WildcardPos 2.
        if (mv::Trim(piece) == QLatin1String("?")) {
            spec.Indexes.append(SpecWildcard);
            spec.HasWildcard = true;
            spec.WildcardPos = qint32(k);
        } else {
            spec.Indexes.append(intOrZero(piece));
        }
    }

    const QString part = pieces.at(0);
    if (part.isEmpty())
        return spec;

    const qsizetype start = part.startsWith(QLatin1Char('#')) ? 1 : 0;
    // QNo is the digits right after an optional leading "#", so "#12@3" gives 12 and "x12" gives
    // 0.
    spec.QNo = intOrZero(runAfter(part, start, isDigit));

    const qsizetype at = part.indexOf(QLatin1Char('@'));
    // An "@" in the first position is ignored; "@?" sets WildcardPos to 0 after the indexes were
    // read, so it replaces any index wildcard position.
    if (at > 0) {
        const QString run =
            runAfter(part, at + 1, [](QChar c) { return isDigit(c) || c == QLatin1Char('?'); });
        if (run == QLatin1String("?")) {
            spec.Item = SpecWildcard;
            spec.HasWildcard = true;
            spec.WildcardPos = 0;
        } else {
            spec.Item = intOrZero(run);
        }
    }

    spec.TildeNumber = intOrZero(digitsAfterMarker(part, QLatin1Char('~')));
    spec.CaretText = digitsAfterMarker(part, QLatin1Char('^'));
    return spec;
}

int SpecQuestionNo(const QString &s)
{
    return StrToSpec(s).QNo;
}

int SpecIndexCount(const RmvSpec &spec)
{
    return int(spec.Indexes.size());
}

int SpecIndex(const RmvSpec &spec, int pos)
{
    if (pos < 0 || pos >= spec.Indexes.size())
        return 0;
    return spec.Indexes.at(pos);
}

QString SpecQuestionText(const RmvSpec &spec)
{
    // An Item of 0 or below prints nothing after the number.
    QString out = QLatin1Char('#') + QString::number(spec.QNo);
    if (spec.Item == SpecWildcard)
        out += QStringLiteral("@?");
    else if (spec.Item >= 1)
        out += QLatin1Char('@') + QString::number(spec.Item);
    return out;
}

QString SpecToStr(const RmvSpec &spec)
{
    QString out = SpecQuestionText(spec);
    for (qint32 index : spec.Indexes) {
        out += QLatin1Char('$');
        if (index == SpecWildcard)
            out += QLatin1Char('?');
        else if (index != 0)
            out += QString::number(index);
    }
    return out;
}

QString ExpandPosTokens(const QString &s)
{
    QString out = s;
    // "$$#" is replaced first so that its "$#" tail is not taken as a question position.
    out.replace(QStringLiteral("$$#"), QStringLiteral("posr"));
    out.replace(QStringLiteral("$#"), QStringLiteral("posq"));
    out.replace(QStringLiteral("$@"), QStringLiteral("pose"));
    return out;
}

QString ExpandQuestionTokens(const QString &s, int qno)
{
    const QString self = QLatin1Char('$') + QString::number(qno);
    QString out = s;
    out.replace(QStringLiteral("#_"), self + QLatin1Char('_'));
    // "#@" expands like "#_": item references in page texts name the question's fields.
    out.replace(QStringLiteral("#@"), self + QLatin1Char('_'));
    // "##" goes last: in "##_" the "#_" rule fires first, giving "#$t_".
    out.replace(QStringLiteral("##"), self);
    return out;
}
