// The mesh generator's planes and height maps: planes of cells with four triangles around each cell centre, the
// unit plane, and height maps cut into square chunks of cells, one subset per chunk, with progress reports.
#include <cmath>

#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshGenerator.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshGenerator_Build.h"

namespace Nalvora {
namespace EngineCore {

using MeshBuild::VertexWriter;

namespace {

// The most vertices one builder asks for: their bytes must fit a buffer's 32-bit size.
constexpr uint64_t kMaxVertexCount = 0xFFFFFFFFull / 32;

// Cells of size s over a length: whole cells, and one narrower last cell when the remainder is not negligible.
// More cells than any buffer holds give kMaxVertexCount.
uint64_t CountCells(float length, float cell, bool& hasNarrowLast) {
    // For example, length 2.5 with cell 1 gives whole 2 and remainder 0.5: three cells, the last
    // half as wide.
    const float whole = std::floor(length / cell);
    // The negated comparison also catches a NaN quotient, and an infinite one, before the integer
    // cast below, which is undefined for both. hasNarrowLast keeps the caller's value on this
    // path.
    if (!(whole < static_cast<float>(kMaxVertexCount))) return kMaxVertexCount;
    const float remainder = length - whole * cell;
    // Rounding can leave a tiny remainder of either sign after an even division; counting it as a
    // cell would add a sliver at the edge.
    hasNarrowLast = !(std::fabs(remainder) < 1e-6f);
    return static_cast<uint64_t>(whole) + (hasNarrowLast ? 1 : 0);
}

bool IsPositiveSize(float value) { return value > 0.0f && std::isfinite(value); }

}  // namespace

// Counts the cells first, because the buffer is created with its final size, then writes twelve
// vertices per cell around the plane's centre. Each path that returns false does so before the
// subset is touched.
bool GFXMeshGenerator::BuildPlane(GFXMeshSubset* subset, const Vector3& centre, const Vector3& directionU,
                                  const Vector3& directionV, float sizeU, float sizeV, float cellSize) {
    // A size or cell size of 0 or below, or not a number, leaves the cell counts undefined.
    if (subset == nullptr || !IsPositiveSize(sizeU) || !IsPositiveSize(sizeV) || !IsPositiveSize(cellSize)) {
        return false;
    }
    const Vector3 u = Normalized(directionU);
    const Vector3 v = Normalized(directionV);
    // Limiting the cell to the shorter side gives at least one whole cell each way. Sizes 4 and 1
    // with cell size 2 use cell 1: four columns, one row.
    const float cell = std::fmin(std::fmin(cellSize, sizeU), sizeV);
    bool isNarrowU = false;
    bool isNarrowV = false;
    const uint64_t columns = CountCells(sizeU, cell, isNarrowU);
    const uint64_t rows = CountCells(sizeV, cell, isNarrowV);
    // The product is taken in 64 bits, where two counts capped by CountCells cannot overflow, and
    // is checked before it is narrowed to 32 bits.
    if (columns * rows * 12 > kMaxVertexCount) return false;
    VertexWriter writer;
    if (!writer.Begin(kGFXVertexFormatPositionNormalTexCoord, static_cast<uint32_t>(columns * rows * 12))) {
        return false;
    }
    if (writer.IsWriting()) {
        uint32_t i = 0;
        auto point = [&](float a, float b) { return centre + u * a + v * b; };
        for (uint64_t column = 0; column < columns; ++column) {
            // Each edge is computed from the column index, so rounding does not add up across the
            // plane. With sizeU 2.5 and cell 1 the columns start at -1.25, -0.25 and 0.75, and the
            // narrow last one ends at 1.25 instead of 1.75.
            const float p0 = -sizeU / 2 + column * cell;
            const float p1 = isNarrowU && column + 1 == columns ? sizeU / 2 : p0 + cell;
            for (uint64_t row = 0; row < rows; ++row) {
                const float q0 = -sizeV / 2 + row * cell;
                const float q1 = isNarrowV && row + 1 == rows ? sizeV / 2 : q0 + cell;
                const Vector3 middle = point((p0 + p1) / 2, (q0 + q1) / 2);
                const Vector3 c00 = point(p0, q0), c10 = point(p1, q0), c01 = point(p0, q1), c11 = point(p1, q1);
                // One triangle per cell edge, written as a, middle, b. This order winds all four
                // counter-clockwise seen from the side u x v points to; swapping a and b in one
                // entry would flip that triangle. Texture coordinates run from 0 to 1 in each
                // cell, the narrow ones included.
                const struct {
                    Vector3 a;
                    float au, av;
                    Vector3 b;
                    float bu, bv;
                } kTriangles[4] = {{c10, 1, 0, c00, 0, 0}, {c11, 1, 1, c10, 1, 0}, {c01, 0, 1, c11, 1, 1},
                                   {c00, 0, 0, c01, 0, 1}};
                for (const auto& t : kTriangles) {
                    writer.Vertex(i++, t.a, t.au, t.av);
                    writer.Vertex(i++, middle, 0.5f, 0.5f);
                    writer.Vertex(i++, t.b, t.bu, t.bv);
                }
            }
        }
    }
    writer.Finish(subset, kGFXPrimitiveTriangleList);
    // No normals were written above, so they have to be computed here, once Finish has attached
    // the buffer to the subset.
    MeshBuild::FinishTriangles(subset, true);
    return true;
}

bool GFXMeshGenerator::BuildUnitPlane(GFXMesh* mesh) {
    if (mesh == nullptr) return false;
    GFXMeshSubset* subset = mesh->AddSubset();
    if (subset == nullptr) return false;
    // One column and one row: twelve vertices, with corners at -0.5 and 0.5 in the XY plane.
    return BuildPlane(subset, Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0), 1.0f, 1.0f, 1.0f);
}

// Works in two stages: every chunk gets its own subset and unshared triangle vertices, then
// normals, indices and welding run as separate passes over the whole mesh.
bool GFXMeshGenerator::BuildHeightMap(GFXMesh* mesh, const Vector3& scale, uint32_t width, uint32_t height,
                                      const uint8_t* samples, uint32_t chunkSize) {
    if (mesh == nullptr || samples == nullptr || width == 0 || height == 0 || chunkSize == 0) return false;
    // A chunk is never larger than the map. Width 100 with chunkSize 64 gives two chunks of 64 and
    // 36 cells; height 40 gives one chunk 40 cells deep.
    const uint32_t chunkWidth = width < chunkSize ? width : chunkSize;
    const uint32_t chunkDepth = height < chunkSize ? height : chunkSize;
    // A chunk's vertices must fit one buffer.
    if (6ull * chunkWidth * chunkDepth > kMaxVertexCount) return false;
    const uint32_t chunksX = (width + chunkWidth - 1) / chunkWidth;
    const uint32_t chunksZ = (height + chunkDepth - 1) / chunkDepth;
    const uint64_t cellCount = static_cast<uint64_t>(width) * height;

    SetStage(0);
    SetTotal(cellCount > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(cellCount));
    CallCallbacks();
    SetProgress(0);

    // Coordinates are signed because corners on the border ask for index -1, which would wrap to a
    // huge value if unsigned.
    auto sample = [&](int64_t x, int64_t z) {
        x = x < 0 ? 0 : (x >= width ? width - 1 : x);
        z = z < 0 ? 0 : (z >= height ? height - 1 : z);
        return static_cast<float>(samples[static_cast<uint64_t>(z) * width + static_cast<uint64_t>(x)]);
    };
    // The corner's height is the mean of the four samples around it (border samples repeated).
    auto corner = [&](int64_t cx, int64_t cz) {
        // There is one more corner than samples in each direction. At corner (0, 0) all four
        // lookups clamp to the first sample, so the corner takes that sample's height.
        const float mean = (sample(cx - 1, cz - 1) + sample(cx, cz - 1) + sample(cx - 1, cz) + sample(cx, cz)) / 4;
        // Centres the map on the origin: with width 4, corners 0 to 4 lie at -2 to 2 times
        // scale.x. Positions depend on map-wide indices only, so neighbouring chunks meet without
        // gaps.
        return Vector3((static_cast<float>(cx) - width / 2.0f) * scale.x, scale.y * mean,
                       (static_cast<float>(cz) - height / 2.0f) * scale.z);
    };
    uint32_t step = 0;
    for (uint32_t chunkX = 0; chunkX < chunksX; ++chunkX) {
        const uint32_t x0 = chunkX * chunkWidth;
        const uint32_t cellsX = width - x0 < chunkWidth ? width - x0 : chunkWidth;
        for (uint32_t chunkZ = 0; chunkZ < chunksZ; ++chunkZ) {
            const uint32_t z0 = chunkZ * chunkDepth;
            const uint32_t cellsZ = height - z0 < chunkDepth ? height - z0 : chunkDepth;
            GFXMeshSubset* subset = mesh->AddSubset();
            if (subset == nullptr) continue;
            VertexWriter writer;
            if (!writer.Begin(kGFXVertexFormatPositionNormalTexCoord, 6 * cellsX * cellsZ)) return false;
            uint32_t i = 0;
            auto write = [&](int64_t cx, int64_t cz) {
                // U follows z and V follows x, both restarting in each chunk. They are divided by
                // the requested chunkSize, so a 36-cell remainder of a 64-cell chunk ends at
                // 0.5625.
                writer.Vertex(i++, corner(cx, cz), static_cast<float>(cz - z0) / chunkSize,
                              static_cast<float>(cx - x0) / chunkSize);
            };
            for (uint32_t x = x0; x < x0 + cellsX && writer.IsWriting(); ++x) {
                for (uint32_t z = z0; z < z0 + cellsZ; ++z) {
                    SetProgress(++step);
                    // Two triangles share the diagonal from (x, z) to (x + 1, z + 1); with
                    // positive scales both wind counter-clockwise seen from +Y.
                    write(x, z);
                    write(x + 1, z + 1);
                    write(x + 1, z);
                    write(x, z + 1);
                    write(x + 1, z + 1);
                    write(x, z);
                }
            }
            writer.Finish(subset, kGFXPrimitiveTriangleList);
        }
    }

    SetStage(1);
    SetTotal(4);
    CallCallbacks();
    const uint32_t subsetCount = mesh->GetSubsetCount();
    SetProgress(0);
    // The passes depend on this order: averaging needs the face normals, and welding comes last so
    // that it compares final normals. They cover every subset of the mesh, including those it had
    // before this call.
    for (uint32_t s = 0; s < subsetCount; ++s) mesh->GetSubset(s)->ComputeFaceNormals();
    SetProgress(1);
    for (uint32_t s = 0; s < subsetCount; ++s) mesh->GetSubset(s)->AverageNormalsByPosition();
    SetProgress(2);
    for (uint32_t s = 0; s < subsetCount; ++s) mesh->GetSubset(s)->CreateDefaultIndexBuffer();
    SetProgress(3);
    for (uint32_t s = 0; s < subsetCount; ++s) mesh->GetSubset(s)->WeldVertices();
    SetProgress(4);
    mesh->UpdateBoundingVolumes();
    return true;
}

}  // namespace EngineCore
}  // namespace Nalvora
