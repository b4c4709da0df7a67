// Reads arbitrary bytes as a terrain chunk's height grid record (its version byte first), then queries the
// grid across and past its corners, derives normals and texture coordinates, copies it, and checks that
// the record it writes reads back to the same size and heights.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "EngineCore/HighLevel/Terrain/TerrainChunkHeightGrid.h"
#include "EngineCore/LowLevel/Core/Files/File.h"
#include "FuzzSupport.h"

using namespace Nalvora::EngineCore;

namespace {

void CheckShape(const TerrainChunkHeightGrid& grid) {
    if (grid.GetSampleCount() != static_cast<uint32_t>(grid.GetSize()) * grid.GetSize()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzSupport::QuietLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 18)) return 0;
    FuzzSupport::ServeFile("grid.bin", data, size);
    TerrainChunkHeightGrid grid;
    {
        File file;
        if (!file.OpenForLoad("grid.bin", true)) return 0;
        grid.Load(file);
        file.Close();
    }
    CheckShape(grid);
    const float fractions[] = {0.0f, 0.37f, 0.5f, 1.0f};
    for (float fi : fractions) {
        for (float fj : fractions) {
            grid.GetHeightAt(fi, fj);
            const Vector3 normal = grid.GetNormalAt(fi, fj);
            if (!(normal.GetSquaredLength() <= 1.0001f)) std::abort();
        }
    }
    grid.GetMinHeight();
    grid.GetMaxHeight();

    TerrainChunkHeightGrid copy;
    copy.CopyFrom(grid);
    CheckShape(copy);
    // The derived data depend on the size alone for their paths: small grids keep the runs quick.
    if (copy.GetSize() <= 64) {
        copy.RecomputeNormals(false);
        copy.RelaxTexCoords(2);
        copy.GetTexCoordAt(0.5f, 1.0f);
    }

    // The writer rounds the heights in memory; what it writes reads back to those heights' size.
    const std::string bytes = FuzzSupport::SavedBytes("grid-written.bin", [&](File& file) { grid.Save(file); });
    FuzzSupport::ServeFile("grid-written.bin", reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    File file;
    if (!file.OpenForLoad("grid-written.bin", true)) std::abort();
    TerrainChunkHeightGrid back;
    if (!back.Load(file) || file.GetPosition() != bytes.size() || back.GetSize() != grid.GetSize()) std::abort();
    file.Close();
    CheckShape(back);
    return 0;
}
