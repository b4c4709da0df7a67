// The real player under hostile peers and servers: a pack's local KXBIN server under a crowd of two thousand peers
// that come and go; a pack that receives documents and adds and removes cache files, frame after frame, from a
// server that drips its TLS handshake and one that never answers a connect; and a document whose body never ends.
// Each run ends with SIGINT, which must end the player with status 0, no sanitizer report, and soon whatever its
// peers do.
// GoogleTest before Xlib, whose macros (None, Bool, Status) would break its templates.
#include <gtest/gtest.h>
#include <unistd.h>


#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "ClientCore/Network/KXBIN/KXBINTestPeer.h"
#include "Player/Linux/PlayerProcess.h"
#include "Support/EventWait.h"
#include "Support/HTTPTestServer.h"

namespace PlayerNetworkTestFile {

namespace {

using TestFixtures::PlayerProcess;

// How often the tests ask after their peers.
constexpr std::chrono::milliseconds kPeriod(5);

// SIGINT ends the player with status 0 and no sanitizer report within the exit limit; the seconds it took are
// recorded in the test's properties ("interrupt_seconds"). The fetching pack gives its sockets an hour of silence
// before a time-out, longer than the exit limit: a player held by a peer until the time-out, or for good, fails the
// stop, however slowly a loaded machine runs the player's own stop and its leak check.
void StopWithinLimit(PlayerProcess& run) {
    const auto signalled = std::chrono::steady_clock::now();
    run.Stop();
    const std::chrono::duration<double> taken = std::chrono::steady_clock::now() - signalled;
    ::testing::Test::RecordProperty("interrupt_seconds", std::to_string(taken.count()));
}

// A body of 1 MiB blocks without end and without a length.
HTTPTestSupport::Reply EndlessReply() {
    HTTPTestSupport::Reply endless;
    endless.head = "HTTP/1.0 200 OK\r\n\r\n";
    endless.body = std::string(1u << 20, 'x');
    endless.repeat = 1000000;
    return endless;
}

TEST(PlayerNetwork, APackServingTwoThousandPeersThatComeAndGoStaysUpAndRefusesThosePastItsLimit) {
    // The configuration's one server is named after the port the pack serves on; its own address is a port nobody
    // serves, so the player's connection attempts to it fail aside.
    const uint16_t port = HTTPTestSupport::FreeLoopbackPort();
    HTTPTestSupport::RefusingPort nowhere;
    PlayerProcess run;
    ASSERT_TRUE(run.folder.Write("net.xml", "<C><N><SS n=\"" + std::to_string(port) + "\" u=\"127.0.0.1:" +
                                                std::to_string(nowhere.Port()) + "\" s=\"Default\"/></N></C>"));
    ASSERT_TRUE(run.Start(TestFixtures::TestPack("DemoServe"), {"-c=file://" + run.folder.Path("net.xml")}));
    ASSERT_TRUE(run.WaitForLog("DemoServe: serving on port " + std::to_string(port))) << run.Log() << run.Output();

    // Two thousand peers at once: the server holds as many as its limit (256 by default) and closes the others.
    const size_t limit = 256;
    {
        KXBINTestSupport::PeerCrowd crowd(port, 2000);
        ASSERT_EQ(crowd.Size(), 2000u);
        EXPECT_TRUE(
            TestFixtures::WaitUntil([&] { return crowd.CountEnded() == 2000 - limit; }, nullptr, kPeriod,
                                    TestFixtures::kLongEventLimit))
            << crowd.CountEnded() << " refused\n" << run.Log();
        EXPECT_TRUE(run.WaitForLog("connection(s) refused past the limit of 256 peers")) << run.Log();
        ASSERT_TRUE(run.player.IsRunning()) << run.Output();
    }
    // Once they have left, the server serves its limit of peers again: each asks for a user id every tenth of a
    // second until it is answered, and a refused one connects again.
    KXBINTestSupport::PeerCrowd next(port, limit);
    const std::string ask = KXBINTestSupport::UserIDRequestFrame(100, 0x44656D6F);
    int turn = 0;
    EXPECT_TRUE(TestFixtures::WaitUntil([&] { return next.CountAnswered() == limit; }, [&] {
        if (turn++ % 20 != 0) return;
        next.ReplaceEnded();
        next.SendToUnanswered(ask);
    }, kPeriod, TestFixtures::kLongEventLimit)) << next.CountAnswered() << " answered\n" << run.Log();
    ASSERT_TRUE(run.player.IsRunning()) << run.Output();
    StopWithinLimit(run);
}

// The fetching pack with a network configuration whose one server is named after its orders ("<mode> <first URL>
// <second URL>"); the server's own address, which the demo connects to, is the loopback port given.
bool StartFetching(PlayerProcess& run, const std::string& orders, uint16_t serverPort) {
    return run.folder.Write("net.xml", "<C><N><SS n=\"" + orders + "\" u=\"127.0.0.1:" + std::to_string(serverPort) +
                                           "\" s=\"Default\"/></N></C>") &&
           run.Start(TestFixtures::TestPack("DemoFetch"), {"-c=file://" + run.folder.Path("net.xml")});
}

TEST(PlayerNetwork, FramesGoOnWhileAServerDripsItsHandshakeAndAConnectGetsNoAnswer) {
    // Every frame the pack receives its document from the dripping server again (which cancels the last receive)
    // and adds or removes a cache file from the silent port, and the demo's KXBIN connection goes to the silent port
    // too: each call returns within its frame.
    HTTPTestSupport::DrippingPeer drip(HTTPTestSupport::DrippingPeer::TLSRecordHeader());
    HTTPTestSupport::SilentPort silent;
    ASSERT_NE(silent.Port(), 0);
    PlayerProcess run;
    const std::string orders = "repeat https://127.0.0.1:" + std::to_string(drip.Port()) + "/doc.xml http://127.0.0.1:" +
                               std::to_string(silent.Port()) + "/file.bin";
    ASSERT_TRUE(StartFetching(run, orders, silent.Port()));
    ASSERT_TRUE(run.WaitForLog("DemoFetch: frame 100")) << run.Log() << run.Output();
    EXPECT_TRUE(TestFixtures::WaitUntil([&] { return drip.Dripped() > 0; }, nullptr, kPeriod));
    EXPECT_TRUE(run.WaitForLog("DemoFetch: frame 300")) << run.Log();
    EXPECT_EQ(drip.HasDrippedToTheEnd(), false);
    ASSERT_TRUE(run.player.IsRunning()) << run.Output();
    StopWithinLimit(run);
}

TEST(PlayerNetwork, ADocumentWithAnEndlessBodyFailsAtItsLimitAndTheMemoryStaysWithinIt) {
    // A server that sends without end and without a length; the pack receives it once into its document.
    const HTTPTestSupport::Reply endless = EndlessReply();
    HTTPTestSupport::HTTPTestServer web([&](const std::string&) { return endless; });
    HTTPTestSupport::RefusingPort nowhere;
    PlayerProcess run;
    // Freed blocks go back at once rather than into the address sanitizer's quarantine, which would count as
    // resident memory.
    run.AddSanitizerOptions(":quarantine_size_mb=0");
    const bool isStarted = StartFetching(run, "once http://127.0.0.1:" + std::to_string(web.Port()) + "/endless.xml -",
                                         nowhere.Port());
    ASSERT_TRUE(isStarted);
    ASSERT_TRUE(run.WaitForLog("DemoFetch: receiving true")) << run.Log() << run.Output();
    const long before = run.player.GetResidentMegabytes();
    // The memory is watched until the transfer has ended, and three seconds more; past the bound the watch stops
    // at once (a player without the limit would soon hold gigabytes).
    const long bound = before + (16 + 100) * TestFixtures::ChildProcess::kResidentGrowthFactor;
    long peak = before;
    int after = 0;
    const auto end = std::chrono::steady_clock::now() + PlayerProcess::kStartLimit;
    while (after < 30 && peak < bound && run.player.IsRunning() && std::chrono::steady_clock::now() < end) {
        peak = std::max(peak, run.player.GetResidentMegabytes());
        if (run.Log().find("DemoFetch: status ") != std::string::npos) ++after;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_NE(run.Log().find("DemoFetch: status -2"), std::string::npos) << run.Log();
    EXPECT_NE(run.Log().find("failed: past the 16384 KB an item kept in memory may hold (DownloadMemoryMaxKB)"),
              std::string::npos)
        << run.Log();
    EXPECT_LT(peak, bound) << "before " << before;
    ::testing::Test::RecordProperty("resident_growth_megabytes", std::to_string(peak - before));
    StopWithinLimit(run);
}

// Under the thread sanitizer, whose shadow memory grows with every byte the player touches, resident memory says
// nothing of the player's own.
using TestFixtures::kIsThreadSanitized;

// The one folder inside the player's cache folder (the current application's); empty until there is one.
std::string ApplicationCacheFolder(PlayerProcess& run) {
    std::error_code error;
    std::filesystem::directory_iterator entries(run.folder.Path("home/.Quelbrook/.cache"), error);
    for (const auto& entry : error ? std::filesystem::directory_iterator() : entries) {
        if (entry.is_directory(error)) return entry.path().string();
    }
    return std::string();
}

TEST(PlayerNetwork, AnEndlessFileIntoTheCacheFailsAtTheFolderLimitAndTheMemoryStaysWithinIt) {
    // A server that sends without end and without a length; the pack adds it once to the cache. The received bytes
    // wait for the FileManager's writer within DownloadMemoryMaxKB, and the folder's limit ends the transfer. The
    // folder already holds a file the application uses (sparse: no disk is spent on it), so that 256 MB reach the
    // limit: the transfer runs on for sixteen times the memory limit.
    const struct {
        const char* settings;
        uint64_t folderLimit;
        const char* line;
    } cases[] = {
        {"", 4096ull << 20,
         "Cache : 'DemoFetch.bin' failed: the cache folder is full at its limit of 4096 MB (CacheFolderMaxMB)"},
        {"CacheFolderMaxMB=1024\n", 1024ull << 20,
         "Cache : 'DemoFetch.bin' failed: the cache folder is full at its limit of 1024 MB (CacheFolderMaxMB)"},
    };
    constexpr long kMemoryBoundMB = 1024;
    constexpr uint64_t kLeftBytes = 256u << 20;
    for (const auto& test : cases) {
        SCOPED_TRACE(test.settings);
        const HTTPTestSupport::Reply endless = EndlessReply();
        HTTPTestSupport::HTTPTestServer web([&](const std::string&) { return endless; });
        HTTPTestSupport::RefusingPort nowhere;
        PlayerProcess run;
        if (test.settings[0] != '\0') {
            ASSERT_TRUE(run.WriteSettings(test.settings));
        }
        // Freed blocks go back at once rather than into the address sanitizer's quarantine, which would count as
        // resident memory.
        run.AddSanitizerOptions(":quarantine_size_mb=0");
        const std::string url = "http://127.0.0.1:" + std::to_string(web.Port()) + "/endless.bin";
        ASSERT_TRUE(StartFetching(run, "cache " + url + " DemoFetchFill.bin", nowhere.Port()));
        ASSERT_TRUE(run.WaitForLog("DemoFetch: waiting for DemoFetchFill.bin")) << run.Log() << run.Output();
        const std::string cacheFolder = ApplicationCacheFolder(run);
        ASSERT_FALSE(cacheFolder.empty()) << run.Log();
        const std::string filler = cacheFolder + "/DemoFetchFill.bin";
        ASSERT_TRUE(std::ofstream(filler).good());
        ASSERT_EQ(truncate(filler.c_str(), static_cast<off_t>(test.folderLimit - kLeftBytes)), 0);
        ASSERT_TRUE(run.WaitForLog("DemoFetch: adding")) << run.Log() << run.Output();
        // The memory is watched until the transfer has ended, and three seconds more; past the bound the watch stops
        // at once (a player holding the bytes would soon hold gigabytes). The folder fills at the disk's pace.
        long peak = 0;
        int after = 0;
        const auto start = std::chrono::steady_clock::now();
        const auto end = start + TestFixtures::kLongEventLimit;
        while (after < 30 && (kIsThreadSanitized || peak < kMemoryBoundMB) && run.player.IsRunning() &&
               std::chrono::steady_clock::now() < end) {
            peak = std::max(peak, run.player.GetResidentMegabytes());
            if (run.Log().find("DemoFetch: status ") != std::string::npos) ++after;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        const std::chrono::duration<double> taken = std::chrono::steady_clock::now() - start;
        const std::string which = test.settings[0] != '\0' ? "1024" : "default";
        ::testing::Test::RecordProperty("seconds_" + which, std::to_string(taken.count()));
        ::testing::Test::RecordProperty("peak_megabytes_" + which, std::to_string(peak));
        EXPECT_NE(run.Log().find("DemoFetch: status -2"), std::string::npos) << run.Log();
        EXPECT_NE(run.Log().find(test.line), std::string::npos) << run.Log();
        // The file the application uses stays.
        EXPECT_EQ(access(filler.c_str(), F_OK), 0);
        if (!kIsThreadSanitized) {
            EXPECT_LT(peak, kMemoryBoundMB);
        }
        StopWithinLimit(run);
    }
}

}  // namespace

}  // namespace PlayerNetworkTestFile
