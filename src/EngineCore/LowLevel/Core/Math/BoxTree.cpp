// BoxTree build (median-of-vertices splits along the longest axis) and its segment queries.
#include "EngineCore/LowLevel/Core/Math/BoxTree.h"

#include <atomic>
#include <cassert>

namespace Nalvora {
namespace EngineCore {

namespace {

// Work of the most recent IntersectRay, shared by all trees. Stored once per query, relaxed: the values are
// statistics and order nothing else.
std::atomic<uint32_t> g_visitedNodeCount{0};
std::atomic<uint32_t> g_testedTriangleCount{0};

// Coordinate of v on a split axis (kAxisX..kAxisZ).
inline float Coordinate(const Vector3& v, uint8_t axis) {
    return axis == BoxTree::kAxisX ? v.x : (axis == BoxTree::kAxisY ? v.y : v.z);
}

inline void SetCoordinate(Vector3& v, uint8_t axis, float value) {
    if (axis == BoxTree::kAxisX) {
        v.x = value;
    } else if (axis == BoxTree::kAxisY) {
        v.y = value;
    } else {
        v.z = value;
    }
}

inline bool InBox(const Vector3& v, const Box& box) {
    return box.min.x <= v.x && v.x <= box.max.x && box.min.y <= v.y && v.y <= box.max.y && box.min.z <= v.z &&
           v.z <= box.max.z;
}

inline bool TriangleInBox(const BoxTree::Triangle& t, const Box& box) {
    return InBox(t.a, box) && InBox(t.b, box) && InBox(t.c, box);
}

// The visiting rule of every query: a side is visited when either end point lies on it. Both sides
// include the split plane, as both children hold triangles that may touch it (a triangle with a vertex on
// the plane goes high): a segment lying in the plane, or ending on it, visits both.
inline bool VisitsHigh(const BoxTree::Node& node, const Ray& ray) {
    return Coordinate(ray.start, node.axis) >= node.split || Coordinate(ray.end, node.axis) >= node.split;
}

inline bool VisitsLow(const BoxTree::Node& node, const Ray& ray) {
    return Coordinate(ray.start, node.axis) <= node.split || Coordinate(ray.end, node.axis) <= node.split;
}

inline bool HasChild(const BoxTree::Node& node) { return node.high >= 0 || node.low >= 0; }

Vector3 TriangleNormal(const Vector3& a, const Vector3& b, const Vector3& c) {
    return Normalized(Cross(Normalized(b - a), Normalized(c - b)));
}

}  // namespace

BoxTree::BoxTree() : m_depth(0), m_lastHit(-1) {}

BoxTree::~BoxTree() { Clear(); }

// --- Building ---

void BoxTree::Clear() {
    m_nodes.Clear();  // each node's destructor frees its index array
    m_triangles.Clear();
    m_depth = 0;
    m_lastHit = -1;
}

void BoxTree::Build(const Array<Vector3>& vertices, uint32_t maxDepth) {
    Clear();
    const uint32_t vertexCount = vertices.GetCount();
    if (vertexCount == 0 || vertexCount % 3 != 0) return;
    const uint32_t triangleCount = vertexCount / 3;

    // Both arrays are reserved whole: triangle indices must follow the vertex list, and with six nodes per
    // triangle the node array never grows for budgets up to 50 (the nodes split at one depth hold disjoint
    // sets of at least 17 triangles).
    const uint64_t nodeReserve = 2ull * vertexCount;
    Array<uint32_t> all;
    if (nodeReserve > 0xFFFFFFFFull || !m_triangles.Grow(triangleCount) ||
        !m_nodes.Grow(static_cast<uint32_t>(nodeReserve)) || !all.Grow(triangleCount)) {
        Clear();
        return;
    }
    for (uint32_t i = 0; i < triangleCount; ++i) {
        Triangle t;
        t.a = vertices[3 * i];
        t.b = vertices[3 * i + 1];
        t.c = vertices[3 * i + 2];
        t.normal = TriangleNormal(t.a, t.b, t.c);
        m_triangles.Add(t);
        all.Add(i);
    }

    Node root;
    root.split = 0.0f;
    root.axis = 0;
    root.high = root.low = root.parent = -1;
    root.box = ComputeBox(vertices);
    m_nodes.Add(root);

    // Split lowers m_depth to the smallest budget at which a node was split.
    m_depth = maxDepth;
    Split(0, maxDepth, all);
    m_depth = maxDepth - m_depth + 1;
}

void BoxTree::Split(uint32_t nodeIndex, uint32_t budget, const Array<uint32_t>& list) {
    const uint32_t count = list.GetCount();
    if (count == 0) return;
    if (budget == 0 || count <= kLeafTriangleCount) {
        Array<uint32_t>& own = m_nodes[nodeIndex].triangles;
        for (uint32_t index : list) own.Add(index);
        return;
    }
    if (budget < m_depth) m_depth = budget;

    // Split at the listed vertex coordinate nearest the mean; the first of equally near ones wins.
    const uint8_t axis = GetLargestAxis(nodeIndex);
    double sum = 0.0;
    for (uint32_t index : list) {
        const Triangle& t = m_triangles[index];
        sum += static_cast<double>(Coordinate(t.a, axis)) + Coordinate(t.b, axis) + Coordinate(t.c, axis);
    }
    const float mean = static_cast<float>(sum / (3.0 * count));
    float split = Coordinate(m_triangles[list[0]].a, axis);
    for (uint32_t index : list) {
        const Triangle& t = m_triangles[index];
        const float candidates[3] = {Coordinate(t.a, axis), Coordinate(t.b, axis), Coordinate(t.c, axis)};
        for (float c : candidates) {
            if (fabsf(c - mean) < fabsf(split - mean)) split = c;
        }
    }

    Node& node = m_nodes[nodeIndex];
    node.axis = axis;
    node.split = split;
    Box highBox = node.box;
    Box lowBox = node.box;
    SetCoordinate(highBox.min, axis, split);
    SetCoordinate(lowBox.max, axis, split);

    // A triangle lying in the split plane fits both boxes and goes high.
    Array<uint32_t> high, low, straddle;
    high.Grow(count);
    low.Grow(count);
    straddle.Grow(count);
    for (uint32_t index : list) {
        const Triangle& t = m_triangles[index];
        if (TriangleInBox(t, highBox)) {
            high.Add(index);
        } else if (TriangleInBox(t, lowBox)) {
            low.Add(index);
        } else {
            straddle.Add(index);
        }
    }
    for (uint32_t index : straddle) node.triangles.Add(index);

    // Appending may move the node array: links are written by index after each append, never through a
    // reference taken before it. A child that cannot be appended is left out with its link at -1.
    auto addChild = [&](const Box& box) -> int32_t {
        Node child;
        child.split = 0.0f;
        child.axis = 0;
        child.high = child.low = -1;
        child.parent = static_cast<int32_t>(nodeIndex);
        child.box = box;
        const uint32_t added = m_nodes.Add(child);
        return added == Array<Node>::kInvalidIndex ? -1 : static_cast<int32_t>(added);
    };
    if (!high.IsEmpty()) {
        const int32_t child = addChild(highBox);
        if (child >= 0) {
            m_nodes[nodeIndex].high = child;
            Split(static_cast<uint32_t>(child), budget - 1, high);
        }
    }
    if (!low.IsEmpty()) {
        const int32_t child = addChild(lowBox);
        if (child >= 0) {
            m_nodes[nodeIndex].low = child;
            Split(static_cast<uint32_t>(child), budget - 1, low);
        }
    }
}

// --- Queries ---

bool BoxTree::FindNearestHit(const Ray& ray, bool oneSided, float* squaredDistance, Vector3* normal) const {
    assert(squaredDistance && normal);
    *squaredDistance = kLargestFloat;
    if (m_nodes.IsEmpty()) return false;
    int32_t best = -1;
    FindNearest(0, ray, oneSided, *squaredDistance, best);
    if (best < 0) return false;
    *normal = m_triangles[static_cast<uint32_t>(best)].normal;
    return true;
}

bool BoxTree::FindNearestHitDistance(const Ray& ray, bool oneSided, float* squaredDistance) const {
    assert(squaredDistance);
    *squaredDistance = kLargestFloat;
    if (m_nodes.IsEmpty()) return false;
    int32_t best = -1;
    FindNearest(0, ray, oneSided, *squaredDistance, best);
    return best >= 0;
}

void BoxTree::FindNearest(uint32_t nodeIndex, const Ray& ray, bool oneSided, float& best,
                          int32_t& bestTriangle) const {
    const Node& node = m_nodes[nodeIndex];
    if (HasChild(node)) {
        // Every allowed subtree is searched: node boxes overlap along the straddling triangles, so a
        // farther subtree may still hold the nearer hit.
        if (node.high >= 0 && VisitsHigh(node, ray)) FindNearest(node.high, ray, oneSided, best, bestTriangle);
        if (node.low >= 0 && VisitsLow(node, ray)) FindNearest(node.low, ray, oneSided, best, bestTriangle);
    }
    for (uint32_t index : node.triangles) {
        const Triangle& t = m_triangles[index];
        float distance;
        if (ray.IntersectTriangleWithNormal(t.a, t.b, t.c, t.normal, &distance, oneSided) && distance < best) {
            best = distance;
            bestTriangle = static_cast<int32_t>(index);
        }
    }
}

bool BoxTree::CollectHits(const Ray& ray, bool oneSided, Array<uint32_t>& indices) const {
    if (m_nodes.IsEmpty()) return false;
    return Collect(0, ray, oneSided, indices);
}

bool BoxTree::Collect(uint32_t nodeIndex, const Ray& ray, bool oneSided, Array<uint32_t>& indices) const {
    const Node& node = m_nodes[nodeIndex];
    bool hit = false;
    if (HasChild(node)) {
        if (node.high >= 0 && VisitsHigh(node, ray)) hit |= Collect(node.high, ray, oneSided, indices);
        if (node.low >= 0 && VisitsLow(node, ray)) hit |= Collect(node.low, ray, oneSided, indices);
    }
    for (uint32_t index : node.triangles) {
        const Triangle& t = m_triangles[index];
        if (ray.IntersectsTriangleWithNormal(t.a, t.b, t.c, t.normal, oneSided)) {
            indices.Add(index);  // dropped when the array cannot grow; the hit still counts
            hit = true;
        }
    }
    return hit;
}

bool BoxTree::IntersectRay(const Ray& ray, bool oneSided) {
    uint32_t visited = 0;
    uint32_t tested = 0;
    bool hit = false;
    float entry;
    if (m_nodes.IsEmpty()) {
        hit = false;
    } else if (!ray.IntersectBox(m_nodes[0].box, &entry)) {
        m_lastHit = -1;
    } else {
        if (m_lastHit >= 0) {
            // Coherent segments are often blocked by the same triangle: retest it first, uncounted.
            const Triangle& t = m_triangles[static_cast<uint32_t>(m_lastHit)];
            hit = ray.IntersectsTriangleWithNormal(t.a, t.b, t.c, t.normal, oneSided);
        }
        if (!hit) hit = FindAny(0, ray, oneSided, visited, tested);
    }
    g_visitedNodeCount.store(visited, std::memory_order_relaxed);
    g_testedTriangleCount.store(tested, std::memory_order_relaxed);
    return hit;
}

bool BoxTree::FindAny(uint32_t nodeIndex, const Ray& ray, bool oneSided, uint32_t& visited, uint32_t& tested) {
    const Node& node = m_nodes[nodeIndex];
    ++visited;
    for (uint32_t index : node.triangles) {
        const Triangle& t = m_triangles[index];
        ++tested;
        if (ray.IntersectsTriangleWithNormal(t.a, t.b, t.c, t.normal, oneSided)) {
            m_lastHit = static_cast<int32_t>(index);
            return true;
        }
    }
    if (!HasChild(node)) return false;
    if (node.high >= 0 && VisitsHigh(node, ray) && FindAny(node.high, ray, oneSided, visited, tested)) return true;
    return node.low >= 0 && VisitsLow(node, ray) && FindAny(node.low, ray, oneSided, visited, tested);
}

uint32_t BoxTree::GetVisitedNodeCount() { return g_visitedNodeCount.load(std::memory_order_relaxed); }

uint32_t BoxTree::GetTestedTriangleCount() { return g_testedTriangleCount.load(std::memory_order_relaxed); }

// --- Inspection ---

Box BoxTree::ComputeBox(const Array<Vector3>& vertices) {
    assert(vertices.GetCount() > 0);
    Box box(vertices[0], vertices[0]);
    for (const Vector3& v : vertices) {
        box.min = Vector3(fminf(box.min.x, v.x), fminf(box.min.y, v.y), fminf(box.min.z, v.z));
        box.max = Vector3(fmaxf(box.max.x, v.x), fmaxf(box.max.y, v.y), fmaxf(box.max.z, v.z));
    }
    return box;
}

uint32_t BoxTree::GetMinNodeTriangleCount() const {
    uint32_t result = 2147483647u;
    for (const Node& node : m_nodes) {
        if (node.triangles.GetCount() < result) result = node.triangles.GetCount();
    }
    return result;
}

uint32_t BoxTree::GetMaxNodeTriangleCount() const {
    uint32_t result = 0;
    for (const Node& node : m_nodes) {
        if (node.triangles.GetCount() > result) result = node.triangles.GetCount();
    }
    return result;
}

uint8_t BoxTree::GetLargestAxis(uint32_t nodeIndex) const {
    const Box& box = m_nodes[nodeIndex].box;
    const float ex = fabsf(box.max.x - box.min.x);
    const float ey = fabsf(box.max.y - box.min.y);
    const float ez = fabsf(box.max.z - box.min.z);
    if (ex > ey && ez < ex) return kAxisX;
    if (ex <= ey && ez < ey) return kAxisY;
    return kAxisZ;
}

}  // namespace EngineCore
}  // namespace Nalvora
