// Mesh subset operations: levels of detail and sizes, joints, normals and tangents, welding, de-indexing and planar
// mapping, each on small hand-made subsets; index lists that name no vertex; welding checked against the plain
// form that redirects indices vertex by vertex.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "EngineCore/LowLevel/Core/Base/CRC32.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

namespace GFXMeshSubsetTestFile {

namespace {

using namespace Nalvora::EngineCore;

// The absolute difference EXPECT_VECTOR allows in each component.
constexpr float kTolerance = 1e-5f;

// A layout for the tests alone, independent of any buffer format, since Fill copies each member to
// the offset the buffer reports. The order of the members matters to the brace lists throughout
// the tests.
struct Vertex {
    Vector3 position;
    Vector3 normal;
    Vector2 texCoord;
};

// Returns a buffer with one reference that the caller must release.
GFXIndexBuffer* MakeIndices(const std::vector<uint32_t>& indices, uint8_t indexSize = 4) {
    GFXIndexBuffer* buffer = nullptr;
    EXPECT_TRUE(GFXIndexBuffer::Create(indexSize, kGFXBufferUsageCPUOnly, 0, static_cast<uint32_t>(indices.size()),
                                       &buffer));
    // An empty list returns before the lock, as there is nothing to write, and a failed Create is
    // not dereferenced.
    if (buffer == nullptr || indices.empty()) return buffer;
    EXPECT_TRUE(buffer->Lock(kLockModeWrite, 0, 0, 0));
    for (size_t k = 0; k < indices.size(); ++k) {
        if (indexSize == 4) {
            reinterpret_cast<uint32_t*>(buffer->GetLockPointer())[k] = indices[k];
        } else {
            // The cast cuts values down to 16 bits, so a caller asking for size 2 must keep its
            // indices at 65,535 or below.
            reinterpret_cast<uint16_t*>(buffer->GetLockPointer())[k] = static_cast<uint16_t>(indices[k]);
        }
    }
    buffer->Unlock();
    return buffer;
}

// Gives the subset a processor-only buffer of the vertices in the format (components it lacks are left out) and,
// when indices are given, an index buffer of them.
void Fill(GFXMeshSubset& subset, const std::vector<Vertex>& vertices, const std::vector<uint32_t>& indices = {},
          uint8_t format = kGFXVertexFormatPositionNormalTexCoord) {
    // Uses ASSERT, which ends this helper but not the calling test. After such a failure the
    // subset may have no buffers, and the reads that follow would use null pointers.
    GFXVertexBuffer* buffer = nullptr;
    ASSERT_TRUE(GFXVertexBuffer::Create(format, kGFXBufferUsageCPUOnly, 0, static_cast<uint32_t>(vertices.size()),
                                        &buffer));
    ASSERT_TRUE(buffer->Lock(kLockModeWrite, 0, 0, 0));
    for (size_t i = 0; i < vertices.size(); ++i) {
        uint8_t* vertex = buffer->GetLockPointer() + i * buffer->GetStride();
        if (buffer->HasComponent(kGFXVertexPosition)) {
            std::memcpy(vertex + buffer->GetComponentOffset(kGFXVertexPosition), &vertices[i].position, 12);
        }
        if (buffer->HasComponent(kGFXVertexNormal)) {
            std::memcpy(vertex + buffer->GetComponentOffset(kGFXVertexNormal), &vertices[i].normal, 12);
        }
        if (buffer->HasComponent(kGFXVertexTexCoord0)) {
            std::memcpy(vertex + buffer->GetComponentOffset(kGFXVertexTexCoord0), &vertices[i].texCoord, 8);
        }
    }
    buffer->Unlock();
    subset.SetVertexBuffer(buffer);
    // The subset keeps its own reference, so the helper's can go.
    buffer->Release();
    // Without indices the subset stays unindexed, and its vertices are drawn in order. With them
    // the buffer has 4-byte indices, which lets a test store values such as 0xFFFFFFFF unchanged.
    if (!indices.empty()) {
        GFXIndexBuffer* indexBuffer = MakeIndices(indices);
        subset.SetIndexBuffer(indexBuffer);
        indexBuffer->Release();
    }
}

// Goes by the buffer's stride, so it also reads converted buffers whose stride is larger than
// their format needs. Neither the index nor the presence of the component is checked.
Vector3 Read3(const GFXVertexBuffer* buffer, uint32_t i, GFXVertexComponent component) {
    Vector3 v;
    std::memcpy(&v, buffer->GetData() + i * buffer->GetStride() + buffer->GetComponentOffset(component), 12);
    return v;
}

Vector2 ReadTexCoord(const GFXVertexBuffer* buffer, uint32_t i) {
    Vector2 v;
    std::memcpy(&v, buffer->GetData() + i * buffer->GetStride() + buffer->GetComponentOffset(kGFXVertexTexCoord0), 8);
    return v;
}

// Takes the tangent buffer as tightly packed, 16 bytes a vertex with the tangent at the start. The
// subset must have one.
Vector4 ReadTangent(const GFXMeshSubset& subset, uint32_t i) {
    Vector4 v;
    std::memcpy(&v, subset.GetTangentBuffer()->GetData() + i * 16, 16);
    return v;
}

// Maps a position in the drawing order to a vertex. Without an index buffer corner k is simply
// vertex k, so the helpers built on this can compare a subset before and after it gains or loses
// its indices.
uint32_t CornerOf(const GFXMeshSubset& subset, uint32_t k) {
    return subset.GetIndexBuffer() != nullptr ? subset.GetIndexBuffer()->ReadIndex(k) : k;
}

// The bytes of each drawn corner, in drawing order.
std::vector<std::vector<uint8_t>> DrawnCorners(const GFXMeshSubset& subset, uint32_t count) {
    // Copies the bytes out, so the result outlives the vertex buffer and can be compared after an
    // operation has replaced it. The count must not exceed the number of corners the subset draws.
    const GFXVertexBuffer* buffer = subset.GetVertexBuffer();
    std::vector<std::vector<uint8_t>> corners;
    for (uint32_t k = 0; k < count; ++k) {
        const uint8_t* vertex = buffer->GetData() + CornerOf(subset, k) * buffer->GetStride();
        corners.emplace_back(vertex, vertex + buffer->GetStride());
    }
    return corners;
}

// The triangles as sorted triples of corner bytes: what is drawn, whatever the order of the triangles.
using Triangles = std::vector<std::vector<std::vector<uint8_t>>>;
// Sorts the triangles but keeps the order of the corners inside each, so a triangle whose corners
// were rotated or whose winding was flipped counts as different. Corners left over after the last
// whole triangle are dropped.
Triangles SortedTriangles(const std::vector<std::vector<uint8_t>>& corners) {
    Triangles triangles;
    for (size_t k = 0; k + 3 <= corners.size(); k += 3) {
        triangles.push_back({corners[k], corners[k + 1], corners[k + 2]});
    }
    std::sort(triangles.begin(), triangles.end());
    return triangles;
}

// Evaluates the vector expression once and checks its three components. The do-while form makes
// the macro a single statement, so it can stand wherever a function call could.
#define EXPECT_VECTOR(actual, ex, ey, ez)               \
    do {                                                \
        const Vector3 v_ = (actual);                    \
        EXPECT_NEAR(v_.x, (ex), kTolerance) << #actual; \
        EXPECT_NEAR(v_.y, (ey), kTolerance) << #actual; \
        EXPECT_NEAR(v_.z, (ez), kTolerance) << #actual; \
    } while (0)

// The unit cube of 8 shared corners, 12 outward triangles; each corner's coordinates (x, y).
const Vector3 kCubeCorners[8] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                                 {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
// Two triangles a side, each counter-clockwise seen from outside. The first, (0, 2, 1), lies in z
// = 0 and has the normal (0, 0, -1).
const std::vector<uint32_t> kCubeIndices = {0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 7, 0, 1, 5, 0, 5, 4,
                                            3, 6, 2, 3, 7, 6, 0, 4, 7, 0, 7, 3, 1, 2, 6, 1, 6, 5};

// The normals are left at their default for the operations under test to fill in. The texture
// coordinates repeat the corner's x and y, so they depend on position alone.
std::vector<Vertex> CubeVertices() {
    std::vector<Vertex> vertices;
    for (const Vector3& p : kCubeCorners) vertices.push_back({p, Vector3(), Vector2(p.x, p.y)});
    return vertices;
}

// The reference normal for a triangle, following its winding: (0,0,0), (1,0,0), (1,1,0) gives
// (1,0,0) x (0,1,0) = (0,0,1). The edges are normalised first, so the size of the triangle has no
// influence.
Vector3 FaceNormal(const Vector3& a, const Vector3& b, const Vector3& c) {
    return Normalized(Cross(Normalized(b - a), Normalized(c - b)));
}

TEST(GFXMeshSubset, LevelsOfDetailAreSelectedEditedAndCounted) {
    GFXMeshSubset subset;
    GFXIndexBuffer* full = MakeIndices({0, 1, 2});
    GFXIndexBuffer* levels[3] = {MakeIndices({0, 1, 2}), MakeIndices({0, 1, 2}), MakeIndices({0, 1, 2})};
    subset.SetIndexBuffer(full);
    // The thresholds fall from level to level. Adding returns the new number of levels, hence i +
    // 1 below.
    const float thresholds[3] = {0.5f, 0.33f, 0.25f};
    for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(subset.AddLODIndexBuffer(levels[i], thresholds[i]), i + 1);
    // One reference is the test's and one the subset's. The counts checked from here on show when
    // the subset takes or drops its own.
    EXPECT_EQ(levels[0]->GetReferenceCount(), 2u);

    // A level is chosen when the factor is below its threshold, and the last such level wins. 0.5
    // is not below 0.5 and gives the full buffer; 0.3 is below 0.5 and 0.33 but not below 0.25, so
    // it gives the second level.
    const struct {
        float factor;
        GFXIndexBuffer* expected;
    } selections[] = {{0.6f, full}, {0.5f, full}, {0.4f, levels[0]}, {0.3f, levels[1]}, {0.1f, levels[2]}};
    for (const auto& selection : selections) {
        EXPECT_EQ(subset.SelectLODIndexBuffer(selection.factor), selection.expected) << selection.factor;
    }

    // Past the list nothing changes; a null buffer leaves an empty entry that selects nothing.
    subset.SetLODIndexBuffer(3, levels[0], 0.9f);
    EXPECT_EQ(subset.GetLODCount(), 3u);
    EXPECT_EQ(levels[0]->GetReferenceCount(), 2u);
    // The null buffer replaces the third level, whose reference is dropped. The entry itself stays
    // with the threshold 0.2, so a factor of 0.1 lands on it and gets null, not the full buffer.
    subset.SetLODIndexBuffer(2, nullptr, 0.2f);
    EXPECT_EQ(levels[2]->GetReferenceCount(), 1u);
    EXPECT_EQ(subset.SelectLODIndexBuffer(0.1f), nullptr);
    subset.SetLODIndexBuffer(2, levels[2], 0.25f);
    subset.SetLODIndexBuffer(2, levels[2], 0.2f);  // the same buffer: the threshold alone
    // Setting the buffer an entry already holds must neither leak nor lose a reference: the count
    // is the test's one and the subset's one.
    EXPECT_EQ(levels[2]->GetReferenceCount(), 2u);
    EXPECT_FLOAT_EQ(subset.GetLOD(2).threshold, 0.2f);

    // Removing entry 1 moves entry 2 down; an emptied list clears the flag.
    subset.RemoveLODIndexBuffer(1);
    EXPECT_EQ(levels[1]->GetReferenceCount(), 1u);
    ASSERT_EQ(subset.GetLODCount(), 2u);
    EXPECT_EQ(subset.GetLOD(1).indexBuffer, levels[2]);
    EXPECT_EQ(subset.SelectLODIndexBuffer(0.1f), levels[2]);
    // An index past the list is ignored.
    subset.RemoveLODIndexBuffer(5);
    EXPECT_EQ(subset.GetLODCount(), 2u);
    // Index 0 twice, because the remaining entry moves down after the first removal.
    subset.RemoveLODIndexBuffer(0);
    subset.RemoveLODIndexBuffer(0);
    EXPECT_EQ(subset.GetFlags() & GFXMeshSubset::kFlagLevelsOfDetail, 0u);
    EXPECT_EQ(subset.SelectLODIndexBuffer(0.1f), full);
    subset.AddLODIndexBuffer(levels[0], 0.5f);
    subset.DestroyLODIndexBuffers();
    EXPECT_EQ(subset.GetLODCount(), 0u);
    // Destroying the whole list drops the subset's references just as single removals do.
    EXPECT_EQ(levels[0]->GetReferenceCount(), 1u);
    EXPECT_EQ(subset.GetFlags() & GFXMeshSubset::kFlagLevelsOfDetail, 0u);

    // 100 vertices of stride 32, 300 16-bit indices and tangents; a level of detail counts while in use.
    GFXMeshSubset sized;
    Fill(sized, std::vector<Vertex>(100));
    // All 300 indices are 0, so the triangles have no area. Tangents are still made for them, and
    // this part needs only their size.
    GFXIndexBuffer* indices = MakeIndices(std::vector<uint32_t>(300), 2);
    sized.SetIndexBuffer(indices);
    ASSERT_TRUE(sized.ComputeVertexTangents());
    // 100 vertices of 32 bytes are 3200, 300 indices of 2 bytes are 600 and 100 tangents of 16
    // bytes are 1600, together 5400.
    EXPECT_EQ(sized.GetDataMemorySize(), 5400u);
    // The level shares the main index buffer, yet its 600 bytes are counted again, giving 6000.
    sized.AddLODIndexBuffer(indices, 0.5f);
    EXPECT_EQ(sized.GetDataMemorySize(), 6000u);
    // The buffers here are processor-only, and this other size stays at 0 for them.
    EXPECT_EQ(sized.GetMemorySize(), 0u);
    sized.DestroyVertexTangents();
    EXPECT_EQ(sized.GetTangentBuffer(), nullptr);
    EXPECT_EQ(sized.GetFlags() & GFXMeshSubset::kFlagTangents, 0u);
    indices->Release();

    // 16-bit indices up to 65,535 vertices, 32-bit from 65,536.
    for (const uint32_t count : {65535u, 65536u}) {
        GFXMeshSubset large;
        Fill(large, std::vector<Vertex>(count));
        ASSERT_TRUE(large.CreateDefaultIndexBuffer());
        // The size follows the number of vertices, not the highest index: 65,536 vertices have a
        // highest index of 65,535, which would fit 16 bits, and still get 32-bit indices.
        EXPECT_EQ(large.GetIndexBuffer()->GetIndexSize(), count < 65536 ? 2 : 4);
        EXPECT_EQ(large.GetIndexBuffer()->ReadIndex(count - 1), count - 1);
    }

    // Gives up the test's own references. The subset still holds the full buffer and drops it when
    // it goes out of scope.
    full->Release();
    for (GFXIndexBuffer* level : levels) level->Release();
}

TEST(GFXMeshSubset, JointListsAreCappedAndLoseUnweightedJoints) {
    GFXMeshSubset subset;
    EXPECT_EQ(subset.AddJoint(String("Hip")), 1u);
    EXPECT_EQ(subset.GetJoint(0).nameKey, CRC32::ComputeText("Hip"));
    EXPECT_EQ(subset.AddJoint(String("")), 2u);
    EXPECT_EQ(subset.GetJoint(1).nameKey, 0u);
    // Fills the list up to its limit using the position as the key, so joint 254 has the key 254
    // and can be told from a late arrival.
    for (uint32_t i = 2; i < GFXMeshSubset::kMaxJointCount; ++i) subset.AddJoint(i);
    // The list is full at 255. A further joint is not added, the unchanged count comes back, and
    // the last entry keeps its key.
    EXPECT_EQ(subset.AddJoint(0x1234u), 255u);
    EXPECT_EQ(subset.GetJointCount(), 255u);
    EXPECT_EQ(subset.GetJoint(254).nameKey, 254u);
    subset.ClearJoints();
    EXPECT_EQ(subset.GetJointCount(), 0u);
    EXPECT_FALSE(subset.IsSkinned());

    // Joints 0 to 4; vertices weigh 1 and 3 only. Zero-weight bytes of 4 and 0 ride along.
    for (uint32_t key = 10; key < 15; ++key) subset.AddJoint(key);
    GFXVertexBuffer* buffer = nullptr;
    ASSERT_TRUE(GFXVertexBuffer::Create(kGFXVertexFormatPositionNormalTexCoordSkin, kGFXBufferUsageCPUOnly, 0, 2,
                                        &buffer));
    // Four weights, then the four joint indices they belong to. The first vertex gives 200 to
    // joint 1 and 55 to joint 3; the second gives all 255 to joint 3.
    const uint8_t skins[2][8] = {{200, 55, 0, 0, 1, 3, 4, 0}, {255, 0, 0, 0, 3, 4, 0, 0}};
    ASSERT_TRUE(buffer->Lock(kLockModeWrite, 0, 0, 0));
    for (uint32_t i = 0; i < 2; ++i) {
        // Copies weights and indices in one go, which relies on the format placing the indices
        // right after the weights and on its stride of 40 bytes.
        std::memcpy(buffer->GetLockPointer() + i * 40 + buffer->GetComponentOffset(kGFXVertexJointWeights),
                    skins[i], 8);
    }
    buffer->Unlock();
    subset.SetVertexBuffer(buffer);
    buffer->Release();
    subset.RemoveUnusedJoints();
    // Joints 1 and 3 carry weight and become 0 and 1, keeping their keys 11 and 13.
    ASSERT_EQ(subset.GetJointCount(), 2u);
    EXPECT_EQ(subset.GetJoint(0).nameKey, 11u);
    EXPECT_EQ(subset.GetJoint(1).nameKey, 13u);
    const uint8_t* joints = buffer->GetData() + buffer->GetComponentOffset(kGFXVertexJointIndices);
    // The weighted entries 1 and 3 now read 0 and 1. The unweighted 4 and 0 end up as 1 and 0, so
    // they too name a joint in the shortened list.
    EXPECT_EQ(std::vector<uint8_t>(joints, joints + 4), (std::vector<uint8_t>{0, 1, 1, 0}));
    EXPECT_EQ(std::vector<uint8_t>(joints + 40, joints + 44), (std::vector<uint8_t>{1, 1, 0, 0}));
    EXPECT_TRUE(subset.IsSkinned());
}

// Covers three ways to get normals. Face normals split the shared corners, smoothing by angle then
// works on those split vertices, and smooth normals keep the eight corners shared.
TEST(GFXMeshSubset, FaceAndSmoothNormalsOfTheCube) {
    // Face normals: 24 vertices, four per face, each with its face's axis normal.
    GFXMeshSubset faces;
    Fill(faces, CubeVertices(), kCubeIndices);
    ASSERT_TRUE(faces.ComputeFaceNormals());
    // Fetched after the call, because splitting 8 vertices into 24 needs another buffer. The
    // smoothing below changes normals within this one, so the pointer is used to the end.
    const GFXVertexBuffer* buffer = faces.GetVertexBuffer();
    ASSERT_EQ(buffer->GetVertexCount(), 24u);
    ASSERT_EQ(faces.GetIndexBuffer()->GetIndexCount(), 36u);
    for (uint32_t k = 0; k < 36; k += 3) {
        const uint32_t i[3] = {CornerOf(faces, k), CornerOf(faces, k + 1), CornerOf(faces, k + 2)};
        const Vector3 face = FaceNormal(Read3(buffer, i[0], kGFXVertexPosition),
                                        Read3(buffer, i[1], kGFXVertexPosition),
                                        Read3(buffer, i[2], kGFXVertexPosition));
        // For a unit vector the absolute components add up to 1 only when it lies along an axis; a
        // slanted one gives more.
        EXPECT_NEAR(std::fabs(face.x) + std::fabs(face.y) + std::fabs(face.z), 1.0f, kTolerance);
        for (uint32_t j : i) {
            const Vector3 n = Read3(buffer, j, kGFXVertexNormal);
            EXPECT_VECTOR(n, face.x, face.y, face.z);
        }
    }

    // 45 degrees keeps the right-angled creases; 1.6 radians averages the three faces at each corner.
    std::vector<Vector3> before;
    for (uint32_t i = 0; i < 24; ++i) before.push_back(Read3(buffer, i, kGFXVertexNormal));
    // The sides of a cube meet at 90 degrees, about 1.5708 radians. Both angles here are smaller,
    // so no normal takes in a neighbouring side; 1.6 below is just large enough.
    for (const float angle : {0.7854f, 0.0f}) {
        ASSERT_TRUE(faces.SmoothNormalsByAngle(angle));
        for (uint32_t i = 0; i < 24; ++i) {
            EXPECT_VECTOR(Read3(buffer, i, kGFXVertexNormal), before[i].x, before[i].y, before[i].z);
        }
    }
    ASSERT_TRUE(faces.SmoothNormalsByAngle(1.6f));
    // The three side normals at a corner are at right angles, so their normalised sum has
    // components of 1 / sqrt(3) in size.
    const float d = 1.0f / std::sqrt(3.0f);
    for (uint32_t i = 0; i < 24; ++i) {
        const Vector3 p = Read3(buffer, i, kGFXVertexPosition);
        // Maps a coordinate of 0 or 1 to -1 or 1, which gives the outward sign: the corner (1, 0,
        // 1) expects (d, -d, d).
        EXPECT_VECTOR(Read3(buffer, i, kGFXVertexNormal), (p.x * 2 - 1) * d, (p.y * 2 - 1) * d, (p.z * 2 - 1) * d);
    }

    // Smooth normals: each corner gets the normalised sum of its triangles' face normals.
    GFXMeshSubset smooth;
    Fill(smooth, CubeVertices(), kCubeIndices);
    ASSERT_TRUE(smooth.ComputeSmoothNormals());
    // Each triangle counts once, so a side that meets the corner with two triangles weighs double.
    // At corner 1 the sum is (2, -1, -1), while corner 0 has two triangles from each of its three
    // sides and comes out even.
    for (uint32_t corner = 0; corner < 8; ++corner) {
        Vector3 sum;
        for (uint32_t k = 0; k < 36; k += 3) {
            const uint32_t* t = &kCubeIndices[k];
            if (t[0] == corner || t[1] == corner || t[2] == corner) {
                sum += FaceNormal(kCubeCorners[t[0]], kCubeCorners[t[1]], kCubeCorners[t[2]]);
            }
        }
        sum.Normalize();
        EXPECT_VECTOR(Read3(smooth.GetVertexBuffer(), corner, kGFXVertexNormal), sum.x, sum.y, sum.z);
    }
    EXPECT_EQ(smooth.GetVertexBuffer()->GetVertexCount(), 8u);

    // The array form appends one normal per vertex; the unindexed form smooths across corners at one position.
    Array<Vector3, kMemoryTagMeshes> normals;
    // An entry is already in the array before the call. It must survive, which puts the normal of
    // vertex i at i + 1.
    normals.Add(Vector3(9, 9, 9));
    ASSERT_TRUE(smooth.ComputeSmoothNormalArray(normals));
    ASSERT_EQ(normals.GetCount(), 9u);
    EXPECT_VECTOR(normals[0], 9, 9, 9);
    EXPECT_VECTOR(normals[1], -d, -d, -d);
}

TEST(GFXMeshSubset, TangentsFollowTheMappingAndRefuseWhatTheyCannotRead) {
    // One quad in z = 0 facing +z: u along +x gives tangent +x; u along -x mirrors it (w = -1); coordinates on
    // one line give no direction.
    const struct {
        Vector2 uv[4];
        Vector3 tangent;
        float w;
    } cases[] = {
        {{{0, 0}, {1, 0}, {1, 1}, {0, 1}}, {1, 0, 0}, 1.0f},
        {{{1, 0}, {0, 0}, {0, 1}, {1, 1}}, {-1, 0, 0}, -1.0f},
        {{{0, 0}, {1, 1}, {2, 2}, {3, 3}}, {0, 0, 0}, 1.0f},
    };
    const Vector3 quad[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.w);
        GFXMeshSubset subset;
        std::vector<Vertex> vertices;
        for (uint32_t i = 0; i < 4; ++i) vertices.push_back({quad[i], Vector3(0, 0, 1), c.uv[i]});
        Fill(subset, vertices, {0, 1, 2, 0, 2, 3});
        ASSERT_TRUE(subset.ComputeVertexTangents());
        EXPECT_NE(subset.GetFlags() & GFXMeshSubset::kFlagTangents, 0u);
        ASSERT_EQ(subset.GetTangentBuffer()->GetVertexCount(), 4u);
        for (uint32_t i = 0; i < 4; ++i) {
            const Vector4 t = ReadTangent(subset, i);
            EXPECT_VECTOR(Vector3(t.x, t.y, t.z), c.tangent.x, c.tangent.y, c.tangent.z);
            // Exact, because w is a sign and not a measured length.
            EXPECT_EQ(t.w, c.w);
        }
        // The single-triangle form points the same way.
        if (!c.tangent.IsZero()) {
            // Takes the three positions first, then u and v of each corner in the same order. The
            // row with a zero tangent is left out here.
            const Vector3 t = GFXMeshSubset::ComputeTriangleTangent(quad[0], quad[1], quad[2], c.uv[0].x, c.uv[0].y,
                                                                    c.uv[1].x, c.uv[1].y, c.uv[2].x, c.uv[2].y);
            EXPECT_VECTOR(t, c.tangent.x, c.tangent.y, c.tangent.z);
        }
    }

    // A line list keeps its tangents; a format without normal or texture coordinate is refused, and asking again
    // (as each draw does) allocates nothing.
    GFXMeshSubset lines;
    Fill(lines, {{quad[0], {0, 0, 1}, {0, 0}}, {quad[1], {0, 0, 1}, {1, 0}}, {quad[2], {0, 0, 1}, {1, 1}}});
    ASSERT_TRUE(lines.ComputeVertexTangents());
    // Kept to show that a refused call leaves the old tangents in place: the same buffer
    // afterwards, with the flag still set.
    GFXVertexBuffer* previous = lines.GetTangentBuffer();
    lines.SetPrimitiveType(kGFXPrimitiveLineList);
    EXPECT_FALSE(lines.ComputeVertexTangents());
    EXPECT_EQ(lines.GetTangentBuffer(), previous);
    EXPECT_NE(lines.GetFlags() & GFXMeshSubset::kFlagTangents, 0u);

    for (const uint8_t format : {kGFXVertexFormatPositionColorTexCoord, kGFXVertexFormatPositionColor}) {
        GFXMeshSubset subset;
        Fill(subset, {{quad[0], {}, {}}, {quad[1], {}, {}}, {quad[2], {}, {}}}, {0, 1, 2}, format);
        // The count is taken after the subset is filled, so what follows measures the ten refused
        // calls alone. A refusal therefore has to come before any working storage is allocated.
        const uint32_t allocations = Memory::GetAllocationCount();
        for (int frame = 0; frame < 10; ++frame) EXPECT_FALSE(subset.ComputeVertexTangents());
        EXPECT_EQ(Memory::GetAllocationCount(), allocations);
        EXPECT_EQ(subset.GetTangentBuffer(), nullptr);
        // With neither normal nor texture coordinate, the other operations that write them must
        // refuse as well.
        if (format == kGFXVertexFormatPositionColor) {
            EXPECT_FALSE(subset.ComputeFaceNormals());
            EXPECT_FALSE(subset.ComputeSmoothNormals());
            EXPECT_FALSE(subset.SmoothNormalsByAngle(1.0f));
            EXPECT_FALSE(subset.AverageNormalsByPosition());
            EXPECT_FALSE(subset.ComputePlanarTexCoords(1.0f));
        }
    }
}

TEST(GFXMeshSubset, IndicesPastTheVerticesAreRefusedByEveryTriangleWalk) {
    // The last two vertices are equal, so a weld that went ahead would have something to merge and
    // the comparison below would catch it.
    const std::vector<Vertex> vertices = {{{0, 0, 0}, {0, 0, 1}, {0, 0}},
                                          {{1, 0, 0}, {0, 0, 1}, {1, 0}},
                                          {{0, 1, 0}, {0, 0, 1}, {0, 1}},
                                          {{0, 1, 0}, {0, 0, 1}, {0, 1}}};
    // 4 is the first index past four vertices, 65535 is the highest 16-bit value, and 0xFFFFFFFF
    // is the highest 32-bit one, which wraps to 0 when 1 is added.
    for (const uint32_t past : {4u, 65535u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(past);
        GFXMeshSubset subset;
        // The first triangle is valid and only the very last index is not. An operation that
        // checked while it worked would already have changed something by then, so the whole list
        // has to be checked first.
        Fill(subset, vertices, {0, 1, 2, 0, 2, past});
        const GFXVertexBuffer* buffer = subset.GetVertexBuffer();
        const GFXIndexBuffer* indices = subset.GetIndexBuffer();
        const std::vector<uint8_t> bytes(buffer->GetData(), buffer->GetData() + 4 * 32);
        EXPECT_FALSE(subset.ComputeVertexTangents());
        EXPECT_FALSE(subset.ComputeFaceNormals());
        EXPECT_FALSE(subset.ComputeSmoothNormals());
        EXPECT_FALSE(subset.WeldVertices());
        EXPECT_FALSE(subset.ComputePlanarTexCoords(2.0f));
        // De-indexing is judged by its effects here: the same buffers must still be attached
        // afterwards.
        subset.Deindex();
        EXPECT_EQ(subset.GetVertexBuffer(), buffer);
        EXPECT_EQ(subset.GetIndexBuffer(), indices);
        EXPECT_EQ(subset.GetTangentBuffer(), nullptr);
        EXPECT_EQ(indices->ReadIndex(5), past);
        EXPECT_EQ(std::vector<uint8_t>(buffer->GetData(), buffer->GetData() + 4 * 32), bytes);
    }
}

// A converted buffer keeps its larger stride (format 9 to 1 keeps 40 bytes): copying and de-indexing the subset
// read each vertex at that stride and write the new buffer, made of the format, at the format's 32.
TEST(GFXMeshSubset, CopyingAndDeindexingAConvertedBufferKeepTheVertices) {
    const std::vector<Vertex> vertices = {
        {{0, 0, 0}, {0, 0, 1}, {0, 0}}, {{1, 0, 0}, {0, 1, 0}, {1, 0}}, {{0, 1, 0}, {1, 0, 0}, {0, 1}}};
    // Compares the eight floats of a vertex as one list, so a failure prints all of them side by
    // side.
    const auto expectVertex = [&](const GFXVertexBuffer* buffer, uint32_t i, const Vertex& v) {
        SCOPED_TRACE(i);
        const Vector3 p = Read3(buffer, i, kGFXVertexPosition);
        const Vector3 n = Read3(buffer, i, kGFXVertexNormal);
        const Vector2 t = ReadTexCoord(buffer, i);
        EXPECT_EQ(std::vector<float>({p.x, p.y, p.z, n.x, n.y, n.z, t.x, t.y}),
                  std::vector<float>({v.position.x, v.position.y, v.position.z, v.normal.x, v.normal.y, v.normal.z,
                                      v.texCoord.x, v.texCoord.y}));
    };
    // Each vertex is named twice and the list does not start at vertex 0, so an expansion that
    // ignored the indices would give a different order.
    const std::vector<uint32_t> order = {2, 1, 0, 0, 1, 2};
    GFXMeshSubset subset;
    Fill(subset, vertices, order, kGFXVertexFormatPositionNormalTexCoord2);
    ASSERT_TRUE(subset.GetVertexBuffer()->ConvertFormat(kGFXVertexFormatPositionNormalTexCoord));
    // The conversion leaves 8 unused bytes behind each vertex. Reading this buffer in steps of 32
    // would find vertex 1 at byte 32 when it starts at byte 40.
    ASSERT_EQ(subset.GetVertexBuffer()->GetStride(), 40);

    GFXMeshSubset copy;
    ASSERT_TRUE(copy.CopyFrom(&subset));
    ASSERT_NE(copy.GetVertexBuffer(), nullptr);
    EXPECT_EQ(copy.GetVertexBuffer()->GetStride(), 32);
    ASSERT_EQ(copy.GetVertexBuffer()->GetVertexCount(), 3u);
    for (uint32_t i = 0; i < 3; ++i) expectVertex(copy.GetVertexBuffer(), i, vertices[i]);

    subset.Deindex();
    ASSERT_EQ(subset.GetIndexBuffer(), nullptr);
    const GFXVertexBuffer* expanded = subset.GetVertexBuffer();
    EXPECT_EQ(expanded->GetStride(), 32);
    ASSERT_EQ(expanded->GetVertexCount(), 6u);
    // Six indices give six vertices, and vertex k repeats the one its index named: the first is a
    // copy of vertex 2.
    for (uint32_t k = 0; k < 6; ++k) expectVertex(expanded, k, vertices[order[k]]);
}

TEST(GFXMeshSubset, WeldingDeindexingAndPlanarMapping) {
    // A 36-vertex box with one index per vertex: per-face normals and coordinates leave 24 vertices, shared ones 8.
    for (const bool shared : {false, true}) {
        SCOPED_TRACE(shared);
        std::vector<Vertex> vertices;
        for (uint32_t k = 0; k < 36; ++k) {
            const Vector3 p = kCubeCorners[kCubeIndices[k]];
            // k / 3 * 3 is the first corner of the triangle that k belongs to; for k = 7 it is 6,
            // so corners 6, 7 and 8 are used.
            const Vector3 exact = FaceNormal(kCubeCorners[kCubeIndices[k / 3 * 3]],
                                             kCubeCorners[kCubeIndices[k / 3 * 3 + 1]],
                                             kCubeCorners[kCubeIndices[k / 3 * 3 + 2]]);
            // Rounding makes both triangles of a side agree to the bit, and adding 0.0f turns a -0
            // into +0. The drawn corners are compared byte by byte further down, where the two
            // zeros would differ.
            const Vector3 face(std::round(exact.x) + 0.0f, std::round(exact.y) + 0.0f, std::round(exact.z) + 0.0f);
            // With shared data the normal and the coordinates depend on the position alone, which
            // leaves 8 distinct vertices. Otherwise they also depend on the side, which leaves 4
            // for each of the 6 sides.
            vertices.push_back({p, shared ? Vector3(p.x, p.y, p.z) : face,
                                shared ? Vector2(p.x, p.y) : Vector2(p.x + face.x, p.y + face.y + face.z)});
        }
        GFXMeshSubset box;
        Fill(box, vertices);
        ASSERT_TRUE(box.CreateDefaultIndexBuffer());
        // Taken before welding, since the result has to draw the same triangles from fewer
        // vertices, in whatever order.
        const Triangles before = SortedTriangles(DrawnCorners(box, 36));
        ASSERT_TRUE(box.WeldVertices());
        EXPECT_EQ(box.GetVertexBuffer()->GetVertexCount(), shared ? 8u : 24u);
        EXPECT_TRUE(SortedTriangles(DrawnCorners(box, 36)) == before);
    }

    // A shuffled list naming each vertex once: the drawn corners stay where they were.
    {
        std::vector<Vertex> vertices;
        // Entries 1 and 3 are the same point, and so are 2 and 5. Six vertices therefore weld down
        // to four.
        const Vector3 p[6] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
        for (const Vector3& q : p) vertices.push_back({q, {0, 0, 1}, {q.x, q.y}});
        GFXMeshSubset subset;
        const std::vector<uint32_t> shuffled = {5, 3, 4, 2, 0, 1};
        Fill(subset, vertices, shuffled);
        const Triangles before = SortedTriangles(DrawnCorners(subset, 6));
        ASSERT_TRUE(subset.WeldVertices());
        EXPECT_EQ(subset.GetVertexBuffer()->GetVertexCount(), 4u);
        EXPECT_EQ(SortedTriangles(DrawnCorners(subset, 6)), before);
    }

    // Vertices no format can equal still lose the vertices no index uses.
    {
        GFXMeshSubset subset;
        Fill(subset, std::vector<Vertex>(5), {0, 1, 3}, kGFXVertexFormatPositionNormalColorTexCoord2);
        ASSERT_TRUE(subset.WeldVertices());
        EXPECT_EQ(subset.GetVertexBuffer()->GetVertexCount(), 3u);
        // Vertices 2 and 4 are used by no index and go, so old vertex 3 becomes vertex 2 and the
        // index that named it has to follow. The five vertices are identical, but they are not
        // merged in this format.
        EXPECT_EQ(subset.GetIndexBuffer()->ReadIndex(2), 2u);
    }

    // De-indexing drops the levels of detail and the tangents.
    {
        GFXMeshSubset subset;
        Fill(subset, CubeVertices(), kCubeIndices);
        ASSERT_TRUE(subset.ComputeVertexTangents());
        // The level uses the same buffer as the full mesh. It names vertices of the old numbering,
        // as the full list does, so it cannot outlive the expansion.
        subset.AddLODIndexBuffer(subset.GetIndexBuffer(), 0.5f);
        subset.Deindex();
        EXPECT_EQ(subset.GetVertexBuffer()->GetVertexCount(), 36u);
        EXPECT_EQ(subset.GetIndexBuffer(), nullptr);
        EXPECT_EQ(subset.GetLODCount(), 0u);
        EXPECT_EQ(subset.GetTangentBuffer(), nullptr);
        EXPECT_EQ(subset.GetFlags() & (GFXMeshSubset::kFlagIndexed | GFXMeshSubset::kFlagLevelsOfDetail |
                                       GFXMeshSubset::kFlagTangents),
                  0u);
    }

    // Planar coordinates: each triangle projects along the axis its normals favour.
    const struct {
        Vector3 normal;
        Vector2 expected;  // of the corner (1, 2, 3) at scale 2
    } projections[] = {{{0, 1, 0}, {2, 6}}, {{1, 0, 0}, {4, 6}}, {{0, 0, -1}, {2, 4}}, {{1, 1, 0}, {2, 6}}};
    for (const auto& projection : projections) {
        GFXMeshSubset subset;
        Fill(subset, {{{1, 2, 3}, projection.normal, {}}, {{0, 0, 0}, projection.normal, {}},
                      {{5, 0, 0}, projection.normal, {}}});
        ASSERT_TRUE(subset.ComputePlanarTexCoords(2.0f));
        const Vector2 uv = ReadTexCoord(subset.GetVertexBuffer(), 0);
        EXPECT_EQ(uv, projection.expected) << projection.normal.x << projection.normal.y << projection.normal.z;
    }
    // Here the subset is indexed and already split by side. The mapping leaves it that way: the
    // same 24 vertices, and still an index buffer.
    GFXMeshSubset indexed;
    Fill(indexed, CubeVertices(), kCubeIndices);
    ASSERT_TRUE(indexed.ComputeFaceNormals());
    ASSERT_TRUE(indexed.ComputePlanarTexCoords(1.0f));
    EXPECT_EQ(indexed.GetVertexBuffer()->GetVertexCount(), 24u);
    EXPECT_NE(indexed.GetIndexBuffer(), nullptr);
}

// The plain form of welding: for each vertex v in order and each vertex c equal to it, every index reading c
// reads v.
std::vector<uint32_t> WeldByReplacing(GFXVertexBuffer* buffer, std::vector<uint32_t> indices) {
    // Vertices are compared under a read lock. The index list is taken by value and the buffer is
    // not changed, so the caller can weld the same subset afterwards and compare.
    EXPECT_TRUE(buffer->Lock(kLockModeRead, 0, 0, 0));
    const uint32_t count = buffer->GetVertexCount();
    // The inner loop also visits vertices before v, so indices move on to later copies: with
    // copies 0, 1 and 2 among more vertices, all indices go to 0, then to 1, then to 2. The last
    // vertex is never a target, because the outer loop stops before it.
    for (uint32_t v = 0; v + 1 < count; ++v) {
        for (uint32_t c = 0; c < count; ++c) {
            if (c == v || !buffer->CompareVertices(v, c)) continue;
            for (uint32_t& index : indices) {
                if (index == c) index = v;
            }
        }
    }
    buffer->Unlock();
    return indices;
}

TEST(GFXMeshSubset, WeldingThroughTheRemapTableDrawsWhatThePlainFormDraws) {
    // The fixed seed repeats the same meshes from run to run, so the mesh number in the trace is
    // enough to find a failing case again.
    std::mt19937 random(88);
    for (int mesh = 0; mesh < 200; ++mesh) {
        SCOPED_TRACE(mesh);
        // Vertices drawn from a small pool, so that many are exact copies; some lists name each vertex once.
        const uint32_t vertexCount = 3 + random() % 40;
        std::vector<Vertex> pool(1 + random() % 8);
        for (Vertex& v : pool) {
            // Coordinates come from a coarse grid with steps of at least 0.5, so two pool entries
            // are either identical or clearly apart and no borderline comparison can decide the
            // result.
            v = {{float(random() % 3), float(random() % 3), 0.5f * float(random() % 2)},
                 {0, float(random() % 2), 1},
                 {float(random() % 2), 0}};
        }
        std::vector<Vertex> vertices;
        for (uint32_t i = 0; i < vertexCount; ++i) vertices.push_back(pool[random() % pool.size()]);
        std::vector<uint32_t> indices;
        if (mesh % 4 == 0) {
            // Rounds down to whole triangles: with 10 vertices the list names 0 to 8, and vertex 9
            // is left unused for the weld to drop.
            for (uint32_t i = 0; i < vertexCount / 3 * 3; ++i) indices.push_back(i);
            std::shuffle(indices.begin(), indices.end(), random);
        } else {
            const uint32_t indexCount = 3 * (1 + random() % 30);
            // Picks at random, so some vertices are named repeatedly and others not at all.
            for (uint32_t k = 0; k < indexCount; ++k) indices.push_back(random() % vertexCount);
        }
        GFXMeshSubset subset;
        Fill(subset, vertices, indices);
        // The expected corners are worked out and copied before the weld, because the old vertex
        // data may be gone afterwards.
        const auto expected = WeldByReplacing(subset.GetVertexBuffer(), indices);
        std::vector<std::vector<uint8_t>> expectedCorners;
        for (uint32_t index : expected) {
            const uint8_t* vertex = subset.GetVertexBuffer()->GetData() + index * 32;
            expectedCorners.emplace_back(vertex, vertex + 32);
        }

        ASSERT_TRUE(subset.WeldVertices());
        const auto corners = DrawnCorners(subset, static_cast<uint32_t>(indices.size()));
        // Compares what is drawn, not the index values, since the two forms may keep different
        // copies and number them differently.
        EXPECT_EQ(SortedTriangles(corners), SortedTriangles(expectedCorners));
        // No two vertices left are equal, and every one is drawn.
        std::vector<uint32_t> used(subset.GetVertexBuffer()->GetVertexCount(), 0);
        // Counts how often each remaining vertex is drawn. A zero would mean an unused vertex was
        // kept.
        for (uint32_t k = 0; k < indices.size(); ++k) ++used[CornerOf(subset, k)];
        EXPECT_EQ(std::count(used.begin(), used.end(), 0u), 0);
        std::vector<std::vector<uint8_t>> distinct(corners);
        std::sort(distinct.begin(), distinct.end());
        distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
        // As many different drawn corners as vertices, with all vertices drawn, means that no two
        // of them hold the same bytes.
        EXPECT_EQ(distinct.size(), used.size());
    }
}

// Vertices a hair apart on either side of the lines where the neighbour search's cells meet (multiples of
// 0.0005 are on or between them): welding merges as many as the plain form does, and averaging by position reaches
// across those lines in one, two and three axes.
TEST(GFXMeshSubset, EqualVerticesAreFoundAcrossTheSearchCells) {
    std::mt19937 random(5);
    // Two copies of a point differ by at most 0.00012 along an axis, and the signs push them to
    // either side of it.
    const float jitter[] = {-0.00006f, -0.00002f, 0.0f, 0.00003f, 0.00006f};
    for (int mesh = 0; mesh < 100; ++mesh) {
        SCOPED_TRACE(mesh);
        std::vector<Vector3> points(1 + random() % 4);
        for (Vector3& p : points) {
            // The points are at most four steps of 0.0005 from the origin. The z values go below
            // zero, so cells on the negative side are searched too.
            p = {0.0005f * float(random() % 5), 0.0005f * float(random() % 5), -0.0005f * float(random() % 3)};
        }
        const uint32_t vertexCount = 3 * (1 + random() % 12);
        std::vector<Vertex> vertices;
        for (uint32_t i = 0; i < vertexCount; ++i) {
            const Vector3& p = points[random() % points.size()];
            vertices.push_back({{p.x + jitter[random() % 5], p.y + jitter[random() % 5], p.z + jitter[random() % 5]},
                                {0, 1, 0},
                                {}});
        }
        std::vector<uint32_t> indices;
        // Each third mesh names its vertices once in order; the others pick them at random.
        for (uint32_t k = 0; k < vertexCount; ++k) indices.push_back(mesh % 3 == 0 ? k : random() % vertexCount);
        GFXMeshSubset subset;
        Fill(subset, vertices, indices);
        // A list naming each vertex once, in order, takes the shortcut: index c reads the last vertex equal to c.
        std::vector<uint32_t> expected = indices;
        // Being close does not carry over: a may be near b and b near c without a being near c.
        // The number of vertices left then depends on the order of the redirects, so the two paths
        // need separate reference forms.
        if (mesh % 3 == 0) {
            GFXVertexBuffer* buffer = subset.GetVertexBuffer();
            ASSERT_TRUE(buffer->Lock(kLockModeRead, 0, 0, 0));
            for (uint32_t v = 0; v + 1 < vertexCount; ++v) {
                for (uint32_t c = 0; c < vertexCount; ++c) {
                    // Each v writes its own number straight into c's entry, without following
                    // earlier redirects. A vertex also equals itself, so with 0 and 1 equal among
                    // three vertices both entries read 0 after the first round and 1 after the
                    // second.
                    if (buffer->CompareVertices(v, c)) expected[c] = v;
                }
            }
            buffer->Unlock();
        } else {
            expected = WeldByReplacing(subset.GetVertexBuffer(), indices);
        }
        // The number of different targets is the number of vertices that must survive.
        std::sort(expected.begin(), expected.end());
        expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
        ASSERT_TRUE(subset.WeldVertices());
        EXPECT_EQ(subset.GetVertexBuffer()->GetVertexCount(), expected.size());
    }

    // Each pair straddles a multiple of 0.0005: 0.00047 and 0.00053 lie on either side of it but
    // only 0.00006 apart. The third pair crosses in all three axes, with y running the other way.
    const struct {
        Vector3 first, second;
    } pairs[] = {{{0.00047f, 0, 0}, {0.00053f, 0, 0}},
                 {{0.00047f, -0.00047f, 0}, {0.00053f, -0.00053f, 0}},
                 {{0.00047f, 0.00153f, -0.00047f}, {0.00053f, 0.00147f, -0.00053f}},
                 {{0.00097f, 0.00103f, 0.00099f}, {0.00103f, 0.00097f, 0.00101f}}};
    for (const auto& pair : pairs) {
        GFXMeshSubset subset;
        // The two near vertices have normals at right angles, so a missed match shows clearly. The
        // third is far away and must keep its own normal.
        Fill(subset, {{pair.first, {1, 0, 0}, {}}, {pair.second, {0, 1, 0}, {}}, {{5, 5, 5}, {0, 0, 1}, {}}});
        ASSERT_TRUE(subset.AverageNormalsByPosition());
        // The sum (1, 1, 0) has the length sqrt(2), so after normalising both components are
        // sqrt(0.5), about 0.7071.
        const float half = std::sqrt(0.5f);
        EXPECT_VECTOR(Read3(subset.GetVertexBuffer(), 0, kGFXVertexNormal), half, half, 0);
        EXPECT_VECTOR(Read3(subset.GetVertexBuffer(), 1, kGFXVertexNormal), half, half, 0);
        EXPECT_VECTOR(Read3(subset.GetVertexBuffer(), 2, kGFXVertexNormal), 0, 0, 1);
    }
}

TEST(GFXMeshSubset, MeshWideFormsRunOnEverySubset) {
    GFXMesh* mesh = GFXMesh::Create();
    ASSERT_NE(mesh, nullptr);
    // The mesh owns the subsets it hands out; the test does not release them.
    for (int i = 0; i < 2; ++i) Fill(*mesh->AddSubset(), CubeVertices(), kCubeIndices);
    EXPECT_TRUE(mesh->ComputeFaceNormals());
    // Looks at the second subset, which shows that the call did not stop after the first.
    EXPECT_EQ(mesh->GetSubset(1)->GetVertexBuffer()->GetVertexCount(), 24u);
    // Runs after the face normals, because the mapping chooses its axis from the normals.
    EXPECT_TRUE(mesh->ComputeBoxMappingTexCoords(1.0f));
    EXPECT_TRUE(mesh->ComputeSmoothNormals());
    EXPECT_TRUE(mesh->FindCoincidentVertices());
    // A subset that cannot take the operation fails the whole call; the others are still done.
    mesh->GetSubset(0)->SetPrimitiveType(kGFXPrimitiveLineList);
    // The first subset is now a line list, which has no triangles to take normals from.
    EXPECT_FALSE(mesh->ComputeFaceNormals());

    // An unindexed subset of 36 corners that differ in position alone. Optimising has to give it
    // an index list before it can share vertices, and it ends with the cube's 8.
    GFXMeshSubset* loose = mesh->AddSubset();
    std::vector<Vertex> vertices;
    for (uint32_t k : kCubeIndices) vertices.push_back({kCubeCorners[k], {}, {}});
    Fill(*loose, vertices);
    EXPECT_TRUE(mesh->Optimize());
    EXPECT_NE(loose->GetIndexBuffer(), nullptr);
    EXPECT_EQ(loose->GetVertexBuffer()->GetVertexCount(), 8u);
    // The subsets go with the mesh, so loose must not be used after this.
    mesh->Release();
}

}  // namespace

}  // namespace GFXMeshSubsetTestFile
