// The terrain mask map: bilinear sampling, resolution changes, copies and its record.
#include "EngineCore/HighLevel/Terrain/TerrainMaskMap.h"

#include <algorithm>
#include <cassert>

#include "EngineCore/HighLevel/Terrain/TerrainBilinear.h"
#include "EngineCore/LowLevel/Core/Files/File.h"

namespace Nalvora {
namespace EngineCore {

// Holds a layer's weights over a chunk as a square byte grid, samples them, and reads, writes and
// copies whole lists of chunks with their masks. SetResolution sizes the grid before Load fills
// it, and HasAllBytes lets Sample and Save detect an allocation that fell short. In
// TerrainCoveredChunks the index array sets the order of the entries, while the table finds the
// mask for an index. Saving is not read-only: it can reset masks on the way to the file.
float TerrainMaskMap::Sample(float u, float v) const {
    // A mask whose bytes could not all be allocated weighs nothing down rather than reading past them.
    if (m_resolution == 0 || !HasAllBytes()) return 1.0f;
    const uint32_t n = m_resolution;
    const float size = static_cast<float>(n);
    const TerrainBilinear::Cell cell = TerrainBilinear::Locate(size * u, n - 1, size * v, n - 1);
    const uint8_t* m = m_data.GetItems();
    // The factor is about 1 / 255 and turns the blended byte into a weight: 255 gives 1 and 128
    // gives about 0.502.
    return cell.Mix(m[cell.j0 * n + cell.i0], m[cell.j0 * n + cell.i1], m[cell.j1 * n + cell.i0],
                    m[cell.j1 * n + cell.i1]) *
           0.003921569f;
}

bool TerrainMaskMap::SetResolution(uint8_t n) {
    if (n == m_resolution) return true;
    const uint32_t count = static_cast<uint32_t>(n) * n;
    // Storage survives only if its capacity is exactly the new count; otherwise it is freed, so a
    // mask reduced from 16 x 16 to 8 x 8 does not keep 256 bytes.
    m_data.RemoveAll(m_data.GetCapacity() != count, true);
    if (count != 0 && m_data.GetCapacity() < count) m_data.Grow(count);
    // A failed growth leaves fewer bytes, which Sample and Save notice.
    m_data.AddEmpty(count);
    m_resolution = n;
    return true;
}

bool TerrainMaskMap::CopyFrom(const TerrainMaskMap& other) {
    if (&other == this) return true;
    m_data.Copy(other.m_data);
    m_resolution = other.m_resolution;
    return true;
}

void TerrainMaskMap::SetByte(uint8_t row, uint8_t column, uint8_t value) {
    assert(row < m_resolution && column < m_resolution);
    const uint32_t index = static_cast<uint32_t>(row) * m_resolution + column;
    if (index < m_data.GetCount()) m_data[index] = value;
}

void TerrainMaskMap::Reset() {
    m_data.Clear();
    m_resolution = 0;
}

bool TerrainMaskMap::Load(File& file) {
    uint8_t n = 0;
    file.ReadUInt8(n);
    SetResolution(n);
    if (n > 0) file.Read(m_data.GetItems(), 1, m_data.GetCount());
    return true;
}

bool TerrainMaskMap::Save(File& file) {
    if (m_resolution > 0) {
        // The reset has to come before the resolution is written, so that the record shrinks to
        // one byte: a 2 x 2 mask of 255s takes 1 byte instead of 5, and after loading it still
        // samples as 1.
        bool full = true;
        for (uint8_t byte : m_data) full = full && byte == 255;
        // Full weight is the same as no mask; a mask short of its bytes cannot be written whole.
        if (full || !HasAllBytes()) Reset();
    }
    file.WriteUInt8(m_resolution);
    if (m_resolution > 0) file.Write(m_data.GetItems(), 1, m_data.GetCount());
    return true;
}

namespace TerrainCoveredChunks {

void Load(File& file, bool withMasks, Array<uint32_t, kMemoryTagTerrain>& indices, TerrainMaskMapTable& masks) {
    uint16_t count = 0;
    file.ReadUInt16(count);
    // An index, and a mask's resolution byte when the format has masks.
    const uint32_t entryBytes = withMasks ? 3 : 2;
    // The division uses the smallest possible entry, so a false count is refused before any memory
    // is reserved: with masks and 10 bytes left, 3 entries pass and 4 fail.
    if (count > file.GetRemainingSize() / entryBytes) {
        file.SetReadFailed(true);
        return;
    }
    if (indices.GetCapacity() - indices.GetCount() < count) {
        indices.Grow(count - (indices.GetCapacity() - indices.GetCount()));
    }
    masks.Reserve(count);
    // Takes the mask of an index that gets no new table entry, so the file still advances to the
    // next chunk.
    TerrainMaskMap discarded;
    for (uint32_t k = 0; k < count && !file.HasReadFailed(); ++k) {
        uint16_t chunk = 0;
        file.ReadUInt16(chunk);
        uint32_t slot = 0;
        TerrainMaskMap* mask = &discarded;
        if (masks.InsertEmpty(chunk, slot)) {
            mask = &masks.GetValueAt(slot);
            if (indices.Add(chunk) == Array<uint32_t, kMemoryTagTerrain>::kInvalidIndex) masks.RemoveAt(slot);
        }
        if (withMasks) mask->Load(file);
    }
}

void Save(File& file, const Array<uint32_t, kMemoryTagTerrain>& indices, TerrainMaskMapTable& masks) {
    const uint32_t count = std::min<uint32_t>(indices.GetCount(), 0xFFFF);
    file.WriteUInt16(static_cast<uint16_t>(count));
    // Stands in for chunks without a mask; it writes one 0 byte, which keeps the entry layout that
    // Load expects with masks.
    TerrainMaskMap empty;
    for (uint32_t k = 0; k < count; ++k) {
        file.WriteUInt16(static_cast<uint16_t>(indices[k]));
        uint32_t slot = 0;
        if (masks.Find(indices[k], slot)) {
            masks.GetValueAt(slot).Save(file);
        } else {
            empty.Save(file);
        }
    }
}

void Copy(const Array<uint32_t, kMemoryTagTerrain>& fromIndices, const TerrainMaskMapTable& fromMasks,
          Array<uint32_t, kMemoryTagTerrain>& indices, TerrainMaskMapTable& masks) {
    // Given a layer's own lists, the copy must stop here, or Clear below would empty the masks it
    // is about to read.
    if (&fromIndices == &indices) return;
    indices.Copy(fromIndices);
    masks.Clear();
    masks.Reserve(indices.GetCount());
    for (uint32_t chunk : indices) {
        uint32_t slot = 0;
        // A repeated index already has its mask from the first time round.
        if (!masks.InsertEmpty(chunk, slot)) continue;
        uint32_t from = 0;
        // Without a source mask the inserted one stays at resolution 0, which means full weight.
        if (fromMasks.Find(chunk, from)) masks.GetValueAt(slot).CopyFrom(fromMasks.GetValueAt(from));
    }
}

}  // namespace TerrainCoveredChunks

}  // namespace EngineCore
}  // namespace Nalvora
