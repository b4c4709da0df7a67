// The triangle box tree of a mesh subset: its build by repeated splits at a vertex coordinate near the mean, and
// its frustum query.
#include "EngineCore/LowLevel/Graphics/GFXCullingTree.h"

#include <cmath>
#include <cstring>

#include "EngineCore/LowLevel/Core/Math/Frustum.h"
#include "EngineCore/LowLevel/Core/Math/Matrix44.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// Builds a tree of boxes over a mesh's triangles and uses it to gather the 16-bit indices that a
// frustum may see. The build copies the indices to a working list, then splits ranges of it in
// place; triangles that cross a split stay with the node being split. The upper part becomes that
// node's child and the lower part the next node of its chain, and both boxes lie inside the node's
// box. The query relies on that nesting to drop whole chains. Vertex positions are read through
// the buffer's lock pointer, so the lock must last until the splitting ends.
float Axis(const Vector3& v, int axis) { return axis == 0 ? v.x : (axis == 1 ? v.y : v.z); }

void SetAxis(Vector3& v, int axis, float value) {
    if (axis == 0) {
        v.x = value;
    } else if (axis == 1) {
        v.y = value;
    } else {
        v.z = value;
    }
}

// Borders count as inside, so a triangle with a vertex exactly on the split plane can still belong
// to one side.
bool IsInside(const Box& box, const Vector3& p) {
    return box.min.x <= p.x && p.x <= box.max.x && box.min.y <= p.y && p.y <= box.max.y && box.min.z <= p.z &&
           p.z <= box.max.z;
}

// The box must already hold a real point, otherwise its initial corners would take part in the
// result.
void Widen(Box& box, const Vector3& p) {
    if (p.x < box.min.x) box.min.x = p.x;
    if (p.y < box.min.y) box.min.y = p.y;
    if (p.z < box.min.z) box.min.z = p.z;
    if (p.x > box.max.x) box.max.x = p.x;
    if (p.y > box.max.y) box.max.y = p.y;
    if (p.z > box.max.z) box.max.z = p.z;
}

// Reads the positions of a read-locked vertex buffer.
struct Positions {
    const uint8_t* base;
    uint32_t stride;
    Vector3 operator[](uint32_t vertex) const {
        Vector3 p;
        // Copied bytewise because the stride and component offset need not align the position for
        // a direct Vector3 read.
        std::memcpy(&p, base + static_cast<size_t>(vertex) * stride, sizeof(p));
        return p;
    }
};

// The result is usable only while the vertex buffer stays locked.
Positions PositionsOf(const GFXVertexBuffer* vertices) {
    return Positions{vertices->GetLockPointer() + vertices->GetComponentOffset(kGFXVertexPosition),
                     vertices->GetStride()};
}

}  // namespace

// Scratch data for one build. All recursion levels share the upper and lower lists, which works
// because each level copies them back to the working list before it recurses.
struct GFXCullingTree::BuildState {
    Positions positions;
    Array<uint16_t, kMemoryTagMeshes> working;
    Array<uint16_t, kMemoryTagMeshes> upper;
    Array<uint16_t, kMemoryTagMeshes> lower;
    // A node could not be added (the node array holds one node per triangle, more than the splits need, and
    // grows only past that).
    bool hasFailed = false;
};

void GFXCullingTree::Clear() {
    m_nodes.Clear();
    m_indices.Clear();
}

// Turns the array's invalid index into -1, so callers can test for a negative result.
int32_t GFXCullingTree::AddNode(const Box& box) {
    const uint32_t index = m_nodes.Add(Node{-1, -1, 0, 0, box});
    return index == m_nodes.kInvalidIndex ? -1 : static_cast<int32_t>(index);
}

// Ties go to the later axis: extents 4, 4, 1 give y, and three equal extents give z.
int GFXCullingTree::GetLongestAxis(const Box& box) {
    const float x = box.max.x - box.min.x;
    const float y = box.max.y - box.min.y;
    const float z = box.max.z - box.min.z;
    if (x > y && x > z) return 0;
    return y > z ? 1 : 2;
}

bool GFXCullingTree::Build(GFXVertexBuffer* vertices, GFXIndexBuffer* indices, uint8_t depthBudget) {
    Clear();
    if (vertices == nullptr || !vertices->HasComponent(kGFXVertexPosition)) return false;
    const uint32_t vertexCount = vertices->GetVertexCount();
    if (vertexCount == 0 || vertexCount > kMaxVertexCount) return false;
    if (indices != nullptr && indices->GetIndexCount() == 0) return false;
    // Whole triangles only: trailing entries are left out, so every read stays within the working list.
    const uint32_t entryCount = (indices != nullptr ? indices->GetIndexCount() : vertexCount) / 3 * 3;
    if (entryCount == 0) return false;

    BuildState state{};
    if (!m_nodes.Grow(entryCount / 3) || !state.working.Grow(entryCount) || !m_indices.Grow(entryCount) ||
        !state.upper.Grow(entryCount) || !state.lower.Grow(entryCount)) {
        Clear();
        return false;
    }
    if (!vertices->Lock(kLockModeRead, 0, 0, 0)) {
        Clear();
        return false;
    }
    if (indices != nullptr && !indices->Lock(kLockModeRead, 0, 0, 0)) {
        vertices->Unlock();
        Clear();
        return false;
    }
    state.positions = PositionsOf(vertices);
    // The working list, each index taken as 16 bits; an index naming no vertex makes the buffers unusable.
    bool isValid = true;
    for (uint32_t i = 0; i < entryCount; ++i) {
        const uint32_t index = indices != nullptr ? indices->ReadIndex(i) : i;
        if (index >= vertexCount) {
            isValid = false;
            // Leaves the loop instead of returning, so that both buffers are still unlocked below.
            break;
        }
        state.working.Add(static_cast<uint16_t>(index));
    }
    // The working list now holds its own copy of the indices, while the vertices stay locked
    // because splitting keeps reading positions.
    if (indices != nullptr) indices->Unlock();
    Box root;
    if (isValid) {
        const Vector3 first = state.positions[state.working[0]];
        root = Box(first, first);
        for (uint16_t index : state.working) Widen(root, state.positions[index]);
        // Rejects a box whose six bounds are all zero, meaning every referenced vertex lies at the
        // origin. Flat boxes, and single points elsewhere, pass.
        isValid = !(root.min.x == 0.0f && root.min.y == 0.0f && root.min.z == 0.0f && root.max.x == 0.0f &&
                    root.max.y == 0.0f && root.max.z == 0.0f);
    }
    // The root has to be the first node added: both SplitNode and the query start at node 0.
    if (!isValid || AddNode(root) < 0) {
        vertices->Unlock();
        Clear();
        return false;
    }
    SplitNode(state, 0, 0, entryCount, depthBudget);
    vertices->Unlock();
    if (state.hasFailed) {
        Clear();
        return false;
    }

    // Shrink the node array to what the build used.
    Array<Node, kMemoryTagMeshes> nodes;
    nodes.Copy(m_nodes);
    // Equal counts show that the copy is complete; otherwise the larger array is kept as it is.
    if (nodes.GetCount() == m_nodes.GetCount()) {
        m_nodes.Clear();
        m_nodes.Copy(nodes);
    }
    return m_nodes.GetCount() > 0;
}

// Divides the triangles in working[start, start + count) below the given node. It recurses for the
// upper part and loops for the lower one, and each step uses up one unit of depthBudget, which
// therefore bounds the recursion too.
void GFXCullingTree::SplitNode(BuildState& state, uint32_t node, uint32_t start, uint32_t count,
                               uint8_t depthBudget) {
    const Positions& positions = state.positions;
    uint16_t* working = state.working.GetItems();
    // The budget also ends ranges that no split divides, such as triangles that all land on the
    // same side each time.
    while (count > kLeafIndexCount && depthBudget != 0) {
        const Box box = m_nodes[node].box;
        const int axis = GetLongestAxis(box);
        double sum = 0.0;
        for (uint32_t i = start; i < start + count; ++i) sum += Axis(positions[working[i]], axis);
        const float mean = static_cast<float>(sum / count);
        // Picks the coordinate nearest the mean, the first one on a tie. Coordinates 0, 1 and 10
        // have a mean of about 3.67, so the split is 1.
        float split = Axis(positions[working[start]], axis);
        for (uint32_t i = start + 1; i < start + count; ++i) {
            const float value = Axis(positions[working[i]], axis);
            if (std::fabs(value - mean) < std::fabs(split - mean)) split = value;
        }
        Box upperBox = box;
        Box lowerBox = box;
        SetAxis(upperBox.min, axis, split);
        SetAxis(lowerBox.max, axis, split);

        // Taken before the loop because crossing triangles are appended straight to m_indices.
        // Their run stays contiguous, since the other triangles go to the scratch lists and
        // recursion starts only afterwards.
        m_nodes[node].firstIndex = m_indices.GetCount();
        m_nodes[node].indexCount = 0;
        state.upper.RemoveAll(false);
        state.lower.RemoveAll(false);
        for (uint32_t k = start; k + 3 <= start + count; k += 3) {
            const Vector3 a = positions[working[k]];
            const Vector3 b = positions[working[k + 1]];
            const Vector3 c = positions[working[k + 2]];
            Array<uint16_t, kMemoryTagMeshes>* target = &m_indices;
            // With a split at 1, coordinates 1, 1, 10 go to the upper list, 0, 1, 1 to the lower,
            // and 0, 1, 10 stay with this node. A triangle lying in the split plane fits both
            // boxes and goes to the upper list only.
            if (IsInside(upperBox, a) && IsInside(upperBox, b) && IsInside(upperBox, c)) {
                target = &state.upper;
            } else if (IsInside(lowerBox, a) && IsInside(lowerBox, b) && IsInside(lowerBox, c)) {
                target = &state.lower;
            } else {
                m_nodes[node].indexCount += 3;
            }
            // Every list was reserved for all entries: these appends never allocate.
            for (uint32_t j = 0; j < 3; ++j) target->Add(working[k + j]);
        }
        const uint32_t upperCount = state.upper.GetCount();
        const uint32_t lowerCount = state.lower.GetCount();
        // The two parts together never exceed count, so this overwrites only the node's own range.
        // It must precede the recursion, which empties the scratch lists.
        if (upperCount > 0) std::memcpy(working + start, state.upper.GetItems(), upperCount * sizeof(uint16_t));
        if (lowerCount > 0) {
            std::memcpy(working + start + upperCount, state.lower.GetItems(), lowerCount * sizeof(uint16_t));
        }
        if (upperCount > 0) {
            const int32_t child = AddNode(upperBox);
            if (child < 0) {
                state.hasFailed = true;
                return;
            }
            m_nodes[node].firstChild = child;
            // The child rearranges only its own upperCount entries, so the lower part behind them
            // is intact when the loop continues.
            SplitNode(state, static_cast<uint32_t>(child), start, upperCount, static_cast<uint8_t>(depthBudget - 1));
        }
        if (lowerCount == 0) return;
        const int32_t next = AddNode(lowerBox);
        if (next < 0) {
            state.hasFailed = true;
            return;
        }
        // The lower part is linked as a sibling, not a child, and the loop goes on with it as the
        // current node.
        m_nodes[node].next = next;
        node = static_cast<uint32_t>(next);
        start += upperCount;
        count = lowerCount;
        --depthBudget;
    }
    // Leaf.
    m_nodes[node].firstIndex = m_indices.GetCount();
    // A leaf reached through a spent budget may hold more than kLeafIndexCount indices.
    m_nodes[node].indexCount = count;
    for (uint32_t i = start; i < start + count; ++i) m_indices.Add(working[i]);
}

bool GFXCullingTree::CollectVisibleIndices(GFXIndexBuffer* output, const Frustum& frustum, const Matrix44* matrix,
                                           const Matrix44* inverse) const {
    // The runs are copied as they are: 16-bit indices only.
    if (output == nullptr || output->GetIndexSize() != 2 || !output->Lock(kLockModeWrite, 0, 0, 0)) return false;
    output->SetUsedIndexCount(0);
    uint32_t used = 0;
    if (m_nodes.GetCount() > 0) {
        // The frustum is transformed instead of every node box; working on a copy leaves the
        // caller's frustum unchanged.
        if (matrix != nullptr) {
            Frustum moved = frustum;
            moved.Transform(*matrix, inverse);
            CollectChain(0, moved, reinterpret_cast<uint16_t*>(output->GetLockPointer()), output->GetIndexCount(),
                         used);
        } else {
            CollectChain(0, frustum, reinterpret_cast<uint16_t*>(output->GetLockPointer()),
                         output->GetIndexCount(), used);
        }
    }
    output->SetUsedIndexCount(used);
    output->Unlock();
    // An empty tree, or one wholly outside the frustum, also succeeds, with a used count of 0.
    return true;
}

// Walks the siblings in a loop and recurses only into children. The shared used counter is both
// the write position and the running total.
void GFXCullingTree::CollectChain(int32_t node, const Frustum& frustum, uint16_t* output, uint32_t capacity,
                                  uint32_t& used) const {
    for (; node >= 0; node = m_nodes[node].next) {
        const Node& current = m_nodes[node];
        // The rest of the chain lies inside this box.
        if (frustum.IntersectsBox(current.box) == kFrustumOutside) return;
        // used never passes capacity, so this cannot wrap. With a capacity of 99 and 96 used, a
        // run of 9 is cut to 3, and later runs copy nothing.
        const uint32_t room = capacity - used;
        const uint32_t count = current.indexCount < room ? current.indexCount : room;
        if (count > 0) {
            std::memcpy(output + used, m_indices.GetItems() + current.firstIndex, count * sizeof(uint16_t));
            used += count;
        }
        if (current.firstChild >= 0) CollectChain(current.firstChild, frustum, output, capacity, used);
    }
}

// Returns the default Box when the vertices cannot be read, the index lock fails or no index is
// valid. Unlike Build, it skips invalid indices and also counts entries after the last whole
// triangle.
Box GFXCullingTree::ComputeBounds(GFXVertexBuffer* vertices, GFXIndexBuffer* indices) {
    Box box;
    if (vertices == nullptr || !vertices->HasComponent(kGFXVertexPosition) || vertices->GetVertexCount() == 0 ||
        !vertices->Lock(kLockModeRead, 0, 0, 0)) {
        return box;
    }
    if (indices != nullptr && !indices->Lock(kLockModeRead, 0, 0, 0)) {
        vertices->Unlock();
        return box;
    }
    const Positions positions = PositionsOf(vertices);
    const uint32_t vertexCount = vertices->GetVertexCount();
    const uint32_t count = indices != nullptr ? indices->GetIndexCount() : vertexCount;
    bool isFirst = true;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t index = indices != nullptr ? indices->ReadIndex(i) : i;
        if (index >= vertexCount) continue;
        const Vector3 p = positions[index];
        // A flag is needed instead of testing i == 0, because the first entries may have been
        // skipped as invalid.
        if (isFirst) {
            box = Box(p, p);
            isFirst = false;
        } else {
            Widen(box, p);
        }
    }
    if (indices != nullptr) indices->Unlock();
    vertices->Unlock();
    return box;
}

}  // namespace EngineCore
}  // namespace Nalvora
