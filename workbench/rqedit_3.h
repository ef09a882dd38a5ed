#pragma once
// The frame that edits the current question: the question header on top, the options
// panel on the right and, below the header, one kind-specific editor frame made anew for
// every question. Child frames change the host's state only through its named properties
// (ETCS, ValValText, CFID, BatteryEditing, SelectedRow), bound by name.
#include "mvframe.h"
#include "mvproperties.h"

#include <functional>

class QSplitter;
class TCodeFrame;
class TfrQHead;

// Which editor frame a question gets.
enum class TEditorFrameClass { efNone, efGrids, efControls };

class TfrQEdit : public TFrame, public TPersistent
{
    Q_OBJECT
public:
    explicit TfrQEdit(QWidget *parent = nullptr);
    ~TfrQEdit() override;

    // Seams for the frames that other screens provide. Without a factory (or when it gives
    // null) there is no editor frame, or no options panel; the host works on without them.
    // The options panel may offer the invokable slots SetBatteryMode(bool), UpdateSync()
    // and SetCodeItem(void *); a grids frame TabControl1Change() and CodeItemAt(int) -> void*
    // (the option item of line N of its code list, counted from 1; null when it has fewer
    // lines). A selected row below 1 gives the options panel no item.
    static std::function<TFrame *(TEditorFrameClass kind, QWidget *parent)> CreateEditorFrame;
    static std::function<TFrame *(QWidget *parent)> CreateOptionsPanel;

    static TEditorFrameClass EditorFrameClass(const TQuestion *question);

    void setCQ(TQuestion *question) override;
    // The editor frame's verdict; true without an editor frame. The header and the options
    // panel write into the question themselves.
    bool SaveToQuestion() override;
    Q_INVOKABLE void ClearQuestion() { setCQ(nullptr); }
    // The question stops sharing another question's frame and uses its own.
    void UseOwnFrame();
    // The same, with the shared frame's codes copied into the own list first or not.
    void UseOwnFrame(bool copyCodes);
    // The question uses its own frame, and its list shows the codes of `frame` (none: an
    // empty list), to be stored when the list is committed.
    void CopyIntoOwnList(const TCodeFrame *frame);
    // The language frame belongs to the main window; not owned.
    void SetLanguageFrame(TFrame *frame) { mLanguageFrame = frame; }

    TfrQHead *Header() const { return mHeader; }
    TFrame *OptionsPanel() const { return mOptions; }
    TFrame *EditorFrame() const { return mEditor; }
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
    void SetCFID(int cfid);
    bool GetBatteryEditing() const { return BatteryEditing; }
    void SetBatteryEditing(bool on);
    void SetSelectedRow(int row);

    bool BatteryEditing = false;

    QWidget *pnlOptions, *pnlCodes, *Panel1, *pnlEditor;
    QSplitter *Splitter1, *Splitter3;

private:
    void updateSync() const;
    void freeEditor();

    TfrQHead *mHeader = nullptr;
    TFrame *mOptions = nullptr;
    TFrame *mEditor = nullptr;
    TEditorFrameClass mEditorKind = TEditorFrameClass::efNone;
    TFrame *mLanguageFrame = nullptr;
};
