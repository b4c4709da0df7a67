// The scene package's colour and post-processing settings: colour levels, saturation, contrast, monochrome
// filter, gamma, bloom, ambient occlusion and colour grading. The scene's own setters hold each value inside
// the range the renderer expects; these functions add no clamp of their own.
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
template <ClampedSetter R, ClampedSetter G, ClampedSetter B, ClampedSetter Factor, class Call>
int SetFourChannels(Call& call) {
    // The script passes red, green, blue and factor as arguments 2 to 5, and the template takes
    // its setters in that same order. The four setters have one type, so swapping two of them in
    // an instantiation compiles and silently mixes up the channels.
    Scene* scene = call.GetScene();
    // Leaves before the first setter, so a missing scene is never called through a member pointer.
    if (scene == nullptr) return call.ReturnNothing();
    (scene->*Factor)(call.Number(5));
    (scene->*R)(call.Number(2));
    (scene->*G)(call.Number(3));
    (scene->*B)(call.Number(4));
    return call.ReturnNothing();
}

// Red, green, blue, then the factor.
template <float (Scene::Settings::*Values)[4], class Call>
int GetFourChannels(Call& call) {
    const Scene* scene = call.GetScene();
    // Four zeros, so the caller gets the same number of results with or without a scene.
    if (scene == nullptr) return call.ReturnNumbers(0.0f, 0.0f, 0.0f, 0.0f);
    // The template parameter demands an array of exactly four floats, which keeps v[3] in bounds:
    // a field of another size does not compile. The array is read in place, not copied.
    const float* v = scene->GetSettings().*Values;
    // Turns the stored order back into the order of the setter's arguments. Stored 0.5, 1, 0.8,
    // 0.6 comes back as 1, 0.8, 0.6, 0.5, so the four results can be passed straight to the
    // matching setter.
    return call.ReturnNumbers(v[1], v[2], v[3], v[0]);
}

// For settings of one number. The setter is a template argument of type ClampedSetter, so just
// scene methods that take one float and return nothing fit; settings with other argument types
// need a function of their own.
template <ClampedSetter Set, class Call>
int SetClamped(Call& call) {
    Scene* scene = call.GetScene();
    // The parentheses around scene->*Set are required: a function call binds tighter than ->*, so
    // without them the line would not compile.
    if (scene != nullptr) (scene->*Set)(call.Number(2));
    return call.ReturnNothing();
}

using S = Scene::Settings;

}  // namespace

template <class Call>
int SetColorLevels(Call& call) {
    // The factor's setter, the one ending in A, goes last here although the factor is stored first
    // in the array.
    return SetFourChannels<&Scene::SetColorLevelsR, &Scene::SetColorLevelsG, &Scene::SetColorLevelsB,
                           &Scene::SetColorLevelsA>(call);
}
// Names the array that holds all four values written by the setter above; GetFourChannels puts
// them in the script's order.
template <class Call>
int GetColorLevels(Call& call) { return GetFourChannels<&S::colorLevels>(call); }

template <class Call>
int SetColorSaturation(Call& call) {
    // Same order as for the colour levels: red, green, blue, then the factor.
    return SetFourChannels<&Scene::SetColorSaturationR, &Scene::SetColorSaturationG, &Scene::SetColorSaturationB,
                           &Scene::SetColorSaturationA>(call);
}
template <class Call>
int GetColorSaturation(Call& call) { return GetFourChannels<&S::colorSaturation>(call); }

// The Scene:: qualifier matters: the script function and the scene's method share a name, and the
// qualified one picks the method.
template <class Call>
int SetColorContrast(Call& call) { return SetClamped<&Scene::SetColorContrast>(call); }
// Reads the stored setting, so a value that the scene's setter has clamped comes back clamped and
// not as it was passed.
template <class Call>
int GetColorContrast(Call& call) { return GetSettingNumber<&S::colorContrast>(call); }

template <class Call>
int SetMonochromeFilter(Call& call) {
    // The filter's factor is argument 5 of the script call, after the three colour components.
    return SetFourChannels<&Scene::SetMonochromeFilterR, &Scene::SetMonochromeFilterG, &Scene::SetMonochromeFilterB,
                           &Scene::SetMonochromeFilterA>(call);
}
template <class Call>
int GetMonochromeFilter(Call& call) { return GetFourChannels<&S::monochromeFilter>(call); }

template <class Call>
int SetGammaCorrection(Call& call) { return SetClamped<&Scene::SetGammaCorrection>(call); }
template <class Call>
int GetGammaCorrection(Call& call) { return GetSettingNumber<&S::gammaCorrection>(call); }

// --- Bloom ---

template <class Call>
int SetBloomIntensity(Call& call) { return SetClamped<&Scene::SetBloomIntensity>(call); }
// The bloom getters read fields of the scene settings directly, while the setters go through the
// scene's methods, which hold the ranges. Keep new bloom values on the same two paths.
template <class Call>
int GetBloomIntensity(Call& call) { return GetSettingNumber<&S::bloomIntensity>(call); }
template <class Call>
int SetBloomThreshold(Call& call) { return SetClamped<&Scene::SetBloomThreshold>(call); }
template <class Call>
int GetBloomThreshold(Call& call) { return GetSettingNumber<&S::bloomThreshold>(call); }
template <class Call>
int SetBloomColoring(Call& call) { return SetClamped<&Scene::SetBloomColoring>(call); }
template <class Call>
int GetBloomColoring(Call& call) { return GetSettingNumber<&S::bloomColoring>(call); }
template <class Call>
int SetBloomMotionBlurFactor(Call& call) { return SetClamped<&Scene::SetBloomMotionBlurFactor>(call); }
template <class Call>
int GetBloomMotionBlurFactor(Call& call) { return GetSettingNumber<&S::bloomMotionBlurFactor>(call); }

// --- Ambient occlusion ---

template <class Call>
int SetAmbientOcclusionIntensity(Call& call) { return SetClamped<&Scene::SetAmbientOcclusionIntensity>(call); }
template <class Call>
int GetAmbientOcclusionIntensity(Call& call) { return GetSettingNumber<&S::ambientOcclusionIntensity>(call); }
template <class Call>
int SetAmbientOcclusionDistance(Call& call) { return SetClamped<&Scene::SetAmbientOcclusionDistance>(call); }
template <class Call>
int GetAmbientOcclusionDistance(Call& call) { return GetSettingNumber<&S::ambientOcclusionDistance>(call); }

// The count truncated toward zero and taken unsigned (so a negative count is a large one); the scene steps it
// to 8, 16, 24 or 32.
template <class Call>
int SetAmbientOcclusionSampleCount(Call& call) {
    Scene* scene = call.GetScene();
    // The integer is made unsigned before it becomes a float: 12.9 is passed on as 12, while -1
    // becomes 4294967295 and reaches the scene as about 4.29e9. A direct conversion to float would
    // pass -1 instead.
    if (scene != nullptr)
        scene->SetAmbientOcclusionSampleCount(static_cast<float>(static_cast<uint32_t>(call.Integer(2))));
    return call.ReturnNothing();
}
// Returns the count as the scene stored it after stepping, so it can differ from the number the
// script asked for.
template <class Call>
int GetAmbientOcclusionSampleCount(Call& call) { return GetSettingNumber<&S::ambientOcclusionSampleCount>(call); }

template <class Call>
int SetAmbientOcclusionDepthBias(Call& call) { return SetClamped<&Scene::SetAmbientOcclusionDepthBias>(call); }
template <class Call>
int GetAmbientOcclusionDepthBias(Call& call) { return GetSettingNumber<&S::ambientOcclusionDepthBias>(call); }

// Three floats, not a packed colour: what is set reads back exactly.
template <class Call>
int SetAmbientOcclusionColor(Call& call) {
    Scene* scene = call.GetScene();
    if (scene == nullptr) return call.ReturnNothing();
    // This colour has no factor, so SetFourChannels does not fit; the three components go through
    // their own setters from arguments 2 to 4.
    scene->SetAmbientOcclusionColorR(call.Number(2));
    scene->SetAmbientOcclusionColorG(call.Number(3));
    scene->SetAmbientOcclusionColorB(call.Number(4));
    return call.ReturnNothing();
}

template <class Call>
int GetAmbientOcclusionColor(Call& call) {
    const Scene* scene = call.GetScene();
    // The result for a missing scene is the same as for black, and it keeps the count at three.
    if (scene == nullptr) return call.ReturnNumbers(0.0f, 0.0f, 0.0f);
    // Index 0 is red here, unlike in the four-float arrays above, where index 0 is the factor.
    const float* color = scene->GetSettings().ambientOcclusionColor;
    return call.ReturnNumbers(color[0], color[1], color[2]);
}

// --- Colour grading ---

template <class Call>
int SetColorGradingIntensity(Call& call) { return SetClamped<&Scene::SetColorGradingIntensity>(call); }
template <class Call>
int GetColorGradingIntensity(Call& call) { return GetSettingNumber<&S::colorGradingIntensity>(call); }

template <class Call>
int SetColorGradingFilteringMode(Call& call) {
    Scene* scene = call.GetScene();
    // The mode is read as a byte and not as a float, so it can't go through SetClamped.
    if (scene != nullptr) scene->SetColorGradingFilteringMode(call.Byte(2));
    return call.ReturnNothing();
}

template <class Call>
int GetColorGradingFilteringMode(Call& call) {
    const Scene* scene = call.GetScene();
    // Without a scene the answer is 0, which a script can't tell from a stored mode of 0.
    return call.ReturnNumber(scene != nullptr ? scene->GetSettings().colorGradingFilteringMode : 0);
}

// "" fades out to no lookup; a name that gives no texture changes nothing; the scene refuses, with its
// warning, a texture that is not a volume texture.
template <class Call>
int SetColorGradingTexture(Call& call) {
    Scene* scene = call.GetScene();
    if (scene == nullptr) return call.ReturnNothing();
    bool named = false;
    // A null texture has two meanings here, and the flag separates them: it is false when no name
    // was given and true when a name was given.
    Resource* texture = NamedResource(call.Text(2), kResourceTypeTexture, named);
    // With "" the flag is false, so null goes on to the scene and the lookup fades out. With a
    // name that gives no texture the flag is true and the current lookup stays. No reference is
    // held at this point, so nothing has to be released.
    if (named && texture == nullptr) return call.ReturnNothing();
    scene->SetColorGradingTexture(static_cast<GFXTexture*>(texture));
    // Gives back the reference from NamedResource. This also has to happen when the scene has
    // refused the texture, or the reference would leak.
    if (texture != nullptr) texture->Release();
    return call.ReturnNothing();
}

// The fade time is a setting of its own; setColorGradingTexture takes no time argument.
template <class Call>
int SetColorGradingFadeTime(Call& call) { return SetClamped<&Scene::SetColorGradingFadeTime>(call); }
template <class Call>
int GetColorGradingFadeTime(Call& call) { return GetSettingNumber<&S::colorGradingFadeTime>(call); }

// Made here for the package's tables (AIScriptAPI_Scene.cpp).
template int SetColorGradingTexture(ScriptCall&);
// Both call types are instantiated because the bodies are visible just in this .cpp. A function
// added above needs its own pair of lines here before a table in another file can link to it.
template int SetColorGradingTexture(NativeCall&);
template int GetAmbientOcclusionColor(ScriptCall&);
template int GetAmbientOcclusionColor(NativeCall&);
template int GetAmbientOcclusionDepthBias(ScriptCall&);
template int GetAmbientOcclusionDepthBias(NativeCall&);
template int GetAmbientOcclusionDistance(ScriptCall&);
template int GetAmbientOcclusionDistance(NativeCall&);
template int GetAmbientOcclusionIntensity(ScriptCall&);
template int GetAmbientOcclusionIntensity(NativeCall&);
template int GetAmbientOcclusionSampleCount(ScriptCall&);
template int GetAmbientOcclusionSampleCount(NativeCall&);
template int GetBloomColoring(ScriptCall&);
template int GetBloomColoring(NativeCall&);
template int GetBloomIntensity(ScriptCall&);
template int GetBloomIntensity(NativeCall&);
template int GetBloomMotionBlurFactor(ScriptCall&);
template int GetBloomMotionBlurFactor(NativeCall&);
template int GetBloomThreshold(ScriptCall&);
template int GetBloomThreshold(NativeCall&);
template int GetColorContrast(ScriptCall&);
template int GetColorContrast(NativeCall&);
template int GetColorGradingFadeTime(ScriptCall&);
template int GetColorGradingFadeTime(NativeCall&);
template int GetColorGradingFilteringMode(ScriptCall&);
template int GetColorGradingFilteringMode(NativeCall&);
template int GetColorGradingIntensity(ScriptCall&);
template int GetColorGradingIntensity(NativeCall&);
template int GetColorLevels(ScriptCall&);
template int GetColorLevels(NativeCall&);
template int GetColorSaturation(ScriptCall&);
template int GetColorSaturation(NativeCall&);
template int GetGammaCorrection(ScriptCall&);
template int GetGammaCorrection(NativeCall&);
template int GetMonochromeFilter(ScriptCall&);
template int GetMonochromeFilter(NativeCall&);
template int SetAmbientOcclusionColor(ScriptCall&);
template int SetAmbientOcclusionColor(NativeCall&);
template int SetAmbientOcclusionDepthBias(ScriptCall&);
template int SetAmbientOcclusionDepthBias(NativeCall&);
template int SetAmbientOcclusionDistance(ScriptCall&);
template int SetAmbientOcclusionDistance(NativeCall&);
template int SetAmbientOcclusionIntensity(ScriptCall&);
template int SetAmbientOcclusionIntensity(NativeCall&);
template int SetAmbientOcclusionSampleCount(ScriptCall&);
template int SetAmbientOcclusionSampleCount(NativeCall&);
template int SetBloomColoring(ScriptCall&);
template int SetBloomColoring(NativeCall&);
template int SetBloomIntensity(ScriptCall&);
template int SetBloomIntensity(NativeCall&);
template int SetBloomMotionBlurFactor(ScriptCall&);
template int SetBloomMotionBlurFactor(NativeCall&);
template int SetBloomThreshold(ScriptCall&);
template int SetBloomThreshold(NativeCall&);
template int SetColorContrast(ScriptCall&);
template int SetColorContrast(NativeCall&);
template int SetColorGradingFadeTime(ScriptCall&);
template int SetColorGradingFadeTime(NativeCall&);
template int SetColorGradingFilteringMode(ScriptCall&);
template int SetColorGradingFilteringMode(NativeCall&);
template int SetColorGradingIntensity(ScriptCall&);
template int SetColorGradingIntensity(NativeCall&);
template int SetColorLevels(ScriptCall&);
template int SetColorLevels(NativeCall&);
template int SetColorSaturation(ScriptCall&);
template int SetColorSaturation(NativeCall&);
template int SetGammaCorrection(ScriptCall&);
template int SetGammaCorrection(NativeCall&);
template int SetMonochromeFilter(ScriptCall&);
template int SetMonochromeFilter(NativeCall&);

}  // namespace ScenePackage
}  // namespace EngineCore
}  // namespace Nalvora
