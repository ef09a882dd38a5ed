// Throughput of packets, CSV and per-key equality filters over large in-memory tables.
// Each benchmark runs at several sizes so that growth can be checked for linearity.
#include "mvcsv.h"
#include "mvpacket.h"

#include <benchmark/benchmark.h>

#include <QDateTime>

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

void BM_PacketSave(benchmark::State &state)
{
    TMVDataSet ds;
    makeTable(ds, int(state.range(0)));
    qint64 bytes = 0;
    for (auto _ : state) {
        const QByteArray p = SaveDataSetToPacket(ds);
        bytes += p.size();
        benchmark::DoNotOptimize(p.constData());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetBytesProcessed(bytes);
}

void BM_PacketLoad(benchmark::State &state)
{
    QByteArray packet;
    {
        TMVDataSet ds;
        makeTable(ds, int(state.range(0)));
        packet = SaveDataSetToPacket(ds);
    }
    for (auto _ : state) {
        TMVDataSet ds;
        LoadDataSetFromPacket(ds, packet);
        benchmark::DoNotOptimize(ds.recordCount());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetBytesProcessed(state.iterations() * packet.size());
}

void BM_CsvSave(benchmark::State &state)
{
    TCSVDataSet ds;
    makeTable(ds, int(state.range(0)));
    qint64 bytes = 0;
    for (auto _ : state) {
        const QByteArray csv = SaveDataSetToCsv(ds);
        bytes += csv.size();
        benchmark::DoNotOptimize(csv.constData());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetBytesProcessed(bytes);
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

BENCHMARK(BM_PacketSave)->Arg(50000)->Arg(100000)->Arg(200000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PacketLoad)->Arg(50000)->Arg(100000)->Arg(200000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CsvSave)->Arg(50000)->Arg(100000)->Arg(200000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EqualityFilterPerKey)
    ->Arg(500000)
    ->Arg(1000000)
    ->Arg(2000000)
    ->Unit(benchmark::kMillisecond);

