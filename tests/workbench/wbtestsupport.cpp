/*
 * Provides the workbench tests' doubles and fixtures. TRecordingPrompts installs itself as the
 * prompts service for its lifetime, logs each call in calls, and answers from its queues.
 * TLoggingRelay listens on a loopback port the system picks and serves one connection at a time on
 * its own thread. It logs each request under a mutex, then either answers a fixed text or passes
 * the request on to an upstream port. TSurveyServer starts the server executable and learns its
 * port from its output. TServerSession chains server, relay and data module, so every request
 * passes the relay; TFixedAnswerSession uses the relay alone.
 */
#include "wbtestsupport.h"

#include "dmv_r_5.h"
#include "flogin_5.h"
#include "fprojects_5.h"
#include "mvdataset.h"
#include "mvserviceseam.h"
#include "mvtext.h"
#include "sunit_5_wrappers.h"
#include "testsupport.h"
#include "umvrecords_5.h"

#include <QDialog>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QProcess>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// ---------------------------------------------------------------- prompts

TRecordingPrompts::TRecordingPrompts()
{
    // Installs this object as the prompts service; the destructor sets it back to null, so the
    // recorded answers apply only while the object lives.
    SetPrompts(this);
}

TRecordingPrompts::~TRecordingPrompts()
{
    SetPrompts(nullptr);
}

QStringList TRecordingPrompts::texts(const QString &kind) const
{
    QStringList out;
    // Filters the log by kind and keeps call order; a kind no call has gives an empty list.
    for (const TCall &c : calls)
        if (c.kind == kind)
            out << c.text;
    return out;
}

void TRecordingPrompts::ShowMessage(const QString &text)
{
    // Messages have no caption or buttons, so only the text is logged.
    calls.append({QStringLiteral("message"), {}, text, 0});
}

TModalResult TRecordingPrompts::Confirm(const QString &caption, const QString &text, int buttons)
{
    calls.append({QStringLiteral("confirm"), caption, text, buttons});
    // Scripted answers are taken in order and each is used once: with the queue {mrYes}, the first
    // Confirm gets mrYes and the second falls back.
    if (!confirmAnswers.empty()) {
        TModalResult r = confirmAnswers.front();
        confirmAnswers.pop_front();
        return r;
    }
    // Without a script the answer is mrNo when the buttons include mbNo, else mrCancel; an
    // OK/Cancel question, for example, is cancelled.
    return (buttons & mbNo) ? TModalResult::mrNo : TModalResult::mrCancel;
}

bool TRecordingPrompts::InputQuery(const QString &caption, const QString &prompt, QString &value)
{
    calls.append({QStringLiteral("input"), caption, prompt, 0});
    // An empty queue and a nullopt entry both act as the user cancelling, and value is then left
    // as it was.
    if (inputAnswers.empty())
        return false;
    std::optional<QString> a = inputAnswers.front();
    inputAnswers.pop_front();
    if (!a)
        return false;
    value = *a;
    return true;
}

QString TRecordingPrompts::OpenFileName(const QString &title, const QString &)
{
    calls.append({QStringLiteral("open"), title, {}, 0});
    // Open and save choosers share fileAnswers, so a test queues names in the order the choosers
    // are asked. An empty queue gives an empty name, which is the choosers' cancel.
    if (fileAnswers.empty())
        return {};
    QString f = fileAnswers.front();
    fileAnswers.pop_front();
    return f;
}

QString TRecordingPrompts::SaveFileName(const QString &title, const QString &)
{
    calls.append({QStringLiteral("save"), title, {}, 0});
    if (fileAnswers.empty())
        return {};
    QString f = fileAnswers.front();
    fileAnswers.pop_front();
    return f;
}

bool TRecordingPrompts::OpenUrl(const QString &url)
{
    calls.append({QStringLiteral("url"), {}, url, 0});
    return openUrlResult;
}

int TRecordingPrompts::ExecDialog(QDialog &dialog)
{
    // The dialog is logged with its window title as caption and its object name as text, so a test
    // can find it by either.
    calls.append({QStringLiteral("dialog"), dialog.windowTitle(), dialog.objectName(), 0});
    if (dialogScripts.empty()) {
        // As if the user closed it: the dialog's own reject runs.
        dialog.reject();
        return QDialog::Rejected;
    }
    // Each script runs the dialog in place of exec, and its return value becomes ExecDialog's
    // result.
    auto script = dialogScripts.front();
    dialogScripts.pop_front();
    return script(dialog);
}

void TRecordingPrompts::BeginWait()
{
    // Tracks nesting: two BeginWait calls before any EndWait leave waitDepth 2 and maxWaitDepth 2.
    // After both EndWait calls, waitDepth is 0 and maxWaitDepth stays 2.
    maxWaitDepth = std::max(maxWaitDepth, ++waitDepth);
}

void TRecordingPrompts::EndWait()
{
    --waitDepth;
}

// ---------------------------------------------------------------- relay

namespace {

// Receives into buf until marker appears and leaves its index in at; bytes after the marker stay
// in buf. Returns false if the peer closes or recv fails first.
bool readUntil(int fd, QByteArray &buf, const QByteArray &marker, qsizetype &at)
{
    char chunk[8192];
    while ((at = buf.indexOf(marker)) < 0) {
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0)
            return false;
        buf.append(chunk, n);
    }
    return true;
}

// Finds the Content-Length header without regard to case. 15 is the length of "content-length:",
// so "Content-Length: 42" gives 42; with no such header the result is 0, meaning no body.
qsizetype contentLength(const QByteArray &head)
{
    for (const QByteArray &line : head.split('\n')) {
        const QByteArray l = line.trimmed();
        if (l.toLower().startsWith("content-length:"))
            return l.mid(15).trimmed().toLongLong();
    }
    return 0;
}

// Receives until buf holds at least total bytes; returns false if the peer closes first.
bool readBody(int fd, QByteArray &buf, qsizetype total)
{
    char chunk[8192];
    while (buf.size() < total) {
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0)
            return false;
        buf.append(chunk, n);
    }
    return true;
}

// Loops because send may take only part of the data. MSG_NOSIGNAL keeps a closed peer from raising
// SIGPIPE, and a failing send simply stops the loop.
void sendAll(int fd, const QByteArray &data)
{
    qsizetype sent = 0;
    while (sent < data.size()) {
        const ssize_t n =
            ::send(fd, data.constData() + sent, size_t(data.size() - sent), MSG_NOSIGNAL);
        if (n <= 0)
            return;
        sent += n;
    }
}

int connectLoopback(int port)
{
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(quint16(port));
    if (::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

// Binding to port 0 lets the system pick a free port, which getsockname reads back into mPort
// before the serving thread starts.
TLoggingRelay::TLoggingRelay(int upstreamPort) : mUpstream(upstreamPort)
{
    mListen = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    ::setsockopt(mListen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    ::bind(mListen, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(mListen, reinterpret_cast<sockaddr *>(&addr), &len);
    mPort = ntohs(addr.sin_port);
    ::listen(mListen, 16);
    mThread = std::thread([this] { serve(); });
}

TLoggingRelay::~TLoggingRelay()
{
    // mStop is set before shutdown so that, once accept fails or returns, the loop ends instead of
    // waiting again; shutdown wakes a thread blocked in accept.
    mStop = true;
    ::shutdown(mListen, SHUT_RDWR);
    ::close(mListen);
    if (mThread.joinable())
        mThread.join();
}

void TLoggingRelay::serve()
{
    while (!mStop) {
        // One client at a time: the next connection waits until the current one has been handled
        // and closed.
        const int client = ::accept(mListen, nullptr, nullptr);
        if (client < 0)
            break;
        handle(client);
        ::close(client);
    }
}

void TLoggingRelay::handle(int client)
{
    QByteArray req;
    qsizetype at = -1;
    // A connection that closes before a complete head or body is dropped with no answer and no log
    // entry.
    if (!readUntil(client, req, "\r\n\r\n", at))
        return;
    const QByteArray head = req.left(at);
    // total counts the head, the four marker bytes and the body; a marker at 100 and a
    // Content-Length of 42 give 146.
    const qsizetype total = at + 4 + contentLength(head);
    if (!readBody(client, req, total))
        return;
    // A request line such as "POST /a/b HTTP/1.1" splits into method and path; value() gives empty
    // arrays for missing parts.
    const QList<QByteArray> first = head.left(head.indexOf("\r\n")).split(' ');
    {
        std::lock_guard<std::mutex> lock(mMutex);
        // The request is logged before refusing or forwarding, so refused and fixed-answer
        // requests appear in requests() too.
        mRequests.append({first.value(0), first.value(1), req.mid(at + 4)});
    }
    bool refuse = false;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        // Only the body is searched, and an empty needle refuses nothing.
        refuse = !mRefuseNeedle.isEmpty() && req.mid(at + 4).contains(mRefuseNeedle);
    }
    // An upstream of 0 or below means no server: every request gets the fixed answer, wrapped in a
    // minimal 200 response carrying its length.
    if (mUpstream <= 0 || refuse) {
        QByteArray fixed;
        {
            std::lock_guard<std::mutex> lock(mMutex);
            fixed = refuse ? mRefuseAnswer : mFixedAnswer;
        }
        sendAll(client, "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(fixed.size())
                            + "\r\nConnection: close\r\n\r\n" + fixed);
        return;
    }
    const int up = connectLoopback(mUpstream);
    if (up < 0)
        return;
    // The request is passed on byte for byte, including the Host header as the client sent it.
    sendAll(up, req);
    QByteArray resp;
    qsizetype rat = -1;
    // The upstream answer is cut at its Content-Length, so one without that header is passed on as
    // its head only. If no full head arrives, the client gets nothing.
    if (readUntil(up, resp, "\r\n\r\n", rat)) {
        const qsizetype rtotal = rat + 4 + contentLength(resp.left(rat));
        readBody(up, resp, rtotal);
        sendAll(client, resp.left(rtotal));
    }
    ::close(up);
}

void TLoggingRelay::setFixedAnswer(const QByteArray &answer)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mFixedAnswer = answer;
}

void TLoggingRelay::refuseBodiesContaining(const QByteArray &needle, const QByteArray &answer)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mRefuseNeedle = needle;
    mRefuseAnswer = answer;
}

QList<TLoggedRequest> TLoggingRelay::requests() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mRequests;
}

void TLoggingRelay::clear()
{
    std::lock_guard<std::mutex> lock(mMutex);
    mRequests.clear();
}

QStringList TLoggingRelay::bodies(const QByteArray &suffix) const
{
    QStringList out;
    // Works on a copy from requests(), so the mutex is not held while filtering. The query string
    // is cut before matching, so the path "/x/Get?id=1" matches the suffix "Get".
    for (const TLoggedRequest &r : requests()) {
        QByteArray path = r.path;
        const qsizetype q = path.indexOf('?');
        if (q >= 0)
            path.truncate(q);
        if (path.endsWith(suffix))
            out << QString::fromUtf8(r.body);
    }
    return out;
}

// ---------------------------------------------------------------- server

namespace {

// Keeps each server's QProcess in a map keyed by the server object's address, so TSurveyServer
// holds no QProcess member.
QProcess *&serverProcess(TSurveyServer *s)
{
    static std::map<TSurveyServer *, QProcess *> map;
    return map[s];
}

} // namespace

TSurveyServer::TSurveyServer(const QStringList &extraArgs)
{
    auto *proc = new QProcess();
    serverProcess(this) = proc;
    // Up to three attempts. A started process that never reports a port is killed, and the same
    // QProcess object is started again.
    for (int attempt = 0; attempt < 3 && !mPid; ++attempt) {
        // Merged channels put stderr into the same output that is searched for the listening line.
        proc->setProcessChannelMode(QProcess::MergedChannels);
        QStringList args{QStringLiteral("--listen"),     QStringLiteral("127.0.0.1:0"),
                         QStringLiteral("--db"),         mDir.filePath(QStringLiteral("survey.db")),
                         QStringLiteral("--login-rate"), QStringLiteral("1000")};
        args += extraArgs;
        proc->start(QStringLiteral(MV_SURVEYSERVER_BIN), args);
        if (!proc->waitForStarted(5000))
            continue;
        // Seeding the demo data takes a while on a busy machine, and prints nothing until
        // the server listens: wait for the line, not for the next output.
        QByteArray out;
        QDeadlineTimer deadline(60000);
        // Reads output in half-second slices until listeningPort finds a port in all output so
        // far, the process exits, or 60 seconds pass.
        while (!(mPort = testsupport::listeningPort(out)) && proc->state() == QProcess::Running
               && !deadline.hasExpired()) {
            if (proc->waitForReadyRead(500))
                out += proc->readAll();
        }
        // mPid is set only when a port was found, so running() is true just then and the attempt
        // loop stops.
        if (mPort > 0)
            mPid = proc->processId();
        else {
            proc->kill();
            proc->waitForFinished(2000);
        }
    }
}

TSurveyServer::~TSurveyServer()
{
    QProcess *proc = serverProcess(this);
    if (proc && proc->state() != QProcess::NotRunning) {
        // terminate asks the server to stop, and kill follows if it has not finished within three
        // seconds.
        proc->terminate();
        if (!proc->waitForFinished(3000)) {
            proc->kill();
            proc->waitForFinished(2000);
        }
    }
    delete proc;
    serverProcess(this) = nullptr;
}

QString TSurveyServer::endpointFor(int port) const
{
    // Takes the port as a parameter, so a session can aim at the relay's port instead of the
    // server's.
    return QStringLiteral("http://127.0.0.1:%1/mv/mv05f/").arg(port);
}

// ---------------------------------------------------------------- session

namespace {

// Counts sessions in this process, giving each one a distinct company id.
int gCompanyCounter = 0;

} // namespace

TServerSession::TServerSession()
{
    mServer = std::make_unique<TSurveyServer>();
    // Without a running server the constructor stops here, and ready() stays false.
    if (!mServer->running())
        return;
    // The relay forwards to the server and the data module is pointed at the relay, so every
    // request the data module makes is logged.
    mRelay = std::make_unique<TLoggingRelay>(mServer->port());
    // One settings folder serves the whole run; every session uses KT_Soap.Ini inside it.
    static QTemporaryDir settingsDir;
    mDm = std::make_unique<Tmv_r_5>(settingsDir.filePath(QStringLiteral("KT_Soap.Ini")));
    mDm->setBaseEndpoint(mServer->endpointFor(mRelay->port()));
    wbservice::InstallLoadErrorSink(*mDm);
    // Process 4242's third session, for example, gets the id "WB4242X3".
    company = QStringLiteral("WB%1X%2").arg(::getpid()).arg(++gCompanyCounter);
    user = QStringLiteral("researcher@example.invalid");
    password = QStringLiteral("s3cret pass+word");
    mReady = signUpAndLogIn(company, user, password);
    // Requests made during sign-up and login are dropped, so tests see only their own.
    mRelay->clear();
}

TServerSession::TServerSession(TDemoData)
{
    mServer = std::make_unique<TSurveyServer>(QStringList{QStringLiteral("--seed-demo"),
                                                          QStringLiteral("--demo-password"),
                                                          QString::fromLatin1(kDemoPassword)});
    if (!mServer->running())
        return;
    mRelay = std::make_unique<TLoggingRelay>(mServer->port());
    static QTemporaryDir settingsDir;
    mDm = std::make_unique<Tmv_r_5>(settingsDir.filePath(QStringLiteral("KT_Soap.Ini")));
    mDm->setBaseEndpoint(mServer->endpointFor(mRelay->port()));
    wbservice::InstallLoadErrorSink(*mDm);
    company = QStringLiteral("DEMO");
    user = QStringLiteral("demo@example.invalid");
    password = QString::fromLatin1(kDemoPassword);
    QString answer;
    // The demo company already exists in the seeded database, so this session only logs in.
    mReady = LogIn(company, user, password, answer);
    mRelay->clear();
}

TServerSession::~TServerSession()
{
    // Data module first, then relay, then server: each goes before the one it sends requests to.
    mDm.reset();
    mRelay.reset();
    mServer.reset();
}

bool TServerSession::signUpAndLogIn(const QString &companyId, const QString &userId,
                                    const QString &pw)
{
    const QString id = mv::UpperCase(companyId);
    // Registration counts as done only when the server answers with the upper-cased company id;
    // any other answer fails without a login attempt.
    if (wbservice::RegisterUser(id, pw, userId) != id)
        return false;
    QString answer;
    return LogIn(companyId, userId, pw, answer);
}

QString TServerSession::createProject(const QString &description, bool active)
{
    TProject p(company);
    p.setValue(QStringLiteral("Project_desc"), description);
    p.setValue(QStringLiteral("project_ACTIVE"), mv::BoolToStr(active));
    QString answer;
    p.SetRecord(answer);
    // The answer is the new project's id when it is a positive number such as "17"; "0" or any
    // other text gives an empty string.
    return mv::TryStrToInt(answer).value_or(0) > 0 ? answer : QString();
}

QString TServerSession::demoProjectPid() const
{
    TMVDataSet projects;
    if (!GetProjectList(company, projects))
        return {};
    // Finds the project by its description; returns empty when there is none.
    if (!projects.locate(QStringLiteral("Project_desc"),
                         QStringLiteral("Demo: Customer satisfaction survey")))
        return {};
    return projects.fieldByName(QStringLiteral("pid"))->asString();
}

void ScriptLogInAndOpen(TRecordingPrompts &prompts, const TServerSession &session,
                        const QString &pid)
{
    // The scripts are queued, so the first ExecDialog gets the login script and the second gets
    // the project script. A dialog of another type makes dynamic_cast throw std::bad_cast. session
    // is captured by reference and must outlive both dialog runs.
    prompts.dialogScripts.push_back([&session](QDialog &d) {
        auto &l = dynamic_cast<TfLogIn &>(d);
        l.leUid->setText(session.company);
        l.leIvid->setText(session.user);
        l.lePassword->setText(session.password);
        l.bbtnOKClick();
        return l.result();
    });
    // pid is captured by value, and the project row is located by its integer value before OK is
    // pressed.
    prompts.dialogScripts.push_back([pid](QDialog &d) {
        auto &p = dynamic_cast<TProjects &>(d);
        p.bdsProjects().locate(QStringLiteral("pid"), mv::StrToInt(pid));
        p.bbtnOKClick();
        return p.result();
    });
}

bool TServerSession::takeEditFlag(const QString &pid)
{
    TMVDataSet ds;
    // The flag counts as taken when the request succeeds and the returned data set is open.
    return GetQDef(pid, true, ds) && ds.active();
}

TFixedAnswerSession::TFixedAnswerSession(const QByteArray &answer, bool reachable)
{
    // With an upstream of 0, the relay answers every request itself.
    mRelay = std::make_unique<TLoggingRelay>(0);
    mRelay->setFixedAnswer(answer);
    static QTemporaryDir settingsDir;
    mDm = std::make_unique<Tmv_r_5>(settingsDir.filePath(QStringLiteral("KT_Soap.Ini")));
    // When not reachable, the endpoint is a free loopback port that nothing listens on, so
    // connections fail.
    const int port = reachable ? mRelay->port() : testsupport::freeLoopbackPort();
    mDm->setBaseEndpoint(QStringLiteral("http://127.0.0.1:%1/mv/mv05f/").arg(port));
    // A five-second read timeout keeps a test from waiting long for an answer.
    mDm->http().setReadTimeoutSeconds(5);
    wbservice::InstallLoadErrorSink(*mDm);
}

TFixedAnswerSession::~TFixedAnswerSession()
{
    // The data module goes before the relay, as in TServerSession.
    mDm.reset();
    mRelay.reset();
}
