/*
 * Puts defaults for repetitions, aggregate-only output and minimum time ahead of the caller's
 * arguments and hands the list to the benchmark library.
 */
#include "benchrunner.h"

#include <benchmark/benchmark.h>
#include <vector>

int runBenchmarks(int argc, char** argv)
{
    // Later flags win, so defaults placed before the caller's own arguments
    // are only defaults.
    static char repetitions[] = "--benchmark_repetitions=9";
    static char aggregates[] = "--benchmark_display_aggregates_only=true";
    static char minTime[] = "--benchmark_min_time=0.2";
    std::vector<char*> args { argv[0], repetitions, aggregates, minTime };
    for (int i = 1; i < argc; ++i)
        args.push_back(argv[i]);
    args.push_back(nullptr);
    // The count leaves out the closing null; Initialize takes the flags it knows, and any flags
    // left over end the run with 1.
    int count = static_cast<int>(args.size()) - 1;
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data()))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
