// Start-up of the designer: the embedded browser's loader, the application, the data
// module (settings file, process-wide data service), the main window with its frames,
// then the server's base endpoint and the survey-link format; then the event loop.
//
// The endpoint is the one fixed at build time; SURVEY_SERVER_URL, when set, replaces it
// (https, or http on the loopback address only).
//
// MV_SMOKE_SCREENSHOT=<file.png> runs the program once without a person: it reads the
// company id, user id and password as three lines from standard input, logs in through
// the login dialog, opens the last project of the list, saves a picture of the main
// window to the file, prints the window's caption and exits.
#include "dmv_r_5.h"
#include "flogin_5.h"
#include "fprojects_5.h"
#include "fqedit_5.h"
#include "mvmemory.h"
#include "mvprompts.h"
#include "mvserviceseam.h"
#include "rWVBrowser_loader.h"
#include "wbframes.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPixmap>
#include <QTimer>

#include <cstdio>
#include <iostream>
#include <string>

#include <unistd.h>

namespace {

// Answers every prompt without a person, for the smoke run.
class TSmokePrompts : public TQtPrompts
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

} // namespace

int main(int argc, char *argv[])
{
    mv::KeepLargeBlocksInProcess();
    // The browser's sandbox cannot run as root; it then ends the whole process.
    if (::geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("questionnaire-designer"));
    // Not the display name: Qt would append it to every window's caption.
    TQtPrompts::DefaultCaption = TfQEdit::kCaption;

    const QString smokeFile = qEnvironmentVariable("MV_SMOKE_SCREENSHOT");
    TSmokePrompts smoke;
    if (!smokeFile.isEmpty()) {
        smoke.company = QString::fromStdString(readLine());
        smoke.user = QString::fromStdString(readLine());
        smoke.password = QString::fromStdString(readLine());
        SetPrompts(&smoke);
    }

    QString error;
    const QString endpoint = wbservice::ServerEndpoint(error);
    if (endpoint.isEmpty()) {
        std::cerr << "SURVEY_SERVER_URL refused: " << error.toStdString() << std::endl;
        Prompts().ShowMessage(QStringLiteral("SURVEY_SERVER_URL refused: ") + error);
        return 2;
    }

    GlobalWebViewLoader().Start();

    Tmv_r_5 dataModule;
    wbservice::InstallLoadErrorSink(dataModule);
    InstallWorkbenchFrames();
    int rc = 0;
    {
        TfQEdit window;
        dataModule.setBaseEndpoint(endpoint);
        window.SurveyLinkFormat = wbservice::SurveyLinkFormatFor(endpoint);

        if (!smokeFile.isEmpty()) {
            window.resize(1280, 800);
            window.show();
            // After the login (queued by the window's first showing) and the project.
            QTimer::singleShot(0, &window, [&] {
                QTimer::singleShot(300, &window, [&] {
                    window.grab().save(smokeFile, "PNG");
                    std::cout << "CAPTION: " << window.windowTitle().toStdString() << std::endl;
                    app.exit(window.UID.isEmpty() ? 3 : 0);
                });
            });
        } else {
            window.show();
        }
        rc = app.exec();
        if (!smokeFile.isEmpty() && !window.PID.isEmpty()) {
            // Leave the server as it was: release the project without saving.
            smoke.Confirm({}, {}, mbNo);
            window.CloseProject(false);
        }
    }
    SetPrompts(nullptr);
    return rc;
}
