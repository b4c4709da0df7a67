// File utilities on temporary trees: the shared path check, listings and searches, link loops, folder
// creation, file CRCs against zlib, write checks, deletion, sizes and times.
#include "EngineCore/LowLevel/Core/System/FileUtils.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <ctime>
#include <string>
#include <vector>

#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "EngineCore/LowLevel/Core/Text/TempFolder.h"

using namespace Nalvora::EngineCore;
using TestFixtures::TempFolder;
using TestFixtures::Text;
using TestFixtures::WarningCatcher;

namespace {

// Turns the strings into standard ones that gtest can compare and print, keeping their order,
// since the listing tests check order as well as content.
std::vector<std::string> Texts(const Array<String>& strings) {
    std::vector<std::string> out;
    for (const String& s : strings) out.push_back(Text(s));
    return out;
}

using TestFixtures::S;

}  // namespace

TEST(FileUtils, SafeRelativePathTable) {
    struct Case {
        const char* name;
        bool safe;
    };
    const Case cases[] = {
        {"a.txt", true},
        {"Textures/wall.tga", true},
        {"a/b/c/d.xml", true},
        {"./a", true},
        {"..a/b..", true},          // dots inside a name are not a parent reference
        {"a/...", true},
        {"", false},
        {"/etc/passwd", false},
        {"/", false},
        {"..", false},
        {"../a", false},
        {"a/../b", false},
        {"a/..", false},
        {"a\\b", false},
        {"..\\a", false},
        {"a//b", false},
        {"a/", false},
        {"C:\\x", false},
    };
    for (const Case& c : cases) {
        // A new catcher for each row keeps the count to that row's own warnings.
        WarningCatcher warnings;
        EXPECT_EQ(FileUtils::IsSafeRelativePath(String(c.name), "Test"), c.safe) << "'" << c.name << "'";
        // A refusal is logged, naming the caller and the path; an accepted name logs nothing.
        ASSERT_EQ(warnings.Get().size(), c.safe ? 0u : 1u) << c.name;
        if (!c.safe) {
            // Searching backwards from position 0 can match only at the very start, so this is a
            // prefix test.
            EXPECT_EQ(warnings.Get()[0].rfind("Test: refused the path '", 0), 0u) << warnings.Get()[0];
        }
    }
    // A zero byte inside the length would hide the rest of the name from the C library.
    String hidden("a");
    // The zero byte is appended separately because a literal holding it would end there when read
    // as a C string. C functions would see only "a", while the String still holds "/../../x"
    // behind it.
    hidden += '\0';
    hidden += "/../../x";
    EXPECT_FALSE(FileUtils::IsSafeRelativePath(hidden));
}

TEST(FileUtils, NormalizePathTable) {
    const std::pair<const char*, const char*> cases[] = {
        {"file:///home/user/data/", "/home/user/data"},
        {"/", "/"},
        {"file://", ""},
        {"a/", "a"},
        {"a//", "a/"},
        {"data", "data"},
        {"", ""},
    };
    for (const auto& c : cases) {
        String path(c.first);
        // The path is changed in place: the URI prefix goes, then at most one trailing slash, so
        // "a//" becomes "a/" and not "a". A lone "/" stays, as it names the root.
        FileUtils::NormalizePath(path);
        EXPECT_EQ(Text(path), c.second) << c.first;
    }
}

// A file URI made from a path gives that path back; other texts pass through StripFileURI untouched.
TEST(FileUtils, FileURIsAreMadeTestedAndStripped) {
    const std::pair<const char*, bool> cases[] = {
        {"file:///home/user/a.vxk", true},
        {"file://relative/b.xml", true},
        {"file://", true},
        {"file:/one/slash", false},
        {"FILE:///upper", false},
        {"http://host/file://x", false},
        {"", false},
    };
    for (const auto& c : cases) {
        const String text(c.first);
        EXPECT_EQ(FileUtils::IsFileURI(text), c.second) << c.first;
        EXPECT_EQ(Text(FileUtils::StripFileURI(text)), c.second ? c.first + 7 : c.first) << c.first;
    }
    // The space stays as it is, with no percent encoding, which is what lets stripping alone
    // restore the path.
    const String uri = FileUtils::MakeFileURI(String("/tmp/p q.vxk"));
    EXPECT_EQ(Text(uri), "file:///tmp/p q.vxk");
    EXPECT_EQ(Text(FileUtils::StripFileURI(uri)), "/tmp/p q.vxk");
}

TEST(FileUtils, CreatesNestedFoldersAndLogsEachFolderThatFails) {
    TempFolder temp;
    ASSERT_TRUE(temp.IsValid());
    {
        WarningCatcher warnings;
        EXPECT_TRUE(FileUtils::CreateDirectory(S(temp.Path("a/b/c"))));
        EXPECT_TRUE(FileUtils::DirectoryExists(S(temp.Path("a/b/c"))));
        EXPECT_TRUE(FileUtils::CreateDirectory(S(temp.Path("x/y/"))));  // a trailing '/' is harmless
        EXPECT_TRUE(FileUtils::DirectoryExists(S(temp.Path("x/y"))));
        EXPECT_TRUE(FileUtils::CreateDirectory(S(temp.Path("a/b/c"))));  // already there
        EXPECT_TRUE(warnings.Get().empty());
    }
    {
        // Below a file nothing can be made: one warning per folder that fails, and still true.
        ASSERT_TRUE(temp.Write("plain", "x"));
        WarningCatcher warnings;
        // The walk goes on after the first failure, so plain/d and plain/d/e each log their own
        // warning.
        EXPECT_TRUE(FileUtils::CreateDirectory(S(temp.Path("plain/d/e"))));
        ASSERT_EQ(warnings.Get().size(), 2u);
        // Error 20 is ENOTDIR on Linux: "plain" is a file but is used as a folder on the way down.
        EXPECT_EQ(warnings.Get()[0], "Could not create directory: '" + temp.Path("plain/d") + "' (errno: 20)");
        EXPECT_EQ(warnings.Get()[1], "Could not create directory: '" + temp.Path("plain/d/e") + "' (errno: 20)");
    }
    // An empty path is the case that returns false, unlike the failed creation above.
    EXPECT_FALSE(FileUtils::CreateDirectory(String()));
    EXPECT_FALSE(FileUtils::DirectoryExists(String()));
    EXPECT_FALSE(FileUtils::DirectoryExists(S(temp.Path("plain"))));
}

TEST(FileUtils, FolderEntriesComeInDescendingOrderWithoutHiddenNames) {
    TempFolder temp;
    ASSERT_TRUE(temp.IsValid());
    for (const char* name : {"a.txt", "b.png", ".hidden", "x.jpeg", "notes", ".cfg.txt"}) {
        ASSERT_TRUE(temp.Write(name, ""));
    }
    // A folder with a file-like name shows that listings do not separate folders from files: it
    // matches both "*" and "*.txt" below.
    ASSERT_TRUE(temp.MakeFolder("sub.txt"));

    Array<String> all;
    // The last path component is the pattern and the part before it the folder. Names come back
    // without the folder, and ".hidden" is dropped.
    EXPECT_TRUE(FileUtils::GetFolderEntries(S(temp.Path("*")), all));
    // ".cfg.txt" passes through the extension rule, which ignores the leading dot.
    EXPECT_EQ(Texts(all), (std::vector<std::string>{"x.jpeg", "sub.txt", "notes", "b.png", "a.txt", ".cfg.txt"}));

    Array<String> texts;
    texts.Add(String("kept"));  // listings append
    // Only the new entries are sorted: in a full descending sort "sub.txt" would come before
    // "kept", but the earlier entry keeps its place at the front.
    EXPECT_TRUE(FileUtils::GetFolderEntries(S(temp.Path("*.txt")), texts));
    EXPECT_EQ(Texts(texts), (std::vector<std::string>{"kept", "sub.txt", "a.txt", ".cfg.txt"}));

    Array<String> none;
    EXPECT_FALSE(FileUtils::GetFolderEntries(S(temp.Path("*.jpeg")), none));  // only three-letter extensions
    EXPECT_FALSE(FileUtils::GetFolderEntries(String("*.txt"), none));         // no folder part
    EXPECT_FALSE(FileUtils::GetFolderEntries(S(temp.Path("missing/*")), none));
    // The three refusals above appended nothing.
    EXPECT_EQ(none.GetCount(), 0u);

    Array<String> folders;
    ASSERT_TRUE(temp.MakeFolder("z"));
    // The link points to a folder, so it is expected among the subfolders under its own name.
    ASSERT_TRUE(temp.Link("z", "linked"));
    EXPECT_TRUE(FileUtils::ListSubDirectories(S(temp.Root()), folders));
    EXPECT_EQ(Texts(folders), (std::vector<std::string>{"z", "sub.txt", "linked"}));
    EXPECT_FALSE(FileUtils::ListSubDirectories(S(temp.Path("a.txt")), folders));
}

TEST(FileUtils, FindFilesSearchesTreesAndEndsLinkLoops) {
    TempFolder temp;
    ASSERT_TRUE(temp.IsValid());
    ASSERT_TRUE(temp.MakeFolder("fonts"));
    ASSERT_TRUE(temp.MakeFolder("fonts/truetype"));
    ASSERT_TRUE(temp.MakeFolder("fonts/truetype/deep"));
    for (const char* name : {"fonts/A.ttf", "fonts/.hidden.ttf", "fonts/b.otf", "fonts/truetype/c.ttf",
                             "fonts/truetype/deep/d.ttf", "fonts/truetype/E.TTF", "fonts/ttf"}) {
        ASSERT_TRUE(temp.Write(name, "font"));
    }
    // Links back up the tree, to the folder itself and to a file outside it.
    ASSERT_TRUE(temp.Link("..", "fonts/truetype/deep/up"));
    // Without loop detection, "self" would offer c.ttf again as self/c.ttf, then self/self/c.ttf,
    // and so on.
    ASSERT_TRUE(temp.Link(".", "fonts/truetype/self"));
    ASSERT_TRUE(temp.Write("outside.ttf", "font"));
    ASSERT_TRUE(temp.Link(temp.Path("outside.ttf"), "fonts/z-link.ttf"));
    const String root = S(temp.Path("fonts"));

    Array<String> found;
    // Each folder is walked in descending name order and entered where its name falls, so
    // truetype's files stand between z-link.ttf and A.ttf. Each file appears once although "up"
    // and "self" lead to it again. Hidden files count here, unlike in GetFolderEntries, and the
    // file "ttf" has no dot to match.
    EXPECT_TRUE(FileUtils::FindFiles(0, root, String("*.ttf"), true, found));
    const std::string r = temp.Path("fonts");
    EXPECT_EQ(Texts(found), (std::vector<std::string>{r + "/z-link.ttf", r + "/truetype/deep/d.ttf",
                                                      r + "/truetype/c.ttf", r + "/A.ttf", r + "/.hidden.ttf"}));

    Array<String> flat;
    // Without recursion the folder truetype is neither entered nor listed itself; "*" matches
    // files only, including the one reached through a link.
    EXPECT_TRUE(FileUtils::FindFiles(0, root, String("*"), false, flat));
    EXPECT_EQ(Texts(flat), (std::vector<std::string>{r + "/z-link.ttf", r + "/ttf", r + "/b.otf", r + "/A.ttf",
                                                     r + "/.hidden.ttf"}));

    Array<String> upper;
    EXPECT_TRUE(FileUtils::FindFiles(0, root, String("*.TTF"), true, upper));  // exact case
    EXPECT_EQ(Texts(upper), (std::vector<std::string>{r + "/truetype/E.TTF"}));

    Array<String> nothing;
    // Finding no match returns false, just like an empty or missing root.
    EXPECT_FALSE(FileUtils::FindFiles(0, root, String("*.woff"), true, nothing));
    EXPECT_FALSE(FileUtils::FindFiles(0, String(), String("*"), true, nothing));
    EXPECT_FALSE(FileUtils::FindFiles(0, S(temp.Path("missing")), String("*"), true, nothing));
}

TEST(FileUtils, DirectorySizeCountsEachFolderOnceInSixtyFourBits) {
    TempFolder temp;
    ASSERT_TRUE(temp.IsValid());
    ASSERT_TRUE(temp.MakeFolder("tree"));
    ASSERT_TRUE(temp.MakeFolder("tree/sub"));
    ASSERT_TRUE(temp.Write("tree/a", std::string(100, 'a')));
    ASSERT_TRUE(temp.Write("tree/sub/b", std::string(23, 'b')));
    // The link leads back to tree, so following it would count the 100 and 23 bytes again instead
    // of giving 123.
    ASSERT_TRUE(temp.Link("..", "tree/sub/loop"));
    uint64_t size = 0;
    EXPECT_TRUE(FileUtils::GetDirectorySize(0, S(temp.Path("tree")), size));
    EXPECT_EQ(size, 123u);

    // A sparse file of 5 GiB: its size alone passes 32 bits.
    const uint64_t big = 5ull << 30;
    ASSERT_TRUE(temp.Write("tree/sub/big", ""));
    // truncate extends the file without writing its content, so the test needs no 5 GiB of disk
    // space on file systems with sparse files.
    ASSERT_EQ(truncate(temp.Path("tree/sub/big").c_str(), static_cast<off_t>(big)), 0);
    // size still holds 123 from the first call; the result is 123 + big and not 246 + big, so the
    // function sets its output rather than adding to it.
    EXPECT_TRUE(FileUtils::GetDirectorySize(0, S(temp.Path("tree")), size));
    EXPECT_EQ(size, 123u + big);
    uint64_t fileSize = 0;
    EXPECT_TRUE(FileUtils::GetFileSize(S(temp.Path("tree/sub/big")), fileSize));
    EXPECT_EQ(fileSize, big);

    uint64_t untouched = 99;
    // A file is not accepted as a folder, and neither refusal writes to the output.
    EXPECT_FALSE(FileUtils::GetDirectorySize(0, S(temp.Path("tree/a")), untouched));
    EXPECT_FALSE(FileUtils::GetDirectorySize(0, String(), untouched));
    EXPECT_EQ(untouched, 99u);
}

TEST(FileUtils, FileCRCEqualsZlib) {
    TempFolder temp;
    ASSERT_TRUE(temp.IsValid());
    std::string bytes;
    // The bytes depend only on the index, so each run checks the same data; the i / 7 term keeps
    // the pattern from repeating every 256 bytes.
    for (int i = 0; i < 70001; ++i) bytes += static_cast<char>((i * 131 + i / 7) & 0xFF);
    ASSERT_TRUE(temp.Write("data.bin", bytes));
    ASSERT_TRUE(temp.Write("empty.bin", ""));

    const String data = S(temp.Path("data.bin"));
    const uint32_t allocatedBefore = Memory::GetAllocatedBytes();  // the file's block is given back
    uint32_t crc = 0;
    EXPECT_TRUE(FileUtils::ComputeFileCRC32(data, crc));
    // zlib's running checksum starts from 0, so a single call over all the bytes gives the value
    // for the whole file.
    const uLong expected = crc32(0L, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size()));
    EXPECT_EQ(crc, static_cast<uint32_t>(expected));
    EXPECT_EQ(Memory::GetAllocatedBytes(), allocatedBefore);

    // Presetting 5 shows that the zero below is really written: the CRC of no bytes is 0, and an
    // empty file counts as a success.
    crc = 5;
    EXPECT_TRUE(FileUtils::ComputeFileCRC32(S(temp.Path("empty.bin")), crc));
    EXPECT_EQ(crc, 0u);

    crc = 5;
    EXPECT_FALSE(FileUtils::ComputeFileCRC32(S(temp.Path("missing.bin")), crc));
    EXPECT_FALSE(FileUtils::ComputeFileCRC32(String(), crc));
    // The path was built earlier, so the one forced failure falls on the block that the CRC
    // function allocates.
    Memory::FailNextAllocations(1);
    EXPECT_FALSE(FileUtils::ComputeFileCRC32(data, crc));
    // None of the three failures, missing file, empty path or failed allocation, touched the
    // value.
    EXPECT_EQ(crc, 5u);
}

TEST(FileUtils, WholeFilesWriteChecksAndDeletion) {
    TempFolder temp;
    ASSERT_TRUE(temp.IsValid());
    ASSERT_TRUE(temp.Write("keep.dat", "precious"));

    // Asking whether a save could start leaves an existing file whole, and creates a missing one.
    EXPECT_TRUE(FileUtils::CheckWriteAccess(0, S(temp.Path("keep.dat"))));
    EXPECT_EQ(temp.Read("keep.dat"), "precious");
    EXPECT_TRUE(FileUtils::CheckWriteAccess(2, S(temp.Path("new.dat"))));
    EXPECT_EQ(temp.Read("new.dat"), "");
    // The count is one past the last valid location, so the call is refused before a file is
    // created, as the next line checks.
    EXPECT_FALSE(FileUtils::CheckWriteAccess(FileUtils::kFileLocationCount, S(temp.Path("other.dat"))));
    EXPECT_FALSE(FileUtils::FileExists(S(temp.Path("other.dat"))));
    EXPECT_FALSE(FileUtils::CheckWriteAccess(0, S(temp.Path("missing/x.dat"))));

    Buffer buffer;
    ASSERT_TRUE(buffer.AddData(5, "hello"));
    // "hello" is shorter than the old "precious"; the size of 5 checked below shows that the old
    // tail was cut off, not left behind.
    EXPECT_TRUE(FileUtils::WriteFile(1, S(temp.Path("keep.dat")), buffer));
    Buffer back;
    EXPECT_TRUE(FileUtils::ReadFile(1, S(temp.Path("keep.dat")), back));
    // The buffer holds 5 bytes with no terminating zero, so the text is built from pointer and
    // size.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(back.GetData()), back.GetSize()), "hello");
    uint64_t size = 0;
    EXPECT_TRUE(FileUtils::GetFileSize(S(temp.Path("keep.dat")), size));
    EXPECT_EQ(size, 5u);

    // A folder reads as nothing, and its stream has no length to size a buffer by.
    ASSERT_TRUE(temp.MakeFolder("folder"));
    EXPECT_FALSE(FileUtils::ReadFile(1, S(temp.Path("folder")), back));
    // On Linux a folder can be opened for reading this way, so a successful fopen alone does not
    // show that there is a file to read.
    FILE* folderStream = std::fopen(temp.Path("folder").c_str(), "rb");
    ASSERT_NE(folderStream, nullptr);
    EXPECT_EQ(GetStreamSize(folderStream), 0u);
    std::fclose(folderStream);

    EXPECT_TRUE(FileUtils::DeleteFile(S(temp.Path("keep.dat"))));
    EXPECT_FALSE(FileUtils::FileExists(S(temp.Path("keep.dat"))));
    // The file is already gone, so a repeated deletion reports false rather than success.
    EXPECT_FALSE(FileUtils::DeleteFile(1, S(temp.Path("keep.dat"))));  // nothing was removed
    EXPECT_FALSE(FileUtils::DeleteFile(String()));
    EXPECT_FALSE(FileUtils::CopyFile(S(temp.Path("new.dat")), S(temp.Path("copy.dat")), true));
    EXPECT_FALSE(FileUtils::FileExists(S(temp.Path("copy.dat"))));
}

TEST(FileUtils, FileTimesAreLocalWithFullYears) {
    TempFolder temp;
    ASSERT_TRUE(temp.IsValid());
    ASSERT_TRUE(temp.Write("t", "x"));
    // 2013-03-10 14:05:09 local time.
    struct tm fields = {};
    // struct tm counts years from 1900 and months from 0, so 113 is 2013 and 2 is March.
    fields.tm_year = 113;
    fields.tm_mon = 2;
    fields.tm_mday = 10;
    fields.tm_hour = 14;
    fields.tm_min = 5;
    fields.tm_sec = 9;
    // A negative value lets mktime work out whether daylight saving time applies on that date.
    fields.tm_isdst = -1;
    // mktime reads the fields as local time, so the expected record holds in whichever zone the
    // test runs.
    const time_t stamp = mktime(&fields);
    // The first entry is the access time and the second the modification time; both get the same
    // stamp, so one expected record serves for both.
    const struct timespec times[2] = {{stamp, 0}, {stamp, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, temp.Path("t").c_str(), times, 0), 0);

    DateTime modified = {};
    ASSERT_TRUE(FileUtils::GetFileModificationTime(S(temp.Path("t")), modified));
    // The fields run year, zero-based month, day of week, day, then the time. Compare ignores the
    // day of week, which is why it is checked on its own below.
    const DateTime expected = {2013, 2, 0, 10, 14, 5, 9, 0};  // a Sunday
    EXPECT_EQ(modified.Compare(expected), 0);
    EXPECT_EQ(modified.dayOfWeek, 0);
    DateTime accessed = {};
    ASSERT_TRUE(FileUtils::GetFileAccessTime(S(temp.Path("t")), accessed));
    EXPECT_EQ(accessed.Compare(expected), 0);
    DateTime changed = {};
    EXPECT_TRUE(FileUtils::GetFileChangeTime(S(temp.Path("t")), changed));
    // The system sets the change time itself when utimensat alters the file, and it cannot be
    // chosen, so only a lower bound on the year is checked.
    EXPECT_GE(changed.year, 2020);

    // Starts as a known value so that a write by either failing call would show in the comparison.
    DateTime untouched = expected;
    EXPECT_FALSE(FileUtils::GetFileModificationTime(S(temp.Path("missing")), untouched));
    EXPECT_FALSE(FileUtils::GetFileAccessTime(String(), untouched));
    EXPECT_EQ(untouched.Compare(expected), 0);
}

// Letters, digits and underscores pass in any position, so a leading digit is accepted, unlike in
// C. The empty string passes too, having no character to refuse. The last case is one accented
// letter in UTF-8, whose two bytes lie outside ASCII.
TEST(FileUtils, ValidIdentifiers) {
    EXPECT_TRUE(IsValidIdentifier(String()));
    EXPECT_TRUE(IsValidIdentifier(String("_Abc09")));
    EXPECT_TRUE(IsValidIdentifier(String("9lives")));
    EXPECT_FALSE(IsValidIdentifier(String("a-b")));
    EXPECT_FALSE(IsValidIdentifier(String("a b")));
    EXPECT_FALSE(IsValidIdentifier(String("\xC3\xA9")));
}
