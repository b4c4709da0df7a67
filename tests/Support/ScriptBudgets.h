// The script budgets that the test programs (their main, TestMain.cpp) and the players they start (PlayerProcess.h)
// run under, so that a test about anything else never fails because a loaded machine ran its scripts slower than a
// user's budget allows. A test of the budgets sets its own and puts these back after it.
#pragma once

#include <cstdint>
#include <string>

namespace TestFixtures {

// The time a script call may run: two minutes, a bound on hangs only. The 5 s default stopped a loop of 65,537
// hashtable.add calls of the sanitized build on a machine loaded 23 times over, where it took up to 4 s at load 14.
constexpr uint32_t kTestCallTimeBudgetMs = 120000;
// No memory ceiling for scripts (0 lifts it): what a test's scripts hold is the test's own, and a test of the
// ceiling sets one.
constexpr uint32_t kTestMemoryBudgetMB = 0;

// The same budgets as lines of the client's settings file, for the keys that `settings` does not set itself.
inline std::string TestBudgetSettings(const std::string& settings) {
    std::string lines;
    const auto add = [&](const std::string& key, uint32_t value) {
        if (settings.find(key + "=") == std::string::npos) lines += key + "=" + std::to_string(value) + "\n";
    };
    add("ScriptCallTimeBudget", kTestCallTimeBudgetMs);
    add("ScriptMemoryBudget", kTestMemoryBudgetMB);
    return lines;
}

}  // namespace TestFixtures
