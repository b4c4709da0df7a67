// The real player on the sfx native pack under its own X server, with lenient plug-in checks: the pack's AI model
// holds the demo's sparks, then starts their emitter for a second and stops it, through the probe plug-in's
// engine function table. The sparks' part of the window (its upper quarter, left of the box) shows sparks while
// the emitter runs and the background once it stops; the player still stops on SIGINT with status 0.
// GoogleTest before Xlib, whose macros (None, Bool, Status) would break its templates.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "Player/Linux/PlayerProcess.h"

namespace PlayerSfxNativesTestFile {

namespace {

using TestFixtures::WindowPicture;

constexpr uint32_t kBackground = 0x203040u;

// Samples of the sparks' part of the window (every fourth pixel of every fourth row of its upper quarter, between
// a sixteenth and a quarter of its width from the left): the count of those that differ from the background.
size_t CountSparks(const WindowPicture& picture) {
    size_t count = 0;
    for (int y = 0; y < picture.height / 4; y += 4) {
        for (int x = picture.width / 16; x < picture.width / 4; x += 4) {
            count += picture.pixels[static_cast<size_t>(y) * picture.width + x] != kBackground ? 1 : 0;
        }
    }
    return count;
}

TEST(PlayerSfxNatives, APluginStartsTheSceneEmitterForASecondThroughTheFunctionTable) {
    TestFixtures::PlayerProcess run;
    ASSERT_TRUE(run.AllowUnsignedPlugins());
    ASSERT_TRUE(run.Start(TestFixtures::TestPack("DemoSfxNative")));
    const Window window = run.WaitForWindow("DemoSfxNative");
    ASSERT_NE(window, 0u) << run.Output();

    // Read back until the sparks' samples satisfy the condition; the last count goes out.
    const auto readUntil = [&](bool (*condition)(size_t count), size_t& last) {
        WindowPicture picture;
        return run.WaitForPicture(window, picture, [&](const WindowPicture& shown) {
            if (shown.width <= 16 || shown.height <= 4) return false;
            last = CountSparks(shown);
            return condition(last);
        });
    };

    ASSERT_TRUE(run.WaitForLog("SfxNative: started")) << run.Log();
    ASSERT_NE(run.Log().find("SfxNative: held, alive 0"), std::string::npos) << run.Log();
    size_t sparks = 0;
    EXPECT_TRUE(readUntil([](size_t count) { return count >= 10; }, sparks)) << sparks << "\n" << run.Log();

    ASSERT_TRUE(run.WaitForLog("SfxNative: stopped, alive 0")) << run.Log();
    EXPECT_TRUE(readUntil([](size_t count) { return count == 0; }, sparks)) << sparks;

    run.Stop();
}

}  // namespace

}  // namespace PlayerSfxNativesTestFile
