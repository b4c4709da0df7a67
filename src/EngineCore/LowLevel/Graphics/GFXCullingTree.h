// Box tree over the triangles of one mesh subset: the build sorts the triangles into nested boxes once, and each
// frame the query copies the index runs of the boxes a frustum touches into a dynamic index buffer that is drawn
// instead of the whole subset.
//
// Every node keeps its own triangles as one contiguous run of 16-bit indices (the triangles that cross its split
// plane, or all of them for a leaf); its first child holds the upper half of its box and its next node the lower
// half, so along a chain of next links the boxes nest and the query stops a chain at the first box it cannot see.
//
// Memory contract: the node and index arrays (kMemoryTagMeshes) are reserved once per build for one node per
// triangle and every index, shrunk to their size at the end of the build and freed by Clear; the build borrows a
// working list and two scratch lists for its duration. The query allocates nothing. The tree does not follow
// later edits of the buffers. Main thread only.
#pragma once

#include <cstdint>

#include "EngineCore/LowLevel/Core/Base/Array.h"
#include "EngineCore/LowLevel/Core/Math/MathTypes.h"

namespace Nalvora {
namespace EngineCore {

class GFXIndexBuffer;
class GFXVertexBuffer;
struct Frustum;
struct Matrix44;

class GFXCullingTree {
public:
    struct Node {
        int32_t firstChild;   // the node of the upper half of the box, or -1
        int32_t next;         // the node of the lower half of the box, or -1
        uint32_t firstIndex;  // where the node's own triangles start in the tree's indices
        uint32_t indexCount;  // how many indices they take (whole triangles)
        Box box;
    };
    // The most vertices a tree can address with its 16-bit indices.
    static constexpr uint32_t kMaxVertexCount = 65535;
    // A node of more indices than this is split while the depth budget lasts.
    static constexpr uint32_t kLeafIndexCount = 384;

    GFXCullingTree() = default;
    GFXCullingTree(const GFXCullingTree&) = delete;
    GFXCullingTree& operator=(const GFXCullingTree&) = delete;

    // Frees both arrays.
    void Clear();
    // Builds the tree over the triangles of the vertex buffer, indexed by the index buffer when one is given,
    // splitting nodes at most depthBudget levels deep. False, the tree left empty, for a missing or empty vertex
    // buffer, an empty index buffer, more than kMaxVertexCount vertices, a box of the referenced positions that is
    // all zero, or a buffer that cannot be locked. Trailing indices that make no whole triangle are left out.
    bool Build(GFXVertexBuffer* vertices, GFXIndexBuffer* indices, uint8_t depthBudget);
    // Write-locks the output buffer, sets its count in use to 0 and appends the indices of the nodes whose boxes
    // the frustum touches (carried by the matrix first when one is given, with its inverse or one computed here),
    // never past the buffer's index count; unlocks. False when the output is missing, holds other than 16-bit
    // indices or cannot be locked.
    bool CollectVisibleIndices(GFXIndexBuffer* output, const Frustum& frustum, const Matrix44* matrix,
                               const Matrix44* inverse) const;
    // The box of the positions the buffers reference; the zero box when a buffer cannot be locked.
    static Box ComputeBounds(GFXVertexBuffer* vertices, GFXIndexBuffer* indices);

    uint32_t GetNodeCount() const { return m_nodes.GetCount(); }
    const Node& GetNode(uint32_t index) const { return m_nodes[index]; }
    uint32_t GetIndexCount() const { return m_indices.GetCount(); }
    const uint16_t* GetIndices() const { return m_indices.GetItems(); }

private:
    // The vertex positions of a build and its lists.
    struct BuildState;
    // Splits node over the working entries [start, start + count) within the depth budget.
    void SplitNode(BuildState& state, uint32_t node, uint32_t start, uint32_t count, uint8_t depthBudget);
    // Appends a node with the box and no links; its index, or -1 when the array cannot grow.
    int32_t AddNode(const Box& box);
    static int GetLongestAxis(const Box& box);
    // Appends the indices of the chain from node and of its children's chains to the output.
    void CollectChain(int32_t node, const Frustum& frustum, uint16_t* output, uint32_t capacity,
                      uint32_t& used) const;

    Array<Node, kMemoryTagMeshes> m_nodes;
    Array<uint16_t, kMemoryTagMeshes> m_indices;
};

}  // namespace EngineCore
}  // namespace Nalvora
