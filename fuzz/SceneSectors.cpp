// Reads arbitrary bytes as the sector section of a scene file, then uses what was kept: point and box
// lookups, branches and the visibility marking over every sector, and a write and read back that must give
// the same tree.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "EngineCore/HighLevel/Scene/SceneSectorManager.h"
#include "EngineCore/LowLevel/Core/Files/File.h"
#include "EngineCore/LowLevel/Core/Math/Frustum.h"
#include "FuzzSupport.h"

using namespace Nalvora::EngineCore;

// The harness's names, its entry points too, in a namespace of its own: the test build compiles it in one unit
// with other harnesses.
namespace SceneSectorsHarness {

// Looks up the centre and the box of every sector, compares each with its neighbour and marks the tree.
void UseTree(SceneSectorManager& manager) {
    const uint32_t count = manager.GetSectorCount();
    for (uint32_t i = 0; i < count && i < 4096; ++i) {
        const Box& box = manager.GetSector(i).box;
        const Vector3 centre = (box.min + box.max) * 0.5f;
        const int32_t sector = manager.FindSectorAtPoint(centre);
        if (sector < -1 || sector >= static_cast<int32_t>(count)) std::abort();
        manager.FindSectorAtPointFrom(static_cast<int32_t>(i), centre);
        const int32_t boxSector = manager.FindBoxSectorFrom(0, box);
        if (boxSector < -1 || boxSector >= static_cast<int32_t>(count)) std::abort();
        manager.IsSameBranch(static_cast<int32_t>(i), static_cast<int32_t>((i * 7 + 3) % count));
    }
    Frustum frustum;
    const float planes[6][4] = {{1, 0, 0, 50}, {-1, 0, 0, 50}, {0, 1, 0, 50},
                                {0, -1, 0, 50}, {0, 0, 1, 50}, {0, 0, -1, 50}};
    for (int i = 0; i < kFrustumPlaneCount; ++i) {
        frustum.planes[i].Set(Vector3(planes[i][0], planes[i][1], planes[i][2]), planes[i][3]);
    }
    if (manager.ComputeVisibleSectors(frustum) != (count > 0)) std::abort();
}

// The section as the manager writes it.
std::string Write(const SceneSectorManager& manager) {
    return FuzzSupport::SavedBytes("sectors.out", [&](File& file) { manager.Save(file); });
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzSupport::QuietLog();
    return 0;
}

// The first byte is the scene file's version; the section's content follows.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > (1u << 20)) return 0;
    const uint8_t version = data[0];
    FuzzSupport::ServeFile("sectors.bin", data + 1, size - 1);
    SceneSectorManager manager;
    {
        File file;
        if (!file.OpenForLoad("sectors.bin", true)) return 0;
        manager.Load(file, version);
        file.Close();
    }
    UseTree(manager);

    // What was kept is written in the newest layout and must read back as the same tree.
    const std::string written = Write(manager);
    FuzzSupport::ServeFile("sectors.bin", reinterpret_cast<const uint8_t*>(written.data()), written.size());
    SceneSectorManager readBack;
    File file;
    if (!file.OpenForLoad("sectors.bin", true)) std::abort();
    if (!readBack.Load(file, 42)) std::abort();
    file.Close();
    if (readBack.GetSectorCount() != manager.GetSectorCount()) std::abort();
    // Without sectors the limit box at the end is not read, so only a tree's section must come back whole.
    if (manager.GetSectorCount() > 0 && Write(readBack) != written) std::abort();
    return 0;
}

}  // namespace SceneSectorsHarness
