// The download cache's life, links, folders and current entry.
#include "ClientCore/Cache/CacheManager.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <ctime>
#include <new>

#include "ClientCore/Cache/CacheEntry.h"
#include "ClientCore/Cache/CacheFileEntry.h"
#include "ClientCore/Engine/ClientConfigFile.h"
#include "ClientCore/Network/HTTP/HTTPConnectionManager.h"
#include "ClientCore/Network/NetworkManager.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Files/File.h"
#include "EngineCore/LowLevel/Core/System/DateTime.h"
#include "EngineCore/LowLevel/Core/System/FileUtils.h"
#include "EngineCore/LowLevel/Core/Text/PrintableText.h"

namespace Nalvora {
namespace ClientCore {

using EngineCore::FileManager;
using EngineCore::FileUtils;
using EngineCore::Log;

namespace {

// Maps the names of downloaded items to files in a cache folder, keeps one table of them for the
// current application, and holds the folder within a size limit. OpenCacheFolder picks the folder
// and SetCurrentEntry replaces the table; after that CreateEntry adds an item, deciding from the
// file on disk whether it is already complete or must be transferred, and FindEntry looks it up.
// The kernel and File callbacks reach the manager through the pointer given at registration, so
// the destructor detaches them before it frees anything. MakeFolderRoom works from a running byte
// total, m_folderBytes, where -1 means it must be measured again.
std::atomic<uint32_t> g_memoryItemLimit{CacheManager::kDefaultMemoryItemLimit};
// Both limits are shared by the whole process and atomic, so they can be changed without taking a
// manager's lock.
std::atomic<uint64_t> g_folderSizeLimit{CacheManager::kDefaultFolderSizeLimit};

// A file of the cache folder that may make room: its path, size and last change.
struct FolderFile {
    String path;
    uint64_t size;
    EngineCore::DateTime changed;
};

}  // namespace

void CacheManager::SetMemoryItemLimit(uint32_t bytes) { g_memoryItemLimit.store(bytes); }
uint32_t CacheManager::GetMemoryItemLimit() { return g_memoryItemLimit.load(); }
// MakeFolderRoom reads the limit afresh on each call, so a new value counts from the next
// reservation; 0 turns the limit off.
void CacheManager::SetFolderSizeLimit(uint64_t bytes) { g_folderSizeLimit.store(bytes); }
uint64_t CacheManager::GetFolderSizeLimit() { return g_folderSizeLimit.load(); }

CacheManager::CacheManager()
    : m_networkManager(nullptr),
      m_kernel(nullptr),
      m_currentEntry(nullptr),
      m_folderCreated(false),
      m_revalidate(true),
      m_emptyCacheOnQuit(false),
      m_day(0),
      m_installOnStatus(true),
      m_folderBytes(-1),
      m_reportedLimits(0),
      m_reportUpdate(0) {
    String folder = GetUserDataFolder();
    // No separator is added here, so the user data folder has to end with one for ".cache" to land
    // inside it.
    folder += ".cache";
    SetCacheFolder(folder);
    const std::time_t now = std::time(nullptr);
    struct tm local;
    // tm_yday counts from 0 for January 1 to 365 and carries no year, which is why ages have to
    // wrap around the year's end. If the conversion fails, the day stays 0.
    if (localtime_r(&now, &local) != nullptr) m_day = local.tm_yday;
}

// Takes things down in dependency order: callbacks first, then transfers, then the entries both
// could reach. The kernel and the network manager are not owned, but they are called here, so they
// must still exist when the manager is destroyed.
CacheManager::~CacheManager() {
    if (m_kernel != nullptr) {
        m_kernel->SetCacheAddFileCallback(nullptr, nullptr);
        m_kernel->SetCacheFileStatusCallback(nullptr, nullptr);
        m_kernel->SetCachePauseCallback(nullptr, nullptr);
        m_kernel->SetCacheResumeCallback(nullptr, nullptr);
        m_kernel->SetCacheSendStatusCallback(nullptr, nullptr);
        m_kernel->SetCacheWriteFileCallback(nullptr, nullptr);
        m_kernel->SetCacheRemoveFileCallback(nullptr, nullptr);
        m_kernel->SetCacheSendFileCallback(nullptr, nullptr);
        m_kernel->SetCacheEmptyCallback(nullptr, nullptr);
    }
    void* userData = nullptr;
    // The File callbacks are global and may have been taken over by another manager since; they
    // are cleared only while they still point to this one.
    if (EngineCore::File::GetOpenFileCallback(userData) == &CacheManager::OnFileOpen && userData == this) {
        EngineCore::File::SetOpenFileCallback(nullptr, nullptr);
        EngineCore::File::SetCloseFileCallback(nullptr, nullptr);
    }
    // No transfer may deliver to an entry once it is gone.
    if (m_networkManager != nullptr && m_networkManager->GetHTTPConnectionManager() != nullptr) {
        for (uint32_t i = 0; m_currentEntry != nullptr && i < m_currentEntry->GetFileEntryCount(); ++i) {
            m_networkManager->GetHTTPConnectionManager()->Cancel(m_currentEntry->GetFileEntryAt(i));
        }
    }
    m_mutex.Lock();
    DestroyCurrentEntry();
    m_mutex.Unlock();
    CacheEntry::ReleaseSpareStorage();
    m_kernel = nullptr;
    m_networkManager = nullptr;
}

// Keeps both pointers without owning them. A null kernel skips the kernel callbacks, but the File
// callbacks are set either way, replacing those of whichever manager registered before.
void CacheManager::RegisterKernelCallbacks(NetworkManager* networkManager, EngineCore::Kernel* kernel) {
    m_networkManager = networkManager;
    m_kernel = kernel;
    if (kernel != nullptr) {
        kernel->SetCacheAddFileCallback(&CacheManager::OnCacheAddFile, this);
        kernel->SetCacheFileStatusCallback(&CacheManager::GetPackProgress, this);
        kernel->SetCachePauseCallback(&CacheManager::OnCachePause, this);
        kernel->SetCacheResumeCallback(&CacheManager::OnCacheResume, this);
        kernel->SetCacheSendStatusCallback(&CacheManager::OnCacheGetSendStatus, this);
        kernel->SetCacheWriteFileCallback(&CacheManager::OnCacheWriteFile, this);
        kernel->SetCacheRemoveFileCallback(&CacheManager::OnCacheRemoveFile, this);
        kernel->SetCacheSendFileCallback(&CacheManager::OnCacheSendFile, this);
        kernel->SetCacheEmptyCallback(&CacheManager::OnCacheEmpty, this);
    }
    EngineCore::File::SetOpenFileCallback(&CacheManager::OnFileOpen, this);
    EngineCore::File::SetCloseFileCallback(&CacheManager::OnFileClose, this);
}

void CacheManager::Lock(bool lock) {
    if (lock) {
        m_mutex.Lock();
    } else {
        m_mutex.Unlock();
    }
}

// --- Folders ---

void CacheManager::SetCacheFolder(const String& path) {
    // A folder override wins over every path passed in, including the per-application folders
    // OpenCacheFolder builds.
    m_folder = m_folderOverride.IsEmpty() ? path : m_folderOverride;
    FileUtils::NormalizePath(m_folder);
    // The closing slash is relied on elsewhere: PathOfName appends the key directly, EnsureFolder
    // cuts one character off, and IsInCacheFolder compares prefixes, where it keeps "/a/.cache2/x"
    // from matching "/a/.cache/".
    m_folder += '/';
    // The old total belonged to the previous folder.
    m_folderBytes = -1;
}

String CacheManager::GetHomePath() const {
    return m_kernel != nullptr ? m_kernel->GetHomePath() : EngineCore::Kernel::GetInstance()->GetHomePath();
}

// Switches to another application's folder and starts an empty table for it. An empty name selects
// the ".cache" folder itself; any other gets a subfolder named by its key followed by '0'.
void CacheManager::OpenCacheFolder(const String& applicationName) {
    // The old application's files go while its folder is still the current one.
    if (m_emptyCacheOnQuit && !m_applicationName.IsEmpty()) Empty(true);
    String folder = GetHomePath();
    folder += ".cache";
    if (!applicationName.IsEmpty()) {
        folder += '/';
        folder += MakeStringKey(applicationName);
        folder += '0';
    }
    SetCacheFolder(folder);
    // The old folder was emptied above: emptying again here would delete the new folder's files.
    const bool emptyOnQuit = m_emptyCacheOnQuit;
    m_emptyCacheOnQuit = false;
    SetCurrentEntry(applicationName);
    m_emptyCacheOnQuit = emptyOnQuit;
    // The new folder may not exist yet; this makes the next EnsureFolder create it.
    m_folderCreated = false;
}

// Both callers hold m_mutex. The downcast holds because SetCurrentEntry makes the entry with
// CacheFileEntry::Create, and clearing the pointer makes a second call do nothing.
void CacheManager::DestroyCurrentEntry() {
    if (m_currentEntry == nullptr) return;
    CacheFileEntry::Destroy(static_cast<CacheFileEntry*>(m_currentEntry));
    m_currentEntry = nullptr;
}

// Transfers are cancelled first, since they deliver to entries that are about to go. Emptying
// comes next, while the old name and table are still in place, and only then are both swapped
// under the lock. If the new entry cannot be allocated, m_currentEntry stays null and CreateEntry
// and FindEntry return null.
void CacheManager::SetCurrentEntry(const String& applicationName) {
    if (m_networkManager != nullptr && m_networkManager->GetHTTPConnectionManager() != nullptr) {
        m_networkManager->GetHTTPConnectionManager()->CancelAll(true);
    }
    if (m_emptyCacheOnQuit && !m_applicationName.IsEmpty()) Empty(true);
    m_mutex.Lock();
    m_applicationName = applicationName;
    DestroyCurrentEntry();
    m_currentEntry = CacheFileEntry::Create(applicationName);
    m_mutex.Unlock();
}

// The endings are tested before the prefix, so a temporary name that ends in ".vxk" is still a
// pack. The ".vxk" test is case-sensitive. -1 means no rule matched, which CreateEntry turns into
// kKindFile.
int32_t CacheManager::KindOfName(const String& name) {
    const uint32_t length = name.GetLength();
    const char* text = name.GetBuffer();
    if (length >= 4 && std::strcmp(text + length - 4, ".vxk") == 0) return CacheEntry::kKindPack;
    // ".s" and two digits at the end: a numbered extension pack.
    uint32_t matchStart = 0;
    uint32_t matchEnd = 0;
    // "game.s07" matches; "game.s7" and "game.s123" do not, because exactly two digits must stand
    // between ".s" and the end. The match positions are not used.
    if (name.FindPattern("(%.s%d%d)$", matchStart, matchEnd)) return CacheEntry::kKindInstallablePack;
    if (name.BeginsWith(String::Wrap("Nalvora@@Cache@@Temp"))) return CacheEntry::kKindMemory;
    return -1;
}

String CacheManager::PathOfName(const String& name) const {
    String path;
    // A file URI names its own location, so the result may lie outside the cache folder;
    // CreateEntry checks for that.
    if (FileUtils::IsFileURI(name)) {
        path = name;
    } else {
        path = m_folder;
        path += MakeStringKey(name);
    }
    FileUtils::NormalizePath(path);
    return path;
}

bool CacheManager::IsInCacheFolder(const String& path) const { return path.BeginsWith(m_folder); }

void CacheManager::EnsureFolder() {
    // A folder of fewer than two characters is at most the slash, which leaves nothing to create.
    if (m_folderCreated || m_folder.GetLength() < 2) return;
    // A failed creation leaves the flag false, so the next call tries again.
    m_folderCreated = FileUtils::CreateDirectory(m_folder.Left(m_folder.GetLength() - 1));
}

// Makes the entry, judges the file its path points to, and adds it to the current table. Null
// means there is no current table, memory ran out or the table refused the entry; until
// AddFileEntry succeeds, the entry is still this method's to destroy.
CacheFileEntry* CacheManager::CreateEntry(const String& name) {
    if (m_currentEntry == nullptr) return nullptr;
    CacheFileEntry* entry = CacheFileEntry::Create(name);
    if (entry == nullptr) return nullptr;
    const int32_t kind = KindOfName(name);
    entry->SetKind(static_cast<uint16_t>(kind < 0 ? CacheEntry::kKindFile : kind));
    entry->SetPath(PathOfName(name));
    const String& path = entry->GetPath();

    bool isComplete = false;
    if (entry->GetKind() != CacheEntry::kKindMemory && entry->GetKind() != CacheEntry::kKindStream &&
        FileUtils::FileExists(path)) {
        if (!IsInCacheFolder(path)) {
            entry->SetHeaderSize(0);
            if (!entry->ReadCacheHeader(path)) {
                // ReadCacheHeader stores the header size before its later checks, so a failed read
                // can leave one behind. An external file has no header, and its content starts at
                // byte 0.
                entry->SetHeaderSize(0);
                entry->ClearFlags(CacheEntry::kFlagHeaderPending);
                entry->SetFlags(CacheEntry::kFlagExternal);
                isComplete = true;
            }
        } else if (entry->ReadCacheHeader(path)) {
            // A stamp from another day marks the header as due for writing; WriteCacheHeader
            // clears the flag once the new header is queued. A header stamped today needs no
            // rewrite.
            if (static_cast<int32_t>(entry->GetDayStamp()) != m_day) {
                entry->SetFlags(CacheEntry::kFlagHeaderPending);
            } else {
                entry->ClearFlags(CacheEntry::kFlagHeaderPending);
            }
            // With revalidation on, even an intact file counts as incomplete. The validators just
            // read stay in the entry, so that CheckCacheHeader can compare them with the server's
            // response.
            isComplete = !m_revalidate;
        } else if (entry->ReadShortCacheHeader(path)) {
            // The short header holds no validators to compare, so such a file is complete whether
            // or not revalidation is on.
            entry->ClearFlags(CacheEntry::kFlagHeaderPending);
            isComplete = true;
        } else {
            // Both readers may have set a header size before they failed.
            entry->SetHeaderSize(0);
        }
    }
    if (isComplete) {
        entry->SetFlags(CacheEntry::kFlagComplete | CacheEntry::kFlagTransferEnded);
        // The 1 is a mark for a file found on disk, not a byte count; GetSizeWhenWritten allows
        // for it.
        entry->SetReceiveStatus(1, 1, true);
        // Install runs only when an application is current and the entry is not ready yet. If it
        // fails and no preload is queued, the file is treated as not there and the entry goes back
        // to the incomplete state below.
        if (!m_applicationName.IsEmpty() && !entry->HasFlags(CacheEntry::kFlagReady) && !entry->Install() &&
            !entry->HasFlags(CacheEntry::kFlagPreloadQueued)) {
            isComplete = false;
        }
    }
    if (!isComplete) {
        entry->ClearFlags(CacheEntry::kFlagComplete | CacheEntry::kFlagTransferEnded);
        entry->SetReceiveStatus(CacheEntry::kReceivedUnknown, 0, false);
        EnsureFolder();
    }
    if (entry->GetKind() == CacheEntry::kKindPack || entry->GetKind() == CacheEntry::kKindInstallablePack) {
        // With no application current the client engine mounts its own packs.
        if (m_applicationName.IsEmpty()) entry->SetFlags(CacheEntry::kFlagReady);
    }
    if (!m_currentEntry->AddFileEntry(entry)) {
        CacheFileEntry::Destroy(entry);
        return nullptr;
    }
    return entry;
}

// Tries the name as given, then without the home path in front: with home "/data/app/",
// "/data/app/tex/a.vxk" is also looked up as "tex/a.vxk". The length test keeps the remainder from
// being empty.
CacheFileEntry* CacheManager::FindEntry(const String& name) const {
    if (m_currentEntry == nullptr) return nullptr;
    CacheFileEntry* entry = m_currentEntry->FindFileEntry(name);
    if (entry != nullptr) return entry;
    const String home = GetHomePath();
    if (!home.IsEmpty() && name.GetLength() > home.GetLength() && name.BeginsWith(home)) {
        entry = m_currentEntry->FindFileEntry(name.Mid(home.GetLength(), name.GetLength() - home.GetLength()));
    }
    return entry;
}

// --- Folder cleaning ---

void CacheManager::ScanCacheFolder(bool all) {
    // Without a folder the pattern below would be a bare "*".
    if (m_folder.IsEmpty()) return;
    m_folderBytes = -1;
    EngineCore::Array<String> names;
    String pattern = m_folder;
    pattern += '*';
    FileUtils::GetFolderEntries(pattern, names);
    for (const String& name : names) {
        String path = m_folder;
        path += name;
        // Unless all files are to go, this deletes those with an unknown magic, an expired stamp
        // or a malformed header.
        if (all || !IsValidCacheFile(path)) FileUtils::DeleteFile(path);
    }
}

// Reserves room for bytes about to be written, deleting old files if needed. With a limit of 100,
// a total of 90 and 30 more to come, at least 20 must go. True means the bytes are already added
// to the total, so one write must not be reserved twice; false leaves them out.
bool CacheManager::MakeFolderRoom(uint64_t bytes) {
    const uint64_t limit = GetFolderSizeLimit();
    if (limit == 0) return true;
    if (m_folderBytes < 0) m_folderBytes = static_cast<int64_t>(GetCacheFolderSize());
    if (static_cast<uint64_t>(m_folderBytes) + bytes > limit) {
        DeleteOldestFiles(static_cast<uint64_t>(m_folderBytes) + bytes - limit);
        // Measured again rather than reduced, because the deletion may free more or less than was
        // asked and does not report how much.
        m_folderBytes = static_cast<int64_t>(GetCacheFolderSize());
        if (static_cast<uint64_t>(m_folderBytes) + bytes > limit) return false;
    }
    m_folderBytes += static_cast<int64_t>(bytes);
    return true;
}

void CacheManager::DeleteOldestFiles(uint64_t bytes) {
    EngineCore::Array<String> names;
    String pattern = m_folder;
    pattern += '*';
    FileUtils::GetFolderEntries(pattern, names);
    // Files an item of the current application points to stay: they are in use, or being written.
    EngineCore::Array<FolderFile, EngineCore::kMemoryTagCache> files;
    for (const String& name : names) {
        FolderFile file;
        file.path = m_folder;
        file.path += name;
        bool isUsed = false;
        for (uint32_t i = 0; m_currentEntry != nullptr && i < m_currentEntry->GetFileEntryCount() && !isUsed; ++i) {
            isUsed = m_currentEntry->GetFileEntryAt(i)->GetPath().Compare(file.path) == 0;
        }
        // A file whose size or time cannot be read is left alone, as it could be neither ranked
        // nor counted.
        if (isUsed || !FileUtils::GetFileSize(file.path, file.size) ||
            !FileUtils::GetFileModificationTime(file.path, file.changed)) {
            continue;
        }
        files.Add(file);
    }
    // Oldest first; files with equal times keep the order of the folder listing.
    std::stable_sort(files.begin(), files.end(),
                     [](const FolderFile& a, const FolderFile& b) { return a.changed.Compare(b.changed) < 0; });
    uint64_t freed = 0;
    uint32_t deleted = 0;
    for (const FolderFile& file : files) {
        // Whole files go, so more may be freed than asked: for 20 bytes, two files of 15 free 30.
        // A file that cannot be deleted is not counted, and the next one is tried.
        if (freed >= bytes) break;
        if (!FileUtils::DeleteFile(file.path)) continue;
        freed += file.size;
        ++deleted;
    }
    if (deleted > 0) {
        Log::MessageF(CacheEntry::kLogCategoryTransfer, "Cache : %u old file(s) deleted to keep the folder within %llu MB",
                      deleted, static_cast<unsigned long long>(GetFolderSizeLimit() >> 20));
    }
}

// The bytes the entry's file will hold once everything received is written: a header of 60 and
// 1000 received give 1060. 0 tells GetCacheFolderSize to leave the file to its folder walk.
uint64_t CacheManager::GetSizeWhenWritten(CacheEntry& entry) {
    const uint16_t kind = entry.GetKind();
    if (kind == CacheEntry::kKindMemory || kind == CacheEntry::kKindStream || entry.HasFlags(CacheEntry::kFlagExternal) ||
        !IsInCacheFolder(entry.GetPath())) {
        return 0;
    }
    // A complete item with nothing left to write is on disk whole; its count may be a mark (1 for a file found
    // there), not the bytes it holds.
    const int64_t received = entry.GetReceived();
    if (received <= 0 || (entry.HasFlags(CacheEntry::kFlagComplete) && entry.GetBufferedSize() == 0)) return 0;
    return entry.GetHeaderSize() + static_cast<uint64_t>(received);
}

uint64_t CacheManager::GetCacheFolderSize() {
    // A file being written counts once, at what it will hold: its header and every byte received, whether they are
    // on disk, with the FileManager's writer or still buffered (or at its size on disk when that is more: an older
    // copy that the transfer's first write replaces). Its size on disk beside what the item holds unwritten would
    // count an append twice, from the moment the writer lands it until the FileManager's next update settles it.
    EngineCore::Array<const String*, EngineCore::kMemoryTagCache> written;
    uint64_t total = 0;
    for (uint32_t i = 0; m_currentEntry != nullptr && i < m_currentEntry->GetFileEntryCount(); ++i) {
        CacheFileEntry* entry = m_currentEntry->GetFileEntryAt(i);
        const uint64_t held = GetSizeWhenWritten(*entry);
        if (held == 0) continue;
        uint64_t size = 0;
        FileUtils::GetFileSize(entry->GetPath(), size);
        // The list points at the entries' own path strings, so no entry may be destroyed before
        // the walk below has finished.
        if (written.Add(&entry->GetPath()) != EngineCore::Array<const String*>::kInvalidIndex) {
            // With 1060 held and 400 on disk this adds 1060; with an older copy of 5000 still
            // there, 5000.
            total += std::max(size, held);
        } else if (held > size) {
            // Out of memory: the walk below counts the file, and this what it does not hold yet.
            total += held - size;
        }
    }
    EngineCore::Array<String> names;
    String pattern = m_folder;
    pattern += '*';
    FileUtils::GetFolderEntries(pattern, names);
    for (const String& name : names) {
        String path = m_folder;
        path += name;
        bool isWritten = false;
        // Files already counted through their entries are skipped, so none is counted twice.
        for (uint32_t i = 0; i < written.GetCount() && !isWritten; ++i) isWritten = written[i]->Compare(path) == 0;
        uint64_t size = 0;
        if (!isWritten && FileUtils::GetFileSize(path, size)) total += size;
    }
    return total;
}

// Logs for each item the bytes its buffers hold and the bytes they reserve, then the sums. Data
// already written to disk is not part of these figures.
void CacheManager::Dump() const {
    const char* line = "========================================";
    Log::Message(0, line);
    Log::Message(0, "== Dumping Cache Content");
    Log::Message(0, line);
    uint32_t count = 0;
    uint32_t dataSize = 0;
    uint32_t allocSize = 0;
    for (uint32_t i = 0; m_currentEntry != nullptr && i < m_currentEntry->GetFileEntryCount(); ++i) {
        CacheFileEntry* entry = m_currentEntry->GetFileEntryAt(i);
        uint32_t used = 0;
        uint32_t reserved = 0;
        for (uint32_t b = 0; b < entry->GetDataBufferCount(); ++b) {
            used += entry->GetDataBuffer(b)->GetSize();
            reserved += entry->GetDataBuffer(b)->GetCapacity();
        }
        Log::MessageF(0, "%s : %d/%d", PrintableText(entry->GetName()).GetBuffer(), static_cast<int>(used),
                      static_cast<int>(reserved));
        ++count;
        dataSize += used;
        allocSize += reserved;
    }
    Log::Message(0, line);
    Log::MessageF(0, "Cache file count : %d", static_cast<int>(count));
    Log::MessageF(0, "Cache file data size : %d", static_cast<int>(dataSize));
    Log::MessageF(0, "Cache file alloc size : %d", static_cast<int>(allocSize));
    Log::Message(0, line);
}

bool CacheManager::IsExpired(int32_t stamp) const { return CacheEntry::IsExpired(stamp, m_day); }

// Judges a file by its header alone. A short header passes on its magic, without an age check; a
// full one must be unexpired and well formed. The content's length is not compared here, so a file
// cut short can pass and is turned down later by ReadCacheHeader.
bool CacheManager::IsValidCacheFile(const String& path) const {
    Buffer head;
    if (!head.LoadFromFile(path.GetBuffer(), 0, CacheEntry::kHeaderReadSize) || head.GetSize() < 4) return false;
    const uint8_t* bytes = head.GetData();
    if (std::memcmp(bytes, CacheEntry::kShortMagic, 4) == 0) return true;
    // Ten bytes cover the magic, the four-byte stamp and the two-byte header size read below.
    if (std::memcmp(bytes, CacheEntry::kFullMagic, 4) != 0 || head.GetSize() < 10) return false;
    // Lowest byte first: 2C 01 00 00 gives 300. The bytes are widened to unsigned before shifting,
    // so a high top byte does not overflow a signed int.
    const int32_t stamp = static_cast<int32_t>(static_cast<uint32_t>(bytes[4]) | (static_cast<uint32_t>(bytes[5]) << 8) |
                                               (static_cast<uint32_t>(bytes[6]) << 16) |
                                               (static_cast<uint32_t>(bytes[7]) << 24));
    if (IsExpired(stamp)) return false;
    const uint32_t size = static_cast<uint32_t>(bytes[8]) | (static_cast<uint32_t>(bytes[9]) << 8);
    // The tests run in this order so that the last one reads inside the loaded bytes: size 0 would
    // index before the buffer, and a size past the head would index after it. For size 60, byte 59
    // must be the line feed.
    return size >= 1 && size <= CacheEntry::kMaxHeaderSize && size <= head.GetSize() && bytes[size - 1] == 0x0A;
}

}  // namespace ClientCore
}  // namespace Nalvora
