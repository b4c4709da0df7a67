// The ocean surface: one subset of the wave grid drawn with its textures on fixed units (scene depth first when
// there is one, then the normal map, foam, reflection and refraction maps), the built-in ocean programs with the
// projective matrices that map the surface onto the reflection and refraction maps, and the surface parameters.
// Without programs one texture is projected onto the surface by the fixed-function stages.
#include <cmath>

#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceState.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceDetail.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// Parameter names (tags) of the ocean programs.
constexpr uint8_t kTagTexGen0Row0 = 12;  // rows 1 to 3 four places apart each
// The four rows of this matrix take tags 13, 17, 21 and 25, interleaved with 12, 16, 20 and 24 of
// the first one.
constexpr uint8_t kTagTexGen1Row0 = 13;
// Consecutive from here: DrawOcean uses tags 64 to 68, paired with constant slots 8 to 12.
constexpr uint8_t kTagVertexCustom0 = 64;
// Consecutive as well, one tag per fragment slot: slot 0 has tag 5, slot 8 has tag 13.
constexpr uint8_t kTagFragmentCustom0 = 5;

// log2(e): the programs raise 2, not e, to the fog exponent.
constexpr float kLog2E = 1.442695f;

// Takes the byte at bit `shift` and scales it to 0..1: 0xFF800000 with shift 16 gives 128 / 255,
// about 0.502.
float Channel(uint32_t color, uint32_t shift) { return static_cast<float>((color >> shift) & 0xFFu) / 255.0f; }

// 1 / value, or `otherwise` where that would not be finite.
float InverseOr(float value, float otherwise) { return std::fabs(value) > 1e-12f ? 1.0f / value : otherwise; }

// The matrix mapping clip space onto texture space: x' = 0.5 x + 0.5 w, y' = ±0.5 y + 0.5 w.
Matrix44 ClipToTexture(bool flipY) {
    Matrix44 m;
    m[0] = 0.5f;
    m[5] = flipY ? -0.5f : 0.5f;
    // Storage is column by column, so elements 12 and 13 multiply w. After the divide by w, clip x
    // = -w lands on 0 and x = w on 1.
    m[12] = 0.5f;
    m[13] = 0.5f;
    return m;
}

}  // namespace

// Draws the current subset as the ocean surface: special programs 3 or 4 with 38, 39 or 56 and their
// parameters, or a projected texture without programs. Always true.
bool GFXDevice::DrawOcean(const OceanDrawParameters& p) {
    // Without a current context nothing is drawn and the answer is still true, so the result does
    // not tell a caller whether the surface appeared.
    GFXDeviceContext* context = GFXDeviceContext::GetCurrent();
    if (context == nullptr) return true;
    const bool depth = p.sceneDepthTexture != nullptr;

    // The reset has to come before the states set below, or it would undo them.
    context->ResetState();
    m_frame.reverseCulling = 0;
    m_frame.depthBiasUnits = 0.0f;
    m_frame.wireframe = p.wireframe ? 1 : 0;
    SetupViewport(1.0f, nullptr);
    ApplyTransformsAndLights();
    SetupVertexStreams();

    // Only with a scene depth texture is the surface blended over what lies behind it; without one
    // it replaces those pixels, and the two blend factors have no effect.
    context->SetState(kGFXStateBlendEnable, depth ? 1 : 0);
    context->SetState(kGFXStateBlendSource, kGFXBlendSourceAlpha);
    context->SetState(kGFXStateBlendDestination, kGFXBlendInvSourceAlpha);
    context->SetState(kGFXStateAlphaTestEnable, 0);
    context->SetState(kGFXStateDepthTestEnable, 1);
    context->SetState(kGFXStateDepthWriteEnable, 1);
    context->SetState(kGFXStateDepthFunc, kGFXCompareLessEqual);
    // With culling off the surface shows from both sides, so it does not vanish for a camera
    // beneath it.
    context->SetState(kGFXStateCullEnable, 0);

    // Every map keeps the unit its program reads: a missing one is replaced by the default texture there.
    const uint32_t anisotropy = m_caps.maxAnisotropy == 0 ? 1 : (m_caps.maxAnisotropy < 16 ? m_caps.maxAnisotropy : 16);
    // Advanced by each bind, so the order of the calls decides the units: with scene depth the
    // normal map is on unit 1 and refraction on 4, without it they are on 0 and 3. Moving or
    // skipping a call shifts every later map.
    uint32_t stage = 0;
    auto bind = [&](const GFXTexture* texture, uint32_t addressU, uint32_t minFilter, uint32_t stageAnisotropy) {
        Detail::BindStageTexture(*this, context, stage, texture);
        context->SetStageState(stage, kGFXStageAddressU, addressU);
        context->SetStageState(stage, kGFXStageAddressV, addressU);
        context->SetStageState(stage, kGFXStageMinFilter, minFilter);
        context->SetStageState(stage, kGFXStageMagFilter,
                               minFilter == kGFXFilterMinPoint ? kGFXFilterMagPoint : kGFXFilterMagLinear);
        context->SetStageState(stage, kGFXStageMaxAnisotropy, stageAnisotropy);
        ++stage;
    };
    // A missing map is judged by the default texture, since that is the one sampled in its place.
    // Mipmap filtering is asked for only when there are at least two levels to blend between.
    auto mipped = [&](const GFXTexture* texture) {
        const GFXTexture* sampled = texture != nullptr ? texture : m_shared.defaultTexture;
        return sampled != nullptr && sampled->GetMipCount() >= 2 ? kGFXFilterMinLinearMipLinear : kGFXFilterMinLinear;
    };
    // Point sampling keeps stored depths unmixed: an average across an object's edge would be a
    // depth that belongs to neither side.
    if (depth) bind(p.sceneDepthTexture, kGFXAddressClamp, kGFXFilterMinPoint, 1);
    bind(p.normalMap, kGFXAddressWrap, mipped(p.normalMap), anisotropy);
    bind(p.foamMap, kGFXAddressWrap, mipped(p.foamMap), 1);
    bind(p.reflectionMap, kGFXAddressMirror, kGFXFilterMinLinear, anisotropy);
    // Rectangle textures cannot repeat or mirror their coordinates, hence the clamp for such a
    // map. A null map counts as not rectangular and is mirrored.
    const bool refractionRectangle =
        p.refractionMap != nullptr && (p.refractionMap->GetStateFlags() & kGFXTextureStateNonPowerOfTwo) != 0;
    bind(p.refractionMap, refractionRectangle ? kGFXAddressClamp : kGFXAddressMirror, kGFXFilterMinLinear,
         anisotropy);

    const uint32_t vertexProgram = depth ? 4 : 3;
    // The frame-copy flag matters only together with scene depth; without depth the pair is 3 and
    // 38 whatever the flag says.
    const uint32_t fragmentProgram = depth ? (p.refractionFromFrameCopy ? 56 : 39) : 38;
    bool programs = false;
    if (m_frame.useVertexPrograms && m_frame.useFragmentPrograms) {
        programs = UseSpecialPrograms(vertexProgram, 0, fragmentProgram, 0);
        // When this test fails too, for instance because one of the programs is absent, control
        // goes on to the fixed-function branch below.
        if (!programs && m_caps.useLinkedPrograms && context->GetVertexProgram() != 0 &&
            context->GetFragmentProgram() != 0) {
            // Both programs exist but cannot be linked: drawn at once, without parameters.
            m_frame.primitiveType = 0;
            DrawPrimitives();
            return true;
        }
    }

    if (programs) {
        const Matrix44& w = m_frame.worldMatrix;
        const float* view = GetViewRect();
        // Squeezes 0..1 texture coordinates into the view's part of the target: with an x offset
        // of 0.5 and a width of 0.5, x = 0 becomes 0.5 and x = 1 becomes 1.
        Matrix44 viewport;
        viewport[0] = view[2];
        viewport[5] = view[3];
        viewport[12] = view[0];
        viewport[13] = view[1];
        // The rightmost matrix acts first: world, view, projection, then the mapping to texture
        // space and last the view rectangle.
        const Matrix44 pvw = Matrix44::Multiply(Matrix44::Multiply(m_frame.projectionMatrix, m_frame.viewMatrix), w);
        // The reflection is flipped in y, the refraction is not: the top of clip space, y = w,
        // maps to 0 here and to 1 in the refraction matrix, before the view rectangle is applied.
        const Matrix44 reflection = Matrix44::Multiply(Matrix44::Multiply(viewport, ClipToTexture(true)), pvw);
        const Matrix44 refraction = Matrix44::Multiply(Matrix44::Multiply(viewport, ClipToTexture(false)), pvw);
        // Elements r, r + 4, r + 8 and r + 12 form row r, so each texture coordinate is one dot
        // product of a constant with the position. Reflection fills slots 0 to 3, refraction 4 to
        // 7.
        for (uint32_t r = 0; r < 4; ++r) {
            context->SetProgramConstant(r, static_cast<uint8_t>(kTagTexGen0Row0 + 4 * r), reflection[r],
                                        reflection[r + 4], reflection[r + 8], reflection[r + 12]);
            context->SetProgramConstant(4 + r, static_cast<uint8_t>(kTagTexGen1Row0 + 4 * r), refraction[r],
                                        refraction[r + 4], refraction[r + 8], refraction[r + 12]);
        }
        const float inverseW = std::fabs(w[15]) < 1e-6f ? 0.0f : 1.0f / w[15];
        const float halfAmplitude = p.waveAmplitude * 0.5f;
        // The reciprocal of half the wave height, at least 0.001: an amplitude of 4 gives 0.5,
        // while 0 and negative amplitudes give 0.001. The negated comparison below also catches
        // NaN.
        float k = std::fabs(halfAmplitude) < 1e-6f ? 0.001f : 1.0f / halfAmplitude;
        if (!(k >= 0.001f)) k = 0.001f;
        context->SetProgramConstant(8, kTagVertexCustom0, w[12] * inverseW, w[13] * inverseW, w[14] * inverseW, k);
        context->SetProgramConstant(9, kTagVertexCustom0 + 1, p.normalMapTiling, p.foamMapTiling, 0.0f, 1.0f);
        context->SetProgramConstant(10, kTagVertexCustom0 + 2, -p.normalMapOffset[0], -p.normalMapOffset[1], 0.0f,
                                    0.0f);
        context->SetProgramConstant(11, kTagVertexCustom0 + 3, -p.foamMapOffset[0], -p.foamMapOffset[1], 0.0f, 0.0f);
        // The choice of program does not depend on the fog switches, so a disabled height or
        // distance fog is expressed through its value: 0 for the scale, -99999 for the offset.
        context->SetProgramConstant(12, kTagVertexCustom0 + 4, m_frame.fogHeight,
                                    m_frame.heightFogEnabled ? m_frame.fogHeightScale : 0.0f,
                                    m_frame.distanceFogEnabled ? -m_frame.fogDistanceOffset : -99999.0f,
                                    m_frame.fogCombineMinEnabled ? 1.0f : 0.0f);

        const Vector3& camera = m_frame.cameraPosition;
        context->SetFragmentProgramConstant(0, kTagFragmentCustom0, camera.x, camera.y, camera.z, 1.0f);
        const uint32_t surface = p.surfaceColor;
        // The lowest byte goes in inverted: 0xFF becomes 0 and 0 becomes 1.
        context->SetFragmentProgramConstant(1, kTagFragmentCustom0 + 1, Channel(surface, 24), Channel(surface, 16),
                                            Channel(surface, 8), 1.0f - Channel(surface, 0));
        context->SetFragmentProgramConstant(2, kTagFragmentCustom0 + 2, p.fresnelPower, p.fresnelBias,
                                            p.surfaceColorMaxDistance, 1.0f);
        context->SetFragmentProgramConstant(3, kTagFragmentCustom0 + 3, p.reflectionNoiseScale,
                                            p.refractionNoiseScale * (p.refractionFromFrameCopy ? 2.0f : 1.0f), 0.0f,
                                            1.0f);
        // Depth terms that would divide by zero (near 0, or near equal to far) are 0.
        const float nearFar = p.nearClip * p.farClip;
        const float span = p.farClip - p.nearClip;
        // The first two terms are 1 / near and 1 / far - 1 / near, enough to turn a 0..1 depth d
        // into a distance. With near 0.5 and far 100 they are 2 and -1.99, and 1 / (2 - 1.99 d)
        // runs from 0.5 at d = 0 to 100 at d = 1.
        context->SetFragmentProgramConstant(4, kTagFragmentCustom0 + 4, InverseOr(p.nearClip, 0.0f),
                                            std::fabs(nearFar) > 1e-12f ? -span / nearFar : 0.0f,
                                            InverseOr(span, 0.0f),
                                            p.depthAttenuation > 1e-6f ? 1.0f / p.depthAttenuation : 9999.0f);
        if (depth) {
            float sx = 1.0f;
            float sy = 1.0f;
            if ((p.sceneDepthTexture->GetStateFlags() & kGFXTextureStateNonPowerOfTwo) &&
                !m_caps.hasNonPowerOfTwoTextures) {
                // Without full support for such sizes the depth texture is addressed in texels,
                // not 0..1, so the constants below are scaled by its size.
                sx = static_cast<float>(p.sceneDepthTexture->GetWidth());
                sy = static_cast<float>(p.sceneDepthTexture->GetHeight());
            }
            // Centre of the view rectangle in the depth texture, with half its size in the next
            // constant: centre + clip * half gives the sampling position. For a full view of a
            // 1280-texel-wide rectangle texture both are 640, so clip x from -1 to 1 covers 0 to
            // 1280.
            context->SetFragmentProgramConstant(5, kTagFragmentCustom0 + 5, sx * (view[0] + view[2] * 0.5f),
                                                sy * (view[1] + view[3] * 0.5f), 0.0f, 0.0f);
            context->SetFragmentProgramConstant(6, kTagFragmentCustom0 + 6, sx * view[2] * 0.5f,
                                                sy * view[3] * 0.5f, 1.0f, 1.0f);
            // Slot 7 is set for program 56 alone. The density takes the factor log2(e) because
            // e^-x equals 2^(-1.442695 x).
            if (p.refractionFromFrameCopy) {
                const uint32_t fog = p.underwaterFogColor;
                context->SetFragmentProgramConstant(7, kTagFragmentCustom0 + 7, Channel(fog, 24), Channel(fog, 16),
                                                    Channel(fog, 8), p.underwaterFogDensity * kLog2E);
            }
        }
        const GFXMaterial* material = m_frame.currentMaterial;
        // A material without the fog flag, or no material, sends density 0 rather than selecting
        // another program: the exponent is then 0 and the fog factor 1.
        const bool fogged = material != nullptr && material->HasFlag1(kMaterialFlagFog);
        const uint32_t fogColor = m_frame.fogColor;
        context->SetFragmentProgramConstant(8, kTagFragmentCustom0 + 8, Channel(fogColor, 24), Channel(fogColor, 16),
                                            Channel(fogColor, 8), fogged ? m_frame.fogDensity * kLog2E : 0.0f);
    } else {
        // Both programs are cleared, since one left bound would override the texture stages set up
        // here.
        context->SetVertexProgram(0, nullptr, 0);
        context->SetFragmentProgram(0, nullptr);
        // The first bound texture projected from the current view onto the surface, mixed with the vertex colour.
        GFXMaterial::TexCoordModifier projective = {};
        projective.mode = 5;
        static const float kOffset[2] = {0.0f, 1.0f};
        static const float kScale[2] = {1.0f, -1.0f};
        static const float kRotation[3] = {0.0f, 0.0f, 0.0f};
        SetupTextureCoordinates(&projective, kOffset, kScale, kRotation, 0);
        // Interpolation weighs argument 1 against argument 2 by argument 3, so the vertex colour
        // is both the second colour and the weight. Alpha comes from the vertex alone, whatever
        // the texture holds.
        context->SetStageState(0, kGFXStageColorOp, kGFXTextureOpInterpolate);
        context->SetStageState(0, kGFXStageColorArg1, kGFXTextureArgTexture);
        context->SetStageState(0, kGFXStageColorArg2, kGFXTextureArgDiffuse);
        context->SetStageState(0, kGFXStageColorArg3, kGFXTextureArgDiffuse);
        context->SetStageState(0, kGFXStageAlphaOp, kGFXTextureOpSelectArg1);
        context->SetStageState(0, kGFXStageAlphaArg1, kGFXTextureArgDiffuse);
    }

    m_frame.primitiveType = 0;
    DrawPrimitives();
    return true;
}

}  // namespace EngineCore
}  // namespace Nalvora
