// The script package "light": the type, colour, active and dynamic flags, clip mask bits and dynamic shadow clip
// rectangle of an object's light. The functions read and write the light's fields; the renderer reads them at
// its next draw. A bad handle or an object without a light changes nothing and gives the default.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Light.h"

#include <initializer_list>

#include <lua.hpp>

#include "EngineCore/External/ScriptGuard.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectLightAttributes.h"
#include "EngineCore/LowLevel/Graphics/GFXColor.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// The light of the object of argument 1, or null.
ObjectLightAttributes* LightArgument(lua_State* state) {
    Object* object = GetScriptHandleObject<Object>(state, 1, kAIHandleKindObject);
    return object != nullptr && object->HasType(kTypeLight) ? object->GetLightAttributes() : nullptr;
}

// The bit of a 32-bit mask that argument 2 names: the number truncated, modulo 32.
uint32_t MaskBitArgument(lua_State* state) {
    return 1u << (static_cast<uint32_t>(ReadScriptInteger(state, 2)) % 32u);
}

int GetType(lua_State* state) {
    const ObjectLightAttributes* light = LightArgument(state);
    if (light != nullptr) {
        lua_pushnumber(state, light->GetKind());
    } else {
        lua_pushnil(state);
    }
    return 1;
}

template <uint32_t Flag>
int GetFlag(lua_State* state) {
    const ObjectLightAttributes* light = LightArgument(state);
    lua_pushboolean(state, light != nullptr && (light->GetFlags() & Flag) != 0 ? 1 : 0);
    return 1;
}

template <uint32_t Flag>
int SetFlag(lua_State* state) {
    ObjectLightAttributes* light = LightArgument(state);
    if (light != nullptr) {
        light->SetFlags(ReadScriptBoolean(state, 2) ? light->GetFlags() | Flag : light->GetFlags() & ~Flag);
    }
    return 0;
}

// light.setColor ( hObject, nRed, nGreen, nBlue ): each 0 .. 1 becomes a byte; the alpha byte is 255.
int SetColor(lua_State* state) {
    ObjectLightAttributes* light = LightArgument(state);
    if (light != nullptr) {
        light->SetColor(PackColorRGBA(ReadScriptNumber(state, 2), ReadScriptNumber(state, 3),
                                      ReadScriptNumber(state, 4), 1.0f));
    }
    return 0;
}

// light.getColor ( hObject ): red, green and blue 0 .. 1; 0, 0, 0 without a light.
int GetColor(lua_State* state) {
    const ObjectLightAttributes* light = LightArgument(state);
    const uint32_t color = light != nullptr ? light->GetColor() : 0u;
    for (const uint32_t shift : {24u, 16u, 8u}) {
        lua_pushnumber(state, UnpackColorComponent(color, shift));
    }
    return 3;
}

// light.setClipMaskBit ( hObject, nBit, bValue ): bits 16 to 31 (after the modulo) do not exist in the mask.
int SetClipMaskBit(lua_State* state) {
    ObjectLightAttributes* light = LightArgument(state);
    if (light == nullptr) return 0;
    const uint32_t bit = MaskBitArgument(state);
    const uint32_t mask = ReadScriptBoolean(state, 3) ? light->GetClipMask() | bit : light->GetClipMask() & ~bit;
    light->SetClipMask(static_cast<uint16_t>(mask));
    return 0;
}

int GetClipMaskBit(lua_State* state) {
    const ObjectLightAttributes* light = LightArgument(state);
    lua_pushboolean(state, light != nullptr && (light->GetClipMask() & MaskBitArgument(state)) != 0 ? 1 : 0);
    return 1;
}

// light.setDynamicShadowsViewSpaceClipRectangle ( hObject, nMinX, nMinY, nMaxX, nMaxY ): stored as given.
int SetDynamicShadowsViewSpaceClipRectangle(lua_State* state) {
    ObjectLightAttributes* light = LightArgument(state);
    if (light != nullptr) {
        light->SetShadowClipRectangle(ReadScriptNumber(state, 2), ReadScriptNumber(state, 3),
                                      ReadScriptNumber(state, 4), ReadScriptNumber(state, 5));
    }
    return 0;
}

// light.getDynamicShadowsViewSpaceClipRectangle ( hObject ): -1, -1, 1, 1 without a light.
int GetDynamicShadowsViewSpaceClipRectangle(lua_State* state) {
    static const float kWhole[4] = {-1.0f, -1.0f, 1.0f, 1.0f};
    const ObjectLightAttributes* light = LightArgument(state);
    const float* rectangle = light != nullptr ? light->GetShadowClipRectangle() : kWhole;
    for (int i = 0; i < 4; ++i) lua_pushnumber(state, rectangle[i]);
    return 4;
}

template <int (*Function)(lua_State*)>
constexpr lua_CFunction Guarded = GuardedScriptFunction<Function>;

const ScriptAPIFunction kFunctions[] = {
    {"getType", Guarded<GetType>, "kType", "hObject", "", 0},
    {"isDynamic", Guarded<GetFlag<kLightDynamic>>, "bYes", "hObject", "", 0},
    {"setDynamic", Guarded<SetFlag<kLightDynamic>>, "", "hObject, bDynamic", "", 0},
    {"isActive", Guarded<GetFlag<kLightActive>>, "bYes", "hObject", "", 0},
    {"setActive", Guarded<SetFlag<kLightActive>>, "", "hObject, bActive", "", 0},
    {"setColor", Guarded<SetColor>, "", "hObject, nRed, nGreen, nBlue", "", 0},
    {"getColor", Guarded<GetColor>, "r, g, b", "hObject", "", 0},
    {"setClipMaskBit", Guarded<SetClipMaskBit>, "", "hObject, nBit, bValue", "", 0},
    {"getClipMaskBit", Guarded<GetClipMaskBit>, "bValue", "hObject, nBit", "", 0},
    {"setDynamicShadowsViewSpaceClipRectangle", Guarded<SetDynamicShadowsViewSpaceClipRectangle>, "",
     "hObject, nMinX, nMinY, nMaxX, nMaxY", "", 0},
    {"getDynamicShadowsViewSpaceClipRectangle", Guarded<GetDynamicShadowsViewSpaceClipRectangle>,
     "nMinX, nMinY, nMaxX, nMaxY", "hObject", "", 0},
    kScriptAPIFunctionEnd,
};

// The values of the light's type field (not those of object.kTypeLight).
const ScriptAPIConstant kConstants[] = {
    {"kTypePoint", Q3VX::AIVariable::Number(1.0f), 0},
    {"kTypeDirectional", Q3VX::AIVariable::Number(2.0f), 0},
    kScriptAPIConstantEnd,
};

}  // namespace

AIScriptAPI_Light::AIScriptAPI_Light() : StaticScriptAPIPackage("light", kFunctions, kConstants) {}

AIScriptAPI_Light& AIScriptAPI_Light::GetInstance() {
    static AIScriptAPI_Light instance;
    return instance;
}

}  // namespace EngineCore
}  // namespace Nalvora
