// The state of one light pass in the current context: matrices, raster states, culling, the material's depth,
// blending and alpha test with the mesh instance's overrides, fog, the fixed-function material colours and the
// lights in object space; and the vertex program constants of the fog and the skinning matrices.
#include <cmath>
#include <cstddef>
#include <cstring>
#include <initializer_list>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceState.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceDetail.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// Name indices of the vertex program parameters these constants fill.
constexpr uint8_t kNameModelMatrixRow1 = 11;
constexpr uint8_t kNameHeightFogParams = 36;
constexpr uint8_t kNameSkinMatrices = 72;
// First vertex program slot of the skinning palette (three rows per matrix).
constexpr uint32_t kSkinMatrixFirstSlot = 2;

uint32_t Channel(uint32_t color, uint32_t shift) { return (color >> shift) & 0xFF; }

// A material colour moved toward an override by n / 255 (n 0..255) channel by channel, in signed integers
// truncated toward zero; a weight of 0 keeps the colour, 255 takes the override whole.
uint32_t MixColor(uint32_t color, uint32_t override, int32_t n) {
    uint32_t result = 0;
    for (uint32_t shift = 0; shift < 32; shift += 8) {
        const int32_t c = static_cast<int32_t>(Channel(color, shift));
        const int32_t o = static_cast<int32_t>(Channel(override, shift));
        result |= static_cast<uint32_t>(c + (o - c) * n / 255) << shift;
    }
    return result;
}

// A material colour with an override whose weight k is a fraction.
uint32_t ApplyOverride(uint32_t color, uint32_t override, float k) {
    if (!(k >= 1e-6f)) return color;
    if (k > 0.999999f) return override;
    return MixColor(color, override, static_cast<int32_t>(k * 255.0f));
}

uint32_t ApplyOverride(uint32_t color, uint32_t override) { return GFXDevice::ApplyColorOverride(color, override); }

// emissive + ambient x scene ambient, channel by channel on all four channels, saturated.
uint32_t BaseColor(uint32_t emissive, uint32_t ambient, uint32_t sceneAmbient) {
    uint32_t result = 0;
    for (uint32_t shift = 0; shift < 32; shift += 8) {
        const uint32_t product = Channel(ambient, shift) * Channel(sceneAmbient, shift) / 255;
        const uint32_t sum = Channel(emissive, shift) + product;
        result |= (sum > 255 ? 255 : sum) << shift;
    }
    return result;
}

// Red, green and blue doubled with saturation; alpha kept.
uint32_t DoubleColor(uint32_t color) {
    uint32_t result = color & 0xFF;
    for (uint32_t shift = 8; shift < 32; shift += 8) {
        const uint32_t doubled = Channel(color, shift) * 2;
        result |= (doubled > 255 ? 255 : doubled) << shift;
    }
    return result;
}

uint32_t Bits(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// The bits of two floats side by side, the first in the low word, in one load.
uint64_t Bits(const float (&values)[2]) {
    uint64_t bits;
    std::memcpy(&bits, values, sizeof(bits));
    return bits;
}

// The render states the material-dependent part of a pass may write.
constexpr uint64_t StateBits(std::initializer_list<GFXRenderState> states) {
    uint64_t bits = 0;
    for (GFXRenderState state : states) bits |= uint64_t{1} << state;
    return bits;
}
constexpr uint64_t kMaterialPassStates =
    StateBits({kGFXStateLineWidth, kGFXStateFillMode, kGFXStatePolygonOffsetEnable, kGFXStateDepthBias,
               kGFXStateDepthBiasSlope, kGFXStateDepthTestEnable, kGFXStateDepthWriteEnable, kGFXStateDepthFunc,
               kGFXStateBlendSource, kGFXStateBlendDestination, kGFXStateBlendEnable, kGFXStateAlphaTestEnable,
               kGFXStateAlphaFunc, kGFXStateAlphaRef, kGFXStateFogEnable, kGFXStateFogDensity, kGFXStateFogColor,
               kGFXStateMaterialEmissive, kGFXStateMaterialAmbient, kGFXStateMaterialDiffuse,
               kGFXStateMaterialSpecular, kGFXStateMaterialShininess, kGFXStateCurrentColor, kGFXStateShadeMode});

// The effect map 0 texture whose alpha decides alpha blending: the override's when it gives one, else the material
// slot's (of the kind given) at its first frame.
const GFXTexture* EffectMap0AlphaTexture(uint8_t overrideKind, RefCounter* override, const GFXMaterial* material,
                                         GFXMapKind slotKind) {
    if (overrideKind != kGFXMapNone && override != nullptr) {
        return GFXMaterial::GetTextureOfMap(override, static_cast<GFXMapKind>(overrideKind), 0.0f);
    }
    if (material == nullptr) return nullptr;
    // A slot of the plain kind holds the texture itself.
    RefCounter* map = material->GetMap(GFXMaterial::kEffectMap0);
    return slotKind == kGFXMapTexture ? static_cast<GFXTexture*>(map)
                                      : GFXMaterial::GetTextureOfMap(map, slotKind, 0.0f);
}

// Determinant of the upper-left 3 x 3 of a column-by-column matrix.
float Determinant3(const Matrix44& m) {
    return m[0] * (m[5] * m[10] - m[9] * m[6]) - m[4] * (m[1] * m[10] - m[9] * m[2]) +
           m[8] * (m[1] * m[6] - m[5] * m[2]);
}

}  // namespace

// A material colour with a colour override whose low byte is its strength: 0 keeps the colour, 255 takes the
// override whole (its low byte included), between them each byte moves by strength / 255, truncated.
uint32_t GFXDevice::ApplyColorOverride(uint32_t color, uint32_t override) {
    const uint32_t weight = override & 0xFF;
    if (weight == 0) return color;
    if (weight == 255) return override;
    return MixColor(color, override, static_cast<int32_t>(weight));
}

// --- The pass ---

namespace {

// The projection (its second column negated while the image is mirrored vertically), view and world matrices into
// the context. Inline: the pass below runs it for every pass of every draw.
[[gnu::always_inline]] inline void CopyPassMatrices(GFXDeviceContext& context, const Matrix44& projection,
                                                    bool flipRenderY, const Matrix44& view, const Matrix44& world) {
    Matrix44& out = context.GetProjectionMatrix();
    out = projection;
    if (flipRenderY) {
        out[4] = -out[4];
        out[5] = -out[5];
        out[6] = -out[6];
    }
    context.GetViewMatrix() = view;
    context.GetWorldMatrix() = world;
}

}  // namespace

// Copies the projection, view and world matrices. True.
bool GFXDevice::ApplyTransforms() {
    GFXDeviceContext* context = GFXDeviceContext::GetCurrent();
    if (context == nullptr) return true;
    CopyPassMatrices(*context, m_frame.projectionMatrix, m_frame.flipRenderY, m_frame.viewMatrix, m_frame.worldMatrix);
    return true;
}

// One light pass's state in the current context, in this order: the matrices, the raster states, culling and
// normalization, the material's depth, blending and alpha test, fog, the material colours and the lights
// in object space. True.
bool GFXDevice::ApplyTransformsAndLights() {
    GFXDeviceContext* context = GFXDeviceContext::GetCurrent();
    if (context != nullptr) {
        CopyPassMatrices(*context, m_frame.projectionMatrix, m_frame.flipRenderY, m_frame.viewMatrix,
                         m_frame.worldMatrix);
    }
    ApplyCulling();
    // The raster states, the material's depth, blending and alpha test, fog and the material colours write no
    // state another part writes, so they run as one group. With the same inputs as the group's last run in this
    // context, and none of its states changed since, every write would store what the context holds: only the
    // frame's pass results are taken back.
    const GFXMaterial* material = m_frame.currentMaterial;
    if (context == nullptr || material == nullptr) {
        ApplyRasterStates();
        ApplyMaterialRenderStates();
        ApplyFog();
        ApplyMaterialColors();
    } else {
        const FrameState& f = m_frame;
        GFXDevicePassMemo& memo = m_passMemo;
        // Effect map 0's slot kind: with the flag words of the last run it is the kind that run found.
        const bool sameFlags = memo.context != nullptr && material->GetFlags() == memo.inputs[21] &&
                               material->GetFlags2() == memo.inputs[22];
        const uint32_t slotKind = sameFlags ? (memo.inputs[20] >> 8) & 0xFu
                                            : static_cast<uint32_t>(material->GetMapKind(GFXMaterial::kEffectMap0));
        const GFXTexture* effectMap0 =
            EffectMap0AlphaTexture(f.mapOverrideKinds[kGFXOverrideEffectMap0], f.mapOverrides[kGFXOverrideEffectMap0],
                                   material, static_cast<GFXMapKind>(slotKind));
        // The texture's format tells whether it has alpha (a format too large to hold here gives the answer instead).
        uint32_t effectMap0Key = 0;
        if (effectMap0 != nullptr) {
            const uint32_t format = effectMap0->GetFormat();
            effectMap0Key =
                format < 0xFFFFEu ? (format + 1) << 12 : 0xFFFFFu << 12 | (effectMap0->HasAlpha() ? 64u : 0u);
        }
        const bool lit = f.selectedLights[0].GetCount() != 0 || f.selectedLights[1].GetCount() != 0 ||
                         f.selectedLights[2].GetCount() != 0;
        // Every input of the group, word by word; floats by their bits. Two words that stand side by side in the
        // frame or the material are taken as one pair (low word first), read with one load and compared at once.
        const auto pair = [](uint32_t low, uint32_t high) { return uint64_t{low} | uint64_t{high} << 32; };
        const auto inputs = [&](auto&& take) {
            take(0, Bits(f.lineWidth));
            take(1, Bits(f.depthBiasUnits));
            take(2, uint32_t{f.wireframe} | uint32_t{f.depthBiasUsesSlope} << 8 |
                        uint32_t{f.depthTestEnable} << 16 | uint32_t{f.depthWriteEnable} << 24);
            take(3, uint32_t{f.additivePass} | uint32_t{f.fogEnabled} << 8 | uint32_t{f.heightFogEnabled} << 16 |
                        uint32_t{f.useVertexPrograms} << 24);
            take(4, pair(f.colorOverrides[0], f.colorOverrides[1]));
            take(6, pair(f.colorOverrides[2], f.colorOverrides[3]));
            take(8, pair(f.fresnelColorOverride, Bits(f.fresnelOverrideWeight)));
            take(10, pair(Bits(f.opacityOverride), Bits(f.opacityOverrideWeight)));
            take(12, Bits(f.drawOpacity));
            take(13, Bits(f.opacityThresholdOverride));
            take(15, pair(f.fogColor, Bits(f.fogDensity)));
            take(17, f.sceneAmbientColor);
            take(18, Bits(f.shininessOverride));
            take(20, (lit ? 1u : 0u) | (f.currentVertexColorBuffer != nullptr ? 2u : 0u) |
                         (f.lightmapCoordinates != nullptr ? 4u : 0u) | (f.lightmapTexture != nullptr ? 8u : 0u) |
                         (m_caps.hasTextureEnvCombine != 0 ? 16u : 0u) | (m_caps.hasFragmentPrograms != 0 ? 32u : 0u) |
                         slotKind << 8 | effectMap0Key);
            take(21, pair(material->GetFlags(), material->GetFlags2()));
            take(23, uint32_t{material->GetShininess()} | uint32_t{material->GetOpacity()} << 8 |
                         uint32_t{material->GetOpacityThreshold()} << 16);
            take(24, pair(material->GetEmissiveColor(), material->GetAmbientColor()));
            take(26, pair(material->GetDiffuseColor(), material->GetSpecularColor()));
            take(28, material->GetFresnelColor());
        };
        // Compared as they are read, a pair with the two words it was stored as: the key is never stored in parts
        // and read back whole.
        uint64_t differ =
            memo.context == context && context->AreStatesUnchangedFor(&memo, kMaterialPassStates) ? 0 : 1;
        inputs([&memo, &differ](uint32_t index, auto value) {
            decltype(value) held;
            std::memcpy(&held, &memo.inputs[index], sizeof(held));
            differ |= value ^ held;
        });
        if (differ == 0) {
            m_frame.drawDiffuseColor = memo.drawDiffuseColor;
            m_frame.drawSpecularColor = memo.drawSpecularColor;
            m_frame.drawFresnelColor = memo.drawFresnelColor;
            m_frame.passOpacity = memo.passOpacity;
            m_frame.blendingActive = memo.blendingActive;
            m_frame.effectMap0AlphaBlend = memo.effectMap0AlphaBlend;
        } else {
            ApplyRasterStates();
            ApplyMaterialRenderStates();
            ApplyFog();
            ApplyMaterialColors();
            inputs([&memo](uint32_t index, auto value) { std::memcpy(&memo.inputs[index], &value, sizeof(value)); });
            memo.context = context;
            memo.drawDiffuseColor = m_frame.drawDiffuseColor;
            memo.drawSpecularColor = m_frame.drawSpecularColor;
            memo.drawFresnelColor = m_frame.drawFresnelColor;
            memo.passOpacity = m_frame.passOpacity;
            memo.blendingActive = m_frame.blendingActive;
            memo.effectMap0AlphaBlend = m_frame.effectMap0AlphaBlend;
            context->TakeChangedStates(&memo, kMaterialPassStates);
        }
    }
    ApplyLights();
    return true;
}

// Line width, fill mode and depth bias.
void GFXDevice::ApplyRasterStates() {
    GFXDeviceContext* context = GFXDeviceContext::GetCurrent();
    if (context == nullptr) return;
    context->SetStateFloat(kGFXStateLineWidth, m_frame.lineWidth);
    const float bias = m_frame.depthBiasUnits;
    bool offset = true;
    if (m_frame.wireframe) {
        context->SetState(kGFXStateFillMode, kGFXFillWireframe);
    } else {
        context->SetState(kGFXStateFillMode, kGFXFillSolid);
        offset = !(std::fabs(bias) < 1e-6f);
    }
    context->SetState(kGFXStatePolygonOffsetEnable, offset ? 1 : 0);
    context->SetStateFloat(kGFXStateDepthBias, offset ? bias : 0.0f);
    if (offset) context->SetState(kGFXStateDepthBiasSlope, m_frame.depthBiasUsesSlope);
}

// Cull enable and side, and normalization (sets the world-matrix-scaled flag). Inline: its one caller is the
// pass above, run for every pass of every draw.
[[gnu::always_inline]] inline void GFXDevice::ApplyCulling() {
    const GFXMaterial* material = m_frame.currentMaterial;
    const bool invert = m_frame.reverseCulling != 0;
    const bool twoSided = material != nullptr && material->HasFlag1(kMaterialFlagTwoSided);
    float determinant = Determinant3(m_frame.worldMatrix);
    if (m_frame.flipRenderY) determinant = -determinant;
    const bool backFaces = (determinant >= 0.0f) != invert;
    m_frame.worldMatrixScaled = std::fabs(determinant - 1.0f) >= 1e-6f ? 1 : 0;
    GFXDeviceContext* context = GFXDeviceContext::GetCurrent();
    if (context == nullptr) return;
    context->SetState(kGFXStateCullEnable, twoSided && !invert ? 0 : 1);
    context->SetState(kGFXStateCullSide, backFaces ? kGFXCullBack : kGFXCullFront);
    context->SetState(kGFXStateNormalizeEnable, m_frame.worldMatrixScaled && !m_frame.useVertexPrograms ? 1 : 0);
}

// The effect map 0 texture whose alpha decides alpha blending (a clip's first frame; none for a frame copy).
const GFXTexture* GFXDevice::Detail::GetEffectMap0AlphaTexture(const GFXDevice& device) {
    const GFXMaterial* material = device.m_frame.currentMaterial;
    return EffectMap0AlphaTexture(device.m_frame.mapOverrideKinds[kGFXOverrideEffectMap0],
                                  device.m_frame.mapOverrides[kGFXOverrideEffectMap0], material,
                                  material != nullptr ? material->GetMapKind(GFXMaterial::kEffectMap0) : kGFXMapNone);
}

// Depth test and write, the pass's colours and opacity, blending and alpha test.
void GFXDevice::ApplyMaterialRenderStates() {
    GFXDeviceContext* context = GFXDeviceContext::GetCurrent();
    const GFXMaterial* material = m_frame.currentMaterial;
    if (material == nullptr) {
        m_frame.passOpacity = 1.0f;
        m_frame.blendingActive = 0;
        if (context == nullptr) return;
        context->SetState(kGFXStateBlendEnable, 0);
        context->SetState(kGFXStateAlphaTestEnable, 0);
        context->SetState(kGFXStateDepthWriteEnable, m_frame.depthWriteEnable);
        context->SetState(kGFXStateDepthTestEnable, m_frame.depthTestEnable);
        context->SetState(kGFXStateDepthFunc, kGFXCompareLessEqual);
        return;
    }

    // Depth: a pass that writes depth without testing it still tests, with a test that always passes.
    const bool test = m_frame.depthTestEnable && material->HasFlag2(kMaterialFlag2DepthTest);
    const bool write = m_frame.depthWriteEnable && material->HasFlag1(kMaterialFlagDepthWrite) && !m_frame.additivePass;

    // Colours of the pass with the mesh instance's overrides.
    m_frame.drawDiffuseColor = ApplyOverride(material->GetDiffuseColor(), m_frame.colorOverrides[2]);
    m_frame.drawSpecularColor = ApplyOverride(material->GetSpecularColor(), m_frame.colorOverrides[3]);
    m_frame.drawFresnelColor =
        ApplyOverride(material->GetFresnelColor(), m_frame.fresnelColorOverride, m_frame.fresnelOverrideWeight);

    const GFXTexture* effectMap0 = Detail::GetEffectMap0AlphaTexture(*this);
    const bool alphaMap = effectMap0 != nullptr && effectMap0->HasAlpha();
    m_frame.effectMap0AlphaBlend = alphaMap && material->GetAlphaMode() == 0 ? 1 : 0;

    const float weight = m_frame.opacityOverrideWeight;
    m_frame.passOpacity =
        (material->GetOpacity() / 255.0f * (1.0f - weight) + m_frame.opacityOverride * weight) * m_frame.drawOpacity;
    m_frame.blendingActive = m_frame.passOpacity < 1.0f || m_frame.effectMap0AlphaBlend ||
                                     material->HasFlag1(kMaterialFlagFresnelOpacity) ||
                                     material->HasFlag2(kMaterialFlag2VertexAlpha)
                                 ? 1
                                 : 0;

    // The alpha-test reference, with the override mixed in by its weight.
    const bool useThreshold = material->HasFlag2(kMaterialFlag2UseOpacityThreshold);
    float threshold = material->GetOpacityThreshold() / 255.0f;
    const float thresholdWeight = m_frame.opacityThresholdOverride[1];
    if (thresholdWeight > 0.0f) {
        threshold = threshold * (1.0f - thresholdWeight) + m_frame.opacityThresholdOverride[0] * thresholdWeight;
    }

    if (context == nullptr) return;
    context->SetState(kGFXStateDepthTestEnable, test || write ? 1 : 0);
    context->SetState(kGFXStateDepthWriteEnable, write ? 1 : 0);
    context->SetState(kGFXStateDepthFunc, write && !test ? kGFXCompareAlways : kGFXCompareLessEqual);

    bool blend = false;
    bool alphaTest = false;
    float alphaRef = 0.0f;
    if (m_frame.blendingActive || m_frame.additivePass) {
        blend = true;
        context->SetState(kGFXStateBlendSource, kGFXBlendSourceAlpha);
        const bool one = material->HasFlag1(kMaterialFlagAdditive) || m_frame.additivePass;
        context->SetState(kGFXStateBlendDestination, one ? kGFXBlendOne : kGFXBlendInvSourceAlpha);
        if (useThreshold && (write || threshold >= 1e-6f)) {
            alphaTest = true;
            alphaRef = threshold;
        }
    } else if (material->HasFlag1(kMaterialFlagAdditive)) {
        blend = true;
        context->SetState(kGFXStateBlendSource, kGFXBlendOne);
        context->SetState(kGFXStateBlendDestination, kGFXBlendOne);
    } else if (alphaMap && material->GetAlphaMode() == 1) {
        alphaTest = true;
        alphaRef = useThreshold ? threshold : 0.0f;
    }
    context->SetState(kGFXStateBlendEnable, blend ? 1 : 0);
    context->SetState(kGFXStateAlphaTestEnable, alphaTest ? 1 : 0);
    if (alphaTest) {
        context->SetState(kGFXStateAlphaFunc, kGFXCompareGreater);
        context->SetStateFloat(kGFXStateAlphaRef, alphaRef);
    }
}

void GFXDevice::ApplyFog() {
    GFXDeviceContext* context = GFXDeviceContext::GetCurrent();
    if (context == nullptr) return;
    // Height fog needs the vertex programs: without them the draw is not fogged at all.
    const bool fog = m_frame.fogEnabled && m_frame.fogDensity > 0.0f &&
                     !(m_frame.heightFogEnabled && !m_frame.useVertexPrograms);
    context->SetState(kGFXStateFogEnable, fog ? 1 : 0);
    if (!fog) return;
    context->SetStateFloat(kGFXStateFogDensity, m_frame.fogDensity);
    context->SetState(kGFXStateFogColor, m_frame.additivePass ? 0x000000FFu : m_frame.fogColor);
}

void GFXDevice::ApplyMaterialColors() {
    GFXDeviceContext* context = GFXDeviceContext::GetCurrent();
    if (context == nullptr) return;
    const bool lit = m_frame.selectedLights[0].GetCount() != 0 || m_frame.selectedLights[1].GetCount() != 0 ||
                     m_frame.selectedLights[2].GetCount() != 0;
    const GFXMaterial* material = m_frame.currentMaterial;
    if (material == nullptr) {
        if (lit) {
            context->SetState(kGFXStateMaterialEmissive, 0x000000FFu);
            context->SetState(kGFXStateMaterialAmbient, 0x000000FFu);
            context->SetState(kGFXStateMaterialDiffuse, 0xFFFFFFFFu);
            context->SetState(kGFXStateMaterialSpecular, 0xFFFFFFFFu);
            context->SetState(kGFXStateMaterialShininess, 1);
            context->SetState(kGFXStateShadeMode, kGFXShadeSmooth);
        } else {
            context->SetState(kGFXStateShadeMode, kGFXShadeFlat);
            context->SetState(kGFXStateCurrentColor, 0x808080FFu);
        }
        return;
    }

    // The base colour: baked lighting replaces the emissive and ambient terms.
    const bool baked = material->HasFlag1(kMaterialFlagBakedLighting) &&
                       (m_frame.currentVertexColorBuffer != nullptr ||
                        (m_frame.lightmapCoordinates != nullptr && m_frame.lightmapTexture != nullptr));
    uint32_t base = 0;
    if (!baked) {
        const uint32_t emissive = ApplyOverride(material->GetEmissiveColor(), m_frame.colorOverrides[0]);
        const uint32_t ambient = ApplyOverride(material->GetAmbientColor(), m_frame.colorOverrides[1]);
        base = BaseColor(emissive, ambient, m_frame.sceneAmbientColor);
    }
    uint32_t diffuse = m_frame.drawDiffuseColor;
    // Generated fragment programs double their colour; without them or combiners the colours are doubled here.
    if (!m_caps.hasTextureEnvCombine && !m_caps.hasFragmentPrograms) {
        base = DoubleColor(base);
        diffuse = DoubleColor(diffuse);
    }
    context->SetState(kGFXStateMaterialEmissive, base);
    if (lit) {
        const float weight = m_frame.shininessOverride[1];
        const float shininess =
            128.0f * (material->GetShininess() / 255.0f * (1.0f - weight) + m_frame.shininessOverride[0] * weight);
        const int32_t power = static_cast<int32_t>(shininess);
        context->SetState(kGFXStateMaterialAmbient, 0);
        context->SetState(kGFXStateMaterialDiffuse, diffuse);
        context->SetState(kGFXStateMaterialSpecular, m_frame.drawSpecularColor);
        context->SetState(kGFXStateMaterialShininess, static_cast<uint32_t>(power > 1 ? power : 1));
        context->SetState(kGFXStateCurrentColor, diffuse);
    } else {
        context->SetState(kGFXStateCurrentColor, base);
    }
    context->SetState(kGFXStateShadeMode, kGFXShadeSmooth);
}

// Lighting and the context's light lists (left as they are while the fragment program lights per pixel). Inline
// for the same reason as ApplyCulling.
[[gnu::always_inline]] inline void GFXDevice::ApplyLights() {
    GFXDeviceContext* context = GFXDeviceContext::GetCurrent();
    if (context == nullptr) return;
    const Array<const LightRecord*>& directional = m_frame.selectedLights[0];
    const Array<const LightRecord*>& point = m_frame.selectedLights[1];
    const Array<const LightRecord*>& range = m_frame.selectedLights[2];
    const GFXMaterial* material = m_frame.currentMaterial;
    const bool perPixel = m_frame.useFragmentPrograms && material != nullptr &&
                          material->HasFlag1(kMaterialFlagPerPixelLighting) && m_drawFlags.lightingEnabled;
    if ((directional.IsEmpty() && point.IsEmpty() && range.IsEmpty()) || perPixel) {
        context->SetState(kGFXStateLightingEnable, 0);
        return;
    }
    context->SetState(kGFXStateLightingEnable, 1);
    // The context gives lights under the modelview (view x world): they go in object space. The matrix is read
    // once for all the lights; the sums are those of Matrix44's TransformVector and TransformPoint, added in the
    // same order in every lane, so the results are the same bits.
    const float* m = m_frame.inverseWorldMatrix.m;
    Array<GFXDeviceContext::DirectionalLight>& directionalOut = context->GetDirectionalLights();
    Array<GFXDeviceContext::PointLight>& pointOut = context->GetPointLights();
    // The slots are made first and written field by field (a record built aside and copied in whole stalls on
    // its own stores); every field is written, so the last pass's slots serve when the counts are the same.
    // Slots the storage could not grow to hold are left out.
    if (directionalOut.GetCount() != directional.GetCount()) {
        directionalOut.RemoveAll(false);
        directionalOut.AddEmpty(directional.GetCount(), false);
    }
    if (pointOut.GetCount() != point.GetCount() + range.GetCount()) {
        pointOut.RemoveAll(false);
        pointOut.AddEmpty(point.GetCount() + range.GetCount(), false);
    }
#if defined(__SSE2__)
    static_assert(sizeof(GFXDeviceContext::DirectionalLight) == 16 &&
                      offsetof(GFXDeviceContext::DirectionalLight, direction) == 4 &&
                      offsetof(GFXDeviceContext::PointLight, position) == 4 &&
                      offsetof(GFXDeviceContext::PointLight, attenuation) == 16,
                  "light records as the stores below write them");
    const __m128 c0 = _mm_loadu_ps(m);
    const __m128 c1 = _mm_loadu_ps(m + 4);
    const __m128 c2 = _mm_loadu_ps(m + 8);
    const __m128 c3 = _mm_loadu_ps(m + 12);
    const __m128 sign = _mm_set1_ps(-0.0f);
    // Counts and items in locals: the stores below could otherwise be taken to change them.
    GFXDeviceContext::DirectionalLight* directionalItems = directionalOut.GetItems();
    const uint32_t directionalCount = directionalOut.GetCount();
    const LightRecord* const* directionalLights = directional.GetItems();
    for (uint32_t i = 0; i < directionalCount; ++i) {
        const LightRecord* light = directionalLights[i];
        const __m128 sum = _mm_add_ps(_mm_add_ps(_mm_mul_ps(c0, _mm_set1_ps(light->position[0])),
                                                 _mm_mul_ps(c1, _mm_set1_ps(light->position[1]))),
                                      _mm_mul_ps(c2, _mm_set1_ps(light->position[2])));
        // Colour, then the negated direction: the record in one store.
        const __m128 shifted = _mm_castsi128_ps(_mm_slli_si128(_mm_castps_si128(_mm_xor_ps(sum, sign)), 4));
        const __m128 color = _mm_castsi128_ps(_mm_cvtsi32_si128(static_cast<int>(light->color)));
        _mm_storeu_ps(reinterpret_cast<float*>(&directionalItems[i]), _mm_move_ss(shifted, color));
    }
    GFXDeviceContext::PointLight* pointItems = pointOut.GetItems();
    const uint32_t pointCount = pointOut.GetCount();
    const LightRecord* const* pointLights = point.GetItems();
    const LightRecord* const* rangeLights = range.GetItems();
    const uint32_t pointLightCount = point.GetCount();
    const auto placePoint = [c0, c1, c2, c3](GFXDeviceContext::PointLight& out, const LightRecord* light) {
        const __m128 sum = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(c0, _mm_set1_ps(light->position[0])),
                                                            _mm_mul_ps(c1, _mm_set1_ps(light->position[1]))),
                                                 _mm_mul_ps(c2, _mm_set1_ps(light->position[2]))),
                                      c3);
        out.color = light->color;
        // The fourth lane lands on the attenuation, written after it.
        _mm_storeu_ps(out.position, sum);
        out.attenuation = light->inverseRange;
    };
    // The point lights, then the range lights, in two loops: no choice of list per slot.
    const uint32_t pointSlotCount = pointCount < pointLightCount ? pointCount : pointLightCount;
    for (uint32_t i = 0; i < pointSlotCount; ++i) placePoint(pointItems[i], pointLights[i]);
    for (uint32_t i = pointSlotCount; i < pointCount; ++i) placePoint(pointItems[i], rangeLights[i - pointLightCount]);
#else
    for (uint32_t i = 0; i < directionalOut.GetCount(); ++i) {
        const LightRecord* light = directional[i];
        const float x = light->position[0], y = light->position[1], z = light->position[2];
        GFXDeviceContext::DirectionalLight& out = directionalOut[i];
        out.color = light->color;
        out.direction[0] = -(m[0] * x + m[4] * y + m[8] * z);
        out.direction[1] = -(m[1] * x + m[5] * y + m[9] * z);
        out.direction[2] = -(m[2] * x + m[6] * y + m[10] * z);
    }
    for (uint32_t i = 0; i < pointOut.GetCount(); ++i) {
        const LightRecord* light = i < point.GetCount() ? point[i] : range[i - point.GetCount()];
        const float x = light->position[0], y = light->position[1], z = light->position[2];
        GFXDeviceContext::PointLight& out = pointOut[i];
        out.color = light->color;
        out.position[0] = m[0] * x + m[4] * y + m[8] * z + m[12];
        out.position[1] = m[1] * x + m[5] * y + m[9] * z + m[13];
        out.position[2] = m[2] * x + m[6] * y + m[10] * z + m[14];
        out.attenuation = light->inverseRange;
    }
#endif
}

// --- Vertex program constants ---

// The vertex program constants of the fog, then the skinning matrices of a draw skinned on the GPU, then the
// processor skinning and vertex streams (SkinAndSetupVertexStreams, whose answer it gives).
bool GFXDevice::UploadVertexProgramConstants() {
    GFXDeviceContext* context = GFXDeviceContext::GetCurrent();
    const VertexProgramDesc& desc = m_drawFlags.vertexProgramDescription;
    if (context != nullptr) {
        if (desc.heightFog) {
            const Matrix44& w = m_frame.worldMatrix;
            context->SetProgramConstant(0, kNameModelMatrixRow1, w[1], w[5], w[9], w[13]);
            context->SetProgramConstant(1, kNameHeightFogParams, m_frame.fogHeight, m_frame.fogHeightScale,
                                        -m_frame.fogDistanceOffset, 0.0f);
        } else if (desc.distanceFog) {
            context->SetProgramConstant(1, kNameHeightFogParams, 0.0f, m_frame.fogHeightScale,
                                        -m_frame.fogDistanceOffset, 0.0f);
        }
    }
    if (m_drawFlags.skinnedDraw && m_drawFlags.hardwareSkinning) UploadSkinMatrices();
    return SkinAndSetupVertexStreams();
}

// The first three rows of each skinning matrix as vertex program constants from slot 2 on; sets hardware
// skinning.
void GFXDevice::UploadSkinMatrices() {
    m_drawFlags.hardwareSkinning = 1;
    GFXDeviceContext* context = GFXDeviceContext::GetCurrent();
    if (context == nullptr) return;
    const Array<const Matrix44*>& matrices = m_frame.skinningMatrices;
    for (uint32_t i = 0; i < matrices.GetCount(); ++i) {
        const Matrix44* m = matrices[i];
        if (m == nullptr) continue;
        const uint32_t slot = kSkinMatrixFirstSlot + 3 * i;
        // Past the constant table the context refuses the slot; the name index is read by name-binding
        // drivers only.
        for (uint32_t r = 0; r < 3; ++r) {
            context->SetProgramConstant(slot + r, static_cast<uint8_t>(kNameSkinMatrices + 3 * i + r), (*m)[r],
                                        (*m)[r + 4], (*m)[r + 8], (*m)[r + 12]);
        }
    }
}

}  // namespace EngineCore
}  // namespace Nalvora
