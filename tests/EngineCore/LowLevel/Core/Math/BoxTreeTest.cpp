// BoxTree: the shape of the tree on degenerate and hand-made triangle sets, the queries' contracts, and
// every query against brute force over random segments and triangles.
#include "EngineCore/LowLevel/Core/Math/BoxTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "MathTestHelpers.h"

using namespace Nalvora::EngineCore;
using MathTest::Near;

namespace {

void AddTriangle(Array<Vector3>& vertices, const Vector3& a, const Vector3& b, const Vector3& c) {
    vertices.Add(a);
    vertices.Add(b);
    vertices.Add(c);
}

Array<Vector3> Copies(uint32_t count, const Vector3& a, const Vector3& b, const Vector3& c) {
    Array<Vector3> vertices;
    for (uint32_t i = 0; i < count; ++i) AddTriangle(vertices, a, b, c);
    return vertices;
}

// `count` unit triangles in the z = 0 plane, one per unit step along x.
Array<Vector3> Row(uint32_t count) {
    Array<Vector3> vertices;
    for (uint32_t i = 0; i < count; ++i) {
        const float x = static_cast<float>(i);
        AddTriangle(vertices, Vector3(x, 0, 0), Vector3(x + 1, 0, 0), Vector3(x, 1, 0));
    }
    return vertices;
}

}  // namespace

TEST(BoxTree, LeafLimitAndSplitOfTheRoot) {
    BoxTree tree;
    tree.Build(Row(16), 32);
    ASSERT_EQ(tree.GetNodeCount(), 1u);
    EXPECT_EQ(tree.GetNode(0).triangles.GetCount(), 16u);
    EXPECT_EQ(tree.GetDepth(), 1u);

    tree.Build(Row(17), 32);
    EXPECT_GT(tree.GetNodeCount(), 1u);
    EXPECT_EQ(tree.GetNode(0).axis, BoxTree::kAxisX);
    EXPECT_EQ(tree.GetDepth(), 1u);  // only the root (depth 0) was split
    EXPECT_EQ(tree.GetTriangleCount(), 17u);
    EXPECT_LE(tree.GetMaxNodeTriangleCount(), BoxTree::kLeafTriangleCount);

    // A budget of 0 keeps everything in the root.
    tree.Build(Row(40), 0);
    EXPECT_EQ(tree.GetNodeCount(), 1u);
    EXPECT_EQ(tree.GetDepth(), 1u);
    EXPECT_EQ(tree.GetMinNodeTriangleCount(), 40u);
}

TEST(BoxTree, IdenticalTrianglesMakeAChainUntilTheBudgetEnds) {
    BoxTree tree;
    tree.Build(Copies(17, Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0)), 32);
    ASSERT_EQ(tree.GetNodeCount(), 33u);
    EXPECT_EQ(tree.GetDepth(), 32u);
    for (uint32_t i = 0; i < 32; ++i) {
        const BoxTree::Node& node = tree.GetNode(i);
        EXPECT_EQ(node.axis, BoxTree::kAxisY) << i;
        EXPECT_EQ(node.split, 0.0f) << i;
        EXPECT_EQ(node.high, static_cast<int32_t>(i + 1)) << i;
        EXPECT_EQ(node.low, -1) << i;
        EXPECT_EQ(node.parent, static_cast<int32_t>(i) - 1) << i;
        EXPECT_EQ(node.triangles.GetCount(), 0u) << i;
        EXPECT_EQ(tree.GetNode(i + 1).box.min, node.box.min) << i;
        EXPECT_EQ(tree.GetNode(i + 1).box.max, node.box.max) << i;
    }
    EXPECT_EQ(tree.GetNode(32).triangles.GetCount(), 17u);
    EXPECT_EQ(tree.GetMinNodeTriangleCount(), 0u);
    EXPECT_EQ(tree.GetMaxNodeTriangleCount(), 17u);

    // Queries still find the triangles at the end of the chain.
    float squaredDistance;
    Vector3 normal;
    const Ray ray(Vector3(0.25f, 0.25f, 2), Vector3(0.25f, 0.25f, -2));
    EXPECT_TRUE(tree.FindNearestHit(ray, true, &squaredDistance, &normal));
    EXPECT_FLOAT_EQ(squaredDistance, 4);
    EXPECT_TRUE(Near(normal, Vector3(0, 0, 1), 1e-6f));
}

TEST(BoxTree, StraddlingTrianglesStayInTheNode) {
    // Split on y at 0.5 and every triangle straddles it: no child is made.
    BoxTree tree;
    tree.Build(Copies(17, Vector3(0, 0, 0), Vector3(1, 0.5f, 0), Vector3(0, 1, 0)), 32);
    ASSERT_EQ(tree.GetNodeCount(), 1u);
    EXPECT_EQ(tree.GetNode(0).axis, BoxTree::kAxisY);
    EXPECT_EQ(tree.GetNode(0).split, 0.5f);
    EXPECT_EQ(tree.GetNode(0).triangles.GetCount(), 17u);
    EXPECT_EQ(tree.GetDepth(), 1u);

    // Eight triangles below y = 0 and eight above, one touching the plane from above and one crossing it:
    // the y coordinates sum to 0, so the split is at the touching vertex, y = 0.
    Array<Vector3> vertices;
    for (int i = 0; i < 8; ++i) {
        const float x = 0.1f * static_cast<float>(i);
        AddTriangle(vertices, Vector3(x, -2, 0), Vector3(x + 0.1f, -2, 0), Vector3(x, -3, 0));
        AddTriangle(vertices, Vector3(x, 2, 0), Vector3(x + 0.1f, 2, 0), Vector3(x, 3, 0));
    }
    AddTriangle(vertices, Vector3(0, 0, 0), Vector3(1, 1, 0), Vector3(0, 1, 0));   // triangle 16: touching
    AddTriangle(vertices, Vector3(0, -1, 0), Vector3(1, 1, 0), Vector3(0, -2, 0));  // triangle 17: crossing
    tree.Build(vertices, 32);
    const BoxTree::Node& root = tree.GetNode(0);
    EXPECT_EQ(root.axis, BoxTree::kAxisY);
    EXPECT_EQ(root.split, 0.0f);
    ASSERT_EQ(root.triangles.GetCount(), 1u);
    EXPECT_EQ(root.triangles[0], 17u);
    ASSERT_GE(root.high, 0);
    ASSERT_GE(root.low, 0);
    const BoxTree::Node& high = tree.GetNode(static_cast<uint32_t>(root.high));
    EXPECT_EQ(high.triangles.GetCount(), 9u);
    EXPECT_NE(std::find(high.triangles.begin(), high.triangles.end(), 16u), high.triangles.end());
    EXPECT_EQ(high.box.min.y, 0.0f);
    EXPECT_EQ(tree.GetNode(static_cast<uint32_t>(root.low)).triangles.GetCount(), 8u);
    EXPECT_EQ(tree.GetNode(static_cast<uint32_t>(root.low)).box.max.y, 0.0f);
    // Indices run depth first, high before low.
    EXPECT_EQ(root.high, 1);
    EXPECT_EQ(root.low, 2);

    // A segment lying in the split plane visits both sides, so it finds the touching triangle's vertex.
    const Ray inPlane(Vector3(0, 0, -1), Vector3(0, 0, 1));
    float squaredDistance;
    EXPECT_TRUE(tree.FindNearestHitDistance(inPlane, false, &squaredDistance));
    EXPECT_EQ(squaredDistance, 1.0f);
    Array<uint32_t> hits;
    EXPECT_TRUE(tree.CollectHits(inPlane, false, hits));
    ASSERT_EQ(hits.GetCount(), 1u);
    EXPECT_EQ(hits[0], 16u);
    EXPECT_TRUE(tree.IntersectRay(inPlane, false));
    // So does a segment that ends on the plane at the vertex.
    EXPECT_TRUE(tree.IntersectRay(Ray(Vector3(0, -1, -1), Vector3(0, 0, 0)), false));
}

TEST(BoxTree, EmptyTreeAnswersNothing) {
    for (uint32_t vertexCount : {0u, 10u}) {
        Array<Vector3> vertices;
        for (uint32_t i = 0; i < vertexCount; ++i) vertices.Add(Vector3(static_cast<float>(i), 0, 1));
        BoxTree tree;
        tree.Build(Row(20), 32);  // replaced by the build below
        tree.Build(vertices, 32);
        EXPECT_EQ(tree.GetNodeCount(), 0u);
        EXPECT_EQ(tree.GetTriangleCount(), 0u);
        EXPECT_EQ(tree.GetDepth(), 0u);
        EXPECT_EQ(tree.GetMinNodeTriangleCount(), 2147483647u);
        EXPECT_EQ(tree.GetMaxNodeTriangleCount(), 0u);
        const Ray ray(Vector3(0, 0, 5), Vector3(0, 0, -5));
        float squaredDistance = 0;
        Vector3 normal(9, 9, 9);
        EXPECT_FALSE(tree.FindNearestHit(ray, false, &squaredDistance, &normal));
        EXPECT_EQ(squaredDistance, 3.4028235e38f);
        EXPECT_EQ(normal, Vector3(9, 9, 9));
        EXPECT_FALSE(tree.FindNearestHitDistance(ray, false, &squaredDistance));
        Array<uint32_t> hits;
        EXPECT_FALSE(tree.CollectHits(ray, false, hits));
        EXPECT_FALSE(tree.IntersectRay(ray, false));
    }
}

TEST(BoxTree, QueryContracts) {
    // Two stacked squares at z = 1 and z = 3 among a row of others, enough to split.
    Array<Vector3> vertices = Row(30);
    for (float z : {3.0f, 1.0f}) {
        AddTriangle(vertices, Vector3(10, -1, z), Vector3(12, -1, z), Vector3(12, 1, z));
        AddTriangle(vertices, Vector3(10, -1, z), Vector3(12, 1, z), Vector3(10, 1, z));
    }
    BoxTree tree;
    tree.Build(vertices, 32);

    // The nearer hit wins whatever subtree holds it, from either side.
    float squaredDistance;
    Vector3 normal;
    EXPECT_TRUE(tree.FindNearestHit(Ray(Vector3(11, 0.5f, 10), Vector3(11, 0.5f, -10)), false, &squaredDistance,
                                    &normal));
    EXPECT_FLOAT_EQ(squaredDistance, 49);
    EXPECT_TRUE(Near(normal, Vector3(0, 0, 1), 1e-6f));
    EXPECT_TRUE(tree.FindNearestHitDistance(Ray(Vector3(11, 0.5f, -10), Vector3(11, 0.5f, 10)), false,
                                            &squaredDistance));
    EXPECT_FLOAT_EQ(squaredDistance, 100);  // the row at z = 0
    // One-sided: from behind nothing is hit.
    EXPECT_FALSE(tree.FindNearestHitDistance(Ray(Vector3(11, 0.5f, -10), Vector3(11, 0.5f, 10)), true,
                                             &squaredDistance));

    // CollectHits appends to what the array holds.
    Array<uint32_t> hits;
    hits.Add(999);
    EXPECT_TRUE(tree.CollectHits(Ray(Vector3(11, 0.5f, 10), Vector3(11, 0.5f, -10)), false, hits));
    ASSERT_EQ(hits.GetCount(), 4u);  // 999, the stacked squares' second triangles and the row's triangle 11
    EXPECT_EQ(hits[0], 999u);
    std::vector<uint32_t> found(hits.begin() + 1, hits.end());
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<uint32_t>{11, 31, 33}));

    // IntersectRay: a miss of the root box forgets the last hit; a segment blocked by the last hit's
    // triangle returns after that one uncounted test.
    const Ray down(Vector3(11, 0.5f, 10), Vector3(11, 0.5f, -10));
    EXPECT_TRUE(tree.IntersectRay(down, false));
    EXPECT_GE(tree.GetLastHit(), 0);
    EXPECT_GT(BoxTree::GetVisitedNodeCount(), 0u);
    EXPECT_GT(BoxTree::GetTestedTriangleCount(), 0u);
    EXPECT_TRUE(tree.IntersectRay(down, false));
    EXPECT_EQ(BoxTree::GetVisitedNodeCount(), 0u);
    EXPECT_EQ(BoxTree::GetTestedTriangleCount(), 0u);
    EXPECT_FALSE(tree.IntersectRay(Ray(Vector3(100, 100, 100), Vector3(101, 100, 100)), false));
    EXPECT_EQ(tree.GetLastHit(), -1);
    EXPECT_EQ(BoxTree::GetVisitedNodeCount(), 0u);
    // A miss inside the root box keeps the last hit.
    EXPECT_TRUE(tree.IntersectRay(down, false));
    const int32_t last = tree.GetLastHit();
    EXPECT_FALSE(tree.IntersectRay(Ray(Vector3(5.5f, 0.5f, 2), Vector3(5.5f, 0.5f, 0.5f)), false));
    EXPECT_EQ(tree.GetLastHit(), last);
}

// Every query equals brute force over all triangles. Half the triangles and segments lie on a coarse grid,
// so that segment ends and vertices often fall exactly on split planes and on each other.
TEST(BoxTree, QueriesEqualBruteForce) {
    constexpr uint32_t kTriangleCount = 5000;
    constexpr uint32_t kSegmentCount = 10000;
    std::mt19937 random(20240611);
    auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(random); };
    auto snap = [](const Vector3& v) {
        return Vector3(std::round(v.x * 2) / 2, std::round(v.y * 2) / 2, std::round(v.z * 2) / 2);
    };

    Array<Vector3> vertices;
    for (uint32_t i = 0; i < kTriangleCount; ++i) {
        const Vector3 centre(uniform(-50, 50), uniform(-50, 50), uniform(-50, 50));
        for (int k = 0; k < 3; ++k) {
            const Vector3 v = centre + Vector3(uniform(-4, 4), uniform(-4, 4), uniform(-4, 4));
            vertices.Add(i % 2 == 0 ? snap(v) : v);
        }
    }
    BoxTree tree;
    tree.Build(vertices, 32);
    ASSERT_EQ(tree.GetTriangleCount(), kTriangleCount);

    uint32_t hitCount = 0;
    Array<uint32_t> treeHits;
    std::vector<uint32_t> bruteHits;
    for (uint32_t s = 0; s < kSegmentCount; ++s) {
        Vector3 start(uniform(-60, 60), uniform(-60, 60), uniform(-60, 60));
        Vector3 end = start + Vector3(uniform(-1, 1), uniform(-1, 1), uniform(-1, 1)) * uniform(0, 40);
        if (s % 2 == 0) {
            start = snap(start);
            end = snap(end);
            if (s % 10 == 0) end = Vector3(start.x, start.y, end.z);  // along an axis, or of zero length
        }
        const Ray ray(start, end);
        const bool oneSided = s % 3 == 0;

        float best = 3.4028235e38f;
        std::vector<Vector3> bestNormals;
        bruteHits.clear();
        for (uint32_t i = 0; i < kTriangleCount; ++i) {
            const BoxTree::Triangle& t = tree.GetTriangle(i);
            float squaredDistance;
            if (!ray.IntersectTriangleWithNormal(t.a, t.b, t.c, t.normal, &squaredDistance, oneSided)) continue;
            bruteHits.push_back(i);
            if (squaredDistance < best) {
                best = squaredDistance;
                bestNormals.clear();
            }
            if (squaredDistance == best) bestNormals.push_back(t.normal);
        }
        const bool anyHit = !bruteHits.empty();
        hitCount += anyHit ? 1 : 0;

        float squaredDistance;
        Vector3 normal;
        ASSERT_EQ(tree.FindNearestHit(ray, oneSided, &squaredDistance, &normal), anyHit) << s;
        ASSERT_EQ(squaredDistance, best) << s;
        if (anyHit) {
            ASSERT_NE(std::find(bestNormals.begin(), bestNormals.end(), normal), bestNormals.end()) << s;
        }
        ASSERT_EQ(tree.FindNearestHitDistance(ray, oneSided, &squaredDistance), anyHit) << s;
        ASSERT_EQ(squaredDistance, best) << s;
        ASSERT_EQ(tree.IntersectRay(ray, oneSided), anyHit) << s;

        treeHits.RemoveAll(false);
        ASSERT_EQ(tree.CollectHits(ray, oneSided, treeHits), anyHit) << s;
        std::vector<uint32_t> collected(treeHits.begin(), treeHits.end());
        std::sort(collected.begin(), collected.end());
        ASSERT_EQ(collected, bruteHits) << s;
    }
    // The sample is meaningful: a good share of segments hit something, and many miss.
    EXPECT_GT(hitCount, kSegmentCount / 10);
    EXPECT_LT(hitCount, kSegmentCount * 4 / 5);
}
