// Positions of script runtime errors: the interpreter's "chunk:line:" prefix is replaced by the AI model and
// the function, handler or state that failed, read from the chunk's full name.
//
// Chunks compiled by the AI engine are named "<model>_Function_<name>", "<model>_Handler_<name>" or
// "<model>_State_<state>_<onEnter|onLoop|onLeave>"; their errors read "[Function] Model.name (line N): msg",
// "[Handler] ..." or "[State] Model.state_onLoop ..."; other chunks read "name\"] (Line N): msg".
// Nothing is allocated outside the interpreter's own stack; call from the thread that owns the state.
#pragma once

#include <lua.hpp>

namespace Nalvora {
namespace EngineCore {

// Message handler for lua_pcall. A runtime error raised by a Lua function gets the prefix above in place
// of the interpreter's own; an error raised while a C function runs (a script API function, `error`) and a
// message that is not a string are returned unchanged.
int ScriptErrorHandler(lua_State* state);

// Pushes the prefixed form of `message` for the function at call level `level` of the state and returns
// true; returns false, pushing nothing, when that level does not exist or runs a C function.
bool FormatScriptErrorPosition(lua_State* state, int level, const char* message);

}  // namespace EngineCore
}  // namespace Nalvora
