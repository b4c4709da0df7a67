// Reads arbitrary bytes as a terrain curve layer record: the first byte is the terrain section's format
// version, the rest the record. The layer is copied, its curves evaluated, and what it writes must read
// back to the same curves and chunks.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "EngineCore/HighLevel/Terrain/TerrainCurveLayer.h"
#include "EngineCore/LowLevel/Core/Files/File.h"
#include "FuzzSupport.h"

using namespace Nalvora::EngineCore;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzSupport::QuietLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 16)) return 0;
    const uint8_t version = data[0];
    FuzzSupport::ServeFile("curves.bin", data + 1, size - 1);
    TerrainCurveLayer layer;
    {
        File file;
        if (!file.OpenForLoad("curves.bin", true)) return 0;
        layer.Load(file, version);
        file.Close();
    }
    TerrainCurveLayer copy;
    copy.CopyFrom(layer);
    for (Curve3& curve : copy.Curves) {
        if (curve.GetType() != kCurveTypeCatmullRom) std::abort();
        curve.Evaluate(0.5f, false);
    }
    const std::string bytes = FuzzSupport::SavedBytes("curves-written.bin", [&](File& file) { copy.Save(file); });
    FuzzSupport::ServeFile("curves-written.bin", reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    File file;
    if (!file.OpenForLoad("curves-written.bin", true)) std::abort();
    TerrainCurveLayer back;
    back.Load(file, TerrainCurveLayer::kVersionWithValuesBC);
    if (file.GetPosition() != bytes.size() || back.Curves.GetCount() != copy.Curves.GetCount() ||
        back.ChunkIndices.GetCount() != copy.ChunkIndices.GetCount()) {
        std::abort();
    }
    file.Close();
    return 0;
}
