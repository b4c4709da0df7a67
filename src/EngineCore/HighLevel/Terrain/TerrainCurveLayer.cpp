// The terrain curve layer: defaults, copies and its record in the terrain section.
#include "EngineCore/HighLevel/Terrain/TerrainCurveLayer.h"

#include <algorithm>

#include "EngineCore/HighLevel/Terrain/TerrainReference.h"
#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/LowLevel/Core/Base/Buffer.h"
#include "EngineCore/LowLevel/Core/Files/File.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// Smallest stored curve: its type byte and its point count.
constexpr uint32_t kCurveHeaderBytes = 3;
// Load divides the bytes left by this to cap a point count, and Save multiplies by it to reserve
// room, so it has to match what one ReadVector3 or WriteVector3 moves: three 4-byte floats.
constexpr uint32_t kPointBytes = 12;

}  // namespace

// ValueB and ValueC matter beyond new layers: Load leaves them alone for versions below
// kVersionWithValuesBC, so a layer read from such a record ends up with 2 and 8 from here.
TerrainCurveLayer::TerrainCurveLayer()
    : Kind(0),
      Flags(0),
      Color(0xFFFFFFFFu),
      ValueA(0.0f),
      ValueB(2.0f),
      ValueC(8.0f),
      m_resource0(nullptr),
      m_resource1(nullptr) {}

TerrainCurveLayer::~TerrainCurveLayer() { SetResources(nullptr, nullptr); }

// Both slots are set on each call, so to change one resource pass the current pointer for the
// other; null there would drop its reference.
void TerrainCurveLayer::SetResources(Resource* first, Resource* second) {
    HoldReference(m_resource0, first);
    HoldReference(m_resource1, second);
}

// The target keeps its own resource pointers while taking the other's resource names, so the two
// can disagree until SetResources is called.
bool TerrainCurveLayer::CopyFrom(const TerrainCurveLayer& other) {
    if (&other == this) return true;
    Name = other.Name;
    Flags = other.Flags;
    Color = other.Color;
    Kind = other.Kind;
    ResourceName0 = other.ResourceName0;
    ResourceName1 = other.ResourceName1;
    ValueA = other.ValueA;
    ValueB = other.ValueB;
    ValueC = other.ValueC;
    Curves.Copy(other.Curves);
    ChunkIndices.Copy(other.ChunkIndices);
    return true;
}

// Curves and chunk indices are appended, not replaced, which is why the layer has to be freshly
// constructed. The order of reads mirrors Save and must change together with it.
bool TerrainCurveLayer::Load(File& file, uint8_t version) {
    file.ReadString(Name).ReadUInt8(Kind).ReadUInt8(Flags).ReadString(ResourceName0).ReadString(ResourceName1);
    file.ReadFloat(ValueA).ReadColor(Color);
    if (version >= kVersionWithValuesBC) file.ReadFloat(ValueB).ReadFloat(ValueC);

    uint16_t curveCount = 0;
    file.ReadUInt16(curveCount);
    // A curve is read only while its header is there, so a count the bytes cannot hold adds nothing.
    for (uint32_t c = 0; c < curveCount && file.GetRemainingSize() >= kCurveHeaderBytes; ++c) {
        uint8_t storedType = 0;
        uint16_t pointCount = 0;
        file.ReadUInt8(storedType).ReadUInt16(pointCount);
        // A curve that cannot be appended still has its points read past.
        const uint32_t index = Curves.Add(Curve3());
        // The pointer is taken anew for each curve, because a later Add may move the array's
        // items.
        Curve3* curve = index != decltype(Curves)::kInvalidIndex ? &Curves[index] : nullptr;
        if (curve != nullptr) curve->SetType(kCurveTypeCatmullRom);
        // The cap keeps a damaged count from looping past the data: a count of 500 with 40 bytes
        // left gives 40 / 12 = 3 points.
        const uint32_t points = std::min<uint32_t>(pointCount, file.GetRemainingSize() / kPointBytes);
        for (uint32_t p = 0; p < points; ++p) {
            Vector3 position;
            file.ReadVector3(position);
            if (curve != nullptr) curve->AddPoint(position);
        }
    }

    uint16_t chunkCount = 0;
    file.ReadUInt16(chunkCount);
    const uint32_t chunks = std::min<uint32_t>(chunkCount, file.GetRemainingSize() / 2);
    // Only the shortfall is requested: with capacity 10, 4 items and 9 chunks to come, 6 places
    // are free and Grow is asked for 3.
    if (ChunkIndices.GetCapacity() - ChunkIndices.GetCount() < chunks) {
        ChunkIndices.Grow(chunks - (ChunkIndices.GetCapacity() - ChunkIndices.GetCount()));
    }
    for (uint32_t k = 0; k < chunks; ++k) {
        uint16_t chunk = 0;
        file.ReadUInt16(chunk);
        ChunkIndices.Add(chunk);
    }
    return true;
}

bool TerrainCurveLayer::Save(File& file) const {
    file.WriteString(Name).WriteUInt8(Kind).WriteUInt8(Flags).WriteString(ResourceName0).WriteString(ResourceName1);
    // ValueB and ValueC are written unconditionally, so the record reads back correctly only under
    // version 35 or later.
    file.WriteFloat(ValueA).WriteColor(Color).WriteFloat(ValueB).WriteFloat(ValueC);
    file.WriteUInt16(static_cast<uint16_t>(Curves.GetCount()));
    for (const Curve3& curve : Curves) {
        // The count field is 16 bits wide; capping here keeps the stored count equal to the number
        // of points that follow.
        const uint32_t points = std::min<uint32_t>(curve.GetPointCount(), 0xFFFF);
        Buffer& content = file.GetBuffer();
        // Room for the whole curve is reserved at once, for instance 3 + 4 * 12 = 51 bytes for
        // four points.
        content.Reserve(content.GetSize() + kCurveHeaderBytes + points * kPointBytes);
        file.WriteUInt8(curve.GetType()).WriteUInt16(static_cast<uint16_t>(points));
        for (uint32_t p = 0; p < points; ++p) file.WriteVector3(curve.GetPoint(p));
    }
    file.GetBuffer().Reserve(file.GetBuffer().GetSize() + 2 + 2 * ChunkIndices.GetCount());
    file.WriteUInt16(static_cast<uint16_t>(ChunkIndices.GetCount()));
    for (uint32_t chunk : ChunkIndices) file.WriteUInt16(static_cast<uint16_t>(chunk));
    return true;
}

}  // namespace EngineCore
}  // namespace Nalvora
