// A surface the graphic device draws into (the window, or an offscreen target), with the viewport: the part
// of the surface, in fractions of its size, that the next view fills.
//
// Memory contract: made with Memory::Alloc(sizeof(GFXRenderTarget)) and placement new by the graphic
// device; reference counted, the last Release destroys it and frees sizeof(GFXRenderTarget). Main thread
// only.
#pragma once

#include <cstdint>

#include "EngineCore/LowLevel/Core/RefCounter.h"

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
};

}  // namespace EngineCore
}  // namespace Nalvora
