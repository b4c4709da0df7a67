// Making and freeing the cache's item entries.
#include "ClientCore/Cache/CacheFileEntry.h"

#include <new>

namespace Nalvora {
namespace ClientCore {

CacheFileEntry* CacheFileEntry::Create(const String& name) {
    void* block = Q3V_ALLOC(sizeof(CacheFileEntry), EngineCore::kMemoryTagCache);
    if (block == nullptr) return nullptr;
    CacheFileEntry* entry = new (block) CacheFileEntry();
    entry->SetName(name);
    return entry;
}

void CacheFileEntry::Destroy(CacheFileEntry* entry) {
    if (entry == nullptr) return;
    entry->~CacheFileEntry();
    EngineCore::Memory::Free(entry, sizeof(CacheFileEntry));
}

}  // namespace ClientCore
}  // namespace Nalvora
