// The real player on the movie pack under its own X server, with OpenAL's wave output: a HUD template's movie
// component shows a movie of solid red frames with a 440 Hz sound track. The window read back shows red at the
// component's centre, the WAV file of the mix holds the tone, nothing is logged as an error, and the player stops
// on SIGINT with status 0.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "Player/Linux/PlayerProcess.h"

namespace {

using TestFixtures::PlayerProcess;
using TestFixtures::WindowPicture;

constexpr uint32_t kMixRate = PlayerProcess::kMixRate;

bool IsShownRed(uint32_t rgb) {
    return (rgb >> 16 & 0xFF) >= 255 - 8 && (rgb >> 8 & 0xFF) <= 8 && (rgb & 0xFF) <= 8;
}

uint32_t CentreOf(const WindowPicture& picture) {
    return picture.pixels[static_cast<size_t>(picture.height / 2) * picture.width + picture.width / 2];
}

// The strongest frequency from 200 to 1000 Hz, in steps of 1 Hz, of the second of the left channel from `start` on.
double StrongestFrequency(const std::vector<int16_t>& left, size_t start) {
    if (start + kMixRate > left.size()) return 0.0;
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
    PlayerProcess run;
    ASSERT_TRUE(run.UseWaveOutput());
    ASSERT_TRUE(run.Start(TestFixtures::TestPack("DemoMovie")));
    const Window window = run.WaitForWindow("DemoMovie");
    ASSERT_NE(window, 0u) << run.Output();

    // The component's centre turns red once the movie shows its first frame.
    WindowPicture picture;
    const bool isRed = run.WaitForPicture(window, picture, [](const WindowPicture& shown) {
        return !shown.pixels.empty() && IsShownRed(CentreOf(shown));
    });
    ASSERT_TRUE(isRed) << std::hex << (picture.pixels.empty() ? 0u : CentreOf(picture)) << "\n" << run.Log();
    // The movie plays on, its sound with it, until the mix holds a second of steady tone (its first moments may
    // stutter while a loaded machine starts the player's stream): its strongest frequency is the track's.
    std::vector<int16_t> left;
    const size_t toneAt = run.WaitForMix(
        [](const std::vector<int16_t>& mix) { return SoundTestSupport::FindTone(mix, kMixRate, 0, 440.0, kMixRate); },
        left);
    ASSERT_LT(toneAt, left.size()) << "no second of steady tone in " << left.size() << " samples\n" << run.Log();
    EXPECT_NEAR(StrongestFrequency(left, toneAt), 440.0, 10.0);
    ASSERT_TRUE(TestFixtures::ReadWindow(run.display, window, picture));
    EXPECT_TRUE(IsShownRed(CentreOf(picture))) << std::hex << CentreOf(picture);
    const std::string lines = run.Log();
    EXPECT_NE(lines.find("Demo: DemoMovie shows the movie"), std::string::npos) << lines;
    EXPECT_EQ(lines.find("Error while opening movie"), std::string::npos) << lines;

    run.Stop();

    const SoundTestSupport::WaveFile wave = SoundTestSupport::ReadWave(run.folder.Path("mix.wav"));
    EXPECT_EQ(wave.rate, kMixRate);
    EXPECT_EQ(wave.channelCount, 2u);
}

}  // namespace
