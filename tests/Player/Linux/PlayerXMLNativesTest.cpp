// The real player on the xml native pack under its own X server, with lenient plug-in checks: the network
// configuration names a server after the base URL of a loopback web server, whose "good.xml" and malformed
// "bad.xml" the pack's AI model receives into two documents and follows through the probe plug-in's engine
// function table. The log shows the good root's name, attributes and children read by the natives, then status 1
// again without a new parse; the malformed document gives -3 twice and the parse warning. On the xml send pack
// the model builds a document through the natives, sends it to the same kind of server and receives its answer.
// GoogleTest before Xlib, whose macros (None, Bool, Status) would break its templates.
#include <gtest/gtest.h>

#include <string>

#include "Player/Linux/PlayerProcess.h"
#include "Support/HTTPTestServer.h"

namespace PlayerXMLNativesTestFile {

namespace {

// Starts the player on the pack with a network configuration whose one server is named after the web server's base
// URL.
bool StartNamingTheServer(TestFixtures::PlayerProcess& run, HTTPTestSupport::HTTPTestServer& web, const char* pack) {
    return run.AllowUnsignedPlugins() &&
           run.Start(TestFixtures::TestPack(pack), {run.WriteWebServerConfiguration(web.Port())});
}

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
    TestFixtures::PlayerProcess run;
    ASSERT_TRUE(StartNamingTheServer(run, web, "DemoXMLNative"));

    const std::string good = "XMLNative: root catalog owner=probe size=2, children book disc, status then 1";
    const std::string bad = "XMLNative: malformed status -3 then -3";
    EXPECT_TRUE(run.WaitForLog(good)) << run.Log() << run.Output();
    EXPECT_TRUE(run.WaitForLog(bad)) << run.Log();
    EXPECT_NE(run.Log().find("Parse XML failed : "), std::string::npos) << run.Log();
    run.Stop();
    // Each document was fetched once.
    EXPECT_EQ(web.RequestCount(), 2u);
}

// The xml send pack's model builds a document through the natives and sends it to the web server: the server gets
// the document's text in the body of one request; a file:// URI is refused; the answer the model then receives
// into its second document has the root whose name it logs. The device under Mesa has vertex and fragment programs.
TEST(PlayerXMLNatives, APluginSendsADocumentOverHTTPAndReceivesTheAnswer) {
    HTTPTestSupport::HTTPTestServer web([](const std::string& request) {
        if (request.rfind("GET /answer.xml ", 0) == 0) return HTTPTestSupport::Reply::Ok("<receipt order=\"7\"/>");
        return HTTPTestSupport::Reply::Ok("");
    });
    TestFixtures::PlayerProcess run;
    ASSERT_TRUE(StartNamingTheServer(run, web, "DemoXMLSendNative"));
    EXPECT_TRUE(run.WaitForLog("XMLSend: sent true, file refused true, receiving true, capabilities true true"))
        << run.Log() << run.Output();
    EXPECT_TRUE(run.WaitForLog("XMLSend: received root receipt")) << run.Log();
    run.Stop();
    std::string sent;
    for (const std::string& request : web.Requests()) {
        if (request.find(" /orders ") != std::string::npos) sent += request;
    }
    EXPECT_NE(sent.find("<order id=\"7\""), std::string::npos) << sent;
    const size_t client = sent.find("<client>probe</client>");
    EXPECT_NE(client, std::string::npos) << sent;
    EXPECT_LT(client, sent.find("<item>tea</item>")) << sent;
}

}  // namespace

}  // namespace PlayerXMLNativesTestFile
