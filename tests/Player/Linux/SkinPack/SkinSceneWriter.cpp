// Writes the skinning pack's scene over the demo's in a staged pack folder, with the engine's own writers
// (GFXSkeleton::Save, GFXMesh::Save, GFXMaterial::Save, Scene::Save): the scene "Main" holds one red box, turned
// so that three faces show, 5 units ahead of the eye over a dark blue background. The box is skinned on the two
// joints of the skeleton "SkinRig" (its lower corners on "Base", its upper ones on "Top", both with turned bind
// poses), or, with --plain, the same box without skinning. The demo's game file and models stay as they are.
//
//   SkinSceneWriter STAGE [--plain]
#include <cstdio>
#include <cstring>
#include <filesystem>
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
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXSkeleton.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"
#include "../StageKernel.h"

using namespace Nalvora::EngineCore;

namespace {

Quaternion Turn(float x, float y, float z, float angle) {
    Quaternion q;
    q.SetAxisAngle(Vector3(x, y, z), angle);
    return q;
}

// Two joints with turned bind poses and orientations, saved under Resources/Skeletons; returned with a reference.
GFXSkeleton* WriteSkeleton() {
    GFXSkeleton* skeleton =
        static_cast<GFXSkeleton*>(GetResourceFactory()->CreateResource(kResourceTypeSkeleton, String("SkinRig")));
    if (skeleton == nullptr) return nullptr;
    bool isBuilt = skeleton->AddJoint(String("Base")) && skeleton->AddJoint(String("Top"));
    uint32_t base = 0;
    uint32_t top = 0;
    isBuilt = isBuilt && skeleton->FindJoint(CRC32::ComputeText("Base"), base) &&
              skeleton->FindJoint(CRC32::ComputeText("Top"), top);
    if (isBuilt) {
        GFXSkeleton::Joint& b = skeleton->GetJoint(base);
        b.bindTranslation = Vector3(0.1f, -0.5f, 0.0f);
        b.bindRotation = Turn(0, 1, 0, 0.3f);
        b.orientation = Turn(1, 0, 0, 0.2f);
        GFXSkeleton::Joint& t = skeleton->GetJoint(top);
        t.bindTranslation = Vector3(0.0f, 1.0f, 0.2f);
        t.bindRotation = Turn(0, 0, 1, -0.4f);
        t.orientation = Turn(0, 1, 0, 0.5f);
        t.parentKey = CRC32::ComputeText("Base");
    }
    if (!isBuilt || !skeleton->Save(String())) {
        skeleton->Release();
        return nullptr;
    }
    return skeleton;
}

// The box's vertices in the skinned layout: each corner on one joint with its full weight, the lower ones on
// joint 0 of the subset's list ("Base"), the upper ones on joint 1 ("Top").
GFXVertexBuffer* SkinnedCopy(GFXVertexBuffer* plain) {
    GFXVertexBuffer* skinned = nullptr;
    const uint32_t count = plain->GetVertexCount();
    if (!GFXVertexBuffer::Create(kGFXVertexFormatPositionNormalTexCoordSkin, kGFXBufferUsageCPUOnly, 0, count,
                                 &skinned)) {
        return nullptr;
    }
    if (!plain->Lock(kLockModeRead, 0, 0, 0)) return skinned;
    if (skinned->Lock(kLockModeWrite, 0, 0, 0)) {
        for (uint32_t i = 0; i < count; ++i) {
            const uint8_t* from = plain->GetLockPointer() + static_cast<size_t>(i) * plain->GetStride();
            uint8_t* to = skinned->GetLockPointer() + static_cast<size_t>(i) * skinned->GetStride();
            float position[3];
            std::memcpy(position, from + plain->GetComponentOffset(kGFXVertexPosition), sizeof(position));
            std::memcpy(to + skinned->GetComponentOffset(kGFXVertexPosition), position, sizeof(position));
            std::memcpy(to + skinned->GetComponentOffset(kGFXVertexNormal),
                        from + plain->GetComponentOffset(kGFXVertexNormal), 12);
            std::memcpy(to + skinned->GetComponentOffset(kGFXVertexTexCoord0),
                        from + plain->GetComponentOffset(kGFXVertexTexCoord0), 8);
            const uint8_t weights[4] = {255, 0, 0, 0};
            const uint8_t joints[4] = {static_cast<uint8_t>(position[1] > 0.0f ? 1 : 0), 0, 0, 0};
            std::memcpy(to + skinned->GetComponentOffset(kGFXVertexJointWeights), weights, 4);
            std::memcpy(to + skinned->GetComponentOffset(kGFXVertexJointIndices), joints, 4);
        }
        skinned->Unlock();
    }
    plain->Unlock();
    return skinned;
}

// A box of side 1 centred on its origin, skinned on the skeleton unless it is null, saved under Resources/Meshes;
// returned with a reference.
GFXMesh* WriteBoxMesh(const char* name, GFXSkeleton* skeleton) {
    GFXMesh* mesh = static_cast<GFXMesh*>(GetResourceFactory()->CreateResource(kResourceTypeMesh, String(name)));
    if (mesh == nullptr) return nullptr;
    GFXMeshSubset* subset = mesh->AddSubset();
    bool isBuilt = subset != nullptr && GFXMeshGenerator::GetInstance()->BuildBox(subset, Vector3(1.0f, 1.0f, 1.0f),
                                                                                  Vector3(0.0f, 0.0f, 0.0f));
    if (isBuilt && skeleton != nullptr) {
        GFXVertexBuffer* skinned = SkinnedCopy(subset->GetVertexBuffer());
        isBuilt = skinned != nullptr;
        if (isBuilt) {
            subset->SetVertexBuffer(skinned);
            skinned->Release();
            subset->AddJoint(String("Base"));
            subset->AddJoint(String("Top"));
            mesh->SetSkeleton(skeleton);
        }
    }
    mesh->UpdateBoundingVolumes();
    if (!isBuilt || !mesh->Save(String())) {
        mesh->Release();
        return nullptr;
    }
    return mesh;
}

GFXMaterial* WriteRedMaterial() {
    GFXMaterial* material =
        static_cast<GFXMaterial*>(GetResourceFactory()->CreateResource(kResourceTypeMaterial, String("SkinRed")));
    if (material == nullptr) return nullptr;
    material->SetEmissiveColor(0xFF0000FFu);
    material->SetAmbientColor(0x000000FFu);
    material->SetDiffuseColor(0x000000FFu);
    material->SetSpecularColor(0x000000FFu);
    if (!material->Save(String())) {
        material->Release();
        return nullptr;
    }
    return material;
}

bool WriteScene(Game& game, bool isPlain) {
    const String name("Main");
    Scene* scene = game.FindScene(CRC32::Compute(name.GetLength(), name.GetBuffer(), 0));
    if (scene == nullptr) return false;
    GFXMaterial* red = WriteRedMaterial();
    GFXSkeleton* skeleton = isPlain ? nullptr : WriteSkeleton();
    GFXMesh* mesh = WriteBoxMesh(isPlain ? "SkinPlainBox" : "SkinBox", skeleton);
    Object* camera = scene->CreateObject(kTypeCamera);
    Object* box = scene->CreateObject(kTypeShape);
    if (red == nullptr) std::fputs("SkinSceneWriter: no material\n", stderr);
    if (!isPlain && skeleton == nullptr) std::fputs("SkinSceneWriter: no skeleton\n", stderr);
    if (mesh == nullptr) std::fputs("SkinSceneWriter: no mesh\n", stderr);
    bool isWritten = red != nullptr && (isPlain || skeleton != nullptr) && mesh != nullptr && camera != nullptr &&
                     box != nullptr && box->GetShapeAttributes()->SetMesh(mesh);
    if (isWritten) {
        scene->SetActiveCamera(camera);
        scene->GetSettings().backgroundColor = 0x102030FFu;
        box->SetFlags(box->GetFlags() | kObjectVisible);
        box->GetShapeAttributes()->GetMeshInstance()->SetSubsetMaterial(0, red);
        Transform& transform = box->GetTransform();
        transform.SetTranslation(Vector3(0.0f, 0.0f, -5.0f), kGlobalSpace);
        transform.SetRotation(Turn(1, 0, 0, 0.4f) * Turn(0, 1, 0, 0.6f), kGlobalSpace);
        transform.Invalidate();
        isWritten = scene->Save(String());
    }
    if (red != nullptr) red->Release();
    if (skeleton != nullptr) skeleton->Release();
    if (mesh != nullptr) mesh->Release();
    return isWritten;
}

}  // namespace

int main(int argc, char** argv) {
    const bool isUsable = argc == 2 || (argc == 3 && std::strcmp(argv[2], "--plain") == 0);
    if (!isUsable) {
        std::fputs("Usage: SkinSceneWriter STAGE [--plain]\n", stderr);
        return 2;
    }
    const std::string stage = std::string(argv[1]) + "/";
    // The demo has no skeleton: its folder is made here.
    std::error_code error;
    std::filesystem::create_directories(stage + "Resources/Skeletons", error);
    Kernel* kernel = TestFixtures::StartStageKernel(stage);
    Game* game = kernel->GetGameFactory()->CreateGame();
    bool isWritten = game != nullptr;
    if (game != nullptr) {
        game->SetName(String("Demo"));
        game->LoadScene(String("Main"), 0);
        isWritten = WriteScene(*game, argc == 3);
        game->Release();
    }
    TestFixtures::StopStageKernel(kernel);
    if (!isWritten) {
        std::fprintf(stderr, "SkinSceneWriter: could not write the skinning scene into %s\n", stage.c_str());
        return 1;
    }
    return 0;
}
