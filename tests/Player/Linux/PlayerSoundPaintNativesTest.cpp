// The real player on the sound and paint native pack under its own X server, with lenient plug-in checks and
// OpenAL's wave output: the pack's AI model plays the demo's chime from an object an octave up (880 Hz) and draws a
// red rectangle into a pixel map shown by a centred HUD component, both through the probe plug-in's engine function
// table. The mix holds the 880 Hz tone, the middle of the window reads red, and the player still stops on SIGINT
// with status 0.
// GoogleTest before Xlib, whose macros (None, Bool, Status) would break its templates.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Player/Linux/PluginPlayerRun.h"

namespace {

constexpr uint32_t kRate = TestFixtures::PluginPlayerRun::kMixRate;

// Plain red within 2 per channel.
bool IsRed(uint32_t rgb) { return (rgb >> 16 & 0xFF) >= 253 && (rgb >> 8 & 0xFF) <= 2 && (rgb & 0xFF) <= 2; }

TEST(PlayerSoundPaintNatives, APluginPlaysAnObjectsSoundAndDrawsIntoAPixelMapThroughTheFunctionTable) {
    TestFixtures::PluginPlayerRun run;
    ASSERT_TRUE(run.StartWithWaveOutput({Q3V_PLAYER_PATH, Q3V_SOUND_PAINT_NATIVE_PACK_PATH}));
    const Window window = run.WaitForWindow("DemoSoundPaintNative");
    ASSERT_NE(window, 0u) << run.Output();
    ASSERT_TRUE(run.WaitForLog("SoundPaintNative: chime playing true")) << run.Log();
    ASSERT_TRUE(run.WaitForLog("SoundPaintNative: locked true, width 64, middle 255 0 0 255")) << run.Log();

    // Read back until a frame shows the middle of the window red.
    bool red = false;
    std::ostringstream trace;
    for (int i = 0; i < 50 && run.player.IsRunning() && !red; ++i) {
        TestFixtures::WindowPicture picture;
        if (TestFixtures::ReadWindow(run.display, window, picture) && picture.width > 4 && picture.height > 4) {
            const uint32_t middle = picture.pixels[static_cast<size_t>(picture.height / 2) * picture.width +
                                                   picture.width / 2];
            red = IsRed(middle);
            trace << std::hex << middle << std::dec << "\n";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(red) << trace.str();

    // The chime an octave up lasts a quarter of a second: 0.1 s of it is looked for once the mix has grown past it.
    std::vector<int16_t> left;
    const size_t at = run.WaitForMix(
        [](const std::vector<int16_t>& mix) { return SoundTestSupport::FindTone(mix, kRate, 0, 880.0, kRate / 10); },
        left);
    EXPECT_LT(at, left.size()) << "no 880 Hz tone in " << left.size() << " samples";

    run.Stop();
}

}  // namespace
