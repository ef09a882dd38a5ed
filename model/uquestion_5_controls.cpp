#include "uquestion_5_controls.h"

#include "MVConstants.h"

const TPropClass &TControls::classProps()
{
    static const TPropClass props = [] {
        TPropClass c(QStringLiteral("TControls"), &TQuestion::classProps());
        return c;
    }();
    return props;
}
