/*
 * Maps option numbers to the key texts the options are stored under, and question-kind codes to
 * print names, and adds a membership test and two joining helpers. The option keys come from a
 * table of member names kept in enum order. TextOptionMemberName picks a name by number.
 * TextOptionNameChecked strips its two-letter prefix and swaps in underscored keys for the two
 * text options. TextOptionName passes an enum value on to it. QuestionTypeName scans a code/name
 * table in which some codes have no row.
 */
#include "MVConstants.h"

#include "mvtext.h"

#include <array>

namespace {

// The declared names of the TextOptions members, in member order. The option keys are
// derived from these names, so a new member needs only its name here.
constexpr std::array<const char *, TextOptionsCount> kTextOptionMembers = {
    "opNull",         "opMinValue",    "opMaxValue",      "opStepValue",     "opPreText",
    "opPostText",     "opConstantSum", "opColumnNumber",  "opTitle",         "opAskIf",
    "opSubType",      "opSplitLabel",  "opBlockEndOrder", "opDisableInputs", "opNoAText",
    "opNoneText",     "opDKText",      "opOwoSText",      "opOwSText",       "opobText",
    "opDoubleCheck",  "opInputType",   "opInputPattern",  "opInputTitle",    "opInputPlaceHolder",
    "opResidualCode",
};
// size() equals TextOptionsCount, so this fixes the enum at 26 members; growing the enum stops the
// build here until the count and the name list are checked again.
static_assert(kTextOptionMembers.size() == 26, "every TextOptions member needs its name");

// One row of the question-kind table: a numeric code and its print name.
struct KindName
{
    int code;
    const char *name;
};

// The codes with no row, such as 10, 20, 24, 25, 29, 35 to 50 and anything above 56, come out as
// "Unknown".
constexpr KindName kQuestionTypeNames[] = {
    {-1, "Undefined"},
    {0, "Null"},
    {1, "Text Display"},
    {2, "Choice"},
    {3, "Multiple Choice"},
    {4, "Integer"},
    {5, "Simple Text"},
    {6, "Constant Sum"},
    {7, "Set rank"},
    {8, "Long Text"},
    {9, "Horizontal Scale"},
    {11, "Slide"},
    {12, "Bipolar Null"},
    {13, "Cascading"},
    {14, "Rank choices"},
    {15, "Vertical Grid"},
    {16, "Grid"},
    {17, "Vertical Grid"},
    {18, "Variable"},
    {19, "User Defined Form"},
    {21, "Jump / Skip"},
    {22, "If.. Block"},
    {23, "Loop.. Block"},
    {26, "Page.. Block"},
    {27, "Share Battery"},
    {28, "Section"},
    {30, "Block End"},
    {31, "Quota Check"},
    {32, "Trade Off"},
    {33, "AHP"},
    {34, "Reaction Time"},
    {51, "File"},
    {52, "Tel"},
    {53, "Email"},
    {54, "URL"},
    {55, "Color"},
    {56, "Date"},
};

} // namespace

QString TextOptionMemberName(int option)
{
    // The bounds check keeps the size_t cast below from turning a negative number into a huge
    // index.
    if (option < 0 || option >= TextOptionsCount)
        return {};
    return QString::fromLatin1(kTextOptionMembers[size_t(option)]);
}

QString TextOptionNameChecked(int option)
{
    const QString member = TextOptionMemberName(option);
    // A name of two characters or fewer has nothing after its "op" prefix.
    if (member.size() < 3)
        return {};
    // Only the first two characters are dropped, so opMinValue gives MinValue and opobText gives
    // obText.
    const QString key = member.mid(2);
    // Because the compare uses upper case, only the two text options match, e.g. opPreText gives
    // PRETEXT and then Pre_Text; every other key keeps its own case.
    const QString upper = mv::UpperCase(key);
    if (upper == QLatin1String("PRETEXT"))
        return QStringLiteral("Pre_Text");
    if (upper == QLatin1String("POSTTEXT"))
        return QStringLiteral("Post_Text");
    return key;
}

QString TextOptionName(TextOptions option)
{
    return TextOptionNameChecked(int(option));
}

QString QuestionTypeName(int kind)
{
    // The scan stops at the first row whose code matches.
    for (const KindName &row : kQuestionTypeNames) {
        if (row.code == kind)
            return QString::fromLatin1(row.name);
    }
    return QStringLiteral("Unknown");
}

bool IsInIntArray(int value, const QList<int> &list)
{
    for (int element : list) {
        if (element == value)
            return true;
    }
    return false;
}

QString JoinStrings(const QStringList &list, QChar separator)
{
    QString out;
    // The separator goes only between elements, so ["a","b","c"] with ',' gives "a,b,c" and a
    // single element comes back unchanged.
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (i > 0)
            out += separator;
        out += list.at(i);
    }
    return out;
}

QString JoinVariants(const QVariantList &values)
{
    QString out;
    // Each value is turned into text and put after a ';', except the first, so {"a","b"} gives
    // "a;b".
    for (qsizetype i = 0; i < values.size(); ++i) {
        if (i > 0)
            out += QLatin1Char(';');
        out += mv::VariantToText(values.at(i));
    }
    return out;
}
