// The download cache's links, folders and switches.
#include "ClientCore/Cache/CacheManager.h"

namespace Nalvora {
namespace ClientCore {

CacheManager::CacheManager()
    : m_networkManager(nullptr),
      m_kernel(nullptr),
      m_emptyCacheOnQuit(false),
      m_networkStreams(true),
      m_progressMode(false) {}

CacheManager::~CacheManager() {
    m_kernel = nullptr;
    m_networkManager = nullptr;
}

void CacheManager::RegisterKernelCallbacks(NetworkManager* networkManager, EngineCore::Kernel* kernel) {
    m_networkManager = networkManager;
    m_kernel = kernel;
}

void CacheManager::SetCacheRoot(const String& folder) {
    m_root = m_folderOverride.IsEmpty() ? folder : m_folderOverride;
    if (m_root.IsEmpty()) return;
    const char last = m_root.GetBuffer()[m_root.GetLength() - 1];
    if (last != '/') m_root += '/';
}

}  // namespace ClientCore
}  // namespace Nalvora
