// surveyserver: the survey server the designer talks to.
#include "surveyserver.h"

#include <QCoreApplication>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>

#include <malloc.h>

namespace {

std::atomic<bool> gStopRequested{false};

void onSignal(int)
{
    gStopRequested = true;
}

// The server's memory must stay bounded whatever its clients do, more than its large blocks
// must be fast: a block of 4 MiB or more is mapped on its own and given back when freed.
// Kept in the heap instead (as the designer keeps them), the 60 MiB bodies and answers of
// many worker threads stayed in as many heaps after use (2.3 GB after 24 large uploads).
// Fewer heaps keep what small blocks leave behind small too.
void giveLargeBlocksBack()
{
    mallopt(M_MMAP_THRESHOLD, 4 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 16 * 1024 * 1024);
    mallopt(M_ARENA_MAX, 8);
}

} // namespace

int main(int argc, char **argv)
{
    giveLargeBlocksBack();
    QCoreApplication app(argc, argv);
    QString error;
    bool help = false;
    const auto settings = survey::ParseServerOptions(app.arguments(), &error, &help);
    if (!settings) {
        if (help) {
            std::printf("%s", survey::ServerUsage().toLocal8Bit().constData());
            return 0;
        }
        std::fprintf(stderr, "surveyserver: %s\n%s", error.toLocal8Bit().constData(),
                     survey::ServerUsage().toLocal8Bit().constData());
        return 2;
    }
    survey::TSurveyServer server(*settings);
    // Asked to stop while it prepares the storage (seeding a large demo file takes a
    // while), the server ends the step it is in, keeps nothing of it and exits; once it
    // serves, it stops serving. A signal is passed on until the server has taken it.
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    std::atomic<bool> done{false};
    std::thread watcher([&] {
        while (!done) {
            if (gStopRequested)
                server.stop();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    const auto finish = [&](int code) {
        done = true;
        watcher.join();
        return code;
    };
    if (!server.prepare(&error) || !server.bind(&error)) {
        if (gStopRequested) {
            std::fprintf(stderr, "surveyserver: stopped before serving (%s)\n",
                         error.toLocal8Bit().constData());
            return finish(0);
        }
        std::fprintf(stderr, "surveyserver: %s\n", error.toLocal8Bit().constData());
        return finish(1);
    }
    const QString host = settings->host;
    const bool loopback = host.startsWith(QLatin1String("127.")) || host == QLatin1String("::1")
                          || host == QLatin1String("localhost");
    if (!loopback && settings->tlsCert.isEmpty())
        std::fprintf(stderr,
                     "surveyserver: warning: plain HTTP on %s sends passwords and "
                     "session tokens in clear; use --tls-cert and --tls-key or a TLS "
                     "proxy\n",
                     host.toLocal8Bit().constData());
    std::printf("Listening on %s:%d\n", settings->host.toLocal8Bit().constData(), server.port());
    std::fflush(stdout);
    server.run();
    std::fprintf(stderr, "surveyserver: longest write-lock hold %lld ms\n",
                 (long long)survey::LongestWriteHoldMs());
    return finish(0);
}
