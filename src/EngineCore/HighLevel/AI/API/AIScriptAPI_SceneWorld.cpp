// The scene package's world settings: terrain queries and settings, the physics step, iterations and gravity,
// the frame time factors of physics, animations, particles and trails, pausing, the renderer's thresholds and
// the sound reverb.
#include <lua.hpp>

#include "EngineCore/HighLevel/AI/API/AIScriptAPI_SceneSettings.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneDynamicsManager.h"
#include "EngineCore/HighLevel/Scene/SceneSoundManager.h"
#include "EngineCore/HighLevel/Terrain/Terrain.h"

namespace Nalvora {
namespace EngineCore {
namespace ScenePackage {

namespace {

using S = Scene::Settings;

// Gives null in two cases, when the first argument names no scene and when the scene's own
// GetTerrain gives null, so callers treat both alike and need one test. The scene is taken as
// const, yet the terrain comes back writable, which lets the setters below share this helper with
// the getters.
template <class Call>
Terrain* TerrainOf(const Call& call) {
    const Scene* scene = call.GetScene();
    return scene != nullptr ? scene->GetTerrain() : nullptr;
}

// The terrain and the index of a vegetation layer it has (negative indexes are past the end), or null.
template <class Call>
Terrain* LayerOf(const Call& call, uint32_t& layer) {
    // The terrain must be tested before the layer index, because the upper bound is read from the
    // terrain itself. With 3 layers, indexes 0 to 2 give the terrain, while 3 and -1 give null;
    // with no layers every index gives null. Callers use `layer` only after a non-null answer. The
    // index takes argument 2, so a layer's new value is read from argument 3.
    Terrain* terrain = TerrainOf(call);
    return terrain != nullptr && call.Index(2, terrain->GetVegetationLayerCount(), layer) ? terrain : nullptr;
}

// The physics counterpart of TerrainOf: null without a scene or when the scene gives no dynamics
// manager. The setters then do nothing, and each getter answers its own fixed fallback.
template <class Call>
SceneDynamicsManager* DynamicsOf(const Call& call) {
    const Scene* scene = call.GetScene();
    return scene != nullptr ? scene->GetDynamicsManager() : nullptr;
}

}  // namespace

// --- Terrain ---

// Nil outside the terrain's bounds and without terrain.
template <class Call>
int GetTerrainHeight(Call& call) {
    const Terrain* terrain = TerrainOf(call);
    float height = 0.0f;
    // The null test comes first, so the coordinates are read and the terrain asked only when there
    // is one. GetHeight fills `height` and its answer tells whether that value counts, so the 0 it
    // starts with is never returned as a result. A real height of 0 therefore stays distinct from
    // nil.
    if (terrain != nullptr && terrain->GetHeight(call.Number(2), call.Number(3), height)) {
        return call.ReturnNumber(height);
    }
    return call.ReturnNil();
}

// Up outside the terrain's bounds and without terrain.
template <class Call>
int GetTerrainNormal(Call& call) {
    const Terrain* terrain = TerrainOf(call);
    Vector3 normal(0.0f, 1.0f, 0.0f);
    if (terrain == nullptr || !terrain->GetNormal(call.Number(2), call.Number(3), normal)) {
        // GetNormal receives `normal` by reference, so it is set to up again after a failed query;
        // the result then does not depend on what the query left in it. A script cannot tell this
        // fallback from level ground and can use the height query, which gives nil, to tell them
        // apart.
        normal = Vector3(0.0f, 1.0f, 0.0f);
    }
    return call.ReturnVector(normal);
}

// Gives a number in every case: the terrain's own status, or -1 when there is no scene or no
// terrain.
template <class Call>
int GetTerrainStatus(Call& call) {
    const Terrain* terrain = TerrainOf(call);
    return call.ReturnNumber(terrain != nullptr ? terrain->GetStatus() : -1.0f);
}

// Like the other terrain setters, this acts on the terrain present at the time of the call.
// Without one the value is dropped, not kept for a terrain that comes later, and the caller gets
// no sign of it.
template <class Call>
int SetTerrainTextureFilteringMode(Call& call) {
    Terrain* terrain = TerrainOf(call);
    if (terrain != nullptr) terrain->SetTextureFilteringMode(call.Byte(2));
    return call.ReturnNothing();
}

// The threshold goes to the terrain through its setter, not into the scene's settings, so unlike
// the rendering thresholds further down it belongs to the terrain object. No range is applied
// here.
template <class Call>
int SetTerrainLODSwitchThreshold(Call& call) {
    Terrain* terrain = TerrainOf(call);
    if (terrain != nullptr) terrain->SetLODSwitchThreshold(call.Number(2));
    return call.ReturnNothing();
}

template <class Call>
int SetTerrainVegetationLayerMaxVisibleInstances(Call& call) {
    uint32_t layer = 0;
    Terrain* terrain = LayerOf(call, layer);
    // The cast wraps a negative count round to a huge one: -1 becomes 4294967295. No limit is
    // applied here, so any bound on the count is up to the terrain.
    if (terrain != nullptr)
        terrain->SetVegetationLayerMaxVisibleInstances(layer, static_cast<uint32_t>(call.Integer(3)));
    return call.ReturnNothing();
}

// An index outside the terrain's layers changes nothing, since LayerOf then gives null. The flag
// is argument 3, after the scene and the layer.
template <class Call>
int SetTerrainVegetationLayerVisible(Call& call) {
    uint32_t layer = 0;
    Terrain* terrain = LayerOf(call, layer);
    if (terrain != nullptr) terrain->SetVegetationLayerVisible(layer, call.Boolean(3));
    return call.ReturnNothing();
}

// Sets the mode of one layer only; the terrain's own textures have their separate setter above,
// which takes its mode from argument 2 instead of 3.
template <class Call>
int SetTerrainVegetationLayerTextureFilteringMode(Call& call) {
    uint32_t layer = 0;
    Terrain* terrain = LayerOf(call, layer);
    if (terrain != nullptr) terrain->SetVegetationLayerTextureFilteringMode(layer, call.Byte(3));
    return call.ReturnNothing();
}

// The count is the exclusive upper bound for the layer index of the setters above. Without terrain
// it is 0, so a script's loop over the layers simply does not run. The cast is there because
// results are given as floats.
template <class Call>
int GetTerrainVegetationLayerCount(Call& call) {
    const Terrain* terrain = TerrainOf(call);
    return call.ReturnNumber(terrain != nullptr ? static_cast<float>(terrain->GetVegetationLayerCount()) : 0.0f);
}

// --- Physics ---

template <class Call>
int SetDynamicsTimeStep(Call& call) {
    SceneDynamicsManager* dynamics = DynamicsOf(call);
    if (dynamics != nullptr) dynamics->SetTimeStep(call.Number(2));
    return call.ReturnNothing();
}

// The fallback, 1/120 or about 0.00833, is also given when the scene exists but has no dynamics
// manager. The division is done on floats; with integers it would come out as 0.
template <class Call>
int GetDynamicsTimeStep(Call& call) {
    const SceneDynamicsManager* dynamics = DynamicsOf(call);
    return call.ReturnNumber(dynamics != nullptr ? dynamics->GetTimeStep() : 1.0f / 120.0f);
}

// Taken unsigned, so a negative count is a large one, which the manager holds at 100.
template <class Call>
int SetDynamicsIterationsPerStep(Call& call) {
    SceneDynamicsManager* dynamics = DynamicsOf(call);
    if (dynamics != nullptr) dynamics->SetIterationsPerStep(static_cast<uint32_t>(call.Integer(2)));
    return call.ReturnNothing();
}

// Answers what the manager holds, which can differ from the number a script set, as the setter's
// value may be limited there. Without a manager the answer is 10.
template <class Call>
int GetDynamicsIterationsPerStep(Call& call) {
    const SceneDynamicsManager* dynamics = DynamicsOf(call);
    return call.ReturnNumber(dynamics != nullptr ? static_cast<float>(dynamics->GetIterationsPerStep()) : 10.0f);
}

template <class Call>
int SetDynamicsGravity(Call& call) {
    SceneDynamicsManager* dynamics = DynamicsOf(call);
    if (dynamics != nullptr) dynamics->SetGravity(call.Vector(2));
    return call.ReturnNothing();
}

// Without a manager this gives the zero vector, the same answer as a scene whose gravity was set
// to zero, so the result alone does not show that the scene was missing.
template <class Call>
int GetDynamicsGravity(Call& call) {
    const SceneDynamicsManager* dynamics = DynamicsOf(call);
    return call.ReturnVector(dynamics != nullptr ? dynamics->GetGravity() : Vector3(0.0f, 0.0f, 0.0f));
}

// --- Frame time factors ---

template <class Call>
int SetDynamicsFrameTimeFactor(Call& call) { return SetSettingNumber<&S::dynamicsFrameTimeFactor>(call); }
// The fallback of 1 is the neutral factor: a script that multiplies a time by it gets the time
// unchanged. It has to be passed here, because GetSettingNumber would otherwise answer 0.
template <class Call>
int GetDynamicsFrameTimeFactor(Call& call) { return GetSettingNumber<&S::dynamicsFrameTimeFactor>(call, 1.0f); }
// The field is a template argument, so a setter and its getter match only by naming the same
// member. The factors for dynamics, animations, particles and trails are four separate fields, and
// setting one leaves the others as they are. Values are stored unchecked, zero and negative ones
// included.
template <class Call>
int SetAnimationsFrameTimeFactor(Call& call) { return SetSettingNumber<&S::animationsFrameTimeFactor>(call); }
template <class Call>
int GetAnimationsFrameTimeFactor(Call& call) { return GetSettingNumber<&S::animationsFrameTimeFactor>(call, 1.0f); }
template <class Call>
int SetParticlesFrameTimeFactor(Call& call) { return SetSettingNumber<&S::particlesFrameTimeFactor>(call); }
template <class Call>
int GetParticlesFrameTimeFactor(Call& call) { return GetSettingNumber<&S::particlesFrameTimeFactor>(call, 1.0f); }
template <class Call>
int SetTrailsFrameTimeFactor(Call& call) { return SetSettingNumber<&S::trailsFrameTimeFactor>(call); }
template <class Call>
int GetTrailsFrameTimeFactor(Call& call) { return GetSettingNumber<&S::trailsFrameTimeFactor>(call, 1.0f); }

// --- Pause: the scene holds only its own objects' messages and gives them back in delay order ---

template <class Call>
int SetPaused(Call& call) {
    // Pausing goes through the scene's own SetPaused rather than a plain settings field, so the
    // scene can do its work on the change. Writing a field directly, as the number settings do,
    // would bypass that.
    Scene* scene = call.GetScene();
    if (scene != nullptr) scene->SetPaused(call.Boolean(2));
    return call.ReturnNothing();
}

template <class Call>
int IsPaused(Call& call) {
    const Scene* scene = call.GetScene();
    // The null test guards the call on the scene. A handle that names no scene answers false, just
    // as a running scene does.
    return call.ReturnBoolean(scene != nullptr && scene->IsPaused());
}

// --- Rendering thresholds (stored as given) ---

template <class Call>
int SetPerPixelLightingMinScreenSize(Call& call) { return SetSettingNumber<&S::perPixelLightingMinScreenSize>(call); }
// This and the other screen size getters leave out the fallback, so without a scene they answer
// GetSettingNumber's default of 0.
template <class Call>
int GetPerPixelLightingMinScreenSize(Call& call) { return GetSettingNumber<&S::perPixelLightingMinScreenSize>(call); }
template <class Call>
int SetNormalMappingMinScreenSize(Call& call) { return SetSettingNumber<&S::normalMappingMinScreenSize>(call); }
template <class Call>
int GetNormalMappingMinScreenSize(Call& call) { return GetSettingNumber<&S::normalMappingMinScreenSize>(call); }
// The minimum size and the fade size are independent fields. Neither setter looks at the other
// value, so a script may set them in either order.
template <class Call>
int SetNormalMappingFadeScreenSize(Call& call) { return SetSettingNumber<&S::normalMappingFadeScreenSize>(call); }
template <class Call>
int GetNormalMappingFadeScreenSize(Call& call) { return GetSettingNumber<&S::normalMappingFadeScreenSize>(call); }
template <class Call>
int SetSpecularLightingMinScreenSize(Call& call) { return SetSettingNumber<&S::specularLightingMinScreenSize>(call); }
template <class Call>
int GetSpecularLightingMinScreenSize(Call& call) { return GetSettingNumber<&S::specularLightingMinScreenSize>(call); }
template <class Call>
int SetSpecularLightingFadeScreenSize(Call& call) { return SetSettingNumber<&S::specularLightingFadeScreenSize>(call); }
template <class Call>
int GetSpecularLightingFadeScreenSize(Call& call) { return GetSettingNumber<&S::specularLightingFadeScreenSize>(call); }
template <class Call>
int SetDynamicShadowsFadeDistance(Call& call) { return SetSettingNumber<&S::dynamicShadowsFadeDistance>(call); }
template <class Call>
int GetDynamicShadowsFadeDistance(Call& call) {
    // The distance getters, and the occluded object size below, pass 9999 explicitly in place of
    // the default 0. It is only the answer for a missing scene; a scene's own value is given back
    // as stored, even when it is larger.
    return GetSettingNumber<&S::dynamicShadowsFadeDistance>(call, 9999.0f);
}
template <class Call>
int SetDynamicShadowsMaxDistance(Call& call) { return SetSettingNumber<&S::dynamicShadowsMaxDistance>(call); }
template <class Call>
int GetDynamicShadowsMaxDistance(Call& call) { return GetSettingNumber<&S::dynamicShadowsMaxDistance>(call, 9999.0f); }
template <class Call>
int SetPotentiallyOccludedObjectMaxSize(Call& call) {
    return SetSettingNumber<&S::potentiallyOccludedObjectMaxSize>(call);
}
template <class Call>
int GetPotentiallyOccludedObjectMaxSize(Call& call) {
    return GetSettingNumber<&S::potentiallyOccludedObjectMaxSize>(call, 9999.0f);
}

// --- Reverb ---

// True for the scene's own preset, or one the sound device takes (the OpenAL device takes none).
int SetSoundReverbPreset(lua_State* state) {
    // The two reverb functions take the Lua state directly instead of a call template, so they
    // serve scripts only and have no line in the list of instantiations below.
    const Scene* scene = SceneArgument(state);
    SceneSoundManager* sound = scene != nullptr ? scene->GetSoundManager() : nullptr;
    // Argument 2 is read and the device asked only when there is a sound manager. The boolean is
    // pushed on every path, which the result count of 1 relies on.
    lua_pushboolean(state, sound != nullptr && sound->SetReverbPreset(ReadScriptInteger(state, 2)));
    return 1;
}

// Gives no result, so unlike the preset function it does not tell a script whether the level
// reached a sound manager.
int SetSoundReverbLevel(lua_State* state) {
    const Scene* scene = SceneArgument(state);
    SceneSoundManager* sound = scene != nullptr ? scene->GetSoundManager() : nullptr;
    if (sound != nullptr) sound->SetReverbLevel(ReadScriptNumber(state, 2));
    return 0;
}

// Made here for the package's tables (AIScriptAPI_Scene.cpp).
template int GetAnimationsFrameTimeFactor(ScriptCall&);
// The header only declares these templates and their bodies are in this file, so the tables' file
// can link only to the versions made here. A new function needs two lines, one for ScriptCall and
// one for NativeCall; a missing one shows up as an unresolved symbol when linking. The helpers at
// the top need no lines, as the compiler makes them where these bodies use them.
template int GetAnimationsFrameTimeFactor(NativeCall&);
template int GetDynamicShadowsFadeDistance(ScriptCall&);
template int GetDynamicShadowsFadeDistance(NativeCall&);
template int GetDynamicShadowsMaxDistance(ScriptCall&);
template int GetDynamicShadowsMaxDistance(NativeCall&);
template int GetDynamicsFrameTimeFactor(ScriptCall&);
template int GetDynamicsFrameTimeFactor(NativeCall&);
template int GetDynamicsGravity(ScriptCall&);
template int GetDynamicsGravity(NativeCall&);
template int GetDynamicsIterationsPerStep(ScriptCall&);
template int GetDynamicsIterationsPerStep(NativeCall&);
template int GetDynamicsTimeStep(ScriptCall&);
template int GetDynamicsTimeStep(NativeCall&);
template int GetNormalMappingFadeScreenSize(ScriptCall&);
template int GetNormalMappingFadeScreenSize(NativeCall&);
template int GetNormalMappingMinScreenSize(ScriptCall&);
template int GetNormalMappingMinScreenSize(NativeCall&);
template int GetParticlesFrameTimeFactor(ScriptCall&);
template int GetParticlesFrameTimeFactor(NativeCall&);
template int GetPerPixelLightingMinScreenSize(ScriptCall&);
template int GetPerPixelLightingMinScreenSize(NativeCall&);
template int GetPotentiallyOccludedObjectMaxSize(ScriptCall&);
template int GetPotentiallyOccludedObjectMaxSize(NativeCall&);
template int GetSpecularLightingFadeScreenSize(ScriptCall&);
template int GetSpecularLightingFadeScreenSize(NativeCall&);
template int GetSpecularLightingMinScreenSize(ScriptCall&);
template int GetSpecularLightingMinScreenSize(NativeCall&);
template int GetTerrainHeight(ScriptCall&);
template int GetTerrainHeight(NativeCall&);
template int GetTerrainNormal(ScriptCall&);
template int GetTerrainNormal(NativeCall&);
template int GetTerrainStatus(ScriptCall&);
template int GetTerrainStatus(NativeCall&);
template int GetTerrainVegetationLayerCount(ScriptCall&);
template int GetTerrainVegetationLayerCount(NativeCall&);
template int GetTrailsFrameTimeFactor(ScriptCall&);
template int GetTrailsFrameTimeFactor(NativeCall&);
// The list is kept in alphabetical order, not in the order of the definitions above, so the
// getters end here and the setters follow.
template int IsPaused(ScriptCall&);
template int IsPaused(NativeCall&);
template int SetAnimationsFrameTimeFactor(ScriptCall&);
template int SetAnimationsFrameTimeFactor(NativeCall&);
template int SetDynamicShadowsFadeDistance(ScriptCall&);
template int SetDynamicShadowsFadeDistance(NativeCall&);
template int SetDynamicShadowsMaxDistance(ScriptCall&);
template int SetDynamicShadowsMaxDistance(NativeCall&);
template int SetDynamicsFrameTimeFactor(ScriptCall&);
template int SetDynamicsFrameTimeFactor(NativeCall&);
template int SetDynamicsGravity(ScriptCall&);
template int SetDynamicsGravity(NativeCall&);
template int SetDynamicsIterationsPerStep(ScriptCall&);
template int SetDynamicsIterationsPerStep(NativeCall&);
template int SetDynamicsTimeStep(ScriptCall&);
template int SetDynamicsTimeStep(NativeCall&);
template int SetNormalMappingFadeScreenSize(ScriptCall&);
template int SetNormalMappingFadeScreenSize(NativeCall&);
template int SetNormalMappingMinScreenSize(ScriptCall&);
template int SetNormalMappingMinScreenSize(NativeCall&);
template int SetParticlesFrameTimeFactor(ScriptCall&);
template int SetParticlesFrameTimeFactor(NativeCall&);
template int SetPaused(ScriptCall&);
template int SetPaused(NativeCall&);
template int SetPerPixelLightingMinScreenSize(ScriptCall&);
template int SetPerPixelLightingMinScreenSize(NativeCall&);
template int SetPotentiallyOccludedObjectMaxSize(ScriptCall&);
template int SetPotentiallyOccludedObjectMaxSize(NativeCall&);
template int SetSpecularLightingFadeScreenSize(ScriptCall&);
template int SetSpecularLightingFadeScreenSize(NativeCall&);
template int SetSpecularLightingMinScreenSize(ScriptCall&);
template int SetSpecularLightingMinScreenSize(NativeCall&);
template int SetTerrainLODSwitchThreshold(ScriptCall&);
template int SetTerrainLODSwitchThreshold(NativeCall&);
template int SetTerrainTextureFilteringMode(ScriptCall&);
template int SetTerrainTextureFilteringMode(NativeCall&);
template int SetTerrainVegetationLayerMaxVisibleInstances(ScriptCall&);
template int SetTerrainVegetationLayerMaxVisibleInstances(NativeCall&);
template int SetTerrainVegetationLayerTextureFilteringMode(ScriptCall&);
template int SetTerrainVegetationLayerTextureFilteringMode(NativeCall&);
template int SetTerrainVegetationLayerVisible(ScriptCall&);
template int SetTerrainVegetationLayerVisible(NativeCall&);
template int SetTrailsFrameTimeFactor(ScriptCall&);
template int SetTrailsFrameTimeFactor(NativeCall&);

}  // namespace ScenePackage
}  // namespace EngineCore
}  // namespace Nalvora
