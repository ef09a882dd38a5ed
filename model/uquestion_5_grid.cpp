#include "uquestion_5_grid.h"

#include "MVConstants.h"

TGrid::TGrid(const QString &projectId, int runtimeId) : TQuestion(projectId, runtimeId)
{
    // Every grid is stored as kind 16; the factory then applies the wanted kind,
    // which puts 15, 16 or 17 into SubType.
    SetQType(16);
    SetIntOption(opSubType, 16);
}

const TPropClass &TGrid::classProps()
{
    static const TPropClass props = [] {
        using namespace questionprops;
        TPropClass c(QStringLiteral("TGrid"), &TQuestion::classProps());
        addFlag(c, QStringLiteral("MultiSelect"), qfMultiSelect);
        addFlag(c, QStringLiteral("BOwS"), qfBOwS);
        addFlag(c, QStringLiteral("BOwoS"), qfBOwoS);
        addFlag(c, QStringLiteral("OwS"), qfOwS);
        addFlag(c, QStringLiteral("OwoS"), qfOwoS);
        addFlag(c, QStringLiteral("DK"), qfDK);
        addFlag(c, QStringLiteral("None"), qfNone);
        addFlag(c, QStringLiteral("ShowCode"), qfShowCode);
        addStrOption(c, QStringLiteral("DisableInputs"), opDisableInputs);
        addStrOption(c, QStringLiteral("OwSPrompt"), opOwSText);
        return c;
    }();
    return props;
}
