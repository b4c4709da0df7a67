// File utilities over POSIX: tests, times, whole-file reads and writes, folders, listings and searches.
#include "EngineCore/LowLevel/Core/System/FileUtils.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "EngineCore/LowLevel/Core/Base/CRC32.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "EngineCore/LowLevel/Core/Text/HashTable.h"
#include "EngineCore/LowLevel/Core/Text/PrintableText.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// Turns path strings into POSIX calls and reports failures through return values. The folder walks
// share two helpers: FolderListing owns the sorted entries of one folder, and VisitedFolders is
// passed by reference down the recursion, so a folder reached by two routes is entered once. The
// public walks put the starting folder in that set first, because the recursive helpers enter only
// the subfolders they meet. Entries are examined with stat, not lstat, so a link counts as what it
// points to. List searches compare the array's count before and after, since the caller's array
// may already hold items.
const char kSourcePath[] = "src/EngineCore/LowLevel/Core/System/FileUtils_Linux";

// Matches exactly "." and "..". Names such as ".git" or "..." are ordinary entries. Every
// recursive walk needs this test, because "." and ".." would lead it back to the folder itself and
// its parent.
bool IsDotOrDotDot(const char* name) {
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

bool OpensAsDirectory(const char* path) {
    // Opening is the test, so the folder must be readable as well as present. opendir follows
    // links, so a link to a folder passes too.
    DIR* directory = opendir(path);
    if (directory == nullptr) return false;
    closedir(directory);
    return true;
}

String ChildPath(const String& folder, const char* name) {
    String child(folder);
    child += '/';
    child += name;
    return child;
}

// The entries of a folder sorted by alphasort, released by the destructor.
class FolderListing {
public:
    // The order of the members matters: m_entries is declared first, so it is set to null before
    // scandir stores the array in it. In the opposite order the null would overwrite the array.
    explicit FolderListing(const char* path)
        : m_entries(nullptr), m_count(scandir(path, &m_entries, nullptr, alphasort)) {}
    ~FolderListing() {
        // scandir allocates each entry and the array separately, so both levels are freed. After a
        // failed scan m_count is -1 and the loop does not run.
        for (int i = 0; i < m_count; ++i) std::free(m_entries[i]);
        std::free(m_entries);
    }
    // A copy would free the same entries twice.
    FolderListing(const FolderListing&) = delete;
    FolderListing& operator=(const FolderListing&) = delete;

    // An empty or unfiltered folder still has a count of 0 or more; only a failed scandir gives
    // -1. Check this before using the names.
    bool IsValid() const { return m_count >= 0; }
    int GetCount() const { return m_count; }
    const char* GetName(int index) const { return m_entries[index]->d_name; }

private:
    struct dirent** m_entries;
    int m_count;
};

// Folders already searched by one walk, keyed by device and inode, so that links back up the tree (or to
// a folder seen elsewhere) are searched once.
class VisitedFolders {
public:
    // True when the folder was not visited before (it is now).
    bool Enter(const struct stat& status) {
        // An inode number is unique only within its device, so both go into the key. Each 64-bit
        // number is split into a low and a high 32-bit word to fill the four words without losing
        // bits.
        const uint64_t device = static_cast<uint64_t>(status.st_dev);
        const uint64_t inode = static_cast<uint64_t>(status.st_ino);
        const uint128 key = {static_cast<uint32_t>(inode), static_cast<uint32_t>(inode >> 32),
                             static_cast<uint32_t>(device), static_cast<uint32_t>(device >> 32)};
        // Only the presence of the key matters; the stored 1 is never read back.
        return m_folders.Add(key, 1);
    }

private:
    IntegerHashTable128<uint8_t> m_folders;
};

// The filter is an extension without its dot. For "a.ttf" and "ttf" the lengths are 5 and 3, so
// the dot is expected at index 1 and the last three bytes are compared. The length test comes
// first because it keeps that index from going below zero: a file named just "ttf" is refused
// there.
bool ExtensionMatches(const char* name, const String& filter) {
    const size_t length = std::strlen(name);
    const size_t filterLength = filter.GetLength();
    if (length <= filterLength) return false;
    if (name[length - filterLength - 1] != '.') return false;
    return std::memcmp(name + length - filterLength, filter.GetBuffer(), filterLength) == 0;
}

void FindFilesIn(const String& folder, const String& filter, bool recursive, VisitedFolders& visited,
                 Array<String>& paths) {
    FolderListing listing(folder.GetBuffer());
    if (!listing.IsValid()) return;
    // alphasort gives ascending order, so walking from the end yields the descending order that
    // callers are promised.
    for (int i = listing.GetCount() - 1; i >= 0; --i) {
        const char* name = listing.GetName(i);
        if (IsDotOrDotDot(name)) continue;
        const String child = ChildPath(folder, name);
        struct stat status;
        // A link whose target is gone, or an entry deleted since the scan, fails here and is
        // skipped without ending the search.
        if (stat(child.GetBuffer(), &status) != 0) continue;
        if (S_ISREG(status.st_mode)) {
            // Enter comes last in the condition because it marks the folder as visited; it must
            // run only when the folder is really about to be searched.
            if (filter.IsEmpty() || ExtensionMatches(name, filter)) paths.Add(child);
        } else if (S_ISDIR(status.st_mode) && recursive && visited.Enter(status)) {
            FindFilesIn(child, filter, recursive, visited, paths);
        }
    }
}

bool DirectorySizeOf(const String& folder, VisitedFolders& visited, uint64_t& total) {
    FolderListing listing(folder.GetBuffer());
    if (!listing.IsValid()) return false;
    for (int i = 0; i < listing.GetCount(); ++i) {
        const char* name = listing.GetName(i);
        if (IsDotOrDotDot(name)) continue;
        const String child = ChildPath(folder, name);
        struct stat status;
        if (stat(child.GetBuffer(), &status) != 0) continue;
        if (S_ISDIR(status.st_mode)) {
            if (!visited.Enter(status)) continue;
            // A subfolder that cannot be listed returns false before anything is added, so control
            // falls through and the entry counts with its own st_size. A folder that was listed
            // contributes only its contents.
            uint64_t inner = 0;
            if (DirectorySizeOf(child, visited, inner)) {
                total += inner;
                continue;
            }
        }
        total += static_cast<uint64_t>(status.st_size);
    }
    return true;
}

enum FileTimeKind { kModificationTime, kAccessTime, kChangeTime };

// The record is written only after stat and localtime_r have both succeeded, so a failure leaves
// the caller's value as it was.
bool GetFileTime(const String& path, FileTimeKind kind, DateTime& out) {
    if (path.IsEmpty()) return false;
    struct stat status;
    if (stat(path.GetBuffer(), &status) != 0) return false;
    const time_t seconds =
        kind == kModificationTime ? status.st_mtime : (kind == kAccessTime ? status.st_atime : status.st_ctime);
    struct tm local;
    if (localtime_r(&seconds, &local) == nullptr) return false;
    // tm_year counts from 1900, so 113 becomes 2013. tm_mon already runs from 0 to 11, as the
    // record's month does.
    out.year = static_cast<uint16_t>(local.tm_year + 1900);
    out.month = static_cast<uint16_t>(local.tm_mon);
    out.dayOfWeek = static_cast<uint16_t>(local.tm_wday);
    out.day = static_cast<uint16_t>(local.tm_mday);
    out.hour = static_cast<uint16_t>(local.tm_hour);
    out.minute = static_cast<uint16_t>(local.tm_min);
    out.second = static_cast<uint16_t>(local.tm_sec);
    out.milliseconds = 0;
    return true;
}

}  // namespace

// --- Names from outside ---

bool FileUtils::IsSafeRelativePath(const String& name, const char* context) {
    const char* text = name.GetBuffer();
    const uint32_t length = name.GetLength();
    const char* reason = nullptr;
    if (length == 0) {
        reason = "empty name";
    } else if (text[0] == '/') {
        reason = "absolute path";
    } else {
        uint32_t componentStart = 0;
        // The loop runs one step past the end and treats that position as a '/', so the last
        // component is checked like the others. For "a/.." the step at i = 4 sees a component of
        // length 2 starting at 2 and refuses it; for "a/" the step at i = 2 finds length 0. The
        // loop stops at the first reason found.
        for (uint32_t i = 0; i <= length && reason == nullptr; ++i) {
            const char c = i < length ? text[i] : '/';
            if (c == '\\') {
                reason = "backslash";
            } else if (c == '\0') {
                reason = "zero byte";
            } else if (c == '/') {
                const uint32_t componentLength = i - componentStart;
                if (componentLength == 0) {
                    reason = "empty component";
                } else if (componentLength == 2 && text[componentStart] == '.' && text[componentStart + 1] == '.') {
                    reason = "'..' component";
                }
                componentStart = i + 1;
            }
        }
    }
    if (reason == nullptr) return true;
    // The name came from outside: its control bytes are spelled out.
    const String shown = PrintableText(text);
    if (context != nullptr && context[0] != '\0') {
        Log::WarningF(kLogCategoryNone, "%s: refused the path '%s' (%s)", context, shown.GetBuffer(), reason);
    } else {
        Log::WarningF(kLogCategoryNone, "Refused the path '%s' (%s)", shown.GetBuffer(), reason);
    }
    return false;
}

// --- Tests and file times ---

bool FileUtils::FileExists(const String& path) {
    if (path.IsEmpty()) return false;
    // F_OK asks only whether the path leads to something, so a folder also answers true.
    return access(path.GetBuffer(), F_OK) == 0;
}

bool FileUtils::DirectoryExists(const String& path) {
    if (path.IsEmpty()) return false;
    return OpensAsDirectory(path.GetBuffer());
}

bool FileUtils::DirectoryExists(FileLocation, const String& path) { return DirectoryExists(path); }

bool FileUtils::GetFileSize(const String& path, uint64_t& size) {
    if (path.IsEmpty()) return false;
    struct stat status;
    if (stat(path.GetBuffer(), &status) != 0 || status.st_size < 0) return false;
    size = static_cast<uint64_t>(status.st_size);
    return true;
}

bool FileUtils::GetFileModificationTime(const String& path, DateTime& time) {
    return GetFileTime(path, kModificationTime, time);
}

bool FileUtils::GetFileAccessTime(const String& path, DateTime& time) { return GetFileTime(path, kAccessTime, time); }

bool FileUtils::GetFileChangeTime(const String& path, DateTime& time) { return GetFileTime(path, kChangeTime, time); }

bool FileUtils::ComputeFileCRC32(const String& path, uint32_t& crc) {
    // The whole file is read into one block, whose size is 32-bit.
    uint64_t fileSize = 0;
    // The block size and the CRC length are 32-bit, so a larger file is refused here before the
    // cast could cut its size down.
    if (!GetFileSize(path, fileSize) || fileSize > 0xFFFFFFFFu) return false;
    const uint32_t size = static_cast<uint32_t>(fileSize);
    FILE* file = OpenFileForReading(path.GetBuffer());
    if (file == nullptr) return false;
    // An empty file is answered after the open, so one that cannot be opened still gives false,
    // and no block of zero bytes is requested.
    if (size == 0) {
        std::fclose(file);
        crc = 0;
        return true;
    }
    void* bytes = Memory::Alloc(size, kMemoryTagNone, kSourcePath, __LINE__);
    if (bytes == nullptr) {
        std::fclose(file);
        return false;
    }
    const size_t read = std::fread(bytes, 1, size, file);
    std::fclose(file);
    // A file that became shorter after its size was taken gives a short read. The sum is then not
    // computed and crc stays untouched, while the block is freed on both paths.
    const bool complete = read == size;
    if (complete) crc = CRC32::Compute(size, bytes, 0);
    Memory::Free(bytes, size, kMemoryTagNone);
    return complete;
}

// --- Whole files ---

bool FileUtils::ReadFile(FileLocation, const String& path, Buffer& buffer) {
    return buffer.LoadFromFile(path.GetBuffer(), 0, 0);
}

bool FileUtils::WriteFile(FileLocation, const String& path, const Buffer& buffer) {
    return buffer.SaveToFile(path.GetBuffer());
}

bool FileUtils::CheckWriteAccess(FileLocation location, const String& path) {
    if (location >= kFileLocationCount || path.IsEmpty()) return false;
    // No O_TRUNC: asking whether a save could start must not destroy the file that is there.
    const int descriptor = open(path.GetBuffer(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (descriptor < 0) return false;
    close(descriptor);
    return true;
}

int FileUtils::TestWriteInFolder(const String& folder, String& tested) {
    // The folder, else its nearest ancestor that exists: what a later save would have to create its way from.
    String path = folder;
    // Trailing slashes are removed so that the later cut at the last '/' really goes up one level.
    // A lone "/" is kept.
    while (path.GetLength() > 1 && path.GetBuffer()[path.GetLength() - 1] == '/') {
        path = path.Left(path.GetLength() - 1);
    }
    tested = path;
    if (path.IsEmpty()) return ENOENT;
    for (;;) {
        struct stat info;
        if (stat(path.GetBuffer(), &info) == 0) {
            tested = path;
            if (!S_ISDIR(info.st_mode)) return ENOTDIR;
            break;
        }
        // ENOTDIR: a file stands where a folder of the path should be; the walk goes up to it.
        const int error = errno;
        const uint32_t slash = path.FindLastOf("/");
        // Only a missing entry or a file in the way sends the walk upward; other errors, such as
        // EACCES, are the answer. A relative path with no '/' left has no parent to try. With only
        // "/data" present, "/data/save/x" goes to "/data/save" and then "/data", which is the one
        // tested.
        if ((error != ENOENT && error != ENOTDIR) || slash == String::kNotFound) {
            tested = path;
            return error;
        }
        // Cutting at index 0 would leave an empty path, so the parent of "/data" is written out as
        // "/".
        path = slash == 0 ? String("/") : path.Left(slash);
    }
    // A block written and taken back: a full disk or a file-size limit refuses the bytes, not the name.
    char probe[4096];
    const int length = std::snprintf(probe, sizeof(probe), "%s/.write-test-XXXXXX", path.GetBuffer());
    if (length < 0 || static_cast<size_t>(length) >= sizeof(probe)) return ENAMETOOLONG;
    // mkostemp replaces the X's in probe with a unique name and creates that file, so no existing
    // file is touched and probe is the name to unlink afterwards.
    const int descriptor = mkostemp(probe, O_CLOEXEC);
    if (descriptor < 0) return errno;
    char block[512];
    std::memset(block, 0, sizeof(block));
    const ssize_t written = write(descriptor, block, sizeof(block));
    // A short write sets no errno, so it is reported as ENOSPC.
    int error = written == static_cast<ssize_t>(sizeof(block)) ? 0 : (written < 0 ? errno : ENOSPC);
    // Some file systems report a failed write only at close. An earlier error is kept because it
    // is the first cause, and unlink runs in either case so that the probe file does not stay
    // behind.
    if (close(descriptor) != 0 && error == 0) error = errno;
    unlink(probe);
    return error;
}

bool FileUtils::DeleteFile(const String& path) {
    if (path.IsEmpty()) return false;
    // On POSIX, std::remove also removes an empty folder; one with contents fails.
    return std::remove(path.GetBuffer()) == 0;
}

bool FileUtils::DeleteFile(FileLocation, const String& path) { return DeleteFile(path); }

bool FileUtils::CopyFile(const String&, const String&, bool) { return false; }

bool FileUtils::SetFileFlag(FileLocation, const String&, bool) { return false; }

// --- File URIs ---

namespace {
constexpr uint32_t kFileURISchemeLength = sizeof(FileUtils::kFileURIScheme) - 1;
}  // namespace

bool FileUtils::IsFileURI(const String& text) { return text.BeginsWith(String::Wrap(kFileURIScheme)); }

String FileUtils::MakeFileURI(const String& path) {
    String uri(kFileURIScheme);
    uri += path;
    return uri;
}

String FileUtils::StripFileURI(const String& text) {
    return IsFileURI(text) ? text.Mid(kFileURISchemeLength, String::kEnd) : text;
}

// --- Paths and folders ---

void FileUtils::NormalizePath(String& path) {
    if (path.IsEmpty()) return;
    if (IsFileURI(path)) path.Erase(0, kFileURISchemeLength);
    const uint32_t length = path.GetLength();
    if (length >= 2 && path.GetBuffer()[length - 1] == '/') path.Erase(length - 1, 1);
}

String FileUtils::MakeAbsolutePath(const String& path) {
    if (path.IsEmpty() || path.GetBuffer()[0] == '/') return path;
    char folder[4096];
    if (getcwd(folder, sizeof(folder)) == nullptr) return path;
    const char* relative = path.GetBuffer();
    while (relative[0] == '.' && relative[1] == '/') relative += 2;
    String absolute(folder);
    // When the current folder is "/", it already ends with the separator and a second one would
    // give "//name".
    if (absolute.GetBuffer()[absolute.GetLength() - 1] != '/') absolute += '/';
    absolute += relative;
    return absolute;
}

bool FileUtils::CreateDirectory(const String& path) {
    if (path.IsEmpty()) return false;
    const char* text = path.GetBuffer();
    if (OpensAsDirectory(text)) return true;
    const uint32_t length = path.GetLength();
    // The first folder name starts after a drive letter and its separator, or after a leading separator.
    uint32_t start = 0;
    if (length >= 2 && text[1] == ':') {
        start = 3;
    } else if (text[0] == '/' || text[0] == '\\') {
        start = 1;
    }
    // Each separator, and the end of the path, closes a prefix to create, so parents come before
    // children: "/a/b" makes "/a" at i = 2 and "/a/b" at i = 4. EEXIST is the normal result for
    // the parts already present.
    for (uint32_t i = start; i <= length; ++i) {
        if (i < length && text[i] != '/' && text[i] != '\\') continue;
        if (i == 0) continue;
        const String partial = path.Left(i);
        if (mkdir(partial.GetBuffer(), 0755) != 0 && errno != EEXIST) {
            Log::WarningF(kLogCategoryDebug, "Could not create directory: '%s' (errno: %d)",
                          PrintableText(partial).GetBuffer(), errno);
        }
    }
    return true;
}

bool FileUtils::CreateDirectory(FileLocation, const String& path) { return CreateDirectory(path); }

bool FileUtils::GetFolderEntries(const String& pattern, Array<String>& names) {
    if (pattern.IsEmpty()) return false;
    const uint32_t slash = pattern.FindLastOf("/");
    if (slash == String::kNotFound) return false;
    const String folder = slash == 0 ? String("/") : pattern.Left(slash);
    const uint32_t length = pattern.GetLength();
    String filter;
    if (pattern.GetBuffer()[length - 1] != '*') filter = pattern.Mid(length >= 3 ? length - 3 : 0, 3);

    FolderListing listing(folder.GetBuffer());
    if (!listing.IsValid()) return false;
    const uint32_t before = names.GetCount();
    for (int i = listing.GetCount() - 1; i >= 0; --i) {
        const char* name = listing.GetName(i);
        const size_t nameLength = std::strlen(name);
        bool take = filter.IsEmpty() && name[0] != '.';
        // The length test keeps the index from going below zero. In "a.png" the dot is expected at
        // index 1, just before the last three letters.
        if (!take && nameLength > 3 && name[nameLength - 4] == '.') {
            take = filter.IsEmpty() || std::memcmp(name + nameLength - 3, filter.GetBuffer(), 3) == 0;
        }
        if (take && !IsDotOrDotDot(name)) names.Add(String(name));
    }
    return names.GetCount() > before;
}

bool FileUtils::ListSubDirectories(const String& folder, Array<String>& names) {
    if (!DirectoryExists(folder)) return false;
    FolderListing listing(folder.GetBuffer());
    if (!listing.IsValid()) return false;
    const uint32_t before = names.GetCount();
    for (int i = listing.GetCount() - 1; i >= 0; --i) {
        const char* name = listing.GetName(i);
        if (IsDotOrDotDot(name)) continue;
        if (OpensAsDirectory(ChildPath(folder, name).GetBuffer())) names.Add(String(name));
    }
    return names.GetCount() > before;
}

bool FileUtils::FindFiles(FileLocation, const String& folder, const String& mask, bool recursive,
                          Array<String>& paths) {
    if (folder.IsEmpty()) return false;
    String filter;
    const uint32_t dot = mask.FindLastOf(".");
    // A mask ending in '*', such as "*.*", leaves the filter empty and so takes every file. For
    // "*.ttf" only "ttf" is kept; whatever stands before the last dot takes no part in the match.
    if (!mask.IsEmpty() && mask.GetBuffer()[mask.GetLength() - 1] != '*' && dot != String::kNotFound) {
        filter = mask.Mid(dot + 1, String::kEnd);
    }
    VisitedFolders visited;
    struct stat status;
    // Marking the starting folder keeps a link further down from leading back into it and listing
    // its files twice.
    if (stat(folder.GetBuffer(), &status) == 0) visited.Enter(status);
    const uint32_t before = paths.GetCount();
    FindFilesIn(folder, filter, recursive, visited, paths);
    return paths.GetCount() > before;
}

bool FileUtils::GetDirectorySize(FileLocation, const String& folder, uint64_t& size) {
    if (!DirectoryExists(folder)) return false;
    VisitedFolders visited;
    struct stat status;
    if (stat(folder.GetBuffer(), &status) == 0) visited.Enter(status);
    uint64_t total = 0;
    if (!DirectorySizeOf(folder, visited, total)) return false;
    // The sum is built in a local, so size changes only when the folder could be listed.
    size = total;
    return true;
}

bool IsValidIdentifier(const String& text) {
    const char* bytes = text.GetBuffer();
    for (uint32_t i = 0; i < text.GetLength(); ++i) {
        const char c = bytes[i];
        // Explicit ASCII ranges keep the result independent of the locale, and bytes of UTF-8
        // sequences are refused. The loop goes by the stored length, so a zero byte inside the
        // text is refused too.
        const bool valid = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        if (!valid) return false;
    }
    return true;
}

}  // namespace EngineCore
}  // namespace Nalvora
