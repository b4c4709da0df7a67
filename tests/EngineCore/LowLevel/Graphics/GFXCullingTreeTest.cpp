// The triangle box tree of a mesh subset: its splits, its limits, its frustum query against a brute-force test of
// every triangle, output buffers smaller than the subset, and the mesh instance's culling hook.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <random>
#include <set>
#include <vector>

#include "EngineCore/Kernel/ResourceTestBasics.h"
#include "EngineCore/LowLevel/Core/Math/Frustum.h"
#include "EngineCore/LowLevel/Graphics/GFXCullingTree.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXSkinningData.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

namespace GFXCullingTreeTestFile {

namespace {

using namespace Nalvora::EngineCore;
using ResourceTestSupport::LogRecorder;
using Triangle = std::array<uint32_t, 3>;

// A processor-only format-1 buffer holding the positions.
GFXVertexBuffer* NewPositions(const std::vector<Vector3>& positions) {
    GFXVertexBuffer* buffer = nullptr;
    // EXPECT rather than ASSERT, since this helper returns a value. A failed creation is recorded
    // and the null pointer goes back to the caller, which must release the buffer otherwise.
    EXPECT_TRUE(GFXVertexBuffer::Create(kGFXVertexFormatPositionNormalTexCoord, kGFXBufferUsageCPUOnly, 0,
                                        static_cast<uint32_t>(positions.size()), &buffer));
    if (buffer != nullptr && !positions.empty() && buffer->Lock(kLockModeWrite, 0, 0, 0)) {
        for (size_t i = 0; i < positions.size(); ++i) {
            // Steps by the buffer's stride, so the position lands in the first bytes of each
            // vertex and the other attributes are left unwritten.
            std::memcpy(buffer->GetLockPointer() + i * buffer->GetStride(), &positions[i], sizeof(Vector3));
        }
        buffer->Unlock();
    }
    return buffer;
}

// Size is the width of one index in bytes, 2 or 4. With 2, each value is narrowed to 16 bits, so
// callers must stay at or below 65535. An empty list gives a buffer of zero indices that is never
// locked. The caller releases the result.
GFXIndexBuffer* NewIndices(const std::vector<uint32_t>& values, uint8_t size = 2,
                           uint8_t usage = kGFXBufferUsageCPUOnly) {
    GFXIndexBuffer* buffer = nullptr;
    EXPECT_TRUE(GFXIndexBuffer::Create(size, usage, 0, static_cast<uint32_t>(values.size()), &buffer));
    if (buffer != nullptr && !values.empty() && buffer->Lock(kLockModeWrite, 0, 0, 0)) {
        for (size_t i = 0; i < values.size(); ++i) {
            if (size == 2) {
                reinterpret_cast<uint16_t*>(buffer->GetLockPointer())[i] = static_cast<uint16_t>(values[i]);
            } else {
                reinterpret_cast<uint32_t*>(buffer->GetLockPointer())[i] = values[i];
            }
        }
        buffer->Unlock();
    }
    return buffer;
}

// The triangles of a run of indices, each sorted.
std::multiset<Triangle> TrianglesOf(const uint16_t* indices, uint32_t count) {
    std::multiset<Triangle> triangles;
    // Stops before an incomplete triangle: with a count of 7, k takes 0 and 3 and the last index
    // is ignored. Corners keep their stored order, so {0, 1, 2} and {1, 2, 0} compare as different
    // triangles. The multiset keeps duplicates, so a triangle emitted twice shows up in a
    // comparison.
    for (uint32_t k = 0; k + 3 <= count; k += 3) {
        Triangle t = {indices[k], indices[k + 1], indices[k + 2]};
        triangles.insert(t);
    }
    return triangles;
}

std::multiset<Triangle> UsedTriangles(const GFXIndexBuffer* output) {
    std::vector<uint16_t> values;
    // Reads only the indices in use. The buffers are sized for a whole subset, and what lies past
    // the used count is not part of the result.
    for (uint32_t i = 0; i < output->GetUsedIndexCount(); ++i) {
        values.push_back(static_cast<uint16_t>(output->ReadIndex(i)));
    }
    return TrianglesOf(values.data(), static_cast<uint32_t>(values.size()));
}

// Every triangle of the tree, node run by node run.
std::multiset<Triangle> TreeTriangles(const GFXCullingTree& tree) {
    std::multiset<Triangle> triangles;
    for (uint32_t n = 0; n < tree.GetNodeCount(); ++n) {
        const GFXCullingTree::Node& node = tree.GetNode(n);
        // A run must hold whole triangles and end within the tree's index array, or the triangles
        // read below would be misaligned or out of range.
        EXPECT_EQ(node.indexCount % 3, 0u);
        EXPECT_LE(node.firstIndex + node.indexCount, tree.GetIndexCount());
        for (const Triangle& t : TrianglesOf(tree.GetIndices() + node.firstIndex, node.indexCount)) triangles.insert(t);
    }
    return triangles;
}

// A frustum of axis-aligned planes: the box [lo, hi].
Frustum BoxFrustum(const Vector3& lo, const Vector3& hi) {
    Frustum frustum;
    // A point is inside where normal · point + distance is not negative. With hi.x = -5 this plane
    // gives -x - 5 >= 0, so x <= -5; a lower bound uses the positive axis and the negated limit.
    frustum.planes[0] = Plane(Vector3(-1, 0, 0), hi.x);
    frustum.planes[1] = Plane(Vector3(1, 0, 0), -lo.x);
    frustum.planes[2] = Plane(Vector3(0, 1, 0), -lo.y);
    frustum.planes[3] = Plane(Vector3(0, -1, 0), hi.y);
    frustum.planes[4] = Plane(Vector3(0, 0, -1), hi.z);
    frustum.planes[5] = Plane(Vector3(0, 0, 1), -lo.z);
    return frustum;
}

// 64 triangles at x = -10, 64 at x = +10, one lying in x = 0 and one crossing from -10 to +10: the root splits at
// x = 0 (the mean), keeps the crossing triangle, and its halves are leaves.
struct SplitFixture {
    // The 130 triangles are two more than the 128 that still fit in one node, so the root has to
    // split. The x coordinates cancel out, which puts their mean at exactly 0. Adding or moving a
    // triangle shifts that mean and breaks the counts expected by the tests.
    std::vector<Vector3> positions;
    std::vector<uint32_t> indices;
    Triangle plane;
    Triangle crossing;

    SplitFixture() {
        // Gives each triangle three vertices of its own and returns its indices in the order they
        // are stored, so the result can be looked up directly in a set made by TrianglesOf.
        auto add = [this](const Vector3& a, const Vector3& b, const Vector3& c) {
            const uint32_t first = static_cast<uint32_t>(positions.size());
            positions.insert(positions.end(), {a, b, c});
            indices.insert(indices.end(), {first, first + 1, first + 2});
            return Triangle{first, first + 1, first + 2};
        };
        for (int i = 0; i < 64; ++i) {
            const float y = i * 0.01f;
            add(Vector3(-10, y, 0), Vector3(-10, y + 0.5f, 0), Vector3(-10, y, 0.5f));
            add(Vector3(10, y, 0), Vector3(10, y + 0.5f, 0), Vector3(10, y, 0.5f));
        }
        plane = add(Vector3(0, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, 1));
        crossing = add(Vector3(-10, 0.2f, 0.2f), Vector3(10, 0.3f, 0.2f), Vector3(0, 0.2f, 0.4f));
    }
};

// Covers both reasons not to split: 128 triangles is still few enough for a leaf at a depth budget
// of 16, and a budget of 0 forbids splitting even 200 triangles.
TEST(GFXCullingTree, SmallSubsetsAndBudgetZeroGiveOneRootHoldingEveryIndex) {
    // 128 triangles, indexed and not; 200 triangles with a depth budget of 0.
    for (const auto& [triangleCount, budget, indexed] :
         std::vector<std::tuple<uint32_t, uint8_t, bool>>{{128, 16, true}, {128, 16, false}, {200, 0, true}}) {
        SCOPED_TRACE(triangleCount);
        std::vector<Vector3> positions;
        std::vector<uint32_t> indices;
        for (uint32_t i = 0; i < triangleCount * 3; ++i) {
            positions.push_back(Vector3(static_cast<float>(i % 37), static_cast<float>(i % 11), 1.0f + (i % 5)));
            // The indices run backwards, from 383 down to 0 for 128 triangles, so the first index
            // stored in the tree shows that it came from the index buffer and not from vertex
            // order.
            indices.push_back(triangleCount * 3 - 1 - i);
        }
        GFXVertexBuffer* vertices = NewPositions(positions);
        // Without an index buffer, each three consecutive vertices form a triangle, so the
        // expected index count is the same in both cases.
        GFXIndexBuffer* indexBuffer = indexed ? NewIndices(indices) : nullptr;
        GFXCullingTree tree;
        ASSERT_TRUE(tree.Build(vertices, indexBuffer, budget));
        ASSERT_EQ(tree.GetNodeCount(), 1u);
        EXPECT_EQ(tree.GetNode(0).indexCount, triangleCount * 3);
        EXPECT_EQ(tree.GetNode(0).firstChild, -1);
        EXPECT_EQ(tree.GetNode(0).next, -1);
        // i % 37 reaches 36, and 1 + i % 5 starts at 1, so these bounds come from the vertex data.
        EXPECT_FLOAT_EQ(tree.GetNode(0).box.max.x, 36.0f);
        EXPECT_FLOAT_EQ(tree.GetNode(0).box.min.z, 1.0f);
        if (indexed) {
            EXPECT_EQ(tree.GetIndices()[0], triangleCount * 3 - 1);
        }
        if (indexBuffer != nullptr) indexBuffer->Release();
        vertices->Release();
    }
}

// Follows one split from the node layout to the query results. The 130 triangles end up as 1 in
// the root, 65 in the upper half and 64 in the lower half.
TEST(GFXCullingTree, ACrossingTriangleStaysInTheRootAndOneInTheSplitPlaneGoesUp) {
    SplitFixture fixture;
    GFXVertexBuffer* vertices = NewPositions(fixture.positions);
    GFXIndexBuffer* indices = NewIndices(fixture.indices);
    GFXCullingTree tree;
    ASSERT_TRUE(tree.Build(vertices, indices, 16));
    ASSERT_EQ(tree.GetNodeCount(), 3u);
    const GFXCullingTree::Node& root = tree.GetNode(0);
    EXPECT_EQ(TrianglesOf(tree.GetIndices() + root.firstIndex, root.indexCount),
              std::multiset<Triangle>({fixture.crossing}));
    ASSERT_GE(root.firstChild, 0);
    ASSERT_GE(root.next, 0);
    // The two halves hang off different links: firstChild leads to the upper one, next to the
    // lower one. The query can therefore skip the upper half and still go on to the lower.
    const GFXCullingTree::Node& upper = tree.GetNode(root.firstChild);
    const GFXCullingTree::Node& lower = tree.GetNode(root.next);
    EXPECT_FLOAT_EQ(upper.box.min.x, 0.0f);
    EXPECT_FLOAT_EQ(upper.box.max.x, 10.0f);
    // The lower half's triangles all lie at x = -10, yet its box reaches to 0. The box is the
    // parent's cut at the split plane, not a tight fit around the contents.
    EXPECT_FLOAT_EQ(lower.box.max.x, 0.0f);
    EXPECT_EQ(upper.indexCount, 65u * 3);
    EXPECT_EQ(lower.indexCount, 64u * 3);
    EXPECT_EQ(TrianglesOf(tree.GetIndices() + upper.firstIndex, upper.indexCount).count(fixture.plane), 1u);

    // A view of the lower half alone: the root's triangle and the lower chain's, the upper half skipped.
    GFXIndexBuffer* output = NewIndices(std::vector<uint32_t>(fixture.indices.size()), 2, kGFXBufferUsageDynamic);
    ASSERT_TRUE(tree.CollectVisibleIndices(output, BoxFrustum(Vector3(-12, -5, -5), Vector3(-5, 5, 5)), nullptr,
                                           nullptr));
    // The view spans x from -12 to -5. It meets the root box (-10 to 10) and the lower box (-10 to
    // 0) but not the upper one (0 to 10), so 65 triangles are expected.
    std::multiset<Triangle> expected = TrianglesOf(tree.GetIndices() + lower.firstIndex, lower.indexCount);
    expected.insert(fixture.crossing);
    EXPECT_EQ(UsedTriangles(output), expected);
    // Carried by a matrix: a view of x 8 to 15 moved by -20 along x sees the lower half again.
    Matrix44 move;
    // Element 12 is the translation along x. It carries the view from 8..15 to -12..-5, the same
    // range as in the query above, so the result is again 195 indices.
    move.m[12] = -20.0f;
    ASSERT_TRUE(tree.CollectVisibleIndices(output, BoxFrustum(Vector3(8, -5, -5), Vector3(15, 5, 5)), &move,
                                           nullptr));
    EXPECT_EQ(output->GetUsedIndexCount(), 3u + 64 * 3);
    // Missing the root box: true with nothing in use.
    ASSERT_TRUE(tree.CollectVisibleIndices(output, BoxFrustum(Vector3(50, 50, 50), Vector3(60, 60, 60)), nullptr,
                                           nullptr));
    // The buffer still had 195 indices in use from the previous query, so a miss has to reset the
    // count and not just leave the buffer alone.
    EXPECT_EQ(output->GetUsedIndexCount(), 0u);
    EXPECT_FALSE(tree.CollectVisibleIndices(nullptr, BoxFrustum(Vector3(), Vector3(1, 1, 1)), nullptr, nullptr));
    // The tree stores 16-bit indices and refuses an output of 4-byte ones, even though this buffer
    // has enough room.
    GFXIndexBuffer* wide = NewIndices(std::vector<uint32_t>(fixture.indices.size()), 4, kGFXBufferUsageDynamic);
    EXPECT_FALSE(tree.CollectVisibleIndices(wide, BoxFrustum(Vector3(-12, -5, -5), Vector3(-5, 5, 5)), nullptr,
                                            nullptr));
    wide->Release();
    output->Release();
    indices->Release();
    vertices->Release();
}

// One tree object is rebuilt throughout, so the checks also show that a failed build leaves it
// empty and that a later build still works.
TEST(GFXCullingTree, BuildLimitsAndTrailingIndices) {
    // 65,535 vertices build; 65,536 do not; neither do positions all at the origin, empty buffers or an index
    // naming no vertex.
    std::vector<Vector3> positions(65536);
    // Spreads the vertices along three axes with different periods, so the large build has
    // something to split and is not refused for having all positions at the origin.
    for (size_t i = 0; i < positions.size(); ++i) positions[i] = Vector3(i % 101 * 0.5f, i % 7 * 1.0f, i % 13 * 2.0f);
    GFXVertexBuffer* most = NewPositions(std::vector<Vector3>(positions.begin(), positions.end() - 1));
    GFXVertexBuffer* tooMany = NewPositions(positions);
    GFXVertexBuffer* origin = NewPositions(std::vector<Vector3>(30));
    GFXIndexBuffer* empty = NewIndices({});
    // The vertices of the largest accepted buffer are numbered 0 to 65534, which makes 65535 the
    // first index past its end.
    GFXIndexBuffer* pastEnd = NewIndices({0, 1, 65535}, 4);
    GFXCullingTree tree;
    EXPECT_TRUE(tree.Build(most, nullptr, 16));
    // 65,535 divides evenly by 3, so the 21,845 triangles use up each vertex and none is left
    // over.
    EXPECT_EQ(TreeTriangles(tree).size(), 65535u / 3);
    EXPECT_FALSE(tree.Build(tooMany, nullptr, 16));
    // The nodes of the successful build before this must be gone; a failure does not keep the old
    // tree.
    EXPECT_EQ(tree.GetNodeCount(), 0u);
    EXPECT_FALSE(tree.Build(origin, nullptr, 16));
    EXPECT_FALSE(tree.Build(nullptr, nullptr, 16));
    EXPECT_FALSE(tree.Build(most, empty, 16));
    EXPECT_FALSE(tree.Build(most, pastEnd, 16));
    EXPECT_EQ(tree.GetNodeCount(), 0u);

    // Seven indices: the trailing one is left out.
    GFXIndexBuffer* seven = NewIndices({0, 1, 2, 3, 4, 5, 6});
    ASSERT_TRUE(tree.Build(most, seven, 16));
    EXPECT_EQ(tree.GetIndexCount(), 6u);
    seven->Release();
    pastEnd->Release();
    empty->Release();
    origin->Release();
    tooMany->Release();
    most->Release();
}

// The query works on whole nodes, so it may return triangles that the frustum misses. The
// comparison therefore runs one way: what the brute-force test sees must be in the output, while
// extra triangles are accepted.
TEST(GFXCullingTree, RandomFrustumsSeeEveryTriangleABruteForceTestSees) {
    // A fixed seed repeats the same triangles and frustums from run to run, so a failing frustum
    // number can be reproduced.
    std::mt19937 random(58);
    std::uniform_real_distribution<float> coordinate(-50.0f, 50.0f);
    std::uniform_real_distribution<float> jitter(-2.0f, 2.0f);
    std::vector<Vector3> positions;
    for (int i = 0; i < 6000; ++i) {
        positions.push_back(Vector3(coordinate(random), coordinate(random) * 0.5f, coordinate(random)));
    }
    std::vector<uint32_t> indices;
    std::uniform_int_distribution<uint32_t> vertex(0, 5999);
    for (int t = 0; t < 8000; ++t) {
        // Small triangles around a random vertex.
        const uint32_t a = vertex(random);
        // The sum is a finished temporary before push_back runs, so a reallocation of the vector
        // cannot invalidate positions[a] while it is being read.
        positions.push_back(positions[a] + Vector3(jitter(random), jitter(random), jitter(random)));
        positions.push_back(positions[a] + Vector3(jitter(random), jitter(random), jitter(random)));
        indices.insert(indices.end(), {a, static_cast<uint32_t>(positions.size() - 2),
                                       static_cast<uint32_t>(positions.size() - 1)});
    }
    GFXVertexBuffer* vertices = NewPositions(positions);
    // 6,000 base vertices plus two for each of 8,000 triangles make 22,000, which fits 2-byte
    // indices and the tree's vertex limit.
    GFXIndexBuffer* indexBuffer = NewIndices(indices);
    GFXCullingTree tree;
    ASSERT_TRUE(tree.Build(vertices, indexBuffer, 16));
    EXPECT_GT(tree.GetNodeCount(), 8u);
    // The node runs hold every triangle exactly once.
    EXPECT_EQ(TreeTriangles(tree), TrianglesOf(std::vector<uint16_t>(indices.begin(), indices.end()).data(),
                                               static_cast<uint32_t>(indices.size())));

    GFXIndexBuffer* output = NewIndices(std::vector<uint32_t>(indices.size()), 2, kGFXBufferUsageDynamic);
    // Ten is deliberately not a multiple of 3, so the limit falls in the middle of the fourth
    // triangle.
    GFXIndexBuffer* small = NewIndices(std::vector<uint32_t>(10), 2, kGFXBufferUsageDynamic);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    for (int f = 0; f < 200; ++f) {
        Frustum frustum;
        for (Plane& plane : frustum.planes) {
            const Vector3 normal(unit(random), unit(random), unit(random));
            const Vector3 through(coordinate(random) * 0.3f, coordinate(random) * 0.3f, coordinate(random) * 0.3f);
            // Normals are not unit length, so the distance is scaled to match: it works out to
            // -(normal · through), which puts the plane through that point. For normal (0, 0.5, 0)
            // and point (0, 4, 0) the distance is -4 * 0.5 = -2, and 0.5 * 4 - 2 = 0. The six
            // planes need not enclose a volume.
            plane = Plane(normal, -Dot(Normalized(normal), through) * normal.GetLength());
        }
        ASSERT_TRUE(tree.CollectVisibleIndices(output, frustum, nullptr, nullptr));
        const std::multiset<Triangle> seen = UsedTriangles(output);
        for (size_t k = 0; k < indices.size(); k += 3) {
            const Vector3& a = positions[indices[k]];
            const Vector3& b = positions[indices[k + 1]];
            const Vector3& c = positions[indices[k + 2]];
            // The brute-force side tests the triangle's bounding box, not its exact shape. A node
            // box that contains the triangle box cannot be outside a plane that the smaller box is
            // not outside of, so the tree must return this triangle.
            const Box box(Vector3(std::min({a.x, b.x, c.x}), std::min({a.y, b.y, c.y}), std::min({a.z, b.z, c.z})),
                          Vector3(std::max({a.x, b.x, c.x}), std::max({a.y, b.y, c.y}), std::max({a.z, b.z, c.z})));
            if (frustum.IntersectsBox(box) == kFrustumOutside) continue;
            // Exactly 1 also rules out duplicates. Two of the three vertices were added for this
            // triangle alone, so no other triangle can have the same key.
            ASSERT_EQ(seen.count(Triangle{indices[k], indices[k + 1], indices[k + 2]}), 1u) << "frustum " << f;
        }
        // A smaller output is filled up to its size and never past it.
        ASSERT_TRUE(tree.CollectVisibleIndices(small, frustum, nullptr, nullptr));
        // The count reaches 10 exactly and is not rounded down to 9, so a full buffer can end with
        // part of a triangle.
        EXPECT_EQ(small->GetUsedIndexCount(), std::min<uint32_t>(10, output->GetUsedIndexCount()));
    }
    small->Release();
    output->Release();
    indexBuffer->Release();
    vertices->Release();
}

// Goes through the instance instead of the tree: building sets a flag on the subset, while the
// output buffer and the culling option belong to the instance.
TEST(GFXCullingTree, TheMeshInstanceMakesTheOutputBufferAndRefusesLargeOrSkinnedSubsets) {
    SplitFixture fixture;
    GFXMesh* mesh = GFXMesh::Create();
    ASSERT_NE(mesh, nullptr);
    GFXMeshSubset* subset = mesh->AddSubset();
    GFXVertexBuffer* vertices = NewPositions(fixture.positions);
    GFXIndexBuffer* indices = NewIndices(fixture.indices);
    subset->SetVertexBuffer(vertices);
    subset->SetIndexBuffer(indices);
    GFXMeshSubset* large = mesh->AddSubset();
    // 70,000 vertices exceed the limit of 65,535. They sit away from the origin, so the vertex
    // count is the reason for the refusal, as the warning below confirms.
    GFXVertexBuffer* largeVertices = NewPositions(std::vector<Vector3>(70000, Vector3(1, 2, 3)));
    large->SetVertexBuffer(largeVertices);

    GFXMeshInstance instance;
    EXPECT_FALSE(instance.CreateCullingTree(0));  // no mesh yet
    instance.SetMesh(mesh);
    ASSERT_TRUE(instance.CreateCullingTree(0));
    EXPECT_NE(subset->GetFlags() & GFXMeshSubset::kFlagCullingTree, 0u);
    GFXIndexBuffer* output = instance.GetCullingIndexBuffer(0);
    ASSERT_NE(output, nullptr);
    EXPECT_EQ(output->GetIndexSize(), 2u);
    EXPECT_EQ(output->GetUsage(), kGFXBufferUsageDynamic);
    // The output has room for the subset's full index count, so a view that sees everything is not
    // cut short. Nothing is in use until the first cull.
    EXPECT_EQ(output->GetIndexCount(), fixture.indices.size());
    EXPECT_EQ(output->GetUsedIndexCount(), 0u);
    EXPECT_NE(instance.GetOptions() & GFXMeshInstance::kOptionCulling, 0u);
    ASSERT_TRUE(instance.CullSubset(0, BoxFrustum(Vector3(-12, -5, -5), Vector3(-5, 5, 5)), nullptr, nullptr));
    EXPECT_EQ(output->GetUsedIndexCount(), 3u + 64 * 3);
    {
        // The recorder lives only for this block, and comparing the whole list requires exactly
        // one warning from the refused build.
        LogRecorder log;
        EXPECT_FALSE(instance.CreateCullingTree(1));
        EXPECT_EQ(log.Warnings(), std::vector<std::string>({"Could not create culling tree (too much vertices)"}));
    }
    // Subset 1 got no tree, so culling it reports failure instead of an empty result.
    EXPECT_FALSE(instance.CullSubset(1, BoxFrustum(Vector3(), Vector3(1, 1, 1)), nullptr, nullptr));
    instance.DestroyCullingTrees();
    EXPECT_EQ(instance.GetCullingIndexBuffer(0), nullptr);
    EXPECT_EQ(instance.GetOptions() & GFXMeshInstance::kOptionCulling, 0u);

    // A skinned mesh's instance never culls per triangle.
    Resource* skeleton = nullptr;
    ASSERT_TRUE(GFXSkeleton::Create(&skeleton));
    GFXMesh* skinnedMesh = GFXMesh::Create();
    // Shares the small vertex buffer that already built a tree above, now without indices. Its
    // size is within the limit, which leaves the skeleton as the reason for the refusal.
    skinnedMesh->AddSubset()->SetVertexBuffer(vertices);
    skinnedMesh->SetSkeleton(static_cast<GFXSkeleton*>(skeleton));
    skeleton->Release();
    GFXMeshInstance skinned;
    skinned.SetMesh(skinnedMesh);
    // The instance keeps its own reference to the mesh, as the mesh does to the skeleton, so both
    // can be released here and still be used below.
    skinnedMesh->Release();
    ASSERT_TRUE(skinned.IsSkinned());
    EXPECT_FALSE(skinned.CreateCullingTree(0));

    // A copy of the subset has no tree.
    GFXMeshSubset copy;
    copy.CopyFrom(subset);
    EXPECT_EQ(copy.GetCullingTree(), nullptr);
    EXPECT_EQ(copy.GetFlags() & GFXMeshSubset::kFlagCullingTree, 0u);

    // Drops the test's own references. The mesh is still referenced by the instance, which goes
    // out of scope after these calls.
    largeVertices->Release();
    indices->Release();
    vertices->Release();
    mesh->Release();
}

}  // namespace

}  // namespace GFXCullingTreeTestFile
