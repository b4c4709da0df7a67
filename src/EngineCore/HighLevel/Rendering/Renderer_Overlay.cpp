// The screen overlay's draws: the black bars and the full-screen fade laid over the frame after the HUD.
#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/HighLevel/Rendering/RendererScreenOverlay.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// A bar's corners in the screen's normalised frame: a tenth of the screen's height or width at each edge.
struct Bar {
    Vector2 low;
    Vector2 high;
};
const Bar kBars[4] = {
    {Vector2(-1.0f, 0.8f), Vector2(1.0f, 1.0f)},    // top
    {Vector2(-1.0f, -1.0f), Vector2(1.0f, -0.8f)},  // bottom
    {Vector2(-1.0f, -1.0f), Vector2(-0.8f, 1.0f)},  // left
    {Vector2(0.8f, -1.0f), Vector2(1.0f, 1.0f)},    // right
};

}  // namespace

bool Renderer::DrawScreenBars() {
    const uint32_t mode = m_screenOverlay != nullptr ? m_screenOverlay->GetBarMode() : ScreenOverlay::kBarsNone;
    if (!m_device->Begin2D(false, 1.0f)) return true;
    // Two bars from the first of the mode's pair; other modes draw none.
    const uint32_t first = mode == ScreenOverlay::kBarsTopAndBottom   ? 0
                           : mode == ScreenOverlay::kBarsLeftAndRight ? 2
                                                                      : 4;
    for (uint32_t bar = first; bar < first + 2 && bar < 4; ++bar) {
        Observe(kStepDrawScreenBar, bar);
        m_device->DrawQuad(kBars[bar].low, kBars[bar].high, 0.0f, true, 0x000000FFu, 0, nullptr, 0.0f, 0.0f, 0.0f,
                           0.0f, 0.0f, 0.0f, 1.0f, 1.0f, true, true, 0);
    }
    m_device->EndDraw();
    return true;
}

bool Renderer::DrawScreenFade() {
    if (m_screenOverlay == nullptr) return true;
    const float opacity = m_screenOverlay->GetOpacity();
    const float clamped = opacity < 0.0f ? 0.0f : (opacity > 1.0f ? 1.0f : opacity);
    Observe(kStepDrawFade, static_cast<uint32_t>(clamped * 255.0f));
    // The device halves the colour's channels itself, as the 2D pass takes them.
    return m_device->DrawScreenOverlay(m_screenOverlay->GetColor(), clamped);
}

}  // namespace EngineCore
}  // namespace Nalvora
