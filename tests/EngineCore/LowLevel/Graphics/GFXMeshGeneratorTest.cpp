// The procedural mesh builders: the vertices each writes (seen through the generator's fill observer, before the
// subset's normal, index and weld steps change them), the subsets they leave, refused arguments, the height map's
// progress reports, and a large sphere through the whole pipeline.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include "EngineCore/Kernel/ResourceTestBasics.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshGenerator.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"
#include "Support/EventWait.h"

namespace GFXMeshGeneratorTestFile {

namespace {

using namespace Nalvora::EngineCore;

// Absolute, not relative. Near 300 neighbouring floats are about 3e-5 apart, so coordinates such
// as 304 have to match exactly, while those near 1 may be off by many steps.
constexpr float kTolerance = 2e-5f;

// The vertices of one buffer: positions, normals and texture coordinates by the buffer's offsets.
struct Vertices {
    uint8_t format = 0;
    uint32_t count = 0;
    uint32_t stride = 0;
    uint8_t offsets[kGFXVertexComponentCount] = {};
    std::vector<uint8_t> bytes;

    // Copies the bytes, so the values stay readable after the buffer is changed, replaced or
    // freed. It serves both for buffers caught during a build and for a subset's finished buffer.
    explicit Vertices(const GFXVertexBuffer* buffer) {
        format = buffer->GetFormat();
        count = buffer->GetVertexCount();
        stride = buffer->GetStride();
        for (int c = 0; c < kGFXVertexComponentCount; ++c) {
            offsets[c] = buffer->GetComponentOffset(static_cast<GFXVertexComponent>(c));
        }
        // Without data the byte array stays empty although the count is kept, so no vertex may be
        // read then.
        if (buffer->GetData() != nullptr) bytes.assign(buffer->GetData(), buffer->GetData() + count * stride);
    }
    // Copied bytewise because the address inside the byte array need not be aligned for a vector.
    // Neither argument is checked: i must be below count and the format must contain the
    // component.
    Vector3 Read3(uint32_t i, GFXVertexComponent c) const {
        Vector3 v;
        std::memcpy(&v, bytes.data() + i * stride + offsets[c], sizeof(v));
        return v;
    }
    Vector3 Position(uint32_t i) const { return Read3(i, kGFXVertexPosition); }
    Vector3 Normal(uint32_t i) const { return Read3(i, kGFXVertexNormal); }
    Vector2 TexCoord(uint32_t i) const {
        Vector2 v;
        std::memcpy(&v, bytes.data() + i * stride + offsets[kGFXVertexTexCoord0], sizeof(v));
        return v;
    }
};

// Collects every buffer a builder fills while it lives.
class FillRecorder {
public:
    // The generator keeps the address of this object, so the recorder must stay where it is. The
    // destructor removes whichever observer is set, so two recorders must not overlap.
    FillRecorder() { GFXMeshGenerator::SetFillObserverForTests(&OnFilled, this); }
    ~FillRecorder() { GFXMeshGenerator::SetFillObserverForTests(nullptr, nullptr); }
    std::vector<Vertices> filled;

private:
    // Runs during the build and copies the buffer at once. Adding an element can move the earlier
    // ones, so a reference into filled holds only until the next build.
    static void OnFilled(const GFXVertexBuffer* buffer, void* data) {
        static_cast<FillRecorder*>(data)->filled.emplace_back(buffer);
    }
};

// A macro rather than a function, so that a failure names the line of the check. The argument is
// evaluated once, and the loop makes the whole a single statement that can follow a for or an if.
#define EXPECT_VECTOR(actual, ex, ey, ez)                 \
    do {                                                  \
        const Vector3 v_ = (actual);                      \
        EXPECT_NEAR(v_.x, (ex), kTolerance) << #actual;   \
        EXPECT_NEAR(v_.y, (ey), kTolerance) << #actual;   \
        EXPECT_NEAR(v_.z, (ez), kTolerance) << #actual;   \
    } while (0)

#define EXPECT_UV(actual, eu, ev)                         \
    do {                                                  \
        const Vector2 v_ = (actual);                      \
        EXPECT_NEAR(v_.x, (eu), kTolerance) << #actual;   \
        EXPECT_NEAR(v_.y, (ev), kTolerance) << #actual;   \
    } while (0)

// The winding decides the sign. For (0,0,0), (1,0,0), (0,1,0) the edges are (1,0,0) and (-1,1,0),
// scaled to unit length, and the normal is (0,0,1): counterclockwise seen from the front.
Vector3 FaceNormal(const Vector3& a, const Vector3& b, const Vector3& c) {
    return Normalized(Cross(Normalized(b - a), Normalized(c - b)));
}

// Each indexed triangle's face normal, its stored normals and the direction from the centre through its centroid:
// +1 when every triangle faces away from the centre with its stored normals equal to the face normal, -1 when every
// one faces the centre, 0 otherwise.
int Facing(const GFXMeshSubset* subset, const Vector3& centre) {
    const Vertices vertices(subset->GetVertexBuffer());
    const GFXIndexBuffer* indices = subset->GetIndexBuffer();
    int outward = 0;
    int inward = 0;
    // Steps through whole triangles only; one or two indices left at the end are ignored.
    for (uint32_t k = 0; k + 3 <= indices->GetIndexCount(); k += 3) {
        const uint32_t i[3] = {indices->ReadIndex(k), indices->ReadIndex(k + 1), indices->ReadIndex(k + 2)};
        const Vector3 p[3] = {vertices.Position(i[0]), vertices.Position(i[1]), vertices.Position(i[2])};
        const Vector3 face = FaceNormal(p[0], p[1], p[2]);
        for (uint32_t j = 0; j < 3; ++j) {
            // A cosine of 0.999 allows about 2.6 degrees. Normals averaged over neighbouring faces
            // miss this by more on a box, so the check also proves that welding kept the faces
            // apart.
            if (Dot(vertices.Normal(i[j]), face) < 0.999f) return 0;
        }
        // Positive when the centroid lies on the side the face looks to, seen from the centre. A
        // centre in the triangle's own plane gives 0, which counts as inward, so callers checking
        // a flat shape place the centre well off it.
        const float side = Dot(face, (p[0] + p[1] + p[2]) * (1.0f / 3) - centre);
        (side > 0 ? outward : inward) += 1;
    }
    // Both directions mixed, or no triangle at all, end as 0.
    if (inward == 0 && outward > 0) return 1;
    return outward == 0 && inward > 0 ? -1 : 0;
}

// Releases the mesh even when a failed ASSERT leaves the test early.
struct MeshHolder {
    GFXMesh* mesh = GFXMesh::Create();
    ~MeshHolder() {
        if (mesh != nullptr) mesh->Release();
    }
};

GFXMeshGenerator& Generator() { return *GFXMeshGenerator::GetInstance(); }

TEST(GFXMeshGenerator, WeldingMergesVerticesEqualWithinTheFormatsTolerances) {
    // Two triangles sharing an edge through vertices 3 and 4, copies of 1 and 2 moved by the offset along x; the
    // format decides whether the copies are equal.
    for (const auto& [format, offset, expected] : std::vector<std::tuple<uint8_t, float, uint32_t>>{
             {kGFXVertexFormatPositionNormalTexCoord, 0.00005f, 4},
             {kGFXVertexFormatPositionNormalTexCoord, 0.0002f, 6},
             {kGFXVertexFormatPositionColor, 0.00005f, 4},
             {kGFXVertexFormatPositionNormalColorTexCoord2, 0.0f, 6}}) {
        SCOPED_TRACE(testing::Message() << int(format) << " " << offset);
        GFXVertexBuffer* buffer = nullptr;
        ASSERT_TRUE(GFXVertexBuffer::Create(format, kGFXBufferUsageCPUOnly, 0, 6, &buffer));
        // With an offset of 0 corners 3 and 4 coincide with 1 and 2. The offset moves only these
        // two copies, leaving corners 0 and 5 without a partner.
        const Vector3 corners[6] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1 + offset, 0, 0}, {offset, 1, 0}, {1, 1, 0}};
        ASSERT_TRUE(buffer->Lock(kLockModeWrite, 0, 0, 0));
        for (uint32_t i = 0; i < 6; ++i) {
            std::memcpy(buffer->GetLockPointer() + i * buffer->GetStride() +
                            buffer->GetComponentOffset(kGFXVertexPosition),
                        &corners[i], sizeof(Vector3));
        }
        buffer->Unlock();
        GFXMeshSubset subset;
        subset.SetVertexBuffer(buffer);
        // Gives up the test's own reference. The subset holds the buffer from here on, and welding
        // may put another in its place, so the code below asks the subset for it again.
        buffer->Release();
        EXPECT_FALSE(subset.WeldVertices());  // no index buffer yet
        ASSERT_TRUE(subset.CreateDefaultIndexBuffer());
        ASSERT_TRUE(subset.WeldVertices());
        // Merging both copies leaves 6 - 2 = 4 vertices. An offset of 0.00005 is within the
        // tolerance and 0.0002 is not; the last format keeps all 6 even when the positions are
        // identical.
        EXPECT_EQ(subset.GetVertexBuffer()->GetVertexCount(), expected);
        // The drawn triangles keep their corners.
        const Vertices welded(subset.GetVertexBuffer());
        for (uint32_t k = 0; k < 6; ++k) {
            const Vector3 p = welded.Position(subset.GetIndexBuffer()->ReadIndex(k));
            // A merged corner may carry its partner's x, which differs by the offset. The offset
            // never touches y, so that has to be exact.
            EXPECT_NEAR(p.x, corners[k].x, 0.0002f);
            EXPECT_EQ(p.y, corners[k].y);
        }
    }
}

TEST(GFXMeshGenerator, BoxesWriteTheirCornersAndWeldToFacesThatPointTheRightWay) {
    FillRecorder recorder;
    GFXMeshSubset box;
    ASSERT_TRUE(Generator().BuildBox(&box, Vector3(1, 1, 1), Vector3(0, 0, 0)));
    ASSERT_EQ(recorder.filled.size(), 1u);
    ASSERT_EQ(recorder.filled[0].count, 36u);
    for (uint32_t i = 0; i < 36; ++i) {
        const Vector3 p = recorder.filled[0].Position(i);
        // Each corner of the unit box lies 0.5 from the centre along every axis, which sums to
        // 1.5. Halves are exact in float, so no tolerance is needed.
        EXPECT_EQ(std::fabs(p.x) + std::fabs(p.y) + std::fabs(p.z), 1.5f) << i;
    }
    // Each face's six vertices weld to four, and 6 x 4 = 24. Corners shared by several faces stay
    // separate because their normals differ; merging them too would leave 8.
    EXPECT_EQ(box.GetVertexBuffer()->GetVertexCount(), 24u);
    ASSERT_NE(box.GetIndexBuffer(), nullptr);
    EXPECT_EQ(box.GetIndexBuffer()->GetIndexCount(), 36u);
    EXPECT_EQ(Facing(&box, Vector3()), 1);

    MeshHolder sky;
    ASSERT_TRUE(Generator().BuildSkyBox(sky.mesh, Vector3(2, 2, 2)));
    ASSERT_EQ(sky.mesh->GetSubsetCount(), 6u);
    for (uint32_t s = 0; s < 6; ++s) {
        SCOPED_TRACE(s);
        const GFXMeshSubset* face = sky.mesh->GetSubset(s);
        // The sky box is seen from inside, so its faces look towards the centre, the opposite of
        // the plain box.
        EXPECT_EQ(Facing(face, Vector3()), -1);
        EXPECT_EQ(face->GetIndexBuffer()->GetIndexCount(), 6u);
        const Vertices vertices(face->GetVertexBuffer());
        EXPECT_EQ(vertices.count, 4u);
        for (uint32_t i = 0; i < vertices.count; ++i) {
            const Vector3 p = vertices.Position(i);
            EXPECT_EQ(std::fabs(p.x) + std::fabs(p.y) + std::fabs(p.z), 3.0f);
            if (s == 0) {
                EXPECT_EQ(p.z, -1.0f);
            }
            if (s == 4) {
                EXPECT_EQ(p.y, 1.0f);
            }
        }
    }

    // Drops the fills of the two boxes above, so that index 0 is the next build.
    recorder.filled.clear();
    GFXMeshSubset corners;
    ASSERT_TRUE(Generator().BuildBoxCorners(&corners, Vector3(2, 4, 8), Vector3(100, 200, 300)));
    const Vertices& written = recorder.filled.at(0);
    // Eight corners with three short lines of two ends each: 8 x 3 x 2 = 48.
    ASSERT_EQ(written.count, 48u);
    EXPECT_VECTOR(written.Position(0), 101, 202, 304);
    // Each line reaches a quarter of the edge inward: 2 / 4 = 0.5 takes x from 101 to 100.5, and
    // at the end of the list 8 / 4 = 2 takes z from 296 to 298.
    EXPECT_VECTOR(written.Position(1), 100.5f, 202, 304);
    EXPECT_VECTOR(written.Position(46), 99, 198, 296);
    EXPECT_VECTOR(written.Position(47), 99, 198, 298);
    EXPECT_VECTOR(written.Normal(47), 0, 1, 0);
    EXPECT_EQ(corners.GetPrimitiveType(), kGFXPrimitiveLineList);
    EXPECT_EQ(corners.GetIndexBuffer(), nullptr);
}

TEST(GFXMeshGenerator, LinesGridAndTheBuiltinModel) {
    // Axes and line: line lists of format 20 without index buffer.
    for (const auto& [isAxes, count] : std::vector<std::tuple<bool, uint32_t>>{{true, 6}, {false, 2}}) {
        GFXMeshSubset subset;
        ASSERT_TRUE(isAxes ? Generator().BuildAxes(&subset) : Generator().BuildLine(&subset));
        EXPECT_EQ(subset.GetPrimitiveType(), kGFXPrimitiveLineList);
        EXPECT_EQ(subset.GetIndexBuffer(), nullptr);
        EXPECT_EQ(subset.GetFlags() & GFXMeshSubset::kFlagIndexed, 0u);
        const Vertices vertices(subset.GetVertexBuffer());
        EXPECT_EQ(vertices.format, kGFXVertexFormatPositionTexCoord);
        ASSERT_EQ(vertices.count, count);
        // The last vertex written is the tip of the z axis, (0,0,1), or the far end of the line,
        // (1,1,1).
        EXPECT_VECTOR(vertices.Position(count - 1), isAxes ? 0 : 1, isAxes ? 0 : 1, 1);
    }

    FillRecorder recorder;
    MeshHolder grid;
    ASSERT_TRUE(Generator().BuildWarpedGrid(grid.mesh));
    const Vertices& cells = recorder.filled.at(0);
    // 512 triangles of three vertices, not yet shared between neighbours.
    ASSERT_EQ(cells.count, 1536u);
    EXPECT_VECTOR(cells.Position(0), -7.382683f, -7.382683f, 0);
    // u grows with x while v falls as y grows, so the first and the last vertex, at opposite
    // corners, have u and v exchanged.
    EXPECT_UV(cells.TexCoord(0), 0.0625f, 0.9375f);
    EXPECT_VECTOR(cells.Position(1535), 7.382683f, 7.382683f, 0);
    EXPECT_UV(cells.TexCoord(1535), 0.9375f, 0.0625f);
    const GFXMeshSubset* gridSubset = grid.mesh->GetSubset(0);
    const Vertices welded(gridSubset->GetVertexBuffer());
    // The grid is distorted only within the plane z = 0, so after welding every normal must still
    // be exactly the plane's.
    for (uint32_t i = 0; i < welded.count; ++i) EXPECT_VECTOR(welded.Normal(i), 0, 0, 1);

    recorder.filled.clear();
    MeshHolder model;
    ASSERT_TRUE(Generator().BuildBuiltinModel(model.mesh));
    const Vertices& corners = recorder.filled.at(0);
    ASSERT_EQ(corners.count, 1110u);
    for (uint32_t i = 0; i < 3; ++i) EXPECT_VECTOR(corners.Normal(i), 1, 0, 0);
    // Starts from a real corner, so the box needs no artificial extreme values to grow from.
    Box bounds(corners.Position(0), corners.Position(0));
    for (uint32_t t = 0; t < 370; ++t) {
        const Vector3 face =
            FaceNormal(corners.Position(3 * t), corners.Position(3 * t + 1), corners.Position(3 * t + 2));
        for (uint32_t k = 0; k < 3; ++k) {
            const Vector3 p = corners.Position(3 * t + k);
            // The stored normals may be smoothed and need not equal the face normal, but they must
            // lie on the side the winding faces, or lighting and culling would disagree.
            EXPECT_GT(Dot(corners.Normal(3 * t + k), face), 0.0f) << "triangle " << t;
            EXPECT_NEAR(corners.Normal(3 * t + k).GetLength(), 1.0f, 1e-5f);
            bounds.min =
                Vector3(std::fmin(bounds.min.x, p.x), std::fmin(bounds.min.y, p.y), std::fmin(bounds.min.z, p.z));
            bounds.max =
                Vector3(std::fmax(bounds.max.x, p.x), std::fmax(bounds.max.y, p.y), std::fmax(bounds.max.z, p.z));
        }
    }
    EXPECT_VECTOR(bounds.min, -0.259722f, -0.287116f, -1);
    EXPECT_VECTOR(bounds.max, 0.259722f, 0.887116f, 1);
    EXPECT_NE(model.mesh->GetSubset(0)->GetIndexBuffer(), nullptr);
}

TEST(GFXMeshGenerator, ShapesOfRevolutionWriteTheirVerticesInOrder) {
    FillRecorder recorder;
    GFXMeshSubset subset;
    ASSERT_TRUE(Generator().BuildTorus(&subset, 2, 0.5f, 4, 3));
    // 4 x 3 quads of six vertices.
    ASSERT_EQ(recorder.filled.back().count, 72u);
    EXPECT_VECTOR(recorder.filled.back().Position(0), 2.5f, 0, 0);
    EXPECT_UV(recorder.filled.back().TexCoord(0), 0, 1);
    // One step of three around the tube is 120 degrees: 2 + 0.5 x cos 120 = 1.75 from the axis and
    // 0.5 x sin 120 = 0.433 along z. The texture's v runs down from 1, so it is 1 - 1/3 here.
    EXPECT_VECTOR(recorder.filled.back().Position(1), 1.75f, 0, 0.4330127f);
    EXPECT_UV(recorder.filled.back().TexCoord(1), 0, 0.6666667f);

    ASSERT_TRUE(Generator().BuildSphere(&subset, Vector3(10, 20, 30), 2, 4));
    // A copy, not a reference: the half sphere's build below adds to the recorder's list, which
    // may move its elements, and the bytes are compared afterwards.
    const Vertices sphere = recorder.filled.back();
    ASSERT_EQ(sphere.count, 96u);
    EXPECT_VECTOR(sphere.Position(0), 10, 22, 30);
    EXPECT_UV(sphere.TexCoord(0), 0, 0);
    // The first two vertices both sit on the pole and differ only in u, so this triangle has no
    // area. The third is one step of 45 degrees down, where 2 x cos 45 = 1.414 gives y = 21.414.
    EXPECT_VECTOR(sphere.Position(1), 10, 22, 30);
    EXPECT_UV(sphere.TexCoord(1), 0.25f, 0);
    EXPECT_VECTOR(sphere.Position(2), 10, 21.414214f, 31.414214f);
    EXPECT_UV(sphere.TexCoord(2), 0.25f, 0.25f);
    ASSERT_TRUE(Generator().BuildHalfSphere(&subset, Vector3(10, 20, 30), 2, 4));
    ASSERT_EQ(recorder.filled.back().count, 48u);
    // The half sphere is the first half of the full one, byte for byte: 48 of 96 vertices at 32
    // bytes each, which are three floats of position, three of normal and two of texture
    // coordinates.
    EXPECT_EQ(recorder.filled.back().bytes, std::vector<uint8_t>(sphere.bytes.begin(), sphere.bytes.begin() + 48 * 32));
    // An odd count: three strips of five quads, all in the buffer and all in the half z >= 30.
    ASSERT_TRUE(Generator().BuildHalfSphere(&subset, Vector3(10, 20, 30), 2, 5));
    const Vertices& odd = recorder.filled.back();
    // Half of five strips is rounded up to three, and 3 x 5 x 6 = 90. Sizing the buffer for 2.5
    // strips would give 75, too few for what is written.
    ASSERT_EQ(odd.count, 90u);
    for (uint32_t i = 0; i < odd.count; ++i) EXPECT_GE(odd.Position(i).z, 30.0f - kTolerance) << i;
    // A vertex left at zero would be about 37 from this centre, so the distance shows that the end
    // of the buffer was really filled.
    EXPECT_NEAR((odd.Position(89) - Vector3(10, 20, 30)).GetLength(), 2.0f, kTolerance);  // the last one written

    ASSERT_TRUE(Generator().BuildCylinder(&subset, 2, 3, Vector3(0, 1, 0), Vector3(10, 20, 30), 4, 2, 1, 1));
    const Vertices& cylinder = recorder.filled.back();
    // Each of the four slices writes its two side quads (12), then a base cap triangle (3) and a
    // top cap triangle (3): 18 x 4 = 72. The caps are thus interleaved with the sides, which
    // explains the indices 14 and 17.
    ASSERT_EQ(cylinder.count, 72u);
    EXPECT_VECTOR(cylinder.Position(0), 8, 20, 30);
    EXPECT_UV(cylinder.TexCoord(0), 0, 1);
    EXPECT_VECTOR(cylinder.Position(14), 10, 20, 30);  // the base cap's centre after 12 side vertices
    EXPECT_VECTOR(cylinder.Position(17), 10, 23, 30);  // then the top cap's
    ASSERT_TRUE(Generator().BuildCylinder(&subset, 1, 1, Vector3(1, 2, 3), Vector3(0, 0, 0), 4, 1, 0, 0));
    EXPECT_VECTOR(recorder.filled.back().Position(0), -0.534522f, 0.267261f, 0);
    EXPECT_NEAR(recorder.filled.back().Position(0).GetLength(), 0.597614f, kTolerance);

    ASSERT_TRUE(Generator().BuildCone(&subset, 2, 3, Vector3(0, 1, 0), Vector3(10, 20, 30), 4, 3, 1));
    const Vertices& cone = recorder.filled.back();
    // Each slice has one triangle at the tip (3), two quads below it (12) and one cap triangle
    // (3), again 18 x 4 = 72.
    ASSERT_EQ(cone.count, 72u);
    // The lower edge of the top stack lies two thirds up, at 20 + 2 = 22, where the radius has
    // shrunk to 2 / 3: x = 10 - 0.667.
    EXPECT_VECTOR(cone.Position(0), 9.333333f, 22, 30);
    EXPECT_UV(cone.TexCoord(0), 0, 0.3333333f);
    EXPECT_VECTOR(cone.Position(1), 10, 22, 30.666667f);
    EXPECT_UV(cone.TexCoord(1), 0.25f, 0.3333333f);
    EXPECT_VECTOR(cone.Position(2), 10, 23, 30);
    EXPECT_UV(cone.TexCoord(2), 1, 1);
    // No stacks and no cap: refused, the subset untouched.
    GFXMeshSubset untouched;
    // Remembered to show that the refusal comes before a buffer is filled; the observer must not
    // be called.
    const size_t builds = recorder.filled.size();
    EXPECT_FALSE(Generator().BuildCone(&untouched, 2, 3, Vector3(0, 1, 0), Vector3(), 4, 0, 0));
    EXPECT_EQ(untouched.GetVertexBuffer(), nullptr);
    EXPECT_EQ(recorder.filled.size(), builds);

    ASSERT_TRUE(Generator().BuildCircle(&subset, 2));
    const Vertices& circle = recorder.filled.back();
    // 32 segments need 33 points, because a line strip does not close itself: the last point
    // repeats the first.
    ASSERT_EQ(circle.count, 33u);
    EXPECT_EQ(circle.format, kGFXVertexFormatPositionColor);
    EXPECT_VECTOR(circle.Position(0), 2, 0, 0);
    EXPECT_VECTOR(circle.Position(32), 2, 0, 0);
    EXPECT_EQ(subset.GetPrimitiveType(), kGFXPrimitiveLineStrip);

    ASSERT_TRUE(Generator().BuildDisc(&subset, 3));
    // The disc is written as separate triangles, each starting at the centre.
    for (uint32_t t = 0; t < 32; ++t) EXPECT_VECTOR(recorder.filled.back().Position(3 * t), 0, 0, 0);

    // A count of 0: the lock of the empty buffer is tried and refused with its warning, the buffer attached,
    // true.
    ResourceTestSupport::LogRecorder log;
    ASSERT_TRUE(Generator().BuildTorus(&subset, 2, 1, 0, 3));
    EXPECT_EQ(subset.GetVertexBuffer()->GetVertexCount(), 0u);
    // The recorder was created just before this build, so the list holds this build's warnings
    // alone. Exactly one is expected.
    EXPECT_EQ(log.Warnings(), std::vector<std::string>{"Locking an empty vertex buffer"});
}

TEST(GFXMeshGenerator, ALargeSphereFinishesInSeconds) {
    FillRecorder recorder;
    GFXMeshSubset sphere;
    // The thread's processor time, which a loaded machine does not lengthen.
    const double start = TestFixtures::ThreadProcessorSeconds();
    ASSERT_TRUE(Generator().BuildSphere(&sphere, Vector3(), 1, 255));
    const double seconds = TestFixtures::ThreadProcessorSeconds() - start;
    // 255 x 255 quads of six vertices make 390150. Comparing each vertex with all the others would
    // take on the order of 10^11 steps, which the time limit below rules out.
    EXPECT_EQ(recorder.filled.at(0).count, 390150u);
    ASSERT_NE(sphere.GetIndexBuffer(), nullptr);
    EXPECT_EQ(sphere.GetIndexBuffer()->GetIndexCount(), 390150u);
    // A grid of 255 x 255 quads has 256 x 256 = 65536 distinct points, so a count below 70000
    // means that nearly all duplicates were found.
    EXPECT_LT(sphere.GetVertexBuffer()->GetVertexCount(), 70000u);
    EXPECT_LT(seconds, 60.0);  // sanitizer build; about 2 seconds optimised
    EXPECT_EQ(Facing(&sphere, Vector3()), 0);  // smooth normals: no longer the face normals
}

TEST(GFXMeshGenerator, PlanesAndHeightMaps) {
    FillRecorder recorder;
    MeshHolder unit;
    ASSERT_TRUE(Generator().BuildUnitPlane(unit.mesh));
    const Vertices& plane = recorder.filled.at(0);
    // The plane is four triangles meeting in its middle, not two, so that is 12 vertices; the
    // second vertex is the shared middle.
    ASSERT_EQ(plane.count, 12u);
    EXPECT_VECTOR(plane.Position(0), 0.5f, -0.5f, 0);
    EXPECT_UV(plane.TexCoord(0), 1, 0);
    EXPECT_VECTOR(plane.Position(1), 0, 0, 0);
    EXPECT_UV(plane.TexCoord(1), 0.5f, 0.5f);
    EXPECT_VECTOR(plane.Position(2), -0.5f, -0.5f, 0);
    EXPECT_UV(plane.TexCoord(2), 0, 0);
    // The centre is put behind the plane, so outward means facing +z.
    EXPECT_EQ(Facing(unit.mesh->GetSubset(0), Vector3(0, 0, -1)), 1);

    GFXMeshSubset subset;
    ASSERT_TRUE(Generator().BuildPlane(&subset, Vector3(), Vector3(2, 0, 0), Vector3(0, 0, -3), 2.5f, 1, 1));
    // A width of 2.5 in cells of 1 gives three columns, the last only 0.5 wide, with 12 vertices
    // each. It spans 0.75 to 1.25, hence the middle at 1.0 below. The direction vectors are not of
    // unit length, and the result shows that their length does not count.
    ASSERT_EQ(recorder.filled.back().count, 36u);
    EXPECT_VECTOR(recorder.filled.back().Position(25), 1.0f, 0, 0);  // the middle of the narrow last column
    ASSERT_TRUE(Generator().BuildPlane(&subset, Vector3(), Vector3(1, 0, 0), Vector3(0, 1, 0), 1, 2, 5));
    // Two cells of 12 vertices, although the requested cell size of 5 is larger than the whole
    // plane.
    EXPECT_EQ(recorder.filled.back().count, 24u);

    // The refused cases are zero, negative and NaN sizes, a zero and a NaN cell, and a division,
    // 1e30 / 1e-30, whose result is beyond the range of float and could not become a cell count.
    // NaN fails every ordered comparison, so a plain test for values below or equal to zero would
    // let it through.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const auto& [sizeU, sizeV, cell] : std::vector<std::tuple<float, float, float>>{
             {0, 1, 1}, {1, -1, 1}, {1, 1, 0}, {nan, 1, 1}, {1, 1, nan}, {1, 1e30f, 1e-30f}}) {
        SCOPED_TRACE(testing::Message() << sizeU << " " << sizeV << " " << cell);
        GFXMeshSubset refused;
        EXPECT_FALSE(Generator().BuildPlane(&refused, Vector3(), Vector3(1, 0, 0), Vector3(0, 1, 0), sizeU, sizeV,
                                            cell));
        EXPECT_EQ(refused.GetVertexBuffer(), nullptr);
    }

    // 3 x 3 samples in chunks of 2: four subsets, x outer and z inner.
    recorder.filled.clear();
    MeshHolder map;
    const uint8_t samples[9] = {10, 20, 30, 40, 50, 60, 70, 80, 90};
    ASSERT_TRUE(Generator().BuildHeightMap(map.mesh, Vector3(1, 0.1f, 1), 3, 3, samples, 2));
    ASSERT_EQ(recorder.filled.size(), 4u);
    // Three cells a side split into chunks of 2 and 1, so the subsets have 2 x 2, 2 x 1, 1 x 2 and
    // 1 x 1 cells of six vertices.
    const uint32_t counts[4] = {24, 12, 12, 6};
    for (uint32_t s = 0; s < 4; ++s) EXPECT_EQ(recorder.filled[s].count, counts[s]);
    EXPECT_EQ(map.mesh->GetSubsetCount(), 4u);
    // The map is centred on the origin, so x and z start at -3 / 2; the height is the first sample
    // scaled, 10 x 0.1 = 1.
    EXPECT_VECTOR(recorder.filled[0].Position(0), -1.5f, 1.0f, -1.5f);
    EXPECT_VECTOR(recorder.filled[0].Position(1), -0.5f, 3.0f, -0.5f);
    EXPECT_EQ(Facing(map.mesh->GetSubset(3), Vector3(0, -100, 0)), 1);  // one cell: facing up
    const Vertices last(map.mesh->GetSubset(3)->GetVertexBuffer());
    for (uint32_t i = 0; i < last.count; ++i) EXPECT_GT(last.Normal(i).y, 0.5f);
    EXPECT_GT(map.mesh->GetBoundingBox().max.y, 8.0f);

    // Missing arguments: false, nothing notified.
    GFXMeshGenerator& generator = Generator();
    struct Snapshot {
        uint32_t stage, total, current;
        bool operator==(const Snapshot& o) const {
            return stage == o.stage && total == o.total && current == o.current;
        }
    };
    std::vector<Snapshot> notified;
    // The lambda captures nothing, so the vector travels through the data pointer. The progress
    // values are read from the generator at the moment of each notification.
    generator.SetChangeCallbackWithData(
        [](void* data) {
            GFXMeshGenerator& g = *GFXMeshGenerator::GetInstance();
            static_cast<std::vector<Snapshot>*>(data)->push_back({g.GetStage(), g.GetTotal(), g.GetCurrent()});
        },
        &notified);
    EXPECT_FALSE(generator.BuildHeightMap(map.mesh, Vector3(1, 1, 1), 4, 2, nullptr, 2));
    EXPECT_FALSE(generator.BuildHeightMap(map.mesh, Vector3(1, 1, 1), 0, 2, samples, 2));
    EXPECT_FALSE(generator.BuildHeightMap(map.mesh, Vector3(1, 1, 1), 4, 2, samples, 0));
    // Refused arguments must be found before the progress values are touched, or a listener would
    // see a build that never starts.
    EXPECT_TRUE(notified.empty());

    // A 4 x 2 map: stage 0, count 8, steps 0 to 8 (one per cell); stage 1, count 4, steps 0 to 4.
    generator.Reset();
    MeshHolder small;
    ASSERT_TRUE(generator.BuildHeightMap(small.mesh, Vector3(1, 1, 1), 4, 2, samples, 2));
    // A notification follows each assignment, even one that changes nothing, which is why the same
    // snapshot appears twice.
    std::vector<Snapshot> expected = {{0, 0, 0}, {0, 8, 0}, {0, 8, 0}};
    for (uint32_t step = 1; step <= 8; ++step) expected.push_back({0, 8, step});
    // The new stage is announced before its total and its current step are replaced, so the old
    // values show through: {1, 8, 8}, then {1, 4, 8}, and only then {1, 4, 0}. A listener must
    // expect such mixed states.
    expected.push_back({1, 8, 8});
    expected.push_back({1, 4, 8});
    for (uint32_t step = 0; step <= 4; ++step) expected.push_back({1, 4, step});
    EXPECT_TRUE(notified == expected) << notified.size() << " notifications";
    // The generator is shared and outlives this test, while the vector is local. The callback has
    // to go before the next build, which would otherwise add to the list and later write to a dead
    // vector.
    generator.SetChangeCallbackWithData(nullptr, nullptr);

    // Seven by three in one chunk of 10: u reaches 3 / 10 along z, v 7 / 10 along x.
    recorder.filled.clear();
    MeshHolder wide;
    // One sample for each of the 7 x 3 cells; the heights do not matter here.
    const std::vector<uint8_t> flat(21, 0);
    ASSERT_TRUE(generator.BuildHeightMap(wide.mesh, Vector3(1, 1, 1), 7, 3, flat.data(), 10));
    float maxU = 0;
    float maxV = 0;
    for (uint32_t i = 0; i < recorder.filled.at(0).count; ++i) {
        maxU = std::fmax(maxU, recorder.filled[0].TexCoord(i).x);
        maxV = std::fmax(maxV, recorder.filled[0].TexCoord(i).y);
    }
    // The coordinates are divided by the chunk size, not by the map's own size, so a map smaller
    // than its chunk shows only part of the texture.
    EXPECT_NEAR(maxU, 0.3f, kTolerance);
    EXPECT_NEAR(maxV, 0.7f, kTolerance);
}

}  // namespace

}  // namespace GFXMeshGeneratorTestFile
