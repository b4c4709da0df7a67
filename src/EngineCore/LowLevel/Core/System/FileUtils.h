// The engine's thin layer over the POSIX file system: existence and size tests, file times, whole-file
// reads and writes, deletion, folder creation, listings and searches, the clean-up of "file://" paths, and
// the one check that every name from outside passes before it is joined to a folder.
//
// Memory contract: listings append Strings to the caller's array (never cleared first); ComputeFileCRC32
// holds the file's bytes in one Memory::Alloc block (tag 0) for the length of the call. Nothing else is
// allocated beyond temporary Strings. No state is kept: every operation may run on any thread.
// Failures answer false and leave out arguments untouched; only CreateDirectory and IsSafeRelativePath log.
#pragma once

#include <cstdint>

#include "EngineCore/LowLevel/Core/Base/Array.h"
#include "EngineCore/LowLevel/Core/Base/Buffer.h"
#include "EngineCore/LowLevel/Core/System/DateTime.h"
#include "EngineCore/LowLevel/Core/Text/String.h"

namespace Nalvora {
namespace EngineCore {

// Storage area of a path: 0 files of the serializer, 1 the client's configuration, the download cache and
// extracted plug-ins, 2 saved player environments. Ignored on this platform except by CheckWriteAccess.
typedef uint32_t FileLocation;

class FileUtils {
public:
    // Locations 0 to 2 exist; CheckWriteAccess refuses this value and above.
    static constexpr FileLocation kFileLocationCount = 3;

    // --- Names from outside ---
    // True when the name may be joined to a folder: not empty, not absolute, no backslash, no empty
    // component ("a//b", a trailing "/"), no ".." component and no zero byte inside its length (the C
    // library would see a shorter path than the one checked). A refused name is logged as a warning,
    // prefixed by `context` (the caller and object, such as "Cache") when given. Every name that arrives
    // from a pack, a file, a script, a server or the command line passes here before it becomes a path.
    static bool IsSafeRelativePath(const String& name, const char* context = nullptr);

    // --- Tests and file times (an empty path answers false) ---
    static bool FileExists(const String& path);
    static bool DirectoryExists(const String& path);
    static bool DirectoryExists(FileLocation location, const String& path);
    // The size in 64 bits: a file may pass 4 GiB.
    static bool GetFileSize(const String& path, uint64_t& size);
    // Local times with full years and milliseconds 0.
    static bool GetFileModificationTime(const String& path, DateTime& time);
    static bool GetFileAccessTime(const String& path, DateTime& time);
    static bool GetFileChangeTime(const String& path, DateTime& time);
    // CRC-32 (initial value 0) of the whole file; an empty file gives 0 and true.
    static bool ComputeFileCRC32(const String& path, uint32_t& crc);

    // --- Whole files ---
    static bool ReadFile(FileLocation location, const String& path, Buffer& buffer);
    // Replaces the file with the buffer's bytes.
    static bool WriteFile(FileLocation location, const String& path, const Buffer& buffer);
    // True when the path can be opened for writing. An existing file is left as it is (never truncated);
    // a missing one is created empty. Locations of kFileLocationCount and above answer false.
    static bool CheckWriteAccess(FileLocation location, const String& path);
    // 0 when a file can be written in the folder, or, when it does not exist yet, in its nearest ancestor that
    // does (a block is written to a new file there and the file removed); else the error number of what failed
    // (ENOTDIR when that nearest one is a file, EROFS, EACCES, ENOSPC, EFBIG...). `tested` := the path tried.
    // Nothing is logged.
    static int TestWriteInFolder(const String& folder, String& tested);
    // True when the file was removed.
    static bool DeleteFile(const String& path);
    static bool DeleteFile(FileLocation location, const String& path);
    // Not available on this platform: copies nothing and answers false.
    static bool CopyFile(const String& source, const String& target, bool flag);
    // Platform hook without effect here: false.
    static bool SetFileFlag(FileLocation location, const String& path, bool flag);

    // --- File URIs ("file://" followed by a local path) ---
    static constexpr char kFileURIScheme[] = "file://";
    // True when the text starts with "file://".
    static bool IsFileURI(const String& text);
    // "file://" followed by the path.
    static String MakeFileURI(const String& path);
    // The path after "file://"; a text that is no file URI comes back unchanged.
    static String StripFileURI(const String& text);

    // --- Paths and folders ---
    // Drops a leading "file://", then one trailing "/" unless the path is a single character.
    static void NormalizePath(String& path);
    // The path joined to the current folder (its leading "./" dropped), so that it names the same file from any
    // folder; an empty or absolute path, or any while the current folder is unknown, comes back unchanged.
    static String MakeAbsolutePath(const String& path);
    // Creates every missing folder of the path (mode 0755). A folder that cannot be created is logged
    // ("Could not create directory: '%s' (errno: %d)") and the walk goes on; false only for an empty path.
    static bool CreateDirectory(const String& path);
    static bool CreateDirectory(FileLocation location, const String& path);
    // Entry names of a folder matching "folder/*" (every name not starting with '.') or "folder/*.ext" (names
    // ending in '.' and that three-letter extension, case-sensitive), files and folders alike, in descending
    // name order. A pattern without '/' answers false. True when at least one name was added.
    static bool GetFolderEntries(const String& pattern, Array<String>& names);
    // Names of the subfolders of a folder (a link to a folder counts), in descending name order.
    static bool ListSubDirectories(const String& folder, Array<String>& names);
    // Full paths (folder + '/' + name) of the regular files under the folder whose extension matches the
    // mask ("*" or "" or a mask without '.': every file; "*.ttf": the extension after the last '.', exactly),
    // hidden files included, in descending name order per folder, each subfolder searched where it appears
    // when recursive. Links are followed, but a folder already searched in this call is never searched again,
    // so link loops end. True when at least one path was added.
    static bool FindFiles(FileLocation location, const String& folder, const String& mask, bool recursive,
                          Array<String>& paths);
    // Bytes of every file under the folder, subfolders included (each folder counted once, link loops end).
    static bool GetDirectorySize(FileLocation location, const String& folder, uint64_t& size);
};

// True when every byte is an ASCII letter, digit or '_' (a digit may come first); the empty text too.
bool IsValidIdentifier(const String& text);

}  // namespace EngineCore
}  // namespace Nalvora
