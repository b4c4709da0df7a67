// The real player on the demo pack under its own X server, its sound written by OpenAL's wave output into a WAV
// file: the demo's HUD greets the user with its chime (the bank DemoSounds that DemoLog's onInit gives the HUD,
// played by the template's initial action), heard at 440 Hz and well above the noise floor; the player still
// stops on SIGINT with status 0. The same with the chime stored as a VAG sound. The script test pack, whose walkers
// chunk plays the chime from an object's sound bank an octave up, puts that 880 Hz tone in the mix too.
// GoogleTest before Xlib, whose macros (None, Bool, Status) would break its templates.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <algorithm>
#include <csignal>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "EngineCore/LowLevel/Core/Text/TempFolder.h"
#include "EngineCore/LowLevel/Sound/SoundTestSupport.h"
#include "Player/Linux/WindowReadback.h"
#include "Player/Linux/XvfbServer.h"

namespace {

using TestFixtures::ChildProcess;
using TestFixtures::TempFolder;
using TestFixtures::XvfbServer;

constexpr std::chrono::seconds kStartLimit(120);
constexpr std::chrono::seconds kExitLimit(60);
constexpr uint32_t kRate = 44100;

// The left channel of the 16-bit WAV file at the mix's rate that the wave output writes (its data size may be
// unset while the file is open: what is there is taken); empty when it is not one.
std::vector<int16_t> ReadLeftChannel(const std::string& path) {
    const SoundTestSupport::WaveFile wave = SoundTestSupport::ReadWave(path);
    return wave.rate == kRate ? SoundTestSupport::LeftChannel(wave) : std::vector<int16_t>();
}

// Runs the player on the pack (its window is titled by the pack's name) and checks that the mix holds its
// 440 Hz chime.
void ExpectChimeInMix(const char* packPath, const char* title) {
    TempFolder folder;
    ASSERT_TRUE(folder.MakeFolder("home"));
    ASSERT_TRUE(folder.MakeFolder("cwd"));
    {
        std::ofstream conf(folder.Path("alsoft.conf"));
        conf << "[general]\nfrequency = 44100\nchannels = stereo\nsample-type = int16\n"
             << "[wave]\nfile = " << folder.Path("mix.wav") << "\n";
    }
    XvfbServer server;
    ASSERT_TRUE(server.Start());
    Display* display = XOpenDisplay(server.GetDisplay().c_str());
    ASSERT_NE(display, nullptr);
    const std::vector<std::string> environment = TestFixtures::PlayerEnvironment(
        server.GetDisplay(), folder.Path("home"),
        {"ALSOFT_DRIVERS=wave", "ALSOFT_CONF=" + folder.Path("alsoft.conf")});
    ChildProcess player;
    ASSERT_TRUE(player.Start({Q3V_PLAYER_PATH, packPath}, environment, folder.Path("cwd"),
                             folder.Path("out.txt"), folder.Path("err.txt")));
    const Window window =
        TestFixtures::WaitForWindow(display, title, kStartLimit, [&player] { return player.IsRunning(); });
    ASSERT_NE(window, 0u) << folder.Read("out.txt") << folder.Read("err.txt");

    // The chime is half a second long: wait until the mix holds a second of sound past its loudest stretch.
    std::vector<int16_t> left;
    const auto end = std::chrono::steady_clock::now() + kStartLimit;
    size_t loudAt = 0;
    while (std::chrono::steady_clock::now() < end && player.IsRunning()) {
        left = ReadLeftChannel(folder.Path("mix.wav"));
        for (size_t i = loudAt; i < left.size() && loudAt == 0; ++i) loudAt = std::abs(int(left[i])) > 1000 ? i : 0;
        if (loudAt != 0 && left.size() > loudAt + kRate) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    ASSERT_TRUE(player.Signal(SIGINT));
    EXPECT_EQ(player.Wait(kExitLimit), 0) << folder.Read("err.txt");
    EXPECT_EQ(folder.Read("err.txt").find("Sanitizer"), std::string::npos) << folder.Read("err.txt");
    XCloseDisplay(display);

    left = ReadLeftChannel(folder.Path("mix.wav"));
    ASSERT_NE(loudAt, 0u) << "no sound in the mix\n" << folder.Read("home/.Quelbrook/Player/Q3VLog.txt");
    // The stretch from the first loud sample to the end of the chime's sound (the last sample above the floor
    // within the next second).
    const size_t stop = std::min(left.size(), loudAt + kRate);
    size_t last = loudAt;
    int peak = 0;
    for (size_t i = loudAt; i < stop; ++i) {
        if (std::abs(int(left[i])) > 200) last = i;
        peak = std::max(peak, std::abs(int(left[i])));
    }
    int crossings = 0;
    for (size_t i = loudAt + 1; i <= last; ++i) crossings += (left[i - 1] < 0) != (left[i] < 0) ? 1 : 0;
    const double seconds = double(last - loudAt) / kRate;
    ASSERT_GT(seconds, 0.2);
    EXPECT_NEAR(crossings / 2.0 / seconds, 440.0, 10.0);
    EXPECT_GT(20.0 * std::log10(peak / 32768.0), -30.0) << peak;
}

TEST(PlayerSound, TheDemoGreetsTheUserWithItsChimeInTheMix) { ExpectChimeInMix(Q3V_DEMO_PACK_PATH, "Demo"); }

TEST(PlayerSound, AChimeStoredAsAVAGSoundIsHeardInTheMix) { ExpectChimeInMix(Q3V_VAG_PACK_PATH, "DemoVAG"); }

TEST(PlayerSound, TheScriptTestSpeakerIsHeardAnOctaveAboveTheGreeting) {
    TempFolder folder;
    ASSERT_TRUE(folder.MakeFolder("home"));
    ASSERT_TRUE(folder.MakeFolder("cwd"));
    {
        std::ofstream conf(folder.Path("alsoft.conf"));
        conf << "[general]\nfrequency = 44100\nchannels = stereo\nsample-type = int16\n"
             << "[wave]\nfile = " << folder.Path("mix.wav") << "\n";
    }
    XvfbServer server;
    ASSERT_TRUE(server.Start());
    ChildProcess player;
    ASSERT_TRUE(player.Start({Q3V_PLAYER_PATH, Q3V_SCRIPT_TEST_PACK_PATH},
                             TestFixtures::PlayerEnvironment(
                                 server.GetDisplay(), folder.Path("home"),
                                 {"ALSOFT_DRIVERS=wave", "ALSOFT_CONF=" + folder.Path("alsoft.conf")}),
                             folder.Path("cwd"), folder.Path("out.txt"), folder.Path("err.txt")));
    // The pack quits by itself once its chunks have run.
    EXPECT_EQ(player.Wait(std::chrono::seconds(180)), 0) << folder.Read("err.txt");
    const std::string log = folder.Read("home/.Quelbrook/Player/Q3VLog.txt");
    const size_t line = log.find("ScriptTest walkers: ");
    ASSERT_NE(line, std::string::npos) << log;
    EXPECT_NE(log.find(" passed, 0 failed", line), std::string::npos) << log.substr(line, 200);

    // The speaker's chime at twice the greeting's 440 Hz lasts a quarter of a second: 0.1 s of it is looked for.
    const std::vector<int16_t> left = ReadLeftChannel(folder.Path("mix.wav"));
    ASSERT_GT(left.size(), size_t(kRate)) << folder.Read("err.txt");
    const size_t length = kRate / 10;
    EXPECT_LT(SoundTestSupport::FindTone(left, kRate, 0, 880.0, length), left.size());
    EXPECT_EQ(folder.Read("err.txt").find("Sanitizer"), std::string::npos) << folder.Read("err.txt");
}

}  // namespace
