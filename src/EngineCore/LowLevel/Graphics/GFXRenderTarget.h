// A surface the graphic device draws into (the window, or an offscreen target), with the viewport: the part
// of the surface, in fractions of its size, that the next view fills.
//
// Memory contract: made with Memory::New<GFXRenderTarget> by the graphic
// device; reference counted, the last Release destroys it and frees sizeof(GFXRenderTarget). A window target
// owns its GFXDeviceContext (made the same way by the driver's window creation) and destroys it with itself.
// Main thread only.
#pragma once

#include <cstdint>

#include "EngineCore/LowLevel/Core/Base/RefCounter.h"
#include "EngineCore/LowLevel/Core/Math/Matrix44.h"

namespace Nalvora {
namespace EngineCore {

class GFXDevice;
class GFXDeviceContext;
class GFXMesh;
class GFXPixelBuffer;
class GFXTexture;
class GFXVertexBuffer;

class GFXRenderTarget : public RefCounter {
public:
    // Count 1, the given size in pixels, viewport 0, 0, 1, 1, no window context.
    GFXRenderTarget(uint16_t width, uint16_t height);
    // Destroys the window context it owns.
    ~GFXRenderTarget() override;

    uint32_t Release() override { return ReleaseObject(this, kMemoryTagNone); }

    // --- Viewport: x, y, width, height, each a fraction (0..1) of the target ---
    const float* GetViewport() const { return m_viewport; }
    void SetViewport(float x, float y, float width, float height);
    void SetViewport(const float rectangle[4]) { SetViewport(rectangle[0], rectangle[1], rectangle[2], rectangle[3]); }

    // --- Frame and depth copies (GFXRenderTarget_Copies.cpp) ---
    // A texture holding the current frame: with offscreen rendering the colour buffer of the other index, copied
    // on every call; otherwise colour buffer 0, copied once until the copy is marked stale, or on every call
    // with `force`. Null when the buffer cannot be made or the copy fails.
    GFXTexture* GetFrameCopyTexture(bool force);
    // The same for the depth buffer (depth buffer 0 unless offscreen).
    GFXTexture* GetDepthCopyTexture(bool force);
    // Full-screen passes over the current target drawing colour buffer 0 (plain copy), depth buffer 0, or both;
    // false without the device's post-processing programs or the buffers.
    bool DrawFrameCopy();
    bool DrawDepthCopy();
    bool DrawFrameCopyWithDepth();
    // Reads the rectangle of the frame at (x, y) (bottom-left origin), clipped to the target, into the pixel buffer
    // in its format, rows bottom first and tightly packed (rows as wide as the clipped rectangle). This target is
    // made the device's current one for the read. False, the buffer untouched, on drivers other than OpenGL, for
    // a rectangle outside the target, or a buffer with fewer pixels than the clipped rectangle; false also when
    // the driver's read fails.
    bool CopyToPixelBuffer(GFXPixelBuffer* buffer, uint16_t x, uint16_t y, uint16_t width, uint16_t height);
    // Copies the frame drawn so far into the texture from the frame's (0, 0), this target made current for the
    // copy (see GFXDevice::CopyFrameToTexture); while an offscreen buffer is bound the frame is that buffer's, at
    // its size. False for null and on drivers other than OpenGL.
    bool CopyFrameToTexture(GFXTexture* texture);

    // --- Window: the context the device makes current with the target (owned: destroyed with the target, and
    // with it the window-system objects it holds), the X display and windows behind it ---
    GFXDeviceContext* GetWindowContext() const { return m_windowContext; }
    // Takes ownership of a context made with Memory::New under the general tag (one at most).
    void SetWindowContext(GFXDeviceContext* context) { m_windowContext = context; }
    void* GetDisplay() const { return m_display; }
    unsigned long GetWindow() const { return m_window; }
    unsigned long GetParentWindow() const { return m_parentWindow; }
    void SetWindowObjects(void* display, unsigned long window, unsigned long parentWindow) {
        m_display = display;
        m_window = window;
        m_parentWindow = parentWindow;
    }

    // --- Size and window placement ---
    uint16_t GetWidth() const { return m_width; }
    uint16_t GetHeight() const { return m_height; }
    int16_t GetWindowX() const { return m_windowX; }
    int16_t GetWindowY() const { return m_windowY; }
    // Records the window's position when the target has a native window and a context; nothing moves on
    // screen. Always true.
    bool SetWindowPosition(int16_t x, int16_t y);
    // The window surface's new size in pixels, recorded in the window context; every buffer is released and the
    // supported effects allowed again. False when the size is unchanged or the target has no window context.
    bool SetWindowSize(uint16_t width, uint16_t height);

    // --- Screen-sized buffers (GFXRenderTarget_Buffers.cpp), made when first needed at the working size ---
    // Offscreen rendering and the swap of its pair are in GFXRenderTarget_Offscreen.cpp.
    // Releases every buffer, frame buffer object and effect input; with `recreate` also allows again the effects
    // the device supports and makes the offscreen pair again while offscreen rendering is active. False when
    // the device cannot have such buffers or the window is 15 pixels or less in a dimension.
    bool RecreateOffscreenBuffers(bool recreate);
    // Each answers whether its object exists afterwards and does nothing when it already exists.
    bool CreateColorBuffer(uint32_t index);
    bool CreateDepthBuffer(uint32_t index);
    bool CreateOffscreenBuffer(uint32_t index);
    bool CreateMultipleOutputBuffer();
    bool CreateBlurBuffers();
    bool CreateHalfSizeBuffer();
    bool CreateQuarterSizeBuffer();
    bool CreateAccumulationBuffer();
    bool CreateHalfSizeTexture();
    bool CreateQuarterSizeTexture();
    bool CreateSecondOutputTexture();
    bool CreateAccumulationTexture();
    // The quarter-size blur colour texture B and its frame buffer object (the blur set made when missing).
    GFXTexture* GetLowResolutionTexture();
    uint32_t GetLowResolutionFBO();
    // Unbinds the offscreen frame buffer object and flips the current buffer index. Always true.
    bool SwapOffscreenBuffers();

    GFXTexture* GetColorBuffer(uint32_t index) const { return index < 2 ? m_colorBuffers[index] : nullptr; }
    GFXTexture* GetDepthBuffer(uint32_t index) const { return index < 2 ? m_depthBuffers[index] : nullptr; }
    GFXTexture* GetBlurTexture(uint32_t index) const {
        return index < kBlurTextureCount ? m_blurTextures[index] : nullptr;
    }
    uint32_t GetBlurFBO(uint32_t index) const { return index < kBlurFBOCount ? m_blurFBOs[index] : 0; }
    uint32_t GetOffscreenFBO(uint32_t index) const { return index < 2 ? m_offscreenFBOs[index] : 0; }
    // The quarter-size colour texture (bloom's result, kept as the next frame's history) and its buffer.
    GFXTexture* GetQuarterSizeTexture() const { return m_quarterSizeTexture; }
    uint32_t GetQuarterSizeFBO() const { return m_quarterSizeFBO; }
    uint32_t GetFlags() const { return m_flags; }
    bool IsPostEffectAllowed(uint32_t slot) const { return slot < kPostEffectCount && m_effectAllowed[slot] != 0; }

    static constexpr uint32_t kPostEffectCount = 17;
    static constexpr uint32_t kPostEffectParameterCount = 83;
    static constexpr uint32_t kBlurTextureCount = 9;
    static constexpr uint32_t kBlurFBOCount = 6;
    // Flags word bits.
    static constexpr uint32_t kFlagAccumulationStale = 0x01;
    static constexpr uint32_t kFlagBloomHistoryStale = 0x02;
    static constexpr uint32_t kFlagFrameCopyValid = 0x04;
    static constexpr uint32_t kFlagDepthCopyValid = 0x08;
    static constexpr uint32_t kFlagSceneInOffscreenBuffer = 0x20;
    static constexpr uint32_t kFlagVelocityHistoryStale = 0x40;

    void SetFullscreen(uint8_t fullscreen, uint8_t secondModeByte) {
        m_fullscreen = fullscreen;
        m_secondModeByte = secondModeByte;
    }
    bool IsFullscreen() const { return m_fullscreen != 0; }
    // Changes only the full-screen flag (the mode byte stays).
    void SetFullscreenFlag(bool fullscreen) { m_fullscreen = fullscreen ? 1 : 0; }

    // --- Settings the game options write ---
    void EnableBloom(bool enable) { m_bloomEnabled = enable; }
    bool IsBloomEnabled() const { return m_bloomEnabled; }
    // Offscreen rendering: the scene drawn into one of two colour/depth pairs at the working size (the desired
    // size, 0 for the window's, limited to the device's texture size and turned with the viewport rotation).
    // Answers whether it is active afterwards.
    bool EnableOffscreenRendering(bool enable);
    bool IsOffscreenRenderingEnabled() const { return m_offscreenActive != 0; }
    bool IsOffscreenRenderingSupported() const;
    void SetOffscreenBufferWidth(uint16_t width) { m_desiredWidth = width; }
    void SetOffscreenBufferHeight(uint16_t height) { m_desiredHeight = height; }
    uint16_t GetOffscreenBufferWidth() const { return m_desiredWidth; }
    uint16_t GetOffscreenBufferHeight() const { return m_desiredHeight; }
    uint16_t GetWorkingWidth() const { return m_workingWidth; }
    uint16_t GetWorkingHeight() const { return m_workingHeight; }
    uint8_t GetCurrentBufferIndex() const { return m_currentBufferIndex; }
    void SetBlitToScreen(bool blit) { m_blitOption = blit ? 1 : 0; }
    bool GetBlitToScreen() const { return m_blitOption != 0; }

    // --- Post-processing (GFXRenderTarget_PostProcessing.cpp, GFXRenderTarget_PostEffects.cpp) ---
    // The effect slots of the table, in the order of their allowed and enabled bytes.
    enum PostEffect : uint32_t {
        kPostEffectBloom = 0,
        kPostEffectColorLevels = 1,
        kPostEffectColorSaturation = 2,
        kPostEffectMotionBlur = 3,
        kPostEffectMonochromeFilter = 4,
        kPostEffectDepthBlur = 5,
        kPostEffectAmbientOcclusion = 6,
        kPostEffectDistortion = 7,
        kPostEffectOutline = 8,
        kPostEffectColorContrast = 9,
        kPostEffectVelocityBlur = 10,
        kPostEffectDistortionMap = 11,
        kPostEffectReserved = 12,
        kPostEffectDistortionMesh = 13,
        kPostEffectGammaCorrection = 14,
        kPostEffectColorGrading = 15,
        kPostEffectLensWarp = 16,
    };
    // The slot's enabled byte becomes the value when the slot is allowed, else 0; slots past the table are
    // ignored.
    void SetPostEffectEnabled(uint32_t slot, uint8_t value);
    bool IsPostEffectEnabled(uint32_t slot) const { return slot < kPostEffectCount && m_effectEnabled[slot] != 0; }
    void SetPostEffectParameter(uint32_t index, float value);
    float GetPostEffectParameter(uint32_t index) const {
        return index < kPostEffectParameterCount ? m_effectParameters[index] : 0.0f;
    }
    // Inputs of the effects, held as counted references: a new one is retained and the one it replaces released;
    // all are released with the target.
    void SetDistortionMap(GFXTexture* texture);
    GFXTexture* GetDistortionMap() const { return m_distortionMap; }
    void SetDistortionMesh(GFXMesh* mesh);
    GFXMesh* GetDistortionMesh() const { return m_distortionMesh; }
    void SetColorGradingLookups(GFXTexture* lookup, GFXTexture* previousLookup);
    GFXTexture* GetColorGradingLookup() const { return m_colorGradingLookup; }
    GFXTexture* GetPreviousColorGradingLookup() const { return m_previousColorGradingLookup; }
    // The view-projection matrix of the current view (velocity blur) and the camera projection (ambient
    // occlusion). The target keeps the previous view-projection matrix itself.
    void SetViewProjectionMatrix(const Matrix44& matrix) { m_viewProjection = matrix; }
    const Matrix44& GetPreviousViewProjectionMatrix() const { return m_previousViewProjection; }
    void SetCameraProjectionMatrix(const Matrix44& matrix) { m_cameraProjection = matrix; }
    bool IsAmbientOcclusionReady() const { return m_ambientOcclusionReady != 0; }

    // The frame's three steps. The start decides whether the scene is drawn offscreen (ambient occlusion makes
    // it so, at the window size) and binds and clears the scene's buffer (flag 0x20). The opaque stage draws
    // ambient occlusion and the outline over the opaque scene. The chain runs the image effects in their fixed
    // order and ends with the image in the window (or, offscreen without the blit, in an offscreen buffer). A
    // failed copy, bind or pass skips that effect only; each always answers true.
    bool BeginPostProcessingFrame();
    bool ApplyOpaquePostEffects();
    bool ApplyPostProcessing();
    // The screen-space antialiasing filter over the whole target (two passes). False without the device's
    // post-processing programs or when the frame cannot be copied.
    bool ApplyAntialiasingFilter();

    // Each effect of the chain on its own, whatever its enabled byte; true when it drew. `last` says the effect
    // is the chain's last image-reading one and so draws straight into the window.
    bool ApplyBloom(bool last);
    bool ApplyColorLevels();
    bool ApplyColorSaturation();
    bool ApplyMotionBlur(bool last);
    bool ApplyMonochromeFilter(bool last);
    bool ApplyDepthBlur();
    bool ApplyAmbientOcclusion(bool skipComposite);
    bool ApplyDistortion(bool last);
    bool ApplyOutline();
    bool ApplyColorContrast(bool last);
    bool ApplyVelocityBlur();
    bool ApplyDistortionMap(bool last);
    bool ApplyDistortionMesh(bool last);
    bool ApplyGammaCorrection(bool last);
    bool ApplyColorGrading(bool last);
    bool ApplyLensWarp(bool last);

private:
    GFXDevice* Device() const;
    // The size screen-sized buffers get: the working size while offscreen rendering is active, else the
    // window context's.
    void BufferSize(uint16_t& width, uint16_t& height) const;
    bool CreateSingleTexture(GFXTexture*& slot, uint16_t width, uint16_t height);
    bool CreateSizedBuffer(uint32_t& fbo, GFXTexture*& color, bool (GFXRenderTarget::*createColor)(),
                           uint32_t depthIndex);
    bool MakeOffscreenFBO(uint32_t& fbo, GFXTexture* color, GFXTexture* depth, GFXTexture* second);
    void ReleaseBlurSet();
    void ReleaseEverything();
    // An effect pass reading the current image (colour buffer 0 after a copy in back-buffer mode, the current
    // offscreen buffer while offscreen), drawn into the back buffer, the other offscreen buffer or, when last, the
    // window. `draw` gets the device and the source and answers whether it drew.
    template <typename Draw>
    bool ImagePass(bool last, Draw draw);
    // Copies the frame into colour buffer 0 unless the copy is valid (flag 0x04), then marks it valid.
    bool EnsureFrameCopy();
    bool EnsureDepthCopy();
    // While offscreen: makes the other buffer current and, unless the pass is the chain's last (which draws into
    // the window), binds it. `source` gets the buffer the image is in. When the bind fails the image's buffer
    // stays current and bound, so the next effect reads it there, and the answer is false.
    bool BindNextOffscreenBuffer(bool last, uint8_t& source);

    GFXDeviceContext* m_windowContext = nullptr;
    void* m_display = nullptr;
    unsigned long m_window = 0;
    unsigned long m_parentWindow = 0;
    float m_viewport[4];
    uint16_t m_width;
    uint16_t m_height;
    int16_t m_windowX;
    int16_t m_windowY;
    uint8_t m_fullscreen;
    uint8_t m_secondModeByte;
    uint32_t m_flags = 3;
    GFXTexture* m_colorBuffers[2] = {nullptr, nullptr};
    GFXTexture* m_depthBuffers[2] = {nullptr, nullptr};
    GFXTexture* m_halfSizeTexture = nullptr;
    GFXTexture* m_quarterSizeTexture = nullptr;
    GFXTexture* m_secondOutputTexture = nullptr;
    uint32_t m_halfSizeFBO = 0;
    uint32_t m_quarterSizeFBO = 0;
    uint32_t m_offscreenFBOs[2] = {0, 0};
    uint32_t m_multipleOutputFBO = 0;
    // Colour A and B at half, quarter and sixteenth size, then the depth texture of each size.
    GFXTexture* m_blurTextures[kBlurTextureCount] = {};
    GFXTexture* m_distortionMap = nullptr;
    GFXVertexBuffer* m_reservedVertexBuffer = nullptr;
    GFXMesh* m_distortionMesh = nullptr;
    GFXTexture* m_colorGradingLookup = nullptr;
    GFXTexture* m_previousColorGradingLookup = nullptr;
    GFXTexture* m_accumulationTexture = nullptr;
    uint32_t m_accumulationFBO = 0;
    uint32_t m_blurFBOs[kBlurFBOCount] = {};
    Matrix44 m_previousViewProjection;
    Matrix44 m_viewProjection;
    Matrix44 m_cameraProjection;
    uint16_t m_desiredWidth = 0;
    uint16_t m_desiredHeight = 0;
    uint16_t m_workingWidth = 0;
    uint16_t m_workingHeight = 0;
    uint8_t m_blitOption = 0;
    uint8_t m_offscreenRequested = 0;
    uint8_t m_blit = 0;
    uint8_t m_offscreenActive = 0;
    uint8_t m_currentBufferIndex = 0;
    uint8_t m_ambientOcclusionReady = 0;
    uint8_t m_effectAllowed[kPostEffectCount] = {0, 1, 1};
    uint8_t m_effectEnabled[kPostEffectCount] = {};
    float m_effectParameters[kPostEffectParameterCount] = {};
    bool m_bloomEnabled = false;
};

}  // namespace EngineCore
}  // namespace Nalvora
