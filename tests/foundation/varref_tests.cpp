// Parsing and printing variable references and the placeholder expansions.
#include "sunit_5_varref.h"

#include <gtest/gtest.h>

namespace {

// W stands for the SpecWildcard value so the rows stay short. A "?" in the item place or in an
// index place parses to it.
constexpr qint32 W = SpecWildcard;

// One parse case: the input text, each RmvSpec field it should yield, and the text SpecToStr
// should print back from the parsed spec.
struct SpecRow
{
    const char *text;
    qint32 qno;
    qint32 item;
    QList<qint32> indexes;
    bool hasWildcard = false;
    // The rows expect -1 without a wildcard and 0 when the item is "?". Otherwise it is the
    // 1-based place of the last "?" index: "#5$3$?$7" gives 2, and "#5$?$?" also gives 2.
    qint32 wildcardPos = -1;
    qint32 tilde = 0;
    QString caret;
    QString label;
    const char *printed = nullptr; // SpecToStr; nullptr: not checked
};

TEST(StrToSpecTest, ParsesEveryPart)
{
    // Among the rows: a missing "#" still gives the number, and an empty or non-numeric index
    // becomes 0 ("#1$x$-3" gives {0, -3} and prints "#1$$-3"). Tilde and caret parts are kept but
    // never printed. An unclosed label is dropped. Junk after the item ("#12@1?2") leaves the item
    // 0. A number too large for qint32 leaves every field at its default.
    const std::vector<SpecRow> rows = {
        {"#12@3$2$5", 12, 3, {2, 5}, false, -1, 0, "", "", "#12@3$2$5"},
        {"12@3", 12, 3, {}, false, -1, 0, "", "", "#12@3"},
        {"#12", 12, 0, {}, false, -1, 0, "", "", "#12"},
        {"#12@?$?", 12, W, {W}, true, 0, 0, "", "", "#12@?$?"},
        {"#12@?$1", 12, W, {1}, true, 0, 0, "", "", "#12@?$1"},
        {"#5$3$?$7", 5, 0, {3, W, 7}, true, 2, 0, "", "", "#5$3$?$7"},
        {"#5$?$?", 5, 0, {W, W}, true, 2, 0, "", "", "#5$?$?"},
        {"#5$ ? ", 5, 0, {W}, true, 1, 0, "", "", "#5$?"},
        {"#12$", 12, 0, {0}, false, -1, 0, "", "", "#12$"},
        {"#12$$4", 12, 0, {0, 4}, false, -1, 0, "", "", "#12$$4"},
        {"#1$x$-3", 1, 0, {0, -3}, false, -1, 0, "", "", "#1$$-3"},
        {"#5~2@3", 5, 3, {}, false, -1, 2, "", "", "#5@3"},
        {"#5^17~2", 5, 0, {}, false, -1, 2, "17", "", "#5"},
        {"#8$1(Total)", 8, 0, {1}, false, -1, 0, "", "Total", "#8$1"},
        {"#8(Total", 8, 0, {}, false, -1, 0, "", "", "#8"},
        {"#7$?(Brand)", 7, 0, {W}, true, 1, 0, "", "Brand", "#7$?"},
        {"#8)x(Total)", 8, 0, {}, false, -1, 0, "", "", nullptr},
        {"#8(a$1)", 8, 0, {}, false, -1, 0, "", "a$1", "#8"},
        {"", 0, 0, {}, false, -1, 0, "", "", "#0"},
        {"$3", 0, 0, {3}, false, -1, 0, "", "", "#0$3"},
        {"(Label)", 0, 0, {}, false, -1, 0, "", "Label", "#0"},
        {"@3", 0, 0, {}, false, -1, 0, "", "", "#0"},
        {"#@3", 0, 3, {}, false, -1, 0, "", "", "#0@3"},
        {"#12@1?2", 12, 0, {}, false, -1, 0, "", "", "#12"},
        {"#12@", 12, 0, {}, false, -1, 0, "", "", "#12"},
        {"##12", 0, 0, {}, false, -1, 0, "", "", "#0"},
        {"#12x@4", 12, 4, {}, false, -1, 0, "", "", "#12@4"},
        {"~2", 0, 0, {}, false, -1, 0, "", "", nullptr},
        {"#3~", 3, 0, {}, false, -1, 0, "", "", nullptr},
        {"#99999999999", 0, 0, {}, false, -1, 0, "", "", "#0"},
    };
    // Each row checks all fields and also SpecIndexCount and SpecQuestionNo on the same text, so
    // the three entry points must agree on every input.
    for (const SpecRow &row : rows) {
        SCOPED_TRACE(row.text);
        const RmvSpec spec = StrToSpec(row.text);
        EXPECT_EQ(spec.QNo, row.qno);
        EXPECT_EQ(spec.Item, row.item);
        EXPECT_EQ(spec.Indexes, row.indexes);
        EXPECT_EQ(spec.HasWildcard, row.hasWildcard);
        EXPECT_EQ(spec.WildcardPos, row.wildcardPos);
        EXPECT_EQ(spec.TildeNumber, row.tilde);
        EXPECT_EQ(spec.CaretText, row.caret);
        EXPECT_EQ(spec.Label, row.label);
        EXPECT_EQ(SpecIndexCount(spec), row.indexes.size());
        EXPECT_EQ(SpecQuestionNo(row.text), row.qno);
        // Rows whose printed text is nullptr are parsed and checked field by field, but their
        // printed form is not compared.
        if (row.printed) {
            EXPECT_EQ(SpecToStr(spec), row.printed);
        }
    }
}

TEST(SpecPrintTest, ItemAndIndexForms)
{
    // SpecQuestionText prints only the question number and the item. An item of 0 or below is left
    // out, and the wildcard item prints as "@?".
    RmvSpec spec;
    spec.QNo = 4;
    spec.Item = -4;
    EXPECT_EQ(SpecQuestionText(spec), "#4");
    spec.Item = 0;
    EXPECT_EQ(SpecQuestionText(spec), "#4");
    spec.Item = W;
    EXPECT_EQ(SpecQuestionText(spec), "#4@?");
    spec.Item = 1;
    spec.Indexes = {0, W, -2, 9};
    spec.Label = "ignored";
    spec.TildeNumber = 3;
    spec.CaretText = "7";
    // Label, tilde and caret never reach the printed forms. SpecQuestionText also drops the
    // indexes, while SpecToStr writes them: 0 as an empty "$$", the wildcard as "?", negatives
    // with their sign.
    EXPECT_EQ(SpecQuestionText(spec), "#4@1");
    EXPECT_EQ(SpecToStr(spec), "#4@1$$?$-2$9");
}

TEST(SpecIndexTest, InRangeAndOutside)
{
    // "#1$4$?" parses to the indexes {4, W}. SpecIndex returns 0 for a place past the end, for a
    // negative place and for a default spec with no indexes.
    const RmvSpec spec = StrToSpec("#1$4$?");
    EXPECT_EQ(SpecIndex(spec, 0), 4);
    EXPECT_EQ(SpecIndex(spec, 1), W);
    EXPECT_EQ(SpecIndex(spec, 2), 0);
    EXPECT_EQ(SpecIndex(spec, -1), 0);
    EXPECT_EQ(SpecIndex(RmvSpec{}, 0), 0);
}

TEST(ExpandTokensTest, PositionAndQuestionPlaceholders)
{
    // One input text with its expected result from each expander, so both are run on the same
    // string.
    struct Row
    {
        QString in;
        QString pos;      // ExpandPosTokens
        QString question; // ExpandQuestionTokens with 12
    };
    // The rows show ExpandPosTokens turning "$$#" into "posr", "$#" into "posq" and "$@" into
    // "pose". In "x$$$#y" only the last three signs form a token, giving "x$posry".
    // ExpandQuestionTokens turns "##" into "$12", and both "#_" and "#@" into "$12_". "###" leaves
    // one "#" over: "$12#".
    const std::vector<Row> rows = {
        {"$$#$#$@", "posrposqpose", "$$#$#$@"},
        {"##", "##", "$12"},
        {"#_a", "#_a", "$12_a"},
        {"#@a", "#@a", "$12_a"},
        {"###", "###", "$12#"},
        {"x$$$#y", "x$posry", "x$$$#y"},
        {"$#_", "posq_", "$$12_"},
        {"$@3 and #@3", "pose3 and #@3", "$@3 and $12_3"},
        {"plain", "plain", "plain"},
        {"", "", ""},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.in.toStdString());
        EXPECT_EQ(ExpandPosTokens(row.in), row.pos);
        EXPECT_EQ(ExpandQuestionTokens(row.in, 12), row.question);
    }
    // "#_" is taken before "##": "##_" becomes "#$-3_", not "$-3_". A negative number is written
    // with its sign.
    EXPECT_EQ(ExpandQuestionTokens("##_", -3), "#$-3_");
}

} // namespace
