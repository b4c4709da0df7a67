// Tests of the xml package's transfers over the client's real cache and HTTP client against a loopback server:
// a document received from the server, and a document's text sent to it.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "ClientCore/Cache/CacheManager.h"
#include "ClientCore/Engine/ClientSession.h"
#include "ClientCore/Network/NetworkManager.h"
#include "EngineCore/HighLevel/AI/AIHostFixture.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_XML.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Files/FileManager.h"
#include "Support/EventWait.h"
#include "Support/HTTPTestServer.h"

namespace {

using namespace AIModelTestSupport;
using HTTPTestSupport::HTTPTestServer;
using HTTPTestSupport::Reply;
using Nalvora::ClientCore::CacheManager;
using Nalvora::ClientCore::ClientSession;
using Nalvora::ClientCore::NetworkManager;
using Nalvora::EngineCore::AIScriptAPI_XML;

// The tests start a server in the test process, have Lua ask the xml package for a transfer, and
// run client frames until the script sees the status it waits for. They then check both ends: the
// document as Lua reads it, and the raw requests the server recorded. The fixture joins session,
// network manager and cache manager to the Kernel before it attaches the game. Transfers are given
// time to advance only inside PumpUntil, so a status is read through it and not straight after the
// call.
class XMLTransferOverHTTP : public AIHostFixture {
protected:
    void SetUp() override {
        // Writing to a socket whose peer has closed raises SIGPIPE, which by default ends the
        // process; ignored, the write fails with an error instead.
        signal(SIGPIPE, SIG_IGN);
        AIHostFixture::SetUp();
        Kernel* kernel = Kernel::GetInstance();
        session.reset(new ClientSession());
        network.reset(new NetworkManager());
        ASSERT_TRUE(network->Initialize(kernel, session.get()));
        session->SetNetworkManager(network.get());
        cache.reset(new CacheManager());
        cache->RegisterKernelCallbacks(network.get(), kernel);
        cache->SetCacheFolder(String((folder.Root() + "/cache").c_str()));
        cache->SetCurrentEntry(String());
        session->AttachGame(game, String("Test"));
        // Attaching restarts the game: its AI engine is the one to use from now on, and script calls need it to
        // be the current game, as it is during its frames.
        engine = game->GetAIEngine();
        kernel->SetCurrentGame(game);
        ASSERT_NE(engine, nullptr);
        ASSERT_TRUE(engine->RegisterPackage(&AIScriptAPI_XML::GetInstance()));
    }
    void TearDown() override {
        if (session != nullptr) session->AttachGame(nullptr, String());
        cache.reset();
        // The session and the cache hold the network manager's raw pointer, so it outlives both.
        session.reset();
        network.reset();
        if (engine != nullptr) engine->EndCall();
        AIHostFixture::TearDown();
    }
    // Chunks assign globals such as d and ok, which later Eval calls in the same test read.
    void Run(const std::string& chunk) { ASSERT_TRUE(engine->RunString(chunk.c_str())) << chunk; }
    // Runs client frames (1 ms apart) until the Lua expression gives the text or the event limit passes; the last
    // value.
    std::string PumpUntil(const std::string& expression, const std::string& wanted) {
        const auto end = std::chrono::steady_clock::now() + TestFixtures::kEventLimit;
        // Evaluated once before the loop, so a value that is already right costs no frame.
        std::string value = Eval(expression);
        while (value != wanted && std::chrono::steady_clock::now() < end) {
            network->Update();
            Kernel::GetInstance()->GetFileManager()->Update();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            value = Eval(expression);
        }
        // A timeout is not reported here: the caller compares the returned value and so prints the
        // one that was reached.
        return value;
    }
    static std::string URL(const HTTPTestServer& server, const char* path) {
        return "http://127.0.0.1:" + std::to_string(server.Port()) + path;
    }

    std::unique_ptr<ClientSession> session;
    std::unique_ptr<NetworkManager> network;
    std::unique_ptr<CacheManager> cache;
};

TEST_F(XMLTransferOverHTTP, AReceivedDocumentHoldsTheServersTree) {
    // The handler ignores the request, so the GET and the later POST get the same document.
    HTTPTestServer server([](const std::string&) {
        return Reply::Ok("<?xml version=\"1.0\"?><scores><score name=\"a\">12</score></scores>");
    });
    Run("d = xml.newInstance ( ) ok = xml.receive ( d, '" + URL(server, "/scores.xml") + "' )");
    EXPECT_EQ(Eval("ok"), "true");
    EXPECT_EQ(PumpUntil("xml.getReceiveStatus ( d )", "1"), "1");
    EXPECT_EQ(Eval("xml.getElementName ( xml.getRootElement ( d ) )"), "scores");
    EXPECT_EQ(Eval("xml.getElementValue ( xml.getElementFirstChild ( xml.getRootElement ( d ) ) )"), "12");
    // Asserted, because the next line indexes the first request.
    ASSERT_EQ(server.RequestCount(), 1u);
    // rfind with position 0 can match only at the very start, so a result of 0 means the request
    // begins with this text.
    EXPECT_EQ(server.Requests()[0].rfind("GET /scores.xml", 0), 0u) << server.Requests()[0];

    // With a text the request is a POST carrying it.
    Run("xml.receive ( d, '" + URL(server, "/query") + "', 'q=top' )");
    EXPECT_EQ(PumpUntil("xml.getReceiveStatus ( d )", "1"), "1");
    // The server's count runs on through the test: the GET and this POST make 2.
    ASSERT_EQ(server.RequestCount(), 2u);
    const std::string post = server.Requests()[1];
    EXPECT_EQ(post.rfind("POST /query", 0), 0u) << post;
    // The body is the last part of an HTTP request, so the final 5 characters are the whole of
    // q=top.
    EXPECT_EQ(post.substr(post.size() - 5), "q=top") << post;
}

TEST_F(XMLTransferOverHTTP, ASentDocumentReachesTheServer) {
    HTTPTestServer server([](const std::string&) { return Reply::Ok("done"); });
    Run("d = xml.newInstance ( ) xml.createFromString ( d, '<report><line n=\"1\">a &amp; b</line></report>' ) "
        "ok = xml.send ( d, '" + URL(server, "/upload") + "' )");
    EXPECT_EQ(Eval("ok"), "true");
    // The send status may pass 1 between two polls, so Lua makes the comparison and tostring turns
    // its boolean into text that PumpUntil can match.
    EXPECT_EQ(PumpUntil("tostring ( xml.getSendStatus ( d ) >= 1 )", "true"), "true");
    ASSERT_EQ(server.RequestCount(), 1u);
    const std::string request = server.Requests()[0];
    // The body is the document written out again, not the string it was parsed from: CR LF line
    // ends, a tab before the child, a space before its closing bracket, and the ampersand escaped
    // once more.
    const std::string text = "<report>\r\n\t<line n=\"1\" >a &amp; b</line>\r\n</report>";
    EXPECT_NE(request.find("/upload"), std::string::npos) << request;
    // The sizes are unsigned: with a request shorter than the text, the subtraction below would
    // wrap and substr would throw.
    ASSERT_GE(request.size(), text.size());
    EXPECT_EQ(request.substr(request.size() - text.size()), text) << request;
}

}  // namespace
