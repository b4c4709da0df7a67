// The real player on the dynamics native pack under its own X server, with lenient plug-in checks: the pack's AI
// model holds the scene's green box in view for a second and a half, then gives it a sphere body through the probe
// plug-in's engine function table, which drops it onto its grey floor collider. Read-backs of the window show the
// green box high and still while it is held, then lower and at rest; the model logs the sphere body and the
// contact count of its landing, read through the table; the player still stops on SIGINT with status 0.
// GoogleTest before Xlib, whose macros (None, Bool, Status) would break its templates.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Player/Linux/PluginPlayerRun.h"

namespace {

using TestFixtures::NumberAfter;


// Where the green box shows in a read-back: how many green pixels, and their mean row.
struct GreenSighting {
    double seconds;  // since the model held the box
    int count;
    double row;
};

GreenSighting FindGreen(const TestFixtures::WindowPicture& picture, double seconds) {
    GreenSighting sighting = {seconds, 0, 0.0};
    double rows = 0.0;
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            const uint32_t rgb = picture.pixels[static_cast<size_t>(y) * picture.width + x];
            const int r = int(rgb >> 16 & 0xFF);
            const int g = int(rgb >> 8 & 0xFF);
            const int b = int(rgb & 0xFF);
            if (g > 100 && g > r + 50 && g > b + 50) {
                ++sighting.count;
                rows += y;
            }
        }
    }
    if (sighting.count > 0) sighting.row = rows / sighting.count;
    return sighting;
}

TEST(PlayerDynamicsNatives, APluginDropsTheBoxOntoItsFloorThroughTheFunctionTable) {
    TestFixtures::PluginPlayerRun run;
    ASSERT_TRUE(run.Start({Q3V_PLAYER_PATH, Q3V_DYNAMICS_NATIVE_PACK_PATH}));
    const Window window = run.WaitForWindow("DemoDynamicsNative");
    ASSERT_NE(window, 0u) << run.Output();

    // Read-backs every 0.1 s from the moment the model holds the box until it has rested for a while.
    const auto startEnd = std::chrono::steady_clock::now() + run.kStartLimit;
    while (run.Log().find("DynamicsNative: box held") == std::string::npos &&
           std::chrono::steady_clock::now() < startEnd && run.player.IsRunning()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_NE(run.Log().find("DynamicsNative: box held"), std::string::npos) << run.Log();
    TestFixtures::WindowPicture picture;
    std::vector<GreenSighting> sightings;
    const auto held = std::chrono::steady_clock::now();
    for (int i = 0; i < 80 && run.player.IsRunning(); ++i) {
        std::this_thread::sleep_until(held + std::chrono::milliseconds(100 * i));
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - held).count();
        if (TestFixtures::ReadWindow(run.display, window, picture)) sightings.push_back(FindGreen(picture, seconds));
    }
    ASSERT_FALSE(sightings.empty());
    const GreenSighting& rest = sightings.back();
    std::ostringstream trace;
    for (const GreenSighting& s : sightings) trace << s.seconds << "s: " << s.count << " at " << s.row << "\n";
    ASSERT_GT(rest.count, 50) << "the box is not in view at the end\n" << trace.str();
    // Held: a sighting well above where it rests. At rest: two read-backs half a second apart at its resting row.
    bool higher = false;
    bool still = false;
    for (size_t i = 0; i < sightings.size(); ++i) {
        const GreenSighting& s = sightings[i];
        higher = higher || (s.count > 50 && s.row < rest.row - 20.0);
        for (size_t j = i + 1; j < sightings.size() && s.seconds >= 4.0; ++j) {
            if (sightings[j].seconds < s.seconds + 0.5) continue;
            still = still || (s.count > 50 && std::fabs(s.row - sightings[j].row) < 1.0 &&
                              std::fabs(s.row - rest.row) < 1.0);
            break;
        }
    }
    EXPECT_TRUE(higher) << trace.str();
    EXPECT_TRUE(still) << trace.str();

    // What the model read back through the table.
    const std::string log = run.Log();
    EXPECT_EQ(NumberAfter(log, "DynamicsNative: dropped with body type "), 1.0) << log;
    EXPECT_GT(NumberAfter(log, "DynamicsNative: contact count "), 0.0) << log;
    EXPECT_NE(log.find("first contact names the floor true"), std::string::npos) << log;
    run.Stop();
}

}  // namespace
