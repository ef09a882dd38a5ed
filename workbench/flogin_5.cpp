/*
 * The login dialog of the survey server: the tab bar chooses between logging in and signing up,
 * and OK sends the fields to the matching service call. On the Log in tab, leaving a changed
 * company id asks the server how many users the company has; that answer decides whether the user
 * id is filled in and locked, required, or the company id is refused. mLookupAttached and mDone
 * gate that look-up, so that Cancel, Escape, closing the window and a finished login never ask the
 * server. Message carries the outcome for the caller.
 */
#include "flogin_5.h"

#include "mverrors.h"
#include "mvprompts.h"
#include "mvserviceseam.h"
#include "mvtext.h"

#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QVBoxLayout>

// Message holds exactly this text after Cancel, Escape or closing the window, so callers can
// compare against it.
const QString TfLogIn::kLoginCancelled = QStringLiteral("Login cancelled");
const QString TfLogIn::kNotResponding = QStringLiteral("Server is not responding. Try Later.");

namespace {

// Tab indices in the order the tabs are added in the constructor.
const int kTabLogIn = 0;
const int kTabSignUp = 1;

} // namespace

TfLogIn::TfLogIn(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("fLogIn"));
    setWindowTitle(QStringLiteral("Log In"));
    // No border icons, single border.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);

    auto *root = new QVBoxLayout(this);
    TabControl1 = new QTabBar(this);
    TabControl1->setObjectName(QStringLiteral("TabControl1"));
    TabControl1->addTab(QStringLiteral("Log in"));
    TabControl1->addTab(QStringLiteral("Sign up"));
    TabControl1->setFocusPolicy(Qt::NoFocus);
    root->addWidget(TabControl1);

    auto *form = new QFormLayout();
    leUid = new QLineEdit(this);
    leUid->setObjectName(QStringLiteral("leUid"));
    leIvid = new QLineEdit(this);
    leIvid->setObjectName(QStringLiteral("leIvid"));
    lePassword = new QLineEdit(this);
    lePassword->setObjectName(QStringLiteral("lePassword"));
    lePassword->setEchoMode(QLineEdit::Password);
    lePassword->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));
    form->addRow(QStringLiteral("Company ID"), leUid);
    form->addRow(QStringLiteral("User ID (email)"), leIvid);
    form->addRow(QStringLiteral("Password"), lePassword);
    root->addLayout(form);

    auto *buttons = new QHBoxLayout();
    bbtnHelp = new QPushButton(QStringLiteral("Help"), this);
    bbtnHelp->setObjectName(QStringLiteral("bbtnHelp"));
    bbtnOK = new QPushButton(QStringLiteral("OK"), this);
    bbtnOK->setObjectName(QStringLiteral("bbtnOK"));
    bbtnOK->setDefault(true);
    bbtnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    bbtnCancel->setObjectName(QStringLiteral("bbtnCancel"));
    // Cancel never takes the focus: leaving the company id edit for Cancel must not ask
    // the server anything.
    bbtnCancel->setFocusPolicy(Qt::NoFocus);
    // Help takes no focus either, so clicking it leaves the focus in the company id edit and fires
    // no editingFinished.
    bbtnHelp->setFocusPolicy(Qt::NoFocus);
    buttons->addWidget(bbtnHelp);
    buttons->addStretch();
    buttons->addWidget(bbtnOK);
    buttons->addWidget(bbtnCancel);
    root->addLayout(buttons);
    // At least 360 pixels wide, as tall as the layout asks, and fixed so the user cannot resize
    // it.
    setFixedSize(sizeHint().expandedTo(QSize(360, 0)));

    // Leaving the company id edit runs the look-up; the event filter re-attaches the look-up each
    // time the edit gets the focus.
    connect(leUid, &QLineEdit::editingFinished, this, &TfLogIn::leUidEditingDone);
    leUid->installEventFilter(this);
    connect(TabControl1, &QTabBar::currentChanged, this, &TfLogIn::TabControl1Change);
    connect(bbtnOK, &QPushButton::clicked, this, &TfLogIn::bbtnOKClick);
    connect(bbtnCancel, &QPushButton::clicked, this, &TfLogIn::bbtnCancelClick);
    connect(bbtnHelp, &QPushButton::clicked, this, [] {
        Prompts().ShowMessage(
            QStringLiteral("Log in: your company ID, your user ID (e-mail) and your password.\n"
                           "Sign up: a new ID, your e-mail address and a password."));
    });
}

QString TfLogIn::CompanyID() const
{
    return leUid->text();
}

QString TfLogIn::UserID() const
{
    return leIvid->text();
}

QString TfLogIn::Password() const
{
    return lePassword->text();
}

bool TfLogIn::eventFilter(QObject *watched, QEvent *event)
{
    // Only focus-in of the company id edit is acted on; the event still goes on to the base
    // filter, so it is never swallowed.
    if (watched == leUid && event->type() == QEvent::FocusIn)
        leUidEnter();
    return QDialog::eventFilter(watched, event);
}

void TfLogIn::leUidEnter()
{
    // After a finished login or Cancel, refocusing the edit does not re-arm the look-up.
    if (!mDone)
        mLookupAttached = true;
}

void TfLogIn::leUidEditingDone()
{
    if (!mLookupAttached || mDone)
        return;
    Guarded({}, [&] {
        const QString company = mv::Trim(CompanyID());
        // No look-up on the Sign up tab: there the company id is a new one the server should not
        // know yet.
        if (company.isEmpty() || TabControl1->currentIndex() != kTabLogIn)
            return;
        // Leaving the edit again without a change asks nothing more.
        if (!leUid->isModified())
            return;
        // Cleared before the semicolon check and the server call, so a refusal or a missing answer
        // is not repeated until the text changes again.
        leUid->setModified(false);
        if (company.contains(u';')) {
            // The company id is known to contain ';' here, so this always shows the message.
            refuseSemicolons();
            return;
        }
        const QString answer = mv::Trim(wbservice::GetUserCount(company));
        if (answer.isEmpty()) {
            // No answer: the user id stays open and required.
            leIvid->setEnabled(true);
            Prompts().ShowMessage(kNotResponding);
            return;
        }
        // A non-numeric answer becomes -1: "3" gives n = 3 and an open user id, while an answer
        // such as a user's name gives -1 and is put into the locked user id.
        const int n = mv::TryStrToInt(answer).value_or(-1);
        if (n == -1) {
            // The server named the company's only user.
            leIvid->setText(answer);
            leIvid->setEnabled(false);
            lePassword->setFocus();
        } else if (n == 0) {
            Prompts().ShowMessage(mv::Format(
                QStringLiteral("Company ID \"%s\" not found. Please try again"), {company}));
            leUid->clear();
            leUid->setFocus();
        } else {
            leIvid->setEnabled(true);
            leIvid->setFocus();
        }
    });
}

void TfLogIn::TabControl1Change()
{
    // Going back to the Log in tab does not lock the user id again.
    if (TabControl1->currentIndex() == kTabSignUp)
        leIvid->setEnabled(true);
}

bool TfLogIn::refuseSemicolons()
{
    // Returns true when it refused, so callers stop.
    if (!CompanyID().contains(u';') && !UserID().contains(u';'))
        return false;
    Prompts().ShowMessage(QStringLiteral("Company ID and User ID must not contain \";\""));
    return true;
}

void TfLogIn::bbtnOKClick()
{
    Guarded({}, [&] {
        if (TabControl1->currentIndex() == kTabSignUp)
            okSignUp();
        else
            okLogIn();
    });
}

void TfLogIn::okLogIn()
{
    // A locked user id was filled by the server and is not checked; an open one is required.
    const bool needUser = leIvid->isEnabled();
    if (CompanyID().isEmpty() || Password().isEmpty() || (needUser && UserID().isEmpty())) {
        Prompts().ShowMessage(QStringLiteral("Please fill in User_ID, (email) and Password"));
        return;
    }
    if (refuseSemicolons())
        return;
    Message.clear();
    QString answer;
    // Only the company id is trimmed; user id and password go as typed.
    const bool accepted = wbservice::LogIn(mv::Trim(CompanyID()), UserID(), Password(), answer);
    Message = answer;
    if (accepted) {
        // Set before accept, so the focus leaving the company id edit while closing asks nothing.
        mDone = true;
        accept();
        return;
    }
    Prompts().ShowMessage(QStringLiteral("Login failed - ") + answer);
}

void TfLogIn::okSignUp()
{
    if (CompanyID().isEmpty() || Password().isEmpty() || UserID().isEmpty()) {
        Prompts().ShowMessage(QStringLiteral("Please fill in User_ID, Email and Password"));
        return;
    }
    if (refuseSemicolons())
        return;
    // Example: " abc " is sent as "ABC"; the sign-up succeeded only when the server answers "ABC".
    const QString id = mv::UpperCase(mv::Trim(CompanyID()));
    const QString answer = wbservice::RegisterUser(id, Password(), UserID());
    if (answer == id) {
        mDone = true;
        accept();
        return;
    }
    // An empty answer is either a refusal or no answer at all; a look-up tells which.
    if (answer.isEmpty() && mv::Trim(wbservice::GetUserCount(id)).isEmpty()) {
        Prompts().ShowMessage(kNotResponding);
        return;
    }
    Prompts().ShowMessage(QStringLiteral("Your ID is already occupied. Please try another one"));
    // A non-empty answer other than the id, or an empty one while the look-up answers, counts as a
    // taken id.
    leUid->clear();
}

void TfLogIn::bbtnCancelClick()
{
    // Detached first, so that leaving the edit does not ask the server.
    mLookupAttached = false;
    mDone = true;
    Message = kLoginCancelled;
    // The base reject, because this class's reject calls back here and would recurse.
    QDialog::reject();
}

void TfLogIn::reject()
{
    // Escape and the window's close take the same way as Cancel.
    bbtnCancelClick();
}
