// File lifecycle: the chain of sources an open for loading walks, saves that replace the target whole at
// close, and the process-wide hooks.
#include "EngineCore/LowLevel/Core/Files/File.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/System/CoreHost.h"
#include "EngineCore/LowLevel/Core/System/FileUtils.h"
#include "EngineCore/LowLevel/Core/Text/PrintableText.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// Names the data-folder search in the path check's refusal lines.
const char* const kDataFolderContext = "File: data folder";

// The hook slots and the provider: plain globals, set by the main thread at start-up and shut-down.
File::OpenFileCallback g_openCallback = nullptr;
void* g_openUserData = nullptr;
File::CloseFileCallback g_closeCallback = nullptr;
void* g_closeUserData = nullptr;
FileSourceProvider* g_provider = nullptr;

// Kept in static storage rather than in a String: a String alive at exit would outlive the StringManager.
char g_dataRootForTests[4096];

// Names the temporary files of saves that run at the same time in this process apart.
std::atomic<uint32_t> g_temporaryCounter{0};

bool FileExistsOnDisk(const String& path) { return !path.IsEmpty() && access(path.GetBuffer(), F_OK) == 0; }

bool GetDiskFileSize(const String& path, uint32_t& size) {
    struct stat info;
    if (path.IsEmpty() || stat(path.GetBuffer(), &info) != 0) return false;
    size = info.st_size > 0xFFFFFFFF ? 0xFFFFFFFFu : static_cast<uint32_t>(info.st_size);
    return true;
}

// Links a save follows from its path to the file that gets the bytes: as many as the system follows in one path.
constexpr int kMaxSaveLinks = 40;

// The file a save of the path replaces: the path itself, or, when it is a symbolic link, the end of its chain of
// links (a relative link read from its link's folder), which need not exist yet. False, errno set (ELOOP past
// kMaxSaveLinks links), when the chain cannot be followed.
bool FindSaveTarget(const String& path, String& target) {
    target = path;
    for (int followed = 0;; ++followed) {
        struct stat info;
        if (lstat(target.GetBuffer(), &info) != 0 || !S_ISLNK(info.st_mode)) return true;
        if (followed == kMaxSaveLinks) {
            errno = ELOOP;
            return false;
        }
        char link[PATH_MAX];
        const ssize_t length = readlink(target.GetBuffer(), link, sizeof(link));
        if (length < 0) return false;
        if (length == static_cast<ssize_t>(sizeof(link))) {
            errno = ENAMETOOLONG;
            return false;
        }
        link[length] = '\0';
        const uint32_t slash = target.FindLastOf("/");
        target = link[0] == '/' || slash == String::kNotFound ? String(link) : target.Left(slash + 1) + String(link);
    }
}

// Creates an empty file beside the target whose name no other file has (nor will have while it lives: the pid and
// a counter of this process name it, and O_EXCL refuses a name taken); false, errno set, when the folder refuses it.
bool CreateTemporaryFile(const String& target, String& temporaryPath) {
    const String stem = target + String(".saving-") + String(static_cast<uint32_t>(getpid()), 10) + String("-");
    for (int attempt = 0; attempt < 64; ++attempt) {
        const String candidate = stem + String(g_temporaryCounter.fetch_add(1, std::memory_order_relaxed), 10);
        const int descriptor = open(candidate.GetBuffer(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (descriptor >= 0) {
            close(descriptor);
            temporaryPath = candidate;
            return true;
        }
        if (errno != EEXIST) return false;
    }
    return false;
}

// Writes every byte and flushes them to the device; false on any failure, errno set. A temporary file (empty) is
// given the mode when keepMode. A target written in place is emptied only once this save holds its lock, so that
// saves in place at the same time write one after the other, never into each other's bytes.
bool WriteWholeFile(const String& path, const Buffer& content, bool isInPlace, mode_t mode, bool keepMode) {
    const int descriptor = open(path.GetBuffer(), O_WRONLY | O_CLOEXEC);
    if (descriptor < 0) return false;
    bool written = true;
    if (isInPlace) {
        int locked;
        while ((locked = flock(descriptor, LOCK_EX)) != 0 && errno == EINTR) {
        }
        written = locked == 0 && ftruncate(descriptor, 0) == 0;
    }
    const uint8_t* bytes = content.GetData();
    uint32_t remaining = content.GetSize();
    while (written && remaining > 0) {
        const ssize_t count = write(descriptor, bytes, remaining);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) {
            if (count == 0) errno = EIO;
            written = false;
            break;
        }
        bytes += count;
        remaining -= static_cast<uint32_t>(count);
    }
    if (written && keepMode && fchmod(descriptor, mode) != 0) written = false;
    if (written && fsync(descriptor) != 0) written = false;
    const int error = errno;
    if (close(descriptor) != 0 && written) return false;
    errno = error;
    return written;
}

}  // namespace

File::File()
    : m_position(0),
      m_sourceOffset(0),
      m_totalSize(0),
      m_isBinary(false),
      m_isOpen(false),
      m_isHooked(false),
      m_isForLoad(false),
      m_skipLeadingSeparators(true),
      m_hasReadFailed(false),
      m_isSaveDiscarded(false),
      m_hasWriteFailed(false),
      m_isSavingInPlace(false),
      m_saveError(0),
      m_lastCharacter(0),
      m_isStreamRegistered(false),
      m_sourceFlags(0) {}

File::~File() { Close(); }

// --- Opening for loading ---

bool File::OpenForLoad(const char* path, bool binary, const char* separators, bool skipLeadingSeparators,
                       bool streamed) {
    if (path == nullptr || path[0] == '\0') return false;
    if (m_isOpen) {
        // The FileManager's worker goes on extending a streamed file whatever its owner asks for.
        if (m_sourceFlags & kSourceStreamed) return true;
        Close();
    }
    ResetForOpen(binary, true);
    m_separators = separators;
    m_skipLeadingSeparators = skipLeadingSeparators;
    m_requestedPath = path;
    m_currentPath = m_requestedPath;

    // Streaming is the FileManager's service: without one the whole file is loaded.
    FileSourceProvider* provider = g_provider;
    const bool isStreaming = streamed && provider != nullptr;
    const uint32_t length = isStreaming ? provider->GetStreamChunkSize() : 0;

    if (provider != nullptr && provider->OpenLoadedFile(m_currentPath, *this, m_sourceOffset, length)) {
        m_isOpen = true;
        m_totalSize = m_content.GetSize();
        return true;
    }
    if (provider != nullptr &&
        provider->OpenFileFromPack(m_currentPath, *this, m_totalSize, m_sourceOffset, length)) {
        m_isOpen = true;
        if (isStreaming) {
            m_sourceFlags = static_cast<uint8_t>((m_sourceFlags | kSourceStreamed | kSourcePack) &
                                                 ~(kSourceDisk | kSourceHook));
            m_sourceOffset += m_content.GetSize();
            RegisterStream();
        }
        return true;
    }
    if (OpenFromHook(length, isStreaming)) return true;
    if (OpenFromDisk(m_currentPath, length, isStreaming) || OpenFromDataFolder(length, isStreaming)) {
        // A first chunk is not the file: only whole files are offered for keeping.
        if (!isStreaming && provider != nullptr && provider->KeepsDiskFiles()) {
            provider->SetFileData(m_currentPath, m_content.GetSize(), m_content.GetData(), true);
        }
        return true;
    }
    return false;
}

void File::ResetForOpen(bool binary, bool forLoad) {
    m_isBinary = binary;
    m_isForLoad = forLoad;
    m_isHooked = false;
    m_lastCharacter = 0;
    m_position = 0;
    m_sourceOffset = 0;
    m_totalSize = 0;
    m_hasReadFailed = false;
    m_hasWriteFailed = false;
    m_isSaveDiscarded = false;
    m_isSavingInPlace = false;
    m_saveError = 0;
    // What a failed open for saving collected is discarded here at the latest.
    m_content.Clear(true);
    m_sections.Clear();
}

bool File::OpenFromHook(uint32_t length, bool streamed) {
    if (g_openCallback == nullptr) return false;
    m_lock.Lock();
    const String requested(m_currentPath);
    float availability = streamed ? 0.0f : 1.0f;
    if (g_openCallback(m_currentPath, *this, availability, m_sourceOffset, m_totalSize, g_openUserData)) {
        if (streamed) {
            m_sourceFlags |= kSourceStreamed;
        } else {
            m_sourceFlags &= static_cast<uint8_t>(~kSourceStreamed);
        }
        m_isOpen = true;
        const bool isSamePath = m_currentPath.GetSize() == requested.GetSize() &&
                                std::memcmp(m_currentPath.GetBuffer(), requested.GetBuffer(), requested.GetSize()) == 0;
        if (availability > 0.0f && isSamePath) {
            // The hook filled the content itself.
            m_sourceFlags = static_cast<uint8_t>((m_sourceFlags | kSourceHook) & ~kSourceDisk);
        } else if (availability > 0.0f) {
            // The data lies in a file on disk under the path the hook gave, from the source offset on.
            bool isLoaded = g_provider != nullptr &&
                            g_provider->OpenLoadedFile(m_currentPath, *this, m_sourceOffset, length);
            if (!isLoaded && FileExistsOnDisk(m_currentPath)) {
                isLoaded = m_content.LoadFromFile(m_currentPath.GetBuffer(), m_sourceOffset, length);
            }
            if (isLoaded) {
                uint32_t fileSize = 0;
                if (streamed && GetDiskFileSize(m_currentPath, fileSize)) {
                    m_totalSize = fileSize > m_sourceOffset ? fileSize - m_sourceOffset : 0;
                } else {
                    m_totalSize = m_content.GetSize();
                }
                m_sourceFlags |= kSourceHook | kSourceDisk;
            } else {
                m_sourceFlags &= static_cast<uint8_t>(~(kSourceHook | kSourceDisk));
                m_isOpen = streamed;
            }
        }
        // Availability 0 or less: open with whatever the hook placed in the content.
        if (!m_isOpen) {
            // The disk and the data folder are then asked for the path the caller gave.
            m_sourceFlags &= static_cast<uint8_t>(~kSourceStreamed);
            m_currentPath = requested;
            m_sourceOffset = 0;
        } else if ((m_sourceFlags & kSourceStreamed) && g_provider != nullptr) {
            m_sourceOffset += m_content.GetSize();
            RegisterStream();
        }
    }
    m_isHooked = m_isOpen;
    m_lock.Unlock();
    return m_isOpen;
}

// On success the path becomes the current path, before a streamed file is handed to the worker (which
// reads the current path from then on).
bool File::OpenFromDisk(const String& path, uint32_t length, bool streamed) {
    if (!FileExistsOnDisk(path)) return false;
    if (!m_content.LoadFromFile(path.GetBuffer(), m_sourceOffset, length)) return false;
    if (&path != &m_currentPath) m_currentPath = path;
    m_isOpen = true;
    m_totalSize = m_content.GetSize();
    if (streamed) {
        uint32_t fileSize = 0;
        if (GetDiskFileSize(path, fileSize)) m_totalSize = fileSize;
        m_sourceFlags = static_cast<uint8_t>((m_sourceFlags | kSourceStreamed | kSourceDisk) &
                                             ~(kSourcePack | kSourceHook));
        m_sourceOffset += m_content.GetSize();
        RegisterStream();
    }
    return true;
}

// A relative path is also looked for under the data root; a path that already holds the data root is
// looked for there with its leading folders dropped one at a time (root/Games/x/a.dds, then root/x/a.dds,
// then root/a.dds). Whatever is joined to the root must pass the path check.
bool File::OpenFromDataFolder(uint32_t length, bool streamed) {
    const String root = GetDataRoot();
    if (root.IsEmpty()) return false;
    if (!m_currentPath.Contains(root)) {
        if (!FileUtils::IsSafeRelativePath(m_currentPath, kDataFolderContext)) return false;
        const String candidate = root + m_currentPath;
        return OpenFromDisk(candidate, length, streamed);
    }
    String rest = m_currentPath.Mid(m_currentPath.Find(root.GetBuffer()) + root.GetLength(), String::kEnd);
    if (!FileUtils::IsSafeRelativePath(rest, kDataFolderContext)) return false;
    for (;;) {
        const uint32_t slash = rest.Find("/");
        if (slash == String::kNotFound) return false;
        rest = rest.Mid(slash + 1, String::kEnd);
        const String candidate = root + rest;
        if (OpenFromDisk(candidate, length, streamed)) return true;
    }
}

String File::GetDataRoot() {
    if (g_dataRootForTests[0] != '\0') return String(g_dataRootForTests);
    return CoreHost::Get().GetHomePath();
}

// --- Opening for saving and closing ---

bool File::OpenForSave(const char* path, bool binary, uint32_t reserveSize) {
    if (m_isOpen) Close();
    ResetForOpen(binary, false);
    m_currentPath = path;
    if (reserveSize != 0) {
        // Short of memory, a smaller reservation still lets the save go ahead; the writes grow the rest.
        for (uint32_t shift = 0; shift < 8 && (reserveSize >> shift) != 0; ++shift) {
            if (m_content.Reserve(reserveSize >> shift)) break;
        }
    }
    if (m_currentPath.IsEmpty()) return false;
    if (g_provider != nullptr) g_provider->UnloadFile(m_currentPath);

    // The target stays untouched until Close replaces it; what could make that fail is tested now: a chain of links
    // that does not end, a folder in its place, a file that may not be written, a folder that takes no new file
    // while there is no file to write in place.
    struct stat info;
    if (!FindSaveTarget(m_currentPath, m_targetPath)) {
        m_saveError = errno;
        return false;
    }
    const bool hasTarget = stat(m_targetPath.GetBuffer(), &info) == 0;
    if (hasTarget && S_ISDIR(info.st_mode)) {
        m_saveError = EISDIR;
        return false;
    }
    if (hasTarget && access(m_targetPath.GetBuffer(), W_OK) != 0) {
        m_saveError = errno;
        return false;
    }
    if (CreateTemporaryFile(m_targetPath, m_temporaryPath)) {
        m_isOpen = true;
    } else if (hasTarget && S_ISREG(info.st_mode) && (errno == EACCES || errno == EPERM)) {
        m_isSavingInPlace = true;
        m_isOpen = true;
    } else {
        m_saveError = errno;
    }
    return m_isOpen;
}

bool File::Close() {
    if (!m_isOpen) return true;
    if (m_isStreamRegistered) {
        // Unregistered before the lock is taken: the worker holds its list's lock and only tries ours. Also
        // when the worker already cleared the streamed flag: once RemoveStreamingFile returns, the worker
        // no longer touches this file.
        m_isStreamRegistered = false;
        m_sourceFlags &= static_cast<uint8_t>(~kSourceStreamed);
        if (g_provider != nullptr) g_provider->RemoveStreamingFile(*this);
    }
    m_lock.Lock();
    if (m_isSaveDiscarded && !m_temporaryPath.IsEmpty()) {
        unlink(m_temporaryPath.GetBuffer());
        m_temporaryPath.Empty();
    }
    const bool isWritten = m_isForLoad || (!m_isSaveDiscarded && WriteToDisk());
    if (!isWritten && !m_isSaveDiscarded) {
        Log::WarningF(kLogCategoryLoadSave, "Could not write file '%s'", PrintableText(m_currentPath).GetBuffer());
    }
    m_content.Clear(true);
    if (m_isHooked && g_closeCallback != nullptr) g_closeCallback(m_currentPath, g_closeUserData);
    m_isHooked = false;
    m_isOpen = false;
    m_sections.Clear();
    m_lock.Unlock();
    return isWritten;
}

bool File::CloseWithoutSaving() {
    if (!m_isOpen) return false;
    m_isSaveDiscarded = !m_isForLoad;
    Close();
    m_isSaveDiscarded = false;
    return false;
}

// Writes the content to the temporary file and renames it over the target, keeping the target's permissions, or
// writes the target in place. On any failure the temporary file is removed and the target is as it was (but for a
// save in place).
bool File::WriteToDisk() {
    const bool isInPlace = m_isSavingInPlace;
    m_isSavingInPlace = false;
    if (m_temporaryPath.IsEmpty() && !isInPlace) return false;
    bool isWritten = false;
    if (m_hasWriteFailed) {
        errno = ENOMEM;
    } else if (isInPlace) {
        isWritten = WriteWholeFile(m_targetPath, m_content, true, 0, false);
    } else {
        struct stat info;
        const bool hasTarget = stat(m_targetPath.GetBuffer(), &info) == 0;
        const mode_t mode = hasTarget ? (info.st_mode & 07777) : 0;
        isWritten = WriteWholeFile(m_temporaryPath, m_content, false, mode, hasTarget) &&
                    rename(m_temporaryPath.GetBuffer(), m_targetPath.GetBuffer()) == 0;
    }
    if (!isWritten) {
        m_saveError = errno;
        if (!m_temporaryPath.IsEmpty()) unlink(m_temporaryPath.GetBuffer());
    }
    m_temporaryPath.Empty();
    return isWritten;
}

bool File::Lock(bool lock) {
    if (lock) {
        m_lock.Lock();
    } else {
        m_lock.Unlock();
    }
    return true;
}

void File::RegisterStream() {
    if (g_provider == nullptr) return;
    m_isStreamRegistered = true;
    g_provider->AddStreamingFile(*this);
}

// --- Process-wide hooks and sources ---

bool File::ExistsInPack(const String& path) { return g_provider != nullptr && g_provider->IsFileInPack(path); }

void File::SetOpenFileCallback(OpenFileCallback callback, void* userData) {
    g_openCallback = callback;
    g_openUserData = userData;
}

File::OpenFileCallback File::GetOpenFileCallback(void*& userData) {
    userData = g_openUserData;
    return g_openCallback;
}

void File::SetCloseFileCallback(CloseFileCallback callback, void* userData) {
    g_closeCallback = callback;
    g_closeUserData = userData;
}

void File::SetSourceProvider(FileSourceProvider* provider) { g_provider = provider; }

void File::SetDataRootForTests(const char* root) {
    g_dataRootForTests[0] = '\0';
    if (root == nullptr || std::strlen(root) >= sizeof(g_dataRootForTests)) return;
    std::memcpy(g_dataRootForTests, root, std::strlen(root) + 1);
}

}  // namespace EngineCore
}  // namespace Nalvora
