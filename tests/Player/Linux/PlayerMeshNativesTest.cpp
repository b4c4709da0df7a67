// The real player on the mesh native pack under its own X server, with lenient plug-in checks: the pack's AI model
// puts an empty object in front of the user's camera, gives it a runtime mesh and builds one magenta triangle in it
// through the probe plug-in's engine function table (a subset, a vertex buffer, positions under a read-write lock,
// the bounds), then morphs the triangle toward a wider one. Read-backs of the window across its middle rows show no
// magenta before the triangle, the triangle once built and a triangle about twice as wide once morphed; the model
// logs the subset count and a corner read back through the table; the player still stops on SIGINT with 0.
// GoogleTest before Xlib, whose macros (None, Bool, Status) would break its templates.
#include <gtest/gtest.h>

#include <string>

#include "Player/Linux/PlayerProcess.h"

namespace PlayerMeshNativesTestFile {

namespace {

using TestFixtures::NumberAfter;

// The magenta across the rows around the window's middle, through which the triangle's middle shows (the demo's
// sliding box, the only other magenta, moves far below them).
TestFixtures::MiddleBand FindMagenta(const TestFixtures::WindowPicture& picture) {
    return TestFixtures::FindMiddleBand(
        picture, [](int r, int g, int b) { return r > 90 && b > 90 && r > 2 * g && b > 2 * g; });
}

TEST(PlayerMeshNatives, APluginBuildsATriangleInARuntimeMeshAndMorphsItWiderThroughTheFunctionTable) {
    TestFixtures::PlayerProcess run;
    ASSERT_TRUE(run.AllowUnsignedPlugins());
    ASSERT_TRUE(run.Start(TestFixtures::TestPack("DemoMeshNative")));
    const Window window = run.WaitForWindow("DemoMeshNative");
    ASSERT_NE(window, 0u) << run.Output();

    // Each picture comes after the log shows its step and before it shows the next: the first with the object
    // alone, the first showing the built triangle, the first showing it wider.
    TestFixtures::WindowPicture picture;
    TestFixtures::MiddleBand before, built, widened;
    ASSERT_TRUE(run.WaitForPictureAfter("MeshNative: object ready", window, picture,
                                        TestFixtures::PlayerProcess::AnyPicture, "MeshNative: triangle built"))
        << run.Log();
    before = FindMagenta(picture);
    EXPECT_TRUE(run.WaitForPictureAfter(
        "MeshNative: triangle built", window, picture,
        [&](const TestFixtures::WindowPicture& shown) {
            built = FindMagenta(shown);
            return built.width > 10;
        },
        "MeshNative: triangle widened"))
        << run.Log();
    EXPECT_TRUE(run.WaitForPictureAfter("MeshNative: triangle widened", window, picture,
                                        [&](const TestFixtures::WindowPicture& shown) {
                                            widened = FindMagenta(shown);
                                            return widened.width > built.width * 3 / 2;
                                        }))
        << run.Log();
    const std::string trace = "before " + std::to_string(before.count) + " / " + std::to_string(before.width) +
                              ", built " + std::to_string(built.count) + " / " + std::to_string(built.width) +
                              ", widened " + std::to_string(widened.count) + " / " + std::to_string(widened.width);
    EXPECT_EQ(before.count, 0) << trace;
    EXPECT_GT(built.width, 10) << trace;
    // The base grows from 0.5 to 1.2 units: the middle rows about 2.4 times as wide.
    EXPECT_GT(widened.width, built.width * 3 / 2) << trace;

    // One subset with the corner written; after the morph one subset again, the corner moved out.
    const std::string log = run.Log();
    EXPECT_NE(log.find("MeshNative: triangle built true 1 0.25"), std::string::npos) << log;
    EXPECT_NEAR(NumberAfter(log, "MeshNative: triangle widened 1 "), 0.6, 1e-6) << log;
    run.Stop();
}

}  // namespace

}  // namespace PlayerMeshNativesTestFile
