// The data export at survey scale: a generated questionnaire of about 300 items (150 single
// choices, 40 multiple choices of up to 8 codes, 20 grids of 10 elements, 10 numeric
// batteries of 10, 5 coded open questions and a loop block of 10 questions over 5 loop
// codes), about 1,000 columns and 600 answer rows per respondent, exported through a data
// service double that answers from prebuilt packets (so packet decoding is counted).
//
// Without arguments it runs R = 1k, 5k, 20k and the doubled questionnaire at 5k, each in
// its own process (so that each peak memory figure is its own), checks the small golden
// fixture, reports the phases, the files and the scaling exponents, and times pandas's
// to_csv on the 20k table of codes (bench/export_pandas.py) as the data file's peer.
// Each figure is the best of three exports in the same process. Exit code 1 when a
// bound is missed or the golden fixture differs.
#include "../../tests/model/export_fixture.h"
#include "mvmemory.h"
#include "udataexport.h"
#include "uqnnr_5.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <time.h>

#include <cmath>
#include <cstdio>
#include <map>

using namespace exportfix;

namespace {

// A fixed linear congruential generator: the same questionnaire and answers every run.
struct TRandom
{
    quint64 state;
    explicit TRandom(quint64 seed) : state(seed * 6364136223846793005ULL + 1442695040888963407ULL)
    {}
    int next(int bound)
    {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return int((state >> 33) % quint64(bound));
    }
};

struct TGenerated
{
    std::unique_ptr<TQuestionnaire> qn;
    TPacketService svc;
};

QStringList codes(int from, int count, const QString &text)
{
    QStringList out;
    for (int c = from; c < from + count; ++c)
        out << QStringLiteral("%1=%2 %3").arg(c).arg(text).arg(c);
    return out;
}

// The questionnaire (times `mult` in every group) and its answers for `respondents`.
void generate(TGenerated &g, int respondents, int mult)
{
    g.qn = TQuestionnaire::CreateForProject(QStringLiteral("1"));
    TQuestionnaire &qn = *g.qn;
    enum TGroup { gSingle, gMulti, gGrid, gBattery, gOpen, gLoop, gInLoop };
    struct TItem
    {
        TGroup group;
        int number;
    };
    std::vector<TItem> items;
    int n = 0;
    auto add = [&](TGroup group, int kind, const QString &text) {
        ++n;
        addQuestion(qn, kind, n, text + QStringLiteral(" <b>%1</b>").arg(n));
        items.push_back({group, n});
        return n;
    };
    for (int m = 0; m < mult; ++m) {
        for (int i = 0; i < 150; ++i)
            addFrame(qn, add(gSingle, qkChoice, "Single choice"), codes(1, 5, "Answer"));
        for (int i = 0; i < 40; ++i)
            addFrame(qn, add(gMulti, qkMultipleChoice, "Multiple choice"), codes(1, 10, "Item"));
        for (int i = 0; i < 20; ++i) {
            const int q = add(gGrid, qkHorizontalGrid, "Grid");
            addFrame(qn, -q, codes(1, 10, "Element"));
            addFrame(qn, q, codes(1, 5, "Scale"));
        }
        for (int i = 0; i < 10; ++i)
            addFrame(qn, -add(gBattery, qkConstantSum, "Numeric battery"), codes(1, 10, "Row"));
        for (int i = 0; i < 5; ++i)
            addFrame(qn, add(gOpen, qkChoice, "Coded open"), codes(1, 3, "Coded"));
        const int loop = add(gLoop, qkLoopBlock, "Loop");
        addFrame(qn, -loop, codes(100001, 5, "Brand"));
        for (int i = 0; i < 10; ++i)
            addFrame(qn, add(gInLoop, qkChoice, "In loop"), codes(1, 4, "Loop answer"));
        TQuestion &end = addQuestion(qn, qkBlockEnd, ++n, QString());
        end.Flags = qkLoopBlock;
        end.FSize = loop;
    }

    TMVDataSet resp;
    defineRespondents(resp);
    for (int r = 0; r < respondents; ++r)
        resp.appendRecord(
            {1000 + r, 1 + r % 2, r % 10 ? -200 : -104, QStringLiteral("K%1").arg(r)});
    g.svc.respondents = SaveDataSetToPacket(resp);

    // Each respondent's loop codes, in the order the loop stored them.
    std::vector<std::vector<int>> loopCodes(size_t(respondents) * size_t(mult));
    TMVDataSet opens;
    defineOpenLabels(opens);
    int nextOpen = 100001;
    int loopIndex = -1;
    for (const TItem &item : items) {
        if (item.group == gLoop)
            ++loopIndex;
        TMVDataSet ds;
        defineAnswers(ds);
        TRandom rnd(quint64(item.number));
        const QString self = QLatin1Char('#') + QString::number(item.number);
        for (int r = 0; r < respondents; ++r) {
            const int rid = 1000 + r;
            switch (item.group) {
            case gSingle:
                ds.appendRecord({rid, self, 1 + rnd.next(5)});
                break;
            case gMulti: {
                const int k = 1 + rnd.next(8);
                const int first = 1 + rnd.next(10);
                for (int j = 0; j < k; ++j)
                    ds.appendRecord({rid, self, 1 + (first + j * 3) % 10});
                break;
            }
            case gGrid:
            case gBattery:
                for (int e = 1; e <= 10; ++e)
                    ds.appendRecord({rid, self + QLatin1Char('@') + QString::number(e),
                                     item.group == gGrid ? 1 + rnd.next(5) : rnd.next(101)});
                break;
            case gOpen:
                if (rnd.next(2)) {
                    const int code = nextOpen++;
                    ds.appendRecord({rid, self, code});
                    opens.appendRecord(
                        {code, QStringLiteral("open \"answer\" of %1").arg(rid), item.number});
                } else {
                    ds.appendRecord({rid, self, 1 + rnd.next(3)});
                }
                break;
            case gLoop: {
                std::vector<int> &mine =
                    loopCodes[size_t(loopIndex) * size_t(respondents) + size_t(r)];
                const int k = 2 + rnd.next(4);
                const int first = rnd.next(5);
                for (int j = 0; j < k; ++j) {
                    mine.push_back(100001 + (first + j) % 5);
                    ds.appendRecord({rid, self, mine.back()});
                }
                break;
            }
            case gInLoop:
                for (int code : loopCodes[size_t(loopIndex) * size_t(respondents) + size_t(r)])
                    ds.appendRecord(
                        {rid, self + QLatin1Char('$') + QString::number(code), 1 + rnd.next(4)});
                break;
            }
        }
        g.svc.answers.insert(item.number, SaveDataSetToPacket(ds));
    }
    g.svc.openLabels = SaveDataSetToPacket(opens);
    TMVDataSet empty;
    defineAnswers(empty);
    g.svc.emptyAnswers = SaveDataSetToPacket(empty);
}

// The processor time of this process: unlike wall time it does not grow with the load
// that other users put on a shared machine.
qint64 processCpuNs()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

qint64 peakRssKb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

struct TFileFigures
{
    qint64 bytes = 0, lines = 0;
};

TFileFigures figures(const QString &name)
{
    TFileFigures f;
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly))
        return f;
    f.bytes = file.size();
    while (!file.atEnd()) {
        const QByteArray chunk = file.read(1 << 20);
        f.lines += chunk.count('\n');
    }
    return f;
}

// The exported columns: the data file's header names after SID, RID and STATUS.
qint64 headerColumns(const QString &dataFile)
{
    QFile file(dataFile);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    qint64 names = 0;
    for (const QByteArray &cell : file.readLine().trimmed().split(','))
        names += cell.trimmed().isEmpty() ? 0 : 1;
    return std::max<qint64>(names - 3, 0);
}

// The data file back as the R x C table of codes (int32, INT32_MIN for an empty cell),
// written raw after two int32 (rows, columns) for the pandas peer.
bool writeCodeTable(const QString &dataFile, const QString &rawFile, qint64 &rows, qint64 &cols)
{
    QFile in(dataFile);
    QFile out(rawFile);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly))
        return false;
    const QByteArray header = in.readLine();
    cols = header.trimmed().count(','); // the header ends with a comma
    const QByteArray bytes = in.readAll();
    rows = bytes.count('\n');
    qint32 dims[2] = {qint32(rows), qint32(cols)};
    out.write(reinterpret_cast<const char *>(dims), sizeof dims);
    std::vector<qint32> row(size_t(cols), 0);
    qsizetype pos = 0;
    while (pos < bytes.size()) {
        const qsizetype end = bytes.indexOf('\n', pos);
        std::fill(row.begin(), row.end(), std::numeric_limits<qint32>::min());
        qsizetype cell = pos;
        for (qint64 c = 0; c < cols && cell < end; ++c) {
            qsizetype stop = bytes.indexOf(',', cell);
            if (stop < 0 || stop > end)
                stop = end;
            const QByteArray text = bytes.mid(cell, stop - cell).trimmed();
            if (!text.isEmpty())
                row[size_t(c)] = text.toInt();
            cell = stop + 1;
        }
        out.write(reinterpret_cast<const char *>(row.data()), qint64(row.size() * sizeof(qint32)));
        pos = end + 1;
    }
    return true;
}

// Adds up the time of each export phase; fetch and collect run once per question.
class TPhaseTimes : public IExportObserver
{
public:
    qint64 ns[kExportPhaseCount] = {};
    void Progress(const QString &) override {}
    void PhaseBegins(TExportPhase) override { mTimer.start(); }
    void PhaseEnds(TExportPhase phase) override { ns[int(phase)] += mTimer.nsecsElapsed(); }

private:
    QElapsedTimer mTimer;
};

// One scenario in this process: prints "key=value" lines for the parent.
int runOne(int respondents, int mult, const QString &outDir)
{
    TGenerated g;
    generate(g, respondents, mult);
    const qint64 beforeKb = peakRssKb();
    TServiceGuard guard(&g.svc);
    const QString data = outDir + QStringLiteral("/export.csv");
    // The machine is shared: the best of a few runs is the figure least disturbed by others.
    const int runs = 3;
    qint64 totalNs = std::numeric_limits<qint64>::max();
    qint64 cpuNs = std::numeric_limits<qint64>::max();
    TPhaseTimes s;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        TPhaseTimes times;
        const qint64 cpu0 = processCpuNs();
        t.start();
        g.qn->ExportData(QString(), QString(), data, QStringLiteral("SPSS"), &times);
        const qint64 wall = t.nsecsElapsed();
        cpuNs = std::min(cpuNs, processCpuNs() - cpu0);
        if (wall < totalNs) {
            totalNs = wall;
            s = times;
        }
    }
    std::printf("cpu_ms=%.1f\n", double(cpuNs) / 1e6);
    std::printf("total_ms=%.1f\n", double(totalNs) / 1e6);
    for (int p = 0; p < kExportPhaseCount; ++p)
        std::printf("%s_ms=%.1f\n", ExportPhaseName(TExportPhase(p)), double(s.ns[p]) / 1e6);
    std::printf("columns=%lld\nquestions=%d\n", (long long)headerColumns(data), g.qn->Count());
    std::printf("peak_before_kb=%lld\npeak_kb=%lld\n", (long long)beforeKb, (long long)peakRssKb());
    for (const char *suffix : {".csv", "_labeled.csv", "_opens.csv", "_samples.csv", ".sps"}) {
        const TFileFigures f = figures(outDir + QStringLiteral("/export") + QLatin1String(suffix));
        std::printf("file%s=%lld bytes %lld lines\n", suffix, (long long)f.bytes,
                    (long long)f.lines);
    }
    qint64 rows = 0, cols = 0;
    if (writeCodeTable(data, outDir + QStringLiteral("/codes.raw"), rows, cols))
        std::printf("table=%lld x %lld\n", (long long)rows, (long long)cols);
    return 0;
}

bool checkGolden(const QString &workDir)
{
    TPacketService svc;
    fillSmallAnswers(svc);
    TServiceGuard guard(&svc);
    auto qn = smallQuestionnaire();
    qn->ExportData(QString(), QString(), workDir + QStringLiteral("/fixture.csv"),
                   QStringLiteral("SPSS"));
    bool ok = true;
    for (const char *name : {"fixture.csv", "fixture_labeled.csv", "fixture_opens.csv",
                             "fixture_samples.csv", "fixture.sps"}) {
        QFile got(workDir + QLatin1Char('/') + QLatin1String(name));
        QFile want(QStringLiteral(MV_EXPORT_GOLDEN_DIR "/") + QLatin1String(name));
        const bool same = got.open(QIODevice::ReadOnly) && want.open(QIODevice::ReadOnly)
                          && got.readAll() == want.readAll();
        std::printf("golden %-22s %s\n", name, same ? "same" : "DIFFERENT");
        ok = ok && same;
    }
    return ok;
}

std::map<QString, QString> runChild(const QString &self, int respondents, int mult,
                                    const QString &outDir)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(self,
            {QStringLiteral("--one"), QString::number(respondents), QString::number(mult), outDir});
    p.waitForFinished(-1);
    std::map<QString, QString> out;
    for (const QByteArray &line : p.readAllStandardOutput().split('\n')) {
        const qsizetype eq = line.indexOf('=');
        if (eq > 0)
            out[QString::fromUtf8(line.left(eq))] = QString::fromUtf8(line.mid(eq + 1));
    }
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    // The programs' own allocator setting, so that the figures are what a user gets.
    mv::KeepLargeBlocksInProcess();
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 5 && args[1] == QLatin1String("--one"))
        return runOne(args[2].toInt(), args[3].toInt(), args[4]);

    QTemporaryDir work;
    if (!work.isValid())
        return 2;
    bool ok = checkGolden(work.path());

    struct TScenario
    {
        const char *name;
        int respondents, mult;
    };
    const TScenario scenarios[] = {
        {"R=1k", 1000, 1}, {"R=5k", 5000, 1}, {"R=20k", 20000, 1}, {"R=5k 2xQ", 5000, 2}};
    std::map<QString, std::map<QString, QString>> results;
    for (const TScenario &s : scenarios) {
        const QString dir = work.filePath(QString::fromLatin1(s.name).replace(' ', '_'));
        QDir().mkpath(dir);
        auto r = runChild(app.applicationFilePath(), s.respondents, s.mult, dir);
        std::printf("\n== %s (%s questions, %s columns)\n", s.name, qPrintable(r["questions"]),
                    qPrintable(r["columns"]));
        std::printf("  total %10s ms (processor time %s ms)\n", qPrintable(r["total_ms"]),
                    qPrintable(r["cpu_ms"]));
        for (const char *phase :
             {"fetch", "collect", "columns", "opens", "data", "labeled", "syntax"})
            std::printf("  %-9s %10s ms\n", phase,
                        qPrintable(r[QLatin1String(phase) + QStringLiteral("_ms")]));
        std::printf("  peak memory %s kB (after generating the packets: %s kB)\n",
                    qPrintable(r["peak_kb"]), qPrintable(r["peak_before_kb"]));
        for (const char *suffix : {".csv", "_labeled.csv", "_opens.csv", "_samples.csv", ".sps"})
            std::printf("  export%-13s %s\n", suffix,
                        qPrintable(r[QStringLiteral("file") + QLatin1String(suffix)]));
        // Each data file holds the header and one line per respondent.
        const QString want = QStringLiteral(" %1 lines").arg(s.respondents + 1);
        for (const char *suffix : {".csv", "_labeled.csv"})
            if (!r[QStringLiteral("file") + QLatin1String(suffix)].endsWith(want)) {
                std::printf("  FAIL: export%s does not hold %d lines\n", suffix, s.respondents + 1);
                ok = false;
            }
        results[QLatin1String(s.name)] = r;
    }

    // The bound holds for processor time; wall time is shown beside it, since on a shared
    // machine it also measures the others' load.
    auto exponent = [&](const char *key, const char *from, const char *to, double factor) {
        return std::log(results[to][key].toDouble() / results[from][key].toDouble())
               / std::log(factor);
    };
    const double expR = exponent("cpu_ms", "R=5k", "R=20k", 4.0);
    const double expQ = exponent("cpu_ms", "R=5k", "R=5k 2xQ", 2.0);
    std::printf("\nscaling exponent in respondents (5k -> 20k): %.3f processor time, %.3f wall "
                "(bound 1.1)\n",
                expR, exponent("total_ms", "R=5k", "R=20k", 4.0));
    std::printf("scaling exponent in questions (5k, 1x -> 2x): %.3f processor time, %.3f wall "
                "(bound 1.1)\n",
                expQ, exponent("total_ms", "R=5k", "R=5k 2xQ", 2.0));
    ok = ok && expR <= 1.1 && expQ <= 1.1;

    // The peer: pandas writes the same 20k table of codes.
    QProcess py;
    py.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Debian's interpreter, which python3-pandas serves, before any other on the path.
    const QString python = QFile::exists(QStringLiteral("/usr/bin/python3"))
                               ? QStringLiteral("/usr/bin/python3")
                               : QStringLiteral("python3");
    py.start(python, {QStringLiteral(MV_SOURCE_DIR "/bench/export_pandas.py"),
                      work.filePath(QStringLiteral("R=20k/codes.raw")),
                      work.filePath(QStringLiteral("R=20k/pandas.csv"))});
    py.waitForFinished(-1);
    const QByteArray pandasOut = py.readAllStandardOutput().trimmed();
    const double pandasMs = pandasOut.toDouble();
    const double dataMs = results["R=20k"]["data_ms"].toDouble();
    if (py.exitCode() != 0 || pandasMs <= 0) {
        std::printf("pandas peer did not run (%s)\n", pandasOut.constData());
        ok = false;
    } else {
        std::printf("R=20k data file: %.1f ms; pandas to_csv of the same %s table: %.1f ms "
                    "(%.1fx)\n",
                    dataMs, qPrintable(results["R=20k"]["table"]), pandasMs, pandasMs / dataMs);
        ok = ok && dataMs < pandasMs;
    }
    std::printf("%s\n", ok ? "all bounds met" : "BOUND MISSED");
    return ok ? 0 : 1;
}
