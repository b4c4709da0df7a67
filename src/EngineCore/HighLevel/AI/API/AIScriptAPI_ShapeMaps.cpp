// The shape package's maps: per subset, a texture, texture clip, render map, movie or pixel map that one object
// shows in place of one of its material's four maps (shared with every other holder of the resource, never
// copied); the names and kinds of those overrides and of the material's own maps; the additional offset, scale
// and rotation of the effect maps' texture coordinates; and the movie a subset shows as effect map 0.
#include <lua.hpp>

#include "EngineCore/HighLevel/AI/API/AIScriptAPI_ShapeFunctions.h"
#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Graphics/GFXColor.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Movie/MOVMovie.h"

namespace Nalvora {
namespace EngineCore {
namespace ShapePackage {

namespace {

using Override = GFXMeshInstance::SubsetOverride;

constexpr float kDegreesToRadians = 0.017453292f;
constexpr float kRadiansToDegrees = 57.29578f;

// The resource type of a map kind (1 texture, 2 texture clip, 3 render map, 4 movie, 5 pixel map); 0 for others.
uint32_t ResourceTypeOfKind(uint8_t kind) {
    switch (kind) {
        case kGFXMapTexture:
            return kResourceTypeTexture;
        case kGFXMapTextureClip:
            return kResourceTypeTextureClip;
        case kGFXMapRenderMap:
            return kResourceTypeRenderMap;
        case kGFXMapMovie:
            return kResourceTypeMovie;
        case kGFXMapPixelMap:
            return kResourceTypePixelMap;
        default:
            return 0;
    }
}

// A map override of one subset (subset form: name at 3, kind at 4) or of every subset (name at 2, kind at 3).
// The kind is read only when it is the last argument: a call with one argument more takes a texture. No name
// clears the override whatever the kind; a name that gives no resource, or a kind outside 1 to 5, changes
// nothing.
template <uint32_t Map, bool IsWholeMesh>
int OverrideMap(lua_State* state) {
    constexpr int kNamePosition = IsWholeMesh ? 2 : 3;
    GFXMeshInstance* instance = MeshInstanceArgument(state, 1);
    uint32_t first = 0;
    uint32_t end = 0;
    if (instance != nullptr) {
        if (IsWholeMesh) {
            end = GetSubsetCount(*instance);
        } else if (SubsetArgument(state, 2, *instance, first)) {
            end = first + 1;
        }
    }
    const char* name = ReadScriptString(state, kNamePosition);
    const uint8_t kind = lua_gettop(state) == kNamePosition + 1
                             ? static_cast<uint8_t>(ReadScriptInteger(state, kNamePosition + 1))
                             : static_cast<uint8_t>(kGFXMapTexture);
    if (first >= end) return 0;
    if (!IsName(name)) {
        for (uint32_t i = first; i < end; ++i) instance->OverrideSubsetMap(i, Map, nullptr, kGFXMapNone);
        return 0;
    }
    const uint32_t type = ResourceTypeOfKind(kind);
    Resource* resource = type != 0 ? GetNamedResource(type, name) : nullptr;
    if (resource == nullptr) return 0;
    for (uint32_t i = first; i < end; ++i) instance->OverrideSubsetMap(i, Map, resource, kind);
    resource->Release();  // each record holds its own reference
    return 0;
}

// The subset's material, or null (no shape, no instance, past the materials, an empty subset).
const GFXMaterial* MaterialArgument(lua_State* state) {
    const GFXMeshInstance* instance = MeshInstanceArgument(state, 1);
    if (instance == nullptr) return nullptr;
    uint32_t subset = 0;
    return ReadScriptIndex(state, 2, instance->GetSubsetMaterialCount(), subset) ? instance->GetSubsetMaterial(subset)
                                                                                 : nullptr;
}

// A map's name ("" when unnamed) and kind; "", 0 for none.
int PushMap(lua_State* state, const RefCounter* map, uint8_t kind) {
    if (map == nullptr) {
        lua_pushliteral(state, "");
        lua_pushnumber(state, 0.0f);
    } else {
        PushScriptString(state, static_cast<const Resource*>(map)->GetName());
        lua_pushnumber(state, static_cast<float>(kind));
    }
    return 2;
}

template <uint32_t Map>
int GetOverrideMap(lua_State* state) {
    const Override* record = OverrideRecordArgument(state);
    return record != nullptr ? PushMap(state, record->maps[Map], record->mapKinds[Map]) : PushMap(state, nullptr, 0);
}

// The map the material itself shows in the slot with its kind (overrides are not read); the copy of the frame
// holds no resource and reads as none.
template <GFXMaterial::MapSlot Slot>
int GetMaterialMap(lua_State* state) {
    const GFXMaterial* material = MaterialArgument(state);
    if (material == nullptr) return PushMap(state, nullptr, 0);
    return PushMap(state, material->GetMap(Slot), static_cast<uint8_t>(material->GetMapKind(Slot)));
}

// --- Additional UV transforms ---

using Vector2Setter = void (GFXMeshInstance::*)(uint32_t, const Vector2&);
using Vector3Setter = void (GFXMeshInstance::*)(uint32_t, const Vector3&);

template <Vector2Setter Set>
int SetUV(lua_State* state) {
    uint32_t subset = 0;
    GFXMeshInstance* instance = SubsetTarget(state, subset);
    if (instance != nullptr) (instance->*Set)(subset, Vector2(ReadScriptNumber(state, 3), ReadScriptNumber(state, 4)));
    return 0;
}

template <Vector3Setter Set>
int SetUVRotation(lua_State* state) {
    uint32_t subset = 0;
    GFXMeshInstance* instance = SubsetTarget(state, subset);
    if (instance != nullptr) {
        (instance->*Set)(subset, Vector3(ReadScriptNumber(state, 3), ReadScriptNumber(state, 4),
                                         ReadScriptNumber(state, 5) * kDegreesToRadians));
    }
    return 0;
}

template <Vector2 Override::*Field, int Default>
int GetUV(lua_State* state) {
    const Override* record = OverrideRecordArgument(state);
    const float fallback = static_cast<float>(Default);
    const Vector2 value = record != nullptr ? record->*Field : Vector2(fallback, fallback);
    lua_pushnumber(state, value.x);
    lua_pushnumber(state, value.y);
    return 2;
}

template <Vector3 Override::*Field>
int GetUVRotation(lua_State* state) {
    const Override* record = OverrideRecordArgument(state);
    const Vector3 value = record != nullptr ? record->*Field : Vector3(0.0f, 0.0f, 0.0f);
    return PushScriptNumbers(state, value.x, value.y, value.z * kRadiansToDegrees);
}

// --- Effect map 0 movie ---

// The movie the subset shows as effect map 0: its override's when the override is a movie (none when that holds
// nothing), else its material's when that is a movie. Null without a material at the index.
MOVMovie* MovieArgument(lua_State* state) {
    const GFXMeshInstance* instance = MeshInstanceArgument(state, 1);
    if (instance == nullptr) return nullptr;
    uint32_t subset = 0;
    const GFXMaterial* material = ReadScriptIndex(state, 2, instance->GetSubsetMaterialCount(), subset)
                                      ? instance->GetSubsetMaterial(subset)
                                      : nullptr;
    if (material == nullptr) return nullptr;
    const Override* record = instance->GetSubsetOverrideRecord(subset);
    if (record != nullptr && record->mapKinds[GFXMaterial::kEffectMap0] == kGFXMapMovie) {
        return static_cast<MOVMovie*>(record->maps[GFXMaterial::kEffectMap0]);
    }
    if (material->GetMapKind(GFXMaterial::kEffectMap0) == kGFXMapMovie) {
        return static_cast<MOVMovie*>(material->GetMap(GFXMaterial::kEffectMap0));
    }
    return nullptr;
}

template <float (*Read)(MOVMovie&)>
int GetMovieValue(lua_State* state) {
    MOVMovie* movie = MovieArgument(state);
    lua_pushnumber(state, movie != nullptr ? Read(*movie) : -1.0f);
    return 1;
}

float BufferingProgress(MOVMovie& movie) { return movie.GetBufferingProgress(); }
float PlaybackProgress(MOVMovie& movie) { return movie.GetPlaybackProgress(); }
float PlaybackCursor(MOVMovie& movie) { return movie.GetPlaybackCursor(); }

}  // namespace

// --- Map overrides ---

int OverrideMeshSubsetMaterialEffectMap0(lua_State* state) {
    return OverrideMap<GFXMaterial::kEffectMap0, false>(state);
}
int OverrideMeshMaterialEffectMap0(lua_State* state) { return OverrideMap<GFXMaterial::kEffectMap0, true>(state); }
int OverrideMeshSubsetMaterialEffectMap1(lua_State* state) {
    return OverrideMap<GFXMaterial::kEffectMap1, false>(state);
}
int OverrideMeshMaterialEffectMap1(lua_State* state) { return OverrideMap<GFXMaterial::kEffectMap1, true>(state); }
int OverrideMeshSubsetMaterialNormalMap(lua_State* state) { return OverrideMap<GFXMaterial::kNormalMap, false>(state); }
int OverrideMeshMaterialNormalMap(lua_State* state) { return OverrideMap<GFXMaterial::kNormalMap, true>(state); }
int OverrideMeshSubsetMaterialSpecularMap(lua_State* state) {
    return OverrideMap<GFXMaterial::kSpecularMap, false>(state);
}
int OverrideMeshMaterialSpecularMap(lua_State* state) { return OverrideMap<GFXMaterial::kSpecularMap, true>(state); }

int GetMeshSubsetMaterialEffectMap0Override(lua_State* state) {
    return GetOverrideMap<GFXMaterial::kEffectMap0>(state);
}
int GetMeshSubsetMaterialEffectMap1Override(lua_State* state) {
    return GetOverrideMap<GFXMaterial::kEffectMap1>(state);
}
int GetMeshSubsetMaterialNormalMapOverride(lua_State* state) { return GetOverrideMap<GFXMaterial::kNormalMap>(state); }
int GetMeshSubsetMaterialSpecularMapOverride(lua_State* state) {
    return GetOverrideMap<GFXMaterial::kSpecularMap>(state);
}

// --- Material maps ---

int GetMeshSubsetMaterialEffectMap0(lua_State* state) { return GetMaterialMap<GFXMaterial::kEffectMap0>(state); }
int GetMeshSubsetMaterialEffectMap1(lua_State* state) { return GetMaterialMap<GFXMaterial::kEffectMap1>(state); }
int GetMeshSubsetMaterialNormalMap(lua_State* state) { return GetMaterialMap<GFXMaterial::kNormalMap>(state); }
int GetMeshSubsetMaterialSpecularMap(lua_State* state) { return GetMaterialMap<GFXMaterial::kSpecularMap>(state); }

// --- Additional UV transforms (rotations given and read in degrees, kept in radians) ---

int SetMeshSubsetMaterialEffectMap0AdditionalUVOffset(lua_State* state) {
    return SetUV<&GFXMeshInstance::SetSubsetEffectMap0UVOffset>(state);
}
int SetMeshSubsetMaterialEffectMap0AdditionalUVScale(lua_State* state) {
    return SetUV<&GFXMeshInstance::SetSubsetEffectMap0UVScale>(state);
}
int SetMeshSubsetMaterialEffectMap0AdditionalUVRotation(lua_State* state) {
    return SetUVRotation<&GFXMeshInstance::SetSubsetEffectMap0UVRotation>(state);
}
int SetMeshSubsetMaterialEffectMap1AdditionalUVOffset(lua_State* state) {
    return SetUV<&GFXMeshInstance::SetSubsetEffectMap1UVOffset>(state);
}
int SetMeshSubsetMaterialEffectMap1AdditionalUVScale(lua_State* state) {
    return SetUV<&GFXMeshInstance::SetSubsetEffectMap1UVScale>(state);
}
int SetMeshSubsetMaterialEffectMap1AdditionalUVRotation(lua_State* state) {
    return SetUVRotation<&GFXMeshInstance::SetSubsetEffectMap1UVRotation>(state);
}
int GetMeshSubsetMaterialEffectMap0AdditionalUVOffset(lua_State* state) {
    return GetUV<&Override::effectMap0UVOffset, 0>(state);
}
int GetMeshSubsetMaterialEffectMap0AdditionalUVScale(lua_State* state) {
    return GetUV<&Override::effectMap0UVScale, 1>(state);
}
int GetMeshSubsetMaterialEffectMap0AdditionalUVRotation(lua_State* state) {
    return GetUVRotation<&Override::effectMap0UVRotation>(state);
}
int GetMeshSubsetMaterialEffectMap1AdditionalUVOffset(lua_State* state) {
    return GetUV<&Override::effectMap1UVOffset, 0>(state);
}
int GetMeshSubsetMaterialEffectMap1AdditionalUVScale(lua_State* state) {
    return GetUV<&Override::effectMap1UVScale, 1>(state);
}
int GetMeshSubsetMaterialEffectMap1AdditionalUVRotation(lua_State* state) {
    return GetUVRotation<&Override::effectMap1UVRotation>(state);
}

// --- Effect map 0 movie ---

int PlayMeshSubsetMaterialEffectMap0Movie(lua_State* state) {
    MOVMovie* movie = MovieArgument(state);
    if (movie != nullptr) movie->Play();
    return 0;
}

int PauseMeshSubsetMaterialEffectMap0Movie(lua_State* state) {
    MOVMovie* movie = MovieArgument(state);
    if (movie != nullptr) movie->Pause();
    return 0;
}

int StopMeshSubsetMaterialEffectMap0Movie(lua_State* state) {
    MOVMovie* movie = MovieArgument(state);
    if (movie != nullptr) movie->Stop();
    return 0;
}

int GetMeshSubsetMaterialEffectMap0MovieBufferingProgress(lua_State* state) {
    return GetMovieValue<BufferingProgress>(state);
}
int GetMeshSubsetMaterialEffectMap0MoviePlaybackProgress(lua_State* state) {
    return GetMovieValue<PlaybackProgress>(state);
}
int GetMeshSubsetMaterialEffectMap0MoviePlaybackCursor(lua_State* state) {
    return GetMovieValue<PlaybackCursor>(state);
}

// shape.setMeshSubsetMaterialEffectMap0MovieTransparentColor ( hObject, nSubsetIndex, nRed, nGreen, nBlue,
// nTolerance ): the colour key, the tolerance in its low byte; a negative tolerance removes the key.
int SetMeshSubsetMaterialEffectMap0MovieTransparentColor(lua_State* state) {
    const float red = ReadScriptNumber(state, 3);
    const float green = ReadScriptNumber(state, 4);
    const float blue = ReadScriptNumber(state, 5);
    const float tolerance = ReadScriptNumber(state, 6);
    MOVMovie* movie = MovieArgument(state);
    if (movie == nullptr) return 0;
    if (tolerance >= 0.0f) {
        movie->SetTransparentColor(PackColorRGBA(red, green, blue, tolerance));
    } else {
        movie->ClearTransparentColor();
    }
    return 0;
}

}  // namespace ShapePackage
}  // namespace EngineCore
}  // namespace Nalvora
