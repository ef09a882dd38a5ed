#pragma once
// Sets of integer codes kept as sorted, disjoint, non-adjacent closed ranges: the value of
// a bracketed code list such as "[1..3,5]" and the structure in which the question run-time
// collects valid and extra codes.
//
// Every operation that returns a set returns a new array and leaves its arguments alone;
// the forms taking a pointer replace the pointed-to set in place. A range whose lo is above
// its hi holds no value; it is stored as given (never swapped) and prints as written.
#include <QList>
#include <QString>

struct TIntRange
{
    qint32 lo = 0;
    qint32 hi = 0;

    friend bool operator==(const TIntRange &a, const TIntRange &b)
    {
        return a.lo == b.lo && a.hi == b.hi;
    }
};

using TRangeArray = QList<TIntRange>;

// Some range has lo <= value <= hi.
bool RangesContain(const TRangeArray &set, qint32 value);

TRangeArray RangesInclude(const TRangeArray &set, qint32 value);
TRangeArray RangesIncludeRange(const TRangeArray &set, TIntRange range);
// Union: A with every range of B added, in B's order.
TRangeArray RangesIncludeRanges(const TRangeArray &a, const TRangeArray &b);

void RangesInclude(TRangeArray *set, qint32 value);
void RangesIncludeRange(TRangeArray *set, TIntRange range);
void RangesIncludeRanges(TRangeArray *set, const TRangeArray &b);

// The set with every value of the range removed. Removing a range that holds no value
// (lo above hi) leaves the set as it is.
TRangeArray RangesExclude(const TRangeArray &set, TIntRange range);
// A with every range of B removed, in B's order.
TRangeArray RangesDifference(const TRangeArray &a, const TRangeArray &b);
// The values in both: A minus (A minus B).
TRangeArray RangesIntersection(const TRangeArray &a, const TRangeArray &b);

// Same number of ranges and each range equal, position by position.
bool RangesEqual(const TRangeArray &a, const TRangeArray &b);
// B minus A holds no value (A is a superset of B).
bool RangesContainAll(const TRangeArray &a, const TRangeArray &b);
// A minus B holds no value (A is a subset of B).
bool RangesWithin(const TRangeArray &a, const TRangeArray &b);
// True when no range of the set holds a value (the empty set, or only inverted ranges).
bool RangesHoldNoValue(const TRangeArray &set);

// "5" for 5..5, otherwise "lo..hi".
QString RangeToStr(TIntRange range);
// The ranges' texts joined by ","; the empty set gives the empty text.
QString RangesToStr(const TRangeArray &set);
// Reads "1..3, 5": items separated by ",", blanks and control characters, double quotes
// grouping an item; an item is a decimal integer or two integers joined by "..". Raises
// EConvertError for an item or bound that is not an integer.
TRangeArray StrToRanges(const QString &text);
