// Switching dynamic shadows.
#include "EngineCore/HighLevel/Rendering/ShadowRenderer.h"

namespace Nalvora {
namespace EngineCore {

void ShadowRenderer::SetEnabled(bool enabled) {
    m_enabled = enabled;
    if (!enabled) ReleaseBuffers();
}

}  // namespace EngineCore
}  // namespace Nalvora
