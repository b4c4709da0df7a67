// The real player on the dynamics native pack under its own X server, with lenient plug-in checks: the pack's AI
// model holds the scene's green box in view for a second and a half, then gives it a sphere body through the probe
// plug-in's engine function table, which drops it onto its grey floor collider. Read-backs of the window show the
// green box high and still while it is held, then lower and at rest; the model logs the sphere body and the
// contact count of its landing, read through the table; the player still stops on SIGINT with status 0.
// GoogleTest before Xlib, whose macros (None, Bool, Status) would break its templates.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "Player/Linux/PlayerProcess.h"

namespace PlayerDynamicsNativesTestFile {

namespace {

using TestFixtures::NumberAfter;

TEST(PlayerDynamicsNatives, APluginDropsTheBoxOntoItsFloorThroughTheFunctionTable) {
    TestFixtures::PlayerProcess run;
    ASSERT_TRUE(run.AllowUnsignedPlugins());
    ASSERT_TRUE(run.Start(TestFixtures::TestPack("DemoDynamicsNative")));
    const Window window = run.WaitForWindow("DemoDynamicsNative");
    ASSERT_NE(window, 0u) << run.Output();

    // Read-backs every 0.1 s from the moment the model holds the box until it has landed and rested for a while:
    // held, a sighting well above where it rests; at rest, two read-backs half a second apart at its resting row.
    ASSERT_TRUE(run.WaitForLog("DynamicsNative: box held")) << run.Log();
    const auto isGreen = [](int r, int g, int b) { return g > 100 && g > r + 50 && g > b + 50; };
    TestFixtures::WindowPicture picture;
    std::vector<TestFixtures::TimedSighting> sightings;
    TestFixtures::Fall fall;
    const auto held = std::chrono::steady_clock::now();
    int reads = 0;
    run.WaitFor(
        [&] {
            std::this_thread::sleep_until(held + std::chrono::milliseconds(100 * reads++));
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - held).count();
            if (!TestFixtures::ReadWindow(run.display, window, picture)) return false;
            sightings.push_back({seconds, TestFixtures::FindColour(picture, isGreen)});
            fall = TestFixtures::FindFall(sightings, 50, 20.0, 4.0);
            return sightings.back().at.count > 50 && fall.higher && fall.still &&
                   run.Log().find("DynamicsNative: contact count ") != std::string::npos;
        },
        run.kStartLimit, std::chrono::milliseconds(0));
    ASSERT_FALSE(sightings.empty());
    const std::string trace = TestFixtures::Trace(sightings);
    ASSERT_GT(sightings.back().at.count, 50) << "the box is not in view at the end\n" << trace;
    EXPECT_TRUE(fall.higher) << trace;
    EXPECT_TRUE(fall.still) << trace;

    // What the model read back through the table.
    const std::string log = run.Log();
    EXPECT_EQ(NumberAfter(log, "DynamicsNative: dropped with body type "), 1.0) << log;
    EXPECT_GT(NumberAfter(log, "DynamicsNative: contact count "), 0.0) << log;
    EXPECT_NE(log.find("first contact names the floor true"), std::string::npos) << log;
    run.Stop();
}

}  // namespace

}  // namespace PlayerDynamicsNativesTestFile
