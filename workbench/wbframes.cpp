/*
 * Fills the editor's and question list's static hooks with the workbench's own classes: an editor
 * frame for controls or grids, with null for every other kind, the options panel, and the
 * code-frame popup.
 */
#include "wbframes.h"

#include "fquery.h"
#include "rcontrols_5.h"
#include "rgrid_3.h"
#include "roptions_3.h"
#include "rqedit_3.h"
#include "rqlist_5.h"

void InstallWorkbenchFrames()
{
    TfrQEdit::CreateEditorFrame = [](TEditorFrameClass kind, QWidget *parent) -> TFrame * {
        switch (kind) {
        case TEditorFrameClass::efControls:
            return new TfrControls(parent);
        case TEditorFrameClass::efGrids:
            return new TfrGrids(parent);
        default:
            return nullptr;
        }
    };
    TfrQEdit::CreateOptionsPanel = [](QWidget *parent) -> TFrame * {
        return new TfrOptions(parent);
    };
    TfrQList::PopupCFEditor = &Tfquery::Popup;
}
