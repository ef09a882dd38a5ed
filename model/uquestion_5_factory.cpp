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
    case 2: case 3:
        return kChoice;
    case 4: case 6: case 7: case 13: case 14:
        return kNumeric;
    case 5: case 8: case 19:
        return kOpenText;
    case 9: case 11:
        return kScale;
    case 15: case 16: case 17:
        return kGrid;
    case 18: case 21: case 31:
        return kControls;
    case 22: case 23: case 26:
        return kBlockStart;
    case 32:
        return kTradeOff;
    case 34:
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
