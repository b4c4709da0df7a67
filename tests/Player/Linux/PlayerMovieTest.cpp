// The real player on the movie pack under its own X server, with OpenAL's wave output: a HUD template's movie
// component shows a movie of solid red frames with a 440 Hz sound track. The window read back shows red at the
// component's centre, the WAV file of the mix holds the tone, nothing is logged as an error, and the player stops
// on SIGINT with status 0.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "Player/Linux/PlayerProcess.h"

namespace PlayerMovieTestFile {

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

// The hundredths of a second of the mix's left channel that hold a tone near 440 Hz (8 or 9 zero crossings) and pass
// 1000 at the peak of both their halves, so that neither the demo's greeting nor a block across a gap counts (the
// movie keeps its sound in step with the clock and drops what comes late: a loaded machine that starves the player
// leaves gaps), and the zero crossings within them.
struct SoundingBlocks {
    static constexpr size_t kLength = kMixRate / 100;
    size_t count = 0;
    size_t crossings = 0;

    explicit SoundingBlocks(const std::vector<int16_t>& left) {
        for (size_t start = 0; start + kLength <= left.size(); start += kLength) {
            int peaks[2] = {0, 0};
            size_t blockCrossings = 0;
            for (size_t i = start; i < start + kLength; ++i) {
                int& peak = peaks[(i - start) * 2 / kLength];
                peak = std::max(peak, std::abs(int(left[i])));
                if (i > start && (left[i - 1] < 0) != (left[i] < 0)) ++blockCrossings;
            }
            if (peaks[0] > 1000 && peaks[1] > 1000 && blockCrossings >= 8 && blockCrossings <= 9) {
                ++count;
                crossings += blockCrossings;
            }
        }
    }
    // The frequency that their crossings make.
    double Frequency() const { return count == 0 ? 0.0 : crossings / 2.0 / (double(count * kLength) / kMixRate); }
};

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
    // The movie plays on, its sound with it, until the mix has sounded for a twentieth of a second (all of a loaded
    // machine may let through of a ten-second track): its zero crossings make the track's 440 Hz.
    size_t mixed = 0;
    SoundingBlocks sounding({});
    const bool isHeard = run.WaitFor(
        [&] {
            const std::vector<int16_t> left = run.ReadMix();
            mixed = left.size();
            sounding = SoundingBlocks(left);
            return sounding.count >= 5;
        },
        PlayerProcess::kStartLimit, std::chrono::milliseconds(200));
    ASSERT_TRUE(isHeard) << sounding.count << " hundredths of a second sound in " << mixed << " samples\n" << run.Log();
    EXPECT_NEAR(sounding.Frequency(), 440.0, 22.0);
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

}  // namespace PlayerMovieTestFile
