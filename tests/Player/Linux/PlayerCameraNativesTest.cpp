// The real player on the camera native pack under its own X server, with lenient plug-in checks: the pack's AI
// model stops the lit box's spin, then turns the scene's only light red and later halves the user's camera's field
// of view through the probe plug-in's engine function table. Read-backs of the window across the box's middle
// rows show more red once the light is red and the red box about twice as wide once the view narrows; the model
// logs the colour and the field of view read back through the table; the player still stops on SIGINT with 0.
// GoogleTest before Xlib, whose macros (None, Bool, Status) would break its templates.
#include <gtest/gtest.h>

#include <string>

#include "Player/Linux/PlayerProcess.h"

namespace PlayerCameraNativesTestFile {

namespace {

using TestFixtures::NumberAfter;

// The red of the box across the rows around the window's middle, through which the box's centre shows (the
// sparks rise above them, the other boxes and the ground lie beside and below).
TestFixtures::MiddleBand FindRed(const TestFixtures::WindowPicture& picture) {
    return TestFixtures::FindMiddleBand(picture, [](int r, int g, int b) { return r > 80 && r > 2 * g && r > 2 * b; });
}

TEST(PlayerCameraNatives, APluginTurnsTheLightRedAndNarrowsTheViewThroughTheFunctionTable) {
    TestFixtures::PlayerProcess run;
    ASSERT_TRUE(run.AllowUnsignedPlugins());
    ASSERT_TRUE(run.Start(TestFixtures::TestPack("DemoCameraNative")));
    const Window window = run.WaitForWindow("DemoCameraNative");
    ASSERT_NE(window, 0u) << run.Output();

    // Each picture comes after the log shows its step and before it shows the next: the first with the light white,
    // the first with the light red that shows more red, the first with the narrower view that shows the box wider.
    TestFixtures::WindowPicture picture;
    TestFixtures::MiddleBand white, red, narrow;
    ASSERT_TRUE(run.WaitForPictureAfter("CameraNative: light found", window, picture,
                                        TestFixtures::PlayerProcess::AnyPicture, "CameraNative: light red"))
        << run.Log();
    white = FindRed(picture);
    EXPECT_TRUE(run.WaitForPictureAfter(
        "CameraNative: light red", window, picture,
        [&](const TestFixtures::WindowPicture& shown) {
            red = FindRed(shown);
            return red.count > white.count * 3 / 2 && red.width > 50;
        },
        "CameraNative: field of view halved"))
        << run.Log();
    EXPECT_TRUE(run.WaitForPictureAfter("CameraNative: field of view halved", window, picture,
                                        [&](const TestFixtures::WindowPicture& shown) {
                                            narrow = FindRed(shown);
                                            return narrow.width > red.width * 3 / 2;
                                        }))
        << run.Log();
    const std::string trace = "white " + std::to_string(white.count) + " / " + std::to_string(white.width) +
                              ", red " + std::to_string(red.count) + " / " + std::to_string(red.width) +
                              ", narrow " + std::to_string(narrow.count) + " / " + std::to_string(narrow.width);
    // Under white light only the checker's red squares are red; under red light the pale ones turn red as well.
    EXPECT_GT(red.count, white.count * 3 / 2) << trace;
    EXPECT_GT(red.width, 50) << trace;
    // Half the field of view: the box shows about twice as wide (here as far as the window lets it).
    EXPECT_GT(narrow.width, red.width * 3 / 2) << trace;

    const std::string log = run.Log();
    EXPECT_NE(log.find("CameraNative: light red 1 0 0"), std::string::npos) << log;
    EXPECT_NEAR(NumberAfter(log, "CameraNative: field of view halved to "), 11.0, 1e-3) << log;
    EXPECT_EQ(log.find("more than one light"), std::string::npos) << log;
    run.Stop();
}

}  // namespace

}  // namespace PlayerCameraNativesTestFile
