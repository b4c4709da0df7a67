// Subset morphing (blends by a factor or a distance, components a buffer lacks) and face reduction (edges,
// borders, collapses and the new level of detail) on small hand-made subsets.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "EngineCore/Kernel/ResourceTestBasics.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

namespace GFXMeshSubsetMorphReduceTestFile {

namespace {

using namespace Nalvora::EngineCore;
using ResourceTestSupport::LogRecorder;

// A processor-only buffer of the format with the positions and normals (where the format has them).
GFXVertexBuffer* MakeVertices(const std::vector<Vector3>& positions, const std::vector<Vector3>& normals,
                              uint8_t format = kGFXVertexFormatPositionNormalTexCoord) {
    // The returned buffer carries one reference that the caller must give up, which Give does.
    // Vertices are written at the buffer's own stride and component offsets, so the same helper
    // serves formats that order or pad their components differently.
    GFXVertexBuffer* buffer = nullptr;
    EXPECT_TRUE(GFXVertexBuffer::Create(format, kGFXBufferUsageCPUOnly, 0, uint32_t(positions.size()), &buffer));
    EXPECT_TRUE(buffer->Lock(kLockModeWrite, 0, 0, 0));
    for (size_t i = 0; i < positions.size(); ++i) {
        uint8_t* v = buffer->GetLockPointer() + i * buffer->GetStride();
        std::memcpy(v + buffer->GetComponentOffset(kGFXVertexPosition), &positions[i], 12);
        // The normals may be fewer than the positions, or an empty list. The vertices past their
        // end keep whatever Create left in the normal, so a test that passes {} must not rely on
        // those values.
        if (buffer->HasComponent(kGFXVertexNormal) && i < normals.size()) {
            std::memcpy(v + buffer->GetComponentOffset(kGFXVertexNormal), &normals[i], 12);
        }
    }
    buffer->Unlock();
    return buffer;
}

// Takes over the caller's reference. The subset holds its own once the buffer is set, so releasing
// here leaves the subset as the owner, and a raw pointer to the buffer stays good while the subset
// keeps it.
void Give(GFXMeshSubset& subset, GFXVertexBuffer* vertices) {
    subset.SetVertexBuffer(vertices);
    vertices->Release();
}

// Reads through GetData, with no lock, and checks neither the index nor the component: i must be
// below the vertex count and the format must have c as three floats. The copy avoids reading a
// float through a byte pointer.
Vector3 Read(const GFXVertexBuffer* buffer, uint32_t i, GFXVertexComponent c) {
    Vector3 v;
    std::memcpy(&v, buffer->GetData() + i * buffer->GetStride() + buffer->GetComponentOffset(c), 12);
    return v;
}

// Attaches a tangent buffer with a single tangent, which is enough for the one-vertex subsets that
// use it. A failed ASSERT leaves this helper but not the test that called it.
void GiveTangent(GFXMeshSubset& subset, float x) {
    GFXVertexBuffer* buffer = nullptr;
    ASSERT_TRUE(GFXVertexBuffer::Create(kGFXVertexFormatTangent, kGFXBufferUsageCPUOnly, 0, 1, &buffer));
    ASSERT_TRUE(buffer->Lock(kLockModeWrite, 0, 0, 0));
    // The value goes into both x and w, while TangentX reads back x alone.
    const float t[4] = {x, 0.0f, 0.0f, x};
    std::memcpy(buffer->GetLockPointer() + buffer->GetComponentOffset(kGFXVertexTangent), t, 16);
    buffer->Unlock();
    subset.SetTangentBuffer(buffer);
    buffer->Release();
}

// The subset must already have a tangent buffer, since the pointer is used unchecked.
float TangentX(const GFXMeshSubset& subset) {
    float t[4];
    const GFXVertexBuffer* b = subset.GetTangentBuffer();
    std::memcpy(t, b->GetData() + b->GetComponentOffset(kGFXVertexTangent), 16);
    return t[0];
}

// Runs each row on fresh subsets, then reuses one set of three to show what happens when a source
// lacks a component. The target starts at 9 in all components, so a 9 read back means that
// component was not written.
TEST(GFXMeshSubsetMorph, FactorsDistancesAndMissingComponents) {
    struct Case {
        const char* what;
        Vector3 a, b;  // positions; the normals are a and b too
        float factor, distance;
        bool positions, normals;
        Vector3 position, normal;  // expected
    };
    const Vector3 origin(0.0f, 0.0f, 0.0f);
    // A non-zero distance takes the place of the factor, which those rows leave at 0. The step is
    // the distance divided by the gap between a and b, capped at 1: 0.5 / 2 = 0.25 gives x = 0.5,
    // while 0.5 / 0.3 is about 1.67 and stops at b. Identical positions have a gap of 0, where the
    // division has no meaning, and a is expected.
    const Case cases[] = {
        {"factor 1.5 blends as 1", origin, Vector3(2, 4, 0), 1.5f, 0.0f, true, false, Vector3(2, 4, 0), Vector3(9, 9, 9)},
        {"factor -1 blends as 0", Vector3(1, 1, 1), Vector3(2, 4, 0), -1.0f, 0.0f, true, false, Vector3(1, 1, 1),
         Vector3(9, 9, 9)},
        {"0.5 of 2 apart: a quarter of the way", origin, Vector3(2, 0, 0), 0.0f, 0.5f, true, false,
         Vector3(0.5f, 0, 0), Vector3(9, 9, 9)},
        {"0.5 of 0.3 apart: b, not past it", origin, Vector3(0.3f, 0, 0), 0.0f, 0.5f, true, false,
         Vector3(0.3f, 0, 0), Vector3(9, 9, 9)},
        {"identical positions by distance: a", Vector3(1, 2, 3), Vector3(1, 2, 3), 0.0f, 0.5f, true, false,
         Vector3(1, 2, 3), Vector3(9, 9, 9)},
        {"opposite normals at 0.5: zero, not renormalised", Vector3(0, 1, 0), Vector3(0, -1, 0), 0.5f, 0.0f, false,
         true, Vector3(9, 9, 9), origin},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GFXMeshSubset target, a, b;
        // The target has two vertices and the sources one. The second, filled with 7, shows that
        // the blend ends with the sources' vertices and does not run on through the target.
        Give(target, MakeVertices({Vector3(9, 9, 9), Vector3(7, 7, 7)}, {Vector3(9, 9, 9), Vector3(7, 7, 7)}));
        Give(a, MakeVertices({c.a}, {c.a}));
        Give(b, MakeVertices({c.b}, {c.b}));
        // The three flags choose positions, normals and tangents in that order; the distance comes
        // last.
        EXPECT_TRUE(target.MorphVertices(&a, &b, c.factor, c.positions, c.normals, false, c.distance));
        const Vector3 p = Read(target.GetVertexBuffer(), 0, kGFXVertexPosition);
        const Vector3 n = Read(target.GetVertexBuffer(), 0, kGFXVertexNormal);
        EXPECT_NEAR(p.x, c.position.x, 1e-6f);
        EXPECT_NEAR(p.y, c.position.y, 1e-6f);
        EXPECT_NEAR(p.z, c.position.z, 1e-6f);
        EXPECT_NEAR(n.x, c.normal.x, 1e-6f);
        EXPECT_NEAR(n.y, c.normal.y, 1e-6f);
        EXPECT_NEAR(n.z, c.normal.z, 1e-6f);
        EXPECT_EQ(Read(target.GetVertexBuffer(), 1, kGFXVertexPosition).x, 7.0f) << "past the sources' count";
    }

    // A source without normals: no normals are blended, the positions still are.
    GFXMeshSubset target, a, b;
    Give(target, MakeVertices({Vector3(9, 9, 9)}, {Vector3(9, 9, 9)}));
    // This format has a position but no normal. The call below asks for both and still succeeds: x
    // goes from 0 to 2 at 0.5 and becomes 1, while the normal keeps its 9.
    Give(a, MakeVertices({Vector3(0, 0, 0)}, {}, kGFXVertexFormatPositionColor));
    Give(b, MakeVertices({Vector3(2, 0, 0)}, {Vector3(1, 0, 0)}));
    EXPECT_TRUE(target.MorphVertices(&a, &b, 0.5f, true, true, false, 0.0f));
    EXPECT_EQ(Read(target.GetVertexBuffer(), 0, kGFXVertexPosition).x, 1.0f);
    EXPECT_EQ(Read(target.GetVertexBuffer(), 0, kGFXVertexNormal).x, 9.0f);

    // Tangents only when all three subsets have theirs.
    GiveTangent(target, 5.0f);
    // At this point the target and b have tangents and a does not, so the first call must leave
    // the target's 5 alone and still return true. Once a has its tangent of 0, the same call gives
    // 0 + (1 - 0) * 0.5 = 0.5.
    GiveTangent(b, 1.0f);
    EXPECT_TRUE(target.MorphVertices(&a, &b, 0.5f, false, false, true, 0.0f));
    EXPECT_EQ(TangentX(target), 5.0f) << "a has no tangents";
    GiveTangent(a, 0.0f);
    EXPECT_TRUE(target.MorphVertices(&a, &b, 0.5f, false, false, true, 0.0f));
    EXPECT_EQ(TangentX(target), 0.5f);

    // Unlike a missing component, a missing source or a source without a vertex buffer fails the
    // call.
    EXPECT_FALSE(target.MorphVertices(nullptr, &b, 0.5f, true, false, false, 0.0f));
    GFXMeshSubset empty;
    EXPECT_FALSE(target.MorphVertices(&a, &empty, 0.5f, true, false, false, 0.0f));
}

// Positions and normals blended in one call, whether each buffer holds the normal right after the position (1, 2)
// or elsewhere (17: texture coordinate, normal, position), and when the target is one of the sources.
TEST(GFXMeshSubsetMorph, PositionsAndNormalsTogetherInEveryLayout) {
    // The columns are the formats of the target, a and b. When a is itself the target, the first
    // column is not used.
    const uint8_t formats[][3] = {{1, 1, 1}, {2, 1, 2}, {17, 17, 17}, {1, 17, 1}, {17, 1, 2}};
    const std::vector<Vector3> pa = {Vector3(0, 0, 0), Vector3(1, 2, 3), Vector3(-4, 8, 0.5f)};
    const std::vector<Vector3> pb = {Vector3(4, 8, -4), Vector3(1, 2, 3), Vector3(0, 0, 2.5f)};
    const std::vector<Vector3> na = {Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, 1)};
    const std::vector<Vector3> nb = {Vector3(0, 0, 1), Vector3(0, -1, 0), Vector3(1, 0, 0)};
    for (const auto& format : formats) {
        SCOPED_TRACE(testing::Message() << int(format[0]) << " " << int(format[1]) << " " << int(format[2]));
        // With a as the target, the blend overwrites the data it reads from, so both sources of a
        // vertex have to be read before that vertex is written.
        for (bool isTargetA : {false, true}) {
            GFXMeshSubset target, a, b;
            Give(a, MakeVertices(pa, na, format[1]));
            Give(b, MakeVertices(pb, nb, format[2]));
            GFXMeshSubset* into = &a;
            if (!isTargetA) {
                Give(target, MakeVertices({Vector3(9, 9, 9), Vector3(9, 9, 9), Vector3(9, 9, 9)}, {}, format[0]));
                into = &target;
            }
            EXPECT_TRUE(into->MorphVertices(&a, &b, 0.25f, true, true, false, 0.0f));
            for (uint32_t i = 0; i < 3; ++i) {
                const Vector3 p = Read(into->GetVertexBuffer(), i, kGFXVertexPosition);
                const Vector3 n = Read(into->GetVertexBuffer(), i, kGFXVertexNormal);
                // The comparison is exact because these inputs and the factor 0.25 lose nothing in
                // float. The last vertex, for example, goes from (-4, 8, 0.5) towards (0, 0, 2.5)
                // and lands on (-3, 6, 1).
                EXPECT_EQ(p, pa[i] + (pb[i] - pa[i]) * 0.25f) << i;
                // Blended normals are not brought back to unit length: the first vertex gives
                // (0.75, 0, 0.25), and the opposite pair of the second gives (0, 0.5, 0).
                EXPECT_EQ(n, na[i] + (nb[i] - na[i]) * 0.25f) << i;
            }
        }
    }
}

// Sources and target of one format, two vertices a step with one left over or not, and formats whose strides put
// the vertices on any 4-byte boundary (1: 32 bytes, 8: 36): every vertex's chosen components blended, every other
// byte of the target untouched.
TEST(GFXMeshSubsetMorph, EveryVertexOfAnyCountInOneFormat) {
    const bool blends[][2] = {{true, true}, {true, false}, {false, true}};  // positions, normals
    for (const uint8_t format : {uint8_t(1), uint8_t(2), uint8_t(8), uint8_t(9)}) {
        // Counts 1 to 5 cover a lone vertex, whole pairs, and pairs followed by one left over.
        for (uint32_t count = 1; count <= 5; ++count) {
            std::vector<Vector3> pa, pb, na, nb;
            for (uint32_t i = 0; i < count; ++i) {
                const float x = float(i);
                // The values differ from vertex to vertex, so a result written to the wrong vertex
                // shows. They are also small whole numbers, which keep the blend at 0.75 exact:
                // vertex 4 goes from (4, -4, 8) towards (0, 16, 1) and lands on (1, 11, 2.75).
                pa.push_back(Vector3(x, -x, 2 * x));
                pb.push_back(Vector3(4 - x, x * x, 1));
                na.push_back(Vector3(0, 1, x));
                nb.push_back(Vector3(x, 0, -1));
            }
            for (const auto& blend : blends) {
                for (bool isTargetA : {false, true}) {
                    SCOPED_TRACE(testing::Message() << "format " << int(format) << ", " << count << " vertices, "
                                                    << blend[0] << blend[1] << isTargetA);
                    GFXMeshSubset target, a, b;
                    Give(a, MakeVertices(pa, na, format));
                    Give(b, MakeVertices(pb, nb, format));
                    GFXMeshSubset* into = &a;
                    if (!isTargetA) {
                        Give(target, MakeVertices(std::vector<Vector3>(count, Vector3(9, 9, 9)), {}, format));
                        into = &target;
                    }
                    // The pointer is taken before the morph and read after it, so the checks below
                    // rely on the morph writing into the existing buffer and not replacing it.
                    const GFXVertexBuffer* out = into->GetVertexBuffer();
                    const uint32_t stride = out->GetStride();
                    const std::vector<uint8_t> before(out->GetData(), out->GetData() + size_t(count) * stride);
                    EXPECT_TRUE(into->MorphVertices(&a, &b, 0.75f, blend[0], blend[1], false, 0.0f));
                    const uint32_t position = out->GetComponentOffset(kGFXVertexPosition);
                    const uint32_t normal = out->GetComponentOffset(kGFXVertexNormal);
                    for (uint32_t i = 0; i < count; ++i) {
                        if (blend[0]) {
                            EXPECT_EQ(Read(out, i, kGFXVertexPosition), pa[i] + (pb[i] - pa[i]) * 0.75f) << i;
                        }
                        if (blend[1]) {
                            EXPECT_EQ(Read(out, i, kGFXVertexNormal), na[i] + (nb[i] - na[i]) * 0.75f) << i;
                        }
                        for (uint32_t k = 0; k < stride; ++k) {
                            // Skips the 12 bytes of each component that was asked for. With both
                            // chosen in the 32-byte format 1, the remaining 8 bytes are compared;
                            // with positions alone, the normal's bytes are compared as well.
                            if ((blend[0] && k >= position && k < position + 12) ||
                                (blend[1] && k >= normal && k < normal + 12))
                                continue;
                            EXPECT_EQ(out->GetData()[i * stride + k], before[i * stride + k]) << i << " byte " << k;
                        }
                    }
                }
            }
        }
    }
}

// A cube of 8 corners and 12 triangles: closed, no border.
void MakeCube(GFXMeshSubset& subset) {
    std::vector<Vector3> p;
    // The bits of i choose the signs: bit 0 is x, bit 1 is y and bit 2 is z. Corner 5, binary 101,
    // is (1, -1, 1).
    for (int i = 0; i < 8; ++i) p.push_back(Vector3(i & 1 ? 1.0f : -1.0f, i & 2 ? 1.0f : -1.0f, i & 4 ? 1.0f : -1.0f));
    std::vector<Vector3> n;
    for (const Vector3& v : p) n.push_back(Vector3(v.x * 0.57735f, v.y * 0.57735f, v.z * 0.57735f));
    Give(subset, MakeVertices(p, n));
    // Two triangles for each of the six sides. All 18 edges belong to exactly two triangles, which
    // is what makes the mesh closed.
    const std::vector<uint32_t> indices = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                                           2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
    GFXIndexBuffer* buffer = nullptr;
    ASSERT_TRUE(GFXIndexBuffer::Create(4, kGFXBufferUsageCPUOnly, 0, uint32_t(indices.size()), &buffer));
    ASSERT_TRUE(buffer->Lock(kLockModeWrite, 0, 0, 0));
    std::memcpy(buffer->GetLockPointer(), indices.data(), indices.size() * 4);
    buffer->Unlock();
    subset.SetIndexBuffer(buffer);
    buffer->Release();
    // Comes after the vertices are set, because the box is taken from them and the collapse
    // measures by it.
    subset.ComputeBoundingBox();
}

TEST(GFXMeshSubsetReduce, AClosedMeshGetsOneNarrowedLevelAndNoVertexMoves) {
    GFXMeshSubset cube;
    MakeCube(cube);
    const GFXVertexBuffer* vertices = cube.GetVertexBuffer();
    // A copy of the bytes, not a pointer, so that an in-place change to a vertex would show in the
    // comparison at the end.
    const std::vector<uint8_t> before(vertices->GetData(), vertices->GetData() + 8 * vertices->GetStride());

    LogRecorder log;
    // The first argument becomes the threshold of the new level and the second is the share of
    // faces to keep: half of 36 indices leaves at most 18.
    cube.ReduceFaces(0.25f, 0.5f);
    ASSERT_EQ(cube.GetLODCount(), 1u);
    EXPECT_NE(cube.GetFlags() & GFXMeshSubset::kFlagLevelsOfDetail, 0u);
    const GFXIndexBuffer* level = cube.GetLOD(0).indexBuffer;
    EXPECT_EQ(cube.GetLOD(0).threshold, 0.25f);
    EXPECT_EQ(level->GetIndexSize(), 2) << "narrowed by the optimisation";
    const uint32_t left = level->GetIndexCount();
    EXPECT_EQ(left % 3, 0u);
    EXPECT_LE(left, 18u) << "at least half of the 12 faces are gone";
    for (uint32_t i = 0; i < left; ++i) EXPECT_LT(level->ReadIndex(i), 8u);
    // The text depends on how many faces actually went. With 18 indices left it reads 6 faces
    // removed and 50% left; the cast to int cuts off any fraction of the percentage.
    char expected[64];
    std::snprintf(expected, sizeof(expected), "%d faces removed ( %d%% left )", int((36 - left) / 3),
                  int(double(left) / 36.0 * 100.0));
    ASSERT_FALSE(log.Get().empty());
    EXPECT_EQ(log.Get().back().text, expected);
    EXPECT_EQ(cube.GetVertexBuffer(), vertices);
    EXPECT_EQ(std::vector<uint8_t>(vertices->GetData(), vertices->GetData() + 8 * vertices->GetStride()), before);
    EXPECT_EQ(cube.GetIndexBuffer()->GetIndexCount(), 36u) << "the full level stays";

    // A keep ratio above 1 counts as 1: one collapse, one more level.
    cube.ReduceFaces(0.1f, 7.0f);
    ASSERT_EQ(cube.GetLODCount(), 2u);
    // Collapsing an edge of a closed mesh removes the two triangles on either side of it, so 36
    // indices become 30. It also shows that the second reduction starts from the full level: the
    // first level had 18 indices at most.
    EXPECT_EQ(cube.GetLOD(1).indexBuffer->GetIndexCount(), 30u);
}

TEST(GFXMeshSubsetReduce, EdgesBordersAndWhatCannotBeReduced) {
    // A single quad: the diagonal is shared, but both its ends are on the border.
    GFXMeshSubset quad;
    Give(quad, MakeVertices({Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(1, 1, 0), Vector3(0, 1, 0)}, {}));
    GFXIndexBuffer* indices = nullptr;
    ASSERT_TRUE(GFXIndexBuffer::Create(4, kGFXBufferUsageCPUOnly, 0, 6, &indices));
    ASSERT_TRUE(indices->Lock(kLockModeWrite, 0, 0, 0));
    const uint32_t quadIndices[6] = {0, 1, 2, 0, 2, 3};
    std::memcpy(indices->GetLockPointer(), quadIndices, sizeof(quadIndices));
    indices->Unlock();
    quad.SetIndexBuffer(indices);
    indices->Release();
    Array<GFXMeshSubset::Edge, kMemoryTagMeshes> edges;
    Array<uint32_t, kMemoryTagMeshes> border;
    // With no edge fit to collapse the call returns false, yet the border list is still filled,
    // here with all four corners.
    EXPECT_FALSE(quad.BuildEdgeList(edges, border));
    EXPECT_EQ(border.GetCount(), 4u);
    EXPECT_EQ(quad.ReduceFaces(0.5f, 0.5f), 0u);
    EXPECT_EQ(quad.GetLODCount(), 0u);

    // A fan of four triangles around a centre vertex 4: its spokes are the interior edges, each turned so that the
    // border vertex stays and the centre goes.
    GFXMeshSubset fan;
    Give(fan, MakeVertices({Vector3(0, 0, 0), Vector3(2, 0, 0), Vector3(2, 2, 0), Vector3(0, 2, 0), Vector3(1, 1, 0)},
                           {Vector3(0, 0, 1), Vector3(0, 0, 1), Vector3(0, 0, 1), Vector3(0, 0, 1),
                            Vector3(0, 0, 1)}));
    ASSERT_TRUE(GFXIndexBuffer::Create(4, kGFXBufferUsageCPUOnly, 0, 12, &indices));
    ASSERT_TRUE(indices->Lock(kLockModeWrite, 0, 0, 0));
    // Each triangle ends in the centre vertex 4. The outer edges belong to one triangle, which
    // puts vertices 0 to 3 on the border, and the four spokes belong to two.
    const uint32_t fanIndices[12] = {0, 1, 4, 1, 2, 4, 2, 3, 4, 3, 0, 4};
    std::memcpy(indices->GetLockPointer(), fanIndices, sizeof(fanIndices));
    indices->Unlock();
    fan.SetIndexBuffer(indices);
    indices->Release();
    ASSERT_TRUE(fan.BuildEdgeList(edges, border));
    ASSERT_EQ(edges.GetCount(), 4u);
    // The first vertex of an edge is the one that goes and the second is the one that stays.
    for (const GFXMeshSubset::Edge& e : edges) EXPECT_EQ(e.first, 4u);
    // Triangle (0, 1, 4) comes first. Its edge 0-1 is on the border, so the first interior edge
    // met is the spoke between 1 and 4.
    EXPECT_EQ(edges[0].second, 1u) << "listed in triangle order";

    // The box was never computed: the collapse measures by the computed one. Equal scores: the first edge.
    Array<uint32_t, kMemoryTagMeshes> working, removed;
    for (uint32_t i : fanIndices) working.Add(i);
    // The collapse reads vertex data, so the lock has to be held around the call.
    ASSERT_TRUE(fan.GetVertexBuffer()->Lock(kLockModeRead, 0, 0, 0));
    EXPECT_TRUE(fan.CollapseBestEdge(edges, border, working, fan.GetVertexBuffer(), removed));
    fan.GetVertexBuffer()->Unlock();
    // The removed entries are positions in the index list where a triangle starts, not triangle
    // numbers. Collapsing 4 into 1 flattens the triangles starting at 0 and 3, which both contain
    // the edge.
    EXPECT_EQ(std::vector<uint32_t>(removed.begin(), removed.end()), (std::vector<uint32_t>{0, 3}));
    // The two triangles left, (2, 3, 4) and (3, 0, 4), close up to the front in their old order,
    // with 4 replaced by 1.
    EXPECT_EQ(std::vector<uint32_t>(working.begin(), working.end()), (std::vector<uint32_t>{2, 3, 1, 3, 0, 1}));
    EXPECT_TRUE(edges.IsEmpty()) << "the centre's edges all ended on the border";

    // Indices naming no vertex are refused.
    GFXMeshSubset broken;
    Give(broken, MakeVertices({Vector3(0, 0, 0)}, {}));
    ASSERT_TRUE(GFXIndexBuffer::Create(4, kGFXBufferUsageCPUOnly, 0, 3, &indices));
    ASSERT_TRUE(indices->Lock(kLockModeWrite, 0, 0, 0));
    // The subset has a single vertex, so 0 is the one valid index here and 5 and 9 lie past the
    // end.
    const uint32_t far[3] = {0, 5, 9};
    std::memcpy(indices->GetLockPointer(), far, sizeof(far));
    indices->Unlock();
    broken.SetIndexBuffer(indices);
    indices->Release();
    EXPECT_EQ(broken.ReduceFaces(0.5f, 0.5f), 0u);
    EXPECT_EQ(broken.GetLODCount(), 0u);
}

}  // namespace

}  // namespace GFXMeshSubsetMorphReduceTestFile
