// The real player on the network native pack under its own X server, with lenient plug-in checks, connected to a
// KXBIN peer that the test runs on 127.0.0.1 and names in the player's network configuration. The peer answers
// the player's user id request and hello with two sessions; the pack's AI model then reads, through the probe
// plug-in's engine function table, the server's status, name and sessions and the last frame's draw calls, and
// switches the engine log off for a second: the player's log gains no line until the model switches it on again.
// GoogleTest before Xlib, whose macros (None, Bool, Status) would break its templates.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <string>
#include <thread>

#include "ClientCore/Network/KXBIN/KXBINTestPeer.h"
#include "EngineCore/LowLevel/Core/Base/FixtureBytes.h"
#include "EngineCore/LowLevel/Core/Text/TempFolder.h"
#include "Player/Linux/WindowReadback.h"
#include "Player/Linux/XvfbServer.h"

namespace {

using TestFixtures::ChildProcess;
using TestFixtures::TempFolder;
using TestFixtures::XvfbServer;

constexpr std::chrono::seconds kStartLimit(120);
constexpr std::chrono::seconds kExitLimit(60);

TEST(PlayerNetNatives, APluginReadsTheConnectedServerAndItsSessionsAndSwitchesTheLogOffAndOn) {
    KXBINTestSupport::TestPeer peer;
    ASSERT_TRUE(peer.IsListening());
    TempFolder folder;
    ASSERT_TRUE(TestFixtures::MakeLenientPluginHome(folder));
    ASSERT_TRUE(folder.Write("net.xml", "<C><N><SS n=\"DemoPeer\" u=\"127.0.0.1:" + std::to_string(peer.Port()) +
                                            "\" s=\"Default\"/></N></C>"));
    XvfbServer server;
    ASSERT_TRUE(server.Start());
    ChildProcess player;
    ASSERT_TRUE(player.Start({Q3V_PLAYER_PATH, "-c=file://" + folder.Path("net.xml"), Q3V_NET_NATIVE_PACK_PATH},
                             TestFixtures::PlayerEnvironment(server.GetDisplay(), folder.Path("home")),
                             folder.Path("cwd"), folder.Path("out.txt"), folder.Path("err.txt")));
    const std::string logPath = "home/.Quelbrook/Player/Q3VLog.txt";

    // The player's user id request (4096) is answered with the id 8, its hello with the sessions Default (3 users)
    // and Arena (5 users).
    uint32_t oldID = 0;
    ASSERT_TRUE(KXBINTestSupport::WaitFor([&] { return KXBINTestSupport::HasAnnouncedItsUser(peer, oldID); }, 60000))
        << folder.Read(logPath) << folder.Read("err.txt");
    const std::string reply = TestFixtures::FileBytes().U8(2).U8(0x55).U32(oldID).U32(8).Get();
    const std::string sessions = TestFixtures::FileBytes()
                                     .U32(2)
                                     .U32(8)
                                     .Raw(std::string("Default\0", 8))
                                     .U32(3)
                                     .U32(6)
                                     .Raw(std::string("Arena\0", 6))
                                     .U32(5)
                                     .Get();
    peer.SendToAll(KXBINTestSupport::ServerFrame('Y', oldID, 0x1000, reply) +
                   KXBINTestSupport::ServerFrame('Y', 8, 4, sessions));

    const std::string back = "NetNative: the log is on again, it read false while off and true now";
    const auto end = std::chrono::steady_clock::now() + kStartLimit;
    while (folder.Read(logPath).find(back) == std::string::npos && std::chrono::steady_clock::now() < end &&
           player.IsRunning()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    const std::string log = folder.Read(logPath);
    const size_t backAt = log.find(back);
    ASSERT_NE(backAt, std::string::npos) << log;
    const size_t statusAt = log.rfind("NetNative: status 2, server DemoPeer, sessions ", backAt);
    ASSERT_NE(statusAt, std::string::npos) << log;
    const std::string statusLine = log.substr(statusAt, log.find('\n', statusAt) - statusAt);
    EXPECT_NE(statusLine.find(" Default 3"), std::string::npos) << statusLine;
    EXPECT_NE(statusLine.find(" Arena 5"), std::string::npos) << statusLine;
    EXPECT_NE(statusLine.find(", draw calls true"), std::string::npos) << statusLine;
    // While the log was off nothing reached it: the line after the status line is the one written once it is on.
    const size_t afterStatus = log.find('\n', statusAt) + 1;
    EXPECT_EQ(log.find('\n', afterStatus), log.find('\n', backAt)) << log.substr(statusAt);
    EXPECT_EQ(log.find("NetNative: a line while the log is off"), std::string::npos) << log.substr(statusAt);

    ASSERT_TRUE(player.Signal(SIGINT));
    EXPECT_EQ(player.Wait(kExitLimit), 0) << folder.Read("err.txt");
    EXPECT_EQ(folder.Read("err.txt").find("Sanitizer"), std::string::npos) << folder.Read("err.txt");
}

}  // namespace
