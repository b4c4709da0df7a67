// The interpreter's lua_Alloc over the engine's script allocator.
#include "EngineCore/External/ScriptAllocator.h"

#include <cstdint>

#include "EngineCore/LowLevel/Core/Text/StringManager.h"

namespace Nalvora {
namespace EngineCore {

void* ScriptAllocate(void* /*userData*/, void* block, size_t oldSize, size_t newSize) {
    if (newSize == 0) {
        if (block != nullptr) ScriptAllocFree(block, static_cast<uint32_t>(oldSize));
        return nullptr;
    }
    // The script allocator counts in 32 bits: a larger request fails like an exhausted heap.
    if (newSize > UINT32_MAX) return newSize <= oldSize ? block : nullptr;
    void* moved = ScriptAllocRealloc(block, block != nullptr ? static_cast<uint32_t>(oldSize) : 0,
                                     static_cast<uint32_t>(newSize));
    // The interpreter takes a shrink for granted: when no smaller block can be had, the old one serves.
    if (moved == nullptr && block != nullptr && newSize <= oldSize) return block;
    return moved;
}

lua_State* OpenScriptState() { return lua_newstate(ScriptAllocate, nullptr); }

}  // namespace EngineCore
}  // namespace Nalvora
