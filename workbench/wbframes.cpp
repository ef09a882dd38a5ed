#include "wbframes.h"

#include "fquery.h"
#include "rcontrols_5.h"
#include "rqedit_3.h"
#include "rqlist_5.h"

void InstallWorkbenchFrames()
{
    TfrQEdit::CreateEditorFrame = [](TEditorFrameClass kind, QWidget *parent) -> TFrame * {
        switch (kind) {
        case TEditorFrameClass::efControls:
            return new TfrControls(parent);
        default:
            return nullptr;
        }
    };
    TfrQList::PopupCFEditor = &Tfquery::Popup;
}
