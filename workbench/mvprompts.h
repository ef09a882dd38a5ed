#pragma once
// Every message box, question, input box, file chooser, URL opening, modal dialog and wait
// cursor of the workbench goes through one injectable service. The screens never call
// QMessageBox and friends themselves, so they run headless and tests script the answers.
#include <QString>
#include <QStringList>

#include <functional>

class QDialog;
class QWidget;

// Results of a question box or a modal dialog.
enum class TModalResult { mrNone, mrOk, mrCancel, mrYes, mrNo };

// The buttons a question box offers.
enum TMsgButtons { mbYes = 1, mbNo = 2, mbCancel = 4, mbOK = 8 };

class IPrompts
{
public:
    virtual ~IPrompts() = default;
    // A plain message box with an OK button.
    virtual void ShowMessage(const QString &text) = 0;
    // A question box with the given buttons (a combination of TMsgButtons); an empty caption
    // takes the application's name.
    virtual TModalResult Confirm(const QString &caption, const QString &text, int buttons) = 0;
    // An input box; false when cancelled (value then unchanged).
    virtual bool InputQuery(const QString &caption, const QString &prompt, QString &value) = 0;
    // A file to open; empty when the user cancels.
    virtual QString OpenFileName(const QString &title, const QString &filter) = 0;
    // A file to write; empty when the user cancels.
    virtual QString SaveFileName(const QString &title, const QString &filter) = 0;
    // Opens an address in the default browser.
    virtual bool OpenUrl(const QString &url) = 0;
    // Shows a dialog modally; the dialog's result code (QDialog::Accepted / Rejected).
    virtual int ExecDialog(QDialog &dialog) = 0;
    // The hour-glass cursor; nested calls stack.
    virtual void BeginWait() = 0;
    virtual void EndWait() = 0;
};

// The service in use. Without one set, a Qt implementation with real dialogs.
IPrompts &Prompts();
// Replaces the service (not owned); null goes back to the Qt implementation.
void SetPrompts(IPrompts *prompts);

// Shows the hour-glass cursor for its lifetime.
class TWaitCursor
{
public:
    TWaitCursor() { Prompts().BeginWait(); }
    ~TWaitCursor() { Prompts().EndWait(); }
    TWaitCursor(const TWaitCursor &) = delete;
    TWaitCursor &operator=(const TWaitCursor &) = delete;
};

// The Qt implementation: message boxes, input dialogs, file dialogs, desktop services.
class TQtPrompts : public IPrompts
{
public:
    // The caption of boxes asked without one (the program's title).
    static QString DefaultCaption;

    void ShowMessage(const QString &text) override;
    TModalResult Confirm(const QString &caption, const QString &text, int buttons) override;
    bool InputQuery(const QString &caption, const QString &prompt, QString &value) override;
    QString OpenFileName(const QString &title, const QString &filter) override;
    QString SaveFileName(const QString &title, const QString &filter) override;
    bool OpenUrl(const QString &url) override;
    int ExecDialog(QDialog &dialog) override;
    void BeginWait() override;
    void EndWait() override;
};

// Asks before a list is replaced as a whole, naming what goes: "Replace the N rows of
// question X?" (OK and Cancel), followed by `detail` on lines of its own when given. True
// when there is nothing to lose or the user chose OK.
bool ConfirmReplaceRows(int rows, const QString &owner, const QString &detail = QString());

// Runs an event handler so that no C++ exception crosses the event loop: an abort is
// silent, any other error shows `message` when it is given, else the error's own text.
void Guarded(const QString &message, const std::function<void()> &body);
// As Guarded, and the message says which operation failed and why:
// "<operation> failed: <the error's text>".
void GuardedStep(const QString &operation, const std::function<void()> &body);
// The text of the exception being handled (inside a catch block).
QString CurrentExceptionText();
