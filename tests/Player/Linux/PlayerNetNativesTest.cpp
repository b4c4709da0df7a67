// The real player on the network native pack under its own X server, with lenient plug-in checks, connected to a
// KXBIN peer that the test runs on 127.0.0.1 and names in the player's network configuration. The peer answers
// the player's user id request and hello with two sessions; the pack's AI model then reads, through the probe
// plug-in's engine function table, the server's status, name and sessions and the last frame's draw calls, and
// switches the engine log off for a second: the player's log gains no line until the model switches it on again.
// GoogleTest before Xlib, whose macros (None, Bool, Status) would break its templates.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "ClientCore/Network/KXBIN/KXBINTestPeer.h"
#include "EngineCore/LowLevel/Core/Base/FixtureBytes.h"
#include "Player/Linux/PlayerProcess.h"

namespace PlayerNetNativesTestFile {

namespace {

TEST(PlayerNetNatives, APluginReadsTheConnectedServerAndItsSessionsAndSwitchesTheLogOffAndOn) {
    KXBINTestSupport::TestPeer peer;
    ASSERT_TRUE(peer.IsListening());
    TestFixtures::PlayerProcess run;
    ASSERT_TRUE(run.folder.Write("net.xml", "<C><N><SS n=\"DemoPeer\" u=\"127.0.0.1:" + std::to_string(peer.Port()) +
                                            "\" s=\"Default\"/></N></C>"));
    ASSERT_TRUE(run.AllowUnsignedPlugins());
    ASSERT_TRUE(run.Start(TestFixtures::TestPack("DemoNetNative"), {"-c=file://" + run.folder.Path("net.xml")}));

    // The player's user id request (4096) is answered with the id 8, its hello with the sessions Default (3 users)
    // and Arena (5 users).
    uint32_t oldID = 0;
    ASSERT_TRUE(run.WaitFor([&] { return KXBINTestSupport::HasAnnouncedItsUser(peer, oldID); }))
        << run.Log() << run.Errors();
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
    run.WaitForLog(back);
    const std::string log = run.Log();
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

    run.Stop();
}

}  // namespace

}  // namespace PlayerNetNativesTestFile
