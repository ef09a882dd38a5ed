#pragma once
// Test doubles and fixtures of the workbench suite: a prompts service that records every
// text it is asked to show and answers from a script, the real survey server on a free
// loopback port with a temporary database, and a logging relay in front of it that keeps
// every request the designer sends.
#include "mvprompts.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class QDialog;
class Tmv_r_5;

// ---------------------------------------------------------------- prompts

class TRecordingPrompts : public IPrompts
{
public:
    struct TCall
    {
        QString kind; // "message", "confirm", "input", "open", "save", "url", "dialog"
        QString caption;
        QString text;
        int buttons = 0;
    };

    TRecordingPrompts();
    ~TRecordingPrompts() override;

    // Scripted answers, used in order; without one: Confirm answers No (or Cancel when
    // there is no No), InputQuery cancels, file choosers cancel, dialogs are closed (their reject runs).
    std::deque<TModalResult> confirmAnswers;
    std::deque<std::optional<QString>> inputAnswers; // nullopt: cancelled
    std::deque<QString> fileAnswers;                 // open and save choosers take them in turn
    std::deque<std::function<int(QDialog &)>> dialogScripts;
    bool openUrlResult = true; // false: as if no browser could be started

    QList<TCall> calls;
    int waitDepth = 0;
    int maxWaitDepth = 0;

    // Texts of the calls of one kind, in order.
    QStringList texts(const QString &kind) const;
    QStringList messages() const { return texts(QStringLiteral("message")); }
    void clear() { calls.clear(); }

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

// ---------------------------------------------------------------- request log

struct TLoggedRequest
{
    QByteArray method;
    QByteArray path;
    QByteArray body;
};

// Listens on a free loopback port, keeps each request and passes it on to the upstream
// port (or answers "0" itself when there is none).
class TLoggingRelay
{
public:
    explicit TLoggingRelay(int upstreamPort = 0);
    // Without an upstream the relay answers this text to every request (set it before
    // the requests are made).
    void setFixedAnswer(const QByteArray &answer);
    // Requests whose body holds `needle` get `answer` instead of reaching the upstream.
    void refuseBodiesContaining(const QByteArray &needle, const QByteArray &answer);
    ~TLoggingRelay();
    int port() const { return mPort; }
    QList<TLoggedRequest> requests() const;
    void clear();
    // The bodies of requests whose path ends with `suffix`.
    QStringList bodies(const QByteArray &suffix) const;

private:
    void serve();
    void handle(int client);
    int mListen = -1;
    int mPort = 0;
    int mUpstream = 0;
    QByteArray mFixedAnswer = "0";
    QByteArray mRefuseNeedle, mRefuseAnswer;
    std::atomic<bool> mStop{false};
    std::thread mThread;
    mutable std::mutex mMutex;
    QList<TLoggedRequest> mRequests;
};

// ---------------------------------------------------------------- server

// The survey server binary with a temporary SQLite database; stopped by its process id.
class TSurveyServer
{
public:
    // Extra options go to the executable after the storage options, e.g.
    // {"--seed-demo", "--demo-password", "..."}.
    explicit TSurveyServer(const QStringList &extraArgs = {});
    ~TSurveyServer();
    bool running() const { return mPid > 0; }
    int port() const { return mPort; }
    QString endpointFor(int port) const;

private:
    QTemporaryDir mDir;
    int mPort = 0;
    qint64 mPid = 0;
};

// A data module pointed at a relay in front of a real server, with a company and a user
// signed up and logged in.
class TServerSession
{
public:
    TServerSession();
    // With demo data: the server is seeded and the session logs in as the demo company's
    // user (company "DEMO", user "demo@example.invalid", password kDemoPassword).
    enum TDemoData { DemoData };
    explicit TServerSession(TDemoData);
    ~TServerSession();
    static constexpr const char *kDemoPassword = "demo pass for tests";

    bool ready() const { return mReady; }
    Tmv_r_5 &dataModule() { return *mDm; }
    TLoggingRelay &relay() { return *mRelay; }
    TSurveyServer &server() { return *mServer; }

    // A fresh company id per session ("WB" and a counter), its user and password.
    QString company, user, password;

    // Signs a company up and logs in (through the wrappers); true on success.
    bool signUpAndLogIn(const QString &companyId, const QString &userId, const QString &pw);
    // Creates a project through a record post; its id (empty on failure).
    QString createProject(const QString &description, bool active = true);
    // Takes the project's edit flag for this session (the question-definition request).
    bool takeEditFlag(const QString &pid);
    // The id of the demo data's questionnaire project, "Demo: Customer satisfaction
    // survey"; empty when the list cannot be had or holds no such project.
    QString demoProjectPid() const;

private:
    std::unique_ptr<TSurveyServer> mServer;
    std::unique_ptr<TLoggingRelay> mRelay;
    std::unique_ptr<Tmv_r_5> mDm;
    bool mReady = false;
};

// A data module pointed at a relay that answers one fixed text to everything (or at a
// closed port, when `reachable` is false).
// Scripts the login dialog with the session's company, user and password, and then the
// project dialog choosing `pid`: what a person does after F9 to open a project.
void ScriptLogInAndOpen(TRecordingPrompts &prompts, const TServerSession &session,
                        const QString &pid);

class TFixedAnswerSession
{
public:
    explicit TFixedAnswerSession(const QByteArray &answer, bool reachable = true);
    ~TFixedAnswerSession();
    TLoggingRelay &relay() { return *mRelay; }
    Tmv_r_5 &dataModule() { return *mDm; }

private:
    std::unique_ptr<TLoggingRelay> mRelay;
    std::unique_ptr<Tmv_r_5> mDm;
};
