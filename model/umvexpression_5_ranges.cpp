/*
 * Implements the range-set operations. Each set is a list of ranges kept sorted, disjoint and
 * non-adjacent by includeRange, and every union and StrToRanges go through it. excludeRange trims,
 * splits or drops ranges to form a difference. The functions that return a set copy their argument
 * and change the copy. Intersection and the subset tests are built from difference. StrToRanges
 * breaks text into items with splitItems, converts each with mv::StrToInt and merges the result
 * in.
 */
#include "umvexpression_5_ranges.h"

#include "mvtext.h"

#include <QStringList>

#include <algorithm>
#include <limits>

namespace {

// Bounds are compared in 64 bits so that lo - 1 and hi + 1 of the extreme 32-bit codes do
// not overflow; only values already known to lie within 32 bits are stored.
void includeRange(TRangeArray &set, TIntRange r)
{
    const qint64 rlo = r.lo;
    const qint64 rhi = r.hi;
    qsizetype i = 0;
    // Skips ranges that end more than one below r.lo. For {1..3, 8..9} plus 5..6, 1..3 is skipped
    // (3 < 4), and 8..9 starts above 7, so 5..6 is inserted at index 1.
    while (i < set.size() && qint64(set.at(i).hi) < rlo - 1)
        ++i;
    if (i == set.size()) {
        set.append(r);
        return;
    }
    if (qint64(set.at(i).lo) > rhi + 1) {
        set.insert(i, r);
        return;
    }
    // r overlaps or touches set[i], so set[i] widens to cover both rather than a new range being
    // added.
    TIntRange &m = set[i];
    m.lo = std::min(m.lo, r.lo);
    m.hi = std::max(m.hi, r.hi);
    // Absorbs the following ranges that the widened one now reaches. For {1..3, 5..6, 9..9} plus
    // 4..4, the first range becomes 1..4, then takes in 5..6 to become 1..6, and stops at 9
    // because 9 > 7.
    while (i + 1 < set.size() && qint64(set.at(i + 1).lo) <= qint64(m.hi) + 1) {
        m.hi = std::max(m.hi, set.at(i + 1).hi);
        set.removeAt(i + 1);
    }
}

void excludeRange(TRangeArray &set, TIntRange r)
{
    // A range without values removes nothing; walking with it would split ranges into
    // overlapping pieces.
    if (r.lo > r.hi)
        return;
    const qint64 rlo = r.lo;
    const qint64 rhi = r.hi;
    qsizetype i = 0;
    while (i < set.size()) {
        TIntRange &cur = set[i];
        if (cur.hi < rlo) {
            ++i;
            continue;
        }
        if (cur.lo > rhi)
            return;
        // cur starts inside r, so its front is cut off. When r covers all of cur, cur is removed
        // and i stays put. Otherwise no later range can meet r, since the list is sorted and the
        // next range starts above cur.hi.
        if (cur.lo >= rlo) {
            const qint64 newLo = rhi + 1;
            if (newLo > cur.hi) {
                set.removeAt(i);
                continue;
            }
            cur.lo = qint32(newLo);
            return;
        }
        // cur starts before r.
        if (cur.hi > rhi) {
            // cur strictly contains r and is split in two. For cur 1..10 and r 4..6, the result is
            // 1..3 followed by the inserted 7..10.
            const TIntRange tail{qint32(rhi + 1), cur.hi};
            cur.hi = qint32(rlo - 1);
            set.insert(i + 1, tail);
            return;
        }
        // cur starts before r and ends inside it, so its head is kept and later ranges may still
        // overlap r.
        cur.hi = qint32(rlo - 1);
        ++i;
    }
}

bool isSeparator(QChar c)
{
    // Code units 0 to 32 cover the space and every control character below it.
    return c == u',' || c.unicode() <= 32;
}

// Items of a comma list where blanks and control characters also separate items and
// double quotes group one (a doubled quote inside stands for one quote).
QStringList splitItems(const QString &s)
{
    QStringList items;
    qsizetype i = 0;
    const qsizetype n = s.size();
    while (i < n) {
        if (isSeparator(s.at(i))) {
            ++i;
            continue;
        }
        QString item;
        if (s.at(i) == u'"') {
            ++i;
            while (i < n) {
                if (s.at(i) == u'"') {
                    // A doubled quote inside quotes adds one quote, so "a""b" reads as a"b. A
                    // quote that is never closed takes the rest of the text.
                    if (i + 1 < n && s.at(i + 1) == u'"') {
                        item += u'"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                item += s.at(i++);
            }
            // Characters glued to the closing quote belong to the same item.
            while (i < n && !isSeparator(s.at(i)))
                item += s.at(i++);
        } else {
            while (i < n && !isSeparator(s.at(i)))
                item += s.at(i++);
        }
        items.append(item);
    }
    return items;
}

} // namespace

bool RangesContain(const TRangeArray &set, qint32 value)
{
    return std::any_of(set.cbegin(), set.cend(),
                       [value](const TIntRange &r) { return r.lo <= value && value <= r.hi; });
}

TRangeArray RangesInclude(const TRangeArray &set, qint32 value)
{
    return RangesIncludeRange(set, TIntRange{value, value});
}

TRangeArray RangesIncludeRange(const TRangeArray &set, TIntRange range)
{
    TRangeArray result = set;
    includeRange(result, range);
    return result;
}

TRangeArray RangesIncludeRanges(const TRangeArray &a, const TRangeArray &b)
{
    TRangeArray result = a;
    for (const TIntRange &r : b)
        includeRange(result, r);
    return result;
}

void RangesInclude(TRangeArray *set, qint32 value)
{
    includeRange(*set, TIntRange{value, value});
}

void RangesIncludeRange(TRangeArray *set, TIntRange range)
{
    includeRange(*set, range);
}

void RangesIncludeRanges(TRangeArray *set, const TRangeArray &b)
{
    // b may be the same array as *set.
    const TRangeArray added = b;
    for (const TIntRange &r : added)
        includeRange(*set, r);
}

TRangeArray RangesExclude(const TRangeArray &set, TIntRange range)
{
    TRangeArray result = set;
    excludeRange(result, range);
    return result;
}

TRangeArray RangesDifference(const TRangeArray &a, const TRangeArray &b)
{
    TRangeArray result = a;
    for (const TIntRange &r : b)
        excludeRange(result, r);
    return result;
}

TRangeArray RangesIntersection(const TRangeArray &a, const TRangeArray &b)
{
    // For a = {1..5} and b = {4..9}, a minus b is {1..3}, and a minus {1..3} is {4..5}.
    return RangesDifference(a, RangesDifference(a, b));
}

bool RangesEqual(const TRangeArray &a, const TRangeArray &b)
{
    return a == b;
}

bool RangesHoldNoValue(const TRangeArray &set)
{
    // An empty set gives true, because all_of over no elements is true.
    return std::all_of(set.cbegin(), set.cend(), [](const TIntRange &r) { return r.lo > r.hi; });
}

bool RangesContainAll(const TRangeArray &a, const TRangeArray &b)
{
    // For a = {1..9} and b = {3..4}, b minus a is empty, so the result is true.
    return RangesHoldNoValue(RangesDifference(b, a));
}

bool RangesWithin(const TRangeArray &a, const TRangeArray &b)
{
    return RangesHoldNoValue(RangesDifference(a, b));
}

QString RangeToStr(TIntRange range)
{
    if (range.lo == range.hi)
        return QString::number(range.lo);
    return QString::number(range.lo) + QStringLiteral("..") + QString::number(range.hi);
}

QString RangesToStr(const TRangeArray &set)
{
    QString result;
    for (qsizetype i = 0; i < set.size(); ++i) {
        if (i > 0)
            result += u',';
        result += RangeToStr(set.at(i));
    }
    return result;
}

TRangeArray StrToRanges(const QString &text)
{
    TRangeArray result;
    // Text that is blank after trimming gives the empty set without any conversion.
    if (mv::Trim(text).isEmpty())
        return result;
    const QString dots = QStringLiteral("..");
    for (const QString &raw : splitItems(text)) {
        const QString item = mv::Trim(raw);
        if (item.isEmpty())
            continue;
        // Only the first ".." splits an item, so for "1..3..5" the whole text "3..5" goes to
        // StrToInt as the upper bound.
        const qsizetype at = item.indexOf(dots);
        if (at < 0) {
            const qint32 v = mv::StrToInt(item);
            includeRange(result, TIntRange{v, v});
        } else {
            const qint32 lo = mv::StrToInt(item.left(at));
            const qint32 hi = mv::StrToInt(item.mid(at + 2));
            includeRange(result, TIntRange{lo, hi});
        }
    }
    return result;
}
