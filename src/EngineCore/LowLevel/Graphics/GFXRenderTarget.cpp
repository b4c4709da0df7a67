// The render target's viewport, its window context, and the read-back of its frame.
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"

#include "EngineCore/Kernel/KernelServices.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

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
    RecreateOffscreenBuffers(false);
    // A device without frame buffer objects still has the frame and depth copies: nothing outlives the target.
    ReleaseEverything();
    Memory::Delete(kMemoryTagNone, m_windowContext);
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
    RecreateOffscreenBuffers(false);
    RecreateOffscreenBuffers(true);
    return true;
}

bool GFXRenderTarget::SetWindowPosition(int16_t x, int16_t y) {
    // The window itself is moved by its owner; the target only keeps where it is.
    if (m_window != 0 && m_windowContext != nullptr) {
        m_windowX = x;
        m_windowY = y;
    }
    return true;
}

void GFXRenderTarget::SetViewport(float x, float y, float width, float height) {
    m_viewport[0] = x;
    m_viewport[1] = y;
    m_viewport[2] = width;
    m_viewport[3] = height;
}

bool GFXRenderTarget::CopyToPixelBuffer(GFXPixelBuffer* buffer, uint16_t x, uint16_t y, uint16_t width,
                                        uint16_t height) {
    GFXDevice* device = KernelServices::GetGraphicDevice();
    if (buffer == nullptr || device == nullptr || device->GetDriverKind() != kGFXDriverOpenGL) return false;
    if (x >= m_width || y >= m_height) return false;
    const uint32_t readWidth = width < m_width - x ? width : m_width - x;
    const uint32_t readHeight = height < m_height - y ? height : m_height - y;
    if (readWidth == 0 || readHeight == 0 || buffer->GetPixelCount() < readWidth * readHeight) return false;
    uint8_t* pixels = buffer->Lock(2, 0, 0);
    if (pixels == nullptr) return false;

    GFXRenderTarget* previous = device->GetRenderTarget();
    if (previous != this) {
        // The device's reference may be the last one of the previous target.
        if (previous != nullptr) previous->AddRef();
        device->SetRenderTarget(this);
    }
    const bool read = device->ReadFramePixels(x, y, readWidth, readHeight, buffer->GetFormat(), pixels);
    if (previous != this) {
        device->SetRenderTarget(previous);
        if (previous != nullptr) previous->Release();
    }
    buffer->Unlock();
    return read;
}

bool GFXRenderTarget::CopyFrameToTexture(GFXTexture* texture) {
    GFXDevice* device = KernelServices::GetGraphicDevice();
    if (texture == nullptr || device == nullptr || device->GetDriverKind() != kGFXDriverOpenGL) return false;
    GFXRenderTarget* previous = device->GetRenderTarget();
    if (previous != this) {
        if (previous != nullptr) previous->AddRef();
        device->SetRenderTarget(this);
    }
    // While the scene is drawn offscreen the frame read is the bound buffer's, at the working size.
    uint16_t width = m_width;
    uint16_t height = m_height;
    const GFXTexture* bound = device->GetCurrentOffscreenFBOAttachments()[0];
    if (bound != nullptr) {
        width = bound->GetWidth();
        height = bound->GetHeight();
    }
    const bool copied = device->CopyFrameToTexture(texture, width, height);
    if (previous != this) {
        device->SetRenderTarget(previous);
        if (previous != nullptr) previous->Release();
    }
    return copied;
}

}  // namespace EngineCore
}  // namespace Nalvora
