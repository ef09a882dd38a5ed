// Print from two designer processes at once, each with the real office suite as a person's
// designer starts it (not headless): each designer reaches a suite of its own on a pipe
// named after its process, started with its display, and ended when that designer exits.
// The machine's suite has no windows, so Print says why nobody sees the document.
#include "officetestsupport.h"
#include "uoffice.h"
#include "wbtestsupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <memory>

namespace {

// Processes whose command line holds the text, with their environment.
struct TSuiteProcess
{
    qint64 pid = 0;
    QByteArray environment; // NUL-separated, as the system keeps it
};

QList<TSuiteProcess> ProcessesWith(const QByteArray &text)
{
    QList<TSuiteProcess> out;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString &entry : entries) {
        bool ok = false;
        const qint64 pid = entry.toLongLong(&ok);
        if (!ok)
            continue;
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (!cmdline.open(QIODevice::ReadOnly) || !cmdline.readAll().contains(text))
            continue;
        QFile environ(QStringLiteral("/proc/%1/environ").arg(pid));
        TSuiteProcess p{pid, {}};
        if (environ.open(QIODevice::ReadOnly))
            p.environment = environ.readAll();
        out << p;
    }
    return out;
}

QByteArray PipeArgument(qint64 designerPid)
{
    return "--accept=pipe,name=mvoffice_" + QByteArray::number(designerPid) + ";";
}

bool WaitFor(const std::function<bool()> &done, int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms)
            return false;
        QThread::msleep(200);
    }
    return true;
}

// One designer that logged in, opened the project and printed it; it exits once its
// standard input ends. Whatever suite it leaves behind when the test fails is ended here.
class TPrintingDesigner
{
public:
    TPrintingDesigner(TServerSession &session, const QString &home, const QString &display)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("SURVEY_SERVER_URL"),
                   session.server().endpointFor(session.server().port()));
        // Were the person's own profile of the suite used, it would live here.
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("DISPLAY"), display);
        proc.setProcessEnvironment(env);
        proc.start(QStringLiteral(MV_DESIGNER_SMOKE_BIN),
                   {QDir(home).filePath(QStringLiteral("window.png")), QStringLiteral("--print")});
        if (!proc.waitForStarted(10000))
            return;
        proc.write(
            (session.company + u'\n' + session.user + u'\n' + session.password + u'\n').toUtf8());
    }
    ~TPrintingDesigner()
    {
        if (proc.state() != QProcess::NotRunning) {
            proc.kill();
            proc.waitForFinished(10000);
        }
        if (designerPid > 0)
            for (const TSuiteProcess &p : ProcessesWith(PipeArgument(designerPid)))
                ::kill(pid_t(p.pid), SIGKILL);
    }

    // Waits until the designer printed; false when it did not within the time.
    bool printed()
    {
        const bool ok = WaitFor(
            [&] {
                proc.waitForReadyRead(100);
                out += proc.readAllStandardOutput();
                return out.contains("PRINTED") || proc.state() == QProcess::NotRunning;
            },
            testsupport::kOfficeTestStartMs);
        designerPid = proc.processId();
        suite = ProcessesWith(PipeArgument(designerPid));
        return ok && out.contains("PRINTED");
    }
    // Ends the designer as a person would: it releases its project and exits.
    bool exit()
    {
        proc.closeWriteChannel();
        const bool ok = proc.waitForFinished(60000);
        err += proc.readAllStandardError();
        return ok && proc.exitStatus() == QProcess::NormalExit && proc.exitCode() == 0;
    }
    bool suiteRuns() const { return !ProcessesWith(PipeArgument(designerPid)).isEmpty(); }

    QProcess proc;
    qint64 designerPid = 0;
    QByteArray out, err;
    QList<TSuiteProcess> suite;
};

} // namespace

TEST(PrintSuite, EachDesignerHasASuiteOfItsOwnThatEndsWithIt)
{
    if (!OfficeBridgeBuilt())
        GTEST_SKIP() << "built without the office suite's SDK";
    testsupport::TOfficeTestLock officeTurn;
    TRecordingPrompts prompts;
    TServerSession session;
    ASSERT_TRUE(session.ready());
    ASSERT_FALSE(session.createProject(QStringLiteral("Print project")).isEmpty());
    // One person, two sessions: the same home (and so the same profile of the suite, were
    // it used), two displays.
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());

    TPrintingDesigner a(session, home.path(), QStringLiteral(":2901"));
    ASSERT_TRUE(a.printed()) << a.out.toStdString() << a.proc.readAllStandardError().toStdString();
    ASSERT_FALSE(a.suite.isEmpty()) << "no suite listens on the pipe of designer " << a.designerPid;
    // Started with the designer's display.
    for (const TSuiteProcess &p : a.suite)
        EXPECT_TRUE(p.environment.contains(QByteArray("DISPLAY=:2901\0", 14))) << p.pid;

    // The second designer opens the last project of the list: a new one, the first is open.
    ASSERT_FALSE(session.createProject(QStringLiteral("Second project")).isEmpty());
    TPrintingDesigner b(session, home.path(), QStringLiteral(":2902"));
    ASSERT_TRUE(b.printed()) << b.out.toStdString() << b.proc.readAllStandardError().toStdString();
    ASSERT_FALSE(b.suite.isEmpty()) << "no suite listens on the pipe of designer " << b.designerPid
                                    << b.proc.readAllStandardError().toStdString();
    for (const TSuiteProcess &p : b.suite) {
        EXPECT_TRUE(p.environment.contains(QByteArray("DISPLAY=:2902\0", 14))) << p.pid;
        for (const TSuiteProcess &q : a.suite)
            EXPECT_NE(p.pid, q.pid) << "the second designer reached the first one's suite";
    }

    // The first designer ends, and with it its suite only.
    ASSERT_TRUE(a.exit()) << a.err.toStdString();
    EXPECT_TRUE(WaitFor([&] { return !a.suiteRuns(); }, 60000))
        << "the suite outlived its designer";
    EXPECT_TRUE(b.suiteRuns());
    ASSERT_TRUE(b.exit()) << b.err.toStdString();
    EXPECT_TRUE(WaitFor([&] { return !b.suiteRuns(); }, 60000))
        << "the suite outlived its designer";

    // The suite here has no windows: Print said so instead of nothing.
    for (const QByteArray &err : {a.err, b.err}) {
        EXPECT_TRUE(err.contains("message: The office suite opened the document without a "
                                 "window."))
            << err.toStdString();
    }
}
