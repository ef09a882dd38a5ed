// The designer run once without a person, as the program runs it, with prompts that answer
// for one: it reads the company id, user id and password as three lines from standard
// input, logs in through the login dialog, opens the last project of the list, saves a
// picture of the main window to the file named by its argument, prints the window's
// caption, releases the project without saving and exits (3 when the login failed).
// With "--print" after the picture's name it also prints the project through the office
// suite, says "PRINTED" and waits for a line (or the end) of standard input before it
// releases the project and exits.
#include "flogin_5.h"
#include "fprojects_5.h"
#include "fqedit_5.h"
#include "mvprompts.h"
#include "rundesigner.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QPixmap>
#include <QTimer>

#include <iostream>
#include <string>

namespace {

class TScriptedPrompts : public TQtPrompts
{
public:
    QString company, user, password;

    void ShowMessage(const QString &text) override
    {
        std::cerr << "message: " << text.toStdString() << std::endl;
    }
    TModalResult Confirm(const QString &, const QString &text, int buttons) override
    {
        std::cerr << "question: " << text.toStdString() << std::endl;
        return (buttons & mbNo) ? TModalResult::mrNo : TModalResult::mrCancel;
    }
    bool InputQuery(const QString &, const QString &, QString &) override { return false; }
    QString OpenFileName(const QString &, const QString &) override { return {}; }
    QString SaveFileName(const QString &, const QString &) override { return {}; }
    bool OpenUrl(const QString &) override { return false; }
    int ExecDialog(QDialog &dialog) override
    {
        if (auto *login = qobject_cast<TfLogIn *>(&dialog)) {
            login->leUid->setText(company);
            login->leIvid->setText(user);
            login->lePassword->setText(password);
            login->bbtnOKClick();
            if (login->result() != QDialog::Accepted)
                login->bbtnCancelClick();
            return login->result();
        }
        if (auto *projects = qobject_cast<TProjects *>(&dialog)) {
            if (projects->GetPID() <= 0)
                return QDialog::Rejected;
            projects->bbtnOKClick();
            return projects->result();
        }
        return QDialog::Rejected;
    }
    void BeginWait() override {}
    void EndWait() override {}
};

std::string readLine()
{
    std::string line;
    std::getline(std::cin, line);
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

TfQEdit *mainWindow()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *window = qobject_cast<TfQEdit *>(w))
            return window;
    return nullptr;
}

// Once the window has opened the project (or the time is up), a moment for it to paint,
// then the picture and the caption.
void finishWhenOpen(QApplication &app, const QString &picture, bool print, QDeadlineTimer deadline)
{
    TfQEdit *window = mainWindow();
    if (!window || (window->PID.isEmpty() && !deadline.hasExpired())) {
        QTimer::singleShot(100, &app, [&app, picture, print, deadline] {
            finishWhenOpen(app, picture, print, deadline);
        });
        return;
    }
    QTimer::singleShot(300, window, [&app, window, picture, print] {
        window->grab().save(picture, "PNG");
        std::cout << "CAPTION: " << window->windowTitle().toStdString() << std::endl;
        if (print) {
            window->mniPrintQnnr->trigger();
            std::cout << "PRINTED" << std::endl;
            readLine();
        }
        const int rc = window->UID.isEmpty() ? 3 : 0;
        if (!window->PID.isEmpty())
            window->CloseProject(false); // leave the server as it was
        app.exit(rc);
    });
}

} // namespace

int main(int argc, char *argv[])
{
    PrepareDesignerProcess();
    QApplication app(argc, argv);
    const bool print = argc == 3 && std::string(argv[2]) == "--print";
    if (argc != 2 && !print) {
        std::cerr << "usage: designer_smoke <picture.png> [--print]" << std::endl;
        return 2;
    }
    TScriptedPrompts prompts;
    prompts.company = QString::fromStdString(readLine());
    prompts.user = QString::fromStdString(readLine());
    prompts.password = QString::fromStdString(readLine());
    const QString picture = QString::fromLocal8Bit(argv[1]);
    QTimer::singleShot(0, &app, [&app, picture, print] {
        finishWhenOpen(app, picture, print, QDeadlineTimer(30000));
    });
    return RunDesigner(app, &prompts);
}
