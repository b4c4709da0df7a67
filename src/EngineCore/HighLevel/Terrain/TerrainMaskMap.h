// A terrain layer's weight over one chunk: a small square grid of bytes (255 full weight, 0 none) sampled
// bilinearly, and its record inside a layer's record in the scene file. Resolution 0 stands for full weight
// everywhere.
//
// Memory contract: the bytes allocate under kMemoryTagTerrain, exactly Resolution x Resolution of them when
// the resolution changes, and are freed by the destructor or when the mask is reset to resolution 0. A mask
// moves bitwise (it lives in Arrays and in the layers' mask tables). Main thread only.
#pragma once

#include <cstdint>

#include "EngineCore/LowLevel/Core/Base/Array.h"
#include "EngineCore/LowLevel/Core/Text/HashTable.h"

namespace Nalvora {
namespace EngineCore {

class File;

class TerrainMaskMap {
public:
    TerrainMaskMap() : m_resolution(0) {}
    TerrainMaskMap(const TerrainMaskMap& other) : m_resolution(0) { CopyFrom(other); }
    TerrainMaskMap& operator=(const TerrainMaskMap& other) {
        CopyFrom(other);
        return *this;
    }

    // The weight in [0, 1] at (u, v): u follows the columns, v the rows, both clamped to [0, 1]. 1 with
    // resolution 0, and also when the bytes could not all be allocated.
    float Sample(float u, float v) const;
    // Another resolution drops the bytes and takes n x n zero bytes; the same one keeps them. True.
    bool SetResolution(uint8_t n);
    // Takes the other's resolution and bytes. True.
    bool CopyFrom(const TerrainMaskMap& other);
    // Reads the resolution byte and that many bytes squared (fewer when the record ends first). True.
    bool Load(File& file);
    // Writes the resolution and the bytes; a mask of full weight everywhere (or without its bytes) is reset
    // to resolution 0 first and written as the single byte 0. True.
    bool Save(File& file);

    uint8_t GetResolution() const { return m_resolution; }
    const Array<uint8_t, kMemoryTagTerrain>& GetData() const { return m_data; }
    // Byte (row, column); both below the resolution (asserted).
    void SetByte(uint8_t row, uint8_t column, uint8_t value);

private:
    bool HasAllBytes() const { return m_data.GetCount() == static_cast<uint32_t>(m_resolution) * m_resolution; }
    void Reset();

    uint8_t m_resolution;
    Array<uint8_t, kMemoryTagTerrain> m_data;
};

// A layer's masks by chunk index.
typedef IntegerHashTable<TerrainMaskMap, kMemoryTagTerrain> TerrainMaskMapTable;

// The chunks a layer covers: their indices in insertion order and one mask per index. Stored as a u16 count,
// then per chunk its index (u16) followed, when the format has them, by its mask record.
namespace TerrainCoveredChunks {
// Appends the stored chunks, each with an empty mask that takes the stored one when withMasks. An index
// listed twice keeps its first entry (the second one's mask is read past). A count the bytes left cannot
// hold marks the file's read as failed and adds nothing.
void Load(File& file, bool withMasks, Array<uint32_t, kMemoryTagTerrain>& indices, TerrainMaskMapTable& masks);
// Writes the list (at most 65535 chunks, indices as their low 16 bits), each with its mask (an empty one
// when the table has none for it). TerrainMaskMap::Save may reset a mask of full weight.
void Save(File& file, const Array<uint32_t, kMemoryTagTerrain>& indices, TerrainMaskMapTable& masks);
// Replaces the target's list with the source's, each index with a copy of its mask when the source has one.
void Copy(const Array<uint32_t, kMemoryTagTerrain>& fromIndices, const TerrainMaskMapTable& fromMasks,
          Array<uint32_t, kMemoryTagTerrain>& indices, TerrainMaskMapTable& masks);
}  // namespace TerrainCoveredChunks

}  // namespace EngineCore
}  // namespace Nalvora
