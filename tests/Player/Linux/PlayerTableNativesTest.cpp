// The real player on the table native pack under its own X server, with lenient plug-in checks: the pack's AI
// model fills a table variable and a hash table variable through the probe plug-in's engine function table and
// logs what it reads back with the log native; then the script functions read the same variables, and both lines
// of the player's log carry the same values. On the deep table pack, a script nests tables far deeper than the call
// stack could follow, stores, copies and releases them, and the player goes on and quits cleanly; on the wide table
// pack, a script frees 100,000 tables while it holds a handle on each. Both run under the tests' budgets of a script
// call (ScriptBudgets.h), which none of their calls may reach: a release that costs more than the tables it frees
// holds a call for minutes.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "Player/Linux/PlayerProcess.h"

namespace PlayerTableNativesTestFile {

namespace {

// Plays the pack under the tests' budgets of a script call: its lines come in turn, and no call is stopped (by its
// time budget, its memory budget or a limit).
void ExpectLinesWithoutAStop(const char* pack, std::initializer_list<const char*> lines) {
    TestFixtures::PlayerProcess run;
    ASSERT_TRUE(run.Start(TestFixtures::TestPack(pack)));
    for (const char* line : lines) EXPECT_TRUE(run.WaitForLog(line)) << run.Log() << run.Output();
    run.Stop();
    EXPECT_EQ(run.Log().find("' stopped: "), std::string::npos) << run.Log();
}

TEST(PlayerTableNatives, APluginFillsTableVariablesThatTheScriptReadsBack) {
    TestFixtures::PlayerProcess run;
    ASSERT_TRUE(run.AllowUnsignedPlugins());
    ASSERT_TRUE(run.Start(TestFixtures::TestPack("DemoTableNative")));

    // The table holds true, 42 and "two"; "b" kept its first value, "aa" was set to 8 and sorts after "b".
    const std::string values = "true 42 two bee 8 1 true";
    const std::string byPlugin = "TableNative: plug-in " + values;
    const std::string byScript = "TableNative: script " + values;
    EXPECT_TRUE(run.WaitForLog(byPlugin)) << run.Log() << run.Output();
    EXPECT_TRUE(run.WaitForLog(byScript)) << run.Log();

    run.Stop();
}

// The chain of 65,000 tables is stored whole into a table variable and a hash table variable and copied whole (each
// copy just within the limit of entries a copy takes); 150,000 tables nested in a variable are released, and so is
// the stored chain when the player quits.
TEST(PlayerTableNatives, AScriptStoresCopiesAndReleasesTablesNestedDeeperThanTheStack) {
    ExpectLinesWithoutAStop("DemoDeepTable",
                            {"DeepTable: stored 65000 65000 65000", "DeepTable: nested", "DeepTable: released 0"});
}

// Each table freed while handles are held costs what it holds, not a look at every handle: the frame that empties
// the 100,000 tables ends within its budget, and frames go on.
TEST(PlayerTableNatives, AScriptFreesTablesWhileItHoldsAHandleOnEach) {
    ExpectLinesWithoutAStop("DemoWideTable",
                            {"WideTable: filled 100000", "WideTable: walked 100000 left 0 refilled 10000",
                             "WideTable: next frame"});
}

}  // namespace

}  // namespace PlayerTableNativesTestFile
