#pragma once
// Every question kind described once: what the designer does with a question of a kind
// (which class holds it, which editor frame shows it, which lists its code grids show,
// where it may stand in the question tree, which image its node shows), keyed by the kind
// and, where a sub-type changes a trait, by the sub-type. The kind codes themselves are
// shared with the server (foundation/mvquestionkinds.h).
#include "mvquestionkinds.h"

#include <span>

// The class family CreateQuestion makes for a kind.
enum class TKindFamily {
    kfPlain,        // TQuestion: displays, nulls, sections, block ends, unknown codes
    kfChoice,       // TChoice
    kfNumeric,      // TNumeric
    kfOpenText,     // TOpenText
    kfScale,        // TSCale
    kfGrid,         // TGrid
    kfControls,     // TControls: variables, skips, quota checks
    kfBlockStart,   // TBlockStart: if, loop and page blocks
    kfTradeOff,     // TTradeOff
    kfReactionTime, // TRTime
};

// Which editor frame shows a question of a kind below its header.
enum class TEditorFrameClass { efNone, efGrids, efControls };

// The lists the code grids show under their tabs, in tab order.
enum class TGridTabs {
    gtChoices,               // "Choices"
    gtElements,              // "Elements"
    gtElementsAndRCodeFrame, // "Elements", "RCodeFrame"
    gtElementsAndChoices,    // "Elements", "Choices"
};

// A traits row that holds for every sub-type without a row of its own.
constexpr int kAnySubType = -100;
// Node images that are not fixed: the question's own kind code, or its sub-type.
constexpr int kOwnKindImage = -100;
constexpr int kSubTypeImage = -101;

struct TKindTraits
{
    int kind;
    int subType; // kAnySubType: the kind's own row
    TKindFamily family;
    TEditorFrameClass editor;
    TGridTabs tabs;
    bool blockStart;       // opens a block: the questions after it nest inside
    bool structural;       // a block start or end: its FSize holds a question number
    bool inPage;           // may stand inside a page block
    int image;             // its node image in the question tree (or which code is)
    bool multiSelectImage; // a multi-select question shows the multiple-choice image
};

// The traits of a kind, or of its sub-type where that has a row of its own. Codes outside
// kFirstQuestionKind..kLastQuestionKind, and those between without a kind, are plain
// questions that show their code as their image.
const TKindTraits &KindTraits(int kind, int subType = kAnySubType);
// Every row: one per code from kFirstQuestionKind to kLastQuestionKind, in order, then the
// sub-type rows.
std::span<const TKindTraits> KindTraitsTable();
