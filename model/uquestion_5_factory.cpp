// The kind factory: one class per family of kind codes (the family is the kind's trait).
#include "uquestion_5_kinds.h"

namespace {

// Every class entry creates through this one template, so an entry needs only a name and a
// function pointer. The object is allocated with new, and the caller owns it.
template<class C>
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

// Chooses by the family of the kind's own traits row only; sub-types are not consulted. kfPlain
// and codes outside the kind range, which KindTraits maps to a plain row, fall through to
// kQuestion.
const TQuestionClass &QuestionClassOf(int kind)
{
    switch (KindTraits(kind).family) {
    case TKindFamily::kfChoice:
        return kChoice;
    case TKindFamily::kfNumeric:
        return kNumeric;
    case TKindFamily::kfOpenText:
        return kOpenText;
    case TKindFamily::kfScale:
        return kScale;
    case TKindFamily::kfGrid:
        return kGrid;
    case TKindFamily::kfControls:
        return kControls;
    case TKindFamily::kfBlockStart:
        return kBlockStart;
    case TKindFamily::kfTradeOff:
        return kTradeOff;
    case TKindFamily::kfReactionTime:
        return kRTime;
    case TKindFamily::kfPlain:
        break;
    }
    return kQuestion;
}

std::unique_ptr<TQuestion> CreateQuestion(int kind)
{
    // The question is made with an empty project id and runtime id 0. SetQType runs after the
    // constructor, so the requested kind replaces a constructor's default, such as the kind 16
    // that TGrid stores.
    std::unique_ptr<TQuestion> q(QuestionClassOf(kind).create(QString(), 0));
    q->SetQType(kind);
    return q;
}
