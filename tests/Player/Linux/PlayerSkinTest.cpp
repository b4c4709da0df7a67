// The real player on the skinning packs under its own X server: a box skinned on the two joints of a skeleton
// written by the engine's skeleton writer, drawn in its bind pose, covers exactly the pixels of its unskinned twin
// drawn by the same scene; both players stop cleanly on SIGINT.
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

class PlayerSkin : public ::testing::Test {
protected:
    void TearDown() override {
        if (m_display != nullptr) XCloseDisplay(m_display);
    }

    // Runs the pack until its window shows the red box, lets a few frames pass, reads the window back and stops
    // the player with SIGINT.
    void Play(const std::string& name, WindowPicture& picture) {
        const std::string pack = std::string(Q3V_SKIN_PACK_FOLDER) + "/Demo" + name + ".vxk";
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

        const auto end = std::chrono::steady_clock::now() + kStartLimit;
        while (std::chrono::steady_clock::now() < end && player.IsRunning()) {
            if (TestFixtures::ReadWindow(m_display, window, picture) && picture.CountRed() > 0) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        ASSERT_GT(picture.CountRed(), 0u) << m_folder.Read(log);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        ASSERT_TRUE(TestFixtures::ReadWindow(m_display, window, picture));

        ASSERT_TRUE(player.Signal(SIGINT));
        EXPECT_EQ(player.Wait(kExitLimit), 0) << m_folder.Read("err" + name + ".txt");
        const std::string errors = m_folder.Read("err" + name + ".txt");
        EXPECT_EQ(errors.find("Sanitizer"), std::string::npos) << errors;
        const std::string lines = m_folder.Read(log);
        EXPECT_EQ(lines.find("Could not load skeleton"), std::string::npos) << lines;
    }

    TempFolder m_folder;
    XvfbServer m_server;
    Display* m_display = nullptr;
};

TEST_F(PlayerSkin, ABoxSkinnedInItsBindPoseCoversThePixelsOfItsUnskinnedTwin) {
    ASSERT_TRUE(m_server.Start());
    m_display = XOpenDisplay(m_server.GetDisplay().c_str());
    ASSERT_NE(m_display, nullptr);
    WindowPicture skinned;
    Play("Skin", skinned);
    WindowPicture plain;
    Play("SkinPlain", plain);
    ASSERT_EQ(skinned.width, plain.width);
    ASSERT_EQ(skinned.height, plain.height);
    size_t differing = 0;
    for (size_t i = 0; i < skinned.pixels.size(); ++i) {
        differing += skinned.IsRed(skinned.pixels[i]) != plain.IsRed(plain.pixels[i]) ? 1 : 0;
    }
    EXPECT_EQ(differing, 0u) << skinned.CountRed() << " red pixels skinned, " << plain.CountRed() << " plain";
    // The box fills a fair part of the view, not a sliver.
    EXPECT_GT(plain.CountRed(), static_cast<size_t>(plain.width) * plain.height / 200);
}

}  // namespace
