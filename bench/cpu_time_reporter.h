// Console output plus the mean CPU time per iteration of every benchmark, by
// name, so that a benchmark program can print the ratios it is about.
#ifndef ALG_BENCH_CPU_TIME_REPORTER_H
#define ALG_BENCH_CPU_TIME_REPORTER_H

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

class CpuTimeReporter : public benchmark::ConsoleReporter {
  public:
    std::map<std::string, double> ns;  // in each benchmark's time unit (nanoseconds by default)
    void ReportRuns(const std::vector<Run> &runs) override {
        for (const Run &r : runs)
            if (r.iterations > 0) ns[r.benchmark_name()] = r.GetAdjustedCPUTime();
        ConsoleReporter::ReportRuns(runs);
    }
};

#endif
