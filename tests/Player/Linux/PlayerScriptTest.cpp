// The real player on the script test pack under its own X server: the pack's user AI model ScriptTest runs the case
// chunk of every script package and quits by itself; each chunk's line reports no failed case, and the paint chunk's
// background pixel map shows until the pack quits: its red rectangle at the middle of the window's right edge, blue
// elsewhere.
// GoogleTest before Xlib, whose macros (None, Bool, Status) would break its templates.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <chrono>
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

constexpr std::chrono::seconds kRunLimit(180);

TEST(PlayerScripts, EveryPackageCaseChunkPassesInTheRunningPlayer) {
    TempFolder folder;
    XvfbServer server;
    ASSERT_TRUE(server.Start());
    ASSERT_TRUE(folder.MakeFolder("home"));
    ASSERT_TRUE(folder.MakeFolder("cwd"));
    ChildProcess player;
    ASSERT_TRUE(player.Start({Q3V_PLAYER_PATH, Q3V_SCRIPT_TEST_PACK_PATH},
                             TestFixtures::PlayerEnvironment(server.GetDisplay(), folder.Path("home")),
                             folder.Path("cwd"), folder.Path("out.txt"), folder.Path("err.txt")));
    Display* display = XOpenDisplay(server.GetDisplay().c_str());
    ASSERT_NE(display, nullptr);
    const Window window =
        TestFixtures::WaitForWindow(display, "ScriptTest", kRunLimit, [&player] { return player.IsRunning(); });
    EXPECT_NE(window, 0u) << folder.Read("err.txt");
    // Once the chunks have run, the background pixel map fills the window behind the scene's objects for the two
    // seconds before the pack quits: the red rectangle painted at the middle of its right edge, blue near the top-left
    // corner.
    bool isPainted = false;
    const auto isMostly = [](uint32_t rgb, uint32_t shift) {
        for (uint32_t channel = 0; channel < 24; channel += 8) {
            const uint32_t value = rgb >> channel & 0xFF;
            if (channel == shift ? value < 200 : value > 60) return false;
        }
        return true;
    };
    const auto end = std::chrono::steady_clock::now() + kRunLimit;
    while (window != 0 && !isPainted && player.IsRunning() && std::chrono::steady_clock::now() < end) {
        TestFixtures::WindowPicture picture;
        if (folder.Read("home/.Quelbrook/Player/Q3VLog.txt").find("ScriptTest paint: ") != std::string::npos &&
            TestFixtures::ReadWindow(display, window, picture) && picture.width > 0 && picture.height > 0) {
            const auto at = [&picture](int x, int y) { return picture.pixels[size_t(y) * picture.width + x]; };
            isPainted = isMostly(at(picture.width * 15 / 16, picture.height / 2), 16) &&
                        isMostly(at(picture.width / 16, picture.height / 16), 0);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    XCloseDisplay(display);
    EXPECT_TRUE(isPainted);
    // The model quits the game by itself once its chunks have run.
    EXPECT_EQ(player.Wait(kRunLimit), 0) << folder.Read("err.txt");
    const std::string log = folder.Read("home/.Quelbrook/Player/Q3VLog.txt");
    for (const char* chunk :
         {"object", "events", "sfx", "network", "data", "view", "scene", "shape", "hud", "walkers", "joints", "math",
          "text", "session", "host", "paint", "mesh"}) {
        const std::string prefix = std::string("ScriptTest ") + chunk + ": ";
        const size_t line = log.find(prefix);
        ASSERT_NE(line, std::string::npos) << log;
        const std::string text = log.substr(line, log.find('\n', line) - line);
        EXPECT_NE(text.find(" passed, 0 failed"), std::string::npos) << log;
        EXPECT_EQ(text.find(": 0 passed"), std::string::npos) << text;
    }
    EXPECT_EQ(log.find(" failed: "), std::string::npos) << log;
    // The hello that the events chunk had the Hero's model send the user reached DemoLog.
    EXPECT_NE(log.find("Demo: onHello from DemoSpin"), std::string::npos) << log;
    const std::string errors = folder.Read("err.txt");
    EXPECT_EQ(errors.find("Sanitizer"), std::string::npos) << errors;
}

}  // namespace
