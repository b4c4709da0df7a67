// The real player on the terrain pack under its own X server: the scene's terrain of 4 x 4 chunks loads with
// its tree, and the window read back (XGetImage) shows the terrain's green texture below the horizon, the
// scene's clear colour above it, and the red texture of the terrain's sprite layer where its one sprite stands,
// ahead of the eye in the middle of the window, beside which the clear colour shows.
// GoogleTest before Xlib, whose macros (None, Bool, Status) would break its templates.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "Player/Linux/PlayerProcess.h"

namespace PlayerTerrainTestFile {

namespace {

using TestFixtures::PlayerProcess;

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
    PlayerProcess run;
    ASSERT_TRUE(run.Start(TestFixtures::TestPack("DemoTerrain")));
    const Window window = run.WaitForWindow("DemoTerrain");
    ASSERT_NE(window, 0u) << run.Output();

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
    const bool isShown =
        run.WaitForPicture(window, picture, [&](const TestFixtures::WindowPicture&) { return shown(); });
    EXPECT_TRUE(isShown) << std::hex << "below " << low << ", above " << high << ", sprite " << sprite << ", beside "
                         << beside << "\n"
                         << run.Log();
    const std::string text = run.Log();
    EXPECT_NE(text.find("Terrain loaded (16 chunks, 21 nodes, 3 levels)"), std::string::npos) << text;

    run.Stop();
}

}  // namespace

}  // namespace PlayerTerrainTestFile
