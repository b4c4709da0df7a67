// The real player on the shadow packs under its own X server: a red box over a white plane casts its shadow in the
// scene's shadow colour onto the plane beside it, with hard shadows (the game file's blur option off) and with
// blurred soft shadows (on); the log tells the shadow buffers and, for soft shadows, the switch and the mask
// targets; both players stop cleanly on SIGINT.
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
constexpr uint32_t kShadowColour = 0x406080u;
constexpr uint32_t kWhite = 0xFFFFFFu;

bool Near(uint32_t rgb, uint32_t expected, int tolerance) {
    for (int shift = 0; shift <= 16; shift += 8) {
        const int a = static_cast<int>(rgb >> shift & 0xFF);
        const int b = static_cast<int>(expected >> shift & 0xFF);
        if (a - b > tolerance || b - a > tolerance) return false;
    }
    return true;
}

size_t CountNear(const WindowPicture& picture, uint32_t expected) {
    size_t count = 0;
    for (uint32_t rgb : picture.pixels) count += Near(rgb, expected, 12) ? 1 : 0;
    return count;
}

class PlayerShadow : public ::testing::Test {
protected:
    void TearDown() override {
        if (m_display != nullptr) XCloseDisplay(m_display);
    }

    // Runs the pack until its window shows the red box and the shadow, reads the window back and stops the
    // player with SIGINT; the log is handed back.
    void Play(const std::string& name, WindowPicture& picture, std::string& lines) {
        const std::string pack = std::string(Q3V_SHADOW_PACK_FOLDER) + "/Demo" + name + ".vxk";
        const std::string home = "home" + name;
        ASSERT_TRUE(m_folder.MakeFolder(home));
        ASSERT_TRUE(m_folder.MakeFolder("cwd" + name));
        const std::vector<std::string> environment =
            TestFixtures::PlayerEnvironment(m_server.GetDisplay(), m_folder.Path(home));
        ChildProcess player;
        ASSERT_TRUE(player.Start({Q3V_PLAYER_PATH, pack}, environment, m_folder.Path("cwd" + name),
                                 m_folder.Path("out" + name + ".txt"), m_folder.Path("err" + name + ".txt")));
        const std::string log = home + "/.Quelbrook/Player/Q3VLog.txt";
        const Window window =
            TestFixtures::WaitForWindow(m_display, "Demo" + name, kStartLimit, [&] { return player.IsRunning(); });
        ASSERT_NE(window, 0u) << m_folder.Read("out" + name + ".txt") << m_folder.Read("err" + name + ".txt");

        // The soft packs fall back to hard shadows for their first frame: the picture is taken once the shadow
        // has shown for a while.
        const auto end = std::chrono::steady_clock::now() + kStartLimit;
        while (std::chrono::steady_clock::now() < end && player.IsRunning()) {
            if (TestFixtures::ReadWindow(m_display, window, picture) && picture.CountRed() > 0 &&
                CountNear(picture, kShadowColour) > 0) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        ASSERT_TRUE(TestFixtures::ReadWindow(m_display, window, picture));

        ASSERT_TRUE(player.Signal(SIGINT));
        EXPECT_EQ(player.Wait(kExitLimit), 0) << m_folder.Read("err" + name + ".txt");
        const std::string errors = m_folder.Read("err" + name + ".txt");
        EXPECT_EQ(errors.find("Sanitizer"), std::string::npos) << errors;
        lines = m_folder.Read(log);
    }

    TempFolder m_folder;
    XvfbServer m_server;
    Display* m_display = nullptr;
};

TEST_F(PlayerShadow, TheBoxCastsItsShadowOnThePlaneHardAndSoft) {
    ASSERT_TRUE(m_server.Start());
    m_display = XOpenDisplay(m_server.GetDisplay().c_str());
    ASSERT_NE(m_display, nullptr);
    for (const char* name : {"ShadowHard", "ShadowSoft"}) {
        SCOPED_TRACE(name);
        WindowPicture picture;
        std::string lines;
        Play(name, picture, lines);
        const size_t area = static_cast<size_t>(picture.width) * picture.height;
        // The box, its shadow and the lit plane beside it each cover a fair part of the view.
        EXPECT_GT(picture.CountRed(), area / 200) << lines;
        EXPECT_GT(CountNear(picture, kShadowColour), area / 200) << lines;
        EXPECT_GT(CountNear(picture, kWhite), area / 20) << lines;
        EXPECT_NE(lines.find("Created depth shadow texture : 1024x1024"), std::string::npos) << lines;
        const bool soft = std::string(name) == "ShadowSoft";
        EXPECT_EQ(lines.find("Switching to soft shadows") != std::string::npos, soft) << lines;
        EXPECT_EQ(lines.find("Created Soft Shadow Textures : ") != std::string::npos, soft) << lines;
    }
}

}  // namespace
