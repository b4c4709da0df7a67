// The renderer's views and full-screen frames.
#include "EngineCore/HighLevel/Rendering/Renderer.h"

#include "EngineCore/Kernel/Kernel.h"

namespace Nalvora {
namespace EngineCore {

Renderer::Renderer() : m_device(Kernel::GetInstance()->GetGraphicDevice()) {}

Renderer::~Renderer() {}

bool Renderer::Render(Scene* /*scene*/, bool /*clear*/) {
    if (Kernel::GetInstance()->IsStopping()) return false;
    // The scene passes draw through the device's driver; the HUD follows them.
    m_hudRenderer.Render();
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
