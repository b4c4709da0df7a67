// The download cache's links, folders and switches.
#include "ClientCore/Cache/CacheManager.h"

#include <cstring>

#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/System/FileUtils.h"
#include "EngineCore/LowLevel/Core/Text/HashTable.h"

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

namespace {

const char kFileScheme[] = "file://";

bool IsFileName(const String& name) { return name.BeginsWith(String::Wrap(kFileScheme)); }

// The path of a "file://" name: the scheme and a trailing '/' removed ("file:///" stays the root).
String LocalPath(const String& name) {
    String path = name;
    EngineCore::FileUtils::NormalizePath(path);
    return path;
}

}  // namespace

const CacheManager::Entry* CacheManager::FindEntry(const String& name) const {
    for (const Entry& entry : m_entries) {
        if (EngineCore::CompareHashKeys(entry.name, name) == 0) return &entry;
    }
    return nullptr;
}

void CacheManager::Request(const String& name, const String& url) {
    if (FindEntry(name) != nullptr) return;
    Entry entry{name, url, kProgressMissing};
    if (IsFileName(name)) {
        entry.progress = EngineCore::FileUtils::FileExists(LocalPath(name)) ? kProgressComplete : kProgressMissing;
    } else {
        // Remote entries need the HTTP client: the request fails at once rather than wait forever.
        EngineCore::Log::WarningF(EngineCore::kLogCategoryNetwork, "Cache : cannot download '%s' (no HTTP transfer)",
                                  url.GetBuffer());
        entry.progress = kProgressFailed;
    }
    m_entries.Add(entry);
}

float CacheManager::GetProgress(const String& name, bool /*progressMode*/) const {
    if (IsFileName(name)) {
        return EngineCore::FileUtils::FileExists(LocalPath(name)) ? kProgressComplete : kProgressMissing;
    }
    const Entry* entry = FindEntry(name);
    return entry != nullptr ? entry->progress : kProgressMissing;
}

float CacheManager::GetPackProgress(const String& name) const {
    if (name.IsEmpty()) return kProgressMissing;
    return GetProgress(name, m_progressMode);
}

String CacheManager::GetCacheFilePath(const String& name) const {
    // No remote entry is ever complete yet, so none has a cache file.
    return IsFileName(name) ? LocalPath(name) : String();
}

uint32_t CacheManager::GetCacheHeaderSize(const String& /*name*/) const {
    // Local files carry no cache header, and no other entry is held yet.
    return 0;
}

void CacheManager::ScanCacheFolder(bool erase) {
    if (!erase || m_root.IsEmpty()) return;
    EngineCore::Array<String> files;
    EngineCore::FileUtils::FindFiles(1, m_root, String("*"), false, files);
    for (const String& file : files) EngineCore::FileUtils::DeleteFile(1, file);
}

}  // namespace ClientCore
}  // namespace Nalvora
