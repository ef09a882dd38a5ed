/*
 * Prepares the one browser profile the preview frames share. Start uses UserDataFolder, by default
 * the program folder's CustomCache, or else the user's cache location, and marks the loader failed
 * when neither folder can be made. GlobalWebViewLoader hands out the single instance.
 */
#include "rWVBrowser_loader.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>
#include <QWebEngineProfile>

QString TWebViewLoader::DefaultUserDataFolder()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/CustomCache");
}

void TWebViewLoader::Start()
{
    // After success or failure, a repeated call changes nothing.
    if (State != wlsStarting || Profile)
        return;
    if (UserDataFolder.isEmpty())
        UserDataFolder = DefaultUserDataFolder();
    if (!QDir().mkpath(UserDataFolder)) {
        // An installed program usually may not write beside itself: the user's cache
        // folder holds the browser's data then.
        UserDataFolder = QStandardPaths::writableLocation(QStandardPaths::CacheLocation)
                         + QStringLiteral("/CustomCache");
        if (!QDir().mkpath(UserDataFolder)) {
            State = wlsFailed;
            return;
        }
    }
    // The named profile keeps its data on disk and belongs to the application object, so it lives
    // for the rest of the run.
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
