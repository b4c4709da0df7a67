// One square chunk of a terrain: its scene object (whose global translation places the chunk), its box, its
// height grid, the names of its three textures, and per layer the vegetation instances placed on it and the
// material layers that cover it. Its record in the terrain section of the scene file, copying, and the
// back-to-front order of a layer's instances for the camera.
//
// Memory contract: the tables, the instance arrays and the grid's samples allocate under kMemoryTagTerrain;
// the chunk holds one reference on its object. Main thread only.
#pragma once

#include <cstdint>

#include "EngineCore/HighLevel/Terrain/TerrainChunkHeightGrid.h"
#include "EngineCore/LowLevel/Core/Base/Array.h"
#include "EngineCore/LowLevel/Core/Math/MathTypes.h"
#include "EngineCore/LowLevel/Core/Text/HashTable.h"
#include "EngineCore/LowLevel/Core/Text/String.h"

namespace Nalvora {
namespace EngineCore {

class File;
class GFXMesh;
class Object;

// One plant or model placed on a chunk.
struct TerrainVegetationInstance {
    // Relative to the chunk object's global translation.
    Vector3 Position;
    // The X, Y and Z axes, three components each, times 127.
    int8_t Basis[9];
    // 0xRRGGBBAA; the alpha byte is the size factor (/ 255).
    uint32_t Color;
    // Squared distance to the camera at the last sort; never stored.
    float SortKey;
};

class TerrainChunk {
public:
    // Pending-change bits of Flags, consumed by the chunk tree; Load clears them.
    static constexpr uint32_t kFlagGeometryChanged = 0x02;
    static constexpr uint32_t kFlagFileName0Changed = 0x04;
    static constexpr uint32_t kFlagFileName1Changed = 0x08;
    static constexpr uint32_t kFlagFileName2Changed = 0x10;
    static constexpr uint32_t kFlagsChanged = 0x1E;

    // One vegetation layer on this chunk.
    struct VegetationInfos {
        // Camera position at the last sort; (0, 0, 0) when created.
        Vector3 LastSortPosition;
        Array<TerrainVegetationInstance, kMemoryTagTerrain> Instances;
    };
    // Presence of a material layer's index says that it covers the chunk.
    struct MaterialInfos {};
    using VegetationTable = IntegerHashTable<VegetationInfos, kMemoryTagTerrain>;
    using MaterialTable = IntegerHashTable<MaterialInfos, kMemoryTagTerrain>;

    TerrainChunk() : m_flags(0), m_object(nullptr) {}
    // Releases the object.
    ~TerrainChunk();
    TerrainChunk(const TerrainChunk&) = delete;
    TerrainChunk& operator=(const TerrainChunk&) = delete;

    // Reads one chunk record of a terrain section of the given version: the object (which must be set) takes the
    // stored position, and the change bits are cleared. Counts are bounded by the bytes left; a count that
    // claims more marks the file's read as failed and adds no entry. Entries may come in any order of layer
    // index; one stored twice keeps its first entry (the second one's instances are read past). True; the
    // caller checks File::HasReadFailed.
    bool Load(File& file, uint8_t version);
    // Writes the record in the current form (three texture names, colours with the size in their alpha byte),
    // telling the host's long-task callback first. True.
    bool Save(File& file);
    // Takes everything of the other chunk but its object; the translation only when both have an object.
    // MaterialInfos stays. True.
    bool CopyFrom(const TerrainChunk& other);

    // Orders the instances of the entry at position slot of VegetationInfos farthest first from the camera,
    // unless the camera moved or turned too little since the last sort. A camera at the origin always re-sorts.
    void SortVegetationInstances(const Vector3& camera, uint32_t slot);
    // qsort order: -1 when the first SortKey is larger, 1 when smaller, 0 otherwise.
    static int CompareInstanceDistance(const void* first, const void* second);

    // Shows the mesh through the object's shape, its subset 0 with a new material of its own that casts and
    // receives shadows. Nothing when the object has no shape or the mesh cannot be shown.
    void SetMesh(GFXMesh* mesh);

    void SetGeometryChanged(bool changed) { SetFlag(kFlagGeometryChanged, changed); }
    void SetFileName0Changed(bool changed) { SetFlag(kFlagFileName0Changed, changed); }
    void SetFileName1Changed(bool changed) { SetFlag(kFlagFileName1Changed, changed); }
    void SetFileName2Changed(bool changed) { SetFlag(kFlagFileName2Changed, changed); }
    void SetFileName0(const String& name) { m_fileName0 = name; }
    void SetFileName1(const String& name) { m_fileName1 = name; }
    void SetFileName2(const String& name) { m_fileName2 = name; }

    uint32_t GetFlags() const { return m_flags; }
    void SetFlags(uint32_t flags) { m_flags = flags; }
    const Box& GetBoundingBox() const { return m_boundingBox; }
    void SetBoundingBox(const Box& box) { m_boundingBox = box; }
    Object* GetObject() const { return m_object; }
    TerrainChunkHeightGrid& GetGeometry() { return m_geometry; }
    const TerrainChunkHeightGrid& GetGeometry() const { return m_geometry; }
    const String& GetFileName0() const { return m_fileName0; }
    const String& GetFileName1() const { return m_fileName1; }
    const String& GetFileName2() const { return m_fileName2; }
    VegetationTable& GetVegetationInfos() { return m_vegetationInfos; }
    const VegetationTable& GetVegetationInfos() const { return m_vegetationInfos; }
    MaterialTable& GetMaterialInfos() { return m_materialInfos; }
    const MaterialTable& GetMaterialInfos() const { return m_materialInfos; }

private:
    friend class Terrain;
    void SetFlag(uint32_t bit, bool on) { m_flags = on ? (m_flags | bit) : (m_flags & ~bit); }

    uint32_t m_flags;
    Box m_boundingBox;
    Object* m_object;
    TerrainChunkHeightGrid m_geometry;
    String m_fileName0;
    String m_fileName1;
    String m_fileName2;
    VegetationTable m_vegetationInfos;
    MaterialTable m_materialInfos;
};

}  // namespace EngineCore
}  // namespace Nalvora
