// The post-processing passes that work on colour alone: plain copies and colour fills, the two geometry passes,
// blurs and downsampling, the bloom passes, colour adjustments and grading, distortions, the antialiasing filter,
// mixes of two textures and the stencil-masked composites. Each runs inside the bracket of GFXDevice_PostProcess.cpp.
#include <cmath>

#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevicePostProcess.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceState.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceDetail.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

namespace Nalvora {
namespace EngineCore {

using namespace PostProcess;

namespace {

// Low is tested before high, so Clamp(12, 0, 10) gives 10 and Clamp(-1, 0, 10) gives 0. A NaN
// fails both comparisons and comes back unchanged.
float Clamp(float value, float low, float high) { return value < low ? low : value > high ? high : value; }

}  // namespace

// --- Copies and fills ---

// Colour passes. Colours are 0xRRGGBBAA; rectangles are left, bottom, right, top in -1..1.
// Each channel (alpha included) scaled by the intensity, at most 1.
bool GFXDevice::DrawFullScreenColor(uint32_t color, uint32_t blendKind, float intensity) {
    GFXDeviceContext* context = GFXDeviceContext::GetCurrent();
    // The test comes before any state is set, so without a current context the pass does nothing
    // but answer false.
    if (context == nullptr) return false;
    if (!Detail::UsePostProcessPrograms(*this, kVPColor, kFPVertexColor, true)) return false;
    Detail::BindPostProcessTexture(0, nullptr);
    SetVertexParameter(context, 0, 0.0f, 0.0f, 0.0f, 0.0f);
    SetVertexParameter(context, 1, 1.0f, 1.0f, 1.0f, 1.0f);
    uint32_t scaled = 0;
    // Shift 0 is the alpha byte, then 8 blue, 16 green and 24 red. A byte of 0x80 at intensity 0.5
    // becomes 0.251 and is stored as 64; at intensity 2 it passes 1 and is stored as 255.
    for (uint32_t shift = 0; shift < 32; shift += 8) {
        const float channel = intensity * Channel(color, shift);
        // Negative values and NaN both end at 0 here, because neither is above 0. That has to
        // happen before the cast below, as converting a negative float to an unsigned integer is
        // undefined.
        const float clamped = channel > 1.0f ? 1.0f : channel > 0.0f ? channel : 0.0f;
        // The cast truncates, so adding 0.5 rounds to the nearest step. The largest value is
        // 255.5, which truncates to 255 and cannot spill into the next channel's byte.
        scaled |= static_cast<uint32_t>(clamped * 255.0f + 0.5f) << shift;
    }
    context->SetState(kGFXStateCurrentColor, scaled);
    context->SetState(kGFXStateMaterialEmissive, scaled);
    // The blend gets the raw intensity, not the clamped channels, so the intensity acts on the
    // colour above and on the choice of blend here.
    SetPostProcessBlend(blendKind, intensity);
    Detail::DrawPostProcessQuad(*this);
    return true;
}

// Draws the texture over the whole target. The opacity goes to three places that must agree: the
// program selection, the fourth component of the fragment parameter and the blend. Changing it in
// one alone would make them work with different opacities.
bool GFXDevice::DrawTexture(GFXTexture* texture, uint32_t blendKind, float opacity) {
    GFXDeviceContext* context = GFXDeviceContext::GetCurrent();
    if (texture == nullptr || context == nullptr) return false;
    if (!Detail::UsePostProcessPrograms(*this, kVPQuad, Detail::PostProcessKey(*this, kFPTexture, texture), true,
                                        texture, opacity))
        return false;
    Detail::BindPostProcessTexture(0, texture);
    Detail::SetPostProcessQuadParameters(*this, texture);
    SetFragmentParameter(context, 0, 0.0f, 0.0f, 0.0f, opacity);
    SetPostProcessBlend(blendKind, opacity);
    Detail::DrawPostProcessQuad(*this);
    return true;
}

// Nearest texels, replacing the target or alpha blended over it.
bool GFXDevice::DrawTextureCopy(GFXTexture* texture, bool alphaBlend) {
    GFXDeviceContext* context = GFXDeviceContext::GetCurrent();
    if (texture == nullptr || context == nullptr) return false;
    // The key is built from the program and the texture together, so a pass has to ask for it with
    // the texture it will really bind.
    if (!Detail::UsePostProcessPrograms(*this, kVPQuad, Detail::PostProcessKey(*this, kFPCopy, texture), true, texture))
        return false;
    Detail::BindPostProcessTexture(0, texture);
    Detail::SetPostProcessFiltering(0, true);
    Detail::SetPostProcessQuadParameters(*this, texture);
    // Just below full opacity turns alpha blending on.
    SetPostProcessBlend(alphaBlend ? 1 : 0, alphaBlend ? 0.999f : 1.0f);
    Detail::DrawPostProcessQuad(*this);
    // The filter is set on the stage around a single draw. Passes such as DrawTexture use stage 0
    // without choosing a filter, so the nearest setting is taken back here.
    Detail::SetPostProcessFiltering(0, false);
    return true;
}

// Scissored to the rectangle; added to the target, or added to the target scaled by the result's alpha.
bool GFXDevice::DrawTextureInRect(GFXTexture* texture, bool additive, const float rectangle[4]) {
    GFXDeviceContext* context = GFXDeviceContext::GetCurrent();
    // The rectangle is refused when null because its four floats are needed for the scissor; there
    // is no fallback to the full target.
    if (texture == nullptr || rectangle == nullptr || context == nullptr) return false;
    if (!Detail::UsePostProcessPrograms(*this, kVPQuad, Detail::PostProcessKey(*this, kFPCopy, texture), true, texture))
        return false;
    Detail::BindPostProcessTexture(0, texture);
    Detail::SetPostProcessQuadParameters(*this, texture);
    // The scissor rectangle of the viewport's part that the rectangle covers.
    SetupViewport(1.0f, rectangle);
    SetPostProcessBlend(additive ? 6 : 5, 1.0f);
    // The quad still spans the whole target and the scissor cuts it. The texture is therefore not
    // squeezed into the rectangle: each pixel inside it shows the same texel as in a full-screen
    // copy.
    Detail::DrawPostProcessQuad(*this);
    return true;
}

// Runs the alpha-to-colour program over the whole target with blend kind 0 at full opacity, so the
// target's old colours are replaced and not mixed in.
bool GFXDevice::DrawAlphaToColor(GFXTexture* texture) {
    GFXDeviceContext* context = GFXDeviceContext::GetCurrent();
    if (texture == nullptr || context == nullptr) return false;
    if (!Detail::UsePostProcessPrograms(*this, kVPQuad, Detail::PostProcessKey(*this, kFPAlphaToColor, texture), true,
                                        texture))
        return false;
    Detail::BindPostProcessTexture(0, texture);
    Detail::SetPostProcessQuadParameters(*this, texture);
    SetPostProcessBlend(0, 1.0f);
    Detail::DrawPostProcessQuad(*this);
    return true;
}

// Multiplies the target by the shadow colour where the mask's red is set.
bool GFXDevice::DrawShadowMask(GFXTexture* mask) {
    GFXDeviceContext* context = GFXDeviceContext::GetCurrent();
    if (mask == nullptr || context == nullptr) return false;
    if (!Detail::UsePostProcessPrograms(*this, kVPQuad, Detail::PostProcessKey(*this, kFPShadowMask, mask), true, mask))
        return false;
    Detail::BindPostProcessTexture(0, mask);
    Detail::SetPostProcessQuadParameters(*this, mask);
    const uint32_t color = m_frame.shadowColor;
    // Only the three colour bytes are taken; the alpha byte of the shadow colour is ignored and 1
    // is passed instead. 0x80402000 gives about 0.50, 0.25, 0.13 and 1.
    SetFragmentParameter(context, 0, Channel(color, 24), Channel(color, 16), Channel(color, 8), 1.0f);
    // Kind 2 is the multiplying blend, so the program's output acts as a factor on what the target
    // already holds. The scene has to be in the target before this pass runs.
    SetPostProcessBlend(2, 1.0f);
    Detail::DrawPostProcessQuad(*this);
    return true;
}

// --- Geometry passes ---

// The texture drawn through the buffer's triangle list, or through the first subset of the mesh (its
// indices), positions in the unit square covering the target.
bool GFXDevice::DrawTextureWithVertexBuffer(GFXTexture* texture, GFXVertexBuffer* buffer) {
    GFXDeviceContext* context = GFXDeviceContext::GetCurrent();
    if (texture == nullptr || buffer == nullptr || context == nullptr) return false;
    if (!Detail::UsePostProcessPrograms(*this, kVPQuad, Detail::PostProcessKey(*this, kFPCopy, texture), true, texture))
        return false;
    Detail::BindPostProcessTexture(0, texture);
    Detail::SetPostProcessQuadParameters(*this, texture);
    SetPostProcessBlend(0, 1.0f);
    // A null index buffer means that the vertices are taken in their stored order, three to a
    // triangle.
    Detail::DrawPostProcessGeometry(*this, buffer, nullptr);
    return true;
}

// Only subset 0 is drawn, and further subsets of the mesh are ignored. A subset needs a vertex
// buffer, but its index buffer may be null: it then draws as a plain triangle list, just as in
// DrawTextureWithVertexBuffer.
bool GFXDevice::DrawTextureWithMesh(GFXTexture* texture, GFXMesh* mesh) {
    GFXDeviceContext* context = GFXDeviceContext::GetCurrent();
    // A null mesh turns into a null subset here, so the one test below covers both cases.
    GFXMeshSubset* subset = mesh != nullptr ? mesh->GetSubset(0) : nullptr;
    if (texture == nullptr || subset == nullptr || subset->GetVertexBuffer() == nullptr || context == nullptr) {
        return false;
    }
    if (!Detail::UsePostProcessPrograms(*this, kVPQuad, Detail::PostProcessKey(*this, kFPCopy, texture), true, texture))
        return false;
    Detail::BindPostProcessTexture(0, texture);
    Detail::SetPostProcessQuadParameters(*this, texture);
    SetPostProcessBlend(0, 1.0f);
    Detail::DrawPostProcessGeometry(*this, subset->GetVertexBuffer(), subset->GetIndexBuffer());
    return true;
}

// Draws the buffer's triangle list (with the indices when given) in place of the quad, which is current again
// afterwards, with its pass state.
void GFXDevice::Detail::DrawPostProcessGeometry(GFXDevice& device, GFXVertexBuffer* buffer, GFXIndexBuffer* indices) {
    GFXVertexBuffer* quad = device.m_frame.currentVertexBuffer;
    // Replacing the current vertex buffer may drop the device's reference to the quad. The extra
    // reference keeps the quad alive until it is current again.
    if (quad) quad->AddRef();
    device.SetCurrentIndexBuffer(indices);
    device.SetCurrentVertexBuffer(buffer);
    // The streams are set up from the current vertex buffer, so this has to follow the buffer
    // change and come before the draw.
    device.SetupVertexStreams();
    DrawPostProcessQuad(device, 0);
    // The index buffer goes back to none, not to an earlier one. Only the vertex buffer is
    // remembered, so a caller cannot count on its own index buffer surviving this call.
    device.SetCurrentIndexBuffer(nullptr);
    device.SetCurrentVertexBuffer(quad);
    // Released only after the quad is current again; releasing it sooner could free the buffer
    // that is about to be set.
    if (quad) quad->Release();
    // The streams stay those of the drawn buffer until the next bracket.
    device.ApplyTransformsAndLights();
}

// --- Blurs and downsampling ---

// Seven taps along one axis at 0, +-0.75, +-1.75 and +-2.75 texels times the scale, weighted 0.3, 0.2, 0.1
// and 0.05.
bool GFXDevice::DrawBlurVertical(GFXTexture* texture, uint32_t blendKind, float opacity, float scale) {
    // The scale stretches the tap distances and leaves the weights alone: at scale 2 the outermost
    // taps lie 5.5 texels from the centre.
    return Detail::DrawBlur(*this, texture, blendKind, opacity, scale, true);
}

// One call smears along one axis only. For a blur in both directions, run one axis into a target
// and then the other axis with that target as the texture.
bool GFXDevice::DrawBlurHorizontal(GFXTexture* texture, uint32_t blendKind, float opacity, float scale) {
    return Detail::DrawBlur(*this, texture, blendKind, opacity, scale, false);
}

// One seven-tap blur along the axis: programs, parameters, texture, blend and quad.
bool GFXDevice::Detail::DrawBlur(GFXDevice& device, GFXTexture* texture, uint32_t blendKind, float opacity, float scale,
                                 bool vertical) {
    GFXDeviceContext* context = GFXDeviceContext::GetCurrent();
    if (texture == nullptr || context == nullptr) return false;
    // The axis changes only the vertex program and the tap offsets; the fragment program and its
    // weights serve both directions.
    const uint32_t vertexProgram = vertical ? kVPBlurVertical : kVPBlurHorizontal;
    // A failed binding returns before any parameter, texture or blend of this pass is set, so the
    // caller may go on with another pass.
    if (!UsePostProcessPrograms(device, vertexProgram, PostProcessKey(device, kFPBlur, texture), false)) return false;
    SetBlurParameters(device, texture, vertical, scale);
    // The first weight is for the centre tap and the other three count twice, once on each side:
    // 0.3 + 2 x (0.2 + 0.1 + 0.05) = 1. New weights should keep that sum, or the blur will
    // brighten or darken the picture.
    SetFragmentParameter(context, 0, kBlurWeights[0], kBlurWeights[1], kBlurWeights[2], kBlurWeights[3]);
    // The opacity fills four components, so alpha can be scaled together with the colour; the
    // blend below receives the same value.
    SetFragmentParameter(context, 1, opacity, opacity, opacity, opacity);
    BindPostProcessTexture(0, texture);
    device.SetPostProcessBlend(blendKind, opacity);
    DrawPostProcessQuad(device);
    return true;
}

// A 2 x 2 box filter into a target half the texture's size.
bool GFXDevice::DrawDownsample(GFXTexture* texture) {
    GFXDeviceContext* context = GFXDeviceContext::GetCurrent();
    if (texture == nullptr || context == nullptr) return false;
    if (!Detail::UsePostProcessPrograms(*this, kVPFourOffsets, Detail::PostProcessKey(*this, kFPDownsample, texture),
                                        false))
        return false;
    Detail::SetDownsampleParameters(*this, texture);
    // Nearest texels matter here: each of the four taps has to return one whole texel, so that the
    // result is the mean of exactly 2 x 2 texels. A filtered tap could draw in neighbours from
    // outside the block.
    Detail::DrawNearestPostProcessPass(*this, texture, 0, 1.0f);
    return true;
}

// --- Bloom ---

bool GFXDevice::DrawBloomBrightPass(GFXTexture* texture, uint32_t blendKind, float opacity, float threshold,
                                    float coloring) {
    GFXDeviceContext* context = GFXDeviceContext::GetCurrent();
    if (texture == nullptr || context == nullptr) return false;
    if (!Detail::UsePostProcessPrograms(*this, kVPQuad, Detail::PostProcessKey(*this, kFPBrightPass, texture), false))
        return false;
    Detail::SetPostProcessQuadParameters(*this, texture);
    // The threshold fills the three colour components and the opacity rides in the fourth. The
    // downsampled and trail variants lay out this parameter differently, so the set-up cannot be
    // copied between them.
    SetFragmentParameter(context, 0, threshold, threshold, threshold, opacity);
    SetFragmentParameter(context, 1, kLuma[0], kLuma[1], kLuma[2], coloring);
    Detail::BindPostProcessTexture(0, texture);
    SetPostProcessBlend(blendKind, opacity);
    Detail::DrawPostProcessQuad(*this);
    return true;
}

// Downsamples and extracts the bright parts in a single pass: it uses the four tap offsets of
// DrawDownsample, with the bright-pass program in place of the plain average.
bool GFXDevice::DrawBloomBrightPassDownsampled(GFXTexture* texture, uint32_t blendKind, float opacity,
                                               float threshold, float coloring) {
    GFXDeviceContext* context = GFXDeviceContext::GetCurrent();
    if (texture == nullptr || context == nullptr) return false;
    if (!Detail::UsePostProcessPrograms(*this, kVPFourOffsets,
                                        Detail::PostProcessKey(*this, kFPBrightPassDownsampled, texture), false)) {
        return false;
    }
    Detail::SetDownsampleParameters(*this, texture);
    // The threshold is in the first component only, followed by the constants 0 and 1; the opacity
    // stays in the fourth.
    SetFragmentParameter(context, 0, threshold, 0.0f, 1.0f, opacity);
    SetFragmentParameter(context, 1, kLuma[0], kLuma[1], kLuma[2], coloring);
    Detail::DrawNearestPostProcessPass(*this, texture, blendKind, opacity);
    return true;
}

// Takes the bright parts of the texture together with an earlier result weighted by
// previousFactor, so highlights leave a trail from frame to frame. The caller keeps the earlier
// result and passes it in; nothing is stored here.
bool GFXDevice::DrawBloomBrightPassTrail(GFXTexture* texture, GFXTexture* previous, float previousFactor,
                                         float threshold, float coloring) {
    GFXDeviceContext* context = GFXDeviceContext::GetCurrent();
    if (texture == nullptr || previous == nullptr || context == nullptr) return false;
    if (!Detail::UsePostProcessPrograms(*this, kVPTwoSets, Detail::PostProcessKey(*this, kFPBrightPassTrail, texture),
                                        false))
        return false;
    // Ordinary textures are addressed from 0 to 1 and rectangle textures in texels, so a 1280 x
    // 720 rectangle texture needs a scale of 1280 and 720. The two textures may differ in kind and
    // size, hence one scale each.
    const Size scale = CoordinateScale(texture, Detail::IsRectangleTexture(*this, texture));
    const Size previousScale = CoordinateScale(previous, Detail::IsRectangleTexture(*this, previous));
    // The vertex parameters come in pairs, an offset and then a scale: 0 and 1 for the first
    // texture's coordinates, 2 and 3 for the second's.
    SetVertexParameter(context, 0, 0.0f, 0.0f, 0.0f, 0.0f);
    SetVertexParameter(context, 1, scale.width, scale.height, 1.0f, 1.0f);
    SetVertexParameter(context, 2, 0.0f, 0.0f, 0.0f, 0.0f);
    SetVertexParameter(context, 3, previousScale.width, previousScale.height, 1.0f, 1.0f);
    // The fourth component holds previousFactor where DrawBloomBrightPassDownsampled has the
    // opacity. This pass takes no opacity and replaces the target.
    SetFragmentParameter(context, 0, threshold, 0.0f, 1.0f, previousFactor);
    SetFragmentParameter(context, 1, kLuma[0], kLuma[1], kLuma[2], coloring);
    Detail::BindPostProcessTexture(0, texture);
    Detail::BindPostProcessTexture(1, previous);
    SetPostProcessBlend(0, 1.0f);
    Detail::DrawPostProcessQuad(*this);
    // Passes with a single texture never touch stage 1, so the earlier result would stay bound
    // there after this pass if it were not removed.
    Detail::BindPostProcessTexture(1, nullptr);
    return true;
}

// The trail and the downsampling in one pass: four taps read the texture, while the earlier result
// is read with a coordinate scale of its own.
bool GFXDevice::DrawBloomBrightPassDownsampledTrail(GFXTexture* texture, GFXTexture* previous, float previousFactor,
                                                    float threshold, float coloring) {
    GFXDeviceContext* context = GFXDeviceContext::GetCurrent();
    if (texture == nullptr || previous == nullptr || context == nullptr) return false;
    if (!Detail::UsePostProcessPrograms(*this, kVPFourOffsetsScaled,
                                        Detail::PostProcessKey(*this, kFPBrightPassDownsampledTrail, texture), false)) {
        return false;
    }
    Detail::SetDownsampleParameters(*this, texture);
    const Size previousScale = CoordinateScale(previous, Detail::IsRectangleTexture(*this, previous));
    // Parameter 5 scales the coordinates of the earlier result only. The coordinates of the four
    // taps are the business of SetDownsampleParameters above.
    SetVertexParameter(context, 5, previousScale.width, previousScale.height, 1.0f, 1.0f);
    SetFragmentParameter(context, 0, threshold, 0.0f, 1.0f, previousFactor);
    SetFragmentParameter(context, 1, kLuma[0], kLuma[1], kLuma[2], coloring);
    Detail::BindPostProcessTexture(0, texture);
    // Only stage 0 is switched to nearest, so that each tap reads one texel. The earlier result on
    // stage 1 is left out of this and need not have the texture's size.
    Detail::SetPostProcessFiltering(0, true);
    Detail::BindPostProcessTexture(1, previous);
    SetPostProcessBlend(0, 1.0f);
    Detail::DrawPostProcessQuad(*this);
    Detail::SetPostProcessFiltering(0, false);
    Detail::BindPostProcessTexture(1, nullptr);
    return true;
}

// Puts the bloom on top of the frame in one program. Intensity scales the bloom through the first
// three components, while opacity is passed separately and also steers the blend with the target.
bool GFXDevice::DrawBloomCombine(GFXTexture* frame, uint32_t blendKind, float opacity, GFXTexture* bloom,
                                 float intensity) {
    GFXDeviceContext* context = GFXDeviceContext::GetCurrent();
    if (frame == nullptr || bloom == nullptr || context == nullptr) return false;
    // Both textures go into the key here, since the frame and the bloom may be of different kinds.
    if (!Detail::UsePostProcessPrograms(*this, kVPQuad, Detail::PostProcessKey(*this, kFPBloomCombine, frame, bloom),
                                        false))
        return false;
    SetVertexParameter(context, 0, 0.0f, 0.0f, 0.0f, 0.0f);
    // The scale stays at 1 because a single set of 0 to 1 coordinates serves both textures. Their
    // sizes go to the fragment program instead, the frame's in the first two components and the
    // bloom's in the last two.
    SetVertexParameter(context, 1, 1.0f, 1.0f, 1.0f, 1.0f);
    SetFragmentParameter(context, 0, intensity, intensity, intensity, opacity);
    const Size frameSize = TexelSize(frame);
    const Size bloomSize = TexelSize(bloom);
    SetFragmentParameter(context, 1, frameSize.width, frameSize.height, bloomSize.width, bloomSize.height);
    Detail::BindPostProcessTexture(0, frame);
    // The frame is read with nearest texels. The bloom on stage 1 is not, so a bloom texture
    // smaller than the frame is stretched without hard blocks.
    Detail::SetPostProcessFiltering(0, true);
    Detail::BindPostProcessTexture(1, bloom);
    SetPostProcessBlend(blendKind, opacity);
    Detail::DrawPostProcessQuad(*this);
    Detail::SetPostProcessFiltering(0, false);
    Detail::BindPostProcessTexture(1, nullptr);
    return true;
}

// --- Colour adjustments ---

bool GFXDevice::DrawGammaCorrection(GFXTexture* texture, float gamma) {
    GFXDeviceContext* context = GFXDeviceContext::GetCurrent();
    if (texture == nullptr || context == nullptr) return false;
    if (!Detail::UsePostProcessPrograms(*this, kVPQuadA, Detail::PostProcessKey(*this, kFPGamma, texture), false))
        return false;
    Detail::SetPostProcessQuadParameters(*this, texture);
    // A gamma of 0 gives the exponent 0 rather than a division by zero.
    const float exponent = InverseOrZero(gamma);
    // The exponent applies to the three colour components and the fourth is 0. A gamma of 2.2
    // gives 0.4545, and 0.5 raised to that is about 0.73.
    SetFragmentParameter(context, 0, exponent, exponent, exponent, 0.0f);
    Detail::DrawNearestPostProcessPass(*this, texture, 0, 1.0f);
    return true;
}

bool GFXDevice::DrawContrast(GFXTexture* texture, uint32_t blendKind, float contrast) {
    GFXDeviceContext* context = GFXDeviceContext::GetCurrent();
    if (texture == nullptr || context == nullptr) return false;
    if (!Detail::UsePostProcessPrograms(*this, kVPQuad, Detail::PostProcessKey(*this, kFPContrast, texture), false))
        return false;
    Detail::SetPostProcessQuadParameters(*this, texture);
    SetFragmentParameter(context, 0, 0.5f, 0.5f, 0.5f, 0.5f);
    SetFragmentParameter(context, 1, contrast, contrast, contrast, contrast);
    Detail::BindPostProcessTexture(0, texture);
    // There is no opacity argument, so the contrast takes its place in the blend. For kind 1 a
    // contrast below 1 therefore counts as partial opacity.
    SetPostProcessBlend(blendKind, contrast);
    Detail::DrawPostProcessQuad(*this);
    return true;
}

bool GFXDevice::DrawTintedLuminance(GFXTexture* texture, uint32_t blendKind, float opacity, float red, float green,
                                    float blue) {
    GFXDeviceContext* context = GFXDeviceContext::GetCurrent();
    if (texture == nullptr || context == nullptr) return false;
    if (!Detail::UsePostProcessPrograms(*this, kVPQuad, Detail::PostProcessKey(*this, kFPTintedLuminance, texture),
                                        false))
        return false;
    Detail::SetPostProcessQuadParameters(*this, texture);
    // The tint takes the three colour components and the opacity the fourth; the opacity is handed
    // on to the blend as well.
    SetFragmentParameter(context, 0, red, green, blue, opacity);
    Detail::DrawNearestPostProcessPass(*this, texture, blendKind, opacity);
    return true;
}

bool GFXDevice::DrawTintedLuminanceMix(GFXTexture* texture, float factor, float red, float green, float blue) {
    GFXDeviceContext* context = GFXDeviceContext::GetCurrent();
    if (texture == nullptr || context == nullptr) return false;
    if (!Detail::UsePostProcessPrograms(*this, kVPQuad, Detail::PostProcessKey(*this, kFPTintedLuminanceMix, texture),
                                        false))
        return false;
    Detail::SetPostProcessQuadParameters(*this, texture);
    // The fourth component is the mix factor, not an opacity. The target is replaced, so the
    // mixing takes place inside the program and the target's old contents play no part.
    SetFragmentParameter(context, 0, red, green, blue, factor);
    Detail::DrawNearestPostProcessPass(*this, texture, 0, 1.0f);
    return true;
}

// Reduces the colours to luminance with the shared luma weights, which the bright passes use too,
// so changing kLuma alters bloom and this pass alike.
bool GFXDevice::DrawLuminance(GFXTexture* texture, uint32_t blendKind, float opacity) {
    GFXDeviceContext* context = GFXDeviceContext::GetCurrent();
    if (texture == nullptr || context == nullptr) return false;
    if (!Detail::UsePostProcessPrograms(*this, kVPQuad, Detail::PostProcessKey(*this, kFPLuminance, texture), false))
        return false;
    Detail::SetPostProcessQuadParameters(*this, texture);
    SetFragmentParameter(context, 0, kLuma[0], kLuma[1], kLuma[2], opacity);
    Detail::BindPostProcessTexture(0, texture);
    SetPostProcessBlend(blendKind, opacity);
    Detail::DrawPostProcessQuad(*this);
    return true;
}

// Colours looked up in one or two volume textures (mixed by `mix`); a single lookup is faded by the mix.
// Filtering modes 0 and 3 read the lookups with nearest texels. False without a lookup or for a lookup of
// depth below 2.
bool GFXDevice::DrawColorGrading(GFXTexture* texture, float opacity, GFXTexture* lookupA, GFXTexture* lookupB,
                                 float mix, uint8_t filtering) {
    GFXDeviceContext* context = GFXDeviceContext::GetCurrent();
    if (texture == nullptr || context == nullptr || (lookupA == nullptr && lookupB == nullptr)) return false;
    // Each null test stands before its depth test, so a missing lookup is not read. A depth below
    // 2 means a flat texture, which cannot be indexed by three colour components.
    if ((lookupA != nullptr && lookupA->GetDepth() < 2) || (lookupB != nullptr && lookupB->GetDepth() < 2)) {
        return false;
    }
    mix = Clamp(mix, 0.0f, 1.0f);
    opacity = Clamp(opacity, 0.0f, 1.0f);
    const bool both = lookupA != nullptr && lookupB != nullptr;
    // A single lookup fades in with the mix (A) or out with it (B).
    GFXTexture* first = lookupA != nullptr ? lookupA : lookupB;
    // With opacity 0.8 and mix 0.25, lookup A alone gives 0.8 x 0.25 = 0.2 and lookup B alone 0.8
    // x 0.75 = 0.6. With both present the opacity is untouched and the mix goes to the program.
    if (!both) opacity *= lookupA != nullptr ? mix : 1.0f - mix;
    if (!Detail::UsePostProcessPrograms(
            *this, kVPQuad, Detail::PostProcessKey(*this, both ? kFPColorGradingMix : kFPColorGrading, texture),
            false)) {
        return false;
    }
    Detail::SetPostProcessQuadParameters(*this, texture);
    const float n = static_cast<float>(first->GetWidth());
    // Scale and offset move a colour of 0 to 1 onto the centres of the first and last texels. For
    // n = 16 they are 0.9375 and 0.03125, so 0 lands at 0.03125 and 1 at 0.96875. Only the width
    // is used, so a lookup must have equal sides.
    SetFragmentParameter(context, 0, (n - 1.0f) / n, 0.5f / n, opacity, 0.0f);
    if (both) {
        const float m = static_cast<float>(lookupB->GetWidth());
        // The second lookup gets its own scale and offset because its size may differ. The third
        // component is the mix here, where parameter 0 has the opacity.
        SetFragmentParameter(context, 1, (m - 1.0f) / m, 0.5f / m, mix, 0.0f);
    }
    Detail::BindPostProcessTexture(0, texture);
    Detail::SetPostProcessFiltering(0, true);
    const bool nearest = filtering == 0 || filtering == 3;
    Detail::BindPostProcessTexture(1, first);
    Detail::SetPostProcessFiltering(1, nearest);
    if (both) {
        Detail::BindPostProcessTexture(2, lookupB);
        Detail::SetPostProcessFiltering(2, nearest);
    }
    // With kind 1 an opacity below 1 lets the target show through, so a partial grade is mixed
    // with whatever the target already holds.
    SetPostProcessBlend(1, opacity);
    Detail::DrawPostProcessQuad(*this);
    Detail::SetPostProcessFiltering(0, false);
    Detail::BindPostProcessTexture(1, nullptr);
    Detail::BindPostProcessTexture(2, nullptr);
    return true;
}

// --- Distortions ---

bool GFXDevice::DrawDistortion(GFXTexture* texture, uint32_t blendKind, float opacity, float strength, float frequency,
                               float tiling) {
    GFXDeviceContext* context = GFXDeviceContext::GetCurrent();
    if (texture == nullptr || context == nullptr) return false;
    if (!Detail::UsePostProcessPrograms(*this, kVPQuad, Detail::PostProcessKey(*this, kFPDistortion, texture), false))
        return false;
    SetVertexParameter(context, 0, 0.0f, 0.0f, 0.0f, 0.0f);
    SetVertexParameter(context, 1, 1.0f, 1.0f, 1.0f, 1.0f);
    const float s = Clamp(strength, 0.0f, 1.0f);
    const float f = Clamp(frequency, 0.0f, 10.0f);
    // The tiling has a floor of 0.1, so it cannot reach 0 or turn negative, and the pattern always
    // keeps some variation across the screen.
    const float n = Clamp(tiling, 0.1f, 1000.0f);
    // Elapsed time times frequency counts full turns, and the factor 2 pi makes them radians: a
    // time of 0.25 at frequency 2 is half a turn, about 3.14.
    SetFragmentParameter(context, 0, n, n, m_frameTimer.GetElapsed() * f * 6.2831855f, s);
    SetFragmentParameter(context, 1, 2.0f, -1.0f, 1.0f, 5.0f);
    const Size size = TexelSize(texture);
    SetFragmentParameter(context, 2, size.width, size.height, 0.0f, 0.0f);
    Detail::BindPostProcessTexture(0, texture);
    SetPostProcessBlend(blendKind, opacity);
    Detail::DrawPostProcessQuad(*this);
    return true;
}

bool GFXDevice::DrawDistortionMap(GFXTexture* texture, uint32_t blendKind, float opacity, float amplitude,
                                  GFXTexture* map, const Vector2& uvOffset, const Vector2& uvScale, uint8_t clampU,
                                  uint8_t clampV) {
    GFXDeviceContext* context = GFXDeviceContext::GetCurrent();
    if (texture == nullptr || map == nullptr || context == nullptr) return false;
    if (!Detail::UsePostProcessPrograms(*this, kVPTwoSets, Detail::PostProcessKey(*this, kFPDistortionMap, texture),
                                        false))
        return false;
    SetVertexParameter(context, 0, 0.0f, 0.0f, 0.0f, 0.0f);
    SetVertexParameter(context, 1, 1.0f, 1.0f, 1.0f, 1.0f);
    // The offset and scale move the map alone. The picture keeps its plain 0 to 1 coordinates, so
    // scrolling or tiling the map does not shift the picture itself.
    SetVertexParameter(context, 2, uvOffset.x, uvOffset.y, 0.0f, 0.0f);
    SetVertexParameter(context, 3, uvScale.x, uvScale.y, 1.0f, 1.0f);
    const Size size = TexelSize(texture);
    SetFragmentParameter(context, 0, size.width, size.height, amplitude, 0.0f);
    // As a scale and bias these centre the map on byte 127: 2 x 127/255 - 254/255 is exactly 0, so
    // a neutral map moves nothing. A bias of -1 would leave a small constant shift there.
    SetFragmentParameter(context, 1, 2.0f, -254.0f / 255.0f, 0.0f, 0.0f);
    Detail::BindPostProcessTexture(0, texture);
    Detail::BindPostProcessTexture(1, map);
    // Only the value 1 clamps; any other value wraps, which a tiled or scrolled map needs.
    context->SetStageState(1, kGFXStageAddressU, clampU == 1 ? kGFXAddressClamp : kGFXAddressWrap);
    context->SetStageState(1, kGFXStageAddressV, clampV == 1 ? kGFXAddressClamp : kGFXAddressWrap);
    SetPostProcessBlend(blendKind, opacity);
    Detail::DrawPostProcessQuad(*this);
    Detail::BindPostProcessTexture(1, nullptr);
    // Stage 1 goes back to clamping, because other passes that use it, such as DrawBloomCombine,
    // set no address mode of their own.
    context->SetStageState(1, kGFXStageAddressU, kGFXAddressClamp);
    context->SetStageState(1, kGFXStageAddressV, kGFXAddressClamp);
    return true;
}

bool GFXDevice::DrawLensDistortion(GFXTexture* texture, const Vector2& lensCenter, const Vector2& screenCenter,
                                   const Vector2& inputScale, const Vector2& outputScale, const float coefficients[4]) {
    GFXDeviceContext* context = GFXDeviceContext::GetCurrent();
    if (texture == nullptr || coefficients == nullptr || context == nullptr) return false;
    if (!Detail::UsePostProcessPrograms(*this, kVPQuad, Detail::PostProcessKey(*this, kFPLensDistortion, texture),
                                        false))
        return false;
    Detail::SetPostProcessQuadParameters(*this, texture);
    // Lens and screen centres in texels of a rectangle texture; one eye's half of the frame as the bounds.
    const Size size = CoordinateScale(texture, Detail::IsRectangleTexture(*this, texture));
    const float w = size.width;
    const float h = size.height;
    // This is one eye's half width over its height. For a rectangle texture of 1280 x 800 it is
    // 320 / 400 = 0.8, the shape of a 640 x 800 half.
    const float aspect = (w * 0.25f) / (h * 0.5f);
    SetFragmentParameter(context, 0, coefficients[0], coefficients[1], coefficients[2], coefficients[3]);
    SetFragmentParameter(context, 1, lensCenter.x * w, lensCenter.y * h, 0.0f, 0.0f);
    // The bounds reach 0.25 to either side of the screen centre and 0.5 up and down. A centre of
    // (0.25, 0.5) covers 0 to 0.5 across and 0 to 1 in height, the left half; 0.75 gives the right
    // half.
    SetFragmentParameter(context, 2, (screenCenter.x - 0.25f) * w, (screenCenter.y - 0.5f) * h, 0.0f, 1e-5f);
    SetFragmentParameter(context, 3, (screenCenter.x + 0.25f) * w, (screenCenter.y + 0.5f) * h, 0.0f, 1e-5f);
    SetFragmentParameter(context, 4, outputScale.x * w, outputScale.y * h * aspect, 0.0f, 0.0f);
    // The input scale divides by the size and the aspect, and the output scale multiplies by them.
    // The two must stay mirrored, or the distorted coordinates would not return to the texture's
    // own units.
    SetFragmentParameter(context, 5, inputScale.x / w, inputScale.y / h / aspect, 0.0f, 0.0f);
    Detail::BindPostProcessTexture(0, texture);
    SetPostProcessBlend(0, 1.0f);
    Detail::DrawPostProcessQuad(*this);
    return true;
}

// --- Antialiasing ---

// The antialiasing filter reads the luma that DrawLumaToAlpha stored in the alpha.
bool GFXDevice::DrawLumaToAlpha(GFXTexture* texture) {
    GFXDeviceContext* context = GFXDeviceContext::GetCurrent();
    if (texture == nullptr || context == nullptr) return false;
    if (!Detail::UsePostProcessPrograms(*this, kVPQuadA, Detail::PostProcessKey(*this, kFPLumaToAlpha, texture), false))
        return false;
    Detail::SetPostProcessQuadParameters(*this, texture);
    // A one-to-one copy with nearest texels that replaces the target. Its result is the texture to
    // hand to DrawAntialiasingFilter, so this pass has to run first and into a target that stores
    // alpha.
    Detail::DrawNearestPostProcessPass(*this, texture, 0, 1.0f);
    return true;
}

bool GFXDevice::DrawAntialiasingFilter(GFXTexture* texture) {
    GFXDeviceContext* context = GFXDeviceContext::GetCurrent();
    if (texture == nullptr || context == nullptr) return false;
    if (!Detail::UsePostProcessPrograms(*this, kVPAntialiasing, Detail::PostProcessKey(*this, kFPAntialiasing, texture),
                                        false))
        return false;
    const bool rectangle = Detail::IsRectangleTexture(*this, texture);
    const Size scale = CoordinateScale(texture, rectangle);
    // The step of one texel in the texture's own coordinates: 1 for a rectangle texture, otherwise
    // 1/width, about 0.00078 at 1280. A width of 0 gives a step of 0.
    const float iw = rectangle ? 1.0f : InverseOrZero(texture->GetWidth());
    const float ih = rectangle ? 1.0f : InverseOrZero(texture->GetHeight());
    SetVertexParameter(context, 0, 0.0f, 0.0f, 0.0f, 0.0f);
    SetVertexParameter(context, 1, scale.width, scale.height, 1.0f, 1.0f);
    SetVertexParameter(context, 2, 0.5f * iw, 0.5f * ih, 1.0f, 1.0f);
    // Distances of two texels and of half a texel for the fragment program. Both derive from the
    // same step as the vertex offset above, so they follow the texture's size and kind.
    SetFragmentParameter(context, 0, 2.0f * iw, 2.0f * ih, 0.5f * iw, 0.5f * ih);
    Detail::BindPostProcessTexture(0, texture);
    SetPostProcessBlend(0, 1.0f);
    Detail::DrawPostProcessQuad(*this);
    return true;
}

// --- Two textures ---

bool GFXDevice::DrawCrossfade(GFXTexture* textureA, GFXTexture* textureB, float factor) {
    GFXDeviceContext* context = GFXDeviceContext::GetCurrent();
    if (textureA == nullptr || textureB == nullptr || context == nullptr) return false;
    if (!Detail::UsePostProcessPrograms(*this, kVPTwoSets, Detail::PostProcessKey(*this, kFPCrossfade, textureA),
                                        false))
        return false;
    const Size scaleA = CoordinateScale(textureA, Detail::IsRectangleTexture(*this, textureA));
    const Size scaleB = CoordinateScale(textureB, Detail::IsRectangleTexture(*this, textureB));
    SetVertexParameter(context, 0, 0.0f, 0.0f, 0.0f, 0.0f);
    SetVertexParameter(context, 1, scaleA.width, scaleA.height, 1.0f, 1.0f);
    SetVertexParameter(context, 2, 0.0f, 0.0f, 0.0f, 0.0f);
    SetVertexParameter(context, 3, scaleB.width, scaleB.height, 1.0f, 1.0f);
    // The factor goes to the program unclamped, so keeping it within 0 to 1 is up to the caller.
    SetFragmentParameter(context, 0, 0.0f, 0.0f, 1.0f, factor);
    Detail::BindPostProcessTexture(0, textureA);
    Detail::BindPostProcessTexture(1, textureB);
    SetPostProcessBlend(0, 1.0f);
    Detail::DrawPostProcessQuad(*this);
    Detail::BindPostProcessTexture(1, nullptr);
    return true;
}

bool GFXDevice::DrawWeightedSum(GFXTexture* textureA, float weightA, GFXTexture* textureB, float weightB) {
    GFXDeviceContext* context = GFXDeviceContext::GetCurrent();
    if (textureA == nullptr || textureB == nullptr || context == nullptr) return false;
    if (!Detail::UsePostProcessPrograms(*this, kVPTwoSets, Detail::PostProcessKey(*this, kFPWeightedSum, textureA),
                                        false))
        return false;
    const Size scaleA = CoordinateScale(textureA, Detail::IsRectangleTexture(*this, textureA));
    const Size scaleB = CoordinateScale(textureB, Detail::IsRectangleTexture(*this, textureB));
    SetVertexParameter(context, 0, 0.0f, 0.0f, 0.0f, 0.0f);
    SetVertexParameter(context, 1, scaleA.width, scaleA.height, 1.0f, 1.0f);
    SetVertexParameter(context, 2, 0.0f, 0.0f, 0.0f, 0.0f);
    SetVertexParameter(context, 3, scaleB.width, scaleB.height, 1.0f, 1.0f);
    SetFragmentParameter(context, 0, weightA, weightB, 1.0f, 0.0f);
    Detail::BindPostProcessTexture(0, textureA);
    Detail::BindPostProcessTexture(1, textureB);
    // Blend kind 0 replaces the target, so the sum holds just these two textures.
    SetPostProcessBlend(0, 1.0f);
    Detail::DrawPostProcessQuad(*this);
    Detail::BindPostProcessTexture(1, nullptr);
    return true;
}

// --- Stencil-masked composites ---
// Their programs have no text in the built-in set, so the binding fails and they draw nothing; the stencil
// set-up is kept for a program set that has them.

bool GFXDevice::DrawStencilMark(GFXTexture* texture, float value) {
    GFXDeviceContext* context = GFXDeviceContext::GetCurrent();
    if (texture == nullptr || context == nullptr) return false;
    if (!Detail::UsePostProcessPrograms(*this, kVPStencilMark, Detail::PostProcessKey(*this, kFPStencilMark, texture),
                                        false))
        return false;
    context->SetState(kGFXStateStencilTestEnable, 1);
    // Write mask 1 confines the mark to the lowest stencil bit; the other bits keep their values.
    context->SetState(kGFXStateStencilWriteMask, 1);
    context->SetState(kGFXStateStencilFunc, kGFXCompareAlways);
    context->SetState(kGFXStateStencilRef, 1);
    context->SetState(kGFXStateStencilReadMask, 1);
    // The three operations all replace, so a pixel covered by the quad is marked even where the
    // depth test fails.
    context->SetState(kGFXStateStencilFailOp, kGFXStencilReplace);
    context->SetState(kGFXStateStencilPassOp, kGFXStencilReplace);
    context->SetState(kGFXStateStencilDepthFailOp, kGFXStencilReplace);
    SetFragmentParameter(context, 0, value, 0.0f, 0.0f, 0.0f);
    Detail::SetPostProcessQuadParameters(*this, texture);
    Detail::BindPostProcessTexture(0, texture);
    Detail::DrawPostProcessQuad(*this);
    // Turned off again so that later passes are not masked. The other stencil settings stay as
    // they are, and SetStencilMaskedState sets its own before a composite.
    context->SetState(kGFXStateStencilTestEnable, 0);
    return true;
}

// Stencil-masked composites: the built-in program set has none of their programs, so they answer false.
bool GFXDevice::DrawStencilMaskedComposite(GFXTexture* texture, GFXTexture* second) {
    GFXDeviceContext* context = GFXDeviceContext::GetCurrent();
    if (texture == nullptr || second == nullptr || context == nullptr) return false;
    if (!Detail::UsePostProcessPrograms(*this, kVPStencilComposite,
                                        Detail::PostProcessKey(*this, kFPStencilComposite, texture), false)) {
        return false;
    }
    Detail::SetStencilMaskedState(texture);
    Detail::BindPostProcessTexture(0, texture);
    // The same texture sits on stages 0 and 1 so that it can be read with two filter settings,
    // stage 1 being explicitly not nearest. The second texture goes to stage 2 with nearest
    // texels.
    Detail::BindPostProcessTexture(1, texture);
    Detail::SetPostProcessFiltering(1, false);
    Detail::BindPostProcessTexture(2, second);
    Detail::SetPostProcessFiltering(2, true);
    Detail::DrawPostProcessQuad(*this);
    context->SetState(kGFXStateStencilTestEnable, 0);
    return true;
}

bool GFXDevice::DrawStencilMaskedPair(GFXTexture* texture, GFXTexture* second) {
    GFXDeviceContext* context = GFXDeviceContext::GetCurrent();
    if (texture == nullptr || second == nullptr || context == nullptr) return false;
    // The vertex program is the one DrawStencilMark uses; only the fragment program differs.
    if (!Detail::UsePostProcessPrograms(*this, kVPStencilMark, Detail::PostProcessKey(*this, kFPStencilPair, texture),
                                        false))
        return false;
    Detail::SetStencilMaskedState(texture);
    Detail::BindPostProcessTexture(0, texture);
    Detail::BindPostProcessTexture(1, second);
    Detail::SetPostProcessFiltering(1, true);
    Detail::DrawPostProcessQuad(*this);
    context->SetState(kGFXStateStencilTestEnable, 0);
    return true;
}

// The stencil test of the masked composites (equal to 1, kept) and their texel size parameter.
void GFXDevice::Detail::SetStencilMaskedState(const GFXTexture* texture) {
    // The context is not tested here, so a caller has to check it first, as both composites do.
    GFXDeviceContext* context = GFXDeviceContext::GetCurrent();
    context->SetState(kGFXStateStencilTestEnable, 1);
    // With write mask 0 and three keep operations the mark survives the draw, so several
    // composites can follow one DrawStencilMark.
    context->SetState(kGFXStateStencilWriteMask, 0);
    context->SetState(kGFXStateStencilFunc, kGFXCompareEqual);
    context->SetState(kGFXStateStencilRef, 1);
    // Only the lowest bit is compared, the one DrawStencilMark writes: a stencil value of 3
    // passes, since 3 & 1 is 1, and a value of 2 fails.
    context->SetState(kGFXStateStencilReadMask, 1);
    context->SetState(kGFXStateStencilFailOp, kGFXStencilKeep);
    context->SetState(kGFXStateStencilPassOp, kGFXStencilKeep);
    context->SetState(kGFXStateStencilDepthFailOp, kGFXStencilKeep);
    // The size of one texel, about 0.00078 and 0.00139 for 1280 x 720. A dimension of 0 gives 0 in
    // place of a division by zero.
    SetVertexParameter(context, 0, InverseOrZero(texture->GetWidth()), InverseOrZero(texture->GetHeight()), 0.0f,
                       0.0f);
}

}  // namespace EngineCore
}  // namespace Nalvora
