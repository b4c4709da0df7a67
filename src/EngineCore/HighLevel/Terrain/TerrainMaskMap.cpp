// The terrain mask map: bilinear sampling, resolution changes, copies and its record.
#include "EngineCore/HighLevel/Terrain/TerrainMaskMap.h"

#include <cassert>

#include "EngineCore/HighLevel/Terrain/TerrainBilinear.h"
#include "EngineCore/LowLevel/Core/Files/File.h"

namespace Nalvora {
namespace EngineCore {

float TerrainMaskMap::Sample(float u, float v) const {
    // A mask whose bytes could not all be allocated weighs nothing down rather than reading past them.
    if (m_resolution == 0 || !HasAllBytes()) return 1.0f;
    const uint32_t n = m_resolution;
    const float size = static_cast<float>(n);
    const TerrainBilinear::Cell cell = TerrainBilinear::Locate(size * u, n - 1, size * v, n - 1);
    const uint8_t* m = m_data.GetItems();
    return cell.Mix(m[cell.j0 * n + cell.i0], m[cell.j0 * n + cell.i1], m[cell.j1 * n + cell.i0],
                    m[cell.j1 * n + cell.i1]) *
           0.003921569f;
}

bool TerrainMaskMap::SetResolution(uint8_t n) {
    if (n == m_resolution) return true;
    const uint32_t count = static_cast<uint32_t>(n) * n;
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
        bool full = true;
        for (uint8_t byte : m_data) full = full && byte == 255;
        // Full weight is the same as no mask; a mask short of its bytes cannot be written whole.
        if (full || !HasAllBytes()) Reset();
    }
    file.WriteUInt8(m_resolution);
    if (m_resolution > 0) file.Write(m_data.GetItems(), 1, m_data.GetCount());
    return true;
}

}  // namespace EngineCore
}  // namespace Nalvora
