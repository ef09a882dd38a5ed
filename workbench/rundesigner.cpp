#include "rundesigner.h"

#include "dmv_r_5.h"
#include "fqedit_5.h"
#include "mvmemory.h"
#include "mvprompts.h"
#include "mvserviceseam.h"
#include "rWVBrowser_loader.h"

#include <QApplication>

#include <iostream>

#include <unistd.h>

namespace {

// Whatever ends the run, later code asks the Qt dialogs again, never prompts that are gone.
class TPromptsInstalled
{
public:
    explicit TPromptsInstalled(IPrompts *prompts) { SetPrompts(prompts); }
    ~TPromptsInstalled() { SetPrompts(nullptr); }
    TPromptsInstalled(const TPromptsInstalled &) = delete;
    TPromptsInstalled &operator=(const TPromptsInstalled &) = delete;
};

} // namespace

void PrepareDesignerProcess()
{
    mv::KeepLargeBlocksInProcess();
    // The browser's sandbox cannot run as root; it then ends the whole process.
    if (::geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

int RunDesigner(QApplication &app, IPrompts *prompts)
{
    QApplication::setApplicationName(QStringLiteral("questionnaire-designer"));
    // Not the display name: Qt would append it to every window's caption.
    TQtPrompts::DefaultCaption = TfQEdit::kCaption;
    const TPromptsInstalled installed(prompts);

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
    TfQEdit window;
    dataModule.setBaseEndpoint(endpoint);
    window.SurveyLinkFormat = wbservice::SurveyLinkFormatFor(endpoint);
    window.show();
    return app.exec();
}
