// Offscreen rendering of the window render target: the working size and the pair of colour/depth buffers the
// scene is drawn into, and the swap between them.
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceCaps.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"

namespace Nalvora {
namespace EngineCore {

bool GFXRenderTarget::IsOffscreenRenderingSupported() const {
    if (m_windowContext == nullptr || m_windowContext->GetDevice() == nullptr) return false;
    const GFXDeviceCaps& caps = m_windowContext->GetDevice()->GetCaps();
    // Textures the size of the window (multitexturing and rectangle or non-power-of-two textures) and frame buffer
    // objects to draw into them.
    return caps.hasMultitexture != 0 && (caps.hasRectangleTextures != 0 || caps.hasNonPowerOfTwoTextures != 0) &&
           caps.hasFramebufferObjects != 0;
}

// Returns the state actually reached, which may differ from the one asked for: an unsupported
// request counts as a request to disable. When the state already matches, the method leaves early,
// so repeating the call does not pick up a new desired size.
bool GFXRenderTarget::EnableOffscreenRendering(bool enable) {
    const uint8_t requested = enable && IsOffscreenRenderingSupported() ? 1 : 0;
    m_offscreenRequested = requested;
    if (requested == m_offscreenActive) return requested != 0;

    m_offscreenActive = requested;
    GFXDevice* device = m_windowContext != nullptr ? m_windowContext->GetDevice() : nullptr;
    const uint16_t contextWidth = m_windowContext != nullptr ? m_windowContext->GetWindowBinding().width : 0;
    const uint16_t contextHeight = m_windowContext != nullptr ? m_windowContext->GetWindowBinding().height : 0;
    const uint32_t limit = device != nullptr ? device->GetCaps().maxTextureSize : 0;
    // A desired size of 0 follows the window; other sizes are capped at the device's texture
    // limit, where a limit of 0 means no cap. With a limit of 4096, 5000 becomes 4096 and 1280
    // stays 1280.
    auto working = [limit](uint16_t desired, uint16_t window) -> uint16_t {
        if (desired == 0) return window;
        return limit != 0 && desired > limit ? static_cast<uint16_t>(limit) : desired;
    };
    m_workingWidth = working(m_desiredWidth, contextWidth);
    m_workingHeight = working(m_desiredHeight, contextHeight);
    const int16_t rotation = device != nullptr ? device->GetViewportRotation() : 0;
    // A quarter turn exchanges the two sizes after the cap: 1280x720 becomes 720x1280.
    if (rotation == 90 || rotation == -90) {
        const uint16_t swap = m_workingWidth;
        m_workingWidth = m_workingHeight;
        m_workingHeight = swap;
    }
    if (m_offscreenActive != 0) {
        Log::MessageF(kLogCategoryRendering, "Enabled offscreen rendering : %dx%d", m_workingWidth, m_workingHeight);
    }
    if (contextWidth != m_workingWidth || contextHeight != m_workingHeight) {
        RecreateOffscreenBuffers(false);
        RecreateOffscreenBuffers(true);
    }
    if (m_offscreenActive == 0) return false;
    // Both buffers are needed because a swap makes the other one current. If either fails the mode
    // goes inactive while m_offscreenRequested stays 1, so the next enabling call gets past the
    // early return and tries again.
    if (!CreateOffscreenBuffer(0)) {
        m_offscreenActive = 0;
        return false;
    }
    m_offscreenActive = CreateOffscreenBuffer(1) ? 1 : 0;
    return m_offscreenActive != 0;
}

// Flips the index between 0 and 1 without moving pixels or binding the new buffer. A caller that
// goes on drawing offscreen must bind m_offscreenFBOs[m_currentBufferIndex] itself; until then
// drawing goes to the window.
bool GFXRenderTarget::SwapOffscreenBuffers() {
    GFXDevice* device = Device();
    if (device != nullptr) device->UnbindOffscreenFBO();
    m_currentBufferIndex = m_currentBufferIndex == 0 ? 1 : 0;
    return true;
}

}  // namespace EngineCore
}  // namespace Nalvora
