#pragma once
// Grid questions: kinds 15, 16 and 17, all stored as 16 with the kind in SubType.
#include "uquestion_5.h"

class TGrid : public TQuestion
{
public:
    TGrid(const QString &projectId = QString(), int runtimeId = 0);

    static const TPropClass &classProps();
    const TPropClass &propClass() const override { return classProps(); }
    const char *className() const override { return "TGrid"; }

    int GetSyncB() const override { return SyncB != 0 ? SyncB : -Qnumber; }
    int GetSyncC() const override { return SyncC != 0 ? SyncC : Qnumber; }
};
