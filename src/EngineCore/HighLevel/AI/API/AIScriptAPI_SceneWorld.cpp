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

Terrain* TerrainArgument(lua_State* state) {
    const Scene* scene = SceneArgument(state);
    return scene != nullptr ? scene->GetTerrain() : nullptr;
}

// The terrain and the index of a vegetation layer it has (negative indexes are past the end), or null.
Terrain* LayerArguments(lua_State* state, uint32_t& layer) {
    Terrain* terrain = TerrainArgument(state);
    return terrain != nullptr && ReadScriptIndex(state, 2, terrain->GetVegetationLayerCount(), layer) ? terrain
                                                                                                       : nullptr;
}

SceneDynamicsManager* DynamicsArgument(lua_State* state) {
    const Scene* scene = SceneArgument(state);
    return scene != nullptr ? scene->GetDynamicsManager() : nullptr;
}

}  // namespace

// --- Terrain ---

// Nil outside the terrain's bounds and without terrain.
int GetTerrainHeight(lua_State* state) {
    const Terrain* terrain = TerrainArgument(state);
    float height = 0.0f;
    if (terrain != nullptr && terrain->GetHeight(ReadScriptNumber(state, 2), ReadScriptNumber(state, 3), height)) {
        lua_pushnumber(state, height);
    } else {
        lua_pushnil(state);
    }
    return 1;
}

// Up outside the terrain's bounds and without terrain.
int GetTerrainNormal(lua_State* state) {
    const Terrain* terrain = TerrainArgument(state);
    Vector3 normal(0.0f, 1.0f, 0.0f);
    if (terrain == nullptr || !terrain->GetNormal(ReadScriptNumber(state, 2), ReadScriptNumber(state, 3), normal)) {
        normal = Vector3(0.0f, 1.0f, 0.0f);
    }
    return PushScriptNumbers(state, normal.x, normal.y, normal.z);
}

int GetTerrainStatus(lua_State* state) {
    const Terrain* terrain = TerrainArgument(state);
    lua_pushnumber(state, terrain != nullptr ? terrain->GetStatus() : -1.0f);
    return 1;
}

int SetTerrainTextureFilteringMode(lua_State* state) {
    Terrain* terrain = TerrainArgument(state);
    if (terrain != nullptr) terrain->SetTextureFilteringMode(ModeArgument(state, 2));
    return 0;
}

int SetTerrainLODSwitchThreshold(lua_State* state) {
    Terrain* terrain = TerrainArgument(state);
    if (terrain != nullptr) terrain->SetLODSwitchThreshold(ReadScriptNumber(state, 2));
    return 0;
}

int SetTerrainVegetationLayerMaxVisibleInstances(lua_State* state) {
    uint32_t layer = 0;
    Terrain* terrain = LayerArguments(state, layer);
    if (terrain != nullptr) {
        terrain->SetVegetationLayerMaxVisibleInstances(layer, static_cast<uint32_t>(ReadScriptInteger(state, 3)));
    }
    return 0;
}

int SetTerrainVegetationLayerVisible(lua_State* state) {
    uint32_t layer = 0;
    Terrain* terrain = LayerArguments(state, layer);
    if (terrain != nullptr) terrain->SetVegetationLayerVisible(layer, ReadScriptBoolean(state, 3));
    return 0;
}

int SetTerrainVegetationLayerTextureFilteringMode(lua_State* state) {
    uint32_t layer = 0;
    Terrain* terrain = LayerArguments(state, layer);
    if (terrain != nullptr) terrain->SetVegetationLayerTextureFilteringMode(layer, ModeArgument(state, 3));
    return 0;
}

int GetTerrainVegetationLayerCount(lua_State* state) {
    const Terrain* terrain = TerrainArgument(state);
    lua_pushnumber(state, terrain != nullptr ? terrain->GetVegetationLayerCount() : 0);
    return 1;
}

// --- Physics ---

int SetDynamicsTimeStep(lua_State* state) {
    SceneDynamicsManager* dynamics = DynamicsArgument(state);
    if (dynamics != nullptr) dynamics->SetTimeStep(ReadScriptNumber(state, 2));
    return 0;
}

int GetDynamicsTimeStep(lua_State* state) {
    const SceneDynamicsManager* dynamics = DynamicsArgument(state);
    lua_pushnumber(state, dynamics != nullptr ? dynamics->GetTimeStep() : 1.0f / 120.0f);
    return 1;
}

// Taken unsigned, so a negative count is a large one, which the manager holds at 100.
int SetDynamicsIterationsPerStep(lua_State* state) {
    SceneDynamicsManager* dynamics = DynamicsArgument(state);
    if (dynamics != nullptr) dynamics->SetIterationsPerStep(static_cast<uint32_t>(ReadScriptInteger(state, 2)));
    return 0;
}

int GetDynamicsIterationsPerStep(lua_State* state) {
    const SceneDynamicsManager* dynamics = DynamicsArgument(state);
    lua_pushnumber(state, dynamics != nullptr ? static_cast<float>(dynamics->GetIterationsPerStep()) : 10.0f);
    return 1;
}

int SetDynamicsGravity(lua_State* state) {
    SceneDynamicsManager* dynamics = DynamicsArgument(state);
    if (dynamics != nullptr) {
        dynamics->SetGravity(
            Vector3(ReadScriptNumber(state, 2), ReadScriptNumber(state, 3), ReadScriptNumber(state, 4)));
    }
    return 0;
}

int GetDynamicsGravity(lua_State* state) {
    const SceneDynamicsManager* dynamics = DynamicsArgument(state);
    const Vector3 gravity = dynamics != nullptr ? dynamics->GetGravity() : Vector3(0.0f, 0.0f, 0.0f);
    return PushScriptNumbers(state, gravity.x, gravity.y, gravity.z);
}

// --- Frame time factors ---

int SetDynamicsFrameTimeFactor(lua_State* state) { return SetSettingNumber(state, &S::dynamicsFrameTimeFactor); }
int GetDynamicsFrameTimeFactor(lua_State* state) {
    return GetSettingNumber(state, &S::dynamicsFrameTimeFactor, 1.0f);
}
int SetAnimationsFrameTimeFactor(lua_State* state) {
    return SetSettingNumber(state, &S::animationsFrameTimeFactor);
}
int GetAnimationsFrameTimeFactor(lua_State* state) {
    return GetSettingNumber(state, &S::animationsFrameTimeFactor, 1.0f);
}
int SetParticlesFrameTimeFactor(lua_State* state) { return SetSettingNumber(state, &S::particlesFrameTimeFactor); }
int GetParticlesFrameTimeFactor(lua_State* state) {
    return GetSettingNumber(state, &S::particlesFrameTimeFactor, 1.0f);
}
int SetTrailsFrameTimeFactor(lua_State* state) { return SetSettingNumber(state, &S::trailsFrameTimeFactor); }
int GetTrailsFrameTimeFactor(lua_State* state) { return GetSettingNumber(state, &S::trailsFrameTimeFactor, 1.0f); }

// --- Pause: the scene holds only its own objects' messages and gives them back in delay order ---

int SetPaused(lua_State* state) {
    Scene* scene = SceneArgument(state);
    if (scene != nullptr) scene->SetPaused(ReadScriptBoolean(state, 2));
    return 0;
}

int IsPaused(lua_State* state) {
    const Scene* scene = SceneArgument(state);
    lua_pushboolean(state, scene != nullptr && scene->IsPaused());
    return 1;
}

// --- Rendering thresholds (stored as given) ---

int SetPerPixelLightingMinScreenSize(lua_State* state) {
    return SetSettingNumber(state, &S::perPixelLightingMinScreenSize);
}
int GetPerPixelLightingMinScreenSize(lua_State* state) {
    return GetSettingNumber(state, &S::perPixelLightingMinScreenSize);
}
int SetNormalMappingMinScreenSize(lua_State* state) {
    return SetSettingNumber(state, &S::normalMappingMinScreenSize);
}
int GetNormalMappingMinScreenSize(lua_State* state) {
    return GetSettingNumber(state, &S::normalMappingMinScreenSize);
}
int SetNormalMappingFadeScreenSize(lua_State* state) {
    return SetSettingNumber(state, &S::normalMappingFadeScreenSize);
}
int GetNormalMappingFadeScreenSize(lua_State* state) {
    return GetSettingNumber(state, &S::normalMappingFadeScreenSize);
}
int SetSpecularLightingMinScreenSize(lua_State* state) {
    return SetSettingNumber(state, &S::specularLightingMinScreenSize);
}
int GetSpecularLightingMinScreenSize(lua_State* state) {
    return GetSettingNumber(state, &S::specularLightingMinScreenSize);
}
int SetSpecularLightingFadeScreenSize(lua_State* state) {
    return SetSettingNumber(state, &S::specularLightingFadeScreenSize);
}
int GetSpecularLightingFadeScreenSize(lua_State* state) {
    return GetSettingNumber(state, &S::specularLightingFadeScreenSize);
}
int SetDynamicShadowsFadeDistance(lua_State* state) {
    return SetSettingNumber(state, &S::dynamicShadowsFadeDistance);
}
int GetDynamicShadowsFadeDistance(lua_State* state) {
    return GetSettingNumber(state, &S::dynamicShadowsFadeDistance, 9999.0f);
}
int SetDynamicShadowsMaxDistance(lua_State* state) { return SetSettingNumber(state, &S::dynamicShadowsMaxDistance); }
int GetDynamicShadowsMaxDistance(lua_State* state) {
    return GetSettingNumber(state, &S::dynamicShadowsMaxDistance, 9999.0f);
}
int SetPotentiallyOccludedObjectMaxSize(lua_State* state) {
    return SetSettingNumber(state, &S::potentiallyOccludedObjectMaxSize);
}
int GetPotentiallyOccludedObjectMaxSize(lua_State* state) {
    return GetSettingNumber(state, &S::potentiallyOccludedObjectMaxSize, 9999.0f);
}

// --- Reverb ---

// True for the scene's own preset, or one the sound device takes (the OpenAL device takes none).
int SetSoundReverbPreset(lua_State* state) {
    const Scene* scene = SceneArgument(state);
    SceneSoundManager* sound = scene != nullptr ? scene->GetSoundManager() : nullptr;
    lua_pushboolean(state, sound != nullptr && sound->SetReverbPreset(ReadScriptInteger(state, 2)));
    return 1;
}

int SetSoundReverbLevel(lua_State* state) {
    const Scene* scene = SceneArgument(state);
    SceneSoundManager* sound = scene != nullptr ? scene->GetSoundManager() : nullptr;
    if (sound != nullptr) sound->SetReverbLevel(ReadScriptNumber(state, 2));
    return 0;
}

}  // namespace ScenePackage
}  // namespace EngineCore
}  // namespace Nalvora
