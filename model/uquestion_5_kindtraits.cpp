// The one table of question kinds. A row says everything the designer decides by kind;
// tests/model walks every code against it and against the classes CreateQuestion makes.
#include "uquestion_5_kindcodes.h"

#include <array>
#include <optional>

namespace {

using F = TKindFamily;
using E = TEditorFrameClass;
using G = TGridTabs;

enum TTraitFlags : unsigned {
    kNone = 0,
    kBlockStart = 1,
    kStructural = 2,
    kNotInPage = 4,
    kMultiSelectImage = 8,
};

constexpr TKindTraits row(int kind, F family, E editor, G tabs, unsigned flags = kNone,
                          int image = kOwnKindImage, int subType = kAnySubType)
{
    return {kind,
            subType,
            family,
            editor,
            tabs,
            (flags & kBlockStart) != 0,
            (flags & kStructural) != 0,
            (flags & kNotInPage) == 0,
            image,
            (flags & kMultiSelectImage) != 0};
}

constexpr TKindTraits plain(int kind, unsigned flags = kNone)
{
    return row(kind, F::kfPlain, E::efNone, G::gtElementsAndChoices, flags);
}

// The kinds that are more than a plain question; every other code is plain().
constexpr TKindTraits kKinds[] = {
    row(qkChoice, F::kfChoice, E::efGrids, G::gtChoices, kMultiSelectImage),
    row(qkMultipleChoice, F::kfChoice, E::efGrids, G::gtChoices),
    row(qkInteger, F::kfNumeric, E::efGrids, G::gtElements),
    row(qkShortText, F::kfOpenText, E::efGrids, G::gtElementsAndRCodeFrame),
    row(qkConstantSum, F::kfNumeric, E::efGrids, G::gtElements),
    row(qkRankOrder, F::kfNumeric, E::efGrids, G::gtElements),
    row(qkLongText, F::kfOpenText, E::efGrids, G::gtElementsAndRCodeFrame),
    row(qkHorizontalScale, F::kfScale, E::efGrids, G::gtElementsAndChoices, kNone, kSubTypeImage),
    row(qkSlideScale, F::kfScale, E::efGrids, G::gtElementsAndChoices, kNone, kSubTypeImage),
    row(qkCascade, F::kfNumeric, E::efGrids, G::gtElements),
    row(qkSortChoices, F::kfNumeric, E::efGrids, G::gtElements),
    row(qkExclusiveGrid, F::kfGrid, E::efGrids, G::gtElementsAndChoices),
    row(qkHorizontalGrid, F::kfGrid, E::efGrids, G::gtElementsAndChoices),
    row(qkVerticalGrid, F::kfGrid, E::efGrids, G::gtElementsAndChoices),
    // A variable's codes are its values: the grids show them as its choices.
    row(qkVariable, F::kfControls, E::efGrids, G::gtChoices, kNotInPage),
    row(qkUserDefinedForm, F::kfOpenText, E::efGrids, G::gtElementsAndRCodeFrame),
    row(qkSkip, F::kfControls, E::efControls, G::gtElementsAndChoices, kNotInPage),
    row(qkIfBlock, F::kfBlockStart, E::efNone, G::gtElementsAndChoices,
        kBlockStart | kStructural | kNotInPage),
    row(qkLoopBlock, F::kfBlockStart, E::efGrids, G::gtElementsAndChoices,
        kBlockStart | kStructural | kNotInPage),
    // A page block may hold another page block (only other block kinds are refused).
    row(qkPageBlock, F::kfBlockStart, E::efGrids, G::gtElementsAndChoices,
        kBlockStart | kStructural),
    plain(qkSection, kNotInPage),
    plain(qkBlockEnd, kStructural | kNotInPage),
    row(qkQuotaCheck, F::kfControls, E::efControls, G::gtElementsAndChoices, kNotInPage),
    row(qkTradeOff, F::kfTradeOff, E::efNone, G::gtElementsAndChoices, kNotInPage),
    plain(qkAHP, kNotInPage),
    row(qkReactionTime, F::kfReactionTime, E::efNone, G::gtElementsAndChoices, kNotInPage),
};

// Sub-types that change a trait of their kind; the rest is the kind's.
struct TSubTypeChange
{
    int kind, subType;
    std::optional<TGridTabs> tabs;
    std::optional<int> image;
};

constexpr TSubTypeChange kSubTypes[] = {
    // A constant sum is stored as an integer question with this sub-type.
    {qkInteger, qkConstantSum, {}, qkConstantSum},
    // The forms, the plain loops and the plain pages edit only their elements.
    {qkUserDefinedForm, qkUserDefinedForm, G::gtElements, {}},
    {qkLoopBlock, qkLoopBlock, G::gtElements, {}},
    {qkPageBlock, qkPageBlock, G::gtElements, {}},
};

constexpr int kKindCount = kLastQuestionKind - kFirstQuestionKind + 1;
constexpr int kSubTypeCount = int(std::size(kSubTypes));

std::array<TKindTraits, kKindCount + kSubTypeCount> makeTable()
{
    std::array<TKindTraits, kKindCount + kSubTypeCount> table{};
    for (int kind = kFirstQuestionKind; kind <= kLastQuestionKind; ++kind)
        table[kind - kFirstQuestionKind] = plain(kind);
    for (const TKindTraits &k : kKinds)
        table[k.kind - kFirstQuestionKind] = k;
    for (int i = 0; i < kSubTypeCount; ++i) {
        const TSubTypeChange &change = kSubTypes[i];
        TKindTraits &r = table[kKindCount + i];
        r = table[change.kind - kFirstQuestionKind];
        r.subType = change.subType;
        r.tabs = change.tabs.value_or(r.tabs);
        r.image = change.image.value_or(r.image);
    }
    return table;
}

const std::array<TKindTraits, kKindCount + kSubTypeCount> &table()
{
    static const auto t = makeTable();
    return t;
}

} // namespace

const TKindTraits &KindTraits(int kind, int subType)
{
    static const TKindTraits outside = plain(kFirstQuestionKind - 1);
    if (kind < kFirstQuestionKind || kind > kLastQuestionKind)
        return outside;
    const auto &t = table();
    if (subType != kAnySubType) {
        for (int i = kKindCount; i < kKindCount + kSubTypeCount; ++i)
            if (t[i].kind == kind && t[i].subType == subType)
                return t[i];
    }
    return t[kind - kFirstQuestionKind];
}

std::span<const TKindTraits> KindTraitsTable()
{
    return table();
}
