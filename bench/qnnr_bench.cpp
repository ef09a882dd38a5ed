// Loading a questionnaire from its three packets into question objects, beside decoding
// the three packets alone in the same loop. Twice the questions should take about twice
// the time.
#include "bench_peer.h"
#include "mvdataset.h"
#include "mvpacket.h"
#include "mvwiretables.h"
#include "uqnnr_5.h"
#include "uquestion_5_kinds.h"

#include <benchmark/benchmark.h>

#include <QString>

#include <map>

using mvbench::Fingerprint;
using mvbench::TPeerClock;

namespace {

// The three serialized packets a questionnaire is loaded from, built once per size outside the
// timed loop.
struct Packets
{
    QByteArray questions, frames, options;
};

// Mixed kinds, own frames of ten codes, options on every question; a user-defined form
// every tenth question carries per-code options.
Packets makeQuestionnaire(int count)
{
    // Indexed by n % 10, so question 1 gets kind 3, question 10 gets kind 2, and kind 19 falls on
    // questions 7, 17, 27 and so on.
    static const int kinds[] = {2, 3, 4, 5, 9, 16, 17, 19, 1, 6};
    TMVDataSet q, f, o;
    // Each data set gets its wire layout before it is opened, and only then takes records.
    wire::Questions.define(q);
    wire::CodeFrames.define(f);
    wire::CodeOptions.define(o);
    q.open();
    f.open();
    o.open();
    for (int n = 1; n <= count; ++n) {
        const int kind = kinds[n % 10];
        // The eighteenth field holds n + 1, or 0 on the last question.
        q.appendRecord({"1",
                        n,
                        n,
                        kind,
                        0,
                        0,
                        0,
                        512,
                        QString("Q%1").arg(n),
                        QString("Question %1 text\r\nsecond line").arg(n),
                        "",
                        "",
                        QString("Title=T%1\r\nAskIf=#%2=1\r\nMinValue=1").arg(n).arg(n - 1),
                        "",
                        "",
                        0,
                        0,
                        n < count ? n + 1 : 0,
                        QVariant(),
                        QVariant()});
        // Every question gets its own frame of ten codes under its own number.
        for (int c = 1; c <= 10; ++c) {
            f.appendRecord({"1", n, c, QString::number(c), QString("Code %1").arg(c), 0, 0});
            // Only kind 19 gets per-code options, one "InputType" option for each of its ten
            // codes.
            if (kind == 19)
                o.appendRecord({"1", n, c, "InputType", "itNumber"});
        }
        // Kinds 16 and 19 also get ten rows, filed under the negated question number so they stay
        // apart from the codes.
        if (kind == 16 || kind == 19)
            for (int c = 1; c <= 10; ++c)
                f.appendRecord({"1", -n, c, QString::number(c), QString("Row %1").arg(c), 0, 0});
    }
    // An extra record numbered 0, whose eighteenth field holds 1, the first question's number; the
    // load must not count it, since the check below expects exactly count questions.
    q.appendRecord(
        {"1", 0, 0, 0, 0, 0, 0, 0, "", "", "", "", "", "", "", 0, 0, 1, QVariant(), QVariant()});
    return {SaveDataSetToPacket(q), SaveDataSetToPacket(f), SaveDataSetToPacket(o)};
}

// Fingerprint of the three packets that the loaded questionnaire saves, per size, taken
// before the load was made faster: the load builds the same questionnaire.
const std::map<int, quint64> kGolden = {
    {2000, 1566513769292194474ULL},
    {4000, 7394396336814487829ULL},
    {8000, 3609906299092488664ULL},
    {16000, 9224425805105242267ULL},
};

void BM_QuestionnaireLoad(benchmark::State &state)
{
    const int count = int(state.range(0));
    const Packets p = makeQuestionnaire(count);
    TPeerClock clock;
    for (auto _ : state) {
        {
            // Decoding alone is the peer's time; the block scope frees these data sets before the
            // timed load runs.
            TMVDataSet q, f, o;
            clock.peer(clock.time([&] {
                LoadDataSetFromPacket(q, p.questions);
                LoadDataSetFromPacket(f, p.frames);
                LoadDataSetFromPacket(o, p.options);
            }));
        }
        TMVDataSet q, f, o;
        std::unique_ptr<TQuestionnaire> qnnr;
        // Our time covers the same three decodes plus building the question objects, so it exceeds
        // the peer's time by the cost of building them.
        clock.work(state, clock.time([&] {
            LoadDataSetFromPacket(q, p.questions);
            LoadDataSetFromPacket(f, p.frames);
            LoadDataSetFromPacket(o, p.options);
            qnnr = TQuestionnaire::CreateForProject("1");
            qnnr->LoadFromDataSets(q, f, o);
        }));
        // Checked on every iteration, so a short load ends the run with an error.
        if (qnnr->Count() != count)
            return state.SkipWithError("not every question loaded");
    }
    {
        TMVDataSet q, f, o;
        LoadDataSetFromPacket(q, p.questions);
        LoadDataSetFromPacket(f, p.frames);
        LoadDataSetFromPacket(o, p.options);
        auto qnnr = TQuestionnaire::CreateForProject("1");
        qnnr->LoadFromDataSets(q, f, o);
        // Saved back into the same data sets so the fingerprint reflects what the load built, not
        // the input packets.
        qnnr->SaveToDataSets(&q, &f, &o);
        const quint64 print =
            Fingerprint(SaveDataSetToPacket(q) + SaveDataSetToPacket(f) + SaveDataSetToPacket(o));
        // Setting this variable prints the fingerprint, ready to be copied into kGolden.
        if (qEnvironmentVariableIsSet("MV_BENCH_PRINT_GOLDEN"))
            fprintf(stderr, "golden questionnaire %d: %llu\n", count, (unsigned long long)print);
        const auto it = kGolden.find(count);
        // Sizes missing from kGolden skip the comparison.
        if (it != kGolden.end() && it->second != print)
            return state.SkipWithError("the loaded questionnaire differs from the golden one");
    }
    clock.report(state, "decode_ms");
    // Reported as count times iterations divided by the total time.
    state.counters["questions/s"] =
        benchmark::Counter(double(count), benchmark::Counter::kIsIterationInvariantRate);
}

} // namespace

// Each size is double the last, so the time should roughly double too.
BENCHMARK(BM_QuestionnaireLoad)
    ->Arg(2000)
    ->Arg(4000)
    ->Arg(8000)
    ->Arg(16000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
