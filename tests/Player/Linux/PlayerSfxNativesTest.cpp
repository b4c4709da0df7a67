// The real player on the sfx native pack under its own X server, with lenient plug-in checks: the pack's AI model
// holds the demo's sparks, then starts their emitter for a second and stops it, through the probe plug-in's
// engine function table. The sparks' part of the window (its upper quarter, left of the box) shows sparks while
// the emitter runs and the background once it stops; the player still stops on SIGINT with status 0.
// GoogleTest before Xlib, whose macros (None, Bool, Status) would break its templates.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

#include "Player/Linux/PluginPlayerRun.h"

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
    TestFixtures::PluginPlayerRun run;
    ASSERT_TRUE(run.Start({Q3V_PLAYER_PATH, Q3V_SFX_NATIVE_PACK_PATH}));
    const Window window = run.WaitForWindow("DemoSfxNative");
    ASSERT_NE(window, 0u) << run.Output();

    const auto hasLogged = [&](const std::string& line) { return run.Log().find(line) != std::string::npos; };
    // Read back until the condition on the sparks' samples holds, or the limit; the last count goes out.
    const auto readUntil = [&](const std::function<bool(size_t)>& condition, size_t& last) {
        const auto end = std::chrono::steady_clock::now() + run.kStartLimit;
        while (std::chrono::steady_clock::now() < end && run.player.IsRunning()) {
            WindowPicture picture;
            if (TestFixtures::ReadWindow(run.display, window, picture) && picture.width > 16 && picture.height > 4) {
                last = CountSparks(picture);
                if (condition(last)) return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    };

    const auto logEnd = std::chrono::steady_clock::now() + run.kStartLimit;
    while (!hasLogged("SfxNative: started") && std::chrono::steady_clock::now() < logEnd && run.player.IsRunning()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(hasLogged("SfxNative: held, alive 0")) << run.Log();
    ASSERT_TRUE(hasLogged("SfxNative: started")) << run.Log();
    size_t sparks = 0;
    EXPECT_TRUE(readUntil([](size_t count) { return count >= 10; }, sparks)) << sparks << "\n" << run.Log();

    while (!hasLogged("SfxNative: stopped") && std::chrono::steady_clock::now() < logEnd + run.kStartLimit &&
           run.player.IsRunning()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(hasLogged("SfxNative: stopped, alive 0")) << run.Log();
    EXPECT_TRUE(readUntil([](size_t count) { return count == 0; }, sparks)) << sparks;

    run.Stop();
}

}  // namespace
