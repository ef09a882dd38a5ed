#pragma once
// Scale questions: kinds 9 and 11.
#include "uquestion_5.h"

class TSCale : public TQuestion
{
public:
    using TQuestion::TQuestion;

    static const TPropClass &classProps();
    const TPropClass &propClass() const override { return classProps(); }
    const char *className() const override { return "TSCale"; }

    int GetSyncB() const override { return SyncB != 0 ? SyncB : -Qnumber; }
    int GetSyncC() const override { return SyncC != 0 ? SyncC : Qnumber; }
};
