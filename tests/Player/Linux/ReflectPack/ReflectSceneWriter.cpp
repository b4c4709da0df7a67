// Writes the reflection pack's scene over the demo's in a staged pack folder, with the engine's own writers
// (Scene::Save, GFXMaterial::Save, GFXMesh::Save): the scene "Main" holds still water 2 units below the eye that
// shows nothing but its reflection map, a red box just above the water ahead of the eye and left of it (left out
// with --no-box), whose reflection falls on the water below it in the window, and on the right a grey wall hiding
// ten small yellow boxes from the eye, over a dark blue background. The demo's game file and models, written before into the
// same folder, stay as they are. With --batch the scene holds instead 200 small boxes of one material in a grid
// before the eye, over the same background, for the runtime batching check; with --green-water the reflection
// scene's water has an opaque green surface that shows at every angle.
//
//   ReflectSceneWriter STAGE [--no-box | --batch | --green-water]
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
#include "EngineCore/LowLevel/Core/Base/CRC32.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshGenerator.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"
#include "../StageKernel.h"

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

bool WriteScene(Game& game, bool withBox, bool greenWater) {
    const String name("Main");
    Scene* scene = game.FindScene(CRC32::Compute(name.GetLength(), name.GetBuffer(), 0));
    if (scene == nullptr) return false;
    GFXMaterial* red = WriteColorMaterial("ReflectRed", 0xFF0000FFu);
    GFXMaterial* grey = WriteColorMaterial("ReflectWall", 0x808080FFu);
    GFXMaterial* yellow = WriteColorMaterial("ReflectHidden", 0xFFFF00FFu);
    GFXMesh* mesh = WriteBoxMesh();
    Object* camera = scene->CreateObject(kTypeCamera);
    bool isWritten = red != nullptr && grey != nullptr && yellow != nullptr && mesh != nullptr && camera != nullptr;
    if (isWritten) {
        scene->SetActiveCamera(camera);
        scene->GetSettings().backgroundColor = 0x102030FFu;
        // Calm water 2 units below the eye, its waves frozen: two runs read back at different times must
        // see the same surface.
        isWritten = scene->CreateOcean(32, 1.0f, 8.0f);
        scene->GetOceanSettings().position = Vector3(0.0f, -2.0f, 0.0f);
        scene->GetOceanSettings().wavesAmplitude = 0.0f;
        scene->GetOceanSettings().wavesFrequency = 0.0f;
        // The Fresnel term keeps the reflection whatever the angle: an opaque surface colour shows alone, one of
        // alpha 0 leaves the reflection map alone, its clear colour the surface's.
        scene->GetOceanSettings().fresnelBias = 1.0f;
        scene->GetOceanSettings().surfaceColor = greenWater ? 0x00C000FFu : 0x30507000u;
        // 0.3 above the water, 12 ahead: the box shows a little below the horizon and its reflection under it.
        if (withBox) isWritten = isWritten && AddBox(*scene, mesh, red, Vector3(1.0f, 1.0f, 1.0f), Vector3(-1.0f, -1.2f, -12.0f));
        // The wall on the right and the ten small boxes it hides from the eye.
        isWritten = isWritten && AddBox(*scene, mesh, grey, Vector3(3.0f, 2.5f, 0.2f), Vector3(2.0f, 0.0f, -8.0f));
        for (int i = 0; i < 10 && isWritten; ++i) {
            const Vector3 at(1.0f + 0.2f * float(i % 5), -0.3f + 0.6f * float(i / 5), -11.0f);
            isWritten = AddBox(*scene, mesh, yellow, Vector3(0.15f, 0.15f, 0.15f), at);
        }
        isWritten = isWritten && scene->Save(String());
    }
    if (red != nullptr) red->Release();
    if (grey != nullptr) grey->Release();
    if (yellow != nullptr) yellow->Release();
    if (mesh != nullptr) mesh->Release();
    return isWritten;
}

// A box of side 1 centred on its origin with 24 vertices and 36 indices, small enough to be batched, saved under
// Resources/Meshes of the stage; returned with a reference.
GFXMesh* WriteSmallBoxMesh() {
    GFXMesh* mesh = static_cast<GFXMesh*>(GetResourceFactory()->CreateResource(kResourceTypeMesh, String("BatchBox")));
    if (mesh == nullptr) return nullptr;
    GFXMeshSubset* subset = mesh->AddSubset();
    GFXVertexBuffer* vertices = nullptr;
    GFXIndexBuffer* indices = nullptr;
    bool built = subset != nullptr &&
                 GFXVertexBuffer::Create(kGFXVertexFormatPositionNormalTexCoord, kGFXBufferUsageStatic, 0, 24, &vertices) &&
                 GFXIndexBuffer::Create(2, kGFXBufferUsageStatic, 0, 36, &indices) &&
                 vertices->Lock(kLockModeWrite, 0, 0, 0) && indices->Lock(kLockModeWrite, 0, 0, 0);
    if (built) {
        // Each face: its normal n and two axes u, v in the face; corners n/2 +- u/2 +- v/2.
        const Vector3 normals[6] = {Vector3(1, 0, 0), Vector3(-1, 0, 0), Vector3(0, 1, 0),
                                    Vector3(0, -1, 0), Vector3(0, 0, 1), Vector3(0, 0, -1)};
        for (uint32_t f = 0; f < 6; ++f) {
            const Vector3 n = normals[f];
            const Vector3 u = f < 2 ? Vector3(0, 0, n.x) : (f < 4 ? Vector3(n.y, 0, 0) : Vector3(-n.z, 0, 0));
            const Vector3 v = Cross(n, u);
            const float corners[4][2] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}};
            for (uint32_t c = 0; c < 4; ++c) {
                uint8_t* vertex = vertices->GetLockPointer() + (f * 4 + c) * vertices->GetStride();
                const Vector3 p = n * 0.5f + u * corners[c][0] + v * corners[c][1];
                const float uv[2] = {corners[c][0] + 0.5f, corners[c][1] + 0.5f};
                std::memcpy(vertex + vertices->GetComponentOffset(kGFXVertexPosition), &p, 12);
                std::memcpy(vertex + vertices->GetComponentOffset(kGFXVertexNormal), &n, 12);
                std::memcpy(vertex + vertices->GetComponentOffset(kGFXVertexTexCoord0), uv, 8);
            }
            const uint16_t face[6] = {0, 1, 2, 0, 2, 3};
            for (uint32_t i = 0; i < 6; ++i) {
                const uint16_t index = static_cast<uint16_t>(f * 4 + face[i]);
                std::memcpy(indices->GetLockPointer() + 2 * (f * 6 + i), &index, 2);
            }
        }
        vertices->Unlock();
        indices->Unlock();
        subset->SetVertexBuffer(vertices);
        subset->SetIndexBuffer(indices);
        built = subset->ComputeBoundingBox();
    }
    if (vertices != nullptr) vertices->Release();
    if (indices != nullptr) indices->Release();
    mesh->UpdateBoundingVolumes();
    if (!built || !mesh->Save(String())) {
        mesh->Release();
        return nullptr;
    }
    return mesh;
}

// 200 boxes of side 0.15 sharing one material, 20 by 10 in a grid ahead of the eye.
bool WriteBatchScene(Game& game) {
    const String name("Main");
    Scene* scene = game.FindScene(CRC32::Compute(name.GetLength(), name.GetBuffer(), 0));
    if (scene == nullptr) return false;
    GFXMaterial* red = WriteColorMaterial("BatchRed", 0xFF0000FFu);
    GFXMesh* mesh = WriteSmallBoxMesh();
    Object* camera = scene->CreateObject(kTypeCamera);
    bool isWritten = red != nullptr && mesh != nullptr && camera != nullptr;
    if (isWritten) {
        scene->SetActiveCamera(camera);
        scene->GetSettings().backgroundColor = 0x102030FFu;
        for (int i = 0; i < 200 && isWritten; ++i) {
            const Vector3 at(-2.85f + 0.3f * float(i % 20), -1.35f + 0.3f * float(i / 20), -8.0f);
            isWritten = AddBox(*scene, mesh, red, Vector3(0.15f, 0.15f, 0.15f), at);
        }
        isWritten = isWritten && scene->Save(String());
    }
    if (red != nullptr) red->Release();
    if (mesh != nullptr) mesh->Release();
    return isWritten;
}

}  // namespace

int main(int argc, char** argv) {
    const bool batch = argc == 3 && std::strcmp(argv[2], "--batch") == 0;
    const bool green = argc == 3 && std::strcmp(argv[2], "--green-water") == 0;
    const bool isUsable = argc == 2 || (argc == 3 && (std::strcmp(argv[2], "--no-box") == 0 || batch || green));
    if (!isUsable) {
        std::fputs("Usage: ReflectSceneWriter STAGE [--no-box | --batch | --green-water]\n", stderr);
        return 2;
    }
    const std::string stage = std::string(argv[1]) + "/";
    Kernel* kernel = TestFixtures::StartStageKernel(stage);
    Game* game = kernel->GetGameFactory()->CreateGame();
    bool isWritten = game != nullptr;
    if (game != nullptr) {
        game->SetName(String("Demo"));
        game->LoadScene(String("Main"), 0);
        isWritten = batch ? WriteBatchScene(*game) : WriteScene(*game, argc == 2 || green, green);
        game->Release();
    }
    TestFixtures::StopStageKernel(kernel);
    if (!isWritten) {
        std::fprintf(stderr, "ReflectSceneWriter: could not write the reflection scene into %s\n", stage.c_str());
        return 1;
    }
    return 0;
}
