// Helpers of the shadow renderer tests: meshes of boxes, materials that cast or receive shadows, shapes and lights
// placed in a scene, all released at the end of the test, and the frame lists filled as the visible-object
// collection fills them.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Rendering/ScenePlacement.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectLightAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/HighLevel/Rendering/ShadowRenderer.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

namespace ShadowRendererTestSupport {

using namespace Nalvora::EngineCore;

class ShadowSceneBuilder {
public:
    explicit ShadowSceneBuilder(Scene* scene) : m_scene(scene) {}
    ~ShadowSceneBuilder() {
        for (GFXMesh* mesh : m_meshes) mesh->Release();
        for (GFXMaterial* material : m_materials) material->Release();
    }
    ShadowSceneBuilder(const ShadowSceneBuilder&) = delete;
    ShadowSceneBuilder& operator=(const ShadowSceneBuilder&) = delete;

    // A mesh of `subsets` subsets, each the eight corners of the box of the half-size around the origin.
    GFXMesh* Mesh(uint32_t subsets = 1, const Vector3& half = Vector3(0.5f, 0.5f, 0.5f)) {
        GFXMesh* mesh = GFXMesh::Create();
        m_meshes.push_back(mesh);
        for (uint32_t s = 0; s < subsets; ++s) {
            GFXVertexBuffer* vertices = nullptr;
            EXPECT_TRUE(GFXVertexBuffer::Create(kGFXVertexFormatPositionNormalTexCoord, kGFXBufferUsageCPUOnly, 0, 8,
                                                &vertices));
            EXPECT_TRUE(vertices->Lock(kLockModeWrite, 0, 0, 0));
            for (uint32_t i = 0; i < 8; ++i) {
                const Vector3 p((i & 1) ? half.x : -half.x, (i & 2) ? half.y : -half.y, (i & 4) ? half.z : -half.z);
                std::memcpy(vertices->GetLockPointer() + i * vertices->GetStride(), &p, sizeof(p));
            }
            vertices->Unlock();
            GFXMeshSubset* subset = mesh->AddSubset();
            subset->SetVertexBuffer(vertices);
            vertices->Release();
            subset->ComputeBoundingBox();
        }
        mesh->UpdateBoundingVolumes();
        return mesh;
    }
    GFXMaterial* Material(bool casts = true, bool receives = true) {
        Resource* resource = nullptr;
        EXPECT_TRUE(GFXMaterial::Create(&resource));
        GFXMaterial* material = static_cast<GFXMaterial*>(resource);
        material->SetCastsShadows(casts);
        material->SetReceivesShadows(receives);
        material->SetOpacity(255);
        m_materials.push_back(material);
        return material;
    }
    // A visible shape at the position showing the mesh (a unit box by default), every subset in the material.
    Object* Shape(const Vector3& position, GFXMesh* mesh = nullptr, GFXMaterial* material = nullptr) {
        Object* object = m_scene->CreateObject(kTypeShape);
        if (mesh == nullptr) mesh = Mesh();
        if (material == nullptr) material = Material();
        EXPECT_TRUE(object->GetShapeAttributes()->SetMesh(mesh));
        GFXMeshInstance* instance = object->GetShapeAttributes()->GetMeshInstance();
        for (uint32_t i = 0; i < mesh->GetSubsetCount(); ++i) instance->SetSubsetMaterial(i, material);
        Place(object, position, Quaternion());
        return object;
    }
    // A dynamic, active light gathered for shadows, looking down its own -Z axis.
    Object* Light(uint16_t kind, const Vector3& position, const Quaternion& rotation = Quaternion(), float range = 20.0f) {
        Object* object = m_scene->CreateObject(kTypeLight);
        ObjectLightAttributes* light = object->GetLightAttributes();
        light->SetKind(kind);
        light->SetFlags(kLightDynamic | kLightDynamicOption | kLightActive);
        light->SetRange(range);
        Place(object, position, rotation);
        return object;
    }
    static void Place(Object* object, const Vector3& position, const Quaternion& rotation) {
        ScenePlacement::Place(object, position, rotation);
    }

private:
    Scene* m_scene;
    std::vector<GFXMesh*> m_meshes;
    std::vector<GFXMaterial*> m_materials;
};

// The frame lists as the collection leaves them: every caster with clip mask 1.
inline void FillFrameLists(ShadowRenderer& shadows, const std::vector<Object*>& casters,
                           const std::vector<Object*>& receivers, const std::vector<Object*>& lights) {
    shadows.ClearFrameLists();
    for (Object* caster : casters) shadows.AddCasterEntry(caster, 1, 0);
    for (Object* receiver : receivers) shadows.GetReceivers().Add(receiver);
    for (Object* light : lights) shadows.GetShadowLights().Add(light);
}

using ScenePlacement::LookingAlong;

// The negated Z axis of the rotation.
inline Vector3 NegatedZ(const Quaternion& q) {
    float axes[9];
    Matrix44::GetRotation(q, axes);
    return Vector3(-axes[6], -axes[7], -axes[8]);
}

}  // namespace ShadowRendererTestSupport
