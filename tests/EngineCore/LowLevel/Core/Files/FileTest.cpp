// File lifecycle: the order of the load sources, the data-folder search and its path check, the open and
// close hooks, streamed opens, and saves that replace the target whole (through its links, in place where its
// folder takes no new file) or leave it untouched.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "EngineCore/LowLevel/Core/Base/OwnerProcess.h"
#include "EngineCore/LowLevel/Core/Files/File.h"
#include "FileTestSupport.h"

namespace FileTestFile {

using namespace Nalvora::EngineCore;
using FileTestSupport::Bytes;
using FileTestSupport::ReadDiskFile;
using FileTestSupport::WriteDiskFile;

namespace {

// A FileManager double: its loaded files and pack entries are maps of path to content; it records the
// streamed-file calls and the files offered to it.
class RecordingSources : public FileSourceProvider {
public:
    // Serves the whole entry or a window of it and leaves the path alone, so a File opened this
    // way keeps the caller's path as its current path.
    bool OpenLoadedFile(const String& path, File& file, uint32_t offset, uint32_t length) override {
        return Serve(loaded, path, file, offset, length);
    }
    // The total size is that of the complete entry, even when offset and length ask for a part. It
    // has to be taken before the path is rewritten: the path is the map key, and looking up
    // "pack:..." would insert an empty entry and report 0. The rewritten path lets a test see that
    // File adopts the name the provider hands back.
    bool OpenFileFromPack(String& path, File& file, uint32_t& totalSize, uint32_t offset,
                          uint32_t length) override {
        if (!Serve(packed, path, file, offset, length)) return false;
        totalSize = static_cast<uint32_t>(packed[path.GetBuffer()].size());
        path = (std::string("pack:") + path.GetBuffer()).c_str();
        return true;
    }
    bool IsFileInPack(const String& path) override { return packed.count(path.GetBuffer()) > 0; }
    uint32_t GetStreamChunkSize() const override { return chunkSize; }
    void AddStreamingFile(File& file) override { streaming.push_back(&file); }
    void RemoveStreamingFile(File& file) override { removed.push_back(&file); }
    // Answers false, as if nothing had been loaded. A save goes on regardless of that answer, and
    // the recorded path shows that the provider was told.
    bool UnloadFile(const String& path) override {
        unloaded.push_back(path.GetBuffer());
        return false;
    }
    bool KeepsDiskFiles() const override { return keepsDiskFiles; }
    // Copies the bytes into a string, so the record stays readable after the File and its buffer
    // are gone.
    bool SetFileData(const String& path, uint32_t size, const uint8_t* bytes, bool evictable) override {
        EXPECT_TRUE(evictable);
        offered[path.GetBuffer()] = std::string(reinterpret_cast<const char*>(bytes), size);
        return true;
    }

    std::map<std::string, std::string> loaded, packed, offered;
    // Plain addresses for comparing with the test's own File objects. Nothing here owns them, and
    // they must not be followed once the File is destroyed.
    std::vector<File*> streaming, removed;
    std::vector<std::string> unloaded;
    // Small on purpose, so that a file of a few bytes already needs several chunks: of ten bytes,
    // a streamed open takes the first four.
    uint32_t chunkSize = 4;
    bool keepsDiskFiles = false;

private:
    // Answers both lookups from one of the maps. A length of 0 means up to the end: with
    // "0123456789", offset 4 and length 0 give "456789", and length 3 gives "456". An offset equal
    // to the size gives no bytes, while one past it makes substr throw. The buffer is cleared
    // first, so the File holds the served bytes and nothing from before.
    static bool Serve(std::map<std::string, std::string>& files, const String& path, File& file,
                      uint32_t offset, uint32_t length) {
        auto found = files.find(path.GetBuffer());
        if (found == files.end()) return false;
        const std::string bytes = found->second.substr(offset, length == 0 ? std::string::npos : length);
        file.GetBuffer().Clear();
        return file.GetBuffer().AddData(static_cast<uint32_t>(bytes.size()), bytes.data());
    }
};

// The client cache's side of the hooks: what it holds for which path, and the closes it was told of.
struct HookState {
    std::map<std::string, std::string> held;          // content the hook puts into the File itself
    std::map<std::string, std::string> redirected;    // path -> a disk file holding the data
    // Bytes to skip at the start of the redirected file before the data begins, such as a header
    // of the cache's own.
    uint32_t redirectOffset = 0;
    float availability = 1.0f;
    std::vector<std::string> opened, closed;
};

// Answers in one of two ways. Held content goes straight into the File's buffer with its total
// size, and the path stays as it was. A redirected path is replaced by the name of a disk file
// plus an offset, and the buffer stays empty because File does the reading. With neither, false
// sends File on to its next source, the disk. The path is recorded before it can be replaced, so
// opened lists what File asked for.
bool OpenHook(String& path, File& file, float& availability, uint32_t& sourceOffset, uint32_t& totalSize,
              void* userData) {
    HookState& state = *static_cast<HookState*>(userData);
    state.opened.push_back(path.GetBuffer());
    auto held = state.held.find(path.GetBuffer());
    if (held != state.held.end()) {
        file.GetBuffer().AddData(static_cast<uint32_t>(held->second.size()), held->second.data());
        totalSize = static_cast<uint32_t>(held->second.size());
        availability = state.availability;
        return true;
    }
    auto redirected = state.redirected.find(path.GetBuffer());
    if (redirected != state.redirected.end()) {
        path = redirected->second.c_str();
        sourceOffset = state.redirectOffset;
        availability = state.availability;
        return true;
    }
    return false;
}

// Records the path as File reports it at the close. After a redirect this is the disk file's path
// and not the one the caller opened.
void CloseHook(const String& path, void* userData) {
    static_cast<HookState*>(userData)->closed.push_back(path.GetBuffer());
}

// The warnings of the "Load/Save" category (the buffers' own out-of-memory warnings are not File's).
std::vector<std::string> g_warnings;
// The shared path check's refusals, logged in the general category.
std::vector<std::string> g_refusals;
// The callback carries no user pointer, so its results go to variables outside the fixture. The
// two kinds are kept apart so that a test can demand exact save warnings without path refusals
// mixed in. SetUp empties the warnings but not the refusals, so a test that compares refusals has
// to clear them itself.
void CatchWarning(int category, const char* text) {
    if (category == kLogCategoryLoadSave) g_warnings.push_back(text);
    if (category == kLogCategoryNone && std::strstr(text, "refused the path") != nullptr) g_refusals.push_back(text);
}

// Gives each test its own folder, provider double and hook state. Neither the provider nor the
// hooks are installed by default: a test that needs them sets them, and the others run File with
// the disk alone.
class FileTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_warnings.clear();
        Log::SetWarningCallback(CatchWarning);
    }
    // File keeps pointers to m_sources and m_hook in static state, and both die with the fixture.
    // Resetting them here, before the fixture is destroyed, keeps a later test from calling into
    // freed objects. Files local to a test body are already closed by now, so their closes still
    // reach the recorders.
    void TearDown() override {
        File::SetSourceProvider(nullptr);
        File::SetOpenFileCallback(nullptr, nullptr);
        File::SetCloseFileCallback(nullptr, nullptr);
        File::SetDataRootForTests(nullptr);
        Log::SetWarningCallback(nullptr);
    }
    void InstallHooks() {
        File::SetOpenFileCallback(OpenHook, &m_hook);
        File::SetCloseFileCallback(CloseHook, &m_hook);
    }
    std::string Path(const std::string& name) const { return m_folder.Path(name); }

    FileTestSupport::TemporaryFolder m_folder;
    RecordingSources m_sources;
    HookState m_hook;
};

TEST_F(FileTest, ANullOrEmptyPathLeavesTheFileAsItWas) {
    WriteDiskFile(Path("a"), "abc");
    File file;
    ASSERT_TRUE(file.OpenForLoad(Path("a").c_str(), true));
    // The failed opens ask for text mode where the first asked for binary, so a File that took
    // over the mode before checking the path would be caught by the IsBinary check below.
    EXPECT_FALSE(file.OpenForLoad(nullptr, false));
    EXPECT_FALSE(file.OpenForLoad("", false));
    EXPECT_TRUE(file.IsOpen());
    EXPECT_TRUE(file.IsBinary());
    EXPECT_EQ(Bytes(file.GetConstBuffer()), "abc");
    EXPECT_STREQ(file.GetCurrentPath().GetBuffer(), Path("a").c_str());
}

TEST_F(FileTest, LoadsFromTheFirstSourceThatHasThePath) {
    // Every source holds the path with its own content; a row removes the sources before the one expected.
    const struct {
        const char* name;
        bool inLoaded, inPack, inHook, onDisk;
        const char* content;
        const char* currentPath;  // "" stands for the path itself
        uint8_t sourceFlags;
        bool isHooked;
    } cases[] = {
        {"loaded files first", true, true, true, true, "loaded", "", 0, false},
        {"then the packs", false, true, true, true, "packed", "pack:", 0, false},
        {"then the open hook", false, false, true, true, "hooked", "", File::kSourceHook, true},
        {"then the disk", false, false, false, true, "on disk", "", 0, false},
        {"nowhere", false, false, false, false, "", "", 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Path("file");
        // Assigning to the members keeps their addresses, so the pointers File already holds from
        // the previous row stay valid. It also empties the recorded closes, which are counted per
        // row below.
        m_sources = RecordingSources();
        m_hook = HookState();
        if (c.inLoaded) m_sources.loaded[path] = "loaded";
        if (c.inPack) m_sources.packed[path] = "packed";
        if (c.inHook) m_hook.held[path] = "hooked";
        // The file of the previous row would otherwise still be there and give the "nowhere" row
        // something to open.
        unlink(path.c_str());
        if (c.onDisk) WriteDiskFile(path, "on disk");
        File::SetSourceProvider(&m_sources);
        InstallHooks();

        File file;
        // Empty content in a row stands for an open that must fail, so the expected answer is
        // derived from it and needs no column of its own.
        EXPECT_EQ(file.OpenForLoad(path.c_str(), true), *c.content != '\0');
        EXPECT_EQ(Bytes(file.GetConstBuffer()), c.content);
        EXPECT_EQ(file.GetCurrentPath().GetBuffer(), std::string(c.currentPath) + path);
        // The requested path stays what the caller gave even where the current path was rewritten,
        // as in the pack row: "pack:" plus the path against the path alone.
        EXPECT_STREQ(file.GetRequestedPath().GetBuffer(), path.c_str());
        EXPECT_EQ(file.GetSourceFlags(), c.sourceFlags);
        EXPECT_EQ(file.GetTotalSize(), std::strlen(c.content));
        EXPECT_TRUE(m_sources.streaming.empty());
        file.Close();
        // The close hook hears of a file only if the open hook supplied it. In the first two rows
        // the hook also holds the path, but an earlier source answered, so no close may be
        // reported.
        EXPECT_EQ(m_hook.closed.size(), c.isHooked ? 1u : 0u);
        EXPECT_EQ(File::ExistsInPack(String(path.c_str())), c.inPack);
    }
}

// An empty file is a successful open and must not be mistaken for a missing one, whether it is
// read whole or streamed in chunks.
TEST_F(FileTest, AnEmptyFileOnDiskOpensWithNoContent) {
    File::SetSourceProvider(&m_sources);
    WriteDiskFile(Path("empty"), "");
    for (const bool streamed : {false, true}) {
        SCOPED_TRACE(streamed);
        File file;
        EXPECT_TRUE(file.OpenForLoad(Path("empty").c_str(), true, " ", true, streamed));
        EXPECT_TRUE(file.IsOpen());
        EXPECT_EQ(file.GetConstBuffer().GetSize(), 0u);
        EXPECT_EQ(file.GetTotalSize(), 0u);
        uint32_t word = 7;
        // Four bytes are wanted and none are there. The failure is remembered in the File, where
        // HasReadFailed finds it.
        file.ReadUInt32(word);
        EXPECT_TRUE(file.HasReadFailed());
    }
}

TEST_F(FileTest, TheOpenHookMayPointAtADiskFileHoldingTheData) {
    InstallHooks();
    WriteDiskFile(Path("cache-entry"), "HEADERpayload");
    m_hook.redirected["Textures/a.dds"] = Path("cache-entry");
    m_hook.redirectOffset = 6;
    {
        // The inner block makes the destructor do the close, so the check after it also shows that
        // going out of scope tells the hook.
        File file;
        ASSERT_TRUE(file.OpenForLoad("Textures/a.dds", true));
        EXPECT_EQ(Bytes(file.GetConstBuffer()), "payload");
        EXPECT_STREQ(file.GetCurrentPath().GetBuffer(), Path("cache-entry").c_str());
        EXPECT_EQ(file.GetSourceFlags(), File::kSourceHook | File::kSourceDisk);
        // The offset is taken off the size: "HEADERpayload" has 13 bytes, and skipping 6 leaves
        // the 7 of "payload".
        EXPECT_EQ(file.GetTotalSize(), 7u);
    }
    EXPECT_EQ(m_hook.closed, std::vector<std::string>{Path("cache-entry")});

    // The hook's file is gone: the path the caller gave is looked for on disk instead.
    m_hook.closed.clear();
    WriteDiskFile(Path("b"), "from disk");
    // The redirect offset is still 6 here, yet all of "from disk" is expected: when the hook's
    // file cannot be opened, its offset has to be dropped along with its path. The File then no
    // longer counts as supplied by the hook, so its close is not reported.
    m_hook.redirected[Path("b")] = Path("missing-entry");
    File file;
    ASSERT_TRUE(file.OpenForLoad(Path("b").c_str(), true));
    EXPECT_EQ(Bytes(file.GetConstBuffer()), "from disk");
    EXPECT_STREQ(file.GetCurrentPath().GetBuffer(), Path("b").c_str());
    file.Close();
    EXPECT_TRUE(m_hook.closed.empty());
}

TEST_F(FileTest, LooksUnderTheDataFolderDroppingLeadingFolders) {
    const std::string root = Path("data") + "/";
    File::SetDataRootForTests(root.c_str());
    mkdir(Path("data").c_str(), 0755);
    mkdir(Path("data/x").c_str(), 0755);
    mkdir(Path("data/x/Textures").c_str(), 0755);
    mkdir(Path("data/Textures").c_str(), 0755);
    const struct {
        const char* name;
        std::string requested;
        std::vector<std::string> existing;  // under the root
        std::string opened;                 // under the root; "" when nothing opens
    } cases[] = {
        {"a relative path under the root", "Textures/a.dds", {"Textures/a.dds"}, "Textures/a.dds"},
        {"a game path one folder up", root + "Games/x/Textures/a.dds", {"x/Textures/a.dds", "Textures/a.dds", "a.dds"},
         "x/Textures/a.dds"},
        {"a game path two folders up", root + "Games/x/Textures/a.dds", {"Textures/a.dds", "a.dds"}, "Textures/a.dds"},
        {"a game path at the root", root + "Games/x/Textures/a.dds", {"a.dds"}, "a.dds"},
        {"nothing under the root", root + "Games/x/Textures/a.dds", {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* name : {"Textures/a.dds", "x/Textures/a.dds", "a.dds"}) unlink((root + name).c_str());
        // Each file contains its own relative name, so the content read tells which of the
        // candidates was opened.
        for (const std::string& name : c.existing) WriteDiskFile(root + name, name);
        File file;
        EXPECT_EQ(file.OpenForLoad(c.requested.c_str(), true), !c.opened.empty());
        if (!c.opened.empty()) {
            EXPECT_EQ(Bytes(file.GetConstBuffer()), c.opened);
            EXPECT_EQ(file.GetCurrentPath().GetBuffer(), root + c.opened);
        }
    }
    // A file that is not found is reported through the return value and leaves no Load/Save
    // warning, even after several candidates were tried.
    EXPECT_TRUE(g_warnings.empty());
}

TEST_F(FileTest, NamesThatWouldLeaveTheDataFolderAreRefusedAndLogged) {
    const std::string root = Path("data") + "/";
    File::SetDataRootForTests(root.c_str());
    mkdir(Path("data").c_str(), 0755);
    // Lies right beside the data folder, where "../secret" would lead, so accepting that path
    // would really open something and fail the test.
    WriteDiskFile(Path("secret"), "outside");
    const struct {
        std::string requested;
        // The end of the expected message: the path as the check saw it, its closing quote and the
        // reason. In the last row the root is already taken off, so the message starts at
        // "Games/".
        std::string refused;
    } cases[] = {
        {"../secret", "../secret' ('..' component)"},
        {"a/../../secret", "a/../../secret' ('..' component)"},
        {"a\\b", "a\\b' (backslash)"},
        {"a//b", "a//b' (empty component)"},
        {root + "Games/../../secret", "Games/../../secret' ('..' component)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.requested);
        g_refusals.clear();
        File file;
        EXPECT_FALSE(file.OpenForLoad(c.requested.c_str(), true));
        // Comparing the whole list demands exactly one message for an open, so a refused path may
        // not be logged again for shorter forms of it.
        EXPECT_EQ(g_refusals, std::vector<std::string>{"File: data folder: refused the path '" + c.refused});
    }
}

TEST_F(FileTest, StreamedOpensRegisterWithTheFileManagerAndKeepStreaming) {
    File::SetSourceProvider(&m_sources);
    WriteDiskFile(Path("movie"), "0123456789");
    WriteDiskFile(Path("other"), "other");
    File file;
    ASSERT_TRUE(file.OpenForLoad(Path("movie").c_str(), true, " ", true, true));
    EXPECT_EQ(Bytes(file.GetConstBuffer()), "0123");
    EXPECT_EQ(file.GetTotalSize(), 10u);
    // The place in the source where the next chunk starts. With ten bytes and chunks of four, the
    // open has read 0 to 3 and the feeding goes on at 4.
    EXPECT_EQ(file.GetSourceOffset(), 4u);
    EXPECT_EQ(file.GetSourceFlags(), File::kSourceStreamed | File::kSourceDisk);
    EXPECT_EQ(m_sources.streaming, std::vector<File*>{&file});

    // Another open while streaming answers true and changes nothing.
    EXPECT_TRUE(file.OpenForLoad(Path("other").c_str(), false));
    EXPECT_STREQ(file.GetCurrentPath().GetBuffer(), Path("movie").c_str());
    EXPECT_TRUE(file.IsBinary());
    EXPECT_EQ(Bytes(file.GetConstBuffer()), "0123");

    file.Close();
    EXPECT_EQ(m_sources.removed, std::vector<File*>{&file});
    EXPECT_EQ(file.GetSourceFlags() & File::kSourceStreamed, 0);
    // Only whole files are offered for keeping.
    EXPECT_TRUE(m_sources.offered.empty());
}

TEST_F(FileTest, WholeFilesReadFromDiskAreOfferedForKeeping) {
    File::SetSourceProvider(&m_sources);
    // The double declines disk files by default. File offers what it read only when the provider
    // says it keeps such files.
    m_sources.keepsDiskFiles = true;
    WriteDiskFile(Path("a"), "abc");
    File file;
    ASSERT_TRUE(file.OpenForLoad(Path("a").c_str(), true));
    EXPECT_EQ(m_sources.offered, (std::map<std::string, std::string>{{Path("a"), "abc"}}));
}

TEST_F(FileTest, ASaveReplacesTheTargetWholeAtClose) {
    File::SetSourceProvider(&m_sources);
    const std::string path = Path("saved");
    WriteDiskFile(path, "old content");
    File file;
    ASSERT_TRUE(file.OpenForSave(path.c_str(), true, 1048576));
    // The loaded copy is given up when the save opens, before any new bytes exist, so that it
    // cannot go on being served in place of the saved file.
    EXPECT_EQ(m_sources.unloaded, std::vector<std::string>{path});
    // In binary mode the number is stored low byte first: 0x64636261 becomes 61 62 63 64, which
    // reads "abcd". The string follows as a four-byte length, here 3, and its characters without a
    // closing zero.
    file.WriteUInt32(0x64636261).WriteString(String("xyz"));
    // Until the close the old file is intact.
    EXPECT_EQ(ReadDiskFile(path), "old content");
    file.Close();
    // The length bytes are built with an explicit count because they contain zeros, at which a
    // plain C string would end.
    EXPECT_EQ(ReadDiskFile(path), "abcd" + std::string("\x03\x00\x00\x00", 4) + "xyz");
    // The folder lists nothing but the target, so whatever file the save used on the way has been
    // renamed or removed.
    EXPECT_EQ(m_folder.List(), std::vector<std::string>{"saved"});
    EXPECT_TRUE(g_warnings.empty());

    // The destructor saves as the close does.
    {
        File other;
        ASSERT_TRUE(other.OpenForSave(Path("new").c_str(), false, 0));
        // In text mode, which the false above selects, the number is written as its digits.
        other.WriteInt32(-12);
    }
    EXPECT_EQ(ReadDiskFile(Path("new")), "-12");
}

TEST_F(FileTest, ASaveThatCannotStartWritesAndLogsNothing) {
    // One path lacks its parent folder and the other is itself a folder. Both are found out at the
    // open, so the caller learns of it from the return value and the log stays empty. Writing to
    // and closing the unopened File must then have no effect.
    const std::string cases[] = {Path("no-folder/saved"), m_folder.Get()};
    for (const std::string& path : cases) {
        SCOPED_TRACE(path);
        File file;
        EXPECT_FALSE(file.OpenForSave(path.c_str(), true, 0));
        EXPECT_FALSE(file.IsOpen());
        file.WriteUInt8(1);
        file.Close();
    }
    EXPECT_TRUE(m_folder.List().empty());
    EXPECT_TRUE(g_warnings.empty());
}

TEST_F(FileTest, AFailedSaveLeavesTheOldFileIntact) {
    const std::string path = Path("saved");
    const struct {
        const char* name;
        bool isWriteShortOfMemory;  // otherwise the disk refuses the bytes
    } cases[] = {{"the disk refuses the bytes", false}, {"a write runs out of memory", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        g_warnings.clear();
        WriteDiskFile(path, "old content");
        const std::string big(8192, 'n');
        {
            File file;
            ASSERT_TRUE(file.OpenForSave(path.c_str(), true, 0));
            if (c.isWriteShortOfMemory) {
                // Armed after the open, so that the failure hits the growth of the buffer for 8192
                // bytes and not something the open allocates.
                Memory::FailNextAllocations(1);
                file.Write(big.data(), 1, static_cast<uint32_t>(big.size()));
                // This single byte could succeed on its own. The File must remember the earlier
                // failure, or the close would replace the old content with one byte.
                file.WriteUInt8(1);
                file.Close();
            } else {
                file.Write(big.data(), 1, static_cast<uint32_t>(big.size()));
                // The process may write files of 1 KiB at most while the file is written.
                struct rlimit saved;
                // The bytes wait in memory until the close, so the limit is needed only around it;
                // 8192 bytes then exceed the 1024 allowed. Going over the limit also raises
                // SIGXFSZ, which by default ends the process, and ignoring it turns the event into
                // a failed write. Only the soft limit is lowered, so it can be raised again
                // without privileges, and it is put back at once because it binds the whole
                // process.
                getrlimit(RLIMIT_FSIZE, &saved);
                struct rlimit limited = saved;
                limited.rlim_cur = 1024;
                void (*previous)(int) = signal(SIGXFSZ, SIG_IGN);
                ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
                file.Close();
                setrlimit(RLIMIT_FSIZE, &saved);
                signal(SIGXFSZ, previous);
            }
        }
        EXPECT_EQ(ReadDiskFile(path), "old content");
        EXPECT_EQ(m_folder.List(), std::vector<std::string>{"saved"});
        EXPECT_EQ(g_warnings, std::vector<std::string>{"Could not write file '" + path + "'"});
    }
}

TEST_F(FileTest, ASaveKeepsTheTargetsPermissionsAndRefusesAReadOnlyTarget) {
    const std::string path = Path("saved");
    WriteDiskFile(path, "old");
    chmod(path.c_str(), 0640);
    {
        File file;
        ASSERT_TRUE(file.OpenForSave(path.c_str(), true, 0));
        file.WriteUInt8('n');
    }
    struct stat info;
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    // The mask drops the file type from st_mode and keeps the permission bits. A save that puts a
    // new file in the old one's place has to carry these over, since a new file would start with a
    // mode of its own.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(ReadDiskFile(path), "n");

    if (geteuid() != 0) {  // root may write any file
        chmod(path.c_str(), 0440);
        File file;
        EXPECT_FALSE(file.OpenForSave(path.c_str(), true, 0));
        EXPECT_EQ(ReadDiskFile(path), "n");
    }
}

// A save through a symbolic link writes the file at the end of the link's chain, in its mode, with its temporary file
// beside it, and the links stay as they were; a chain that does not end is refused with nothing written.
TEST_F(FileTest, ASaveThroughLinksWritesTheFileTheyLeadTo) {
    typedef std::vector<std::string> Names;
    const struct {
        const char* name;
        std::vector<std::pair<std::string, std::string>> links;  // link name, what it holds ("@": the folder), in order
        const char* target;                                      // what gets the bytes; null: the save is refused
        Names other;                                             // the folder "other" afterwards
    } cases[] = {
        {"an absolute link into another folder", {{"saved", "@/other/real"}}, "other/real", {"real"}},
        {"a chain of relative links",
         {{"sub/middle", "../other/real"}, {"saved", "sub/middle"}},
         "other/real",
         {"real"}},
        {"a link to a file not made yet", {{"saved", "other/new"}}, "other/new", {"new", "real"}},
        {"a loop", {{"saved", "loop"}, {"loop", "saved"}}, nullptr, {"real"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh folder for each row, since links left from an earlier row would make symlink
        // fail and change the listings.
        FileTestSupport::TemporaryFolder folder;
        ASSERT_EQ(mkdir(folder.Path("other").c_str(), 0755), 0);
        ASSERT_EQ(mkdir(folder.Path("sub").c_str(), 0755), 0);
        WriteDiskFile(folder.Path("other/real"), "old");
        ASSERT_EQ(chmod(folder.Path("other/real").c_str(), 0600), 0);
        // Turns "@/other/real" into an absolute path in this row's folder and leaves relative
        // texts alone. A relative link counts from the folder the link is in: "../other/real" held
        // by sub/middle leads to other/real.
        const auto held = [&](const std::string& text) {
            return text[0] == '@' ? folder.Get() + text.substr(1) : text;
        };
        for (const auto& link : c.links) {
            ASSERT_EQ(symlink(held(link.second).c_str(), folder.Path(link.first).c_str()), 0);
        }
        // Taken once the links exist, so an equal listing afterwards means that no temporary file
        // stayed beside the link and, for the loop, that nothing was made.
        const Names before = folder.List();

        File file;
        ASSERT_EQ(file.OpenForSave(folder.Path("saved").c_str(), false, 0), c.target != nullptr);
        file.Write("new", 1, 3);
        // Closing answers true even when the open was refused, as there was nothing left to save.
        // The reason for the refusal outlives the close and is read from GetSaveError below.
        EXPECT_TRUE(file.Close());
        if (c.target == nullptr) {
            EXPECT_EQ(file.GetSaveError(), ELOOP);
            EXPECT_EQ(ReadDiskFile(folder.Path("other/real")), "old");
        } else {
            EXPECT_EQ(ReadDiskFile(folder.Path(c.target)), "new");
        }
        struct stat info;
        // Where the link leads to this file, its mode must survive the save. In the other rows the
        // file is not the target and must be untouched.
        ASSERT_EQ(stat(folder.Path("other/real").c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0600u);
        for (const auto& link : c.links) {
            // readlink adds no closing zero, hence the zeroed array and the one byte held back. It
            // fails on a regular file, so it also catches a save that replaced the link itself.
            char text[512] = {};
            EXPECT_GT(readlink(folder.Path(link.first).c_str(), text, sizeof(text) - 1), 0) << link.first;
            EXPECT_EQ(text, held(link.second));
        }
        EXPECT_EQ(folder.List(), before);
        EXPECT_EQ(folder.List("other"), c.other);
    }
}

// A folder that takes no new file (mode 0555) holding a file that may be written: the file is written in place, in its
// mode, only at the close (a save closed without saving leaves it as it was), and nothing is added to the folder; a
// save of a new file there is refused. Run in a child process that the folder's mode binds, as it binds its owner.
TEST_F(FileTest, AFolderThatTakesNoNewFileHasItsFileWrittenInPlace) {
    ASSERT_EQ(mkdir(Path("locked").c_str(), 0755), 0);
    WriteDiskFile(Path("locked/saved"), "old content");
    ASSERT_EQ(chmod(Path("locked/saved").c_str(), 0640), 0);
    ASSERT_EQ(chmod(Path("locked").c_str(), 0555), 0);
    // The checks run in another process, where a failed expectation would not reach this test. One
    // bit for each of them lets a single number bring back all four results, 15 when everything
    // held, and tells which one failed.
    enum { kDiscardKeeps = 1, kOpened = 2, kWritten = 4, kNewFileRefused = 8 };
    const int answer = TestFixtures::RunAsOwner([&] {
        File discarded;
        // CloseWithoutSaving has to answer false here, hence the negation. The order of the terms
        // matters: the content is read after the discard, so it shows whether the bytes got into
        // the file.
        const bool isDiscarded = discarded.OpenForSave(Path("locked/saved").c_str(), true, 0) &&
                                 !discarded.Write("discarded", 1, 9).CloseWithoutSaving() &&
                                 ReadDiskFile(Path("locked/saved")) == "old content";
        File file;
        const bool isOpened = file.OpenForSave(Path("locked/saved").c_str(), true, 0);
        file.Write("new", 1, 3);
        const bool isWritten = file.Close();
        File added;
        const bool isRefused =
            !added.OpenForSave(Path("locked/new").c_str(), true, 0) && added.GetSaveError() == EACCES;
        return (isDiscarded ? kDiscardKeeps : 0) | (isOpened ? kOpened : 0) | (isWritten ? kWritten : 0) |
               (isRefused ? kNewFileRefused : 0);
    });
    // Restored before any check can leave the test, because the entries of a folder without write
    // permission cannot be removed when the temporary folder is cleaned up.
    chmod(Path("locked").c_str(), 0755);
    if (answer == TestFixtures::kOwnerProcessUnavailable) {
        GTEST_SKIP() << "this system gives root no user namespace, where a folder's mode would bind it";
    }
    EXPECT_EQ(answer, kDiscardKeeps | kOpened | kWritten | kNewFileRefused);
    EXPECT_EQ(ReadDiskFile(Path("locked/saved")), "new");
    struct stat info;
    ASSERT_EQ(stat(Path("locked/saved").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(m_folder.List("locked"), std::vector<std::string>{"saved"});
}

TEST_F(FileTest, AFileLoadedThroughTheHookThenSavedTellsTheHookOnce) {
    InstallHooks();
    m_hook.held["cached"] = "content";
    File file;
    ASSERT_TRUE(file.OpenForLoad("cached", true));
    // Opening for saving first ends the load, which is when the hook hears of "cached". The File
    // must also forget that it came from the hook, or the close of the save would report a second
    // time, and for a file the hook never supplied.
    ASSERT_TRUE(file.OpenForSave(Path("saved").c_str(), true, 0));
    EXPECT_EQ(m_hook.closed, std::vector<std::string>{"cached"});
    file.WriteUInt8('s');
    file.Close();
    EXPECT_EQ(m_hook.closed, std::vector<std::string>{"cached"});
    EXPECT_EQ(ReadDiskFile(Path("saved")), "s");
}

}  // namespace

}  // namespace FileTestFile
