// The designer's application object for the benchmarks that run its real main window
// headless: the embedded browser set up and started as in the designer's own start-up,
// with a cache folder of its own that goes with the object.
#pragma once

#include "rWVBrowser_loader.h"

#include <QApplication>
#include <QTemporaryDir>

class TDesignerBenchApp
{
public:
    TDesignerBenchApp(int &argc, char **argv) : mApp((prepare(), argc), argv)
    {
        GlobalWebViewLoader().UserDataFolder = mCache.filePath(QStringLiteral("CustomCache"));
        GlobalWebViewLoader().Start();
    }

private:
    // Before the application exists: the browser refuses to run as root with its sandbox,
    // and shares its OpenGL context only when told before the application is made.
    static void prepare()
    {
        if (qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
            qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    }

    QApplication mApp;
    QTemporaryDir mCache;
};
