#include "uquestion_5_numeric.h"

#include "MVConstants.h"

const TPropClass &TNumeric::classProps()
{
    static const TPropClass props = [] {
        using namespace questionprops;
        TPropClass c(QStringLiteral("TNumeric"), &TQuestion::classProps());
        addFlag(c, QStringLiteral("BOwS"), qfBOwS);
        addFlag(c, QStringLiteral("BOwoS"), qfBOwoS);
        addFlag(c, QStringLiteral("ShowSum"), qfShowSum);
        addFlag(c, QStringLiteral("DK"), qfDK);
        addIntOption(c, QStringLiteral("MinValue"), opMinValue);
        addIntOption(c, QStringLiteral("MaxValue"), opMaxValue);
        addIntOption(c, QStringLiteral("Stepvalue"), opStepValue);
        addIntOption(c, QStringLiteral("ResidualCode"), opResidualCode);
        addIntOption(c, QStringLiteral("ConstantSum"), opConstantSum);
        addStrOption(c, QStringLiteral("Pre_Text"), opPreText);
        addStrOption(c, QStringLiteral("Post_Text"), opPostText);
        return c;
    }();
    return props;
}
