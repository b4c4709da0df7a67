// The terrain's per-frame update: the chunk tree's cut for the cameras, the chunks the first camera may see and
// the vegetation instances to draw from them, faded out towards each layer's view distance.
#include <cmath>
#include <cstdlib>

#include "EngineCore/HighLevel/Model/ObjectModel.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectCameraAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneSectorManager.h"
#include "EngineCore/HighLevel/Terrain/Terrain.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"

namespace Nalvora {
namespace EngineCore {

namespace {

constexpr float kByteToUnit = 0.003921569f;  // 1 / 255
constexpr float kBasisScale = 0.007874016f;  // 1 / 127

// A negative result sorts first, so far chunks add their instances before near ones, the order
// alpha blending needs. Chunks at equal distance come in no fixed order.
int CompareFarthestFirst(const void* first, const void* second) {
    const float a = static_cast<const TerrainVisibleChunk*>(first)->SquaredDistance;
    const float b = static_cast<const TerrainVisibleChunk*>(second)->SquaredDistance;
    if (a > b) return -1;
    if (a < b) return 1;
    return 0;
}

Vector3 UpdateGlobalTranslation(const Object* object) {
    return object != nullptr ? object->GetTransform().GetTranslation(kGlobalSpace) : Vector3(0.0f, 0.0f, 0.0f);
}

// Whether the chunk's sector may be seen from the camera's: true unless the chunk's sector has a visibility
// row without the camera sector's bit.
bool IsChunkSectorSeen(const SceneSectorManager* sectors, int32_t cameraSector, int32_t chunkSector) {
    // A chunk is left out only on positive evidence: without a sector manager, or with either
    // sector unknown, it counts as seen.
    if (sectors == nullptr || cameraSector < 0 || chunkSector < 0) return true;
    if (static_cast<uint32_t>(chunkSector) >= sectors->GetSectorCount()) return true;
    const SceneSectorPVS& row = sectors->GetSector(static_cast<uint32_t>(chunkSector)).pvs;
    return !row.HasRow() || row.GetBit(static_cast<uint32_t>(cameraSector));
}

// The margin by which an instance of the layer may reach past a frustum plane; false when the layer has
// nothing to draw (a model layer without a shape mesh).
bool InstanceMargin(const TerrainVegetationLayer& layer, float& margin) {
    // Instances are tested as points, so the margin stands in for their extent. A sprite layer of
    // size 3 by 4 has a diagonal of 5 and a margin of 10; a model layer uses twice its mesh's
    // bounding radius.
    if (layer.Kind == TerrainVegetationLayer::kKindSprites) {
        margin = 2.0f * std::sqrt(layer.Size.x * layer.Size.x + layer.Size.y * layer.Size.y);
        return true;
    }
    const ObjectModel* model = layer.GetModel();
    const Object* object = model != nullptr ? model->GetDefaultObject() : nullptr;
    if (object == nullptr || (object->GetTypeFlags() & kTypeShape) == 0) return false;
    const ObjectShapeAttributes* shape = object->GetShapeAttributes();
    const GFXMeshInstance* instance = shape != nullptr ? shape->GetMeshInstance() : nullptr;
    const GFXMesh* mesh = instance != nullptr ? instance->GetMesh() : nullptr;
    if (mesh == nullptr) return false;
    margin = 2.0f * mesh->GetBoundingSphere().radius;
    return true;
}

}  // namespace

// Refreshes the chunk tree for all cameras, copies its visible nodes into the draw records, then
// gathers vegetation for the first camera only. The tree must be updated first, since the records
// are read from it. With no cameras it returns at once and the previous lists stay.
void Terrain::Update(const Array<Object*>& cameras) {
    if (cameras.IsEmpty()) return;
    m_chunkTree.Update(cameras);

    // The chunk tree's visible nodes are the ground the renderer draws.
    ClearChunkDrawRecords();
    for (const TerrainChunkTree::DrawRecord& node : m_chunkTree.GetVisibleNodes()) {
        if (!node.Visible || node.NodeIndex >= m_chunkTree.GetNodeCount()) continue;
        const TerrainChunkTree::Node& treeNode = m_chunkTree.GetNode(node.NodeIndex);
        ChunkDrawRecord record;
        // The record's index is unsigned, so a node with a negative chunk index is stored as 0.
        // That field alone does not tell such a node from the first chunk.
        record.ChunkIndex = treeNode.ChunkIndex >= 0 ? static_cast<uint32_t>(treeNode.ChunkIndex) : 0;
        record.NodeObject = treeNode.Object;
        record.EffectTexture = node.Textures[0];
        record.NormalMapTexture = node.Textures[1];
        record.LightmapTexture = node.Textures[2];
        record.UVOffset = node.TexCoordOffset;
        record.UVScale = node.TexCoordScale;
        AddChunkDrawRecord(record);
    }

    if (m_vegetationLayers.IsEmpty()) return;
    // Emptied before the camera is checked, so a null first camera leaves no vegetation to draw
    // instead of the last frame's.
    for (TerrainVegetationLayer* layer : m_vegetationLayers) layer->VisibleInstances.RemoveAll(false);
    const Object* camera = cameras[0];
    if (camera == nullptr) return;
    const Vector3 eye = UpdateGlobalTranslation(camera);
    const ObjectCameraAttributes* attributes = camera->GetCameraAttributes();
    // A viewer without camera attributes has no frustum: it sees every chunk whole.
    const Frustum* frustum = attributes != nullptr ? &attributes->GetFrustum() : nullptr;
    const SceneSectorManager* sectors = m_scene != nullptr ? m_scene->GetSectorManager() : nullptr;
    // With -1, every chunk passes the sector test.
    const int32_t cameraSector = sectors != nullptr ? sectors->FindSectorAtPoint(eye) : -1;

    m_visibleChunks.RemoveAll(false);
    for (uint32_t i = 0; i < m_chunks.GetCount(); ++i) {
        const TerrainChunk* chunk = m_chunks[i];
        const Object* object = chunk->GetObject();
        if (!IsChunkSectorSeen(sectors, cameraSector, object != nullptr ? object->GetSector() : -1)) continue;
        const int classification = frustum != nullptr ? frustum->ClassifyBox(chunk->GetBoundingBox()) : kFrustumInside;
        if (classification == kFrustumOutside) continue;
        TerrainVisibleChunk visible;
        visible.SquaredDistance = (eye - UpdateGlobalTranslation(object)).GetSquaredLength();
        // Only a chunk wholly inside the frustum gets the flag, which lets its instances skip the
        // plane tests below.
        visible.VisibilityFlags = classification == kFrustumInside ? TerrainVisibleChunk::kInside : 0;
        visible.ChunkIndex = i;
        m_visibleChunks.Add(visible);
    }
    if (m_visibleChunks.GetCount() > 1) {
        // qsort moves elements as raw bytes, so TerrainVisibleChunk must stay trivially copyable.
        std::qsort(m_visibleChunks.GetItems(), m_visibleChunks.GetCount(), sizeof(TerrainVisibleChunk),
                   CompareFarthestFirst);
    }

    for (const TerrainVisibleChunk& visible : m_visibleChunks) {
        TerrainChunk* chunk = m_chunks[visible.ChunkIndex];
        const Vector3 place = UpdateGlobalTranslation(chunk->GetObject());
        const bool testPlanes = frustum != nullptr && visible.VisibilityFlags != TerrainVisibleChunk::kInside;
        const Box& box = chunk->GetBoundingBox();
        // Estimates the least distance from the eye to the chunk, counting on its object standing
        // near the middle of its box. At distance 500 with a box diagonal of 140 the gap is 430,
        // so a layer reaching 400 is skipped without looking at its instances.
        const float gap = std::fmax(0.0f, (eye - place).GetLength() - 0.5f * (box.max - box.min).GetLength());
        TerrainChunk::VegetationTable& table = chunk->GetVegetationInfos();
        for (uint32_t slot = 0; slot < table.GetCount(); ++slot) {
            // An entry naming no layer of this terrain is left out.
            TerrainVegetationLayer* layer = GetVegetationLayer(table.GetKeyAt(slot));
            if (layer == nullptr) continue;
            const float reach = layer->VisibleDistance;
            const float reachSquared = reach * reach;
            // Fading starts at half the squared reach, about 71 percent of the distance. The fade
            // band is then as long as its start value, so one inverse serves to scale it. A reach
            // of 100 gives 10000 squared and a fade from 5000 to 10000.
            const float fadeStart = reachSquared * 0.5f;
            const float fadeScale = std::fabs(fadeStart) < 1e-6f ? 0.0f : 1.0f / fadeStart;
            float margin = 0.0f;
            if (!InstanceMargin(*layer, margin) || gap > reach) continue;
            // Placed after the skips so that only layers within reach are sorted, and before the
            // loop that reads the instances.
            chunk->SortVegetationInstances(eye, slot);
            const float width = layer->Size.x;
            const float height = layer->Size.y;
            for (const TerrainVegetationInstance& instance : table.GetValueAt(slot).Instances) {
                // Instance positions are relative to the chunk object's position; its rotation and
                // scale are not applied.
                const Vector3 q = place + instance.Position;
                const float q2 = (eye - q).GetSquaredLength();
                if (q2 > reachSquared) continue;
                if (testPlanes) {
                    bool outside = false;
                    for (const Plane& plane : frustum->planes) {
                        // The frustum's normals point inwards, so a negative result lies behind
                        // the plane. With a margin of 5, an instance 3 behind is kept and one 6
                        // behind is dropped. The margin is a length, so the normals must have unit
                        // length.
                        if (Dot(plane.normal, q) + plane.d < -margin) {
                            outside = true;
                            break;
                        }
                    }
                    if (outside) continue;
                }
                // The low byte of Color holds the instance's scale, 255 meaning full size. The
                // second factor brings the signed basis bytes back to unit range, so a basis byte
                // of 127 with scale 255 yields the layer's full width or height.
                const float s = static_cast<float>(instance.Color & 0xFFu) * kByteToUnit * kBasisScale;
                const float sx = s * width;
                const float sy = s * height;
                // Written in place: every field of the new slot is set below.
                auto& instances = layer->VisibleInstances;
                const uint32_t added = instances.AddEmpty(1, false);
                // If the list cannot grow, this instance is dropped and the loop goes on.
                if (added == Array<TerrainVegetationLayer::VisibleInstance, kMemoryTagTerrain>::kInvalidIndex) continue;
                TerrainVegetationLayer::VisibleInstance& out = instances[added];
                float* m = out.Transform.m;
                const int8_t* basis = instance.Basis;
                // The first and third axes scale with the width and the second with the height;
                // the position fills the last four elements.
                m[0] = basis[0] * sx, m[1] = basis[1] * sx, m[2] = basis[2] * sx, m[3] = 0.0f;
                m[4] = basis[3] * sy, m[5] = basis[4] * sy, m[6] = basis[5] * sy, m[7] = 0.0f;
                m[8] = basis[6] * sx, m[9] = basis[7] * sx, m[10] = basis[8] * sx, m[11] = 0.0f;
                m[12] = q.x, m[13] = q.y, m[14] = q.z, m[15] = 1.0f;
                uint32_t alpha = 255;
                if (q2 > fadeStart) {
                    // With a reach of 100, a squared distance of 7500 gives (1 - 2500 / 5000) *
                    // 255 = 127.5, cut to 127. The clamp below keeps rounding from leaving the
                    // byte's range.
                    const float fade = (1.0f - (q2 - fadeStart) * fadeScale) * 255.0f;
                    alpha = fade <= 0.0f ? 0u : (fade >= 255.0f ? 255u : static_cast<uint32_t>(fade));
                }
                // The fade replaces the scale byte, which is already in the transform; the upper
                // 24 bits pass through unchanged.
                out.Color = (instance.Color & ~0xFFu) | alpha;
            }
        }
    }
}

}  // namespace EngineCore
}  // namespace Nalvora
