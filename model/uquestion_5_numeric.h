#pragma once
// Number-input questions: kinds 4, 6 (stored as 4 with SubType 6), 7, 13 and 14.
#include "uquestion_5.h"

class TNumeric : public TQuestion
{
public:
    using TQuestion::TQuestion;

    static const TPropClass &classProps();
    const TPropClass &propClass() const override { return classProps(); }
    const char *className() const override { return "TNumeric"; }

    int GetSyncB() const override { return SyncB != 0 ? SyncB : -Qnumber; }
};
