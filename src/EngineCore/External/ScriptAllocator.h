// The interpreter's allocator routed to the engine's script allocator, and interpreter states opened on it.
//
// Memory contract: every block of a state opened here comes from ScriptAllocRealloc and goes back through
// ScriptAllocFree with its size (StringManager's pools for small blocks, Memory for the others). A shrinking
// reallocation that finds no new block keeps the old one, as the interpreter requires. A state opened with a
// budget counts its bytes there and is refused growth past its ceiling while the budget is enforced. A state
// belongs to the thread that opened it.
#pragma once

#include <cstddef>

#include <lua.hpp>

namespace Nalvora {
namespace EngineCore {

// What a state's allocator counts, and the ceiling it holds to while scripts run. Engine code that pushes
// values between script calls is never refused for the budget: outside a protected call a refusal would
// end the process.
struct ScriptMemoryBudget {
    // Bytes the state holds now.
    size_t used = 0;
    // Bytes past which a growing allocation fails while isEnforced is set; 0 for no ceiling.
    size_t limit = 0;
    bool isEnforced = false;
    // Set by a refusal; the owner reads and clears it.
    bool wasExceeded = false;
    // The state's host, for its hooks (not used by the allocator).
    void* owner = nullptr;
};

// lua_Alloc over the script allocator; the user data is null or the state's ScriptMemoryBudget.
void* ScriptAllocate(void* userData, void* block, size_t oldSize, size_t newSize);

// A new interpreter state on ScriptAllocate, with no library opened; null when memory runs out. The budget,
// when given, must outlive the state. Closed with lua_close.
lua_State* OpenScriptState(ScriptMemoryBudget* budget = nullptr);
// The budget a state was opened with (null for none).
ScriptMemoryBudget* GetScriptMemoryBudget(lua_State* state);

}  // namespace EngineCore
}  // namespace Nalvora
