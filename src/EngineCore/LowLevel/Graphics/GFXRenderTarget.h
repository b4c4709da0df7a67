// A surface the graphic device draws into (the window, or an offscreen target), with the viewport: the part
// of the surface, in fractions of its size, that the next view fills.
//
// Memory contract: made with Memory::Alloc(sizeof(GFXRenderTarget)) and placement new by the graphic
// device; reference counted, the last Release destroys it and frees sizeof(GFXRenderTarget). A window target
// owns its GFXDeviceContext (made the same way by the driver's window creation) and destroys it with itself.
// Main thread only.
#pragma once

#include <cstdint>

#include "EngineCore/LowLevel/Core/Base/RefCounter.h"

namespace Nalvora {
namespace EngineCore {

class GFXDeviceContext;
class GFXPixelBuffer;
class GFXTexture;

class GFXRenderTarget : public RefCounter {
public:
    // Count 1, the given size in pixels, viewport 0, 0, 1, 1, no window context.
    GFXRenderTarget(uint16_t width, uint16_t height);
    // Destroys the window context it owns.
    ~GFXRenderTarget() override;

    uint32_t Release() override { return ReleaseObject(this); }

    // --- Viewport: x, y, width, height, each a fraction (0..1) of the target ---
    const float* GetViewport() const { return m_viewport; }
    void SetViewport(float x, float y, float width, float height);
    void SetViewport(const float rectangle[4]) { SetViewport(rectangle[0], rectangle[1], rectangle[2], rectangle[3]); }

    // --- Frame copy: a texture holding a copy of the current frame (kind 1 the colour), made by the post-processing
    // of the target; null while the target has made none ---
    GFXTexture* GetFrameCopyTexture(uint32_t /*kind*/) const { return nullptr; }
    // Reads the rectangle of the frame at (x, y) (bottom-left origin), clipped to the target, into the pixel buffer
    // in its format, rows bottom first and tightly packed (rows as wide as the clipped rectangle). This target is
    // made the device's current one for the read. False, the buffer untouched, on drivers other than OpenGL, for
    // a rectangle outside the target, or a buffer with fewer pixels than the clipped rectangle; false also when
    // the driver's read fails.
    bool CopyToPixelBuffer(GFXPixelBuffer* buffer, uint16_t x, uint16_t y, uint16_t width, uint16_t height);
    // Copies the frame drawn so far into the texture from the frame's (0, 0), this target made current for the
    // copy (see GFXDevice::CopyFrameToTexture). False for null and on drivers other than OpenGL.
    bool CopyFrameToTexture(GFXTexture* texture);

    // --- Window: the context the device makes current with the target (owned: destroyed with the target, and
    // with it the window-system objects it holds), the X display and windows behind it ---
    GFXDeviceContext* GetWindowContext() const { return m_windowContext; }
    // Takes ownership of a context made with Memory::Alloc(sizeof(GFXDeviceContext)) (one at most).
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
    void SetWindowPosition(int16_t x, int16_t y) {
        m_windowX = x;
        m_windowY = y;
    }
    // The window surface's new size in pixels, recorded in the window context, whose offscreen buffers are made
    // again at that size; false when the size is unchanged or the target has no window context.
    bool SetWindowSize(uint16_t width, uint16_t height);
    // Releases and makes again the offscreen colour and depth buffers and their frame buffer object (when
    // `offscreen` asks for them). This version records the request: the buffers come with frame buffer
    // objects.
    void RecreateOffscreenBuffers(bool offscreen) { m_offscreenBuffers = offscreen; }
    bool HasOffscreenBuffers() const { return m_offscreenBuffers; }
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
    // Drawing into an offscreen buffer of its own size, copied to the screen when blitting is on.
    void EnableOffscreenRendering(bool enable) { m_offscreenRendering = enable; }
    bool IsOffscreenRenderingEnabled() const { return m_offscreenRendering; }
    void SetOffscreenBufferWidth(uint16_t width) { m_offscreenWidth = width; }
    void SetOffscreenBufferHeight(uint16_t height) { m_offscreenHeight = height; }
    uint16_t GetOffscreenBufferWidth() const { return m_offscreenWidth; }
    uint16_t GetOffscreenBufferHeight() const { return m_offscreenHeight; }
    void SetBlitToScreen(bool blit) { m_blitToScreen = blit; }
    bool GetBlitToScreen() const { return m_blitToScreen; }

    // --- Post-processing ---
    // The frame's post-processing steps: its start, the effects applied after the opaque geometry and the chain
    // applied to the finished scene. The effects come with the post-processing chain; these change nothing yet.
    bool BeginPostProcessingFrame() { return true; }
    bool ApplyOpaquePostEffects() { return true; }
    bool ApplyPostProcessing() { return true; }
    // The screen-space antialiasing pass over the whole target, drawn only while the graphic device uses
    // fragment programs. No driver in this build draws it, so it changes nothing yet.
    void ApplyAntialiasingFilter();

private:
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
    uint16_t m_offscreenWidth = 0;
    uint16_t m_offscreenHeight = 0;
    bool m_bloomEnabled = false;
    bool m_offscreenRendering = false;
    bool m_blitToScreen = false;
    bool m_offscreenBuffers = false;
};

}  // namespace EngineCore
}  // namespace Nalvora
