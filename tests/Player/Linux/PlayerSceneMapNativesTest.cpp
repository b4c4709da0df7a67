// The real player on the scene map native pack under its own X server, with lenient plug-in checks: the pack's AI
// model gives its scene a plain red background texture by name through the probe plug-in's engine function
// table, and the window's background reads red along its upper edge; the player still stops on SIGINT with
// status 0.
// GoogleTest before Xlib, whose macros (None, Bool, Status) would break its templates.
#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>

#include "Player/Linux/PlayerProcess.h"

namespace PlayerSceneMapNativesTestFile {

namespace {

// Plain red within 2 per channel.
bool IsRed(uint32_t rgb) { return (rgb >> 16 & 0xFF) >= 253 && (rgb >> 8 & 0xFF) <= 2 && (rgb & 0xFF) <= 2; }

TEST(PlayerSceneMapNatives, APluginGivesTheSceneARedBackgroundTextureByNameThroughTheFunctionTable) {
    TestFixtures::PlayerProcess run;
    ASSERT_TRUE(run.AllowUnsignedPlugins());
    ASSERT_TRUE(run.Start(TestFixtures::TestPack("DemoSceneMapNative")));
    const Window window = run.WaitForWindow("DemoSceneMapNative");
    ASSERT_NE(window, 0u) << run.Output();

    ASSERT_TRUE(run.WaitForLog("SceneMapNative: background texture set")) << run.Log();

    // Read back until a frame shows the red background at both upper corners and the middle of the upper edge.
    std::ostringstream trace;
    TestFixtures::WindowPicture picture;
    const bool red = run.WaitForPicture(window, picture, [&trace](const TestFixtures::WindowPicture& shown) {
        if (shown.width <= 4 || shown.height <= 4) return false;
        const auto at = [&shown](int x, int y) { return shown.pixels[static_cast<size_t>(y) * shown.width + x]; };
        trace << std::hex << at(2, 2) << " " << at(shown.width / 2, 2) << " " << at(shown.width - 3, 2) << std::dec
              << "\n";
        return IsRed(at(2, 2)) && IsRed(at(shown.width / 2, 2)) && IsRed(at(shown.width - 3, 2));
    });
    EXPECT_TRUE(red) << trace.str();

    run.Stop();
}

}  // namespace

}  // namespace PlayerSceneMapNativesTestFile
