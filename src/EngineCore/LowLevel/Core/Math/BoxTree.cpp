// BoxTree build (median-of-vertices splits along the longest axis) and its segment queries.
#include "EngineCore/LowLevel/Core/Math/BoxTree.h"

#include <sys/mman.h>

#include <atomic>
#include <cassert>
#include <cstdint>

namespace Nalvora {
namespace EngineCore {

namespace {

// Work of the most recent IntersectRay, shared by all trees. Stored once per query, relaxed: the values are
// statistics and order nothing else.
std::atomic<uint32_t> g_visitedNodeCount{0};
std::atomic<uint32_t> g_testedTriangleCount{0};

// Asks the kernel to back the whole 2 MiB pages inside a large storage block with huge pages before it is
// first written: a tree of a million triangles otherwise takes tens of thousands of page faults, each costly
// under virtualisation. A refusal changes nothing but the speed.
void AdviseHugePages(void* storage, uint64_t bytes) {
    constexpr uint64_t kHugePage = 2u << 20;
    if (storage == nullptr || bytes < kHugePage) return;
    const uintptr_t start = (reinterpret_cast<uintptr_t>(storage) + kHugePage - 1) & ~(kHugePage - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(storage) + bytes) & ~(kHugePage - 1);
    if (end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
}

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

template <typename WithVertices>
inline bool TriangleInBox(const WithVertices& t, const Box& box) {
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

inline float Larger(float a, float b) { return a > b ? a : b; }
inline float LargestMagnitude(const Vector3& v) { return Larger(Larger(fabsf(v.x), fabsf(v.y)), fabsf(v.z)); }

// The three vertex coordinates on the axis, added in double precision in this order (the mean's sum).
template <typename WithVertices>
inline double AxisSum(const WithVertices& t, uint8_t axis) {
    return static_cast<double>(Coordinate(t.a, axis)) + Coordinate(t.b, axis) + Coordinate(t.c, axis);
}

// Axis of the box's largest extent; ties prefer Y to X and Z to both.
uint8_t LargestAxisOf(const Box& box) {
    const float ex = fabsf(box.max.x - box.min.x);
    const float ey = fabsf(box.max.y - box.min.y);
    const float ez = fabsf(box.max.z - box.min.z);
    if (ex > ey && ez < ex) return BoxTree::kAxisX;
    if (ex <= ey && ez < ey) return BoxTree::kAxisY;
    return BoxTree::kAxisZ;
}

Vector3 TriangleNormal(const Vector3& a, const Vector3& b, const Vector3& c) {
    return Normalized(Cross(Normalized(b - a), Normalized(c - b)));
}

}  // namespace

// A triangle of the lists being split: its vertices beside its index, so that a node's triangles are read
// where they lie in its list range rather than fetched from all over the triangle array.
struct BoxTree::BuildRecord {
    Vector3 a, b, c;
    uint32_t index;
};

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
    // The triangle lists of the nodes being split are ranges of the first half of `records`, partitioned in
    // place with the help of its second half: no list is allocated per node.
    Array<BuildRecord> records;
    if (nodeReserve > 0xFFFFFFFFull || !m_triangles.Grow(triangleCount) ||
        !m_nodes.Grow(static_cast<uint32_t>(nodeReserve)) || !records.Grow(2 * triangleCount) ||
        records.AddEmpty(2 * triangleCount, false) == Array<BuildRecord>::kInvalidIndex) {
        Clear();
        return;
    }
    AdviseHugePages(m_triangles.GetItems(), uint64_t{sizeof(Triangle)} * triangleCount);
    AdviseHugePages(m_nodes.GetItems(), sizeof(Node) * nodeReserve);
    AdviseHugePages(records.GetItems(), uint64_t{sizeof(BuildRecord)} * 2 * triangleCount);
    BuildRecord* const all = records.GetItems();
    BuildRecord* const scratch = all + triangleCount;
    for (uint32_t i = 0; i < triangleCount; ++i) {
        Triangle t;
        t.a = vertices[3 * i];
        t.b = vertices[3 * i + 1];
        t.c = vertices[3 * i + 2];
        t.normal = TriangleNormal(t.a, t.b, t.c);
        m_triangles.Add(t);
        all[i] = BuildRecord{t.a, t.b, t.c, i};
    }

    Node root;
    root.split = 0.0f;
    root.axis = 0;
    root.high = root.low = root.parent = -1;
    root.box = ComputeBox(vertices);
    m_nodes.Add(root);

    // Split lowers m_depth to the smallest budget at which a node was split.
    m_depth = maxDepth;
    const uint8_t rootAxis = LargestAxisOf(root.box);
    double rootSum = 0.0;
    for (uint32_t i = 0; i < triangleCount; ++i) rootSum += AxisSum(all[i], rootAxis);
    Split(0, maxDepth, all, triangleCount, scratch, rootSum);
    m_depth = maxDepth - m_depth + 1;
}

void BoxTree::Split(uint32_t nodeIndex, uint32_t budget, BuildRecord* list, uint32_t count, BuildRecord* scratch,
                    double axisSum) {
    if (count == 0) return;
    if (budget == 0 || count <= kLeafTriangleCount) {
        Array<uint32_t>& own = m_nodes[nodeIndex].triangles;
        own.Grow(count);  // one allocation; should it fail, each add tries again
        for (uint32_t i = 0; i < count; ++i) own.Add(list[i].index);
        return;
    }
    if (budget < m_depth) m_depth = budget;

    // Split at the listed vertex coordinate nearest the mean; the first of equally near ones wins. The sum
    // of the coordinates came with the list (AxisSum, in list order).
    const uint8_t axis = GetLargestAxis(nodeIndex);
    const float mean = static_cast<float>(axisSum / (3.0 * count));
    float split = Coordinate(list[0].a, axis);
    for (uint32_t i = 0; i < count; ++i) {
        const BuildRecord& t = list[i];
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

    // A stable three-way partition: the high triangles move down in place, the low ones fill the scratch
    // from its front and the straddling ones from its back; the low ones then follow the high ones in the
    // list. A triangle lying in the split plane fits both boxes and goes high.
    // The same pass sums each child's coordinates on the axis the child will split.
    const uint8_t highAxis = LargestAxisOf(highBox);
    const uint8_t lowAxis = LargestAxisOf(lowBox);
    double highSum = 0.0;
    double lowSum = 0.0;
    uint32_t highCount = 0;
    uint32_t lowCount = 0;
    uint32_t straddleCount = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const BuildRecord& t = list[i];
        if (TriangleInBox(t, highBox)) {
            highSum += AxisSum(t, highAxis);
            list[highCount++] = t;  // highCount <= i: t is read before it is overwritten
        } else if (TriangleInBox(t, lowBox)) {
            lowSum += AxisSum(t, lowAxis);
            scratch[lowCount++] = t;
        } else {
            scratch[count - 1 - straddleCount++] = t;
        }
    }
    if (straddleCount > 0) node.triangles.Grow(straddleCount);
    for (uint32_t i = 0; i < straddleCount; ++i) node.triangles.Add(scratch[count - 1 - i].index);
    MemoryCopy(list + highCount, scratch, sizeof(BuildRecord) * lowCount);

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
    // The scratch is free again: the high range is split first, then the low range behind it.
    if (highCount > 0) {
        const int32_t child = addChild(highBox);
        if (child >= 0) {
            m_nodes[nodeIndex].high = child;
            Split(static_cast<uint32_t>(child), budget - 1, list, highCount, scratch, highSum);
        }
    }
    if (lowCount > 0) {
        const int32_t child = addChild(lowBox);
        if (child >= 0) {
            m_nodes[nodeIndex].low = child;
            Split(static_cast<uint32_t>(child), budget - 1, list + highCount, lowCount, scratch, lowSum);
        }
    }
}

// --- Queries ---

// A query's segment with what the box test needs.
struct BoxTree::Segment {
    explicit Segment(const Ray& r)
        : ray(r),
          direction(r.end - r.start),
          low(fminf(r.start.x, r.end.x), fminf(r.start.y, r.end.y), fminf(r.start.z, r.end.z)),
          high(fmaxf(r.start.x, r.end.x), fmaxf(r.start.y, r.end.y), fmaxf(r.start.z, r.end.z)),
          scale(Larger(LargestMagnitude(r.start), LargestMagnitude(r.end))) {}

    // False only when the segment surely misses the box: its bounds miss the box's (exact, as in the
    // triangle test), or the part of the segment between the box's slabs, each widened by a margin far above
    // the rounding of the triangle test's hit point, is empty. A NaN anywhere answers true.
    bool MayReach(const Box& box) const {
        if (box.min.x > high.x || box.max.x < low.x || box.min.y > high.y || box.max.y < low.y ||
            box.min.z > high.z || box.max.z < low.z) {
            return false;
        }
        const float margin = 1e-4f * Larger(scale, Larger(LargestMagnitude(box.min), LargestMagnitude(box.max))) + 1e-6f;
        float t0 = 0.0f;
        float t1 = 1.0f;
        return Slab(ray.start.x, direction.x, box.min.x - margin, box.max.x + margin, t0, t1) &&
               Slab(ray.start.y, direction.y, box.min.y - margin, box.max.y + margin, t0, t1) &&
               Slab(ray.start.z, direction.z, box.min.z - margin, box.max.z + margin, t0, t1);
    }

    // Narrows [t0, t1] to the parameters of start + t d inside [lo, hi]; false once it is surely empty.
    static bool Slab(float start, float d, float lo, float hi, float& t0, float& t1) {
        if (d == 0.0f) return !(start < lo || start > hi);
        float enter = (lo - start) / d;
        float leave = (hi - start) / d;
        if (enter > leave) {
            const float swap = enter;
            enter = leave;
            leave = swap;
        }
        if (enter > t0) t0 = enter;
        if (leave < t1) t1 = leave;
        return !(t0 > t1);
    }

    const Ray& ray;
    Vector3 direction;
    Vector3 low;
    Vector3 high;
    float scale;  // largest coordinate magnitude of the end points
};

bool BoxTree::FindNearestHit(const Ray& ray, bool oneSided, float* squaredDistance, Vector3* normal) const {
    assert(squaredDistance && normal);
    *squaredDistance = kLargestFloat;
    if (m_nodes.IsEmpty()) return false;
    int32_t best = -1;
    FindNearest(0, Segment(ray), oneSided, *squaredDistance, best);
    if (best < 0) return false;
    *normal = m_triangles[static_cast<uint32_t>(best)].normal;
    return true;
}

bool BoxTree::FindNearestHitDistance(const Ray& ray, bool oneSided, float* squaredDistance) const {
    assert(squaredDistance);
    *squaredDistance = kLargestFloat;
    if (m_nodes.IsEmpty()) return false;
    int32_t best = -1;
    FindNearest(0, Segment(ray), oneSided, *squaredDistance, best);
    return best >= 0;
}

void BoxTree::FindNearest(uint32_t nodeIndex, const Segment& segment, bool oneSided, float& best,
                          int32_t& bestTriangle) const {
    const Node& node = m_nodes[nodeIndex];
    const Ray& ray = segment.ray;
    if (HasChild(node)) {
        // Every allowed subtree the segment reaches is searched: node boxes overlap along the straddling
        // triangles, so a farther subtree may still hold the nearer hit.
        if (node.high >= 0 && VisitsHigh(node, ray) && segment.MayReach(m_nodes[node.high].box)) {
            FindNearest(node.high, segment, oneSided, best, bestTriangle);
        }
        if (node.low >= 0 && VisitsLow(node, ray) && segment.MayReach(m_nodes[node.low].box)) {
            FindNearest(node.low, segment, oneSided, best, bestTriangle);
        }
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
    return Collect(0, Segment(ray), oneSided, indices);
}

bool BoxTree::Collect(uint32_t nodeIndex, const Segment& segment, bool oneSided, Array<uint32_t>& indices) const {
    const Node& node = m_nodes[nodeIndex];
    const Ray& ray = segment.ray;
    bool hit = false;
    if (HasChild(node)) {
        if (node.high >= 0 && VisitsHigh(node, ray) && segment.MayReach(m_nodes[node.high].box)) {
            hit |= Collect(node.high, segment, oneSided, indices);
        }
        if (node.low >= 0 && VisitsLow(node, ray) && segment.MayReach(m_nodes[node.low].box)) {
            hit |= Collect(node.low, segment, oneSided, indices);
        }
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
        if (!hit) hit = FindAny(0, Segment(ray), oneSided, visited, tested);
    }
    g_visitedNodeCount.store(visited, std::memory_order_relaxed);
    g_testedTriangleCount.store(tested, std::memory_order_relaxed);
    return hit;
}

bool BoxTree::FindAny(uint32_t nodeIndex, const Segment& segment, bool oneSided, uint32_t& visited,
                      uint32_t& tested) {
    const Node& node = m_nodes[nodeIndex];
    const Ray& ray = segment.ray;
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
    if (node.high >= 0 && VisitsHigh(node, ray) && segment.MayReach(m_nodes[node.high].box) &&
        FindAny(node.high, segment, oneSided, visited, tested)) {
        return true;
    }
    return node.low >= 0 && VisitsLow(node, ray) && segment.MayReach(m_nodes[node.low].box) &&
           FindAny(node.low, segment, oneSided, visited, tested);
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

uint8_t BoxTree::GetLargestAxis(uint32_t nodeIndex) const { return LargestAxisOf(m_nodes[nodeIndex].box); }

}  // namespace EngineCore
}  // namespace Nalvora
