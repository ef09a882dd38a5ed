// What a researcher waits for with a large project: the survey server seeding a demo file of
// N questions, then in the real main window against that server, headless: the project
// dialog's OK until the question tree is shown, F3 until the questionnaire is uploaded, and
// the designer's resident memory after the first open.
//
//   designer_bench --out FILE [--sizes 2000,4000,8000,16000] [--repeat 3] [--keep DIR]
//
// Every size runs in a child process of its own, so that its memory is its own. FILE gets
// the figures in Google Benchmark's JSON form (bench_report.py reads them with the rest):
// BM_DemoSeeding/N, BM_DesignerOpen/N (median of the opens, "rss_mb" after the first) and
// BM_DesignerSave/N (median of the saves), all in milliseconds.
//
// With --keep, DIR/N keeps the demo files and the seeded database of N questions: a later
// run opens and saves on that database without seeding again (and reports no seeding).
#include "designer_app.h"
#include "dmv_r_5.h"
#include "flogin_5.h"
#include "fprojects_5.h"
#include "fqedit_5.h"
#include "mvmemory.h"
#include "mvserviceseam.h"
#include "mvtext.h"
#include "uqnnr_5.h"
#include "wbtestsupport.h"
#include "testsupport.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// The same password is given to the server for its demo accounts and typed into the login dialog
// and the service login below, so all three must agree.
constexpr const char *kPassword = "designer bench pw";

// One page block of four questions every twenty items, the rest single and multiple
// choices with frames of their own, numbers, scales on a shared frame, open texts and
// texts to show: N items in all, block ends counted.
QByteArray questionnaireJson(int items)
{
    // Kinds of the single questions, picked by question number modulo 14: question 7 gets flat[7],
    // which is 2, and question 9 gets flat[9], which is 9.
    static const int flat[] = {2, 2, 3, 2, 5, 2, 1, 2, 2, 9, 2, 4, 2, 2};
    QJsonArray questions;
    // Code lines numbered from 1, each of the form "1=Answer 1", up to n.
    const auto codes = [](const char *word, int n) {
        QJsonArray out;
        for (int c = 1; c <= n; ++c)
            out.append(QStringLiteral("%1=%2 %1").arg(c).arg(QLatin1String(word)));
        return out;
    };
    const auto question = [&](int number, int kind) {
        QJsonObject q;
        q.insert(QStringLiteral("number"), number);
        q.insert(QStringLiteral("kind"), kind);
        q.insert(QStringLiteral("name"), QStringLiteral("Q%1").arg(number));
        q.insert(QStringLiteral("flags"), 1536);
        q.insert(QStringLiteral("text"),
                 QStringLiteral("Question %1: what do you think?").arg(number));
        QJsonArray options{QStringLiteral("Title=Question %1").arg(number)};
        switch (kind) {
        case 2:
        case 3:
            q.insert(QStringLiteral("codes"), codes("Answer", 5));
            break;
        case 4:
            // Each of these kinds stores its own question number, negated, in syncB.
            q.insert(QStringLiteral("syncB"), -number);
            options.append(QStringLiteral("MinValue=0"));
            options.append(QStringLiteral("MaxValue=99"));
            break;
        case 5:
            q.insert(QStringLiteral("syncB"), -number);
            q.insert(QStringLiteral("codes"), QJsonArray{QStringLiteral("1=Answer")});
            break;
        case 9:
            q.insert(QStringLiteral("syncB"), -number);
            // This refers to the frame with id 100001 that the root's "frames" array defines
            // below, so the two numbers must stay equal.
            q.insert(QStringLiteral("syncC"), 100001);
            break;
        default:
            break;
        }
        q.insert(QStringLiteral("options"), options);
        return q;
    };
    int number = 0;
    // Every item number is used exactly once, and the block end takes a number as well, so the
    // numbers end at exactly items. The open check later compares the designer's question count
    // against this total. With items 2000, question 1 opens a block with children 2 to 5 and its
    // end at 6, questions 7 to 20 are single ones, and 21 opens the next block.
    while (number < items) {
        // A block needs six numbers: the page, four children and the end. Near the tail, fewer
        // than six remaining numbers are filled with single questions.
        if (number % 20 == 0 && items - number >= 6) {
            const int start = ++number;
            QJsonObject page = question(start, 26);
            page.insert(QStringLiteral("syncB"), -start);
            page.insert(QStringLiteral("end"), start + 5);
            page.insert(QStringLiteral("options"),
                        QJsonArray{QStringLiteral("Title=Page %1").arg(start),
                                   QStringLiteral("SubType=26")});
            QJsonArray children;
            for (int kind : {2, 2, 9, 4})
                children.append(question(++number, kind));
            ++number; // the block end
            page.insert(QStringLiteral("children"), children);
            questions.append(page);
            continue;
        }
        const int n = ++number;
        questions.append(question(n, flat[n % int(std::size(flat))]));
    }
    QJsonObject root;
    root.insert(QStringLiteral("defaults"),
                QJsonObject{{QStringLiteral("flags"), 1536},
                            {QStringLiteral("options"),
                             QJsonArray{QStringLiteral("Title=Large project")}}});
    root.insert(QStringLiteral("frames"),
                QJsonArray{QJsonObject{{QStringLiteral("id"), 100001},
                                       {QStringLiteral("codes"), codes("Point", 5)}}});
    root.insert(QStringLiteral("questions"), questions);
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

bool writeDemoDir(const QString &dir, int items)
{
    QFile index(dir + QStringLiteral("/projects.json"));
    QFile qnnr(dir + QStringLiteral("/large.json"));
    const QJsonObject project{{QStringLiteral("description"), QStringLiteral("Large project")},
                              {QStringLiteral("client"), QStringLiteral("Bench")},
                              {QStringLiteral("questionnaire"), QStringLiteral("large.json")}};
    const QJsonObject projects{{QStringLiteral("projects"), QJsonArray{project}}};
    // Short-circuits: a failed open or an empty write of either file gives false, and that stops
    // the run before the server starts.
    return index.open(QIODevice::WriteOnly) && index.write(QJsonDocument(projects).toJson()) > 0
           && qnnr.open(QIODevice::WriteOnly) && qnnr.write(questionnaireJson(items)) > 0;
}

qint64 residentKib()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    // The line reads like "VmRSS:   12345 kB"; dropping the six-character label, trimming and
    // taking the first word gives 12345. Without the file or that line the result is 0.
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

// Takes a copy, so the caller's order is left as it was. For an even count this picks the upper
// middle value: for four values it returns the one at index 2. An empty vector gives 0.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// One size in this process; prints one JSON object per figure on standard output.
int runOne(int items, int repeat, const QString &keep)
{
    QTemporaryDir temporary;
    // The temporary directory exists in every run but is only used without --keep; with --keep,
    // each size gets its own subfolder, such as DIR/2000.
    const QDir dir(keep.isEmpty() ? temporary.path() : keep + u'/' + QString::number(items));
    // A kept folder that already holds the database skips writing the demo files. The server is
    // still started with the seeding flags, but its time is not reported.
    const bool seeded = !keep.isEmpty() && dir.exists(QStringLiteral("survey.db"));
    if (!seeded && (!dir.mkpath(QStringLiteral(".")) || !writeDemoDir(dir.path(), items))) {
        std::fprintf(stderr, "cannot write the demo files\n");
        return 1;
    }
    // The server: seeding the demo file is timed from its start until it listens.
    int port = 0;
    QProcess server;
    server.setProcessChannelMode(QProcess::MergedChannels);
    QElapsedTimer seeding;
    seeding.start();
    // Port 0 lets the system choose a free port. The port actually used is read back from the
    // server's merged output.
    server.start(QStringLiteral(MV_SURVEYSERVER_BIN),
                 {QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"), QStringLiteral("--db"),
                  dir.filePath(QStringLiteral("survey.db")), QStringLiteral("--seed-demo"),
                  QStringLiteral("--demo-password"), QLatin1String(kPassword),
                  QStringLiteral("--demo-dir"), dir.path()});
    QByteArray out;
    QDeadlineTimer limit(900000);
    // Waits until the output names the port, the server exits, or fifteen minutes pass. Output is
    // collected in 200 ms slices, so the seeding time can be up to one slice too late.
    while (!(port = testsupport::listeningPort(out)) && server.state() != QProcess::NotRunning
           && !limit.hasExpired())
        if (server.waitForReadyRead(200))
            out += server.readAll();
    const double seedMs = double(seeding.nsecsElapsed()) / 1e6;
    // First asks the server to stop, waits ten seconds, then kills it.
    const auto endServer = [&] {
        server.terminate();
        if (!server.waitForFinished(10000)) {
            server.kill();
            server.waitForFinished(2000);
        }
    };
    if (port <= 0) {
        std::fprintf(stderr, "the server did not start: %s\n", out.constData());
        endServer();
        return 1;
    }
    if (!seeded) {
        std::printf("{\"name\":\"BM_DemoSeeding/%d\",\"real_time\":%.1f,\"time_unit\":\"ms\"}\n",
                    items, seedMs);
        std::fflush(stdout);
    }

    Tmv_r_5 dm(dir.filePath(QStringLiteral("KT_Soap.Ini")));
    wbservice::InstallLoadErrorSink(dm);
    // Every service call in this process goes to the server just started on the loopback address.
    dm.setBaseEndpoint(QStringLiteral("http://127.0.0.1:%1/mv/mv05f/").arg(port));
    TRecordingPrompts prompts;
    QString pid;
    {
        QString answer;
        TMVDataSet projects;
        // The project's pid is looked up once through the service, so the dialog script can select
        // it by pid rather than by its position in the list.
        if (!wbservice::LogIn(QStringLiteral("DEMO"), QStringLiteral("demo@example.invalid"),
                              QLatin1String(kPassword), answer)
            || !wbservice::GetProjectList(QStringLiteral("DEMO"), projects)
            || !projects.locate(QStringLiteral("Project_desc"), QStringLiteral("Large project"))) {
            std::fprintf(stderr, "no large project on the server\n");
            endServer();
            return 1;
        }
        pid = projects.fieldByName(QStringLiteral("pid"))->asString();
        // Only the pid leaves this block; the session token is forgotten before the window runs.
        dm.ForgetSessionToken();
    }

    QElapsedTimer clock;
    // Queued again before every open. The clock starts just before OK is pressed, so each open
    // time runs from OK until the events after the open have been processed.
    const auto chooseProject = [&] {
        prompts.dialogScripts.push_back([&](QDialog &d) {
            auto &p = dynamic_cast<TProjects &>(d);
            p.bdsProjects().locate(QStringLiteral("pid"), mv::StrToInt(pid));
            clock.start();
            p.bbtnOKClick();
            return p.result();
        });
    };
    std::vector<double> opens, saves;
    qint64 rssKib = 0;
    QString error;
    {
        // The window is destroyed at the end of this scope, before the server is stopped.
        TfQEdit w;
        w.resize(1600, 1000);
        // The login dialog first, then the project dialog, as a person meets them.
        prompts.dialogScripts.push_back([](QDialog &d) {
            auto &l = dynamic_cast<TfLogIn &>(d);
            l.leUid->setText(QStringLiteral("DEMO"));
            l.leIvid->setText(QStringLiteral("demo@example.invalid"));
            l.lePassword->setText(QLatin1String(kPassword));
            l.bbtnOKClick();
            return l.result();
        });
        chooseProject();
        w.show();
        QApplication::processEvents(); // the window's own queued login runs here
        // The loop stops at the first error, so the medians only cover rounds that fully
        // succeeded.
        for (int round = 0; round < repeat && error.isEmpty(); ++round) {
            if (round > 0) {
                chooseProject();
                w.mniOpenQnnrClick();
            }
            QApplication::processEvents(); // the tree is painted
            opens.push_back(double(clock.nsecsElapsed()) / 1e6);
            // An open counts only when the chosen project is the one loaded and every generated
            // item arrived.
            if (w.PID != pid || !w.Qnnr() || w.Qnnr()->Count() != items) {
                error =
                    QStringLiteral("the project did not open: ") + prompts.messages().join(u'|');
                break;
            }
            // Memory is read once, after the first open, so later rounds cannot raise the figure.
            if (round == 0)
                rssKib = residentKib();
            // Prompts are cleared before the save, so the upload confirmation must be the only
            // message the save produces.
            prompts.clear();
            QElapsedTimer save;
            save.start();
            w.mniSaveQnnrClick();
            saves.push_back(double(save.nsecsElapsed()) / 1e6);
            if (prompts.messages()
                != QStringList{QStringLiteral("Questionnaire ") + pid
                               + QStringLiteral(" uploaded")}) {
                error = QStringLiteral("the save failed: ") + prompts.messages().join(u'|');
                break;
            }
            prompts.clear();
            if (!w.CloseProject(false))
                error = QStringLiteral("the project did not close");
        }
    }
    endServer();
    if (!error.isEmpty()) {
        std::fprintf(stderr, "%s\n", error.toLocal8Bit().constData());
        return 1;
    }
    // One JSON object per line; the parent parses each line separately.
    std::printf("{\"name\":\"BM_DesignerOpen/%d\",\"real_time\":%.1f,\"time_unit\":\"ms\","
                "\"rss_mb\":%.1f}\n",
                items, median(opens), double(rssKib) / 1024);
    std::printf("{\"name\":\"BM_DesignerSave/%d\",\"real_time\":%.1f,\"time_unit\":\"ms\"}\n",
                items, median(saves));
    std::fflush(stdout);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    mv::KeepLargeBlocksInProcess();
    // These defaults are used when --sizes is not given. If every --sizes entry is zero or not a
    // number, the list stays empty and no size runs.
    QList<int> sizes{2000, 4000, 8000, 16000};
    int one = 0;
    int repeat = 3;
    QString outFile, keep;
    // Arguments are read in key and value pairs; a last key without a value is ignored, and so are
    // unknown keys.
    for (int i = 1; i + 1 < argc; i += 2) {
        const QByteArray key = argv[i], value = argv[i + 1];
        if (key == "--one")
            one = value.toInt();
        else if (key == "--repeat")
            repeat = std::max(1, value.toInt());
        else if (key == "--out")
            outFile = QString::fromLocal8Bit(value);
        else if (key == "--keep")
            keep = QDir(QString::fromLocal8Bit(value)).absolutePath();
        else if (key == "--sizes") {
            sizes.clear();
            for (const QByteArray &s : value.split(','))
                if (s.toInt() > 0)
                    sizes.append(s.toInt());
        }
    }
    // Child mode: exactly one size runs in this process. The offscreen platform is used unless the
    // caller chose another one.
    if (one > 0) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        TDesignerBenchApp app(argc, argv);
        return runOne(one, repeat, keep);
    }
    // Each size in a child process of its own.
    QCoreApplication app(argc, argv);
    QJsonArray benchmarks;
    int rc = 0;
    for (int n : sizes) {
        QProcess child;
        // The child's standard error is passed straight through; its standard output is kept and
        // parsed for the figures.
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QStringList args{QStringLiteral("--one"), QString::number(n), QStringLiteral("--repeat"),
                         QString::number(repeat)};
        if (!keep.isEmpty())
            args << QStringLiteral("--keep") << keep;
        child.start(QCoreApplication::applicationFilePath(), args);
        // No time limit: the child's own fifteen-minute server limit is the only bound.
        child.waitForFinished(-1);
        const QByteArray got = child.readAllStandardOutput();
        for (const QByteArray &line : got.split('\n')) {
            const QJsonDocument d = QJsonDocument::fromJson(line);
            // Lines that are not JSON objects are skipped, such as the empty text after the last
            // newline.
            if (d.isObject()) {
                benchmarks.append(d.object());
                std::printf(
                    "%-28s %10.1f ms%s\n",
                    d.object().value(QStringLiteral("name")).toString().toUtf8().constData(),
                    d.object().value(QStringLiteral("real_time")).toDouble(),
                    d.object().contains(QStringLiteral("rss_mb"))
                        ? QStringLiteral("   %1 MB resident")
                              .arg(d.object().value(QStringLiteral("rss_mb")).toDouble(), 0, 'f', 0)
                              .toUtf8()
                              .constData()
                        : "");
            }
        }
        std::fflush(stdout);
        // Figures a failed child printed before failing are still kept and written; the exit code
        // only marks that the size failed.
        if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
            std::fprintf(stderr, "designer_bench: size %d failed\n", n);
            rc = 1;
        }
    }
    if (!outFile.isEmpty()) {
        QFile f(outFile);
        // If the file cannot be opened, nothing is reported and the exit code does not change.
        if (f.open(QIODevice::WriteOnly))
            f.write(
                QJsonDocument(QJsonObject{{QStringLiteral("benchmarks"), benchmarks}}).toJson());
    }
    return rc;
}
