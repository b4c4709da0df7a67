// The terrain's chunks: one shared terrain material set up per pass, then each chunk the terrain lists for
// drawing culled by sector visibility and the view frustum, given its level of detail, lights, projectors, fog
// and textures, and drawn subset by subset at its place.
#include <cmath>

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectCameraAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectLightAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneSectorManager.h"
#include "EngineCore/HighLevel/Terrain/Terrain.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceRecords.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// Either of the two bits is enough: DrawTerrain tests the mask for non-zero, not for both bits
// set.
constexpr uint32_t kNormalMapFlags = 0x100004u;
constexpr uint32_t kDrawColor = 1;  // the subset draw's colour pass
constexpr uint8_t kAllTexCoordWaves = 0x0F;
constexpr float kEpsilon = 1e-6f;

// The chunk's sector is in the camera sector's visibility row (or either has no sector, or the row is absent).
bool IsSectorSeen(const SceneSectorManager* sectors, int32_t cameraSector, int32_t sector) {
    // A negative index stands for no sector. Whatever cannot be decided counts as seen, so this
    // test drops a chunk only on positive evidence and leaves the rest to the frustum test.
    if (sectors == nullptr || cameraSector < 0 || sector < 0) return true;
    // The bound must be checked before GetSector is called with this index.
    if (static_cast<uint32_t>(cameraSector) >= sectors->GetSectorCount()) return true;
    const SceneSectorPVS& row = sectors->GetSector(static_cast<uint32_t>(cameraSector)).pvs;
    return !row.HasRow() || row.GetBit(static_cast<uint32_t>(sector));
}

// Zeroing the amplitude leaves the base as the only value set here that shapes the wave. The
// wave's other fields keep what they had.
void SetConstantWave(Waveform& wave, float value) {
    wave.type = Waveform::kTypeConstant;
    wave.base = value;
    wave.amplitude = 0.0f;
}

}  // namespace

// Returns true on each path, also when there is no terrain, device or camera to draw with. The
// pass mode and fog flags must be set beforehand. The last drawn chunk's world matrix and fog
// flags stay on the device until EndTerrain replaces them.
bool Renderer::DrawTerrain(Object* camera, bool fullPass) {
    Observe(kStepDrawTerrain);
    Scene* scene = m_currentScene;
    Terrain* terrain = scene != nullptr ? scene->GetTerrain() : nullptr;
    ObjectCameraAttributes* cameraAttributes = camera != nullptr ? camera->GetCameraAttributes() : nullptr;
    if (terrain == nullptr || m_device == nullptr || cameraAttributes == nullptr) return true;
    m_device->SetColorWriteEnable(1);
    m_device->SetDepthTest(1, 1);
    // The chunk loop binds no skinning matrices, so those of an earlier draw have to go before the
    // first subset is drawn.
    m_device->GetSkinningMatrices().RemoveAll(false);

    GFXMaterial* material = m_terrainMaterial;
    const uint32_t terrainFlags = terrain->GetFlags();
    // Modes 0 and 3 get the terrain's own colours, textures, lights and projectors. The other
    // modes get flat colours and the single light set up below.
    const bool fullLighting = m_passMode == 0 || m_passMode == 3;
    if (material != nullptr) {
        if (fullLighting) {
            const uint32_t* colors = terrain->GetStoredSettings().colors;
            // Only a starting value: the chunk loop sets per-pixel lighting again from fullPass
            // and the terrain's flags, here and in the flat case.
            material->SetPerPixelLighting(true);
            material->SetBakedLighting(true);
            material->SetBakedLightingMode(2);
            material->SetNormalMapUsesBaseTexCoords(true);
            material->SetEmissiveColor(colors[0]);
            material->SetAmbientColor(colors[1]);
            material->SetDiffuseColor(colors[2]);
            material->SetSpecularColor(colors[3]);
            material->SetShininess(127);
            material->SetEffectMapBlendMode(1);
            material->SetMapAddressing(1);
            material->SetMapFiltering(terrain->GetTextureFilteringMode());
        } else {
            material->SetPerPixelLighting(false);
            material->SetBakedLighting(false);
            material->SetEmissiveColor(0x000000FFu);
            material->SetAmbientColor(0x000000FFu);
            material->SetDiffuseColor(0x444444FFu);
            material->SetSpecularColor(0x000000FFu);
            material->SetEffectMapBlendMode(0);
        }
    }
    // The chunk loop clears and refills the draw lists only under full lighting, so the light
    // added here once serves all the chunks of a special pass.
    if (!fullLighting) {
        // Special passes: one grey light from over the viewer's shoulder.
        ClearDeviceDrawLists();
        const Transform& transform = camera->GetTransform();
        // With unrotated unit axes the sum is (0.5, 0.5, 1), negated to (-0.5, -0.5, -1). Its
        // squared length is 1.5, so the unit direction is about (-0.408, -0.408, -0.816).
        Vector3 direction = (transform.GetZAxis(kGlobalSpace) + transform.GetXAxis(kGlobalSpace) * 0.5f +
                             transform.GetYAxis(kGlobalSpace) * 0.5f) * -1.0f;
        const float squared = direction.GetSquaredLength();
        // Axes that cancel out or have collapsed to zero give a default vector instead of a
        // division by zero.
        direction = squared > 1e-10f ? direction * (1.0f / std::sqrt(squared)) : Vector3();
        // The record is a member, so the pointer given to AddLight still points to a live record
        // in the chunk loop, after this block has ended.
        m_terrainLight = LightRecord();
        m_terrainLight.kind = kLightKindDirectional;
        // For a directional light the position fields carry the direction.
        m_terrainLight.position[0] = direction.x;
        m_terrainLight.position[1] = direction.y;
        m_terrainLight.position[2] = direction.z;
        m_terrainLight.color = 0x808080FFu;
        m_device->AddLight(&m_terrainLight);
        m_device->SetAmbientColor(0x404044FFu);
    }
    m_device->SetCurrentMaterial(material);

    const Vector3 eye = camera->GetTransform().GetGlobalTranslation();
    const SceneSectorManager* sectors = scene->GetSectorManager();
    // Without sectors the index stays -1, which makes IsSectorSeen let every chunk through.
    const int32_t cameraSector = sectors != nullptr && sectors->GetSectorCount() > 0 ? sectors->FindSectorAtPoint(eye) : -1;
    const float projectionFactor = GetProjectionFactor(camera);
    const bool fog = m_fogFlags[0];
    const bool heightFog = m_fogFlags[1];
    const bool lightmapTransform = (terrainFlags & Terrain::kFlagChunkLightmapTransform) != 0;

    for (uint32_t r = 0; r < terrain->GetChunkDrawRecordCount(); ++r) {
        const Terrain::ChunkDrawRecord& record = terrain->GetChunkDrawRecord(r);
        const TerrainChunk* chunk = terrain->GetChunk(record.ChunkIndex);
        // The record's own object wins and the chunk's object is the fallback. A record with
        // neither is skipped.
        Object* object = record.NodeObject != nullptr ? record.NodeObject : (chunk != nullptr ? chunk->GetObject() : nullptr);
        if (object == nullptr) continue;
        // The sector lookup comes first, so the visibility test runs only for chunks that pass it.
        if (!IsSectorSeen(sectors, cameraSector, object->GetSector()) || !IsObjectVisible(object)) continue;
        const Box& box = object->GetBoundingBox();
        // The geometry passes' size factor: a chunk seen from its own centre gets its finest level.
        const float lod = ComputeSizeFactor(box, eye, projectionFactor);
        ObjectShapeAttributes* shape = object->GetShapeAttributes();
        GFXMeshInstance* instance = shape != nullptr ? shape->GetMeshInstance() : nullptr;
        GFXMesh* mesh = instance != nullptr ? instance->GetMesh() : nullptr;
        if (mesh == nullptr) continue;
        // Reached only once a chunk has survived culling and has a mesh. No new batch is requested
        // while earlier results are still pending.
        if (!cameraAttributes->AreOcclusionResultsPending()) cameraAttributes->SetOcclusionBatchRequested(true);

        Matrix44 world;
        const Vector3 place = object->GetTransform().GetGlobalTranslation();
        // Only the translation is taken over, so an object's rotation or scale does not affect its
        // chunk. A chunk at (64, 0, 128) gets these three values in elements 12 to 14.
        world.m[12] = place.x, world.m[13] = place.y, world.m[14] = place.z;
        Matrix44 inverse = world;
        inverse.Invert();
        m_device->SetWorldMatrix(world, &inverse);

        // With height fog alone, a chunk is fogged only if its lowest point lies below the fog
        // level. At level 10, a box starting at 4 gets flags 1, 1 and a box starting at 10 or 12
        // gets 0, 0.
        if (heightFog && !fog) {
            const uint8_t above = m_heightFogLevel > box.min.y ? 1 : 0;
            m_device->SetDrawFogFlags(above, above, 0, 0);
        } else {
            // Plain fog alone gives 1, 0, 1, 0 and no fog gives four zeros. Both kinds give 1, 1,
            // 1 and then the third fog flag, which counts only when both are on.
            m_device->SetDrawFogFlags(heightFog ? 1 : (fog ? 1 : 0), heightFog ? 1 : 0, fog ? 1 : 0,
                                      m_fogFlags[2] && heightFog && fog ? 1 : 0);
        }

        if (fullLighting && material != nullptr) {
            // Cleared even when the terrain takes no dynamic lights, so that nothing selected for
            // the chunk before is applied to this one.
            ClearDeviceDrawLists();
            if ((terrainFlags & Terrain::kFlagChunksDynamicallyLit) != 0) SelectLightsForBox(box);
            m_device->SetProjectorsEnabled(ApplyProjectors(box));
            material->SetEffectMap0Texture(record.EffectTexture);
            material->SetNormalMapTexture(record.NormalMapTexture);
            // The material is shared, so a chunk with a scale of 1 must switch off the waves an
            // earlier chunk may have set. The modifier itself is kept for reuse.
            if (std::fabs(record.UVScale.x - 1.0f) < kEpsilon) {
                if (GFXMaterial::TexCoordModifier* modifier = material->GetEffectMap0TexCoordModifier()) {
                    modifier->waveFlags = 0;
                }
            } else if (material->CreateEffectMap0TexCoordModifier()) {
                GFXMaterial::TexCoordModifier* modifier = material->GetEffectMap0TexCoordModifier();
                using Modifier = GFXMaterial::TexCoordModifier;
                modifier->waveFlags = kAllTexCoordWaves;
                SetConstantWave(modifier->waves[Modifier::kScaleU], record.UVScale.x);
                SetConstantWave(modifier->waves[Modifier::kScaleV], record.UVScale.y);
                SetConstantWave(modifier->waves[Modifier::kOffsetU], record.UVOffset.x);
                SetConstantWave(modifier->waves[Modifier::kOffsetV], record.UVOffset.y);
            }
            // The lightmap uses the same offset and scale as the effect map. The transform is
            // device state and is put back after the chunk's subsets.
            if (lightmapTransform && record.LightmapTexture != nullptr) {
                m_device->SetTextureTransform(record.UVOffset, record.UVScale);
            }
        }
        if (material != nullptr) {
            material->SetPerPixelLighting(fullPass && (terrainFlags & Terrain::kFlagChunksPerPixelLit) != 0);
        }

        for (uint32_t i = 0; i < mesh->GetSubsetCount(); ++i) {
            GFXMeshSubset* subset = mesh->GetSubset(i);
            if (subset == nullptr) continue;
            // Tangents are made on first need, before the vertex and tangent buffers are fetched
            // below, so that the draw binds the buffers as they are afterwards.
            if (material != nullptr && (material->GetFlags() & kNormalMapFlags) != 0 &&
                (subset->GetFlags() & GFXMeshSubset::kFlagTangents) == 0) {
                subset->ComputeVertexTangents();
            }
            GFXVertexBuffer* vertices = subset->GetVertexBuffer();
            m_device->SetPrimitiveType(subset->GetPrimitiveType());
            m_device->SetCurrentVertexBuffer(vertices);
            // The level was computed once for the chunk, so its subsets all choose their indices
            // from the same size factor.
            m_device->SetCurrentIndexBuffer(subset->SelectLODIndexBuffer(lod));
            m_device->SetCurrentVertexColorBuffer(nullptr);
            m_device->SetCurrentTangentBuffer(subset->GetTangentBuffer());
            // Without a lightmap both arguments are null, which keeps the previous chunk's
            // lightmap out of this draw.
            m_device->SetLightmap(record.LightmapTexture, record.LightmapTexture != nullptr ? vertices : nullptr);
            DrawSubset(kDrawColor, m_passMode == 1, 1.0f, 0.0f, 1.0f);
        }
        // Offset 0 and scale 1 leave coordinates unchanged, so a following chunk without a
        // lightmap does not inherit this transform.
        if (lightmapTransform) m_device->SetTextureTransform(Vector2(0.0f, 0.0f), Vector2(1.0f, 1.0f));
    }

    if (material != nullptr) {
        // The material outlives the pass, so it must not keep pointing to the last chunk's
        // textures.
        material->SetEffectMap0Texture(nullptr);
        material->SetNormalMapTexture(nullptr);
    }
    return true;
}

// Puts back the device state that DrawTerrain changes for each chunk. The current material and the
// depth test are left as they are.
void Renderer::EndTerrain() {
    Observe(kStepEndTerrain);
    if (m_device == nullptr) return;
    const Matrix44 identity;
    // The identity is its own inverse, so one matrix serves for both arguments.
    m_device->SetWorldMatrix(identity, &identity);
    m_device->SetColorWriteEnable(1);
    // Exactly one of the first two flags is set, depending on height fog. The last two are written
    // back with the values the device already holds.
    m_device->SetDrawFogFlags(m_fogFlags[1] ? 0 : 1, m_fogFlags[1] ? 1 : 0, m_device->GetDrawFogFlag(2),
                              m_device->GetDrawFogFlag(3));
}

}  // namespace EngineCore
}  // namespace Nalvora
