// The renderer's HUD pass: the HUD trees listed for the frame being drawn, each drawn over the scene views.
//
// Memory contract: the tree list grows by the Array rule under kMemoryTagHUD, keeps its storage between
// frames and holds one reference per listed tree. Main thread only.
#pragma once

#include <cstdint>

#include "EngineCore/LowLevel/Core/Base/Array.h"

namespace Nalvora {
namespace EngineCore {

class HUDTree;
class Renderer;

class HUDRenderer {
public:
    HUDRenderer() {}
    // Releases the listed trees.
    ~HUDRenderer();
    HUDRenderer(const HUDRenderer&) = delete;
    HUDRenderer& operator=(const HUDRenderer&) = delete;

    void SetRenderer(Renderer* renderer) { m_renderer = renderer; }
    Renderer* GetRenderer() const { return m_renderer; }

    // Lists the tree for this frame's HUD drawing and retains it; null and a tree listed already are ignored.
    void AddTree(HUDTree* tree);
    uint32_t GetTreeCount() const { return m_trees.GetCount(); }
    HUDTree* GetTreeAt(uint32_t index) const { return m_trees[index]; }
    // Draws the listed trees in list order, then, unless the device draws the right or left eye of a stereo
    // frame, releases them and empties the list (storage kept).
    void Render();
    // Draws the HUD outputs of the listed trees into their render maps (the outputs come with the HUD's own
    // drawing; nothing is drawn yet).
    void RenderOutputs() {}
    // Whether an opaque component of a listed tree covers the whole view (then the scene is not drawn); none
    // yet.
    bool HasOpaqueFullScreenComponent() const { return false; }
    // Releases the listed trees without drawing them and empties the list (storage kept).
    void ClearFrame();

private:
    Renderer* m_renderer = nullptr;
    Array<HUDTree*, kMemoryTagHUD> m_trees;
};

}  // namespace EngineCore
}  // namespace Nalvora
