// Every kind code against the one table of kinds: the class the factory makes, the editor
// frame that shows it, the lists of its code grids, where it may stand in the question tree
// and the image of its node.
#include "uquestion_5_kinds.h"

#include <gtest/gtest.h>

#include <QHash>

namespace {

using E = TEditorFrameClass;
using G = TGridTabs;

// One expected entry per kind that differs from a plain question. Rows are put into a hash by
// kind, so if a kind appeared twice, the later row would replace the earlier one.
struct Row
{
    int kind;
    // Compared as a C string with the className() of the question that CreateQuestion makes for
    // the kind.
    const char *className;
    E editor;
    G tabs;
    // Checked against the traits' fields of the same names. For example, qkBlockEnd is structural
    // but not a block start, and qkPageBlock is a block start that still stands in a page.
    bool blockStart, structural, inPage;
    int image; // kOwnKindImage, kSubTypeImage or a code
};

// What the designer does with each kind; a code without a row is a plain question.
const Row kRows[] = {
    {qkChoice, "TChoice", E::efGrids, G::gtChoices, false, false, true, kOwnKindImage},
    {qkMultipleChoice, "TChoice", E::efGrids, G::gtChoices, false, false, true, kOwnKindImage},
    {qkInteger, "TNumeric", E::efGrids, G::gtElements, false, false, true, kOwnKindImage},
    {qkShortText, "TOpenText", E::efGrids, G::gtElementsAndRCodeFrame, false, false, true,
     kOwnKindImage},
    {qkConstantSum, "TNumeric", E::efGrids, G::gtElements, false, false, true, kOwnKindImage},
    {qkRankOrder, "TNumeric", E::efGrids, G::gtElements, false, false, true, kOwnKindImage},
    {qkLongText, "TOpenText", E::efGrids, G::gtElementsAndRCodeFrame, false, false, true,
     kOwnKindImage},
    {qkHorizontalScale, "TSCale", E::efGrids, G::gtElementsAndChoices, false, false, true,
     kSubTypeImage},
    {qkSlideScale, "TSCale", E::efGrids, G::gtElementsAndChoices, false, false, true,
     kSubTypeImage},
    {qkCascade, "TNumeric", E::efGrids, G::gtElements, false, false, true, kOwnKindImage},
    {qkSortChoices, "TNumeric", E::efGrids, G::gtElements, false, false, true, kOwnKindImage},
    {qkExclusiveGrid, "TGrid", E::efGrids, G::gtElementsAndChoices, false, false, true,
     kOwnKindImage},
    {qkHorizontalGrid, "TGrid", E::efGrids, G::gtElementsAndChoices, false, false, true,
     kOwnKindImage},
    {qkVerticalGrid, "TGrid", E::efGrids, G::gtElementsAndChoices, false, false, true,
     kOwnKindImage},
    {qkVariable, "TControls", E::efGrids, G::gtChoices, false, false, false, kOwnKindImage},
    {qkUserDefinedForm, "TOpenText", E::efGrids, G::gtElementsAndRCodeFrame, false, false, true,
     kOwnKindImage},
    {qkSkip, "TControls", E::efControls, G::gtElementsAndChoices, false, false, false,
     kOwnKindImage},
    {qkIfBlock, "TBlockStart", E::efNone, G::gtElementsAndChoices, true, true, false,
     kOwnKindImage},
    {qkLoopBlock, "TBlockStart", E::efGrids, G::gtElementsAndChoices, true, true, false,
     kOwnKindImage},
    {qkPageBlock, "TBlockStart", E::efGrids, G::gtElementsAndChoices, true, true, true,
     kOwnKindImage},
    {qkSection, "TQuestion", E::efNone, G::gtElementsAndChoices, false, false, false,
     kOwnKindImage},
    {qkBlockEnd, "TQuestion", E::efNone, G::gtElementsAndChoices, false, true, false,
     kOwnKindImage},
    {qkQuotaCheck, "TControls", E::efControls, G::gtElementsAndChoices, false, false, false,
     kOwnKindImage},
    {qkTradeOff, "TTradeOff", E::efNone, G::gtElementsAndChoices, false, false, false,
     kOwnKindImage},
    {qkAHP, "TQuestion", E::efNone, G::gtElementsAndChoices, false, false, false, kOwnKindImage},
    {qkReactionTime, "TRTime", E::efNone, G::gtElementsAndChoices, false, false, false,
     kOwnKindImage},
};

TEST(KindTraits, EveryKindFromTheFirstToTheLast)
{
    // Keyed by kind, so that the loop can fall back to the plain-question row for any code the
    // table leaves out.
    QHash<int, Row> rows;
    for (const Row &r : kRows)
        rows.insert(r.kind, r);
    // The two bounds are asserted and the test stops if they fail, because the loop below writes
    // -1 and 56 as literals; if the range moved, kinds would be skipped or read past the table.
    ASSERT_EQ(kFirstQuestionKind, -1);
    ASSERT_EQ(kLastQuestionKind, 56);
    // Walks 58 codes, from -1 through 56 inclusive.
    for (int kind = -1; kind <= 56; ++kind) {
        SCOPED_TRACE(kind);
        // A kind without a row expects class TQuestion, no editor, element-and-choice tabs, no
        // block start, nothing structural, a place in a page and its own kind's image.
        const Row expected =
            rows.value(kind, {kind, "TQuestion", E::efNone, G::gtElementsAndChoices, false, false,
                              true, kOwnKindImage});
        const TKindTraits &t = KindTraits(kind);
        EXPECT_EQ(t.kind, kind);
        EXPECT_EQ(t.subType, kAnySubType);
        // The traits must be the table entry at index kind - kFirstQuestionKind (kind -1 at index
        // 0, kind 56 at index 57). Comparing addresses checks both the table's order and that
        // KindTraits returns the entry itself.
        EXPECT_EQ(&KindTraitsTable()[kind - kFirstQuestionKind], &t) << "the table's order";
        EXPECT_EQ(t.editor, expected.editor);
        EXPECT_EQ(t.tabs, expected.tabs);
        EXPECT_EQ(t.blockStart, expected.blockStart);
        EXPECT_EQ(t.structural, expected.structural);
        EXPECT_EQ(t.inPage, expected.inPage);
        EXPECT_EQ(t.image, expected.image);
        // Only qkChoice expects the multi-select image. Every other kind expects false,
        // qkMultipleChoice included.
        EXPECT_EQ(t.multiSelectImage, kind == qkChoice);
        // The factory makes the family's class, and the kind the question then carries
        // (3, 6, 15 and 17 are stored as another) is of the same family: traits are read by
        // the kind a question carries.
        const auto q = CreateQuestion(kind);
        EXPECT_STREQ(q->className(), expected.className);
        // The question's QType may differ from the requested kind, so the family is looked up
        // again through the kind the question carries.
        EXPECT_EQ(KindTraits(q->QType).family, t.family);
    }
}

// Looks traits up with a sub-type. Only the kind, tabs and image may follow the sub-type; the loop
// checks that everything else matches the kind's own traits. Codes outside -1..56 must fall back
// to plain traits.
TEST(KindTraits, SubTypesAndCodesWithoutAKind)
{
    struct SubRow
    {
        const char *name;
        int kind, subType;
        G tabs;
        // kOwnKindImage, kSubTypeImage or a code. Constant sum expects its sub-type code itself as
        // the image.
        int image;
    };
    // A form with sub-type 0 keeps the kind's element-and-RCode-frame tabs, while the form's own
    // sub-type narrows them to elements. A plain loop or page gets elements only, and loop select
    // or a shared battery gets elements and choices.
    const SubRow rows[] = {
        {"constant sum", qkInteger, qkConstantSum, G::gtElements, qkConstantSum},
        {"plain integer", qkInteger, qkInteger, G::gtElements, kOwnKindImage},
        {"form", qkUserDefinedForm, qkUserDefinedForm, G::gtElements, kOwnKindImage},
        {"form without its sub-type", qkUserDefinedForm, 0, G::gtElementsAndRCodeFrame,
         kOwnKindImage},
        {"plain loop", qkLoopBlock, qkLoopBlock, G::gtElements, kOwnKindImage},
        {"loop select", qkLoopBlock, stLoopSelect, G::gtElementsAndChoices, kOwnKindImage},
        {"plain page", qkPageBlock, qkPageBlock, G::gtElements, kOwnKindImage},
        {"page sharing a battery", qkPageBlock, qkShareBattery, G::gtElementsAndChoices,
         kOwnKindImage},
        {"slide scale", qkHorizontalScale, qkSlideScale, G::gtElementsAndChoices, kSubTypeImage},
    };
    for (const SubRow &r : rows) {
        SCOPED_TRACE(r.name);
        // The two-argument lookup is the one under test; the sub-type decides the tabs and the
        // image.
        const TKindTraits &t = KindTraits(r.kind, r.subType);
        EXPECT_EQ(t.kind, r.kind);
        EXPECT_EQ(t.tabs, r.tabs);
        EXPECT_EQ(t.image, r.image);
        // Everything else is the kind's.
        const TKindTraits &own = KindTraits(r.kind);
        EXPECT_EQ(t.family, own.family);
        EXPECT_EQ(t.editor, own.editor);
        EXPECT_EQ(t.blockStart, own.blockStart);
        EXPECT_EQ(t.structural, own.structural);
        EXPECT_EQ(t.inPage, own.inPage);
    }
    // Codes just below and just above the range and far outside it, each asked with sub-type 3.
    // Every one must come back plain: no editor, in a page, not a block, own image.
    for (int code : {-2, 57, 99, -100}) {
        SCOPED_TRACE(code);
        const TKindTraits &t = KindTraits(code, 3);
        EXPECT_EQ(t.family, TKindFamily::kfPlain);
        EXPECT_EQ(t.editor, E::efNone);
        EXPECT_TRUE(t.inPage);
        EXPECT_FALSE(t.blockStart || t.structural);
        EXPECT_EQ(t.image, kOwnKindImage);
        // The factory also makes a plain TQuestion for an unknown code, without failing.
        EXPECT_STREQ(CreateQuestion(code)->className(), "TQuestion");
    }
}

} // namespace
