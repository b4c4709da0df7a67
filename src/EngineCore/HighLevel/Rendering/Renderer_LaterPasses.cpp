// The passes of a view that later work fills: the visible-object collection, the geometry, terrain, ocean,
// vegetation, particle and trail draws and the post-effect set-up. Each is called in its place of the scene pass
// and draws nothing yet.
#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"

namespace Nalvora {
namespace EngineCore {

void Renderer::CollectTerrainShadowObjects(Object* /*camera*/) { Observe(kStepCollectTerrainShadowObjects); }

void Renderer::CollectVisibleObjects(Object* camera, bool /*mainView*/) {
    Observe(kStepCollectVisibleObjects);
    // The lists of the previous view go; their storage stays for this one.
    m_visibleShapeObjects.RemoveAll(false);
    m_visibleSfxObjects.RemoveAll(false);
    m_visibleLights.RemoveAll(false);
    m_lightRecords.RemoveAll(false);
    m_collectionScratch.RemoveAll(false);
    m_visibleProjectors.RemoveAll(false);
    m_projectorFactors.RemoveAll(false);
    m_opaqueList.RemoveAll(false);
    m_transparentList.RemoveAll(false);
    m_curveList.RemoveAll(false);
    BuildSfxLists(camera);
}

void Renderer::BuildSfxLists(Object* /*camera*/) {
    m_farParticleList.RemoveAll(false);
    m_nearParticleList.RemoveAll(false);
    m_farTrailList.RemoveAll(false);
    m_nearTrailList.RemoveAll(false);
}

void Renderer::SetupPostEffects(Object* /*camera*/) {
    Observe(kStepSetupPostEffects);
    if (GFXRenderTarget* target = m_device->GetRenderTarget()) target->BeginPostProcessingFrame();
}

bool Renderer::DrawTerrain(Object* /*camera*/, bool /*mainView*/) {
    Observe(kStepDrawTerrain);
    return false;
}

void Renderer::EndTerrain() { Observe(kStepEndTerrain); }

bool Renderer::DrawOpaqueSubsets(Object* /*camera*/, bool /*mainView*/) {
    Observe(kStepDrawOpaqueSubsets);
    return true;
}

bool Renderer::DrawTransparentSubsets(Object* /*camera*/) {
    Observe(kStepDrawTransparentSubsets);
    return true;
}

bool Renderer::DrawOcean(Object* /*camera*/) {
    Observe(kStepDrawOcean);
    return false;
}

bool Renderer::DrawVegetation(Object* /*camera*/) {
    Observe(kStepDrawVegetation);
    return false;
}

bool Renderer::DrawTrailList(Array<RenderItem>& list) { return !list.IsEmpty(); }

bool Renderer::DrawParticleList(Array<RenderItem>& list, Object* /*camera*/, bool /*mainView*/) {
    return !list.IsEmpty();
}

}  // namespace EngineCore
}  // namespace Nalvora
