// The receiver side of dynamic shadows. After the shadow renderer has drawn a light's shadow maps (up to four
// cascades, each a packed-depth colour texture or a real depth texture), every receiver of the light is drawn once
// more over the finished frame, multiplying it by the shadow colour where the receiver lies in shadow (or adding
// into its alpha in the soft-shadow mode). The comparison runs in a built-in fragment program chosen by cascade
// count, filtering and light kind, or, without fragment programs, in the texture units' depth comparison followed
// by a stage that adds the shadow colour.
#include <cmath>

#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceState.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

namespace Nalvora {
namespace EngineCore {

namespace {

constexpr uint32_t kCascadeCount = 4;

// Parameter names (tags) of the receiver programs: uFPCustom0 and on, and the light direction.
constexpr uint8_t kTagCustom0 = 5;
constexpr uint8_t kTagLightDirection = 15;

// How the chosen program's parameters are laid out.
enum ReceiverLayout : uint8_t {
    kLayoutCascades8,      // 2 to 4 cascades with the 8-sample filter
    kLayoutCascades4,      // with the 4-sample filter
    kLayoutCascades,       // without filter
    kLayoutSingle8,        // one cascade, 8 samples
    kLayoutSingle4,        // one cascade, 4 samples
    kLayoutSinglePosition, // one cascade, a light with a position and a range
    kLayoutSingle,         // one cascade, no filter
};

struct ReceiverChoice {
    uint32_t key;
    ReceiverLayout layout;
};

// Single-cascade keys by variant (8 samples, 4 samples, default), fade set or clear, and light facing / packed
// depth (L and P, L only, P only, neither).
const uint32_t kSingleKeys[3][2][4] = {
    {{72, 50, 70, 48}, {92, 86, 90, 84}},
    {{71, 49, 69, 47}, {91, 85, 89, 83}},
    {{68, 24, 67, 13}, {88, 82, 87, 81}},
};

// The red, green and blue bytes of a packed 0xRRGGBBAA colour as fractions.
float ShadowChannel(uint32_t color, uint32_t shift) { return static_cast<float>((color >> shift) & 0xFFu) / 255.0f; }

// Row r of a column-by-column matrix as a plane.
void RowOf(const Matrix44& m, uint32_t r, float plane[4]) {
    plane[0] = m[r];
    plane[1] = m[r + 4];
    plane[2] = m[r + 8];
    plane[3] = m[r + 12];
}

void PlanesOf(const Matrix44& m, float planes[4][4]) {
    for (uint32_t r = 0; r < 4; ++r) RowOf(m, r, planes[r]);
}

// The determinant of the upper 3 x 3 part: negative for a mirroring matrix.
float Determinant3(const Matrix44& m) {
    return m[0] * (m[5] * m[10] - m[6] * m[9]) - m[4] * (m[1] * m[10] - m[2] * m[9]) +
           m[8] * (m[1] * m[6] - m[2] * m[5]);
}

// The stage shows its texture; alpha comes from the current colour.
void ReplaceByTexture(GFXDeviceContext* context, uint32_t stage) {
    context->SetStageState(stage, kGFXStageColorOp, kGFXTextureOpSelectArg1);
    context->SetStageState(stage, kGFXStageColorArg1, kGFXTextureArgTexture);
    context->SetStageState(stage, kGFXStageAlphaOp, kGFXTextureOpSelectArg1);
    context->SetStageState(stage, kGFXStageAlphaArg1, kGFXTextureArgDiffuse);
}

void Filters(GFXDeviceContext* context, uint32_t stage, uint32_t address, uint32_t minFilter, uint32_t magFilter) {
    context->SetStageState(stage, kGFXStageAddressU, address);
    context->SetStageState(stage, kGFXStageAddressV, address);
    context->SetStageState(stage, kGFXStageMinFilter, minFilter);
    context->SetStageState(stage, kGFXStageMagFilter, magFilter);
}

void SetTexture(GFXDeviceContext* context, uint32_t stage, const GFXTexture* texture) {
    const uint8_t target =
        static_cast<uint8_t>(texture->GetStateFlags() & (kGFXTextureStateNonPowerOfTwo | kGFXTextureStateVolume));
    context->SetStageTexture(stage, texture->GetGPUName(), target);
}

// Every stage from `first` on loses its texture.
void UnbindFrom(GFXDeviceContext* context, uint32_t first, uint32_t unitCount) {
    for (uint32_t s = first; s < unitCount; ++s) {
        if (context->GetStage(s).texture != 0) context->SetStageTexture(s, 0, 0);
    }
}

}  // namespace

// --- Settings ---

// What the shadow renderer stores before a light's receiver pass: per cascade (0 to 3) its depth texture or
// its packed-depth colour texture (retained; null clears), the split distances, the fade distances, the
// filter radius in texels, the PCF sample count (0, 4 or 8), whether the receivers scale the shadow by their
// facing to the light, and the colour of full shadow (0xRRGGBBAA). Before each receiver: the cascade's
// texture-generation planes S, T, R and Q as the rows of a matrix (the cascade's texture matrix times the
// receiver's world matrix). Cascade indices above 3 are ignored.
void GFXDevice::SetShadowDepthTexture(uint32_t cascade, GFXTexture* texture) {
    if (cascade >= kCascadeCount) return;
    GFXTexture*& slot = m_frame.shadowDepthTextures[cascade];
    if (slot == texture) return;
    if (texture) texture->AddRef();
    if (slot) slot->Release();
    slot = texture;
}

void GFXDevice::SetShadowPackedDepthTexture(uint32_t cascade, GFXTexture* texture) {
    if (cascade >= kCascadeCount) return;
    GFXTexture*& slot = m_frame.shadowPackedDepthTextures[cascade];
    if (slot == texture) return;
    if (texture) texture->AddRef();
    if (slot) slot->Release();
    slot = texture;
}

void GFXDevice::SetShadowCascadeSplits(const float splits[4]) {
    for (uint32_t i = 0; i < kCascadeCount; ++i) m_frame.shadowCascadeDistances[i] = splits[i];
}

void GFXDevice::SetShadowFade(float start, float end) {
    m_frame.shadowParameterFloats[0] = start;
    m_frame.shadowParameterFloats[1] = end;
}

void GFXDevice::SetShadowCascadePlanes(uint32_t cascade, const Matrix44& planes) {
    if (cascade < kCascadeCount) m_frame.shadowMatrices[cascade] = planes;
}

// --- Stage binders ---

// One cascade's packed-depth or depth texture on a stage, as the beginning of the pass binds it. True.
bool GFXDevice::BindPackedShadowStage(uint32_t cascade, uint32_t stage) {
    GFXDeviceContext* context = GFXDeviceContext::GetCurrent();
    if (context == nullptr || cascade >= kCascadeCount || stage >= GFXDeviceContext::kMaxStages) return true;
    const GFXTexture* texture = m_frame.shadowPackedDepthTextures[cascade];
    if (texture == nullptr) return true;
    const uint32_t units = m_caps.maxTextureUnits < GFXDeviceContext::kMaxStages ? m_caps.maxTextureUnits
                                                                                   : GFXDeviceContext::kMaxStages;
    SetTexture(context, stage, texture);
    Filters(context, stage, kGFXAddressBorder, kGFXFilterMinPoint, kGFXFilterMagPoint);
    context->SetStageState(stage, kGFXStageTexGenMode, kGFXTexGenEyeLinear);
    ReplaceByTexture(context, stage);
    UnbindFrom(context, stage + 1, units);
    return true;
}

bool GFXDevice::BindDepthShadowStage(uint32_t cascade, uint32_t stage) {
    GFXDeviceContext* context = GFXDeviceContext::GetCurrent();
    if (context == nullptr || cascade >= kCascadeCount || stage >= GFXDeviceContext::kMaxStages) return true;
    const GFXTexture* texture = m_frame.shadowDepthTextures[cascade];
    if (texture == nullptr) return true;
    const uint32_t units = m_caps.maxTextureUnits < GFXDeviceContext::kMaxStages ? m_caps.maxTextureUnits
                                                                                   : GFXDeviceContext::kMaxStages;
    SetTexture(context, stage, texture);
    Filters(context, stage, kGFXAddressBorder, kGFXFilterMinPoint, kGFXFilterMagPoint);
    context->SetStageState(stage, kGFXStageMaxAnisotropy, 1);
    uint32_t next = stage + 1;
    if (m_caps.hasFixedFunctionPipeline) {
        // The receiver programs read the depth itself and compare it with their own coordinate (a texture read
        // with the comparison on gives no defined value to a program): only the combiners compare in the unit.
        context->SetStageDepthCompare(stage, !m_frame.useFragmentPrograms);
        context->SetStageState(stage, kGFXStageTexGenMode, kGFXTexGenEyeLinear);
        ReplaceByTexture(context, stage);
        const uint32_t colorStage = stage + 1;
        if (colorStage < units && m_shared.defaultTexture != nullptr) {
            // The comparison gives 1 where lit and 0 in shadow; adding the shadow colour turns that into white
            // or the shadow colour, which the blend multiplies the frame by.
            SetTexture(context, colorStage, m_shared.defaultTexture);
            context->SetStageState(colorStage, kGFXStageColorOp, kGFXTextureOpAdd);
            context->SetStageState(colorStage, kGFXStageColorArg1, kGFXTextureArgCurrent);
            context->SetStageState(colorStage, kGFXStageColorArg2, kGFXTextureArgFactor);
            context->SetStageState(colorStage, kGFXStageAlphaOp, kGFXTextureOpSelectArg1);
            context->SetStageState(colorStage, kGFXStageAlphaArg1, kGFXTextureArgCurrent);
            Filters(context, colorStage, kGFXAddressClamp, kGFXFilterMinPoint, kGFXFilterMagPoint);
            context->SetStageState(colorStage, kGFXStageTexGenMode, kGFXTexGenNone);
            context->SetState(kGFXStateTextureFactor, m_frame.shadowColor | 0xFFu);
            next = colorStage + 1;
        }
    }
    UnbindFrom(context, next, units);
    return true;
}

// --- The receiver pass ---

// A light's receiver pass: Begin (alphaOnly adds into the frame instead of multiplying it; the rectangle is
// the light's screen rectangle, -1..1 left, bottom, right, top, or null), one DrawShadowReceiver per receiver,
// End. The receiver draw compares against every cascade that has a texture, through a special fragment
// program chosen by cascade count, filtering and light kind when fragment programs are in use, else through
// the texture units' depth comparison. lightDirection is null for lights with a position, lightPosition null
// for the others (range -1). A receiver whose vertex side cannot be prepared is skipped. All answer true.
bool GFXDevice::BeginShadowReceiverPass(bool alphaOnly, const float* rectangle) {
    GFXDeviceContext* context = GFXDeviceContext::GetCurrent();
    if (context == nullptr) return true;
    context->ResetState();
    SetupViewport(1.0f, rectangle);
    context->GetProjectionMatrix() = m_frame.projectionMatrix;
    context->GetViewMatrix() = m_frame.viewMatrix;

    context->SetState(kGFXStateFillMode, kGFXFillSolid);
    context->SetState(kGFXStatePolygonOffsetEnable, 1);
    // The bias's slope factor is the units' value (-1) when slopes scale it, else 0.
    context->SetStateFloat(kGFXStateDepthBias, -1.0f);
    context->SetState(kGFXStateDepthBiasSlope, m_frame.useSlopeScaleDepthBias ? 1 : 0);
    context->SetState(kGFXStateCullEnable, 1);
    context->SetState(kGFXStateNormalizeEnable, 0);
    context->SetState(kGFXStateBlendEnable, 1);
    context->SetState(kGFXStateBlendSource, alphaOnly ? kGFXBlendOne : kGFXBlendZero);
    context->SetState(kGFXStateBlendDestination, alphaOnly ? kGFXBlendOne : kGFXBlendSourceColor);
    context->SetState(kGFXStateAlphaTestEnable, 0);
    context->SetStateFloat(kGFXStateAlphaRef, 0.0f);
    context->SetState(kGFXStateDepthWriteEnable, 0);
    context->SetState(kGFXStateFogEnable, 1);
    context->SetState(kGFXStateFogColor, m_frame.fogColor);
    context->SetStateFloat(kGFXStateFogDensity, m_frame.fogDensity);
    context->SetState(kGFXStateLightingEnable, 0);
    context->SetState(kGFXStateShadeMode, kGFXShadeFlat);
    context->SetState(kGFXStateCurrentColor, 0x000000FFu);

    for (uint32_t i = 0; i < kCascadeCount; ++i) {
        if (m_frame.shadowDepthTextures[i] != nullptr) {
            BindDepthShadowStage(i, i);
        } else if (m_frame.shadowPackedDepthTextures[i] != nullptr) {
            BindPackedShadowStage(i, i);
        } else {
            break;
        }
    }
    m_drawFlags.shadowPass = 1;
    return true;
}

// The special fragment program keys the receiver draw tries, in order, for the current shadow settings and
// the light given (keys without a text in the library are listed; creating them fails). The count written.
uint32_t GFXDevice::ListShadowReceiverPrograms(bool hasDirection, bool positionWithRange, bool fade,
                                               uint32_t keys[16]) const {
    uint32_t cascades = 0;
    while (cascades < kCascadeCount && (m_frame.shadowDepthTextures[cascades] != nullptr ||
                                        m_frame.shadowPackedDepthTextures[cascades] != nullptr)) {
        ++cascades;
    }
    const GFXTexture* first = m_frame.shadowDepthTextures[0] ? m_frame.shadowDepthTextures[0]
                                                             : m_frame.shadowPackedDepthTextures[0];
    const float width = first != nullptr ? static_cast<float>(first->GetWidth()) : 0.0f;
    const float radius = width > 0.0f ? m_frame.shadowParameterFloats[2] / width : 0.0f;
    const uint8_t samples = m_frame.shadowParameterBytes[0];
    const bool filtered = radius > 1e-10f;
    const bool facing = m_drawFlags.shadowPassNeedsNormals != 0;
    const bool packed = m_frame.shadowPackedDepthTextures[0] != nullptr;
    uint32_t count = 0;
    switch (cascades) {
        case 4:
            if (samples == 8 && filtered) keys[count++] = facing ? 34 : 23;
            if ((samples == 4 || samples == 8) && filtered) keys[count++] = facing ? 33 : 22;
            keys[count++] = facing ? 32 : 21;
            break;
        case 3: keys[count++] = facing ? 29 : 18; break;
        case 2: keys[count++] = facing ? 26 : 15; break;
        case 1: {
            const uint32_t column = facing ? (packed ? 0 : 1) : (packed ? 2 : 3);
            const uint32_t row = fade ? 0 : 1;
            // The packed variants fall back to the plain ones, whose texts unpack a packed depth as well and read
            // a depth texture's own depth (the unit does not compare while programs are in use).
            auto add = [&](uint32_t variant) {
                keys[count++] = kSingleKeys[variant][row][column];
                if (packed) keys[count++] = kSingleKeys[variant][row][column + 1];
            };
            if (samples == 8 && filtered && hasDirection) add(0);
            if ((samples == 4 || samples == 8) && filtered && hasDirection) add(1);
            if (positionWithRange) keys[count++] = facing ? 25 : 14;
            add(2);
            break;
        }
        default: break;
    }
    return count;
}

bool GFXDevice::DrawShadowReceiver(bool noProgram, const Vector3* lightDirection, const Vector3* lightPosition,
                                   float lightRange, float depthBias, bool fade) {
    GFXDeviceContext* context = GFXDeviceContext::GetCurrent();
    if (context == nullptr) return true;
    context->GetWorldMatrix() = m_frame.worldMatrix;

    // The whole description is the receiver's: bytes an earlier draw left for other stages must not reach its key.
    VertexProgramDesc& desc = m_drawFlags.vertexProgramDescription;
    desc = VertexProgramDesc();
    uint32_t cascades = 0;
    while (cascades < kCascadeCount && (m_frame.shadowDepthTextures[cascades] != nullptr ||
                                        m_frame.shadowPackedDepthTextures[cascades] != nullptr)) {
        float planes[4][4];
        PlanesOf(m_frame.shadowMatrices[cascades], planes);
        context->SetStageState(cascades, kGFXStageTexGenMode, kGFXTexGenEyeLinear);
        context->SetStageTexGenPlanes(cascades, planes);
        desc.texGen[cascades] = 3;
        ++cascades;
    }
    if (cascades == 0 && !noProgram) return true;

    context->SetState(kGFXStateCullSide, Determinant3(m_frame.worldMatrix) < 0.0f ? kGFXCullFront : kGFXCullBack);
    if (!ComputeVertexProgramDesc() || !ApplyVertexProgram()) return true;
    // The receiver programs read the eye position the vertex side outputs: without it there is nothing to compare.
    if (!desc.eyePositionOutput) {
        ResetPrograms();
        return true;
    }

    context->SetFragmentProgram(0, nullptr);
    if (m_frame.useFragmentPrograms && !noProgram) {
        // The light facing term needs a direction: a light with a position but no range stands in the direction
        // from the light to the receiver's origin (zero when they meet).
        Vector3 direction;
        if (lightDirection != nullptr) {
            direction = *lightDirection;
        } else if (lightPosition != nullptr) {
            const Matrix44& w = m_frame.worldMatrix;
            const Vector3 toReceiver = Vector3(w[12], w[13], w[14]) - *lightPosition;
            const float length = toReceiver.GetLength();
            if (length > 1e-6f) direction = Vector3(toReceiver.x / length, toReceiver.y / length, toReceiver.z / length);
        }
        const bool positionWithRange = lightPosition != nullptr && lightRange > 0.0f;

        const GFXTexture* first = m_frame.shadowDepthTextures[0] ? m_frame.shadowDepthTextures[0]
                                                                 : m_frame.shadowPackedDepthTextures[0];
        const float width = first != nullptr ? static_cast<float>(first->GetWidth()) : 0.0f;
        const float inverseWidth = width > 0.0f ? 1.0f / width : 0.0f;
        const float radius = m_frame.shadowParameterFloats[2] * inverseWidth;
        const float fadeStart = m_frame.shadowParameterFloats[0];
        const float fadeSpan = m_frame.shadowParameterFloats[1] - fadeStart;
        const uint32_t color = m_frame.shadowColor;
        const float colour[4] = {ShadowChannel(color, 24), ShadowChannel(color, 16), ShadowChannel(color, 8), 1.0f};
        const float fadeValues[4] = {fadeStart, 1.0f / (fadeSpan > 0.001f ? fadeSpan : 0.001f), 0.0f, depthBias};
        const float filter[4] = {radius, 2.0f, -1.0f, inverseWidth};
        static const float kOffsets[4][4] = {{1, 1, 0, 0}, {-1, 1, 0, 0}, {2, 0, 0, 0}, {0, 2, 0, 0}};
        const float* splits = m_frame.shadowCascadeDistances;
        const float directionValues[4] = {-direction.x, -direction.y, -direction.z, 0.0f};
        float positionValues[4] = {0.0f, 0.0f, 0.0f, lightRange};
        if (lightPosition != nullptr) {
            positionValues[0] = lightPosition->x;
            positionValues[1] = lightPosition->y;
            positionValues[2] = lightPosition->z;
        }
        static const float kConstantA[4] = {1.0f, 0.001f, 0.1f, -0.5f};
        static const float kConstantB[4] = {1.0f, 0.0f, 0.1f, -0.5f};
        static const float kConstantC[4] = {1.0f, 0.00005f, 0.1f, -0.5f};

        uint32_t keys[16];
        const uint32_t count = ListShadowReceiverPrograms(lightDirection != nullptr, positionWithRange, fade, keys);
        IntegerHashTable64<FragmentProgram>& cache = m_shared.fragmentPrograms[kGFXProgramsSpecial];
        for (uint32_t k = 0; k < count; ++k) {
            uint32_t index;
            if (!cache.Find(keys[k], index) && !CreateSpecialFragmentProgram(keys[k], 0)) continue;
            if (!cache.Find(keys[k], index) || !IsUsableProgramName(cache.GetValueAt(index).id)) continue;

            const float* slots[8] = {};
            uint32_t used = 0;
            int32_t directionSlot = -1;
            const bool facing = m_drawFlags.shadowPassNeedsNormals != 0;
            auto put = [&](const float* v) { slots[used++] = v; };
            if (cascades > 1) {
                const uint32_t taps = (keys[k] == 34 || keys[k] == 23) ? 4 : (keys[k] == 33 || keys[k] == 22) ? 2 : 0;
                put(colour);
                put(splits);
                put(fadeValues);
                put(taps != 0 ? filter : kConstantB);
                for (uint32_t t = 0; t < taps; ++t) put(kOffsets[t]);
                directionSlot = taps == 4 ? 8 : taps == 2 ? 6 : 4;
            } else if (keys[k] == 14 || keys[k] == 25) {
                put(colour);
                put(fadeValues);
                put(positionValues);
                put(kConstantC);
            } else {
                // Variant by the key's place in the single-cascade table.
                uint32_t taps = 0;
                for (uint32_t v = 0; v < 2; ++v) {
                    for (const auto& row : kSingleKeys[v]) {
                        for (uint32_t key : row) {
                            if (key == keys[k]) taps = v == 0 ? 4 : 2;
                        }
                    }
                }
                put(colour);
                put(fadeValues);
                put(taps != 0 ? filter : kConstantA);
                for (uint32_t t = 0; t < taps; ++t) put(kOffsets[t]);
                directionSlot = taps == 4 ? 7 : taps == 2 ? 5 : 3;
            }
            for (uint32_t s = 0; s < used; ++s) {
                context->SetFragmentProgramConstant(s, static_cast<uint8_t>(kTagCustom0 + s), slots[s][0], slots[s][1],
                                                    slots[s][2], slots[s][3]);
            }
            if (facing && directionSlot >= 0) {
                context->SetFragmentProgramConstant(static_cast<uint32_t>(directionSlot), kTagLightDirection,
                                                    directionValues[0], directionValues[1], directionValues[2], 0.0f);
            }
            const FragmentProgram& program = cache.GetValueAt(index);
            context->SetFragmentProgram(program.id, program.driverData);
            break;
        }
    }

    DrawPrimitives();
    ResetPrograms();
    return true;
}

bool GFXDevice::EndShadowReceiverPass() {
    if (GFXDeviceContext* context = GFXDeviceContext::GetCurrent()) {
        for (uint32_t i = 0; i < kCascadeCount; ++i) {
            if (m_frame.shadowDepthTextures[i] != nullptr && context->GetStage(i).depthCompareEnable) {
                context->SetStageDepthCompare(i, false);
            }
        }
    }
    m_drawFlags.shadowPass = 0;
    return true;
}

// A receiver drawn over the frame with the current world and view matrices and no shadow lookup. True.
bool GFXDevice::DrawReceiverSubsetUnshadowed() {
    return DrawShadowReceiver(true, nullptr, nullptr, -1.0f, 0.0f, false);
}

// --- The depth pass ---

// A shadow caster drawn into the bound shadow buffer: the current subset with the current material (the
// shadow renderer's caster material) as a lit draw without lights; the pass kind is the draw's depth offset
// (-1 for a point-light face, -2 for a directional light). Nothing is drawn without a vertex buffer or
// material, or when the weighted opacity is not above 1e-6. True.
bool GFXDevice::DrawShadowCasterSubset(bool wireframe, uint32_t reverseCulling, uint32_t channelMask, float opacity,
                                       float passKind) {
    // No lights are listed during a depth pass, so the lit draw is one unlit pass; the pass kind pushes the
    // caster's depth away from the light by that many units.
    return DrawLitPrimitives(wireframe, reverseCulling != 0, channelMask, opacity, passKind, 1.0f);
}

// Set while shadow casters are drawn: the generated programs output clip-space depth (packed into colour
// where the fragment side writes it) instead of the eye position.
void GFXDevice::SetDepthPass(bool on) { m_drawFlags.depthPass = on ? 1 : 0; }
bool GFXDevice::IsDepthPass() const { return m_drawFlags.depthPass != 0; }
// The fog values SetFog stored, in its order.
void GFXDevice::GetFog(float& density, uint32_t& color, float& nearDistance, float& farDistance, float& heightLevel,
                       float& heightDensityFactor, float& distanceStart) const {
    density = m_frame.fogDensity;
    color = m_frame.fogColor;
    nearDistance = m_frame.fogRangeNear;
    farDistance = m_frame.fogRangeFar;
    heightLevel = m_frame.fogHeight;
    heightDensityFactor = m_frame.fogHeightScale;
    distanceStart = m_frame.fogDistanceOffset;
}

// Clears the pass flag. True.
bool GFXDevice::ResetShadowPass() {
    m_drawFlags.shadowPass = 0;
    return true;
}

// --- The screen-space pass ---

// The packed-depth texture of cascade 0 projected over the screen; false without that texture.
bool GFXDevice::BeginScreenSpaceShadowPass() {
    const GFXTexture* texture = m_frame.shadowPackedDepthTextures[0];
    if (texture == nullptr) return false;
    GFXDeviceContext* context = GFXDeviceContext::GetCurrent();
    if (context == nullptr) return true;
    context->ResetState();
    SetupViewport(1.0f, nullptr);
    context->GetProjectionMatrix() = m_frame.projectionMatrix;
    context->GetViewMatrix() = m_frame.viewMatrix;

    // Clip space to the view's part of the texture: x' = (0.5 x + 0.5 w) * width + x0 * w, alike for y; in
    // texels for a rectangle texture.
    const float* view = GetViewRect();
    float sx = 1.0f;
    float sy = 1.0f;
    if (texture->GetStateFlags() & kGFXTextureStateNonPowerOfTwo) {
        sx = static_cast<float>(texture->GetWidth());
        sy = static_cast<float>(texture->GetHeight());
    }
    Matrix44 t;
    t[0] = 0.5f * view[2] * sx;
    t[5] = 0.5f * view[3] * sy;
    t[12] = (0.5f * view[2] + view[0]) * sx;
    t[13] = (0.5f * view[3] + view[1]) * sy;
    m_frame.shadowExtraMatrix = Matrix44::Multiply(Matrix44::Multiply(t, m_frame.projectionMatrix), m_frame.viewMatrix);

    context->SetState(kGFXStateFillMode, kGFXFillSolid);
    context->SetState(kGFXStatePolygonOffsetEnable, 1);
    context->SetStateFloat(kGFXStateDepthBias, -1.0f);
    context->SetState(kGFXStateDepthBiasSlope, m_frame.useSlopeScaleDepthBias ? 1 : 0);
    context->SetState(kGFXStateCullEnable, 1);
    context->SetState(kGFXStateNormalizeEnable, 0);
    context->SetState(kGFXStateBlendEnable, 1);
    context->SetState(kGFXStateBlendSource, kGFXBlendZero);
    context->SetState(kGFXStateBlendDestination, kGFXBlendSourceColor);
    context->SetState(kGFXStateAlphaTestEnable, 0);
    context->SetStateFloat(kGFXStateAlphaRef, 0.0f);
    context->SetState(kGFXStateDepthWriteEnable, 0);
    context->SetState(kGFXStateFogEnable, 1);
    context->SetState(kGFXStateFogColor, m_frame.fogColor);
    context->SetStateFloat(kGFXStateFogDensity, m_frame.fogDensity);
    context->SetState(kGFXStateLightingEnable, 0);
    context->SetState(kGFXStateShadeMode, kGFXShadeFlat);
    context->SetState(kGFXStateCurrentColor, 0x000000FFu);

    SetTexture(context, 0, texture);
    Filters(context, 0, kGFXAddressClamp, kGFXFilterMinLinear, kGFXFilterMagLinear);
    context->SetStageState(0, kGFXStageTexGenMode, kGFXTexGenEyeLinear);
    ReplaceByTexture(context, 0);
    UnbindFrom(context, 1, m_caps.maxTextureUnits < GFXDeviceContext::kMaxStages ? m_caps.maxTextureUnits
                                                                                 : GFXDeviceContext::kMaxStages);
    m_drawFlags.shadowPass = 1;
    return true;
}

bool GFXDevice::DrawScreenSpaceShadowReceiver() {
    GFXDeviceContext* context = GFXDeviceContext::GetCurrent();
    if (context == nullptr) return true;
    context->GetWorldMatrix() = m_frame.worldMatrix;
    float planes[4][4];
    PlanesOf(Matrix44::Multiply(m_frame.shadowExtraMatrix, m_frame.worldMatrix), planes);
    context->SetStageTexGenPlanes(0, planes);
    VertexProgramDesc& desc = m_drawFlags.vertexProgramDescription;
    desc = VertexProgramDesc();
    desc.texGen[0] = 3;
    context->SetState(kGFXStateCullSide, Determinant3(m_frame.worldMatrix) < 0.0f ? kGFXCullFront : kGFXCullBack);
    if (!ComputeVertexProgramDesc() || !ApplyVertexProgram()) return true;
    context->SetFragmentProgram(0, nullptr);
    DrawPrimitives();
    ResetPrograms();
    return true;
}

}  // namespace EngineCore
}  // namespace Nalvora
