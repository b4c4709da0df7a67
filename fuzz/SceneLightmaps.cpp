// Reads arbitrary bytes as the lightmap section of a scene file into the lightmaps of a scene whose shapes 1
// and 2 have a mesh with lightmap coordinates, as the editor does (pixels kept), then writes what was kept
// and reads it back: the same section must come out.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneFactory.h"
#include "EngineCore/HighLevel/Scene/SceneLightmapManager.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Graphics/GFXBufferData.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"
#include "FuzzSupport.h"

using namespace Nalvora::EngineCore;

namespace {

// Made once at start-up and used by every run, so each run has to empty the scene's lightmap
// manager itself.
Scene* g_scene = nullptr;

std::string Write(SceneLightmapManager& lightmaps) {
    return FuzzSupport::SavedBytes("lightmaps.out", [&](File& file) { lightmaps.Save(file); });
}

// If the served bytes can't be opened, the manager keeps the state it had, which both callers have
// just cleared.
void Read(SceneLightmapManager& lightmaps, const uint8_t* data, size_t size) {
    FuzzSupport::ServeFile("lightmaps.bin", data, size);
    File file;
    if (!file.OpenForLoad("lightmaps.bin", true)) return;
    lightmaps.Load(file);
    file.Close();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzSupport::StartKernel();
    Kernel* kernel = Kernel::GetInstance();
    kernel->SetClientKind(0);
    g_scene = kernel->GetSceneFactory()->CreateScene(String("Fuzz"), String());
    GFXMesh* mesh = GFXMesh::Create();
    GFXVertexBuffer* coordinates = nullptr;
    // The subset added here is the one that index 0 names below, when the coordinates are
    // attached.
    if (g_scene == nullptr || mesh == nullptr || mesh->AddSubset() == nullptr ||
        !GFXVertexBuffer::Create(kGFXVertexFormatTexCoord, kGFXBufferUsageCPUOnly, 0, 3, &coordinates)) {
        std::abort();
    }
    for (uint32_t id = 1; id <= 2; ++id) {
        Object* shape = kernel->GetObjectFactory()->CreateObject(kTypeShape, 0);
        shape->SetID(id);
        // The order matters: the mesh instance is fetched and used only once SetMesh has
        // succeeded.
        if (!shape->GetShapeAttributes()->SetMesh(mesh) ||
            !shape->GetShapeAttributes()->GetMeshInstance()->SetSubsetLightmapUVBuffer(0, coordinates) ||
            !g_scene->AddObjectKeepID(shape)) {
            std::abort();
        }
        shape->Release();
    }
    coordinates->Release();
    // Both shapes take the same mesh and coordinates, so these references are given up only after
    // the loop.
    mesh->Release();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    SceneLightmapManager* lightmaps = g_scene->GetLightmapManager();
    lightmaps->Clear();
    Read(*lightmaps, data, size);
    // The input may be malformed, so the first write, not the input, is the reference for the
    // comparison.
    const std::string written = Write(*lightmaps);
    // Without this, entries left from the first read could hide something that the second read
    // loses.
    lightmaps->Clear();
    Read(*lightmaps, reinterpret_cast<const uint8_t*>(written.data()), written.size());
    // Compares length and bytes, zero bytes included: a section written as 40 bytes must come back
    // as the same 40.
    if (Write(*lightmaps) != written) std::abort();
    lightmaps->Clear();
    return 0;
}
