#include "mvmodelseam.h"

#include "uqnnr_5.h"
#include "uquestion_5.h"
#include "uquestion_5_controls.h"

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
    return question ? question->QType : 0;
}

int QuestionNumber(const TQuestion *question)
{
    return question ? question->Qnumber : 0;
}

bool IsControlQuestion(const TQuestion *question)
{
    return dynamic_cast<const TControls *>(question) != nullptr;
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
