// The kind factory: one class per family of kind codes.
#include "uquestion_5_kinds.h"

namespace {

template <class C>
TQuestion *construct(const QString &projectId, int runtimeId)
{
    return new C(projectId, runtimeId);
}

const TQuestionClass kQuestion{"TQuestion", &construct<TQuestion>};
const TQuestionClass kChoice{"TChoice", &construct<TChoice>};
const TQuestionClass kNumeric{"TNumeric", &construct<TNumeric>};
const TQuestionClass kOpenText{"TOpenText", &construct<TOpenText>};
const TQuestionClass kScale{"TSCale", &construct<TSCale>};
const TQuestionClass kGrid{"TGrid", &construct<TGrid>};
const TQuestionClass kControls{"TControls", &construct<TControls>};
const TQuestionClass kBlockStart{"TBlockStart", &construct<TBlockStart>};
const TQuestionClass kTradeOff{"TTradeOff", &construct<TTradeOff>};
const TQuestionClass kRTime{"TRTime", &construct<TRTime>};

} // namespace

const TQuestionClass &QuestionClassOf(int kind)
{
    switch (kind) {
    case qkChoice: case qkMultipleChoice:
        return kChoice;
    case qkInteger: case qkConstantSum: case qkRankOrder: case qkCascade: case qkSortChoices:
        return kNumeric;
    case qkShortText: case qkLongText: case qkUserDefinedForm:
        return kOpenText;
    case qkHorizontalScale: case qkSlideScale:
        return kScale;
    case qkExclusiveGrid: case qkHorizontalGrid: case qkVerticalGrid:
        return kGrid;
    case qkVariable: case qkSkip: case qkQuotaCheck:
        return kControls;
    case qkIfBlock: case qkLoopBlock: case qkPageBlock:
        return kBlockStart;
    case qkTradeOff:
        return kTradeOff;
    case qkReactionTime:
        return kRTime;
    default:
        return kQuestion;
    }
}

std::unique_ptr<TQuestion> CreateQuestion(int kind)
{
    std::unique_ptr<TQuestion> q(QuestionClassOf(kind).create(QString(), 0));
    q->SetQType(kind);
    return q;
}
