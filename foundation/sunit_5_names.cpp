/*
 * Maps numeric codes to display names for survey methods and question kinds. Each list is built
 * once from a constant table on its first request. The codes have gaps and include -1, so lookup
 * goes by code rather than by position.
 */
#include "sunit_5_names.h"

std::optional<QString> TDisplayList::find(int code) const
{
    // An unknown code yields nullopt rather than an empty string, so callers can tell a missing
    // entry from a blank name.
    const auto it = mItems.constFind(code);
    if (it == mItems.constEnd())
        return std::nullopt;
    return *it;
}

namespace {

struct Row
{
    int code;
    const char *text;
};

// N is taken from the array's size, so adding a row to a table needs no other change.
template<size_t N>
TDisplayList makeList(const Row (&rows)[N])
{
    TDisplayList list;
    for (const Row &row : rows)
        list.add(row.code, QString::fromLatin1(row.text));
    return list;
}

constexpr Row kSurveyMethods[] = {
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

// "Horinontal Grid" is the system's own spelling.
constexpr Row kQuestionKinds[] = {
    {-1, "Undefined"},
    {0, "Null item"},
    {1, "Text Display"},
    {2, "Choice"},
    {3, "Multiple Choice"},
    {4, "Integer"},
    {5, "Short String"},
    {6, "Constant Sum"},
    {7, "Rank orders"},
    {8, "Long Text"},
    {9, "Horizontal Scale"},
    {11, "Slide Scale"},
    {12, "Bipolar Scale"},
    {13, "Cascade"},
    {14, "Sort choices"},
    {15, "Exclusive Grid"},
    {16, "Horinontal Grid"},
    {17, "Vertical Grid"},
    {18, "Variable"},
    {19, "User Defined Form"},
    {21, "Skip / Jump"},
    {22, "If..Block"},
    {23, "Loop Start"},
    {26, "Page Start"},
    {28, "Section"},
    {30, "End of Block"},
    {31, "Quota Check"},
    {51, "File"},
    {52, "Tel"},
    {53, "Email"},
    {54, "URL"},
    {55, "Color pick"},
    {56, "Date pick"},
};

} // namespace

const TDisplayList &SurveyMethodNames()
{
    // A function-local static, built on the first call and shared by every later call.
    static const TDisplayList list = makeList(kSurveyMethods);
    return list;
}

const TDisplayList &QuestionKindNames()
{
    static const TDisplayList list = makeList(kQuestionKinds);
    return list;
}
