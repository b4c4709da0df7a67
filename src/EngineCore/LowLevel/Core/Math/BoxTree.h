// Bounding-box tree over a triangle soup, built once from a flat vertex list (three per triangle) and
// searched with segments for the nearest hit, every hit, or any hit.
//
// Each node splits its box along its longest axis at the vertex coordinate nearest the mean; triangles
// wholly on one side go down to a child and those straddling the split plane stay in the node. A node
// with 16 triangles or fewer, or one reached when the depth budget runs out, is a leaf.
//
// A query enters a child only when the segment reaches the child's box (every triangle of a subtree lies
// in its box, and the triangle test rejects a triangle whose bounds the segment's bounds miss), so it finds
// exactly the hits of a walk of every allowed child, in the same order.
//
// Memory: Build reserves the triangle array (one record per triangle) and the node array (six nodes per
// triangle) once, under the general tag 0, and two lists of one record per triangle for the split (its
// vertices and index, 40 bytes), freed when it returns; each node holds its own triangles as an index
// array of their exact count.
// Nothing is allocated by the queries except CollectHits, which grows the caller's array. Build and the
// queries recurse once per level, so the depth budget also bounds their stack use: keep it small (the
// visibility builder passes 32).
//
// Threads: one thread at a time per tree. IntersectRay writes the tree's last-hit index and the two
// process-wide work counters (shared by all trees; each is stored whole, so concurrent trees never tear
// them, but they then report one of the recent queries). The other queries only read the tree.
#pragma once

#include <cstdint>

#include "EngineCore/LowLevel/Core/Base/Array.h"
#include "EngineCore/LowLevel/Core/Math/MathTypes.h"

namespace Nalvora {
namespace EngineCore {

class BoxTree {
public:
    // Split axes of a node.
    enum : uint8_t { kAxisX = 1, kAxisY = 2, kAxisZ = 3 };
    // A node with at most this many triangles is not split.
    static constexpr uint32_t kLeafTriangleCount = 16;

    struct Node {
        float split;     // coordinate of the split plane on `axis`
        uint8_t axis;    // kAxisX..kAxisZ; meaningful only when the node has a child
        int32_t high;    // child on the upper side (coordinates >= split), -1 for none
        int32_t low;     // child on the lower side (coordinates <= split), -1 for none
        int32_t parent;  // -1 for the root
        Array<uint32_t> triangles;  // a leaf's triangles, or the straddling ones of a split node
        Box box;         // the region the node's triangles lie in
    };

    struct Triangle {
        Vector3 a, b, c;
        // normalise(normalise(b - a) x normalise(c - b)); zero for a degenerate triangle.
        Vector3 normal;
    };

    BoxTree();
    ~BoxTree();
    BoxTree(const BoxTree&) = delete;
    BoxTree& operator=(const BoxTree&) = delete;

    // --- Building ---
    // Frees everything; the tree is empty again (depth 0, no last hit).
    void Clear();
    // Rebuilds from the vertex list, three consecutive vertices per triangle, with `maxDepth` levels of
    // splitting at most. A list that is empty or not a multiple of 3 leaves the tree empty, as does a
    // failure to reserve the triangle or node array. A node index that cannot be appended for want of
    // memory is left out.
    void Build(const Array<Vector3>& vertices, uint32_t maxDepth);

    // --- Queries (oneSided is passed to the triangle tests unchanged) ---
    // The nearest hit: writes its squared distance from the ray's start (kLargestFloat when nothing is
    // hit) and the triangle's unit normal. False on an empty tree or a miss.
    bool FindNearestHit(const Ray& ray, bool oneSided, float* squaredDistance, Vector3* normal) const;
    bool FindNearestHitDistance(const Ray& ray, bool oneSided, float* squaredDistance) const;
    // Appends the index of every triangle hit to `indices` (not cleared first); true when any was hit, also
    // when an index could not be appended for want of memory.
    bool CollectHits(const Ray& ray, bool oneSided, Array<uint32_t>& indices) const;
    // Whether anything is hit. Tests the root's box first (a miss forgets the last hit), then the triangle
    // hit last time, then the tree, stopping at the first hit, which it remembers.
    bool IntersectRay(const Ray& ray, bool oneSided);
    // Nodes visited and triangles tested by the most recent IntersectRay of any tree (the retest of the
    // last hit is not counted).
    static uint32_t GetVisitedNodeCount();
    static uint32_t GetTestedTriangleCount();

    // --- Inspection ---
    // The bounds of a non-empty vertex list.
    static Box ComputeBox(const Array<Vector3>& vertices);
    // Smallest and largest number of triangles held by a node itself; 2147483647 and 0 with no nodes.
    uint32_t GetMinNodeTriangleCount() const;
    uint32_t GetMaxNodeTriangleCount() const;
    // Axis of the node box's largest extent; ties prefer Y to X and Z to both.
    uint8_t GetLargestAxis(uint32_t nodeIndex) const;
    // 0 when empty; else one more than the depth of the deepest split node (1 when the root is a leaf).
    uint32_t GetDepth() const { return m_depth; }
    int32_t GetLastHit() const { return m_lastHit; }
    uint32_t GetNodeCount() const { return m_nodes.GetCount(); }
    const Node& GetNode(uint32_t index) const { return m_nodes[index]; }
    uint32_t GetTriangleCount() const { return m_triangles.GetCount(); }
    const Triangle& GetTriangle(uint32_t index) const { return m_triangles[index]; }

private:
    // Splits the node whose triangles are list[0, count), whose vertex coordinates on the node's largest
    // axis add up to axisSum (in list order); scratch holds at least count records.
    struct BuildRecord;
    void Split(uint32_t nodeIndex, uint32_t budget, BuildRecord* list, uint32_t count, BuildRecord* scratch,
               double axisSum);
    struct Segment;
    void FindNearest(uint32_t nodeIndex, const Segment& segment, bool oneSided, float& best,
                     int32_t& bestTriangle) const;
    bool Collect(uint32_t nodeIndex, const Segment& segment, bool oneSided, Array<uint32_t>& indices) const;
    bool FindAny(uint32_t nodeIndex, const Segment& segment, bool oneSided, uint32_t& visited, uint32_t& tested);

    Array<Node> m_nodes;          // node 0 is the root; children follow depth first, high before low
    Array<Triangle> m_triangles;  // in the order of the vertex list
    uint32_t m_depth;
    int32_t m_lastHit;            // triangle of the last successful IntersectRay, -1 for none
};

}  // namespace EngineCore
}  // namespace Nalvora
