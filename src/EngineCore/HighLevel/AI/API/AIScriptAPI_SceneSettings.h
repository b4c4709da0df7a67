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
#include "EngineCore/HighLevel/Scene/Scene.h"

namespace Nalvora {
namespace EngineCore {

class Resource;

namespace ScenePackage {

// The scene of the first argument, or null.
inline Scene* SceneArgument(lua_State* state) { return GetScriptHandleObject<Scene>(state, 1, kAIHandleKindScene); }
// Red, green and blue from the three arguments from `first` on, packed 0xRRGGBBAA with the alpha given.
uint32_t ColorArguments(lua_State* state, int first, float alpha);
// Red, green and blue of a packed colour; answers 3.
int PushColor(lua_State* state, uint32_t color);
// The low 8 bits of a mode argument truncated toward zero.
inline uint8_t ModeArgument(lua_State* state, int index) {
    return static_cast<uint8_t>(static_cast<uint32_t>(ReadScriptInteger(state, index)) & 0xFFu);
}
// The resource of the type named by the argument, with one reference for the caller, or null. The name, when
// it holds no '/', lies in the running AI model's folders; the factory checks the path it makes. `named` tells
// whether a name was given at all (a missing argument and "" name nothing and look nothing up). A texture the
// loader made without a picture (its file is missing) counts as none.
Resource* NamedResourceArgument(lua_State* state, int index, uint32_t type, bool& named);
// A plain number setting of the scene, stored as given / pushed (the fallback without a scene); the getters
// answer 1.
int SetSettingNumber(lua_State* state, float Scene::Settings::*field);
int GetSettingNumber(lua_State* state, float Scene::Settings::*field, float fallback = 0.0f);
int SetOceanNumber(lua_State* state, float Scene::OceanSettings::*field);
int GetOceanNumber(lua_State* state, float Scene::OceanSettings::*field, float fallback = 0.0f);

// --- Background, sky box, ambient colours and fog ---
int SetBackgroundColor(lua_State* state);
int GetBackgroundColor(lua_State* state);
int SetBackgroundOpacity(lua_State* state);
int GetBackgroundOpacity(lua_State* state);
int SetBackgroundTexture(lua_State* state);
int SetBackgroundTextureUVOffset(lua_State* state);
int SetBackgroundTextureUVScale(lua_State* state);
int SetBackgroundTextureAddressingMode(lua_State* state);
int SetBackgroundTextureFilteringMode(lua_State* state);
int SetBackgroundPixelMap(lua_State* state);
int SetSkyBoxColor(lua_State* state);
int GetSkyBoxColor(lua_State* state);
int SetSkyBoxFaceMap(lua_State* state);
int SetAmbientColor(lua_State* state);
int GetAmbientColor(lua_State* state);
int SetShadowAmbientColor(lua_State* state);
int GetShadowAmbientColor(lua_State* state);
int SetFogDensity(lua_State* state);
int GetFogDensity(lua_State* state);
int SetFogColor(lua_State* state);
int GetFogColor(lua_State* state);
int SetDistanceFogStart(lua_State* state);
int GetDistanceFogStart(lua_State* state);
int SetHeightFogLevel(lua_State* state);
int GetHeightFogLevel(lua_State* state);
int SetHeightFogDensityFactor(lua_State* state);
int GetHeightFogDensityFactor(lua_State* state);

// --- Ocean ---
int CreateOcean(lua_State* state);
int DestroyOcean(lua_State* state);
int SetOceanWavesAmplitude(lua_State* state);
int GetOceanWavesAmplitude(lua_State* state);
int SetOceanWavesMeanHeight(lua_State* state);
int GetOceanWavesMeanHeight(lua_State* state);
int SetOceanWavesFrequency(lua_State* state);
int GetOceanWavesFrequency(lua_State* state);
int SetOceanUnderwaterFogDensity(lua_State* state);
int GetOceanUnderwaterFogDensity(lua_State* state);
int SetOceanUnderwaterFogColor(lua_State* state);
int GetOceanUnderwaterFogColor(lua_State* state);
int SetOceanSurfaceColor(lua_State* state);
int GetOceanSurfaceColor(lua_State* state);
int SetOceanSurfaceColorFactor(lua_State* state);
int GetOceanSurfaceColorFactor(lua_State* state);
int SetOceanSurfaceColorMaxDistance(lua_State* state);
int GetOceanSurfaceColorMaxDistance(lua_State* state);
int GetOceanHeight(lua_State* state);
int GetOceanNormal(lua_State* state);
int SetOceanFoamMap(lua_State* state);
int SetOceanFoamMapTiling(lua_State* state);
int GetOceanFoamMapTiling(lua_State* state);
int SetOceanNormalMapTiling(lua_State* state);
int GetOceanNormalMapTiling(lua_State* state);
int SetOceanReflectionNoiseScale(lua_State* state);
int GetOceanReflectionNoiseScale(lua_State* state);
int SetOceanRefractionNoiseScale(lua_State* state);
int GetOceanRefractionNoiseScale(lua_State* state);
int SetOceanFresnelPower(lua_State* state);
int GetOceanFresnelPower(lua_State* state);
int SetOceanFresnelBias(lua_State* state);
int GetOceanFresnelBias(lua_State* state);
int SetOceanReflectorBias(lua_State* state);
int GetOceanReflectorBias(lua_State* state);
int SetOceanDepthAttenuationFactor(lua_State* state);
int GetOceanDepthAttenuationFactor(lua_State* state);
int SetOceanReflectedObjectsMaxSurfaceDistance(lua_State* state);
int GetOceanReflectedObjectsMaxSurfaceDistance(lua_State* state);
int SetOceanFoamMapScrollingSpeed(lua_State* state);
int GetOceanFoamMapScrollingSpeed(lua_State* state);
int SetOceanNormalMapScrollingSpeed(lua_State* state);
int GetOceanNormalMapScrollingSpeed(lua_State* state);
int SetOceanUseFramebufferAsRefractionMap(lua_State* state);
int GetOceanUseFramebufferAsRefractionMap(lua_State* state);

// --- Colour and post-processing ---
int SetColorLevels(lua_State* state);
int GetColorLevels(lua_State* state);
int SetColorSaturation(lua_State* state);
int GetColorSaturation(lua_State* state);
int SetColorContrast(lua_State* state);
int GetColorContrast(lua_State* state);
int SetMonochromeFilter(lua_State* state);
int GetMonochromeFilter(lua_State* state);
int SetGammaCorrection(lua_State* state);
int GetGammaCorrection(lua_State* state);
int SetBloomIntensity(lua_State* state);
int GetBloomIntensity(lua_State* state);
int SetBloomThreshold(lua_State* state);
int GetBloomThreshold(lua_State* state);
int SetBloomColoring(lua_State* state);
int GetBloomColoring(lua_State* state);
int SetBloomMotionBlurFactor(lua_State* state);
int GetBloomMotionBlurFactor(lua_State* state);
int SetAmbientOcclusionIntensity(lua_State* state);
int GetAmbientOcclusionIntensity(lua_State* state);
int SetAmbientOcclusionDistance(lua_State* state);
int GetAmbientOcclusionDistance(lua_State* state);
int SetAmbientOcclusionSampleCount(lua_State* state);
int GetAmbientOcclusionSampleCount(lua_State* state);
int SetAmbientOcclusionDepthBias(lua_State* state);
int GetAmbientOcclusionDepthBias(lua_State* state);
int SetAmbientOcclusionColor(lua_State* state);
int GetAmbientOcclusionColor(lua_State* state);
int SetColorGradingIntensity(lua_State* state);
int GetColorGradingIntensity(lua_State* state);
int SetColorGradingFilteringMode(lua_State* state);
int GetColorGradingFilteringMode(lua_State* state);
int SetColorGradingTexture(lua_State* state);
int SetColorGradingFadeTime(lua_State* state);
int GetColorGradingFadeTime(lua_State* state);

// --- Terrain, physics, time factors, pause, rendering thresholds and reverb ---
int GetTerrainHeight(lua_State* state);
int GetTerrainNormal(lua_State* state);
int GetTerrainStatus(lua_State* state);
int SetTerrainTextureFilteringMode(lua_State* state);
int SetTerrainLODSwitchThreshold(lua_State* state);
int SetTerrainVegetationLayerMaxVisibleInstances(lua_State* state);
int SetTerrainVegetationLayerVisible(lua_State* state);
int SetTerrainVegetationLayerTextureFilteringMode(lua_State* state);
int GetTerrainVegetationLayerCount(lua_State* state);
int SetDynamicsTimeStep(lua_State* state);
int GetDynamicsTimeStep(lua_State* state);
int SetDynamicsIterationsPerStep(lua_State* state);
int GetDynamicsIterationsPerStep(lua_State* state);
int SetDynamicsGravity(lua_State* state);
int GetDynamicsGravity(lua_State* state);
int SetDynamicsFrameTimeFactor(lua_State* state);
int GetDynamicsFrameTimeFactor(lua_State* state);
int SetAnimationsFrameTimeFactor(lua_State* state);
int GetAnimationsFrameTimeFactor(lua_State* state);
int SetParticlesFrameTimeFactor(lua_State* state);
int GetParticlesFrameTimeFactor(lua_State* state);
int SetTrailsFrameTimeFactor(lua_State* state);
int GetTrailsFrameTimeFactor(lua_State* state);
int SetPaused(lua_State* state);
int IsPaused(lua_State* state);
int SetPerPixelLightingMinScreenSize(lua_State* state);
int GetPerPixelLightingMinScreenSize(lua_State* state);
int SetNormalMappingMinScreenSize(lua_State* state);
int GetNormalMappingMinScreenSize(lua_State* state);
int SetNormalMappingFadeScreenSize(lua_State* state);
int GetNormalMappingFadeScreenSize(lua_State* state);
int SetSpecularLightingMinScreenSize(lua_State* state);
int GetSpecularLightingMinScreenSize(lua_State* state);
int SetSpecularLightingFadeScreenSize(lua_State* state);
int GetSpecularLightingFadeScreenSize(lua_State* state);
int SetDynamicShadowsFadeDistance(lua_State* state);
int GetDynamicShadowsFadeDistance(lua_State* state);
int SetDynamicShadowsMaxDistance(lua_State* state);
int GetDynamicShadowsMaxDistance(lua_State* state);
int SetPotentiallyOccludedObjectMaxSize(lua_State* state);
int GetPotentiallyOccludedObjectMaxSize(lua_State* state);
int SetSoundReverbPreset(lua_State* state);
int SetSoundReverbLevel(lua_State* state);

// --- Activation zones and sectorization ---
int CreateActivationZone(lua_State* state);
int SetActivationZoneExtents(lua_State* state);
int EnableActivationZone(lua_State* state);
int IsActivationZoneEnabled(lua_State* state);
int DestroyActivationZone(lua_State* state);
int DestroyAllActivationZones(lua_State* state);
int GetActivationZoneCount(lua_State* state);
int GetActivationZoneNameAt(lua_State* state);
int Sectorize(lua_State* state);

}  // namespace ScenePackage
}  // namespace EngineCore
}  // namespace Nalvora
