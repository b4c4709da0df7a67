// The scene's navigation mesh: walkable points (nodes) on a horizontal grid of fixed spacing, each linked to
// up to eight grid neighbours; the lookup table of x columns and the table of connected regions; path search,
// nearest-node and random-node queries; the build that sorts, cleans, links and indexes a bag of points; and
// the mesh's section of the scene file.
//
// A node's index in the node array is its identity everywhere (paths, links, regions, the lookup table, the
// file). The build and SetNodeSpacing change the indices; nothing outside keeps one across them.
//
// Memory contract: its scene allocates it under kMemoryTagNavigation, gives it the scene and destroys it.
// Every array (nodes, lookup entries, regions and each region's list, the open list) allocates under
// kMemoryTagNavigation and grows by the Array rule. A path search allocates nothing once the open list has
// grown to its working size: each node carries its own search scratch and a one-byte stamp, so no per-search
// clearing is needed either. Main thread only; one path search at a time.
#pragma once

#include <cstdint>

#include "EngineCore/LowLevel/Core/Base/Array.h"
#include "EngineCore/LowLevel/Core/Math/MathTypes.h"

namespace Nalvora {
namespace EngineCore {

class File;
class Object;
class Scene;
class Timer;

enum SceneNavigationNodeFlag : uint16_t {
    kNavigationNodeOnBorder = 0x0001,  // at least one of the axis links (slots 0 to 3) is -1
    kNavigationNodeInUse    = 0x0100,  // an object stands on the node or is about to step onto it
    kNavigationNodeDisabled = 0x0200,  // left out of paths and nearest-node answers
};

// Link slots: 0 (x, z - s), 1 (x, z + s), 2 (x + s, z), 3 (x - s, z), then the diagonals 4 (x + s, z - s),
// 5 (x + s, z + s), 6 (x - s, z - s), 7 (x - s, z + s).
constexpr uint32_t kNavigationLinkCount = 8;
constexpr uint32_t kNavigationAxisLinkCount = 4;

struct SceneNavigationNode {
    uint16_t flags;
    uint8_t editMark;    // bit 0: removed by RemoveMarkedNodes
    uint8_t searchMark;  // open or closed stamp of the path search
    int32_t region;      // index in the cluster table, -1 before the build labels it
    // Path search scratch.
    float estimatedCost;
    float pathCost;
    float heuristicCost;
    SceneNavigationNode* parent;
    Vector3 position;
    int32_t links[kNavigationLinkCount];
};

// One x column of the sorted node array (12 bytes in memory and in the file).
struct SceneNavigationLookupEntry {
    float x;             // x of the column's first node
    uint32_t firstNode;
    uint32_t nodeCount;
};

class SceneNavigationManager {
public:
    // Bytes per node and per lookup entry in the memory figures (the records' size on 32-bit builds).
    static constexpr uint32_t kNodeMemorySize = 72;
    static constexpr uint32_t kLookupEntryMemorySize = 12;
    // Bytes of a version-6 node record in the file.
    static constexpr uint32_t kNodeRecordSize = 50;

    // Empty, spacing 1, marks 2 and 3.
    SceneNavigationManager();
    ~SceneNavigationManager();
    SceneNavigationManager(const SceneNavigationManager&) = delete;
    SceneNavigationManager& operator=(const SceneNavigationManager&) = delete;

    // The scene the mesh belongs to (a back link, no reference).
    void SetScene(Scene* scene) { m_scene = scene; }
    Scene* GetScene() const { return m_scene; }

    // --- The mesh ---
    float GetNodeSpacing() const { return m_nodeSpacing; }
    // A spacing within 1e-6 of the present one changes nothing; another empties the nodes, the lookup table
    // and the open list (the cluster table stays until the next build).
    void SetNodeSpacing(float spacing);
    // Node count x 72 + lookup entry count x 12.
    uint32_t GetMemorySize() const;
    // Sets (enable false) or clears the disabled flag of every node inside the box, bounds included.
    void EnableNodesInBox(const Box& box, bool enable);
    // Empties the nodes, the lookup table and the open list; the spacing and the cluster table stay.
    void Clear();
    // Takes copies of the other's nodes, lookup entries, regions and spacing; the search stamps start over.
    void CopyFrom(const SceneNavigationManager& other);

    uint32_t GetNodeCount() const { return m_nodes.GetCount(); }
    bool IsNode(int32_t node) const { return node >= 0 && static_cast<uint32_t>(node) < m_nodes.GetCount(); }
    // Indices below the node count.
    SceneNavigationNode& GetNode(int32_t node) { return m_nodes[static_cast<uint32_t>(node)]; }
    const SceneNavigationNode& GetNode(int32_t node) const { return m_nodes[static_cast<uint32_t>(node)]; }
    bool IsNodeInUse(int32_t node) const { return IsNode(node) && (GetNode(node).flags & kNavigationNodeInUse) != 0; }
    // Sets or clears the in-use flag; nothing for an index outside the nodes.
    void SetNodeInUse(int32_t node, bool inUse);
    // Appends an unlinked node (flags 0, region -1) without a build; its index, or -1 when memory runs out.
    int32_t AddNode(const Vector3& position);
    uint32_t GetLookupEntryCount() const { return m_lookupTable.GetCount(); }
    const SceneNavigationLookupEntry& GetLookupEntry(uint32_t index) const { return m_lookupTable[index]; }
    uint32_t GetRegionCount() const { return m_clusterTable.GetCount(); }
    const Array<uint32_t, kMemoryTagNavigation>& GetRegion(uint32_t region) const { return m_clusterTable[region]; }
    uint8_t GetOpenMark() const { return m_openMark; }
    uint8_t GetClosedMark() const { return m_closedMark; }

    // --- The scene file's section (the scene opens and closes it) ---
    // Always version 6. True.
    bool Save(File& file) const;
    // Reads any version; older than 6, or a version-6 section whose tables do not all name nodes, is rebuilt.
    // Counts are bounded by the bytes left; nodes with a position that is not finite are left out. True.
    bool Load(File& file);

    // --- Queries ---
    // Appends the path to `path`, the target first and the start last; false, the path unchanged, when the
    // target cannot be reached or either index lies outside the nodes. Start equal to target: true, nothing
    // appended. Disabled nodes are never entered, nor nodes in use other than the target.
    bool FindPath(int32_t start, int32_t target, Array<int32_t, kMemoryTagNavigation>& path);
    // The lookup search (column by x, then z, then height), falling back to the nearest enabled node when the
    // answer is disabled; -1 without a lookup table.
    int32_t FindNearestNode(const Vector3& point) const;
    // The lookup search alone; -1 without a lookup table.
    int32_t FindNearestLookupNode(const Vector3& point) const;
    // The nearest enabled node by straight distance over the whole array; -1 when there is none.
    int32_t FindNearestNodeLinear(const Vector3& point) const;
    // Region -1: FindNearestNode. Else the nearest enabled node of the region; -1 for a region outside the
    // table, an empty one or one whose nodes are all disabled.
    int32_t FindNearestNodeInRegion(const Vector3& point, int32_t region) const;
    // A node of the region drawn at random (disabled ones included); region -1 draws over the whole mesh.
    int32_t GetRandomNode(int32_t region) const;
    int32_t GetRandomMeshNode() const;
    // The nearest point on the links of the nearest node; false (result untouched) without an answer.
    bool FindNearestPointOnMesh(const Vector3& point, Vector3& result) const;
    // The surface normal from the node's axis links; (0, 1, 0) without them.
    Vector3 ComputeNodeNormal(int32_t node) const;

    // --- The build ---
    // Sorts, cleans stacked points, links, flags the borders, builds the lookup and cluster tables and checks
    // the links, with a Debug log line (and the Kernel's long-task callback) for each stage. True.
    bool Build();
    // The build's order: by grid cell (round(x / s), then round(z / s)), then height downwards.
    int CompareNodes(const SceneNavigationNode& a, const SceneNavigationNode& b) const;
    // The link stage alone (every border flag is cleared).
    void ConnectNodes();
    // Labels with the node's region, and appends to the list, every unlabelled node reachable from the node,
    // depth first in link slot order (with a stack of its own, so a large region cannot overflow the
    // thread's).
    void FloodRegion(uint32_t node, Array<uint32_t, kMemoryTagNavigation>& list);
    bool BuildLookupTable();
    bool BuildClusterTable();
    // True when every link is -1 or names a node; with repair, other links become -1 and their nodes' border
    // flags are recomputed.
    bool ValidateLinks(bool repair);
    // Removes the nodes whose edit mark has bit 0, then builds.
    bool RemoveMarkedNodes();
    // Removes the nodes under the shape object (a vertical segment through each hits it), then builds; false
    // for an object without a shape.
    bool RemoveNodesCoveredByObject(Object* object);
    // Adds a node on every grid point where a vertical segment hits one of the shape objects, then builds;
    // false, without a build, when no object has a shape.
    bool AddNodesFromObjects(const Array<Object*>& objects);
    bool AddNodesFromObject(Object* object);

private:
    typedef Array<uint32_t, kMemoryTagNavigation> NodeList;

    // Build stages.
    void SortNodes();
    void CleanNodes();
    void FlagBorder(SceneNavigationNode& node) const;
    void RepairLinks();
    static void LogStage(const char* text);
    // The line with the stage's whole seconds; the timer then starts over.
    static void LogStageTime(Timer& timer, const char* format);
    // Load helpers.
    bool AreTablesConsistent() const;
    void FreeClusterTable();
    // Path search heap.
    void SiftDown(uint32_t position);
    void SiftUp(uint32_t position, bool keepEqual);
    // Nearest enabled node of a list of indices (the whole array when null).
    int32_t FindNearestEnabled(const Vector3& point, const NodeList* list) const;

    Scene* m_scene;
    Array<SceneNavigationNode, kMemoryTagNavigation> m_nodes;
    Array<SceneNavigationLookupEntry, kMemoryTagNavigation> m_lookupTable;
    Array<NodeList, kMemoryTagNavigation> m_clusterTable;
    float m_nodeSpacing;
    Array<SceneNavigationNode*, kMemoryTagNavigation> m_openList;
    uint8_t m_openMark;
    uint8_t m_closedMark;
    // Set at the start of each build: 0.25 x spacing.
    float m_buildTolerance;
};

}  // namespace EngineCore
}  // namespace Nalvora
