// The scene package's colour and post-processing settings: colour levels, saturation, contrast, monochrome
// filter, gamma, bloom, ambient occlusion and colour grading. The scene's own setters hold each value inside
// the range the renderer expects; these functions add no clamp of their own.
#include <lua.hpp>

#include "EngineCore/HighLevel/AI/API/AIScriptAPI_SceneSettings.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

namespace Nalvora {
namespace EngineCore {
namespace ScenePackage {

namespace {

// The colour arrays of the settings hold the factor first: A, R, G, B.
typedef void (Scene::*ClampedSetter)(float);

// The factor first, then red, green and blue, each through its clamping setter.
int SetFourChannels(lua_State* state, ClampedSetter r, ClampedSetter g, ClampedSetter b, ClampedSetter factor) {
    Scene* scene = SceneArgument(state);
    if (scene == nullptr) return 0;
    (scene->*factor)(ReadScriptNumber(state, 5));
    (scene->*r)(ReadScriptNumber(state, 2));
    (scene->*g)(ReadScriptNumber(state, 3));
    (scene->*b)(ReadScriptNumber(state, 4));
    return 0;
}

// Red, green, blue, then the factor.
int GetFourChannels(lua_State* state, float (Scene::Settings::*values)[4]) {
    const Scene* scene = SceneArgument(state);
    if (scene == nullptr) return PushScriptNumbers(state, 0.0f, 0.0f, 0.0f, 0.0f);
    const float* v = scene->GetSettings().*values;
    return PushScriptNumbers(state, v[1], v[2], v[3], v[0]);
}

int SetClamped(lua_State* state, ClampedSetter set) {
    Scene* scene = SceneArgument(state);
    if (scene != nullptr) (scene->*set)(ReadScriptNumber(state, 2));
    return 0;
}

using S = Scene::Settings;

}  // namespace

int SetColorLevels(lua_State* state) {
    return SetFourChannels(state, &Scene::SetColorLevelsR, &Scene::SetColorLevelsG, &Scene::SetColorLevelsB,
                           &Scene::SetColorLevelsA);
}
int GetColorLevels(lua_State* state) { return GetFourChannels(state, &S::colorLevels); }

int SetColorSaturation(lua_State* state) {
    return SetFourChannels(state, &Scene::SetColorSaturationR, &Scene::SetColorSaturationG,
                           &Scene::SetColorSaturationB, &Scene::SetColorSaturationA);
}
int GetColorSaturation(lua_State* state) { return GetFourChannels(state, &S::colorSaturation); }

int SetColorContrast(lua_State* state) { return SetClamped(state, &Scene::SetColorContrast); }
int GetColorContrast(lua_State* state) { return GetSettingNumber(state, &S::colorContrast); }

int SetMonochromeFilter(lua_State* state) {
    return SetFourChannels(state, &Scene::SetMonochromeFilterR, &Scene::SetMonochromeFilterG,
                           &Scene::SetMonochromeFilterB, &Scene::SetMonochromeFilterA);
}
int GetMonochromeFilter(lua_State* state) { return GetFourChannels(state, &S::monochromeFilter); }

int SetGammaCorrection(lua_State* state) { return SetClamped(state, &Scene::SetGammaCorrection); }
int GetGammaCorrection(lua_State* state) { return GetSettingNumber(state, &S::gammaCorrection); }

// --- Bloom ---

int SetBloomIntensity(lua_State* state) { return SetClamped(state, &Scene::SetBloomIntensity); }
int GetBloomIntensity(lua_State* state) { return GetSettingNumber(state, &S::bloomIntensity); }
int SetBloomThreshold(lua_State* state) { return SetClamped(state, &Scene::SetBloomThreshold); }
int GetBloomThreshold(lua_State* state) { return GetSettingNumber(state, &S::bloomThreshold); }
int SetBloomColoring(lua_State* state) { return SetClamped(state, &Scene::SetBloomColoring); }
int GetBloomColoring(lua_State* state) { return GetSettingNumber(state, &S::bloomColoring); }
int SetBloomMotionBlurFactor(lua_State* state) { return SetClamped(state, &Scene::SetBloomMotionBlurFactor); }
int GetBloomMotionBlurFactor(lua_State* state) { return GetSettingNumber(state, &S::bloomMotionBlurFactor); }

// --- Ambient occlusion ---

int SetAmbientOcclusionIntensity(lua_State* state) {
    return SetClamped(state, &Scene::SetAmbientOcclusionIntensity);
}
int GetAmbientOcclusionIntensity(lua_State* state) {
    return GetSettingNumber(state, &S::ambientOcclusionIntensity);
}
int SetAmbientOcclusionDistance(lua_State* state) { return SetClamped(state, &Scene::SetAmbientOcclusionDistance); }
int GetAmbientOcclusionDistance(lua_State* state) { return GetSettingNumber(state, &S::ambientOcclusionDistance); }

// The count truncated toward zero and taken unsigned (so a negative count is a large one); the scene steps it
// to 8, 16, 24 or 32.
int SetAmbientOcclusionSampleCount(lua_State* state) {
    Scene* scene = SceneArgument(state);
    if (scene != nullptr) {
        scene->SetAmbientOcclusionSampleCount(static_cast<float>(static_cast<uint32_t>(ReadScriptInteger(state, 2))));
    }
    return 0;
}
int GetAmbientOcclusionSampleCount(lua_State* state) {
    return GetSettingNumber(state, &S::ambientOcclusionSampleCount);
}

int SetAmbientOcclusionDepthBias(lua_State* state) {
    return SetClamped(state, &Scene::SetAmbientOcclusionDepthBias);
}
int GetAmbientOcclusionDepthBias(lua_State* state) {
    return GetSettingNumber(state, &S::ambientOcclusionDepthBias);
}

// Three floats, not a packed colour: what is set reads back exactly.
int SetAmbientOcclusionColor(lua_State* state) {
    Scene* scene = SceneArgument(state);
    if (scene == nullptr) return 0;
    scene->SetAmbientOcclusionColorR(ReadScriptNumber(state, 2));
    scene->SetAmbientOcclusionColorG(ReadScriptNumber(state, 3));
    scene->SetAmbientOcclusionColorB(ReadScriptNumber(state, 4));
    return 0;
}

int GetAmbientOcclusionColor(lua_State* state) {
    const Scene* scene = SceneArgument(state);
    if (scene == nullptr) return PushScriptNumbers(state, 0.0f, 0.0f, 0.0f);
    const float* color = scene->GetSettings().ambientOcclusionColor;
    return PushScriptNumbers(state, color[0], color[1], color[2]);
}

// --- Colour grading ---

int SetColorGradingIntensity(lua_State* state) { return SetClamped(state, &Scene::SetColorGradingIntensity); }
int GetColorGradingIntensity(lua_State* state) { return GetSettingNumber(state, &S::colorGradingIntensity); }

int SetColorGradingFilteringMode(lua_State* state) {
    Scene* scene = SceneArgument(state);
    if (scene != nullptr) scene->SetColorGradingFilteringMode(ModeArgument(state, 2));
    return 0;
}

int GetColorGradingFilteringMode(lua_State* state) {
    const Scene* scene = SceneArgument(state);
    lua_pushnumber(state, scene != nullptr ? scene->GetSettings().colorGradingFilteringMode : 0);
    return 1;
}

// "" fades out to no lookup; a name that gives no texture changes nothing; the scene refuses, with its
// warning, a texture that is not a volume texture.
int SetColorGradingTexture(lua_State* state) {
    Scene* scene = SceneArgument(state);
    if (scene == nullptr) return 0;
    bool named = false;
    Resource* texture = NamedResourceArgument(state, 2, kResourceTypeTexture, named);
    if (named && texture == nullptr) return 0;
    scene->SetColorGradingTexture(static_cast<GFXTexture*>(texture));
    if (texture != nullptr) texture->Release();
    return 0;
}

int SetColorGradingFadeTime(lua_State* state) { return SetClamped(state, &Scene::SetColorGradingFadeTime); }
int GetColorGradingFadeTime(lua_State* state) { return GetSettingNumber(state, &S::colorGradingFadeTime); }

}  // namespace ScenePackage
}  // namespace EngineCore
}  // namespace Nalvora
