// The calls of the pixelmap package, whose script functions and natives share one body (a template over the call,
// as the object package's): the attribute packages' calls (several nils as one result list) with the pixel map
// handle and the package's readings of coordinates, colours and modes, one rule for scripts and plug-ins. Main thread only (inside AI calls).
#pragma once

#include <cmath>
#include <cstdint>

#include <lua.hpp>

#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_AttributeCalls.h"

namespace Nalvora {
namespace EngineCore {

class GFXPixelMap;

namespace PixelMapPackage {

// A coordinate or size: a number above 0 truncated toward zero, its low 16 bits (70000 gives 4464); 0 for 0, a
// negative number, an infinity and what is not a number.
inline uint16_t CoordinateOf(float value) {
    if (!(value > 0.0f) || !std::isfinite(value)) return 0;
    return static_cast<uint16_t>(static_cast<uint32_t>(std::fmod(std::trunc(value), 65536.0f)));
}

// Four numbers 0 to 255, red first, packed R<<24 | G<<16 | B<<8 | A; each is truncated toward zero and keeps its
// low 8 bits (256 gives 0, 300 gives 44, -1 gives 255).
template <class Call>
uint32_t ColorOf(const Call& call, int first) {
    uint32_t color = 0;
    for (int i = 0; i < 4; ++i) color = color << 8 | (static_cast<uint32_t>(call.Integer(first + i)) & 0xFFu);
    return color;
}

class ScriptCall : public AttributeCalls::ScriptCall {
public:
    explicit ScriptCall(lua_State* state) : AttributeCalls::ScriptCall(state), m_state(state) {}
    GFXPixelMap* PixelMap(int index) const {
        return GetScriptHandleObject<GFXPixelMap>(m_state, index, kAIHandleKindPixelMap);
    }
    uint16_t Coordinate(int index) const { return CoordinateOf(Number(index)); }
    // A mode byte: the truncated number's low 8 bits.
    uint8_t Mode(int index) const { return static_cast<uint8_t>(Integer(index)); }

private:
    lua_State* m_state;
};

class NativeCall : public AttributeCalls::NativeCall {
public:
    using AttributeCalls::NativeCall::NativeCall;
    GFXPixelMap* PixelMap(int index) const {
        return HandleObject<GFXPixelMap>(static_cast<uint32_t>(index), kAIHandleKindPixelMap);
    }
    int32_t Integer(int index) const { return NativeCallBase::Integer(static_cast<uint32_t>(index)); }
    uint16_t Coordinate(int index) const { return CoordinateOf(Number(static_cast<uint32_t>(index))); }
    uint8_t Mode(int index) const { return static_cast<uint8_t>(Integer(index)); }
};

}  // namespace PixelMapPackage
}  // namespace EngineCore
}  // namespace Nalvora
