// The real player on the scene native pack under its own X server, with lenient plug-in checks: the pack's AI
// model turns its scene's background blue and its fog green and dense through the probe plug-in's engine
// function table, and casts a ray at the demo's floor collider the same way. The natives read back what they
// set and the floor's surface ID; the window shows the blue background along its edges and the green fog over
// the terrain below the horizon; the player still stops on SIGINT with status 0.
// GoogleTest before Xlib, whose macros (None, Bool, Status) would break its templates.
#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>

#include "Player/Linux/PlayerProcess.h"

namespace PlayerSceneNativesTestFile {

namespace {

bool IsBlue(uint32_t rgb) { return (rgb & 0xFF) > 200 && (rgb >> 16 & 0xFF) < 40 && (rgb >> 8 & 0xFF) < 40; }
bool IsGreen(uint32_t rgb) { return (rgb >> 8 & 0xFF) > 200 && (rgb >> 16 & 0xFF) < 40 && (rgb & 0xFF) < 40; }

TEST(PlayerSceneNatives, APluginTurnsTheBackgroundBlueAndTheFogGreenAndCastsARayThroughTheFunctionTable) {
    TestFixtures::PlayerProcess run;
    ASSERT_TRUE(run.AllowUnsignedPlugins());
    ASSERT_TRUE(run.Start(TestFixtures::TestPack("DemoSceneNative")));
    const Window window = run.WaitForWindow("DemoSceneNative");
    ASSERT_NE(window, 0u) << run.Output();

    ASSERT_TRUE(run.WaitForLog("SceneNative: background 0 0 1, fog 1, floor hit true, surface 0")) << run.Log();

    // Read back until the next frames show both: blue at the corners, green somewhere in the lower half.
    bool blueCorners = false;
    bool greenGround = false;
    std::ostringstream trace;
    TestFixtures::WindowPicture picture;
    run.WaitForPicture(window, picture, [&](const TestFixtures::WindowPicture& shown) {
        if (shown.width <= 4 || shown.height <= 4) return false;
        const auto at = [&shown](int x, int y) { return shown.pixels[static_cast<size_t>(y) * shown.width + x]; };
        blueCorners = IsBlue(at(2, 2)) && IsBlue(at(shown.width - 3, 2));
        greenGround = false;
        for (int y = shown.height / 2; y < shown.height && !greenGround; y += 4) {
            for (int x = 0; x < shown.width && !greenGround; x += 4) greenGround = IsGreen(at(x, y));
        }
        trace << std::hex << "corner " << at(2, 2) << ", centre below " << at(shown.width / 2, shown.height * 7 / 8)
              << std::dec << "\n";
        return blueCorners && greenGround;
    });
    EXPECT_TRUE(blueCorners) << trace.str();
    EXPECT_TRUE(greenGround) << trace.str();

    run.Stop();
}

// Over a terrain whose chunks collide and at a collider box, segments too short to hold a direction of their own
// (a zero length, a negative one, lengths of 0.000001 to 0.00001) give the miss results through the script
// functions and the plug-in's table alike, where they ended the process before; a segment that ends exactly on
// the ground reports the ground at its length.
TEST(PlayerSceneNatives, SegmentsTooShortForADirectionMissAndTheGroundAtTheEndIsHit) {
    TestFixtures::PlayerProcess run;
    ASSERT_TRUE(run.AllowUnsignedPlugins());
    ASSERT_TRUE(run.Start(TestFixtures::TestPack("DemoRayNative")));
    ASSERT_NE(run.WaitForWindow("DemoRayNative"), 0u) << run.Output();

    EXPECT_TRUE(run.WaitForLog("RayNative: short terrain nil 0 0, nil 0 0, nil 0 0, nil 0 0")) << run.Log();
    EXPECT_TRUE(run.WaitForLog("RayNative: short colliders missed 24 of 24, box within 0.00001 true true"))
        << run.Log();
    EXPECT_TRUE(run.WaitForLog("RayNative: ground at the end true 10 0, true 10")) << run.Log();
    // Still running: it stops on SIGINT with status 0.
    run.Stop();
}

}  // namespace

}  // namespace PlayerSceneNativesTestFile
