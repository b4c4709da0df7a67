// The terrain's vegetation layers: sprite layers through the device's sprite draw (the layer's visible instances
// are sprite records: a matrix placing the unit quad and a colour), model layers subset by subset, each instance
// with its own level of detail, lights and projectors.
#include <cmath>
#include <cstddef>

#include "EngineCore/HighLevel/Model/ObjectModel.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Terrain/Terrain.h"
#include "EngineCore/HighLevel/Terrain/TerrainVegetationLayer.h"
#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceCaps.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceRecords.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

namespace Nalvora {
namespace EngineCore {

namespace {

using VisibleInstance = TerrainVegetationLayer::VisibleInstance;
using SpriteRecord = GFXDevice::SpriteRecord;
// DrawVegetation passes the instance array on without copying it. Equal sizes keep the array
// stride right and equal offsets keep the fields in place, so a change to only one of the structs
// stops the build here.
static_assert(sizeof(VisibleInstance) == sizeof(SpriteRecord) &&
                  offsetof(VisibleInstance, Transform) == offsetof(SpriteRecord, matrix) &&
                  offsetof(VisibleInstance, Color) == offsetof(SpriteRecord, color),
              "visible vegetation instances are handed to the sprite draw as they are");

constexpr uint32_t kVegetationNormalMapFlags = 0x100004u;
constexpr uint32_t kVegetationDrawColor = 1;  // the subset draw's colour pass
// Turns a sphere's radius into half the edge of the cube that fits inside it.
constexpr float kInverseSqrt3 = 0.57735026918962576f;

// The type is checked before the cast, so a layer whose resource is missing or is not a texture
// yields null.
GFXTexture* LayerTexture(const TerrainVegetationLayer& layer) {
    Resource* texture = layer.GetTexture();
    return texture != nullptr && texture->GetType() == kResourceTypeTexture ? static_cast<GFXTexture*>(texture)
                                                                             : nullptr;
}

}  // namespace

// Returns true on each path. Layers are drawn in the terrain's order, and each sets its own depth
// test and world matrix because the layer before it may have changed them.
bool Renderer::DrawVegetation(Object* camera) {
    Observe(kStepDrawVegetation);
    if (m_device == nullptr) return true;
    const Matrix44 identity;
    // This state is set before the terrain is looked up, so it takes effect even when there is no
    // vegetation to draw.
    m_device->SetWorldMatrix(identity, &identity);
    m_device->SetColorWriteEnable(1);
    m_device->SetDrawFogFlags(m_fogFlags[1] ? 0 : 1, m_fogFlags[1] ? 1 : 0, m_device->GetDrawFogFlag(2),
                              m_device->GetDrawFogFlag(3));
    Scene* scene = m_currentScene;
    Terrain* terrain = scene != nullptr ? scene->GetTerrain() : nullptr;
    if (terrain == nullptr || terrain->GetVegetationLayerCount() == 0) return true;
    // A special terrain pass sets its own ambient colour on the device, so the scene's has to be
    // set again here.
    m_device->SetAmbientColor(scene->GetSettings().ambientColor);
    const Vector3 eye = camera != nullptr ? camera->GetTransform().GetGlobalTranslation() : Vector3();
    const float projectionFactor = GetProjectionFactor(camera);

    for (uint32_t l = 0; l < terrain->GetVegetationLayerCount(); ++l) {
        TerrainVegetationLayer* layer = terrain->GetVegetationLayer(l);
        if (layer == nullptr || (layer->Flags & TerrainVegetationLayer::kFlagHidden) != 0) continue;
        // Layers are left out of reflection and refraction passes unless their flags opt in.
        if (m_reflectionPass && (layer->Flags & TerrainVegetationLayer::kFlagInReflection) == 0) continue;
        if (m_refractionPass && (layer->Flags & TerrainVegetationLayer::kFlagInSecondReflection) == 0) continue;
        const uint32_t count = layer->VisibleInstances.GetCount();
        // The cap keeps the tail of the list: with 500 visible instances and a maximum of 200, n
        // is 200 and entries 300 to 499 are drawn.
        const uint32_t n = count < layer->MaxVisibleInstances ? count : layer->MaxVisibleInstances;

        if (layer->Kind == TerrainVegetationLayer::kKindSprites) {
            m_device->SetDepthTest(1, 1);
            // Each sprite record has its own placing matrix, so the world matrix must be the
            // identity. A model layer drawn before leaves its last instance's matrix behind.
            m_device->SetWorldMatrix(identity, &identity);
            // The test for n also keeps the code below from indexing an empty list. EndSpriteDraw
            // is called only after a successful begin.
            if (n > 0 && m_device->BeginSpriteDraw()) {
                // The slice goes to the device in one call and in array order, whereas the model
                // loop walks the same range backwards.
                const SpriteRecord* records =
                    reinterpret_cast<const SpriteRecord*>(&layer->VisibleInstances[count - n]);
                m_device->DrawSprites(records, n, LayerTexture(*layer), static_cast<int32_t>(layer->AlphaReference),
                                      layer->SwayAmplitude, layer->SwaySpeed, layer->TextureFilteringMode);
                m_device->EndSpriteDraw();
            }
            continue;
        }
        if (layer->Kind != TerrainVegetationLayer::kKindModels) continue;

        m_device->SetDepthTest(1, 1);
        Object* model = layer->GetModel() != nullptr ? layer->GetModel()->GetDefaultObject() : nullptr;
        ObjectShapeAttributes* shape = model != nullptr ? model->GetShapeAttributes() : nullptr;
        GFXMeshInstance* instance = shape != nullptr ? shape->GetMeshInstance() : nullptr;
        GFXMesh* mesh = instance != nullptr ? instance->GetMesh() : nullptr;
        if (mesh == nullptr || mesh->GetSubsetCount() == 0) continue;
        const Sphere& sphere = mesh->GetBoundingSphere();
        // Scales the opacity so that 255 becomes 1.0 and 51 becomes 0.2. It is the same for all
        // instances of the layer.
        const float opacity = instance->GetOpacity() / 255.0f;
        const bool combined = m_device->GetCaps().prebuildInstanceVertexBuffers != 0;

        // Subsets form the outer loop so that material and vertex buffer are bound once for all n
        // instances. In return, level of detail, lights and projectors are worked out again for
        // each instance in each subset.
        for (uint32_t j = 0; j < mesh->GetSubsetCount(); ++j) {
            GFXMeshSubset* subset = mesh->GetSubset(j);
            if (subset == nullptr) continue;
            GFXMaterial* material = instance->GetSubsetMaterial(j);
            // The fallback may itself be null, which is why the material is still tested before
            // each use of its flags.
            if (material == nullptr) material = m_missingMaterial;
            BindSkinningMatrices(mesh, instance, subset);
            if (material != nullptr && (material->GetFlags() & kVegetationNormalMapFlags) != 0 &&
                (subset->GetFlags() & GFXMeshSubset::kFlagTangents) == 0) {
                subset->ComputeVertexTangents();
            }
            m_device->SetCurrentMaterial(material);
            // On devices with this capability the instance supplies the vertex buffer for the
            // subset. Otherwise the mesh's shared one is used.
            m_device->SetCurrentVertexBuffer(combined ? instance->GetSubsetDrawVertexBuffer(j) : subset->GetVertexBuffer());
            m_device->SetPrimitiveType(subset->GetPrimitiveType());
            m_device->SetCurrentVertexColorBuffer(nullptr);
            m_device->SetCurrentTangentBuffer(nullptr);
            m_device->SetLightmap(nullptr, nullptr);

            // The nearest instances come last: the last n are drawn, the last one first.
            for (uint32_t k = 0; k < n; ++k) {
                // With 500 instances and n at 200, the index runs from 499 down to 300. As n never
                // exceeds count, it cannot fall below zero.
                const Matrix44& M = layer->VisibleInstances[count - 1 - k].Transform;
                // Divides the translation by the matrix's last element, which is 1 for an ordinary
                // placement. A value near zero gives a factor of 0, so the translation drops out
                // instead of becoming infinite.
                const float w = std::fabs(M.m[15]) < 1e-6f ? 0.0f : 1.0f / M.m[15];
                const Vector3 P(M.m[12] * w + sphere.center.x, M.m[13] * w + sphere.center.y,
                                M.m[14] * w + sphere.center.z);
                const Vector3 R = M.TransformVector(Vector3(0.0f, 0.0f, sphere.radius));
                // A box whose diagonal is the instance's diameter 2r gives the size factor of the sphere.
                const float h = R.GetLength() * kInverseSqrt3;
                const float lod = ComputeSizeFactor(Box(P - Vector3(h, h, h), P + Vector3(h, h, h)), eye,
                                                    projectionFactor);
                m_device->SetWorldMatrix(M, nullptr);
                // Each instance selects its own lights, so those of the instance before must be
                // gone first.
                ClearDeviceDrawLists();
                const Box reach(Vector3(P.x - R.x * 0.5f, P.y - R.y * 0.5f, P.z - R.z * 0.5f),
                                Vector3(P.x + R.x * 0.5f, P.y + R.y * 0.5f, P.z + R.z * 0.5f));
                if (material != nullptr && (material->GetFlags() & kMaterialFlagReceivesDynamicLights) != 0) {
                    SelectLightsForBox(reach);
                }
                // Projectors are applied whatever the material's flags say. Only the dynamic
                // lights depend on the material.
                m_device->SetProjectorsEnabled(ApplyProjectors(reach));
                // Bound inside the instance loop because the level differs between instances,
                // while the vertex buffer set above stays the same.
                m_device->SetCurrentIndexBuffer(subset->SelectLODIndexBuffer(lod));
                DrawSubset(kVegetationDrawColor, false, opacity, 0.0f, 1.0f);
            }
        }
    }
    return true;
}

}  // namespace EngineCore
}  // namespace Nalvora
