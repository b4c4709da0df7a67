// The render target's copies of the current frame's colour and depth, made at most once per stage unless forced.
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"

#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// The copy into the buffer of the other index while offscreen (every call), else into buffer 0 once per stage.
template <typename Create>
GFXTexture* CopyInto(GFXRenderTarget& target, GFXTexture* const buffers[2], bool offscreen, uint8_t currentIndex,
                     uint32_t& flags, uint32_t validFlag, bool force, Create create) {
    if (offscreen) {
        GFXTexture* other = buffers[currentIndex == 0 ? 1 : 0];
        return target.CopyFrameToTexture(other) ? other : nullptr;
    }
    if (!create(0)) return nullptr;
    if (!force && (flags & validFlag) != 0) return buffers[0];
    if (!target.CopyFrameToTexture(buffers[0])) return nullptr;
    flags |= validFlag;
    return buffers[0];
}

}  // namespace

GFXTexture* GFXRenderTarget::GetFrameCopyTexture(bool force) {
    return CopyInto(*this, m_colorBuffers, m_offscreenActive != 0, m_currentBufferIndex, m_flags,
                    kFlagFrameCopyValid, force, [this](uint32_t index) { return CreateColorBuffer(index); });
}

GFXTexture* GFXRenderTarget::GetDepthCopyTexture(bool force) {
    return CopyInto(*this, m_depthBuffers, m_offscreenActive != 0, m_currentBufferIndex, m_flags,
                    kFlagDepthCopyValid, force, [this](uint32_t index) { return CreateDepthBuffer(index); });
}

// One post-processing pass drawing the copies full screen, when the device's programs can draw it.
template <typename Pass>
bool DrawCopyPass(GFXDevice* device, bool texturesExist, Pass pass) {
    if (device == nullptr || !device->UsesFragmentPrograms() || !texturesExist) return false;
    if (!device->BeginPostProcess()) return false;
    const bool drawn = pass(*device);
    device->EndPostProcess();
    return drawn;
}

bool GFXRenderTarget::DrawFrameCopy() {
    return DrawCopyPass(Device(), m_colorBuffers[0] != nullptr,
                        [this](GFXDevice& device) { return device.DrawTextureCopy(m_colorBuffers[0], false); });
}

bool GFXRenderTarget::DrawDepthCopy() {
    return DrawCopyPass(Device(), m_depthBuffers[0] != nullptr,
                        [this](GFXDevice& device) { return device.DrawDepthFromTexture(m_depthBuffers[0]); });
}

bool GFXRenderTarget::DrawFrameCopyWithDepth() {
    const bool exist = m_colorBuffers[0] != nullptr && m_depthBuffers[0] != nullptr;
    return DrawCopyPass(Device(), exist, [this](GFXDevice& device) {
        return device.DrawTextureWithDepth(m_colorBuffers[0], m_depthBuffers[0]);
    });
}

}  // namespace EngineCore
}  // namespace Nalvora
