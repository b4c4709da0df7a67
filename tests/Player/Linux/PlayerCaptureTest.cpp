// The real player on the capture pack under its own X server: a HUD template's camera picture component covers the
// whole view. This platform captures nothing, so the window read back shows the component's background colour
// alone (the demo's scene and title are under it), nothing is logged as an error, and the player stops on SIGINT
// with status 0.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "EngineCore/LowLevel/Core/Text/TempFolder.h"
#include "Player/Linux/XvfbServer.h"
#include "Player/Linux/WindowReadback.h"

namespace {

using TestFixtures::ChildProcess;
using TestFixtures::TempFolder;
using TestFixtures::WindowPicture;
using TestFixtures::XvfbServer;

constexpr std::chrono::seconds kStartLimit(120);
constexpr std::chrono::seconds kExitLimit(60);

// The component's background 0x304050 as the window shows it: the device's 2D draws take each channel at half
// scale and double it on the way to the screen.
constexpr uint32_t kShownBackground = 0x6080A0u;

bool Near(uint32_t rgb, uint32_t expected) {
    for (int shift = 0; shift <= 16; shift += 8) {
        const int a = static_cast<int>(rgb >> shift & 0xFF);
        const int b = static_cast<int>(expected >> shift & 0xFF);
        if (std::abs(a - b) > 8) return false;
    }
    return true;
}

size_t CountOther(const WindowPicture& picture) {
    size_t count = 0;
    for (uint32_t rgb : picture.pixels) count += Near(rgb, kShownBackground) ? 0 : 1;
    return count;
}

TEST(PlayerCapture, ACameraPictureComponentShowsItsBackgroundAloneWhenNothingIsCaptured) {
    TempFolder folder;
    ASSERT_TRUE(folder.MakeFolder("home"));
    ASSERT_TRUE(folder.MakeFolder("cwd"));
    XvfbServer server;
    ASSERT_TRUE(server.Start());
    Display* display = XOpenDisplay(server.GetDisplay().c_str());
    ASSERT_NE(display, nullptr);
    const std::vector<std::string> environment =
        TestFixtures::PlayerEnvironment(server.GetDisplay(), folder.Path("home"));
    ChildProcess player;
    ASSERT_TRUE(player.Start({Q3V_PLAYER_PATH, Q3V_CAPTURE_PACK_PATH}, environment, folder.Path("cwd"),
                             folder.Path("out.txt"), folder.Path("err.txt")));
    const std::string log = "home/.Quelbrook/Player/Q3VLog.txt";
    const Window window =
        TestFixtures::WaitForWindow(display, "DemoCapture", kStartLimit, [&] { return player.IsRunning(); });
    ASSERT_NE(window, 0u) << folder.Read("out.txt") << folder.Read("err.txt");

    // Once the template shows, every pixel is the background; a few frames later still.
    WindowPicture picture;
    const auto end = std::chrono::steady_clock::now() + kStartLimit;
    while (std::chrono::steady_clock::now() < end && player.IsRunning()) {
        if (TestFixtures::ReadWindow(display, window, picture) && !picture.pixels.empty() && CountOther(picture) == 0)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_TRUE(TestFixtures::ReadWindow(display, window, picture));
    ASSERT_FALSE(picture.pixels.empty());
    EXPECT_EQ(CountOther(picture), 0u) << std::hex << picture.pixels[0] << " at the top left\n" << folder.Read(log);
    const std::string lines = folder.Read(log);
    EXPECT_NE(lines.find("Demo: DemoCapture shows the camera picture"), std::string::npos) << lines;
    EXPECT_EQ(lines.find("XXX"), std::string::npos) << lines;

    ASSERT_TRUE(player.Signal(SIGINT));
    EXPECT_EQ(player.Wait(kExitLimit), 0) << folder.Read("err.txt");
    const std::string errors = folder.Read("err.txt");
    EXPECT_EQ(errors.find("Sanitizer"), std::string::npos) << errors;
    XCloseDisplay(display);
}

}  // namespace
