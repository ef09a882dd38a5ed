#pragma once
// The frame that edits the current question: the question header on top, the options
// panel on the right and, below the header, one kind-specific editor frame made anew for
// every question. Child frames change the host's state only through its named properties
// (ETCS, ValValText, CFID, BatteryEditing, SelectedRow), bound by name; the host tells them
// through the small interfaces of their kinds (TCodeGrid, TOptionsPanel).
#include "mvframe.h"
#include "mvproperties.h"
#include "uquestion_5_kindcodes.h"
#include "wbframes.h"

class QSplitter;
class TCodeFrame;
class TfrQHead;

class TfrQEdit : public TEditorHost, public TPersistent
{
    Q_OBJECT
public:
    // The code grids, the controls editor and the options panel come from `frames`. Without
    // a factory (or when it gives null) there is no such editor frame, or no options panel;
    // the host works on without them. A selected row below 1 gives the options panel no item.
    explicit TfrQEdit(QWidget *parent = nullptr, const TFrameFactories &frames = {});
    ~TfrQEdit() override;

    // Which editor frame the question gets (its kind's trait); none without a question.
    static TEditorFrameClass EditorFrameClass(const TQuestion *question);

    void setCQ(TQuestion *question) override;
    // The editor frame's verdict; true without an editor frame. The header and the options
    // panel write into the question themselves.
    bool SaveToQuestion() override;
    void ClearQuestion() { setCQ(nullptr); }
    // ---- the question list's editor host
    void CommitHeader() override;
    void UseOwnFrame() override;
    void CopyIntoOwnList(const TCodeFrame *frame) override;
    TFrame *EditorFrame() const override { return mEditor; }
    void SetCFID(int cfid) override;
    // The question uses its own frame, with the shared frame's codes copied into the own
    // list first or not.
    void UseOwnFrame(bool copyCodes);
    // The language frame belongs to the main window; not owned.
    void SetLanguageFrame(TFrame *frame) { mLanguageFrame = frame; }

    TfrQHead *Header() const { return mHeader; }
    TOptionsPanel *OptionsPanel() const { return mOptions; }
    TEditorFrameClass EditorFrameKind() const { return mEditorKind; }
    TFrame *LanguageFrame() const { return mLanguageFrame; }

    // ---- named properties
    const TPropClass &propClass() const override;
    using TPersistent::property;
    using TPersistent::setProperty;
    QString GetETCS() const;
    void SetETCS(const QString &text);
    QString GetValValText() const;
    void SetValValText(const QString &text);
    int GetCFID() const;
    bool GetBatteryEditing() const { return BatteryEditing; }
    void SetBatteryEditing(bool on);
    void SetSelectedRow(int row);

    bool BatteryEditing = false;

    QWidget *pnlOptions, *pnlCodes, *Panel1, *pnlEditor;
    QSplitter *Splitter1, *Splitter3;

private:
    void updateSync() const;
    void freeEditor();

    TFrameFactories mFrames;
    TfrQHead *mHeader = nullptr;
    TOptionsPanel *mOptions = nullptr;
    TFrame *mEditor = nullptr;
    TCodeGrid *mGrid = nullptr; // the editor frame, when it is a code grid
    TEditorFrameClass mEditorKind = TEditorFrameClass::efNone;
    TFrame *mLanguageFrame = nullptr;
};
