#include "uquestion_5_block.h"

#include "MVConstants.h"

void TBlockStart::LoadFromDataSet(TMVDataSet &row, TMVDataSet *itemOptions, TCodeFrames *frames)
{
    TQuestion::LoadFromDataSet(row, itemOptions, frames);
    if (QType == 26)
        SetIntOption(opSubType, GetFlag(qfShareBattery) ? 27 : 26);
}

const TPropClass &TBlockStart::classProps()
{
    static const TPropClass props = [] {
        using namespace questionprops;
        TPropClass c(QStringLiteral("TBlockStart"), &TQuestion::classProps());
        addFlag(c, QStringLiteral("BOwS"), qfBOwS);
        addFlag(c, QStringLiteral("BOwoS"), qfBOwoS);
        return c;
    }();
    return props;
}
