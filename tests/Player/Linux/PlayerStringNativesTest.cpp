// The real player on the string native pack under its own X server, with lenient plug-in checks: the pack's AI
// model has the format native build a line through the probe plug-in's engine function table and logs the text it
// returns, which is the line the script function builds of the same format and values.
#include <gtest/gtest.h>

#include <string>

#include "Player/Linux/PluginPlayerRun.h"

namespace {

TEST(PlayerStringNatives, APluginFormatsTheLineTheScriptFormats) {
    TestFixtures::PluginPlayerRun run;
    ASSERT_TRUE(run.Start({Q3V_PLAYER_PATH, Q3V_STRING_NATIVE_PACK_PATH}));

    EXPECT_TRUE(run.WaitForLog("StringNative: plug-in [ 3.14|7   |ff|ab]")) << run.Log() << run.Output();
    EXPECT_TRUE(run.WaitForLog("StringNative: script [ 3.14|7   |ff|ab] same true")) << run.Log();

    run.Stop();
}

}  // namespace
