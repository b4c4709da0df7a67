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

class HUDRenderer {
public:
    HUDRenderer() {}
    // Releases the listed trees.
    ~HUDRenderer();
    HUDRenderer(const HUDRenderer&) = delete;
    HUDRenderer& operator=(const HUDRenderer&) = delete;

    // Lists the tree for this frame's HUD drawing and retains it; null and a tree listed already are ignored.
    void AddTree(HUDTree* tree);
    uint32_t GetTreeCount() const { return m_trees.GetCount(); }
    HUDTree* GetTreeAt(uint32_t index) const { return m_trees[index]; }
    // Draws the listed trees in list order, then releases them and empties the list (storage kept).
    void Render();
    // Releases the listed trees without drawing them and empties the list (storage kept).
    void ClearFrame();

private:
    Array<HUDTree*, kMemoryTagHUD> m_trees;
};

}  // namespace EngineCore
}  // namespace Nalvora
