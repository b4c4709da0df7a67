// Tests of the script package "cache" called from Lua over the Kernel's cache operations and a real cache
// manager: its tables, reading back files from the game's saves folder and from mounted packs, and the
// local URIs and send targets it refuses.
#include <gtest/gtest.h>
#include <unistd.h>

#include <lua.hpp>

#include <memory>
#include <new>
#include <string>
#include <vector>

#include "CacheTestSupport.h"
#include "ClientCore/Cache/CacheManager.h"
#include "ClientCore/Engine/ClientSession.h"
#include "ClientCore/Network/NetworkManager.h"
#include "EngineCore/HighLevel/AI/AIHostFixture.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Cache.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "EngineCore/LowLevel/Core/Files/FileManager.h"
#include "EngineCore/LowLevel/Core/Files/PakFile.h"
#include "PackWriter/PackWriter.h"
#include "Support/EventWait.h"

namespace {

using namespace AIModelTestSupport;
using Nalvora::ClientCore::CacheManager;
using Nalvora::ClientCore::ClientSession;
using Nalvora::ClientCore::NetworkManager;
using Nalvora::EngineCore::AIScriptAPI_Cache;
using Nalvora::EngineCore::PakFile;
using CacheTest::LogRecorder;

// Each test runs Lua chunks against the cache functions and compares what they answer, as text,
// with files on disk or in a pack. The fixture joins a session, a network manager and a cache
// manager to the Kernel, points the cache and saves folders below the fixture's own folder, and
// then attaches the game and registers the package with its AI engine. These objects hold one
// another by raw pointer, so the order of set-up and tear-down matters.
class CachePackage : public AIHostFixture {
protected:
    void SetUp() override {
        AIHostFixture::SetUp();
        Kernel* kernel = Kernel::GetInstance();
        session.reset(new ClientSession());
        network.reset(new NetworkManager());
        // A failed assertion here ends SetUp and skips the test body, but gtest still calls
        // TearDown, which is why TearDown tests its pointers for null.
        ASSERT_TRUE(network->Initialize(kernel, session.get()));
        session->SetNetworkManager(network.get());
        cache.reset(new CacheManager());
        cache->RegisterKernelCallbacks(network.get(), kernel);
        cache->SetCacheFolder(String((folder.Root() + "/cache").c_str()));
        cache->SetCurrentEntry(String());
        ASSERT_TRUE(folder.MakeFolder("saves"));
        session->SetSavesFolder(String((folder.Root() + "/saves").c_str()));
        session->AttachGame(game, String("Test"));
        // Attaching restarts the game: its AI engine is the one to use from now on.
        engine = game->GetAIEngine();
        ASSERT_NE(engine, nullptr);
        ASSERT_TRUE(engine->RegisterPackage(&AIScriptAPI_Cache::GetInstance()));
    }
    void TearDown() override {
        if (session != nullptr) session->AttachGame(nullptr, String());
        // The cache and the session were both handed the network manager's raw pointer, so it is
        // destroyed after them.
        cache.reset();
        session.reset();
        network.reset();
        if (engine != nullptr) engine->EndCall();
        AIHostFixture::TearDown();
    }
    // ASSERT_TRUE leaves only Run itself: a chunk that fails marks the test as failed, but the
    // caller's next lines still execute.
    void Run(const std::string& chunk) { ASSERT_TRUE(engine->RunString(chunk.c_str())) << chunk; }

    std::unique_ptr<ClientSession> session;
    std::unique_ptr<NetworkManager> network;
    std::unique_ptr<CacheManager> cache;
};

TEST_F(CachePackage, TablesListTwelveFunctionsAndThreeConstantsInOrder) {
    const std::vector<std::string> functions = {
        "addFile",     "addStreamFile",     "getFileStatus", "pauseFileReceiving", "resumeFileReceiving",
        "cancelFileReceiving", "sendFile", "getFileSendStatus", "removeFile", "empty", "getFileProperty",
        "getFileContentAsString"};
    const AIScriptAPI_Cache& package = AIScriptAPI_Cache::GetInstance();
    // The count is asserted first so that the loop asks only for indexes the package has.
    ASSERT_EQ(package.GetFunctionCount(), functions.size());
    for (uint32_t i = 0; i < functions.size(); ++i) EXPECT_EQ(package.GetFunctionAt(i)->name, functions[i]);
    const std::vector<std::string> constants = {"kPropertyWidth", "kPropertyHeight", "kPropertySize"};
    ASSERT_EQ(package.GetConstantCount(), constants.size());
    for (uint32_t i = 0; i < constants.size(); ++i) EXPECT_EQ(package.GetConstantAt(i)->name, constants[i]);
    // Lua's .. joins the numbers as text, so "126" stands for width 1, height 2 and size 6.
    EXPECT_EQ(Eval("cache.kPropertyWidth .. cache.kPropertyHeight .. cache.kPropertySize"), "126");
    EXPECT_EQ(Eval("cache.getFileProperty ( 'x.png', 99 )"), "nil");
}

TEST_F(CachePackage, LocalURIsStayInTheGamesFolders) {
    for (const char* uri : {"file:///etc/hostname", "../x", "/etc/hostname"}) {
        SCOPED_TRACE(uri);
        // A new recorder for each URI starts with an empty log, so every refusal has to log a line
        // of its own.
        LogRecorder log;
        // A refused URI is no Lua error: Run still expects the chunk to succeed, and the refusal
        // shows in the empty content, the status -1 and the log.
        Run(std::string("cache.addFile ( 'a.txt', '") + uri + "' )");
        EXPECT_EQ(Eval("cache.getFileContentAsString ( 'a.txt' )"), "");
        EXPECT_EQ(Eval("cache.getFileStatus ( 'a.txt' )"), "-1");
        EXPECT_TRUE(log.Has("Cache")) << LogRecorder::Text();
    }
    ASSERT_TRUE(folder.Write("saves/in.txt", "saved bytes"));
    Run("cache.addFile ( 'b.txt', 'in.txt' )");
    // Scripts wait for the status to read 1 (the FileManager's preload of the file) before reading it.
    TestFixtures::WaitUntil([&] { return Eval("cache.getFileStatus ( 'b.txt' )") == "1"; },
                            [] { Kernel::GetInstance()->GetFileManager()->Update(); });
    // The result of the wait is not looked at; if it ran out of time, this line reports the status
    // reached instead.
    EXPECT_EQ(Eval("cache.getFileStatus ( 'b.txt' )"), "1");
    EXPECT_EQ(Eval("cache.getFileContentAsString ( 'b.txt' )"), "saved bytes");
}

TEST_F(CachePackage, AStoredFileIsNotSentOutsideTheSavesFolder) {
    Buffer data;
    // 6 is the length of "stored" without its terminating zero, so the copy read back at the end
    // compares equal.
    data.AddData(6, "stored");
    ASSERT_TRUE(Kernel::GetInstance()->CacheWriteFile(String("s.txt"), data));
    // The process id keeps test processes that run side by side from seeing each other's file.
    const std::string outside = "/tmp/q3v-cache-send-" + std::to_string(getpid());
    EXPECT_EQ(Eval("cache.sendFile ( 's.txt', 'file://" + outside + "' )"), "false");
    EXPECT_EQ(Eval("cache.getFileSendStatus ( 's.txt' )"), "-2");
    EXPECT_NE(access(outside.c_str(), F_OK), 0);
    // A relative target lands in the saves folder.
    EXPECT_EQ(Eval("cache.sendFile ( 's.txt', 'file://copy.txt' )"), "true");
    // No update runs between the call and this read, so sendFile must have written the copy by the
    // time it returns.
    EXPECT_EQ(folder.Read("saves/copy.txt"), "stored");
}

TEST_F(CachePackage, AFileOfAMountedPackReadsBackWhole) {
    Nalvora::Tools::PackWriter writer(6, Nalvora::Tools::PackCompression::kZLIB);
    // The content is far longer than its compressed form, so a read that returns the packed bytes
    // or stops early cannot compare equal.
    const std::string content(100000, 'p');
    ASSERT_TRUE(writer.AddEntry("inner.txt", content));
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(writer.Build(bytes));
    ASSERT_TRUE(folder.Write("extra.vxk", std::string(bytes.begin(), bytes.end())));
    PakFile* pack = Memory::New<PakFile>(Nalvora::EngineCore::kMemoryTagCache);
    String gameName;
    ASSERT_TRUE(pack->Open(String(folder.Path("extra.vxk").c_str()), false, &gameName, String("gam"), 0, nullptr, false));
    Kernel::GetInstance()->GetFileManager()->MountPack(pack);
    pack->SetEnabled(true);
    // The file is found by its name in the pack without an addFile call. EXPECT_TRUE over == keeps
    // a mismatch from printing two texts of 100,000 characters.
    EXPECT_TRUE(Eval("cache.getFileContentAsString ( 'inner.txt' )") == content);
}

}  // namespace
