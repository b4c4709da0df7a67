// The script package "projector": the map, colour, opacity, field of view, clip distances and clip mask bits of an
// object's projector, and play, pause and stop of a projected movie. The functions convert script values and
// call the projector attributes, which clamp and rebuild the projection; the renderer reads them at its next
// draw. A bad handle or an object that is not a projector changes nothing and gives the default.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Projector.h"

#include <initializer_list>

#include <lua.hpp>

#include "EngineCore/External/ScriptGuard.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_ShapeFunctions.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectProjectorAttributes.h"
#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelMap.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderMap.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXTextureClip.h"
#include "EngineCore/LowLevel/Movie/MOVMovie.h"

namespace Nalvora {
namespace EngineCore {

namespace {

constexpr float kDegreesToRadians = 0.017453292f;
constexpr float kRadiansToDegrees = 57.29578f;

// Map kinds as scripts and the projector name them.
enum : uint8_t {
    kMapNone = 0,
    kMapTexture = 1,
    kMapTextureClip = 2,
    kMapRenderMap = 3,
    kMapMovie = 4,
    kMapPixelMap = 5,
};

// The projector of the object of argument 1, or null.
ObjectProjectorAttributes* ProjectorArgument(lua_State* state) {
    Object* object = GetScriptHandleObject<Object>(state, 1, kAIHandleKindObject);
    return object != nullptr && object->HasType(kTypeProjector) ? object->GetProjectorAttributes() : nullptr;
}

// The bit of the 16-bit clip mask that argument 2 names: the number truncated, modulo 32; 0 for bits 16 to 31.
uint32_t MaskBitArgument(lua_State* state) {
    return (1u << (static_cast<uint32_t>(ReadScriptInteger(state, 2)) % 32u)) & 0xFFFFu;
}

// The projected movie, or null when the map is not a movie.
MOVMovie* MovieArgument(lua_State* state) {
    const ObjectProjectorAttributes* projector = ProjectorArgument(state);
    if (projector == nullptr || projector->GetMapKind() != kMapMovie || projector->GetMap() == nullptr) {
        return nullptr;
    }
    return static_cast<MOVMovie*>(projector->GetMap());
}

// projector.setColor ( hObject, nRed, nGreen, nBlue ): the opacity byte stays.
int SetColor(lua_State* state) {
    ObjectProjectorAttributes* projector = ProjectorArgument(state);
    if (projector != nullptr) {
        projector->SetColor(PackColorComponent(ReadScriptNumber(state, 2)) << 24 |
                            PackColorComponent(ReadScriptNumber(state, 3)) << 16 |
                            PackColorComponent(ReadScriptNumber(state, 4)) << 8 | (projector->GetColor() & 0xFFu));
    }
    return 0;
}

int GetColor(lua_State* state) {
    const ObjectProjectorAttributes* projector = ProjectorArgument(state);
    const uint32_t color = projector != nullptr ? projector->GetColor() : 0u;
    for (const uint32_t shift : {24u, 16u, 8u}) lua_pushnumber(state, UnpackColorComponent(color, shift));
    return 3;
}

// projector.setOpacity ( hObject, nOpacity ): the low byte of the colour.
int SetOpacity(lua_State* state) {
    ObjectProjectorAttributes* projector = ProjectorArgument(state);
    if (projector != nullptr) {
        projector->SetColor((projector->GetColor() & ~0xFFu) | PackColorComponent(ReadScriptNumber(state, 2)));
    }
    return 0;
}

int GetOpacity(lua_State* state) {
    const ObjectProjectorAttributes* projector = ProjectorArgument(state);
    lua_pushnumber(state, projector != nullptr ? UnpackColorComponent(projector->GetColor(), 0) : 0.0f);
    return 1;
}

int SetFieldOfView(lua_State* state) {
    ObjectProjectorAttributes* projector = ProjectorArgument(state);
    if (projector != nullptr) projector->SetFieldOfView(ReadScriptNumber(state, 2) * kDegreesToRadians);
    return 0;
}

int GetFieldOfView(lua_State* state) {
    const ObjectProjectorAttributes* projector = ProjectorArgument(state);
    lua_pushnumber(state, projector != nullptr ? projector->GetFieldOfView() * kRadiansToDegrees : 0.0f);
    return 1;
}

template <void (ObjectProjectorAttributes::*Setter)(float)>
int SetDistance(lua_State* state) {
    ObjectProjectorAttributes* projector = ProjectorArgument(state);
    if (projector != nullptr) (projector->*Setter)(ReadScriptNumber(state, 2));
    return 0;
}

template <float (ObjectProjectorAttributes::*Getter)() const>
int GetDistance(lua_State* state) {
    const ObjectProjectorAttributes* projector = ProjectorArgument(state);
    lua_pushnumber(state, projector != nullptr ? (projector->*Getter)() : 0.0f);
    return 1;
}

// projector.setMap ( hObject, kMapName, sMapType ): argument 2 is the name and 3 the kind, whatever the texts
// say. No name clears the map; a kind outside 1 to 5, or a name no resource of the kind answers to, changes
// nothing.
int SetMap(lua_State* state) {
    ObjectProjectorAttributes* projector = ProjectorArgument(state);
    if (projector == nullptr) return 0;
    const char* name = ReadScriptString(state, 2);
    if (!ShapePackage::IsName(name)) {
        projector->ClearMap();
        return 0;
    }
    const uint8_t kind = static_cast<uint8_t>(ReadScriptInteger(state, 3));
    static const uint32_t kTypes[] = {0, kResourceTypeTexture, kResourceTypeTextureClip, kResourceTypeRenderMap,
                                      kResourceTypeMovie, kResourceTypePixelMap};
    if (kind < kMapTexture || kind > kMapPixelMap) return 0;
    Resource* resource = ShapePackage::GetNamedResource(kTypes[kind], name);
    if (resource == nullptr) return 0;
    switch (kind) {
        case kMapTexture:
            projector->SetMapTexture(static_cast<GFXTexture*>(resource));
            break;
        case kMapTextureClip:
            projector->SetMapTextureClip(static_cast<GFXTextureClip*>(resource));
            break;
        case kMapRenderMap:
            projector->SetMapRenderMap(static_cast<GFXRenderMap*>(resource));
            break;
        case kMapMovie:
            projector->SetMapMovie(static_cast<MOVMovie*>(resource));
            break;
        default:
            projector->SetMapPixelMap(static_cast<GFXPixelMap*>(resource));
            break;
    }
    resource->Release();  // the projector holds its own reference
    return 0;
}

int PlayMapMovie(lua_State* state) {
    MOVMovie* movie = MovieArgument(state);
    if (movie != nullptr) movie->Play();
    return 0;
}

int PauseMapMovie(lua_State* state) {
    MOVMovie* movie = MovieArgument(state);
    if (movie != nullptr) movie->Pause();
    return 0;
}

int StopMapMovie(lua_State* state) {
    MOVMovie* movie = MovieArgument(state);
    if (movie != nullptr) movie->Stop();
    return 0;
}

// projector.setClipMaskBit ( hObject, nBit, bValue ): bits 16 to 31 (after the modulo) do not exist in the mask.
int SetClipMaskBit(lua_State* state) {
    ObjectProjectorAttributes* projector = ProjectorArgument(state);
    if (projector == nullptr) return 0;
    const uint32_t bit = MaskBitArgument(state);
    const uint32_t mask =
        ReadScriptBoolean(state, 3) ? projector->GetClipMask() | bit : projector->GetClipMask() & ~bit;
    projector->SetClipMask(static_cast<uint16_t>(mask));
    return 0;
}

int GetClipMaskBit(lua_State* state) {
    const ObjectProjectorAttributes* projector = ProjectorArgument(state);
    lua_pushboolean(state, projector != nullptr && (projector->GetClipMask() & MaskBitArgument(state)) != 0 ? 1 : 0);
    return 1;
}

template <int (*Function)(lua_State*)>
constexpr lua_CFunction Guarded = GuardedScriptFunction<Function>;

const ScriptAPIFunction kFunctions[] = {
    {"setColor", Guarded<SetColor>, "", "hObject, nRed, nGreen, nBlue", "", 0},
    {"getColor", Guarded<GetColor>, "r, g, b", "hObject", "", 0},
    {"setOpacity", Guarded<SetOpacity>, "", "hObject, nOpacity", "", 0},
    {"getOpacity", Guarded<GetOpacity>, "nOpacity", "hObject", "", 0},
    {"setFieldOfView", Guarded<SetFieldOfView>, "", "hObject, nAngle", "", 0},
    {"getFieldOfView", Guarded<GetFieldOfView>, "nAngle", "hObject", "", 0},
    {"setMinClipDistance", Guarded<SetDistance<&ObjectProjectorAttributes::SetMinClipDistance>>, "",
     "hObject, nDistance", "", 0},
    {"getMinClipDistance", Guarded<GetDistance<&ObjectProjectorAttributes::GetMinClipDistance>>, "nDistance",
     "hObject", "", 0},
    {"setMaxClipDistance", Guarded<SetDistance<&ObjectProjectorAttributes::SetMaxClipDistance>>, "",
     "hObject, nDistance", "", 0},
    {"getMaxClipDistance", Guarded<GetDistance<&ObjectProjectorAttributes::GetMaxClipDistance>>, "nDistance",
     "hObject", "", 0},
    {"setMap", Guarded<SetMap>, "", "hObject, kMapName, sMapType", "", 0},
    {"playMapMovie", Guarded<PlayMapMovie>, "", "hObject", "", 0},
    {"pauseMapMovie", Guarded<PauseMapMovie>, "", "hObject", "", 0},
    {"stopMapMovie", Guarded<StopMapMovie>, "", "hObject", "", 0},
    {"setClipMaskBit", Guarded<SetClipMaskBit>, "", "hObject, nBit, bValue", "", 0},
    {"getClipMaskBit", Guarded<GetClipMaskBit>, "bValue", "hObject, nBit", "", 0},
    kScriptAPIFunctionEnd,
};

const ScriptAPIConstant kConstants[] = {
    {"kMapTypeTexture", Q3VX::AIVariable::Number(kMapTexture), 0},
    {"kMapTypeTextureClip", Q3VX::AIVariable::Number(kMapTextureClip), 0},
    {"kMapTypeRenderMap", Q3VX::AIVariable::Number(kMapRenderMap), 0},
    {"kMapTypePixelMap", Q3VX::AIVariable::Number(kMapPixelMap), 0},
    {"kMapTypeMovie", Q3VX::AIVariable::Number(kMapMovie), 0},
    kScriptAPIConstantEnd,
};

}  // namespace

AIScriptAPI_Projector::AIScriptAPI_Projector() : StaticScriptAPIPackage("projector", kFunctions, kConstants) {}

AIScriptAPI_Projector& AIScriptAPI_Projector::GetInstance() {
    static AIScriptAPI_Projector instance;
    return instance;
}

}  // namespace EngineCore
}  // namespace Nalvora
