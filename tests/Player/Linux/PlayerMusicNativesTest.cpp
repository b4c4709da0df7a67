// The real player on the music native pack under its own X server, with lenient plug-in checks and OpenAL's wave
// output: the pack's AI model starts the pack's music (a 660 Hz tone) over its scene's music through the probe
// plug-in's engine function table, and the mix holds that tone well above the silence around it; the player still
// stops on SIGINT with status 0.
// GoogleTest before Xlib, whose macros (None, Bool, Status) would break its templates.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Player/Linux/PlayerProcess.h"

namespace PlayerMusicNativesTestFile {

namespace {

constexpr uint32_t kRate = TestFixtures::PlayerProcess::kMixRate;

TEST(PlayerMusicNatives, APluginStartsAnAdditionalMusicThatIsHeardInTheMix) {
    TestFixtures::PlayerProcess run;
    ASSERT_TRUE(run.UseWaveOutput());
    ASSERT_TRUE(run.AllowUnsignedPlugins());
    ASSERT_TRUE(run.Start(TestFixtures::TestPack("DemoMusicNative")));
    ASSERT_NE(run.WaitForWindow("DemoMusicNative"), 0u) << run.Output();
    ASSERT_TRUE(run.WaitForLog("MusicNative: additional music playing true")) << run.Log();

    // A tenth of a second of the 660 Hz tone, its peaks past 1000 (FindTone's floor), once the mix has grown past it.
    std::vector<int16_t> left;
    const size_t at = run.WaitForMix(
        [](const std::vector<int16_t>& mix) { return SoundTestSupport::FindTone(mix, kRate, 0, 660.0, kRate / 10); },
        left);
    EXPECT_LT(at, left.size()) << "no 660 Hz tone in " << left.size() << " samples\n" << run.Log();

    run.Stop();
}

}  // namespace

}  // namespace PlayerMusicNativesTestFile
