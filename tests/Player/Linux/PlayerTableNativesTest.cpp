// The real player on the table native pack under its own X server, with lenient plug-in checks: the pack's AI
// model fills a table variable and a hash table variable through the probe plug-in's engine function table and
// logs what it reads back with the log native; then the script functions read the same variables, and both lines
// of the player's log carry the same values. On the deep table pack, a script nests tables far deeper than the call
// stack could follow, stores, copies and releases them, and the player goes on and quits cleanly.
#include <gtest/gtest.h>

#include <string>

#include "Player/Linux/PlayerProcess.h"

namespace PlayerTableNativesTestFile {

namespace {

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
    TestFixtures::PlayerProcess run;
    ASSERT_TRUE(run.Start(TestFixtures::TestPack("DemoDeepTable")));
    EXPECT_TRUE(run.WaitForLog("DeepTable: stored 65000 65000 65000")) << run.Log() << run.Output();
    EXPECT_TRUE(run.WaitForLog("DeepTable: nested")) << run.Log();
    EXPECT_TRUE(run.WaitForLog("DeepTable: released 0")) << run.Log();
    run.Stop();
}

}  // namespace

}  // namespace PlayerTableNativesTestFile
