// Shared main of the benchmarks. The allocator gets the settings the programs run with
// (and no others), so that the figures are what a user gets.
#include "mvmemory.h"

#include <benchmark/benchmark.h>

int main(int argc, char **argv)
{
    mv::KeepLargeBlocksInProcess();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
