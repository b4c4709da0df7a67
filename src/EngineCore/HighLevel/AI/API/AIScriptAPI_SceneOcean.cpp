// The scene package's ocean: creating and destroying it, its waves, colours, fog, maps and reflection
// settings, and the water height and normal at a point.
//
// createOcean and destroyOcean wait (1 ms sleeps) for the scene's wave job on the ocean updater thread, whose
// pending flag the updater clears even for jobs it drops when it stops, so no call can hang the frame. The
// other setters write plain settings that the frame and the renderer read on the main thread.
#include <lua.hpp>

#include "EngineCore/HighLevel/AI/API/AIScriptAPI_SceneSettings.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/LowLevel/Graphics/GFXColor.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

namespace Nalvora {
namespace EngineCore {
namespace ScenePackage {

namespace {

using Ocean = Scene::OceanSettings;
// The ocean flag of the frame buffer used as the refraction map.
constexpr uint32_t kFramebufferRefraction = 0x2;

int PushVector2(lua_State* state, const Vector2& value) {
    lua_pushnumber(state, value.x);
    lua_pushnumber(state, value.y);
    return 2;
}

}  // namespace

// --- Life ---

// The grid size's low 16 bits count; a size that is 0 or not a power of two leaves the scene without ocean.
int CreateOcean(lua_State* state) {
    Scene* scene = SceneArgument(state);
    if (scene == nullptr) {
        lua_pushboolean(state, false);
        return 1;
    }
    const uint16_t gridSize = static_cast<uint16_t>(static_cast<uint32_t>(ReadScriptInteger(state, 2)) & 0xFFFFu);
    scene->CreateOcean(gridSize, ReadScriptNumber(state, 3), ReadScriptNumber(state, 4));
    lua_pushboolean(state, scene->HasOcean());
    return 1;
}

// The foam map goes with the ocean: a later createOcean starts without one.
int DestroyOcean(lua_State* state) {
    Scene* scene = SceneArgument(state);
    if (scene != nullptr) scene->DestroyOcean(false);
    return 0;
}

// --- Waves ---

int SetOceanWavesAmplitude(lua_State* state) {
    Scene* scene = SceneArgument(state);
    if (scene != nullptr) scene->SetOceanWavesAmplitude(ReadScriptNumber(state, 2));
    return 0;
}

int GetOceanWavesAmplitude(lua_State* state) { return GetOceanNumber(state, &Ocean::wavesAmplitude); }

// The mean height is the height of the grid's origin.
int SetOceanWavesMeanHeight(lua_State* state) {
    Scene* scene = SceneArgument(state);
    if (scene != nullptr) scene->GetOceanSettings().position.y = ReadScriptNumber(state, 2);
    return 0;
}

int GetOceanWavesMeanHeight(lua_State* state) {
    const Scene* scene = SceneArgument(state);
    lua_pushnumber(state, scene != nullptr ? scene->GetOceanSettings().position.y : 0.0f);
    return 1;
}

int SetOceanWavesFrequency(lua_State* state) { return SetOceanNumber(state, &Ocean::wavesFrequency); }
int GetOceanWavesFrequency(lua_State* state) { return GetOceanNumber(state, &Ocean::wavesFrequency); }

// --- Underwater fog (copied into the reflector when there is one) ---

int SetOceanUnderwaterFogDensity(lua_State* state) {
    Scene* scene = SceneArgument(state);
    if (scene != nullptr) scene->SetOceanUnderwaterFogDensity(ReadScriptNumber(state, 2));
    return 0;
}

int GetOceanUnderwaterFogDensity(lua_State* state) { return GetOceanNumber(state, &Ocean::underwaterFogDensity); }

int SetOceanUnderwaterFogColor(lua_State* state) {
    Scene* scene = SceneArgument(state);
    if (scene != nullptr) scene->SetOceanUnderwaterFogColor(ColorArguments(state, 2, 1.0f));
    return 0;
}

int GetOceanUnderwaterFogColor(lua_State* state) {
    const Scene* scene = SceneArgument(state);
    return PushColor(state, scene != nullptr ? scene->GetOceanSettings().underwaterFogColor : 0u);
}

// --- Surface colour: its low byte is the colour factor; both need the ocean's reflector ---

int SetOceanSurfaceColor(lua_State* state) {
    Scene* scene = SceneArgument(state);
    if (scene == nullptr || scene->GetOceanReflector() == nullptr) return 0;
    const uint32_t factor = scene->GetOceanSettings().surfaceColor & 0xFFu;
    scene->SetOceanSurfaceColor((ColorArguments(state, 2, 0.0f) & 0xFFFFFF00u) | factor);
    return 0;
}

int GetOceanSurfaceColor(lua_State* state) {
    const Scene* scene = SceneArgument(state);
    const bool present = scene != nullptr && scene->GetOceanReflector() != nullptr;
    return PushColor(state, present ? scene->GetOceanSettings().surfaceColor : 0u);
}

// The factor held inside 0..1 (NaN gives 0) becomes the low byte.
int SetOceanSurfaceColorFactor(lua_State* state) {
    Scene* scene = SceneArgument(state);
    if (scene == nullptr || scene->GetOceanReflector() == nullptr) return 0;
    float factor = ReadScriptNumber(state, 2);
    factor = factor > 0.0f ? (factor < 1.0f ? factor : 1.0f) : 0.0f;
    const uint32_t byte = static_cast<uint32_t>(factor * 255.0f);
    scene->SetOceanSurfaceColor((scene->GetOceanSettings().surfaceColor & 0xFFFFFF00u) | byte);
    return 0;
}

int GetOceanSurfaceColorFactor(lua_State* state) {
    const Scene* scene = SceneArgument(state);
    const bool present = scene != nullptr && scene->GetOceanReflector() != nullptr;
    lua_pushnumber(state, present ? UnpackColorComponent(scene->GetOceanSettings().surfaceColor, 0) : 0.0f);
    return 1;
}

// Only while the scene has an ocean.
int SetOceanSurfaceColorMaxDistance(lua_State* state) {
    Scene* scene = SceneArgument(state);
    if (scene != nullptr && scene->HasOcean()) {
        scene->GetOceanSettings().surfaceColorMaxDistance = ReadScriptNumber(state, 2);
    }
    return 0;
}

int GetOceanSurfaceColorMaxDistance(lua_State* state) {
    const Scene* scene = SceneArgument(state);
    const bool present = scene != nullptr && scene->HasOcean();
    lua_pushnumber(state, present ? scene->GetOceanSettings().surfaceColorMaxDistance : 0.0f);
    return 1;
}

// --- The water at a point ---

int GetOceanHeight(lua_State* state) {
    Scene* scene = SceneArgument(state);
    const bool present = scene != nullptr && scene->HasOcean();
    lua_pushnumber(state,
                   present ? scene->GetOceanHeight(ReadScriptNumber(state, 2), ReadScriptNumber(state, 3)) : 0.0f);
    return 1;
}

int GetOceanNormal(lua_State* state) {
    Scene* scene = SceneArgument(state);
    if (scene == nullptr || !scene->HasOcean()) return PushScriptNumbers(state, 0.0f, 1.0f, 0.0f);
    const Vector3 normal = scene->GetOceanNormal(ReadScriptNumber(state, 2), ReadScriptNumber(state, 3));
    return PushScriptNumbers(state, normal.x, normal.y, normal.z);
}

// --- Maps ---

// A missing or empty name, and a name that gives no texture, clear the foam map.
int SetOceanFoamMap(lua_State* state) {
    Scene* scene = SceneArgument(state);
    if (scene == nullptr) return 0;
    bool named = false;
    Resource* texture = NamedResourceArgument(state, 2, kResourceTypeTexture, named);
    scene->SetOceanFoamMap(static_cast<GFXTexture*>(texture));
    if (texture != nullptr) texture->Release();
    return 0;
}

int SetOceanFoamMapTiling(lua_State* state) { return SetOceanNumber(state, &Ocean::foamMapTiling); }
int GetOceanFoamMapTiling(lua_State* state) { return GetOceanNumber(state, &Ocean::foamMapTiling); }
int SetOceanNormalMapTiling(lua_State* state) { return SetOceanNumber(state, &Ocean::normalMapTiling); }
int GetOceanNormalMapTiling(lua_State* state) { return GetOceanNumber(state, &Ocean::normalMapTiling); }

int SetOceanFoamMapScrollingSpeed(lua_State* state) {
    Scene* scene = SceneArgument(state);
    if (scene != nullptr) {
        scene->GetOceanSettings().foamMapScrollingSpeed =
            Vector2(ReadScriptNumber(state, 2), ReadScriptNumber(state, 3));
    }
    return 0;
}

int GetOceanFoamMapScrollingSpeed(lua_State* state) {
    const Scene* scene = SceneArgument(state);
    return PushVector2(state, scene != nullptr ? scene->GetOceanSettings().foamMapScrollingSpeed : Vector2(0, 0));
}

int SetOceanNormalMapScrollingSpeed(lua_State* state) {
    Scene* scene = SceneArgument(state);
    if (scene != nullptr) {
        scene->GetOceanSettings().normalMapScrollingSpeed =
            Vector2(ReadScriptNumber(state, 2), ReadScriptNumber(state, 3));
    }
    return 0;
}

int GetOceanNormalMapScrollingSpeed(lua_State* state) {
    const Scene* scene = SceneArgument(state);
    return PushVector2(state, scene != nullptr ? scene->GetOceanSettings().normalMapScrollingSpeed : Vector2(0, 0));
}

// --- Reflection and refraction ---

int SetOceanReflectionNoiseScale(lua_State* state) { return SetOceanNumber(state, &Ocean::reflectionNoiseScale); }
int GetOceanReflectionNoiseScale(lua_State* state) { return GetOceanNumber(state, &Ocean::reflectionNoiseScale); }
int SetOceanRefractionNoiseScale(lua_State* state) { return SetOceanNumber(state, &Ocean::refractionNoiseScale); }
int GetOceanRefractionNoiseScale(lua_State* state) { return GetOceanNumber(state, &Ocean::refractionNoiseScale); }
int SetOceanFresnelPower(lua_State* state) { return SetOceanNumber(state, &Ocean::fresnelPower); }
int GetOceanFresnelPower(lua_State* state) { return GetOceanNumber(state, &Ocean::fresnelPower); }
int SetOceanFresnelBias(lua_State* state) { return SetOceanNumber(state, &Ocean::fresnelBias); }
int GetOceanFresnelBias(lua_State* state) { return GetOceanNumber(state, &Ocean::fresnelBias); }
// The frame places the reflector at the mean height plus the bias.
int SetOceanReflectorBias(lua_State* state) { return SetOceanNumber(state, &Ocean::reflectorBias); }
int GetOceanReflectorBias(lua_State* state) { return GetOceanNumber(state, &Ocean::reflectorBias); }

// Held inside 0..32 (NaN gives 0).
int SetOceanDepthAttenuationFactor(lua_State* state) {
    Scene* scene = SceneArgument(state);
    if (scene == nullptr) return 0;
    const float factor = ReadScriptNumber(state, 2);
    scene->GetOceanSettings().depthAttenuationFactor = factor > 0.0f ? (factor < 32.0f ? factor : 32.0f) : 0.0f;
    return 0;
}

int GetOceanDepthAttenuationFactor(lua_State* state) { return GetOceanNumber(state, &Ocean::depthAttenuationFactor); }

int SetOceanReflectedObjectsMaxSurfaceDistance(lua_State* state) {
    return SetOceanNumber(state, &Ocean::reflectedObjectsMaxSurfaceDistance);
}

int GetOceanReflectedObjectsMaxSurfaceDistance(lua_State* state) {
    return GetOceanNumber(state, &Ocean::reflectedObjectsMaxSurfaceDistance, 9999.0f);
}

int SetOceanUseFramebufferAsRefractionMap(lua_State* state) {
    Scene* scene = SceneArgument(state);
    if (scene != nullptr) scene->SetOceanUseFramebufferAsRefractionMap(ReadScriptBoolean(state, 2));
    return 0;
}

int GetOceanUseFramebufferAsRefractionMap(lua_State* state) {
    const Scene* scene = SceneArgument(state);
    lua_pushboolean(state, scene != nullptr && (scene->GetOceanSettings().flags & kFramebufferRefraction) != 0);
    return 1;
}

}  // namespace ScenePackage
}  // namespace EngineCore
}  // namespace Nalvora
