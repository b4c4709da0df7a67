// The real player on the cache native pack under its own X server, with lenient plug-in checks: the network
// configuration names a server after the base URL of a loopback web server. The pack's AI model downloads the
// server's "note.txt" into the cache through the probe plug-in's engine function table, the plug-in stores an
// upper-case copy from its own memory and the copy is uploaded: the server receives the changed bytes. Before that,
// the model hands the cache a file name of 256 KiB of control bytes.
// GoogleTest before Xlib, whose macros (None, Bool, Status) would break its templates.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Player/Linux/PlayerProcess.h"
#include "Support/HTTPTestServer.h"

namespace PlayerCacheNativesTestFile {

namespace {

TEST(PlayerCacheNatives, APluginStoresAChangedCopyOfADownloadThatIsThenUploaded) {
    const std::string note = "a note from the web server";
    HTTPTestSupport::HTTPTestServer web([&](const std::string& request) {
        if (request.rfind("GET /note.txt ", 0) == 0) return HTTPTestSupport::Reply::Ok(note);
        if (request.find("/upload ") != std::string::npos) return HTTPTestSupport::Reply::Ok("stored");
        HTTPTestSupport::Reply missing;
        missing.head = "HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\n\r\n";
        return missing;
    });
    TestFixtures::PlayerProcess run;
    ASSERT_TRUE(run.AllowUnsignedPlugins());
    ASSERT_TRUE(run.Start(TestFixtures::TestPack("DemoCacheNative"), {run.WriteWebServerConfiguration(web.Port())}));

    // The name of 256 KiB of control bytes, spelled out in one pass, does not hold the frame (a new buffer for each
    // byte held it for minutes).
    EXPECT_TRUE(run.WaitForLog("CacheNative: the long name was handed over")) << run.Output();
    EXPECT_EQ(run.Log().find('\x01'), std::string::npos);
    EXPECT_TRUE(run.WaitForLog("CacheNative: read true, stored true, sending true")) << run.Log() << run.Output();
    EXPECT_TRUE(run.WaitForLog("CacheNative: send status 1")) << run.Log();
    run.Stop();
    const std::vector<std::string> requests = web.Requests();
    ASSERT_EQ(requests.size(), 2u);
    const std::string upload = requests[1];
    // The form's one file part holds the changed bytes.
    EXPECT_NE(upload.find("\r\n\r\nA NOTE FROM THE WEB SERVER\r\n--"), std::string::npos) << upload;
}

}  // namespace

}  // namespace PlayerCacheNativesTestFile
