// The real player on the user native pack under its own X server, with lenient plug-in checks: the pack's user AI
// model moves the current user from the demo's scene to the pack's scene B through the probe plug-in's engine
// function table, then moves a second user there the same way; the model hears of that user in onUserEnterScene and
// quits the game, and the player exits with status 0 by itself. The log shows the change of scene before the
// handler's line.
#include <gtest/gtest.h>

#include <string>

#include "Player/Linux/PlayerProcess.h"

namespace PlayerUserNativesTestFile {

namespace {

TEST(PlayerUserNatives, APluginMovesTheCurrentUserToSceneBAndTheModelHearsTheNextUserArrive) {
    TestFixtures::PlayerProcess run;
    ASSERT_TRUE(run.AllowUnsignedPlugins());
    ASSERT_TRUE(run.Start(TestFixtures::TestPack("DemoUserNative")));

    // Nobody stops the player: the handler's quit through the table ends it.
    const int status = run.Wait();
    const std::string log = run.Log();
    EXPECT_EQ(status, 0) << run.Output() << log;
    const size_t change = log.find("Changing current user scene to : 'B'");
    const size_t entered = log.find("UserNative: user ");
    ASSERT_NE(change, std::string::npos) << log;
    EXPECT_NE(log.find("UserNative: moved true to B, the other user to B"), std::string::npos) << log;
    ASSERT_NE(entered, std::string::npos) << log;
    EXPECT_LT(change, entered);
    EXPECT_NE(log.find(" entered B", entered), std::string::npos) << log;
    run.ExpectNoSanitizerReport();
}

}  // namespace

}  // namespace PlayerUserNativesTestFile
