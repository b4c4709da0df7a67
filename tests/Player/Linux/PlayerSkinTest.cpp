// The real player on the skinning packs under its own X server: a box skinned on the two joints of a skeleton
// written by the engine's skeleton writer, drawn in its bind pose, covers exactly the pixels of its unskinned twin
// drawn by the same scene; both players stop cleanly on SIGINT.
#include <gtest/gtest.h>

#include <string>

#include "Player/Linux/PlayerProcess.h"

namespace PlayerSkinTestFile {

namespace {

using TestFixtures::PlayerProcess;
using TestFixtures::WindowPicture;

// Runs the pack Demo<name> until its window shows the red box, lets a few frames pass, reads the window back and
// stops the player with SIGINT.
void Play(const std::string& name, WindowPicture& picture) {
    PlayerProcess run;
    ASSERT_TRUE(run.Start(TestFixtures::TestPack("Demo" + name)));
    const Window window = run.WaitForWindow("Demo" + name);
    ASSERT_NE(window, 0u) << run.Output();

    run.WaitForPicture(window, picture, [](const WindowPicture& shown) { return shown.CountRed() > 0; });
    ASSERT_GT(picture.CountRed(), 0u) << run.Log();
    ASSERT_TRUE(run.WaitForFrames(5)) << run.Log();
    ASSERT_TRUE(TestFixtures::ReadWindow(run.display, window, picture));

    run.Stop();
    const std::string lines = run.Log();
    EXPECT_EQ(lines.find("Could not load skeleton"), std::string::npos) << lines;
}

TEST(PlayerSkin, ABoxSkinnedInItsBindPoseCoversThePixelsOfItsUnskinnedTwin) {
    WindowPicture skinned;
    Play("Skin", skinned);
    WindowPicture plain;
    Play("SkinPlain", plain);
    ASSERT_EQ(skinned.width, plain.width);
    ASSERT_EQ(skinned.height, plain.height);
    size_t differing = 0;
    for (size_t i = 0; i < skinned.pixels.size(); ++i) {
        differing += skinned.IsRed(skinned.pixels[i]) != plain.IsRed(plain.pixels[i]) ? 1 : 0;
    }
    EXPECT_EQ(differing, 0u) << skinned.CountRed() << " red pixels skinned, " << plain.CountRed() << " plain";
    // The box fills a fair part of the view, not a sliver.
    EXPECT_GT(plain.CountRed(), static_cast<size_t>(plain.width) * plain.height / 200);
}

}  // namespace

}  // namespace PlayerSkinTestFile
