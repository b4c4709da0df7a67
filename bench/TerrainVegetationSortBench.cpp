// A chunk re-ordering its 10,000 vegetation instances farthest first for a camera circling it (each call turns
// far enough to sort again), beside std::sort over the same records with the same key computed the same way.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include "EngineCore/HighLevel/Terrain/Terrain.h"
#include "EngineCore/HighLevel/Terrain/TerrainTestChunks.h"
#include "EngineCore/Kernel/Kernel.h"
#include "PairedBench.h"

using namespace Nalvora::EngineCore;

namespace {

constexpr uint32_t kInstanceCount = 10000;

// The camera's next place on a circle of radius 100 around the chunk, a sixth of a turn on.
Vector3 NextCamera(uint32_t& step) {
    const float angle = static_cast<float>(step++ % 6) * 1.0471976f;
    return Vector3(100.0f * std::cos(angle), 2.0f, 100.0f * std::sin(angle));
}

struct Scenario {
    Terrain terrain;
    TerrainChunk* chunk = nullptr;
    std::vector<TerrainVegetationInstance> copy;
    uint32_t engineStep = 0;
    uint32_t referenceStep = 0;

    Scenario() {
        chunk = TerrainTestChunks::AddChunk(terrain, Box(Vector3(-16, -16, -16), Vector3(16, 16, 16)), 2);
        if (chunk == nullptr) return;
        uint32_t slot = 0;
        chunk->GetVegetationInfos().InsertEmpty(0, slot);
        auto& instances = chunk->GetVegetationInfos().GetValueAt(slot).Instances;
        std::srand(7);
        for (uint32_t i = 0; i < kInstanceCount; ++i) {
            TerrainVegetationInstance instance{};
            instance.Position = Vector3(static_cast<float>(std::rand() % 3200) / 100.0f - 16.0f, 0.0f,
                                        static_cast<float>(std::rand() % 3200) / 100.0f - 16.0f);
            instances.Add(instance);
            copy.push_back(instance);
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (!Kernel::GetInstance()->Init(1)) return 1;
    // Each repetition makes its own chunk, gone with the repetition's sides: no Terrain outlives the Kernel.
    PairedBench::Add(PairedBench::Comparison("TerrainChunk::SortVegetationInstances", "10,000 instances",
                                             "std::sort", PairedBench::Goal::kAtMost, 1.2),
                     []() {
                         auto scenario = std::make_shared<Scenario>();
                         if (scenario->chunk == nullptr) return PairedBench::Sides();
                         return PairedBench::MakeSides(
                             [scenario]() {
                                 scenario->chunk->SortVegetationInstances(NextCamera(scenario->engineStep), 0);
                             },
                             [scenario]() {
                                 const Vector3 camera = NextCamera(scenario->referenceStep);
                                 for (TerrainVegetationInstance& instance : scenario->copy) {
                                     const float x = instance.Position.x - camera.x;
                                     const float y = instance.Position.y - camera.y;
                                     const float z = instance.Position.z - camera.z;
                                     instance.SortKey = x * x + y * y + z * z;
                                 }
                                 std::sort(scenario->copy.begin(), scenario->copy.end(),
                                           [](const TerrainVegetationInstance& a, const TerrainVegetationInstance& b) {
                                               return a.SortKey > b.SortKey;
                                           });
                                 benchmark::DoNotOptimize(scenario->copy.data());
                             });
                     });
    const int result = PairedBench::PairedMain(argc, argv);
    Kernel::GetInstance()->Shutdown();
    return result;
}
