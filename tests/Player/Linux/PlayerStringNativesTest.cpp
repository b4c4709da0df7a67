// The real player on the string native pack under its own X server, with lenient plug-in checks: the pack's AI
// model has the format native build a line through the probe plug-in's engine function table and logs the text it
// returns, which is the line the script function builds of the same format and values.
#include <gtest/gtest.h>

#include <string>

#include "Player/Linux/PlayerProcess.h"

namespace PlayerStringNativesTestFile {

namespace {

TEST(PlayerStringNatives, APluginFormatsTheLineTheScriptFormats) {
    TestFixtures::PlayerProcess run;
    ASSERT_TRUE(run.AllowUnsignedPlugins());
    ASSERT_TRUE(run.Start(TestFixtures::TestPack("DemoStringNative")));

    EXPECT_TRUE(run.WaitForLog("StringNative: plug-in [ 3.14|7   |ff|ab]")) << run.Log() << run.Output();
    EXPECT_TRUE(run.WaitForLog("StringNative: script [ 3.14|7   |ff|ab] same true")) << run.Log();

    run.Stop();
}

}  // namespace

}  // namespace PlayerStringNativesTestFile
