#pragma once
// The process-wide loader of the embedded browser: one per run, started at start-up with
// its user-data folder "CustomCache" beside the program file. The preview frames create
// their browsers on it once it is initialised.
#include <QString>

class QWebEngineProfile;

class TWebViewLoader
{
public:
    enum TState { wlsStarting, wlsInitialised, wlsFailed };

    // The folder of the program file followed by "/CustomCache".
    static QString DefaultUserDataFolder();

    QString UserDataFolder;
    TState State = wlsStarting;
    // The browser profile that keeps its data in UserDataFolder; null until started.
    QWebEngineProfile *Profile = nullptr;

    // Creates the folder and the profile (needs the application object).
    void Start();
};

TWebViewLoader &GlobalWebViewLoader();
