// The interpreter's lua_Alloc over the engine's script allocator.
#include "EngineCore/External/ScriptAllocator.h"

#include <cstdint>

#include "EngineCore/LowLevel/Core/Text/StringManager.h"

namespace Nalvora {
namespace EngineCore {

void* ScriptAllocate(void* userData, void* block, size_t oldSize, size_t newSize) {
    ScriptMemoryBudget* budget = static_cast<ScriptMemoryBudget*>(userData);
    const size_t heldSize = block != nullptr ? oldSize : 0;
    if (newSize == 0) {
        if (block != nullptr) ScriptAllocFree(block, static_cast<uint32_t>(oldSize));
        if (budget != nullptr) budget->used -= heldSize <= budget->used ? heldSize : budget->used;
        return nullptr;
    }
    // The script allocator counts in 32 bits: a larger request fails like an exhausted heap.
    if (newSize > UINT32_MAX) return newSize <= oldSize ? block : nullptr;
    if (budget != nullptr && budget->isEnforced && budget->limit != 0 && newSize > heldSize &&
        budget->used + (newSize - heldSize) > budget->limit) {
        budget->wasExceeded = true;
        return nullptr;
    }
    void* moved = ScriptAllocRealloc(block, static_cast<uint32_t>(heldSize), static_cast<uint32_t>(newSize));
    // The interpreter takes a shrink for granted: when no smaller block can be had, the old one serves.
    if (moved == nullptr && block != nullptr && newSize <= oldSize) moved = block;
    // Counted as the interpreter sees the block, so that its later release balances.
    if (moved != nullptr && budget != nullptr) budget->used = budget->used - heldSize + newSize;
    return moved;
}

lua_State* OpenScriptState(ScriptMemoryBudget* budget) { return lua_newstate(ScriptAllocate, budget); }

ScriptMemoryBudget* GetScriptMemoryBudget(lua_State* state) {
    void* userData = nullptr;
    if (state == nullptr || lua_getallocf(state, &userData) != ScriptAllocate) return nullptr;
    return static_cast<ScriptMemoryBudget*>(userData);
}

}  // namespace EngineCore
}  // namespace Nalvora
