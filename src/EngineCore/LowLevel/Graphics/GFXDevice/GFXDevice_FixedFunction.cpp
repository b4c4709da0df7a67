// The material of a light pass without fragment programs: the lightmap, the effect maps and, where a stage is
// needed only for its combiner, the default texture on consecutive stages, each with its texture-combiner state.
// Every chain applies the doubling of the lit colour exactly once; lighting, fog, blending and the material colours
// come from the pass state (GFXDevice_Transforms.cpp).
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceState.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"

namespace Nalvora {
namespace EngineCore {

namespace {

constexpr uint32_t kNone = 0;  // an argument left as the stage has it
constexpr uint32_t kPrimary = kGFXTextureArgDiffuse;
constexpr uint32_t kPrevious = kGFXTextureArgCurrent;
constexpr uint32_t kConstant = kGFXTextureArgFactor;
constexpr uint32_t kTexture = kGFXTextureArgTexture;
constexpr uint32_t kTexture0 = kGFXTextureArgStage0Texture;
constexpr uint32_t kTexture1 = kGFXTextureArgStage1Texture;

// One stage's combiner: colour operation with up to three arguments, alpha operation with two.
struct Combiner {
    uint32_t colorOp;
    uint32_t color[3];
    uint32_t alphaOp;
    uint32_t alpha[2];
};

void WriteCombiner(GFXDeviceContext* context, uint32_t stage, const Combiner& c) {
    static const GFXStageState kColorArgs[3] = {kGFXStageColorArg1, kGFXStageColorArg2, kGFXStageColorArg3};
    static const GFXStageState kAlphaArgs[2] = {kGFXStageAlphaArg1, kGFXStageAlphaArg2};
    context->SetStageState(stage, kGFXStageColorOp, c.colorOp);
    for (uint32_t i = 0; i < 3; ++i) {
        if (c.color[i] != kNone) context->SetStageState(stage, kColorArgs[i], c.color[i]);
    }
    context->SetStageState(stage, kGFXStageAlphaOp, c.alphaOp);
    for (uint32_t i = 0; i < 2; ++i) {
        if (c.alpha[i] != kNone) context->SetStageState(stage, kAlphaArgs[i], c.alpha[i]);
    }
}

Combiner Make(uint32_t colorOp, uint32_t c0, uint32_t c1, uint32_t c2, uint32_t alphaOp, uint32_t a0,
             uint32_t a1 = kNone) {
    return Combiner{colorOp, {c0, c1, c2}, alphaOp, {a0, a1}};
}

constexpr uint32_t kModulate = kGFXTextureOpModulate;
constexpr uint32_t kModulate2X = kGFXTextureOpModulate2X;
constexpr uint32_t kAdd = kGFXTextureOpAdd;
constexpr uint32_t kInterpolate = kGFXTextureOpInterpolate;
constexpr uint32_t kReplace = kGFXTextureOpSelectArg1;
constexpr uint32_t kBump = kGFXTextureOpBumpEnvMap;

}  // namespace

// The material's maps on consecutive stages with their combiners; a blend mode that cannot be built is drawn
// as mode 1 (written back to the description). True.
bool GFXDevice::SetupFixedFunctionMaterial() {
    GFXDeviceContext* context = GFXDeviceContext::GetCurrent();
    if (context == nullptr) return true;
    FragmentProgramDesc& desc = m_drawFlags.fragmentProgramDescription;
    const uint32_t units = m_caps.maxTextureUnits < GFXDeviceContext::kMaxStages ? m_caps.maxTextureUnits
                                                                                   : GFXDeviceContext::kMaxStages;

    // The constant colour carries the draw's opacity to every alpha argument that reads it.
    const float opacity = m_frame.passOpacity * 255.0f;
    const uint32_t alpha = !(opacity > 0.0f) ? 0u : (opacity >= 255.0f ? 255u : static_cast<uint32_t>(opacity));
    context->SetState(kGFXStateTextureFactor, alpha);

    uint32_t next = 0;
    // Sets a stage up and writes its combiner; the next stage index advances only when the set-up worked.
    auto stage = [&](bool (GFXDevice::*setup)(uint32_t), const Combiner& combiner) {
        if (next >= units || !(this->*setup)(next)) return;
        WriteCombiner(context, next, combiner);
        ++next;
    };

    if (!m_caps.hasTextureEnvCombine) {
        // The plain modulate environment: effect map 0 alone.
        if (desc.blendMode != 0 && SetupEffectMap0Stage(0)) next = 1;
    } else if (desc.blendMode >= 11) {
        Log::Warning(kLogCategoryRendering, "FFP : Material texture combinaison not currently supported");
    } else {
        const bool lightmapStage = desc.lightmap && m_caps.hasTextureEnvAdd;
        const bool crossbar = m_caps.hasTextureEnvCrossbar != 0;
        uint32_t mode = desc.blendMode;
        bool buildable = true;
        switch (mode) {
            case 2: case 8: case 9: buildable = !lightmapStage || units > 2; break;
            case 3: case 4: buildable = !lightmapStage && (crossbar || units > 2); break;
            case 5: buildable = m_caps.hasEnvBumpMapping && units > 2; break;
            case 6: case 7:
                buildable = !lightmapStage && m_caps.hasTextureEnvAdd && (crossbar || units > 2);
                break;
            case 10: buildable = false; break;
            default: break;
        }
        if (!buildable) {
            mode = 1;
            desc.blendMode = 1;
        }

        using Setup = bool (GFXDevice::*)(uint32_t);
        const Setup map0 = &GFXDevice::SetupEffectMap0Stage;
        const Setup map1 = &GFXDevice::SetupEffectMap1Stage;
        const Setup fallback = &GFXDevice::SetupFallbackTextureStage;
        const Combiner lightmap = Make(kAdd, kPrimary, kTexture, kNone, kReplace, kPrimary);
        const Combiner lighting = Make(kModulate2X, kPrevious, kPrimary, kNone, kModulate, kPrevious, kConstant);
        if (lightmapStage && mode != 5) stage(&GFXDevice::SetupLightmapStage, lightmap);
        const uint32_t a0 = next > 0 ? kPrevious : kPrimary;
        switch (mode) {
            case 0:
                stage(fallback, Make(kModulate2X, a0, kTexture, kNone, kModulate, kConstant,
                                     desc.vertexAlpha ? kPrimary : kTexture));
                break;
            case 2:
                stage(map0, Make(kModulate, a0, kTexture, kNone, kModulate, kConstant, kTexture));
                stage(map1, Make(kModulate2X, kPrevious, kTexture, kNone, kReplace, kPrevious));
                break;
            case 3: case 4: case 6: case 7: {
                const uint32_t op = mode == 3 || mode == 4 ? kInterpolate : kAdd;
                if (crossbar) {
                    // Both maps combined on stage 0 (reading stage 1's texture); stage 1 lights the result.
                    const Combiner first = mode == 3   ? Make(op, kTexture0, kTexture1, kPrimary, kReplace, kTexture0)
                                           : mode == 4 ? Make(op, kTexture1, kTexture0, kTexture1, kReplace, kTexture0)
                                                       : Make(op, kTexture0, kTexture1, kNone, kReplace, kTexture0);
                    stage(map0, first);
                    stage(map1, lighting);
                } else {
                    const Combiner second = mode == 3   ? Make(op, kPrevious, kTexture, kPrimary, kReplace, kPrevious)
                                            : mode == 4 ? Make(op, kTexture, kPrevious, kTexture, kReplace, kPrevious)
                                                        : Make(op, kTexture, kPrevious, kNone, kReplace, kPrevious);
                    stage(map0, Make(kReplace, kTexture, kNone, kNone, kReplace, kTexture));
                    stage(map1, second);
                    stage(fallback, lighting);
                }
                break;
            }
            case 5: {
                if (lightmapStage) {
                    stage(&GFXDevice::SetupLightmapStage, lightmap);
                } else {
                    stage(fallback, Make(kReplace, kPrimary, kNone, kNone, kReplace, kConstant));
                }
                stage(map0, Make(kModulate2X, kPrevious, kTexture, kNone, kModulate, kTexture, kPrevious));
                // Effect map 1 perturbs the coordinates of effect map 0 by the material's intensity.
                const GFXMaterial* material = m_frame.currentMaterial;
                const float k = material != nullptr ? material->GetIntensity(0) : 1.0f;
                const float bump[4] = {k, -k, -k, k};
                const uint32_t bumpStage = next;
                stage(map1, Make(kBump, kNone, kNone, kNone, kReplace, kPrevious));
                if (next > bumpStage) context->SetStageBumpMatrix(bumpStage, bump);
                break;
            }
            case 8:
                stage(map0, Make(kModulate2X, a0, kTexture, kNone, kModulate, kConstant, kTexture));
                stage(map1, Make(kReplace, kPrevious, kNone, kNone, kModulate, kPrevious, kTexture));
                break;
            case 9:
                stage(map0, Make(kModulate2X, a0, kTexture, kNone, kModulate, kConstant, kTexture));
                stage(map1, Make(kInterpolate, kPrevious, kTexture, kPrevious, kModulate, kPrevious, kTexture));
                break;
            default: {  // mode 1, and every fallback
                const bool alphaBlend = m_frame.effectMap0AlphaBlend != 0;
                if (desc.vertexAlpha && !alphaBlend) {
                    stage(map0, Make(kModulate2X, a0, kTexture, kNone, kModulate, kConstant, kPrimary));
                } else if (desc.vertexAlpha && m_frame.passOpacity <= 0.999999f) {
                    stage(map0, Make(kModulate2X, a0, kTexture, kNone, kModulate, kConstant, kTexture));
                    stage(fallback, Make(kReplace, kPrevious, kNone, kNone, kModulate, kPrevious, kPrimary));
                } else if (desc.vertexAlpha) {
                    stage(map0, Make(kModulate2X, a0, kTexture, kNone, kModulate, kPrimary, kTexture));
                } else {
                    stage(map0, Make(kModulate2X, a0, kTexture, kNone, kModulate, kConstant, kTexture));
                }
                break;
            }
        }
    }

    // Stages past the chain show nothing.
    for (uint32_t i = next; i < units; ++i) context->SetStageTexture(i, 0, 0);
    return true;
}

}  // namespace EngineCore
}  // namespace Nalvora
