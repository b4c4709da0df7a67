// The real player on the music native pack under its own X server, with lenient plug-in checks and OpenAL's wave
// output: the pack's AI model starts the pack's music (a 660 Hz tone) over its scene's music through the probe
// plug-in's engine function table, and the mix holds that tone well above the silence around it; the player still
// stops on SIGINT with status 0.
// GoogleTest before Xlib, whose macros (None, Bool, Status) would break its templates.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "EngineCore/LowLevel/Sound/SoundTestSupport.h"
#include "Player/Linux/PluginPlayerRun.h"

namespace {

constexpr uint32_t kRate = 44100;

TEST(PlayerMusicNatives, APluginStartsAnAdditionalMusicThatIsHeardInTheMix) {
    TestFixtures::PluginPlayerRun run;
    const std::string mix = run.folder.Path("mix.wav");
    {
        std::ofstream conf(run.folder.Path("alsoft.conf"));
        conf << "[general]\nfrequency = 44100\nchannels = stereo\nsample-type = int16\n[wave]\nfile = " << mix << "\n";
    }
    ASSERT_TRUE(run.Start({Q3V_PLAYER_PATH, Q3V_MUSIC_NATIVE_PACK_PATH},
                          {"ALSOFT_DRIVERS=wave", "ALSOFT_CONF=" + run.folder.Path("alsoft.conf")}));
    ASSERT_NE(run.WaitForWindow("DemoMusicNative"), 0u) << run.Output();
    ASSERT_TRUE(run.WaitForLog("MusicNative: additional music playing true")) << run.Log();

    // A tenth of a second of the 660 Hz tone, its peaks past 1000 (FindTone's floor), once the mix has grown past it.
    std::vector<int16_t> left;
    size_t at = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    do {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const SoundTestSupport::WaveFile wave = SoundTestSupport::ReadWave(mix);
        left = wave.rate == kRate ? SoundTestSupport::LeftChannel(wave) : std::vector<int16_t>();
        at = SoundTestSupport::FindTone(left, kRate, 0, 660.0, kRate / 10);
    } while (at >= left.size() && std::chrono::steady_clock::now() < end && run.player.IsRunning());
    EXPECT_LT(at, left.size()) << "no 660 Hz tone in " << left.size() << " samples\n" << run.Log();

    run.Stop();
}

}  // namespace
