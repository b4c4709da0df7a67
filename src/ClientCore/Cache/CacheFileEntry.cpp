// Making and freeing the cache's item entries.
#include "ClientCore/Cache/CacheFileEntry.h"

#include <new>

namespace Nalvora {
namespace ClientCore {

CacheFileEntry* CacheFileEntry::Create(const String& name) {
    CacheFileEntry* entry = EngineCore::Memory::New<CacheFileEntry>(EngineCore::kMemoryTagCache);
    if (entry == nullptr) return nullptr;
    entry->SetName(name);
    return entry;
}

void CacheFileEntry::Destroy(CacheFileEntry* entry) {
    EngineCore::Memory::Delete(EngineCore::kMemoryTagCache, entry);
}

}  // namespace ClientCore
}  // namespace Nalvora
