// The mesh generator's shapes of fixed layout: axes, line, box corners, box, sky box, the built-in model and the
// warped grid.
#include "EngineCore/LowLevel/Graphics/GFXMeshGenerator.h"

#include <cmath>

#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshGenerator_Build.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshGenerator_BuiltinModel.h"

namespace Nalvora {
namespace EngineCore {

using MeshBuild::VertexWriter;

namespace {

// A box corner by its signs and its texture coordinates.
struct Corner {
    // Each sign is 1 or -1 and picks the side of the centre on that axis.
    int8_t x, y, z;
    float u, v;
};

// Scales the signs by the half size and shifts by the centre: signs (1, -1, 1) with half (1, 2, 3)
// and centre (10, 0, 0) give (11, -2, 3).
Vector3 CornerOf(const Corner& c, const Vector3& half, const Vector3& centre) {
    return Vector3(centre.x + c.x * half.x, centre.y + c.y * half.y, centre.z + c.z * half.z);
}

// Two triangles per face, each facing outward.
constexpr Corner kBoxTriangles[12][3] = {
    {{1, 1, 1, 1, 0}, {1, 1, -1, 1, 1}, {-1, 1, -1, 0, 1}},       // +y
    {{-1, 1, -1, 0, 1}, {-1, 1, 1, 0, 0}, {1, 1, 1, 1, 0}},       // +y
    {{1, -1, 1, 1, 1}, {-1, -1, -1, 0, 0}, {1, -1, -1, 1, 0}},    // -y
    {{-1, -1, -1, 0, 0}, {1, -1, 1, 1, 1}, {-1, -1, 1, 0, 1}},    // -y
    {{-1, 1, 1, 1, 1}, {-1, 1, -1, 0, 1}, {-1, -1, -1, 0, 0}},    // -x
    {{-1, -1, -1, 0, 0}, {-1, -1, 1, 1, 0}, {-1, 1, 1, 1, 1}},    // -x
    {{1, 1, 1, 0, 1}, {1, -1, -1, 1, 0}, {1, 1, -1, 1, 1}},       // +x
    {{1, -1, -1, 1, 0}, {1, 1, 1, 0, 1}, {1, -1, 1, 0, 0}},       // +x
    {{1, 1, 1, 1, 1}, {-1, -1, 1, 0, 0}, {1, -1, 1, 1, 0}},       // +z
    {{-1, -1, 1, 0, 0}, {1, 1, 1, 1, 1}, {-1, 1, 1, 0, 1}},       // +z
    {{1, 1, -1, 0, 1}, {1, -1, -1, 0, 0}, {-1, -1, -1, 1, 0}},    // -z
    {{-1, -1, -1, 1, 0}, {-1, 1, -1, 1, 1}, {1, 1, -1, 0, 1}},    // -z
};

// The sky box faces in subset order (front z -, right x +, back z +, left x -, top y +, bottom y -): V0, V1, V2
// and V4 of the triangles (V0, V1, V2) and (V2, V4, V0), facing inward.
constexpr Corner kSkyFaces[6][4] = {
    {{1, 1, -1, 1, 1}, {-1, 1, -1, 0, 1}, {-1, -1, -1, 0, 0}, {1, -1, -1, 1, 0}},
    {{1, 1, 1, 1, 1}, {1, 1, -1, 0, 1}, {1, -1, -1, 0, 0}, {1, -1, 1, 1, 0}},
    {{1, 1, 1, 0, 1}, {1, -1, 1, 0, 0}, {-1, -1, 1, 1, 0}, {-1, 1, 1, 1, 1}},
    {{-1, 1, 1, 0, 1}, {-1, -1, 1, 0, 0}, {-1, -1, -1, 1, 0}, {-1, 1, -1, 1, 1}},
    {{1, 1, 1, 1, 1}, {-1, 1, 1, 0, 1}, {-1, 1, -1, 0, 0}, {1, 1, -1, 1, 0}},
    {{1, -1, 1, 1, 0}, {1, -1, -1, 1, 1}, {-1, -1, -1, 0, 1}, {-1, -1, 1, 0, 0}},
};

// The corners of the box corners shape, in their order.
constexpr int8_t kCornerSigns[8][3] = {{1, 1, 1},  {-1, 1, 1},  {1, -1, 1},  {1, 1, -1},
                                       {-1, -1, 1}, {-1, 1, -1}, {1, -1, -1}, {-1, -1, -1}};

// Grid line k of the warped grid.
float WarpedLine(int k) {
    return static_cast<float>(k) + std::sin(static_cast<float>(k) * 0.0625f * MeshBuild::kTwoPi);
}

// One observer for the whole program, null while nobody listens. The data pointer is handed back
// as given, so it must stay valid for as long as the observer is set.
GFXMeshGenerator::FillObserver g_fillObserver = nullptr;
void* g_fillObserverData = nullptr;

}  // namespace

void GFXMeshGenerator::SetFillObserverForTests(FillObserver observer, void* data) {
    g_fillObserver = observer;
    g_fillObserverData = data;
}

void GFXMeshGenerator::NotifyFilled(const GFXVertexBuffer* buffer) {
    if (g_fillObserver != nullptr) g_fillObserver(buffer, g_fillObserverData);
}

GFXMeshGenerator* GFXMeshGenerator::GetInstance() {
    // Made on first use rather than during static initialisation, so that the base's strings never precede
    // their manager.
    static GFXMeshGenerator generator;
    return &generator;
}

bool GFXMeshGenerator::BuildAxes(GFXMeshSubset* subset) {
    if (subset == nullptr) return false;
    // A line list takes vertices in pairs, so entries 0 and 1 are the x segment, 2 and 3 the y
    // segment, 4 and 5 the z segment.
    static const Vector3 kEnds[6] = {{-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}};
    VertexWriter writer;
    // A failed Begin returns before Finish, the step that hands the buffer to the subset, so the
    // subset is left alone.
    if (!writer.Begin(kGFXVertexFormatPositionTexCoord, 6)) return false;
    for (uint32_t i = 0; i < 6; ++i) writer.Vertex(i, kEnds[i], 0.0f, 0.0f);
    writer.Finish(subset, kGFXPrimitiveLineList);
    return true;
}

bool GFXMeshGenerator::BuildLine(GFXMeshSubset* subset) {
    if (subset == nullptr) return false;
    VertexWriter writer;
    if (!writer.Begin(kGFXVertexFormatPositionTexCoord, 2)) return false;
    writer.Vertex(0, Vector3(0, 0, 0), 0.0f, 0.0f);
    writer.Vertex(1, Vector3(1, 1, 1), 0.0f, 0.0f);
    writer.Finish(subset, kGFXPrimitiveLineList);
    return true;
}

bool GFXMeshGenerator::BuildBoxCorners(GFXMeshSubset* subset, const Vector3& size, const Vector3& centre) {
    if (subset == nullptr) return false;
    VertexWriter writer;
    // 8 corners times 3 segments times 2 ends.
    if (!writer.Begin(kGFXVertexFormatPositionNormalTexCoord, 48)) return false;
    const Vector3 half = size * 0.5f;
    // The inner ends lie at a quarter of the size from the centre and the corners at half, so each
    // segment is a quarter of the edge long: with size 8 around 0 it runs from 4 to 2.
    const Vector3 quarter = size * 0.25f;
    for (uint32_t k = 0; k < 8; ++k) {
        const int8_t* s = kCornerSigns[k];
        const Vector3 corner(centre.x + s[0] * half.x, centre.y + s[1] * half.y, centre.z + s[2] * half.z);
        Vector3 ends[3] = {corner, corner, corner};
        // Each end leaves the corner along one axis only, which keeps the segment on an edge of
        // the box.
        ends[0].x = centre.x + s[0] * quarter.x;
        ends[1].y = centre.y + s[1] * quarter.y;
        ends[2].z = centre.z + s[2] * quarter.z;
        for (uint32_t j = 0; j < 3; ++j) {
            // Six vertices per corner, two per segment: corner 2, segment 1 fills vertices 14 and
            // 15.
            writer.Vertex(6 * k + 2 * j, corner, 0.0f, 0.0f);
            writer.Vertex(6 * k + 2 * j + 1, ends[j], 0.0f, 0.0f);
        }
    }
    // The format has a normal for each vertex but a line has no face to take one from, so all get
    // the same upward normal.
    for (uint32_t i = 0; i < 48; ++i) writer.Normal(i, Vector3(0, 1, 0));
    writer.Finish(subset, kGFXPrimitiveLineList);
    return true;
}

bool GFXMeshGenerator::BuildBox(GFXMeshSubset* subset, const Vector3& size, const Vector3& centre) {
    if (subset == nullptr) return false;
    VertexWriter writer;
    // 12 triangles of 3 vertices, none shared at this stage, because a box corner needs a
    // different normal on each of the three faces that meet there.
    if (!writer.Begin(kGFXVertexFormatPositionNormalTexCoord, 36)) return false;
    const Vector3 half = size * 0.5f;
    for (uint32_t t = 0; t < 12; ++t) {
        for (uint32_t k = 0; k < 3; ++k) {
            const Corner& c = kBoxTriangles[t][k];
            writer.Vertex(3 * t + k, CornerOf(c, half, centre), c.u, c.v);
        }
    }
    writer.Finish(subset, kGFXPrimitiveTriangleList);
    // True here and false in BuildBuiltinModel: this method writes no normals, while the model
    // brings its own.
    MeshBuild::FinishTriangles(subset, true);
    return true;
}

bool GFXMeshGenerator::BuildSkyBox(GFXMesh* mesh, const Vector3& size) {
    if (mesh == nullptr) return false;
    GFXMeshSubset* subsets[6];
    // All six are requested before any is checked; the array order is the face order of kSkyFaces,
    // which Finish relies on below to pair writer i with subset i.
    for (GFXMeshSubset*& subset : subsets) subset = mesh->AddSubset();
    for (GFXMeshSubset* subset : subsets) {
        if (subset == nullptr) return false;
    }
    // Every buffer is created before any is attached, so a failure part way leaves no subset
    // filled while others are empty.
    VertexWriter writers[6];
    for (uint32_t i = 0; i < 6; ++i) {
        if (!writers[i].Begin(kGFXVertexFormatPositionNormalTexCoord, 6)) {
            // Nothing is attached: the buffers made so far go.
            for (uint32_t j = 0; j < i; ++j) writers[j].Detach()->Release();
            return false;
        }
    }
    const Vector3 half = size * 0.5f;
    // Turns the four stored corners into two triangles sharing the diagonal from entry 0 to entry
    // 2. The corner called V4 is entry 3 of its row.
    static const uint32_t kOrder[6] = {0, 1, 2, 2, 3, 0};  // V0, V1, V2, V2, V4, V0
    for (uint32_t face = 0; face < 6; ++face) {
        for (uint32_t i = 0; i < 6; ++i) {
            const Corner& c = kSkyFaces[face][kOrder[i]];
            writers[face].Vertex(i, CornerOf(c, half, Vector3()), c.u, c.v);
        }
    }
    for (uint32_t i = 0; i < 6; ++i) writers[i].Finish(subsets[i], kGFXPrimitiveTriangleList);
    // Normals are computed while each triangle still has its own vertices. Of a face's six, 0 and
    // 5 are the same corner, as are 2 and 3, so four distinct vertices remain for welding.
    for (GFXMeshSubset* subset : subsets) subset->ComputeFaceNormals();
    for (GFXMeshSubset* subset : subsets) subset->CreateDefaultIndexBuffer();
    for (GFXMeshSubset* subset : subsets) subset->WeldVertices();
    return true;
}

bool GFXMeshGenerator::BuildBuiltinModel(GFXMesh* mesh) {
    if (mesh == nullptr) return false;
    GFXMeshSubset* subset = mesh->AddSubset();
    if (subset == nullptr) return false;
    using namespace BuiltinModel;
    VertexWriter writer;
    if (!writer.Begin(kGFXVertexFormatPositionNormalTexCoord, 3 * kTriangleCount)) return false;
    for (uint32_t t = 0; t < kTriangleCount; ++t) {
        // Nine byte indices per triangle: entries 0 to 2 choose positions, 3 to 5 normals and 6 to
        // 8 texture coordinates. A byte index can reach at most 256 entries of a table.
        const uint8_t* record = kTriangles[t];
        for (uint32_t k = 0; k < 3; ++k) {
            const float* p = kPositions[record[k]];
            const float* n = kNormals[record[3 + k]];
            const float* uv = kTexCoords[record[6 + k]];
            // Doubled first, then raised by 0.3, so a stored y of 0.5 becomes 1.3. The scale is
            // the same on all axes, so the stored normals still fit.
            writer.Position(3 * t + k, Vector3(2.0f * p[0], 2.0f * p[1] + 0.3f, 2.0f * p[2]));
            writer.Normal(3 * t + k, Vector3(n[0], n[1], n[2]));
            writer.TexCoord(3 * t + k, uv[0], uv[1]);
        }
    }
    writer.Finish(subset, kGFXPrimitiveTriangleList);
    MeshBuild::FinishTriangles(subset, false);
    return true;
}

bool GFXMeshGenerator::BuildWarpedGrid(GFXMesh* mesh) {
    if (mesh == nullptr) return false;
    GFXMeshSubset* subset = mesh->AddSubset();
    if (subset == nullptr) return false;
    VertexWriter writer;
    // 16 x 16 cells of two triangles, 6 vertices each.
    if (!writer.Begin(kGFXVertexFormatPositionNormalTexCoord, 1536)) return false;
    for (int a = 0; a < 16; ++a) {
        for (int b = 0; b < 16; ++b) {
            const float x0 = WarpedLine(b - 8);
            const float x1 = WarpedLine(b - 7);
            const float y0 = WarpedLine(a - 8);
            const float y1 = WarpedLine(a - 7);
            // Texture coordinates step evenly by 1/16 although the lines are warped, so the
            // texture stretches with the cells. v runs against y: 1 at the lowest line, 0 at the
            // highest.
            const float u0 = b / 16.0f;
            const float u1 = (b + 1) / 16.0f;
            const float v0 = 1.0f - a / 16.0f;
            const float v1 = 1.0f - (a + 1) / 16.0f;
            // Row a, column b: cell (1, 2) starts at 6 * 18 = 108, and the last cell, (15, 15),
            // fills 1530 to 1535, the end of the buffer.
            const uint32_t first = 6 * (16 * a + b);
            // Both triangles run counterclockwise seen from +z and share the diagonal from (x0,
            // y0) to (x1, y1). Changing the order of one would turn its face normal to -z.
            writer.Vertex(first, Vector3(x1, y1, 0), u1, v1);
            writer.Vertex(first + 1, Vector3(x0, y1, 0), u0, v1);
            writer.Vertex(first + 2, Vector3(x0, y0, 0), u0, v0);
            writer.Vertex(first + 3, Vector3(x1, y0, 0), u1, v0);
            writer.Vertex(first + 4, Vector3(x1, y1, 0), u1, v1);
            writer.Vertex(first + 5, Vector3(x0, y0, 0), u0, v0);
        }
    }
    writer.Finish(subset, kGFXPrimitiveTriangleList);
    MeshBuild::FinishTriangles(subset, true);
    return true;
}

}  // namespace EngineCore
}  // namespace Nalvora
