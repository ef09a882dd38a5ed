#include "rqedit_3.h"

#include "MVConstants.h"
#include "codeframe_5.h"
#include "mverrors.h"
#include "mvprompts.h"
#include "rqhead_3.h"
#include "uqnnr_5.h"
#include "uquestion_5_kindcodes.h"
#include "uquestion_5_kinds.h"

#include <QSplitter>
#include <QVBoxLayout>

std::function<TFrame *(TEditorFrameClass, QWidget *)> TfrQEdit::CreateEditorFrame;
std::function<TFrame *(QWidget *)> TfrQEdit::CreateOptionsPanel;

namespace {

void fill(QWidget *parent, QWidget *child)
{
    auto *lay = new QVBoxLayout(parent);
    lay->setContentsMargins(0, 0, 0, 0);
    if (child)
        lay->addWidget(child);
}

} // namespace

TfrQEdit::TfrQEdit(QWidget *parent) : TFrame(parent)
{
    setObjectName(QStringLiteral("frQEdit"));
    Splitter3 = new QSplitter(Qt::Horizontal, this);
    Splitter3->setObjectName(QStringLiteral("Splitter3"));
    fill(this, Splitter3);
    pnlCodes = new QWidget(Splitter3);
    pnlCodes->setObjectName(QStringLiteral("pnlCodes"));
    pnlOptions = new QWidget(Splitter3);
    pnlOptions->setObjectName(QStringLiteral("pnlOptions"));
    Splitter3->addWidget(pnlCodes);
    Splitter3->addWidget(pnlOptions);
    Splitter3->setStretchFactor(0, 1);
    Splitter3->setSizes({600, 380});

    Splitter1 = new QSplitter(Qt::Vertical, pnlCodes);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    fill(pnlCodes, Splitter1);
    Panel1 = new QWidget(Splitter1);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    pnlEditor = new QWidget(Splitter1);
    pnlEditor->setObjectName(QStringLiteral("pnlEditor"));
    fill(pnlEditor, nullptr);
    Splitter1->addWidget(Panel1);
    Splitter1->addWidget(pnlEditor);
    Splitter1->setSizes({285, 400});

    mHeader = new TfrQHead(Panel1);
    fill(Panel1, mHeader);
    connect(mHeader, &TFrame::QuestionWritten, this, &TFrame::QuestionWritten);
    mOptions = CreateOptionsPanel ? CreateOptionsPanel(pnlOptions) : nullptr;
    if (mOptions) {
        mOptions->setParent(pnlOptions);
        fill(pnlOptions, mOptions);
        connect(mOptions, &TFrame::OwnFrameRequested, this,
                [this](bool copyCodes) { Guarded({}, [&] { UseOwnFrame(copyCodes); }); });
    } else {
        fill(pnlOptions, nullptr);
    }
}

TfrQEdit::~TfrQEdit()
{
    freeEditor();
}

TEditorFrameClass TfrQEdit::EditorFrameClass(const TQuestion *question)
{
    if (!question)
        return TEditorFrameClass::efNone;
    if (dynamic_cast<const TChoice *>(question) || dynamic_cast<const TNumeric *>(question)
        || dynamic_cast<const TSCale *>(question) || dynamic_cast<const TOpenText *>(question)
        || dynamic_cast<const TGrid *>(question))
        return TEditorFrameClass::efGrids;
    if (dynamic_cast<const TControls *>(question))
        return question->QType == 18 ? TEditorFrameClass::efGrids : TEditorFrameClass::efControls;
    if (dynamic_cast<const TBlockStart *>(question))
        return question->QType == 23 || question->QType == 26 ? TEditorFrameClass::efGrids
                                                                 : TEditorFrameClass::efNone;
    return TEditorFrameClass::efNone;
}

void TfrQEdit::freeEditor()
{
    if (mEditor) {
        // Its frame must not outlive the question it was made for.
        TFrame *old = mEditor;
        mEditor = nullptr;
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
    freeEditor();
    if (question) {
        const int subType = question->GetIntOption(opSubType);
        if (question->QType == 3)
            question->SetFlag(qfMultiSelect, true);
        if (question->QType == 17 || (question->QType == 16 && subType == 17))
            question->SetFlag(qfEditorMark17, true);
        // The mode follows the question shown: a form edits its elements, any other
        // question starts on its answer codes, and a grids frame switches it by its tab.
        BatteryEditing = subType == qkUserDefinedForm;
        const TEditorFrameClass kind = EditorFrameClass(question);
        if (kind != TEditorFrameClass::efNone && CreateEditorFrame) {
            if (TFrame *editor = CreateEditorFrame(kind, pnlEditor)) {
                editor->setParent(pnlEditor);
                pnlEditor->layout()->addWidget(editor);
                mEditor = editor;
                mEditorKind = kind;
                editor->SetQnnr(mQnnr);
                editor->setCQ(question);
            }
        }
    } else {
        BatteryEditing = false;
    }
    mHeader->setCQ(question);
    if (mOptions) {
        mOptions->setCQ(question);
        // Whatever the question before was edited in, the panel shows this one's mode.
        QMetaObject::invokeMethod(mOptions, "SetBatteryMode", Q_ARG(bool, BatteryEditing));
    }
    if (mLanguageFrame)
        mLanguageFrame->setCQ(question);
}

bool TfrQEdit::SaveToQuestion()
{
    return mEditor ? mEditor->SaveToQuestion() : true;
}

void TfrQEdit::UseOwnFrame()
{
    if (mQuestion)
        SetCFID(BatteryEditing ? -mQuestion->Qnumber : mQuestion->Qnumber);
}

void TfrQEdit::UseOwnFrame(bool copyCodes)
{
    if (!mQuestion)
        return;
    const int shared = BatteryEditing ? mQuestion->GetSyncB() : mQuestion->GetSyncC();
    const TCodeFrame *frame =
        copyCodes && mQnnr ? mQnnr->CodeFrames->FindFrame(shared) : nullptr;
    if (copyCodes)
        CopyIntoOwnList(frame);
    else
        UseOwnFrame();
}

void TfrQEdit::CopyIntoOwnList(const TCodeFrame *frame)
{
    // The list shown is the question's own from here on; committing it stores the codes.
    UseOwnFrame();
    TValueListEditor *list = nullptr;
    try {
        list = mEditor ? mEditor->GetEditor() : nullptr;
    } catch (const EMVError &) {
        list = nullptr;   // an editor without a code list
    }
    if (!list)
        return;
    list->setRowCount(0);
    if (frame)
        for (int i = 0; i < frame->Count(); ++i)
            list->InsertRow(frame->CodeStrAt(i), frame->TextAt(i));
}

void TfrQEdit::updateSync() const
{
    if (mOptions)
        QMetaObject::invokeMethod(mOptions, "UpdateSync");
}

// ---------------------------------------------------------------- named properties

const TPropClass &TfrQEdit::propClass() const
{
    static const TPropClass cls = [] {
        TPropClass c(QStringLiteral("TfrQEdit"), nullptr);
        c.addString<TfrQEdit>(QStringLiteral("ETCS"), [](const TfrQEdit &f) { return f.GetETCS(); },
                              [](TfrQEdit &f, const QString &v) { f.SetETCS(v); });
        c.addString<TfrQEdit>(QStringLiteral("ValValText"),
                              [](const TfrQEdit &f) { return f.GetValValText(); },
                              [](TfrQEdit &f, const QString &v) { f.SetValValText(v); });
        c.addInt<TfrQEdit>(QStringLiteral("CFID"), [](const TfrQEdit &f) { return f.GetCFID(); },
                           [](TfrQEdit &f, int v) { f.SetCFID(v); });
        c.addBool<TfrQEdit>(QStringLiteral("BatteryEditing"),
                            [](const TfrQEdit &f) { return f.GetBatteryEditing(); },
                            [](TfrQEdit &f, bool v) { f.SetBatteryEditing(v); });
        c.addInt<TfrQEdit>(QStringLiteral("SelectedRow"), [](const TfrQEdit &) { return 0; },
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
    updateSync();
    if (!mQuestion)
        return 0;
    return BatteryEditing ? mQuestion->GetSyncB() : mQuestion->GetSyncC();
}

void TfrQEdit::SetCFID(int cfid)
{
    if (!mQuestion)
        return;
    if (BatteryEditing)
        mQuestion->SyncB = cfid;
    else
        mQuestion->SyncC = cfid;
    updateSync();
    if (mEditor && mEditorKind == TEditorFrameClass::efGrids)
        QMetaObject::invokeMethod(mEditor, "TabControl1Change");
}

void TfrQEdit::SetBatteryEditing(bool on)
{
    if (on == BatteryEditing)
        return;
    BatteryEditing = on;
    if (mOptions)
        QMetaObject::invokeMethod(mOptions, "SetBatteryMode", Q_ARG(bool, on));
}

void TfrQEdit::SetSelectedRow(int row)
{
    if (row < 1) {
        // No code selected: the grids frame is about to free the items it showed.
        if (mOptions)
            QMetaObject::invokeMethod(mOptions, "SetCodeItem", Q_ARG(void *, nullptr));
        return;
    }
    if (!mEditor || mEditorKind != TEditorFrameClass::efGrids)
        return;
    void *item = nullptr;
    if (!QMetaObject::invokeMethod(mEditor, "CodeItemAt", Q_RETURN_ARG(void *, item),
                                   Q_ARG(int, row))
        || !item)
        return;
    if (mOptions)
        QMetaObject::invokeMethod(mOptions, "SetCodeItem", Q_ARG(void *, item));
}
