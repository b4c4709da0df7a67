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

    // For runs named "<work>/<implementation>[/<size>]" with the engine's implementation called "Engine":
    // "work[/size]: Engine / other = ratio" for every other implementation of the same work and size.
    void PrintEngineRatios() const {
        std::printf("\nTime ratios (engine / other library; below 1 means the engine is faster):\n");
        for (const auto& engine : m_times) {
            const std::string& name = engine.first;
            const size_t implementation = name.find("/Engine");
            if (implementation == std::string::npos) continue;
            const std::string work = name.substr(0, implementation);
            const std::string size = name.substr(implementation + 7);  // "" or "/16"
            for (const auto& other : m_times) {
                const std::string& otherName = other.first;
                if (otherName == name || otherName.compare(0, work.size() + 1, work + "/") != 0) continue;
                if (otherName.size() < size.size() ||
                    otherName.compare(otherName.size() - size.size(), size.size(), size) != 0) {
                    continue;
                }
                const std::string otherImplementation =
                    otherName.substr(work.size() + 1, otherName.size() - work.size() - 1 - size.size());
                if (otherImplementation.find('/') != std::string::npos || other.second <= 0) continue;
                std::printf("  %-22s Engine / %-20s = %6.2f\n", (work + size).c_str(), otherImplementation.c_str(),
                            engine.second / other.second);
            }
        }
    }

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
