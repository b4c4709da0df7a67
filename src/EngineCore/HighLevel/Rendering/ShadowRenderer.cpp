// Switching dynamic shadows and their settings.
#include "EngineCore/HighLevel/Rendering/ShadowRenderer.h"

namespace Nalvora {
namespace EngineCore {

void ShadowRenderer::SetEnabled(bool enabled) {
    m_enabled = enabled;
    if (!enabled) ReleaseBuffers();
}

void ShadowRenderer::SetBufferCount(uint32_t count) {
    const uint32_t clamped = count < 1 ? 1 : (count > kMaxBufferCount ? kMaxBufferCount : count);
    if (clamped == m_bufferCount) return;
    m_bufferCount = clamped;
    ReleaseBuffers();
}

bool ShadowRenderer::SetBufferSize(uint32_t size) {
    const bool powerOfTwo = size != 0 && (size & (size - 1)) == 0;
    if (!powerOfTwo || size < kMinBufferSize || size > kMaxBufferSize) return false;
    if (size != m_bufferSize) {
        m_bufferSize = size;
        ReleaseBuffers();
    }
    return true;
}

bool ShadowRenderer::SetPCFSampleCount(uint32_t count) {
    if (count != 0 && count != 4 && count != 8) return false;
    m_pcfSampleCount = count;
    return true;
}

}  // namespace EngineCore
}  // namespace Nalvora
