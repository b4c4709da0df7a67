// Tests of the cache manager over the real HTTP client on loopback and the Kernel's real FileManager: the
// kinds names ask for, the download pipeline into KXC2 cache files, cut and unsized transfers, revalidation
// (with the check of cached packs), pausing and removal; the File hooks; the size limits of items kept in memory
// and of the folder; and the per-application folders.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "CacheTestSupport.h"
#include "ClientCore/Cache/CacheEntry.h"
#include "ClientCore/Cache/CacheFileEntry.h"
#include "ClientCore/Cache/CacheManager.h"
#include "ClientCore/Engine/ClientConfigFile.h"
#include "ClientCore/Network/HTTP/HTTPConnectionManager.h"
#include "ClientCore/Network/HTTP/HTTPRequest.h"
#include "ClientCore/Network/NetworkManager.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Files/File.h"
#include "EngineCore/LowLevel/Core/Files/FileManager.h"
#include "EngineCore/LowLevel/Core/Text/TempFolder.h"
#include "Support/EventWait.h"
#include "Support/HTTPTestServer.h"

namespace {

using namespace CacheTest;
using HTTPTestSupport::HTTPTestServer;
using HTTPTestSupport::Reply;
using Nalvora::ClientCore::CacheEntry;
using Nalvora::ClientCore::CacheFileEntry;
using Nalvora::ClientCore::CacheManager;
using Nalvora::ClientCore::NetworkManager;
using Nalvora::EngineCore::Buffer;
using Nalvora::EngineCore::File;
using Nalvora::EngineCore::FileManager;
using Nalvora::EngineCore::Kernel;
using Nalvora::EngineCore::String;
using Nalvora::Tools::PackEntryStorage;
using TestFixtures::TempFolder;

using TestFixtures::S;

bool Exists(const TempFolder& folder, const char* relative) { return access(folder.Path(relative).c_str(), F_OK) == 0; }

std::string Pattern(size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 31 + 7) & 0xFF);
    return bytes;
}

class CacheManagerFixture : public ::testing::Test {
protected:
    void SetUp() override {
        signal(SIGPIPE, SIG_IGN);
        kernel = Kernel::GetInstance();
        ASSERT_TRUE(kernel->Init(1));
        kernel->SetHomePath(S(folder.Root() + "/"));
        network.reset(new NetworkManager());
        ASSERT_TRUE(network->Initialize(kernel, nullptr));
        cache = MakeManager();
    }
    void TearDown() override {
        cache.reset();
        network.reset();
        kernel->Shutdown();
    }

    std::unique_ptr<CacheManager> MakeManager() {
        std::unique_ptr<CacheManager> manager(new CacheManager());
        manager->RegisterKernelCallbacks(network.get(), kernel);
        manager->SetCacheFolder(S(folder.Path("cache")));
        manager->SetCurrentEntry(String());
        return manager;
    }

    // Runs frames (1 ms apart) until the condition holds or the limit (the event limit unless given) passes.
    template <typename Condition>
    bool Pump(Condition condition, std::chrono::seconds limit = TestFixtures::kEventLimit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!condition()) {
            if (std::chrono::steady_clock::now() > end) return false;
            network->Update();
            kernel->GetFileManager()->Update();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    // Pumps until the progress of the name leaves the transfer range; records every value read.
    float PumpProgress(CacheManager& manager, const char* name, std::vector<float>* seen = nullptr) {
        float progress = 0.0f;
        Pump([&] {
            progress = manager.GetProgress(S(name), false);
            if (seen != nullptr) seen->push_back(progress);
            return progress < 0.0f || progress >= 1.0f;
        });
        return progress;
    }
    std::string URL(const HTTPTestServer& server, const char* path) {
        return "http://127.0.0.1:" + std::to_string(server.Port()) + path;
    }
    std::string CacheFile(CacheManager& manager, const char* name) {
        const String path = manager.GetCacheFilePath(S(name));
        FILE* file = std::fopen(path.GetBuffer(), "rb");
        if (file == nullptr) return "<missing>";
        std::string bytes;
        char chunk[65536];
        size_t read;
        while ((read = std::fread(chunk, 1, sizeof(chunk), file)) > 0) bytes.append(chunk, read);
        std::fclose(file);
        return bytes;
    }

    TempFolder folder;
    Kernel* kernel = nullptr;
    std::unique_ptr<NetworkManager> network;
    std::unique_ptr<CacheManager> cache;
};

// --- Pipeline ---

TEST_F(CacheManagerFixture, ANameEndingInDotSAndTwoDigitsIsAnInstallablePack) {
    const struct {
        const char* name;
        uint16_t kind;
    } cases[] = {
        {"levels.s01", CacheEntry::kKindInstallablePack}, {"levels(.s01)", CacheEntry::kKindFile},
        {"a.S01", CacheEntry::kKindFile},                 {"a.s1", CacheEntry::kKindFile},
        {"a.s012", CacheEntry::kKindFile},                {"a.s01.vxk", CacheEntry::kKindPack},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(cache->GetProgress(S(test.name), false), -1.0f) << test.name;
        const CacheEntry* entry = cache->FindEntry(S(test.name));
        ASSERT_NE(entry, nullptr) << test.name;
        EXPECT_EQ(entry->GetKind(), test.kind) << test.name;
    }
}

TEST_F(CacheManagerFixture, ADownloadBecomesItsHeaderFollowedByTheServedBytes) {
    const std::string body = Pattern(3 * 1024 * 1024 + 17);
    HTTPTestServer server([&](const std::string&) { return Reply::Ok(body, "Last-Modified: Mon\r\n"); });
    EXPECT_EQ(cache->GetProgress(S("a.vxk"), false), -1.0f);
    cache->Request(S("a.vxk"), S(URL(server, "/a.vxk")));
    std::vector<float> seen;
    EXPECT_EQ(PumpProgress(*cache, "a.vxk", &seen), 1.0f);
    float previous = 0.0f;
    for (size_t i = 0; i + 1 < seen.size(); ++i) {
        EXPECT_GE(seen[i], previous);
        EXPECT_LE(seen[i], 0.99f);
        previous = seen[i];
    }
    const std::string expected =
        Kxc2(static_cast<uint32_t>(cache->GetDay()), "a.vxk", " Mon", "", " " + std::to_string(body.size())) + body;
    const std::string stored = CacheFile(*cache, "a.vxk");
    EXPECT_EQ(stored.substr(0, 40), expected.substr(0, 40));
    EXPECT_EQ(stored.size(), expected.size());
    EXPECT_TRUE(stored == expected);
    EXPECT_EQ(cache->GetCacheHeaderSize(S("a.vxk")), expected.size() - body.size());
}

TEST_F(CacheManagerFixture, ATransferCutShortOfItsLengthFails) {
    Reply reply = Reply::Ok(Pattern(100000));
    reply.closeAfter = 40000;
    HTTPTestServer server([&](const std::string&) { return reply; });
    cache->Request(S("cut.vxk"), S(URL(server, "/cut.vxk")));
    EXPECT_EQ(PumpProgress(*cache, "cut.vxk"), -2.0f);
    // Nothing the next run could take for a whole pack.
    std::unique_ptr<CacheManager> next = MakeManager();
    next->SetRevalidate(false);
    EXPECT_EQ(next->GetProgress(S("cut.vxk"), false), -1.0f);
}

TEST_F(CacheManagerFixture, AResponseWithoutLengthIsStoredWithTheCountReceived) {
    const std::string body = Pattern(700000);
    Reply reply;
    reply.head = "HTTP/1.0 200 OK\r\n\r\n";
    reply.body = body;
    HTTPTestServer server([&](const std::string&) { return reply; });
    cache->Request(S("open.vxk"), S(URL(server, "/open.vxk")));
    EXPECT_EQ(PumpProgress(*cache, "open.vxk"), 1.0f);
    // The count went over the blanks the first header kept for it.
    const std::string length = std::string(13, ' ') + std::to_string(body.size());
    EXPECT_TRUE(CacheFile(*cache, "open.vxk") ==
                Kxc2(static_cast<uint32_t>(cache->GetDay()), "open.vxk", "", "", length) + body);

    std::unique_ptr<CacheManager> next = MakeManager();
    next->SetRevalidate(false);
    EXPECT_EQ(next->GetProgress(S("open.vxk"), false), 1.0f);
}

// Field names in any case, as servers and proxies send them: the length reaches the cache file (no blanks left
// for it) and the next run takes the file without asking the server.
TEST_F(CacheManagerFixture, AResponsesFieldsInAnyCaseFillTheLengthOfTheCacheFile) {
    const std::string body = Pattern(300000);
    const std::string length = std::to_string(body.size());
    const struct {
        const char* name;
        std::string fields;
        const char* lastModified;  // as stored
    } cases[] = {
        {"lower.bin", "content-length: " + length + "\r\nlast-modified: Mon\r\n", " Mon"},
        {"upper.bin", "LAST-MODIFIED: Tue\r\nCONTENT-LENGTH: " + length + "\r\n", " Tue"},
        {"mixed.bin", "Content-length: " + length + "\r\n", ""},
        // The name of the field inside another field's value is not the field.
        {"exposed.bin", "Access-Control-Expose-Headers: Content-Length\r\nContent-Length: " + length + "\r\n", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Reply reply;
        reply.head = "HTTP/1.0 200 OK\r\n" + c.fields + "\r\n";
        reply.body = body;
        HTTPTestServer server([&](const std::string&) { return reply; });
        cache->Request(S(c.name), S(URL(server, "/item")));
        ASSERT_EQ(PumpProgress(*cache, c.name), 1.0f);
        EXPECT_TRUE(CacheFile(*cache, c.name) ==
                    Kxc2(static_cast<uint32_t>(cache->GetDay()), c.name, c.lastModified, "", " " + length) + body);

        std::unique_ptr<CacheManager> next = MakeManager();
        next->SetRevalidate(false);
        EXPECT_EQ(next->GetProgress(S(c.name), false), 1.0f);
    }
}

// Writes that fail past 2 MiB (the file size limited, the signal ignored: the write says why) or from the first
// byte (the cache file a link to the full device, as on a full disk), with and without a length: the item fails
// with the reason, neither a part of it nor an empty file stays for this run or the next, and with room again it
// is received whole.
TEST_F(CacheManagerFixture, AWriteThatFailsFailsTheItemWithItsReasonAndLeavesNoFile) {
    const std::string body = Pattern(8u << 20);
    Reply sized = Reply::Ok(body);
    Reply unsized;
    unsized.body = body;
    HTTPTestServer server([&](const std::string& request) {
        return request.find("/unsized") != std::string::npos ? unsized : sized;
    });
    const struct {
        const char* name;
        const char* path;
        bool isFull;  // else the file size is limited
        const char* reason;
    } cases[] = {
        {"big.bin", "/sized", false, "file too large"},
        {"big-open.bin", "/unsized", false, "file too large"},
        {"full.bin", "/sized", true, "no space left on device"},
        {"full-open.bin", "/unsized", true, "no space left on device"},
    };
    folder.MakeFolder("cache");
    signal(SIGXFSZ, SIG_IGN);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LogRecorder log;
        const std::string path = cache->GetCacheFilePath(S(c.name)).GetBuffer();
        if (c.isFull) {
            ASSERT_EQ(symlink("/dev/full", path.c_str()), 0);
        }
        struct rlimit before;
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
        struct rlimit limited = before;
        limited.rlim_cur = 2u << 20;
        if (!c.isFull) {
            ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
        }
        cache->Request(S(c.name), S(URL(server, c.path)));
        const float progress = PumpProgress(*cache, c.name);
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &before), 0);
        EXPECT_EQ(progress, -2.0f);
        EXPECT_EQ(std::string(cache->GetFailure(S(c.name)).GetBuffer()), c.reason);
        EXPECT_TRUE(log.Has("Cache : could not write file '" + path + "': " + c.reason)) << log.Text();
        struct stat status;
        EXPECT_NE(lstat(path.c_str(), &status), 0) << "a file is left";
        EXPECT_EQ(cache->GetProgress(S(c.name), false), -2.0f);
        std::unique_ptr<CacheManager> next = MakeManager();
        next->SetRevalidate(false);
        EXPECT_EQ(next->GetProgress(S(c.name), false), -1.0f);
        // With room again, the item is received whole.
        cache->Request(S(c.name), S(URL(server, c.path)));
        EXPECT_EQ(PumpProgress(*cache, c.name), 1.0f);
        const std::string stored = CacheFile(*cache, c.name);
        EXPECT_TRUE(stored.size() == cache->GetCacheHeaderSize(S(c.name)) + body.size() &&
                    stored.compare(stored.size() - body.size(), body.size(), body) == 0);
    }
    signal(SIGXFSZ, SIG_DFL);
}

TEST_F(CacheManagerFixture, ARevalidatedPackIsTakenWithoutItsBodyOnlyWhenItReadsBackWhole) {
    const std::string pack = Pack({{"one.txt", Pattern(40000)}}, PackEntryStorage::kRaw);
    const struct {
        const char* name;
        std::string body;
        bool isDamagedOnDisk;
        int downloads;  // bodies the server sends: only a copy that must be received again gets its body twice
    } cases[] = {
        {"whole.vxk", pack, false, 1},
        {"damaged.vxk", pack, true, 2},
        // Bytes that are no pack at all never pass the check, whatever the headers say.
        {"nopack.vxk", Pattern(50000), false, 2},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        int requests = 0;
        int downloads = 0;
        HTTPTestServer server([&](const std::string&) {
            Reply reply = Reply::Ok(test.body, "Last-Modified: Mon\r\nETag: \"7\"\r\n");
            // A withheld body never arrives: a copy taken on its headers alone completes without it.
            if (++requests > test.downloads) {
                reply.stallAfter = 0;
            } else {
                ++downloads;
            }
            return reply;
        });
        cache->Request(S(test.name), S(URL(server, (std::string("/") + test.name).c_str())));
        ASSERT_EQ(PumpProgress(*cache, test.name), 1.0f);
        const std::string first = CacheFile(*cache, test.name);
        if (test.isDamagedOnDisk) {
            // The last byte (of the pack's raw entry) changes after the file was written; its size stays.
            FILE* file = std::fopen(cache->GetCacheFilePath(S(test.name)).GetBuffer(), "r+b");
            ASSERT_NE(file, nullptr);
            ASSERT_EQ(std::fseek(file, -1, SEEK_END), 0);
            std::fputc(first.back() ^ 0x5A, file);
            std::fclose(file);
        }

        LogRecorder log;
        std::unique_ptr<CacheManager> next = MakeManager();
        ASSERT_TRUE(next->GetRevalidate());
        next->Request(S(test.name), S(URL(server, (std::string("/") + test.name).c_str())));
        EXPECT_EQ(PumpProgress(*next, test.name), 1.0f);
        EXPECT_EQ(requests, 2);
        EXPECT_EQ(downloads, test.downloads);
        EXPECT_TRUE(CacheFile(*next, test.name) == first);
        EXPECT_EQ(log.Has(std::string("Cache : cached pack '") + test.name + "' is damaged, received again"),
                  test.downloads == 2);
    }
}

TEST_F(CacheManagerFixture, RemovingAnItemMidTransferStopsItsCallbacks) {
    Reply reply = Reply::Ok(Pattern(200000));
    reply.stallAfter = 50000;
    HTTPTestServer server([&](const std::string&) { return reply; });
    cache->Request(S("c.txt"), S(URL(server, "/c.txt")));
    ASSERT_TRUE(Pump([&] { return cache->GetProgress(S("c.txt"), false) > 0.0f; }));
    CacheEntry* entry = cache->FindEntry(S("c.txt"));
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(kernel->CacheRemoveFile(S("c.txt")));
    EXPECT_EQ(cache->GetProgress(S("c.txt"), false), -1.0f);
    for (int i = 0; i < 50; ++i) {
        network->Update();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(entry->GetReceived(), CacheEntry::kReceivedUnknown);
    EXPECT_EQ(cache->GetProgress(S("c.txt"), false), -1.0f);
    EXPECT_EQ(CacheFile(*cache, "c.txt"), "<missing>");
}

TEST_F(CacheManagerFixture, DataCallbackFlushesPastTheThresholdAndSuspendsAPausedItem) {
    CacheFileEntry* entry = cache->CreateEntry(S("d.txt"));
    ASSERT_NE(entry, nullptr);
    entry->SetReceiveStatus(0, 0, false);
    const std::string bytes = Pattern(CacheManager::kFlushThreshold + 2);
    const char* header = "HTTP/1.0 200 OK\r\nContent-Length: 9999999\r\n\r\n";
    // The first byte travels with the header.
    EXPECT_EQ(CacheManager::OnFileData(bytes.data(), 1, 9999999, false, header, entry, cache.get()), 4);
    ASSERT_TRUE(Pump([&] { return !kernel->GetFileManager()->IsWriteQueued(entry->GetPath()); }));
    entry->Flush();
    CacheManager::OnFileData(bytes.data() + 1, CacheManager::kFlushThreshold, 9999999, false, header, entry,
                             cache.get());
    EXPECT_EQ(entry->GetDataBuffer(0)->GetSize(), CacheManager::kFlushThreshold);
    CacheManager::OnFileData(bytes.data() + 1 + CacheManager::kFlushThreshold, 1, 9999999, false, header, entry,
                             cache.get());
    EXPECT_EQ(entry->GetDataBuffer(0)->GetSize(), 0u);
    EXPECT_TRUE(entry->HasFlags(CacheEntry::kFlagWritePending));

    cache->PauseReceiving(S("d.txt"));
    EXPECT_TRUE(CacheManager::IsEntryPaused(entry, cache.get()));
    // The HTTP client delivers the bytes of a suspending answer again: they are not taken now.
    const int64_t received = entry->GetReceived();
    EXPECT_EQ(CacheManager::OnFileData(bytes.data(), 1, 9999999, false, header, entry, cache.get()), -256);
    EXPECT_EQ(entry->GetReceived(), received);
    cache->ResumeReceiving(S("d.txt"));
    EXPECT_GT(CacheManager::OnFileData(bytes.data(), 1, 9999999, false, header, entry, cache.get()), 0);
}

// A download paused and resumed many times, at moments of every kind (before its first byte, in the frame a chunk
// was stored, a frame or two later, between chunks), from a server that answers the Range of a resumed transfer
// (its If-Range naming the version it serves) and from one that sends the whole body again without naming its
// version (each resume then starts over): the cache file is the served bytes exactly, and the progress reads 1
// only once they are all there.
TEST_F(CacheManagerFixture, PausingAndResumingADownloadAnyNumberOfTimesKeepsItsBytesExact) {
    const std::string body = Pattern(8u << 20);
    // The server sends a piece of the body when the test lets it, one a frame.
    const auto grant = std::make_shared<std::atomic<bool>>(false);
    for (const bool hasRanges : {true, false}) {
        SCOPED_TRACE(hasRanges ? "ranges" : "no ranges");
        HTTPTestServer server([&](const std::string& request) {
            Reply reply = hasRanges ? Reply::Ranged(request, body, "ETag: \"8m\"\r\n") : Reply::Ok(body);
            reply.paceBytes = 256u << 10;
            reply.paceGrant = grant;
            return reply;
        });
        // Lets a piece out and waits until it is written, unless no connection is being served (the transfer is
        // suspended, or between two connections): the marks below fall between deliveries and a pause meets one,
        // however slow the frames are.
        const auto letAPieceOut = [&] {
            grant->store(true);
            ASSERT_TRUE(TestFixtures::WaitUntil([&] { return !grant->load() || !server.IsServing(); }));
        };
        const std::string name = hasRanges ? "paused.bin" : "paused-whole.bin";
        cache->Request(S(name), S(URL(server, "/paused.bin")));
        CacheEntry* entry = cache->FindEntry(S(name));
        ASSERT_NE(entry, nullptr);
        // The n-th pause comes once n/17 of the body is stored (the first before any byte; a delivery may pass
        // several marks, whose pauses then follow one another between two chunks) and a connection is served,
        // after 0 to 2 more frames. It holds until that connection has ended (the transfer met a piece and was
        // suspended, or the server sent it all), and then 1 to 3 frames.
        const uint32_t kPauses = 16;
        uint32_t pauses = 0;
        uint32_t frames = 0;
        bool isPaused = false;
        std::vector<float> seen;
        float progress = 0.0f;
        ASSERT_TRUE(Pump([&] {
            progress = cache->GetProgress(S(name), false);
            seen.push_back(progress);
            if (progress < 0.0f || progress >= 1.0f) return true;
            letAPieceOut();
            const uint64_t received = entry->GetReceived() > 0 ? static_cast<uint64_t>(entry->GetReceived()) : 0;
            if (isPaused) {
                if (!server.IsServing() && ++frames > 1 + pauses % 3) {
                    cache->ResumeReceiving(S(name));
                    isPaused = false;
                    frames = 0;
                }
            } else if (pauses < kPauses && received >= body.size() * pauses / (kPauses + 1) && server.IsServing() &&
                       frames++ >= pauses % 3) {
                cache->PauseReceiving(S(name));
                isPaused = true;
                frames = 0;
                ++pauses;
            }
            return false;
        }));
        ASSERT_EQ(progress, 1.0f);
        for (size_t i = 0; i + 1 < seen.size(); ++i) ASSERT_LT(seen[i], 1.0f) << i;
        const std::string expected =
            Kxc2(static_cast<uint32_t>(cache->GetDay()), name, "", "", " " + std::to_string(body.size())) + body;
        const std::string stored = CacheFile(*cache, name.c_str());
        EXPECT_EQ(stored.size(), expected.size());
        EXPECT_TRUE(stored == expected);
        // Pauses came while the transfer was under way. (How many met a delivery, each ending its connection and
        // asking again from the first byte the transfer still wants, depends on the machine's load: a starved
        // reader may find all the bytes only once the server has sent them.)
        EXPECT_GT(pauses, 0u);
    }
}

// A download paused once a third of it is stored and resumed, whose resumed request is redirected to a mirror,
// answered with a version that changed meanwhile, or with bytes of another length or from another (or no named)
// place, or without a length, as an HTTP/1.0 body that ends at the close, whole or cut short: the item ends with the
// bytes of one version exactly (and their length), or fails with the reason, and the next run takes what it left
// only when that is whole.
TEST_F(CacheManagerFixture, AResumedDownloadEndsWithOneVersionExactlyOrFailsWithItsReason) {
    const std::string first = Pattern(1u << 20);
    std::string changed = first;
    for (char& byte : changed) byte = static_cast<char>(byte ^ 0x5A);
    const std::string changedPart = changed.substr(0, 700000);
    const size_t third = first.size() / 3;
    const std::string whole = std::to_string(first.size());
    const std::string tag = "ETag: \"v1\"\r\n";
    const std::string date = "Last-Modified: Mon, 01 Jan 2024 10:00:00 GMT\r\n";
    const std::string at = std::to_string(third);
    HTTPTestServer rangedMirror([&](const std::string& request) { return Reply::Ranged(request, first, tag); });
    HTTPTestServer wholeMirror([&](const std::string&) { return Reply::Ok(first); });
    const auto redirect = [](const std::string& location) {
        Reply reply;
        reply.head = "HTTP/1.0 302 Found\r\nLocation: " + location + "\r\nContent-Length: 0\r\n\r\n";
        return reply;
    };
    // The answer without its Content-Length, the connection closed after `size` bytes of its body.
    const auto unsized = [](Reply reply, size_t size = std::string::npos) {
        const size_t field = reply.head.find("Content-Length: ");
        reply.head.erase(field, reply.head.find("\r\n", field) + 2 - field);
        reply.closeAfter = size;
        return reply;
    };
    const struct {
        const char* name;
        std::string fields;                                // of the first answer
        std::function<Reply(const std::string&)> resumed;  // the answer to the resumed request
        bool isStream;
        const std::string* stored;  // the version the item ends with, or null when it fails
        std::string reason;
        bool isFirstUnsized = false;  // the first answer gives no length
    } cases[] = {
        {"mirrored.bin", tag, [&](const std::string&) { return redirect(URL(rangedMirror, "/mirrored")); }, false,
         &first, ""},
        {"mirrored-whole.bin", tag, [&](const std::string&) { return redirect(URL(wholeMirror, "/mirrored")); }, false,
         &first, ""},
        // Each request of a redirect loop still asks for the rest; the loop fails as any does.
        {"looping.bin", tag, [&](const std::string&) { return redirect("/item"); }, false, nullptr,
         "too many redirects (more than 10)"},
        {"changed.bin", tag,
         [&](const std::string& request) { return Reply::Ranged(request, changed, "ETag: \"v2\"\r\n"); }, false,
         &changed, ""},
        {"changed-range.bin", tag,
         [&](const std::string& request) { return Reply::Ranged(request, changed, "ETag: \"v2\"\r\n", true); },
         false, nullptr,
         "the server answered a resume from byte " + at +
             " with another version of the file (\"v2\" instead of \"v1\")"},
        {"redated-range.bin", date,
         [&](const std::string& request) {
             return Reply::Ranged(request, changed, "Last-Modified: Tue, 02 Jan 2024 10:00:00 GMT\r\n", true);
         },
         false, nullptr,
         "the server answered a resume from byte " + at +
             " with another version of the file (Tue, 02 Jan 2024 10:00:00 GMT instead of Mon, 01 Jan 2024 10:00:00 "
             "GMT)"},
        {"elsewhere.bin", tag, [&](const std::string& request) { return Reply::Ranged(request, first, tag, false, 0); },
         false, nullptr, "the server answered a resume from byte 0 instead of " + at},
        {"longer.bin", tag,
         [&](const std::string& request) { return Reply::Ranged(request, first + first, tag, true); }, false, nullptr,
         "the server answered a resume from byte " + at + " with a file of " + std::to_string(2 * first.size()) +
             " bytes instead of " + std::to_string(first.size())},
        {"unplaced.bin", tag,
         [&](const std::string&) {
             Reply reply = Reply::Ok(first.substr(third), tag);
             reply.head.replace(9, 6, "206 Partial Content");
             return reply;
         },
         false, nullptr, "the server answered a resume from byte " + at + " without a Content-Range"},
        // Without a length, the same version is held to the length its first answer gave, and a 206 to its own
        // Content-Range total, which must be that length too; another version has a length of its own.
        {"unsized-range.bin", tag,
         [&](const std::string& request) { return unsized(Reply::Ranged(request, first, tag)); }, false, &first, ""},
        {"unsized-range-cut.bin", tag,
         [&](const std::string& request) { return unsized(Reply::Ranged(request, first, tag), third); }, false, nullptr,
         "the connection closed after " + std::to_string(2 * third) + " of " + whole + " bytes"},
        {"unsized-range-longer.bin", tag,
         [&](const std::string& request) { return unsized(Reply::Ranged(request, first + first, tag, true)); }, false,
         nullptr,
         "the server answered a resume from byte " + at + " with a file of " + std::to_string(2 * first.size()) +
             " bytes instead of " + whole},
        {"unsized-whole.bin", tag, [&](const std::string&) { return unsized(Reply::Ok(first, tag)); }, false, &first,
         ""},
        {"unsized-short.bin", tag, [&](const std::string&) { return unsized(Reply::Ok(first, tag), 200000); }, false,
         nullptr, "the connection closed after 200000 of " + whole + " bytes"},
        {"unsized-cut.bin", tag, [&](const std::string&) { return unsized(Reply::Ok(first, tag), 700000); }, false,
         nullptr, "the connection closed after 700000 of " + whole + " bytes"},
        {"unsized-changed.bin", tag,
         [&](const std::string&) { return unsized(Reply::Ok(changedPart, "ETag: \"v2\"\r\n")); }, false,
         &changedPart, ""},
        {"unsized-first-range.bin", tag,
         [&](const std::string& request) { return unsized(Reply::Ranged(request, first, tag)); }, false, &first, "",
         true},
        {"unsized-first-range-cut.bin", tag,
         [&](const std::string& request) { return unsized(Reply::Ranged(request, first, tag), third); }, false, nullptr,
         "the connection closed after " + std::to_string(2 * third) + " of " + whole + " bytes", true},
        // Nothing known of the length: a whole answer of the same version that ends before the bytes held does not
        // make them the whole file.
        {"unsized-first-short.bin", tag, [&](const std::string&) { return unsized(Reply::Ok(first, tag), 200000); },
         false, nullptr,
         "the connection closed after 200000 bytes, short of the " + at + " already received", true},
        {"unsized-first-whole.bin", tag, [&](const std::string&) { return unsized(Reply::Ok(first, tag)); }, false,
         &first, "", true},
        {"unsized-first-sized-range.bin", tag,
         [&](const std::string& request) { return Reply::Ranged(request, first, tag); }, false, &first, "", true},
        // A stream's reader may have taken its first bytes: another version cannot replace them.
        {"changed-stream.bin", tag,
         [&](const std::string& request) { return Reply::Ranged(request, changed, "ETag: \"v2\"\r\n"); }, true,
         nullptr,
         "the server answered a resume with the whole file, and the bytes already handed on cannot be replaced"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HTTPTestServer server([&](const std::string& request) {
            if (request.find("\r\nRange: ") != std::string::npos) return c.resumed(request);
            // The first answer stops after a third of the body until the transfer is paused and resumed.
            Reply reply = c.isFirstUnsized ? unsized(Reply::Ok(first, c.fields)) : Reply::Ok(first, c.fields);
            reply.stallAfter = third;
            return reply;
        });
        cache->Request(S(c.name), S(URL(server, "/item")), String(), String(), c.isStream);
        CacheEntry* entry = cache->FindEntry(S(c.name));
        ASSERT_NE(entry, nullptr);
        ASSERT_TRUE(Pump([&] { return entry->GetReceived() >= static_cast<int64_t>(third); }));
        cache->PauseReceiving(S(c.name));
        Nalvora::ClientCore::HTTPConnectionManager* http = network->GetHTTPConnectionManager();
        ASSERT_TRUE(Pump([&] { return http->GetQueuedRequestCount() == 1 && http->GetActiveChannelCount() == 0; }));
        cache->ResumeReceiving(S(c.name));
        const float progress = PumpProgress(*cache, c.name);
        const std::vector<std::string> requests = server.Requests();
        ASSERT_GE(requests.size(), 2u);
        for (size_t i = 1; i < requests.size(); ++i) {
            EXPECT_NE(requests[i].find("\r\nRange: bytes=" + at + "-\r\nIf-Range: "), std::string::npos) << requests[i];
        }
        std::unique_ptr<CacheManager> next = MakeManager();
        next->SetRevalidate(false);
        if (c.stored == nullptr) {
            EXPECT_EQ(progress, -2.0f);
            EXPECT_EQ(std::string(cache->GetFailure(S(c.name)).GetBuffer()), c.reason);
            EXPECT_EQ(next->GetProgress(S(c.name), false), -1.0f);
            continue;
        }
        ASSERT_EQ(progress, 1.0f);
        EXPECT_EQ(entry->GetTotal(), c.stored->size());
        const std::string stored = CacheFile(*cache, c.name);
        const size_t header = cache->GetCacheHeaderSize(S(c.name));
        EXPECT_EQ(stored.size(), header + c.stored->size());
        EXPECT_TRUE(stored.size() > header && stored.substr(header) == *c.stored);
        EXPECT_EQ(next->GetProgress(S(c.name), false), 1.0f);
        EXPECT_TRUE(CacheFile(*next, c.name) == stored);
    }
    // The mirror that serves ranges was asked for the bytes still missing, of the version they belong to.
    const std::vector<std::string> mirrored = rangedMirror.Requests();
    ASSERT_EQ(mirrored.size(), 1u);
    EXPECT_NE(mirrored[0].find("\r\nRange: bytes=" + at + "-\r\nIf-Range: \"v1\"\r\n"), std::string::npos);
}

TEST_F(CacheManagerFixture, AppendsQueueBehindTheWritesAheadOfThemAndKeepEveryByteInOrder) {
    CacheFileEntry* entry = cache->CreateEntry(S("h.bin"));
    ASSERT_NE(entry, nullptr);
    entry->SetReceiveStatus(0, 0, false);
    const uint32_t step = CacheManager::kFlushThreshold + 1;
    const std::string bytes = Pattern(1 + 2 * step + 10);
    const std::string length = std::to_string(bytes.size());
    const std::string header = "HTTP/1.0 200 OK\r\nContent-Length: " + length + "\r\n\r\n";
    const int32_t total = static_cast<int32_t>(bytes.size());
    ASSERT_GT(CacheManager::OnFileData(bytes.data(), 1, total, false, header.c_str(), entry, cache.get()), 0);
    // Without a FileManager update in between, the first flush hands its bytes over behind the header; the next
    // bytes wait in the entry until the header's request is idle again.
    for (uint32_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        ASSERT_GT(CacheManager::OnFileData(bytes.data() + 1 + i * step, step, total, false, header.c_str(), entry,
                                           cache.get()),
                  0);
        EXPECT_EQ(entry->GetDataBuffer(0)->GetSize(), i == 0 ? 0u : step);
    }
    ASSERT_EQ(CacheManager::OnFileData(bytes.data() + 1 + 2 * step, 10, total, true, header.c_str(), entry,
                                       cache.get()),
              0);
    ASSERT_EQ(PumpProgress(*cache, "h.bin"), 1.0f);
    const std::string file = CacheFile(*cache, "h.bin");
    ASSERT_EQ(file.size(), cache->GetCacheHeaderSize(S("h.bin")) + bytes.size());
    EXPECT_EQ(file.compare(0, 4, "KXC2"), 0);
    EXPECT_TRUE(file.substr(file.size() - bytes.size()) == bytes);
}

TEST_F(CacheManagerFixture, AChunkLargerThanABufferFillsBlockSizedBuffers) {
    CacheFileEntry* entry = cache->CreateEntry(S("m.bin"));
    ASSERT_NE(entry, nullptr);
    entry->SetKind(CacheEntry::kKindMemory);
    entry->SetReceiveStatus(0, 0, false);
    const uint32_t block = FileManager::kDefaultStreamChunkSize;
    const std::string bytes = Pattern(2 * block + block / 2);
    const int32_t total = static_cast<int32_t>(bytes.size());
    const char* header = "HTTP/1.0 200 OK\r\n\r\n";
    ASSERT_GT(CacheManager::OnFileData(bytes.data(), 7, total, false, header, entry, cache.get()), 0);
    ASSERT_EQ(CacheManager::OnFileData(bytes.data() + 7, total - 7, total, true, header, entry, cache.get()), 0);
    // The buffer holding 7 bytes is not topped up: the chunk starts new buffers.
    const uint32_t sizes[] = {7, block, block, block / 2 - 7};
    ASSERT_EQ(entry->GetDataBufferCount(), 4u);
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(entry->GetDataBuffer(i)->GetCapacity(), block) << i;
        EXPECT_EQ(entry->GetDataBuffer(i)->GetSize(), sizes[i]) << i;
    }
    File file;
    String path = S("m.bin");
    float progress = 1.0f;
    uint32_t offset = 0;
    uint32_t size = 0;
    ASSERT_TRUE(CacheManager::OnFileOpen(path, file, progress, offset, size, cache.get()));
    const Buffer& content = file.GetConstBuffer();
    EXPECT_TRUE(std::string(reinterpret_cast<const char*>(content.GetData()), content.GetSize()) == bytes);
}

TEST_F(CacheManagerFixture, AnItemRemovedWithAppendsQueuedIsReceivedWholeWhenRequestedAgain) {
    CacheFileEntry* entry = cache->CreateEntry(S("r.bin"));
    ASSERT_NE(entry, nullptr);
    entry->SetReceiveStatus(0, 0, false);
    const uint32_t step = CacheManager::kFlushThreshold + 1;
    const std::string first = Pattern(1 + 2 * step);
    const char* header = "HTTP/1.0 200 OK\r\nContent-Length: 9999999\r\n\r\n";
    CacheManager::OnFileData(first.data(), 1, 9999999, false, header, entry, cache.get());
    // The header and an append behind it hold both of the entry's requests; the next bytes wait for one.
    for (uint32_t i = 0; i < 2; ++i) {
        CacheManager::OnFileData(first.data() + 1 + i * step, step, 9999999, false, header, entry, cache.get());
        ASSERT_EQ(entry->GetDataBuffer(0)->GetSize(), i == 0 ? 0u : step);
    }
    ASSERT_TRUE(entry->HasFlags(CacheEntry::kFlagWritePending));
    // The removal drops the queued writes unwritten; the next transfer must not wait for them.
    ASSERT_TRUE(kernel->CacheRemoveFile(S("r.bin")));

    // Larger than a data buffer: what the header write does not take needs an append.
    const std::string body = Pattern(2 * FileManager::kDefaultStreamChunkSize + 5);
    HTTPTestServer server([&](const std::string&) { return Reply::Ok(body); });
    cache->Request(S("r.bin"), S(URL(server, "/r.bin")));
    ASSERT_EQ(PumpProgress(*cache, "r.bin"), 1.0f);
    const std::string file = CacheFile(*cache, "r.bin");
    ASSERT_EQ(file.size(), cache->GetCacheHeaderSize(S("r.bin")) + body.size());
    EXPECT_TRUE(file.substr(file.size() - body.size()) == body);
}

// --- Hooks ---

TEST_F(CacheManagerFixture, TheOpenHookDropsLeadingFoldersTheCloseHookDoesNot) {
    Buffer data;
    data.AddData(5, "hello");
    ASSERT_TRUE(cache->WriteFile(S("sub/a.png"), data));
    File file;
    ASSERT_TRUE(file.OpenForLoad("dir/sub/a.png", true, ""));
    const Buffer& content = file.GetConstBuffer();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(content.GetData()), content.GetSize()), "hello");
    file.Close();

    CacheEntry* entry = cache->FindEntry(S("sub/a.png"));
    ASSERT_NE(entry, nullptr);
    entry->ClearFlags(CacheEntry::kFlagClosed);
    CacheManager::OnFileClose(S("dir/sub/a.png"), cache.get());
    EXPECT_FALSE(entry->HasFlags(CacheEntry::kFlagClosed));
    CacheManager::OnFileClose(S("sub/a.png"), cache.get());
    EXPECT_TRUE(entry->HasFlags(CacheEntry::kFlagClosed));
}

TEST_F(CacheManagerFixture, AStreamMovesItsBufferedBytesIntoAFileWithRoom) {
    CacheFileEntry* entry = cache->CreateEntry(S("e.ogv"));
    ASSERT_NE(entry, nullptr);
    entry->SetKind(CacheEntry::kKindStream);
    entry->SetReceiveStatus(0, 0, false);
    const std::string bytes = Pattern(10000);
    const char* header = "HTTP/1.0 200 OK\r\nContent-Length: 50000\r\n\r\n";
    ASSERT_GT(CacheManager::OnFileData(bytes.data(), 10000, 50000, false, header, entry, cache.get()), 0);

    File file;
    String path = S("e.ogv");
    float progress = 0.0f;
    uint32_t offset = 0;
    uint32_t size = 0;
    ASSERT_TRUE(CacheManager::OnFileOpen(path, file, progress, offset, size, cache.get()));
    const Buffer& content = file.GetConstBuffer();
    EXPECT_GT(content.GetCapacity() - 10000, CacheManager::kStreamMinimumRoom);
    EXPECT_TRUE(std::string(reinterpret_cast<const char*>(content.GetData()), content.GetSize()) == bytes);
    EXPECT_EQ(entry->GetDataBuffer(0)->GetSize(), 0u);
    EXPECT_EQ(size, 50000u);
}

// --- Limits ---

TEST_F(CacheManagerFixture, AnEndlessDocumentKeptInMemoryFailsAtItsLimitWithOneLine) {
    LogRecorder log;
    CacheManager::SetMemoryItemLimit(1u << 20);
    Reply reply;
    reply.head = "HTTP/1.0 200 OK\r\n\r\n";
    reply.body = Pattern(65536);
    reply.repeat = 1000000;
    HTTPTestServer server([&](const std::string&) { return reply; });
    const char* names[] = {"Nalvora@@Cache@@Temp/00000001.xml", "Nalvora@@Cache@@Temp/00000002.xml"};
    for (const char* name : names) cache->Request(S(name), S(URL(server, "/endless.xml")));
    network->GetHTTPConnectionManager()->SetMaxActive(2);
    for (const char* name : names) {
        EXPECT_EQ(PumpProgress(*cache, name), -2.0f) << name;
        EXPECT_EQ(cache->FindEntry(S(name))->GetBufferedSize(), 0u) << name;
    }
    // One line for a failed item (at most one a frame), never one a chunk.
    const std::string line = "failed: past the 1024 KB an item kept in memory may hold (DownloadMemoryMaxKB)";
    size_t lines = 0;
    for (size_t at = log.Text().find(line); at != std::string::npos; at = log.Text().find(line, at + 1)) ++lines;
    EXPECT_GE(lines, 1u) << log.Text();
    EXPECT_LE(lines, 2u) << log.Text();
    CacheManager::SetMemoryItemLimit(CacheManager::kDefaultMemoryItemLimit);
}

TEST_F(CacheManagerFixture, AStreamHoldsWhatItsReaderHasNotTakenWithinItsLimitAndArrivesWhole) {
    CacheManager::SetMemoryItemLimit(1u << 20);
    const std::string body = Pattern(48u << 20);
    HTTPTestServer server([&](const std::string&) { return Reply::Ok(body); });
    cache->Request(S("s.ogg"), S(URL(server, "/s.ogg")), String(), String(), true);
    CacheEntry* entry = cache->FindEntry(S("s.ogg"));
    ASSERT_NE(entry, nullptr);
    // Unread, the stream stops taking bytes once it holds its limit: at most one delivery of the HTTP client more.
    // How much the first deliveries bring depends on the machine's pace (a stream whose first delivery stays
    // below the limit takes no more until it is read), so the wait is for the first bytes.
    const uint64_t bound = (1u << 20) + Nalvora::ClientCore::HTTPRequest::kMaxPendingBody;
    ASSERT_TRUE(Pump([&] { return entry->GetBufferedSize() > 0; }));
    for (int frame = 0; frame < 300; ++frame) {
        network->Update();
        ASSERT_LE(entry->GetBufferedSize(), bound);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Its reader takes the bytes as they come, and gets all of them.
    std::string read;
    ASSERT_TRUE(Pump([&] {
        File file;
        String path = S("s.ogg");
        float progress = 0.0f;
        uint32_t offset = 0;
        uint32_t size = 0;
        if (CacheManager::OnFileOpen(path, file, progress, offset, size, cache.get())) {
            const Buffer& content = file.GetConstBuffer();
            read.append(reinterpret_cast<const char*>(content.GetData()), content.GetSize());
        }
        return read.size() >= body.size();
    }, TestFixtures::kLongEventLimit)) << read.size() << " read, " << entry->GetBufferedSize() << " held in " << entry->GetDataBufferCount()
               << " buffers, progress " << cache->GetProgress(S("s.ogg"), false) << ", channels "
               << network->GetHTTPConnectionManager()->GetActiveChannelCount();
    EXPECT_TRUE(read == body);
    CacheManager::SetMemoryItemLimit(CacheManager::kDefaultMemoryItemLimit);
}

// Two files of 1 MiB that earlier runs left in the cache folder, "cache/older" a year before "cache/old".
void WriteOldFiles(const TempFolder& folder) {
    folder.MakeFolder("cache");
    for (const char* old : {"cache/older", "cache/old"}) {
        ASSERT_TRUE(folder.Write(old, Pattern(1u << 20)));
        const time_t stamp = std::strcmp(old, "cache/older") == 0 ? 1500000000 : 1530000000;
        const utimbuf times = {stamp, stamp};
        ASSERT_EQ(utime(folder.Path(old).c_str(), &times), 0);
    }
}

TEST_F(CacheManagerFixture, TheFolderKeepsWithinItsLimitByDeletingTheOldestUnusedFilesFirst) {
    LogRecorder log;
    CacheManager::SetFolderSizeLimit(3u << 20);
    ASSERT_NO_FATAL_FAILURE(WriteOldFiles(folder));
    const std::string first = Pattern(1536u << 10);
    const std::string second = Pattern(3u << 20);
    HTTPTestServer server([&](const std::string& request) {
        return Reply::Ok(request.find("/second") != std::string::npos ? second : first);
    });
    cache->Request(S("first.bin"), S(URL(server, "/first")));
    ASSERT_EQ(PumpProgress(*cache, "first.bin"), 1.0f);
    EXPECT_FALSE(Exists(folder, "cache/older"));
    EXPECT_TRUE(Exists(folder, "cache/old"));
    // What cannot fit even without every unused file fails, with one line, and the used files stay.
    cache->Request(S("second.bin"), S(URL(server, "/second")));
    EXPECT_EQ(PumpProgress(*cache, "second.bin"), -2.0f);
    EXPECT_TRUE(log.Has("Cache : 'second.bin' failed: the cache folder is full at its limit of 3 MB (CacheFolderMaxMB)"))
        << log.Text();
    EXPECT_FALSE(Exists(folder, "cache/old"));
    const std::string stored = CacheFile(*cache, "first.bin");
    EXPECT_TRUE(stored.size() > first.size() && stored.substr(stored.size() - first.size()) == first);
    CacheManager::SetFolderSizeLimit(CacheManager::kDefaultFolderSizeLimit);
}

// The size limits as a test sets them, back to their defaults at its end whatever happens.
struct LimitsGuard {
    LimitsGuard(uint32_t memory, uint64_t folder) {
        CacheManager::SetMemoryItemLimit(memory);
        CacheManager::SetFolderSizeLimit(folder);
    }
    ~LimitsGuard() {
        CacheManager::SetMemoryItemLimit(CacheManager::kDefaultMemoryItemLimit);
        CacheManager::SetFolderSizeLimit(CacheManager::kDefaultFolderSizeLimit);
    }
};

uint64_t SizeOnDisk(const String& path) {
    struct stat status;
    return stat(path.GetBuffer(), &status) == 0 ? static_cast<uint64_t>(status.st_size) : 0;
}

TEST_F(CacheManagerFixture, AnEndlessFileWaitsForItsWriterAndEndsAtTheFolderLimitWhileTheWriterLags) {
    LogRecorder log;
    LimitsGuard limits(1u << 20, 0);
    Reply reply;
    reply.head = "HTTP/1.0 200 OK\r\n\r\n";
    reply.body = Pattern(1u << 20);
    reply.repeat = 1000000;
    HTTPTestServer server([&](const std::string&) { return reply; });
    cache->Request(S("endless.bin"), S(URL(server, "/endless.bin")));
    CacheEntry* entry = cache->FindEntry(S("endless.bin"));
    ASSERT_NE(entry, nullptr);
    // What the item holds unwritten passes its limit by one delivery of the HTTP client at most: an item holding
    // nothing takes whatever comes.
    const uint64_t bound = (1u << 20) + Nalvora::ClientCore::HTTPRequest::kMaxPendingBody;
    // Frames in which the FileManager writes nothing (a writer that lags), then frames in which it writes.
    ASSERT_TRUE(TestFixtures::WaitUntil([&] {
        network->Update();
        return entry->GetBufferedSize() > 0;
    }, nullptr, std::chrono::milliseconds(1)));
    for (int frame = 0; frame < 200; ++frame) {
        network->Update();
        ASSERT_LE(entry->GetBufferedSize(), bound) << frame;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(Pump([&] {
        EXPECT_LE(entry->GetBufferedSize(), bound);
        return SizeOnDisk(entry->GetPath()) > (8u << 20);
    })) << SizeOnDisk(entry->GetPath());
    EXPECT_GT(cache->GetProgress(S("endless.bin"), false), -1.0f);

    // The writer stalls again with the memory limit lifted: what waits in memory counts in the folder, whose
    // limit ends the transfer although the disk holds far less. (A bound on the wait keeps a player that counted
    // the disk alone from taking gigabytes.)
    CacheManager::SetMemoryItemLimit(0);
    CacheManager::SetFolderSizeLimit(64u << 20);
    uint64_t onDisk = 0;
    ASSERT_TRUE(TestFixtures::WaitUntil([&] {
        network->Update();
        onDisk = SizeOnDisk(entry->GetPath());
        return entry->GetReceived() == CacheEntry::kReceivedFailed || entry->GetBufferedSize() > (256u << 20);
    }, nullptr, std::chrono::milliseconds(1)));
    EXPECT_EQ(entry->GetReceived(), CacheEntry::kReceivedFailed) << entry->GetBufferedSize() << " held";
    EXPECT_LT(onDisk, 64u << 20);
    EXPECT_TRUE(
        log.Has("Cache : 'endless.bin' failed: the cache folder is full at its limit of 64 MB (CacheFolderMaxMB)"))
        << log.Text();
    // Once the writer has caught up, the item reads as failed.
    EXPECT_EQ(PumpProgress(*cache, "endless.bin"), -2.0f);
}

// The deliveries of a transfer as the HTTP client makes them, with the FileManager's updates at the test's hand: a
// file being written counts once in the folder, whether its bytes wait for the writer or the writer has landed
// them and the next update has yet to settle them, so that a delivery that fits is taken.
TEST_F(CacheManagerFixture, AFileBeingWrittenCountsOnceInTheFolderWhateverTheWritersPace) {
    LogRecorder log;
    LimitsGuard limits(CacheManager::kDefaultMemoryItemLimit, 3u << 20);
    ASSERT_NO_FATAL_FAILURE(WriteOldFiles(folder));
    constexpr uint32_t kPiece = 512u << 10;
    const std::string body = Pattern(3 * kPiece);
    const std::string head = "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    CacheFileEntry* entry = cache->CreateEntry(S("first.bin"));
    ASSERT_NE(entry, nullptr);
    entry->SetReceiveStatus(0, 0, false);
    const auto deliver = [&](uint32_t piece) {
        return CacheManager::OnFileData(body.data() + piece * kPiece, kPiece, static_cast<int64_t>(body.size()),
                                        piece == 2, head.c_str(), entry, cache.get());
    };
    // The first piece goes behind the header in one write, which the FileManager's next update hands to its writer.
    ASSERT_GT(deliver(0), 2);
    const uint64_t firstWrite = entry->GetHeaderSize() + kPiece;
    EXPECT_EQ(SizeOnDisk(entry->GetPath()), 0u);
    EXPECT_EQ(cache->GetCacheFolderSize(), (2u << 20) + firstWrite);
    kernel->GetFileManager()->Update();
    ASSERT_TRUE(TestFixtures::WaitUntil([&] { return SizeOnDisk(entry->GetPath()) == firstWrite; }));
    EXPECT_EQ(cache->GetCacheFolderSize(), (2u << 20) + firstWrite);
    // The second piece brings the folder to its limit; the third makes room by deleting the oldest file, and fits.
    ASSERT_GT(deliver(1), 2);
    EXPECT_EQ(deliver(2), Nalvora::ClientCore::kHTTPDataFinished);
    EXPECT_EQ(entry->GetReceived(), static_cast<int64_t>(body.size())) << log.Text();
    EXPECT_EQ(PumpProgress(*cache, "first.bin"), 1.0f);
    EXPECT_TRUE(log.Has("Cache : 1 old file(s) deleted to keep the folder within 3 MB")) << log.Text();
    EXPECT_FALSE(Exists(folder, "cache/older"));
    EXPECT_TRUE(Exists(folder, "cache/old"));
    EXPECT_TRUE(CacheFile(*cache, "first.bin").substr(entry->GetHeaderSize()) == body);
    EXPECT_EQ(cache->GetCacheFolderSize(), (1u << 20) + entry->GetHeaderSize() + body.size());
}

TEST_F(CacheManagerFixture, LengthsAndFilesPastFourGigabytesAreCountedWhole) {
    const uint64_t huge = 5000000000ull;
    const std::string header = "HTTP/1.0 200 OK\r\nContent-Length: 5000000000\r\n\r\n";
    const std::string bytes = Pattern(4096);
    // A length the folder could never hold fails before any byte is kept; without a folder limit it is the
    // item's total, whose progress starts from 0.
    for (const uint64_t folderLimit : {CacheManager::kDefaultFolderSizeLimit, uint64_t(0)}) {
        SCOPED_TRACE(folderLimit);
        LogRecorder log;
        LimitsGuard limits(CacheManager::kDefaultMemoryItemLimit, folderLimit);
        const String name = S(folderLimit != 0 ? "refused.bin" : "taken.bin");
        CacheFileEntry* entry = cache->CreateEntry(name);
        ASSERT_NE(entry, nullptr);
        entry->SetReceiveStatus(0, 0, false);
        const int32_t answer = CacheManager::OnFileData(bytes.data(), 4096, static_cast<int64_t>(huge), false,
                                                        header.c_str(), entry, cache.get());
        EXPECT_EQ(entry->GetTotal(), huge);
        if (folderLimit != 0) {
            EXPECT_EQ(answer, Nalvora::ClientCore::kHTTPDataFinished);
            EXPECT_EQ(cache->GetProgress(name, false), -2.0f);
            // The item alone passes the limit, however little the folder holds: that is what the user is told.
            EXPECT_TRUE(log.Has("Cache : 'refused.bin' failed: its 5000000000 bytes announced pass the cache "
                                "folder's limit of 4096 MB (CacheFolderMaxMB)"))
                << log.Text();
            EXPECT_STREQ(cache->GetFailure(name).GetBuffer(), "it is larger than the cache's limit of 4096 MB "
                                                              "(CacheFolderMaxMB): 5000000000 bytes announced");
        } else {
            EXPECT_GT(answer, 2);
            EXPECT_EQ(entry->GetReceived(), 4096);
            const float progress = cache->GetProgress(name, false);
            EXPECT_GE(progress, 0.0f);
            EXPECT_LT(progress, 0.001f);
        }
    }

    // A cache file of more than 4 GiB (sparse) reads back with its header's length.
    folder.MakeFolder("cache");
    const std::string big = folder.Path("cache/big.bin");
    const std::string head = Kxc2(static_cast<uint32_t>(cache->GetDay()), "big.bin", "", "", "5000000000");
    ASSERT_TRUE(folder.Write("cache/big.bin", head));
    ASSERT_EQ(truncate(big.c_str(), static_cast<off_t>(head.size() + huge)), 0);
    CacheFileEntry* entry = CacheFileEntry::Create(S("big.bin"));
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(entry->ReadCacheHeader(S(big)));
    EXPECT_EQ(std::string(entry->GetContentLength().GetBuffer()), "5000000000");
    CacheFileEntry::Destroy(entry);

    // An unused file of 5 GiB counts in the folder's size: the first store past the default limit deletes it.
    LogRecorder log;
    ASSERT_EQ(std::rename(big.c_str(), folder.Path("cache/old").c_str()), 0);
    Buffer data;
    data.AddData(5, "small");
    EXPECT_TRUE(cache->WriteFile(S("small.txt"), data));
    EXPECT_FALSE(Exists(folder, "cache/old"));
    EXPECT_TRUE(log.Has("Cache : 1 old file(s) deleted to keep the folder within 4096 MB")) << log.Text();
}

TEST_F(CacheManagerFixture, ReceivedBytesAreCountedPastTwoGigabytes) {
    CacheFileEntry* entry = cache->CreateEntry(S("big.bin"));
    ASSERT_NE(entry, nullptr);
    entry->SetReceiveStatus(0x7FFFFF00, 0, false);
    const std::string bytes = Pattern(4096);
    const int32_t answer =
        CacheManager::OnFileData(bytes.data(), 4096, 0, false, "HTTP/1.0 200 OK\r\n\r\n", entry, cache.get());
    // Not one of the answers that end, suspend or refuse a transfer.
    EXPECT_GT(answer, 2);
    EXPECT_EQ(entry->GetReceived(), 0x7FFFFF00LL + 4096);
}

// The main thread's count of bytes read (its read calls, whatever they read from).
uint64_t MainThreadBytesRead() {
    std::ifstream io("/proc/self/task/" + std::to_string(gettid()) + "/io");
    std::string key;
    uint64_t value = 0;
    while (io >> key >> value) {
        if (key == "rchar:") return value;
    }
    return 0;
}

long ResidentMegabytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.compare(0, 6, "VmRSS:") == 0) return std::stol(line.substr(6)) / 1024;
    }
    return -1;
}

// 512 MiB without a length: the writer keeps pace with a bounded store of bytes, no frame does more than hand bytes
// over (the main thread reads nothing back: its own read calls stay far below the file), and the count is written
// over the blanks of the first header, which the next run takes.
TEST_F(CacheManagerFixture, FiveHundredMegabytesWithoutALengthAreStoredWithoutReadingThemBack) {
    constexpr uint32_t kBlock = 1u << 20;
    constexpr uint32_t kBlocks = 512;
    Reply reply;
    reply.body = Pattern(kBlock);
    reply.repeat = kBlocks;
    HTTPTestServer server([&](const std::string&) { return reply; });
    const long before = ResidentMegabytes();
    const uint64_t readBefore = MainThreadBytesRead();
    cache->Request(S("large.bin"), S(URL(server, "/large.bin")));
    long peak = before;
    double longestFrame = 0;
    float progress = 0.0f;
    ASSERT_TRUE(Pump([&] {
        timespec start;
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
        progress = cache->GetProgress(S("large.bin"), false);
        timespec end;
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &end);
        longestFrame = std::max(longestFrame, double(end.tv_sec - start.tv_sec) + 1e-9 * (end.tv_nsec - start.tv_nsec));
        peak = std::max(peak, ResidentMegabytes());
        return progress < 0.0f || progress >= 1.0f;
    }, TestFixtures::kLongEventLimit));
    ::testing::Test::RecordProperty("resident_growth_megabytes", std::to_string(peak - before));
    ::testing::Test::RecordProperty("longest_status_cpu_seconds", std::to_string(longestFrame));
    EXPECT_EQ(progress, 1.0f);
    // Under the thread sanitizer every byte touched has a shadow several times its size.
    if (!TestFixtures::kIsThreadSanitized) {
        EXPECT_LT(peak - before, 300) << "before " << before;
    }
    EXPECT_LT(MainThreadBytesRead() - readBefore, uint64_t(16) << 20);
    EXPECT_LT(longestFrame, 1.0);

    const uint64_t total = uint64_t(kBlock) * kBlocks;
    const String path = cache->GetCacheFilePath(S("large.bin"));
    const std::string header =
        Kxc2(static_cast<uint32_t>(cache->GetDay()), "large.bin", "", "", std::string(10, ' ') + std::to_string(total));
    EXPECT_EQ(SizeOnDisk(path), header.size() + total);
    std::ifstream file(path.GetBuffer(), std::ios::binary);
    std::string head(header.size() + 16, '\0');
    file.read(&head[0], static_cast<std::streamsize>(head.size()));
    EXPECT_EQ(head, header + reply.body.substr(0, 16));
    std::string tail(kBlock, '\0');
    file.seekg(static_cast<std::streamoff>(header.size() + total - kBlock));
    file.read(&tail[0], kBlock);
    EXPECT_TRUE(tail == reply.body);
    std::unique_ptr<CacheManager> next = MakeManager();
    next->SetRevalidate(false);
    EXPECT_EQ(next->GetProgress(S("large.bin"), false), 1.0f);
}

// Past 4 GiB without a length: the transfer's first bytes go behind the header, the file is then made sparse to
// stand for the gigabytes in between (the count set to match), and the last delivery ends it.
TEST_F(CacheManagerFixture, ATransferWithoutALengthPastFourGigabytesIsStoredWhole) {
    LimitsGuard limits(CacheManager::kDefaultMemoryItemLimit, 0);
    const uint64_t total = 5000000000ull;
    const std::string bytes = Pattern(4096);
    const char* response = "HTTP/1.0 200 OK\r\n\r\n";
    CacheFileEntry* entry = cache->CreateEntry(S("huge.bin"));
    ASSERT_NE(entry, nullptr);
    entry->SetReceiveStatus(0, 0, false);
    ASSERT_GT(CacheManager::OnFileData(bytes.data(), 4096, 0, false, response, entry, cache.get()), 2);
    ASSERT_TRUE(Pump([&] { return !kernel->GetFileManager()->IsWriteQueued(entry->GetPath()); }));
    const std::string header = Kxc2(static_cast<uint32_t>(cache->GetDay()), "huge.bin", "", "", std::string(19, ' '));
    ASSERT_EQ(SizeOnDisk(entry->GetPath()), header.size() + 4096);
    ASSERT_EQ(truncate(entry->GetPath().GetBuffer(), static_cast<off_t>(header.size() + total - 4096)), 0);
    entry->SetReceiveStatus(static_cast<int64_t>(total - 4096), 0, false);
    EXPECT_EQ(CacheManager::OnFileData(bytes.data(), 4096, 0, true, response, entry, cache.get()),
              Nalvora::ClientCore::kHTTPDataFinished);
    EXPECT_EQ(PumpProgress(*cache, "huge.bin"), 1.0f);

    EXPECT_EQ(SizeOnDisk(entry->GetPath()), header.size() + total);
    std::ifstream file(entry->GetPath().GetBuffer(), std::ios::binary);
    std::string head(header.size(), '\0');
    file.read(&head[0], static_cast<std::streamsize>(head.size()));
    EXPECT_EQ(head, Kxc2(static_cast<uint32_t>(cache->GetDay()), "huge.bin", "", "", "         5000000000"));
    std::string tail(4096, '\0');
    file.seekg(static_cast<std::streamoff>(header.size() + total - 4096));
    file.read(&tail[0], 4096);
    EXPECT_TRUE(tail == bytes);
    std::unique_ptr<CacheManager> next = MakeManager();
    next->SetRevalidate(false);
    EXPECT_EQ(next->GetProgress(S("huge.bin"), false), 1.0f);
}

// --- Folders ---

TEST_F(CacheManagerFixture, EachApplicationHasItsOwnFolder) {
    Buffer data;
    data.AddData(3, "one");
    for (bool emptyOnQuit : {false, true}) {
        SCOPED_TRACE(emptyOnQuit);
        cache->SetEmptyCacheOnQuit(false);
        cache->OpenCacheFolder(S("First"));
        const std::string first = cache->GetCacheFolder().GetBuffer();
        ASSERT_TRUE(cache->WriteFile(S("f.txt"), data));
        cache->OpenCacheFolder(S("Second"));
        EXPECT_NE(std::string(cache->GetCacheFolder().GetBuffer()), first);
        ASSERT_TRUE(cache->WriteFile(S("s.txt"), data));
        EXPECT_EQ(cache->GetProgress(S("f.txt"), false), -1.0f);

        cache->SetEmptyCacheOnQuit(emptyOnQuit);
        cache->OpenCacheFolder(S("First"));
        EXPECT_EQ(cache->GetProgress(S("f.txt"), false), 1.0f);
        // Only the folder left behind is emptied.
        cache->OpenCacheFolder(S("Second"));
        EXPECT_EQ(cache->GetProgress(S("s.txt"), false), emptyOnQuit ? -1.0f : 1.0f);
        cache->SetEmptyCacheOnQuit(false);
        cache->OpenCacheFolder(S("First"));
        EXPECT_EQ(cache->GetProgress(S("f.txt"), false), emptyOnQuit ? -1.0f : 1.0f);
        cache->Empty(true);
        cache->OpenCacheFolder(S("Second"));
        cache->Empty(true);
    }
}

}  // namespace
