// The download cache's root and current folder, its current entry and its switches (empty on quit, several
// network streams, pack progress mode), linked to the network manager and the Kernel.
//
// Memory contract: one instance, made by ClientEngine::Init (Memory::Alloc, tag 0) and destroyed by the
// client engine. This version keeps paths and switches only (Strings); it downloads nothing. Main thread.
#pragma once

#include "EngineCore/LowLevel/Core/String.h"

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

    // --- Entries and switches ---
    void SetCurrentEntry(const String& name) { m_currentEntry = name; }
    const String& GetCurrentEntry() const { return m_currentEntry; }
    void SetEmptyCacheOnQuit(bool empty) { m_emptyCacheOnQuit = empty; }
    bool GetEmptyCacheOnQuit() const { return m_emptyCacheOnQuit; }
    void SetNetworkStreams(bool several) { m_networkStreams = several; }
    bool GetNetworkStreams() const { return m_networkStreams; }
    void SetProgressMode(bool mode) { m_progressMode = mode; }
    bool GetProgressMode() const { return m_progressMode; }

private:
    NetworkManager* m_networkManager;
    EngineCore::Kernel* m_kernel;
    String m_folderOverride;
    String m_root;
    String m_applicationName;
    String m_currentEntry;
    bool m_emptyCacheOnQuit;
    bool m_networkStreams;
    bool m_progressMode;
};

}  // namespace ClientCore
}  // namespace Nalvora
