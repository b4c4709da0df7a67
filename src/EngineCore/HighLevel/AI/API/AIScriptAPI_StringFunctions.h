// The string package's functions that live outside its table's file (AIScriptAPI_StringFormat.cpp) and its rule
// for a number read as text. Each function is one body for the script function and the native of its slot: a
// template over the call (AIScriptAPI_Call.h), which reads a text argument (FormattedText) and builds a text result
// (TextResult) the same way on both sides. Main thread only (inside AI calls).
#pragma once

#include <cstddef>
#include <cstdint>

#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Call.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_DataCalls.h"

namespace Nalvora {
namespace EngineCore {
namespace StringPackage {

// Bytes of a number's text, its terminator included: "%g" of a float fits with room to spare.
constexpr size_t kNumberTextSize = 32;
// A number as text, by the one rule of the package for scripts and plug-ins: "%g" of its 32-bit float, under the
// "C" locale whatever the process locale. Answers the text's length.
size_t FormatNumberText(char (&text)[kNumberTextSize], float number);

// The interpreter's string.find, string.gfind, string.gsub and string.rep, with its arguments, results and errors,
// the searches on the engine's bounded pattern matcher and rep under its size limit (AIScriptAPI_StringPatterns.cpp).
// Script functions only: they raise the interpreter's errors.
int Find(lua_State* state);
int GFind(lua_State* state);
int GSub(lua_State* state);
int Repeat(lua_State* state);

// string.format ( sFormat, ... ): printf-style conversions of the values in order, each conversion taking the
// next value (nil past the last); a bad directive warns (category 5, within the frame's budget of script
// log lines) and appends nothing, and the text goes on.
template <class Call>
int Format(Call& call);
extern template int Format(ScriptCall& call);
extern template int Format(NativeCall& call);

}  // namespace StringPackage
}  // namespace EngineCore
}  // namespace Nalvora
