// The script package "string": byte-string tests, searches, edits, splitting, a printf-style format that never
// fails, number parsing, digests and encodings; its last nine entries are the interpreter's len, sub, char, rep,
// byte, dump, find, gfind and gsub. The AI engine installs the whole package at every reset.
//
// Plug-ins reach the package's own 25 functions through the native table, each running its script function's
// body: the same byte positions, number parsing, formatting, digests and encodings.
//
// Script strings are read as the engine's texts: up to their first zero byte. A number read as text is "%g" of
// its 32-bit float, for scripts and plug-ins alike. The package's own positions count from 0, the interpreter's
// functions' from 1. Numbers are printed and parsed by the "C" rules, whatever the process locale.
//
// A stateless singleton over static tables, made by InitScriptAPIPackages; the interpreter's len, sub, char, byte
// and dump are taken once from its string library (TakeInterpreterFunctions). Its find, gfind, gsub and rep are
// the package's own, with the interpreter's arguments, results and errors: the searches run on the engine's
// pattern matcher under a step limit and the call's budgets, rep under a size limit, and a call that meets one
// stops its script call with a log line (AIScriptAPI_StringPatterns.cpp). Results are built in Lua's own buffers, or, for
// a plug-in, straight in the string pool, so a call allocates nothing of the engine's except the Strings of the
// core helpers it calls (replace, digests, encodings, explode's pieces). Main thread only (inside AI calls).
#pragma once

#include "EngineCore/HighLevel/AI/API/ScriptAPI.h"

namespace Nalvora {
namespace EngineCore {

class AIScriptAPI_String : public StaticScriptAPIPackage {
public:
    static AIScriptAPI_String& GetInstance();

    // --- Limits of find, gfind, gsub and rep (process-wide settings; main thread) ---
    // Steps one call of find, of gfind's iterator or of gsub may take, about one per byte examined (the client
    // configuration's "ScriptPatternStepLimit"; 0 lifts it): more than a substitution over ten megabytes of text
    // needs, and under a second of work on a quiet machine.
    static constexpr uint32_t kDefaultPatternStepLimit = 100000000;
    // Whatever the step limit, one stretch of their work (without handing control back to the script) stops its
    // call past this many milliseconds of the thread's processor time, since no instruction hook runs inside it
    // (a call's time budget and a stop request, such as the one SIGINT makes, are checked there too).
    static constexpr uint32_t kMaxWorkMs = 1000;
    static void SetPatternStepLimit(uint32_t steps);
    static uint32_t GetPatternStepLimit();
    // Kilobytes of a result of rep ("ScriptStringRepLimitKB"; 0 lifts it); repetitions of the empty text give the
    // empty text at once, however many.
    static constexpr uint32_t kDefaultRepeatLimitKB = 65536;
    static void SetRepeatLimit(uint32_t kilobytes);
    static uint32_t GetRepeatLimit();

    // Opens the interpreter's string library in a state that has no `string` global yet, keeps the functions
    // the package carries as they are (len, sub, char, byte, dump), then takes every trace of the library back out: the global
    // table, its entry among the loaded modules, and the metatable of strings (so that ( "x" ):len ( ) and
    // ( "%d" ):format ( 1 ) find nothing). Run it inside a protected call: it may raise a memory error.
    static void TakeInterpreterFunctions(lua_State* state);

private:
    AIScriptAPI_String();
};

}  // namespace EngineCore
}  // namespace Nalvora
