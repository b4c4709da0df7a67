// The check shared by the terrain layer harnesses: the first byte is the terrain section's format version, the
// rest a layer record. The layer is copied, and what the copy writes must read back whole in the current
// version and write the same bytes again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "EngineCore/HighLevel/Terrain/Terrain.h"
#include "EngineCore/LowLevel/Core/Files/File.h"
#include "FuzzSupport.h"

namespace TerrainLayerFuzzSupport {

template <typename Layer>
int CheckRecord(const uint8_t* data, size_t size) {
    using Nalvora::EngineCore::File;
    if (size < 1 || size > (1u << 18)) return 0;
    FuzzSupport::ServeFile("layer.bin", data + 1, size - 1);
    Layer layer;
    {
        File file;
        if (!file.OpenForLoad("layer.bin", true)) return 0;
        layer.Load(file, data[0]);
        file.Close();
    }
    Layer copy;
    copy.CopyFrom(layer);
    if (copy.ChunkIndices.GetCount() != layer.ChunkIndices.GetCount() ||
        copy.MaskMaps.GetCount() != layer.MaskMaps.GetCount()) {
        std::abort();
    }
    const std::string bytes = FuzzSupport::SavedBytes("layer-written.bin", [&](File& file) { copy.Save(file); });
    FuzzSupport::ServeFile("layer-written.bin", reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    Layer back;
    {
        File file;
        if (!file.OpenForLoad("layer-written.bin", true)) std::abort();
        back.Load(file, Nalvora::EngineCore::Terrain::kSectionVersion);
        if (file.HasReadFailed() || file.GetPosition() != bytes.size()) std::abort();
        file.Close();
    }
    const std::string again = FuzzSupport::SavedBytes("layer-again.bin", [&](File& file) { back.Save(file); });
    if (again != bytes) std::abort();
    return 0;
}

}  // namespace TerrainLayerFuzzSupport
