// A terrain chunk's record in the scene file, its copy and the back-to-front order of its vegetation.
#include "EngineCore/HighLevel/Terrain/TerrainChunk.h"

#include <algorithm>

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/Files/File.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// Stored bytes of one instance: position, basis, then (before version 30) a size byte, then the colour.
constexpr uint32_t kInstanceBytes = 12 + 9 + 4;
// 26 bytes against 25 in the current form. Load picks one of the two by version and uses it both
// to bound counts and to step over entries, so it must equal what ReadInstance consumes.
constexpr uint32_t kOldInstanceBytes = kInstanceBytes + 1;
// Layer index and instance count of an entry.
constexpr uint32_t kEntryHeaderBytes = 8;
// The version from which the size lives in the colour's alpha byte.
constexpr uint8_t kVersionSizeInColor = 30;

// Squared horizontal move under which a camera near the chunk keeps the order, and the turn (as a dot product)
// under which a camera far from it keeps it.
constexpr float kNearMoveSquared = 0.0001f;
// A dot product of 0.9 between unit vectors is a turn of about 26 degrees.
constexpr float kFarTurnDot = 0.9f;

// Reads the fields in stored order and must consume exactly 25 bytes, or 26 with sizeByte; one
// byte more or less would shift every later instance and entry.
void ReadInstance(File& file, bool sizeByte, TerrainVegetationInstance& instance) {
    file.ReadVector3(instance.Position);
    file.Read(instance.Basis, 1, 9);
    uint8_t size = 0;
    if (sizeByte) file.ReadUInt8(size);
    file.ReadColor(instance.Color);
    // The separate size replaces the colour's low byte, so older records end up in the current
    // form: colour 0x336699FF with size 0x80 becomes 0x33669980.
    if (sizeByte) instance.Color = (instance.Color & ~0xFFu) | size;
    instance.SortKey = 0.0f;
}

// A missing object counts as standing at the origin, which lets Save write a position without one.
Vector3 GlobalTranslation(const Object* object) {
    return object != nullptr ? object->GetTransform().GetTranslation(kGlobalSpace) : Vector3(0.0f, 0.0f, 0.0f);
}

}  // namespace

TerrainChunk::~TerrainChunk() {
    if (m_object != nullptr) m_object->Release();
}

// Fields are read in the order Save writes them. The vegetation entries are walked twice: first to
// check counts and collect layer indices, then, after a seek back, to fill the arrays.
bool TerrainChunk::Load(File& file, uint8_t version) {
    file.ReadUInt32(m_flags);
    Vector3 position;
    file.ReadVector3(position);
    if (m_object != nullptr) m_object->GetTransform().SetTranslation(position, kGlobalSpace);
    file.ReadVector3(m_boundingBox.min).ReadVector3(m_boundingBox.max);
    // Clears bits 1 to 4 and keeps the rest: stored flags 0x1F become 0x01.
    m_flags &= ~kFlagsChanged;
    m_geometry.Load(file);
    file.ReadString(m_fileName0).ReadString(m_fileName1);
    if (version > 17) file.ReadString(m_fileName2);

    const bool sizeByte = version < kVersionSizeInColor;
    const uint32_t instanceBytes = sizeByte ? kOldInstanceBytes : kInstanceBytes;
    uint32_t entryCount = 0;
    file.ReadUInt32(entryCount);
    // Dividing the bytes left, instead of multiplying the count, keeps a huge count from wrapping
    // in 32 bits. With 100 bytes left at most 12 entries pass.
    if (entryCount > file.GetRemainingSize() / kEntryHeaderBytes) {
        file.SetReadFailed(true);
        return true;
    }
    if (entryCount == 0) return true;
    // First pass over the entries: their layer indices, checked counts and all, so that the table is built
    // in one sorted sweep whatever order the record lists them in (inserting each into the sorted table as it
    // comes would move the table once per entry listed out of order).
    const uint32_t entriesStart = file.GetPosition();
    Array<uint32_t, kMemoryTagTerrain> layers;
    if (!layers.Grow(entryCount)) return true;
    for (uint32_t e = 0; e < entryCount; ++e) {
        uint32_t layer = 0;
        uint32_t count = 0;
        file.ReadUInt32(layer).ReadUInt32(count);
        // A count that passes keeps count * instanceBytes within the bytes left, so the seeks in
        // both passes stay inside the file and the product does not wrap.
        if (file.HasReadFailed() || count > file.GetRemainingSize() / instanceBytes) {
            file.SetReadFailed(true);
            return true;
        }
        layers.Add(layer);
        file.SetPosition(file.GetPosition() + count * instanceBytes);
    }
    // Layers 7, 2, 7, 5 become 2, 5, 7 with layerCount 3. What std::unique leaves past layerCount
    // is leftover, so later searches must stop there.
    std::sort(layers.begin(), layers.end());
    const uint32_t layerCount = static_cast<uint32_t>(std::unique(layers.begin(), layers.end()) - layers.begin());
    // Whether each layer's entry was filled by this record (or cannot be: present already, or no room).
    Array<uint8_t, kMemoryTagTerrain> filled;
    if (!filled.Grow(layerCount)) return true;
    m_vegetationInfos.Reserve(layerCount);
    for (uint32_t k = 0; k < layerCount; ++k) {
        uint32_t slot = 0;
        // filled runs parallel to the sorted layers. The slot is dropped because the second pass
        // finds it again by key.
        filled.Add(m_vegetationInfos.InsertEmpty(layers[k], slot) ? 0 : 1);
    }

    file.SetPosition(entriesStart);
    for (uint32_t e = 0; e < entryCount; ++e) {
        uint32_t layer = 0;
        uint32_t count = 0;
        file.ReadUInt32(layer).ReadUInt32(count);
        // The search hits an equal element, since the first pass collected this same index from
        // the same bytes; k is therefore below layerCount.
        const uint32_t k = static_cast<uint32_t>(std::lower_bound(layers.begin(), layers.begin() + layerCount, layer) -
                                                 layers.begin());
        uint32_t slot = 0;
        Array<TerrainVegetationInstance, kMemoryTagTerrain>* instances = nullptr;
        if (filled[k] == 0 && m_vegetationInfos.Find(layer, slot)) {
            // Marked before the array grows, so a later entry with the same layer is skipped even
            // when this one finds no room.
            filled[k] = 1;
            instances = &m_vegetationInfos.GetValueAt(slot).Instances;
            if (count != 0 && !instances->Grow(count)) instances = nullptr;
        }
        if (instances == nullptr) {
            // A doubled layer index, or no room: read past the entry so that the next one stays aligned.
            file.SetPosition(file.GetPosition() + count * instanceBytes);
            continue;
        }
        for (uint32_t i = 0; i < count; ++i) {
            TerrainVegetationInstance instance;
            ReadInstance(file, sizeByte, instance);
            instances->Add(instance);
        }
    }
    return true;
}

// The instances carry no size byte, so the record reads back correctly only when Load is given
// version 30 or later. Pending-change bits are written as they stand; Load masks them out.
bool TerrainChunk::Save(File& file) {
    Kernel::GetInstance()->CallLongTaskCallback();
    file.WriteUInt32(m_flags);
    file.WriteVector3(GlobalTranslation(m_object));
    file.WriteVector3(m_boundingBox.min).WriteVector3(m_boundingBox.max);
    m_geometry.Save(file);
    file.WriteString(m_fileName0).WriteString(m_fileName1).WriteString(m_fileName2);
    file.WriteUInt32(m_vegetationInfos.GetCount());
    for (uint32_t e = 0; e < m_vegetationInfos.GetCount(); ++e) {
        const auto& instances = m_vegetationInfos.GetValueAt(e).Instances;
        file.WriteUInt32(m_vegetationInfos.GetKeyAt(e)).WriteUInt32(instances.GetCount());
        for (const TerrainVegetationInstance& instance : instances) {
            file.WriteVector3(instance.Position);
            file.Write(instance.Basis, 1, 9);
            file.WriteColor(instance.Color);
        }
    }
    return true;
}

bool TerrainChunk::CopyFrom(const TerrainChunk& other) {
    // Without this test, copying a chunk onto itself would clear the very table it is about to
    // read.
    if (&other == this) return true;
    m_flags = other.m_flags;
    if (m_object != nullptr && other.m_object != nullptr) {
        m_object->GetTransform().SetTranslation(GlobalTranslation(other.m_object), kGlobalSpace);
    }
    m_boundingBox = other.m_boundingBox;
    m_geometry.CopyFrom(other.m_geometry);
    m_fileName0 = other.m_fileName0;
    m_fileName1 = other.m_fileName1;
    m_fileName2 = other.m_fileName2;
    m_vegetationInfos.Clear();
    for (uint32_t e = 0; e < other.m_vegetationInfos.GetCount(); ++e) {
        uint32_t slot = 0;
        if (!m_vegetationInfos.InsertEmpty(other.m_vegetationInfos.GetKeyAt(e), slot)) continue;
        // Only the instances are assigned, in the source's current order; LastSortPosition keeps
        // the value the new entry was created with.
        m_vegetationInfos.GetValueAt(slot).Instances = other.m_vegetationInfos.GetValueAt(e).Instances;
    }
    return true;
}

void TerrainChunk::SetMesh(GFXMesh* mesh) {
    ObjectShapeAttributes* shape = m_object != nullptr ? m_object->GetShapeAttributes() : nullptr;
    // The mesh goes in first, so a refused mesh returns before any material is created.
    if (shape == nullptr || !shape->SetMesh(mesh)) return;
    ResourceFactory* factory = Kernel::GetInstance()->GetResourceFactory();
    Resource* resource = factory != nullptr ? factory->CreateTemporaryResource(kResourceTypeMaterial) : nullptr;
    GFXMaterial* material = static_cast<GFXMaterial*>(resource);
    if (material != nullptr) {
        material->SetCastsShadows(true);
        material->SetReceivesShadows(true);
    }
    m_object->UpdateHierarchyTransforms(true);
    GFXMeshInstance* instance = shape->GetMeshInstance();
    if (instance != nullptr) instance->SetSubsetMaterial(0, material);
    // Gives up this function's own reference, after the last use of the material.
    if (material != nullptr) material->Release();
}

// slot is a position in the table, not a layer index. The order is kept or rebuilt by comparing
// the camera with where it stood at the last real sort.
void TerrainChunk::SortVegetationInstances(const Vector3& camera, uint32_t slot) {
    if (m_object == nullptr || slot >= m_vegetationInfos.GetCount()) return;
    VegetationInfos& entry = m_vegetationInfos.GetValueAt(slot);
    const Vector3 center = GlobalTranslation(m_object);
    const Vector3& last = entry.LastSortPosition;
    // A new entry's LastSortPosition is also (0, 0, 0), so a camera there would look unmoved and
    // the first sort would be skipped; the tests are bypassed for it.
    if (camera.x != 0.0f || camera.y != 0.0f || camera.z != 0.0f) {
        const float dx = m_boundingBox.min.x - m_boundingBox.max.x;
        const float dz = m_boundingBox.min.z - m_boundingBox.max.z;
        const float diagonalSquared = dx * dx + dz * dz;
        const float cx = camera.x - center.x;
        const float cz = camera.z - center.z;
        const float distanceSquared = cx * cx + center.y * center.y + cz * cz;
        const float mx = camera.x - last.x;
        const float mz = camera.z - last.z;
        const float moveSquared = mx * mx + mz * mz;
        // Near means closer than the box's horizontal diagonal. There a small step can change
        // which instance is in front, so only a move of up to 0.01 units keeps the order.
        if (diagonalSquared > distanceSquared) {
            if (moveSquared <= kNearMoveSquared) return;
        } else {
            const Vector3 now = Normalized(Vector3(cx, 0.0f, cz));
            const Vector3 before = Normalized(Vector3(last.x - center.x, 0.0f, last.z - center.z));
            // Both limits must hold. For a 32 by 32 box diagonalSquared is 2048, so backing
            // straight away by 50 units (2500) sorts again although the direction has not turned.
            if (Dot(now, before) >= kFarTurnDot && moveSquared <= diagonalSquared) return;
        }
    }
    // Chunk position relative to the camera, so each instance needs one addition per axis: centre
    // x 100, camera x 90 and instance x -4 give 6.
    const Vector3 offset(center.x - camera.x, center.y - camera.y, center.z - camera.z);
    for (TerrainVegetationInstance& instance : entry.Instances) {
        const float x = offset.x + instance.Position.x;
        const float y = offset.y + instance.Position.y;
        const float z = offset.z + instance.Position.z;
        // Keys are computed once before sorting, so the comparison only reads them. The square
        // orders like the distance itself and saves the root.
        instance.SortKey = x * x + y * y + z * z;
    }
    std::sort(entry.Instances.begin(), entry.Instances.end(),
              [](const TerrainVegetationInstance& a, const TerrainVegetationInstance& b) {
                  return a.SortKey > b.SortKey;
              });
    // Set only after a real sort. Skipped calls leave it alone, so many small moves add up until
    // they pass a limit.
    entry.LastSortPosition = camera;
}

// Gives the same farthest-first order as the lambda above. Comparing instead of returning a
// difference matters, because a gap of 0.4 converted to int would read as equal.
int TerrainChunk::CompareInstanceDistance(const void* first, const void* second) {
    const float a = static_cast<const TerrainVegetationInstance*>(first)->SortKey;
    const float b = static_cast<const TerrainVegetationInstance*>(second)->SortKey;
    if (a > b) return -1;
    if (a < b) return 1;
    return 0;
}

}  // namespace EngineCore
}  // namespace Nalvora
