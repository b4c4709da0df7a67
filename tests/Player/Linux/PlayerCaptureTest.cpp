// The real player on the capture pack under its own X server: a HUD template's camera picture component covers the
// whole view. This platform captures nothing, so the window read back shows the component's background colour
// alone (the demo's scene and title are under it), nothing is logged as an error, and the player stops on SIGINT
// with status 0.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "Player/Linux/PlayerProcess.h"

namespace PlayerCaptureTestFile {

namespace {

using TestFixtures::PlayerProcess;
using TestFixtures::WindowPicture;

// The component's background 0x304050 as the window shows it: the device's 2D draws take each channel at half
// scale and double it on the way to the screen.
constexpr uint32_t kShownBackground = 0x6080A0u;

size_t CountOther(const WindowPicture& picture) {
    size_t count = 0;
    for (uint32_t rgb : picture.pixels) count += TestFixtures::NearColour(rgb, kShownBackground, 8) ? 0 : 1;
    return count;
}

TEST(PlayerCapture, ACameraPictureComponentShowsItsBackgroundAloneWhenNothingIsCaptured) {
    PlayerProcess run;
    ASSERT_TRUE(run.Start(TestFixtures::TestPack("DemoCapture")));
    const Window window = run.WaitForWindow("DemoCapture");
    ASSERT_NE(window, 0u) << run.Output();

    // Once the template shows, every pixel is the background; a few frames later still.
    WindowPicture picture;
    run.WaitForPicture(window, picture, [](const WindowPicture& shown) { return CountOther(shown) == 0; });
    ASSERT_TRUE(run.WaitForFrames(5)) << run.Log();
    ASSERT_TRUE(TestFixtures::ReadWindow(run.display, window, picture));
    ASSERT_FALSE(picture.pixels.empty());
    EXPECT_EQ(CountOther(picture), 0u) << std::hex << picture.pixels[0] << " at the top left\n" << run.Log();
    const std::string lines = run.Log();
    EXPECT_NE(lines.find("Demo: DemoCapture shows the camera picture"), std::string::npos) << lines;
    EXPECT_EQ(lines.find("XXX"), std::string::npos) << lines;

    run.Stop();
}

}  // namespace

}  // namespace PlayerCaptureTestFile
