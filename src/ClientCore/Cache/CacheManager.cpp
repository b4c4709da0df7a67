// The download cache's links, folders and switches.
#include "ClientCore/Cache/CacheManager.h"

#include <cstring>
#include <ctime>

#include "ClientCore/Cache/CacheEntry.h"
#include "EngineCore/LowLevel/Core/Base/Buffer.h"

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
      m_progressMode(false),
      m_day(0) {
    const std::time_t now = std::time(nullptr);
    struct tm local;
    if (localtime_r(&now, &local) != nullptr) m_day = local.tm_yday;
}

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
    if (m_root.IsEmpty()) return;
    EngineCore::Array<String> files;
    EngineCore::FileUtils::FindFiles(1, m_root, String("*"), false, files);
    for (const String& file : files) {
        if (erase || !IsValidCacheFile(file)) EngineCore::FileUtils::DeleteFile(1, file);
    }
}

bool CacheManager::IsExpired(int32_t stamp) const { return CacheEntry::IsExpired(stamp, m_day); }

bool CacheManager::IsValidCacheFile(const String& path) const {
    EngineCore::Buffer head;
    if (!head.LoadFromFile(path.GetBuffer(), 0, CacheEntry::kHeaderReadSize) || head.GetSize() < 4) return false;
    const uint8_t* bytes = head.GetData();
    if (std::memcmp(bytes, CacheEntry::kShortMagic, 4) == 0) return true;
    if (std::memcmp(bytes, CacheEntry::kFullMagic, 4) != 0 || head.GetSize() < 10) return false;
    const int32_t stamp = static_cast<int32_t>(static_cast<uint32_t>(bytes[4]) | (static_cast<uint32_t>(bytes[5]) << 8) |
                                               (static_cast<uint32_t>(bytes[6]) << 16) |
                                               (static_cast<uint32_t>(bytes[7]) << 24));
    if (IsExpired(stamp)) return false;
    const uint32_t size = static_cast<uint32_t>(bytes[8]) | (static_cast<uint32_t>(bytes[9]) << 8);
    return size >= 1 && size <= CacheEntry::kMaxHeaderSize && size <= head.GetSize() && bytes[size - 1] == 0x0A;
}

}  // namespace ClientCore
}  // namespace Nalvora
