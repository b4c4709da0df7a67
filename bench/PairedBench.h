// Paired measurement: the engine's routine and a reference doing the same work, timed in alternation within
// one run on the thread's CPU clock (or a clock of the pair's own, such as the wall clock for the start of
// a process). Each round times one batch of each side, the side that goes first changing every round; a
// repetition's figure is the median of its per-round ratios, so that a burst of load on a shared machine
// spoils a round rather than a whole side.
//
// A pair is measured in several repetitions (Q3V_BENCH_REPETITIONS, 5 by default), each with a set-up of its
// own and its share of the pair's rounds and time budget. The pair's figure is the median of the repetitions'
// figures and its spread their lowest and highest: a goal is met when the whole spread meets it, missed when
// none of it does, and otherwise reported as crossing its threshold, so that a figure at the edge of its goal
// says so in every run instead of passing in one and failing in the next.
//
// Every pair is a Google Benchmark (filter with --benchmark_filter=path/size/reference) that prints its ratio and the
// time per call of each side as counters. At the end PairedMain prints the program's table (path, size,
// median, spread, goal, verdict) and appends its rows to the file named by Q3V_BENCH_TABLE, which scripts/bench
// prints as one table after every program has run.
#pragma once

#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace PairedBench {

inline double ThreadSeconds() {
    timespec now;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

// A side runs its work `calls` times and returns the seconds it took on the pair's clock, or a negative
// number when the work failed (the round is then left out and counted as failed).
typedef std::function<double(uint64_t calls)> Batch;

struct Sides {
    Batch engine;
    Batch reference;
};

// Wraps a callable doing the work once into a batch timed on the thread's CPU clock, whose loop inlines
// the work.
template <typename Work>
Batch MakeBatch(Work work) {
    return [work](uint64_t calls) mutable {
        const double start = ThreadSeconds();
        for (uint64_t i = 0; i < calls; ++i) work();
        return ThreadSeconds() - start;
    };
}

template <typename Engine, typename Reference>
Sides MakeSides(Engine engine, Reference reference) {
    Sides sides;
    sides.engine = MakeBatch(engine);
    sides.reference = MakeBatch(reference);
    return sides;
}

enum class Goal { kNone, kAtMost, kAtLeast };

// What a pair measures and the figure it must reach.
struct Comparison {
    Comparison() = default;
    Comparison(std::string workPath, std::string workSize, std::string referenceName, Goal workGoal = Goal::kNone,
         double goalLimit = 0.0)
        : path(std::move(workPath)),
          size(std::move(workSize)),
          reference(std::move(referenceName)),
          goal(workGoal),
          limit(goalLimit) {}

    std::string path;          // the work: "CRC-32", "pack entry read"
    std::string size;          // "64 KiB", "256 keys"
    std::string reference;     // what the engine is measured against
    Goal goal = Goal::kNone;
    double limit = 0.0;
    // The figure is scale x (engine time / reference time), or scale x (reference / engine) when inverted
    // (a speed-up). A growth pair sets scale to the ratio of the work sizes.
    double scale = 1.0;
    bool inverted = false;
    // Seconds of CPU time a batch aims at, and the time budget of all rounds of all repetitions together.
    // Short batches and many rounds keep the two sides of a round under the same load. The rounds are shared
    // out among the repetitions, each getting at least one.
    double batchSeconds = 0.0005;
    double budgetSeconds = 1.0;
    int minRounds = 7;
    int maxRounds = 301;
    // What a batch's figure counts: seconds (empty), or "bytes" for a pair whose sides answer the bytes they
    // held at their peak (the per-call figures then print in megabytes).
    std::string unit;
    // Repetitions, each with its own set-up; 0 takes Q3V_BENCH_REPETITIONS (5 when unset).
    int repetitions = 0;
};

// A pair whose goal is a ratio of at most `limit`; a limit of 0 gives a pair without a goal.
inline Comparison AtMost(std::string path, std::string size, std::string reference, double limit) {
    return Comparison(std::move(path), std::move(size), std::move(reference), limit > 0 ? Goal::kAtMost : Goal::kNone,
                limit);
}

struct Row {
    Comparison comparison;
    double value;             // median of the repetitions' figures; NaN when every round failed
    double low;               // the lowest and highest of the repetitions' figures
    double high;
    double engineSeconds;     // per call, median of all rounds
    double referenceSeconds;  // per call, median of all rounds
    int repetitions;          // repetitions with a figure
    int failedRounds;         // rounds (or set-ups) that failed, over every repetition
    int failedSetUp;          // the repetition (from 1) whose set-up failed, 0 when none (a failed round too)
};

inline std::vector<Row>& Rows() {
    static std::vector<Row> rows;
    return rows;
}

inline double TimeBatch(const Batch& batch, uint64_t calls) { return batch(calls); }

// Calls per batch so that one batch takes about `target` seconds (at least one call).
inline uint64_t Calibrate(const Batch& batch, double target) {
    uint64_t calls = 1;
    for (;;) {
        const double seconds = TimeBatch(batch, calls);
        if (seconds < 0.0) return 1;  // failed: the rounds will tell
        if (seconds >= target || calls >= (1ull << 40)) {
            if (seconds <= 0.0) return calls;
            const double scaled = static_cast<double>(calls) * target / seconds;
            return scaled < 1.0 ? 1 : static_cast<uint64_t>(scaled);
        }
        calls *= seconds * 8 < target ? 8 : 2;
    }
}

inline double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n == 0 ? 0.0 : (n % 2 == 1 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]));
}

inline std::string FormatSeconds(double seconds) {
    char text[32];
    if (seconds < 1e-6) {
        std::snprintf(text, sizeof(text), "%.1f ns", seconds * 1e9);
    } else if (seconds < 1e-3) {
        std::snprintf(text, sizeof(text), "%.2f us", seconds * 1e6);
    } else if (seconds < 1.0) {
        std::snprintf(text, sizeof(text), "%.2f ms", seconds * 1e3);
    } else {
        std::snprintf(text, sizeof(text), "%.2f s", seconds);
    }
    return text;
}

// A side's figure per call in its unit: seconds, or megabytes for a pair counting bytes.
inline std::string FormatFigure(const Comparison& comparison, double value) {
    if (comparison.unit != "bytes") return FormatSeconds(value);
    char text[32];
    std::snprintf(text, sizeof(text), "%.1f MB", value / (1024.0 * 1024.0));
    return text;
}

// A positive number from the environment variable, or the fallback.
inline double EnvironmentNumber(const char* name, double fallback) {
    const char* text = std::getenv(name);
    const double value = text != nullptr ? std::atof(text) : 0.0;
    return value > 0.0 ? value : fallback;
}

// What one repetition gathered: its figure (NaN when every round failed) and each round's time per call.
struct Repetition {
    double value = std::nan("");
    std::vector<double> engineTimes;
    std::vector<double> referenceTimes;
    int failedRounds = 0;
};

// One repetition: a warm-up call of each side, batch sizes of their own, then the rounds within the budget. A
// pair whose batch is one call (batchSeconds 0: a process start, a player run) takes the warm-up calls as the
// round's length.
inline Repetition MeasureRepetition(const Comparison& comparison, const Sides& sides, double budgetSeconds,
                                    int minRounds, int maxRounds) {
    Repetition repetition;
    const double engineWarmUp = sides.engine(1);
    const double referenceWarmUp = sides.reference(1);
    uint64_t engineCalls = 1;
    uint64_t referenceCalls = 1;
    double roundSeconds = std::max(0.0, engineWarmUp) + std::max(0.0, referenceWarmUp);
    if (comparison.batchSeconds > 0.0) {
        engineCalls = Calibrate(sides.engine, comparison.batchSeconds);
        referenceCalls = Calibrate(sides.reference, comparison.batchSeconds);
        roundSeconds = std::max(0.0, TimeBatch(sides.engine, engineCalls)) +
                       std::max(0.0, TimeBatch(sides.reference, referenceCalls));
    }
    int rounds = roundSeconds > 0.0 ? static_cast<int>(budgetSeconds / roundSeconds) : maxRounds;
    rounds = std::max(minRounds, std::min(maxRounds, rounds));
    if (rounds > 1) rounds |= 1;

    std::vector<double> ratios;
    for (int round = 0; round < rounds; ++round) {
        double engineSeconds, referenceSeconds;
        if (round % 2 == 0) {
            engineSeconds = TimeBatch(sides.engine, engineCalls);
            referenceSeconds = TimeBatch(sides.reference, referenceCalls);
        } else {
            referenceSeconds = TimeBatch(sides.reference, referenceCalls);
            engineSeconds = TimeBatch(sides.engine, engineCalls);
        }
        if (engineSeconds < 0.0 || referenceSeconds < 0.0) {
            ++repetition.failedRounds;
            continue;
        }
        const double engineCall = engineSeconds / static_cast<double>(engineCalls);
        const double referenceCall = referenceSeconds / static_cast<double>(referenceCalls);
        repetition.engineTimes.push_back(engineCall);
        repetition.referenceTimes.push_back(referenceCall);
        if (engineCall > 0.0 && referenceCall > 0.0) {
            ratios.push_back(comparison.inverted ? referenceCall / engineCall : engineCall / referenceCall);
        }
    }
    if (!ratios.empty()) repetition.value = comparison.scale * Median(ratios);
    return repetition;
}

inline void Measure(benchmark::State& state, const Comparison& comparison, const std::function<Sides()>& setup) {
    for (auto _ : state) {
        const int repetitions = comparison.repetitions > 0
                                    ? comparison.repetitions
                                    : static_cast<int>(EnvironmentNumber("Q3V_BENCH_REPETITIONS", 5.0));
        // Q3V_BENCH_ROUNDS_SCALE (default 1) stretches the rounds, for profiling a pair.
        const double scale = EnvironmentNumber("Q3V_BENCH_ROUNDS_SCALE", 1.0);
        const double budgetSeconds = scale * comparison.budgetSeconds / repetitions;
        const int minRounds = std::max(1, (comparison.minRounds + repetitions - 1) / repetitions);
        const int maxRounds = std::max(minRounds, static_cast<int>(scale * comparison.maxRounds) / repetitions);

        // Q3V_BENCH_CALLS=N runs each side N times once after one warm-up call, and measures nothing: under
        // callgrind each side's batch function then counts the instructions of N + 1 calls.
        const uint64_t countedCalls = static_cast<uint64_t>(EnvironmentNumber("Q3V_BENCH_CALLS", 0.0));
        if (countedCalls > 0) {
            const Sides sides = setup();
            if (sides.engine && sides.reference) {
                sides.engine(1);
                sides.engine(countedCalls);
                sides.reference(1);
                sides.reference(countedCalls);
            }
            continue;
        }

        std::vector<double> values, engineTimes, referenceTimes;
        int failedRounds = 0;
        int failedSetUp = 0;
        for (int i = 0; i < repetitions; ++i) {
            // Each repetition's set-up is gone before the next one is made.
            const Sides sides = setup();
            if (!sides.engine || !sides.reference) {
                // Counted as a failed round: the pair's goal is missed.
                ++failedRounds;
                failedSetUp = i + 1;
                state.SkipWithError("set-up failed");
                break;
            }
            const Repetition repetition = MeasureRepetition(comparison, sides, budgetSeconds, minRounds, maxRounds);
            failedRounds += repetition.failedRounds;
            if (!std::isnan(repetition.value)) values.push_back(repetition.value);
            engineTimes.insert(engineTimes.end(), repetition.engineTimes.begin(), repetition.engineTimes.end());
            referenceTimes.insert(referenceTimes.end(), repetition.referenceTimes.begin(),
                                  repetition.referenceTimes.end());
        }
        Row row;
        row.comparison = comparison;
        row.value = values.empty() ? std::nan("") : Median(values);
        row.low = values.empty() ? std::nan("") : *std::min_element(values.begin(), values.end());
        row.high = values.empty() ? std::nan("") : *std::max_element(values.begin(), values.end());
        row.engineSeconds = Median(engineTimes);
        row.referenceSeconds = Median(referenceTimes);
        row.repetitions = static_cast<int>(values.size());
        row.failedRounds = failedRounds;
        row.failedSetUp = failedSetUp;
        Rows().push_back(row);
        if (failedRounds > 0) state.counters["failed_rounds"] = failedRounds;
        state.counters["ratio"] = row.value;
        state.counters["low"] = row.low;
        state.counters["high"] = row.high;
        state.counters["engine_ns"] = row.engineSeconds * 1e9;
        state.counters["ref_ns"] = row.referenceSeconds * 1e9;
        state.counters["repetitions"] = repetitions;
        state.SetLabel("vs " + comparison.reference);
    }
}

// Registers the pair; the set-up runs only when the pair is selected, right before it is measured.
inline void Add(const Comparison& comparison, std::function<Sides()> setup) {
    const std::string name = comparison.path + "/" + comparison.size + "/" + comparison.reference;
    benchmark::RegisterBenchmark(name.c_str(),
                                 [comparison, setup](benchmark::State& state) { Measure(state, comparison, setup); })
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
}

// How a pair stands against its goal: met by its whole spread, missed by its whole spread (or with failed
// rounds), or its spread crossing the threshold.
enum class Verdict { kNoGoal, kMet, kMissed, kCrossing };

inline Verdict Judge(const Row& row) {
    const Comparison& comparison = row.comparison;
    if (comparison.goal == Goal::kNone) return Verdict::kNoGoal;
    if (row.failedRounds > 0 || std::isnan(row.value)) return Verdict::kMissed;
    const bool lowMeets = comparison.goal == Goal::kAtMost ? row.low <= comparison.limit : row.low >= comparison.limit;
    const bool highMeets =
        comparison.goal == Goal::kAtMost ? row.high <= comparison.limit : row.high >= comparison.limit;
    if (lowMeets && highMeets) return Verdict::kMet;
    if (!lowMeets && !highMeets) return Verdict::kMissed;
    return Verdict::kCrossing;
}

// The verdict's word in the tables; scripts/bench counts the rows by these words.
inline const char* VerdictText(Verdict verdict) {
    switch (verdict) {
        case Verdict::kMet: return "met";
        case Verdict::kMissed: return "NOT MET";
        case Verdict::kCrossing: return "spread crosses goal";
        default: return "-";
    }
}

// One tab-separated line: path, size, median, spread (lowest to highest repetition), goal, verdict ("-" without
// a goal). A pair with failed rounds never meets its goal.
inline std::string FormatRow(const Row& row) {
    char value[64];
    char spread[64];
    if (std::isnan(row.value)) {
        std::snprintf(value, sizeof(value), "failed");
        std::snprintf(spread, sizeof(spread), "-");
    } else {
        if (row.failedSetUp > 0) {
            std::snprintf(value, sizeof(value), "%.2f (set-up of repetition %d failed)", row.value, row.failedSetUp);
        } else if (row.failedRounds > 0) {
            std::snprintf(value, sizeof(value), "%.2f (%d rounds failed)", row.value, row.failedRounds);
        } else {
            std::snprintf(value, sizeof(value), "%.2f", row.value);
        }
        std::snprintf(spread, sizeof(spread), "%.2f-%.2f (%d)", row.low, row.high, row.repetitions);
    }
    std::string goal = "-";
    if (row.comparison.goal != Goal::kNone) {
        char limit[32];
        std::snprintf(limit, sizeof(limit), "%s %g",
                      row.comparison.goal == Goal::kAtMost ? "<=" : ">=", row.comparison.limit);
        goal = limit;
    }
    return row.comparison.path + "\t" + row.comparison.size + " vs " + row.comparison.reference + "\t" + value + "\t" +
           spread + "\t" + goal + "\t" + VerdictText(Judge(row));
}

// Prints tab-separated lines as a table with aligned columns.
inline void PrintTable(const std::vector<std::string>& lines) {
    std::vector<std::vector<std::string>> rows;
    std::vector<size_t> widths;
    for (const std::string& line : lines) {
        std::vector<std::string> cells;
        size_t start = 0;
        for (size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1) {
            cells.push_back(line.substr(start, tab - start));
        }
        cells.push_back(line.substr(start));
        if (widths.size() < cells.size()) widths.resize(cells.size(), 0);
        for (size_t i = 0; i < cells.size(); ++i) widths[i] = std::max(widths[i], cells[i].size());
        rows.push_back(cells);
    }
    for (const std::vector<std::string>& cells : rows) {
        std::string text;
        for (size_t i = 0; i < cells.size(); ++i) {
            text += cells[i];
            if (i + 1 < cells.size()) text += std::string(widths[i] - cells[i].size() + 2, ' ');
        }
        std::printf("%s\n", text.c_str());
    }
}

// Runs the selected pairs, prints the program's table and appends its rows to $Q3V_BENCH_TABLE.
inline int PairedMain(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (Rows().empty()) return 0;
    const char* tablePath = std::getenv("Q3V_BENCH_TABLE");
    std::unique_ptr<FILE, int (*)(FILE*)> table(tablePath != nullptr ? std::fopen(tablePath, "a") : nullptr,
                                                [](FILE* file) { return file != nullptr ? std::fclose(file) : 0; });
    std::vector<std::string> lines = {
        "path\tsize\tmedian\tspread (repetitions)\tgoal\tverdict\tengine / reference per call"};
    for (const Row& row : Rows()) {
        const std::string line = FormatRow(row);
        lines.push_back(line + "\t" + FormatFigure(row.comparison, row.engineSeconds) + " / " +
                        FormatFigure(row.comparison, row.referenceSeconds));
        if (table) std::fprintf(table.get(), "%s\n", line.c_str());
    }
    std::printf("\n");
    PrintTable(lines);
    return 0;
}

}  // namespace PairedBench
