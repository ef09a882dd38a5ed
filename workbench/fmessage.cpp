/*
 * Builds the progress window: a bold main line, a second line for progress texts, a hidden Close
 * button and a Cancel button. SetBusy shows Cancel and makes reject and closeEvent refuse to
 * close; a click on Cancel only records a request that the running work reads through
 * CancelRequested. SetSub processes pending events, so the window repaints and Cancel clicks get
 * delivered while the work keeps the event loop busy.
 */
#include "fmessage.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFont>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TMsgForm::TMsgForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("MsgForm"));
    setWindowTitle(QStringLiteral("Message"));
    // No border icons: a title without system menu, minimise or close.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setBackgroundRole(QPalette::AlternateBase);
    setAutoFillBackground(true);
    setMinimumSize(480, 220);

    lMain = new QLabel(this);
    lMain->setObjectName(QStringLiteral("lMain"));
    lMain->setAlignment(Qt::AlignCenter);
    lMain->setWordWrap(true);
    QFont mainFont(QStringLiteral("Arial"));
    mainFont.setPixelSize(24);
    mainFont.setBold(true);
    lMain->setFont(mainFont);

    // A placeholder until the first SetSub.
    lSub = new QLabel(QStringLiteral("메시지"), this);
    lSub->setObjectName(QStringLiteral("lSub"));
    lSub->setAlignment(Qt::AlignCenter);
    lSub->setWordWrap(true);
    QFont subFont(QStringLiteral("Verdana"));
    subFont.setPixelSize(19);
    lSub->setFont(subFont);

    bbtnClose = new QPushButton(QStringLiteral("Close"), this);
    bbtnClose->setObjectName(QStringLiteral("bbtnClose"));
    bbtnClose->hide();
    // done() rather than reject(), so the busy check in reject does not apply to this button.
    connect(bbtnClose, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });

    bbtnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    bbtnCancel->setObjectName(QStringLiteral("bbtnCancel"));
    // Not auto-default, so Enter does not press Cancel.
    bbtnCancel->setAutoDefault(false);
    bbtnCancel->hide();
    connect(bbtnCancel, &QPushButton::clicked, this, [this] {
        // Nothing stops here: the work must poll CancelRequested; disabling the button shows the
        // request was taken.
        mCancelRequested = true;
        bbtnCancel->setEnabled(false);
    });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->addStretch(1);
    layout->addWidget(lMain);
    layout->addStretch(1);
    layout->addWidget(lSub);
    layout->addStretch(1);
    layout->addWidget(bbtnClose, 0, Qt::AlignHCenter);
    layout->addWidget(bbtnCancel, 0, Qt::AlignHCenter);
}

void TMsgForm::SetBusy(bool busy)
{
    mBusy = busy;
    // Each call clears an earlier cancel request and re-enables Cancel for the next run.
    mCancelRequested = false;
    bbtnCancel->setEnabled(true);
    bbtnCancel->setVisible(busy);
}

void TMsgForm::reject()
{
    // Escape: the running work would go on behind a hidden window.
    if (!mBusy)
        QDialog::reject();
}

void TMsgForm::closeEvent(QCloseEvent *event)
{
    if (mBusy)
        event->ignore();
    else
        QDialog::closeEvent(event);
}

void TMsgForm::SetMain(const QString &text)
{
    lMain->setText(text);
}

void TMsgForm::SetSub(const QString &text)
{
    lSub->setText(text);
    // Also the point where a pending click on Cancel gets recorded during the work.
    QApplication::processEvents();
}

QString TMsgForm::GetSub() const
{
    return lSub->text();
}
