// The scene's navigation mesh: nodes, links, shortest paths and nearest nodes.
#include "EngineCore/HighLevel/Scene/SceneNavigationManager.h"

#include <cfloat>

#include "EngineCore/LowLevel/Core/Files/File.h"

namespace Nalvora {
namespace EngineCore {

bool SceneNavigationManager::Save(File& file) const {
    const uint8_t kSectionVersion = 6;
    const float kNodeSpacing = 1.0f;
    file.WriteUInt8(kSectionVersion).WriteFloat(kNodeSpacing);
    file.WriteUInt32(0).WriteUInt32(0).WriteUInt32(0);  // nodes, lookup entries, regions
    return true;
}

bool SceneNavigationManager::Load(File& /*file*/) { return true; }

bool SceneNavigationManager::CopyFrom(const SceneNavigationManager& source) {
    if (&source == this) return true;
    m_nodes.RemoveAll();
    for (const Node& node : source.m_nodes) {
        if (m_nodes.Add(node) == Array<Node, kMemoryTagNavigation>::kInvalidIndex ||
            m_nodes[m_nodes.GetCount() - 1].links.GetCount() != node.links.GetCount()) {
            m_nodes.RemoveAll();
            return false;
        }
    }
    return true;
}

int32_t SceneNavigationManager::AddNode(const Vector3& position, int32_t region) {
    Node node;
    node.position = position;
    node.region = region;
    const uint32_t index = m_nodes.Add(node);
    return index == Array<Node, kMemoryTagNavigation>::kInvalidIndex ? -1 : static_cast<int32_t>(index);
}

bool SceneNavigationManager::LinkNodes(int32_t a, int32_t b) {
    if (!IsNode(a) || !IsNode(b) || a == b) return false;
    GetNode(a).links.AddUnique(b);
    GetNode(b).links.AddUnique(a);
    return true;
}

void SceneNavigationManager::SetNodeInUse(int32_t node, bool inUse) {
    if (!IsNode(node)) return;
    uint16_t& flags = GetNode(node).flags;
    flags = inUse ? static_cast<uint16_t>(flags | kNodeInUse) : static_cast<uint16_t>(flags & ~kNodeInUse);
}

bool SceneNavigationManager::FindPath(int32_t start, int32_t target, Array<int32_t, kMemoryTagNavigation>& path) const {
    if (!IsNode(start) || !IsNode(target)) return false;
    if (start == target) return true;
    // Dijkstra over the links, the distances between node positions as lengths.
    const uint32_t count = m_nodes.GetCount();
    Array<float, kMemoryTagNavigation> distance;
    Array<int32_t, kMemoryTagNavigation> from;
    Array<uint8_t, kMemoryTagNavigation> done;
    for (uint32_t i = 0; i < count; ++i) {
        distance.Add(FLT_MAX);
        from.Add(-1);
        done.Add(0);
    }
    distance[static_cast<uint32_t>(start)] = 0.0f;
    for (;;) {
        int32_t best = -1;
        for (uint32_t i = 0; i < count; ++i) {
            if (!done[i] && distance[i] < FLT_MAX && (best < 0 || distance[i] < distance[static_cast<uint32_t>(best)])) {
                best = static_cast<int32_t>(i);
            }
        }
        if (best < 0) return false;
        if (best == target) break;
        done[static_cast<uint32_t>(best)] = 1;
        const Node& node = GetNode(best);
        for (int32_t link : node.links) {
            const float length = distance[static_cast<uint32_t>(best)] + (GetNode(link).position - node.position).GetLength();
            if (length < distance[static_cast<uint32_t>(link)]) {
                distance[static_cast<uint32_t>(link)] = length;
                from[static_cast<uint32_t>(link)] = best;
            }
        }
    }
    for (int32_t node = target; node >= 0; node = from[static_cast<uint32_t>(node)]) path.Add(node);
    return true;
}

int32_t SceneNavigationManager::FindNearestNode(const Vector3& point) const {
    int32_t nearest = -1;
    float nearestDistance = FLT_MAX;
    for (uint32_t i = 0; i < m_nodes.GetCount(); ++i) {
        const float squared = (m_nodes[i].position - point).GetSquaredLength();
        if (squared < nearestDistance) {
            nearestDistance = squared;
            nearest = static_cast<int32_t>(i);
        }
    }
    return nearest;
}

}  // namespace EngineCore
}  // namespace Nalvora
