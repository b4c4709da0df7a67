// The passes of a view that later work fills: the particle and trail draws, the
// particle and trail lists. Each is called in its place of the scene pass
// and draws nothing yet.
#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"

namespace Nalvora {
namespace EngineCore {

void Renderer::BuildSfxLists(Object* /*camera*/) {
    m_farParticleList.RemoveAll(false);
    m_nearParticleList.RemoveAll(false);
    m_farTrailList.RemoveAll(false);
    m_nearTrailList.RemoveAll(false);
}

bool Renderer::DrawTrailList(Array<RenderItem>& list) { return !list.IsEmpty(); }

bool Renderer::DrawParticleList(Array<RenderItem>& list, Object* /*camera*/, bool /*mainView*/) {
    return !list.IsEmpty();
}

}  // namespace EngineCore
}  // namespace Nalvora
