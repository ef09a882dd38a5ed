/*
 * Builds the modal dialog that edits one code frame: a TCFEditor fills the window above a row of
 * three buttons. The constructor hands the editor the questionnaire first, then the frame found
 * for cfid. OK asks the editor to save its lines into frame mCFID and closes only when that
 * succeeds; Close and Cancel both reject. Popup builds the dialog on the stack and runs it through
 * the prompts service.
 */
#include "fquery.h"

#include "codeframe_5.h"
#include "mvprompts.h"
#include "rcfeditor_3.h"
#include "uqnnr_5.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

Tfquery::Tfquery(TQuestionnaire &qnnr, int cfid, QWidget *parent) : QDialog(parent), mCFID(cfid)
{
    setObjectName(QStringLiteral("fquery"));
    setWindowTitle(QStringLiteral("fquery"));
    setMinimumSize(420, 420);
    auto *lay = new QVBoxLayout(this);
    CFEditor = new TCFEditor(this);
    CFEditor->setObjectName(QStringLiteral("CFEditor1"));
    lay->addWidget(CFEditor, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnOK = new QPushButton(QStringLiteral("OK(&O)"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnClose = new QPushButton(QStringLiteral("Close(&C)"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    // Enter in the code edit adds a code; it must not close the dialog.
    for (QPushButton *b : {btnOK, btnClose, btnCancel}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    lay->addLayout(buttons);
    connect(btnOK, &QPushButton::clicked, this, &Tfquery::btnOKClick);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    CFEditor->SetQnnr(&qnnr);
    CFEditor->SetCodeFrame(qnnr.CodeFrames->FindFrame(cfid));
    resize(520, 560);
}

void Tfquery::btnOKClick()
{
    // accept is reached only when SaveToFrame returns true inside Guarded, so a refused list
    // leaves the dialog open.
    Guarded({}, [&] {
        if (CFEditor->SaveToFrame(mCFID))
            accept();
    });
}

void Tfquery::Popup(TQuestionnaire &qnnr, int cfid, QWidget *parent)
{
    Tfquery dialog(qnnr, cfid, parent);
    Prompts().ExecDialog(dialog);
}
