// The chunk tree's per-frame cut: the nodes drawn for the cameras, their meshes, the textures they borrow from
// an ancestor while their own stream in, and the share of drawn nodes that have their own.
#include <cmath>
#include <cstdlib>

#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GameFactory.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectCameraAttributes.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Terrain/Terrain.h"
#include "EngineCore/HighLevel/Terrain/TerrainChunkTree.h"
#include "EngineCore/Kernel/GameOption.h"
#include "EngineCore/Kernel/Kernel.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// Distances and tangents below this count as zero, and their reciprocal is taken as 0 instead of
// growing without bound.
constexpr float kSmall = 1e-6f;

Vector3 Centre(const Box& box) { return (box.min + box.max) * 0.5f; }

// Multiplied by a node's diagonal over its distance, this gives the size that SelectNodes compares
// with the threshold. A field of view value of pi / 4 has a tangent of 1 and gives 0.5. A camera
// without camera attributes gives 0, so each node has size 0 for it.
float ProjectionFactor(const Object* camera) {
    const ObjectCameraAttributes* attributes = camera != nullptr ? camera->GetCameraAttributes() : nullptr;
    if (attributes == nullptr) return 0.0f;
    const float twoTan = 2.0f * std::tan(attributes->GetFieldOfView());
    return std::fabs(twoTan) < kSmall ? 0.0f : 1.0f / twoTan;
}

// A flat extent gives 0 instead of a division by zero.
float Ratio(float part, float whole) { return std::fabs(whole) > 0.0f ? part / std::fabs(whole) : 0.0f; }

}  // namespace

// Returns true when the node's whole square is covered by records added here or deeper. False
// means that nothing was added and the caller must cover the square itself. Camera data comes from
// the arrays filled by Update, which must run first; the cameras argument is only tested for being
// empty.
bool TerrainChunkTree::SelectNodes(uint32_t index, const Array<Object*>& cameras) {
    if (cameras.IsEmpty() || index >= m_nodes.GetCount()) return false;
    Node& node = *m_nodes[index];
    const Vector3 centre = Centre(node.Bounds);
    const float diagonal = (node.Bounds.max - node.Bounds.min).GetLength();
    bool isWanted = false;
    for (uint32_t c = 0; c < m_cameraPositions.GetCount() && !isWanted; ++c) {
        const float distance = (centre - m_cameraPositions[c]).GetLength();
        // A diagonal of 100 seen from a distance of 200 with a factor of 0.5 gives 0.25. One
        // camera that reaches the threshold is enough, and the loop then stops.
        float size = (distance < kSmall ? 0.0f : 1.0f / distance) * diagonal * m_cameraFactors[c];
        size = size < 0.0f ? 0.0f : (size > 1.0f ? 1.0f : size);
        isWanted = size >= m_lodSwitchThreshold;
    }
    if (!isWanted) return false;
    bool selected[4] = {false, false, false, false};
    bool isAnySelected = false;
    if (!node.IsLeaf()) {
        for (uint32_t k = 0; k < 4; ++k) {
            selected[k] = SelectNodes(static_cast<uint32_t>(node.Children[k]), cameras);
            isAnySelected = isAnySelected || selected[k];
        }
    }
    // If even one child is wanted, its unwanted siblings are drawn whole beside it, so the four
    // squares leave no hole. When only the second child is selected, the first, third and fourth
    // get one record each.
    if (isAnySelected) {
        for (uint32_t k = 0; k < 4; ++k) {
            if (!selected[k]) AppendDrawRecord(static_cast<uint32_t>(node.Children[k]));
        }
        return true;
    }
    AppendDrawRecord(index);
    if (!node.IsLeaf()) {
        // The node is drawn as one piece, so nothing below it is in the cut and its subtrees can
        // give up what they hold.
        for (int32_t child : node.Children) ReleaseSubtree(static_cast<uint32_t>(child));
    }
    return true;
}

// The index is used unchecked, so callers pass only roots and children of existing nodes.
void TerrainChunkTree::AppendDrawRecord(uint32_t index) {
    const Node& node = *m_nodes[index];
    DrawRecord record;
    record.NodeIndex = index;
    const Vector3 place =
        node.Object != nullptr ? node.Object->GetTransform().GetTranslation(kGlobalSpace) : Centre(node.Bounds);
    for (uint32_t c = 0; c < m_cameraPositions.GetCount(); ++c) {
        const float distanceSq = (place - m_cameraPositions[c]).GetSquaredLength();
        // The sort distance is the one to the nearest camera; the first camera sets it and later
        // ones can only lower it.
        if (c == 0 || distanceSq < record.DistanceSq) record.DistanceSq = distanceSq;
        // Being seen by one camera is enough. A node outside all frustums still gets a record and
        // is only sorted behind the visible ones.
        if (!record.Visible) {
            record.Visible = c == 0 ? m_cameraFrustums[c].ClassifyBox(node.Bounds) != 0
                                    : m_cameraFrustums[c].IntersectsBox(node.Bounds) != 0;
        }
    }
    for (uint32_t slot = 0; slot < kTextureSlotCount; ++slot) record.Textures[slot] = node.Textures[slot];
    m_visibleNodes.Add(record);
}

// Visible records come first and nearer ones before farther ones. Update hands out texture loads
// in this order, so what is close and in view is served first.
int TerrainChunkTree::CompareDrawRecords(const void* a, const void* b) {
    const DrawRecord& first = *static_cast<const DrawRecord*>(a);
    const DrawRecord& second = *static_cast<const DrawRecord*>(b);
    if (first.Visible != second.Visible) return first.Visible ? -1 : 1;
    if (first.DistanceSq < second.DistanceSq) return -1;
    if (first.DistanceSq > second.DistanceSq) return 1;
    return 0;
}

// Walks up from the parent to the nearest ancestor whose textures are all loaded and lends them to
// the record. The result is the highest ancestor passed on the way that still lacks some, or -1 if
// there was none. With a loaded root and two incomplete nodes below it, the upper of the two is
// returned, so detail arrives from coarse to fine.
int32_t TerrainChunkTree::ComputeTextureFallback(uint32_t recordIndex) {
    if (recordIndex >= m_visibleNodes.GetCount()) return -1;
    DrawRecord& record = m_visibleNodes[recordIndex];
    const Node& node = *m_nodes[record.NodeIndex];
    int32_t candidate = -1;
    for (int32_t a = node.Parent; a >= 0; a = m_nodes[static_cast<uint32_t>(a)]->Parent) {
        const Node& ancestor = *m_nodes[static_cast<uint32_t>(a)];
        // Ancestors that hold no textures at this quality, or have a slot marked missing, can
        // neither lend nor be waited for.
        if (!HasOwnTextures(ancestor) || (ancestor.Flags & kFlagsMissing) != 0) continue;
        bool isComplete = true;
        for (uint32_t slot = 0; slot < kTextureSlotCount; ++slot) {
            if (!ancestor.TextureNames[slot].IsEmpty() && ancestor.Textures[slot] == nullptr) isComplete = false;
        }
        if (!isComplete) {
            candidate = a;
            continue;
        }
        for (uint32_t slot = 0; slot < kTextureSlotCount; ++slot) record.Textures[slot] = ancestor.Textures[slot];
        const Box& b = node.Bounds;
        const Box& p = ancestor.Bounds;
        const float extentZ = p.max.z - p.min.z;
        const float extentX = p.max.x - p.min.x;
        // The z part comes first because texture u runs along z. For an ancestor from 0 to 400 on
        // both axes and a node 100 wide starting at z = 200 and x = 100, the offset is (0.5, 0.25)
        // and the scale 0.25.
        record.TexCoordOffset = Vector2(Ratio(b.min.z - p.min.z, extentZ), Ratio(b.min.x - p.min.x, extentX));
        record.TexCoordScale =
            Vector2(Ratio(std::fabs(b.max.z - b.min.z), extentZ), Ratio(std::fabs(b.max.x - b.min.x), extentX));
        break;
    }
    return candidate;
}

void TerrainChunkTree::Update(const Array<Object*>& cameras) {
    if (m_terrain == nullptr || cameras.IsEmpty()) return;
    m_cameraPositions.RemoveAll(false);
    m_cameraFrustums.RemoveAll(false);
    m_cameraFactors.RemoveAll(false);
    for (const Object* camera : cameras) {
        // A null camera still adds an entry to each of the three arrays, because they are read
        // with one shared index. Its factor of 0 keeps its size at 0.
        const ObjectCameraAttributes* attributes = camera != nullptr ? camera->GetCameraAttributes() : nullptr;
        Frustum frustum;
        if (attributes != nullptr) frustum = attributes->GetFrustum();
        m_cameraPositions.Add(camera != nullptr ? camera->GetTransform().GetTranslation(kGlobalSpace) : Vector3());
        m_cameraFrustums.Add(frustum);
        m_cameraFactors.Add(ProjectionFactor(camera));
    }
    SetBounds(m_terrain->GetBoundingBox());

    Kernel* kernel = Kernel::GetInstance();
    // The folder is taken from the scene once and kept while it is not empty.
    // StreamFromFileManager pushes it before building paths.
    if (m_loadFolder.IsEmpty()) {
        if (const Scene* scene = m_terrain->GetScene()) m_loadFolder = scene->GetName().GetDirectory(false, true);
    }
    GameFactory* games = kernel->GetGameFactory();
    if (games != nullptr && games->GetGameCount() > 0 && games->GetGameAt(0) != nullptr) {
        const uint32_t option = games->GetGameAt(0)->GetOption(kOptionTerrainsQuality);
        const uint8_t quality = static_cast<uint8_t>(option > 4 ? 4 : option);
        if (quality != m_texturesQuality) {
            m_texturesQuality = quality;
            ApplyTexturesQuality();
        }
    }

    m_visibleNodes.RemoveAll(false);
    const uint32_t wanted = m_terrain->GetChunkCount();
    if (m_visibleNodes.GetCapacity() < wanted) m_visibleNodes.Grow(wanted - m_visibleNodes.GetCapacity());
    for (uint32_t root : m_rootNodes) {
        // A root too small to be wanted is still drawn, so the terrain stays covered at any
        // distance.
        if (!SelectNodes(root, cameras)) AppendDrawRecord(root);
    }
    if (m_visibleNodes.GetCount() > 1) {
        // qsort moves records as raw bytes, so DrawRecord must stay trivially copyable.
        std::qsort(m_visibleNodes.GetItems(), m_visibleNodes.GetCount(), sizeof(DrawRecord), CompareDrawRecords);
    }

    // Only one cache file is in flight at a time. A finished one is cleared here even if its node
    // has left the cut, or it would hold up later requests.
    if (!m_pendingCacheFile.IsEmpty() && kernel->CacheGetFileStatus(m_pendingCacheFile) >= 1.0f) {
        m_pendingCacheFile.Empty();
    }
    ++m_framesSinceTextureLoad;
    uint32_t pending = 0;
    for (uint32_t r = 0; r < m_visibleNodes.GetCount(); ++r) {
        const uint32_t index = m_visibleNodes[r].NodeIndex;
        Node& node = *m_nodes[index];
        if ((node.Flags & kFlagMeshDirty) != 0) BuildNodeMesh(index);
        bool isSatisfied = true;
        for (uint32_t slot = 0; slot < kTextureSlotCount; ++slot) {
            if (!node.TextureNames[slot].IsEmpty() && node.Textures[slot] == nullptr) isSatisfied = false;
        }
        if (isSatisfied) continue;
        // This must run before the interval check, since it also writes the borrowed textures into
        // the record, which was rebuilt in this update.
        int32_t candidate = ComputeTextureFallback(r);
        if (candidate < 0) {
            // With no ancestor to load first, the node loads its own textures. One that only
            // borrows, or has a slot marked missing, is done and does not count as pending.
            if (!HasOwnTextures(node) || (node.Flags & kFlagsMissing) != 0) continue;
            candidate = static_cast<int32_t>(index);
        }
        if (m_framesSinceTextureLoad < m_textureLoadInterval) {
            ++pending;
            continue;
        }
        // The Kernel's second source path, copied only when a texture is asked for: an update whose textures
        // are all in copies nothing.
        m_textureSource = kernel->GetGameSourcePath();
        if (StreamNodeTextures(static_cast<uint32_t>(candidate))) {
            // Restarting the count makes later records in this same update wait as well, so loads
            // are spread over updates.
            m_framesSinceTextureLoad = 0;
        } else {
            ++pending;
        }
    }
    // With 10 records and 3 still waiting, the status is 0.7. An empty cut counts as complete.
    m_status = m_visibleNodes.IsEmpty()
                   ? 1.0f
                   : 1.0f - static_cast<float>(pending) / static_cast<float>(m_visibleNodes.GetCount());
}

}  // namespace EngineCore
}  // namespace Nalvora
