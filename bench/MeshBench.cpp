// The triangle reorder of GFXIndexBuffer::Optimize beside meshopt_optimizeVertexCache, both on the triangles of a
// 50,000-triangle grid in shuffled order (each call starts again from the shuffled indices); and the welding of a
// subset of 100,000 vertices (a grid of quads with four vertices of their own each) beside meshoptimizer's vertex
// remap with the same follow-up work: indices and vertices compacted through the remap, then the triangles
// reordered for the vertex cache.
#include <meshoptimizer.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "EngineCore/LowLevel/Core/Math/MathTypes.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"
#include "PairedBench.h"

using Nalvora::EngineCore::GFXIndexBuffer;
using Nalvora::EngineCore::GFXMeshSubset;
using Nalvora::EngineCore::GFXVertexBuffer;

namespace {

constexpr uint32_t kColumns = 125;
constexpr uint32_t kRows = 200;  // 125 x 200 quads: 50,000 triangles
// 126 x 201 = 25,326 grid points, few enough for the 16-bit indices that the reorder pair copies
// them into.
constexpr uint32_t kVertexCount = (kColumns + 1) * (kRows + 1);

// Builds the grid's triangles row by row, then shuffles whole triangles; the three indices inside
// a triangle keep their order, and so the winding is unchanged.
std::vector<uint32_t> ShuffledGrid() {
    std::vector<uint32_t> triangles;
    for (uint32_t y = 0; y < kRows; ++y) {
        for (uint32_t x = 0; x < kColumns; ++x) {
            // A row holds 126 points, so the point below is 126 further on. For x = 1, y = 1 the
            // corners are 127, 128, 253 and 254, giving the triangles 127, 128, 253 and 128, 254,
            // 253.
            const uint32_t a = y * (kColumns + 1) + x;
            const uint32_t b = a + 1;
            const uint32_t c = a + kColumns + 1;
            const uint32_t d = c + 1;
            triangles.insert(triangles.end(), {a, b, c, b, d, c});
        }
    }
    std::vector<uint32_t> order(triangles.size() / 3);
    for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
    // The fixed seed gives the same order on each run with the same standard library.
    std::shuffle(order.begin(), order.end(), std::mt19937(50000));
    std::vector<uint32_t> shuffled;
    // Triangle t owns the indices from 3t to 3t + 2, so t = 2 copies entries 6, 7 and 8.
    for (uint32_t t : order) shuffled.insert(shuffled.end(), triangles.begin() + t * 3, triangles.begin() + t * 3 + 3);
    return shuffled;
}

// 125 x 200 quads, each with its own four vertices of format 1 (position, normal, texture coordinate): 100,000
// vertices, 150,000 indices; the quads' shared corners are equal vertices.
struct QuadVertex {
    float position[3];
    float normal[3];
    float texCoord[2];
};
// The vertices are copied into the engine's buffer as raw bytes, so the struct must have no
// padding and match that buffer's stride.
static_assert(sizeof(QuadVertex) == 32, "format 1 stride");
constexpr uint32_t kQuadVertexCount = kColumns * kRows * 4;

void SeparateQuads(std::vector<QuadVertex>& vertices, std::vector<uint32_t>& indices) {
    for (uint32_t y = 0; y < kRows; ++y) {
        for (uint32_t x = 0; x < kColumns; ++x) {
            const uint32_t first = static_cast<uint32_t>(vertices.size());
            for (uint32_t corner = 0; corner < 4; ++corner) {
                // Bit 0 of the corner number steps in x and bit 1 in y, so corner 3 is the one at
                // x + 1, y + 1.
                const float cx = static_cast<float>(x + (corner & 1));
                const float cy = static_cast<float>(y + (corner >> 1));
                // Neighbouring quads compute a shared corner from the same whole numbers, so the
                // copies agree bit for bit: the right edge of column 4 and the left edge of column
                // 5 both have cx = 5 and texture coordinate 5 / 125. That leaves 25,326 distinct
                // vertices among the 100,000.
                vertices.push_back({{cx, 0.0f, cy}, {0.0f, 1.0f, 0.0f}, {cx / kColumns, cy / kRows}});
            }
            indices.insert(indices.end(), {first, first + 1, first + 2, first + 1, first + 3, first + 2});
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    const PairedBench::Comparison comparison("triangle reorder", "50,000 triangles", "meshopt_optimizeVertexCache");
    PairedBench::Add(comparison, [] {
        const std::vector<uint32_t> source = ShuffledGrid();
        // Each index is cut to 16 bits without loss, since the largest is 25,325.
        std::vector<uint16_t> narrow(source.begin(), source.end());
        const uint32_t count = static_cast<uint32_t>(source.size());
        GFXIndexBuffer* buffer = nullptr;
        GFXIndexBuffer::Create(2, Nalvora::EngineCore::kGFXBufferUsageCPUOnly, 0, count, &buffer);
        // Released when the pair's sides go.
        const std::shared_ptr<GFXIndexBuffer> held(buffer, [](GFXIndexBuffer* b) { b->Release(); });
        std::vector<uint32_t> destination(source.size());
        return PairedBench::MakeSides(
            [held, buffer, narrow, count] {
                // Optimize reorders the buffer in place, so the shuffled indices have to be copied
                // in again before each call; without that, later calls would start from an already
                // optimised order. This copy is part of the engine's measured time.
                if (!buffer->Lock(Nalvora::EngineCore::kLockModeWrite, 0, 0, 0)) return;
                std::memcpy(buffer->GetLockPointer(), narrow.data(), count * sizeof(uint16_t));
                buffer->Unlock();
                benchmark::DoNotOptimize(buffer->Optimize(true));
            },
            [source, destination, count]() mutable {
                // The source is only read and the result goes to a separate array, so this side
                // needs no refill. The lambda is mutable because it writes to its own copy of the
                // destination.
                meshopt_optimizeVertexCache(destination.data(), source.data(), count, kVertexCount);
                benchmark::DoNotOptimize(destination.data());
            });
    });

    const PairedBench::Comparison welding =
        PairedBench::AtMost("subset welding", "100,000 vertices", "meshopt_generateVertexRemap", 2.0);
    PairedBench::Add(welding, [] {
        std::vector<QuadVertex> vertices;
        std::vector<uint32_t> indices;
        SeparateQuads(vertices, indices);
        const uint32_t indexCount = static_cast<uint32_t>(indices.size());
        const std::shared_ptr<GFXMeshSubset> subset = std::make_shared<GFXMeshSubset>();
        // The work arrays are sized for the case where no vertex is dropped, and are allocated in
        // the setup, outside the measured calls.
        std::vector<uint32_t> remap(kQuadVertexCount);
        std::vector<uint32_t> remappedIndices(indexCount);
        std::vector<uint32_t> reordered(indexCount);
        std::vector<QuadVertex> remappedVertices(kQuadVertexCount);
        return PairedBench::MakeSides(
            [subset, vertices, indices, indexCount] {
                // Each call welds the separate quads again: a full vertex buffer and a new 32-bit index buffer.
                GFXVertexBuffer* vertexBuffer = subset->GetVertexBuffer();
                // Only the first call finds no vertex buffer and creates one. The subset then
                // keeps it, so the local reference can be released while the pointer stays in use
                // below.
                if (vertexBuffer == nullptr) {
                    GFXVertexBuffer::Create(1, Nalvora::EngineCore::kGFXBufferUsageCPUOnly, 0, kQuadVertexCount,
                                            &vertexBuffer);
                    subset->SetVertexBuffer(vertexBuffer);
                    vertexBuffer->Release();
                } else {
                    // Welding leaves the buffer with fewer vertices, so it is brought back to the
                    // full 100,000 before the separate quads are copied in.
                    vertexBuffer->Resize(kQuadVertexCount);
                }
                GFXIndexBuffer* indexBuffer = nullptr;
                // Four bytes per index are needed here: the vertex numbers run up to 99,999,
                // beyond the 65,535 that 16 bits can hold.
                if (!GFXIndexBuffer::Create(4, Nalvora::EngineCore::kGFXBufferUsageCPUOnly, 0, indexCount,
                                            &indexBuffer)) {
                    return;
                }
                // The lock pointer is valid only between Lock and Unlock, so the copy sits inside
                // the pair and is skipped when the lock is refused.
                if (vertexBuffer->Lock(Nalvora::EngineCore::kLockModeWrite, 0, 0, 0)) {
                    std::memcpy(vertexBuffer->GetLockPointer(), vertices.data(), vertices.size() * sizeof(QuadVertex));
                    vertexBuffer->Unlock();
                }
                if (indexBuffer->Lock(Nalvora::EngineCore::kLockModeWrite, 0, 0, 0)) {
                    std::memcpy(indexBuffer->GetLockPointer(), indices.data(), indexCount * sizeof(uint32_t));
                    indexBuffer->Unlock();
                }
                // The new index buffer takes the place of the one welded by the previous call,
                // whose indices no longer fit the refilled vertices. Releasing the local reference
                // afterwards leaves it to the subset.
                subset->SetIndexBuffer(indexBuffer);
                indexBuffer->Release();
                benchmark::DoNotOptimize(subset->WeldVertices());
            },
            [vertices, indices, indexCount, remap, remappedIndices, reordered, remappedVertices]() mutable {
                // The remap gives each old vertex its new number, and equal vertices get the same
                // one. Both copies below read it, so it has to be built first.
                const size_t unique = meshopt_generateVertexRemap(remap.data(), indices.data(), indexCount,
                                                                  vertices.data(), vertices.size(), sizeof(QuadVertex));
                meshopt_remapIndexBuffer(remappedIndices.data(), indices.data(), indexCount, remap.data());
                meshopt_remapVertexBuffer(remappedVertices.data(), vertices.data(), vertices.size(), sizeof(QuadVertex),
                                          remap.data());
                // The indices now refer to the compacted vertices, so the count passed is the
                // number of unique ones, not the original 100,000.
                meshopt_optimizeVertexCache(reordered.data(), remappedIndices.data(), indexCount, unique);
                benchmark::DoNotOptimize(reordered.data());
                benchmark::DoNotOptimize(remappedVertices.data());
            });
    });
    return PairedBench::PairedMain(argc, argv);
}
