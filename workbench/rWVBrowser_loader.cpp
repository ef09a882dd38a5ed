#include "rWVBrowser_loader.h"

#include <QCoreApplication>
#include <QDir>
#include <QWebEngineProfile>

QString TWebViewLoader::DefaultUserDataFolder()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/CustomCache");
}

void TWebViewLoader::Start()
{
    if (State != wlsStarting || Profile)
        return;
    if (UserDataFolder.isEmpty())
        UserDataFolder = DefaultUserDataFolder();
    if (!QDir().mkpath(UserDataFolder)) {
        State = wlsFailed;
        return;
    }
    Profile = new QWebEngineProfile(QStringLiteral("CustomCache"), QCoreApplication::instance());
    Profile->setPersistentStoragePath(UserDataFolder);
    Profile->setCachePath(UserDataFolder + QStringLiteral("/Cache"));
    State = wlsInitialised;
}

TWebViewLoader &GlobalWebViewLoader()
{
    static TWebViewLoader loader;
    return loader;
}
