// Evaluating conditions: a tree parsed once and evaluated many times (values reset between
// runs), and parse plus evaluation from the text each time. The same arithmetic and
// comparison expression run through muparser, when it is installed, gives a reference.
#include "umvexpression_5.h"

#include <benchmark/benchmark.h>

#include <QString>

#if defined(MV_HAVE_MUPARSER)
#include <muParser.h>
#endif

namespace {

// An ask-if condition over ten collected answers: five read through the variable handler
// (its text is evaluated, so they are numbers) and five references (their value is text).
const QString kSkipCondition = QStringLiteral(
    "(q1 ~ [1..3,5] | q2 = 4) & NOT (q3 IN [7,8]) & q4 + q5 > 6 & q1 != 9"
    " & (#12$2 = \"5\" | #13 = \"1\") & #14@3 != \"\" & NOT (#15 = \"99\")"
    " & #16$1$2 >= \"2\"");

const QString kArithmetic = QStringLiteral("(17 + 3) * 2 - 40 / 4 > 10 & 7 * 6 = 42");

// Answers as a data-collection service would give them.
class THandlers
{
public:
    THandlers()
    {
        OnVariableValue = [](TmvVar &v) {
            static const char *answers[] = {"0", "2", "4", "3", "4", "5"};
            const int q = v.Text.mid(1).toInt();
            return QString::fromLatin1(answers[q >= 1 && q <= 5 ? q : 0]);
        };
        OnReferenceValue = [](TMVSpec &spec, TSample *) {
            return spec.Head && spec.Head->Text == u"12" ? QStringLiteral("5")
                                                          : QStringLiteral("2");
        };
    }
    ~THandlers()
    {
        OnVariableValue = nullptr;
        OnReferenceValue = nullptr;
    }
};

void evaluateParsed(benchmark::State &state, const QString &text)
{
    THandlers handlers;
    const auto expr = ParseExpression(text);
    int result = 0;   // not bool: DoNotOptimize's asm constraint misbehaves on one byte
    for (auto _ : state) {
        expr->ResetValues();
        expr->Evaluate();
        result = expr->Value.BoolVal ? 1 : 0;
        benchmark::DoNotOptimize(result);
    }
    if (expr->Value.Kind != BOOL || !result)
        state.SkipWithError("the expression did not evaluate to True");
    state.SetItemsProcessed(state.iterations());
}

void evaluateFromText(benchmark::State &state, const QString &text)
{
    THandlers handlers;
    RmvValue value;
    for (auto _ : state) {
        value = RmvValue();
        EvaluateText(value, text);
        benchmark::DoNotOptimize(value);
    }
    if (value.Kind != BOOL || !value.BoolVal)
        state.SkipWithError("the expression did not evaluate to True");
    state.SetItemsProcessed(state.iterations());
}

void BM_SkipConditionParsedOnce(benchmark::State &state)
{
    evaluateParsed(state, kSkipCondition);
}
BENCHMARK(BM_SkipConditionParsedOnce);

void BM_SkipConditionFromText(benchmark::State &state)
{
    evaluateFromText(state, kSkipCondition);
}
BENCHMARK(BM_SkipConditionFromText);

void BM_ArithmeticParsedOnce(benchmark::State &state)
{
    evaluateParsed(state, kArithmetic);
}
BENCHMARK(BM_ArithmeticParsedOnce);

void BM_ArithmeticFromText(benchmark::State &state)
{
    evaluateFromText(state, kArithmetic);
}
BENCHMARK(BM_ArithmeticFromText);

#if defined(MV_HAVE_MUPARSER)
// The same computation in muparser's syntax. Its optimiser is off: it would fold the
// constants into one number and evaluate nothing.
const char *const kMuArithmetic = "((17 + 3) * 2 - 40 / 4 > 10) && (7 * 6 == 42)";

void BM_MuparserArithmeticParsedOnce(benchmark::State &state)
{
    mu::Parser parser;
    parser.EnableOptimizer(false);
    parser.SetExpr(kMuArithmetic);
    double result = 0;
    for (auto _ : state) {
        result = parser.Eval();
        benchmark::DoNotOptimize(result);
    }
    if (result != 1.0)
        state.SkipWithError("muparser did not evaluate to 1");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MuparserArithmeticParsedOnce);

void BM_MuparserArithmeticFromText(benchmark::State &state)
{
    mu::Parser parser;
    parser.EnableOptimizer(false);
    double result = 0;
    for (auto _ : state) {
        parser.SetExpr(kMuArithmetic);   // parsed again on the next Eval
        result = parser.Eval();
        benchmark::DoNotOptimize(result);
    }
    if (result != 1.0)
        state.SkipWithError("muparser did not evaluate to 1");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MuparserArithmeticFromText);
#endif

} // namespace
