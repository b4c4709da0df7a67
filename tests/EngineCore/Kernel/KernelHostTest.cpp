// The Kernel's host services: cache file names, the forwarding to the host's callbacks and their
// fall-backs, cached file properties, client options and functions, URL opening and the paths.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GameFactory.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Base/Buffer.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "EngineCore/LowLevel/Core/Images/ImageUtils.h"
#include "EngineCore/LowLevel/Core/System/System.h"
#include "EngineCore/LowLevel/Core/Text/TempFolder.h"
#include "EngineCore/Q3VX/Q3VXAIEngineAPI.h"
#include "ResourceTestSupport.h"
#include "Support/EventWait.h"

using namespace Nalvora::EngineCore;
using ResourceTestSupport::LogRecorder;

namespace {

// What the host's callbacks were called with.
struct Host {
    // One line per callback, with the name as the host received it, so the tests also see how the
    // Kernel turned a file name into a cache path.
    std::vector<std::string> calls;
    // What OnCacheStatus answers; a test sets it before the call. 1.0 stands for a complete file.
    float progress = 0.0f;
    int32_t networkStatusSeen = -1;
};

// Most of the callbacks are registered without user data, so they find the test's record here. It
// is set from SetUp to TearDown, and Called uses it without a check: no callback may fire outside
// that span.
Host* g_host = nullptr;

void Called(const std::string& call) { g_host->calls.push_back(call); }

// The suffix shows the flag the host was given, which can differ from the one passed to
// CacheAddFile.
void OnCacheAddFile(const String& name, const String& url, const String&, bool stream, void*) {
    Called(std::string("add ") + name.GetBuffer() + " " + url.GetBuffer() + (stream ? " stream" : ""));
}
float OnCacheStatus(const String& name, void*) {
    Called(std::string("status ") + name.GetBuffer());
    return g_host->progress;
}
bool OnCacheRemove(const String& name, void*) {
    Called(std::string("remove ") + name.GetBuffer());
    return true;
}
// Reads the network status through the Kernel passed as user data, from inside the CreateServer
// call. Looking after the call would not tell what the status was when the host was asked.
void OnCreateServer(uint16_t port, void* userData) {
    g_host->networkStatusSeen = static_cast<Kernel*>(userData)->GetNetworkState()->status;
    Called("server " + std::to_string(port));
}
void OnSearch(uint16_t port, void*) { Called("search " + std::to_string(port)); }

// Starts the Kernel for each test and shuts it down afterwards. The Kernel is a single shared
// instance, so whatever a test sets on it has to be taken back, here or at the end of that test.
class KernelHost : public ::testing::Test {
protected:
    void SetUp() override {
        kernel = Kernel::GetInstance();
        ASSERT_TRUE(kernel->Init(1));
        g_host = &host;
    }
    // The callbacks are removed before g_host is cleared, since they write through it.
    void TearDown() override {
        kernel->SetCacheAddFileCallback(nullptr, nullptr);
        kernel->SetCacheFileStatusCallback(nullptr, nullptr);
        kernel->SetCacheRemoveFileCallback(nullptr, nullptr);
        kernel->SetCreateServerCallback(nullptr, nullptr);
        kernel->SetSearchForServersCallback(nullptr, nullptr);
        kernel->SetHomePath(String());
        kernel->Shutdown();
        g_host = nullptr;
    }

    Kernel* kernel = nullptr;
    Host host;
};

}  // namespace

TEST_F(KernelHost, CacheFileNamesByKind) {
    // The extension picks the folder whatever its case, while the name keeps its spelling:
    // "Sub/Hero.MSH" goes under Resources/Meshes/ unchanged. A refused name gives an empty string
    // and a warning. The reserved temporary prefix skips the check of the form, but not the one
    // against leaving the folder, as the last row shows.
    const struct {
        const char* name;
        const char* cacheName;
        bool warns;
    } cases[] = {
        {"a.tga", "Resources/Textures/a.tga", false},
        {"Sub/Hero.MSH", "Resources/Meshes/Sub/Hero.MSH", false},
        {"level.scn", "Scenes/level.scn", false},
        {"tree.mdo", "Models/tree.mdo", false},
        {"game.vxk", "game.vxk", false},
        {"GAME.VXK", "GAME.VXK", false},
        {"a.abc", "a.abc", false},            // no kind for the extension
        {"Nalvora@@Cache@@Temp7", "Nalvora@@Cache@@Temp7", false},  // no form check
        {"abc", "", true},
        {".abc", "", true},
        {"a.tg", "", true},
        {"../a.tga", "", true},               // would leave the cache folder
        {"/etc/a.tga", "", true},
        {"a\\b.tga", "", true},
        {"Nalvora@@Cache@@Temp/../../x", "", true},
    };
    for (const auto& c : cases) {
        // A recorder per row, so that a warning counts for the name that caused it.
        LogRecorder log;
        EXPECT_STREQ(kernel->MakeCacheFileName(String(c.name)).GetBuffer(), c.cacheName) << c.name;
        EXPECT_EQ(!log.Warnings().empty(), c.warns) << c.name;
    }
    LogRecorder log;
    kernel->MakeCacheFileName(String("abc"));
    EXPECT_EQ(log.Warnings(),
              (std::vector<std::string>{"Cache : invalid file name ( 'abc' ) : format must be 'filename.ext'"}));
}

TEST_F(KernelHost, ForwardingWithoutAHostFallsBack) {
    LogRecorder log;
    // The calls are grouped by service because the warnings are compared in order below: four for
    // packs, four for the cache, four for the network.
    EXPECT_EQ(kernel->LaunchPack(String("a.vxk"), String("none")), 0);
    kernel->InstallPack(String("a.vxk"));
    EXPECT_EQ(kernel->GetPackInstallationStatus(String("a.vxk")), 0.0f);
    EXPECT_FALSE(kernel->IsPackInstalled(String("a.vxk")));
    // -1 is the answer when no status can be had, which keeps it apart from a progress of 0.
    EXPECT_EQ(kernel->CacheGetFileStatus(String("a.tga")), -1.0f);
    EXPECT_EQ(kernel->CacheGetFileSendStatus(String("a.tga")), -1.0f);
    kernel->CachePauseFileReceiving(String("a.tga"));
    kernel->CacheResumeFileReceiving(String("a.tga"));
    kernel->CreateServer(5000);
    kernel->SearchForServers(5000);
    kernel->Authenticate(String("u"), String("l"), String("p"));
    kernel->DisconnectFromServer();
    // From here on the calls fall back without a warning; the expected list ends with the network
    // lines.
    EXPECT_FALSE(kernel->CacheWriteFile(String("a.tga"), Buffer()));
    EXPECT_FALSE(kernel->CacheRemoveFile(String("a.tga")));
    EXPECT_FALSE(kernel->CacheSendFile(String("a.tga"), String("t")));
    kernel->CacheAddFile(String("a.tga"), String("u"), String(), false);
    kernel->CacheEmpty();
    const std::string pack = "Pack install system not available...";
    const std::string cache = "Cache system not available...";
    const std::string network = "Networking system not available...";
    EXPECT_EQ(log.Warnings(), (std::vector<std::string>{pack, pack, pack, pack, cache, cache, cache, cache, network,
                                                        network, network, network}));
    // Without a host to answer, CreateServer must not leave the status pending.
    EXPECT_EQ(kernel->GetNetworkState()->status, Kernel::kNetworkStatusNone);
}

TEST_F(KernelHost, ForwardingToTheHost) {
    kernel->SetCacheAddFileCallback(&OnCacheAddFile, nullptr);
    kernel->SetCacheFileStatusCallback(&OnCacheStatus, nullptr);
    kernel->SetCacheRemoveFileCallback(&OnCacheRemove, nullptr);
    // OnCreateServer casts its user data back to the Kernel, so this has to be the Kernel's own
    // pointer.
    kernel->SetCreateServerCallback(&OnCreateServer, kernel);

    // Only movies are streamed; packs are added with an empty name.
    kernel->CacheAddFile(String("intro.ogg"), String("http://h/intro.ogg"), String(), true);
    // Streaming is asked for here as well, but a texture reaches the host without the flag.
    kernel->CacheAddFile(String("a.tga"), String("http://h/a.tga"), String(), true);
    kernel->InstallPack(String("http://h/p.vxk"));
    EXPECT_EQ(host.calls, (std::vector<std::string>{"add Resources/Movies/intro.ogg http://h/intro.ogg stream",
                                                    "add Resources/Textures/a.tga http://h/a.tga", "add  http://h/p.vxk"}));

    // An invalid name never reaches the host.
    host.calls.clear();
    // "abc" has no extension, so the status falls back to -1 before the host is asked.
    EXPECT_EQ(kernel->CacheGetFileStatus(String("abc")), -1.0f);
    EXPECT_TRUE(host.calls.empty());

    // A cancel removes a file that is not complete.
    host.progress = 1.0f;
    kernel->CacheCancelFileReceiving(String("a.tga"));
    EXPECT_EQ(host.calls, (std::vector<std::string>{"status Resources/Textures/a.tga"}));
    host.calls.clear();
    // Just below 1.0 the same call goes on from the status to the removal.
    host.progress = 0.99f;
    kernel->CacheCancelFileReceiving(String("a.tga"));
    EXPECT_EQ(host.calls,
              (std::vector<std::string>{"status Resources/Textures/a.tga", "remove Resources/Textures/a.tga"}));

    // The network status is pending when the host is asked to create a server.
    kernel->CreateServer(7000);
    EXPECT_EQ(host.networkStatusSeen, Kernel::kNetworkStatusPending);

    // A search needs its user data too.
    host.calls.clear();
    kernel->SetSearchForServersCallback(&OnSearch, nullptr);
    {
        // With a callback but null user data, the Kernel behaves as if no host were there: it
        // warns, and OnSearch is not called.
        LogRecorder log;
        kernel->SearchForServers(7000);
        EXPECT_EQ(log.Warnings(), (std::vector<std::string>{"Networking system not available..."}));
    }
    // OnSearch ignores the pointer; it only has to be non-null for the search to be forwarded.
    kernel->SetSearchForServersCallback(&OnSearch, &host);
    kernel->SearchForServers(7000);
    EXPECT_EQ(host.calls, (std::vector<std::string>{"search 7000"}));
}

TEST_F(KernelHost, CachedFilePropertiesFromTheDataFolder) {
    TestFixtures::TempFolder folder;
    // The parent folder is made before the one inside it.
    ASSERT_TRUE(folder.MakeFolder("Resources"));
    ASSERT_TRUE(folder.MakeFolder("Resources/Textures"));
    // Three rows of five pixels with three bytes each. Width and height differ, so swapping them
    // would show in the checks below.
    const uint8_t pixels[3 * 5 * 3] = {0};
    ASSERT_TRUE(ImageUtils::SaveTGAFile(folder.Path("Resources/Textures/a.tga").c_str(), 5, 3, 3, pixels, false, false));
    // The cache name Resources/Textures/a.tga is looked up under the home path, so "a.tga" now
    // finds the image just saved.
    kernel->SetHomePath(String(folder.Root().c_str()));

    float value = 0.0f;
    EXPECT_TRUE(kernel->CacheGetFileProperty(String("a.tga"), Kernel::kPropertyWidth, value));
    EXPECT_EQ(value, 5.0f);
    EXPECT_TRUE(kernel->CacheGetFileProperty(String("a.tga"), Kernel::kPropertyHeight, value));
    EXPECT_EQ(value, 3.0f);
    EXPECT_TRUE(kernel->CacheGetFileProperty(String("a.tga"), Kernel::kPropertySize, value));
    // The size is that of the file on disk, with the image header, not the 45 bytes of pixels.
    EXPECT_EQ(value, static_cast<float>(folder.Read("Resources/Textures/a.tga").size()));
    // Three ways to fail: a property number that does not exist, a texture that is not there, and
    // a name of another kind.
    EXPECT_FALSE(kernel->CacheGetFileProperty(String("a.tga"), 3, value));
    EXPECT_FALSE(kernel->CacheGetFileProperty(String("b.tga"), Kernel::kPropertyWidth, value));
    EXPECT_FALSE(kernel->CacheGetFileProperty(String("a.msh"), Kernel::kPropertyWidth, value));
    // Started here so that the warning can come from the refused path alone.
    LogRecorder log;
    EXPECT_FALSE(kernel->CacheGetFileProperty(String("../../a.tga"), Kernel::kPropertyWidth, value));
    EXPECT_FALSE(log.Warnings().empty());
}

TEST_F(KernelHost, ClientOptionsNeedAGame) {
    {
        LogRecorder log;
        kernel->SetClientOption(String("Server"), String("a"));
        EXPECT_EQ(log.Warnings(),
                  (std::vector<std::string>{"Kernel::SetClientOption called while no game is loaded, ignored."}));
        // The option was dropped, not kept for a game created later.
        EXPECT_EQ(kernel->FindClientOption(String("Server")), nullptr);
    }
    // Creating a game in the factory is enough for options to be taken; it need not be started.
    Game* game = kernel->GetGameFactory()->CreateGame();
    LogRecorder log;
    kernel->SetClientOption(String("Server"), String("a"));
    // The first value stays: setting an option again does not replace it, as the "a" below shows.
    kernel->SetClientOption(String("Server"), String("b"));
    ASSERT_NE(kernel->FindClientOption(String("Server")), nullptr);
    EXPECT_STREQ(kernel->FindClientOption(String("Server"))->GetBuffer(), "a");
    // The recorder started after the game was created, so its two lines belong to the two calls.
    EXPECT_EQ(log.Get().size(), 2u);
    EXPECT_EQ(log.Get()[0].text, "Client option: Server = a");
    // The test owns this reference and gives it back before TearDown shuts the Kernel down.
    game->Release();
}

TEST_F(KernelHost, ClientFunctionsRegisterOnce) {
    // The lookups below compare addresses: the table hands back the pointer it was given, so the
    // functions must outlive their registration.
    static const Q3VX::AIFunction first = {"first", nullptr};
    static const Q3VX::AIFunction second = {"second", nullptr};
    {
        LogRecorder log;
        EXPECT_TRUE(kernel->RegisterClientFunction(String("doIt"), &first));
        // A taken name is refused without a log line, and the lookup after this block still finds
        // the first function.
        EXPECT_FALSE(kernel->RegisterClientFunction(String("doIt"), &second));
        ASSERT_EQ(log.Get().size(), 1u);
        EXPECT_EQ(log.Get()[0].text, "Registered client function 'doIt'");
        EXPECT_EQ(log.Get()[0].category, 110);
    }
    EXPECT_EQ(kernel->FindClientFunction(String("doIt")), &first);

    // A table that cannot grow refuses and keeps what it had.
    ASSERT_TRUE(kernel->RegisterClientFunction(String("b"), &second));
    ASSERT_TRUE(kernel->RegisterClientFunction(String("c"), &second));
    ASSERT_TRUE(kernel->RegisterClientFunction(String("d"), &second));  // four entries: the arrays are full
    // Makes the next allocation fail, which is the one the fifth entry needs to grow the table.
    Memory::FailNextAllocations(1);
    EXPECT_FALSE(kernel->RegisterClientFunction(String("e"), &second));
    // Setting it back to 0 keeps an unused failure from hitting a later allocation.
    Memory::FailNextAllocations(0);
    EXPECT_EQ(kernel->FindClientFunction(String("e")), nullptr);
    EXPECT_EQ(kernel->FindClientFunction(String("d")), &second);

    // Leaves the shared Kernel's table without this test's names.
    for (const char* name : {"doIt", "b", "c", "d"}) kernel->UnregisterClientFunction(String(name));
    EXPECT_EQ(kernel->FindClientFunction(String("doIt")), nullptr);
}

TEST_F(KernelHost, URLsOpenThroughAnArgumentVector) {
    TestFixtures::TempFolder folder;
    const std::string opener = folder.Path("opener");
    const std::string output = folder.Path("arguments");
    // The script records how many arguments it got and the first of them. It writes to a side file
    // and renames it, because the test waits for the output to exist and could otherwise read it
    // half written.
    ASSERT_TRUE(folder.Write("opener", "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > '" + output + ".part'\nmv '" +
                                           output + ".part' '" + output + "'\n"));
    // The script has to be executable to be run as a program.
    ASSERT_EQ(chmod(opener.c_str(), 0755), 0);
    System::SetURLOpenerProgram(opener.c_str());

    // Shell syntax in the URL reaches the opener as one plain argument.
    const std::string url = "https://example.com/a b;touch '" + folder.Path("pwned") + "' $(id)";
    {
        LogRecorder log;
        kernel->OpenURL(String(url.c_str()), String("_blank"));
        EXPECT_TRUE(log.Warnings().empty());
    }
    // The opener runs as a process of its own and may still be at work when OpenURL returns.
    TestFixtures::WaitUntil([&] { return access(output.c_str(), F_OK) == 0; });
    // An argument count of 1 and the unchanged URL show that nothing was split or expanded.
    EXPECT_EQ(folder.Read("arguments"), "1\n" + url + "\n");
    EXPECT_NE(access(folder.Path("pwned").c_str(), F_OK), 0);

    // Other schemes are refused without running anything; a missing opener fails.
    unlink(output.c_str());
    for (const char* refused : {"file:///etc/passwd", "ftp://h/x", "javascript:alert(1)", "-help", ""}) {
        LogRecorder log;
        kernel->OpenURL(String(refused), String());
        EXPECT_EQ(log.Warnings().back(), "OpenURL system not available or did fail...") << refused;
    }
    System::SetURLOpenerProgram(folder.Path("missing").c_str());
    {
        LogRecorder log;
        kernel->OpenURL(String("HTTP://example.com/"), String());
        EXPECT_EQ(log.Warnings(), (std::vector<std::string>{"OpenURL system not available or did fail..."}));
    }
    // An opener started by mistake would write its output a little later, so it gets 50 ms before
    // the file is checked to be absent.
    usleep(50000);
    EXPECT_NE(access(output.c_str(), F_OK), 0);
    // The opener setting is not part of TearDown, so the test takes its own program out.
    System::SetURLOpenerProgram(nullptr);

    // With a host callback, the host opens it, under the same rule: web URLs only.
    struct Opener {
        // Leaves its mark in the string passed as user data, so an empty string means the host was
        // not called.
        static void Open(const String& url, const String& target, void* userData) {
            *static_cast<std::string*>(userData) = std::string(url.GetBuffer()) + " " + target.GetBuffer();
        }
    };
    std::string opened;
    kernel->SetOpenURLCallback(&Opener::Open, &opened);
    kernel->OpenURL(String("ftp://h/x"), String("_self"));
    EXPECT_EQ(opened, "");
    kernel->OpenURL(String("https://h/x"), String("_self"));
    EXPECT_EQ(opened, "https://h/x _self");
    // The callback holds the address of a local string and TearDown does not clear it, so it has
    // to go before the test ends.
    kernel->SetOpenURLCallback(nullptr, nullptr);
}

TEST_F(KernelHost, PathsAndLoadFolders) {
    EXPECT_TRUE(kernel->GetCurrentLoadFolder().IsEmpty());
    kernel->PopLoadFolder();  // empty: nothing
    kernel->SetDefaultLoadFolder(String("Default/"));
    EXPECT_STREQ(kernel->GetCurrentLoadFolder().GetBuffer(), "Default/");
    // A pushed folder wins over the default, and popping it brings the default back.
    ASSERT_TRUE(kernel->PushLoadFolder(String("Sub/")));
    EXPECT_STREQ(kernel->GetCurrentLoadFolder().GetBuffer(), "Sub/");
    kernel->PopLoadFolder();
    EXPECT_STREQ(kernel->GetCurrentLoadFolder().GetBuffer(), "Default/");

    kernel->SetGameSourcePath(String("game"));
    EXPECT_STREQ(kernel->GetDefaultSourcePath().GetBuffer(), "game");
    // The primary path takes precedence; the game path answered above because no primary was set.
    kernel->SetPrimarySourcePath(String("primary"));
    EXPECT_STREQ(kernel->GetDefaultSourcePath().GetBuffer(), "primary");
    struct Source {
        static String Redirect(const String& path) { return String("host:") + path; }
    };
    // The paths were set before the callback, yet come back changed: the redirection happens when
    // they are read, not when they are stored.
    kernel->SetSourcePathCallback(&Source::Redirect);
    EXPECT_STREQ(kernel->GetGameSourcePath().GetBuffer(), "host:game");
    EXPECT_STREQ(kernel->GetPrimarySourcePath().GetBuffer(), "host:primary");
    // Also not covered by TearDown, so it is removed here.
    kernel->SetSourcePathCallback(nullptr);

    // Shutdown empties the paths.
    kernel->Shutdown();
    // The getters still answer after a shut-down, with empty paths. TearDown's own Shutdown is
    // then a second one, which does nothing.
    EXPECT_TRUE(kernel->GetCurrentLoadFolder().IsEmpty());
    EXPECT_TRUE(kernel->GetDefaultSourcePath().IsEmpty());
}
