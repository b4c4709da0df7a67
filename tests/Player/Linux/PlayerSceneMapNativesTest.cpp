// The real player on the scene map native pack under its own X server, with lenient plug-in checks: the pack's AI
// model gives its scene a plain red background texture by name through the probe plug-in's engine function
// table, and the window's background reads red along its upper edge; the player still stops on SIGINT with
// status 0.
// GoogleTest before Xlib, whose macros (None, Bool, Status) would break its templates.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <sstream>
#include <string>
#include <thread>

#include "Player/Linux/PluginPlayerRun.h"

namespace {

// Plain red within 2 per channel.
bool IsRed(uint32_t rgb) { return (rgb >> 16 & 0xFF) >= 253 && (rgb >> 8 & 0xFF) <= 2 && (rgb & 0xFF) <= 2; }

TEST(PlayerSceneMapNatives, APluginGivesTheSceneARedBackgroundTextureByNameThroughTheFunctionTable) {
    TestFixtures::PluginPlayerRun run;
    ASSERT_TRUE(run.Start({Q3V_PLAYER_PATH, Q3V_SCENE_MAP_NATIVE_PACK_PATH}));
    const Window window = run.WaitForWindow("DemoSceneMapNative");
    ASSERT_NE(window, 0u) << run.Output();

    const std::string line = "SceneMapNative: background texture set";
    ASSERT_TRUE(run.WaitForLog(line))
        << run.Log();

    // Read back until a frame shows the red background at both upper corners and the middle of the upper edge.
    bool red = false;
    std::ostringstream trace;
    for (int i = 0; i < 50 && run.player.IsRunning() && !red; ++i) {
        TestFixtures::WindowPicture picture;
        if (TestFixtures::ReadWindow(run.display, window, picture) && picture.width > 4 && picture.height > 4) {
            const auto at = [&picture](int x, int y) {
                return picture.pixels[static_cast<size_t>(y) * picture.width + x];
            };
            red = IsRed(at(2, 2)) && IsRed(at(picture.width / 2, 2)) && IsRed(at(picture.width - 3, 2));
            trace << std::hex << at(2, 2) << " " << at(picture.width / 2, 2) << " " << at(picture.width - 3, 2)
                  << std::dec << "\n";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(red) << trace.str();

    run.Stop();
}

}  // namespace
