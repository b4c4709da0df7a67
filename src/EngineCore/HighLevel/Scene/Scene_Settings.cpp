// The scene's clamped rendering-setting setters: each keeps its field inside the range the renderer expects.
#include "EngineCore/HighLevel/Scene/Scene.h"

#include "EngineCore/LowLevel/Core/Math/MathUtils.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// Colour arrays hold A, R, G, B.
enum ColorChannel : uint32_t { kChannelA, kChannelR, kChannelG, kChannelB };

}  // namespace

// Rounds the request to one of four counts, 8, 16, 24 or 32, by its nearest multiple of 8 with
// halves going up: 11.9 gives 8, 12 gives 16, 27.9 gives 24 and 28 gives 32. Requests below 8 or
// above 32 end at the nearest of these.
void Scene::SetAmbientOcclusionSampleCount(float count) {
    // Written as comparisons that fail for NaN, so NaN takes the largest count.
    float stepped = 32.0f;
    if (count < 12.0f) {
        stepped = 8.0f;
    } else if (count < 20.0f) {
        stepped = 16.0f;
    } else if (count < 28.0f) {
        stepped = 24.0f;
    }
    m_settings.ambientOcclusionSampleCount = stepped;
}

// This array has no alpha slot: red is element 0, so the ColorChannel indices, where red is 1,
// must not be used here.
void Scene::SetAmbientOcclusionColorR(float value) { m_settings.ambientOcclusionColor[0] = Clamp(value, 0.0f, 1.0f); }
void Scene::SetAmbientOcclusionColorG(float value) { m_settings.ambientOcclusionColor[1] = Clamp(value, 0.0f, 1.0f); }
void Scene::SetAmbientOcclusionColorB(float value) { m_settings.ambientOcclusionColor[2] = Clamp(value, 0.0f, 1.0f); }
void Scene::SetAmbientOcclusionDepthBias(float value) {
    m_settings.ambientOcclusionDepthBias = Clamp(value, 0.0f, 1.0f);
}
void Scene::SetAmbientOcclusionDistance(float value) {
    m_settings.ambientOcclusionDistance = Clamp(value, 0.0f, 100.0f);
}
void Scene::SetAmbientOcclusionIntensity(float value) {
    m_settings.ambientOcclusionIntensity = Clamp(value, 0.0f, 8.0f);
}
// Start and end are clamped separately and never compared, so a caller that needs start below end
// has to pass such a pair.
void Scene::SetAmbientOcclusionRangeStart(float value) {
    m_settings.ambientOcclusionRangeStart = Clamp(value, 0.0f, 9999.0f);
}
void Scene::SetAmbientOcclusionRangeEnd(float value) {
    m_settings.ambientOcclusionRangeEnd = Clamp(value, 0.0f, 9999.0f);
}

void Scene::SetMonochromeFilterR(float value) { m_settings.monochromeFilter[kChannelR] = Clamp(value, 0.0f, 1.0f); }
void Scene::SetMonochromeFilterG(float value) { m_settings.monochromeFilter[kChannelG] = Clamp(value, 0.0f, 1.0f); }
void Scene::SetMonochromeFilterB(float value) { m_settings.monochromeFilter[kChannelB] = Clamp(value, 0.0f, 1.0f); }
void Scene::SetMonochromeFilterA(float value) { m_settings.monochromeFilter[kChannelA] = Clamp(value, 0.0f, 1.0f); }

void Scene::SetGammaCorrection(float value) { m_settings.gammaCorrection = Clamp(value, 0.0f, 100.0f); }
// The one setting here that may go negative, down to -1.
void Scene::SetColorContrast(float value) { m_settings.colorContrast = Clamp(value, -1.0f, 100.0f); }
// Scene::Update advances colorGradingFadeProgress until it reaches this time. The progress is not
// reset here: with 2 already elapsed, a new time of 5 leaves 3 to run, and a new time of 1 leaves
// nothing to run.
void Scene::SetColorGradingFadeTime(float value) { m_settings.colorGradingFadeTime = Clamp(value, 0.0f, 8.0f); }
void Scene::SetColorGradingIntensity(float value) { m_settings.colorGradingIntensity = Clamp(value, 0.0f, 1.0f); }

void Scene::SetColorSaturationR(float value) { m_settings.colorSaturation[kChannelR] = Clamp(value, 0.0f, 1.0f); }
void Scene::SetColorSaturationG(float value) { m_settings.colorSaturation[kChannelG] = Clamp(value, 0.0f, 1.0f); }
void Scene::SetColorSaturationB(float value) { m_settings.colorSaturation[kChannelB] = Clamp(value, 0.0f, 1.0f); }
void Scene::SetColorSaturationA(float value) { m_settings.colorSaturation[kChannelA] = Clamp(value, 0.0f, 1.0f); }

void Scene::SetColorLevelsR(float value) { m_settings.colorLevels[kChannelR] = Clamp(value, 0.0f, 2.0f); }
void Scene::SetColorLevelsG(float value) { m_settings.colorLevels[kChannelG] = Clamp(value, 0.0f, 2.0f); }
void Scene::SetColorLevelsB(float value) { m_settings.colorLevels[kChannelB] = Clamp(value, 0.0f, 2.0f); }
// Alpha stops at 1, while the three colour levels may go up to 2.
void Scene::SetColorLevelsA(float value) { m_settings.colorLevels[kChannelA] = Clamp(value, 0.0f, 1.0f); }

void Scene::SetBloomMotionBlurFactor(float value) { m_settings.bloomMotionBlurFactor = Clamp(value, 0.0f, 1.0f); }
void Scene::SetBloomColoring(float value) { m_settings.bloomColoring = Clamp(value, 0.0f, 1.0f); }
void Scene::SetBloomScale(float value) { m_settings.bloomScale = Clamp(value, 0.0f, 3.0f); }
void Scene::SetBloomThreshold(float value) { m_settings.bloomThreshold = Clamp(value, 0.0f, 1.0f); }
void Scene::SetBloomIntensity(float value) { m_settings.bloomIntensity = Clamp(value, 0.0f, 3.0f); }

void Scene::SetAuxEffectIntensity(float value) { m_settings.auxEffectIntensity = Clamp(value, 0.0f, 1.0f); }

// The upper limit depends on the index: 1 for parameters 0 to 3, 4 for parameter 4, and 9999 for
// parameters 5 and 6. A value of 6 is therefore stored as 1 at index 3, as 4 at index 4 and as 6
// at index 5.
void Scene::SetAuxEffectParameter(uint32_t index, float value) {
    static const float kHigh[7] = {1.0f, 1.0f, 1.0f, 1.0f, 4.0f, 9999.0f, 9999.0f};
    // An index of 7 or more is ignored without notice. The test must precede both array accesses,
    // and the literal must follow the size of kHigh.
    if (index < 7) m_settings.auxEffectParameters[index] = Clamp(value, 0.0f, kHigh[index]);
}

}  // namespace EngineCore
}  // namespace Nalvora
