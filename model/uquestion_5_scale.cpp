#include "uquestion_5_scale.h"

#include "MVConstants.h"

const TPropClass &TSCale::classProps()
{
    static const TPropClass props = [] {
        using namespace questionprops;
        TPropClass c(QStringLiteral("TSCale"), &TQuestion::classProps());
        addFlag(c, QStringLiteral("BOwS"), qfBOwS);
        addFlag(c, QStringLiteral("BOwoS"), qfBOwoS);
        addIntOption(c, QStringLiteral("MinValue"), opMinValue);
        addIntOption(c, QStringLiteral("MaxValue"), opMaxValue);
        addIntOption(c, QStringLiteral("Stepvalue"), opStepValue);
        addFlag(c, QStringLiteral("BipolarScale"), qfMultiSelect);
        addFlag(c, QStringLiteral("ShowCode"), qfShowCode);
        addStrOption(c, QStringLiteral("Pre_Text"), opPreText);
        addStrOption(c, QStringLiteral("Post_Text"), opPostText);
        return c;
    }();
    return props;
}
