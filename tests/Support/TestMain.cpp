// The main of every test program: GoogleTest's, after the script budgets of the tests (ScriptBudgets.h).
#include <gtest/gtest.h>

#include "EngineCore/HighLevel/AI/AIEngine.h"
#include "Support/ScriptBudgets.h"

int main(int argc, char** argv) {
    // The budgets are process-wide settings that every script engine takes; they only live in the programs that
    // link one.
    Nalvora::EngineCore::AIEngine::SetCallTimeBudget(TestFixtures::kTestCallTimeBudgetMs);
    Nalvora::EngineCore::AIEngine::SetMemoryBudget(TestFixtures::kTestMemoryBudgetMB);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
