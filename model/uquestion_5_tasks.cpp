#include "uquestion_5_tasks.h"

TTradeOff::TTradeOff(const QString &projectId, int runtimeId) : TQuestion(projectId, runtimeId)
{
    SetQType(32);
}
