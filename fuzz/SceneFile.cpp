// Reads arbitrary bytes as the scene file "Scenes/Fuzz.scn" (header, the resource list that preloading reads,
// body, objects, tags, the managers' sections) into a new scene, writes the scene's content back into a file that is then dropped, and releases
// the scene.
#include <cstddef>
#include <cstdint>

#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneFactory.h"
#include "EngineCore/Kernel/KernelServices.h"
#include "FuzzSupport.h"

using namespace Nalvora::EngineCore;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzSupport::StartKernel();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    FuzzSupport::ServeFile("Scenes/Fuzz.scn", data, size);
    Scene* scene = KernelServices::GetSceneFactory()->CreateScene(String("Fuzz"), String());
    if (scene == nullptr) return 0;
    File file;
    uint8_t version = 0;
    if (scene->ReadFile(file, version)) {
        ResourceRefArray references;
        scene->ReadResourceReferences(file, version, references);
        scene->ReadContent(file, version);
        file.Close();
        File saved;
        if (saved.OpenForSave((FuzzSupport::TemporaryFolder() + "Saved.scn").c_str(), true, 4096)) {
            scene->WriteContent(saved);
            saved.CloseWithoutSaving();
        }
    }
    scene->Release();
    return 0;
}
