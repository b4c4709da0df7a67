// The scene's navigation mesh: nodes with a flag word (0x100: in use by an object), a connected region and a
// position, linked to their neighbours; shortest paths between nodes and the node nearest to a point.
//
// This version holds nodes and links added by code; its section of the scene file is written as an empty
// mesh (format 6, the spacing, no node, lookup entry or region) and read past, until the file's mesh comes
// with the scene's own navigation. Memory contract: its scene allocates it under kMemoryTagNavigation, gives it the scene and
// destroys it; the node arrays use kMemoryTagNavigation. Main thread only.
#pragma once

#include <cstdint>

#include "EngineCore/LowLevel/Core/Base/Array.h"
#include "EngineCore/LowLevel/Core/Math/MathTypes.h"

namespace Nalvora {
namespace EngineCore {

class File;
class Scene;

class SceneNavigationManager {
public:
    static constexpr uint16_t kNodeInUse = 0x100;

    SceneNavigationManager() : m_scene(nullptr) {}
    SceneNavigationManager(const SceneNavigationManager&) = delete;
    SceneNavigationManager& operator=(const SceneNavigationManager&) = delete;

    // The scene the mesh belongs to (a back link, no reference).
    void SetScene(Scene* scene) { m_scene = scene; }
    Scene* GetScene() const { return m_scene; }
    // The section content of the scene file (the scene opens and closes the section). True.
    bool Save(File& file) const;
    bool Load(File& file);
    // Replaces the mesh by a copy of the source's; false, with the mesh empty, when memory runs out.
    bool CopyFrom(const SceneNavigationManager& source);

    struct Node {
        uint16_t flags = 0;
        int32_t region = -1;
        Vector3 position;
        Array<int32_t, kMemoryTagNavigation> links;
    };

    // Appends a node; its index.
    int32_t AddNode(const Vector3& position, int32_t region);
    // Links two nodes both ways; false for an index out of range.
    bool LinkNodes(int32_t a, int32_t b);
    void Clear() { m_nodes.RemoveAll(); }

    uint32_t GetNodeCount() const { return m_nodes.GetCount(); }
    bool IsNode(int32_t node) const { return node >= 0 && static_cast<uint32_t>(node) < m_nodes.GetCount(); }
    Node& GetNode(int32_t node) { return m_nodes[static_cast<uint32_t>(node)]; }
    const Node& GetNode(int32_t node) const { return m_nodes[static_cast<uint32_t>(node)]; }
    bool IsNodeInUse(int32_t node) const { return IsNode(node) && (GetNode(node).flags & kNodeInUse) != 0; }
    void SetNodeInUse(int32_t node, bool inUse);

    // True when the target can be reached from the start; then appends the shortest path's nodes from the
    // target back to the start (nothing when they are equal).
    bool FindPath(int32_t start, int32_t target, Array<int32_t, kMemoryTagNavigation>& path) const;
    // The node nearest to the point; -1 without nodes.
    int32_t FindNearestNode(const Vector3& point) const;

private:
    Scene* m_scene;
    Array<Node, kMemoryTagNavigation> m_nodes;
};

}  // namespace EngineCore
}  // namespace Nalvora
