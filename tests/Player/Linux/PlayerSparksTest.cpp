// The real player under its own X server: the demo's sparks rise above its box, read back from the window
// (XGetImage): pixels of the window's upper quarter show them while the corners keep the scene's
// background (32, 48, 64), in the demo pack and in a pack that turns soft and low-resolution particles on; the
// player still stops on SIGINT with status 0.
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
using TestFixtures::WindowPicture;
using TestFixtures::XvfbServer;

constexpr std::chrono::seconds kStartLimit(120);
constexpr std::chrono::seconds kExitLimit(60);
constexpr uint32_t kBackground = 0x203040u;

class PlayerSparks : public ::testing::Test {
protected:
    void TearDown() override {
        if (m_display != nullptr) XCloseDisplay(m_display);
    }

    // Runs the player on the pack (its window is titled with the pack's name) until its corners show the
    // background and its upper quarter the sparks, then checks both and stops it with SIGINT.
    void ExpectSparks(const char* pack, const std::string& title) {
        ASSERT_TRUE(m_folder.MakeFolder("home"));
        ASSERT_TRUE(m_folder.MakeFolder("cwd"));
        ASSERT_TRUE(m_server.Start());
        m_display = XOpenDisplay(m_server.GetDisplay().c_str());
        ASSERT_NE(m_display, nullptr);
        const std::vector<std::string> environment =
            TestFixtures::PlayerEnvironment(m_server.GetDisplay(), m_folder.Path("home"));
        ASSERT_TRUE(m_player.Start({Q3V_PLAYER_PATH, pack}, environment, m_folder.Path("cwd"),
                                   m_folder.Path("out.txt"), m_folder.Path("err.txt")));
        const Window window =
            TestFixtures::WaitForWindow(m_display, title, kStartLimit, [this] { return m_player.IsRunning(); });
        ASSERT_NE(window, 0u) << m_folder.Read("out.txt") << m_folder.Read("err.txt");

        WindowPicture picture;
        size_t sparks = 0;
        bool cornersClear = false;
        const auto end = std::chrono::steady_clock::now() + kStartLimit;
        while (std::chrono::steady_clock::now() < end && m_player.IsRunning()) {
            if (TestFixtures::ReadWindow(m_display, window, picture) && picture.width > 0) {
                sparks = CountSparks(picture);
                cornersClear = CornersClear(picture);
                if (sparks >= 20 && cornersClear) break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        const std::string log = m_folder.Read("home/.Quelbrook/Player/Q3VLog.txt");
        EXPECT_GE(sparks, 20u) << log;
        EXPECT_TRUE(cornersClear) << log;

        ASSERT_TRUE(m_player.Signal(SIGINT));
        EXPECT_EQ(m_player.Wait(kExitLimit), 0) << m_folder.Read("err.txt");
        EXPECT_NE(m_folder.Read("out.txt").find("Stopping Engine...\n"), std::string::npos);
        EXPECT_EQ(m_folder.Read("err.txt").find("Sanitizer"), std::string::npos) << m_folder.Read("err.txt");
    }

    // Samples of the window's upper quarter, between a sixteenth and a quarter of its width from the left (where
    // the sparks rise above the box's upper left edge, and nothing else is drawn): every fourth pixel of every
    // fourth row; the count of those that differ from the background.
    static size_t CountSparks(const WindowPicture& picture) {
        size_t count = 0;
        for (int y = 0; y < picture.height / 4; y += 4) {
            for (int x = picture.width / 16; x < picture.width / 4; x += 4) {
                count += picture.pixels[static_cast<size_t>(y) * picture.width + x] != kBackground ? 1 : 0;
            }
        }
        return count;
    }
    static bool CornersClear(const WindowPicture& picture) {
        const size_t w = static_cast<size_t>(picture.width);
        const size_t last = picture.pixels.size() - 1;
        return picture.pixels[0] == kBackground && picture.pixels[w - 1] == kBackground &&
               picture.pixels[last - (w - 1)] == kBackground && picture.pixels[last] == kBackground;
    }

    TempFolder m_folder;
    XvfbServer m_server;
    ChildProcess m_player;
    Display* m_display = nullptr;
};

TEST_F(PlayerSparks, TheDemoShowsItsSparksAboveTheBox) { ExpectSparks(Q3V_DEMO_PACK_PATH, "Demo"); }

TEST_F(PlayerSparks, SoftLowResolutionSparksShowToo) { ExpectSparks(Q3V_SOFT_PACK_PATH, "DemoSoft"); }

}  // namespace
