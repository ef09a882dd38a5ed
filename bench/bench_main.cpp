// Shared main of the benchmarks. glibc adapts its mmap and trim thresholds to the
// blocks a process frees; with tables of a few hundred megabytes that adaptation, not
// the code under test, decides whether a run pays page faults again on every pass. Fixed
// thresholds keep the figures comparable across table sizes.
#include <benchmark/benchmark.h>

#include <malloc.h>

int main(int argc, char **argv)
{
    mallopt(M_MMAP_THRESHOLD, 256 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 512 * 1024 * 1024);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
