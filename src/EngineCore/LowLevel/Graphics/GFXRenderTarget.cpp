// The render target's viewport, its window context and its post-processing passes.
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"

#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"

namespace Nalvora {
namespace EngineCore {

GFXRenderTarget::GFXRenderTarget(uint16_t width, uint16_t height)
    : m_viewport{0.0f, 0.0f, 1.0f, 1.0f},
      m_width(width),
      m_height(height),
      m_windowX(0),
      m_windowY(0),
      m_fullscreen(0),
      m_secondModeByte(0) {}

GFXRenderTarget::~GFXRenderTarget() {
    if (m_windowContext == nullptr) return;
    m_windowContext->~GFXDeviceContext();
    Memory::Free(m_windowContext, sizeof(GFXDeviceContext));
    m_windowContext = nullptr;
}

bool GFXRenderTarget::SetWindowSize(uint16_t width, uint16_t height) {
    if (m_windowContext == nullptr) return false;
    GFXDeviceContext::WindowBinding& binding = m_windowContext->GetWindowBinding();
    if (binding.width == width && binding.height == height) return false;
    binding.width = width;
    binding.height = height;
    m_width = width;
    m_height = height;
    RecreateOffscreenBuffers(m_offscreenBuffers);
    return true;
}

void GFXRenderTarget::SetViewport(float x, float y, float width, float height) {
    m_viewport[0] = x;
    m_viewport[1] = y;
    m_viewport[2] = width;
    m_viewport[3] = height;
}

void GFXRenderTarget::ApplyAntialiasingFilter() {
    const GFXDevice* device = Kernel::GetInstance()->GetGraphicDevice();
    if (device == nullptr || !device->UsesFragmentPrograms()) return;
    // The pass is a fragment-program draw of the device's post-processing; the NULL driver draws nothing.
}

}  // namespace EngineCore
}  // namespace Nalvora
