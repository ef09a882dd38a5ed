// Kind names, survey methods, option keys and the joining helpers.
#include "MVConstants.h"
#include "sunit_5_names.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

// One expected entry per kind code: the text QuestionKindNames should hold for it and the text
// QuestionTypeName should return. Codes with no entry here are expected to be unknown to both
// lists.
struct KindRow
{
    int code;
    std::optional<QString> kindName; // QuestionKindNames; nullopt: no row
    QString typeName;                // QuestionTypeName
};

// Built once on the first call and kept for the process as a function-local static, so every pass
// of the test loop reads the same rows without building them again.
const std::vector<KindRow> &kindRows()
{
    static const std::vector<KindRow> rows = {
        {-1, "Undefined", "Undefined"},
        {0, "Null item", "Null"},
        {1, "Text Display", "Text Display"},
        {2, "Choice", "Choice"},
        {3, "Multiple Choice", "Multiple Choice"},
        {4, "Integer", "Integer"},
        {5, "Short String", "Simple Text"},
        {6, "Constant Sum", "Constant Sum"},
        {7, "Rank orders", "Set rank"},
        {8, "Long Text", "Long Text"},
        {9, "Horizontal Scale", "Horizontal Scale"},
        {11, "Slide Scale", "Slide"},
        {12, "Bipolar Scale", "Bipolar Null"},
        {13, "Cascade", "Cascading"},
        {14, "Sort choices", "Rank choices"},
        {15, "Exclusive Grid", "Vertical Grid"},
        {16, "Horinontal Grid", "Grid"},
        {17, "Vertical Grid", "Vertical Grid"},
        {18, "Variable", "Variable"},
        {19, "User Defined Form", "User Defined Form"},
        {21, "Skip / Jump", "Jump / Skip"},
        {22, "If..Block", "If.. Block"},
        {23, "Loop Start", "Loop.. Block"},
        {26, "Page Start", "Page.. Block"},
        {27, std::nullopt, "Share Battery"},
        {28, "Section", "Section"},
        {30, "End of Block", "Block End"},
        {31, "Quota Check", "Quota Check"},
        {32, std::nullopt, "Trade Off"},
        {33, std::nullopt, "AHP"},
        {34, std::nullopt, "Reaction Time"},
        {51, "File", "File"},
        {52, "Tel", "Tel"},
        {53, "Email", "Email"},
        {54, "URL", "URL"},
        {55, "Color pick", "Color"},
        {56, "Date pick", "Date"},
    };
    return rows;
}

TEST(QuestionKindNamesTest, EveryCodeFromBelowToAboveTheTableMatchesBothLists)
{
    const TDisplayList &kinds = QuestionKindNames();
    int kindRowsSeen = 0;
    // Walking from -5 to 70 covers every code in the table, the gaps between them (10, 20, 24, 25,
    // 29 and 35 to 50) and a margin on both sides. A stray extra entry in either list anywhere in
    // that range therefore fails here.
    for (int code = -5; code <= 70; ++code) {
        SCOPED_TRACE(code);
        const KindRow *row = nullptr;
        // Linear search over the rows. The codes in the table are distinct, so at most one row
        // matches.
        for (const KindRow &r : kindRows()) {
            if (r.code == code)
                row = &r;
        }
        // A code with no row must be unknown to both lists: QuestionTypeName gives "Unknown", and
        // the display list reports it absent, finds nullopt and gives empty text as its value.
        if (!row) {
            EXPECT_EQ(QuestionTypeName(code), "Unknown");
            EXPECT_FALSE(kinds.contains(code));
            EXPECT_EQ(kinds.find(code), std::nullopt);
            EXPECT_EQ(kinds.value(code), "");
            continue;
        }
        EXPECT_EQ(QuestionTypeName(code), row->typeName);
        // For codes 27 and 32 to 34 the row's kindName is nullopt. This line then checks that the
        // display list lacks them, although QuestionTypeName still names them.
        EXPECT_EQ(kinds.find(code), row->kindName);
        if (row->kindName)
            ++kindRowsSeen;
    }
    // The list holds exactly the rows above and nothing beyond the walked range.
    EXPECT_EQ(kinds.count(), kindRowsSeen);
    // The int extremes lie far outside the walked range and must also come back as "Unknown".
    EXPECT_EQ(QuestionTypeName(INT_MIN), "Unknown");
    EXPECT_EQ(QuestionTypeName(INT_MAX), "Unknown");
}

TEST(SurveyMethodNamesTest, HoldsTheTenMethods)
{
    const std::vector<std::pair<int, QString>> rows = {
        {0, "Not defined"},
        {1, "Individual Link"},
        {2, "EMail List"},
        {3, "CAPI"},
        {4, "CATI"},
        {5, "Sending SMS"},
        {11, "New only"},
        {12, "Look up identifier"},
        {13, "Asking email and password"},
        {20, "Manual Entry"},
    };
    const TDisplayList &methods = SurveyMethodNames();
    QList<int> codes;
    for (const auto &[code, text] : rows) {
        SCOPED_TRACE(code);
        EXPECT_EQ(methods.find(code), text);
        codes.append(code);
    }
    // codes() must list exactly these ten codes in this order, so an added, dropped or reordered
    // method fails here. Code 6 lies in the gap between 5 and 11 and must be absent.
    EXPECT_EQ(methods.codes(), codes);
    EXPECT_FALSE(methods.contains(6));
}

TEST(TextOptionsTest, KeysFollowTheMemberNames)
{
    const QStringList keys = {
        "Null",         "MinValue",    "MaxValue",      "StepValue",     "Pre_Text",
        "Post_Text",    "ConstantSum", "ColumnNumber",  "Title",         "AskIf",
        "SubType",      "SplitLabel",  "BlockEndOrder", "DisableInputs", "NoAText",
        "NoneText",     "DKText",      "OwoSText",      "OwSText",       "obText",
        "DoubleCheck",  "InputType",   "InputPattern",  "InputTitle",    "InputPlaceHolder",
        "ResidualCode",
    };
    // ASSERT ends the test before the loop when the enum has grown or shrunk, since keys.at(i)
    // past the end of the list would otherwise be out of range.
    ASSERT_EQ(keys.size(), TextOptionsCount);
    for (int i = 0; i < TextOptionsCount; ++i) {
        SCOPED_TRACE(i);
        // Each member from 0 to 25 must map to the key at its position, both through the
        // enum-typed TextOptionName and through the int-taking TextOptionNameChecked.
        EXPECT_EQ(TextOptionName(TextOptions(i)), keys.at(i));
        EXPECT_EQ(TextOptionNameChecked(i), keys.at(i));
    }
    EXPECT_EQ(TextOptionName(opPreText), "Pre_Text");
    EXPECT_EQ(TextOptionName(opPostText), "Post_Text");
    EXPECT_EQ(TextOptionName(opobText), "obText");
    EXPECT_EQ(TextOptionName(opNull), "Null");
    // Pins the last member at 25, so TextOptionsCount is 26 and the key list above must hold 26
    // keys.
    EXPECT_EQ(int(opResidualCode), 25);
}

TEST(TextOptionsTest, CheckedGivesEmptyOutsideTheMembers)
{
    // 26 is one past opResidualCode. Negatives, large values and both int extremes must all give
    // empty text rather than a key.
    for (int n : {26, 27, 1000, INT_MAX, -1, INT_MIN}) {
        SCOPED_TRACE(n);
        EXPECT_EQ(TextOptionNameChecked(n), "");
    }
}

TEST(JoinHelpersTest, JoinStringsAndIsInIntArray)
{
    struct Row
    {
        const char *name;
        QStringList list;
        QChar sep;
        QString expected;
    };
    // Items are joined exactly as they are: empty items are kept, and a separator inside an item
    // is neither quoted nor escaped. "only empties" shows that two empty items still give one
    // separator.
    const std::vector<Row> rows = {
        {"empty", {}, u',', ""},
        {"one", {"a"}, u',', "a"},
        {"empty middle", {"a", "", "b"}, u',', "a,,b"},
        {"separator inside passes", {"a,b", "c"}, u',', "a,b,c"},
        {"only empties", {"", ""}, u'|', "|"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(JoinStrings(row.list, row.sep), row.expected);
    }
    // An empty array holds nothing, so every value is absent from it. Negative values match like
    // any other.
    EXPECT_FALSE(IsInIntArray(1, {}));
    EXPECT_TRUE(IsInIntArray(3, {1, 2, 3}));
    EXPECT_TRUE(IsInIntArray(-7, {-7}));
    EXPECT_FALSE(IsInIntArray(4, {1, 2, 3}));
}

TEST(JoinHelpersTest, JoinVariantsWritesParameterText)
{
    // Booleans are written as True and False, integers in plain decimal, and a null QString as an
    // empty item between two semicolons. Semicolons, & and = inside a text pass through unescaped,
    // as "a;b&c=d" shows.
    EXPECT_EQ(JoinVariants({}), "");
    EXPECT_EQ(JoinVariants({QString("P1"), true}), "P1;True");
    EXPECT_EQ(JoinVariants({QString("P1"), 3, 0, QString(), 12}), "P1;3;0;;12");
    EXPECT_EQ(JoinVariants({QString("a;b&c=d"), false, -4}), "a;b&c=d;False;-4");
}

} // namespace
