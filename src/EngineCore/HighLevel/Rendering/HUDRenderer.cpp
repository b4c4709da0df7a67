// The HUD renderer's list of trees for the frame.
#include "EngineCore/HighLevel/Rendering/HUDRenderer.h"

#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/HighLevel/Rendering/Renderer.h"

namespace Nalvora {
namespace EngineCore {

HUDRenderer::~HUDRenderer() {
    for (HUDTree* tree : m_trees) tree->Release();
    m_trees.Clear();
}

void HUDRenderer::AddTree(HUDTree* tree) {
    if (tree == nullptr) return;
    for (const HUDTree* listed : m_trees) {
        if (listed == tree) return;
    }
    if (m_trees.Add(tree) != Array<HUDTree*, kMemoryTagHUD>::kInvalidIndex) tree->AddRef();
}

void HUDRenderer::Render() {
    // The trees' components are drawn by the HUD's draw code; the list lives for one frame (both eyes of it).
    const GFXDevice* device = m_renderer != nullptr ? m_renderer->GetGraphicDevice() : nullptr;
    if (device == nullptr || device->GetStereoEye() == 0) ClearFrame();
}

void HUDRenderer::ClearFrame() {
    for (HUDTree* tree : m_trees) tree->Release();
    m_trees.RemoveAll(false);
}

}  // namespace EngineCore
}  // namespace Nalvora
