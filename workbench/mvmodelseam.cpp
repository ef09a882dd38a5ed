/*
 * Thin wrappers through which the shell reads and writes questionnaire-model fields. The readers
 * take pointers and answer qkNull, 0 or false for null. The defaults-flag setter does nothing
 * without a questionnaire or its defaults row.
 */
#include "mvmodelseam.h"

#include "uqnnr_5.h"
#include "uquestion_5.h"

namespace mvseam {

void SetQuestionFlag(TQuestion &question, int bit, bool on)
{
    question.SetFlag(bit, on);
}

void SetQuestionType(TQuestion &question, int qtype)
{
    question.SetQType(qtype);
}

int QuestionType(const TQuestion *question)
{
    return question ? question->QType : int(qkNull);
}

int QuestionNumber(const TQuestion *question)
{
    return question ? question->Qnumber : 0;
}

bool IsControlQuestion(const TQuestion *question)
{
    // A question counts as control when its kind's traits place it in the controls family.
    return question && KindTraits(question->QType).family == TKindFamily::kfControls;
}

bool QnnrDefaultsFlag(const TQuestionnaire *qnnr, int bit)
{
    return qnnr && qnnr->QnnrDefaults && qnnr->QnnrDefaults->GetFlag(bit);
}

void SetQnnrDefaultsFlag(TQuestionnaire *qnnr, int bit, bool on)
{
    if (qnnr && qnnr->QnnrDefaults)
        qnnr->QnnrDefaults->SetFlag(bit, on);
}

} // namespace mvseam
