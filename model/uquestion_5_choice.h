#pragma once
// Choice questions: kinds 2 and 3 (stored as 2 with MultiSelect).
#include "uquestion_5.h"

class TChoice : public TQuestion
{
public:
    using TQuestion::TQuestion;

    static const TPropClass &classProps();
    const TPropClass &propClass() const override { return classProps(); }
    const char *className() const override { return "TChoice"; }

    int GetSyncC() const override { return SyncC != 0 ? SyncC : Qnumber; }
};
