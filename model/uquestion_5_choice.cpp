#include "uquestion_5_choice.h"

#include "MVConstants.h"

const TPropClass &TChoice::classProps()
{
    static const TPropClass props = [] {
        using namespace questionprops;
        TPropClass c(QStringLiteral("TChoice"), &TQuestion::classProps());
        addFlag(c, QStringLiteral("MultiSelect"), qfMultiSelect);
        addFlag(c, QStringLiteral("RandomizeC"), qfRandC);
        addFlag(c, QStringLiteral("OwS"), qfOwS);
        addFlag(c, QStringLiteral("OwoS"), qfOwoS);
        addFlag(c, QStringLiteral("DK"), qfDK);
        addFlag(c, QStringLiteral("None"), qfNone);
        addFlag(c, QStringLiteral("ShowCode"), qfShowCode);
        addStrOption(c, QStringLiteral("OwSPrompt"), opOwSText);
        addIntOption(c, QStringLiteral("MinValue"), opMinValue);
        addIntOption(c, QStringLiteral("MaxValue"), opMaxValue);
        addIntOption(c, QStringLiteral("Disp_cols"), opColumnNumber);
        return c;
    }();
    return props;
}
