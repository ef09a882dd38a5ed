// Question writers fed the numbers a project may store: a choice preview whose column count
// is the largest integer, and a run-time answer list whose valid codes are a range of five
// million. Each costs what an ordinary question costs (well under a millisecond here), not
// what the number would ask for; an ordinary question of the same size runs beside them.
#include "codeframe_5.h"
#include "mvdataset.h"
#include "uquestion_5_kinds.h"

#include <benchmark/benchmark.h>

#include <QString>

#include <memory>

namespace {

std::unique_ptr<TQuestion> ChoiceOfTenCodes()
{
    std::unique_ptr<TQuestion> q = CreateQuestion(qkChoice);
    q->Qnumber = 5;
    q->SetQText(QStringLiteral("Which brands do you know?"));
    q->OwnCodeFrame = std::make_unique<TCodeFrame>(5);
    for (int code = 1; code <= 10; ++code)
        q->OwnCodeFrame->Add(QString::number(code) + QStringLiteral("=Brand ")
                             + QString::number(code));
    return q;
}

// Arg: the Disp_cols option (2 is the ordinary layout).
void BM_ChoicePreviewColumns(benchmark::State &state)
{
    std::unique_ptr<TQuestion> q = ChoiceOfTenCodes();
    q->SetIntOption(opColumnNumber, int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(q->GetPreviewHTML());
}
BENCHMARK(BM_ChoicePreviewColumns)->Arg(2)->Arg(2147483647)->Unit(benchmark::kMicrosecond);

// Arg 0: the valid codes "[1..10]"; arg 1: "[1..5000000]". The respondent's rows hold one
// earlier other answer, which both lists take in.
void BM_ChoiceListValidRange(benchmark::State &state)
{
    std::unique_ptr<TQuestion> q = ChoiceOfTenCodes();
    q->SetFlag(qfOwS, true);
    q->ValidC.setText(state.range(0) == 0 ? QStringLiteral("[1..10]")
                                          : QStringLiteral("[1..5000000]"));
    q->CData = std::make_unique<TMVDataSet>();
    q->CData->addFieldDef(QStringLiteral("RCode"), TFieldType::ftInteger);
    q->CData->open();
    q->CData->appendRecord({3});
    q->CData->appendRecord({100005});
    for (auto _ : state) {
        q->BuildChoiceList();
        benchmark::DoNotOptimize(q->ChoiceList->Count());
    }
    if (q->ChoiceList->Count() != 11)
        state.SkipWithError("the list is not the ten codes and the other answer");
}
BENCHMARK(BM_ChoiceListValidRange)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace
