// The renderer's views and full-screen frames.
#include "EngineCore/HighLevel/Rendering/Renderer.h"

#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"

namespace Nalvora {
namespace EngineCore {

Renderer::Renderer() : m_device(Kernel::GetInstance()->GetGraphicDevice()) {}

Renderer::~Renderer() {}

bool Renderer::Render(Scene* /*scene*/, bool clear) {
    if (Kernel::GetInstance()->IsStopping()) return false;
    GFXRenderTarget* target = m_device != nullptr ? m_device->GetRenderTarget() : nullptr;
    if (target == nullptr || target->GetWidth() == 0 || target->GetHeight() == 0) {
        // Nothing can be drawn: the HUD trees of this frame still leave the list.
        m_hudRenderer.ClearFrame();
        return false;
    }
    // The scene's background colour comes with the scenes; until then every view clears to the default.
    m_device->SetClearColor(m_defaultClearColor);
    const uint8_t clearFlag = clear ? 1 : 0;
    if (!m_device->BeginScene(clearFlag, clearFlag, clearFlag)) {
        m_hudRenderer.ClearFrame();
        return true;
    }
    // The scene passes draw through the device's driver; the HUD follows them.
    m_hudRenderer.Render();
    m_device->EndScene();
    return true;
}

bool Renderer::RenderStereoscopic(Scene* scene, const StereoscopicSettings& /*settings*/, bool clear) {
    const bool left = Render(scene, clear);
    const bool right = Render(scene, false);
    return left && right;
}

bool Renderer::RenderFullScreenMovie(MOVMovie* movie) { return movie != nullptr; }

bool Renderer::RenderFullScreenTexture(GFXTexture* texture) { return texture != nullptr; }

}  // namespace EngineCore
}  // namespace Nalvora
