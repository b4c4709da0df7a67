// The real player on the scene native pack under its own X server, with lenient plug-in checks: the pack's AI
// model turns its scene's background blue and its fog green and dense through the probe plug-in's engine
// function table, and casts a ray at the demo's floor collider the same way. The natives read back what they
// set and the floor's surface ID; the window shows the blue background along its edges and the green fog over
// the terrain below the horizon; the player still stops on SIGINT with status 0.
// GoogleTest before Xlib, whose macros (None, Bool, Status) would break its templates.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <sstream>
#include <string>
#include <thread>

#include "Player/Linux/PluginPlayerRun.h"

namespace {

bool IsBlue(uint32_t rgb) { return (rgb & 0xFF) > 200 && (rgb >> 16 & 0xFF) < 40 && (rgb >> 8 & 0xFF) < 40; }
bool IsGreen(uint32_t rgb) { return (rgb >> 8 & 0xFF) > 200 && (rgb >> 16 & 0xFF) < 40 && (rgb & 0xFF) < 40; }

TEST(PlayerSceneNatives, APluginTurnsTheBackgroundBlueAndTheFogGreenAndCastsARayThroughTheFunctionTable) {
    TestFixtures::PluginPlayerRun run;
    ASSERT_TRUE(run.Start({Q3V_PLAYER_PATH, Q3V_SCENE_NATIVE_PACK_PATH}));
    const Window window = run.WaitForWindow("DemoSceneNative");
    ASSERT_NE(window, 0u) << run.Output();

    const std::string line = "SceneNative: background 0 0 1, fog 1, floor hit true, surface 0";
    ASSERT_TRUE(run.WaitForLog(line))
        << run.Log();

    // Read back until the next frames show both: blue at the corners, green somewhere in the lower half.
    bool blueCorners = false;
    bool greenGround = false;
    std::ostringstream trace;
    for (int i = 0; i < 50 && run.player.IsRunning() && !(blueCorners && greenGround); ++i) {
        TestFixtures::WindowPicture picture;
        if (TestFixtures::ReadWindow(run.display, window, picture) && picture.width > 4 && picture.height > 4) {
            const auto at = [&picture](int x, int y) { return picture.pixels[static_cast<size_t>(y) * picture.width + x]; };
            blueCorners = IsBlue(at(2, 2)) && IsBlue(at(picture.width - 3, 2));
            greenGround = false;
            for (int y = picture.height / 2; y < picture.height && !greenGround; y += 4) {
                for (int x = 0; x < picture.width && !greenGround; x += 4) greenGround = IsGreen(at(x, y));
            }
            trace << std::hex << "corner " << at(2, 2) << ", centre below " << at(picture.width / 2, picture.height * 7 / 8)
                  << std::dec << "\n";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(blueCorners) << trace.str();
    EXPECT_TRUE(greenGround) << trace.str();

    run.Stop();
}

}  // namespace
