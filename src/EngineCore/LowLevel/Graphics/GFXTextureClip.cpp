// The animated texture: its frames and the frame shown at a time.
#include "EngineCore/LowLevel/Graphics/GFXTextureClip.h"

#include <cmath>

#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

namespace Nalvora {
namespace EngineCore {

GFXTextureClip::GFXTextureClip() : Resource(kResourceTypeTextureClip), m_duration(0.0f) {}

GFXTextureClip::~GFXTextureClip() {
    for (GFXTexture* frame : m_frames) frame->Release();
}

bool GFXTextureClip::AddFrame(GFXTexture* frame) {
    if (frame == nullptr || m_frames.Add(frame) == Array<GFXTexture*>::kInvalidIndex) return false;
    frame->AddRef();
    return true;
}

GFXTexture* GFXTextureClip::GetFrameAt(float time) const {
    const uint32_t count = m_frames.GetCount();
    if (count == 0) return nullptr;
    if (std::fabs(m_duration) <= 1e-6f || !std::isfinite(time)) return m_frames[0];
    const float periods = time / m_duration;
    const float fraction = periods - std::floor(periods);
    uint32_t index = static_cast<uint32_t>(fraction * static_cast<float>(count));
    // A fraction just below 1 can round up to the count.
    if (index >= count) index = count - 1;
    return m_frames[index];
}

}  // namespace EngineCore
}  // namespace Nalvora
