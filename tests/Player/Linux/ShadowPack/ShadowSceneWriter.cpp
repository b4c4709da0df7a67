// Writes the shadow pack's scene over the demo's in a staged pack folder, with the engine's own writers
// (GFXMesh::Save, GFXMaterial::Save, Scene::Save, Game::Save): the scene "Main" holds a white plane below the
// demo's eye, a red box floating above it that casts a shadow and a directional light that casts shadows from the
// upper left, so that the box's shadow falls on the plane beside it in the scene's shadow colour (0x406080). The
// game file's screen-space blur option is set off (hard shadows) or, with --soft, on, with shadow buffers of 1024.
//
//   ShadowSceneWriter STAGE [--soft]
#include <cstdio>
#include <cstring>
#include <string>

#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GameFactory.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectLightAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/Kernel/GameOption.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/Base/CRC32.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshGenerator.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "../StageKernel.h"

using namespace Nalvora::EngineCore;

namespace {

// A box of the sides centred on its origin, saved under Resources/Meshes; returned with a reference.
GFXMesh* WriteBoxMesh(const char* name, const Vector3& sides) {
    GFXMesh* mesh = static_cast<GFXMesh*>(GetResourceFactory()->CreateResource(kResourceTypeMesh, String(name)));
    if (mesh == nullptr) return nullptr;
    GFXMeshSubset* subset = mesh->AddSubset();
    const bool isBuilt =
        subset != nullptr && GFXMeshGenerator::GetInstance()->BuildBox(subset, sides, Vector3(0.0f, 0.0f, 0.0f));
    mesh->UpdateBoundingVolumes();
    if (!isBuilt || !mesh->Save(String())) {
        mesh->Release();
        return nullptr;
    }
    return mesh;
}

// An unlit material of one colour that casts or receives shadows, saved under Resources/Materials.
GFXMaterial* WriteMaterial(const char* name, uint32_t colour, bool casts) {
    GFXMaterial* material =
        static_cast<GFXMaterial*>(GetResourceFactory()->CreateResource(kResourceTypeMaterial, String(name)));
    if (material == nullptr) return nullptr;
    material->SetEmissiveColor(colour);
    material->SetAmbientColor(0x000000FFu);
    material->SetDiffuseColor(0x000000FFu);
    material->SetSpecularColor(0x000000FFu);
    material->SetCastsShadows(casts);
    material->SetReceivesShadows(!casts);
    if (!material->Save(String())) {
        material->Release();
        return nullptr;
    }
    return material;
}

Object* AddShape(Scene& scene, GFXMesh* mesh, GFXMaterial* material, const Vector3& position) {
    Object* shape = scene.CreateObject(kTypeShape);
    if (shape == nullptr || !shape->GetShapeAttributes()->SetMesh(mesh)) return nullptr;
    shape->SetFlags(shape->GetFlags() | kObjectVisible);
    shape->GetShapeAttributes()->GetMeshInstance()->SetSubsetMaterial(0, material);
    shape->GetTransform().SetTranslation(position, kGlobalSpace);
    return shape;
}

bool WriteScene(Game& game) {
    const String name("Main");
    Scene* scene = game.FindScene(CRC32::Compute(name.GetLength(), name.GetBuffer(), 0));
    if (scene == nullptr) return false;
    GFXMesh* boxMesh = WriteBoxMesh("ShadowBox", Vector3(1.2f, 1.2f, 1.2f));
    GFXMesh* planeMesh = WriteBoxMesh("ShadowPlane", Vector3(16.0f, 0.1f, 16.0f));
    GFXMaterial* red = WriteMaterial("ShadowRed", 0xFF0000FFu, true);
    GFXMaterial* white = WriteMaterial("ShadowWhite", 0xFFFFFFFFu, false);
    Object* camera = scene->CreateObject(kTypeCamera);
    Object* light = scene->CreateObject(kTypeLight);
    // The player shows the scene through the demo's eye, at the origin looking down -Z: the box floats ahead at
    // the eye's height, the plane lies 1.2 units below.
    bool isWritten = boxMesh != nullptr && planeMesh != nullptr && red != nullptr && white != nullptr &&
                     camera != nullptr && light != nullptr &&
                     AddShape(*scene, boxMesh, red, Vector3(0.0f, 0.3f, -4.0f)) != nullptr &&
                     AddShape(*scene, planeMesh, white, Vector3(0.0f, -1.25f, -6.0f)) != nullptr;
    if (isWritten) {
        scene->SetActiveCamera(camera);
        scene->GetSettings().backgroundColor = 0x102030FFu;
        scene->GetSettings().shadowAmbientColor = 0x406080FFu;
        // The light shines down to the right at 45 degrees: the box's shadow lies on the plane to its lower right.
        light->SetFlags(light->GetFlags() | kObjectVisible);
        ObjectLightAttributes* attributes = light->GetLightAttributes();
        attributes->SetKind(kLightKindDirectional);
        attributes->SetFlags(kLightDynamic | kLightDynamicOption | kLightActive);
        attributes->SetColor(0xFFFFFFFFu);
        light->GetTransform().SetTranslation(Vector3(-4.0f, 4.0f, -4.0f), kGlobalSpace);
        light->GetTransform().LookAt(Vector3(0.0f, 0.0f, -4.0f), Vector3(0.0f, 1.0f, 0.0f), 1.0f, kGlobalSpace);
        isWritten = scene->Save(String());
    }
    if (boxMesh != nullptr) boxMesh->Release();
    if (planeMesh != nullptr) planeMesh->Release();
    if (red != nullptr) red->Release();
    if (white != nullptr) white->Release();
    return isWritten;
}

}  // namespace

int main(int argc, char** argv) {
    const bool isUsable = argc == 2 || (argc == 3 && std::strcmp(argv[2], "--soft") == 0);
    if (!isUsable) {
        std::fputs("Usage: ShadowSceneWriter STAGE [--soft]\n", stderr);
        return 2;
    }
    const std::string stage = std::string(argv[1]) + "/";
    Kernel* kernel = TestFixtures::StartStageKernel(stage);
    Game* game = kernel->GetGameFactory()->CreateGame();
    bool isWritten = game != nullptr;
    if (game != nullptr) {
        game->SetName(String("Demo"));
        isWritten = game->Load();
        game->SetOption(kOptionDynamicShadowsScreenSpaceBlur, argc == 3 ? 1 : 0, false);
        game->SetOption(kOptionDynamicShadowsBufferSize, 1024, false);
        isWritten = isWritten && game->Save(String((stage + "Games/Demo.gam").c_str()));
        game->LoadScene(String("Main"), 0);
        isWritten = isWritten && WriteScene(*game);
        game->Release();
    }
    TestFixtures::StopStageKernel(kernel);
    if (!isWritten) {
        std::fprintf(stderr, "ShadowSceneWriter: could not write the shadow scene into %s\n", stage.c_str());
        return 1;
    }
    return 0;
}
