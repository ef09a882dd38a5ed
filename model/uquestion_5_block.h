#pragma once
// Block starts: if (22), loop (23) and page (26) blocks.
#include "MVConstants.h"
#include "uquestion_5.h"

class TBlockStart : public TQuestion
{
public:
    using TQuestion::TQuestion;

    static const TPropClass &classProps();
    const TPropClass &propClass() const override { return classProps(); }
    const char *className() const override { return "TBlockStart"; }

    int GetSyncB() const override { return SyncB != 0 ? SyncB : -Qnumber; }
    void LoadFromDataSet(TMVDataSet &row, TMVDataSet *itemOptions,
                         TCodeFrames *frames) override;
    bool IsLoopSelect() const { return GetIntOption(opSubType) == 24; }
};
