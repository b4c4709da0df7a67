// The post-processing passes that read the scene's depth: packed linear depth, screen-space ambient occlusion,
// blurs that stop at depth discontinuities, depth outlines, depth of field, camera motion blur and the depth copies.
// Each runs inside the bracket of GFXDevice_PostProcess.cpp.
//
// A depth texture holds window depth z; with near n and far f the programs make eye depth of it as
// 1 / (z * p.y + p.x) with p = (1/n, -(f - n)/(n f), 1/(f - n), 0), scaled by p.z where they want it over f - n.
#include <cmath>

#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevicePostProcess.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceState.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceDetail.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

namespace Nalvora {
namespace EngineCore {

using namespace PostProcess;

namespace {

// Stands for 1 / 0 in a program parameter that multiplies depths of at most 1.
constexpr float kVeryLargeFactor = 1e20f;

// The ambient occlusion programs by sample count (8, 16, 24, 32).
constexpr uint32_t kOcclusionPrograms[4] = {35, 73, 74, 75};

// Row r of a column-by-column matrix.
void SetMatrixRow(GFXDeviceContext* context, bool fragment, uint32_t slot, const Matrix44& m, uint32_t r) {
    if (fragment) {
        SetFragmentParameter(context, slot, m[r], m[r + 4], m[r + 8], m[r + 12]);
    } else {
        SetVertexParameter(context, slot, m[r], m[r + 4], m[r + 8], m[r + 12]);
    }
}

// The depth mapping parameter of the Data comment above.
void SetDepthMapping(GFXDeviceContext* context, uint32_t slot, float n, float f) {
    SetFragmentParameter(context, slot, InverseOrZero(n), -(f - n) * InverseOrZero(n * f), InverseOrZero(f - n), 0.0f);
}

// Weights that read packed depth back: dot(p, (1, 1/255, 1/255^2, 1/255^3)).
void SetUnpackWeights(GFXDeviceContext* context, uint32_t slot) {
    SetFragmentParameter(context, slot, 1.0f, 1.0f / 255.0f, 1.0f / (255.0f * 255.0f),
                         1.0f / (255.0f * 255.0f * 255.0f));
}

float DepthClamp(float value, float low, float high) { return value < low ? low : value > high ? high : value; }

}  // namespace

// Depth passes. Depth textures hold window depth; near and far are the camera's clip distances. Packed depth
// is eye depth / far in four base-255 digits of an RGBA texture.
bool GFXDevice::DrawPackedDepth(GFXTexture* depth, float nearClip, float farClip) {
    GFXDeviceContext* context = GFXDeviceContext::GetCurrent();
    if (depth == nullptr || context == nullptr) return false;
    if (!Detail::UsePostProcessPrograms(*this, kVPQuad, Detail::PostProcessKey(*this, kFPPackedDepth, depth), true,
                                        depth))
        return false;
    Detail::SetPostProcessQuadParameters(*this, depth);
    // z to 2z - 1, then to eye depth / far.
    const float n = nearClip;
    const float f = farClip;
    const float inverseNear = InverseOrZero(n);
    SetFragmentParameter(context, 0, (n + f) * inverseNear * 0.5f, -(f - n) * inverseNear * 0.5f, 2.0f, -1.0f);
    SetFragmentParameter(context, 1, 1.0f, 255.0f, 255.0f * 255.0f, 255.0f * 255.0f * 255.0f);
    SetFragmentParameter(context, 2, 1.0f / 255.0f, 1.0f / 255.0f, 1.0f / 255.0f, 0.0f);
    Detail::DrawNearestPostProcessPass(*this, depth, 0, 1.0f);
    return true;
}

// 8, 16, 24 or 32 samples of the ambient occlusion kernel around each pixel; needs a rectangle depth texture.
// The near distance is not read.
bool GFXDevice::DrawAmbientOcclusion(uint32_t color, uint32_t blendKind, float opacity, float radius,
                                     float intensity, float depthBias, float fadeStart, float fadeEnd,
                                     uint32_t sampleCount, GFXTexture* packedDepth, GFXTexture* normals,
                                     float /*nearClip*/, float farClip, const Matrix44& projection) {
    GFXDeviceContext* context = GFXDeviceContext::GetCurrent();
    if (packedDepth == nullptr || normals == nullptr || context == nullptr) return false;
    if (sampleCount == 0 || sampleCount > 32 || sampleCount % 8 != 0) return false;
    if (!EnsureRandomRotationTexture()) return false;
    const GFXTexture* noise = m_shared.randomRotationTexture;
    // Only the rectangle variants have a program.
    const uint32_t key = Detail::PostProcessKey(*this, kOcclusionPrograms[sampleCount / 8 - 1], packedDepth);
    if (!Detail::UsePostProcessPrograms(*this, kVPOcclusionRays, key, false)) return false;
    const bool rectangle = (key & kRectangleUnit0) != 0;

    SetVertexParameter(context, 0, 2.0f, -1.0f, 1.0f, 0.0f);
    const Size depthScale = CoordinateScale(packedDepth, rectangle);
    SetVertexParameter(context, 1, depthScale.width, depthScale.height, 1.0f, 1.0f);
    // The noise repeats over the frame.
    SetVertexParameter(context, 2, normals->GetWidth() * InverseOrZero(noise->GetWidth()),
                       normals->GetHeight() * InverseOrZero(noise->GetHeight()), 1.0f, 1.0f);
    Matrix44 inverse;
    inverse.SetInverse(projection);
    for (uint32_t r = 0; r < 4; ++r) SetMatrixRow(context, false, 3 + r, inverse, r);
    const Size normalScale = CoordinateScale(normals, rectangle);
    SetVertexParameter(context, 7, normalScale.width, normalScale.height, 1.0f, 1.0f);

    const Size depthSize = TexelSize(packedDepth);
    SetFragmentParameter(context, 0, depthSize.width, depthSize.height, 0.0f, radius);
    SetFragmentParameter(context, 1, farClip, InverseOrZero(radius), 0.5f,
                         intensity / static_cast<float>(sampleCount));
    SetFragmentParameter(context, 2, 1.0f, std::fabs(depthBias), 2.0f, 0.0f);
    SetMatrixRow(context, true, 3, projection, 0);
    SetMatrixRow(context, true, 4, projection, 1);
    SetMatrixRow(context, true, 5, projection, 3);
    SetFragmentParameter(context, 6, fadeStart, InverseOrZero(fadeEnd - fadeStart), 0.0f, 0.0f);
    SetUnpackWeights(context, 7);
    SetFragmentParameter(context, 8, Channel(color, 24), Channel(color, 16), Channel(color, 8), 0.0f);
    const Vector4* kernel = m_shared.ambientOcclusionKernel;
    for (uint32_t k = 0; k < sampleCount; ++k) {
        SetFragmentParameter(context, 9 + k, kernel[k].x, kernel[k].y, kernel[k].z, 0.0f);
    }

    // All three read with nearest texels, left so after the draw; the noise is mirrored across the frame.
    Detail::BindPostProcessTexture(0, packedDepth);
    Detail::BindPostProcessTexture(1, normals);
    Detail::BindPostProcessTexture(2, noise);
    context->SetStageState(2, kGFXStageAddressU, kGFXAddressMirror);
    context->SetStageState(2, kGFXStageAddressV, kGFXAddressMirror);
    for (uint32_t stage = 0; stage < 3; ++stage) Detail::SetPostProcessFiltering(stage, true);
    SetPostProcessBlend(blendKind, opacity);
    Detail::DrawPostProcessQuad(*this);
    return true;
}

// The plain blur whose taps fade out across depth differences beyond the tolerance; without a packed depth
// texture the plain blur. The near distance is not read.
bool GFXDevice::DrawDepthAwareBlurVertical(GFXTexture* texture, uint32_t blendKind, float opacity, float scale,
                                           GFXTexture* packedDepth, float nearClip, float farClip, float tolerance) {
    if (packedDepth == nullptr) return DrawBlurVertical(texture, blendKind, opacity, scale);
    return Detail::DrawDepthAwareBlur(*this, texture, true, blendKind, opacity, scale, packedDepth, nearClip, farClip,
                                      tolerance);
}

bool GFXDevice::DrawDepthAwareBlurHorizontal(GFXTexture* texture, uint32_t blendKind, float opacity, float scale,
                                             GFXTexture* packedDepth, float nearClip, float farClip,
                                             float tolerance) {
    if (packedDepth == nullptr) return DrawBlurHorizontal(texture, blendKind, opacity, scale);
    return Detail::DrawDepthAwareBlur(*this, texture, false, blendKind, opacity, scale, packedDepth, nearClip, farClip,
                                      tolerance);
}

// The two depth-aware blurs with a packed depth texture.
bool GFXDevice::Detail::DrawDepthAwareBlur(GFXDevice& device, GFXTexture* texture, bool vertical, uint32_t blendKind,
                                           float opacity, float scale, GFXTexture* packedDepth, float /*nearClip*/,
                                           float farClip, float tolerance) {
    GFXDeviceContext* context = GFXDeviceContext::GetCurrent();
    if (texture == nullptr || context == nullptr) return false;
    if (!UsePostProcessPrograms(device, vertical ? kVPBlurVertical : kVPBlurHorizontal,
                                PostProcessKey(device, kFPDepthAwareBlur, texture), false)) {
        return false;
    }
    SetBlurParameters(device, texture, vertical, scale);
    SetFragmentParameter(context, 0, kBlurWeights[0], kBlurWeights[1], kBlurWeights[2], kBlurWeights[3]);
    SetFragmentParameter(context, 1, farClip, InverseOrZero(tolerance), 0.0f, opacity);
    SetUnpackWeights(context, 2);
    BindPostProcessTexture(0, texture);
    BindPostProcessTexture(1, packedDepth);
    SetPostProcessFiltering(1, true);
    device.SetPostProcessBlend(blendKind, opacity);
    DrawPostProcessQuad(device);
    SetPostProcessFiltering(1, false);
    return true;
}

// Thickness in texels (at least 1, halves rounding down), threshold a fraction of the depth (at least 0.005).
bool GFXDevice::DrawDepthOutline(uint32_t color, uint32_t blendKind, float opacity, float threshold,
                                 float thickness, float fadeStart, float fadeEnd, GFXTexture* depth, float nearClip,
                                 float farClip) {
    GFXDeviceContext* context = GFXDeviceContext::GetCurrent();
    if (depth == nullptr || context == nullptr) return false;
    // Only the rectangle variant has a program.
    if (!Detail::UsePostProcessPrograms(*this, kVPQuad, Detail::PostProcessKey(*this, kFPDepthOutline, depth), false))
        return false;
    // Whole texels, halves rounding down, at least one.
    const float texels = std::ceil(thickness - 0.5f);
    const float t = texels > 1.0f ? texels : 1.0f;
    threshold = threshold > 0.005f ? threshold : 0.005f;
    const bool rectangle = Detail::IsRectangleTexture(*this, depth);
    const float ox = rectangle ? t : t * InverseOrZero(depth->GetWidth());
    const float oy = rectangle ? t : t * InverseOrZero(depth->GetHeight());

    Detail::SetPostProcessQuadParameters(*this, depth);
    SetDepthMapping(context, 0, nearClip, farClip);
    SetFragmentParameter(context, 1, Channel(color, 24), Channel(color, 16), Channel(color, 8), opacity);
    SetFragmentParameter(context, 2, fadeStart, InverseOrZero(fadeEnd - fadeStart), 1.0f, threshold);
    SetFragmentParameter(context, 3, ox, oy, 0.0f, 0.0f);
    SetFragmentParameter(context, 4, ox, 0.0f, 0.0f, 0.0f);
    SetFragmentParameter(context, 5, ox, -oy, 0.0f, 0.0f);
    SetFragmentParameter(context, 6, 0.0f, oy, 0.0f, 0.0f);
    Detail::DrawNearestPostProcessPass(*this, depth, blendKind, opacity);
    return true;
}

// The blurred frame with an alpha that is 1 at the camera, 0 from the focus start to the focus end and rises
// beyond (limits as fractions of the depth range, clamped to 0..1; a start of 0 leaves the near side sharp).
bool GFXDevice::DrawDepthOfField(GFXTexture* blurred, uint32_t blendKind, float opacity, GFXTexture* depth,
                                 float nearClip, float farClip, float focusStart, float focusEnd) {
    GFXDeviceContext* context = GFXDeviceContext::GetCurrent();
    if (blurred == nullptr || depth == nullptr || context == nullptr) return false;
    if (!Detail::UsePostProcessPrograms(*this, kVPQuad, Detail::PostProcessKey(*this, kFPDepthOfField, blurred, depth),
                                        false))
        return false;
    const float e = DepthClamp(focusStart, 0.0f, 1.0f);
    const float g = DepthClamp(focusEnd, 0.0f, 1.0f);
    SetVertexParameter(context, 0, 0.0f, 0.0f, 0.0f, 0.0f);
    SetVertexParameter(context, 1, 1.0f, 1.0f, 1.0f, 1.0f);
    // The near blur is 1 - saturate(d / e): a focus start of 0 takes a very large factor, so that the near side
    // stays sharp (a factor of 0 would blur the whole frame).
    const float nearFactor = e < 1e-6f ? kVeryLargeFactor : 1.0f / e;
    SetFragmentParameter(context, 0, nearFactor, e, 0.0f, opacity);
    SetFragmentParameter(context, 1, InverseOrZero(2.0f * g * (1.0f - g)), g, 1.0f, opacity);
    const Size blurredSize = TexelSize(blurred);
    const Size depthSize = TexelSize(depth);
    SetFragmentParameter(context, 2, blurredSize.width, blurredSize.height, depthSize.width, depthSize.height);
    SetDepthMapping(context, 3, nearClip, farClip);
    Detail::BindPostProcessTexture(0, blurred);
    Detail::BindPostProcessTexture(1, depth);
    SetPostProcessBlend(blendKind, opacity);
    Detail::DrawPostProcessQuad(*this);
    Detail::BindPostProcessTexture(1, nullptr);
    return true;
}

bool GFXDevice::DrawVelocityBlur(GFXTexture* texture, uint32_t blendKind, float factor, GFXTexture* depth,
                                 const Matrix44& previousViewProjection, const Matrix44& inverseViewProjection) {
    GFXDeviceContext* context = GFXDeviceContext::GetCurrent();
    if (texture == nullptr || depth == nullptr || context == nullptr) return false;
    if (!Detail::UsePostProcessPrograms(*this, kVPQuad, Detail::PostProcessKey(*this, kFPVelocityBlur, texture, depth),
                                        false))
        return false;
    SetVertexParameter(context, 0, 0.0f, 0.0f, 0.0f, 0.0f);
    SetVertexParameter(context, 1, 1.0f, 1.0f, 1.0f, 1.0f);
    const Size colorSize = TexelSize(texture);
    const Size depthSize = TexelSize(depth);
    SetFragmentParameter(context, 0, colorSize.width, colorSize.height, depthSize.width, depthSize.height);
    SetFragmentParameter(context, 1, factor * 0.5f / 7.0f, 0.5f, 1.0f, 2.0f);
    for (uint32_t r = 0; r < 4; ++r) SetMatrixRow(context, true, 2 + r, previousViewProjection, r);
    for (uint32_t r = 0; r < 4; ++r) SetMatrixRow(context, true, 6 + r, inverseViewProjection, r);
    Detail::BindPostProcessTexture(0, texture);
    Detail::BindPostProcessTexture(1, depth);
    Detail::SetPostProcessFiltering(1, true);
    SetPostProcessBlend(blendKind, 1.0f);
    Detail::DrawPostProcessQuad(*this);
    Detail::SetPostProcessFiltering(1, false);
    Detail::BindPostProcessTexture(1, nullptr);
    return true;
}

// Depth writes from textures: without programs only (the built-in set has no program for them).
bool GFXDevice::DrawDepthFromTexture(GFXTexture* texture) {
    GFXDeviceContext* context = GFXDeviceContext::GetCurrent();
    if (texture == nullptr || context == nullptr) return false;
    if (!Detail::UsePostProcessPrograms(*this, kVPQuad, Detail::PostProcessKey(*this, kFPDepthFromTexture, texture),
                                        true, texture))
        return false;
    context->SetState(kGFXStateColorWriteMask, 0);
    // GL writes depth only while its depth test is on: a test that always passes.
    context->SetState(kGFXStateDepthTestEnable, 1);
    context->SetState(kGFXStateDepthFunc, kGFXCompareAlways);
    context->SetState(kGFXStateDepthWriteEnable, 1);
    Detail::SetPostProcessQuadParameters(*this, texture);
    Detail::BindPostProcessTexture(0, texture);
    Detail::SetPostProcessFiltering(0, true);
    SetPostProcessBlend(0, 1.0f);
    Detail::DrawPostProcessQuad(*this);
    context->SetState(kGFXStateColorWriteMask, 15);
    context->SetState(kGFXStateDepthWriteEnable, 0);
    context->SetState(kGFXStateDepthTestEnable, 0);
    context->SetState(kGFXStateDepthFunc, kGFXCompareLessEqual);
    Detail::SetPostProcessFiltering(0, false);
    return true;
}

bool GFXDevice::DrawTextureWithDepth(GFXTexture* texture, GFXTexture* second) {
    GFXDeviceContext* context = GFXDeviceContext::GetCurrent();
    if (texture == nullptr || second == nullptr || context == nullptr) return false;
    if (!Detail::UsePostProcessPrograms(
            *this, kVPQuad, Detail::PostProcessKey(*this, kFPTextureWithDepth, texture, second), true, texture)) {
        return false;
    }
    context->SetState(kGFXStateDepthWriteEnable, 1);
    Detail::SetPostProcessQuadParameters(*this, texture);
    Detail::BindPostProcessTexture(0, texture);
    Detail::SetPostProcessFiltering(0, true);
    Detail::BindPostProcessTexture(1, second);
    Detail::SetPostProcessFiltering(1, true);
    SetPostProcessBlend(0, 1.0f);
    Detail::DrawPostProcessQuad(*this);
    context->SetState(kGFXStateDepthWriteEnable, 0);
    Detail::SetPostProcessFiltering(0, false);
    Detail::SetPostProcessFiltering(1, false);
    Detail::BindPostProcessTexture(1, nullptr);
    return true;
}

}  // namespace EngineCore
}  // namespace Nalvora
