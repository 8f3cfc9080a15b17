#pragma once
// A console reporter that also keeps each run's adjusted real time, so a benchmark's main
// can print the ratio of a measured case to its baseline after the run.
#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
        {
            if (run.error_occurred || run.iterations <= 0)
                continue;
            times[run.benchmark_name()] = run.GetAdjustedRealTime();
            functionTimes[run.run_name.function_name] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // By full run name ("BM_X/min_time:0.300/threads:4") and by function name ("BM_X").
    std::map<std::string, double> times;
    std::map<std::string, double> functionTimes;
};
