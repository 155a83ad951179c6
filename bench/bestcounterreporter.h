// SPDX-License-Identifier: MIT
// The console report of Google Benchmark, keeping the best value of one counter per benchmark
// over its repetitions, for the goals printed at the end.
#ifndef BESTCOUNTERREPORTER_H
#define BESTCOUNTERREPORTER_H

#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

class BestCounterReporter : public benchmark::ConsoleReporter
{
public:
    explicit BestCounterReporter(std::string counter) : m_counter(std::move(counter)) {}

    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            const auto it = run.counters.find(m_counter);
            if (run.run_type == Run::RT_Iteration && it != run.counters.end())
                best[run.run_name.function_name] = std::max(best[run.run_name.function_name],
                                                            double(it->second));
        }
    }

    std::map<std::string, double> best;

private:
    std::string m_counter;
};

#endif // BESTCOUNTERREPORTER_H
