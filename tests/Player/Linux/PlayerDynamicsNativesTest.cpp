// The real player on the dynamics native pack under its own X server, with lenient plug-in checks: the pack's AI
// model holds the scene's green box in view for a second and a half, then gives it a sphere body through the probe
// plug-in's engine function table, which drops it onto its grey floor collider. Read-backs of the window show the
// green box high and still while it is held, then lower and at rest; the model logs the sphere body and the
// contact count of its landing, read through the table; the player still stops on SIGINT with status 0.
// GoogleTest before Xlib, whose macros (None, Bool, Status) would break its templates.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "EngineCore/LowLevel/Core/Text/TempFolder.h"
#include "Player/Linux/WindowReadback.h"
#include "Player/Linux/XvfbServer.h"

namespace {

using TestFixtures::ChildProcess;
using TestFixtures::NumberAfter;
using TestFixtures::TempFolder;
using TestFixtures::XvfbServer;

constexpr std::chrono::seconds kStartLimit(120);
constexpr std::chrono::seconds kExitLimit(60);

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
    TempFolder folder;
    ASSERT_TRUE(TestFixtures::MakeLenientPluginHome(folder));
    XvfbServer server;
    ASSERT_TRUE(server.Start());
    Display* display = XOpenDisplay(server.GetDisplay().c_str());
    ASSERT_NE(display, nullptr);
    ChildProcess player;
    ASSERT_TRUE(player.Start({Q3V_PLAYER_PATH, Q3V_DYNAMICS_NATIVE_PACK_PATH},
                             TestFixtures::PlayerEnvironment(server.GetDisplay(), folder.Path("home")),
                             folder.Path("cwd"), folder.Path("out.txt"), folder.Path("err.txt")));
    const Window window = TestFixtures::WaitForWindow(display, "DemoDynamicsNative", kStartLimit,
                                                      [&player] { return player.IsRunning(); });
    ASSERT_NE(window, 0u) << folder.Read("out.txt") << folder.Read("err.txt");

    // Read-backs every 0.1 s from the moment the model holds the box until it has rested for a while.
    const std::string logPath = "home/.Quelbrook/Player/Q3VLog.txt";
    const auto startEnd = std::chrono::steady_clock::now() + kStartLimit;
    while (folder.Read(logPath).find("DynamicsNative: box held") == std::string::npos &&
           std::chrono::steady_clock::now() < startEnd && player.IsRunning()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_NE(folder.Read(logPath).find("DynamicsNative: box held"), std::string::npos) << folder.Read(logPath);
    TestFixtures::WindowPicture picture;
    std::vector<GreenSighting> sightings;
    const auto held = std::chrono::steady_clock::now();
    for (int i = 0; i < 80 && player.IsRunning(); ++i) {
        std::this_thread::sleep_until(held + std::chrono::milliseconds(100 * i));
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - held).count();
        if (TestFixtures::ReadWindow(display, window, picture)) sightings.push_back(FindGreen(picture, seconds));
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
    const std::string log = folder.Read(logPath);
    EXPECT_EQ(NumberAfter(log, "DynamicsNative: dropped with body type "), 1.0) << log;
    EXPECT_GT(NumberAfter(log, "DynamicsNative: contact count "), 0.0) << log;
    EXPECT_NE(log.find("first contact names the floor true"), std::string::npos) << log;
    ASSERT_TRUE(player.Signal(SIGINT));
    EXPECT_EQ(player.Wait(kExitLimit), 0) << folder.Read("err.txt");
    EXPECT_EQ(folder.Read("err.txt").find("Sanitizer"), std::string::npos) << folder.Read("err.txt");
    XCloseDisplay(display);
}

}  // namespace
