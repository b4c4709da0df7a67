// The client's download cache: its folder (one per application), the current application's entry with the
// table of its item entries, and the requests that fill them from local files or over the HTTP client. The
// Kernel reaches it through the callbacks it registers; the File opener through the open and close hooks;
// the HTTP client through the data and query callbacks. The client engine calls it directly.
//
// Memory contract: one instance, made by ClientEngine::Init (Memory::New, kMemoryTagCache) and destroyed by the
// client engine. The current entry and its item entries are made under kMemoryTagCache (CacheEntry).
//
// Threads: every operation runs on the main thread, except the File hooks, which run on the thread that
// opens or closes a file. The cache mutex guards the current entry against the open hook.
#pragma once

#include <cstdint>

#include "EngineCore/LowLevel/Core/Base/Buffer.h"
#include "EngineCore/LowLevel/Core/Base/Thread.h"
#include "EngineCore/LowLevel/Core/Text/String.h"

namespace Nalvora {
namespace EngineCore {
class File;
class Kernel;
}  // namespace EngineCore
namespace ClientCore {

using EngineCore::Buffer;
using EngineCore::String;

class CacheEntry;
class CacheFileEntry;
class NetworkManager;

class CacheManager {
public:
    // Progress of an entry: 1 complete, from 0 to 0.99 while it arrives, -1 unknown or missing, -2 failed.
    static constexpr float kProgressComplete = 1.0f;
    static constexpr float kProgressMissing = -1.0f;
    static constexpr float kProgressFailed = -2.0f;
    // Bytes a file's first data buffer holds before they are handed to the FileManager.
    static constexpr uint32_t kFlushThreshold = 262144;
    // Room a streamed File's buffer must have before a stream's bytes are moved into it.
    static constexpr uint32_t kStreamMinimumRoom = 32768;
    // Defaults of the size limits below.
    static constexpr uint32_t kDefaultMemoryItemLimit = 16u << 20;
    static constexpr uint64_t kDefaultFolderSizeLimit = 4ull << 30;

    CacheManager();
    // Unregisters the callbacks and hooks and drops the current entry; files stay on disk.
    ~CacheManager();
    CacheManager(const CacheManager&) = delete;
    CacheManager& operator=(const CacheManager&) = delete;

    // Registers the Kernel's cache callbacks (with a kernel) and the File hooks.
    void RegisterKernelCallbacks(NetworkManager* networkManager, EngineCore::Kernel* kernel);
    NetworkManager* GetNetworkManager() const { return m_networkManager; }
    EngineCore::Kernel* GetKernel() const { return m_kernel; }

    // --- Folders ---
    // The folder that SetCacheFolder takes instead of its argument while it is not empty.
    void SetCacheFolderOverride(const String& folder) { m_folderOverride = folder; }
    // The override when one is set, else the path; without "file://", always ending with '/'.
    void SetCacheFolder(const String& path);
    const String& GetCacheFolder() const { return m_folder; }
    // Selects the folder of the application of that name (the shared folder for the empty name) and makes
    // it current. With emptyCacheOnQuit the old application's folder is emptied first.
    void OpenCacheFolder(const String& applicationName);
    const String& GetApplicationName() const { return m_applicationName; }
    // Cancels every transfer and replaces the current entry with a new one of that name.
    void SetCurrentEntry(const String& applicationName);
    CacheEntry* GetCurrentEntry() const { return m_currentEntry; }
    // A new item entry of the current entry, its kind and state taken from the name and the file on disk.
    CacheFileEntry* CreateEntry(const String& name);
    // The item entry of the name (a name beginning with the Kernel's home path also by the rest), or null.
    CacheFileEntry* FindEntry(const String& name) const;

    // --- Requests and look-ups ---
    // Fetches the item from the URL: a local file at once, http(s) through the HTTP client.
    void Request(const String& name, const String& url, const String& headerText = String(),
                 const String& postData = String(), bool stream = false, bool isPack = false);
    float GetProgress(const String& name, bool install);
    float GetSendProgress(const String& name) const;
    // Why the item's last transfer failed, as the HTTP client told it ("the server answered 404 Not Found");
    // empty when it did not fail, or failed without a reason, or the item is unknown.
    String GetFailure(const String& name) const;
    uint16_t GetCacheHeaderSize(const String& name) const;
    String GetCacheFilePath(const String& name) const;
    bool WriteFile(const String& name, const Buffer& data);
    bool SendFile(const String& name, const String& target);
    void PauseReceiving(const String& name);
    void ResumeReceiving(const String& name);
    bool RemoveEntry(const String& name);
    // Strips every item entry (its transfers cancelled, its file deleted), then cleans the folder.
    void Empty(bool all);
    // Cleans the cache folder: with all every file goes, otherwise those that fail IsValidCacheFile.
    void ScanCacheFolder(bool all);
    // Bytes of the cache folder: its files on disk, each file an item is writing counted once, at what it will hold
    // (its header and every byte received, on disk or not yet).
    uint64_t GetCacheFolderSize();
    void Dump() const;

    // --- Cache files ---
    // The keep rule: a KXC2 file whose stamp is not expired and whose header (at most 254 bytes, within the
    // first 255 read) ends with its line feed, or any KEC2 file.
    bool IsValidCacheFile(const String& path) const;
    // True when a day stamp is more than 30 days older than the manager's day.
    bool IsExpired(int32_t stamp) const;
    // The day of the year (0 to 365, local time) when the manager was made: the stamp of its KXC2 headers.
    int32_t GetDay() const { return m_day; }
    // Test seam: another day of the year.
    void SetDayForTests(int32_t day) { m_day = day; }

    // --- Size limits (process-wide settings; 0 lifts a limit) ---
    // Bytes one item kept in memory holds at most ("DownloadMemoryMaxKB"): a memory item (a document that
    // xml.receive fetches) that would pass it fails; a stream item's bytes waiting for their reader, and a file's
    // bytes waiting for the FileManager's writer, stop there, and the transfer waits until they are taken.
    static void SetMemoryItemLimit(uint32_t bytes);
    static uint32_t GetMemoryItemLimit();
    // Bytes the cache folder holds at most ("CacheFolderMaxMB"), counting what its items have received but not
    // written yet: before a download or a stored file passes it, the oldest files that no item of the current
    // application uses are deleted; what still does not fit fails, and so does a download whose announced length
    // passes the limit itself, at its header. Each kind of refusal is logged once a frame.
    static void SetFolderSizeLimit(uint64_t bytes);
    static uint64_t GetFolderSizeLimit();

    // --- Switches ---
    void SetRevalidate(bool revalidate) { m_revalidate = revalidate; }
    bool GetRevalidate() const { return m_revalidate; }
    void SetEmptyCacheOnQuit(bool empty) { m_emptyCacheOnQuit = empty; }
    bool GetEmptyCacheOnQuit() const { return m_emptyCacheOnQuit; }
    void SetInstallOnStatus(bool install) { m_installOnStatus = install; }
    bool GetInstallOnStatus() const { return m_installOnStatus; }
    void Lock(bool lock);

    // --- Kernel callbacks (user data: the manager) ---
    static void OnCacheAddFile(const String& name, const String& uri, const String& postData, bool stream,
                               void* manager);
    static float GetPackProgress(const String& name, void* manager);
    static void OnCachePause(const String& name, void* manager);
    static void OnCacheResume(const String& name, void* manager);
    static float OnCacheGetSendStatus(const String& name, void* manager);
    static bool OnCacheWriteFile(const String& name, const Buffer& data, void* manager);
    static bool OnCacheRemoveFile(const String& name, void* manager);
    static bool OnCacheSendFile(const String& name, const String& target, void* manager);
    static void OnCacheEmpty(void* manager);
    // The progress of the client engine's packs: -1 for an empty name, else GetProgress with install.
    float GetPackProgress(const String& name) { return GetPackProgress(name, this); }

    // --- File hooks (user data: the manager) ---
    static bool OnFileOpen(String& path, EngineCore::File& file, float& progress, uint32_t& offset, uint32_t& size,
                           void* manager);
    static void OnFileClose(const String& path, void* manager);

    // --- HTTP callbacks (contexts: the entry, then the manager) ---
    static int32_t OnPackData(const void* data, int32_t count, int64_t contentLength, bool ended,
                              const char* headerText, void* entry, void* manager);
    // Keeps the reason of a failed transfer with its entry.
    static void OnTransferFailure(const char* reason, void* entry, void* manager);
    // A transfer that starts over from its first byte: the entry drops what it received (CacheEntry::DropReceived).
    // False for a stream, whose reader may have taken those bytes already.
    static bool OnTransferRestart(void* entry, void* manager);
    static int32_t OnFileData(const void* data, int32_t count, int64_t contentLength, bool ended,
                              const char* headerText, void* entry, void* manager);
    static int32_t OnUploadProgress(const void* data, int32_t count, int64_t contentLength, bool ended,
                                    const char* headerText, void* entry, void* manager);
    static bool IsEntryPaused(void* entry, void* manager);
    static bool IsEntryCancelled(void* entry, void* manager);

private:
    // The shared data steps of OnPackData and OnFileData.
    int32_t OnData(CacheEntry& entry, const void* data, int32_t count, int64_t contentLength, bool ended,
                   const char* headerText, bool isPack);
    // Hands a file's received bytes to the FileManager: behind their header while one is pending, else as an
    // append once the first data buffer passes the flush threshold (or at once when forced).
    void WriteReceived(CacheEntry& entry, bool force);
    // Writes the KXC2 header of a finished transfer that came without Content-Length: over the blanks its
    // first header kept for the count, once every byte is on disk (never reading the file back); true while
    // that write is still to come.
    bool FinishUnsizedTransfer(CacheEntry& entry);
    // After a failed write of the entry's cache file (WriteFailed): the file, holding part of the item at most,
    // is deleted when it lies in the cache folder, and the FileManager's copy dropped. True when the write failed.
    bool DropPartialFile(CacheEntry& entry);
    // Leaves the item of the name absent (-1) after a refused request.
    void Refuse(const String& name);
    // Room in the cache folder for that many more bytes of the entry's file, the oldest unused files deleted
    // for it when needed; false when they cannot fit.
    bool MakeFolderRoom(uint64_t bytes);
    // The bytes the entry's file in the cache folder holds once all it received is written (its header and those
    // bytes), while some of them may not be on disk yet; 0 otherwise.
    uint64_t GetSizeWhenWritten(CacheEntry& entry);
    void DeleteOldestFiles(uint64_t bytes);
    // Ends the entry's transfer as failed for passing a size limit (kind 0 memory, 1 folder full, 2 the announced
    // length alone past the folder's limit), keeping the reason for the user (GetFailure) and logging the first of
    // each kind in a frame.
    void FailOverLimit(CacheEntry& entry, uint32_t kind);
    // Strips an entry as Empty and OnCacheRemoveFile do.
    void StripEntry(CacheEntry& entry, bool deleteFile);
    void CancelTransfers(CacheEntry& entry);
    void DestroyCurrentEntry();
    // The kind a name asks for, or -1 when it matches none of the rules.
    static int32_t KindOfName(const String& name);
    String PathOfName(const String& name) const;
    bool IsInCacheFolder(const String& path) const;
    void EnsureFolder();
    String GetHomePath() const;

    NetworkManager* m_networkManager;
    EngineCore::Kernel* m_kernel;
    CacheEntry* m_currentEntry;
    String m_folder;
    String m_applicationName;
    String m_folderOverride;
    bool m_folderCreated;
    bool m_revalidate;
    bool m_emptyCacheOnQuit;
    EngineCore::Mutex m_mutex;
    int32_t m_day;
    bool m_installOnStatus;
    // Bytes of the cache folder (GetCacheFolderSize) as last counted and added to since; -1 until counted again.
    int64_t m_folderBytes;
    // The kinds of limit already logged, and the HTTP client's update they were logged in.
    uint32_t m_reportedLimits;
    uint32_t m_reportUpdate;
};

}  // namespace ClientCore
}  // namespace Nalvora
