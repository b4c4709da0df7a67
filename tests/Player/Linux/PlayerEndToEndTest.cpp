// The real player executable under its own X server: its window's size and position, a close request, a
// signal, Alt+F4 pressed on the server's keyboard, the demo pack's game running its frames and its AI model
// through OpenGL without spinning a core, a pack whose script quits the game, a pack whose game references an
// unsigned native plug-in, a pack whose AI model calls the engine through the probe plug-in's function table,
// a pack that cannot load, packs whose scene sets colour levels and contrast (drawn over the back buffer,
// offscreen and through the antialiasing filter), hostile packs (a handler that never returns, packs that
// allocate, post events or log without end, search with runaway patterns or flood their HUD), the log file, the exit status (the sanitizers make leaks and
// errors fail it), a display lost while running and a missing display.
// GoogleTest before Xlib, whose macros (None, Bool, Status) would break its templates.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <fstream>
#include <sstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "ClientCore/Network/KXBIN/KXBINTestPeer.h"
#include "EngineCore/LowLevel/Core/Base/FixtureBytes.h"
#include "EngineCore/LowLevel/Core/Text/TempFolder.h"
#include "Player/Linux/WindowReadback.h"
#include "Player/Linux/XvfbServer.h"
#include "Support/HTTPTestServer.h"

namespace {

using TestFixtures::ChildProcess;
using TestFixtures::TempFolder;
using TestFixtures::XvfbServer;

constexpr std::chrono::seconds kStartLimit(120);
constexpr std::chrono::seconds kExitLimit(60);

// A player run on the demo pack (as scripts/play runs it) with HOME and the current folder in a temporary
// folder.
class PlayerEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_folder.MakeFolder("home"));
        ASSERT_TRUE(m_folder.MakeFolder("cwd"));
    }
    void TearDown() override {
        if (m_display != nullptr) XCloseDisplay(m_display);
    }

    void StartPlayer(const std::string& displayName, const char* pack = Q3V_DEMO_PACK_PATH,
                     std::vector<std::string> environment = {}, const std::string& option = std::string()) {
        // The pack comes last.
        std::vector<std::string> arguments = {Q3V_PLAYER_PATH};
        if (!option.empty()) arguments.push_back(option);
        arguments.push_back(pack);
        // llvmpipe draws on the player's thread: its workers would only add noise here. The player keeps the fast
        // unwinder on allocations: llvmpipe registers the unwind tables of each shader it compiles, and a full
        // unwind from inside that registration waits forever on the unwinder's own lock once a mesh is drawn.
        // Mesa's driver is preloaded instead, so that it stays loaded until the leak check and the blocks it
        // keeps are named by its frames (which the suppressions name).
        environment.insert(environment.begin(), SanitizerOptions(""));
        for (std::string& entry : environment) {
            if (entry.rfind("ASAN_OPTIONS=", 0) == 0) entry += ":fast_unwind_on_malloc=1";
        }
        environment.insert(environment.end(), {"DISPLAY=" + displayName, "HOME=" + m_folder.Path("home"),
                                               "LP_NUM_THREADS=0", "MESA_SHADER_CACHE_DISABLE=true", "ALSOFT_DRIVERS=null"});
        const std::string preload = TestFixtures::MesaDriverPreload();
        if (!preload.empty()) environment.push_back(preload);
        ASSERT_TRUE(m_player.Start(arguments, environment, m_folder.Path("cwd"), m_folder.Path("out.txt"),
                                   m_folder.Path("err.txt")));
    }

    // The sanitizer options of the suite with more of them (the child process adds the slow unwinder, which
    // traces Mesa's blocks back to Mesa).
    static std::string SanitizerOptions(const std::string& more) {
        const char* options = std::getenv("ASAN_OPTIONS");
        return "ASAN_OPTIONS=" + std::string(options != nullptr ? options : "") + more;
    }

    // The top-level window named after the pack, once the player has mapped it; 0 when it does not come.
    Window WaitForWindow(const std::string& title = "Demo") {
        return TestFixtures::WaitForWindow(m_display, title, kStartLimit, [this] { return m_player.IsRunning(); });
    }

    // The player ended with status 0 after the stop line (none: it ended by itself), shut down and left a
    // clean log.
    void ExpectCleanExit(const char* stopLine, const char* pack = Q3V_DEMO_PACK_PATH) {
        EXPECT_EQ(m_player.Wait(kExitLimit), 0) << "stdout:\n" << m_folder.Read("out.txt") << "\nstderr:\n"
                                                << m_folder.Read("err.txt") << "\nlog:\n"
                                                << m_folder.Read("home/.Quelbrook/Player/Q3VLog.txt");
        const std::string out = m_folder.Read("out.txt");
        if (stopLine != nullptr) {
            EXPECT_NE(out.find(stopLine), std::string::npos) << out;
        } else {
            EXPECT_EQ(out.find("Stopping Engine"), std::string::npos) << out;
        }
        EXPECT_NE(out.find("Q3VClient_Shutdown\n"), std::string::npos) << out;
        EXPECT_NE(out.find(std::string("Data Pack : file://") + pack + "\n"), std::string::npos) << out;
        const std::string errors = m_folder.Read("err.txt");
        EXPECT_EQ(errors.find("Sanitizer"), std::string::npos) << errors;
        const std::string log = m_folder.Read("home/.Quelbrook/Player/Q3VLog.txt");
        EXPECT_NE(log.find("Plugin Version release : 2.2.0.3"), std::string::npos) << log;
    }

    // SIGINT ends the player within the limit, with status 0 after its shutdown and no sanitizer report.
    void ExpectExitOnInterrupt(std::chrono::seconds limit) {
        const auto signalled = std::chrono::steady_clock::now();
        ASSERT_TRUE(m_player.Signal(SIGINT));
        EXPECT_EQ(m_player.Wait(kExitLimit), 0) << m_folder.Read("err.txt");
        const auto stopped = std::chrono::steady_clock::now() - signalled;
        EXPECT_LE(stopped, limit);
        std::printf("Stopped %lld ms after SIGINT (this build)\n",
                    static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(stopped).count()));
        const std::string out = m_folder.Read("out.txt");
        EXPECT_NE(out.find("Stopping Engine...\n"), std::string::npos) << out;
        EXPECT_NE(out.find("Q3VClient_Shutdown\n"), std::string::npos) << out;
        const std::string errors = m_folder.Read("err.txt");
        EXPECT_EQ(errors.find("Sanitizer"), std::string::npos) << errors;
    }

    // The client configuration the player reads from its home folder.
    void WriteClientConfig(const std::string& text) {
        ASSERT_TRUE(m_folder.MakeFolder("home/.Quelbrook"));
        ASSERT_TRUE(m_folder.MakeFolder("home/.Quelbrook/Player"));
        ASSERT_TRUE(m_folder.Write("home/.Quelbrook/Player/Q3VClient.cfg", text));
    }

    // True once the player's log holds the text (false when the player ended or the wait ran out).
    bool WaitForLogLine(const std::string& text) {
        const auto end = std::chrono::steady_clock::now() + kStartLimit;
        while (std::chrono::steady_clock::now() < end) {
            if (m_folder.Read("home/.Quelbrook/Player/Q3VLog.txt").find(text) != std::string::npos) return true;
            if (!m_player.IsRunning()) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    TempFolder m_folder;
    XvfbServer m_server;
    ChildProcess m_player;
    Display* m_display = nullptr;
};

// The player's runs grouped by what they check: each group is its own suite, so that the groups run side by side.
class PlayerConfiguration : public PlayerEndToEnd {};
class PlayerPlugins : public PlayerEndToEnd {};
class PlayerWindow : public PlayerEndToEnd {};
class PlayerBudgets : public PlayerEndToEnd {};
// The limits of the script functions and of the HUD that a hostile pack meets.
class PlayerScriptLimits : public PlayerEndToEnd {};

TEST_F(PlayerEndToEnd, TheDemoGameRunsItsFramesUntilInterrupted) {
    ASSERT_TRUE(m_server.Start());
    StartPlayer(m_server.GetDisplay());
    // The client goes through its states to the running game: the pack loads, the game file loads, the
    // game starts with its local user.
    ASSERT_TRUE(WaitForLogLine(std::string("file://") + Q3V_DEMO_PACK_PATH + " loaded"))
        << m_folder.Read("out.txt") << m_folder.Read("home/.Quelbrook/Player/Q3VLog.txt");
    ASSERT_TRUE(WaitForLogLine("Loaded game 'Demo'"));
    ASSERT_TRUE(WaitForLogLine("Created player 0"));
    // Its user AI model runs in Lua.
    ASSERT_TRUE(WaitForLogLine("Demo: the DemoLog AI model runs"))
        << m_folder.Read("home/.Quelbrook/Player/Q3VLog.txt");
    // Its script reads the application's name and users.
    ASSERT_TRUE(WaitForLogLine("Demo: application Demo, 1 user")) << m_folder.Read("home/.Quelbrook/Player/Q3VLog.txt");
    ASSERT_TRUE(WaitForLogLine("Demo: running on Linux")) << m_folder.Read("home/.Quelbrook/Player/Q3VLog.txt");
    // Its script fills a hash table.
    ASSERT_TRUE(WaitForLogLine("Demo: hashtable holds 2 keys")) << m_folder.Read("home/.Quelbrook/Player/Q3VLog.txt");
    // It formats a text with the string package and joins it with a number and a boolean.
    ASSERT_TRUE(WaitForLogLine("Demo: 3.1|42|x|2.5|true")) << m_folder.Read("home/.Quelbrook/Player/Q3VLog.txt");
    // It puts its user in the pack's scene "Main": the camera and the tagged object.
    ASSERT_TRUE(WaitForLogLine("Scene 'Main' loaded in ")) << m_folder.Read("home/.Quelbrook/Player/Q3VLog.txt");
    // It reads back the field of view it gave the user's active camera.
    ASSERT_TRUE(WaitForLogLine("Demo: camera field of view 45")) << m_folder.Read("home/.Quelbrook/Player/Q3VLog.txt");
    // The camera, the tagged object, the lit box and its light, the floor, the falling box, the sliding box and the
    // sparks.
    EXPECT_NE(m_folder.Read("home/.Quelbrook/Player/Q3VLog.txt").find("s (8 objects, memory used: "),
              std::string::npos);
    // The box's own AI model turns it and says so.
    ASSERT_TRUE(WaitForLogLine("Demo: DemoSpin turns the box")) << m_folder.Read("home/.Quelbrook/Player/Q3VLog.txt");
    // Its script makes a HUD panel and reads back its tag and place, and the label and list it puts in the panel.
    ASSERT_TRUE(WaitForLogLine("Demo: HUD panel DemoPanel at 50 50")) << m_folder.Read("home/.Quelbrook/Player/Q3VLog.txt");
    ASSERT_TRUE(WaitForLogLine("Demo: HUD label says Hello, list holds 3 items, item 2 selected"))
        << m_folder.Read("home/.Quelbrook/Player/Q3VLog.txt");
    // Once the user is in its scene, it says hello to the user's DemoLog.
    ASSERT_TRUE(WaitForLogLine("Demo: onHello from DemoSpin")) << m_folder.Read("home/.Quelbrook/Player/Q3VLog.txt");
    // Its script gives the tagged object a sphere body; a second later the body falls.
    ASSERT_TRUE(WaitForLogLine("Demo: Hero has body 1 and falls"))
        << m_folder.Read("home/.Quelbrook/Player/Q3VLog.txt");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_TRUE(m_player.IsRunning());
    ASSERT_TRUE(m_player.Signal(SIGINT));
    ExpectCleanExit("Stopping Engine...\n");
    const std::string log = m_folder.Read("home/.Quelbrook/Player/Q3VLog.txt");
    EXPECT_NE(log.find("Sent application message: onApplicationWillQuit to user: 0"), std::string::npos) << log;
    // A game that ran frames has moved its average away from the initial 1 / 0.03.
    const size_t fps = log.find("Average FPS : ");
    ASSERT_NE(fps, std::string::npos) << log;
    EXPECT_EQ(log.find("Average FPS : 33.333334"), std::string::npos) << log;
    // The game goes with its local user.
    EXPECT_NE(log.find("Destroyed player 0", fps), std::string::npos) << log;
    // The sound device opened OpenAL's output (the null one, as CTest runs it) when the pack loaded, and
    // closed it at exit.
    const size_t vendor = log.find("SND Driver Vendor : ");
    EXPECT_NE(vendor, std::string::npos) << log;
    EXPECT_LT(vendor, log.find("Loaded game 'Demo'")) << log;
    EXPECT_NE(log.find("OpenAL did successfully shut down.", vendor), std::string::npos) << log;
}

TEST_F(PlayerConfiguration, ANetworkConfigurationNamesTheLocalUserAndKeepsItsCookiesOutOfTheLog) {
    ASSERT_TRUE(m_folder.Write("net.xml", "<C><N><ES u=\"https://env.test/\" s=\"secret-sid\" m=\"post\"/></N>"
                                          "<U><L idu=\"12\"/></U></C>"));
    ASSERT_TRUE(m_server.Start());
    StartPlayer(m_server.GetDisplay(), Q3V_DEMO_PACK_PATH, {}, "-c=file://" + m_folder.Path("net.xml"));
    ASSERT_TRUE(WaitForLogLine("Local User : 12")) << m_folder.Read("home/.Quelbrook/Player/Q3VLog.txt");
    ASSERT_TRUE(m_player.Signal(SIGINT));
    ExpectCleanExit("Stopping Engine...\n");
    const std::string log = m_folder.Read("home/.Quelbrook/Player/Q3VLog.txt");
    EXPECT_NE(log.find("Network Environement"), std::string::npos) << log;
    EXPECT_NE(log.find("Local User : 12"), std::string::npos) << log;
    EXPECT_EQ(log.find("secret-sid"), std::string::npos) << log;
    EXPECT_EQ(m_folder.Read("out.txt").find("secret-sid"), std::string::npos);
}

TEST_F(PlayerConfiguration, ANetworkConfigurationIsFetchedOverHTTP) {
    HTTPTestSupport::HTTPTestServer web(
        [](const std::string&) { return HTTPTestSupport::Reply::Ok("<C><U><L idu=\"12\"/></U></C>"); });
    ASSERT_TRUE(m_server.Start());
    StartPlayer(m_server.GetDisplay(), Q3V_DEMO_PACK_PATH, {},
                "-c=http://127.0.0.1:" + std::to_string(web.Port()) + "/net.xml");
    ASSERT_TRUE(WaitForLogLine("Local User : 12")) << m_folder.Read("home/.Quelbrook/Player/Q3VLog.txt");
    ASSERT_TRUE(m_player.Signal(SIGINT));
    ExpectCleanExit("Stopping Engine...\n");
    const std::vector<std::string> requests = web.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].substr(0, requests[0].find('\r')), "GET /net.xml HTTP/1.0");
    EXPECT_NE(requests[0].find("\r\nHost: 127.0.0.1\r\n"), std::string::npos) << requests[0];
    EXPECT_NE(requests[0].find("\r\nUser-Agent: Olvik3D WebPlayer\r\n"), std::string::npos) << requests[0];
}

TEST_F(PlayerConfiguration, TheDemoConnectsToTheServerItsConfigurationLists) {
    KXBINTestSupport::TestPeer peer;
    ASSERT_TRUE(peer.IsListening());
    ASSERT_TRUE(m_folder.Write("net.xml", "<C><N><SS n=\"DemoPeer\" u=\"127.0.0.1:" + std::to_string(peer.Port()) +
                                              "\" s=\"Default\"/></N></C>"));
    ASSERT_TRUE(m_server.Start());
    StartPlayer(m_server.GetDisplay(), Q3V_DEMO_PACK_PATH, {}, "-c=file://" + m_folder.Path("net.xml"));
    ASSERT_TRUE(WaitForLogLine("Loaded game 'Demo'")) << m_folder.Read("home/.Quelbrook/Player/Q3VLog.txt");
    // Within five seconds of its game the player has connected and announced its user: a user id request
    // ("T", code 4096) and a hello (code 4) with the application's game id, in "KMN3" frames.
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
    EXPECT_TRUE(KXBINTestSupport::WaitFor(announced, 5000))
        << peer.Received(0).size() << " bytes\n" << m_folder.Read("home/.Quelbrook/Player/Q3VLog.txt");
    ASSERT_TRUE(m_player.Signal(SIGINT));
    ExpectCleanExit("Stopping Engine...\n");
}

TEST_F(PlayerConfiguration, APeerOfTheSessionCallsTheDemosHandlerOnTheUserItNumbered) {
    KXBINTestSupport::TestPeer peer;
    ASSERT_TRUE(peer.IsListening());
    ASSERT_TRUE(m_folder.Write("net.xml", "<C><N><SS n=\"DemoPeer\" u=\"127.0.0.1:" + std::to_string(peer.Port()) +
                                              "\" s=\"Default\"/></N></C>"));
    ASSERT_TRUE(m_server.Start());
    StartPlayer(m_server.GetDisplay(), Q3V_DEMO_PACK_PATH, {}, "-c=file://" + m_folder.Path("net.xml"));
    ASSERT_TRUE(WaitForLogLine("Loaded game 'Demo'")) << m_folder.Read("home/.Quelbrook/Player/Q3VLog.txt");
    using KXBINTestSupport::ServerFrame;
    // The user id request (4096) is answered with the new id 8, the hello with the session "Default".
    uint32_t oldID = 0;
    ASSERT_TRUE(KXBINTestSupport::WaitFor([&] { return KXBINTestSupport::HasAnnouncedItsUser(peer, oldID); }, 10000))
        << m_folder.Read("home/.Quelbrook/Player/Q3VLog.txt");
    const std::string reply = TestFixtures::FileBytes().U8(2).U8(0x55).U32(oldID).U32(8).Get();
    const std::string sessions = TestFixtures::FileBytes().U32(1).U32(8).Raw(std::string("Default\0", 8)).U32(1).Get();
    peer.SendToAll(ServerFrame('Y', oldID, 0x1000, reply) + ServerFrame('Y', 8, 4, sessions));
    // Then DemoLog's onPeerEvent with "hi" for user 8 (again until the player has taken its new id).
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
    const std::string log = "home/.Quelbrook/Player/Q3VLog.txt";
    int turn = 0;
    EXPECT_TRUE(KXBINTestSupport::WaitFor(
        [&] { return m_folder.Read(log).find("Demo: peer says hi") != std::string::npos; }, 15000,
        [&] {
            if (turn++ % 100 == 0) peer.SendToAll(message);
        }))
        << m_folder.Read(log);
    ASSERT_TRUE(m_player.Signal(SIGINT));
    ExpectCleanExit("Stopping Engine...\n");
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
    ASSERT_TRUE(m_folder.Write("net.xml", "<C><N><SS n=\"" + std::to_string(port) + "\" u=\"127.0.0.1:" +
                                              std::to_string(nowhere) + "\" s=\"Default\"/></N></C>"));
    ASSERT_TRUE(m_server.Start());
    StartPlayer(m_server.GetDisplay(), Q3V_SERVE_PACK_PATH, {}, "-c=file://" + m_folder.Path("net.xml"));
    const std::string log = "home/.Quelbrook/Player/Q3VLog.txt";
    ASSERT_TRUE(WaitForLogLine("DemoServe: serving on port " + std::to_string(port) + ", network status 1"))
        << m_folder.Read(log);
    EXPECT_TRUE(KXBINTestSupport::WaitFor([port] { return ConnectsOnLoopback(port); }, 10000)) << m_folder.Read(log);
    ASSERT_TRUE(m_player.Signal(SIGINT));
    ExpectCleanExit("Stopping Engine...\n", Q3V_SERVE_PACK_PATH);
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
    ASSERT_TRUE(m_server.Start());
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        StartPlayer(m_server.GetDisplay(), url.c_str());
        ASSERT_TRUE(WaitForLogLine("Loaded game 'Demo'")) << m_folder.Read("home/.Quelbrook/Player/Q3VLog.txt");
        if (run == 1) {
            EXPECT_TRUE(WaitForLogLine("Load cache header from file : "));
        }
        ASSERT_TRUE(m_player.Signal(SIGINT));
        EXPECT_EQ(m_player.Wait(kExitLimit), 0) << m_folder.Read("err.txt");
        EXPECT_EQ(m_folder.Read("err.txt").find("Sanitizer"), std::string::npos);
        // One cache file: its header, then the pack as served.
        const std::vector<std::string> cached = FullCacheFiles(m_folder.Path("home"));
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
    ASSERT_TRUE(m_server.Start());
    StartPlayer(m_server.GetDisplay(), Q3V_DEMO_PACK_PATH, {},
                "-c=http://127.0.0.1:" + std::to_string(missing.Port()) + "/net.xml");
    ASSERT_TRUE(WaitForLogLine("Demo: the DemoLog AI model runs")) << m_folder.Read("home/.Quelbrook/Player/Q3VLog.txt");
    ASSERT_TRUE(m_player.Signal(SIGINT));
    ExpectCleanExit("Stopping Engine...\n");
    EXPECT_EQ(missing.RequestCount(), 1u);
    const std::string log = m_folder.Read("home/.Quelbrook/Player/Q3VLog.txt");
    EXPECT_NE(log.find("/net.xml failed"), std::string::npos) << log;
}

TEST_F(PlayerConfiguration, AnUnverifiableConfigurationServerLeavesTheDemoRunning) {
    HTTPTestSupport::ServerIdentity selfSigned("localhost", true);
    HTTPTestSupport::HTTPTestServer untrusted(
        [](const std::string&) { return HTTPTestSupport::Reply::Ok("<C><U><L idu=\"12\"/></U></C>"); }, &selfSigned);
    ASSERT_TRUE(m_server.Start());
    StartPlayer(m_server.GetDisplay(), Q3V_DEMO_PACK_PATH, {},
                "-c=https://localhost:" + std::to_string(untrusted.Port()) + "/net.xml");
    ASSERT_TRUE(WaitForLogLine("Demo: the DemoLog AI model runs")) << m_folder.Read("home/.Quelbrook/Player/Q3VLog.txt");
    ASSERT_TRUE(m_player.Signal(SIGINT));
    ExpectCleanExit("Stopping Engine...\n");
    EXPECT_EQ(untrusted.RequestCount(), 0u);
    const std::string log = m_folder.Read("home/.Quelbrook/Player/Q3VLog.txt");
    EXPECT_NE(log.find("Certificate can't be verified"), std::string::npos) << log;
    EXPECT_EQ(log.find("Local User : 12"), std::string::npos) << log;
}

TEST_F(PlayerEndToEnd, AScriptThatQuitsTheGameEndsThePlayer) {
    ASSERT_TRUE(m_server.Start());
    StartPlayer(m_server.GetDisplay(), Q3V_QUIT_PACK_PATH);
    ExpectCleanExit(nullptr, Q3V_QUIT_PACK_PATH);
    const std::string log = m_folder.Read("home/.Quelbrook/Player/Q3VLog.txt");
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
    const std::string logPath = "home/.Quelbrook/Player/Q3VLog.txt";
    ASSERT_TRUE(m_server.Start());
    StartPlayer(m_server.GetDisplay(), Q3V_PLUGIN_PACK_PATH);
    ExpectCleanExit(nullptr, Q3V_PLUGIN_PACK_PATH);
    std::string log = m_folder.Read(logPath);
    EXPECT_NE(log.find("Plugins/TestPlugin/Manifest.xml' carries no signature"), std::string::npos) << log;
    EXPECT_EQ(log.find("Extracted native plug-in file: "), std::string::npos) << log;
    EXPECT_EQ(log.find("Registered native plugin : "), std::string::npos) << log;
    EXPECT_NE(log.find("Could not register all referenced native plugins !"), std::string::npos) << log;
    EXPECT_NE(log.find("Demo: DemoQuit ends the game"), std::string::npos) << log;

    // Lenient checks, for local development: extracted, registered, and unregistered at the exit.
    ASSERT_TRUE(m_folder.Write("home/.Quelbrook/Player/Q3VClient.cfg", "LenientPluginChecks=1\n"));
    ASSERT_EQ(std::remove(m_folder.Path(logPath).c_str()), 0);
    StartPlayer(m_server.GetDisplay(), Q3V_PLUGIN_PACK_PATH);
    ExpectCleanExit(nullptr, Q3V_PLUGIN_PACK_PATH);
    log = m_folder.Read(logPath);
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
    const std::string logPath = "home/.Quelbrook/Player/Q3VLog.txt";
    ASSERT_TRUE(m_server.Start());
    WriteClientConfig("LenientPluginChecks=1\n");
    StartPlayer(m_server.GetDisplay(), Q3V_PROBE_PACK_PATH);
    ExpectCleanExit(nullptr, Q3V_PROBE_PACK_PATH);
    const std::string log = m_folder.Read(logPath);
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
    const std::string logPath = "home/.Quelbrook/Player/Q3VLog.txt";
    ASSERT_TRUE(m_server.Start());
    WriteClientConfig("LenientPluginChecks=1\n");
    StartPlayer(m_server.GetDisplay(), Q3V_TURN_PACK_PATH);
    ExpectCleanExit(nullptr, Q3V_TURN_PACK_PATH);
    const std::string log = m_folder.Read(logPath);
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

TEST_F(PlayerEndToEnd, APackWithoutAGameEndsThePlayer) {
    ASSERT_TRUE(m_server.Start());
    ASSERT_TRUE(m_folder.Write("empty.vxk", "not a pack"));
    ASSERT_TRUE(m_player.Start({Q3V_PLAYER_PATH, m_folder.Path("empty.vxk")},
                               {SanitizerOptions(""), "DISPLAY=" + m_server.GetDisplay(), "HOME=" + m_folder.Path("home")},
                               m_folder.Path("cwd"), m_folder.Path("out.txt"), m_folder.Path("err.txt")));
    EXPECT_EQ(m_player.Wait(kExitLimit), 0) << m_folder.Read("out.txt") << m_folder.Read("err.txt");
    const std::string log = m_folder.Read("home/.Quelbrook/Player/Q3VLog.txt");
    EXPECT_NE(log.find("file://" + m_folder.Path("empty.vxk") + " failed to load"), std::string::npos) << log;
    EXPECT_NE(m_folder.Read("out.txt").find("Q3VClient_Shutdown\n"), std::string::npos);
}

TEST_F(PlayerWindow, WindowIsCentredAtHalfTheScreenAndCloses) {
    ASSERT_TRUE(m_server.Start());
    m_display = XOpenDisplay(m_server.GetDisplay().c_str());
    ASSERT_NE(m_display, nullptr);
    StartPlayer(m_server.GetDisplay());
    const Window window = WaitForWindow();
    ASSERT_NE(window, 0u) << m_folder.Read("out.txt") << m_folder.Read("err.txt");

    Window root;
    int x, y;
    unsigned int width, height, border, depth;
    ASSERT_TRUE(XGetGeometry(m_display, window, &root, &x, &y, &width, &height, &border, &depth));
    EXPECT_EQ(width, XvfbServer::kScreenWidth / 2u);
    EXPECT_EQ(height, XvfbServer::kScreenHeight / 2u);
    EXPECT_EQ(x, (XvfbServer::kScreenWidth - XvfbServer::kScreenWidth / 2) / 2);
    EXPECT_EQ(y, (XvfbServer::kScreenHeight - XvfbServer::kScreenHeight / 2) / 2);
    EXPECT_EQ(border, 0u);

    // What a window manager sends when the user closes the window.
    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(m_display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(m_display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    ASSERT_TRUE(XSendEvent(m_display, window, False, NoEventMask, &event));
    XFlush(m_display);
    ExpectCleanExit("Stopping Engine ...\n");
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
    ASSERT_TRUE(m_server.Start());
    StartPlayer(m_server.GetDisplay(), Q3V_PACED_PACK_PATH);
    ASSERT_TRUE(WaitForLogLine("Created player 0"))
        << m_folder.Read("out.txt") << m_folder.Read("home/.Quelbrook/Player/Q3VLog.txt");
    ASSERT_TRUE(WaitForLogLine("Demo: DemoPaced takes a tenth of a second per frame"))
        << m_folder.Read("home/.Quelbrook/Player/Q3VLog.txt");
    const std::string log = m_folder.Read("home/.Quelbrook/Player/Q3VLog.txt");
    EXPECT_NE(log.find("Using OpenGL device driver"), std::string::npos) << log;
    EXPECT_NE(log.find("GL Vendor : "), std::string::npos) << log;
    EXPECT_NE(log.find("Graphic device initialized !"), std::string::npos) << log;

    // The demo game, here taking at least a tenth of a second per frame: while it idles the player sleeps
    // between pictures. Each picture (its shadow maps, the boxes, the sparks and the HUD) is drawn on the player's
    // own thread by Mesa's software renderer in this sanitized build, which can take longer than a screen refresh
    // on a slow machine, hence the longer frame; a player that spun would take all of a core and more. The
    // optimised player's share at the demo's own pace of one picture per refresh is measured by bench/idle-cpu.
    constexpr long long kWindowSeconds = 10;
    const long long before = ProcessorTicks(m_player.GetPid());
    std::this_thread::sleep_for(std::chrono::seconds(kWindowSeconds));
    const long long after = ProcessorTicks(m_player.GetPid());
    ASSERT_GE(before, 0);
    const double share = static_cast<double>(after - before) / sysconf(_SC_CLK_TCK) / kWindowSeconds;
    EXPECT_LT(share, 0.95) << "share of a core while idle";

    ASSERT_TRUE(m_player.Signal(SIGINT));
    ExpectCleanExit("Stopping Engine...\n", Q3V_PACED_PACK_PATH);
    // The shut-down line reaches the log file, or standard output once the file is closed.
    const std::string shutdownText = m_folder.Read("out.txt") + m_folder.Read("home/.Quelbrook/Player/Q3VLog.txt");
    EXPECT_NE(shutdownText.find("Graphic device shut down..."), std::string::npos) << shutdownText;
}

TEST_F(PlayerWindow, AltF4HeldOnTheKeyboardEndsThePlayerByItself) {
    ASSERT_TRUE(m_server.Start());
    m_display = XOpenDisplay(m_server.GetDisplay().c_str());
    ASSERT_NE(m_display, nullptr);
    StartPlayer(m_server.GetDisplay());
    ASSERT_TRUE(WaitForLogLine("Created player 0"))
        << m_folder.Read("out.txt") << m_folder.Read("home/.Quelbrook/Player/Q3VLog.txt");
    // The client's host keys act once more than a second of game time has passed: the demo's event posted for a
    // second after its start says so, however slowly the first frames come.
    ASSERT_TRUE(WaitForLogLine("Demo: onDemoEvent posted")) << m_folder.Read("home/.Quelbrook/Player/Q3VLog.txt");
    ASSERT_TRUE(m_player.IsRunning());

    // The keys reach the server's keyboard, where only the player's X11 poll can see them.
    for (KeySym keysym : {XK_Alt_L, XK_F4}) {
        const KeyCode keycode = XKeysymToKeycode(m_display, keysym);
        ASSERT_NE(keycode, 0);
        ASSERT_TRUE(XTestFakeKeyEvent(m_display, keycode, True, CurrentTime));
    }
    XSync(m_display, False);
    const auto sent = std::chrono::steady_clock::now();
    bool stopped = false;
    while (!stopped && std::chrono::steady_clock::now() - sent < std::chrono::seconds(5)) {
        stopped = m_folder.Read("out.txt").find("Q3VClient_Shutdown\n") != std::string::npos;
        if (!stopped) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(stopped) << m_folder.Read("out.txt") << m_folder.Read("home/.Quelbrook/Player/Q3VLog.txt");
    ExpectCleanExit(nullptr);
    for (KeySym keysym : {XK_F4, XK_Alt_L}) XTestFakeKeyEvent(m_display, XKeysymToKeycode(m_display, keysym), False, 0);
    XSync(m_display, False);
}

// The colour 0xRRGGBB of a pixel of the window as the X server holds it; false when it cannot be read.
bool ReadWindowPixel(Display* display, Window window, int x, int y, uint32_t& rgb) {
    XImage* image = XGetImage(display, window, x, y, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr) return false;
    const unsigned long pixel = XGetPixel(image, 0, 0);
    rgb = static_cast<uint32_t>(((pixel & image->red_mask) >> 16 & 0xFF) << 16 |
                                ((pixel & image->green_mask) >> 8 & 0xFF) << 8 | (pixel & image->blue_mask & 0xFF));
    XDestroyImage(image);
    return true;
}

TEST_F(PlayerWindow, TheDemoWindowShowsTheLitBoxOverItsScenesBackground) {
    ASSERT_TRUE(m_server.Start());
    m_display = XOpenDisplay(m_server.GetDisplay().c_str());
    ASSERT_NE(m_display, nullptr);
    StartPlayer(m_server.GetDisplay());
    const Window window = WaitForWindow();
    ASSERT_NE(window, 0u) << m_folder.Read("out.txt") << m_folder.Read("err.txt");
    Window root;
    int x, y;
    unsigned int width, height, border, depth;
    ASSERT_TRUE(XGetGeometry(m_display, window, &root, &x, &y, &width, &height, &border, &depth));

    // The scene "Main" clears to (32, 48, 64) once the game runs its frames.
    constexpr uint32_t kBackground = 0x203040u;
    const int corners[4][2] = {{0, 0}, {int(width) - 1, 0}, {0, int(height) - 1}, {int(width) - 1, int(height) - 1}};
    uint32_t rgb = 0;
    const auto end = std::chrono::steady_clock::now() + kStartLimit;
    while (std::chrono::steady_clock::now() < end && m_player.IsRunning()) {
        if (ReadWindowPixel(m_display, window, 0, 0, rgb) && rgb == kBackground) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    for (const auto& corner : corners) {
        ASSERT_TRUE(ReadWindowPixel(m_display, window, corner[0], corner[1], rgb));
        EXPECT_EQ(rgb, kBackground) << corner[0] << ", " << corner[1];
    }
    // The box covers the centre: its checker and its differently lit faces give more than one colour there.
    std::set<uint32_t> centreColours;
    for (int dy = -2; dy <= 2; ++dy) {
        for (int dx = -2; dx <= 2; ++dx) {
            const int px = int(width) / 2 + dx * int(width) / 24;
            const int py = int(height) / 2 + dy * int(height) / 24;
            ASSERT_TRUE(ReadWindowPixel(m_display, window, px, py, rgb));
            EXPECT_NE(rgb, kBackground) << px << ", " << py;
            centreColours.insert(rgb);
        }
    }
    EXPECT_GE(centreColours.size(), 2u);
    // The scene stands on its terrain, which fills the view a little left of the centre, three quarters down.
    ASSERT_TRUE(ReadWindowPixel(m_display, window, int(width) / 2 - int(width) / 16, int(height) * 3 / 4, rgb));
    EXPECT_NE(rgb, kBackground);
    const std::string log = m_folder.Read("home/.Quelbrook/Player/Q3VLog.txt");
    EXPECT_NE(log.find("Terrain loaded (16 chunks, 21 nodes, 3 levels)"), std::string::npos) << log;
    EXPECT_EQ(log.find("Invalid material '"), std::string::npos) << log;
    EXPECT_EQ(log.find("unknown mesh name"), std::string::npos) << log;
    ASSERT_TRUE(m_player.Signal(SIGINT));
    ExpectCleanExit("Stopping Engine...\n");
}

TEST_F(PlayerWindow, AGameDrawingOffscreenAtItsOwnSizeStillShowsItsSceneInTheWindow) {
    ASSERT_TRUE(m_server.Start());
    m_display = XOpenDisplay(m_server.GetDisplay().c_str());
    ASSERT_NE(m_display, nullptr);
    // The blit's program is the first one the frames need: llvmpipe would compile it and register its unwinding
    // tables under the unwinder's lock while the child's full unwind of each allocation waits for that lock.
    // softpipe compiles nothing.
    StartPlayer(m_server.GetDisplay(), Q3V_OFFSCREEN_PACK_PATH, {"GALLIUM_DRIVER=softpipe"});
    const Window window = WaitForWindow("DemoOffscreen");
    ASSERT_NE(window, 0u) << m_folder.Read("out.txt") << m_folder.Read("err.txt");
    ASSERT_TRUE(WaitForLogLine("Demo: DemoOffscreen draws offscreen"))
        << m_folder.Read("home/.Quelbrook/Player/Q3VLog.txt");
    Window root;
    int x, y;
    unsigned int width, height, border, depth;
    ASSERT_TRUE(XGetGeometry(m_display, window, &root, &x, &y, &width, &height, &border, &depth));

    // The 320 x 240 picture of the scene "Main" is blitted over the whole window.
    constexpr uint32_t kBackground = 0x203040u;
    uint32_t rgb = 0;
    const auto end = std::chrono::steady_clock::now() + kStartLimit;
    while (std::chrono::steady_clock::now() < end && m_player.IsRunning()) {
        if (ReadWindowPixel(m_display, window, int(width) - 1, int(height) - 1, rgb) && rgb == kBackground) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_EQ(rgb, kBackground);
    ASSERT_TRUE(ReadWindowPixel(m_display, window, 0, 0, rgb));
    EXPECT_EQ(rgb, kBackground);
    ASSERT_TRUE(m_player.Signal(SIGINT));
    ExpectCleanExit("Stopping Engine...\n", Q3V_OFFSCREEN_PACK_PATH);

    const std::string log = m_folder.Read("home/.Quelbrook/Player/Q3VLog.txt");
    const size_t enabled = log.find("Enabled offscreen rendering : ");
    ASSERT_NE(enabled, std::string::npos) << log;
    const std::string line = "Enabled offscreen rendering : 320x240\n";
    EXPECT_EQ(log.compare(enabled, line.size(), line), 0) << log.substr(enabled, 60);
    EXPECT_EQ(log.find("Enabled offscreen rendering", enabled + 1), std::string::npos) << log;
}

// A levels pack built beside the tests' other packs (DemoLevels, DemoLevelsOffscreen, DemoLevelsSmooth).
std::string LevelsPack(const char* name) { return std::string(Q3V_LEVELS_PACK_FOLDER) + "/" + name + ".vxk"; }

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
    ASSERT_TRUE(m_server.Start());
    m_display = XOpenDisplay(m_server.GetDisplay().c_str());
    ASSERT_NE(m_display, nullptr);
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
        const std::string pack = LevelsPack(test.pack);
        std::remove(m_folder.Path("home/.Quelbrook/Player/Q3VLog.txt").c_str());
        // The passes' programs are compiled while frames draw: softpipe compiles nothing (see the offscreen run).
        StartPlayer(m_server.GetDisplay(), pack.c_str(), {"GALLIUM_DRIVER=softpipe"});
        const Window window = WaitForWindow(test.pack);
        ASSERT_NE(window, 0u) << m_folder.Read("out.txt") << m_folder.Read("err.txt");
        ASSERT_TRUE(WaitForLogLine(test.line)) << m_folder.Read("home/.Quelbrook/Player/Q3VLog.txt");
        Window root;
        int x, y;
        unsigned int width, height, border, depth;
        ASSERT_TRUE(XGetGeometry(m_display, window, &root, &x, &y, &width, &height, &border, &depth));

        uint32_t rgb = 0;
        const auto end = std::chrono::steady_clock::now() + kStartLimit;
        while (std::chrono::steady_clock::now() < end && m_player.IsRunning()) {
            if (ReadWindowPixel(m_display, window, 0, 0, rgb) && NearColour(rgb, expected)) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        // The background is uniform along the window's edges, where the box does not reach.
        for (int i = 0; i <= 8; ++i) {
            const int points[4][2] = {{int(width - 1) * i / 8, 0},
                                      {int(width - 1) * i / 8, int(height) - 1},
                                      {0, int(height - 1) * i / 8},
                                      {int(width) - 1, int(height - 1) * i / 8}};
            for (const auto& point : points) {
                ASSERT_TRUE(ReadWindowPixel(m_display, window, point[0], point[1], rgb));
                EXPECT_TRUE(NearColour(rgb, expected))
                    << point[0] << ", " << point[1] << ": " << std::hex << rgb << " expected " << std::dec
                    << expected[0] << ", " << expected[1] << ", " << expected[2];
            }
        }
        ASSERT_TRUE(m_player.Signal(SIGINT));
        ExpectCleanExit("Stopping Engine...\n", pack.c_str());
        // Only the offscreen pack drew offscreen.
        const std::string log = m_folder.Read("home/.Quelbrook/Player/Q3VLog.txt");
        EXPECT_EQ(log.find("Enabled offscreen rendering : 320x240") != std::string::npos,
                  std::string(test.pack) == "DemoLevelsOffscreen")
            << log;
    }
}

TEST_F(PlayerEndToEnd, InterruptStopsTheEngine) {
    ASSERT_TRUE(m_server.Start());
    m_display = XOpenDisplay(m_server.GetDisplay().c_str());
    ASSERT_NE(m_display, nullptr);
    StartPlayer(m_server.GetDisplay());
    ASSERT_NE(WaitForWindow(), 0u) << m_folder.Read("out.txt") << m_folder.Read("err.txt");
    ASSERT_TRUE(m_player.Signal(SIGINT));
    ExpectCleanExit("Stopping Engine...\n");
}

// A hostile pack built beside the tests' other packs (Loop, Hoard, Storm, Flood).
std::string HostilePack(const char* name) { return std::string(Q3V_HOSTILE_PACK_FOLDER) + "/Demo" + name + ".vxk"; }

// Resident memory of the process in megabytes; -1 when it cannot be read.
long ResidentMegabytes(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.compare(0, 6, "VmRSS:") == 0) return std::stol(line.substr(6)) / 1024;
    }
    return -1;
}

size_t CountOf(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

TEST_F(PlayerBudgets, AHandlerThatNeverReturnsIsStoppedAndThePlayerStopsOnInterrupt) {
    const std::string logPath = "home/.Quelbrook/Player/Q3VLog.txt";
    WriteClientConfig("ScriptCallTimeBudget=250\n");
    ASSERT_TRUE(m_server.Start());
    StartPlayer(m_server.GetDisplay(), HostilePack("Loop").c_str());
    ASSERT_TRUE(WaitForLogLine("Script call 'DemoLoop.onEnterFrame' stopped: it ran past its time budget (250 ms)"))
        << m_folder.Read(logPath);
    // The frames go on, each stopped in its turn.
    const auto end = std::chrono::steady_clock::now() + kStartLimit;
    while (CountOf(m_folder.Read(logPath), "Demo: DemoLoop enters a frame") < 4 &&
           std::chrono::steady_clock::now() < end && m_player.IsRunning()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_GE(CountOf(m_folder.Read(logPath), "Demo: DemoLoop enters a frame"), 4u) << m_folder.Read(logPath);
    ExpectExitOnInterrupt(std::chrono::seconds(2));
}

// The number in the last log line holding the text, just after it; -1 when there is none.
double NumberAfterLast(const std::string& log, const std::string& text) {
    const size_t at = log.rfind(text);
    return at == std::string::npos ? -1.0 : std::atof(log.c_str() + at + text.size());
}

TEST_F(PlayerScriptLimits, RunawaySearchesAndRepetitionsAreStoppedAndThePlayerStopsOnInterrupt) {
    const std::string logPath = "home/.Quelbrook/Player/Q3VLog.txt";
    // A smaller step limit than the default keeps each stopped search short under the sanitizers; on a loaded
    // machine its second of work may run out first.
    WriteClientConfig("ScriptPatternStepLimit=10000000\n");
    ASSERT_TRUE(m_server.Start());
    StartPlayer(m_server.GetDisplay(), HostilePack("Match").c_str());
    ASSERT_TRUE(WaitForLogLine("Script call 'DemoMatch.onEnterFrame' stopped: string.find "))
        << m_folder.Read(logPath);
    const std::string stopped = m_folder.Read(logPath);
    EXPECT_TRUE(stopped.find("string.find ran past its step limit (10000000 steps)") != std::string::npos ||
                stopped.find("string.find worked for more than 1000 ms") != std::string::npos)
        << stopped;
    ASSERT_TRUE(WaitForLogLine("Script call 'DemoMatch.onEnterFrame' stopped: string.rep asked for 2147483647 "
                               "repetitions of 2 bytes, past its limit of 67108864 bytes"))
        << m_folder.Read(logPath);
    EXPECT_NE(m_folder.Read(logPath).find("Demo: DemoMatch repeated nothing into 0 bytes"), std::string::npos);
    // The frames go on, each call stopped in its turn whatever protected calls the script makes.
    ASSERT_TRUE(WaitForLogLine("Demo: DemoMatch enters frame 6")) << m_folder.Read(logPath);
    EXPECT_EQ(m_folder.Read(logPath).find("Demo: DemoMatch was not stopped"), std::string::npos);
    // The stop request reaches a search under way at once; the sanitizers' own work at exit, which load slows,
    // gets the generous limit.
    ExpectExitOnInterrupt(kExitLimit);
}

TEST_F(PlayerScriptLimits, AHUDFloodedWithLabelsStopsAtItsLimitAndThePlayerStopsOnInterrupt) {
    const std::string logPath = "home/.Quelbrook/Player/Q3VLog.txt";
    ASSERT_TRUE(m_server.Start());
    StartPlayer(m_server.GetDisplay(), HostilePack("Crowd").c_str());
    ASSERT_TRUE(WaitForLogLine("Could not create component : the HUD holds its most components (65536)"))
        << m_folder.Read(logPath);
    // The frames go on with the HUD full, the new labels refused with one warning a frame.
    const auto end = std::chrono::steady_clock::now() + kStartLimit;
    const std::string full = "Demo: DemoCrowd made 0 labels, holds 65536, last frame ";
    while (CountOf(m_folder.Read(logPath), full) < 20 && std::chrono::steady_clock::now() < end &&
           m_player.IsRunning()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    const std::string log = m_folder.Read(logPath);
    ASSERT_GE(CountOf(log, full), 20u) << log;
    EXPECT_LE(CountOf(log, "Could not create component : the HUD holds its most components (65536)"),
              CountOf(log, "Demo: DemoCrowd made "));
    std::printf("Frame time with a full HUD (this build): %g ms\n", NumberAfterLast(log, full));
    // Clearing the full HUD takes time linear in its components; the sanitizers' own work at exit, which load
    // slows, gets the generous limit.
    ExpectExitOnInterrupt(kExitLimit);
}

TEST_F(PlayerBudgets, PacksThatHoardPostOrLogWithoutEndStayWithinTheirBudgets) {
    const std::string logPath = "home/.Quelbrook/Player/Q3VLog.txt";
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
    WriteClientConfig("ScriptMemoryBudget=" + std::to_string(kScriptMemoryMB) +
                      "\nMessageQueueMaxKB=" + std::to_string(kQueueMB * 1024) +
                      "\nLogFileSizeLimit=" + std::to_string(kLogFileKB) + "\n");
    // Freed blocks go back at once rather than into the address sanitizer's quarantine, which would count
    // as resident memory.
    const std::string quarantineOff = SanitizerOptions(":quarantine_size_mb=0");
    ASSERT_TRUE(m_server.Start());
    long baseline = 0;
    for (const auto& test : cases) {
        SCOPED_TRACE(test.pack != nullptr ? test.pack : "Demo");
        const std::string pack = test.pack != nullptr ? HostilePack(test.pack) : Q3V_DEMO_PACK_PATH;
        std::remove(m_folder.Path(logPath).c_str());
        std::remove(m_folder.Path(logPath + ".1").c_str());
        StartPlayer(m_server.GetDisplay(), pack.c_str(), {quarantineOff});
        ASSERT_TRUE(WaitForLogLine("Created player 0")) << m_folder.Read("out.txt") << m_folder.Read("err.txt");
        ASSERT_TRUE(WaitForLogLine(test.line)) << m_folder.Read(logPath);
        // Some more seconds of the frames, the memory watched all along.
        long peak = 0;
        for (int sample = 0; sample < 40 && m_player.IsRunning(); ++sample) {
            const long resident = ResidentMegabytes(m_player.GetPid());
            peak = resident > peak ? resident : peak;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        if (test.pack == nullptr) {
            baseline = peak;
        } else {
            EXPECT_LT(peak, baseline + kScriptMemoryMB + kQueueMB + 100) << "baseline " << baseline;
        }
        EXPECT_LE(m_folder.Read(logPath).size(), static_cast<size_t>(kLogFileKB) * 1024);
        ExpectExitOnInterrupt(kExitLimit);
        EXPECT_LE(m_folder.Read(logPath).size(), static_cast<size_t>(kLogFileKB) * 1024);
    }
    // The flood filled the log more than once: one rotated file holds the lines before the current ones.
    EXPECT_GT(m_folder.Read(logPath + ".1").size(), static_cast<size_t>(kLogFileKB) * 1024 / 2);
}

TEST_F(PlayerEndToEnd, LosingTheXServerEndsThePlayerWithALineAndStatus1) {
    ASSERT_TRUE(m_server.Start());
    StartPlayer(m_server.GetDisplay());
    ASSERT_TRUE(WaitForLogLine("Created player 0")) << m_folder.Read("out.txt") << m_folder.Read("err.txt");
    ASSERT_TRUE(m_server.Kill());
    EXPECT_EQ(m_player.Wait(kExitLimit), 1) << m_folder.Read("out.txt") << m_folder.Read("err.txt");
    EXPECT_NE(m_folder.Read("out.txt").find("Lost the connection to the X server\n"), std::string::npos)
        << m_folder.Read("out.txt");
    EXPECT_NE(m_folder.Read("home/.Quelbrook/Player/Q3VLog.txt")
                  .find("Lost the connection to the X server: the player stops"),
              std::string::npos);
    const std::string errors = m_folder.Read("err.txt");
    EXPECT_EQ(errors.find("Sanitizer"), std::string::npos) << errors;
    EXPECT_EQ(errors.find("double free"), std::string::npos) << errors;
}

TEST_F(PlayerEndToEnd, WithoutDisplayItSaysWhyAndFails) {
    ASSERT_TRUE(m_player.Start({Q3V_PLAYER_PATH, Q3V_DEMO_PACK_PATH}, {"DISPLAY", "HOME=" + m_folder.Path("home")},
                               m_folder.Path("cwd"), m_folder.Path("out.txt"), m_folder.Path("err.txt")));
    EXPECT_EQ(m_player.Wait(kExitLimit), 1);
    EXPECT_NE(m_folder.Read("out.txt").find("Cannot open the X display"), std::string::npos);

    ASSERT_TRUE(m_player.Start({Q3V_PLAYER_PATH, "--help"}, {"DISPLAY"}, m_folder.Path("cwd"), m_folder.Path("out.txt"),
                               m_folder.Path("err.txt")));
    EXPECT_EQ(m_player.Wait(kExitLimit), 0);
    EXPECT_NE(m_folder.Read("out.txt").find("Usage : Q3VEngine [OPTIONS] [VXKfile]"), std::string::npos);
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
    ASSERT_TRUE(m_server.Start());
    m_display = XOpenDisplay(m_server.GetDisplay().c_str());
    ASSERT_NE(m_display, nullptr);
    StartPlayer(m_server.GetDisplay(), Q3V_STEREO_PACK_PATH);
    const Window window = WaitForWindow("DemoStereo");
    ASSERT_NE(window, 0u) << m_folder.Read("out.txt") << m_folder.Read("err.txt");
    ASSERT_TRUE(WaitForLogLine("Demo: DemoStereo draws side by side"))
        << m_folder.Read("home/.Quelbrook/Player/Q3VLog.txt");
    Window root;
    int x, y;
    unsigned int width, height, border, depth;
    ASSERT_TRUE(XGetGeometry(m_display, window, &root, &x, &y, &width, &height, &border, &depth));

    // Each half shows the whole scene: the box covers the middle of both halves.
    constexpr uint32_t kBackground = 0x203040u;
    const int half = int(width) / 2;
    const int row = int(height) / 2;
    uint32_t left = kBackground, right = kBackground, corner = 0;
    const auto end = std::chrono::steady_clock::now() + kStartLimit;
    while (std::chrono::steady_clock::now() < end && m_player.IsRunning()) {
        // The window is black until the first frame shows the scene's background.
        if (ReadWindowPixel(m_display, window, 0, 0, corner) && corner == kBackground &&
            ReadWindowPixel(m_display, window, half / 2, row, left) &&
            ReadWindowPixel(m_display, window, half + half / 2, row, right) && left != kBackground &&
            right != kBackground) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_NE(left, kBackground);
    EXPECT_NE(right, kBackground);
    EXPECT_EQ(corner, kBackground);
    // The eyes stand 0.5 apart: the left eye sees the box 5 units ahead moved right in its half, the right eye
    // moved left. Each half squeezes the whole view into half the width, so a unit at that distance spans
    // height / (4 x 5 x tan f) pixels across (f the camera's default half view angle, 0.3839724); the far
    // convergence (1000) takes back 5 / 1000 of the offset.
    const double leftCentre = CoveredCentre(m_display, window, row, 0, half, kBackground) - half / 2.0;
    const double rightCentre = CoveredCentre(m_display, window, row, half, int(width), kBackground) - 1.5 * half;
    const double expected = 0.5 * double(height) / (4.0 * 5.0 * std::tan(0.3839724)) * (1.0 - 5.0 / 1000.0);
    EXPECT_NEAR(leftCentre - rightCentre, expected, 4.0) << leftCentre << " " << rightCentre;
    ASSERT_TRUE(m_player.Signal(SIGINT));
    ExpectCleanExit("Stopping Engine...\n", Q3V_STEREO_PACK_PATH);
}

}  // namespace

// The demo's falling box (a file of its own, sharing this file's fixture).
#include "Player/Linux/PlayerFallingBoxTest.inc"
// The demo's sliding box (a file of its own likewise).
#include "Player/Linux/PlayerAnimatedBoxTest.inc"
