// The sector tree's life, its file section, the lookups and the per-pass visibility marking.
#include "EngineCore/HighLevel/Scene/SceneSectorManager.h"

#include <cstring>

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Files/File.h"
#include "EngineCore/LowLevel/Core/Math/Frustum.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// Boxes are shrunk by this on every face before they are placed, so that a box touching a plane (or
// crossing it by a rounding error) goes to one side of it.
const float kBoxTolerance = 1e-6f;

// Versions of the scene file that brought the parts of the section.
const uint8_t kVersionFlags = 30;
const uint8_t kVersionPVSSettings = 35;
const uint8_t kVersionLimitBox = 39;

// The value written in the reserved word after the sample count.
const uint16_t kReservedWord = 1;

const uint16_t kMinPVSSampleCount = 4;
const uint16_t kMaxPVSSampleCount = 512;

// The coordinate of v on a split axis (1 = x, 2 = y, 3 = z).
inline float OnAxis(const Vector3& v, uint8_t axis) { return axis == 1 ? v.x : (axis == 2 ? v.y : v.z); }

inline bool Contains(const Box& box, const Vector3& p) {
    return p.x >= box.min.x && p.x <= box.max.x && p.y >= box.min.y && p.y <= box.max.y && p.z >= box.min.z &&
           p.z <= box.max.z;
}

// The bytes between the file's position and the end of its content.
inline uint32_t BytesLeft(const File& file) {
    const uint32_t size = file.GetConstBuffer().GetSize();
    return file.GetPosition() < size ? size - file.GetPosition() : 0;
}

}  // namespace

SceneSectorManager::SceneSectorManager()
    : m_scene(nullptr),
      m_flags(0),
      m_maxDepth(10),
      m_minItemCount(0),
      m_minSectorSize(16.0f, 16.0f, 16.0f),
      m_limitBox(Vector3(-9999.0f, -9999.0f, -9999.0f), Vector3(9999.0f, 9999.0f, 9999.0f)),
      m_pvsBox(m_limitBox),
      m_pvsSampleCount(8),
      m_visibleStamp(0),
      m_leafCount(0) {}

SceneSectorManager::~SceneSectorManager() {
    DestroyOccluderTree();
    ClearSectors();
}

// --- Life and data ---

void SceneSectorManager::ClearSectors() {
    m_sectors.Clear();
    m_flags &= ~static_cast<uint32_t>(kSectorFlagHasPVS);
    m_leafCount = 0;
}

bool SceneSectorManager::ResetSectors(uint32_t count) {
    m_sectors.Clear();
    if (count == 0) return true;
    if (!m_sectors.Grow(count)) return false;
    return m_sectors.AddEmpty(count) != Array<Sector, kMemoryTagSectoring>::kInvalidIndex;
}

bool SceneSectorManager::CopyFrom(const SceneSectorManager& other) {
    if (&other == this) return true;
    m_sectors.Clear();
    m_flags = other.m_flags;
    m_minItemCount = other.m_minItemCount;
    m_maxDepth = other.m_maxDepth;
    m_minSectorSize = other.m_minSectorSize;
    m_leafCount = other.m_leafCount;
    m_pvsSampleCount = other.m_pvsSampleCount;
    m_pvsBox = other.m_pvsBox;
    m_limitBox = other.m_limitBox;

    const uint32_t count = other.m_sectors.GetCount();
    if (!ResetSectors(count)) {
        ClearSectors();
        Log::WarningF(kLogCategoryLoadSave, "Could not copy the %u sectors of a scene: out of memory", count);
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const Sector& from = other.m_sectors[i];
        Sector& to = m_sectors[i];
        to.parent = from.parent;
        to.highChild = from.highChild;
        to.lowChild = from.lowChild;
        to.depth = from.depth;
        to.visibleStamp = 0;
        to.splitAxis = from.splitAxis;
        to.splitValue = from.splitValue;
        to.box = from.box;
        if (from.pvs.HasRow() && to.pvs.Allocate(count)) {
            // Both rows were made for the same count, so they have the same length.
            std::memcpy(to.pvs.GetBytes(), from.pvs.GetBytes(), to.pvs.GetByteCount());
        }
    }
    return true;
}

bool SceneSectorManager::Save(File& file) const {
    const uint32_t count = m_sectors.GetCount();
    const uint32_t rowBytes = SceneSectorPVS::GetRowByteCount(count);
    file.WriteUInt32(m_flags).WriteUInt16(m_maxDepth).WriteUInt16(m_minItemCount).WriteVector3(m_minSectorSize);
    file.WriteUInt16(m_pvsSampleCount).WriteUInt16(kReservedWord).WriteVector3(m_pvsBox.min).WriteVector3(m_pvsBox.max);
    file.WriteUInt32(count);
    for (const Sector& sector : m_sectors) {
        file.WriteInt32(sector.parent).WriteInt32(sector.highChild).WriteInt32(sector.lowChild);
        file.WriteUInt8(sector.splitAxis).WriteFloat(sector.splitValue);
        const bool hasRow = sector.pvs.HasRow() && sector.pvs.GetByteCount() == rowBytes;
        file.WriteUInt32(hasRow ? rowBytes : 0);
        if (hasRow) file.Write(sector.pvs.GetBytes(), 1, rowBytes);
        file.WriteVector3(sector.box.min).WriteVector3(sector.box.max);
    }
    file.WriteVector3(m_limitBox.min).WriteVector3(m_limitBox.max);
    return true;
}

bool SceneSectorManager::Load(File& file, uint8_t version) {
    m_leafCount = 0;
    const char* sceneName = m_scene ? m_scene->GetName().GetBuffer() : "";

    // The settings are taken only once the whole section has been read.
    uint32_t flags = m_flags;
    uint16_t maxDepth = 0, minItemCount = 0, pvsSampleCount = m_pvsSampleCount, reserved = 0;
    Vector3 minSectorSize;
    Box pvsBox = m_pvsBox, limitBox = m_limitBox;
    if (version >= kVersionFlags) file.ReadUInt32(flags);
    file.ReadUInt16(maxDepth).ReadUInt16(minItemCount).ReadVector3(minSectorSize);
    if (version >= kVersionPVSSettings) {
        file.ReadUInt16(pvsSampleCount).ReadUInt16(reserved).ReadVector3(pvsBox.min).ReadVector3(pvsBox.max);
    }
    uint32_t count = 0;
    file.ReadUInt32(count);

    const char* fault = nullptr;
    if (file.HasReadFailed()) {
        fault = "cut short";
    } else if (count == 0) {
        // No tree in the file: the sectors held stay, and the rest of the section is left to its end.
        m_flags = flags;
        m_maxDepth = maxDepth;
        m_minItemCount = minItemCount;
        m_minSectorSize = minSectorSize;
        m_pvsSampleCount = pvsSampleCount;
        m_pvsBox = pvsBox;
        return true;
    } else if (count > BytesLeft(file) / kSectorRecordMinSize) {
        fault = "more sectors than bytes";
    } else if (!ResetSectors(count)) {
        fault = "out of memory";
    }

    const uint32_t rowBytes = SceneSectorPVS::GetRowByteCount(count);
    for (uint32_t i = 0; fault == nullptr && i < count; ++i) {
        Sector& sector = m_sectors[i];
        uint32_t storedRowBytes = 0;
        file.ReadInt32(sector.parent).ReadInt32(sector.highChild).ReadInt32(sector.lowChild);
        file.ReadUInt8(sector.splitAxis).ReadFloat(sector.splitValue).ReadUInt32(storedRowBytes);
        sector.visibleStamp = 0;
        if (storedRowBytes != 0 && storedRowBytes != rowBytes) {
            fault = "a visibility row of the wrong size";
            break;
        }
        if (storedRowBytes != 0) {
            if (storedRowBytes > BytesLeft(file)) {
                fault = "cut short";
                break;
            }
            if (sector.pvs.Allocate(count)) {
                file.Read(sector.pvs.GetBytes(), 1, storedRowBytes);
            } else {
                // No row for a tree this small (or no memory for it): the bytes are passed over.
                file.SetPosition(file.GetPosition() + storedRowBytes);
            }
        }
        file.ReadVector3(sector.box.min).ReadVector3(sector.box.max);
        if (file.HasReadFailed()) {
            fault = "cut short";
            break;
        }
        if (sector.highChild == -1 && sector.lowChild == -1) {
            sector.splitAxis = kSplitNone;
            ++m_leafCount;
        }
    }
    if (fault == nullptr && !CheckTreeAndSetDepths()) fault = "not one tree";
    if (fault == nullptr && version >= kVersionLimitBox) {
        file.ReadVector3(limitBox.min).ReadVector3(limitBox.max);
        if (file.HasReadFailed()) fault = "cut short";
    }
    if (fault != nullptr) {
        ClearSectors();
        Log::WarningF(kLogCategoryLoadSave, "Sector section of scene '%s' is damaged (%s): no sectors kept",
                      sceneName, fault);
        return false;
    }
    m_flags = flags;
    m_maxDepth = maxDepth;
    m_minItemCount = minItemCount;
    m_minSectorSize = minSectorSize;
    m_pvsSampleCount = pvsSampleCount;
    m_pvsBox = pvsBox;
    m_limitBox = limitBox;
    return true;
}

// Every index is checked before it is followed, so that a damaged file cannot send a lookup outside the
// array or round a loop: each sector but the root names an earlier parent that names it back as a child,
// children come in distinct pairs, and a split sector splits on x, y or z. The depths are set on the way.
bool SceneSectorManager::CheckTreeAndSetDepths() {
    const uint32_t count = m_sectors.GetCount();
    Sector* sectors = m_sectors.GetItems();
    for (uint32_t i = 0; i < count; ++i) {
        Sector& sector = sectors[i];
        if (i == 0) {
            if (sector.parent != -1) return false;
            sector.depth = 0;
        } else {
            if (sector.parent < 0 || static_cast<uint32_t>(sector.parent) >= i) return false;
            const Sector& parent = sectors[sector.parent];
            if (parent.highChild != static_cast<int32_t>(i) && parent.lowChild != static_cast<int32_t>(i)) return false;
            if (parent.depth == 0xFFFF) return false;
            sector.depth = static_cast<uint16_t>(parent.depth + 1);
        }
        if (sector.highChild == -1 && sector.lowChild == -1) continue;
        if (!IsIndex(sector.highChild) || !IsIndex(sector.lowChild) || sector.highChild == sector.lowChild) return false;
        if (sectors[sector.highChild].parent != static_cast<int32_t>(i) ||
            sectors[sector.lowChild].parent != static_cast<int32_t>(i)) {
            return false;
        }
        if (sector.splitAxis < kSplitX || sector.splitAxis > kSplitZ) return false;
    }
    return true;
}

// --- Lookups ---

int32_t SceneSectorManager::DescendBox(int32_t sector, const Vector3& lo, const Vector3& hi) const {
    for (;;) {
        const Sector& current = m_sectors[sector];
        if (current.IsLeaf() || current.splitAxis == kSplitNone) return sector;
        if (OnAxis(lo, current.splitAxis) >= current.splitValue) {
            sector = current.highChild;
        } else if (OnAxis(hi, current.splitAxis) <= current.splitValue) {
            sector = current.lowChild;
        } else {
            return sector;
        }
    }
}

void SceneSectorManager::FindObjectSector(Object* object, const Box* box) const {
    if (object == nullptr) return;
    if (m_sectors.IsEmpty()) {
        object->SetSector(-1);
        return;
    }
    const Box& placed = box ? *box : object->GetBoundingBox();
    const Vector3 tolerance(kBoxTolerance, kBoxTolerance, kBoxTolerance);
    const Vector3 lo = placed.min + tolerance;
    const Vector3 hi = placed.max - tolerance;
    const Box& root = m_sectors[0].box;
    if (root.min.x > lo.x || root.min.y > lo.y || root.min.z > lo.z || hi.x > root.max.x || hi.y > root.max.y ||
        hi.z > root.max.z) {
        object->SetSector(-1);
        return;
    }
    object->SetSector(DescendBox(0, lo, hi));
}

int32_t SceneSectorManager::FindBoxSectorFrom(int32_t start, const Box& box) const {
    if (!IsIndex(start)) return -1;
    const Vector3 tolerance(kBoxTolerance, kBoxTolerance, kBoxTolerance);
    return DescendBox(start, box.min + tolerance, box.max - tolerance);
}

int32_t SceneSectorManager::FindSectorAtPoint(const Vector3& point) const {
    if (m_sectors.IsEmpty() || !Contains(m_sectors[0].box, point)) return -1;
    return FindSectorAtPointFrom(0, point);
}

int32_t SceneSectorManager::FindSectorAtPointFrom(int32_t start, const Vector3& point) const {
    if (!IsIndex(start)) return -1;
    int32_t sector = start;
    for (;;) {
        const Sector& current = m_sectors[sector];
        if (current.highChild != -1 && Contains(m_sectors[current.highChild].box, point)) {
            sector = current.highChild;
        } else if (current.lowChild != -1 && Contains(m_sectors[current.lowChild].box, point)) {
            sector = current.lowChild;
        } else {
            return sector;
        }
    }
}

bool SceneSectorManager::IsSameBranch(int32_t a, int32_t b) const {
    if (a == b || !IsIndex(a) || !IsIndex(b)) return true;
    // Climb from the deeper sector to the other's depth; each step up lowers the depth by one.
    int32_t deeper = a, other = b;
    if (m_sectors[a].depth < m_sectors[b].depth) {
        deeper = b;
        other = a;
    }
    const uint16_t depth = m_sectors[other].depth;
    while (m_sectors[deeper].depth > depth) deeper = m_sectors[deeper].parent;
    return deeper == other;
}

bool SceneSectorManager::IsInPVSBox(const Vector3& point) const { return Contains(m_pvsBox, point); }

// --- Visibility marking ---

bool SceneSectorManager::ComputeVisibleSectors(const Frustum& frustum) {
    if (m_sectors.IsEmpty()) return false;
    const uint8_t stamp = ++m_visibleStamp;
    // Depth first, the high child before the low one, walking back up through the parent links: no stack,
    // however deep the tree.
    int32_t sector = 0;
    for (;;) {
        Sector& current = m_sectors[sector];
        if (frustum.IntersectsBox(current.box) != kFrustumOutside) {
            current.visibleStamp = stamp;
            if (!current.IsLeaf()) {
                sector = current.highChild;
                continue;
            }
        }
        // The next sector is the low sibling of the nearest sector on the way up that is a high child.
        for (;;) {
            if (sector == 0) return true;
            const Sector& parent = m_sectors[m_sectors[sector].parent];
            if (parent.highChild == sector) {
                sector = parent.lowChild;
                break;
            }
            sector = m_sectors[sector].parent;
        }
    }
}

void SceneSectorManager::SetPVSSampleCount(uint16_t count) {
    m_pvsSampleCount = count < kMinPVSSampleCount ? kMinPVSSampleCount
                                                   : (count > kMaxPVSSampleCount ? kMaxPVSSampleCount : count);
}

}  // namespace EngineCore
}  // namespace Nalvora
