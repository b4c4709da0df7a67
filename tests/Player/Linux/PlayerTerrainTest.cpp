// The real player on the terrain pack under its own X server: the scene's terrain of 4 x 4 chunks loads with
// its tree, and the window read back (XGetImage) shows the terrain's green texture below the horizon, the
// scene's clear colour above it, and the red texture of the terrain's sprite layer where its one sprite stands,
// ahead of the eye in the middle of the window, beside which the clear colour shows.
// GoogleTest before Xlib, whose macros (None, Bool, Status) would break its templates.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "EngineCore/LowLevel/Core/Text/TempFolder.h"
#include "Player/Linux/WindowReadback.h"
#include "Player/Linux/XvfbServer.h"

namespace {

using TestFixtures::ChildProcess;
using TestFixtures::TempFolder;
using TestFixtures::XvfbServer;

constexpr std::chrono::seconds kStartLimit(120);
constexpr std::chrono::seconds kExitLimit(60);
// The textures' colours (60, 160, 60) and (200, 40, 40), and the clear colour (16, 32, 48).
constexpr int kGreen[3] = {60, 160, 60};
constexpr int kRed[3] = {200, 40, 40};
constexpr int kClear[3] = {16, 32, 48};

bool Near(uint32_t rgb, const int colour[3], int tolerance) {
    const int c[3] = {int(rgb >> 16 & 0xFF), int(rgb >> 8 & 0xFF), int(rgb & 0xFF)};
    for (int i = 0; i < 3; ++i) {
        if (std::abs(c[i] - colour[i]) > tolerance) return false;
    }
    return true;
}

TEST(PlayerTerrain, TheTerrainLoadsWithItsTreeAndShowsItsTexturesBelowTheHorizonAndWhereItsSpriteStands) {
    TempFolder folder;
    XvfbServer server;
    ASSERT_TRUE(server.Start());
    Display* display = XOpenDisplay(server.GetDisplay().c_str());
    ASSERT_NE(display, nullptr);
    ASSERT_TRUE(folder.MakeFolder("home"));
    ASSERT_TRUE(folder.MakeFolder("cwd"));
    const std::vector<std::string> environment =
        TestFixtures::PlayerEnvironment(server.GetDisplay(), folder.Path("home"));
    ChildProcess player;
    ASSERT_TRUE(player.Start({Q3V_PLAYER_PATH, Q3V_TERRAIN_PACK_PATH}, environment, folder.Path("cwd"),
                             folder.Path("out.txt"), folder.Path("err.txt")));
    const Window window = TestFixtures::WaitForWindow(display, "DemoTerrain", kStartLimit,
                                                      [&player] { return player.IsRunning(); });
    ASSERT_NE(window, 0u) << folder.Read("out.txt") << folder.Read("err.txt");
    const std::string log = "home/.Quelbrook/Player/Q3VLog.txt";

    // Below the horizon the terrain, above it the clear colour; in the middle the sprite, the clear colour
    // beside it.
    TestFixtures::WindowPicture picture;
    uint32_t low = 0;
    uint32_t high = 0;
    uint32_t sprite = 0;
    uint32_t beside = 0;
    const auto shown = [&] {
        const auto at = [&picture](uint32_t x, uint32_t y) { return picture.pixels[size_t(y) * picture.width + x]; };
        low = at(picture.width / 2, picture.height - 8);
        high = at(picture.width / 2, 8);
        sprite = at(picture.width / 2, picture.height / 2);
        beside = at(picture.width * 7 / 8, picture.height / 2);
        return Near(low, kGreen, 24) && Near(high, kClear, 8) && Near(sprite, kRed, 24) && Near(beside, kClear, 8);
    };
    const auto end = std::chrono::steady_clock::now() + kStartLimit;
    bool isShown = false;
    while (!isShown && std::chrono::steady_clock::now() < end && player.IsRunning()) {
        isShown = TestFixtures::ReadWindow(display, window, picture) && shown();
        if (!isShown) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(isShown) << std::hex << "below " << low << ", above " << high << ", sprite " << sprite << ", beside "
                         << beside << "\n"
                         << folder.Read(log);
    const std::string text = folder.Read(log);
    EXPECT_NE(text.find("Terrain loaded (16 chunks, 21 nodes, 3 levels)"), std::string::npos) << text;

    ASSERT_TRUE(player.Signal(SIGINT));
    EXPECT_EQ(player.Wait(kExitLimit), 0) << folder.Read("err.txt");
    const std::string errors = folder.Read("err.txt");
    EXPECT_EQ(errors.find("Sanitizer"), std::string::npos) << errors;
    XCloseDisplay(display);
}

}  // namespace
