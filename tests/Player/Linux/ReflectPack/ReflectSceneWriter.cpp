// Writes the reflection pack's scene over the demo's in a staged pack folder, with the engine's own writers
// (Scene::Save, GFXMaterial::Save, GFXMesh::Save): the scene "Main" holds still water 2 units below the eye, a red
// box above the water ahead of the eye (left out with --no-box), and on the right a grey wall hiding ten small
// boxes from the eye, over a dark blue background. The demo's game file and models, written before into the
// same folder, stay as they are.
//
//   ReflectSceneWriter STAGE [--no-box]
#include <cstdio>
#include <cstring>
#include <string>

#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GameFactory.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Base/CRC32.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshGenerator.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"

using namespace Nalvora::EngineCore;

namespace {

// An unlit material of one colour, saved under Resources/Materials of the stage; returned with a reference.
GFXMaterial* WriteColorMaterial(const char* name, uint32_t color) {
    GFXMaterial* material =
        static_cast<GFXMaterial*>(GetResourceFactory()->CreateResource(kResourceTypeMaterial, String(name)));
    if (material == nullptr) return nullptr;
    material->SetEmissiveColor(color);
    material->SetAmbientColor(0x000000FFu);
    material->SetDiffuseColor(0x000000FFu);
    material->SetSpecularColor(0x000000FFu);
    if (!material->Save(String())) {
        material->Release();
        return nullptr;
    }
    return material;
}

// A box of side 1 centred on its origin, saved under Resources/Meshes of the stage; returned with a reference.
GFXMesh* WriteBoxMesh() {
    GFXMesh* mesh = static_cast<GFXMesh*>(GetResourceFactory()->CreateResource(kResourceTypeMesh, String("ReflectBox")));
    if (mesh == nullptr) return nullptr;
    GFXMeshSubset* subset = mesh->AddSubset();
    const bool built = subset != nullptr && GFXMeshGenerator::GetInstance()->BuildBox(subset, Vector3(1.0f, 1.0f, 1.0f),
                                                                                      Vector3(0.0f, 0.0f, 0.0f));
    mesh->UpdateBoundingVolumes();
    if (!built || !mesh->Save(String())) {
        mesh->Release();
        return nullptr;
    }
    return mesh;
}

// A visible box shape of the mesh, scaled to the size, at the position.
bool AddBox(Scene& scene, GFXMesh* mesh, GFXMaterial* material, const Vector3& size, const Vector3& position) {
    Object* box = scene.CreateObject(kTypeShape);
    if (box == nullptr || !box->GetShapeAttributes()->SetMesh(mesh)) return false;
    box->SetFlags(box->GetFlags() | kObjectVisible);
    box->GetShapeAttributes()->GetMeshInstance()->SetSubsetMaterial(0, material);
    Transform& transform = box->GetTransform();
    transform.SetTranslation(position, kGlobalSpace);
    transform.scale = size;
    transform.flags |= kTransformFlagScale;
    transform.Invalidate();
    return true;
}

bool WriteScene(Game& game, bool withBox) {
    const String name("Main");
    Scene* scene = game.FindScene(CRC32::Compute(name.GetLength(), name.GetBuffer(), 0));
    if (scene == nullptr) return false;
    GFXMaterial* red = WriteColorMaterial("ReflectRed", 0xFF0000FFu);
    GFXMaterial* grey = WriteColorMaterial("ReflectWall", 0x808080FFu);
    GFXMesh* mesh = WriteBoxMesh();
    Object* camera = scene->CreateObject(kTypeCamera);
    bool isWritten = red != nullptr && grey != nullptr && mesh != nullptr && camera != nullptr;
    if (isWritten) {
        scene->SetActiveCamera(camera);
        scene->GetSettings().backgroundColor = 0x102030FFu;
        // Calm water 2 units below the eye, its waves frozen: two runs read back at different times must
        // see the same surface.
        isWritten = scene->CreateOcean(32, 1.0f, 8.0f);
        scene->GetOceanSettings().position = Vector3(0.0f, -2.0f, 0.0f);
        scene->GetOceanSettings().wavesAmplitude = 0.0f;
        scene->GetOceanSettings().wavesFrequency = 0.0f;
        if (withBox) isWritten = isWritten && AddBox(*scene, mesh, red, Vector3(1.0f, 1.0f, 1.0f), Vector3(-1.0f, 0.0f, -6.0f));
        // The wall on the right and the ten small boxes it hides from the eye.
        isWritten = isWritten && AddBox(*scene, mesh, grey, Vector3(3.0f, 2.5f, 0.2f), Vector3(2.0f, 0.0f, -8.0f));
        for (int i = 0; i < 10 && isWritten; ++i) {
            const Vector3 at(1.0f + 0.2f * float(i % 5), -0.3f + 0.6f * float(i / 5), -11.0f);
            isWritten = AddBox(*scene, mesh, red, Vector3(0.15f, 0.15f, 0.15f), at);
        }
        isWritten = isWritten && scene->Save(String());
    }
    if (red != nullptr) red->Release();
    if (grey != nullptr) grey->Release();
    if (mesh != nullptr) mesh->Release();
    return isWritten;
}

}  // namespace

int main(int argc, char** argv) {
    const bool isUsable = argc == 2 || (argc == 3 && std::strcmp(argv[2], "--no-box") == 0);
    if (!isUsable) {
        std::fputs("Usage: ReflectSceneWriter STAGE [--no-box]\n", stderr);
        return 2;
    }
    const std::string stage = std::string(argv[1]) + "/";
    Log::Enable(false);
    Kernel* kernel = Kernel::GetInstance();
    kernel->Init(1);
    kernel->SetHomePath(String(stage.c_str()));
    Game* game = kernel->GetGameFactory()->CreateGame();
    bool isWritten = game != nullptr;
    if (game != nullptr) {
        game->SetName(String("Demo"));
        game->LoadScene(String("Main"), 0);
        isWritten = WriteScene(*game, argc == 2);
        game->Release();
    }
    kernel->Shutdown();
    Log::Enable(true);
    if (!isWritten) {
        std::fprintf(stderr, "ReflectSceneWriter: could not write the reflection scene into %s\n", stage.c_str());
        return 1;
    }
    return 0;
}
