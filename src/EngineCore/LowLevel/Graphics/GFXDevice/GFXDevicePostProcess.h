// Internal to the graphic device (its sources under LowLevel/Graphics/ only): small helpers of the
// post-processing passes (GFXDevice_PostProcess*.cpp), the built-in program numbers they bind, their parameter
// writes with the parameter name tags, and the arithmetic they share.
#pragma once

#include <cstdint>

#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

namespace Nalvora {
namespace EngineCore {
namespace PostProcess {

// Fragment key bits: the texture of unit 0 (and the units the program reads alike), or of unit 1, is a rectangle
// texture.
constexpr uint32_t kRectangleUnit0 = 0x10000;
constexpr uint32_t kRectangleUnit1 = 0x20000;

// Built-in vertex programs.
enum VertexProgram : uint32_t {
    kVPBlurHorizontal = 1,
    kVPBlurVertical = 2,
    kVPTwoSets = 8,
    kVPStencilComposite = 50,
    kVPStencilMark = 51,
    kVPQuadA = 53,
    kVPAntialiasing = 54,
    kVPOcclusionRays = 55,
    kVPQuad = 58,
    kVPColor = 59,
    kVPFourOffsets = 60,
    kVPFourOffsetsScaled = 61,
};

// Built-in fragment programs (without rectangle bits).
enum FragmentProgram : uint32_t {
    kFPLuminance = 0,
    kFPTintedLuminance = 1,
    kFPContrast = 2,
    kFPBlur = 3,
    kFPTexture = 6,
    kFPBrightPass = 7,
    kFPBloomCombine = 8,
    kFPDepthOfField = 9,
    kFPVelocityBlur = 10,
    kFPDistortion = 11,
    kFPDistortionMap = 12,
    kFPDepthOutline = 37,
    kFPVertexColor = 41,
    kFPDepthFromTexture = 46,
    kFPTextureWithDepth = 51,
    kFPStencilComposite = 52,
    kFPStencilMark = 53,
    kFPStencilPair = 54,
    kFPAlphaToColor = 57,
    kFPShadowMask = 58,
    kFPDepthAwareBlur = 59,
    kFPCopy = 60,
    kFPGamma = 61,
    kFPLumaToAlpha = 63,
    kFPAntialiasing = 64,
    kFPTintedLuminanceMix = 66,
    kFPPackedDepth = 76,
    kFPColorGrading = 77,
    kFPColorGradingMix = 78,
    kFPBrightPassTrail = 80,
    kFPCrossfade = 93,
    kFPWeightedSum = 94,
    kFPDownsample = 95,
    kFPBrightPassDownsampledTrail = 96,
    kFPBrightPassDownsampled = 97,
    kFPLensDistortion = 101,
};

// Luma weights of the luminance and bright passes, and the seven-tap blur weights (centre, then outwards).
constexpr float kLuma[3] = {0.299f, 0.587f, 0.114f};
constexpr float kBlurWeights[4] = {0.3f, 0.2f, 0.1f, 0.05f};

// Vertex parameter n carries the name index of uVPCustom<n>, fragment parameter n that of uFPCustom<n>.
inline void SetVertexParameter(GFXDeviceContext* context, uint32_t slot, float x, float y, float z, float w) {
    context->SetProgramConstant(slot, static_cast<uint8_t>(slot + 64), x, y, z, w);
}
inline void SetFragmentParameter(GFXDeviceContext* context, uint32_t slot, float x, float y, float z, float w) {
    context->SetFragmentProgramConstant(slot, static_cast<uint8_t>(slot + 5), x, y, z, w);
}

// 1 / value, or 0 for a value within 1e-6 of 0.
inline float InverseOrZero(float value) { return value < 1e-6f && value > -1e-6f ? 0.0f : 1.0f / value; }

// A packed 0xRRGGBBAA colour's channel at the shift, as a fraction.
inline float Channel(uint32_t color, uint32_t shift) { return static_cast<float>((color >> shift) & 0xFFu) / 255.0f; }

struct Size {
    float width;
    float height;
};
// The texture's size in texels for a rectangle texture, else 1 x 1: the scale of its texture coordinates.
inline Size CoordinateScale(const GFXTexture* texture, bool rectangle) {
    if (!rectangle || texture == nullptr) return Size{1.0f, 1.0f};
    return Size{static_cast<float>(texture->GetWidth()), static_cast<float>(texture->GetHeight())};
}
// The texture's size in texels.
inline Size TexelSize(const GFXTexture* texture) {
    return Size{static_cast<float>(texture->GetWidth()), static_cast<float>(texture->GetHeight())};
}

}  // namespace PostProcess
}  // namespace EngineCore
}  // namespace Nalvora
