// The real player on the xml native pack under its own X server, with lenient plug-in checks: the network
// configuration names a server after the base URL of a loopback web server, whose "good.xml" and malformed
// "bad.xml" the pack's AI model receives into two documents and follows through the probe plug-in's engine
// function table. The log shows the good root's name, attributes and children read by the natives, then status 1
// again without a new parse; the malformed document gives -3 twice and the parse warning.
// GoogleTest before Xlib, whose macros (None, Bool, Status) would break its templates.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>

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

TEST(PlayerXMLNatives, APluginWalksADocumentReceivedOverHTTPAndSeesAMalformedOneFail) {
    HTTPTestSupport::HTTPTestServer web([](const std::string& request) {
        if (request.rfind("GET /good.xml ", 0) == 0) {
            return HTTPTestSupport::Reply::Ok(
                "<?xml version=\"1.0\"?>\r\n<catalog owner=\"probe\" size=\"2\"><book/><disc/></catalog>\r\n");
        }
        if (request.rfind("GET /bad.xml ", 0) == 0) {
            return HTTPTestSupport::Reply::Ok("<catalog owner=\"probe\"><book></catalog>");
        }
        HTTPTestSupport::Reply missing;
        missing.head = "HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\n\r\n";
        return missing;
    });
    // The one server of the configuration is named after the web server's base URL; its own address is a port
    // nobody serves.
    const uint16_t nowhere = [] {
        uint16_t port = 0;
        const int s = HTTPTestSupport::ListenOnLoopback(port);
        if (s >= 0) close(s);
        return port;
    }();
    TempFolder folder;
    ASSERT_TRUE(TestFixtures::MakeLenientPluginHome(folder));
    ASSERT_TRUE(folder.Write("net.xml", "<C><N><SS n=\"http://127.0.0.1:" + std::to_string(web.Port()) +
                                            "\" u=\"127.0.0.1:" + std::to_string(nowhere) + "\"/></N></C>"));
    XvfbServer server;
    ASSERT_TRUE(server.Start());
    ChildProcess player;
    // The pack comes last.
    ASSERT_TRUE(player.Start({Q3V_PLAYER_PATH, "-c=file://" + folder.Path("net.xml"), Q3V_XML_NATIVE_PACK_PATH},
                             TestFixtures::PlayerEnvironment(server.GetDisplay(), folder.Path("home")),
                             folder.Path("cwd"), folder.Path("out.txt"), folder.Path("err.txt")));

    const std::string logPath = "home/.Quelbrook/Player/Q3VLog.txt";
    const std::string good = "XMLNative: root catalog owner=probe size=2, children book disc, status then 1";
    const std::string bad = "XMLNative: malformed status -3 then -3";
    const auto end = std::chrono::steady_clock::now() + kStartLimit;
    const auto isLogged = [&] {
        const std::string log = folder.Read(logPath);
        return log.find(good) != std::string::npos && log.find(bad) != std::string::npos;
    };
    while (!isLogged() && std::chrono::steady_clock::now() < end && player.IsRunning()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    const std::string log = folder.Read(logPath);
    EXPECT_NE(log.find(good), std::string::npos) << log << folder.Read("out.txt") << folder.Read("err.txt");
    EXPECT_NE(log.find(bad), std::string::npos) << log;
    EXPECT_NE(log.find("Parse XML failed : "), std::string::npos) << log;
    ASSERT_TRUE(player.Signal(SIGINT));
    EXPECT_EQ(player.Wait(kExitLimit), 0) << folder.Read("err.txt");
    EXPECT_EQ(folder.Read("err.txt").find("Sanitizer"), std::string::npos) << folder.Read("err.txt");
    // Each document was fetched once.
    EXPECT_EQ(web.RequestCount(), 2u);
}

}  // namespace
