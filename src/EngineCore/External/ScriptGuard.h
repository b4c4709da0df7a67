// The wall between the interpreter and engine code: every C function given to the interpreter runs its body
// through GuardedScriptFunction, so that no C++ exception crosses the interpreter's frames (C code that
// unwinds by longjmp and has no unwind tables).
//
// An exception thrown by the body is caught inside the body's own frame, after which every destructor has
// run; only then is it turned into a script error (lua_error), which longjmps past nothing that needs
// destroying. Header only; call from the thread that owns the state.
#pragma once

#include <lua.hpp>

namespace Nalvora {
namespace EngineCore {

// Raises the script error that stands for a C++ exception thrown by engine code.
inline int RaiseScriptException(lua_State* state) {
    lua_pushliteral(state, "engine exception in a script function");
    return lua_error(state);
}

// The C function to hand the interpreter for Body (a script function taking the state and answering the
// number of results it pushed).
template <int (*Body)(lua_State*)>
int GuardedScriptFunction(lua_State* state) {
    bool isThrown = false;
    int results = 0;
    try {
        results = Body(state);
    } catch (...) {
        isThrown = true;
    }
    if (isThrown) return RaiseScriptException(state);
    return results;
}

}  // namespace EngineCore
}  // namespace Nalvora
