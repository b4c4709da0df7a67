// The index buffer's record inside mesh files, copies between buffers, and the optimisation of triangle lists.
#include <algorithm>
#include <cstring>

#include "EngineCore/LowLevel/Core/Base/Array.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Files/File.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"

namespace Nalvora {
namespace EngineCore {

namespace {

constexpr uint32_t kRecordMarker = 0xFFFFFFFFu;
constexpr uint8_t kRecordVersion = 1;

uint32_t ReadAt(const uint8_t* data, uint8_t size, uint32_t i) {
    if (size == 2) {
        uint16_t value;
        std::memcpy(&value, data + i * 2u, 2);
        return value;
    }
    uint32_t value;
    std::memcpy(&value, data + i * 4u, 4);
    return value;
}

void WriteAt(uint8_t* data, uint8_t size, uint32_t i, uint32_t value) {
    if (size == 2) {
        const uint16_t narrow = static_cast<uint16_t>(value);
        std::memcpy(data + i * 2u, &narrow, 2);
    } else {
        std::memcpy(data + i * 4u, &value, 4);
    }
}

// One corner of a triangle: its index value and the triangle's number, sorted by value to find the triangles
// that use a vertex.
struct Corner {
    uint32_t value;
    uint32_t triangle;
    bool operator<(const Corner& other) const {
        return value != other.value ? value < other.value : triangle < other.triangle;
    }
};

// The equal pairs among the 3 x 3 pairs of corners of two triangles.
uint32_t SharedPairs(const uint32_t* a, const uint32_t* b) {
    uint32_t count = 0;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) count += a[i] == b[j] ? 1u : 0u;
    }
    return count;
}

}  // namespace

// --- Record ---

bool GFXIndexBuffer::Save(File& file) {
    if (m_indexCount == 0) {
        // An empty buffer has a record too, so a subset holding one saves whole.
        file.WriteUInt32(kRecordMarker).WriteUInt8(kRecordVersion).WriteUInt32(0).WriteUInt8(m_indexSize);
        return true;
    }
    if (!Lock(kLockModeRead, 0, 0, 0)) {
        Log::Warning(kLogCategoryLoadSave, "Could not lock index buffer data while attempting to save it");
        return false;
    }
    file.WriteUInt32(kRecordMarker).WriteUInt8(kRecordVersion).WriteUInt32(m_indexCount).WriteUInt8(m_indexSize);
    file.Write(GetLockPointer(), m_indexSize, m_indexCount);
    Unlock();
    return true;
}

bool GFXIndexBuffer::Load(File& file) {
    DestroyData();
    SetCounts(0);
    uint32_t count = 0;
    file.ReadUInt32(count);
    if (count == kRecordMarker) {
        uint8_t version = 0;
        file.ReadUInt8(version).ReadUInt32(count);
    }
    uint8_t indexSize = 0;
    file.ReadUInt8(indexSize);
    if (file.HasReadFailed()) return false;
    if (count == 0) {
        m_indexSize = indexSize == 2 ? 2 : 4;
        return true;
    }
    // The indices must be in the file before anything is allocated for them.
    if (indexSize != 2 && indexSize != 4) return false;
    if (static_cast<uint64_t>(count) * indexSize > file.GetRemainingSize()) return false;
    m_indexSize = indexSize;
    SetCounts(count);
    if (!AllocateData()) {
        SetCounts(0);
        return false;
    }
    if (m_usage != kGFXBufferUsageCPUOnly) CreateGPUBuffer(false);
    if (!Lock(kLockModeWrite, 0, 0, 0)) {
        Log::Warning(kLogCategoryLoadSave, "Could not lock index buffer data while attempting to load it");
        return false;
    }
    file.Read(GetLockPointer(), m_indexSize, m_indexCount);
    Unlock();
    return true;
}

// --- Copies ---

bool GFXIndexBuffer::CopyIndices(GFXIndexBuffer* destination, GFXIndexBuffer* source, uint32_t sourceFirst,
                                 uint32_t destinationFirst, uint32_t count, const uint32_t* offset) {
    if (destination == nullptr || source == nullptr || destination == source) return false;
    if (!source->Lock(kLockModeRead, sourceFirst, count, 0)) return false;
    if (!destination->Lock(kLockModeWrite, destinationFirst, count, 0)) {
        source->Unlock();
        return false;
    }
    // Count 0 locked both whole buffers: the shorter range is copied.
    const uint32_t sourceCount = source->m_store.lockSize / source->m_indexSize;
    const uint32_t destinationCount = destination->m_store.lockSize / destination->m_indexSize;
    const uint32_t copied = std::min(sourceCount, destinationCount);
    const uint8_t* from = source->GetLockPointer();
    uint8_t* to = destination->GetLockPointer();
    if (offset != nullptr || source->m_indexSize != destination->m_indexSize) {
        const uint32_t added = offset != nullptr ? *offset : 0;
        for (uint32_t i = 0; i < copied; ++i) {
            WriteAt(to, destination->m_indexSize, i, ReadAt(from, source->m_indexSize, i) + added);
        }
    } else {
        std::memcpy(to, from, static_cast<size_t>(copied) * source->m_indexSize);
    }
    destination->Unlock();
    source->Unlock();
    return true;
}

// --- Optimisation ---

bool GFXIndexBuffer::Optimize(bool reorder) {
    if (m_indexCount == 0 || m_store.data == nullptr || (m_indexSize != 2 && m_indexSize != 4)) return false;
    bool isChanged = false;
    if (m_indexSize == 4) {
        bool fits = true;
        for (uint32_t i = 0; i < m_indexCount && fits; ++i) fits = ReadAt(m_store.data, 4, i) <= 0xFFFFu;
        GFXBufferData narrow;
        if (fits && narrow.Allocate(m_indexCount * 2u, "src/EngineCore/LowLevel/Graphics/GFXIndexBuffer")) {
            for (uint32_t i = 0; i < m_indexCount; ++i) WriteAt(narrow.data, 2, i, ReadAt(m_store.data, 4, i));
            DestroyData();
            m_store.data = narrow.data;
            m_indexSize = 2;
            if (m_usage == kGFXBufferUsageCPUOnly || !CreateGPUBuffer(true)) {
                if (m_usage == kGFXBufferUsageStatic) UpdateIndexRange();
            }
            isChanged = true;
        }
    }
    if (reorder && ReorderTriangles()) isChanged = true;
    return isChanged;
}

// Candidates come from the triangles that share a vertex with the current one, so the pass is near linear for
// meshes of bounded valence; the result is that of comparing every later triangle. The triangles using each
// value are listed by counting when the values are not far above the corner count, and found in the corners
// sorted by value otherwise.
bool GFXIndexBuffer::ReorderTriangles() {
    const uint32_t triangleCount = m_indexCount / 3;
    if (triangleCount < 2) return false;
    Array<uint32_t, kMemoryTagMeshes> corners;    // the indices, three per triangle number
    Array<uint32_t, kMemoryTagMeshes> order;      // triangle number at each place
    Array<uint32_t, kMemoryTagMeshes> placeOf;    // place of each triangle number
    Array<uint32_t, kMemoryTagMeshes> seen;       // the step at which a candidate was last looked at
    Array<uint32_t, kMemoryTagMeshes> firstOfValue;  // counted: where each value's triangles start in byValue
    Array<Corner, kMemoryTagMeshes> byValue;      // sorted by value; counted, only the triangle numbers are kept
    const uint32_t cornerCount = triangleCount * 3;
    // Reserved whole first: growing by steps would copy the arrays over and over.
    if (!corners.Grow(cornerCount) || !order.Grow(triangleCount) || !placeOf.Grow(triangleCount) ||
        !seen.Grow(triangleCount) || !byValue.Grow(cornerCount) ||
        corners.AddEmpty(cornerCount, false) == corners.kInvalidIndex ||
        order.AddEmpty(triangleCount, false) == order.kInvalidIndex ||
        placeOf.AddEmpty(triangleCount, false) == placeOf.kInvalidIndex ||
        seen.AddEmpty(triangleCount, false) == seen.kInvalidIndex ||
        byValue.AddEmpty(cornerCount, false) == byValue.kInvalidIndex) {
        return false;
    }
    if (!Lock(kLockModeReadWrite, 0, cornerCount, 0)) return false;
    uint8_t* data = GetLockPointer();
    uint32_t largest = 0;
    if (m_indexSize == 2) {
        for (uint32_t i = 0; i < cornerCount; ++i) corners[i] = ReadAt(data, 2, i);
    } else {
        for (uint32_t i = 0; i < cornerCount; ++i) corners[i] = ReadAt(data, 4, i);
    }
    for (uint32_t i = 0; i < cornerCount; ++i) largest = corners[i] > largest ? corners[i] : largest;
    for (uint32_t t = 0; t < triangleCount; ++t) {
        order[t] = t;
        placeOf[t] = t;
        seen[t] = 0;
    }
    const bool isCounted = largest < 0xFFFF0000u && uint64_t{largest} < uint64_t{cornerCount} + 65536u &&
                           firstOfValue.Grow(largest + 2) &&
                           firstOfValue.AddEmpty(largest + 2) != firstOfValue.kInvalidIndex;
    if (isCounted) {
        for (uint32_t i = 0; i < cornerCount; ++i) ++firstOfValue[corners[i] + 1];
        for (uint32_t v = 1; v <= largest + 1; ++v) firstOfValue[v] += firstOfValue[v - 1];
        // Filled in corner order, so each value lists its triangles in ascending order; firstOfValue[v] ends at
        // the start of v + 1 and is moved back below.
        for (uint32_t i = 0; i < cornerCount; ++i) byValue[firstOfValue[corners[i]]++].triangle = i / 3;
        for (uint32_t v = largest + 1; v > 0; --v) firstOfValue[v] = firstOfValue[v - 1];
        firstOfValue[0] = 0;
    } else {
        for (uint32_t i = 0; i < cornerCount; ++i) byValue[i] = Corner{corners[i], i / 3};
        std::sort(byValue.begin(), byValue.end());
    }

    bool isMoved = false;
    for (uint32_t place = 0; place + 1 < triangleCount; ++place) {
        const uint32_t current = order[place];
        const uint32_t* mine = &corners[current * 3];
        uint32_t bestPlace = 0;
        uint32_t bestCount = 0;
        auto consider = [&](uint32_t other) {
            if (seen[other] == place + 1) return;
            seen[other] = place + 1;
            const uint32_t otherPlace = placeOf[other];
            if (otherPlace <= place) return;
            const uint32_t count = SharedPairs(mine, &corners[other * 3]);
            if (count > bestCount || (count == bestCount && count > 0 && otherPlace < bestPlace)) {
                bestCount = count;
                bestPlace = otherPlace;
            }
        };
        for (int k = 0; k < 3; ++k) {
            if ((k > 0 && mine[k] == mine[0]) || (k > 1 && mine[k] == mine[1])) continue;
            if (isCounted) {
                const uint32_t end = firstOfValue[mine[k] + 1];
                for (uint32_t c = firstOfValue[mine[k]]; c < end; ++c) consider(byValue[c].triangle);
            } else {
                const Corner* first = std::lower_bound(byValue.begin(), byValue.end(), Corner{mine[k], 0});
                for (const Corner* c = first; c != byValue.end() && c->value == mine[k]; ++c) consider(c->triangle);
            }
        }
        if (bestCount > 0 && bestPlace != place + 1) {
            const uint32_t moved = order[bestPlace];
            const uint32_t displaced = order[place + 1];
            order[place + 1] = moved;
            order[bestPlace] = displaced;
            placeOf[moved] = place + 1;
            placeOf[displaced] = bestPlace;
            isMoved = true;
        }
    }
    if (isMoved) {
        for (uint32_t place = 0; place < triangleCount; ++place) {
            for (uint32_t k = 0; k < 3; ++k) WriteAt(data, m_indexSize, place * 3 + k, corners[order[place] * 3 + k]);
        }
    }
    Unlock();
    return isMoved;
}

}  // namespace EngineCore
}  // namespace Nalvora
