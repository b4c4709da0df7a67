// A surface the graphic device draws into (the window, or an offscreen target), with the viewport: the part
// of the surface, in fractions of its size, that the next view fills.
//
// Memory contract: made with Memory::Alloc(sizeof(GFXRenderTarget)) and placement new by the graphic
// device; reference counted, the last Release destroys it and frees sizeof(GFXRenderTarget). Main thread
// only.
#pragma once

#include <cstdint>

#include "EngineCore/LowLevel/Core/Base/RefCounter.h"

namespace Nalvora {
namespace EngineCore {

class GFXRenderTarget : public RefCounter {
public:
    // Count 1, the given size in pixels, viewport 0, 0, 1, 1.
    GFXRenderTarget(uint16_t width, uint16_t height);
    ~GFXRenderTarget() override;

    uint32_t Release() override { return ReleaseObject(this); }

    // --- Viewport: x, y, width, height, each a fraction (0..1) of the target ---
    const float* GetViewport() const { return m_viewport; }
    void SetViewport(float x, float y, float width, float height);
    void SetViewport(const float rectangle[4]) { SetViewport(rectangle[0], rectangle[1], rectangle[2], rectangle[3]); }

    // --- Size and window placement ---
    uint16_t GetWidth() const { return m_width; }
    uint16_t GetHeight() const { return m_height; }
    void SetWindowPosition(int16_t x, int16_t y) {
        m_windowX = x;
        m_windowY = y;
    }
    // The window surface's new size in pixels (its offscreen buffers follow with the drivers that have them).
    void SetWindowSize(uint16_t width, uint16_t height) {
        m_width = width;
        m_height = height;
    }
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
    // The screen-space antialiasing pass over the whole target, drawn only while the graphic device uses
    // fragment programs. No driver in this build draws it, so it changes nothing yet.
    void ApplyAntialiasingFilter();

private:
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
};

}  // namespace EngineCore
}  // namespace Nalvora
