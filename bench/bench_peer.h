#pragma once
// Timing a piece of work beside its peer in the same loop: each iteration runs both, the
// benchmark's own time is the work's, and the counters give the peer's time and the ratio
// (work / peer). Both are timed in the thread's CPU time (page faults included), so that
// on a machine shared with other builds neither is charged for time it spent waiting.
#include <benchmark/benchmark.h>

#include <QByteArray>

#include <ctime>

namespace mvbench {

class TPeerClock
{
public:
    template<typename F>
    double time(F &&f)
    {
        const double t0 = now();
        f();
        return now() - t0;
    }
    void work(benchmark::State &state, double seconds)
    {
        mWork += seconds;
        state.SetIterationTime(seconds);
    }
    void peer(double seconds) { mPeer += seconds; }
    void report(benchmark::State &state, const char *peerName = "peer_ms") const
    {
        const double n = double(state.iterations() ? state.iterations() : 1);
        state.counters[peerName] = mPeer * 1000.0 / n;
        state.counters["ratio"] = mPeer > 0 ? mWork / mPeer : 0.0;
    }

    static double now()
    {
        timespec ts;
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
    }

private:
    double mWork = 0.0, mPeer = 0.0;
};

// FNV-1a over bytes: the golden fingerprint of an output.
inline quint64 Fingerprint(const QByteArray &bytes)
{
    quint64 h = 1469598103934665603ULL;
    for (const char c : bytes) {
        h ^= quint8(c);
        h *= 1099511628211ULL;
    }
    return h;
}

} // namespace mvbench
