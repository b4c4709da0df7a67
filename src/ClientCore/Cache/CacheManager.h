// The download cache's root and current folder, its current entry and its switches (empty on quit, several
// network streams, pack progress mode), linked to the network manager and the Kernel.
//
// Memory contract: one instance, made by ClientEngine::Init (Memory::Alloc, tag 0) and destroyed by the
// client engine. The requested entries are an Array of records (tag 0) grown by the Array rule.
//
// This version serves local files: a "file://" entry is the file itself, complete when it exists. Entries
// of other schemes wait for the HTTP client and fail at once (progress -2). Main thread.
#pragma once

#include "EngineCore/LowLevel/Core/Base/Array.h"
#include "EngineCore/LowLevel/Core/Text/String.h"

namespace Nalvora {
namespace EngineCore {
class Kernel;
}
namespace ClientCore {

using EngineCore::String;

class NetworkManager;

class CacheManager {
public:
    CacheManager();
    // Detaches the cache from the Kernel.
    ~CacheManager();
    CacheManager(const CacheManager&) = delete;
    CacheManager& operator=(const CacheManager&) = delete;

    // Attaches the cache to the network manager and the Kernel.
    void RegisterKernelCallbacks(NetworkManager* networkManager, EngineCore::Kernel* kernel);
    NetworkManager* GetNetworkManager() const { return m_networkManager; }
    EngineCore::Kernel* GetKernel() const { return m_kernel; }

    // --- Folders ---
    // The folder that SetCacheRoot takes instead of its argument while it is not empty.
    void SetCacheFolderOverride(const String& folder) { m_folderOverride = folder; }
    // The cache root: the override when one is set, else the folder; with a '/' appended when missing.
    void SetCacheRoot(const String& folder);
    const String& GetCacheRoot() const { return m_root; }
    // Selects the cache folder of the application of that name; an empty name resets it.
    void OpenCacheFolder(const String& applicationName) { m_applicationName = applicationName; }
    const String& GetApplicationName() const { return m_applicationName; }

    // --- Entries ---
    // Progress of an entry: 1 complete, from 0 to 0.99 while it arrives, -1 unknown or missing, -2 failed.
    static constexpr float kProgressComplete = 1.0f;
    static constexpr float kProgressMissing = -1.0f;
    static constexpr float kProgressFailed = -2.0f;
    // Finds or creates the entry of that name and starts fetching it from the URL.
    void Request(const String& name, const String& url);
    // The entry's progress; a "file://" name answers from its file whether requested or not.
    float GetProgress(const String& name, bool progressMode) const;
    // The same with the cache's progress mode; -1 for an empty name.
    float GetPackProgress(const String& name) const;
    // The local path of a "file://" name, else the path of the entry's cache file (empty while the cache holds
    // none).
    String GetCacheFilePath(const String& name) const;
    // Bytes of the cache file's header before the entry's content (0 for a "file://" entry or one the cache
    // does not hold).
    uint32_t GetCacheHeaderSize(const String& name) const;
    // Cleans the cache folder: with erase every file goes, otherwise the files that fail the keep rule
    // (IsValidCacheFile).
    void ScanCacheFolder(bool erase);

    // --- Cache files ---
    // The keep rule of the folder cleaning: a KXC2 file whose stamp is not expired and whose header (at
    // most 254 bytes, within the first 255 read) ends with its line feed, or any KEC2 file. Anything else,
    // a file shorter than 4 bytes or one that cannot be read, is to be deleted.
    bool IsValidCacheFile(const String& path) const;
    // True when a day stamp is more than 30 days older than the manager's day (a later stamp counts as last
    // year's).
    bool IsExpired(int32_t stamp) const;
    // The day of the year (0 to 365, local time) when the manager was made: the stamp of its KXC2 headers.
    int32_t GetDay() const { return m_day; }
    // Test seam: another day of the year.
    void SetDayForTests(int32_t day) { m_day = day; }

    // --- Switches ---
    void SetCurrentEntry(const String& name) { m_currentEntry = name; }
    const String& GetCurrentEntry() const { return m_currentEntry; }
    void SetEmptyCacheOnQuit(bool empty) { m_emptyCacheOnQuit = empty; }
    bool GetEmptyCacheOnQuit() const { return m_emptyCacheOnQuit; }
    void SetNetworkStreams(bool several) { m_networkStreams = several; }
    bool GetNetworkStreams() const { return m_networkStreams; }
    void SetProgressMode(bool mode) { m_progressMode = mode; }
    bool GetProgressMode() const { return m_progressMode; }

private:
    struct Entry {
        String name;
        String url;
        float progress;
    };
    const Entry* FindEntry(const String& name) const;

    NetworkManager* m_networkManager;
    EngineCore::Kernel* m_kernel;
    String m_folderOverride;
    String m_root;
    String m_applicationName;
    String m_currentEntry;
    bool m_emptyCacheOnQuit;
    bool m_networkStreams;
    bool m_progressMode;
    int32_t m_day;
    EngineCore::Array<Entry> m_entries;
};

}  // namespace ClientCore
}  // namespace Nalvora
