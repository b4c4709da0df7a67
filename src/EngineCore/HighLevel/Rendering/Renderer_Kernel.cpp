// The Kernel's renderer: created on first need, destroyed by Kernel::Shutdown, or installed by a test. Defined
// with the renderer, which the game and the script functions ask the Kernel for.
#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"

namespace Nalvora {
namespace EngineCore {

Renderer* Kernel::GetRenderer() {
    if (m_renderer) return m_renderer;
    if (m_graphicDevice == nullptr || !m_graphicDevice->IsInitialized()) return nullptr;
    m_renderer = Memory::New<Renderer>(kMemoryTagNone);
    if (m_renderer == nullptr) return nullptr;
    m_ownsRenderer = true;
    return m_renderer;
}

void Kernel::DestroyRenderer() {
    if (m_ownsRenderer) Memory::Delete(kMemoryTagNone, m_renderer);
    m_renderer = nullptr;
    m_ownsRenderer = false;
}

void Kernel::SetRendererForTests(Renderer* renderer) {
    DestroyRenderer();
    m_renderer = renderer;
}

}  // namespace EngineCore
}  // namespace Nalvora
