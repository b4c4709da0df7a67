// The screen overlay: what the renderer lays over each frame after the HUD (black bars at two edges of the
// screen, a full-screen colour fade), and whether the frame is drawn at all. Main thread only.
#pragma once

#include <cstdint>

#include "EngineCore/HighLevel/Rendering/Renderer.h"

namespace Nalvora {
namespace EngineCore {

class Renderer::ScreenOverlay {
public:
    // Mode 0: the frame as it is; mode 1: the frame, then the fade over it; any other mode: no frame at all.
    static constexpr uint32_t kModeNormal = 0;
    static constexpr uint32_t kModeFade = 1;
    // Bar mode 0: none; 1: top and bottom; 2: left and right.
    static constexpr uint32_t kBarsNone = 0;
    static constexpr uint32_t kBarsTopAndBottom = 1;
    static constexpr uint32_t kBarsLeftAndRight = 2;

    // Mode 0, no bars, colour 0, opacity 0.
    ScreenOverlay() = default;

    void SetRenderer(Renderer* renderer) { m_renderer = renderer; }
    Renderer* GetRenderer() const { return m_renderer; }
    bool SetMode(uint32_t mode) {
        m_mode = mode;
        return true;
    }
    bool SetBarMode(uint32_t mode) {
        m_barMode = mode;
        return true;
    }
    // The fade's colour, packed 0xRRGGBBAA (its alpha is not read).
    bool SetColor(uint32_t color) {
        m_color = color;
        return true;
    }
    // The fade's opacity; drawn clamped to [0, 1].
    bool SetOpacity(float opacity) {
        m_opacity = opacity;
        return true;
    }
    uint32_t GetMode() const { return m_mode; }
    uint32_t GetBarMode() const { return m_barMode; }
    uint32_t GetColor() const { return m_color; }
    float GetOpacity() const { return m_opacity; }

private:
    Renderer* m_renderer = nullptr;
    uint32_t m_mode = kModeNormal;
    uint32_t m_barMode = kBarsNone;
    uint32_t m_color = 0;
    float m_opacity = 0.0f;
};

}  // namespace EngineCore
}  // namespace Nalvora
