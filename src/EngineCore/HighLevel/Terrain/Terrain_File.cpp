// The terrain section of a scene file: a version byte, six sub-sections (chunks, height layers, colours and
// material layers, vegetation layers, curve layers, the chunk tree) and the flags word; edge stitching.
#include <cmath>

#include "EngineCore/HighLevel/Terrain/Terrain.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Files/File.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// Flag bits the reader derives for older data.
constexpr uint32_t kFlagOldData = 0x10;
// For data up to version 38, Load makes this bit a copy of kFlagOldData; in later data the stored
// bit stands.
constexpr uint32_t kFlagFollowsOldData = 0x100;
// The fewest bytes a chunk record takes: flags, place, box, and a grid, two names and an entry count of
// at least four bytes each.
constexpr uint32_t kMinChunkRecordBytes = 4 + 12 + 24 + 4 + 4 + 4 + 4;
// A stored component of 127 decodes to about 1.0, and one of -127 to about -1.0.
constexpr float kNormalScale = 0.007874016f;

// Callers pass indices below a grid size that is itself a uint8_t, so the narrowing loses nothing.
uint8_t U8(uint32_t value) { return static_cast<uint8_t>(value); }

Vector3 DecodeNormal(const TerrainHeightSample& sample) {
    return Vector3(sample.NormalX * kNormalScale, sample.NormalY * kNormalScale, sample.NormalZ * kNormalScale);
}

// Averages sample (ai, aj) of a with sample (bi, bj) of b, writing both.
void StitchPair(TerrainChunkHeightGrid& a, uint8_t ai, uint8_t aj, TerrainChunkHeightGrid& b, uint8_t bi,
                uint8_t bj) {
    // Normal and height are both worked out before the first write. If these references point into
    // the grids, writing earlier would feed a changed sample into the second average.
    const TerrainHeightSample& first = a.GetSample(ai, aj);
    const TerrainHeightSample& second = b.GetSample(bi, bj);
    // The sum isn't halved, since the scaling to unit length below removes any common factor.
    Vector3 normal = DecodeNormal(first) + DecodeNormal(second);
    const float squared = normal.GetSquaredLength();
    // Opposed normals can cancel out: (0, 1, 0) and (0, -1, 0) sum to zero length. The threshold
    // avoids dividing by that and stores a zero normal instead.
    normal = squared > 1e-10f ? normal * (1.0f / std::sqrt(squared)) : Vector3(0.0f, 0.0f, 0.0f);
    // Heights of 10 and 14 both become 12, which closes the gap between the two edges.
    const float height = (first.Height + second.Height) * 0.5f;
    a.SetSampleNormal(ai, aj, normal);
    b.SetSampleNormal(bi, bj, normal);
    a.SetSampleHeight(ai, aj, height);
    b.SetSampleHeight(bi, bj, height);
}

}  // namespace

// Opens and closes a section without reading its contents, so that the next read starts at
// whatever follows it.
bool Terrain::SkipSection(File& file) {
    if (!file.BeginReadSection()) return false;
    file.EndReadSection();
    return true;
}

// --- Writing ---

bool Terrain::Save(File& file) {
    // The version comes first because Load picks its branches by it. The order of the calls below
    // is the file layout, so a change here needs the same change in Load.
    file.WriteUInt8(kSectionVersion);
    SaveChunkSection(file);
    SaveHeightLayerSection(file);
    SaveMaterialLayerSection(file);
    SaveVegetationLayerSection(file);
    SaveCurveLayerSection(file);
    SaveChunkTreeSection(file);
    // The flags stand outside any section, directly after the chunk tree.
    file.WriteUInt32(m_flags);
    return true;
}

// Saving also changes the terrain in memory: bounds are refreshed, edges are stitched and grid
// flags are rewritten before the chunks go out.
bool Terrain::SaveChunkSection(File& file) {
    if (!file.BeginWriteSection()) return false;
    UpdateBounds();
    StitchAllChunkEdges();
    file.WriteVector3(m_boundingBox.min).WriteVector3(m_boundingBox.max);
    file.WriteUInt16(static_cast<uint16_t>(m_chunks.GetCount()));
    file.WriteUInt16(static_cast<uint16_t>(m_chunkCountX)).WriteUInt16(static_cast<uint16_t>(m_chunkCountZ));
    file.WriteUInt8(m_stored.nodeMeshResolution);
    for (uint16_t setting : m_stored.settings) file.WriteUInt16(setting);
    // The mask keeps the number of records equal to the 16-bit count written above; the layer
    // sections do the same.
    const uint32_t count = m_chunks.GetCount() & 0xFFFFu;
    for (uint32_t i = 0; i < count; ++i) {
        TerrainChunkHeightGrid& grid = m_chunks[i]->GetGeometry();
        const uint8_t bit = TerrainChunkHeightGrid::kFlagBorderNormalsOnly;
        // The terrain's setting overrides whatever this grid held for the bit, while the grid's
        // other flags are kept.
        grid.SetFlags((m_flags & kFlagBorderNormalsOnly) != 0 ? static_cast<uint8_t>(grid.GetFlags() | bit)
                                                              : static_cast<uint8_t>(grid.GetFlags() & ~bit));
        m_chunks[i]->Save(file);
    }
    file.EndWriteSection();
    return true;
}

bool Terrain::SaveHeightLayerSection(File& file) {
    if (!file.BeginWriteSection()) return false;
    const uint32_t count = m_heightLayers.GetCount() & 0xFFFFu;
    file.WriteUInt16(static_cast<uint16_t>(count));
    for (uint32_t i = 0; i < count; ++i) m_heightLayers[i]->Save(file);
    file.EndWriteSection();
    return true;
}

bool Terrain::SaveMaterialLayerSection(File& file) {
    if (!file.BeginWriteSection()) return false;
    // No colour count is written, so the reader has to know from the version how many there are.
    // The colours precede the layers, which lets LoadColourSection stop after them.
    for (const uint32_t& colour : m_stored.colors) file.WriteColor(colour);
    const uint32_t count = m_materialLayers.GetCount() & 0xFFFFu;
    file.WriteUInt16(static_cast<uint16_t>(count));
    for (uint32_t i = 0; i < count; ++i) m_materialLayers[i]->Save(file);
    file.EndWriteSection();
    return true;
}

bool Terrain::SaveVegetationLayerSection(File& file) {
    if (!file.BeginWriteSection()) return false;
    const uint32_t count = m_vegetationLayers.GetCount() & 0xFFFFu;
    file.WriteUInt16(static_cast<uint16_t>(count));
    for (uint32_t i = 0; i < count; ++i) m_vegetationLayers[i]->Save(file);
    file.EndWriteSection();
    return true;
}

bool Terrain::SaveCurveLayerSection(File& file) {
    if (!file.BeginWriteSection()) return false;
    const uint32_t count = m_curveLayers.GetCount() & 0xFFFFu;
    file.WriteUInt16(static_cast<uint16_t>(count));
    for (uint32_t i = 0; i < count; ++i) m_curveLayers[i]->Save(file);
    file.EndWriteSection();
    return true;
}

bool Terrain::SaveChunkTreeSection(File& file) {
    if (!file.BeginWriteSection()) return false;
    m_chunkTree.Save(file);
    file.EndWriteSection();
    return true;
}

// --- Reading ---

bool Terrain::Load(File& file) {
    uint8_t version = 0;
    file.ReadUInt8(version);
    // Data with a higher version number is read as the newest layout known here.
    if (version > kSectionVersion) version = kSectionVersion;

    // Chunks must be loaded first: the vegetation section adds entries to them, and the chunk tree
    // is loaded or built against this terrain. The results of these calls are ignored; read
    // failures show up in the check near the end.
    LoadChunkSection(file, version);
    // Without this step the colours would be read from the height layer section.
    SkipSection(file);  // height layers
    LoadColourSection(file, version);
    LoadVegetationLayerSection(file, version);
    // Data before version 32 has no curve section, and skipping one there would swallow the
    // section after it.
    if (version >= 32) SkipSection(file);  // curve layers
    UpdateBounds();
    if (version > 11) {
        LoadChunkTreeSection(file, version);
    } else {
        // Data up to version 11 carries no tree, so one is built from the chunks just loaded.
        m_chunkTree.Build(this);
    }
    if (version > 16) {
        file.ReadUInt32(m_flags);
        // Versions 17 to 21 store flags but still count as old data: a stored 0x3 in version 20
        // becomes 0x13 here and 0x113 below.
        if (version <= 21) m_flags |= kFlagOldData;
    } else {
        m_flags |= kFlagOldData;
    }
    if (version <= 38) {
        // The stored bit is overridden in both directions: in version 30, a stored 0x103 becomes
        // 0x3.
        m_flags = (m_flags & kFlagOldData) ? (m_flags | kFlagFollowsOldData) : (m_flags & ~kFlagFollowsOldData);
    }
    // A failed read is only logged. Load still returns true and keeps whatever was read up to
    // then.
    if (file.HasReadFailed()) Log::Warning(kLogCategoryLoadSave, "Terrain: the terrain section is damaged or cut short");
    Log::MessageF(kLogCategoryLoadSave, "Terrain loaded (%d chunks, %d nodes, %d levels)",
                  static_cast<int>(m_chunks.GetCount()), static_cast<int>(m_chunkTree.GetNodeCount()),
                  static_cast<int>(m_chunkTree.GetLevelCount()));
    return true;
}

bool Terrain::LoadChunkSection(File& file, uint8_t version) {
    if (!file.BeginReadSection()) return false;
    uint16_t count = 0;
    if (version > 10) {
        uint16_t countX = 0;
        uint16_t countZ = 0;
        file.ReadVector3(m_boundingBox.min).ReadVector3(m_boundingBox.max);
        file.ReadUInt16(count).ReadUInt16(countX).ReadUInt16(countZ);
        m_chunkCountX = countX;
        m_chunkCountZ = countZ;
        // Fields newer than the data's version aren't read, so they keep the values they had
        // before loading.
        if (version > 30) file.ReadUInt8(m_stored.nodeMeshResolution);
        if (version > 33) file.ReadUInt16(m_stored.settings[0]);
        if (version > 37) file.ReadUInt16(m_stored.settings[1]).ReadUInt16(m_stored.settings[2]);
    } else {
        file.ReadUInt16(count);
    }
    // A record takes at least 56 bytes, so 5600 remaining bytes allow 100 chunks and a count of
    // 101 is refused. This comes before Grow so that a damaged count can't cause a large
    // reservation.
    if (count > file.GetRemainingSize() / kMinChunkRecordBytes) {
        Log::WarningF(kLogCategoryLoadSave, "Terrain: %d chunks do not fit in the terrain section", count);
        file.SetReadFailed(true);
        count = 0;
    }
    if (count > 0) m_chunks.Grow(count);
    for (uint32_t i = 0; i < count && !file.HasReadFailed(); ++i) {
        uint32_t index = 0;
        // The record is loaded at the index AddChunk returns, which need not equal i. A chunk
        // whose load fails stays in the list, and the loop then ends.
        if (!AddChunk(index)) break;
        m_chunks[index]->Load(file, version);
    }
    // Data this old has no stored box, so it is computed from the chunks.
    if (version <= 10) UpdateBounds();
    file.EndReadSection();
    return true;
}

bool Terrain::LoadColourSection(File& file, uint8_t version) {
    if (!file.BeginReadSection()) return false;
    if (version > 3) {
        // Versions 4 to 25 hold three colours, which go to entries 1 to 3 and leave entry 0 as it
        // was. The material layers after them are left unread.
        if (version > 25) file.ReadColor(m_stored.colors[0]);
        file.ReadColor(m_stored.colors[1]).ReadColor(m_stored.colors[2]).ReadColor(m_stored.colors[3]);
    }
    file.EndReadSection();
    return true;
}

bool Terrain::LoadVegetationLayerSection(File& file, uint8_t version) {
    if (!file.BeginReadSection()) return false;
    uint16_t count = 0;
    file.ReadUInt16(count);
    // Counting at least one byte per layer, 300 layers with 200 bytes left are refused.
    if (count > file.GetRemainingSize()) {
        file.SetReadFailed(true);
        count = 0;
    }
    for (uint32_t i = 0; i < count && !file.HasReadFailed(); ++i) {
        uint32_t index = 0;
        if (!AddVegetationLayer(index)) break;
        TerrainVegetationLayer* layer = m_vegetationLayers[index];
        layer->Load(file, version);
        if (file.HasReadFailed()) break;  // the layer stays, without chunk entries
        for (uint32_t chunk : layer->ChunkIndices) {
            // The layer's list is turned into an entry on each chunk it names, pointing back by
            // layer index. Indices beyond the loaded chunks are passed over.
            if (chunk < m_chunks.GetCount()) m_chunks[chunk]->GetVegetationInfos().AddEmpty(index);
        }
    }
    file.EndReadSection();
    return true;
}

bool Terrain::LoadChunkTreeSection(File& file, uint8_t version) {
    if (!file.BeginReadSection()) return false;
    m_chunkTree.Load(file, version, this);
    file.EndReadSection();
    return true;
}

// --- Edge stitching ---

void Terrain::StitchChunkEdges(uint32_t a) {
    using Query = bool (Terrain::*)(uint32_t, uint32_t&) const;
    TerrainChunk* chunk = GetChunk(a);
    if (chunk == nullptr) return;
    TerrainChunkHeightGrid& grid = chunk->GetGeometry();
    const uint8_t n = grid.GetSize();
    // An empty grid has no edge, and n - 1 would wrap to 255.
    if (n == 0) return;
    const uint8_t last = static_cast<uint8_t>(n - 1);
    // A neighbour's grid of another size (or none) has no matching edge: it is left out.
    auto neighbourGrid = [&](Query query) -> TerrainChunkHeightGrid* {
        uint32_t b = 0;
        if (!(this->*query)(a, b)) return nullptr;
        TerrainChunkHeightGrid& other = m_chunks[b]->GetGeometry();
        return other.GetSize() == n ? &other : nullptr;
    };
    if (TerrainChunkHeightGrid* other = neighbourGrid(&Terrain::GetNextColumnChunk)) {
        // Between columns the second index crosses the border and k runs along it. With n = 17,
        // sample (k, 16) here meets (k, 0) next door.
        for (uint32_t k = 0; k < n; ++k) StitchPair(grid, U8(k), last, *other, U8(k), 0);
    }
    if (TerrainChunkHeightGrid* other = neighbourGrid(&Terrain::GetPreviousColumnChunk)) {
        for (uint32_t k = 0; k < n; ++k) StitchPair(grid, U8(k), 0, *other, U8(k), last);
    }
    if (TerrainChunkHeightGrid* other = neighbourGrid(&Terrain::GetNextRowChunk)) {
        // Between rows the indices swap roles: with n = 17, (16, k) here meets (0, k) there.
        for (uint32_t k = 0; k < n; ++k) StitchPair(grid, last, U8(k), *other, 0, U8(k));
    }
    if (TerrainChunkHeightGrid* other = neighbourGrid(&Terrain::GetPreviousRowChunk)) {
        for (uint32_t k = 0; k < n; ++k) StitchPair(grid, 0, U8(k), *other, last, U8(k));
    }
}

void Terrain::StitchAllChunkEdges() {
    // Two chunks that are each other's neighbour get their common edge averaged twice. Away from
    // the corners the second pass finds equal heights and leaves them unchanged.
    for (uint32_t i = 0; i < m_chunks.GetCount(); ++i) StitchChunkEdges(i);
}

}  // namespace EngineCore
}  // namespace Nalvora
