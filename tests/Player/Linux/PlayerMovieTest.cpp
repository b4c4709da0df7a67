// The real player on the movie pack under its own X server, with OpenAL's wave output: a HUD template's movie
// component shows a movie of solid red frames with a 440 Hz sound track. The window read back shows red at the
// component's centre, the WAV file of the mix holds the tone, nothing is logged as an error, and the player stops
// on SIGINT with status 0.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <csignal>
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
using TestFixtures::WindowPicture;
using TestFixtures::XvfbServer;

constexpr std::chrono::seconds kStartLimit(120);
constexpr std::chrono::seconds kExitLimit(60);
constexpr uint32_t kMixRate = 44100;

bool IsShownRed(uint32_t rgb) {
    return (rgb >> 16 & 0xFF) >= 255 - 8 && (rgb >> 8 & 0xFF) <= 8 && (rgb & 0xFF) <= 8;
}

uint32_t CentreOf(const WindowPicture& picture) {
    return picture.pixels[static_cast<size_t>(picture.height / 2) * picture.width + picture.width / 2];
}

// The strongest frequency from 200 to 1000 Hz, in steps of 1 Hz, of a second in the middle of the stretch of the
// left channel that is not silent (a chime of the demo, mixed in, would not move the movie's tone).
double StrongestFrequency(const std::vector<int16_t>& left) {
    constexpr int kLoud = 1000;
    size_t begin = 0;
    while (begin < left.size() && std::abs(int(left[begin])) < kLoud) ++begin;
    size_t end = left.size();
    while (end > begin && std::abs(int(left[end - 1])) < kLoud) --end;
    if (end - begin < kMixRate) return 0.0;
    const size_t start = begin + (end - begin - kMixRate) / 2;
    double best = 0.0, bestPower = 0.0;
    for (double hz = 200.0; hz <= 1000.0; hz += 1.0) {
        // Goertzel's recurrence at hz over the window.
        const double coefficient = 2.0 * std::cos(2.0 * M_PI * hz / kMixRate);
        double s1 = 0.0, s2 = 0.0;
        for (size_t i = start; i < start + kMixRate; ++i) {
            const double s0 = left[i] + coefficient * s1 - s2;
            s2 = s1;
            s1 = s0;
        }
        const double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
        if (power > bestPower) {
            bestPower = power;
            best = hz;
        }
    }
    return best;
}

TEST(PlayerMovie, AMovieComponentShowsItsRedFramesAndPlaysItsTone) {
    TempFolder folder;
    ASSERT_TRUE(folder.MakeFolder("home"));
    ASSERT_TRUE(folder.MakeFolder("cwd"));
    {
        std::ofstream conf(folder.Path("alsoft.conf"));
        conf << "[general]\nfrequency = " << kMixRate << "\nchannels = stereo\nsample-type = int16\n"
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
    ASSERT_TRUE(player.Start({Q3V_PLAYER_PATH, Q3V_MOVIE_PACK_PATH}, environment, folder.Path("cwd"),
                             folder.Path("out.txt"), folder.Path("err.txt")));
    const std::string log = "home/.Quelbrook/Player/Q3VLog.txt";
    const Window window =
        TestFixtures::WaitForWindow(display, "DemoMovie", kStartLimit, [&] { return player.IsRunning(); });
    ASSERT_NE(window, 0u) << folder.Read("out.txt") << folder.Read("err.txt");

    // The component's centre turns red once the movie shows its first frame.
    WindowPicture picture;
    bool isRed = false;
    const auto end = std::chrono::steady_clock::now() + kStartLimit;
    while (!isRed && std::chrono::steady_clock::now() < end && player.IsRunning()) {
        isRed = TestFixtures::ReadWindow(display, window, picture) && !picture.pixels.empty() &&
                IsShownRed(CentreOf(picture));
        if (!isRed) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_TRUE(isRed) << std::hex << (picture.pixels.empty() ? 0u : CentreOf(picture)) << "\n"
                       << folder.Read(log);
    // Three seconds of the movie play, its sound with them.
    std::this_thread::sleep_for(std::chrono::milliseconds(3000));
    ASSERT_TRUE(TestFixtures::ReadWindow(display, window, picture));
    EXPECT_TRUE(IsShownRed(CentreOf(picture))) << std::hex << CentreOf(picture);
    const std::string lines = folder.Read(log);
    EXPECT_NE(lines.find("Demo: DemoMovie shows the movie"), std::string::npos) << lines;
    EXPECT_EQ(lines.find("Error while opening movie"), std::string::npos) << lines;

    ASSERT_TRUE(player.Signal(SIGINT));
    EXPECT_EQ(player.Wait(kExitLimit), 0) << folder.Read("err.txt");
    const std::string errors = folder.Read("err.txt");
    EXPECT_EQ(errors.find("Sanitizer"), std::string::npos) << errors;
    XCloseDisplay(display);

    const SoundTestSupport::WaveFile wave = SoundTestSupport::ReadWave(folder.Path("mix.wav"));
    ASSERT_EQ(wave.rate, kMixRate);
    ASSERT_EQ(wave.channelCount, 2u);
    EXPECT_NEAR(StrongestFrequency(SoundTestSupport::LeftChannel(wave)), 440.0, 10.0);
}

}  // namespace
