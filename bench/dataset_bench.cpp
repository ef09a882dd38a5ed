// Packets and CSV of large in-memory tables, each beside its peer in the same loop:
// packet save and load against memcpy of the same bytes (load and freeing the loaded
// table timed apart), CSV writing against pandas writing the same table. Each benchmark
// checks its output against golden fingerprints, so no figure is won by doing less.
#include "bench_peer.h"
#include "mvcsv.h"
#include "mvpacket.h"

#include <benchmark/benchmark.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstring>
#include <map>

using mvbench::Fingerprint;
using mvbench::TPeerClock;

namespace {

// 20 mixed fields: texts, integers, Booleans, floats, dates, a large integer, a memo.
void makeTable(TMVDataSet &ds, int rows)
{
    const TFieldType types[20] = {
        TFieldType::ftString,   TFieldType::ftInteger,  TFieldType::ftString,
        TFieldType::ftFloat,    TFieldType::ftBoolean,  TFieldType::ftDateTime,
        TFieldType::ftInteger,  TFieldType::ftString,   TFieldType::ftSmallint,
        TFieldType::ftCurrency, TFieldType::ftLargeint, TFieldType::ftMemo,
        TFieldType::ftString,   TFieldType::ftInteger,  TFieldType::ftFloat,
        TFieldType::ftDate,     TFieldType::ftBoolean,  TFieldType::ftWideString,
        TFieldType::ftInteger,  TFieldType::ftFloat};
    for (int f = 0; f < 20; ++f)
        ds.addFieldDef(QStringLiteral("F%1").arg(f), types[f], 40);
    ds.open();
    ds.setLogChanges(false);
    const QDateTime base(QDate(2024, 1, 1), QTime(8, 30), Qt::UTC);
    for (int r = 0; r < rows; ++r) {
        QVariantList v;
        v.reserve(20);
        v << QStringLiteral("Respondent %1").arg(r) << r << QStringLiteral("Q%1").arg(r % 97)
          << r * 0.25 << bool(r & 1) << base.addSecs(r) << r % 1000
          << (r % 7 == 0 ? QVariant() : QVariant(QStringLiteral("open answer, with comma")))
          << r % 300 << r * 1.5 << qint64(r) * 1000003 << QStringLiteral("memo text\r\nline 2")
          << QStringLiteral("x") << -r << 1.0 / (r + 1) << base.addDays(r % 365) << true
          << QStringLiteral("w\u00e4hrung") << r % 5 << 3.14159;
        ds.appendRecord(v);
    }
}

// Fingerprints of the packet and the CSV text of makeTable at each size, taken from the
// row-per-list implementation that the faster storage replaced.
struct TGolden
{
    quint64 packet, csv;
};
const std::map<int, TGolden> kGolden = {
    {3, {13930738270882734448ULL, 4813039904008949850ULL}},
    {50000, {5594649117893418159ULL, 6983600844539134197ULL}},
    {100000, {15723939145956491861ULL, 5297216361080715806ULL}},
    {200000, {9895797567793338421ULL, 11171308948510479568ULL}},
};

bool matchesGolden(benchmark::State &state, int rows, quint64 packet, quint64 csv)
{
    const auto it = kGolden.find(rows);
    if (qEnvironmentVariableIsSet("MV_BENCH_PRINT_GOLDEN"))
        fprintf(stderr, "golden %d: packet %llu csv %llu\n", rows, (unsigned long long)packet,
                (unsigned long long)csv);
    if (it == kGolden.end())
        return true;
    if ((packet && it->second.packet != packet) || (csv && it->second.csv != csv)
        || (!packet && !csv)) {
        state.SkipWithError("output differs from the golden result");
        return false;
    }
    return true;
}

// Two results alive at once, as in the timed loop (the last one and the next).
template<typename F>
void warmUp(F &&make)
{
    const QByteArray a = make();
    const QByteArray b = make();
    benchmark::DoNotOptimize(a.constData());
    benchmark::DoNotOptimize(b.constData());
}

void copyPeer(TPeerClock &clock, const QByteArray &src, QByteArray &dst)
{
    clock.peer(clock.time([&] {
        std::memcpy(dst.data(), src.constData(), size_t(src.size()));
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }));
}

void BM_PacketSave(benchmark::State &state)
{
    const int rows = int(state.range(0));
    TMVDataSet ds;
    makeTable(ds, rows);
    {
        TMVDataSet small;
        makeTable(small, 3);
        if (!matchesGolden(state, 3, Fingerprint(SaveDataSetToPacket(small)), 0))
            return;
    }
    // Untimed passes first: the figures are a running program's, whose heap has grown to
    // its working size already (a result and the next one being made).
    QByteArray dst = SaveDataSetToPacket(ds);
    dst.fill('\0');
    warmUp([&] { return SaveDataSetToPacket(ds); });
    TPeerClock clock;
    quint64 print = 0;
    qint64 bytes = 0;
    for (auto _ : state) {
        QByteArray p;
        clock.work(state, clock.time([&] { p = SaveDataSetToPacket(ds); }));
        if (dst.size() != p.size())
            dst = QByteArray(p.size(), '\0');
        copyPeer(clock, p, dst);
        if (!print)
            print = Fingerprint(p);
        bytes += p.size();
    }
    if (!matchesGolden(state, rows, print, 0))
        return;
    clock.report(state, "memcpy_ms");
    state.SetBytesProcessed(bytes);
}

void BM_PacketLoad(benchmark::State &state)
{
    const int rows = int(state.range(0));
    QByteArray packet;
    {
        TMVDataSet ds;
        makeTable(ds, rows);
        packet = SaveDataSetToPacket(ds);
    }
    QByteArray dst(packet.size(), '\0');
    {
        TMVDataSet warm; // one untimed pass, as for saving
        LoadDataSetFromPacket(warm, packet);
    }
    TPeerClock clock;
    double freeing = 0, loading = 0;
    for (auto _ : state) {
        auto ds = std::make_unique<TMVDataSet>();
        const double t = clock.time([&] { LoadDataSetFromPacket(*ds, packet); });
        loading += t;
        clock.work(state, t);
        if (ds->rowCount() != rows) {
            state.SkipWithError("rows lost on loading");
            return;
        }
        freeing += clock.time([&] { ds.reset(); });
        copyPeer(clock, packet, dst);
    }
    // What was loaded is what was saved: the loaded table writes the same bytes again.
    TMVDataSet back;
    LoadDataSetFromPacket(back, packet);
    if (SaveDataSetToPacket(back) != packet) {
        state.SkipWithError("the loaded table does not write the same packet");
        return;
    }
    if (!matchesGolden(state, rows, Fingerprint(packet), 0))
        return;
    clock.report(state, "memcpy_ms");
    const double n = double(state.iterations() ? state.iterations() : 1);
    state.counters["free_ms"] = freeing * 1000.0 / n;
    state.counters["free_share"] = loading > 0 ? freeing / loading : 0.0;
    state.SetBytesProcessed(state.iterations() * packet.size());
}

// pandas writing the same table (read from the CSV this benchmark wrote): seconds per
// write, median of three, or a negative number when pandas is not there.
double pandasSeconds(const QByteArray &csv, int rows)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("table.csv"));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(csv) != csv.size())
        return -1;
    f.close();
    QProcess py;
    // Debian's own interpreter has Debian's pandas; a python3 earlier on PATH may not.
    const QString python = QFile::exists(QStringLiteral("/usr/bin/python3"))
                               ? QStringLiteral("/usr/bin/python3")
                               : QStringLiteral("python3");
    py.start(python, {QStringLiteral(MV_BENCH_DIR "/csv_pandas.py"), path, QString::number(rows)});
    if (!py.waitForFinished(600000) || py.exitCode() != 0) {
        fprintf(stderr, "csv_pandas.py: %s\n", py.readAllStandardError().constData());
        return -1;
    }
    bool ok = false;
    const double s = py.readAllStandardOutput().trimmed().toDouble(&ok);
    return ok ? s : -1;
}

void BM_CsvSave(benchmark::State &state)
{
    const int rows = int(state.range(0));
    TCSVDataSet ds;
    makeTable(ds, rows);
    {
        TCSVDataSet small;
        makeTable(small, 3);
        if (!matchesGolden(state, 3, 0, Fingerprint(SaveDataSetToCsv(small))))
            return;
    }
    TPeerClock clock;
    warmUp([&] { return SaveDataSetToCsv(ds); }); // as for packets
    QByteArray csv;
    double ours = 0;
    for (auto _ : state) {
        const double t = clock.time([&] { csv = SaveDataSetToCsv(ds); });
        ours += t;
        clock.work(state, t);
    }
    if (!matchesGolden(state, rows, 0, Fingerprint(csv)))
        return;
    const double n = double(state.iterations() ? state.iterations() : 1);
    const double pandas = pandasSeconds(csv, rows);
    if (pandas > 0) {
        state.counters["pandas_ms"] = pandas * 1000.0;
        state.counters["times_faster"] = pandas / (ours / n);
    }
    state.counters["rows/s"] =
        benchmark::Counter(double(rows), benchmark::Counter::kIsIterationInvariantRate);
}

// The data export's pattern: an unindexed answers table filtered once per respondent,
// each respondent's rows walked. Ten rows per key.
void BM_EqualityFilterPerKey(benchmark::State &state)
{
    const int rows = int(state.range(0));
    const int keys = rows / 10;
    TMVDataSet ds;
    ds.addFieldDef("rid", TFieldType::ftInteger);
    ds.addFieldDef("answer", TFieldType::ftString, 20);
    ds.open();
    ds.setLogChanges(false);
    for (int r = 0; r < rows; ++r)
        ds.appendRecord({int((qint64(r) * 7919) % keys), QStringLiteral("a%1").arg(r)});
    ds.setFiltered(true);
    for (auto _ : state) {
        // Rows change before every pass (one removed and added again), so the lookup is
        // dropped and built again on demand inside the timed pass.
        ds.setFiltered(false);
        ds.first();
        const QVariantList moved = {ds.field(0)->value(), ds.field(1)->value()};
        ds.deleteRecord();
        ds.appendRecord(moved);
        ds.setFiltered(true);
        qint64 seen = 0;
        for (int k = 0; k < keys; ++k) {
            ds.setFilter(QStringLiteral("rid=%1").arg(k));
            for (ds.first(); !ds.eof(); ds.next())
                ++seen;
        }
        if (seen != rows)
            state.SkipWithError("filter lost rows");
    }
    state.SetItemsProcessed(state.iterations() * rows);
}

} // namespace

BENCHMARK(BM_PacketSave)
    ->Arg(50000)
    ->Arg(100000)
    ->Arg(200000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PacketLoad)
    ->Arg(50000)
    ->Arg(100000)
    ->Arg(200000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CsvSave)
    ->Arg(50000)
    ->Arg(100000)
    ->Arg(200000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EqualityFilterPerKey)
    ->Arg(500000)
    ->Arg(1000000)
    ->Arg(2000000)
    ->Unit(benchmark::kMillisecond);
