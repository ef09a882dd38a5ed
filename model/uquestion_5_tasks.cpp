#include "uquestion_5_tasks.h"

TTradeOff::TTradeOff(const QString &projectId, int runtimeId) : TQuestion(projectId, runtimeId)
{
    SetQType(32);
}

const TPropClass &TRTime::classProps()
{
    static const TPropClass props(QStringLiteral("TRTime"), &TQuestion::classProps());
    return props;
}

const TPropClass &TTradeOff::classProps()
{
    static const TPropClass props(QStringLiteral("TTradeOff"), &TQuestion::classProps());
    return props;
}
