// The real player on the mesh native pack under its own X server, with lenient plug-in checks: the pack's AI model
// puts an empty object in front of the user's camera, gives it a runtime mesh and builds one magenta triangle in it
// through the probe plug-in's engine function table (a subset, a vertex buffer, positions under a read-write lock,
// the bounds), then morphs the triangle toward a wider one. Read-backs of the window across its middle rows show no
// magenta before the triangle, the triangle once built and a triangle about twice as wide once morphed; the model
// logs the subset count and a corner read back through the table; the player still stops on SIGINT with 0.
// GoogleTest before Xlib, whose macros (None, Bool, Status) would break its templates.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

#include "Player/Linux/PluginPlayerRun.h"

namespace {

using TestFixtures::NumberAfter;

// The magenta across the rows around the window's middle, through which the triangle's middle shows (the demo's
// sliding box, the only other magenta, moves far below them): magenta pixels, and the widest run from the first
// magenta pixel of a row to its last.
struct MagentaBand {
    int count = 0;
    int width = 0;
};

MagentaBand FindMagenta(const TestFixtures::WindowPicture& picture) {
    MagentaBand band;
    for (int y = picture.height / 2 - 4; y <= picture.height / 2 + 4; ++y) {
        int first = -1;
        int last = -1;
        for (int x = 0; x < picture.width; ++x) {
            const uint32_t rgb = picture.pixels[static_cast<size_t>(y) * picture.width + x];
            const int r = int(rgb >> 16 & 0xFF);
            const int g = int(rgb >> 8 & 0xFF);
            const int b = int(rgb & 0xFF);
            if (r > 90 && b > 90 && r > 2 * g && b > 2 * g) {
                ++band.count;
                if (first < 0) first = x;
                last = x;
            }
        }
        if (first >= 0) band.width = std::max(band.width, last - first + 1);
    }
    return band;
}

TEST(PlayerMeshNatives, APluginBuildsATriangleInARuntimeMeshAndMorphsItWiderThroughTheFunctionTable) {
    TestFixtures::PluginPlayerRun run;
    ASSERT_TRUE(run.Start({Q3V_PLAYER_PATH, Q3V_MESH_NATIVE_PACK_PATH}));
    const Window window = run.WaitForWindow("DemoMeshNative");
    ASSERT_NE(window, 0u) << run.Output();

    // The band once the log shows the step, read a third of a second later so that a frame drawn after it shows.
    auto bandAfter = [&](const std::string& step, MagentaBand& band) {
        const bool isLogged = run.WaitForLog(step);
        std::this_thread::sleep_for(std::chrono::milliseconds(350));
        TestFixtures::WindowPicture picture;
        const bool isRead = isLogged && TestFixtures::ReadWindow(run.display, window, picture);
        if (isRead) band = FindMagenta(picture);
        return isRead;
    };
    MagentaBand before, built, widened;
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
