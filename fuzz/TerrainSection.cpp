// Reads arbitrary bytes as a scene's terrain section (the version byte first, any version), asks the terrain
// for heights, chunks and circles, runs two frames of its update for one viewer, and checks that the section
// it writes reads back whole with the same chunks, vegetation layers and tree.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Terrain/Terrain.h"
#include "EngineCore/Kernel/KernelServices.h"
#include "EngineCore/LowLevel/Core/Files/File.h"
#include "FuzzSupport.h"

using namespace Nalvora::EngineCore;

// One terrain is loaded, queried, updated and saved, then a second is loaded from the saved bytes
// and compared with it by counts. Query points and the viewer's place come from the loaded bounds,
// so the input also decides where they fall. The first load's result is not looked at, so a
// rejected section goes through the same steps.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzSupport::StartKernel();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16)) return 0;
    Terrain terrain;
    FuzzSupport::ServeFile("terrain.bin", data, size);
    {
        File file;
        if (!file.OpenForLoad("terrain.bin", true)) return 0;
        terrain.Load(file);
        file.Close();
    }
    const Box& bounds = terrain.GetBoundingBox();
    // The points run along the diagonal of the bounds, both end corners included: x bounds of -8
    // and 24 give -8, 0, 8 and 24.
    for (float t : {0.0f, 0.25f, 0.5f, 1.0f}) {
        const float x = bounds.min.x + (bounds.max.x - bounds.min.x) * t;
        const float z = bounds.min.z + (bounds.max.z - bounds.min.z) * t;
        float height = 0.0f;
        Vector3 normal;
        terrain.GetHeightAndNormal(x, z, height, normal);
        uint32_t index = 0;
        terrain.FindChunkAtPoint(index, Vector3(x, 0.0f, z), true);
        terrain.FindNearestChunk(index, Vector3(x, 0.0f, z));
    }
    Array<Vector3> circle;
    terrain.SampleCircle((bounds.min + bounds.max) * 0.5f, 3.0f, 5, circle);
    ObjectFactory* objects = KernelServices::GetObjectFactory();
    // Without a factory or a viewer the updates are skipped, and the round trip below still runs.
    Object* viewer = objects != nullptr ? objects->CreateObject(kTypeGroup, 0) : nullptr;
    if (viewer != nullptr) {
        viewer->GetTransform().SetTranslation((bounds.min + bounds.max) * 0.5f, kGlobalSpace);
        Array<Object*> viewers;
        viewers.Add(viewer);
        terrain.Update(viewers);
        // The second update starts from the state the first one left, with the viewer unmoved.
        terrain.Update(viewers);
        // The array holds a plain pointer, so the viewer is released only after the last update.
        viewer->Release();
    }
    const uint32_t chunkCount = terrain.GetChunkCount();
    const uint32_t layerCount = terrain.GetVegetationLayerCount();

    const std::string bytes = FuzzSupport::SavedBytes("terrain-written.bin", [&](File& file) { terrain.Save(file); });
    // Taken after the save, so the reloaded tree is compared with the tree as the writer left it.
    const uint32_t nodeCount = terrain.GetChunkTree().GetNodeCount();
    FuzzSupport::ServeFile("terrain-written.bin", reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    Terrain back;
    File file;
    if (!file.OpenForLoad("terrain-written.bin", true)) std::abort();
    back.Load(file);
    // A read past the end shows as a failed read, and a reader that stops early shows as a
    // position short of the size; both mean reader and writer disagree on the layout.
    if (file.HasReadFailed() || file.GetPosition() != bytes.size()) std::abort();
    file.Close();
    if (back.GetChunkCount() != chunkCount || back.GetVegetationLayerCount() != layerCount) std::abort();
    if (back.GetChunkTree().GetNodeCount() != nodeCount) std::abort();
    return 0;
}
