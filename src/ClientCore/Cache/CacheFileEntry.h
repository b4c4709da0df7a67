// The record of one cached item in the current application's table: a CacheEntry with nothing added, made
// and destroyed in the cache's memory category.
#pragma once

#include "ClientCore/Cache/CacheEntry.h"

namespace Nalvora {
namespace ClientCore {

class CacheFileEntry : public CacheEntry {
public:
    CacheFileEntry() = default;
    ~CacheFileEntry() override = default;

    // A new entry named name (Memory::New, kMemoryTagCache); null when memory runs out.
    static CacheFileEntry* Create(const String& name);
    // Destroys the entry and frees its block; null is ignored.
    static void Destroy(CacheFileEntry* entry);
};

}  // namespace ClientCore
}  // namespace Nalvora
