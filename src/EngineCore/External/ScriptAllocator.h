// The interpreter's allocator routed to the engine's script allocator, and interpreter states opened on it.
//
// Memory contract: every block of a state opened here comes from ScriptAllocRealloc and goes back through
// ScriptAllocFree with its size (StringManager's pools for small blocks, Memory for the others). A shrinking
// reallocation that finds no new block keeps the old one, as the interpreter requires. A state belongs to
// the thread that opened it.
#pragma once

#include <cstddef>

#include <lua.hpp>

namespace Nalvora {
namespace EngineCore {

// lua_Alloc over the script allocator (the user data is not used).
void* ScriptAllocate(void* userData, void* block, size_t oldSize, size_t newSize);

// A new interpreter state on ScriptAllocate, with no library opened; null when memory runs out. Closed with
// lua_close.
lua_State* OpenScriptState();

}  // namespace EngineCore
}  // namespace Nalvora
