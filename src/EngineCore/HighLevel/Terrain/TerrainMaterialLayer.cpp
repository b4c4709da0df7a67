// The terrain material layer: defaults, copies and its record in the terrain section.
#include "EngineCore/HighLevel/Terrain/TerrainMaterialLayer.h"

#include "EngineCore/HighLevel/Terrain/TerrainReference.h"
#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/LowLevel/Core/Files/File.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// Versions 0 to 3 hold three words after VectorB that nothing uses; versions 4 to 6 hold nothing there.
constexpr uint8_t kVersionWithoutOldWords = 4;
// Load has to read these words even though it drops them, or the chunk list after them would be
// read from the wrong place.
constexpr uint32_t kOldWordCount = 3;
// The first format versions that store each field or group.
constexpr uint8_t kVersionOption = 6;
constexpr uint8_t kVersionRangeB = 7;
constexpr uint8_t kVersionRangeA = 24;
constexpr uint8_t kVersionMasks = 28;
constexpr uint8_t kVersionName = 15;
constexpr uint8_t kVersionColor = 16;
// Version 7 holds the first three values of RangeB only, version 24 no Count.
constexpr uint8_t kVersionThreeRangeB = 7;
constexpr uint8_t kVersionWithoutCount = 24;

}  // namespace

// Both resource pointers must start null, because SetResources reads the held pointer before
// replacing it. Load leaves a field at the value given here when the version lacks it, so changing
// a default changes what older records load as.
TerrainMaterialLayer::TerrainMaterialLayer()
    : Kind(0),
      Flags(0),
      Option(0),
      Color(0xFFFFFFFFu),
      VectorA(0.0f, 0.0f),
      VectorB(1.0f, 1.0f),
      Value(0.0f),
      RangeA{-10000.0f, 10000.0f, 0.0f, 0.0f},
      RangeB{0.0f, 1.0f, 0.0f, 0.0f},
      Count(0),
      m_resource0(nullptr),
      m_resource1(nullptr) {}

// Null for both drops the two references through the same path as a replacement.
TerrainMaterialLayer::~TerrainMaterialLayer() { SetResources(nullptr, nullptr); }

void TerrainMaterialLayer::SetResources(Resource* first, Resource* second) {
    HoldReference(m_resource0, first);
    HoldReference(m_resource1, second);
}

// Reads run in the exact order of the stored bytes, since no field carries a tag. Version 5 stores
// neither Option, RangeB nor RangeA; version 24 stores four RangeB values, RangeA and Value but no
// Count; version 30 stores everything.
bool TerrainMaterialLayer::Load(File& file, uint8_t version) {
    file.ReadUInt8(Kind);
    if (version >= kVersionOption) file.ReadUInt8(Option);
    file.ReadUInt8(Flags).ReadString(ResourceName0).ReadString(ResourceName1);
    file.ReadVector2(VectorA).ReadVector2(VectorB);
    if (version < kVersionWithoutOldWords) {
        for (uint32_t i = 0; i < kOldWordCount; ++i) {
            uint32_t dropped = 0;
            file.ReadUInt32(dropped);
        }
    } else if (version >= kVersionRangeB) {
        file.ReadFloat(RangeB[0]).ReadFloat(RangeB[1]).ReadFloat(RangeB[2]);
        // For version 7, RangeB[3] keeps its default of 0.
        if (version != kVersionThreeRangeB) file.ReadFloat(RangeB[3]);
        if (version >= kVersionRangeA) {
            file.ReadFloat(RangeA[0]).ReadFloat(RangeA[1]).ReadFloat(RangeA[2]).ReadFloat(RangeA[3]);
            file.ReadFloat(Value);
            if (version != kVersionWithoutCount) file.ReadUInt16(Count);
        }
    }
    TerrainCoveredChunks::Load(file, version >= kVersionMasks, ChunkIndices, MaskMaps);
    if (version >= kVersionName) file.ReadString(Name);
    if (version >= kVersionColor) file.ReadColor(Color);
    return true;
}

// The order matches what Load reads for versions from 28 on, so a field added here needs a new
// version and a matching test there.
bool TerrainMaterialLayer::Save(File& file) {
    file.WriteUInt8(Kind).WriteUInt8(Option).WriteUInt8(Flags).WriteString(ResourceName0).WriteString(ResourceName1);
    file.WriteVector2(VectorA).WriteVector2(VectorB);
    for (float value : RangeB) file.WriteFloat(value);
    for (float value : RangeA) file.WriteFloat(value);
    file.WriteFloat(Value).WriteUInt16(Count);
    TerrainCoveredChunks::Save(file, ChunkIndices, MaskMaps);
    file.WriteString(Name).WriteColor(Color);
    return true;
}

// The two held resources are left alone, so the copy takes over the resource names but keeps its
// own pointers.
bool TerrainMaterialLayer::CopyFrom(const TerrainMaterialLayer& other) {
    if (&other == this) return true;
    Kind = other.Kind;
    Option = other.Option;
    Flags = other.Flags;
    ResourceName0 = other.ResourceName0;
    ResourceName1 = other.ResourceName1;
    VectorA = other.VectorA;
    VectorB = other.VectorB;
    for (uint32_t i = 0; i < 4; ++i) {
        RangeB[i] = other.RangeB[i];
        RangeA[i] = other.RangeA[i];
    }
    Value = other.Value;
    Count = other.Count;
    Name = other.Name;
    Color = other.Color;
    // Hands over the list and the masks together, as each mask belongs to a chunk by its index.
    TerrainCoveredChunks::Copy(other.ChunkIndices, other.MaskMaps, ChunkIndices, MaskMaps);
    return true;
}

}  // namespace EngineCore
}  // namespace Nalvora
