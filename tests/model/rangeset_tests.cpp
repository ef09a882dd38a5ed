// Range sets: normal form after adding and removing, 32-bit bounds, inverted ranges, the
// text forms and the reading of code lists.
#include "mverrors.h"
#include "testsupport.h"
#include "umvexpression_5_ranges.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

// Tests for the range-set helpers. Each table row starts from a set built by raw, applies one
// operation and compares the RangesToStr text with the expected string. The expected strings fix
// the normal form: ranges sorted, disjoint, merged when they touch, and a single value written
// without "..". An inverted range such as 3..1 is kept as written but holds no value. kMin and
// kMax probe the 32-bit ends, where stepping to a neighbouring value could overflow. The reading
// tests feed text to StrToRanges and expect EConvertError for anything that is not an integer.
constexpr qint32 kMin = std::numeric_limits<qint32>::min();
constexpr qint32 kMax = std::numeric_limits<qint32>::max();

// A set exactly as listed, without normalising.
TRangeArray raw(std::initializer_list<TIntRange> ranges)
{
    // The list goes to the constructor as given, so a row can start from an unsorted set or one
    // that holds an inverted range, and only the helper under test normalises it.
    return TRangeArray(ranges);
}

TEST(RangeSets, AddingKeepsSortedDisjointNonAdjacentRanges)
{
    struct Row
    {
        const char *name;
        TRangeArray set;
        TIntRange added;
        QString expected;
    };
    // Each row adds one range and expects the normal form. For example, adding 4 to 1..3,5 fills
    // the one-value gap, so 1..3, 4 and 5 merge into 1..5. Adding 0 to kMin..-1,1..kMax gives the
    // whole 32-bit range, and kMin and kMax alone never count as adjacent.
    const std::vector<Row> rows = {
        {"fills the gap and merges both sides", raw({{1, 3}, {5, 5}}), {4, 4}, "1..5"},
        {"appended after a gap", raw({{1, 3}, {5, 5}}), {7, 7}, "1..3,5,7"},
        {"swallows a range inside",
         raw({{1, 2}, {12, 13}, {25, 30}}),
         {10, 20},
         "1..2,10..20,25..30"},
        {"inserted before a gap", raw({{5, 6}}), {1, 2}, "1..2,5..6"},
        {"adjacent before", raw({{5, 6}}), {3, 4}, "3..6"},
        {"adjacent after", raw({{5, 6}}), {7, 9}, "5..9"},
        {"bridges several", raw({{1, 1}, {3, 3}, {5, 5}, {9, 9}}), {2, 6}, "1..6,9"},
        {"into the empty set", raw({}), {8, 8}, "8"},
        {"already contained", raw({{1, 10}}), {3, 4}, "1..10"},
        {"top of the 32-bit range",
         raw({{kMax - 1, kMax - 1}}),
         {kMax, kMax},
         "2147483646..2147483647"},
        {"bottom of the 32-bit range",
         raw({{kMin + 1, kMin + 1}}),
         {kMin, kMin},
         "-2147483648..-2147483647"},
        {"both extremes stay apart", raw({{kMin, kMin}}), {kMax, kMax}, "-2147483648,2147483647"},
        {"whole range", raw({{kMin, -1}, {1, kMax}}), {0, 0}, "-2147483648..2147483647"},
        {"inverted range is stored as given", raw({{5, 6}}), {3, 1}, "3..1,5..6"},
        {"inverted range adds nothing to a range it meets", raw({{1, 10}}), {5, 3}, "1..10"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // This copy lets the check below confirm that the value-returning overload leaves its
        // argument unchanged.
        const TRangeArray before = row.set;
        EXPECT_EQ(RangesToStr(RangesIncludeRange(row.set, row.added)), row.expected);
        EXPECT_EQ(row.set, before); // the argument is left alone

        // The pointer overload edits the set in place and must reach the same text as the
        // returning overload.
        TRangeArray inPlace = row.set;
        RangesIncludeRange(&inPlace, row.added);
        EXPECT_EQ(RangesToStr(inPlace), row.expected);
    }
}

TEST(RangeSets, SingleValuesAndUnions)
{
    TRangeArray s;
    // Adding 5, 1, 3, 2, 9, 4 one value at a time: 1..5 forms only when 4 closes the last gap
    // between 3 and 5, while 9 stays apart.
    for (qint32 v : {5, 1, 3, 2, 9, 4})
        RangesInclude(&s, v);
    EXPECT_EQ(RangesToStr(s), "1..5,9");
    EXPECT_EQ(RangesToStr(RangesInclude(s, 7)), "1..5,7,9");
    // 6..8 touches 5 on one side and 9 on the other, so 1..5 and 9 bridge into 1..9, and 20 stays
    // separate.
    EXPECT_EQ(RangesToStr(RangesIncludeRanges(s, StrToRanges("6..8,20"))), "1..9,20");

    TRangeArray self = s;
    // The source and the target are the same object here, and the union must still equal the
    // original set.
    RangesIncludeRanges(&self, self);
    EXPECT_EQ(self, s);
}

TEST(RangeSets, RemovingRanges)
{
    struct Row
    {
        const char *name;
        TRangeArray set;
        TIntRange removed;
        QString expected;
    };
    // For example, removing 2..10 from 1..3,5..7,9..11 cuts 1..3 down to 1, drops 5..7 and cuts
    // 9..11 down to 11. At the ends, removing kMin from the whole range leaves kMin+1..kMax with
    // no wrap-around.
    const std::vector<Row> rows = {
        {"splits", raw({{1, 10}}), {3, 4}, "1..2,5..10"},
        {"covers all", raw({{3, 5}}), {1, 10}, ""},
        {"removes a single value", raw({{5, 5}, {7, 9}}), {5, 5}, "7..9"},
        {"cuts the end and the start", raw({{1, 3}, {5, 7}, {9, 11}}), {2, 10}, "1,11"},
        {"cuts the start only", raw({{5, 9}}), {1, 6}, "7..9"},
        {"no overlap", raw({{5, 9}}), {20, 30}, "5..9"},
        {"top value from itself", raw({{kMax, kMax}}), {kMax, kMax}, ""},
        {"bottom value from itself", raw({{kMin, kMin}}), {kMin, kMin}, ""},
        {"zero from the whole range", raw({{kMin, kMax}}), {0, 0}, "-2147483648..-1,1..2147483647"},
        {"bottom from the whole range",
         raw({{kMin, kMax}}),
         {kMin, kMin},
         "-2147483647..2147483647"},
        {"top from the whole range", raw({{kMin, kMax}}), {kMax, kMax}, "-2147483648..2147483646"},
        {"inverted range removes nothing", raw({{1, 10}}), {5, 3}, "1..10"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(RangesToStr(RangesExclude(row.set, row.removed)), row.expected);
    }
    // Only the 18..20 part of 18..25 lies inside 1..20, so the part past 20 removes nothing.
    EXPECT_EQ(RangesToStr(RangesDifference(StrToRanges("1..20"), StrToRanges("3,5..6,18..25"))),
              "1..2,4,7..17");
}

TEST(RangeSets, IntersectionEqualityAndInclusion)
{
    struct Row
    {
        const char *a;
        const char *b;
        const char *intersection;
        bool equal;
        bool aContainsAllOfB;
        bool aWithinB;
    };
    // Each row also shows that equality compares content: 1..2,3 equals 1..3. The inverted 3..1
    // holds no value, so it lies within the empty set both ways, yet RangesEqual still reports
    // false and the intersection text keeps 3..1.
    const std::vector<Row> rows = {
        {"1..10", "5..15", "5..10", false, false, false},
        {"1..2", "3..4", "", false, false, false},
        {"1..10", "3..4", "3..4", false, true, false},
        {"3..4", "1..10", "3..4", false, false, true},
        {"", "", "", true, true, true},
        {"1..2,3", "1..3", "1..3", true, true, true},
        {"3,1..2", "2,1,3", "1..3", true, true, true},
        {"1..5", "2,9", "2", false, false, false},
        {"3..1", "", "3..1", false, true, true}, // holds no value: a subset of anything
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(std::string(row.a) + " / " + row.b);
        // Both sides are read from text, so rows such as "3,1..2" test the helpers on whatever
        // StrToRanges produces from that order.
        const TRangeArray a = StrToRanges(QString::fromLatin1(row.a));
        const TRangeArray b = StrToRanges(QString::fromLatin1(row.b));
        EXPECT_EQ(RangesToStr(RangesIntersection(a, b)), row.intersection);
        EXPECT_EQ(RangesEqual(a, b), row.equal);
        EXPECT_EQ(RangesContainAll(a, b), row.aContainsAllOfB);
        EXPECT_EQ(RangesWithin(a, b), row.aWithinB);
    }
}

TEST(RangeSets, Membership)
{
    // The inverted 3..1 adds no value: 2 is found only through 1..3. kMax is found at the very
    // top, while kMax - 1 and kMin are not.
    const TRangeArray s = StrToRanges("1..3,5,2147483647,3..1");
    for (qint32 v : {1, 2, 3, 5, kMax})
        EXPECT_TRUE(RangesContain(s, v)) << v;
    for (qint32 v : {0, 4, 6, kMin, kMax - 1})
        EXPECT_FALSE(RangesContain(s, v)) << v;
}

TEST(RangeSets, TextForms)
{
    // A single value prints without "..", an inverted range prints as stored, and an empty set
    // prints as the empty string.
    EXPECT_EQ(RangeToStr({5, 5}), "5");
    EXPECT_EQ(RangeToStr({-3, 7}), "-3..7");
    EXPECT_EQ(RangeToStr({3, 1}), "3..1");
    EXPECT_EQ(RangesToStr(raw({{1, 3}, {5, 5}})), "1..3,5");
    EXPECT_EQ(RangesToStr(raw({})), "");
}

TEST(RangeSets, ReadingCodeLists)
{
    struct Row
    {
        const char *text;
        QString expected;
    };
    // Commas, spaces, tabs and CR/LF all separate items, and empty items are skipped. Double
    // quotes around an item are dropped, even with spaces around "..". "007" reads as decimal 7.
    // "1 2" merges to 1..2 because the two values are adjacent.
    const std::vector<Row> rows = {
        {"1..3, 5", "1..3,5"},
        {"5,1..3", "1..3,5"},
        {"3..1", "3..1"},
        {"1 2", "1..2"},
        {"1\t2\r\n4", "1..2,4"},
        {"  \t ", ""},
        {"", ""},
        {",,1,,", "1"},
        {"\"1..3\",\"7\"", "1..3,7"},
        {"\"1 .. 3\"", "1..3"},
        {"-5..-1", "-5..-1"},
        {"2147483647,-2147483648", "-2147483648,2147483647"},
        {"-2147483648..2147483647", "-2147483648..2147483647"},
        {"007", "7"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(RangesToStr(StrToRanges(QString::fromLatin1(row.text))), row.expected);
    }
}

TEST(RangeSets, ReadingRejectsWhatIsNotAnInteger)
{
    // Rejected inputs include half-open and three-part ranges, a decimal, and 2147483648, which is
    // one past kMax.
    for (const char *text : {"a", "1..", "..3", "1..x", "1..2..3", "2147483648", "1.5", "\"\"x"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(StrToRanges(QString::fromLatin1(text)), EConvertError);
    }
    try {
        // The valid item before the comma does not stop the error, and the message quotes only the
        // bad item, not the whole text.
        StrToRanges(QStringLiteral("1,x"));
        FAIL() << "no error";
    } catch (const EConvertError &e) {
        EXPECT_EQ(e.message(), "'x' is not a valid integer value");
    }
}

} // namespace
