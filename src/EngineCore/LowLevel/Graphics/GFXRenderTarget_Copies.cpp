// The render target's copies of the current frame's colour and depth, made at most once per stage unless forced.
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"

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

}  // namespace EngineCore
}  // namespace Nalvora
