// Mounted packs as File's source (the later mount wins, root folders map sub-pack paths, a pack beats the
// disk) and streamed files fed by the worker from the disk and from a pack while the owner consumes them.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "EngineCore/LowLevel/Core/Files/File.h"
#include "EngineCore/LowLevel/Core/System/TestCoreHost.h"
#include "EngineCore/LowLevel/Core/Text/TempFolder.h"
#include "PakTestSupport.h"

namespace FileManagerPackTestFile {

using namespace Nalvora::EngineCore;
using namespace PakTestSupport;
using Nalvora::Tools::PackCompression;
using Nalvora::Tools::PackEntryStorage;
using TestFixtures::TempFolder;
using TestFixtures::TestCoreHost;

namespace {

class FileManagerPackTest : public ::testing::Test {
protected:
    void SetUp() override { m_host.SetHomePath(m_folder.Root()); }

    PakFile* MountNew(const std::string& name, const std::vector<WriterEntry>& entries) {
        const std::string path = m_folder.Path(name);
        EXPECT_TRUE(WriteBytes(path, WritePack(6, PackCompression::kZLIB, entries)));
        PakFile* pack = OpenPack(path);
        EXPECT_NE(pack, nullptr);
        m_manager->MountPack(pack);
        return pack;
    }

    std::string FromPack(const char* path, std::string* mapped = nullptr) {
        String working(path);
        Buffer out;
        uint32_t total = 0;
        if (!m_manager->OpenFileFromPack(working, out, total, 0, 0)) return "<none>";
        if (mapped != nullptr) *mapped = working.GetBuffer();
        return ToString(out);
    }

    TempFolder m_folder;
    TestCoreHost m_host;
    InstalledFileManager m_manager;
};

// Reads a streamed File to its end as an owner does: under the File's lock, taking what arrived.
std::string Consume(File& file) {
    std::string received;
    const auto end = std::chrono::steady_clock::now() + TestFixtures::kEventLimit;
    while (std::chrono::steady_clock::now() < end) {
        file.Lock(true);
        Buffer& content = file.GetBuffer();
        received.append(reinterpret_cast<const char*>(content.GetData()), content.GetSize());
        content.RemoveLeadingData(content.GetSize());
        const bool isStreaming = (file.GetSourceFlags() & File::kSourceStreamed) != 0;
        file.Lock(false);
        if (!isStreaming) break;
        usleep(200);
    }
    return received;
}

}  // namespace

TEST_F(FileManagerPackTest, LaterPacksWinAndRootFoldersMapPaths) {
    MountNew("first.vxk", {{"same.txt", ToBytes("one")}, {"only.txt", ToBytes("only")}});
    PakFile* second = MountNew("second.vxk", {{"same.txt", ToBytes("two")}});
    EXPECT_EQ(FromPack("same.txt"), "two");
    EXPECT_EQ(FromPack("only.txt"), "only");
    EXPECT_EQ(m_manager->GetPackCount(), 2u);

    // A pack is asked before the disk.
    ASSERT_TRUE(m_folder.Write("same.txt", "disk"));
    File file;
    ASSERT_TRUE(file.OpenForLoad("same.txt", true));
    EXPECT_EQ(ToString(file.GetBuffer()), "two");
    file.Close();

    second->SetEnabled(false);
    EXPECT_EQ(FromPack("same.txt"), "one");
    second->SetEnabled(true);
    m_manager->UnmountPack(second);
    DeletePakFile(second);
    EXPECT_EQ(FromPack("same.txt"), "one");

    // A sub-pack standing for the folder "Data" answers "Data/a.txt" as "a.txt", and nothing else.
    PakFile* sub = MountNew("sub.vxk", {{"a.txt", ToBytes("rooted")}});
    sub->SetRootFolder(String("Data"));
    std::string mapped;
    EXPECT_EQ(FromPack("Data/a.txt", &mapped), "rooted");
    EXPECT_EQ(mapped, "a.txt");
    EXPECT_EQ(FromPack("a.txt"), "<none>");
    EXPECT_EQ(FromPack("Database/a.txt"), "<none>");
    EXPECT_TRUE(m_manager->IsFileInPack(String("Data/a.txt")));
    EXPECT_FALSE(m_manager->IsFileInPack(String("Database/a.txt")));
    EXPECT_EQ(m_manager->GetFileSizeInPack(String("Data/a.txt")), 6u);
    EXPECT_EQ(m_manager->GetFileSizeInPack(String("Data/none.txt")), 0u);
    // The mapped path is what the earlier packs see too.
    EXPECT_EQ(FromPack("Data/only.txt"), "only");

    m_manager->UnmountAllPacks(true);
    EXPECT_EQ(m_manager->GetPackCount(), 0u);
    EXPECT_EQ(FromPack("only.txt"), "<none>");
}

// A 10 MiB file streams in 4 MiB chunks, from the disk and from a pack, and arrives whole; the worker
// drops the file from its list at the end of the source.
TEST_F(FileManagerPackTest, TenMiBStreamsFromDiskAndPack) {
    const Bytes content = MakeContent(10u << 20, 30, false);
    ASSERT_TRUE(WriteBytes(m_folder.Path("stream.bin"), content));
    MountNew("media.vxk", {{"Media/stream.bin", content, PackEntryStorage::kRaw}});
    struct Source {
        const char* path;
        uint8_t flag;
    } sources[] = {{"stream.bin", File::kSourceDisk}, {"Media/stream.bin", File::kSourcePack}};
    for (const Source& source : sources) {
        SCOPED_TRACE(source.path);
        File file;
        ASSERT_TRUE(file.OpenForLoad(source.path, true, " ", true, true));
        file.Lock(true);
        EXPECT_EQ(file.GetSourceFlags() & (File::kSourceDisk | File::kSourcePack), source.flag);
        EXPECT_EQ(file.GetBuffer().GetSize(), FileManager::kDefaultStreamChunkSize);
        EXPECT_EQ(file.GetTotalSize(), content.size());
        file.Lock(false);
        const std::string received = Consume(file);
        ASSERT_EQ(received.size(), content.size());
        EXPECT_TRUE(received == ToString(content));
        EXPECT_TRUE(m_manager.PumpUntil([&] { return m_manager->GetStreamingFileCount() == 0; }));
    }
}

// Closing a streamed file in mid-stream takes it back from the worker at once.
TEST_F(FileManagerPackTest, ClosingAStreamTakesItBack) {
    ASSERT_TRUE(WriteBytes(m_folder.Path("long.bin"), MakeContent(6u << 20, 31, false)));
    for (int i = 0; i < 20; ++i) {
        File file;
        ASSERT_TRUE(file.OpenForLoad("long.bin", true, " ", true, true));
        EXPECT_EQ(m_manager->GetStreamingFileCount(), 1u);
        if (i % 2 == 0) usleep(500);
        file.Close();
        EXPECT_EQ(m_manager->GetStreamingFileCount(), 0u);
    }
}

}  // namespace FileManagerPackTestFile
