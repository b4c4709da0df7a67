// The string package's functions that live outside its table's file (AIScriptAPI_StringFormat.cpp).
#pragma once

struct lua_State;

namespace Nalvora {
namespace EngineCore {

// string.format ( sFormat, ... ): printf-style conversions of the values in order; a bad directive warns
// (category 5) and appends nothing, and the text goes on.
int StringFormat(lua_State* state);

}  // namespace EngineCore
}  // namespace Nalvora
