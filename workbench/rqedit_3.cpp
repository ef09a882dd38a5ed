/*
 * Lays out the question editor in two splitters, with the codes area beside the options panel and
 * the header above the editor frame. On each setCQ it drops the old editor frame and builds a new
 * one from the factories, chosen by the question's editor class. It then hands the same question
 * to the header, the options panel and the language frame. BatteryEditing decides which side of
 * the question the code-frame properties touch: SyncB and ValidB for elements, SyncC and ValidC
 * for answers. Writes to CFID, BatteryEditing and SelectedRow keep the options panel and code grid
 * in step.
 */
#include "rqedit_3.h"

#include "MVConstants.h"
#include "codeframe_5.h"
#include "mvprompts.h"
#include "rqhead_3.h"
#include "uqnnr_5.h"
#include "uquestion_5.h"

#include <QSplitter>
#include <QVBoxLayout>

// The options panel is made once here and lives as long as the host, while the editor frame is
// remade for every question.
TfrQEdit::TfrQEdit(QWidget *parent, const TFrameFactories &frames)
    : TEditorHost(parent), mFrames(frames)
{
    setObjectName(QStringLiteral("frQEdit"));
    Splitter3 = new QSplitter(Qt::Horizontal, this);
    Splitter3->setObjectName(QStringLiteral("Splitter3"));
    FillPanel(this, Splitter3);
    pnlCodes = new QWidget(Splitter3);
    pnlCodes->setObjectName(QStringLiteral("pnlCodes"));
    pnlOptions = new QWidget(Splitter3);
    pnlOptions->setObjectName(QStringLiteral("pnlOptions"));
    Splitter3->addWidget(pnlCodes);
    Splitter3->addWidget(pnlOptions);
    // Only the codes pane takes extra width; the options pane keeps its 380 px start.
    Splitter3->setStretchFactor(0, 1);
    Splitter3->setSizes({600, 380});

    Splitter1 = new QSplitter(Qt::Vertical, pnlCodes);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    FillPanel(pnlCodes, Splitter1);
    Panel1 = new QWidget(Splitter1);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    pnlEditor = new QWidget(Splitter1);
    pnlEditor->setObjectName(QStringLiteral("pnlEditor"));
    // pnlEditor must end up with a layout, because setCQ adds each new editor frame through
    // pnlEditor->layout().
    FillPanel(pnlEditor, nullptr);
    Splitter1->addWidget(Panel1);
    Splitter1->addWidget(pnlEditor);
    Splitter1->setSizes({285, 400});

    mHeader = new TfrQHead(Panel1);
    FillPanel(Panel1, mHeader);
    connect(mHeader, &TFrame::QuestionWritten, this, &TFrame::QuestionWritten);
    // A missing factory and a null result both leave mOptions null, and every later use checks for
    // that.
    std::unique_ptr<TOptionsPanel> options =
        mFrames.OptionsPanel ? mFrames.OptionsPanel(pnlOptions) : nullptr;
    if (options) {
        options->setParent(pnlOptions); // the panel owns it from here
        mOptions = options.release();
        FillPanel(pnlOptions, mOptions);
        connect(mOptions, &TFrame::OwnFrameRequested, this,
                [this](bool copyCodes) { Guarded({}, [&] { UseOwnFrame(copyCodes); }); });
    } else {
        FillPanel(pnlOptions, nullptr);
    }
}

TfrQEdit::~TfrQEdit()
{
    freeEditor();
}

TEditorFrameClass TfrQEdit::EditorFrameClass(const TQuestion *question)
{
    return question ? KindTraits(question->QType).editor : TEditorFrameClass::efNone;
}

// mGrid points at the same object as mEditor, so both are cleared before the delete. After that,
// nothing can reach the frame being destroyed through either pointer.
void TfrQEdit::freeEditor()
{
    if (mEditor) {
        // Its frame must not outlive the question it was made for.
        TFrame *old = mEditor;
        mEditor = nullptr;
        mGrid = nullptr;
        mEditorKind = TEditorFrameClass::efNone;
        old->hide();
        old->setParent(nullptr);
        delete old;
    }
}

void TfrQEdit::setCQ(TQuestion *question)
{
    TFrame::setCQ(question);
    mQuestion = question;
    // The old frame goes before the new one is made, so it never sees the new question.
    freeEditor();
    if (question) {
        // These flags are written into the question each time it is shown. A multiple choice
        // always becomes multi-select, and a vertical grid, or a horizontal grid whose sub-type is
        // vertical grid, gets qfEditorMark17.
        const int subType = question->GetIntOption(opSubType);
        if (question->QType == qkMultipleChoice)
            question->SetFlag(qfMultiSelect, true);
        if (question->QType == qkVerticalGrid
            || (question->QType == qkHorizontalGrid && subType == qkVerticalGrid))
            question->SetFlag(qfEditorMark17, true);
        // The mode follows the question shown: a form edits its elements, any other
        // question starts on its answer codes, and a grids frame switches it by its tab.
        BatteryEditing = subType == qkUserDefinedForm;
        const TEditorFrameClass kind = EditorFrameClass(question);
        std::unique_ptr<TFrame> editor;
        // Only the grids and controls classes get a frame, and only when their factory exists;
        // otherwise mEditor stays null and SaveToQuestion returns true.
        if (kind == TEditorFrameClass::efGrids && mFrames.CodeGrid) {
            std::unique_ptr<TCodeGrid> grid = mFrames.CodeGrid(*this, pnlEditor);
            // The typed pointer is taken before ownership moves into editor.
            mGrid = grid.get();
            editor = std::move(grid);
        } else if (kind == TEditorFrameClass::efControls && mFrames.ControlsEditor) {
            editor = mFrames.ControlsEditor(pnlEditor);
        }
        if (editor) {
            editor->setParent(pnlEditor); // the panel owns it until freeEditor
            pnlEditor->layout()->addWidget(editor.get());
            mEditor = editor.release();
            mEditorKind = kind;
            mEditor->SetQnnr(mQnnr);
            mEditor->setCQ(question);
        }
    } else {
        BatteryEditing = false;
    }
    mHeader->setCQ(question);
    if (mOptions) {
        mOptions->setCQ(question);
        // Whatever the question before was edited in, the panel shows this one's mode.
        mOptions->SetBatteryMode(BatteryEditing);
    }
    if (mLanguageFrame)
        mLanguageFrame->setCQ(question);
}

bool TfrQEdit::SaveToQuestion()
{
    return mEditor ? mEditor->SaveToQuestion() : true;
}

void TfrQEdit::CommitHeader()
{
    mHeader->SaveToQuestion();
}

void TfrQEdit::UseOwnFrame()
{
    // The own frame's id is the question number, negated for elements: question 12 gets CFID -12
    // in battery mode and 12 otherwise.
    if (mQuestion)
        SetCFID(BatteryEditing ? -mQuestion->Qnumber : mQuestion->Qnumber);
}

void TfrQEdit::UseOwnFrame(bool copyCodes)
{
    if (!mQuestion)
        return;
    // The shared id must be read now, because CopyIntoOwnList calls UseOwnFrame, which overwrites
    // SyncB or SyncC.
    const int shared = BatteryEditing ? mQuestion->GetSyncB() : mQuestion->GetSyncC();
    // frame is null without a questionnaire, or when no frame has that id; the own list is then
    // only emptied.
    const TCodeFrame *frame = copyCodes && mQnnr ? mQnnr->CodeFrames->FindFrame(shared) : nullptr;
    if (copyCodes)
        CopyIntoOwnList(frame);
    else
        UseOwnFrame();
}

void TfrQEdit::CopyIntoOwnList(const TCodeFrame *frame)
{
    // The list shown is the question's own from here on; committing it stores the codes.
    UseOwnFrame();
    TValueListEditor *list = mGrid ? mGrid->GetEditor() : nullptr;
    if (!list)
        return;
    // Existing rows are replaced, not added to.
    list->setRowCount(0);
    if (frame)
        for (int i = 0; i < frame->Count(); ++i)
            list->InsertRow(frame->CodeStrAt(i), frame->TextAt(i));
}

void TfrQEdit::updateSync() const
{
    if (mOptions)
        mOptions->UpdateSync();
}

// ---------------------------------------------------------------- named properties

const TPropClass &TfrQEdit::propClass() const
{
    // Built once for every instance; these names are what child frames bind to.
    static const TPropClass cls = [] {
        TPropClass c(QStringLiteral("TfrQEdit"), nullptr);
        c.addString<TfrQEdit>(
            QStringLiteral("ETCS"), [](const TfrQEdit &f) { return f.GetETCS(); },
            [](TfrQEdit &f, const QString &v) { f.SetETCS(v); });
        c.addString<TfrQEdit>(
            QStringLiteral("ValValText"), [](const TfrQEdit &f) { return f.GetValValText(); },
            [](TfrQEdit &f, const QString &v) { f.SetValValText(v); });
        c.addInt<TfrQEdit>(
            QStringLiteral("CFID"), [](const TfrQEdit &f) { return f.GetCFID(); },
            [](TfrQEdit &f, int v) { f.SetCFID(v); });
        c.addBool<TfrQEdit>(
            QStringLiteral("BatteryEditing"),
            [](const TfrQEdit &f) { return f.GetBatteryEditing(); },
            [](TfrQEdit &f, bool v) { f.SetBatteryEditing(v); });
        // SelectedRow is write-only: reading it always gives 0.
        c.addInt<TfrQEdit>(
            QStringLiteral("SelectedRow"), [](const TfrQEdit &) { return 0; },
            [](TfrQEdit &f, int v) { f.SetSelectedRow(v); });
        return c;
    }();
    return cls;
}

QString TfrQEdit::GetETCS() const
{
    return mQuestion ? mQuestion->ETCS.text() : QString();
}

void TfrQEdit::SetETCS(const QString &text)
{
    if (mQuestion)
        mQuestion->ETCS.setText(text);
}

QString TfrQEdit::GetValValText() const
{
    if (!mQuestion)
        return QString();
    return (BatteryEditing ? mQuestion->ValidB : mQuestion->ValidC).delimitedText();
}

void TfrQEdit::SetValValText(const QString &text)
{
    if (mQuestion)
        (BatteryEditing ? mQuestion->ValidB : mQuestion->ValidC).setDelimitedText(text);
}

int TfrQEdit::GetCFID() const
{
    // Each read also refreshes the options panel's sync display, even without a question.
    updateSync();
    if (!mQuestion)
        return 0;
    return BatteryEditing ? mQuestion->GetSyncB() : mQuestion->GetSyncC();
}

void TfrQEdit::SetCFID(int cfid)
{
    if (!mQuestion)
        return;
    // The field is written directly, then the sync display is refreshed and the grid shows its
    // frame tab.
    if (BatteryEditing)
        mQuestion->SyncB = cfid;
    else
        mQuestion->SyncC = cfid;
    updateSync();
    if (mGrid)
        mGrid->ShowFrameTab();
}

void TfrQEdit::SetBatteryEditing(bool on)
{
    // Setting the same mode again does nothing, so the options panel hears only of real switches.
    if (on == BatteryEditing)
        return;
    BatteryEditing = on;
    if (mOptions)
        mOptions->SetBatteryMode(on);
}

void TfrQEdit::SetSelectedRow(int row)
{
    // A row of 0 or below clears the panel's item.
    if (row < 1) {
        // No code selected: the grids frame is about to free the items it showed.
        if (mOptions)
            mOptions->SetCodeItem(nullptr);
        return;
    }
    if (!mGrid)
        return;
    TCodeItem *item = mGrid->CodeItemAt(row);
    // A row with no item, or any row without a grid, leaves the panel's previous item in place.
    if (item && mOptions)
        mOptions->SetCodeItem(item);
}
