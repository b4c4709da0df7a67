// The real player executable under its own X server: its window's size and position, its windows' titles (a pack
// named in Arabic and Hebrew, or with control bytes) and class, the keyboard focus at its start, a close request,
// Alt+F4 tapped on the server's keyboard, the demo game drawing through OpenGL without spinning a core, network
// configurations (a file, HTTP, a server of the session, a pack serving on loopback, a pack downloaded and cached, one
// that cannot be loaded, said on standard error), a
// pack whose script quits the game, a pack whose game references an unsigned native plug-in, packs whose AI models
// call the engine through the probe plug-in's function table, what cannot run (packs that cannot be opened or loaded,
// a FIFO or a device as the pack, an option that takes the pack: one line on standard error and status 1), a home
// that cannot be written (read-only, full, under a file), file-size limits, no HOME, packs whose scene sets colour
// levels and contrast (drawn over the back buffer, offscreen and through the antialiasing filter), a side-by-side
// stereo game, hostile packs (a handler that never returns, packs that allocate, post events or log without end,
// search with runaway patterns or flood their HUD),
// the log file, the exit status (the sanitizers make leaks and errors fail it), a window destroyed by another client,
// a window never shown, a display lost while running and at each stage of the start, an X server that stops
// answering during the start, and a missing display, what reaches standard error (a pack that cannot be downloaded,
// a damaged entry, no sound device), an empty pack argument, and scripts/play's demo, its pack refusals, signals at
// each stage and moment of its start (its build included) and repeated while the player stops. The demo pack's own
// run is PlayerDemoTest.cpp's.
// GoogleTest before Xlib, whose macros (None, Bool, Status) would break its templates.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <memory>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ClientCore/Engine/ClientConfigFile.h"
#include "ClientCore/Network/KXBIN/KXBINTestPeer.h"
#include "EngineCore/LowLevel/Core/Base/CRC32.h"
#include "EngineCore/LowLevel/Core/Base/FixtureBytes.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Files/PakFile.h"
#include "Player/Linux/PlayerProcess.h"
#include "Support/HTTPTestServer.h"

namespace PlayerEndToEndTestFile {

namespace {

using TestFixtures::CanMountPrivately;
using TestFixtures::PlayerProcess;
using TestFixtures::ProcessesIn;
using TestFixtures::ReadWindowPixel;
using TestFixtures::StartPlayScript;
using TestFixtures::UserHome;
using TestFixtures::XvfbServer;

// A player run (as scripts/play runs it) with HOME and the current folder in a temporary folder.
class PlayerEndToEnd : public ::testing::Test {
protected:
    // Starts the player on the pack, the option before it, the environment's entries added.
    void StartPlayer(const std::string& pack = Q3V_DEMO_PACK_PATH, const std::vector<std::string>& environment = {},
                     const std::string& option = std::string()) {
        std::vector<std::string> options;
        if (!option.empty()) options.push_back(option);
        ASSERT_TRUE(m_run.Start(pack, options, environment));
    }

    // The top-level window named after the pack, once the player has mapped it; 0 when it does not come.
    Window WaitForWindow(const std::string& title = "Demo") { return m_run.WaitForWindow(title); }

    // SIGINT ends the player, with status 0 after its shutdown and no sanitizer report.
    void ExpectExitOnInterrupt() {
        ASSERT_TRUE(m_run.Interrupt());
        EXPECT_EQ(m_run.Wait(), 0) << m_run.Errors();
        const std::string out = m_run.Out();
        EXPECT_NE(out.find("Stopping Engine...\n"), std::string::npos) << out;
        EXPECT_NE(out.find("Q3VClient_Shutdown\n"), std::string::npos) << out;
        m_run.ExpectNoSanitizerReport();
    }

    // A network configuration that could not be taken is one line on standard error, and in the log: "Cannot load
    // the network configuration URL: REASON; the game runs without it", given "URL: REASON".
    void ExpectOneConfigurationLine(const std::string& urlAndReason) {
        const std::string line =
            "Cannot load the network configuration " + urlAndReason + "; the game runs without it\n";
        const std::string errors = m_run.Errors();
        const size_t at = errors.find(line);
        EXPECT_NE(at, std::string::npos) << errors;
        EXPECT_EQ(errors.find("network configuration", at + line.size()), std::string::npos) << errors;
        EXPECT_NE(m_run.Log().find(line.substr(0, line.size() - 1)), std::string::npos) << m_run.Log();
    }

    PlayerProcess m_run;
};

// The player's runs grouped by what they check: each group is its own suite, so that the groups run side by side.
// The two tests of a configuration listing a server of this process (a KXBIN peer) share one run of the demo
// connected to it, which the first of them to run starts and the second one ends.
class PlayerConfiguration : public PlayerEndToEnd {
protected:
    static void TearDownTestSuite() {
        delete s_peerRun;
        delete s_peer;
        s_peerRun = nullptr;
        s_peer = nullptr;
    }

    // Starts the demo (the first time) with a network configuration whose one server, "DemoPeer", is the peer, and
    // waits until its game has loaded.
    static void StartWithPeer() {
        if (s_peerRun != nullptr) return;
        s_peer = new KXBINTestSupport::TestPeer;
        s_peerRun = new PlayerProcess;
        ASSERT_TRUE(s_peer->IsListening());
        const std::string address = "127.0.0.1:" + std::to_string(s_peer->Port());
        ASSERT_TRUE(s_peerRun->folder.Write("net.xml", "<C><N><SS n=\"DemoPeer\" u=\"" + address +
                                                           "\" s=\"Default\"/></N></C>"));
        ASSERT_TRUE(s_peerRun->Start(Q3V_DEMO_PACK_PATH, {"-c=file://" + s_peerRun->folder.Path("net.xml")}));
        ASSERT_TRUE(s_peerRun->WaitForLog("Loaded game 'Demo'")) << s_peerRun->Log();
    }

    static KXBINTestSupport::TestPeer* s_peer;
    static PlayerProcess* s_peerRun;
};
KXBINTestSupport::TestPeer* PlayerConfiguration::s_peer = nullptr;
PlayerProcess* PlayerConfiguration::s_peerRun = nullptr;

class PlayerEndings : public PlayerEndToEnd {};
// Homes where the player cannot write, or that it must find without HOME, a suite of its own: its many runs go side
// by side with the other endings'.
class PlayerHomes : public PlayerEndToEnd {};
// The X server lost during the start, a suite of its own: its many runs go side by side with the other suites'.
class PlayerEndingsOfTheStart : public PlayerEndToEnd {};

// The probe pack's one run under lenient plug-in checks, which two tests read: the first of them starts it.
class PlayerPlugins : public PlayerEndToEnd {
protected:
    static void TearDownTestSuite() {
        delete s_probeRun;
        s_probeRun = nullptr;
    }

    // Starts the probe pack (the first time), which ends by itself; the tests read its end.
    static void StartProbeRun() {
        if (s_probeRun != nullptr) return;
        s_probeRun = new PlayerProcess;
        ASSERT_TRUE(s_probeRun->AllowUnsignedPlugins());
        ASSERT_TRUE(s_probeRun->Start(TestFixtures::TestPack("DemoProbe")));
    }

    static PlayerProcess* s_probeRun;
};
PlayerProcess* PlayerPlugins::s_probeRun = nullptr;

class PlayerWindow : public PlayerEndToEnd {};
// scripts/play's runs.
class PlayerPlayScript : public PlayerEndToEnd {};
class PlayerBudgets : public PlayerEndToEnd {};
// The limits of the script functions and of the HUD that a hostile pack meets.
class PlayerScriptLimits : public PlayerEndToEnd {};

TEST_F(PlayerConfiguration, ANetworkConfigurationNamesTheLocalUserAndKeepsItsCookiesOutOfTheLog) {
    ASSERT_TRUE(m_run.folder.Write("net.xml", "<C><N><ES u=\"https://env.test/\" s=\"secret-sid\" m=\"post\"/></N>"
                                          "<U><L idu=\"12\"/></U></C>"));
    StartPlayer(Q3V_DEMO_PACK_PATH, {}, "-c=file://" + m_run.folder.Path("net.xml"));
    ASSERT_TRUE(m_run.WaitForLog("Local User : 12")) << m_run.Log();
    ASSERT_TRUE(m_run.Interrupt());
    m_run.ExpectCleanExit("Stopping Engine...\n");
    const std::string log = m_run.Log();
    EXPECT_NE(log.find("Network Environement"), std::string::npos) << log;
    EXPECT_NE(log.find("Local User : 12"), std::string::npos) << log;
    EXPECT_EQ(log.find("secret-sid"), std::string::npos) << log;
    EXPECT_EQ(m_run.Out().find("secret-sid"), std::string::npos);
}

TEST_F(PlayerConfiguration, ANetworkConfigurationIsFetchedOverHTTP) {
    HTTPTestSupport::HTTPTestServer web(
        [](const std::string&) { return HTTPTestSupport::Reply::Ok("<C><U><L idu=\"12\"/></U></C>"); });
    StartPlayer(Q3V_DEMO_PACK_PATH, {},
                "-c=http://127.0.0.1:" + std::to_string(web.Port()) + "/net.xml");
    ASSERT_TRUE(m_run.WaitForLog("Local User : 12")) << m_run.Log();
    ASSERT_TRUE(m_run.Interrupt());
    m_run.ExpectCleanExit("Stopping Engine...\n");
    const std::vector<std::string> requests = web.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].substr(0, requests[0].find('\r')), "GET /net.xml HTTP/1.0");
    EXPECT_NE(requests[0].find("\r\nHost: 127.0.0.1\r\n"), std::string::npos) << requests[0];
    EXPECT_NE(requests[0].find("\r\nUser-Agent: Olvik3D WebPlayer\r\n"), std::string::npos) << requests[0];
}

TEST_F(PlayerConfiguration, AConfigurationThatDoesNotParseIsLoggedWithItsBytesSpelledOut) {
    // The parser's message quotes the unclosed element's name, which would retitle the terminal and turn the line
    // around.
    HTTPTestSupport::HTTPTestServer web([](const std::string&) {
        return HTTPTestSupport::Reply::Ok("<C><U\x1b]0;TITLE\x07\xE2\x80\xAE>");
    });
    StartPlayer(Q3V_DEMO_PACK_PATH, {}, "-c=http://127.0.0.1:" + std::to_string(web.Port()) + "/net.xml");
    ASSERT_TRUE(m_run.WaitForLog("incomplete XML : ")) << m_run.Log();
    ASSERT_TRUE(m_run.Interrupt());
    m_run.ExpectCleanExit("Stopping Engine...\n");
    const std::string log = m_run.Log();
    const size_t start = log.find("incomplete XML : ");
    const std::string line = log.substr(start, log.find('\n', start) - start);
    EXPECT_NE(line.find("U\\x1b]0;TITLE\\x07\\xe2\\x80\\xae"), std::string::npos) << line;
    EXPECT_EQ(log.find_first_of("\x1b\x07"), std::string::npos) << log;
}

TEST_F(PlayerConfiguration, TheDemoConnectsToTheServerItsConfigurationLists) {
    ASSERT_NO_FATAL_FAILURE(StartWithPeer());
    KXBINTestSupport::TestPeer& peer = *s_peer;
    // Once its game runs, the player connects and announces its user: a user id request ("T", code 4096) and a hello
    // (code 4) with the application's game id, in "KMN3" frames.
    auto announced = [&peer] {
        bool userID = false;
        bool hello = false;
        for (size_t connection = 0; connection < peer.ConnectionCount(); ++connection) {
            for (const KXBINTestSupport::Frame& frame : peer.Frames(connection)) {
                if (frame.magic != "KMN3") return false;
                userID = userID || (frame.letter == 'T' && frame.b == 0x1000);
                hello = hello || (frame.b == 4 && frame.payload == std::string("\x6F\x6D\x65\x44", 4));
            }
        }
        return userID && hello;
    };
    EXPECT_TRUE(s_peerRun->WaitFor(announced)) << peer.Received(0).size() << " bytes\n" << s_peerRun->Log();
}

TEST_F(PlayerConfiguration, APeerOfTheSessionCallsTheDemosHandlerOnTheUserItNumbered) {
    ASSERT_NO_FATAL_FAILURE(StartWithPeer());
    KXBINTestSupport::TestPeer& peer = *s_peer;
    PlayerProcess& run = *s_peerRun;
    using KXBINTestSupport::ServerFrame;
    // The user id request (4096) is answered with the new id 8, the hello with the session "Default".
    uint32_t oldID = 0;
    ASSERT_TRUE(run.WaitFor([&] { return KXBINTestSupport::HasAnnouncedItsUser(peer, oldID); })) << run.Log();
    const std::string reply = TestFixtures::FileBytes().U8(2).U8(0x55).U32(oldID).U32(8).Get();
    const std::string sessions = TestFixtures::FileBytes().U32(1).U32(8).Raw(std::string("Default\0", 8)).U32(1).Get();
    peer.SendToAll(ServerFrame('Y', oldID, 0x1000, reply) + ServerFrame('Y', 8, 4, sessions));
    // Then DemoLog's onPeerEvent with "hi" for user 8 (again every half second until the player has taken its new id).
    const std::string body = TestFixtures::FileBytes()
                                 .U8(17)
                                 .U32(8)
                                 .U32(8)
                                 .Raw(std::string("DemoLog\0", 8))
                                 .U8(2)
                                 .U8(9)
                                 .U32(12)
                                 .Raw(std::string("onPeerEvent\0", 12))
                                 .U8(9)
                                 .U32(3)
                                 .Raw(std::string("hi\0", 3))
                                 .Get();
    const std::string record = std::string(1, char(body.size())) + std::string(1, '\0') + body;
    const std::string message = ServerFrame('M', 9, 8, record);
    int turn = 0;
    EXPECT_TRUE(run.WaitFor([&] {
        if (turn++ % 10 == 0) peer.SendToAll(message);
        return run.Log().find("Demo: peer says hi") != std::string::npos;
    })) << run.Log();
    ASSERT_TRUE(run.Interrupt());
    run.ExpectCleanExit("Stopping Engine...\n");
}

// A port of 127.0.0.1 that nothing listens on (the system's choice for a socket closed at once).
uint16_t UnusedLoopbackPort() {
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    uint16_t port = 0;
    if (socket >= 0 && ::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port = ntohs(address.sin_port);
    }
    if (socket >= 0) ::close(socket);
    return port;
}

// Whether a TCP connection to 127.0.0.1 on the port is accepted.
bool ConnectsOnLoopback(uint16_t port) {
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    if (socket < 0) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    const bool connected = ::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    ::close(socket);
    return connected;
}

TEST_F(PlayerConfiguration, APackOpensAServerThatAClientReachesOnLoopback) {
    // The configuration's one server is named after a free port; its address is another port nobody serves, so
    // the player's own connection attempts to it fail aside.
    const uint16_t port = UnusedLoopbackPort();
    const uint16_t nowhere = UnusedLoopbackPort();
    ASSERT_NE(port, 0);
    ASSERT_NE(nowhere, 0);
    ASSERT_FALSE(ConnectsOnLoopback(port));
    ASSERT_TRUE(m_run.folder.Write("net.xml", "<C><N><SS n=\"" + std::to_string(port) + "\" u=\"127.0.0.1:" +
                                              std::to_string(nowhere) + "\" s=\"Default\"/></N></C>"));
    StartPlayer(TestFixtures::TestPack("DemoServe"), {}, "-c=file://" + m_run.folder.Path("net.xml"));
    ASSERT_TRUE(m_run.WaitForLog("DemoServe: serving on port " + std::to_string(port) + ", network status 1"))
        << m_run.Log();
    EXPECT_TRUE(m_run.WaitFor([port] { return ConnectsOnLoopback(port); })) << m_run.Log();
    ASSERT_TRUE(m_run.Interrupt());
    m_run.ExpectCleanExit("Stopping Engine...\n");
}

// The files under the folder (subfolders included) whose bytes start with "KXC2".
std::vector<std::string> FullCacheFiles(const std::string& folder) {
    std::vector<std::string> found;
    for (const auto& item : std::filesystem::recursive_directory_iterator(folder)) {
        if (!item.is_regular_file()) continue;
        std::ifstream file(item.path(), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        if (bytes.rfind("KXC2", 0) == 0) found.push_back(bytes);
    }
    return found;
}

TEST_F(PlayerConfiguration, APackDownloadedOverHTTPIsCachedAndPlayedAgain) {
    std::ifstream source(Q3V_DEMO_PACK_PATH, std::ios::binary);
    const std::string pack((std::istreambuf_iterator<char>(source)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(pack.empty());
    HTTPTestSupport::HTTPTestServer web(
        [&](const std::string&) { return HTTPTestSupport::Reply::Ok(pack, "Last-Modified: Mon\r\n"); });
    const std::string url = "http://127.0.0.1:" + std::to_string(web.Port()) + "/Demo.vxk";
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        StartPlayer(url.c_str());
        ASSERT_TRUE(m_run.WaitForLog("Loaded game 'Demo'")) << m_run.Log();
        if (run == 1) {
            EXPECT_TRUE(m_run.WaitForLog("Load cache header from file : "));
        }
        ASSERT_TRUE(m_run.Interrupt());
        EXPECT_EQ(m_run.Wait(), 0) << m_run.Errors();
        m_run.ExpectNoSanitizerReport();
        // One cache file: its header, then the pack as served.
        const std::vector<std::string> cached = FullCacheFiles(m_run.folder.Path("home"));
        ASSERT_EQ(cached.size(), 1u);
        const uint32_t headerSize = static_cast<uint8_t>(cached[0][8]) | (static_cast<uint8_t>(cached[0][9]) << 8);
        EXPECT_TRUE(cached[0].substr(headerSize) == pack);
    }
}

TEST_F(PlayerConfiguration, AMissingConfigurationLeavesTheDemoRunning) {
    HTTPTestSupport::HTTPTestServer missing([](const std::string&) {
        HTTPTestSupport::Reply reply;
        reply.head = "HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\n\r\n";
        return reply;
    });
    const std::string url = "http://127.0.0.1:" + std::to_string(missing.Port()) + "/net.xml";
    StartPlayer(Q3V_DEMO_PACK_PATH, {}, "-c=" + url);
    ASSERT_TRUE(m_run.WaitForLog("Demo: the DemoLog AI model runs")) << m_run.Log();
    ASSERT_TRUE(m_run.Interrupt());
    m_run.ExpectCleanExit("Stopping Engine...\n");
    EXPECT_EQ(missing.RequestCount(), 1u);
    const std::string log = m_run.Log();
    EXPECT_NE(log.find("/net.xml failed"), std::string::npos) << log;
    // The user is told, once, on standard error.
    ExpectOneConfigurationLine(url + ": the server answered 404 Not Found");
}

TEST_F(PlayerConfiguration, AnUnverifiableConfigurationServerLeavesTheDemoRunning) {
    HTTPTestSupport::ServerIdentity selfSigned("localhost", true);
    HTTPTestSupport::HTTPTestServer untrusted(
        [](const std::string&) { return HTTPTestSupport::Reply::Ok("<C><U><L idu=\"12\"/></U></C>"); }, &selfSigned);
    const std::string url = "https://localhost:" + std::to_string(untrusted.Port()) + "/net.xml";
    StartPlayer(Q3V_DEMO_PACK_PATH, {}, "-c=" + url);
    ASSERT_TRUE(m_run.WaitForLog("Demo: the DemoLog AI model runs")) << m_run.Log();
    ASSERT_TRUE(m_run.Interrupt());
    m_run.ExpectCleanExit("Stopping Engine...\n");
    EXPECT_EQ(untrusted.RequestCount(), 0u);
    const std::string log = m_run.Log();
    EXPECT_NE(log.find("Certificate can't be verified"), std::string::npos) << log;
    EXPECT_EQ(log.find("Local User : 12"), std::string::npos) << log;
    ExpectOneConfigurationLine(url + ": the server's certificate was refused");
}

TEST_F(PlayerEndToEnd, AScriptThatQuitsTheGameEndsThePlayer) {
    StartPlayer(TestFixtures::TestPack("DemoQuit"));
    m_run.ExpectCleanExit(nullptr);
    const std::string log = m_run.Log();
    const size_t runs = log.find("Demo: the DemoLog AI model runs");
    const size_t posted = log.find("Demo: onDemoEvent posted");
    const size_t ends = log.find("Demo: DemoQuit ends the game");
    EXPECT_NE(runs, std::string::npos) << log;
    ASSERT_NE(ends, std::string::npos) << log;
    EXPECT_LT(runs, ends);
    // The event DemoLog posts itself for a second later arrives before the game ends.
    EXPECT_LT(runs, posted);
    EXPECT_LT(posted, ends) << log;
    // Once: the quit is served at the start of the next frame.
    EXPECT_EQ(log.find("Demo: DemoQuit ends the game", ends + 1), std::string::npos) << log;
    // The engine's own function table is filled once, by the game, with every function.
    const size_t registered = log.find("Registered 1579 native API functions");
    EXPECT_NE(registered, std::string::npos) << log;
    EXPECT_EQ(log.find("Registered 1579 native API functions", registered + 1), std::string::npos) << log;
}

TEST_F(PlayerPlugins, AnUnsignedPluginIsLeftOutUnlessLenientChecksAreConfigured) {
    // The pack's game references its unsigned plug-in; its DemoQuit model ends the game after a second.
    StartPlayer(TestFixtures::TestPack("DemoPlugin"));
    m_run.ExpectCleanExit(nullptr);
    std::string log = m_run.Log();
    EXPECT_NE(log.find("Plugins/TestPlugin/Manifest.xml' carries no signature"), std::string::npos) << log;
    EXPECT_EQ(log.find("Extracted native plug-in file: "), std::string::npos) << log;
    EXPECT_EQ(log.find("Registered native plugin : "), std::string::npos) << log;
    EXPECT_NE(log.find("Could not register all referenced native plugins !"), std::string::npos) << log;
    EXPECT_NE(log.find("Demo: DemoQuit ends the game"), std::string::npos) << log;

    // Lenient checks, for local development: extracted, registered, and unregistered at the exit.
    ASSERT_TRUE(m_run.WriteSettings("LenientPluginChecks=1\n"));
    StartPlayer(TestFixtures::TestPack("DemoPlugin"));
    m_run.ExpectCleanExit(nullptr);
    log = m_run.Log();
    EXPECT_NE(log.find("Plugins/TestPlugin/Contents/Linux/libQ3VTestPlugin.so"), std::string::npos) << log;
    const size_t registered = log.find("Registered native plugin : TestPlugin");
    const size_t ends = log.find("Demo: DemoQuit ends the game");
    const size_t unregistered = log.find("Unregistered native plugin file : TestPlugin");
    ASSERT_NE(registered, std::string::npos) << log;
    ASSERT_NE(unregistered, std::string::npos) << log;
    EXPECT_LT(registered, ends);
    EXPECT_LT(ends, unregistered);
}

TEST_F(PlayerPlugins, APluginSeesTheWholeEngineFunctionTable) {
    // The probe plug-in, loaded under lenient checks, answers its AI model with the number of SetFunction
    // calls its table received, and calls a slot of that table.
    ASSERT_NO_FATAL_FAILURE(StartProbeRun());
    PlayerProcess& run = *s_probeRun;
    run.ExpectCleanExit(nullptr);
    const std::string log = run.Log();
    // Once for the engine's own table, once for the plug-in's.
    const size_t first = log.find("Registered 1579 native API functions");
    ASSERT_NE(first, std::string::npos) << log;
    const size_t second = log.find("Registered 1579 native API functions", first + 1);
    ASSERT_NE(second, std::string::npos) << log;
    EXPECT_EQ(log.find("Registered 1579 native API functions", second + 1), std::string::npos) << log;
    EXPECT_NE(log.find("Registered native plugin : ProbePlugin"), std::string::npos) << log;
    EXPECT_NE(log.find("Probe: SetFunction calls 1579\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Probe: slot 191 gave 0 results"), std::string::npos) << log;
    EXPECT_NE(log.find("Demo: DemoQuit ends the game"), std::string::npos) << log;
}

TEST_F(PlayerPlugins, ASceneObjectsModelTurnsItThroughThePluginTable) {
    // The hero's AI model turns the hero 90 degrees about Y through the probe plug-in's table, reads its Z axis
    // there and sends it to itself: the handler logs a Z axis along X.
    ASSERT_NO_FATAL_FAILURE(StartProbeRun());
    PlayerProcess& run = *s_probeRun;
    run.ExpectCleanExit(nullptr);
    const std::string log = run.Log();
    EXPECT_NE(log.find("Turn: the hero runs DemoTurn true"), std::string::npos) << log;
    const std::string heard = "Turn: Z axis ";
    const size_t at = log.find(heard);
    ASSERT_NE(at, std::string::npos) << log;
    double x = 0, y = 0, z = 1;
    ASSERT_EQ(std::sscanf(log.c_str() + at + heard.size(), "%lf %lf %lf", &x, &y, &z), 3) << log.substr(at, 80);
    EXPECT_NEAR(std::fabs(x), 1.0, 1e-5);
    EXPECT_NEAR(y, 0.0, 1e-5);
    EXPECT_NEAR(z, 0.0, 1e-5);
    EXPECT_NE(log.find("Demo: DemoQuit ends the game"), std::string::npos) << log;
}

// What cannot run ends the player with status 1 and one line on standard error that says why: packs that cannot
// be opened or loaded (the reason the pack reader gives), a FIFO and a device, which are refused before anything
// opens them (the FIFO's open would wait for a writer), as a path or as a URL, a link that leads to itself, and an
// unknown option that swallowed the pack. A local pack is named by its absolute path, however it was given. No sound
// output can open (OpenAL is given a driver that does not exist), but no game runs: nothing is said of sound.
TEST_F(PlayerEndings, WhatCannotRunEndsThePlayerWithOneLineOnStandardErrorAndStatus1) {
    std::ifstream source(Q3V_DEMO_PACK_PATH, std::ios::binary);
    const std::string demo((std::istreambuf_iterator<char>(source)), std::istreambuf_iterator<char>());
    ASSERT_GT(demo.size(), 1000u);
    TestFixtures::TempFolder& folder = m_run.folder;
    ASSERT_TRUE(folder.MakeFolder("shelf.vxk"));
    ASSERT_TRUE(folder.Write("empty.vxk", ""));
    ASSERT_TRUE(folder.Write("cut.vxk", demo.substr(0, demo.size() / 2)));
    ASSERT_TRUE(folder.Write("notes.vxk", "These are notes about a game, written in a text editor.\n"));
    ASSERT_EQ(mkfifo(folder.Path("pipe.vxk").c_str(), 0600), 0);
    ASSERT_TRUE(folder.MakeFolder("cwd"));
    ASSERT_EQ(mkfifo(folder.Path("cwd/here.vxk").c_str(), 0600), 0);
    ASSERT_TRUE(folder.Link("loop.vxk", "loop.vxk"));
    const struct {
        std::string pack;
        std::vector<std::string> options;
        std::string line;  // standard error's one line
        bool isStarted;    // the engine started (and then said it in its log too)
    } cases[] = {
        {folder.Path("missing.vxk"), {}, "Cannot load the pack " + folder.Path("missing.vxk") + ": not found", true},
        // Paths relative to the player's folder ("cwd").
        {"missing.vxk", {}, "Cannot load the pack " + folder.Path("cwd/missing.vxk") + ": not found", true},
        {"./here.vxk", {}, "Cannot load the pack " + folder.Path("cwd/here.vxk") + ": not a regular file", false},
        {folder.Path("loop.vxk"), {}, "Cannot load the pack " + folder.Path("loop.vxk") + ": a loop of symbolic links",
         true},
        {folder.Path("shelf.vxk"), {}, "Cannot load the pack " + folder.Path("shelf.vxk") + ": a folder", true},
        {folder.Path("empty.vxk"), {},
         "Cannot load the pack " + folder.Path("empty.vxk") + ": not a pack (the file is empty)", true},
        {folder.Path("cut.vxk"), {},
         "Cannot load the pack " + folder.Path("cut.vxk") + ": damaged: an entry's data runs past the end of the file",
         true},
        {folder.Path("notes.vxk"), {},
         "Cannot load the pack " + folder.Path("notes.vxk") + ": not a pack (no pack signature)", true},
        {folder.Path("pipe.vxk"), {}, "Cannot load the pack " + folder.Path("pipe.vxk") + ": not a regular file",
         false},
        {"/dev/null", {}, "Cannot load the pack /dev/null: not a regular file", false},
        // Named by its URL, the FIFO reaches the pack reader, which does not open it either.
        {"file://" + folder.Path("pipe.vxk"), {},
         "Cannot load the pack " + folder.Path("pipe.vxk") + ": not a regular file", true},
        // The option takes the pack as its value: nothing is left to run, and the demo pack is named.
        {Q3V_DEMO_PACK_PATH, {"--bogus"},
         "unknown option --bogus took " Q3V_DEMO_PACK_PATH " as its value, so no pack is named: write options as "
         "NAME=VALUE before the pack",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options.empty() ? c.pack : c.options[0]);
        StartPlayer(c.pack, {"ALSOFT_DRIVERS=nothing"}, c.options.empty() ? std::string() : c.options[0]);
        EXPECT_EQ(m_run.Wait(), 1) << m_run.Output();
        EXPECT_EQ(m_run.Errors(), c.line + "\n") << m_run.Out();
        // The packs' runs shut the engine down and close their window as any run does.
        EXPECT_EQ(m_run.Out().find("Q3VClient_Shutdown\n") != std::string::npos, c.isStarted) << m_run.Out();
        // The log tells it too.
        if (c.isStarted) {
            EXPECT_NE(m_run.Log().find(c.line), std::string::npos) << m_run.Log();
        }
    }
}

TEST_F(PlayerWindow, WindowIsCentredAtHalfTheScreenAndCloses) {
    ASSERT_NE(m_run.OpenDisplay(), nullptr);
    StartPlayer();
    const Window window = WaitForWindow();
    ASSERT_NE(window, 0u) << m_run.Out() << m_run.Errors();

    Window root;
    int x, y;
    unsigned int width, height, border, depth;
    ASSERT_TRUE(XGetGeometry(m_run.display, window, &root, &x, &y, &width, &height, &border, &depth));
    EXPECT_EQ(width, XvfbServer::kScreenWidth / 2u);
    EXPECT_EQ(height, XvfbServer::kScreenHeight / 2u);
    EXPECT_EQ(x, (XvfbServer::kScreenWidth - XvfbServer::kScreenWidth / 2) / 2);
    EXPECT_EQ(y, (XvfbServer::kScreenHeight - XvfbServer::kScreenHeight / 2) / 2);
    EXPECT_EQ(border, 0u);

    // What a window manager sends when the user closes the window.
    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(m_run.display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(m_run.display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    ASSERT_TRUE(XSendEvent(m_run.display, window, False, NoEventMask, &event));
    XFlush(m_run.display);
    m_run.ExpectCleanExit("Stopping Engine ...\n");
}

// Packs named in Arabic and Hebrew, and with a terminal's escape sequence and a line end: the window's title is the
// pack's name in UTF-8, its control bytes spelled out as the lines on standard error spell them. _NET_WM_NAME and
// _NET_WM_ICON_NAME hold it as it is, and WM_NAME and WM_ICON_NAME, for the clients that read only those, hold text
// that reads back the same (compound text where Latin-1 cannot hold it). The window and the full-screen window (made
// with the graphic device, titled as the window) carry WM_CLASS, which taskbars group and name windows by, naming
// the program whatever the title. With no window manager on the server, the window has the keyboard focus from its
// first showing, without the pointer over it.
TEST_F(PlayerWindow, ThePacksNameTitlesItsWindowsWhoseClassNamesTheProgramAndTheWindowTakesTheFocus) {
    const struct {
        std::string name;
        std::string title;
        const char* encoding;
    } cases[] = {
        {u8"\u0639\u0631\u0636 \u05e9\u05dc\u05d5\u05dd", u8"\u0639\u0631\u0636 \u05e9\u05dc\u05d5\u05dd",
         "COMPOUND_TEXT"},
        {"Menu\x1b]0;TITLE\x07\nDemo", "Menu\\x1b]0;TITLE\\x07\\x0aDemo", "STRING"},
    };
    std::ifstream demo(Q3V_DEMO_PACK_PATH, std::ios::binary);
    const std::string demoBytes(std::istreambuf_iterator<char>(demo), {});
    ASSERT_NE(m_run.OpenDisplay(), nullptr);
    Display* display = m_run.display;
    const auto expectClass = [&](Window window, const char* which) {
        XClassHint classHint = {};
        ASSERT_TRUE(XGetClassHint(display, window, &classHint)) << which;
        EXPECT_STREQ(classHint.res_name, "Q3VEngine") << which;
        EXPECT_STREQ(classHint.res_class, "Q3VEngine") << which;
        XFree(classHint.res_name);
        XFree(classHint.res_class);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        ASSERT_TRUE(m_run.folder.Write(c.name + ".vxk", demoBytes));
        StartPlayer(m_run.folder.Path(c.name + ".vxk"));
        const Window window = WaitForWindow(c.title);
        ASSERT_NE(window, 0u) << m_run.Output();
        // The graphic device's windows are made before the game loads.
        ASSERT_TRUE(m_run.WaitForLog("Loaded game 'Demo'")) << m_run.Output();

        const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
        for (const char* name : {"_NET_WM_NAME", "_NET_WM_ICON_NAME"}) {
            Atom type = 0;
            int format = 0;
            unsigned long count = 0;
            unsigned long after = 0;
            unsigned char* data = nullptr;
            ASSERT_EQ(XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 1024, False,
                                         AnyPropertyType, &type, &format, &count, &after, &data),
                      Success);
            EXPECT_EQ(type, utf8) << name;
            EXPECT_EQ(data != nullptr ? std::string(reinterpret_cast<char*>(data), count) : "", c.title) << name;
            if (data != nullptr) XFree(data);
        }
        using ReadText = Status (*)(Display*, Window, XTextProperty*);
        for (const ReadText read : {ReadText{&XGetWMName}, ReadText{&XGetWMIconName}}) {
            XTextProperty text = {};
            ASSERT_TRUE(read(display, window, &text));
            EXPECT_EQ(text.encoding, XInternAtom(display, c.encoding, False));
            char** list = nullptr;
            int count = 0;
            EXPECT_EQ(Xutf8TextPropertyToTextList(display, &text, &list, &count), Success);
            EXPECT_EQ(count >= 1 ? std::string(list[0]) : "", c.title);
            if (list != nullptr) XFreeStringList(list);
            XFree(text.value);
        }
        expectClass(window, "the window");

        // The full-screen window: the top-level window that is not managed, titled as the window.
        Window root = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        Window fullscreen = 0;
        ASSERT_TRUE(XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count));
        for (unsigned int i = 0; i < count; ++i) {
            XWindowAttributes attributes;
            if (children[i] != window && XGetWindowAttributes(display, children[i], &attributes) &&
                attributes.override_redirect && TestFixtures::WindowTitle(display, children[i]) == c.title) {
                fullscreen = children[i];
            }
        }
        if (children != nullptr) XFree(children);
        ASSERT_NE(fullscreen, 0u);
        expectClass(fullscreen, "the full-screen window");

        Window focus = 0;
        int revert = 0;
        XGetInputFocus(display, &focus, &revert);
        EXPECT_EQ(focus, window);
        m_run.Stop();
    }
}

TEST_F(PlayerEndings, AWindowDestroyedByAnotherClientEndsThePlayerAsAClose) {
    ASSERT_NE(m_run.OpenDisplay(), nullptr);
    StartPlayer();
    const Window window = WaitForWindow();
    ASSERT_NE(window, 0u) << m_run.Output();
    // The game draws its frames into the window when it goes.
    ASSERT_TRUE(m_run.WaitForLog("Demo: onHello from DemoSpin")) << m_run.Log();
    XDestroyWindow(m_run.display, window);
    XSync(m_run.display, False);
    m_run.ExpectCleanExit("Stopping Engine ...\n");
    EXPECT_EQ(m_run.Errors().find("X Error"), std::string::npos) << m_run.Errors();
    const std::string log = m_run.Log();
    EXPECT_NE(log.find("The player window was destroyed: the player stops"), std::string::npos) << log;
    EXPECT_NE(log.find("Graphic device shut down"), std::string::npos) << log;
}

// Processor time (user and system) the process has used so far, in clock ticks; -1 when it cannot be read.
long long ProcessorTicks(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    std::getline(stat, text);
    // The fields after the command name (which may hold spaces) in parentheses: state is the 3rd field, utime the
    // 14th, stime the 15th.
    const size_t end = text.rfind(')');
    if (end == std::string::npos) return -1;
    std::istringstream fields(text.substr(end + 2));
    std::string field;
    long long ticks = 0;
    for (int index = 3; index <= 15 && fields >> field; ++index) {
        if (index >= 14) ticks += std::stoll(field);
    }
    return ticks;
}

TEST_F(PlayerWindow, TheDemoGameDrawsThroughOpenGLAndIdlesWithoutSpinning) {
    StartPlayer(TestFixtures::TestPack("DemoPaced"));
    ASSERT_TRUE(m_run.WaitForLog("Created player 0"))
        << m_run.Out() << m_run.Log();
    ASSERT_TRUE(m_run.WaitForLog("Demo: DemoPaced takes half a second per frame"))
        << m_run.Log();
    const std::string log = m_run.Log();
    EXPECT_NE(log.find("Using OpenGL device driver"), std::string::npos) << log;
    EXPECT_NE(log.find("GL Vendor : "), std::string::npos) << log;
    EXPECT_NE(log.find("Graphic device initialized !"), std::string::npos) << log;

    // The demo game, here taking at least half a second per frame: while it idles the player sleeps between
    // pictures. Each picture (its shadow maps, the boxes, the sparks and the HUD) is drawn on the player's own
    // thread by Mesa's software renderer in this sanitized build, which took a tenth of a second of processor time
    // and more beside a loaded machine's other suites, hence the long frame; a player that spun would take all of
    // a core and more. The optimised player's share at the demo's own pace of one picture per refresh is measured
    // by bench/idle-cpu.
    constexpr long long kWindowSeconds = 10;
    const long long before = ProcessorTicks(m_run.player.GetPid());
    std::this_thread::sleep_for(std::chrono::seconds(kWindowSeconds));
    const long long after = ProcessorTicks(m_run.player.GetPid());
    ASSERT_GE(before, 0);
    const double share = static_cast<double>(after - before) / sysconf(_SC_CLK_TCK) / kWindowSeconds;
    // Under ThreadSanitizer a picture alone can take the processor for most of the half second, so that the
    // share no longer tells a sleeping player from a spinning one: the other builds measure it.
    if (!TestFixtures::kIsThreadSanitized) {
        EXPECT_LT(share, 0.95) << "share of a core while idle";
    }

    ASSERT_TRUE(m_run.Interrupt());
    m_run.ExpectCleanExit("Stopping Engine...\n");
    // The shut-down line reaches the log file, or standard output once the file is closed.
    const std::string shutdownText = m_run.Out() + m_run.Log();
    EXPECT_NE(shutdownText.find("Graphic device shut down..."), std::string::npos) << shutdownText;
}

// Alt+F4 tapped on the server's keyboard (pressed and released back to back, as a quick tap sends them) ends
// the player with the stop line of a signal and status 0.
TEST_F(PlayerWindow, AltF4TappedOnTheKeyboardEndsThePlayerWithTheStopLine) {
    // Keys left held by a failure here would close the players of the tests after it: a server of its own.
    m_run.UseOwnServer();
    ASSERT_NE(m_run.OpenDisplay(), nullptr);
    StartPlayer();
    const Window window = WaitForWindow();
    ASSERT_NE(window, 0u) << m_run.Out() << m_run.Errors();
    ASSERT_TRUE(m_run.WaitForLog("Created player 0"))
        << m_run.Out() << m_run.Log();
    // The client's host keys act once more than a second of game time has passed: the demo's event posted for a
    // second after its start says so, however slowly the first frames come.
    ASSERT_TRUE(m_run.WaitForLog("Demo: onDemoEvent posted")) << m_run.Log();
    ASSERT_TRUE(m_run.player.IsRunning());

    // The keyboard goes to the window under the pointer (no window manager): the middle of the player's window.
    XWindowAttributes attributes;
    ASSERT_TRUE(XGetWindowAttributes(m_run.display, window, &attributes));
    int x = 0;
    int y = 0;
    Window child = 0;
    XTranslateCoordinates(m_run.display, window, DefaultRootWindow(m_run.display), attributes.width / 2,
                          attributes.height / 2, &x, &y, &child);
    XTestFakeMotionEvent(m_run.display, -1, x, y, CurrentTime);
    const KeyCode alt = XKeysymToKeycode(m_run.display, XK_Alt_L);
    const KeyCode f4 = XKeysymToKeycode(m_run.display, XK_F4);
    ASSERT_NE(alt, 0);
    ASSERT_NE(f4, 0);
    XTestFakeKeyEvent(m_run.display, alt, True, CurrentTime);
    XTestFakeKeyEvent(m_run.display, f4, True, CurrentTime);
    XTestFakeKeyEvent(m_run.display, f4, False, CurrentTime);
    XTestFakeKeyEvent(m_run.display, alt, False, CurrentTime);
    XSync(m_run.display, False);
    const bool stopped = m_run.WaitFor([this] { return m_run.Out().find("Q3VClient_Shutdown\n") != std::string::npos; },
                                       PlayerProcess::kExitLimit);
    EXPECT_TRUE(stopped) << m_run.Out() << m_run.Log();
    m_run.ExpectCleanExit("Stopping Engine...\n");
    const std::string out = m_run.Out();
    EXPECT_LT(out.find("Stopping Engine...\n"), out.find("Q3VClient_Shutdown\n")) << out;
}

TEST_F(PlayerWindow, AGameDrawingOffscreenAtItsOwnSizeStillShowsItsSceneInTheWindow) {
    ASSERT_NE(m_run.OpenDisplay(), nullptr);
    // The blit's program is the first one the frames need: llvmpipe would compile it and register its unwinding
    // tables under the unwinder's lock while the child's full unwind of each allocation waits for that lock.
    // softpipe compiles nothing.
    StartPlayer(TestFixtures::TestPack("DemoOffscreen"), {"GALLIUM_DRIVER=softpipe"});
    const Window window = WaitForWindow("DemoOffscreen");
    ASSERT_NE(window, 0u) << m_run.Out() << m_run.Errors();
    ASSERT_TRUE(m_run.WaitForLog("Demo: DemoOffscreen draws offscreen"))
        << m_run.Log();
    Window root;
    int x, y;
    unsigned int width, height, border, depth;
    ASSERT_TRUE(XGetGeometry(m_run.display, window, &root, &x, &y, &width, &height, &border, &depth));

    // The 320 x 240 picture of the scene "Main" is blitted over the whole window.
    constexpr uint32_t kBackground = 0x203040u;
    uint32_t rgb = 0;
    m_run.WaitFor([&] {
        return ReadWindowPixel(m_run.display, window, int(width) - 1, int(height) - 1, rgb) && rgb == kBackground;
    });
    EXPECT_EQ(rgb, kBackground);
    ASSERT_TRUE(ReadWindowPixel(m_run.display, window, 0, 0, rgb));
    EXPECT_EQ(rgb, kBackground);
    ASSERT_TRUE(m_run.Interrupt());
    m_run.ExpectCleanExit("Stopping Engine...\n");

    const std::string log = m_run.Log();
    const size_t enabled = log.find("Enabled offscreen rendering : ");
    ASSERT_NE(enabled, std::string::npos) << log;
    const std::string line = "Enabled offscreen rendering : 320x240\n";
    EXPECT_EQ(log.compare(enabled, line.size(), line), 0) << log.substr(enabled, 60);
    EXPECT_EQ(log.find("Enabled offscreen rendering", enabled + 1), std::string::npos) << log;
}

// The background (32, 48, 64) of the scene "Main" after its colour levels (2, 1, 0.5, amount 1) and its contrast
// -0.5: the levels draw each channel's level × 0.5 as a byte, which the blend doubles over the frame; the
// contrast adds (c - 0.5) × contrast to each channel c.
void LevelsBackground(double rgb[3]) {
    const double background[3] = {32.0, 48.0, 64.0};
    const double levels[3] = {2.0, 1.0, 0.5};
    for (int c = 0; c < 3; ++c) {
        const double levelByte = std::floor(std::min(levels[c] * 0.5, 1.0) * 255.0);
        const double level = std::round(background[c] * 2.0 * levelByte / 255.0) / 255.0;
        rgb[c] = std::min(std::max(level + (level - 0.5) * -0.5, 0.0), 1.0) * 255.0;
    }
}

bool NearColour(uint32_t rgb, const double expected[3]) {
    for (int c = 0; c < 3; ++c) {
        if (std::fabs(static_cast<double>((rgb >> (16 - 8 * c)) & 0xFF) - expected[c]) > 3.0) return false;
    }
    return true;
}

class PlayerPostEffects : public PlayerEndToEnd {};

TEST_F(PlayerPostEffects, AScenesColourLevelsAndContrastShowInTheWindowInEveryMode) {
    ASSERT_NE(m_run.OpenDisplay(), nullptr);
    double expected[3];
    LevelsBackground(expected);
    // The plain demo clears to 0x203040: the effects move every channel well away from it.
    ASSERT_FALSE(NearColour(0x203040u, expected));
    const struct {
        const char* pack;
        const char* line;  // the model's line once its options are set
    } cases[] = {
        {"DemoLevels", "Scene 'Main' loaded in "},
        {"DemoLevelsOffscreen", "Demo: DemoOffscreen draws offscreen"},
        {"DemoLevelsSmooth", "Demo: DemoSmooth filters its frames"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.pack);
        // The passes' programs are compiled while frames draw: softpipe compiles nothing (see the offscreen run).
        StartPlayer(TestFixtures::TestPack(test.pack), {"GALLIUM_DRIVER=softpipe"});
        const Window window = WaitForWindow(test.pack);
        ASSERT_NE(window, 0u) << m_run.Out() << m_run.Errors();
        ASSERT_TRUE(m_run.WaitForLog(test.line)) << m_run.Log();
        Window root;
        int x, y;
        unsigned int width, height, border, depth;
        ASSERT_TRUE(XGetGeometry(m_run.display, window, &root, &x, &y, &width, &height, &border, &depth));

        uint32_t rgb = 0;
        m_run.WaitFor([&] { return ReadWindowPixel(m_run.display, window, 0, 0, rgb) && NearColour(rgb, expected); });
        // The background is uniform along the window's edges, where the box does not reach.
        for (int i = 0; i <= 8; ++i) {
            const int points[4][2] = {{int(width - 1) * i / 8, 0},
                                      {int(width - 1) * i / 8, int(height) - 1},
                                      {0, int(height - 1) * i / 8},
                                      {int(width) - 1, int(height - 1) * i / 8}};
            for (const auto& point : points) {
                ASSERT_TRUE(ReadWindowPixel(m_run.display, window, point[0], point[1], rgb));
                EXPECT_TRUE(NearColour(rgb, expected))
                    << point[0] << ", " << point[1] << ": " << std::hex << rgb << " expected " << std::dec
                    << expected[0] << ", " << expected[1] << ", " << expected[2];
            }
        }
        ASSERT_TRUE(m_run.Interrupt());
        m_run.ExpectCleanExit("Stopping Engine...\n");
        // Only the offscreen pack drew offscreen.
        const std::string log = m_run.Log();
        EXPECT_EQ(log.find("Enabled offscreen rendering : 320x240") != std::string::npos,
                  std::string(test.pack) == "DemoLevelsOffscreen")
            << log;
    }
}

size_t CountOf(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

TEST_F(PlayerBudgets, AHandlerThatNeverReturnsIsStoppedAndThePlayerStopsOnInterrupt) {
    ASSERT_TRUE(m_run.WriteSettings("ScriptCallTimeBudget=250\n"));
    StartPlayer(TestFixtures::TestPack("DemoLoop"));
    ASSERT_TRUE(m_run.WaitForLog("Script call 'DemoLoop.onEnterFrame' stopped: it ran past its time budget (250 ms)"))
        << m_run.Log();
    // The frames go on, each stopped in its turn.
    const std::string entered = "Demo: DemoLoop enters a frame";
    ASSERT_TRUE(m_run.WaitFor([&] { return CountOf(m_run.Log(), entered) >= 4; })) << m_run.Log();
    // The interrupt ends the player within the frame it comes in or the next: at most two more frames enter the
    // handler (each held to its budget).
    const size_t before = CountOf(m_run.Log(), entered);
    ExpectExitOnInterrupt();
    EXPECT_LE(CountOf(m_run.Log(), entered), before + 2) << m_run.Log();
}

// The number in the last log line holding the text, just after it; -1 when there is none.
double NumberAfterLast(const std::string& log, const std::string& text) {
    const size_t at = log.rfind(text);
    return at == std::string::npos ? -1.0 : std::atof(log.c_str() + at + text.size());
}

TEST_F(PlayerScriptLimits, RunawaySearchesAndRepetitionsAreStoppedAndThePlayerStopsOnInterrupt) {
    // A smaller step limit than the default keeps each stopped search short under the sanitizers; on a loaded
    // machine its second of work may run out first.
    ASSERT_TRUE(m_run.WriteSettings("ScriptPatternStepLimit=10000000\n"));
    StartPlayer(TestFixtures::TestPack("DemoMatch"));
    ASSERT_TRUE(m_run.WaitForLog("Script call 'DemoMatch.onEnterFrame' stopped: string.find ")) << m_run.Log();
    const std::string stopped = m_run.Log();
    EXPECT_TRUE(stopped.find("string.find ran past its step limit (10000000 steps)") != std::string::npos ||
                stopped.find("string.find worked for more than 1000 ms") != std::string::npos)
        << stopped;
    ASSERT_TRUE(m_run.WaitForLog("Script call 'DemoMatch.onEnterFrame' stopped: string.rep asked for 2147483647 "
                                 "repetitions of 2 bytes, past its limit of 67108864 bytes"))
        << m_run.Log();
    EXPECT_NE(m_run.Log().find("Demo: DemoMatch repeated nothing into 0 bytes"), std::string::npos);
    // The frames go on, each call stopped in its turn whatever protected calls the script makes.
    ASSERT_TRUE(m_run.WaitForLog("Demo: DemoMatch enters frame 6")) << m_run.Log();
    EXPECT_EQ(m_run.Log().find("Demo: DemoMatch was not stopped"), std::string::npos);
    // The stop request reaches a search under way at once.
    ExpectExitOnInterrupt();
}

TEST_F(PlayerScriptLimits, AHUDFloodedWithLabelsStopsAtItsLimitAndThePlayerStopsOnInterrupt) {
    StartPlayer(TestFixtures::TestPack("DemoCrowd"));
    const std::string refused = "Could not create component : the HUD holds its most components (65536)";
    ASSERT_TRUE(m_run.WaitForLog(refused)) << m_run.Log();
    // The frames go on with the HUD full, the new labels refused with one warning a frame.
    const std::string full = "Demo: DemoCrowd made 0 labels, holds 65536, last frame ";
    ASSERT_TRUE(m_run.WaitFor([&] { return CountOf(m_run.Log(), full) >= 20; })) << m_run.Log();
    const std::string log = m_run.Log();
    EXPECT_LE(CountOf(log, refused), CountOf(log, "Demo: DemoCrowd made "));
    std::printf("Frame time with a full HUD (this build): %g ms\n", NumberAfterLast(log, full));
    ExpectExitOnInterrupt();
}

TEST_F(PlayerBudgets, PacksThatHoardPostOrLogWithoutEndStayWithinTheirBudgets) {
    const std::string logPath = PlayerProcess::kLogPath;
    constexpr long kScriptMemoryMB = 64;
    constexpr long kQueueMB = 16;
    constexpr long kLogFileKB = 512;
    // The plain demo first: what the player itself holds in this build (the sanitizers' shadow included),
    // which the hostile packs' budgets come on top of.
    const struct {
        const char* pack;
        const char* line;
    } cases[] = {
        {nullptr, "Demo: onDemoEvent posted"},
        {"Hoard", "Script call 'DemoHoard.onEnterFrame' stopped: it ran out of script memory (budget 64 MB)"},
        {"Storm", "AI message refused: the queue holds its most "},
        {"Flood", " messages dropped"},
    };
    // A user's time budget of a call (5 s) ends each storm of events that its handler sends itself.
    ASSERT_TRUE(m_run.WriteSettings("ScriptMemoryBudget=" + std::to_string(kScriptMemoryMB) + "\nMessageQueueMaxKB=" +
                                    std::to_string(kQueueMB * 1024) + "\nLogFileSizeLimit=" +
                                    std::to_string(kLogFileKB) + "\nScriptCallTimeBudget=5000\n"));
    // Freed blocks go back at once rather than into the address sanitizer's quarantine, which would count
    // as resident memory.
    m_run.AddSanitizerOptions(":quarantine_size_mb=0");
    long baseline = 0;
    for (const auto& test : cases) {
        SCOPED_TRACE(test.pack != nullptr ? test.pack : "Demo");
        std::remove(m_run.folder.Path(logPath + ".1").c_str());
        StartPlayer(test.pack != nullptr ? TestFixtures::TestPack(std::string("Demo") + test.pack)
                                         : std::string(Q3V_DEMO_PACK_PATH));
        ASSERT_TRUE(m_run.WaitForLog("Created player 0")) << m_run.Out() << m_run.Errors();
        ASSERT_TRUE(m_run.WaitForLog(test.line)) << m_run.Log();
        // Some more seconds of the frames, the memory watched all along.
        long peak = 0;
        for (int sample = 0; sample < 40 && m_run.player.IsRunning(); ++sample) {
            const long resident = m_run.player.GetResidentMegabytes();
            peak = resident > peak ? resident : peak;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        if (test.pack == nullptr) {
            baseline = peak;
        } else {
            const long allowed = (kScriptMemoryMB + kQueueMB + 100) * TestFixtures::ChildProcess::kResidentGrowthFactor;
            EXPECT_LT(peak, baseline + allowed) << "baseline " << baseline;
        }
        EXPECT_LE(m_run.Log().size(), static_cast<size_t>(kLogFileKB) * 1024);
        if (test.pack != nullptr && std::string(test.pack) == "Flood") {
            // The flood fills the log more than once, however slowly a loaded machine lets it: one rotated file
            // comes to hold the lines before the current ones.
            EXPECT_TRUE(TestFixtures::WaitUntil([&] {
                return m_run.folder.Read(logPath + ".1").size() > static_cast<size_t>(kLogFileKB) * 1024 / 2;
            }, nullptr, std::chrono::milliseconds(20))) << m_run.folder.Read(logPath + ".1").size();
        }
        ExpectExitOnInterrupt();
        EXPECT_LE(m_run.Log().size(), static_cast<size_t>(kLogFileKB) * 1024);
    }
}

// "LD_PRELOAD=" the sanitizer runtime and Mesa's driver (MesaDriverPreload), then the lost-display probe.
std::string LostDisplayProbePreload() {
    const std::string preload = TestFixtures::MesaDriverPreload();
    return (preload.empty() ? "LD_PRELOAD=" : preload + " ") + Q3V_LOST_DISPLAY_PROBE_PATH;
}

// The X server killed under the player at three moments (as the game starts, once it draws, a second into the game),
// and the connection cut inside the OpenGL library, in a clear that follows a swap, where the driver asks the server
// for the window's size: the players running side by side, each on its own server, with the driver's drawing threads
// on as a user runs it. Each run stops as on a close request, shuts the engine down without the server and ends with
// its line and status 1, and no call reaches the OpenGL library after the loss (the probe preloaded into the player
// would tell). A frame drawn after the loss had the driver's threads draw into buffers sized from replies that never
// came; the driver's own query at the loss, whose status it does not look at, reads an empty window, not what its
// stack held (the probe reads it as the driver does).
TEST_F(PlayerEndings, LosingTheXServerEndsThePlayerWithALineAndStatus1) {
    const char* const kCutInClear = "the connection cut in a clear";
    const std::string moments[] = {"Created player 0", "Demo: onHello from DemoSpin", "Demo: onDemoEvent posted",
                                   kCutInClear};
    const std::string probe = LostDisplayProbePreload();
    std::vector<std::unique_ptr<PlayerProcess>> runs;
    for (size_t i = 0; i < std::size(moments); ++i) {
        runs.push_back(std::make_unique<PlayerProcess>());
        runs.back()->UseOwnServer();
        std::vector<std::string> environment = {"LP_NUM_THREADS", probe};
        if (moments[i] == kCutInClear) environment.push_back("Q3V_PROBE_CUT_IN_CLEAR=20");
        ASSERT_TRUE(runs.back()->Start(Q3V_DEMO_PACK_PATH, {}, environment));
    }
    for (size_t i = 0; i < runs.size(); ++i) {
        if (moments[i] == kCutInClear) continue;
        ASSERT_TRUE(runs[i]->WaitForLog(moments[i])) << moments[i] << "\n" << runs[i]->Output();
        ASSERT_TRUE(runs[i]->server.Kill()) << moments[i];
    }
    for (size_t i = 0; i < runs.size(); ++i) {
        PlayerProcess& run = *runs[i];
        SCOPED_TRACE(moments[i]);
        EXPECT_EQ(run.Wait(), 1) << run.Output();
        if (moments[i] == kCutInClear) {
            EXPECT_NE(run.Errors().find("the window's geometry read after the loss: 0x0\n"), std::string::npos)
                << run.Errors();
        }
        const std::string out = run.Out();
        const std::string errors = run.Errors();
        EXPECT_NE(out.find("Stopping Engine ...\n"), std::string::npos) << out;
        EXPECT_NE(errors.find("Lost the connection to the X server\n"), std::string::npos) << errors;
        EXPECT_EQ(errors.find("after the X connection was lost"), std::string::npos) << errors;
        EXPECT_NE(out.find("Q3VClient_Shutdown\n"), std::string::npos) << out;
        EXPECT_NE(run.Log().find("Lost the connection to the X server: the player stops"), std::string::npos);
        run.ExpectNoSanitizerReport();
        EXPECT_EQ(errors.find("double free"), std::string::npos) << errors;
    }
}

// The X server killed at each stage of the player's start, from the display's opening through the window, its wait
// for the first exposure, the OpenGL window and context to the first frame: a first run counts the waits on the
// server up to the first frame's swap, and each later run's server is killed by the probe preloaded into the player
// when it reaches its N-th wait (a reply, an event, the window's mapping), N spread from the first wait to the
// second one within that swap, where the GL library sends the frame to the server. The players run a few side by
// side, each on its own server, with the driver's drawing threads on as a user runs it. Each ends within the exit
// limit with status 1, one line on standard error and the log's line: no crash (a sanitizer's report or a signal), no
// hang, no line blaming the pack or an extension, no call reaching the OpenGL library after the loss.
TEST_F(PlayerEndingsOfTheStart, AnXServerLostAtAnyStageOfTheStartEndsThePlayerWithItsLineAndStatus1) {
    const std::string probe = LostDisplayProbePreload();
    const std::string counted = "waits for the server before the first swap: ";
    m_run.UseOwnServer();
    ASSERT_TRUE(m_run.Start(Q3V_DEMO_PACK_PATH, {}, {"LP_NUM_THREADS", probe, "Q3V_PROBE_COUNT_WAITS=1"}));
    ASSERT_TRUE(m_run.WaitFor([&] { return m_run.Errors().find(counted) != std::string::npos; })) << m_run.Output();
    const long waits = static_cast<long>(TestFixtures::NumberAfter(m_run.Errors(), counted));
    m_run.Stop();

    constexpr long kRuns = 24;
    constexpr long kSideBySide = 4;
    ASSERT_GE(waits, kRuns);
    for (long first = 0; first < kRuns; first += kSideBySide) {
        std::vector<std::unique_ptr<PlayerProcess>> runs;
        std::vector<long> killedAt;
        for (long i = first; i < first + kSideBySide && i < kRuns; ++i) {
            runs.push_back(std::make_unique<PlayerProcess>());
            PlayerProcess& run = *runs.back();
            run.UseOwnServer();
            ASSERT_NE(TestFixtures::StartedServer(run.server), nullptr);
            killedAt.push_back(1 + (waits + 1) * i / (kRuns - 1));
            const std::string server = std::to_string(run.server.GetPid());
            ASSERT_TRUE(run.Start(Q3V_DEMO_PACK_PATH, {},
                                  {"LP_NUM_THREADS", probe, "Q3V_PROBE_KILL_SERVER=" + server,
                                   "Q3V_PROBE_KILL_AT_WAIT=" + std::to_string(killedAt.back())}));
        }
        for (size_t i = 0; i < runs.size(); ++i) {
            PlayerProcess& run = *runs[i];
            SCOPED_TRACE("the server killed at wait " + std::to_string(killedAt[i]) + ", the first swap after wait " +
                         std::to_string(waits));
            EXPECT_EQ(run.Wait(), 1) << run.Output();
            EXPECT_EQ(run.Errors(), "Lost the connection to the X server\n");
            // The log's lines go to standard output until the engine has opened its file (the earliest losses).
            const std::string logged = run.Out() + run.Log();
            EXPECT_NE(logged.find("Lost the connection to the X server: the player stops"), std::string::npos)
                << logged;
        }
    }
}

// A window that is never shown (left unmapped by the probe, as a window manager may keep it hidden) holds the start
// a few seconds at most: the game loads. A stop asked for while the player waits for the window ends it there, as a
// stop does at any other time.
TEST_F(PlayerEndingsOfTheStart, AWindowNeverShownHoldsTheStartAMomentAndASignalEndsTheWait) {
    const std::string probe = LostDisplayProbePreload();
    PlayerProcess stopped;
    for (PlayerProcess* run : {&m_run, &stopped}) {
        ASSERT_TRUE(run->Start(Q3V_DEMO_PACK_PATH, {}, {probe, "Q3V_PROBE_LEAVE_UNMAPPED=1"}));
    }
    ASSERT_TRUE(stopped.WaitFor([&] { return stopped.Errors().find("the window left unmapped") != std::string::npos; }))
        << stopped.Output();
    ASSERT_TRUE(stopped.player.Signal(SIGTERM));
    EXPECT_EQ(stopped.Wait(), 0) << stopped.Output();
    EXPECT_NE(stopped.Out().find("Stopping Engine...\n"), std::string::npos) << stopped.Out();
    stopped.ExpectNoSanitizerReport();

    EXPECT_TRUE(m_run.WaitForLog("Loaded game 'Demo'")) << m_run.Output();
    m_run.Stop();
}

// An X server that stops answering (its process stopped, as a debugger pauses it) before the player connects to it,
// or as the player makes its GLX context (the probe preloaded into the player stops it there): SIGINT ends the player
// although its main thread waits on the server, with its stop line, one line saying the server stopped answering, and
// status 0. Without a stop, a connection the server does not answer ends the player after 30 s with one line naming
// the display, and status 1. The players run side by side, each on a server of its own (resumed as it is stopped).
TEST_F(PlayerEndingsOfTheStart, AnXServerThatStopsAnsweringHoldsNeitherAStopNorTheConnectionForever) {
    const std::string probe = LostDisplayProbePreload();
    const std::string frozenInContext = "the X server frozen as the GLX context is made\n";
    const std::string held = "The X server stopped answering: the player ends without shutting down\n";
    const struct {
        const char* name;
        bool isFrozenBeforeTheStart;
        bool isStopped;
    } cases[] = {
        {"frozen before the start, then SIGINT", true, true},
        {"frozen as the GLX context is made, then SIGINT", false, true},
        {"frozen before the start, no stop", true, false},
    };
    std::vector<std::unique_ptr<PlayerProcess>> runs;
    for (const auto& c : cases) {
        runs.push_back(std::make_unique<PlayerProcess>());
        PlayerProcess& run = *runs.back();
        run.UseOwnServer();
        ASSERT_NE(TestFixtures::StartedServer(run.server), nullptr);
        std::vector<std::string> environment;
        if (c.isFrozenBeforeTheStart) {
            ASSERT_TRUE(run.server.Freeze()) << c.name;
        } else {
            environment = {probe, "Q3V_PROBE_FREEZE_SERVER=" + std::to_string(run.server.GetPid())};
        }
        ASSERT_TRUE(run.Start(Q3V_DEMO_PACK_PATH, {}, environment));
    }
    for (size_t i = 0; i < runs.size(); ++i) {
        PlayerProcess& run = *runs[i];
        if (!cases[i].isStopped) continue;
        if (cases[i].isFrozenBeforeTheStart) {
            ASSERT_TRUE(run.WaitForStopHandlers()) << cases[i].name << "\n" << run.Output();
        } else {
            ASSERT_TRUE(run.WaitFor([&] { return run.Errors().find(frozenInContext) != std::string::npos; }))
                << run.Output();
        }
        ASSERT_TRUE(run.Interrupt());
    }
    for (size_t i = 0; i < runs.size(); ++i) {
        PlayerProcess& run = *runs[i];
        SCOPED_TRACE(cases[i].name);
        // A bound on a hang alone: longer than the connection's 30 s, which the player counts on the wall clock.
        EXPECT_EQ(run.Wait(PlayerProcess::kStartLimit), cases[i].isStopped ? 0 : 1) << run.Output();
        if (cases[i].isStopped) {
            EXPECT_NE(run.Out().find("Stopping Engine...\n"), std::string::npos) << run.Out();
            EXPECT_EQ(run.Errors(), (cases[i].isFrozenBeforeTheStart ? std::string() : frozenInContext) + held);
        } else {
            EXPECT_EQ(run.Out(), "");
            EXPECT_EQ(run.Errors(), "Cannot open the X display " + run.server.GetDisplay() +
                                        ": its X server did not answer within 30 s\n");
        }
    }
}

// A pack URL that cannot be downloaded ends the player with one line on standard error that says why: the
// connection refused (retried as long as the socket time-out allows, and said so), the server's 404, a 404 whose
// status text would retitle and clear the user's terminal and turn the line around, which arrives with its control
// bytes spelled out, a URL holding such bytes, which no line of the player prints raw, a full disk (the cache file a
// link to the full device), whose partial file does not stay, a redirect loop, a redirect to a file, a redirect
// without a Location, a body cut short, a length past the cache's limit, a scheme the player does not download and a
// name that does not exist (under .invalid, which the resolver answers at once: told at once, not after the retries
// of a refused connection).
TEST_F(PlayerEndings, APackThatCannotBeDownloadedSaysWhy) {
    const HTTPTestSupport::RefusingPort closed;
    ASSERT_NE(closed.Port(), 0);
    HTTPTestSupport::HTTPTestServer missing([](const std::string& request) {
        HTTPTestSupport::Reply reply;
        const bool isHostile = request.find("GET /hostile.vxk ") != std::string::npos;
        reply.head = std::string("HTTP/1.0 404 ") + (isHostile ? "\x1b]0;TITLE\x07\x1b[2J\xE2\x80\xAE" : "") +
                     "Not Found\r\nContent-Length: 0\r\n\r\n";
        return reply;
    });
    HTTPTestSupport::HTTPTestServer served(
        [](const std::string&) { return HTTPTestSupport::Reply::Ok(std::string(1u << 20, 'x')); });
    HTTPTestSupport::HTTPTestServer broken([](const std::string& request) {
        HTTPTestSupport::Reply reply;
        const auto asks = [&](const char* path) { return request.find(std::string("GET ") + path + " ") == 0; };
        if (asks("/loop.vxk")) reply.head = "HTTP/1.0 302 Found\r\nLocation: /loop.vxk\r\n\r\n";
        if (asks("/file.vxk")) reply.head = "HTTP/1.0 302 Found\r\nLocation: file:///etc/passwd\r\n\r\n";
        if (asks("/nowhere.vxk")) reply.head = "HTTP/1.0 302 Found\r\nLocation: \r\nContent-Length: 0\r\n\r\n";
        if (asks("/short.vxk")) {
            reply = HTTPTestSupport::Reply::Ok(std::string(5000, 'x'));
            reply.closeAfter = 1000;
        }
        if (asks("/huge.vxk")) {
            reply.head = "HTTP/1.0 200 OK\r\nContent-Length: 5000000000\r\n\r\n";
            reply.body = std::string(4096, 'x');
            // The connection stays open: the length alone must end the transfer.
            reply.stallAfter = 4096;
        }
        return reply;
    });
    const std::string brokenURL = "http://127.0.0.1:" + std::to_string(broken.Port());
    const std::string refusedURL = "http://127.0.0.1:" + std::to_string(closed.Port()) + "/x.vxk";
    const std::string missingURL = "http://127.0.0.1:" + std::to_string(missing.Port()) + "/x.vxk";
    const std::string hostileURL = "http://127.0.0.1:" + std::to_string(missing.Port()) + "/hostile.vxk";
    // Typed or pasted by the user: the player's lines spell its control bytes out.
    const std::string controlURL =
        "http://127.0.0.1:" + std::to_string(missing.Port()) + "/\x1b]0;TITLE\x07\xE2\x80\xAE.vxk";
    const std::string shownControlURL =
        "http://127.0.0.1:" + std::to_string(missing.Port()) + "/\\x1b]0;TITLE\\x07\\xe2\\x80\\xae.vxk";
    const std::string fullURL = "http://127.0.0.1:" + std::to_string(served.Port()) + "/x.vxk";
    const std::string fullFile =
        m_run.folder.Path("home/.Quelbrook/.cache/") +
        Nalvora::ClientCore::MakeStringKey(Nalvora::EngineCore::String(fullURL.c_str())).GetBuffer();
    const struct {
        std::string url;
        std::string reason;  // after "it could not be downloaded: ", up to the end
        std::string end;     // of the line
        std::string logged;  // the HTTP client's own line (or the cache's), kept
        std::string shown;   // the URL as the player's lines give it
    } cases[] = {
        {refusedURL, "the connection was refused (after retrying ", " s)\n", refusedURL + " timeout", refusedURL},
        {missingURL, "the server answered 404 Not Found", "\n", missingURL + " failed", missingURL},
        {controlURL, "the server answered 404 Not Found", "\n", shownControlURL + " failed", shownControlURL},
        {hostileURL, "the server answered 404 \\x1b]0;TITLE\\x07\\x1b[2J\\xe2\\x80\\xaeNot Found", "\n",
         hostileURL + " failed", hostileURL},
        {fullURL, "no space left on device", "\n",
         "Cache : could not write file '" + fullFile + "': no space left on device", fullURL},
        {brokenURL + "/loop.vxk", "too many redirects (more than 10)", "\n",
         brokenURL + "/loop.vxk: too many redirects", brokenURL + "/loop.vxk"},
        {brokenURL + "/file.vxk", "a redirect to file: was refused (only http and https are followed)", "\n",
         brokenURL + "/file.vxk: redirect refused (not an http or https location)", brokenURL + "/file.vxk"},
        {brokenURL + "/nowhere.vxk", "the server answered 302 Found without a Location", "\n",
         brokenURL + "/nowhere.vxk: redirect without a Location", brokenURL + "/nowhere.vxk"},
        {brokenURL + "/short.vxk", "the connection closed after 1000 of 5000 bytes", "\n",
         brokenURL + "/short.vxk failed", brokenURL + "/short.vxk"},
        {brokenURL + "/huge.vxk", "it is larger than the cache's limit of 4096 MB (CacheFolderMaxMB): 5000000000 bytes "
                                  "announced", "\n",
         "Cache : '" + brokenURL + "/huge.vxk' failed: its 5000000000 bytes announced pass the cache folder's limit of "
                                   "4096 MB (CacheFolderMaxMB)",
         brokenURL + "/huge.vxk"},
        {"ftp://127.0.0.1/x.vxk", "the scheme ftp is not supported (only http and https are)", "\n",
         "Cache : unsupported URL scheme 'ftp://127.0.0.1/x.vxk'", "ftp://127.0.0.1/x.vxk"},
        // The HTTP client's line ends in "failed", where a name looked up again and again until the transfer's
        // time-out would end in "timeout" (and the client's "failed to load" comes either way).
        {"http://nowhere.invalid/x.vxk", "the name nowhere.invalid was not found", "\n",
         "http://nowhere.invalid/x.vxk failed\n", "http://nowhere.invalid/x.vxk"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        if (c.url == fullURL) {
            for (const char* folder : {"home", "home/.Quelbrook", "home/.Quelbrook/.cache"}) {
                m_run.folder.MakeFolder(folder);
            }
            ASSERT_EQ(symlink("/dev/full", fullFile.c_str()), 0);
        }
        StartPlayer(c.url);
        EXPECT_EQ(m_run.Wait(), 1) << m_run.Output();
        const std::string errors = m_run.Errors();
        const std::string line = "Cannot load the pack " + c.shown + ": it could not be downloaded: " + c.reason;
        EXPECT_EQ(errors.rfind(line, 0), 0u) << errors;
        ASSERT_GE(errors.size(), line.size() + c.end.size()) << errors;
        EXPECT_EQ(errors.substr(errors.size() - c.end.size()), c.end) << errors;
        EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
        const auto isControl = [](char byte) { return byte != '\n' && byte >= 0 && byte < 0x20; };
        EXPECT_EQ(std::count_if(errors.begin(), errors.end(), isControl), 0) << errors;
        const std::string log = m_run.Log();
        EXPECT_NE(log.find(errors), std::string::npos) << log;
        EXPECT_NE(log.find(c.logged), std::string::npos) << log;
        EXPECT_NE(log.find(c.shown + " failed to load"), std::string::npos) << log;
        const std::string out = m_run.Out();
        EXPECT_NE(out.find("Data Pack : " + c.shown + "\n"), std::string::npos) << out;
        for (const std::string& text : {out, log}) {
            EXPECT_EQ(text.find_first_of("\x1b\x07"), std::string::npos) << text;
            EXPECT_EQ(text.find("\xE2\x80\xAE"), std::string::npos) << text;
        }
    }
    struct stat status;
    EXPECT_NE(lstat(fullFile.c_str(), &status), 0) << "the partial cache file is left";
}

// What the user should know of a run that goes on says so on standard error, once: a damaged entry of the pack
// (the demo pack with one byte of its font's data flipped), and the sound device that cannot open (OpenAL left to
// choose its own output, without ALSOFT_DRIVERS: no sound card on these machines), while neither OpenAL nor ALSA
// print their own messages there.
TEST_F(PlayerEndings, ADamagedEntryAndAMissingSoundDeviceAreEachOneLineOnStandardError) {
    std::ifstream source(Q3V_DEMO_PACK_PATH, std::ios::binary);
    std::string demo((std::istreambuf_iterator<char>(source)), std::istreambuf_iterator<char>());
    ASSERT_GT(demo.size(), 1000u);
    const std::string pack = m_run.folder.Path("damaged.vxk");
    const char* const entryPath = "Resources/Fonts/DemoFont.fnt";
    {
        // The entry's place: the data section starts where the header's field at byte 21 says.
        using namespace Nalvora::EngineCore;
        ASSERT_TRUE(m_run.folder.Write("damaged.vxk", demo));
        // The reader's own lines would go to this process's output.
        Log::Mute();
        PakFile reader;
        ASSERT_TRUE(reader.Open(String(pack.c_str()), false, nullptr, String(), 0, nullptr, false));
        const PakFile::PakFileEntry* entry = reader.GetEntry(CRC32::ComputeText(entryPath, 0));
        ASSERT_NE(entry, nullptr);
        uint32_t dataStart = 0;
        for (int i = 3; i >= 0; --i) dataStart = dataStart << 8 | static_cast<uint8_t>(demo[21 + i]);
        const size_t at = size_t(dataStart) + entry->dataOffset + entry->storedSize / 2;
        ASSERT_LT(at, demo.size());
        demo[at] = static_cast<char>(demo[at] ^ 0x20);
    }
    Nalvora::EngineCore::Log::Unmute();
    ASSERT_TRUE(m_run.folder.Write("damaged.vxk", demo));
    StartPlayer(pack, {"ALSOFT_DRIVERS"});
    const std::string damaged = "The pack " + pack + " is damaged: " + entryPath + " failed its check\n";
    ASSERT_TRUE(m_run.WaitFor([&] { return m_run.Errors().find(damaged) != std::string::npos; })) << m_run.Output();
    // The game goes on.
    ASSERT_TRUE(m_run.WaitForLog("Demo: DemoSpin turns the box")) << m_run.Log();
    ExpectExitOnInterrupt();
    // Nothing else reaches standard error: without a sound card the one line about sound, with one none.
    const std::string errors = m_run.Errors();
    const std::string silent = "No sound device could be opened: the game runs without sound\n";
    std::string rest = errors;
    rest.erase(rest.find(damaged), damaged.size());
    const bool isSilent = rest.find(silent) != std::string::npos;
    if (isSilent) rest.erase(rest.find(silent), silent.size());
    EXPECT_EQ(rest, "") << errors;
    const std::string log = m_run.Log();
    EXPECT_NE(log.find("PakFile::OpenFile : Open file CRC Check failed"), std::string::npos) << log;
    EXPECT_NE(log.find(damaged), std::string::npos) << log;
    EXPECT_EQ(log.find(silent) != std::string::npos, isSilent) << log;
}

// scripts/play on this build's player and demo pack, without DISPLAY so that it starts its own Xvfb: options that
// leave no argument to name a pack run the demo, and SIGTERM or SIGINT sent to the script stops the player cleanly,
// before the script stops its X server, and the script ends with the player's status 0. The script's own lines go
// to standard error, which the run merges into standard output, as a terminal shows both, to see their order.
TEST_F(PlayerEndings, ThePlayScriptRunsTheDemoAfterOptionsAloneAndPassesItsSignalsOn) {
    const struct {
        std::vector<std::string> options;
        int signal;
        const char* warning;  // on standard error
    } cases[] = {
        {{"-s=1"}, SIGTERM, ""},
        {{"--bogus", "1"}, SIGINT, "unknown option --bogus, skipped with its value\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options[0]);
        PlayerProcess run;
        ASSERT_TRUE(StartPlayScript(run, c.options, "", {}, Q3V_PLAY_BUILD_FOLDER,
                                    {"/bin/bash", "-c", "exec 2>&1 && exec \"$0\" \"$@\""}));
        ASSERT_TRUE(run.WaitForLog("Demo: DemoSpin turns the box")) << run.Output() << run.Log();
        ASSERT_TRUE(run.player.Signal(c.signal));
        EXPECT_EQ(run.Wait(), 0) << run.Output();
        EXPECT_EQ(run.Errors(), "");
        const std::string out = run.Out();
        EXPECT_NE(out.find("play: no DISPLAY: started Xvfb on :"), std::string::npos) << out;
        EXPECT_NE(out.find("Data Pack : file://" Q3V_DEMO_PACK_PATH "\n"), std::string::npos) << out;
        EXPECT_NE(out.find(c.warning), std::string::npos) << out;
        // The player's own stop, then its shutdown, and only then the X server's.
        const size_t stop = out.find("Stopping Engine...\n");
        const size_t shutdown = out.find("Q3VClient_Shutdown\n");
        const size_t xStopped = out.find("play: stopped Xvfb on :");
        EXPECT_NE(stop, std::string::npos) << out;
        EXPECT_EQ(out.rfind("Stopping Engine"), stop) << out;
        EXPECT_NE(xStopped, std::string::npos) << out;
        EXPECT_LT(stop, shutdown) << out;
        EXPECT_LT(shutdown, xStopped) << out;
        // The script said these two lines, and nothing else.
        std::istringstream lines(out);
        int said = 0;
        for (std::string line; std::getline(lines, line);) said += line.rfind("play: ", 0) == 0 ? 1 : 0;
        EXPECT_EQ(said, 2) << out;
    }
}

// A setting whose value is ignored is said on standard error, its value's control bytes spelled out, and kept in
// the log file, which is open by then; the game runs.
TEST_F(PlayerEndings, AnIgnoredSettingIsOneLineOnStandardError) {
    ASSERT_TRUE(m_run.WriteSettings("ScriptMemoryBudget=12\x1b[2J\n"));
    StartPlayer(TestFixtures::TestPack("DemoQuit"));
    EXPECT_EQ(m_run.Wait(), 0) << m_run.Output();
    const std::string line = "Setting ScriptMemoryBudget ignored: '12\\x1b[2J' is not a number it can take.";
    EXPECT_EQ(m_run.Errors(), line + "\n");
    EXPECT_EQ(m_run.Out().find(line), std::string::npos) << m_run.Out();
    const std::string log = m_run.Log();
    EXPECT_NE(log.find("!!! " + line + "\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Demo: DemoQuit ends the game"), std::string::npos) << log;
}

// A HOME where nothing can be written says so on standard error in one line, before the pack loads, with the
// folder and the reason; the game runs and ends by itself, its log on standard output (the log file is not
// opened), and the Part's own lines of the folders that cannot be made stay there. The homes are a user's, the
// driver's shader cache in them: read-only, a read-only file system mounted over HOME in a mount namespace of the
// player's own (left out where the system allows none), empty or already holding the player's folders; a HOME under
// a regular file (which no one can write, root included); and full, a small file system filled up, on which the
// driver's cache would map its index file and end the player (SIGBUS) were it not turned off.
TEST_F(PlayerHomes, AHomeWhereNothingCanBeWrittenSaysSoOnceOnStandardError) {
    TestFixtures::TempFolder& folder = m_run.folder;
    for (const char* home : {"ro", "kept", "full"}) ASSERT_TRUE(folder.MakeFolder(home));
    ASSERT_TRUE(folder.Write("file", "a file, not a folder"));
    const std::string kept = "the log, the settings and the cache are not kept (the log goes to standard output)\n";
    const std::string runPlayer = " && export LD_PRELOAD=\"$Q3V_PLAYER_PRELOAD\" && exec \"$0\" \"$@\"";
    const struct {
        const char* name;
        std::string home;
        std::string mount;  // the shell's commands that make HOME in the player's own mount namespace, if any
        std::string line;   // standard error's one line
    } cases[] = {
        {"read-only", folder.Path("ro"), "mount -t tmpfs -o ro,size=64k tmpfs \"$HOME\"",
         "Cannot write in " + folder.Path("ro") + " (Read-only file system): " + kept},
        {"read-only, holding the player's folders", folder.Path("kept"),
         "mount -t tmpfs -o size=64k tmpfs \"$HOME\" && mkdir -p \"$HOME/.Quelbrook/Player\" && "
         "mount -o remount,ro \"$HOME\"",
         "Cannot write in " + folder.Path("kept/.Quelbrook") + " (Read-only file system): " + kept},
        {"under a file", folder.Path("file/home"), "",
         "Cannot write in " + folder.Path("file") + " (Not a directory): " + kept},
        {"full", folder.Path("full"),
         "mount -t tmpfs -o size=64k tmpfs \"$HOME\" && { cat /dev/zero >\"$HOME/filling\" 2>/dev/null; true; }",
         "Cannot write in " + folder.Path("full/.Quelbrook") + " (No space left on device): " + kept},
    };
    const bool canMount = CanMountPrivately();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.mount.empty() && !canMount) {
            std::printf("[ NOTE     ] no mount namespace here: the home \"%s\" is left out\n", c.name);
            continue;
        }
        if (c.mount.empty()) {
            m_run.RunThrough({});
        } else {
            m_run.RunThrough(
                {"/usr/bin/unshare", "-m", "--propagation", "private", "/bin/sh", "-c", c.mount + runPlayer});
        }
        StartPlayer(TestFixtures::TestPack("DemoQuit"), UserHome(c.home));
        EXPECT_EQ(m_run.Wait(), 0) << m_run.Output();
        EXPECT_EQ(m_run.Errors(), c.line) << m_run.Out();
        const std::string out = m_run.Out();
        const size_t told = out.find("!!! " + c.line);
        EXPECT_NE(told, std::string::npos) << out;
        EXPECT_LT(told, out.find("... Loading file://")) << out;
        EXPECT_NE(out.find("Demo: DemoQuit ends the game"), std::string::npos) << out;
        // The log file's folder is not tried: the home folders are reported as the Part's lines say, no more.
        EXPECT_EQ(out.find("/.Quelbrook/Player'"), std::string::npos) << out;
        std::ifstream log(c.home + "/.Quelbrook/Player/Q3VLog.txt");
        EXPECT_FALSE(log.is_open());
    }
    m_run.RunThrough({});
}

// The regular files below the folder, with their sizes.
std::vector<std::string> FilesBelow(const std::string& folder) {
    namespace fs = std::filesystem;
    std::error_code error;
    std::vector<std::string> found;
    for (fs::recursive_directory_iterator at(folder, error), end; !error && at != end; at.increment(error)) {
        if (at->is_regular_file()) found.push_back(at->path().string() + " (" + std::to_string(at->file_size()) + ")");
    }
    return found;
}

// A file-size limit (ulimit -f), set as a user sets it, fails the writes past it with their reason, and the player
// goes on as on a full disk: a limit of 0 refuses every file of the home (one line, the game runs, no probe file
// left behind), a limit of 4 KiB stops the log there (one line; the log ends on its last whole line), and a limit of
// 200 KiB cuts a downloaded pack of 1 MiB, which is said in one line while its partial cache file goes. The player's
// output passes through pipes to tools the limit does not reach.
TEST_F(PlayerHomes, AFileSizeLimitFailsTheWritesPastItWithTheirReasonAndLeavesNothingHalfWritten) {
    if (TestFixtures::kIsThreadSanitized) {
        // The thread sanitizer's runtime fills a 512 KiB file of its own at start and maps it: under the limit the
        // file stays short and the first read of the mapping past its end ends the process (SIGBUS).
        std::printf("[ NOTE     ] thread sanitizer: file-size limits are left out\n");
        return;
    }
    HTTPTestSupport::HTTPTestServer served(
        [](const std::string&) { return HTTPTestSupport::Reply::Ok(std::string(1u << 20, 'x')); });
    const std::string url = "http://127.0.0.1:" + std::to_string(served.Port()) + "/large.vxk";
    TestFixtures::TempFolder& folder = m_run.folder;
    const std::string kept = "the log, the settings and the cache are not kept (the log goes to standard output)\n";
    const struct {
        const char* home;
        int kibibytes;
        std::string pack;
        int status;
        std::string line;  // standard error's one line
    } cases[] = {
        {"none", 0, TestFixtures::TestPack("DemoQuit"), 0,
         "Cannot write in " + folder.Path("none/.Quelbrook") + " (File too large): " + kept},
        {"log", 4, TestFixtures::TestPack("DemoQuit"), 0,
         "Cannot write the log file " + folder.Path("log/.Quelbrook/Player/Q3VLog.txt") +
             " (File too large): the log stops there\n"},
        {"small", 200, url, 1, "Cannot load the pack " + url + ": it could not be downloaded: file too large\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.home);
        ASSERT_TRUE(folder.MakeFolder(c.home));
        m_run.RunThrough({"/bin/bash", "-c",
                          "set -o pipefail; { { ulimit -f " + std::to_string(c.kibibytes) +
                              "; export LD_PRELOAD=\"$Q3V_PLAYER_PRELOAD\"; exec \"$0\" \"$@\"; } 2>&1 1>&3 3>&- | "
                              "cat >&2; } 3>&1 | cat"});
        StartPlayer(c.pack, UserHome(folder.Path(c.home)));
        EXPECT_EQ(m_run.Wait(), c.status) << m_run.Output();
        EXPECT_EQ(m_run.Errors(), c.line) << m_run.Out();
        // Nothing of the player's but its log, where the log could be written (the driver's own cache, whose index it
        // could not size, works without it).
        std::vector<std::string> files = FilesBelow(folder.Path(c.home));
        const auto isExpected = [](const std::string& file) {
            return file.find("/.Quelbrook/Player/Q3VLog.txt ") != std::string::npos ||
                   file.find("/.cache/mesa_shader_cache/") != std::string::npos;
        };
        files.erase(std::remove_if(files.begin(), files.end(), isExpected), files.end());
        EXPECT_EQ(files, std::vector<std::string>());
        // A log that stopped ends on its last whole line.
        const std::string log = folder.Read(std::string(c.home) + "/.Quelbrook/Player/Q3VLog.txt");
        EXPECT_TRUE(log == "<missing>" || (!log.empty() && log.back() == '\n')) << log;
    }
    m_run.RunThrough({});
}

// A display number that no X server on this machine serves (no socket, no lock file).
std::string UnservedDisplay() {
    for (int number = 77;; ++number) {
        const std::string n = std::to_string(number);
        const bool isServed =
            access(("/tmp/.X11-unix/X" + n).c_str(), F_OK) == 0 || access(("/tmp/.X" + n + "-lock").c_str(), F_OK) == 0;
        if (!isServed) return ":" + n;
    }
}

// scripts/play signalled (SIGINT, SIGTERM, SIGHUP: a closed terminal) at each stage of its start, the slow ones held
// by stand-ins that wait until the signal comes before they would run the real program: an Xvfb found first on PATH
// (without DISPLAY), a build whose one step (a job in a process group of Ninja's own) never ends by itself, a player
// in a build folder of its own; then the real player starting its engine (its kernel initialised), and running. And
// SIGINT sent to the script's process alone, as a supervisor sends it (timeout -s INT), at moments through its first
// second, on a machine where every command it may run takes long to end after its output (stand-ins first on PATH):
// bash drops a trapped SIGINT that arrives while it waits for the end of a command substitution. Each run ends,
// leaving nothing running in its folder or the build's: the player, once its handlers are there, after its clean
// stop. How long a stop takes is a benchmark's figure (bench/StartupBench.cpp): here only a run that does not end
// within the exit limit, a hang, fails.
TEST_F(PlayerPlayScript, ASignalAtAnyMomentOfItsStartEndsItWithNothingLeft) {
    TestFixtures::TempFolder& folder = m_run.folder;
    ASSERT_EQ(mkfifo(folder.Path("never").c_str(), 0600), 0);
    for (const char* path : {"bin", "slow", "build", "build/src", "build/src/Player", "build/src/Player/Linux"}) {
        ASSERT_TRUE(folder.MakeFolder(path));
    }
    ASSERT_TRUE(TestFixtures::WriteSlowStandIn(folder, "bin/Xvfb", "/usr/bin/Xvfb"));
    ASSERT_TRUE(TestFixtures::WriteSlowStandIn(folder, "build/src/Player/Linux/Q3VEngine", Q3V_PLAYER_PATH));
    const std::string hanging = TestFixtures::MakePlayBuild(folder, true);
    ASSERT_FALSE(hanging.empty());
    // Stand-ins for the commands a script runs on its way: each runs the program, then closes its output and stays
    // half a second more.
    for (const char* command : {"cat", "cmp", "dirname", "grep", "head", "mktemp", "nproc", "rm", "sleep"}) {
        const std::string path = std::string("slow/") + command;
        ASSERT_TRUE(folder.Write(path, "#!/bin/bash\n/usr/bin/" + std::string(command) +
                                           " \"$@\"\nstatus=$?\nexec >&- 2>&-\nread -r -t 0.5 <> " +
                                           folder.Path("never") + "\nexit $status\n"));
        ASSERT_EQ(chmod(folder.Path(path).c_str(), 0755), 0);
    }
    const XvfbServer* x = TestFixtures::SharedServer();
    ASSERT_NE(x, nullptr);
    const char* path = std::getenv("PATH");
    const std::vector<std::string> demo = {Q3V_DEMO_PACK_PATH};

    enum class Stage { kXvfb, kBuild, kPlayer, kEngine, kRunning };
    const struct {
        Stage stage;
        const char* name;
    } stages[] = {{Stage::kXvfb, "waiting for Xvfb"},
                  {Stage::kBuild, "building"},
                  {Stage::kPlayer, "starting the player"},
                  {Stage::kEngine, "the player starting its engine"},
                  {Stage::kRunning, "the player running"}};
    for (const auto& s : stages) {
        for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
            SCOPED_TRACE(std::string(s.name) + ", signal " + std::to_string(signal));
            PlayerProcess run;
            std::remove(folder.Path("bin/Xvfb.started").c_str());
            std::remove(folder.Path("build/src/Player/Linux/Q3VEngine.started").c_str());
            std::remove(folder.Path("project/compiler.started").c_str());
            if (s.stage == Stage::kXvfb) {
                ASSERT_TRUE(StartPlayScript(run, demo, "", {"PATH=" + folder.Path("bin") + ":" + path}));
                ASSERT_TRUE(run.WaitFor([&] { return access(folder.Path("bin/Xvfb.started").c_str(), F_OK) == 0; }));
            } else if (s.stage == Stage::kBuild) {
                ASSERT_TRUE(StartPlayScript(run, demo, x->GetDisplay(),
                                            {"Q3V_PLAY_BUILD", "Q3V_PLAY_RELEASE_BUILD=" + hanging}));
                ASSERT_TRUE(
                    run.WaitFor([&] { return access(folder.Path("project/compiler.started").c_str(), F_OK) == 0; }))
                    << run.Output();
            } else if (s.stage == Stage::kPlayer) {
                ASSERT_TRUE(StartPlayScript(run, demo, x->GetDisplay(), {}, folder.Path("build")));
                ASSERT_TRUE(run.WaitFor([&] {
                    return access(folder.Path("build/src/Player/Linux/Q3VEngine.started").c_str(), F_OK) == 0;
                }));
            } else {
                ASSERT_TRUE(StartPlayScript(run, demo, x->GetDisplay()));
                if (s.stage == Stage::kEngine) {
                    ASSERT_TRUE(run.WaitFor([&] { return run.Out().find("Q3VKernel initialized") != std::string::npos; }))
                        << run.Output();
                } else {
                    ASSERT_TRUE(run.WaitForLog("Demo: DemoSpin turns the box")) << run.Output();
                }
            }
            ASSERT_TRUE(run.player.Signal(signal));
            const int status = run.Wait();
            EXPECT_EQ(ProcessesIn(run.folder.Path("cwd")), std::vector<std::string>());
            EXPECT_EQ(ProcessesIn(hanging), std::vector<std::string>());
            const std::string out = run.Out();
            if (s.stage == Stage::kXvfb || s.stage == Stage::kBuild || s.stage == Stage::kPlayer) {
                // Ended before anything ran: Xvfb never served, the real player never started.
                EXPECT_GT(status, 0) << run.Output();
                EXPECT_EQ(out.find("Xvfb on"), std::string::npos) << out;
                EXPECT_EQ(out.find("Stopping Engine"), std::string::npos) << out;
            } else {
                EXPECT_EQ(status, 0) << run.Output();
                const size_t stop = out.find("Stopping Engine...\n");
                EXPECT_NE(stop, std::string::npos) << out;
                EXPECT_EQ(out.rfind("Stopping Engine"), stop) << out;
                EXPECT_NE(out.find("Q3VClient_Shutdown\n"), std::string::npos) << out;
            }
        }
    }

    // The first second, from the moment the script has started its first child (after its traps).
    for (int milliseconds : {0, 250, 500, 750, 1000}) {
        SCOPED_TRACE("SIGINT " + std::to_string(milliseconds) + " ms into the start");
        PlayerProcess run;
        ASSERT_TRUE(StartPlayScript(run, demo, "", {"PATH=" + folder.Path("slow") + ":" + path}));
        ASSERT_TRUE(run.WaitFor([&] { return ProcessesIn(run.folder.Path("cwd")).size() > 1; }));
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
        ASSERT_TRUE(run.player.Signal(SIGINT));
        // 130 when it came before the player, the player's own status (0 after its clean stop, 143 when the script
        // stopped it before its handlers) after.
        const int status = run.Wait();
        EXPECT_TRUE(status == 0 || status == 130 || status == 143) << status << "\n" << run.Output();
        EXPECT_EQ(ProcessesIn(run.folder.Path("cwd")), std::vector<std::string>());
    }
}

// SIGHUP (the terminal closed) stops the player as SIGINT and SIGTERM do, unless the player was started ignoring it
// (as under nohup): then SIGINT, sent right after it, stops the player alone, with one stop line.
TEST_F(PlayerPlayScript, SIGHUPStopsThePlayerUnlessItWasStartedIgnoringIt) {
    for (bool isIgnored : {false, true}) {
        SCOPED_TRACE(isIgnored ? "ignored" : "default");
        // The player inherits the disposition across its start.
        struct sigaction ignore = {}, previous = {};
        ignore.sa_handler = isIgnored ? SIG_IGN : SIG_DFL;
        ASSERT_EQ(sigaction(SIGHUP, &ignore, &previous), 0);
        StartPlayer();
        sigaction(SIGHUP, &previous, nullptr);
        ASSERT_TRUE(m_run.WaitForLog("Demo: DemoSpin turns the box")) << m_run.Output();
        ASSERT_TRUE(m_run.player.Signal(SIGHUP));
        if (isIgnored) {
            ASSERT_TRUE(m_run.Interrupt());
        }
        m_run.ExpectCleanExit("Stopping Engine...\n");
        const std::string out = m_run.Out();
        EXPECT_EQ(out.find("Stopping Engine"), out.rfind("Stopping Engine")) << out;
    }
}

// Ctrl+C pressed two and three times while scripts/play runs the player without DISPLAY (SIGINT to the script's
// process group, 0.05 s apart, as a terminal sends it): the first one stops the player and the others, landing while
// it stops, change nothing: the player stops once, and the script ends with the player's status 0 once it has gone.
TEST_F(PlayerPlayScript, RepeatedInterruptsStopThePlayerOnceAndTheScriptEndsWithItsStatus) {
    for (int count : {2, 3}) {
        SCOPED_TRACE(std::to_string(count) + " interrupts");
        PlayerProcess run;
        // The script leads a process group of its own, as a terminal's foreground job.
        ASSERT_TRUE(StartPlayScript(run, {}, "", {}, Q3V_PLAY_BUILD_FOLDER, {"/usr/bin/setsid"}));
        ASSERT_TRUE(run.WaitForLog("Demo: DemoSpin turns the box")) << run.Output();
        const pid_t group = run.player.GetPid();
        ASSERT_EQ(kill(-group, SIGINT), 0);
        for (int i = 1; i < count; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            kill(-group, SIGINT);  // the script may have ended by then
        }
        EXPECT_EQ(run.Wait(), 0) << run.Output();
        const std::string out = run.Out();
        const size_t stop = out.find("Stopping Engine...\n");
        EXPECT_NE(stop, std::string::npos) << out;
        EXPECT_EQ(out.rfind("Stopping Engine"), stop) << out;
        EXPECT_NE(out.find("Q3VClient_Shutdown\n"), std::string::npos) << out;
        EXPECT_EQ(ProcessesIn(run.folder.Path("cwd")), std::vector<std::string>());
    }
}

// An empty argument where the pack is named, given to the player or to scripts/play: one line on standard error
// that says so, and status 1.
TEST_F(PlayerPlayScript, AnEmptyPackArgumentIsOneLineOnStandardErrorAndStatus1) {
    const std::string line = "the pack argument is empty: name a pack file or URL\n";
    StartPlayer("");
    EXPECT_EQ(m_run.Wait(), 1) << m_run.Output();
    EXPECT_EQ(m_run.Errors(), line) << m_run.Out();
    PlayerProcess run;
    ASSERT_TRUE(StartPlayScript(run, {""}, TestFixtures::SharedServer()->GetDisplay()));
    EXPECT_EQ(run.Wait(), 1) << run.Output();
    EXPECT_EQ(run.Errors(), line) << run.Out();
}

// The pack named to scripts/play runs, or one line on standard error says why not, with status 1; the demo never
// takes its place: a pack that an option took as its value (the option written apart from its value, "--" before
// the pack, another pack before it), a URL taken so, and the height option without its value.
TEST_F(PlayerPlayScript, APackThatAnOptionTookAsItsValueIsSaidNotReplacedByTheDemo) {
    const std::string pack = TestFixtures::TestPack("DemoQuit");
    const std::string url = "http://127.0.0.1:9/game";
    const std::string known = " as its value, so no pack is named: write ";
    const struct {
        std::vector<std::string> arguments;
        std::string line;
    } cases[] = {
        {{"-f", pack}, "option -f took " + pack + known + "-f=VALUE before the pack\n"},
        {{"--fullscreen", pack}, "option --fullscreen took " + pack + known + "--fullscreen=VALUE before the pack\n"},
        {{"-w=800", "-s", pack}, "option -s took " + pack + known + "-s=VALUE before the pack\n"},
        {{"-a", url}, "option -a took " + url + known + "-a=VALUE before the pack\n"},
        {{"--", pack},
         "-- does not end the options here (only the last argument names the pack): it took " + pack +
             " as its value, so no pack is named: leave -- out\n"},
        {{pack, pack},
         pack + " is a file, not an option, and took " + pack +
             " as its value: nothing runs, since only the last argument names the pack (name one pack, last)\n"},
        {{"-h"}, "option -h needs its value (-h=VALUE), the pack coming last: --help lists the options\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments[0]);
        PlayerProcess run;
        ASSERT_TRUE(StartPlayScript(run, c.arguments, TestFixtures::SharedServer()->GetDisplay()));
        EXPECT_EQ(run.Wait(), 1) << run.Output();
        EXPECT_EQ(run.Errors(), c.line) << run.Out();
        EXPECT_EQ(run.Out().find("Data Pack"), std::string::npos) << run.Out();
    }
}

// Without HOME the player uses the account's home from the password database, says so in one line, and keeps its
// log there; nothing is made at the top of the file system. What the player writes in the account's home goes to a
// layer over it in a mount namespace of the player's own (left out where the system allows none), so that the real
// home stays as it is while all it holds (this build, it may be) stays in view; the shell that starts the player looks
// for its log in that layer once it has ended.
TEST_F(PlayerHomes, WithoutHOMEItUsesTheAccountsHomeAndSaysSo) {
    char buffer[16384];
    struct passwd entry;
    struct passwd* account = nullptr;
    ASSERT_EQ(getpwuid_r(getuid(), &entry, buffer, sizeof(buffer), &account), 0);
    ASSERT_NE(account, nullptr);
    const std::string home = account->pw_dir;
    ASSERT_TRUE(m_run.folder.MakeFolder("layer"));
    const std::string layer = m_run.folder.Path("layer");
    const std::string mountLayer =
        "mount -t tmpfs tmpfs \"$Q3V_LAYER\" && mkdir \"$Q3V_LAYER/upper\" \"$Q3V_LAYER/work\" && "
        "mount -t overlay overlay -o \"lowerdir=$Q3V_ACCOUNT_HOME,upperdir=$Q3V_LAYER/upper,workdir=$Q3V_LAYER/work\" "
        "\"$Q3V_ACCOUNT_HOME\"";
    const std::string probe = "Q3V_LAYER='" + layer + "' Q3V_ACCOUNT_HOME='" + home +
                              "' unshare -m --propagation private /bin/sh -c '" + mountLayer + "' >/dev/null 2>&1";
    if (std::system(probe.c_str()) != 0) {
        std::printf("[ NOTE     ] no mount namespace or layered file system here: left out\n");
        return;
    }
    const bool isTopFolderThere = access("/.Quelbrook", F_OK) == 0;
    m_run.RunThrough({"/usr/bin/unshare", "-m", "--propagation", "private", "/bin/sh", "-c",
                      mountLayer + " || exit 99; LD_PRELOAD=\"$Q3V_PLAYER_PRELOAD\" \"$0\" \"$@\"; status=$?; "
                                   "if [ -f \"$Q3V_LAYER/upper/.Quelbrook/Player/Q3VLog.txt\" ]; then "
                                   "echo 'log in the account home'; fi; exit $status"});
    StartPlayer(TestFixtures::TestPack("DemoQuit"), {"HOME", "Q3V_ACCOUNT_HOME=" + home, "Q3V_LAYER=" + layer});
    EXPECT_EQ(m_run.Wait(), 0) << m_run.Output();
    EXPECT_EQ(m_run.Errors(),
              "HOME is not set: the player uses " + home + ", the account's home in the password database\n");
    EXPECT_NE(m_run.Out().find("log in the account home\n"), std::string::npos) << m_run.Out();
    if (!isTopFolderThere) {
        EXPECT_NE(access("/.Quelbrook", F_OK), 0) << "made at the top of the file system";
    }
    m_run.RunThrough({});
}

TEST_F(PlayerEndings, WithoutDisplayItSaysWhyAndFails) {
    // No DISPLAY at all (the environment's "DISPLAY" entry removes it), one that no server answers, and one holding
    // a terminal's escape sequence: one line on standard error names what was tried, its control bytes spelled out,
    // and how to have an X server of the player's own.
    const std::string unserved = UnservedDisplay();
    const std::string stale = ": no X server runs there, or it refused the connection (without DISPLAY, scripts/play "
                              "starts an Xvfb of its own)\n";
    const struct {
        std::string display;
        std::string line;
    } cases[] = {
        {"DISPLAY", "Cannot open the X display: DISPLAY is not set (scripts/play starts an Xvfb of its own when it is "
                    "not)\n"},
        {"DISPLAY=" + unserved, "Cannot open the X display " + unserved + stale},
        {"DISPLAY=" + unserved + "\x1b]0;x\a", "Cannot open the X display " + unserved + "\\x1b]0;x\\x07" + stale},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.display);
        StartPlayer(Q3V_DEMO_PACK_PATH, {c.display});
        EXPECT_EQ(m_run.Wait(), 1);
        EXPECT_EQ(m_run.Errors(), c.line);
        EXPECT_EQ(m_run.Out(), "");
    }

    // The option alone, in the pack's place.
    StartPlayer("--help", {"DISPLAY"});
    EXPECT_EQ(m_run.Wait(), 0);
    EXPECT_NE(m_run.Out().find("Usage : Q3VEngine [OPTIONS] [VXKfile]"), std::string::npos);
}

// The centre of the run of pixels other than the background along row y from x0 to x1 (exclusive); -1 for none.
double CoveredCentre(Display* display, Window window, int y, int x0, int x1, uint32_t background) {
    int first = -1, last = -1;
    for (int x = x0; x < x1; ++x) {
        uint32_t rgb = background;
        if (ReadWindowPixel(display, window, x, y, rgb) && rgb != background) {
            if (first < 0) first = x;
            last = x;
        }
    }
    return first < 0 ? -1.0 : 0.5 * (first + last);
}

TEST_F(PlayerWindow, ASideBySideGameShowsTheBoxInBothHalvesSeenFromTwoEyes) {
    ASSERT_NE(m_run.OpenDisplay(), nullptr);
    StartPlayer(TestFixtures::TestPack("DemoStereo"));
    const Window window = WaitForWindow("DemoStereo");
    ASSERT_NE(window, 0u) << m_run.Out() << m_run.Errors();
    ASSERT_TRUE(m_run.WaitForLog("Demo: DemoStereo draws side by side"))
        << m_run.Log();
    Window root;
    int x, y;
    unsigned int width, height, border, depth;
    ASSERT_TRUE(XGetGeometry(m_run.display, window, &root, &x, &y, &width, &height, &border, &depth));

    // Each half shows the whole scene: the box covers the middle of both halves.
    constexpr uint32_t kBackground = 0x203040u;
    const int half = int(width) / 2;
    const int row = int(height) / 2;
    uint32_t left = kBackground, right = kBackground, corner = 0;
    // The window is black until the first frame shows the scene's background.
    m_run.WaitFor([&] {
        return ReadWindowPixel(m_run.display, window, 0, 0, corner) && corner == kBackground &&
               ReadWindowPixel(m_run.display, window, half / 2, row, left) &&
               ReadWindowPixel(m_run.display, window, half + half / 2, row, right) && left != kBackground &&
               right != kBackground;
    });
    EXPECT_NE(left, kBackground);
    EXPECT_NE(right, kBackground);
    EXPECT_EQ(corner, kBackground);
    // The eyes stand 0.5 apart: the left eye sees the box 5 units ahead moved right in its half, the right eye
    // moved left. Each half squeezes the whole view into half the width, so a unit at that distance spans
    // height / (4 x 5 x tan f) pixels across (f the camera's default half view angle, 0.3839724); the far
    // convergence (1000) takes back 5 / 1000 of the offset.
    const double leftCentre = CoveredCentre(m_run.display, window, row, 0, half, kBackground) - half / 2.0;
    const double rightCentre = CoveredCentre(m_run.display, window, row, half, int(width), kBackground) - 1.5 * half;
    const double expected = 0.5 * double(height) / (4.0 * 5.0 * std::tan(0.3839724)) * (1.0 - 5.0 / 1000.0);
    EXPECT_NEAR(leftCentre - rightCentre, expected, 4.0) << leftCentre << " " << rightCentre;
    ASSERT_TRUE(m_run.Interrupt());
    m_run.ExpectCleanExit("Stopping Engine...\n");
}

// The mover pack's AI model hangs the demo's sliding magenta box under the hero, shows the hero and places it three
// units to the right each frame through the probe plug-in's table (lenient plug-in checks): the box then slides from
// x = 1 to 5 instead of -2 to 2, so every sighting lies right of the window's centre. The read-backs start once the
// model has logged its tenth frame (the window may still show the first frame, drawn before the box was moved). The
// window bears the pack's name.
TEST_F(PlayerEndToEnd, APluginMovesTheSlidingBoxThroughTheFunctionTable) {
    ASSERT_TRUE(m_run.AllowUnsignedPlugins());
    StartPlayer(TestFixtures::TestPack("DemoMover"));
    const Window window = WaitForWindow("DemoMover");
    ASSERT_NE(window, 0u) << m_run.Out() << m_run.Errors();
    ASSERT_TRUE(m_run.WaitForLog("Mover: the hero has carried the box for 10 frames")) << m_run.Log();

    const auto isMagenta = [](int r, int g, int b) {
        return r > 90 && b > 90 && g * 2 < r && g * 2 < b && std::abs(r - b) < 60;
    };
    // Read-backs every 0.1 s until ten show the box.
    TestFixtures::WindowPicture picture;
    std::ostringstream trace;
    int seen = 0;
    double left = 1e9;
    const auto start = std::chrono::steady_clock::now();
    int reads = 0;
    m_run.WaitFor(
        [&] {
            std::this_thread::sleep_until(start + std::chrono::milliseconds(100 * reads));
            TestFixtures::ColourSighting s;
            if (TestFixtures::ReadWindow(m_run.display, window, picture)) {
                s = TestFixtures::FindColour(picture, isMagenta);
            }
            trace << 0.1 * reads++ << "s: " << s.count << " at " << s.column << "\n";
            if (s.count >= 50) {
                ++seen;
                left = std::min(left, s.column);
            }
            return seen >= 10;
        },
        PlayerProcess::kStartLimit, std::chrono::milliseconds(0));
    ASSERT_GT(picture.width, 0);
    EXPECT_GE(seen, 5) << trace.str();
    EXPECT_GT(left, picture.width / 2.0) << trace.str();
    ASSERT_TRUE(m_run.Interrupt());
    m_run.ExpectCleanExit("Stopping Engine...\n");
}

}  // namespace

}  // namespace PlayerEndToEndTestFile
