#pragma once
// A console reporter that also keeps each run's adjusted real time, so a benchmark's main
// can print the ratio of a measured case to its baseline after the run. When a case is
// repeated, its median stands for it (see RepeatInterleaved).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

class RatioReporter : public benchmark::ConsoleReporter
{
public:
    // Colours only on a terminal: in a file or a pipe the table stays plain text.
    RatioReporter() : ConsoleReporter(isatty(fileno(stdout)) ? OO_ColorTabular : OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
        {
            if (run.error_occurred || run.iterations <= 0)
                continue;
            if (run.run_type == Run::RT_Aggregate)
            {
                if (run.aggregate_name != "median")
                    continue;
                times[run.run_name.str()] = run.GetAdjustedRealTime();
                functionTimes[run.run_name.function_name] = run.GetAdjustedRealTime();
                continue;
            }
            times[run.benchmark_name()] = run.GetAdjustedRealTime();
            functionTimes[run.run_name.function_name] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // Arguments that repeat every case and interleave the repetitions of all cases in random
    // order, so that heap and cache state left by one case does not favour the next one.
    // Arguments given on the command line come later and win.
    static std::vector<char*> RepeatInterleaved(int argc, char** argv, const char* repetitions = "5")
    {
#ifndef __OPTIMIZE__
        // A build that only checks that the benchmarks compile (ZELVA_BENCHMARKS_UNOPTIMISED).
        std::fprintf(stderr, "This benchmark was compiled without optimisation: its figures are not meaningful "
                             "(Tools/bench builds it optimised).\n");
#endif
        static std::string reps = std::string("--benchmark_repetitions=") + repetitions;
        static char interleave[] = "--benchmark_enable_random_interleaving=true";
        static char aggregates[] = "--benchmark_report_aggregates_only=true";
        std::vector<char*> args{argv[0], reps.data(), interleave, aggregates};
        args.insert(args.end(), argv + 1, argv + argc);
        args.push_back(nullptr);
        return args;
    }

    // Prints "<ours> / <baseline>: <ratio> (<change>%)" for two functions (names without their
    // "BM_"); nothing when either did not run or the baseline took no time.
    void PrintRatio(const char* ours, const char* baseline) const
    {
        auto measured = functionTimes.find(ours);
        auto base = functionTimes.find(baseline);
        if (measured == functionTimes.end() || base == functionTimes.end() || base->second <= 0)
            return;
        const double ratio = measured->second / base->second;
        auto shown = [](const char* name) { return std::strncmp(name, "BM_", 3) == 0 ? name + 3 : name; };
        std::printf("%s / %s: %.3f (%+.1f%%)\n", shown(ours), shown(baseline), ratio, (ratio - 1.0) * 100.0);
    }

    // By full run name ("BM_X/min_time:0.300/threads:4") and by function name ("BM_X").
    std::map<std::string, double> times;
    std::map<std::string, double> functionTimes;
};
