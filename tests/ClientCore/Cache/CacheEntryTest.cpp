// Tests of cache entries in the Kernel's real FileManager: receive and send progress, the header and the
// appended chunks reaching the disk before progress reads 1.0, pack installation (refused games, root
// folders, the integrity check of option 42 without a pack reader kept), cancellation and the item table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CacheTestSupport.h"
#include "ClientCore/Cache/CacheEntry.h"
#include "ClientCore/Cache/CacheFileEntry.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GameFactory.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "EngineCore/LowLevel/Core/Files/FileManager.h"
#include "EngineCore/LowLevel/Core/Files/PakFile.h"
#include "EngineCore/LowLevel/Core/Text/TempFolder.h"
#include "Support/EventWait.h"

namespace {

using namespace CacheTest;
using Nalvora::ClientCore::CacheEntry;
using Nalvora::ClientCore::CacheFileEntry;
using Nalvora::EngineCore::Buffer;
using Nalvora::EngineCore::FileManager;
using Nalvora::EngineCore::Game;
using Nalvora::EngineCore::Kernel;
using Nalvora::EngineCore::Memory;
using Nalvora::EngineCore::String;
using TestFixtures::TempFolder;
using TestFixtures::Text;

using TestFixtures::S;

// Runs each cache entry test against a live Kernel, whose FileManager does the queued disk work,
// with a temporary folder standing for the cache. Queued writes, checks and preloads move on when
// a test calls Update, so a test can look at an entry before and after the hand-over. Entries are
// locals of the test bodies: they are destroyed before TearDown shuts the Kernel down, while the
// folder is a fixture member and outlasts both.
class CacheEntries : public ::testing::Test {
protected:
    void SetUp() override {
        m_kernel = Kernel::GetInstance();
        // An entry finds the FileManager through the Kernel, so this has to succeed before a test
        // queues a write or mounts a pack.
        ASSERT_TRUE(m_kernel->Init(1));
        m_fileManager = m_kernel->GetFileManager();
        ASSERT_NE(m_fileManager, nullptr);
    }
    void TearDown() override {
        // The game came from the Kernel's factory, so it is released before the Kernel shuts down.
        // Only the integrity test makes one.
        if (m_game != nullptr) m_game->Release();
        m_kernel->Shutdown();
    }

    // A complete entry whose cache file holds a KXC2 header and then the bytes, with the header's validators.
    void MakeCachedItem(CacheEntry& entry, const std::string& name, uint16_t kind, const std::string& content) {
        // The announced length is taken from the content, so header and file size agree: ten bytes
        // give "10", and a five-letter name then gives a header of 15 + 5 + 2 + 0 + 2 = 24 bytes.
        const std::string length = std::to_string(content.size());
        const std::string header = Kxc2(1, name, " x", "", length);
        entry.SetLastModified(S(" x"));
        entry.SetContentLength(S(length));
        // A failed ASSERT here leaves only this helper; the calling test goes on with a
        // half-filled entry and fails on its own expectations.
        ASSERT_TRUE(m_folder.Write(name, header + content));
        entry.SetName(S(name));
        entry.SetPath(S(m_folder.Path(name)));
        entry.SetKind(kind);
        // The entry did not read the file itself, so it has to be told where the content begins.
        entry.SetHeaderSize(static_cast<uint16_t>(header.size()));
        entry.SetFlags(CacheEntry::kFlagComplete);
        // One byte of one with the end marked is enough to look like a finished transfer; the real
        // byte counts play no part in these tests.
        entry.SetReceiveStatus(1, 1, true);
    }
    // Runs the FileManager's hand-over until the entry's progress reads something other than 0.99.
    float PollUntilSettled(CacheEntry& entry, bool install) {
        // Read once before the loop, because the first poll is what queues the entry's work; an
        // Update before it would have nothing to hand over.
        float progress = entry.GetReceiveProgress(install);
        TestFixtures::WaitUntil([&] {
            // 0.99 is the value for "received, but not usable yet", so 1.0 and the negative
            // results both end the wait. The exact comparison relies on the entry returning that
            // same float constant.
            if (progress != 0.99f) return true;
            m_fileManager->Update();
            progress = entry.GetReceiveProgress(install);
            return false;
        });
        // Still 0.99 if the work never settled, which then fails the callers' comparison with 1.0.
        return progress;
    }

    TempFolder m_folder;
    Kernel* m_kernel = nullptr;
    FileManager* m_fileManager = nullptr;
    Game* m_game = nullptr;
};

// Walks one entry through the receive states: -1 before a status is set, the quotient of the
// counts while bytes arrive, at most 0.99 until the entry is complete, then 1.0.
TEST_F(CacheEntries, ReceiveProgressFollowsTheCountsUntilComplete) {
    CacheEntry entry;
    EXPECT_EQ(entry.GetFlags(), uint32_t(CacheEntry::kFlagHeaderPending));
    EXPECT_EQ(entry.GetReceiveProgress(true), -1.0f);
    // A total of 0 must read as no progress, not as a division by zero.
    entry.SetReceiveStatus(0, 0, false);
    EXPECT_EQ(entry.GetReceiveProgress(true), 0.0f);
    entry.SetReceiveStatus(25, 100, false);
    EXPECT_FLOAT_EQ(entry.GetReceiveProgress(true), 0.25f);
    entry.SetReceiveStatus(100, 100, true);
    EXPECT_TRUE(entry.HasFlags(CacheEntry::kFlagTransferEnded));
    EXPECT_FLOAT_EQ(entry.GetReceiveProgress(true), 0.99f);
    // More bytes than announced would give 2.0; the cap holds it at 0.99. Passing false also takes
    // the transfer-ended flag back.
    entry.SetReceiveStatus(200, 100, false);
    EXPECT_FALSE(entry.HasFlags(CacheEntry::kFlagTransferEnded));
    EXPECT_FLOAT_EQ(entry.GetReceiveProgress(true), 0.99f);

    entry.SetFlags(CacheEntry::kFlagComplete);
    // A memory entry has no file to wait for, so completeness alone lifts it to 1.0, and the poll
    // itself marks it ready.
    entry.SetKind(CacheEntry::kKindMemory);
    EXPECT_EQ(entry.GetReceiveProgress(true), 1.0f);
    EXPECT_TRUE(entry.HasFlags(CacheEntry::kFlagReady));
    // Cancelling outranks the ready state reached just above.
    entry.SetFlags(CacheEntry::kFlagCancelled);
    EXPECT_EQ(entry.GetReceiveProgress(true), -1.0f);
}

// Sending has its own counts: 50 of 200 gives 0.25, and 200 of 200 stays at 0.99 until the end is
// reported. No disk work follows, so the end flag alone gives 1.0.
TEST_F(CacheEntries, SendProgressFollowsTheSentCount) {
    CacheEntry entry;
    EXPECT_EQ(entry.GetProgress(), -1.0f);
    entry.SetSendStatus(0, false);
    EXPECT_EQ(entry.GetProgress(), 0.0f);
    entry.SetSendTotal(200);
    entry.SetSendStatus(50, false);
    EXPECT_FLOAT_EQ(entry.GetProgress(), 0.25f);
    entry.SetSendStatus(200, false);
    EXPECT_FLOAT_EQ(entry.GetProgress(), 0.99f);
    entry.SetSendStatus(200, true);
    EXPECT_EQ(entry.GetProgress(), 1.0f);
    // A negative count is an error code and comes back unchanged as the progress.
    entry.SetSendStatus(-2, false);
    EXPECT_EQ(entry.GetProgress(), -2.0f);
}

TEST_F(CacheEntries, HeaderAndChunksReachTheDiskBeforeProgressReadsOne) {
    CacheEntry entry;
    entry.SetName(S("a.txt"));
    entry.SetPath(S(m_folder.Path("item")));
    entry.SetLastModified(S(" x"));
    entry.SetContentLength(S("10"));
    // The first chunk travels with the header.
    Buffer* first = entry.AddDataBuffer();
    ASSERT_NE(first, nullptr);
    EXPECT_GE(first->GetCapacity(), FileManager::kDefaultStreamChunkSize);
    ASSERT_TRUE(first->AddData(5, "hello"));
    entry.SetReceiveStatus(5, 10, false);
    // Queues the header together with the five bytes already buffered, so "hello" lands directly
    // behind it. The day stamp 7 is checked again through the reread below.
    ASSERT_TRUE(entry.WriteCacheHeader(7));
    EXPECT_FALSE(entry.HasFlags(CacheEntry::kFlagHeaderPending));
    // 15 fixed bytes, 5 of name, 2 of Last-Modified, no ETag and 2 of Content-Length.
    EXPECT_EQ(entry.GetHeaderSize(), 24u);
    // Emptied while the write may still be queued: the "hello" expected on disk shows that the
    // queued write does not depend on this buffer's content any more.
    first->Clear();

    // The rest is appended through the entry's own request once the header left the queue.
    ASSERT_TRUE(entry.AddDataBuffer()->AddData(5, "world"));
    entry.SetReceiveStatus(10, 10, true);
    entry.SetFlags(CacheEntry::kFlagComplete);
    // Complete and fully counted, yet not 1.0, because bytes are still on their way to the disk.
    EXPECT_FLOAT_EQ(entry.GetReceiveProgress(true), 0.99f);
    EXPECT_TRUE(m_fileManager->IsWriteQueued(entry.GetPath()));
    // Polled without installing, so the result speaks for the writes alone.
    EXPECT_EQ(PollUntilSettled(entry, false), 1.0f);
    EXPECT_FALSE(m_fileManager->IsWriteQueued(entry.GetPath()));
    EXPECT_EQ(m_folder.Read("item"), Kxc2(7, "a.txt", " x", "", "10") + "helloworld");

    // The file is a trusted copy for the next run.
    CacheEntry reread;
    // Accepted because the ten content bytes match the stored "10"; a lost or doubled chunk would
    // be refused here.
    EXPECT_TRUE(reread.ReadCacheHeader(entry.GetPath()));
    EXPECT_EQ(reread.GetDayStamp(), 7u);
}

// A header is rewritten in place only when its size stays the same, since the content begins right
// behind it.
TEST_F(CacheEntries, ANewHeaderKeepsTheContentOfTheOldFile) {
    CacheEntry entry;
    MakeCachedItem(entry, "b.txt", CacheEntry::kKindFile, "0123456789");
    // Another day with the same texts: written over the old header, the content left where it is.
    entry.SetFlags(CacheEntry::kFlagHeaderPending);
    // The name and validators are those on disk, so the new header is 24 bytes like the old one
    // and just the day stamp differs.
    ASSERT_TRUE(entry.WriteCacheHeader(9));
    EXPECT_FALSE(entry.HasFlags(CacheEntry::kFlagHeaderPending));
    TestFixtures::WaitUntil([&] { return !m_fileManager->IsWriteQueued(entry.GetPath()); },
                            [this] { m_fileManager->Update(); });
    const std::string rewritten = Kxc2(9, "b.txt", " x", "", "10") + "0123456789";
    EXPECT_EQ(m_folder.Read("b.txt"), rewritten);
    // A header of another size would have to move the content: the file keeps the one it has.
    entry.SetName(S("renamed.txt"));
    // "renamed.txt" has 11 letters instead of 5, which makes the header 30 bytes; written in place
    // it would cover the first 6 content bytes.
    entry.SetFlags(CacheEntry::kFlagHeaderPending);
    // Keeping the old header counts as success: the pending flag goes, nothing is queued, and
    // neither the new name nor day 11 reaches the file.
    EXPECT_TRUE(entry.WriteCacheHeader(11));
    EXPECT_FALSE(entry.HasFlags(CacheEntry::kFlagHeaderPending));
    EXPECT_FALSE(m_fileManager->IsWriteQueued(entry.GetPath()));
    // Has to stay at the size on disk, because the content is found by it.
    EXPECT_EQ(entry.GetHeaderSize(), 24u);
    EXPECT_EQ(m_folder.Read("b.txt"), rewritten);
}

// A pack of the plain kind may not bring a game file along; the same content passes as an
// installable pack in the next test.
TEST_F(CacheEntries, APackThatMustNotHoldAGameIsRefused) {
    LogRecorder log;
    CacheEntry entry;
    MakeCachedItem(entry, "a.vxk", CacheEntry::kKindPack, Pack({{"Games/App.gam", "game"}}));
    EXPECT_EQ(entry.GetReceiveProgress(true), -2.0f);
    EXPECT_TRUE(log.Has("Packfile failed : a.vxk contains a Game.")) << LogRecorder::Text();
    // A second poll gives the same refusal, so a caller that keeps asking does not get the pack
    // mounted after all.
    EXPECT_EQ(entry.GetReceiveProgress(true), -2.0f);
    EXPECT_EQ(m_fileManager->GetPackCount(), 0u);
}

TEST_F(CacheEntries, AnInstallablePackIsMountedUnderItsName) {
    LogRecorder log;
    CacheEntry entry;
    MakeCachedItem(entry, "levels.vxk", CacheEntry::kKindInstallablePack,
                   Pack({{"Games/App.gam", "game"}, {"one.txt", "1"}}));
    // Without the install argument the entry only reports that its file is there; the pack count
    // stays 0 until a poll asks for installation.
    EXPECT_EQ(entry.GetReceiveProgress(false), 1.0f);
    EXPECT_EQ(m_fileManager->GetPackCount(), 0u);
    EXPECT_EQ(entry.GetReceiveProgress(true), 1.0f);
    EXPECT_TRUE(log.Has("Packfile : levels.vxk loaded from cache")) << LogRecorder::Text();
    ASSERT_EQ(m_fileManager->GetPackCount(), 1u);
    // The root folder is the entry's name without its extension, so "one.txt" in the pack is
    // reached as "levels/one.txt".
    EXPECT_EQ(Text(m_fileManager->GetPack(0)->GetRootFolder()), "levels");
    EXPECT_TRUE(m_fileManager->IsFileInPack(S("levels/one.txt")));
    EXPECT_TRUE(entry.HasFlags(CacheEntry::kFlagReady));
}

// The cache header is sound and its length matches, so the failure comes from opening the content
// as a pack.
TEST_F(CacheEntries, ADamagedPackFailsToLoad) {
    LogRecorder log;
    CacheEntry entry;
    MakeCachedItem(entry, "bad.vxk", CacheEntry::kKindInstallablePack, "not a pack at all");
    EXPECT_EQ(entry.GetReceiveProgress(true), -2.0f);
    EXPECT_TRUE(log.Has("Packfile : bad.vxk failed to load from cache")) << LogRecorder::Text();
    EXPECT_EQ(m_fileManager->GetPackCount(), 0u);
}

TEST_F(CacheEntries, WithTheIntegrityOptionThePackWaitsForTheCheckWithoutAReader) {
    m_game = m_kernel->GetGameFactory()->CreateGame();
    ASSERT_NE(m_game, nullptr);
    // The option belongs to a game, so one must exist before the entry is polled for the first
    // time.
    ASSERT_TRUE(m_game->SetOption(Nalvora::EngineCore::kOptionCheckCachedPackFilesIntegrity, 1, false));
    CacheEntry entry;
    MakeCachedItem(entry, "levels.vxk", CacheEntry::kKindInstallablePack, Pack({{"one.txt", "1"}}));

    // This poll queues the check; the pack may not be mounted before its result is known.
    EXPECT_FLOAT_EQ(entry.GetReceiveProgress(true), 0.99f);
    EXPECT_TRUE(m_fileManager->IsFileValidating(entry.GetPath()));
    // Until the FileManager hands the check over, polls neither open nor keep a reader.
    const uint32_t bytes = Memory::GetAllocatedBytes();
    const uint32_t count = Memory::GetAllocationCount();
    // No Update runs between these polls, so the check cannot move on and each of them meets the
    // same waiting state.
    for (int i = 0; i < 5; ++i) EXPECT_FLOAT_EQ(entry.GetReceiveProgress(true), 0.99f);
    EXPECT_EQ(Memory::GetAllocatedBytes(), bytes);
    EXPECT_EQ(Memory::GetAllocationCount(), count);
    EXPECT_EQ(m_fileManager->GetPackCount(), 0u);

    // Once Update has handed the check over and it has passed, a later poll mounts the pack.
    EXPECT_EQ(PollUntilSettled(entry, true), 1.0f);
    EXPECT_TRUE(m_fileManager->IsFileValidated(entry.GetPath()));
    EXPECT_EQ(m_fileManager->GetPackCount(), 1u);
}

TEST_F(CacheEntries, APlainFileIsReadyOnceItsPreloadIsDone) {
    CacheEntry entry;
    MakeCachedItem(entry, "c.txt", CacheEntry::kKindFile, "abc");
    // The first poll queues the preload and reports 0.99, although the file is already complete on
    // disk.
    EXPECT_FLOAT_EQ(entry.GetReceiveProgress(true), 0.99f);
    EXPECT_TRUE(entry.HasFlags(CacheEntry::kFlagPreloadQueued));
    EXPECT_EQ(PollUntilSettled(entry, true), 1.0f);
    EXPECT_TRUE(entry.HasFlags(CacheEntry::kFlagReady));
}

// A queued append refers to its entry, so destroying the entry has to take the request out of the
// queue first.
TEST_F(CacheEntries, AnEntryWithAQueuedAppendIsDestroyedSafely) {
    CacheEntry* entry = CacheFileEntry::Create(S("d.txt"));
    ASSERT_NE(entry, nullptr);
    entry->SetPath(S(m_folder.Path("d.txt")));
    entry->SetReceiveStatus(3, 3, true);
    ASSERT_TRUE(entry->AddDataBuffer()->AddData(3, "abc"));
    EXPECT_TRUE(entry->Flush());
    ASSERT_TRUE(m_fileManager->IsWriteQueued(entry->GetPath()));
    CacheFileEntry::Destroy(static_cast<CacheFileEntry*>(entry));
    // The path is built anew from the folder, because the entry that held it is gone.
    EXPECT_FALSE(m_fileManager->IsWriteQueued(S(m_folder.Path("d.txt"))));
    // An append left in the queue would be handed over here, after its entry was destroyed.
    m_fileManager->Update();
}

// Queues an append and then a header for the same file. The header must go to offset 0 although
// another write of the entry is still waiting.
TEST_F(CacheEntries, AHeaderQueuedBehindTheEntrysOwnAppendLandsOverTheOldOne) {
    CacheEntry entry;
    MakeCachedItem(entry, "e.txt", CacheEntry::kKindFile, "abc");
    // The entry goes back to an unfinished transfer, so that further bytes can be appended to the
    // three on disk.
    entry.ClearFlags(CacheEntry::kFlagComplete);
    ASSERT_TRUE(entry.AddDataBuffer()->AddData(3, "def"));
    entry.SetReceiveStatus(6, 6, false);
    ASSERT_TRUE(entry.Flush());
    // "6" is as long as the "3" it replaces, so the header keeps its 23 bytes (15 + 5 + 2 + 0 + 1)
    // and fits exactly over the old one.
    entry.SetContentLength(S("6"));
    entry.SetFlags(CacheEntry::kFlagHeaderPending);
    // Written after the append, over the header: neither lands behind the other's bytes.
    EXPECT_TRUE(entry.WriteCacheHeader(2));
    EXPECT_FALSE(entry.HasFlags(CacheEntry::kFlagHeaderPending));
    EXPECT_EQ(entry.GetHeaderSize(), 23u);
    TestFixtures::WaitUntil([&] { return !m_fileManager->IsWriteQueued(entry.GetPath()); },
                            [this] { m_fileManager->Update(); });
    // Three old and three appended bytes behind the new header: a header written at the file's
    // end, or an append written at its start, would show here.
    EXPECT_EQ(m_folder.Read("e.txt"), Kxc2(2, "e.txt", " x", "", "6") + "abcdef");
    CacheEntry reread;
    EXPECT_TRUE(reread.ReadCacheHeader(entry.GetPath()));
}

// The table takes over the entries it accepts: they are not destroyed by the test, and
// ClearFileEntries empties the table. A refused entry stays with the caller.
TEST_F(CacheEntries, TheCurrentEntryOwnsItsItemTable) {
    CacheEntry current;
    // Added out of alphabetical order and with names of different lengths, so that lookup cannot
    // depend on the order of insertion.
    for (const char* name : {"b.txt", "a.txt", "long-name.txt"}) {
        ASSERT_TRUE(current.AddFileEntry(CacheFileEntry::Create(S(name))));
    }
    CacheFileEntry* duplicate = CacheFileEntry::Create(S("a.txt"));
    EXPECT_FALSE(current.AddFileEntry(duplicate));
    // Refused because the name is taken, so the caller still owns it and must destroy it.
    CacheFileEntry::Destroy(duplicate);
    EXPECT_EQ(current.GetFileEntryCount(), 3u);
    ASSERT_NE(current.FindFileEntry(S("long-name.txt")), nullptr);
    EXPECT_EQ(Text(current.FindFileEntry(S("a.txt"))->GetName()), "a.txt");
    EXPECT_EQ(current.FindFileEntry(S("c.txt")), nullptr);
    // With three entries the last index is 2; an index past the end gives null.
    EXPECT_EQ(current.GetFileEntryAt(3), nullptr);
    current.ClearFileEntries();
    EXPECT_EQ(current.GetFileEntryCount(), 0u);
}

}  // namespace
