// Writes the terrain pack's scene over the demo's in a staged pack folder, with the engine's own writers
// (Scene::Save): the scene "Main" holds only a terrain of 4 x 4 chunks 16 units wide with a gentle hill, 3 units
// below the eye and reaching 64 units ahead of it, in the green texture TerrainGreen (a DDS file in the pack),
// its camera above it, over a dark blue background; a sprite layer in the red texture TerrainRed stands one sprite
// 6 units wide and high on the ground 15 units ahead of the eye. With --colliding the terrain's chunks collide
// and a collider box of side 2 (the mesh RayBox) stands with its top 2 units above the ground at (10, -20). The
// demo's game file and models, written before into the same folder, stay as they are.
//
//   TerrainSceneWriter STAGE [--colliding]
#include <cstdio>
#include <cstring>
#include <string>

#include "DemoTerrain.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GameFactory.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Terrain/Terrain.h"
#include "EngineCore/HighLevel/Terrain/TerrainChunk.h"
#include "EngineCore/HighLevel/Terrain/TerrainVegetationLayer.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Core/Base/CRC32.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshGenerator.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "../StageKernel.h"

using namespace Nalvora::EngineCore;

namespace {

constexpr uint8_t kGreen[3] = {60, 160, 60};
constexpr uint8_t kRed[3] = {200, 40, 40};

// A sprite layer in the texture `texture` with one upright sprite of 6 x 6 units whose foot stands on the ground
// at (x, z), facing the eye, white, at full size, without sway.
bool AddSprite(Terrain& terrain, const char* texture, float x, float z) {
    uint32_t chunkIndex = 0;
    float ground = 0.0f;
    if (!terrain.FindChunkAtPoint(chunkIndex, Vector3(x, 0.0f, z), true) || !terrain.GetHeight(x, z, ground)) {
        return false;
    }
    uint32_t layerIndex = 0;
    if (!terrain.AddVegetationLayer(layerIndex)) return false;
    TerrainVegetationLayer* layer = terrain.GetVegetationLayer(layerIndex);
    layer->Kind = TerrainVegetationLayer::kKindSprites;
    layer->Size = Vector2(6.0f, 6.0f);
    layer->VisibleDistance = 200.0f;
    layer->SwayAmplitude = 0.0f;
    Resource* sprite = Kernel::GetInstance()->GetResourceFactory()->GetResource(kResourceTypeTexture, String(texture));
    if (sprite == nullptr) return false;
    layer->SetTexture(sprite);
    sprite->Release();
    layer->ChunkIndices.Add(chunkIndex);

    TerrainChunk* chunk = terrain.GetChunk(chunkIndex);
    uint32_t slot = 0;
    if (!chunk->GetVegetationInfos().InsertEmpty(layerIndex, slot)) return false;
    TerrainVegetationInstance instance{};
    const Vector3 place = chunk->GetObject()->GetTransform().GetTranslation(kGlobalSpace);
    instance.Position = Vector3(x, ground, z) - place;
    instance.Basis[0] = 127;
    instance.Basis[4] = 127;
    instance.Basis[8] = 127;
    instance.Color = 0xFFFFFFFFu;
    return chunk->GetVegetationInfos().GetValueAt(slot).Instances.Add(instance) !=
           Array<TerrainVegetationInstance, kMemoryTagTerrain>::kInvalidIndex;
}

// The chunks' collision and the collider box RayBox of side 2 centred at (10, -2, -20), saved under
// Resources/Meshes.
bool AddCollision(Scene& scene) {
    scene.GetTerrain()->SetFlags(scene.GetTerrain()->GetFlags() | Terrain::kFlagChunkCollision);
    GFXMesh* mesh =
        static_cast<GFXMesh*>(GetResourceFactory()->CreateResource(kResourceTypeMesh, String("RayBox")));
    if (mesh == nullptr) return false;
    GFXMeshSubset* subset = mesh->AddSubset();
    bool isAdded = subset != nullptr &&
                   GFXMeshGenerator::GetInstance()->BuildBox(subset, Vector3(2.0f, 2.0f, 2.0f), Vector3());
    mesh->UpdateBoundingVolumes();
    Object* box = isAdded && mesh->Save(String()) ? scene.CreateObject(kTypeShape | kTypeCollider) : nullptr;
    isAdded = box != nullptr && box->GetShapeAttributes()->SetMesh(mesh);
    if (isAdded) box->GetTransform().SetTranslation(Vector3(10.0f, -2.0f, -20.0f), kGlobalSpace);
    mesh->Release();
    return isAdded;
}

bool WriteScene(const std::string& stage, Game& game, bool colliding) {
    const String name("Main");
    Scene* scene = game.FindScene(CRC32::Compute(name.GetLength(), name.GetBuffer(), 0));
    if (scene == nullptr) return false;
    Object* camera = scene->CreateObject(kTypeCamera);
    if (camera == nullptr) return false;
    camera->GetTransform().SetTranslation(Vector3(0.0f, 0.0f, 0.0f), kGlobalSpace);
    scene->SetActiveCamera(camera);
    scene->GetSettings().backgroundColor = 0x102030FFu;
    return DemoTerrain::WriteTexture(stage, "TerrainGreen", kGreen) &&
           DemoTerrain::WriteTexture(stage, "TerrainRed", kRed) &&
           DemoTerrain::AddTerrain(*scene, -32.0f, -66.0f, 16.0f, -3.0f, 2.0f, "TerrainGreen") &&
           AddSprite(*scene->GetTerrain(), "TerrainRed", 0.0f, -15.0f) && (!colliding || AddCollision(*scene)) &&
           scene->Save(String());
}

}  // namespace

int main(int argc, char** argv) {
    const bool colliding = argc == 3 && std::strcmp(argv[2], "--colliding") == 0;
    if (argc != 2 && !colliding) {
        std::fputs("Usage: TerrainSceneWriter STAGE [--colliding]\n", stderr);
        return 2;
    }
    const std::string stage = std::string(argv[1]) + "/";
    Kernel* kernel = TestFixtures::StartStageKernel(stage);
    Game* game = kernel->GetGameFactory()->CreateGame();
    bool isWritten = game != nullptr;
    if (game != nullptr) {
        game->SetName(String("Demo"));
        game->LoadScene(String("Main"), 0);
        isWritten = WriteScene(stage, *game, colliding);
        game->Release();
    }
    TestFixtures::StopStageKernel(kernel);
    if (!isWritten) {
        std::fprintf(stderr, "TerrainSceneWriter: could not write the terrain scene into %s\n", stage.c_str());
        return 1;
    }
    return 0;
}
