#pragma once
// Tasks carried out in the respondent's browser: reaction time (34) and trade-off (32).
// Neither publishes properties of its own.
#include "uquestion_5.h"

class TRTime : public TQuestion
{
public:
    using TQuestion::TQuestion;
    static const TPropClass &classProps();
    const TPropClass &propClass() const override { return classProps(); }
    const char *className() const override { return "TRTime"; }
};

class TTradeOff : public TQuestion
{
public:
    TTradeOff(const QString &projectId = QString(), int runtimeId = 0);
    static const TPropClass &classProps();
    const TPropClass &propClass() const override { return classProps(); }
    const char *className() const override { return "TTradeOff"; }
};
