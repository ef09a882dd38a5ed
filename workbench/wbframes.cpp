#include "wbframes.h"

#include "fquery.h"
#include "rqedit_3.h"
#include "rqlist_5.h"

void InstallWorkbenchFrames()
{
    TfrQEdit::CreateEditorFrame = [](TEditorFrameClass kind, QWidget *parent) -> TFrame * {
        switch (kind) {
        case TEditorFrameClass::efNone:
        default:
            Q_UNUSED(parent);
            return nullptr;
        }
    };
    TfrQList::PopupCFEditor = &Tfquery::Popup;
}
