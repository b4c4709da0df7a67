// The scene package's settings functions, kept by concern outside its table's file (AIScriptAPI_Scene.cpp):
// background, sky box, ambient colours and fog (AIScriptAPI_SceneLooks.cpp), the ocean
// (AIScriptAPI_SceneOcean.cpp), colour and post-processing (AIScriptAPI_ScenePostProcess.cpp), terrain,
// physics, time factors, pause, rendering thresholds and reverb (AIScriptAPI_SceneWorld.cpp), and activation
// zones with sectorization (AIScriptAPI_SceneZones.cpp), with the argument readers they share.
//
// Every function takes a scene handle first; a handle that names no scene (another kind included) leaves the
// scene alone and gives the function's default. No function raises a script error. Main thread only (inside
// AI calls); only createOcean and destroyOcean wait, for the scene's wave job on the ocean updater thread.
#pragma once

#include <cstdint>

#include <lua.hpp>

#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_ObjectFunctions.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/LowLevel/Graphics/GFXColor.h"

namespace Nalvora {
namespace EngineCore {

class Resource;

namespace ScenePackage {

// The scene of the first argument, or null.
inline Scene* SceneArgument(lua_State* state) { return GetScriptHandleObject<Scene>(state, 1, kAIHandleKindScene); }
// The resource of the type named by the text, with one reference for the caller, or null. The name, when it
// holds no '/', lies in the running AI model's folders; the factory checks the path it makes. `named` tells
// whether a name was given at all (no text and "" name nothing and look nothing up). A texture the loader
// made without a picture (its file is missing) counts as none.
Resource* NamedResource(const char* text, uint32_t type, bool& named);

// --- One body for a script function and its native ---
//
// The functions a plug-in reaches too are templates over the call (AIScriptAPI_Call.h), whose GetScene reads the
// scene of the first argument (a handle of another kind names no scene). A body answers the number of results it
// gave.

// Red, green and blue from the three arguments from `first` on, packed 0xRRGGBBAA with the alpha given (each
// component x 255, truncated, held inside 0..255).
template <class Call>
uint32_t ColorArguments(const Call& call, int first, float alpha) {
    return PackColorRGBA(call.Number(first), call.Number(first + 1), call.Number(first + 2), alpha);
}
// Red, green and blue of a packed colour, each byte / 255; answers 3.
template <class Call>
int ReturnColor(Call& call, uint32_t color) {
    return call.ReturnNumbers(UnpackColorComponent(color, 24), UnpackColorComponent(color, 16),
                              UnpackColorComponent(color, 8));
}
// A plain number setting of the scene, stored as given / given back (the fallback without a scene).
template <float Scene::Settings::*Field, class Call>
int SetSettingNumber(Call& call) {
    Scene* scene = call.GetScene();
    if (scene != nullptr) scene->GetSettings().*Field = call.Number(2);
    return call.ReturnNothing();
}
template <float Scene::Settings::*Field, class Call>
int GetSettingNumber(Call& call, float fallback = 0.0f) {
    const Scene* scene = call.GetScene();
    return call.ReturnNumber(scene != nullptr ? scene->GetSettings().*Field : fallback);
}
template <float Scene::OceanSettings::*Field, class Call>
int SetOceanNumber(Call& call) {
    Scene* scene = call.GetScene();
    if (scene != nullptr) scene->GetOceanSettings().*Field = call.Number(2);
    return call.ReturnNothing();
}
template <float Scene::OceanSettings::*Field, class Call>
int GetOceanNumber(Call& call, float fallback = 0.0f) {
    const Scene* scene = call.GetScene();
    return call.ReturnNumber(scene != nullptr ? scene->GetOceanSettings().*Field : fallback);
}

// --- Background, sky box, ambient colours and fog ---
template <class Call>
int SetBackgroundColor(Call& call);
template <class Call>
int GetBackgroundColor(Call& call);
template <class Call>
int SetBackgroundOpacity(Call& call);
template <class Call>
int GetBackgroundOpacity(Call& call);
template <class Call>
int SetBackgroundTexture(Call& call);
template <class Call>
int SetBackgroundTextureUVOffset(Call& call);
template <class Call>
int SetBackgroundTextureUVScale(Call& call);
template <class Call>
int SetBackgroundTextureAddressingMode(Call& call);
template <class Call>
int SetBackgroundTextureFilteringMode(Call& call);
template <class Call>
int SetBackgroundPixelMap(Call& call);
template <class Call>
int SetSkyBoxColor(Call& call);
template <class Call>
int GetSkyBoxColor(Call& call);
template <class Call>
int SetSkyBoxFaceMap(Call& call);
template <class Call>
int SetAmbientColor(Call& call);
template <class Call>
int GetAmbientColor(Call& call);
template <class Call>
int SetShadowAmbientColor(Call& call);
template <class Call>
int GetShadowAmbientColor(Call& call);
template <class Call>
int SetFogDensity(Call& call);
template <class Call>
int GetFogDensity(Call& call);
template <class Call>
int SetFogColor(Call& call);
template <class Call>
int GetFogColor(Call& call);
template <class Call>
int SetDistanceFogStart(Call& call);
template <class Call>
int GetDistanceFogStart(Call& call);
template <class Call>
int SetHeightFogLevel(Call& call);
template <class Call>
int GetHeightFogLevel(Call& call);
template <class Call>
int SetHeightFogDensityFactor(Call& call);
template <class Call>
int GetHeightFogDensityFactor(Call& call);

// --- Ocean ---
template <class Call>
int CreateOcean(Call& call);
template <class Call>
int DestroyOcean(Call& call);
template <class Call>
int SetOceanWavesAmplitude(Call& call);
template <class Call>
int GetOceanWavesAmplitude(Call& call);
template <class Call>
int SetOceanWavesMeanHeight(Call& call);
template <class Call>
int GetOceanWavesMeanHeight(Call& call);
template <class Call>
int SetOceanWavesFrequency(Call& call);
template <class Call>
int GetOceanWavesFrequency(Call& call);
template <class Call>
int SetOceanUnderwaterFogDensity(Call& call);
template <class Call>
int GetOceanUnderwaterFogDensity(Call& call);
template <class Call>
int SetOceanUnderwaterFogColor(Call& call);
template <class Call>
int GetOceanUnderwaterFogColor(Call& call);
template <class Call>
int SetOceanSurfaceColor(Call& call);
template <class Call>
int GetOceanSurfaceColor(Call& call);
template <class Call>
int SetOceanSurfaceColorFactor(Call& call);
template <class Call>
int GetOceanSurfaceColorFactor(Call& call);
template <class Call>
int SetOceanSurfaceColorMaxDistance(Call& call);
template <class Call>
int GetOceanSurfaceColorMaxDistance(Call& call);
template <class Call>
int GetOceanHeight(Call& call);
template <class Call>
int GetOceanNormal(Call& call);
template <class Call>
int SetOceanFoamMap(Call& call);
template <class Call>
int SetOceanFoamMapTiling(Call& call);
template <class Call>
int GetOceanFoamMapTiling(Call& call);
template <class Call>
int SetOceanNormalMapTiling(Call& call);
template <class Call>
int GetOceanNormalMapTiling(Call& call);
template <class Call>
int SetOceanReflectionNoiseScale(Call& call);
template <class Call>
int GetOceanReflectionNoiseScale(Call& call);
template <class Call>
int SetOceanRefractionNoiseScale(Call& call);
template <class Call>
int GetOceanRefractionNoiseScale(Call& call);
template <class Call>
int SetOceanFresnelPower(Call& call);
template <class Call>
int GetOceanFresnelPower(Call& call);
template <class Call>
int SetOceanFresnelBias(Call& call);
template <class Call>
int GetOceanFresnelBias(Call& call);
template <class Call>
int SetOceanReflectorBias(Call& call);
template <class Call>
int GetOceanReflectorBias(Call& call);
template <class Call>
int SetOceanDepthAttenuationFactor(Call& call);
template <class Call>
int GetOceanDepthAttenuationFactor(Call& call);
template <class Call>
int SetOceanReflectedObjectsMaxSurfaceDistance(Call& call);
template <class Call>
int GetOceanReflectedObjectsMaxSurfaceDistance(Call& call);
template <class Call>
int SetOceanFoamMapScrollingSpeed(Call& call);
template <class Call>
int GetOceanFoamMapScrollingSpeed(Call& call);
template <class Call>
int SetOceanNormalMapScrollingSpeed(Call& call);
template <class Call>
int GetOceanNormalMapScrollingSpeed(Call& call);
template <class Call>
int SetOceanUseFramebufferAsRefractionMap(Call& call);
template <class Call>
int GetOceanUseFramebufferAsRefractionMap(Call& call);

// --- Colour and post-processing ---
template <class Call>
int SetColorLevels(Call& call);
template <class Call>
int GetColorLevels(Call& call);
template <class Call>
int SetColorSaturation(Call& call);
template <class Call>
int GetColorSaturation(Call& call);
template <class Call>
int SetColorContrast(Call& call);
template <class Call>
int GetColorContrast(Call& call);
template <class Call>
int SetMonochromeFilter(Call& call);
template <class Call>
int GetMonochromeFilter(Call& call);
template <class Call>
int SetGammaCorrection(Call& call);
template <class Call>
int GetGammaCorrection(Call& call);
template <class Call>
int SetBloomIntensity(Call& call);
template <class Call>
int GetBloomIntensity(Call& call);
template <class Call>
int SetBloomThreshold(Call& call);
template <class Call>
int GetBloomThreshold(Call& call);
template <class Call>
int SetBloomColoring(Call& call);
template <class Call>
int GetBloomColoring(Call& call);
template <class Call>
int SetBloomMotionBlurFactor(Call& call);
template <class Call>
int GetBloomMotionBlurFactor(Call& call);
template <class Call>
int SetAmbientOcclusionIntensity(Call& call);
template <class Call>
int GetAmbientOcclusionIntensity(Call& call);
template <class Call>
int SetAmbientOcclusionDistance(Call& call);
template <class Call>
int GetAmbientOcclusionDistance(Call& call);
template <class Call>
int SetAmbientOcclusionSampleCount(Call& call);
template <class Call>
int GetAmbientOcclusionSampleCount(Call& call);
template <class Call>
int SetAmbientOcclusionDepthBias(Call& call);
template <class Call>
int GetAmbientOcclusionDepthBias(Call& call);
template <class Call>
int SetAmbientOcclusionColor(Call& call);
template <class Call>
int GetAmbientOcclusionColor(Call& call);
template <class Call>
int SetColorGradingIntensity(Call& call);
template <class Call>
int GetColorGradingIntensity(Call& call);
template <class Call>
int SetColorGradingFilteringMode(Call& call);
template <class Call>
int GetColorGradingFilteringMode(Call& call);
template <class Call>
int SetColorGradingTexture(Call& call);
template <class Call>
int SetColorGradingFadeTime(Call& call);
template <class Call>
int GetColorGradingFadeTime(Call& call);

// --- Terrain, physics, time factors, pause, rendering thresholds and reverb ---
template <class Call>
int GetTerrainHeight(Call& call);
template <class Call>
int GetTerrainNormal(Call& call);
template <class Call>
int GetTerrainStatus(Call& call);
template <class Call>
int SetTerrainTextureFilteringMode(Call& call);
template <class Call>
int SetTerrainLODSwitchThreshold(Call& call);
template <class Call>
int SetTerrainVegetationLayerMaxVisibleInstances(Call& call);
template <class Call>
int SetTerrainVegetationLayerVisible(Call& call);
template <class Call>
int SetTerrainVegetationLayerTextureFilteringMode(Call& call);
template <class Call>
int GetTerrainVegetationLayerCount(Call& call);
template <class Call>
int SetDynamicsTimeStep(Call& call);
template <class Call>
int GetDynamicsTimeStep(Call& call);
template <class Call>
int SetDynamicsIterationsPerStep(Call& call);
template <class Call>
int GetDynamicsIterationsPerStep(Call& call);
template <class Call>
int SetDynamicsGravity(Call& call);
template <class Call>
int GetDynamicsGravity(Call& call);
template <class Call>
int SetDynamicsFrameTimeFactor(Call& call);
template <class Call>
int GetDynamicsFrameTimeFactor(Call& call);
template <class Call>
int SetAnimationsFrameTimeFactor(Call& call);
template <class Call>
int GetAnimationsFrameTimeFactor(Call& call);
template <class Call>
int SetParticlesFrameTimeFactor(Call& call);
template <class Call>
int GetParticlesFrameTimeFactor(Call& call);
template <class Call>
int SetTrailsFrameTimeFactor(Call& call);
template <class Call>
int GetTrailsFrameTimeFactor(Call& call);
template <class Call>
int SetPaused(Call& call);
template <class Call>
int IsPaused(Call& call);
template <class Call>
int SetPerPixelLightingMinScreenSize(Call& call);
template <class Call>
int GetPerPixelLightingMinScreenSize(Call& call);
template <class Call>
int SetNormalMappingMinScreenSize(Call& call);
template <class Call>
int GetNormalMappingMinScreenSize(Call& call);
template <class Call>
int SetNormalMappingFadeScreenSize(Call& call);
template <class Call>
int GetNormalMappingFadeScreenSize(Call& call);
template <class Call>
int SetSpecularLightingMinScreenSize(Call& call);
template <class Call>
int GetSpecularLightingMinScreenSize(Call& call);
template <class Call>
int SetSpecularLightingFadeScreenSize(Call& call);
template <class Call>
int GetSpecularLightingFadeScreenSize(Call& call);
template <class Call>
int SetDynamicShadowsFadeDistance(Call& call);
template <class Call>
int GetDynamicShadowsFadeDistance(Call& call);
template <class Call>
int SetDynamicShadowsMaxDistance(Call& call);
template <class Call>
int GetDynamicShadowsMaxDistance(Call& call);
template <class Call>
int SetPotentiallyOccludedObjectMaxSize(Call& call);
template <class Call>
int GetPotentiallyOccludedObjectMaxSize(Call& call);
int SetSoundReverbPreset(lua_State* state);
int SetSoundReverbLevel(lua_State* state);

// --- Activation zones and sectorization ---
template <class Call>
int CreateActivationZone(Call& call);
template <class Call>
int SetActivationZoneExtents(Call& call);
template <class Call>
int EnableActivationZone(Call& call);
template <class Call>
int IsActivationZoneEnabled(Call& call);
template <class Call>
int DestroyActivationZone(Call& call);
template <class Call>
int DestroyAllActivationZones(Call& call);
template <class Call>
int GetActivationZoneCount(Call& call);
template <class Call>
int GetActivationZoneNameAt(Call& call);
template <class Call>
int Sectorize(Call& call);

}  // namespace ScenePackage
}  // namespace EngineCore
}  // namespace Nalvora
