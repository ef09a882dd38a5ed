/*
 * Builds a text dialog with a plain-text memo that does not wrap, above an OK/Cancel/Help button
 * box. SetText and GetText move the whole text into and out of the memo. OK goes through
 * okClicked, which runs the optional check set by SetCheck and accepts only when that check gives
 * no reason; Cancel rejects. Edit covers the whole round trip: it loads the text, runs the dialog
 * modally, and returns the text or nothing.
 */
#include "ftexteditor.h"

#include "mvprompts.h"

#include <QDialogButtonBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

TTextEditor::TTextEditor(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TextEditor"));
    setWindowTitle(QStringLiteral("Text Editor"));
    setMinimumSize(590, 433);
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(7, 7, 7, 7);

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    // Code lists are edited line by line: a wrapped line would look like two codes.
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    lay->addWidget(Memo1);

    ButtonPanel = new QDialogButtonBox(
        QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Help, this);
    ButtonPanel->setObjectName(QStringLiteral("ButtonPanel"));
    ButtonPanel->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    ButtonPanel->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Cancel"));
    QPushButton *help = ButtonPanel->button(QDialogButtonBox::Help);
    help->setText(QStringLiteral("Help"));
    // There is no help text to show: a button that cannot act stays disabled.
    help->setEnabled(false);
    connect(ButtonPanel, &QDialogButtonBox::accepted, this, &TTextEditor::okClicked);
    connect(ButtonPanel, &QDialogButtonBox::rejected, this, &QDialog::reject);
    lay->addWidget(ButtonPanel);
    resize(590, 433);
}

void TTextEditor::SetText(const QString &text)
{
    Memo1->setPlainText(text);
}

QString TTextEditor::GetText() const
{
    return Memo1->toPlainText();
}

void TTextEditor::okClicked()
{
    // When no check is set, any text is taken. A reason from the check is shown as a message, and
    // the early return keeps the dialog open with the user's text.
    if (mCheck) {
        if (const std::optional<QString> why = mCheck(GetText())) {
            Prompts().ShowMessage(*why);
            return;
        }
    }
    accept();
}

std::optional<QString> TTextEditor::Edit(const QString &text, QWidget *parent, TCheck check)
{
    TTextEditor dialog(parent);
    dialog.SetText(text);
    dialog.SetCheck(std::move(check));
    // Any result other than Accepted gives nullopt, including a window closed by its frame button,
    // so the caller never gets a half-edited text.
    if (Prompts().ExecDialog(dialog) != QDialog::Accepted)
        return std::nullopt;
    return dialog.GetText();
}
