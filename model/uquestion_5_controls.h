#pragma once
// Control items: variable (18), skip (21) and quota check (31).
#include "uquestion_5.h"

class TControls : public TQuestion
{
public:
    using TQuestion::TQuestion;

    static const TPropClass &classProps();
    const TPropClass &propClass() const override { return classProps(); }
    const char *className() const override { return "TControls"; }

    int GetSyncC() const override { return SyncC != 0 ? SyncC : Qnumber; }
};
