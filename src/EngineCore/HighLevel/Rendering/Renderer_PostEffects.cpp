// A main view's post-effects: the render target's effect table filled from the scene's and the camera's settings,
// slot by slot in a fixed order, before the frame's post-processing starts.
#include <cmath>
#include <initializer_list>

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectAttributeSupport.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectCameraAttributes.h"
#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelMap.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

namespace Nalvora {
namespace EngineCore {

namespace {

using Target = GFXRenderTarget;

// Writes consecutive parameters from the first index on.
void SetParameters(Target& target, uint32_t first, std::initializer_list<float> values) {
    // The index advances after each write, so a first index of 6 with four values fills 6 to 9.
    // The order of the values in the braces is therefore the table's layout.
    for (float value : values) target.SetPostEffectParameter(first++, value);
}

// The texture a camera's distortion map draws from: the texture itself, or a pixel map's texture.
GFXTexture* DistortionTexture(const ObjectCameraAttributes& camera) {
    // The map is held as a plain resource and its kind alone decides the unchecked cast, so kind
    // and resource must agree. A missing map or another kind gives null, which keeps the effect
    // off.
    Resource* map = camera.GetDistortionMap();
    if (map == nullptr) return nullptr;
    if (camera.GetDistortionMapKind() == kMapTypeTexture) return static_cast<GFXTexture*>(map);
    if (camera.GetDistortionMapKind() == kMapTypePixelMap) return static_cast<GFXPixelMap*>(map)->GetTexture();
    return nullptr;
}

}  // namespace

// Each slot is switched on or off on every full pass, so an effect that was on last frame cannot
// linger. Parameters are written only for effects that are on; those of a disabled effect keep
// their old values.
void Renderer::SetupPostEffects(Object* camera) {
    Observe(kStepSetupPostEffects);
    GFXRenderTarget* target = m_device->GetRenderTarget();
    if (target == nullptr) return;
    ObjectCameraAttributes* attributes = camera != nullptr ? camera->GetCameraAttributes() : nullptr;
    // Without a scene or camera settings the effect slots stay as they were, but the target's
    // post-processing frame is still begun.
    if (m_currentScene == nullptr || attributes == nullptr) {
        target->BeginPostProcessingFrame();
        return;
    }
    Target& t = *target;
    const Scene::Settings& s = m_currentScene->GetSettings();
    const ObjectCameraAttributes::PostProcess& c = attributes->GetPostProcess();
    const float nearDistance = attributes->GetNearDistance();
    const float farDistance = attributes->GetFarDistance();
    auto enable = [&t](uint32_t slot, bool on) { t.SetPostEffectEnabled(slot, on ? 1 : 0); };

    // The first of the four values acts as the strength, and near zero it turns the effect off.
    // Saturation and the monochrome filter follow the same pattern.
    bool on = s.colorLevels[0] > 0.001f;
    enable(Target::kPostEffectColorLevels, on);
    if (on) SetParameters(t, 6, {s.colorLevels[0], s.colorLevels[1], s.colorLevels[2], s.colorLevels[3]});

    on = s.colorSaturation[0] > 0.001f;
    enable(Target::kPostEffectColorSaturation, on);
    if (on) {
        SetParameters(t, 10, {s.colorSaturation[0], s.colorSaturation[1], s.colorSaturation[2], s.colorSaturation[3]});
    }

    // Blur is only worth running when the focus range leaves part of the view out of focus. With
    // near 1, far 1000 and a focus from 1 to 1000 everything is sharp, so the slot is off.
    on = c.depthBlur > 0.001f &&
         (c.depthBlurFocusMin > nearDistance + 0.001f || c.depthBlurFocusMax < farDistance - 0.001f);
    enable(Target::kPostEffectDepthBlur, on);
    if (on) {
        const float range = farDistance - nearDistance;
        // Focus distances become fractions of the view's depth: with near 1 and far 101, a focus
        // start of 26 gives 0.25. The lower bound keeps both fractions just above zero.
        const float start = (std::fmax(c.depthBlurFocusMin, nearDistance + 0.001f) - nearDistance) / range;
        const float end = (std::fmax(c.depthBlurFocusMax, nearDistance + 0.001f) - nearDistance) / range;
        SetParameters(t, 19, {c.depthBlur, start, end, nearDistance, farDistance});
    }

    // The product is tested, so a zero in either the factor or the amplitude is enough to turn the
    // effect off.
    on = c.distortion * c.distortionAmplitude > 0.001f;
    enable(Target::kPostEffectDistortion, on);
    if (on) SetParameters(t, 35, {c.distortion, c.distortionAmplitude, c.distortionFrequency, c.distortionTiling});

    GFXTexture* map = DistortionTexture(*attributes);
    on = c.distortionMapFactor * c.distortionMapAmplitude > 0.001f && map != nullptr;
    enable(Target::kPostEffectDistortionMap, on);
    if (on) {
        // The addressing modes are cast because the parameter table holds floats only.
        SetParameters(t, 55,
                      {c.distortionMapFactor, c.distortionMapAmplitude, c.distortionMapOffsetU, c.distortionMapOffsetV,
                       c.distortionMapScaleU, c.distortionMapScaleV, static_cast<float>(c.distortionMapAddressingU),
                       static_cast<float>(c.distortionMapAddressingV)});
    }
    // Passing null when the effect is off keeps the target from holding on to an earlier camera's
    // map; the distortion mesh below is handled the same way.
    t.SetDistortionMap(on ? map : nullptr);

    GFXMesh* mesh = attributes->GetDistortionMesh();
    on = mesh != nullptr && c.distortionMeshEnabled != 0;
    enable(Target::kPostEffectDistortionMesh, on);
    if (on) {
        // The clear colour's channels run from 0 to 255 and are scaled to 0 to 1, so 51 becomes
        // 0.2.
        SetParameters(t, 63,
                      {c.distortionMeshClear != 0 ? 1.0f : 0.0f, c.distortionMeshClearColor[0] / 255.0f,
                       c.distortionMeshClearColor[1] / 255.0f, c.distortionMeshClearColor[2] / 255.0f});
    }
    t.SetDistortionMesh(on ? mesh : nullptr);

    on = c.velocityBlur > 0.001f;
    enable(Target::kPostEffectVelocityBlur, on);
    if (on) {
        t.SetPostEffectParameter(52, c.velocityBlur);
        t.SetViewProjectionMatrix(attributes->GetViewProjection());
    }

    on = c.motionBlur > 0.001f;
    enable(Target::kPostEffectMotionBlur, on);
    if (on) t.SetPostEffectParameter(14, c.motionBlur);

    // Bloom needs both some intensity and a threshold below the top of the range; at 0.999 or more
    // it is switched off.
    on = s.bloomIntensity > 0.001f && s.bloomThreshold < 0.999f;
    enable(Target::kPostEffectBloom, on);
    if (on) {
        // Written as two runs because index 3 lies between them and is not set here.
        SetParameters(t, 0, {s.bloomIntensity, s.bloomThreshold, s.bloomScale});
        SetParameters(t, 4, {s.bloomColoring, s.bloomMotionBlurFactor});
    }

    on = s.monochromeFilter[0] > 0.001f;
    enable(Target::kPostEffectMonochromeFilter, on);
    if (on) {
        SetParameters(t, 15,
                      {s.monochromeFilter[0], s.monochromeFilter[1], s.monochromeFilter[2], s.monochromeFilter[3]});
    }

    // The absolute value matters: a negative contrast is a real setting, so -0.5 enables the
    // effect just as 0.5 does.
    on = std::fabs(s.colorContrast) > 0.001f;
    enable(Target::kPostEffectColorContrast, on);
    if (on) t.SetPostEffectParameter(49, s.colorContrast);

    // A gamma of 1 changes nothing, so the pass is skipped there, as it is for zero or negative
    // values.
    on = s.gammaCorrection > 0.001f && std::fabs(s.gammaCorrection - 1.0f) > 0.001f;
    enable(Target::kPostEffectGammaCorrection, on);
    if (on) t.SetPostEffectParameter(67, s.gammaCorrection);

    GFXTexture* lookup = m_currentScene->GetColorGradingTexture();
    GFXTexture* previous = m_currentScene->GetPreviousColorGradingTexture();
    // The share of the fade already done: 0.5 elapsed out of 2 gives 0.25. A fade time of zero
    // gives 0 instead of a division by zero.
    const float progress = std::fabs(s.colorGradingFadeTime) < 1e-6f
                               ? 0.0f
                               : s.colorGradingFadeProgress / s.colorGradingFadeTime;
    // Grading also runs without a current lookup while the previous one is still fading, so
    // removing a lookup can fade out gradually. Once the progress reaches 1 the slot switches off.
    on = s.colorGradingIntensity > 0.001f && (lookup != nullptr || (previous != nullptr && progress < 0.999999f));
    enable(Target::kPostEffectColorGrading, on);
    if (on) {
        SetParameters(t, 68, {s.colorGradingIntensity, progress, static_cast<float>(s.colorGradingFilteringMode)});
        t.SetColorGradingLookups(lookup, previous);
    }

    on = s.ambientOcclusionIntensity > 0.001f && s.ambientOcclusionDistance > 0.001f;
    enable(Target::kPostEffectAmbientOcclusion, on);
    if (on) {
        SetParameters(t, 24,
                      {s.ambientOcclusionIntensity, s.ambientOcclusionDistance, s.ambientOcclusionSampleCount,
                       s.ambientOcclusionDepthBias, s.ambientOcclusionRangeStart, s.ambientOcclusionRangeEnd,
                       s.ambientOcclusionColor[0], s.ambientOcclusionColor[1], s.ambientOcclusionColor[2],
                       nearDistance, farDistance});
        // The projection is handed over only while ambient occlusion is on, together with the near
        // and far distances at the end of its parameters.
        t.SetCameraProjectionMatrix(attributes->GetProjection());
    }

    // The outline's colour, depth threshold, width and fade distances, in the scene's order.
    const float* outline = s.auxEffectParameters;
    on = s.auxEffectIntensity > 1e-6f && outline[4] > 1e-6f;
    enable(Target::kPostEffectOutline, on);
    if (on) {
        // The scene stores the colour first, in elements 0 to 2, while the table wants it after
        // the threshold, width and fade values, hence the changed order.
        SetParameters(t, 39,
                      {s.auxEffectIntensity, outline[3], outline[4], outline[5], outline[6], outline[0], outline[1],
                       outline[2], nearDistance, farDistance});
    }

    // Coefficients, eye centre, lens centre, input scale and output scale, as the stereoscopic view wrote them.
    const float* warp = attributes->GetStereoBlock();
    // All four coefficients at exactly zero mean no warp. The comparison has no tolerance, so
    // small or negative coefficients still enable it.
    on = warp[0] != 0.0f || warp[1] != 0.0f || warp[2] != 0.0f || warp[3] != 0.0f;
    enable(Target::kPostEffectLensWarp, on);
    if (on) {
        SetParameters(t, 71, {warp[0], warp[1], warp[2], warp[3]});
        // The block and the table order the centres differently: elements 4 and 5 go to 77 and 78,
        // elements 6 and 7 to 75 and 76.
        SetParameters(t, 77, {warp[4], warp[5]});
        SetParameters(t, 75, {warp[6], warp[7]});
        SetParameters(t, 79, {warp[8], warp[9], warp[10], warp[11]});
    }

    // This comes last so that the frame begins with all slots and parameters already in place.
    target->BeginPostProcessingFrame();
}

}  // namespace EngineCore
}  // namespace Nalvora
