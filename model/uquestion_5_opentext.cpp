#include "uquestion_5_opentext.h"

#include "MVConstants.h"

const TPropClass &TOpenText::classProps()
{
    static const TPropClass props = [] {
        using namespace questionprops;
        TPropClass c(QStringLiteral("TOpenText"), &TQuestion::classProps());
        addFlag(c, QStringLiteral("BOwS"), qfBOwS);
        addFlag(c, QStringLiteral("BOwoS"), qfBOwoS);
        addFlag(c, QStringLiteral("DoubleCheck"), qfDoubleCheck);
        addStrOption(c, QStringLiteral("InputPattern"), opInputPattern);
        addStrOption(c, QStringLiteral("Pre_Text"), opPreText);
        addStrOption(c, QStringLiteral("Post_Text"), opPostText);
        addIntOption(c, QStringLiteral("Size"), opColumnNumber);
        return c;
    }();
    return props;
}
