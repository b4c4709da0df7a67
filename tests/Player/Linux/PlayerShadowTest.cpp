// The real player on the shadow packs under its own X server: a red box over a white plane casts its shadow in the
// scene's shadow colour onto the plane beside it, with hard shadows (the game file's blur option off) and with
// blurred soft shadows (on); the log tells the shadow buffers and, for soft shadows, the switch and the mask
// targets; both players stop cleanly on SIGINT.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "Player/Linux/PlayerProcess.h"

namespace PlayerShadowTestFile {

namespace {

using TestFixtures::NearColour;
using TestFixtures::PlayerProcess;
using TestFixtures::WindowPicture;

constexpr uint32_t kShadowColour = 0x406080u;
constexpr uint32_t kWhite = 0xFFFFFFu;

size_t CountNear(const WindowPicture& picture, uint32_t expected) {
    size_t count = 0;
    for (uint32_t rgb : picture.pixels) count += NearColour(rgb, expected, 12) ? 1 : 0;
    return count;
}

// Runs the pack Demo<name> until its window shows the red box and the shadow, reads the window back and stops the
// player with SIGINT; the log is handed back.
void Play(const std::string& name, WindowPicture& picture, std::string& lines) {
    PlayerProcess run;
    ASSERT_TRUE(run.Start(TestFixtures::TestPack("Demo" + name)));
    const Window window = run.WaitForWindow("Demo" + name);
    ASSERT_NE(window, 0u) << run.Output();

    // The soft packs fall back to hard shadows for their first frame: the picture is taken once the shadow has shown
    // for a while.
    run.WaitForPicture(window, picture, [](const WindowPicture& shown) {
        return shown.CountRed() > 0 && CountNear(shown, kShadowColour) > 0;
    });
    ASSERT_TRUE(run.WaitForFrames(10)) << run.Log();
    ASSERT_TRUE(TestFixtures::ReadWindow(run.display, window, picture));

    run.Stop();
    lines = run.Log();
}

TEST(PlayerShadow, TheBoxCastsItsShadowOnThePlaneHardAndSoft) {
    for (const char* name : {"ShadowHard", "ShadowSoft"}) {
        SCOPED_TRACE(name);
        WindowPicture picture;
        std::string lines;
        Play(name, picture, lines);
        const size_t area = static_cast<size_t>(picture.width) * picture.height;
        // The box, its shadow and the lit plane beside it each cover a fair part of the view.
        EXPECT_GT(picture.CountRed(), area / 200) << lines;
        EXPECT_GT(CountNear(picture, kShadowColour), area / 200) << lines;
        EXPECT_GT(CountNear(picture, kWhite), area / 20) << lines;
        EXPECT_NE(lines.find("Created depth shadow texture : 1024x1024"), std::string::npos) << lines;
        const bool soft = std::string(name) == "ShadowSoft";
        EXPECT_EQ(lines.find("Switching to soft shadows") != std::string::npos, soft) << lines;
        EXPECT_EQ(lines.find("Created Soft Shadow Textures : ") != std::string::npos, soft) << lines;
    }
}

}  // namespace

}  // namespace PlayerShadowTestFile
