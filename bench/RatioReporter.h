// Console reporter that keeps each benchmark's real time per iteration, so that a program can print the
// ratio of the engine's routine to the reference library doing the same work.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (!run.error_occurred && run.run_type == Run::RT_Iteration) {
                m_times[run.benchmark_name()] = run.GetAdjustedRealTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // Time per iteration of the named run, or 0 when it did not run.
    double GetTime(const std::string& name) const {
        const auto found = m_times.find(name);
        return found == m_times.end() ? 0.0 : found->second;
    }

    // Prints "label: ratio" of engine time over reference time when both ran.
    void PrintRatio(const char* label, const std::string& engine, const std::string& reference) const {
        const double engineTime = GetTime(engine);
        const double referenceTime = GetTime(reference);
        if (engineTime > 0.0 && referenceTime > 0.0) std::printf("%s: %.2f\n", label, engineTime / referenceTime);
    }

    const std::map<std::string, double>& GetTimes() const { return m_times; }

private:
    std::map<std::string, double> m_times;
};

// Runs the registered benchmarks through the reporter; false when the arguments were not understood.
inline bool RunBenchmarks(int* argc, char** argv, RatioReporter* reporter) {
    benchmark::Initialize(argc, argv);
    if (benchmark::ReportUnrecognizedArguments(*argc, argv)) return false;
    benchmark::RunSpecifiedBenchmarks(reporter);
    benchmark::Shutdown();
    return true;
}
