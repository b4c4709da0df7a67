// The real player on the mesh native pack under its own X server, with lenient plug-in checks: the pack's AI model
// puts an empty object in front of the user's camera, gives it a runtime mesh and builds one magenta triangle in it
// through the probe plug-in's engine function table (a subset, a vertex buffer, positions under a read-write lock,
// the bounds), then morphs the triangle toward a wider one. Read-backs of the window across its middle rows show no
// magenta before the triangle, the triangle once built and a triangle about twice as wide once morphed; the model
// logs the subset count and a corner read back through the table; the player still stops on SIGINT with 0.
// GoogleTest before Xlib, whose macros (None, Bool, Status) would break its templates.
#include <gtest/gtest.h>

#include <string>

#include "Player/Linux/PluginPlayerRun.h"

namespace {

using TestFixtures::NumberAfter;

// The magenta across the rows around the window's middle, through which the triangle's middle shows (the demo's
// sliding box, the only other magenta, moves far below them).
TestFixtures::MiddleBand FindMagenta(const TestFixtures::WindowPicture& picture) {
    return TestFixtures::FindMiddleBand(
        picture, [](int r, int g, int b) { return r > 90 && b > 90 && r > 2 * g && b > 2 * g; });
}

TEST(PlayerMeshNatives, APluginBuildsATriangleInARuntimeMeshAndMorphsItWiderThroughTheFunctionTable) {
    TestFixtures::PluginPlayerRun run;
    ASSERT_TRUE(run.Start({Q3V_PLAYER_PATH, Q3V_MESH_NATIVE_PACK_PATH}));
    const Window window = run.WaitForWindow("DemoMeshNative");
    ASSERT_NE(window, 0u) << run.Output();

    // The band once the log shows the step.
    auto bandAfter = [&](const std::string& step, TestFixtures::MiddleBand& band) {
        TestFixtures::WindowPicture picture;
        const bool isRead = run.ReadWindowAfter(step, window, picture);
        if (isRead) band = FindMagenta(picture);
        return isRead;
    };
    TestFixtures::MiddleBand before, built, widened;
    ASSERT_TRUE(bandAfter("MeshNative: object ready", before)) << run.Log();
    ASSERT_TRUE(bandAfter("MeshNative: triangle built", built)) << run.Log();
    ASSERT_TRUE(bandAfter("MeshNative: triangle widened", widened)) << run.Log();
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
