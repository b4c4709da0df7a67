// The FileManager's preloading (worker look-up and read, hand-over, the memory budget and eviction, missing
// files, cancels), its asynchronous writes and its pack-file checks, each driven through Update as the
// engine's frame drives it.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Files/File.h"
#include "EngineCore/LowLevel/Core/System/TestCoreHost.h"
#include "EngineCore/LowLevel/Core/Text/TempFolder.h"
#include "PakTestSupport.h"
#include "Support/EventWait.h"

namespace FileManagerTestFile {

using namespace Nalvora::EngineCore;
using namespace PakTestSupport;
using Nalvora::Tools::PackCompression;
using TestFixtures::TempFolder;
using TestFixtures::TestCoreHost;
using TestFixtures::WarningCatcher;

namespace {

class FileManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_host.SetHomePath(m_folder.Root());
        m_folder.MakeFolder("Textures");
    }

    String Path(const std::string& relative) const { return String(relative.c_str()); }
    String FullPath(const std::string& relative) const { return String(m_folder.Path(relative).c_str()); }
    bool Loaded(const std::string& relative) { return m_manager->IsFileLoaded(Path(relative)); }
    // Opens through the FileManager's loaded copy; "<none>" when it has none.
    std::string OpenLoaded(const std::string& relative) {
        File file;
        if (!m_manager->OpenLoadedFile(Path(relative), file, 0, 0)) return "<none>";
        return ToString(file.GetBuffer());
    }

    TempFolder m_folder;
    TestCoreHost m_host;
    InstalledFileManager m_manager;
};

}  // namespace

// A file is looked up and read by the worker, handed over by Update, and served from memory; the same
// path with or without the data root names one entry; a preload of a loaded path reads it again; a file
// found nowhere becomes missing.
TEST_F(FileManagerTest, PreloadReadsOnTheWorkerAndServesFromMemory) {
    ASSERT_TRUE(m_folder.Write("Textures/a.txt", "first"));
    ASSERT_TRUE(m_manager->PreloadFile(FullPath("Textures/a.txt")));
    EXPECT_TRUE(m_manager->IsFileQueued(Path("Textures/a.txt")));
    ASSERT_TRUE(m_manager->PreloadFile(Path("Textures/a.txt")));
    ASSERT_TRUE(m_manager.PumpUntil([&] { return Loaded("Textures/a.txt"); }));
    EXPECT_FALSE(m_manager->IsFileQueued(Path("Textures/a.txt")));

    // Served from memory: the disk file is gone.
    ASSERT_EQ(unlink(m_folder.Path("Textures/a.txt").c_str()), 0);
    File file;
    ASSERT_TRUE(file.OpenForLoad("Textures/a.txt", true));
    EXPECT_EQ(ToString(file.GetBuffer()), "first");
    file.Close();
    File window;
    ASSERT_TRUE(m_manager->OpenLoadedFile(Path("Textures/a.txt"), window, 1, 3));
    EXPECT_EQ(ToString(window.GetBuffer()), "irs");

    // Preloading a loaded path reads it again.
    ASSERT_TRUE(m_folder.Write("Textures/a.txt", "second"));
    ASSERT_TRUE(m_manager->PreloadFile(Path("Textures/a.txt")));
    ASSERT_TRUE(m_manager.PumpUntil([&] { return Loaded("Textures/a.txt"); }));
    EXPECT_EQ(OpenLoaded("Textures/a.txt"), "second");

    ASSERT_TRUE(m_manager->PreloadFile(Path("Textures/none.txt")));
    ASSERT_TRUE(m_manager.PumpUntil([&] { return m_manager->IsFileMissing(Path("Textures/none.txt")); }));
    EXPECT_FALSE(m_manager->IsFileQueued(Path("Textures/none.txt")));
    EXPECT_TRUE(m_manager->ForgetMissingFile(Path("Textures/none.txt")));
    EXPECT_FALSE(m_manager->IsFileMissing(Path("Textures/none.txt")));
}

// 128 waiting requests fill the queue; a cancelled request is never loaded and can be queued again.
TEST_F(FileManagerTest, QueueLimitAndCancel) {
    for (int i = 0; i < 128; ++i) ASSERT_TRUE(m_manager->PreloadFile(Path("Missing/" + std::to_string(i))));
    EXPECT_FALSE(m_manager->PreloadFile(Path("Missing/128")));
    m_manager->ClearAll();

    ASSERT_TRUE(m_folder.Write("Textures/c.txt", "cancelled"));
    ASSERT_TRUE(m_manager->PreloadFile(Path("Textures/c.txt")));
    EXPECT_TRUE(m_manager->CancelPreload(Path("Textures/c.txt")));
    EXPECT_FALSE(m_manager->IsFileQueued(Path("Textures/c.txt")));
    EXPECT_FALSE(m_manager->CancelPreload(Path("Textures/c.txt")));
    for (int i = 0; i < 50; ++i) {
        m_manager->Update();
        usleep(1000);
    }
    EXPECT_FALSE(Loaded("Textures/c.txt"));
    EXPECT_FALSE(m_manager->IsFileMissing(Path("Textures/c.txt")));
    ASSERT_TRUE(m_manager->PreloadFile(Path("Textures/c.txt")));
    ASSERT_TRUE(m_manager.PumpUntil([&] { return Loaded("Textures/c.txt"); }));
}

// Within the memory limit the entry opened least (but at least once) goes first, stopping at the first
// opened once; entries never opened stay, and a request that finds no room waits at the head of the queue.
// A file of the size limit or more is missing.
TEST_F(FileManagerTest, EvictionFollowsUseCounts) {
    m_manager->SetLimitsForTests(3000, 2000, FileManager::kDefaultStreamChunkSize);
    for (const char* name : {"a", "b", "c", "d", "e", "f"}) {
        ASSERT_TRUE(m_folder.Write(std::string("Textures/") + name, std::string(1000, name[0])));
    }
    ASSERT_TRUE(m_folder.Write("Textures/big", std::string(2500, 'x')));
    for (const char* name : {"a", "b", "c"}) ASSERT_TRUE(m_manager->PreloadFile(Path(std::string("Textures/") + name)));
    ASSERT_TRUE(m_manager.PumpUntil([&] { return Loaded("Textures/a") && Loaded("Textures/b") && Loaded("Textures/c"); }));
    EXPECT_EQ(m_manager->GetReservedTotal(), 3000u);
    EXPECT_EQ(OpenLoaded("Textures/a"), std::string(1000, 'a'));
    EXPECT_EQ(OpenLoaded("Textures/a"), std::string(1000, 'a'));
    EXPECT_EQ(OpenLoaded("Textures/b"), std::string(1000, 'b'));

    ASSERT_TRUE(m_manager->PreloadFile(Path("Textures/d")));
    ASSERT_TRUE(m_manager.PumpUntil([&] { return Loaded("Textures/d"); }));
    EXPECT_FALSE(Loaded("Textures/b"));
    EXPECT_TRUE(Loaded("Textures/a"));
    EXPECT_TRUE(Loaded("Textures/c"));

    ASSERT_TRUE(m_manager->PreloadFile(Path("Textures/e")));
    ASSERT_TRUE(m_manager.PumpUntil([&] { return Loaded("Textures/e"); }));
    EXPECT_FALSE(Loaded("Textures/a"));

    // c, d and e were never opened: f finds no room and waits.
    ASSERT_TRUE(m_manager->PreloadFile(Path("Textures/f")));
    EXPECT_FALSE(m_manager.PumpUntil([&] { return Loaded("Textures/f"); }, std::chrono::milliseconds(200)));
    EXPECT_TRUE(m_manager->IsFileQueued(Path("Textures/f")));
    EXPECT_TRUE(m_manager->UnloadFile(Path("Textures/c")));
    ASSERT_TRUE(m_manager.PumpUntil([&] { return Loaded("Textures/f"); }));
    EXPECT_EQ(m_manager->GetReservedTotal(), 3000u);

    ASSERT_TRUE(m_manager->PreloadFile(Path("Textures/big")));
    ASSERT_TRUE(m_manager.PumpUntil([&] { return m_manager->IsFileMissing(Path("Textures/big")); }));
}

// Without a memory limit a preloaded file serves one open.
TEST_F(FileManagerTest, WithoutLimitAFileServesOneOpen) {
    m_manager->SetLimitsForTests(0, FileManager::kDefaultSizeLimit, FileManager::kDefaultStreamChunkSize);
    ASSERT_TRUE(m_folder.Write("Textures/once.txt", "once"));
    ASSERT_TRUE(m_manager->PreloadFile(Path("Textures/once.txt")));
    ASSERT_TRUE(m_manager.PumpUntil([&] { return Loaded("Textures/once.txt"); }));
    EXPECT_EQ(OpenLoaded("Textures/once.txt"), "once");
    EXPECT_FALSE(Loaded("Textures/once.txt"));
    EXPECT_EQ(OpenLoaded("Textures/once.txt"), "<none>");
}

// A file only a pack holds is preloaded from it; an entry the pack fails to deliver becomes missing rather
// than an empty loaded file. Mounting drops the preloaded files and only their reservations.
TEST_F(FileManagerTest, PreloadsFromPacksAndMounting) {
    const Bytes text = MakeContent(6000, 20, true);
    const Bytes good = WritePack(6, PackCompression::kZLIB, {{"Data/p.txt", text}, {"Data/q.txt", ToBytes("q")}});
    Bytes bad = good;
    bad[bad.size() - 1] ^= 0x20;  // the last entry (q.txt) no longer passes its CRC
    ASSERT_TRUE(WriteBytes(m_folder.Path("good.vxk"), good));
    ASSERT_TRUE(WriteBytes(m_folder.Path("bad.vxk"), bad));

    ASSERT_TRUE(m_folder.Write("Textures/a.txt", std::string(700, 'a')));
    ASSERT_TRUE(m_manager->PreloadFile(Path("Textures/a.txt")));
    ASSERT_TRUE(m_manager.PumpUntil([&] { return Loaded("Textures/a.txt"); }));
    ASSERT_TRUE(m_folder.Write("Textures/q.txt", "queued"));
    ASSERT_TRUE(m_manager->PreloadFile(Path("Textures/q.txt")));
    // Filled while still queued (no Update): its 6 bytes stay reserved through the mount.
    ASSERT_TRUE(m_manager->SetFileData(Path("Textures/q.txt"), 6, reinterpret_cast<const uint8_t*>("queued"), false));
    EXPECT_EQ(m_manager->GetReservedTotal(), 706u);

    PakFile* pack = OpenPack(m_folder.Path("good.vxk"));
    ASSERT_NE(pack, nullptr);
    m_manager->MountPack(pack);
    EXPECT_FALSE(Loaded("Textures/a.txt"));
    EXPECT_EQ(m_manager->GetReservedTotal(), 6u);

    ASSERT_TRUE(m_manager->PreloadFile(Path("Data/p.txt")));
    ASSERT_TRUE(m_manager.PumpUntil([&] { return Loaded("Data/p.txt"); }));
    EXPECT_EQ(OpenLoaded("Data/p.txt"), ToString(text));
    EXPECT_EQ(m_manager->GetFileSizeInPack(Path("Data/p.txt")), text.size());

    m_manager->UnmountAllPacks(true);
    PakFile* broken = OpenPack(m_folder.Path("bad.vxk"));
    ASSERT_NE(broken, nullptr);
    m_manager->MountPack(broken);
    WarningCatcher warnings;
    ASSERT_TRUE(m_manager->PreloadFile(Path("Data/q.txt")));
    ASSERT_TRUE(m_manager.PumpUntil([&] { return m_manager->IsFileMissing(Path("Data/q.txt")); }));
    EXPECT_FALSE(Loaded("Data/q.txt"));
    EXPECT_EQ(OpenLoaded("Data/q.txt"), "<none>");
    EXPECT_FALSE(warnings.Get().empty());
}

// Writes land in queue order; bytes queued again for a waiting path replace the waiting ones; a write that
// cannot open its file ends failed, not done; cancelling the current write leaves no stale done state.
TEST_F(FileManagerTest, AsynchronousWrites) {
    const String first = FullPath("first.txt");
    Buffer bytes;
    bytes.AddData(3, "one");
    ASSERT_TRUE(m_manager->QueueWriteData(first, bytes));
    bytes.Clear();
    bytes.AddData(3, "two");
    ASSERT_TRUE(m_manager->QueueWriteData(first, bytes));
    ASSERT_TRUE(m_manager.PumpUntil([&] { return !m_manager->IsWriteQueued(first); }));
    EXPECT_EQ(m_folder.Read("first.txt"), "two");

    // Caller-owned records: appended, then one that cannot be written.
    FileManager::FileEntry* append = FileManager::CreateFileEntry(first);
    append->argument = 1;
    append->data.AddData(5, "-more");
    FileManager::FileEntry* failing = FileManager::CreateFileEntry(FullPath("no/such/folder/file.txt"));
    failing->data.AddData(1, "x");
    WarningCatcher warnings;
    ASSERT_TRUE(m_manager->QueueWriteRequest(append));
    ASSERT_TRUE(m_manager->QueueWriteRequest(failing));
    const uint32_t ended = FileManager::FileEntry::kFlagDone | FileManager::FileEntry::kFlagFailed;
    ASSERT_TRUE(m_manager.PumpUntil([&] { return (append->flags & ended) && (failing->flags & ended); }));
    EXPECT_EQ(append->flags & (ended | FileManager::FileEntry::kFlagReadyToWrite), FileManager::FileEntry::kFlagDone);
    EXPECT_EQ(failing->flags & ended, FileManager::FileEntry::kFlagFailed);
    EXPECT_EQ(m_folder.Read("first.txt"), "two-more");
    ASSERT_EQ(warnings.Get().size(), 1u);
    EXPECT_EQ(warnings.Get()[0], "FileManager: could not write file '" + m_folder.Path("no/such/folder/file.txt") +
                                     "': no such file or directory");
    EXPECT_EQ(failing->error, ENOENT);
    FileManager::DestroyFileEntry(append);
    FileManager::DestroyFileEntry(failing);

    // The current write is cancelled after the worker wrote it: the next write is still carried out.
    bytes.Clear();
    bytes.AddData(1, "1");
    ASSERT_TRUE(m_manager->QueueWriteData(FullPath("w1.txt"), bytes));
    m_manager->Update();
    ASSERT_TRUE(TestFixtures::WaitUntil([&] { return m_folder.Read("w1.txt") == "1"; }));
    EXPECT_FALSE(m_manager->CancelWrite(FullPath("w1.txt")));
    EXPECT_FALSE(m_manager->IsWriteQueued(FullPath("w1.txt")));
    bytes.Clear();
    bytes.AddData(1, "2");
    ASSERT_TRUE(m_manager->QueueWriteData(FullPath("w2.txt"), bytes));
    // Made current, then asked again at once: a stale done state would drop it unwritten here.
    m_manager->Update();
    m_manager->Update();
    ASSERT_TRUE(m_manager.PumpUntil([&] { return m_folder.Read("w2.txt") == "2"; }));

    // A request that is never ready holds back the queue until it is cancelled.
    ASSERT_TRUE(m_manager->QueueWrite(FullPath("held.txt")));
    bytes.Clear();
    bytes.AddData(1, "3");
    ASSERT_TRUE(m_manager->QueueWriteData(FullPath("w3.txt"), bytes));
    EXPECT_FALSE(m_manager.PumpUntil([&] { return m_folder.Read("w3.txt") == "3"; }, std::chrono::milliseconds(100)));
    EXPECT_TRUE(m_manager->CancelWrite(FullPath("held.txt")));
    ASSERT_TRUE(m_manager.PumpUntil([&] { return m_folder.Read("w3.txt") == "3"; }));
    EXPECT_EQ(m_folder.Read("held.txt"), "<missing>");
}

// A caller's record written over the start of a file keeps the rest; every failure reports its errno, in words
// too; a record made ready after the worker paused wakes it when it becomes the current write.
TEST_F(FileManagerTest, WritesInPlaceAndFailuresWithTheirReason) {
    ASSERT_TRUE(m_folder.Write("kept.txt", "0123456789"));
    // Any write to the full device fails for want of room, as on a disk that is full.
    ASSERT_TRUE(m_folder.Link("/dev/full", "full"));
    const struct {
        const char* file;
        bool isInPlace;
        int error;
        const char* after;  // the file's bytes afterwards (null: not read)
    } cases[] = {
        {"kept.txt", true, 0, "ab23456789"},
        {"gone.txt", true, ENOENT, "<missing>"},
        {"full", false, ENOSPC, nullptr},
    };
    WarningCatcher warnings;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        FileManager::FileEntry* request = FileManager::CreateFileEntry(FullPath(c.file));
        request->data.AddData(2, "ab");
        if (c.isInPlace) request->flags |= FileManager::FileEntry::kFlagWriteInPlace;
        ASSERT_TRUE(m_manager->QueueWriteRequest(request));
        const uint32_t ended = FileManager::FileEntry::kFlagDone | FileManager::FileEntry::kFlagFailed;
        ASSERT_TRUE(m_manager.PumpUntil([&] { return (request->flags & ended) != 0; }));
        EXPECT_EQ(request->error, c.error);
        EXPECT_EQ(request->flags & ended, c.error != 0 ? FileManager::FileEntry::kFlagFailed
                                                       : FileManager::FileEntry::kFlagDone);
        if (c.after != nullptr) {
            EXPECT_EQ(m_folder.Read(c.file), c.after);
        }
        FileManager::DestroyFileEntry(request);
    }
    ASSERT_EQ(warnings.Get().size(), 2u);
    EXPECT_EQ(warnings.Get()[1], "FileManager: could not write file '" + m_folder.Path("full") +
                                     "': no space left on device");
    EXPECT_EQ(TestFixtures::Text(FileManager::DescribeWriteError(EFBIG)), "file too large");

    // Queued before it is ready, then the worker pauses (as it does after its idle time): the hand-over that makes
    // the record current wakes it.
    const String late = FullPath("late.txt");
    ASSERT_TRUE(m_manager->QueueWrite(late));
    m_manager->RequestPause();
    ASSERT_TRUE(TestFixtures::WaitUntil([&] { return m_manager->IsPaused(); }));
    FileManager::FileEntry* queued = m_manager->FindQueuedWrite(late);
    ASSERT_NE(queued, nullptr);
    queued->data.AddData(4, "late");
    queued->flags |= FileManager::FileEntry::kFlagReadyToWrite;
    EXPECT_TRUE(m_manager.PumpUntil([&] { return m_folder.Read("late.txt") == "late"; }));
}

// A pack check runs on the worker: an intact pack is validated after the next Update, a damaged one is
// missing; checking a validated path again runs the check again. The dump lists the rejected file.
TEST_F(FileManagerTest, PackFileChecks) {
    const Bytes good = WritePack(6, PackCompression::kZLIB, {{"a.txt", MakeContent(3000, 21, true)}});
    Bytes bad = good;
    bad[bad.size() - 2] ^= 0x08;
    ASSERT_TRUE(WriteBytes(m_folder.Path("good.vxk"), good, 16));
    ASSERT_TRUE(WriteBytes(m_folder.Path("bad.vxk"), bad, 16));
    WarningCatcher warnings;
    ASSERT_TRUE(m_manager->QueueValidation(FullPath("good.vxk"), 16));
    ASSERT_TRUE(m_manager->QueueValidation(Path("bad.vxk"), 16));
    EXPECT_TRUE(m_manager->IsFileValidating(Path("good.vxk")));
    ASSERT_TRUE(m_manager.PumpUntil([&] {
        return m_manager->IsFileValidated(Path("good.vxk")) && m_manager->IsFileMissing(Path("bad.vxk"));
    }));
    EXPECT_FALSE(m_manager->IsFileValidated(Path("bad.vxk")));
    ASSERT_TRUE(m_manager->QueueValidation(Path("good.vxk"), 16));
    EXPECT_FALSE(m_manager->IsFileValidated(Path("good.vxk")));
    ASSERT_TRUE(m_manager.PumpUntil([&] { return m_manager->IsFileValidated(Path("good.vxk")); }));

    std::vector<std::string> lines;
    static std::vector<std::string>* s_lines = nullptr;
    s_lines = &lines;
    Log::SetMessageCallback([](int, const char* text) { s_lines->push_back(text); });
    m_manager->Dump();
    Log::SetMessageCallback(nullptr);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], std::string(40, '='));
    EXPECT_EQ(lines[1], "Waiting for Preload :");
    EXPECT_EQ(lines.back(), "bad.vxk");
    EXPECT_EQ(lines[lines.size() - 3], "Rejected file :");
}

}  // namespace FileManagerTestFile
