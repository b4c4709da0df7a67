// The triangle reorder of GFXIndexBuffer::Optimize beside meshopt_optimizeVertexCache, both on the triangles of a
// 50,000-triangle grid in shuffled order (each call starts again from the shuffled indices).
#include <meshoptimizer.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "PairedBench.h"

using Nalvora::EngineCore::GFXIndexBuffer;

namespace {

constexpr uint32_t kColumns = 125;
constexpr uint32_t kRows = 200;  // 125 x 200 quads: 50,000 triangles
constexpr uint32_t kVertexCount = (kColumns + 1) * (kRows + 1);

std::vector<uint32_t> ShuffledGrid() {
    std::vector<uint32_t> triangles;
    for (uint32_t y = 0; y < kRows; ++y) {
        for (uint32_t x = 0; x < kColumns; ++x) {
            const uint32_t a = y * (kColumns + 1) + x;
            const uint32_t b = a + 1;
            const uint32_t c = a + kColumns + 1;
            const uint32_t d = c + 1;
            triangles.insert(triangles.end(), {a, b, c, b, d, c});
        }
    }
    std::vector<uint32_t> order(triangles.size() / 3);
    for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
    std::shuffle(order.begin(), order.end(), std::mt19937(50000));
    std::vector<uint32_t> shuffled;
    for (uint32_t t : order) shuffled.insert(shuffled.end(), triangles.begin() + t * 3, triangles.begin() + t * 3 + 3);
    return shuffled;
}

}  // namespace

int main(int argc, char** argv) {
    const PairedBench::Comparison comparison("triangle reorder", "50,000 triangles", "meshopt_optimizeVertexCache");
    PairedBench::Add(comparison, [] {
        const std::vector<uint32_t> source = ShuffledGrid();
        std::vector<uint16_t> narrow(source.begin(), source.end());
        const uint32_t count = static_cast<uint32_t>(source.size());
        GFXIndexBuffer* buffer = nullptr;
        GFXIndexBuffer::Create(2, Nalvora::EngineCore::kGFXBufferUsageCPUOnly, 0, count, &buffer);
        // Released when the pair's sides go.
        const std::shared_ptr<GFXIndexBuffer> held(buffer, [](GFXIndexBuffer* b) { b->Release(); });
        std::vector<uint32_t> destination(source.size());
        return PairedBench::MakeSides(
            [held, buffer, narrow, count] {
                if (!buffer->Lock(Nalvora::EngineCore::kLockModeWrite, 0, 0, 0)) return;
                std::memcpy(buffer->GetLockPointer(), narrow.data(), count * sizeof(uint16_t));
                buffer->Unlock();
                benchmark::DoNotOptimize(buffer->Optimize(true));
            },
            [source, destination, count]() mutable {
                meshopt_optimizeVertexCache(destination.data(), source.data(), count, kVertexCount);
                benchmark::DoNotOptimize(destination.data());
            });
    });
    return PairedBench::PairedMain(argc, argv);
}
