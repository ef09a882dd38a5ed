// Conditions: five expressions over four variables, parsed once and evaluated many times
// (values reset between runs), the same with the numbers written in, and parsed and
// evaluated from the text each time. muparser evaluates the same expressions in the same
// loop when it is installed (with bound variables; with its optimiser off where the
// numbers are written in, since it would fold them into one constant). Each expression's
// result is checked against the expected truth value.
#include "bench_peer.h"
#include "umvexpression_5.h"

#include <benchmark/benchmark.h>

#include <QString>

#include <string>
#include <vector>

#if defined(MV_HAVE_MUPARSER)
#include <muParser.h>
#endif

using mvbench::TPeerClock;

namespace {

struct TCondition
{
    const char *name;
    const char *variables;   // the expression over a, b, c and d
    const char *numbers;     // the same with a=4, b=3, c=5, d=2 written in
    const char *muVariables; // muparser's syntax
    const char *muNumbers;
};

// Every one is true for a=4, b=3, c=5, d=2.
const TCondition kConditions[] = {
    {"scaled", "(a+3)*2>10 and b<5", "(4+3)*2>10 and 3<5", "(a+3)*2>10 && b<5",
     "(4+3)*2>10 && 3<5"},
    {"mixed", "a*b-c/2 >= d+1", "4*3-5/2 >= 2+1", "a*b-c/2 >= d+1", "4*3-5/2 >= 2+1"},
    {"logic", "(a=4 or b=3) and not (c>10)", "(4=4 or 3=3) and not (5>10)",
     "(a==4 || b==3) && ((c>10)==0)", "(4==4 || 3==3) && ((5>10)==0)"},
    {"chain", "a+b+c+d > 10 and a-b < 3 and c*d != 0", "4+3+5+2 > 10 and 4-3 < 3 and 5*2 != 0",
     "a+b+c+d > 10 && a-b < 3 && c*d != 0", "4+3+5+2 > 10 && 4-3 < 3 && 5*2 != 0"},
    {"ratio", "((a+1)*(b+2)-(c+3))/(d+4) <= 7", "((4+1)*(3+2)-(5+3))/(2+4) <= 7",
     "((a+1)*(b+2)-(c+3))/(d+4) <= 7", "((4+1)*(3+2)-(5+3))/(2+4) <= 7"},
};

// Variable values as a data-collection service gives them: expression texts.
class THandlers
{
public:
    THandlers()
    {
        OnVariableValue = [](TmvVar &v) {
            static const QString values[] = {QStringLiteral("4"), QStringLiteral("3"),
                                             QStringLiteral("5"), QStringLiteral("2")};
            const char16_t c = v.Text.isEmpty() ? u'?' : v.Text.at(0).unicode();
            return c >= u'a' && c <= u'd' ? values[c - u'a'] : QStringLiteral("NULL");
        };
    }
    ~THandlers() { OnVariableValue = nullptr; }
};

bool isTrue(const RmvValue &v)
{
    return v.Kind == BOOL && v.BoolVal;
}

#if defined(MV_HAVE_MUPARSER)
struct TMu
{
    double a = 4, b = 3, c = 5, d = 2;
    mu::Parser parser;
    TMu(const char *expr, bool optimise)
    {
        parser.DefineVar("a", &a);
        parser.DefineVar("b", &b);
        parser.DefineVar("c", &c);
        parser.DefineVar("d", &d);
        parser.EnableOptimizer(optimise);
        parser.SetExpr(expr);
    }
};
#endif

// Ends a run: figures of a run whose result was wrong are refused, and muparser's time is
// reported beside ours.
void finish(benchmark::State &state, [[maybe_unused]] TPeerClock &clock, bool rightResult,
            const char *wrongResult, [[maybe_unused]] double muResult, int batch)
{
    if (!rightResult)
        return state.SkipWithError(wrongResult);
#if defined(MV_HAVE_MUPARSER)
    if (muResult != 1.0)
        return state.SkipWithError("muparser did not evaluate to 1");
    clock.report(state, "muparser_ms");
#endif
    state.SetItemsProcessed(state.iterations() * batch);
}

void evaluateParsed(benchmark::State &state, bool numbersWritten)
{
    const TCondition &cond = kConditions[state.range(0)];
    state.SetLabel(cond.name);
    THandlers handlers;
    const auto expr =
        ParseExpression(QString::fromLatin1(numbersWritten ? cond.numbers : cond.variables));
    double muResult = 0;
#if defined(MV_HAVE_MUPARSER)
    TMu mu(numbersWritten ? cond.muNumbers : cond.muVariables, !numbersWritten);
#endif
    TPeerClock clock;
    constexpr int kBatch = 1000; // one clock reading per thousand evaluations
    int result = 0;              // not bool: DoNotOptimize's asm constraint misbehaves on one byte
    for (auto _ : state) {
        clock.work(state, clock.time([&] {
            for (int i = 0; i < kBatch; ++i) {
                expr->ResetValues();
                expr->Evaluate();
                result = isTrue(expr->Value) ? 1 : 0;
                benchmark::DoNotOptimize(result);
            }
        }));
#if defined(MV_HAVE_MUPARSER)
        clock.peer(clock.time([&] {
            for (int i = 0; i < kBatch; ++i) {
                muResult = mu.parser.Eval();
                benchmark::DoNotOptimize(muResult);
            }
        }));
#endif
    }
    finish(state, clock, result, "the condition did not evaluate to True", muResult, kBatch);
}

void BM_ConditionParsedOnce(benchmark::State &state)
{
    evaluateParsed(state, false);
}
BENCHMARK(BM_ConditionParsedOnce)->DenseRange(0, 4)->UseManualTime();

void BM_ConditionNumbersParsedOnce(benchmark::State &state)
{
    evaluateParsed(state, true);
}
BENCHMARK(BM_ConditionNumbersParsedOnce)->DenseRange(0, 4)->UseManualTime();

void BM_ConditionFromText(benchmark::State &state)
{
    const TCondition &cond = kConditions[state.range(0)];
    state.SetLabel(cond.name);
    THandlers handlers;
    const QString text = QString::fromLatin1(cond.variables);
    double muResult = 0;
#if defined(MV_HAVE_MUPARSER)
    TMu mu(cond.muVariables, true);
    const std::string muText = cond.muVariables;
#endif
    TPeerClock clock;
    constexpr int kBatch = 200, kPeerShare = 20;
    RmvValue value;
    for (auto _ : state) {
        clock.work(state, clock.time([&] {
            for (int i = 0; i < kBatch; ++i) {
                value = RmvValue();
                EvaluateText(value, text);
                benchmark::DoNotOptimize(value);
            }
        }));
#if defined(MV_HAVE_MUPARSER)
        // muparser parses far slower: a twentieth of the batch, its time counted twenty
        // times, keeps the run short and the rate the same.
        clock.peer(kPeerShare * clock.time([&] {
            for (int i = 0; i < kBatch / kPeerShare; ++i) {
                mu.parser.SetExpr(muText); // parsed again on the next Eval
                muResult = mu.parser.Eval();
                benchmark::DoNotOptimize(muResult);
            }
        }));
#endif
    }
    finish(state, clock, isTrue(value), "the condition did not evaluate to True", muResult, kBatch);
}
BENCHMARK(BM_ConditionFromText)->DenseRange(0, 4)->UseManualTime();

// Distinct texts of the same shape as each condition (one number differs, the truth value
// does not): every evaluation misses the parse cache, as a questionnaire's many different
// conditions do, and is parsed first.
struct TMissTemplate
{
    const char *variables; // "%1" is the number
    const char *mu;
    int first, step; // the number of the i-th text is first + i * step
};
const TMissTemplate kMissTemplates[] = {
    {"(a+3)*2>%1 and b<5", "(a+3)*2>%1 && b<5", 13, -1},
    {"a*b-c/2 >= d-%1", "a*b-c/2 >= d-%1", 0, 1},
    {"(a=4 or b=3) and not (c>%1)", "(a==4 || b==3) && ((c>%1)==0)", 10, 1},
    {"a+b+c+d > 10 and a-b < 3 and c*d != %1", "a+b+c+d > 10 && a-b < 3 && c*d != %1", 11, 1},
    {"((a+1)*(b+2)-(c+3))/(d+4) <= %1", "((a+1)*(b+2)-(c+3))/(d+4) <= %1", 7, 1},
};

void BM_ConditionFromTextMissed(benchmark::State &state)
{
    const TMissTemplate &t = kMissTemplates[state.range(0)];
    state.SetLabel(kConditions[state.range(0)].name);
    THandlers handlers;
    constexpr int kTexts = 20000;
    std::vector<QString> texts;
    std::vector<std::string> muTexts;
    texts.reserve(kTexts);
    for (int i = 0; i < kTexts; ++i) {
        const QString number = QString::number(t.first + i * t.step);
        texts.push_back(QString::fromLatin1(t.variables).arg(number));
        muTexts.push_back(QString::fromLatin1(t.mu).arg(number).toStdString());
    }
    double muResult = 0;
#if defined(MV_HAVE_MUPARSER)
    TMu mu(t.mu, true);
#endif
    TPeerClock clock;
    constexpr int kBatch = 200, kPeerShare = 20;
    RmvValue value;
    int next = 0;
    bool allTrue = true;
    for (auto _ : state) {
        const int from = next;
        clock.work(state, clock.time([&] {
            for (int i = 0; i < kBatch; ++i) {
                value = RmvValue();
                EvaluateText(value, texts[size_t((from + i) % kTexts)]);
                allTrue = allTrue && isTrue(value);
            }
        }));
        next = (from + kBatch) % kTexts;
#if defined(MV_HAVE_MUPARSER)
        clock.peer(kPeerShare * clock.time([&] {
            for (int i = 0; i < kBatch / kPeerShare; ++i) {
                mu.parser.SetExpr(muTexts[size_t((from + i) % kTexts)]);
                muResult = mu.parser.Eval();
                benchmark::DoNotOptimize(muResult);
            }
        }));
#endif
    }
    finish(state, clock, allTrue, "a condition did not evaluate to True", muResult, kBatch);
}
BENCHMARK(BM_ConditionFromTextMissed)->DenseRange(0, 4)->UseManualTime();

#if !defined(MV_HAVE_MUPARSER)
// Says in the output that the peer is missing, so that no ratio is read as measured.
void BM_MuparserMissing(benchmark::State &state)
{
    for (auto _ : state) {}
    state.SkipWithError("built without muparser (libmuparser-dev): no peer figures");
}
BENCHMARK(BM_MuparserMissing);
#endif

} // namespace
