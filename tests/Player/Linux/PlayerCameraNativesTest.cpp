// The real player on the camera native pack under its own X server, with lenient plug-in checks: the pack's AI
// model stops the lit box's spin, then turns the scene's only light red and later halves the user's camera's field
// of view through the probe plug-in's engine function table. Read-backs of the window across the box's middle
// rows show more red once the light is red and the red box about twice as wide once the view narrows; the model
// logs the colour and the field of view read back through the table; the player still stops on SIGINT with 0.
// GoogleTest before Xlib, whose macros (None, Bool, Status) would break its templates.
#include <gtest/gtest.h>

#include <string>

#include "Player/Linux/PluginPlayerRun.h"

namespace {

using TestFixtures::NumberAfter;

// The red of the box across the rows around the window's middle, through which the box's centre shows (the
// sparks rise above them, the other boxes and the ground lie beside and below).
TestFixtures::MiddleBand FindRed(const TestFixtures::WindowPicture& picture) {
    return TestFixtures::FindMiddleBand(picture, [](int r, int g, int b) { return r > 80 && r > 2 * g && r > 2 * b; });
}

TEST(PlayerCameraNatives, APluginTurnsTheLightRedAndNarrowsTheViewThroughTheFunctionTable) {
    TestFixtures::PluginPlayerRun run;
    ASSERT_TRUE(run.Start({Q3V_PLAYER_PATH, Q3V_CAMERA_NATIVE_PACK_PATH}));
    const Window window = run.WaitForWindow("DemoCameraNative");
    ASSERT_NE(window, 0u) << run.Output();

    // The band once the log shows the step.
    auto bandAfter = [&](const std::string& step, TestFixtures::MiddleBand& band) {
        TestFixtures::WindowPicture picture;
        const bool isRead = run.ReadWindowAfter(step, window, picture);
        if (isRead) band = FindRed(picture);
        return isRead;
    };
    TestFixtures::MiddleBand white, red, narrow;
    ASSERT_TRUE(bandAfter("CameraNative: light found", white)) << run.Log();
    ASSERT_TRUE(bandAfter("CameraNative: light red", red)) << run.Log();
    ASSERT_TRUE(bandAfter("CameraNative: field of view halved", narrow)) << run.Log();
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
