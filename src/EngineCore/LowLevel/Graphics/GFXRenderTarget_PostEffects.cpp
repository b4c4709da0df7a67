// The render target's post-effects, each one or more full-screen passes of the graphic device. In back-buffer
// mode an effect reading the image draws from a copy of the frame in colour buffer 0 into the back buffer; while
// offscreen it reads the current offscreen buffer and draws into the other one, or into the window when it is the
// chain's last.
#include "EngineCore/LowLevel/Core/Math/MathTypes.h"
#include "EngineCore/LowLevel/Graphics/GFXColor.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// Blur set indexes: colour A and B at half, quarter and sixteenth size (their frame buffer objects alike).
constexpr uint32_t kHalfA = 0;
constexpr uint32_t kHalfB = 1;
constexpr uint32_t kQuarterA = 2;
constexpr uint32_t kQuarterB = 3;
constexpr uint32_t kSixteenthA = 4;
constexpr uint32_t kSixteenthB = 5;

// One pass: the device's post-processing bracket around `draw`, skipped when the bracket cannot open.
template <typename Draw>
bool Pass(GFXDevice& device, Draw draw) {
    if (!device.BeginPostProcess()) return false;
    const bool drawn = draw();
    device.EndPostProcess();
    return drawn;
}

// A pass into the public frame buffer object, unbound afterwards; skipped when it is missing or cannot be bound.
template <typename Draw>
bool PassInto(GFXDevice& device, uint32_t fbo, Draw draw) {
    if (fbo == 0 || !device.BindFBO(fbo)) return false;
    const bool drawn = Pass(device, draw);
    // Runs even when the pass failed, so that later passes do not draw into this target by
    // accident.
    device.UnbindFBO();
    return drawn;
}

// An opaque colour from components 0..1: each × 255, held inside 0..255.
uint32_t OpaqueColor(float red, float green, float blue) {
    return PackColorRGBA(red < 0.0f ? 0.0f : red, green < 0.0f ? 0.0f : green, blue < 0.0f ? 0.0f : blue, 1.0f);
}

}  // namespace

// The flag lets consecutive readers share one copy. It is set after a successful copy, and an
// effect that changes the back buffer must clear it, or the next effect would read the image from
// before that change.
bool GFXRenderTarget::EnsureFrameCopy() {
    if ((m_flags & kFlagFrameCopyValid) == 0) {
        if (!CreateColorBuffer(0) || !CopyFrameToTexture(m_colorBuffers[0])) return false;
    }
    m_flags |= kFlagFrameCopyValid;
    return true;
}

// Same scheme for depth. The image effects clear the colour flag alone, so a depth copy made for
// the depth blur still serves the velocity blur after it.
bool GFXRenderTarget::EnsureDepthCopy() {
    if ((m_flags & kFlagDepthCopyValid) == 0) {
        if (!CreateDepthBuffer(0) || !CopyFrameToTexture(m_depthBuffers[0])) return false;
    }
    m_flags |= kFlagDepthCopyValid;
    return true;
}

// Chooses source and target for an effect that reads the image, so the caller supplies just the
// draw. Without fragment programs it returns before touching the buffer index, and the chain goes
// on with the unchanged image.
template <typename Draw>
bool GFXRenderTarget::ImagePass(bool last, Draw draw) {
    GFXDevice* device = Device();
    if (device == nullptr || !device->UsesFragmentPrograms()) return false;
    if (m_offscreenActive == 0) {
        if (!EnsureFrameCopy()) return false;
        const bool drawn = Pass(*device, [&] { return draw(*device, m_colorBuffers[0]); });
        // The back buffer changed.
        m_flags &= ~kFlagFrameCopyValid;
        return drawn;
    }
    // The bind below moves m_currentBufferIndex to the target, so the draw must read through the
    // saved source index. Using the current index would sample the buffer being drawn into.
    uint8_t source = 0;
    if (!BindNextOffscreenBuffer(last, source)) return false;
    return Pass(*device, [&] { return draw(*device, m_colorBuffers[source]); });
}

// Hands out the current buffer as the source and makes the other one the target: with index 0,
// source becomes 0 and the index 1. The index flips for the last effect too.
bool GFXRenderTarget::BindNextOffscreenBuffer(bool last, uint8_t& source) {
    source = m_currentBufferIndex;
    SwapOffscreenBuffers();
    // The swap has already unbound the offscreen buffer, so the last effect's drawing lands in the
    // window.
    if (last) return true;
    GFXDevice* device = Device();
    if (device != nullptr && device->BindOffscreenFBO(m_offscreenFBOs[m_currentBufferIndex])) return true;
    // The target could not be bound: restore the index and bind the old buffer again, so the
    // following effects carry on as if this one had been skipped.
    m_currentBufferIndex = source;
    if (device != nullptr) device->BindOffscreenFBO(m_offscreenFBOs[source]);
    return false;
}

bool GFXRenderTarget::ApplyColorLevels() {
    GFXDevice* device = Device();
    if (device == nullptr) return false;
    const float* p = m_effectParameters;
    const float a = p[6];
    const uint32_t color =
        OpaqueColor(((1.0f - a) + a * p[7]) * 0.5f, ((1.0f - a) + a * p[8]) * 0.5f, ((1.0f - a) + a * p[9]) * 0.5f);
    return Pass(*device, [&] { return device->DrawFullScreenColor(color, 3, 1.0f); });
}

// Also a flat colour over the bound target. p[10] scales the three components, so 2 with p[11] =
// 0.3 gives 0.6, and a negative product becomes 0.
bool GFXRenderTarget::ApplyColorSaturation() {
    GFXDevice* device = Device();
    if (device == nullptr) return false;
    const float* p = m_effectParameters;
    const uint32_t color = OpaqueColor(p[10] * p[11], p[10] * p[12], p[10] * p[13]);
    return Pass(*device, [&] { return device->DrawFullScreenColor(color, 4, 1.0f); });
}

bool GFXRenderTarget::ApplyColorContrast(bool last) {
    const float contrast = m_effectParameters[49];
    return ImagePass(last, [&](GFXDevice& device, GFXTexture* source) {
        return device.DrawContrast(source, 0, contrast);
    });
}

bool GFXRenderTarget::ApplyGammaCorrection(bool last) {
    const float gamma = m_effectParameters[67];
    return ImagePass(last, [&](GFXDevice& device, GFXTexture* source) {
        return device.DrawGammaCorrection(source, gamma);
    });
}

bool GFXRenderTarget::ApplyDistortion(bool last) {
    const float* p = m_effectParameters;
    return ImagePass(last, [&](GFXDevice& device, GFXTexture* source) {
        // The third value is a product, so setting either p[35] or p[36] to 0 passes 0.
        return device.DrawDistortion(source, 0, 1.0f, p[35] * p[36], p[37], p[38]);
    });
}

bool GFXRenderTarget::ApplyDistortionMap(bool last) {
    const float* p = m_effectParameters;
    GFXTexture* map = m_distortionMap;
    return ImagePass(last, [&](GFXDevice& device, GFXTexture* source) {
        // p[61] and p[62] are whole numbers kept as floats. The cast drops the fraction, so 1.9
        // becomes 1, and the values must fit 0..255 because a float outside that range has no
        // defined conversion.
        return device.DrawDistortionMap(source, 0, 1.0f, p[55] * p[56], map, Vector2(p[57], p[58]),
                                        Vector2(p[59], p[60]), static_cast<uint8_t>(p[61]),
                                        static_cast<uint8_t>(p[62]));
    });
}

bool GFXRenderTarget::ApplyMonochromeFilter(bool last) {
    const float* p = m_effectParameters;
    // Offscreen, the target does not hold the source image, so blending over it would mix in old
    // contents. The mix draw takes the source and the amount p[15] together instead.
    if (m_offscreenActive != 0) {
        return ImagePass(last, [&](GFXDevice& device, GFXTexture* source) {
            return device.DrawTintedLuminanceMix(source, p[15], p[16], p[17], p[18]);
        });
    }
    // Over the back buffer, blended by the amount.
    return ImagePass(last, [&](GFXDevice& device, GFXTexture* source) {
        return device.DrawTintedLuminance(source, 1, p[15], p[16], p[17], p[18]);
    });
}

bool GFXRenderTarget::ApplyColorGrading(bool last) {
    const float* p = m_effectParameters;
    // In back-buffer mode the target already shows the source image, so the copy below is needed
    // just for the offscreen case.
    const bool offscreen = m_offscreenActive != 0;
    return ImagePass(last, [&](GFXDevice& device, GFXTexture* source) {
        // Offscreen, the graded image goes over a copy of the source.
        if (offscreen) device.DrawTextureCopy(source, false);
        return device.DrawColorGrading(source, p[68], m_colorGradingLookup, m_previousColorGradingLookup, p[69],
                                       static_cast<uint8_t>(p[70]));
    });
}

bool GFXRenderTarget::ApplyLensWarp(bool last) {
    const float* p = m_effectParameters;
    return ImagePass(last, [&](GFXDevice& device, GFXTexture* source) {
        // The last argument is the address of p[71], so the device reads directly from the
        // parameter array; the entries from there on must keep their order.
        return device.DrawLensDistortion(source, Vector2(p[75], p[76]), Vector2(p[77], p[78]), Vector2(p[79], p[80]),
                                         Vector2(p[81], p[82]), &p[71]);
    });
}

// Shrinks the frame to half size, extracts the bright parts at quarter size, shrinks those to
// sixteenth size, blurs both, merges them into the quarter-size texture and draws that together
// with the frame. It handles the buffers itself instead of using ImagePass because many passes run
// between choosing the target and drawing into it.
bool GFXRenderTarget::ApplyBloom(bool last) {
    GFXDevice* device = Device();
    if (device == nullptr || !device->UsesFragmentPrograms()) return false;
    const bool offscreen = m_offscreenActive != 0;
    if (!offscreen && !CreateColorBuffer(0)) return false;
    if (!CreateQuarterSizeBuffer()) return false;
    uint8_t s = 0;
    if (offscreen) {
        s = m_currentBufferIndex;
        device->UnbindOffscreenFBO();
        // The index moves on now, but the new buffer is bound after the intermediate passes, which
        // bind targets of their own. For the last effect the index stays and the unbound state
        // sends the result to the window.
        if (!last) m_currentBufferIndex = s == 0 ? 1 : 0;
    } else {
        if (!EnsureFrameCopy()) return false;
    }
    const float* p = m_effectParameters;
    // After a frame without bloom the stored texture belongs to an older image. A history of 0
    // selects the plain bright pass below, which does not read it.
    const float history = (m_flags & kFlagBloomHistoryStale) != 0 ? 0.0f : p[5];
    m_flags &= ~kFlagBloomHistoryStale;
    GFXTexture* const* blur = m_blurTextures;
    GFXTexture* frame = m_colorBuffers[s];

    PassInto(*device, m_blurFBOs[kHalfA], [&] { return device->DrawDownsample(frame); });
    PassInto(*device, m_blurFBOs[kQuarterA], [&] {
        if (history < 0.000001f) return device->DrawBloomBrightPass(blur[kHalfA], 0, 1.0f, p[1], p[4]);
        return device->DrawBloomBrightPassTrail(blur[kHalfA], m_quarterSizeTexture, history, p[1], p[4]);
    });
    PassInto(*device, m_blurFBOs[kSixteenthA], [&] { return device->DrawDownsample(blur[kQuarterA]); });
    // The fraction is dropped, so 2.7 gives 2 rounds; below 1 the blur is skipped and the
    // unblurred images are merged.
    const int32_t rounds = static_cast<int32_t>(p[2]);
    for (int32_t round = 0; round < rounds; ++round) {
        const float scale = round == 0 ? 2.0f : 1.0f;
        // Horizontal goes from A to B and vertical back from B to A, so the result is in A
        // whatever the number of rounds.
        PassInto(*device, m_blurFBOs[kQuarterB],
                 [&] { return device->DrawBlurHorizontal(blur[kQuarterA], 0, 1.0f, scale); });
        PassInto(*device, m_blurFBOs[kQuarterA],
                 [&] { return device->DrawBlurVertical(blur[kQuarterB], 0, 1.0f, scale); });
        PassInto(*device, m_blurFBOs[kSixteenthB],
                 [&] { return device->DrawBlurHorizontal(blur[kSixteenthA], 0, 1.0f, scale); });
        PassInto(*device, m_blurFBOs[kSixteenthA],
                 [&] { return device->DrawBlurVertical(blur[kSixteenthB], 0, 1.0f, scale); });
    }
    // This frame's bloom, kept as the next frame's history.
    PassInto(*device, m_quarterSizeFBO, [&] {
        // Must come after the bright pass, which still reads last frame's contents of this
        // texture. The two results are stored before being combined, so the sixteenth-size image
        // is drawn even if the first draw fails.
        const bool quarter = device->DrawTexture(blur[kQuarterA], 0, 0.5f);
        const bool sixteenth = device->DrawTexture(blur[kSixteenthA], 4, 0.25f);
        return quarter || sixteenth;
    });
    // The passes above left no offscreen buffer bound. Without this the combined image would go to
    // the window in the middle of the chain.
    if (offscreen && !last) device->BindOffscreenFBO(m_offscreenFBOs[m_currentBufferIndex]);
    Pass(*device, [&] { return device->DrawBloomCombine(frame, 0, 1.0f, m_quarterSizeTexture, p[0]); });
    m_flags &= ~kFlagFrameCopyValid;
    return true;
}

// Draws the accumulated older image over the current one, then stores the result for the next
// frame. Offscreen it works in the current buffer and does not change the index.
bool GFXRenderTarget::ApplyMotionBlur(bool last) {
    GFXDevice* device = Device();
    if (device == nullptr || !device->UsesFragmentPrograms()) return false;
    const bool offscreen = m_offscreenActive != 0;
    const bool accumulationBuffer = offscreen && CreateAccumulationBuffer();
    if (!accumulationBuffer && (!CreateColorBuffer(0) || !CreateAccumulationTexture())) return false;
    const float parameter = m_effectParameters[14];
    // A stale accumulation gets factor 0 so that an old picture does not reappear when the effect
    // is switched back on. Otherwise the factor is held to at most 0.99, so 1.0 becomes 0.99.
    const float factor = (m_flags & kFlagAccumulationStale) != 0 ? 0.0f : parameter < 0.99f ? parameter : 0.99f;
    Pass(*device, [&] { return device->DrawTexture(m_accumulationTexture, 1, factor); });
    if (offscreen) {
        GFXTexture* image = m_colorBuffers[m_currentBufferIndex];
        // The buffer must stop being the render target before the next pass reads it as a texture.
        device->UnbindOffscreenFBO();
        PassInto(*device, m_accumulationFBO, [&] { return device->DrawTextureCopy(image, false); });
        if (!last) {
            // The blended image is already in this buffer, so later effects continue in it. As the
            // last effect it still has to be copied to the window, since the blend was drawn
            // offscreen.
            device->BindOffscreenFBO(m_offscreenFBOs[m_currentBufferIndex]);
        } else {
            Pass(*device, [&] { return device->DrawTextureCopy(image, false); });
        }
    } else {
        // Taken after the blend, so the stored image carries the older ones along into the next
        // frame.
        CopyFrameToTexture(m_accumulationTexture);
    }
    m_flags &= ~kFlagAccumulationStale;
    return true;
}

// Draws the image through a mesh. It does not ask for fragment programs, unlike ImagePass, and so
// repeats that method's choice of source and target here.
bool GFXRenderTarget::ApplyDistortionMesh(bool last) {
    GFXDevice* device = Device();
    if (device == nullptr || m_distortionMesh == nullptr) return false;
    const float* p = m_effectParameters;
    const bool clear = p[63] > 0.0f;
    const uint32_t clearColor = PackColorRGBA(p[64], p[65], p[66], 1.0f);
    GFXMesh* mesh = m_distortionMesh;
    if (m_offscreenActive == 0) {
        if (!EnsureFrameCopy()) return false;
        // The frame copy has to be made before this clear, which wipes the image it reads. Pixels
        // the mesh does not cover show the clear colour; without the clear they would keep the
        // undistorted frame.
        if (clear) device->Clear(1, 0, 0, 0, clearColor, 1, 1, 1, 1);
        Pass(*device, [&] { return device->DrawTextureWithMesh(m_colorBuffers[0], mesh); });
        m_flags &= ~kFlagFrameCopyValid;
        return true;
    }
    uint8_t source = 0;
    if (!BindNextOffscreenBuffer(last, source)) return false;
    // Here the clear follows the bind, so that it reaches the new target and not the source.
    if (clear) device->Clear(1, 0, 0, 1, clearColor, 1, 1, 1, 1);
    Pass(*device, [&] { return device->DrawTextureWithMesh(m_colorBuffers[source], mesh); });
    return true;
}

// Works in back-buffer mode alone. Builds a blurred version of the frame in five alternating
// passes, then draws it over the sharp back buffer with the depth copy as a guide.
bool GFXRenderTarget::ApplyDepthBlur() {
    GFXDevice* device = Device();
    if (m_offscreenActive != 0 || device == nullptr || !device->UsesFragmentPrograms()) return false;
    if (!CreateColorBuffer(0) || !CreateDepthBuffer(0) || !CreateBlurBuffers()) return false;
    if (!EnsureFrameCopy() || !EnsureDepthCopy()) return false;
    GFXTexture* const* blur = m_blurTextures;
    // The first two passes also step down from half to quarter size; the rest alternate between
    // the quarter-size pair. The chain ends on a horizontal pass, so the final image is in quarter
    // B, which the draw below must use.
    PassInto(*device, m_blurFBOs[kHalfA], [&] { return device->DrawBlurHorizontal(m_colorBuffers[0], 0, 1, 1); });
    PassInto(*device, m_blurFBOs[kQuarterA], [&] { return device->DrawBlurVertical(blur[kHalfA], 0, 1, 1); });
    PassInto(*device, m_blurFBOs[kQuarterB], [&] { return device->DrawBlurHorizontal(blur[kQuarterA], 0, 1, 1); });
    PassInto(*device, m_blurFBOs[kQuarterA], [&] { return device->DrawBlurVertical(blur[kQuarterB], 0, 1, 1); });
    PassInto(*device, m_blurFBOs[kQuarterB], [&] { return device->DrawBlurHorizontal(blur[kQuarterA], 0, 1, 1); });
    const float* p = m_effectParameters;
    Pass(*device, [&] {
        // The factor keeps a full p[19] of 1 just below 1, at 0.999.
        return device->DrawDepthOfField(blur[kQuarterB], 1, p[19] * 0.999f, m_depthBuffers[0], p[22], p[23], p[20],
                                        p[21]);
    });
    m_flags &= ~kFlagFrameCopyValid;
    return true;
}

// Works in back-buffer mode alone. The draw gets the depth copy, the inverse of this frame's
// view-projection and the previous frame's matrix, which together relate a pixel to its place in
// the last frame.
bool GFXRenderTarget::ApplyVelocityBlur() {
    GFXDevice* device = Device();
    if (m_offscreenActive != 0 || device == nullptr || !device->UsesFragmentPrograms()) return false;
    if (!CreateColorBuffer(0) || !CreateDepthBuffer(0)) return false;
    if (!EnsureFrameCopy() || !EnsureDepthCopy()) return false;
    // A copy is inverted because m_viewProjection itself is still needed as the next frame's
    // history.
    Matrix44 inverse = m_viewProjection;
    inverse.Invert();
    bool drawn = false;
    // The flag is set while the effect is off. Drawing with a matrix from before that pause would
    // treat the whole movement since then as one frame's, so this frame draws nothing and returns
    // false.
    if ((m_flags & kFlagVelocityHistoryStale) != 0) {
        // The first frame only keeps its matrix.
        m_flags &= ~kFlagVelocityHistoryStale;
    } else {
        drawn = Pass(*device, [&] {
            return device->DrawVelocityBlur(m_colorBuffers[0], 0, m_effectParameters[52], m_depthBuffers[0],
                                            m_previousViewProjection, inverse);
        });
    }
    m_flags &= ~kFlagFrameCopyValid;
    // Has to follow the draw; stored earlier, the two matrices would be equal and show no
    // movement.
    m_previousViewProjection = m_viewProjection;
    return drawn;
}

bool GFXRenderTarget::ApplyOutline() {
    GFXDevice* device = Device();
    if (device == nullptr || !device->UsesFragmentPrograms() || !CreateDepthBuffer(0)) return false;
    // While offscreen the scene's depth is depth buffer 0 itself.
    const bool sceneDepth = m_offscreenActive != 0 && m_currentBufferIndex == 0;
    // With buffer 1 current, or in back-buffer mode, the depth is copied into depth buffer 0, the
    // one the draw reads.
    if (!sceneDepth && !EnsureDepthCopy()) return false;
    // Also set when buffer 0 holds the scene's own depth, so that a later request does not copy
    // over it.
    m_flags |= kFlagDepthCopyValid;
    const float* p = m_effectParameters;
    const uint32_t color = OpaqueColor(p[44], p[45], p[46]);
    // Held below full strength: 1.0 becomes 0.999.
    const float intensity = p[39] < 0.999f ? p[39] : 0.999f;
    return Pass(*device, [&] {
        return device->DrawDepthOutline(color, 1, intensity, p[40], p[41], p[42], p[43], m_depthBuffers[0], p[47],
                                        p[48]);
    });
}

// Packs the scene's depth at half size, computes occlusion from it and the second output, smooths
// that in two passes and lays it over the scene. The buffers are created at the start of the
// frame, and the ready flag stands for their success, so none are created here.
bool GFXRenderTarget::ApplyAmbientOcclusion(bool skipComposite) {
    GFXDevice* device = Device();
    if (m_ambientOcclusionReady == 0 || device == nullptr || !device->UsesFragmentPrograms()) return false;
    device->SetWritesSecondOutput(true);
    // Unbinds the scene's buffer so its depth can be read, and moves the index from 0 to 1. The
    // passes name buffer 0 directly, so the scene must have been drawn with index 0.
    SwapOffscreenBuffers();
    const float* p = m_effectParameters;
    GFXTexture* const* blur = m_blurTextures;
    PassInto(*device, m_halfSizeFBO, [&] { return device->DrawPackedDepth(m_depthBuffers[0], p[33], p[34]); });
    const uint32_t color = OpaqueColor(p[30], p[31], p[32]);
    PassInto(*device, m_blurFBOs[kHalfB], [&] {
        // p[26] is a count held as a float; the fraction is dropped and a negative value of -1 or
        // less has no defined conversion.
        return device->DrawAmbientOcclusion(color, 0, 1.0f, p[25], p[24], p[27], p[28], p[29],
                                            static_cast<uint32_t>(p[26]), m_halfSizeTexture, m_secondOutputTexture,
                                            p[33], p[34], m_cameraProjection);
    });
    // Two passes, from half B to half A and back, so the smoothed occlusion ends in half B. Both
    // read the packed depth as well as the image.
    PassInto(*device, m_blurFBOs[kHalfA], [&] {
        return device->DrawDepthAwareBlurHorizontal(blur[kHalfB], 0, 1.0f, 2.0f, m_halfSizeTexture, p[33], p[34],
                                                    p[25]);
    });
    PassInto(*device, m_blurFBOs[kHalfB], [&] {
        return device->DrawDepthAwareBlurVertical(blur[kHalfA], 0, 1.0f, 2.0f, m_halfSizeTexture, p[33], p[34],
                                                  p[25]);
    });
    // The scene with its occlusion into the other buffer, then back into buffer 0 whose depth is the scene's.
    if (skipComposite || !device->BindOffscreenFBO(m_offscreenFBOs[m_currentBufferIndex])) return false;
    Pass(*device, [&] {
        // The copy comes first because the occlusion is blended over it. With the stored result
        // tested last, the occlusion is drawn even if the copy failed.
        const bool copied = device->DrawTextureCopy(m_colorBuffers[0], false);
        return device->DrawTexture(blur[kHalfB], 2, 1.0f) && copied;
    });
    // Returns to index 0, which ApplyOutline tests to use the scene's depth without a copy. The
    // combined colour then has to be copied from buffer 1 into buffer 0, where later drawing
    // continues.
    SwapOffscreenBuffers();
    if (device->BindOffscreenFBO(m_offscreenFBOs[m_currentBufferIndex])) {
        Pass(*device, [&] { return device->DrawTextureCopy(m_colorBuffers[1], false); });
    }
    return true;
}

}  // namespace EngineCore
}  // namespace Nalvora
