// The real player on the sound and paint native pack under its own X server, with lenient plug-in checks and
// OpenAL's wave output: the pack's AI model plays the demo's chime from an object an octave up (880 Hz) and draws a
// red rectangle into a pixel map shown by a centred HUD component, both through the probe plug-in's engine function
// table. The mix holds the 880 Hz tone, the middle of the window reads red, and the player still stops on SIGINT
// with status 0.
// GoogleTest before Xlib, whose macros (None, Bool, Status) would break its templates.
#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "Player/Linux/PlayerProcess.h"

namespace PlayerSoundPaintNativesTestFile {

namespace {

constexpr uint32_t kRate = TestFixtures::PlayerProcess::kMixRate;

// Plain red within 2 per channel.
bool IsRed(uint32_t rgb) { return (rgb >> 16 & 0xFF) >= 253 && (rgb >> 8 & 0xFF) <= 2 && (rgb & 0xFF) <= 2; }

TEST(PlayerSoundPaintNatives, APluginPlaysAnObjectsSoundAndDrawsIntoAPixelMapThroughTheFunctionTable) {
    TestFixtures::PlayerProcess run;
    ASSERT_TRUE(run.UseWaveOutput());
    ASSERT_TRUE(run.AllowUnsignedPlugins());
    ASSERT_TRUE(run.Start(TestFixtures::TestPack("DemoSoundPaintNative")));
    const Window window = run.WaitForWindow("DemoSoundPaintNative");
    ASSERT_NE(window, 0u) << run.Output();
    ASSERT_TRUE(run.WaitForLog("SoundPaintNative: chime playing true")) << run.Log();
    ASSERT_TRUE(run.WaitForLog("SoundPaintNative: locked true, width 64, middle 255 0 0 255")) << run.Log();

    // Read back until a frame shows the middle of the window red.
    std::ostringstream trace;
    TestFixtures::WindowPicture picture;
    const bool red = run.WaitForPicture(window, picture, [&trace](const TestFixtures::WindowPicture& shown) {
        const uint32_t middle = shown.pixels[static_cast<size_t>(shown.height / 2) * shown.width + shown.width / 2];
        trace << std::hex << middle << std::dec << "\n";
        return IsRed(middle);
    });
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

}  // namespace PlayerSoundPaintNativesTestFile
