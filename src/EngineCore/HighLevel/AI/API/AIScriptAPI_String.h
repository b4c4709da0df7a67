// The script package "string": byte-string tests, searches, edits, splitting, a printf-style format that never
// fails, number parsing, digests and encodings; its last nine entries are the interpreter's own len, sub, char,
// rep, byte, dump, find, gfind and gsub. The AI engine installs the whole package at every reset.
//
// Plug-ins reach the package's own 25 functions through the native table, each running its script function's
// body: the same byte positions, number parsing, formatting, digests and encodings.
//
// Script strings are read as the engine's texts: up to their first zero byte. A number read as text is "%g" of
// its 32-bit float, for scripts and plug-ins alike. The package's own positions count from 0, the interpreter's
// functions' from 1. Numbers are printed and parsed by the "C" rules, whatever the process locale.
//
// A stateless singleton over static tables, made by InitScriptAPIPackages; the interpreter's nine functions are
// taken once from its string library (TakeInterpreterFunctions). Results are built in Lua's own buffers, or, for
// a plug-in, straight in the string pool, so a call allocates nothing of the engine's except the Strings of the
// core helpers it calls (replace, digests, encodings, explode's pieces). Main thread only (inside AI calls).
#pragma once

#include "EngineCore/HighLevel/AI/API/ScriptAPI.h"

namespace Nalvora {
namespace EngineCore {

class AIScriptAPI_String : public StaticScriptAPIPackage {
public:
    static AIScriptAPI_String& GetInstance();

    // Opens the interpreter's string library in a state that has no `string` global yet, keeps its nine
    // functions for the package's entries 25 to 33, then takes every trace of the library back out: the global
    // table, its entry among the loaded modules, and the metatable of strings (so that ( "x" ):len ( ) and
    // ( "%d" ):format ( 1 ) find nothing). Run it inside a protected call: it may raise a memory error.
    static void TakeInterpreterFunctions(lua_State* state);

private:
    AIScriptAPI_String();
};

}  // namespace EngineCore
}  // namespace Nalvora
