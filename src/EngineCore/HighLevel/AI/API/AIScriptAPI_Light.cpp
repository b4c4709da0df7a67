// The script package "light": the type, colour, active and dynamic flags, clip mask bits and dynamic shadow clip
// rectangle of an object's light. The functions read and write the light's fields; the renderer reads them at
// its next draw. A bad handle or an object without a light changes nothing and gives the default. Each function
// that plug-ins reach too is one body over the call (ObjectPackage's ScriptCall and NativeCall), so the native
// of a slot does what the script function of its name does.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Light.h"

#include <lua.hpp>

#include "EngineCore/External/ScriptGuard.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_ObjectFunctions.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectLightAttributes.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// The light of the object of argument 1, or null.
template <class Call>
ObjectLightAttributes* LightOf(const Call& call) {
    Object* object = call.GetObject(1);
    return object != nullptr && object->HasType(kTypeLight) ? object->GetLightAttributes() : nullptr;
}

template <class Call>
int GetType(Call& call) {
    const ObjectLightAttributes* light = LightOf(call);
    return light != nullptr ? call.ReturnNumber(light->GetKind()) : call.ReturnNil();
}

template <uint32_t Flag, class Call>
int GetFlag(Call& call) {
    const ObjectLightAttributes* light = LightOf(call);
    return call.ReturnBoolean(light != nullptr && (light->GetFlags() & Flag) != 0);
}

template <uint32_t Flag, class Call>
int SetFlag(Call& call) {
    ObjectLightAttributes* light = LightOf(call);
    if (light != nullptr) light->SetFlags(call.Boolean(2) ? light->GetFlags() | Flag : light->GetFlags() & ~Flag);
    return call.ReturnNothing();
}

// light.setColor ( hObject, nRed, nGreen, nBlue ): each 0 .. 1 becomes a byte held inside 0 .. 255; the alpha
// byte is 255.
template <class Call>
int SetColor(Call& call) {
    ObjectLightAttributes* light = LightOf(call);
    if (light != nullptr) light->SetColor(PackClampedColor(call.Number(2), call.Number(3), call.Number(4), 0xFFu));
    return call.ReturnNothing();
}

// light.getColor ( hObject ): red, green and blue 0 .. 1; 0, 0, 0 without a light.
template <class Call>
int GetColor(Call& call) {
    const ObjectLightAttributes* light = LightOf(call);
    const uint32_t color = light != nullptr ? light->GetColor() : 0u;
    return call.ReturnNumbers(UnpackColorComponent(color, 24), UnpackColorComponent(color, 16),
                              UnpackColorComponent(color, 8));
}

// light.setClipMaskBit ( hObject, nBit, bValue ): bits 16 to 31 (after the modulo) do not exist in the mask.
template <class Call>
int SetClipMaskBit(Call& call) {
    ObjectLightAttributes* light = LightOf(call);
    if (light != nullptr) light->SetClipMask(WithClipMaskBit(light->GetClipMask(), call.Integer(2), call.Boolean(3)));
    return call.ReturnNothing();
}

template <class Call>
int GetClipMaskBit(Call& call) {
    const ObjectLightAttributes* light = LightOf(call);
    return call.ReturnBoolean(light != nullptr && (light->GetClipMask() & ClipMaskBit(call.Integer(2))) != 0);
}

// light.setDynamicShadowsViewSpaceClipRectangle ( hObject, nMinX, nMinY, nMaxX, nMaxY ): stored as given.
template <class Call>
int SetDynamicShadowsViewSpaceClipRectangle(Call& call) {
    ObjectLightAttributes* light = LightOf(call);
    if (light != nullptr) {
        light->SetShadowClipRectangle(call.Number(2), call.Number(3), call.Number(4), call.Number(5));
    }
    return call.ReturnNothing();
}

// light.getDynamicShadowsViewSpaceClipRectangle ( hObject ): -1, -1, 1, 1 without a light.
template <class Call>
int GetDynamicShadowsViewSpaceClipRectangle(Call& call) {
    static const float kWhole[4] = {-1.0f, -1.0f, 1.0f, 1.0f};
    const ObjectLightAttributes* light = LightOf(call);
    const float* rectangle = light != nullptr ? light->GetShadowClipRectangle() : kWhole;
    return call.ReturnNumbers(rectangle[0], rectangle[1], rectangle[2], rectangle[3]);
}

const ScriptAPIFunction kLightFunctions[] = {
    {"getType", Shared<GetType<ScriptCall>>, "kType", "hObject", "", 0},
    {"isDynamic", Shared<GetFlag<kLightDynamic, ScriptCall>>, "bYes", "hObject", "", 0},
    {"setDynamic", Shared<SetFlag<kLightDynamic, ScriptCall>>, "", "hObject, bDynamic", "", 0},
    {"isActive", Shared<GetFlag<kLightActive, ScriptCall>>, "bYes", "hObject", "", 0},
    {"setActive", Shared<SetFlag<kLightActive, ScriptCall>>, "", "hObject, bActive", "", 0},
    {"setColor", Shared<SetColor<ScriptCall>>, "", "hObject, nRed, nGreen, nBlue", "", 0},
    {"getColor", Shared<GetColor<ScriptCall>>, "r, g, b", "hObject", "", 0},
    {"setClipMaskBit", Shared<SetClipMaskBit<ScriptCall>>, "", "hObject, nBit, bValue", "", 0},
    {"getClipMaskBit", Shared<GetClipMaskBit<ScriptCall>>, "bValue", "hObject, nBit", "", 0},
    {"setDynamicShadowsViewSpaceClipRectangle", Shared<SetDynamicShadowsViewSpaceClipRectangle<ScriptCall>>, "",
     "hObject, nMinX, nMinY, nMaxX, nMaxY", "", 0},
    {"getDynamicShadowsViewSpaceClipRectangle", Shared<GetDynamicShadowsViewSpaceClipRectangle<ScriptCall>>,
     "nMinX, nMinY, nMaxX, nMaxY", "hObject", "", 0},
    kScriptAPIFunctionEnd,
};

// The values of the light's type field (not those of object.kTypeLight).
const ScriptAPIConstant kLightConstants[] = {
    {"kTypePoint", Q3VX::AIVariable::Number(1.0f), 0},
    {"kTypeDirectional", Q3VX::AIVariable::Number(2.0f), 0},
    kScriptAPIConstantEnd,
};

// The natives by slot: each runs the body of its script function of the same name.
const ScriptAPINative kLightNatives[] = {
    {AISlot::kLightGetType, Native<GetType<NativeCall>>},
    {AISlot::kLightIsDynamic, Native<GetFlag<kLightDynamic, NativeCall>>},
    {AISlot::kLightIsActive, Native<GetFlag<kLightActive, NativeCall>>},
    {AISlot::kLightSetActive, Native<SetFlag<kLightActive, NativeCall>>},
    {AISlot::kLightSetColor, Native<SetColor<NativeCall>>},
    {AISlot::kLightGetColor, Native<GetColor<NativeCall>>},
    {AISlot::kLightSetClipMaskBit, Native<SetClipMaskBit<NativeCall>>},
    {AISlot::kLightGetClipMaskBit, Native<GetClipMaskBit<NativeCall>>},
    {AISlot::kLightSetDynamic, Native<SetFlag<kLightDynamic, NativeCall>>},
    {AISlot::kLightSetDynamicShadowsViewSpaceClipRectangle, Native<SetDynamicShadowsViewSpaceClipRectangle<NativeCall>>},
    {AISlot::kLightGetDynamicShadowsViewSpaceClipRectangle, Native<GetDynamicShadowsViewSpaceClipRectangle<NativeCall>>},
    kScriptAPINativeEnd,
};

}  // namespace

AIScriptAPI_Light::AIScriptAPI_Light()
    : StaticScriptAPIPackage("light", kLightFunctions, kLightConstants, kLightNatives) {}

AIScriptAPI_Light& AIScriptAPI_Light::GetInstance() {
    static AIScriptAPI_Light instance;
    return instance;
}

}  // namespace EngineCore
}  // namespace Nalvora
