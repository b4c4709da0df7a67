// The real player on the script test pack under its own X server, one run shared by the suite, its sound written by
// OpenAL's wave output into a WAV file: the pack's user AI model ScriptTest runs the case chunk of every script
// package and quits by itself; each chunk's line reports no failed case, and the paint chunk's background pixel map
// shows until the pack quits: its red rectangle at the middle of the window's right edge, blue elsewhere. The walkers
// chunk plays the demo's chime from an object's sound bank an octave up: its 880 Hz tone is in the mix.
// GoogleTest before Xlib, whose macros (None, Bool, Status) would break its templates.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Player/Linux/PlayerProcess.h"

namespace PlayerScriptTestFile {

namespace {

using TestFixtures::PlayerProcess;

class PlayerScripts : public TestFixtures::SharedPlayerProcess<PlayerScripts> {
public:
    void StartRun() {
        ASSERT_TRUE(run.UseWaveOutput());
        ASSERT_TRUE(run.Start(TestFixtures::TestPack("ScriptTest")));
    }
};

TEST_F(PlayerScripts, EveryPackageCaseChunkPassesInTheRunningPlayer) {
    const Window window = run.WaitForWindow("ScriptTest");
    EXPECT_NE(window, 0u) << run.Errors();
    // Once the chunks have run, the background pixel map fills the window behind the scene's objects for the two
    // seconds before the pack quits: the red rectangle painted at the middle of its right edge, blue near the top-left
    // corner.
    const auto isMostly = [](uint32_t rgb, uint32_t shift) {
        for (uint32_t channel = 0; channel < 24; channel += 8) {
            const uint32_t value = rgb >> channel & 0xFF;
            if (channel == shift ? value < 200 : value > 60) return false;
        }
        return true;
    };
    const auto isPainted = [&] {
        TestFixtures::WindowPicture picture;
        if (run.Log().find("ScriptTest paint: ") == std::string::npos ||
            !TestFixtures::ReadWindow(run.display, window, picture) || picture.width <= 0 || picture.height <= 0) {
            return false;
        }
        const auto at = [&picture](int x, int y) { return picture.pixels[size_t(y) * picture.width + x]; };
        return isMostly(at(picture.width * 15 / 16, picture.height / 2), 16) &&
               isMostly(at(picture.width / 16, picture.height / 16), 0);
    };
    EXPECT_TRUE(window != 0 && run.WaitFor(isPainted));
    // The model quits the game by itself once its chunks have run.
    EXPECT_EQ(run.Wait(), 0) << run.Errors();
    const std::string log = run.Log();
    for (const char* chunk :
         {"object", "events", "sfx", "network", "data", "view", "scene", "shape", "hud", "walkers", "joints", "math",
          "text", "session", "host", "paint", "mesh"}) {
        const std::string prefix = std::string("ScriptTest ") + chunk + ": ";
        const size_t line = log.find(prefix);
        ASSERT_NE(line, std::string::npos) << log;
        const std::string text = log.substr(line, log.find('\n', line) - line);
        EXPECT_NE(text.find(" passed, 0 failed"), std::string::npos) << log;
        EXPECT_EQ(text.find(": 0 passed"), std::string::npos) << text;
    }
    EXPECT_EQ(log.find(" failed: "), std::string::npos) << log;
    // The hello that the events chunk had the Hero's model send the user reached DemoLog.
    EXPECT_NE(log.find("Demo: onHello from DemoSpin"), std::string::npos) << log;
    run.ExpectNoSanitizerReport();
}

TEST_F(PlayerScripts, TheScriptTestSpeakerIsHeardAnOctaveAboveTheGreeting) {
    // The pack quits by itself once its chunks have run.
    EXPECT_EQ(run.Wait(), 0) << run.Errors();
    const std::string log = run.Log();
    const size_t line = log.find("ScriptTest walkers: ");
    ASSERT_NE(line, std::string::npos) << log;
    EXPECT_NE(log.find(" passed, 0 failed", line), std::string::npos) << log.substr(line, 200);

    // The speaker's chime at twice the greeting's 440 Hz lasts a quarter of a second: 0.1 s of it is looked for.
    const std::vector<int16_t> left = run.ReadMix();
    ASSERT_GT(left.size(), size_t(PlayerProcess::kMixRate)) << run.Errors();
    const size_t length = PlayerProcess::kMixRate / 10;
    EXPECT_LT(SoundTestSupport::FindTone(left, PlayerProcess::kMixRate, 0, 880.0, length), left.size());
    run.ExpectNoSanitizerReport();
}

}  // namespace

}  // namespace PlayerScriptTestFile
