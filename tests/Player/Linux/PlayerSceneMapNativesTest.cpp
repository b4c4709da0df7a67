// The real player on the scene map native pack under its own X server, with lenient plug-in checks: the pack's AI
// model gives its scene a plain red background texture by name through the probe plug-in's engine function
// table, and the window's background reads red along its upper edge; the player still stops on SIGINT with
// status 0.
// GoogleTest before Xlib, whose macros (None, Bool, Status) would break its templates.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <sstream>
#include <string>
#include <thread>

#include "EngineCore/LowLevel/Core/Text/TempFolder.h"
#include "Player/Linux/WindowReadback.h"
#include "Player/Linux/XvfbServer.h"

namespace {

using TestFixtures::ChildProcess;
using TestFixtures::TempFolder;
using TestFixtures::XvfbServer;

constexpr std::chrono::seconds kStartLimit(120);
constexpr std::chrono::seconds kExitLimit(60);

// Plain red within 2 per channel.
bool IsRed(uint32_t rgb) { return (rgb >> 16 & 0xFF) >= 253 && (rgb >> 8 & 0xFF) <= 2 && (rgb & 0xFF) <= 2; }

TEST(PlayerSceneMapNatives, APluginGivesTheSceneARedBackgroundTextureByNameThroughTheFunctionTable) {
    TempFolder folder;
    ASSERT_TRUE(TestFixtures::MakeLenientPluginHome(folder));
    XvfbServer server;
    ASSERT_TRUE(server.Start());
    Display* display = XOpenDisplay(server.GetDisplay().c_str());
    ASSERT_NE(display, nullptr);
    ChildProcess player;
    ASSERT_TRUE(player.Start({Q3V_PLAYER_PATH, Q3V_SCENE_MAP_NATIVE_PACK_PATH},
                             TestFixtures::PlayerEnvironment(server.GetDisplay(), folder.Path("home")),
                             folder.Path("cwd"), folder.Path("out.txt"), folder.Path("err.txt")));
    const Window window = TestFixtures::WaitForWindow(display, "DemoSceneMapNative", kStartLimit,
                                                      [&player] { return player.IsRunning(); });
    ASSERT_NE(window, 0u) << folder.Read("out.txt") << folder.Read("err.txt");

    const std::string logPath = "home/.Quelbrook/Player/Q3VLog.txt";
    const std::string line = "SceneMapNative: background texture set";
    ASSERT_TRUE(TestFixtures::WaitForText(folder, logPath, line, kStartLimit, [&player] { return player.IsRunning(); }))
        << folder.Read(logPath);

    // Read back until a frame shows the red background at both upper corners and the middle of the upper edge.
    bool red = false;
    std::ostringstream trace;
    for (int i = 0; i < 50 && player.IsRunning() && !red; ++i) {
        TestFixtures::WindowPicture picture;
        if (TestFixtures::ReadWindow(display, window, picture) && picture.width > 4 && picture.height > 4) {
            const auto at = [&picture](int x, int y) {
                return picture.pixels[static_cast<size_t>(y) * picture.width + x];
            };
            red = IsRed(at(2, 2)) && IsRed(at(picture.width / 2, 2)) && IsRed(at(picture.width - 3, 2));
            trace << std::hex << at(2, 2) << " " << at(picture.width / 2, 2) << " " << at(picture.width - 3, 2)
                  << std::dec << "\n";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(red) << trace.str();

    ASSERT_TRUE(player.Signal(SIGINT));
    EXPECT_EQ(player.Wait(kExitLimit), 0) << folder.Read("err.txt");
    EXPECT_EQ(folder.Read("err.txt").find("Sanitizer"), std::string::npos) << folder.Read("err.txt");
    XCloseDisplay(display);
}

}  // namespace
