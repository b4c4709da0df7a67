// Reads arbitrary bytes as the chunk tree section of a small terrain (a version byte first, then the section),
// walks the tree it ends with (queries, node meshes, a cut for one camera), and checks that the section it
// writes reads back with the same nodes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Terrain/Terrain.h"
#include "EngineCore/HighLevel/Terrain/TerrainTestChunks.h"
#include "EngineCore/Kernel/KernelServices.h"
#include "EngineCore/LowLevel/Core/Files/File.h"
#include "FuzzSupport.h"

using namespace Nalvora::EngineCore;

namespace {

// A 4 x 2 grid of 8-unit chunks with 3 x 3 samples and small meshes.
void MakeTerrain(Terrain& terrain) {
    terrain.GetStoredSettings().nodeMeshResolution = 2;
    for (uint32_t row = 0; row < 2; ++row) {
        for (uint32_t column = 0; column < 4; ++column) {
            const Box box(Vector3(column * 8.0f, 0.0f, row * 8.0f), Vector3(column * 8.0f + 8.0f, 1.0f, row * 8.0f + 8.0f));
            if (TerrainChunk* chunk = TerrainTestChunks::AddChunk(terrain, box, 3)) chunk->SetFileName0(String("ground"));
        }
    }
    terrain.SetBoundingBox(Box(Vector3(0, 0, 0), Vector3(32, 1, 16)));
    terrain.SetChunkGrid(4, 2);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzSupport::StartKernel();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 16)) return 0;
    Terrain terrain;
    MakeTerrain(terrain);
    TerrainChunkTree& tree = terrain.GetChunkTree();
    FuzzSupport::ServeFile("tree.bin", data + 1, size - 1);
    {
        File file;
        if (!file.OpenForLoad("tree.bin", true)) return 0;
        tree.Load(file, data[0], &terrain);
        file.Close();
    }
    for (float x : {0.0f, 7.9f, 16.0f, 31.99f, 32.0f}) {
        tree.GetHeightAt(x, x * 0.5f, true);
        tree.GetNormalAt(x, x * 0.5f, false);
    }
    ObjectFactory* objects = KernelServices::GetObjectFactory();
    Object* camera = objects != nullptr ? objects->CreateObject(kTypeCamera, 0) : nullptr;
    if (camera != nullptr) {
        camera->GetTransform().SetTranslation(Vector3(2.0f, 3.0f, 2.0f), kGlobalSpace);
        Array<Object*> cameras;
        cameras.Add(camera);
        tree.Update(cameras);
        tree.Update(cameras);
        camera->Release();
    }
    const uint32_t nodeCount = tree.GetNodeCount();

    const std::string bytes = FuzzSupport::SavedBytes("tree-written.bin", [&](File& file) { tree.Save(file); });
    FuzzSupport::ServeFile("tree-written.bin", reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    Terrain back;
    MakeTerrain(back);
    File file;
    if (!file.OpenForLoad("tree-written.bin", true)) std::abort();
    back.GetChunkTree().Load(file, Terrain::kSectionVersion, &back);
    if (file.HasReadFailed() || file.GetPosition() != bytes.size()) std::abort();
    file.Close();
    if (back.GetChunkTree().GetNodeCount() != nodeCount) std::abort();
    return 0;
}
