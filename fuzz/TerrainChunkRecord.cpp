// Reads arbitrary bytes as a terrain chunk record (a version byte first, then the record with its height grid
// and vegetation entries), orders each layer's instances for a camera, copies the chunk, and checks that the
// record it writes reads back whole with the same entries.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "EngineCore/HighLevel/Terrain/Terrain.h"
#include "EngineCore/HighLevel/Terrain/TerrainTestChunks.h"
#include "EngineCore/LowLevel/Core/Files/File.h"
#include "FuzzSupport.h"

using namespace Nalvora::EngineCore;

namespace {

// Sums the instances over all vegetation entries, so entries holding 3 and 5 give 8 and a chunk
// without entries gives 0.
uint32_t InstanceCount(const TerrainChunk& chunk) {
    uint32_t count = 0;
    for (uint32_t e = 0; e < chunk.GetVegetationInfos().GetCount(); ++e) {
        count += chunk.GetVegetationInfos().GetValueAt(e).Instances.GetCount();
    }
    return count;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzSupport::StartKernel();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The version byte must be there; a size of 1 leaves an empty record to load.
    if (size < 1 || size > (1u << 18)) return 0;
    const Box box(Vector3(-16, -16, -16), Vector3(16, 16, 16));
    Terrain terrain;
    TerrainChunk* chunk = TerrainTestChunks::AddChunk(terrain, box, 1);
    // Set up with the same box and arguments as the first chunk, so that the written record is
    // read back under equal conditions.
    TerrainChunk* back = TerrainTestChunks::AddChunk(terrain, box, 1);
    if (chunk == nullptr || back == nullptr) return 0;
    FuzzSupport::ServeFile("chunk.bin", data + 1, size - 1);
    bool failed = true;
    {
        File file;
        if (!file.OpenForLoad("chunk.bin", true)) return 0;
        chunk->Load(file, data[0]);
        // Kept outside the block because the file is gone by the time the result decides whether
        // to go on.
        failed = file.HasReadFailed();
        file.Close();
    }
    // Runs after a failed read too, so a partly loaded chunk is also sorted and copied.
    for (uint32_t slot = 0; slot < chunk->GetVegetationInfos().GetCount(); ++slot) {
        chunk->SortVegetationInstances(Vector3(3.0f, 1.0f, -2.0f), slot);
        chunk->SortVegetationInstances(Vector3(0.0f, 0.0f, 0.0f), slot);
    }
    TerrainChunk copy;
    copy.CopyFrom(*chunk);
    if (InstanceCount(copy) != InstanceCount(*chunk)) std::abort();
    // Only a record that was read without failure has to survive the round trip.
    if (failed) return 0;

    const std::string bytes = FuzzSupport::SavedBytes("chunk-written.bin", [&](File& file) { chunk->Save(file); });
    FuzzSupport::ServeFile("chunk-written.bin", reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    File file;
    if (!file.OpenForLoad("chunk-written.bin", true)) std::abort();
    // The written record is read as the current section version, whatever version data[0] gave the
    // input.
    back->Load(file, Terrain::kSectionVersion);
    // Stopping short of the end would mean that Save wrote bytes Load does not take.
    if (file.HasReadFailed() || file.GetPosition() != bytes.size()) std::abort();
    file.Close();
    if (back->GetVegetationInfos().GetCount() != chunk->GetVegetationInfos().GetCount() ||
        InstanceCount(*back) != InstanceCount(*chunk)) {
        std::abort();
    }
    return 0;
}
