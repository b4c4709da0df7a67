// The shape package's maps: per subset, a texture, texture clip, render map, movie or pixel map that one object
// shows in place of one of its material's four maps (shared with every other holder of the resource, never
// copied); the names and kinds of those overrides and of the material's own maps; the additional offset, scale
// and rotation of the effect maps' texture coordinates; and the movie a subset shows as effect map 0.
#include <type_traits>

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

// Pi / 180, so 90 degrees becomes about 1.570796. It must stay the inverse of the constant below:
// SetUVRotation multiplies by this one and GetUVRotation by the other, and their product is 1
// within float rounding, so a script reads back the angle it set.
constexpr float kMapDegreesToRadians = 0.017453292f;
constexpr float kMapRadiansToDegrees = 57.29578f;

// A map override of one subset (subset form: name at 3, kind at 4) or of every subset (name at 2, kind at 3).
// The kind is read only when it is the last argument: a call with one argument more takes a texture. No name
// clears the override whatever the kind; a name that gives no resource, or a kind outside 1 to 5, changes
// nothing.
template <uint32_t Map, bool IsWholeMesh, class Call>
int OverrideMap(Call& call) {
    // The kind sits directly after the name in both forms, so this one position also fixes where
    // the kind is read and how many arguments a call with a kind has.
    constexpr int kNamePosition = IsWholeMesh ? 2 : 3;
    GFXMeshInstance* instance = MeshInstanceOf(call);
    // The subsets to change form the half-open range first to end. It starts empty and is widened
    // only when there is a target: subset 2 of 5 gives 2 to 3, the whole mesh gives 0 to 5.
    uint32_t first = 0;
    uint32_t end = 0;
    if (instance != nullptr) {
        if (IsWholeMesh) {
            // The count is 0 for an instance without a mesh, which leaves the range empty.
            end = GetSubsetCount(*instance);
        } else if (call.Index(2, GetSubsetCount(*instance), first)) {
            // Set only when the index was accepted. After a refusal end stays 0, so the range is
            // empty whatever first holds.
            end = first + 1;
        }
    }
    const char* name = call.Text(kNamePosition);
    // In the subset form the name is at 3, so the kind is read at exactly four arguments; three or
    // five both give a texture.
    const uint8_t kind = call.GetArgumentCount() == kNamePosition + 1
                             ? static_cast<uint8_t>(call.Integer(kNamePosition + 1))
                             : static_cast<uint8_t>(kGFXMapTexture);
    // One test covers a missing instance, a refused index and a mesh without subsets. Past it the
    // instance is known to be non-null, because end is raised only under that check, and no
    // resource is looked up for a call that has no target.
    if (first >= end) return call.ReturnNothing();
    // This comes before the kind is examined, so that clearing works even with a kind that has no
    // resource type.
    if (!IsName(name)) {
        for (uint32_t i = first; i < end; ++i) instance->OverrideSubsetMap(i, Map, nullptr, kGFXMapNone);
        return call.ReturnNothing();
    }
    // The kind chooses the resource type the name is looked up under, and the same kind is stored
    // with the map below. That pairing is what lets MovieOf cast a map to a movie on the strength
    // of its kind byte alone.
    const uint32_t type = ResourceTypeOfKind(kind);
    // Type 0 means an unknown kind and skips the lookup. The resource is fetched once, ahead of
    // the loop, so a failed lookup leaves every subset as it was instead of changing some of them.
    Resource* resource = type != 0 ? GetNamedResource(type, name) : nullptr;
    if (resource == nullptr) return call.ReturnNothing();
    // All subsets in the range share this one resource. The reference obtained by the lookup keeps
    // it alive during the loop, so the release has to stay after it.
    for (uint32_t i = first; i < end; ++i) instance->OverrideSubsetMap(i, Map, resource, kind);
    resource->Release();  // each record holds its own reference
    return call.ReturnNothing();
}

// A map's name ("" when unnamed), then its kind when asked for; "", 0 for none.
template <class Call>
int ReturnMap(Call& call, const RefCounter* map, uint8_t kind, bool withKind = true) {
    // Gives the reference below an empty string to bind to when there is no map. It lives until
    // the function returns, so the name stays valid for both return calls.
    const String none;
    // The cast is unchecked: callers must pass only maps that are resources, as the override
    // records and material slots used here do.
    const String& name = map != nullptr ? static_cast<const Resource*>(map)->GetName() : none;
    if (!withKind) return call.ReturnString(name);
    // A null map forces the kind to 0 whatever the caller passed, so callers need not clear it
    // themselves.
    return call.ReturnStringAndNumber(name, map != nullptr ? static_cast<float>(kind) : 0.0f);
}

// The override's map and its kind byte. Plug-ins read the kind of effect map 0's override alone: the other three
// natives give the name only, their script functions both.
template <uint32_t Map, class Call>
int GetOverrideMap(Call& call) {
    // Settled at compile time for each slot and call type, so the number of values returned never
    // depends on whether a record or a map exists.
    constexpr bool kWithKind = Map == GFXMaterial::kEffectMap0 || std::is_same<Call, ScriptCall>::value;
    // An object or subset without a record answers just like a record whose slot is empty.
    const Override* record = OverrideRecordOf(call);
    return record != nullptr ? ReturnMap(call, record->maps[Map], record->mapKinds[Map], kWithKind)
                             : ReturnMap(call, nullptr, 0, kWithKind);
}

// The map the material itself shows in the slot with its kind (overrides are not read); the copy of the frame
// holds no resource and reads as none.
template <GFXMaterial::MapSlot Slot, class Call>
int GetMaterialMap(Call& call) {
    const GFXMaterial* material = MaterialOf(call);
    // Without a material the result still has both values, so a script can always unpack a name
    // and a kind.
    if (material == nullptr) return ReturnMap(call, nullptr, 0);
    return ReturnMap(call, material->GetMap(Slot), static_cast<uint8_t>(material->GetMapKind(Slot)));
}

// --- Additional UV transforms ---

using Vector2Setter = void (GFXMeshInstance::*)(uint32_t, const Vector2&);
using Vector3Setter = void (GFXMeshInstance::*)(uint32_t, const Vector3&);

// Writes a two-component offset or scale; the setter is a template argument, so one body serves
// both effect maps. The object is argument 1, the subset 2 and the components 3 and 4.
template <Vector2Setter Set, class Call>
int SetUV(Call& call) {
    // Filled in by SubsetTargetOf and used only when that returns an instance.
    uint32_t subset = 0;
    GFXMeshInstance* instance = SubsetTargetOf(call, subset);
    if (instance != nullptr) (instance->*Set)(subset, Vector2(call.Number(3), call.Number(4)));
    return call.ReturnNothing();
}

// Only the third component is an angle and is converted; the first two are passed on as given.
// Arguments 0.5, 0.5, 180 are stored as 0.5, 0.5 and about 3.14159.
template <Vector3Setter Set, class Call>
int SetUVRotation(Call& call) {
    uint32_t subset = 0;
    GFXMeshInstance* instance = SubsetTargetOf(call, subset);
    if (instance != nullptr) {
        (instance->*Set)(subset, Vector3(call.Number(3), call.Number(4), call.Number(5) * kMapDegreesToRadians));
    }
    return call.ReturnNothing();
}

// Reads a two-component field of the subset's override record. The default is an int because a
// float template argument is not accepted before C++20; it is turned into a float in the body and
// used for both components.
template <Vector2 Override::*Field, int Default, class Call>
int GetUV(Call& call) {
    const Override* record = OverrideRecordOf(call);
    const float fallback = static_cast<float>(Default);
    // Without a record the answer is the neutral transform: 0, 0 for an offset and 1, 1 for a
    // scale.
    const Vector2 value = record != nullptr ? record->*Field : Vector2(fallback, fallback);
    return call.ReturnNumbers(value.x, value.y);
}

// The counterpart of SetUVRotation: only the third component is turned back into degrees, so a
// stored 1.570796 reads as about 90. Without a record all three are 0.
template <Vector3 Override::*Field, class Call>
int GetUVRotation(Call& call) {
    const Override* record = OverrideRecordOf(call);
    const Vector3 value = record != nullptr ? record->*Field : Vector3(0.0f, 0.0f, 0.0f);
    return call.ReturnNumbers(value.x, value.y, value.z * kMapRadiansToDegrees);
}

// --- Effect map 0 movie ---

// The movie the subset shows as effect map 0: its override's when the override is a movie (none when that holds
// nothing), else its material's when that is a movie. Null without a material at the index.
template <class Call>
MOVMovie* MovieOf(const Call& call) {
    // MaterialOf fills in both the instance and the subset index along with the material it
    // returns. Only the material is tested below, so the instance may be used only after that
    // test.
    const GFXMeshInstance* instance = nullptr;
    uint32_t subset = 0;
    const GFXMaterial* material = MaterialOf(call, &instance, &subset);
    // The material is required even when the movie would come from the override: a movie override
    // on a subset without a material is not found here.
    if (material == nullptr) return nullptr;
    const Override* record = instance->GetSubsetOverrideRecord(subset);
    // The kind byte is the only guard for the cast, so it must be tested first. A movie override
    // ends the search even when its map is null. An override of another kind does not: with a
    // texture override on a movie material, the material's movie is returned.
    if (record != nullptr && record->mapKinds[GFXMaterial::kEffectMap0] == kGFXMapMovie) {
        return static_cast<MOVMovie*>(record->maps[GFXMaterial::kEffectMap0]);
    }
    // Here too the slot's kind must say movie before the map may be cast to one.
    if (material->GetMapKind(GFXMaterial::kEffectMap0) == kGFXMapMovie) {
        return static_cast<MOVMovie*>(material->GetMap(GFXMaterial::kEffectMap0));
    }
    return nullptr;
}

// Runs one operation on the subset's movie and does nothing when there is none. The movie is a
// shared resource, so pausing it through one object pauses it for its other holders too.
template <void (*Operation)(MOVMovie&), class Call>
int ForMovie(Call& call) {
    if (MOVMovie* movie = MovieOf(call)) Operation(*movie);
    return call.ReturnNothing();
}

// Free functions around the member calls, since ForMovie takes a plain function pointer as its
// template argument.
void Play(MOVMovie& movie) { movie.Play(); }
void Pause(MOVMovie& movie) { movie.Pause(); }
void Stop(MOVMovie& movie) { movie.Stop(); }

// Returns one number in every case: the movie's own value, or -1 when the subset shows no movie,
// which tells a script that apart from a movie at 0.
template <float (*Read)(MOVMovie&), class Call>
int GetMovieValue(Call& call) {
    MOVMovie* movie = MovieOf(call);
    return call.ReturnNumber(movie != nullptr ? Read(*movie) : -1.0f);
}

// Wrappers like those above, in the float-returning form that GetMovieValue takes.
float BufferingProgress(MOVMovie& movie) { return movie.GetBufferingProgress(); }
float PlaybackProgress(MOVMovie& movie) { return movie.GetPlaybackProgress(); }
float PlaybackCursor(MOVMovie& movie) { return movie.GetPlaybackCursor(); }

}  // namespace

// Translates a map kind into the resource type used for a lookup by name. A new kind needs a case
// here, or OverrideMap will ignore calls that ask for it.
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
        // Covers the kind for no map as well as unknown values; 0 is the answer OverrideMap tests
        // for before it looks anything up.
        default:
            return 0;
    }
}


// --- Map overrides ---

template <class Call>
int OverrideMeshSubsetMaterialEffectMap0(Call& call) {
    // The two template arguments fix the slot and the form. False selects the subset form, which
    // expects a subset index at argument 2.
    return OverrideMap<GFXMaterial::kEffectMap0, false>(call);
}
template <class Call>
int OverrideMeshMaterialEffectMap0(Call& call) {
    // True selects the whole-mesh form: there is no index, so argument 2 is already the name.
    return OverrideMap<GFXMaterial::kEffectMap0, true>(call);
}
template <class Call>
int OverrideMeshSubsetMaterialEffectMap1(Call& call) {
    return OverrideMap<GFXMaterial::kEffectMap1, false>(call);
}
template <class Call>
int OverrideMeshMaterialEffectMap1(Call& call) {
    return OverrideMap<GFXMaterial::kEffectMap1, true>(call);
}
template <class Call>
int OverrideMeshSubsetMaterialNormalMap(Call& call) {
    return OverrideMap<GFXMaterial::kNormalMap, false>(call);
}
template <class Call>
int OverrideMeshMaterialNormalMap(Call& call) {
    return OverrideMap<GFXMaterial::kNormalMap, true>(call);
}
template <class Call>
int OverrideMeshSubsetMaterialSpecularMap(Call& call) {
    return OverrideMap<GFXMaterial::kSpecularMap, false>(call);
}
template <class Call>
int OverrideMeshMaterialSpecularMap(Call& call) {
    return OverrideMap<GFXMaterial::kSpecularMap, true>(call);
}

template <class Call>
int GetMeshSubsetMaterialEffectMap0Override(Call& call) {
    // The one slot whose override kind is returned to scripts and plug-ins alike.
    return GetOverrideMap<GFXMaterial::kEffectMap0>(call);
}

template <class Call>
int GetMeshSubsetMaterialEffectMap1Override(Call& call) {
    return GetOverrideMap<GFXMaterial::kEffectMap1>(call);
}

template <class Call>
int GetMeshSubsetMaterialNormalMapOverride(Call& call) {
    return GetOverrideMap<GFXMaterial::kNormalMap>(call);
}

template <class Call>
int GetMeshSubsetMaterialSpecularMapOverride(Call& call) {
    return GetOverrideMap<GFXMaterial::kSpecularMap>(call);
}

// --- Material maps ---

template <class Call>
int GetMeshSubsetMaterialEffectMap0(Call& call) {
    // While an override is in place this still names the material's own map; the matching override
    // getter names the one shown instead.
    return GetMaterialMap<GFXMaterial::kEffectMap0>(call);
}

template <class Call>
int GetMeshSubsetMaterialEffectMap1(Call& call) {
    return GetMaterialMap<GFXMaterial::kEffectMap1>(call);
}

template <class Call>
int GetMeshSubsetMaterialNormalMap(Call& call) {
    return GetMaterialMap<GFXMaterial::kNormalMap>(call);
}

template <class Call>
int GetMeshSubsetMaterialSpecularMap(Call& call) {
    return GetMaterialMap<GFXMaterial::kSpecularMap>(call);
}

// --- Additional UV transforms (rotations given and read in degrees, kept in radians) ---

template <class Call>
int SetMeshSubsetMaterialEffectMap0AdditionalUVOffset(Call& call) {
    // The member pointer must match the helper: SetUV takes the two-component setters,
    // SetUVRotation the three-component ones. A mismatch does not compile.
    return SetUV<&GFXMeshInstance::SetSubsetEffectMap0UVOffset>(call);
}

template <class Call>
int SetMeshSubsetMaterialEffectMap0AdditionalUVScale(Call& call) {
    return SetUV<&GFXMeshInstance::SetSubsetEffectMap0UVScale>(call);
}

template <class Call>
int SetMeshSubsetMaterialEffectMap0AdditionalUVRotation(Call& call) {
    return SetUVRotation<&GFXMeshInstance::SetSubsetEffectMap0UVRotation>(call);
}

template <class Call>
int SetMeshSubsetMaterialEffectMap1AdditionalUVOffset(Call& call) {
    return SetUV<&GFXMeshInstance::SetSubsetEffectMap1UVOffset>(call);
}

template <class Call>
int SetMeshSubsetMaterialEffectMap1AdditionalUVScale(Call& call) {
    return SetUV<&GFXMeshInstance::SetSubsetEffectMap1UVScale>(call);
}

template <class Call>
int SetMeshSubsetMaterialEffectMap1AdditionalUVRotation(Call& call) {
    return SetUVRotation<&GFXMeshInstance::SetSubsetEffectMap1UVRotation>(call);
}

template <class Call>
int GetMeshSubsetMaterialEffectMap0AdditionalUVOffset(Call& call) {
    return GetUV<&Override::effectMap0UVOffset, 0>(call);
}

template <class Call>
int GetMeshSubsetMaterialEffectMap0AdditionalUVScale(Call& call) {
    // The default is 1, not 0: a scale of 0 would collapse the texture coordinates to a single
    // point, while 1 leaves them as they are.
    return GetUV<&Override::effectMap0UVScale, 1>(call);
}

template <class Call>
int GetMeshSubsetMaterialEffectMap0AdditionalUVRotation(Call& call) {
    return GetUVRotation<&Override::effectMap0UVRotation>(call);
}

template <class Call>
int GetMeshSubsetMaterialEffectMap1AdditionalUVOffset(Call& call) {
    // Effect map 1 has fields of its own in the record, with the same defaults as effect map 0:
    // offset 0, scale 1, rotation 0.
    return GetUV<&Override::effectMap1UVOffset, 0>(call);
}

template <class Call>
int GetMeshSubsetMaterialEffectMap1AdditionalUVScale(Call& call) {
    return GetUV<&Override::effectMap1UVScale, 1>(call);
}

template <class Call>
int GetMeshSubsetMaterialEffectMap1AdditionalUVRotation(Call& call) {
    return GetUVRotation<&Override::effectMap1UVRotation>(call);
}

// --- Effect map 0 movie ---

template <class Call>
int PlayMeshSubsetMaterialEffectMap0Movie(Call& call) {
    // The movie functions act on effect map 0 alone, because MovieOf looks at no other slot.
    return ForMovie<Play>(call);
}

template <class Call>
int PauseMeshSubsetMaterialEffectMap0Movie(Call& call) {
    return ForMovie<Pause>(call);
}

template <class Call>
int StopMeshSubsetMaterialEffectMap0Movie(Call& call) {
    return ForMovie<Stop>(call);
}

template <class Call>
int GetMeshSubsetMaterialEffectMap0MovieBufferingProgress(Call& call) {
    return GetMovieValue<BufferingProgress>(call);
}

template <class Call>
int GetMeshSubsetMaterialEffectMap0MoviePlaybackProgress(Call& call) {
    return GetMovieValue<PlaybackProgress>(call);
}

template <class Call>
int GetMeshSubsetMaterialEffectMap0MoviePlaybackCursor(Call& call) {
    return GetMovieValue<PlaybackCursor>(call);
}

// shape.setMeshSubsetMaterialEffectMap0MovieTransparentColor ( hObject, nSubsetIndex, nRed, nGreen, nBlue,
// nTolerance ): the colour key, the tolerance in its low byte; a negative tolerance removes the key.
template <class Call>
int SetMeshSubsetMaterialEffectMap0MovieTransparentColor(Call& call) {
    // The four numbers follow the object and the subset index, so they begin at argument 3.
    const float red = call.Number(3);
    const float green = call.Number(4);
    const float blue = call.Number(5);
    const float tolerance = call.Number(6);
    MOVMovie* movie = MovieOf(call);
    if (movie == nullptr) return call.ReturnNothing();
    // A tolerance of exactly 0 still sets a key. A NaN fails the comparison and so removes the
    // key, as a negative value does.
    if (tolerance >= 0.0f) {
        movie->SetTransparentColor(PackColorRGBA(red, green, blue, tolerance));
    } else {
        movie->ClearTransparentColor();
    }
    return call.ReturnNothing();
}

// The template bodies live in this source file, so other files can link only to the instantiations
// listed from here on. Each function needs one line for script calls and one for native calls;
// leaving one out shows up as an unresolved symbol at link time.
template int OverrideMeshSubsetMaterialEffectMap0(ScriptCall&);
template int OverrideMeshSubsetMaterialEffectMap0(NativeCall&);
template int OverrideMeshMaterialEffectMap0(ScriptCall&);
template int OverrideMeshMaterialEffectMap0(NativeCall&);
template int OverrideMeshSubsetMaterialEffectMap1(ScriptCall&);
template int OverrideMeshSubsetMaterialEffectMap1(NativeCall&);
template int OverrideMeshMaterialEffectMap1(ScriptCall&);
template int OverrideMeshMaterialEffectMap1(NativeCall&);
template int OverrideMeshSubsetMaterialNormalMap(ScriptCall&);
template int OverrideMeshSubsetMaterialNormalMap(NativeCall&);
template int OverrideMeshMaterialNormalMap(ScriptCall&);
template int OverrideMeshMaterialNormalMap(NativeCall&);
template int OverrideMeshSubsetMaterialSpecularMap(ScriptCall&);
template int OverrideMeshSubsetMaterialSpecularMap(NativeCall&);
template int OverrideMeshMaterialSpecularMap(ScriptCall&);
template int OverrideMeshMaterialSpecularMap(NativeCall&);
// For the override getters the two lines give different results, not just different argument
// readers: outside effect map 0 the script version returns two values and the native version one.
template int GetMeshSubsetMaterialEffectMap0Override(ScriptCall&);
template int GetMeshSubsetMaterialEffectMap0Override(NativeCall&);
template int GetMeshSubsetMaterialEffectMap1Override(ScriptCall&);
template int GetMeshSubsetMaterialEffectMap1Override(NativeCall&);
template int GetMeshSubsetMaterialNormalMapOverride(ScriptCall&);
template int GetMeshSubsetMaterialNormalMapOverride(NativeCall&);
template int GetMeshSubsetMaterialSpecularMapOverride(ScriptCall&);
template int GetMeshSubsetMaterialSpecularMapOverride(NativeCall&);
template int GetMeshSubsetMaterialEffectMap0(ScriptCall&);
template int GetMeshSubsetMaterialEffectMap0(NativeCall&);
template int GetMeshSubsetMaterialEffectMap1(ScriptCall&);
template int GetMeshSubsetMaterialEffectMap1(NativeCall&);
template int GetMeshSubsetMaterialNormalMap(ScriptCall&);
template int GetMeshSubsetMaterialNormalMap(NativeCall&);
template int GetMeshSubsetMaterialSpecularMap(ScriptCall&);
template int GetMeshSubsetMaterialSpecularMap(NativeCall&);
template int SetMeshSubsetMaterialEffectMap0AdditionalUVOffset(ScriptCall&);
template int SetMeshSubsetMaterialEffectMap0AdditionalUVOffset(NativeCall&);
template int SetMeshSubsetMaterialEffectMap0AdditionalUVScale(ScriptCall&);
template int SetMeshSubsetMaterialEffectMap0AdditionalUVScale(NativeCall&);
template int SetMeshSubsetMaterialEffectMap0AdditionalUVRotation(ScriptCall&);
template int SetMeshSubsetMaterialEffectMap0AdditionalUVRotation(NativeCall&);
template int SetMeshSubsetMaterialEffectMap1AdditionalUVOffset(ScriptCall&);
template int SetMeshSubsetMaterialEffectMap1AdditionalUVOffset(NativeCall&);
template int SetMeshSubsetMaterialEffectMap1AdditionalUVScale(ScriptCall&);
template int SetMeshSubsetMaterialEffectMap1AdditionalUVScale(NativeCall&);
template int SetMeshSubsetMaterialEffectMap1AdditionalUVRotation(ScriptCall&);
template int SetMeshSubsetMaterialEffectMap1AdditionalUVRotation(NativeCall&);
template int GetMeshSubsetMaterialEffectMap0AdditionalUVOffset(ScriptCall&);
template int GetMeshSubsetMaterialEffectMap0AdditionalUVOffset(NativeCall&);
template int GetMeshSubsetMaterialEffectMap0AdditionalUVScale(ScriptCall&);
template int GetMeshSubsetMaterialEffectMap0AdditionalUVScale(NativeCall&);
template int GetMeshSubsetMaterialEffectMap0AdditionalUVRotation(ScriptCall&);
template int GetMeshSubsetMaterialEffectMap0AdditionalUVRotation(NativeCall&);
template int GetMeshSubsetMaterialEffectMap1AdditionalUVOffset(ScriptCall&);
template int GetMeshSubsetMaterialEffectMap1AdditionalUVOffset(NativeCall&);
template int GetMeshSubsetMaterialEffectMap1AdditionalUVScale(ScriptCall&);
template int GetMeshSubsetMaterialEffectMap1AdditionalUVScale(NativeCall&);
template int GetMeshSubsetMaterialEffectMap1AdditionalUVRotation(ScriptCall&);
template int GetMeshSubsetMaterialEffectMap1AdditionalUVRotation(NativeCall&);
template int PlayMeshSubsetMaterialEffectMap0Movie(ScriptCall&);
template int PlayMeshSubsetMaterialEffectMap0Movie(NativeCall&);
template int PauseMeshSubsetMaterialEffectMap0Movie(ScriptCall&);
template int PauseMeshSubsetMaterialEffectMap0Movie(NativeCall&);
template int StopMeshSubsetMaterialEffectMap0Movie(ScriptCall&);
template int StopMeshSubsetMaterialEffectMap0Movie(NativeCall&);
template int GetMeshSubsetMaterialEffectMap0MovieBufferingProgress(ScriptCall&);
template int GetMeshSubsetMaterialEffectMap0MovieBufferingProgress(NativeCall&);
template int GetMeshSubsetMaterialEffectMap0MoviePlaybackProgress(ScriptCall&);
template int GetMeshSubsetMaterialEffectMap0MoviePlaybackProgress(NativeCall&);
template int GetMeshSubsetMaterialEffectMap0MoviePlaybackCursor(ScriptCall&);
template int GetMeshSubsetMaterialEffectMap0MoviePlaybackCursor(NativeCall&);
template int SetMeshSubsetMaterialEffectMap0MovieTransparentColor(ScriptCall&);
template int SetMeshSubsetMaterialEffectMap0MovieTransparentColor(NativeCall&);

}  // namespace ShapePackage
}  // namespace EngineCore
}  // namespace Nalvora
