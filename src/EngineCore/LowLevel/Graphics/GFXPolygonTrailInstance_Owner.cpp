// A running polygon trail as its owner uses it: recording, ageing and bounds in the per-frame update, start,
// pause and reset, its record and the resources it references.
#include <cmath>

#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Core/Files/File.h"
#include "EngineCore/LowLevel/Core/Math/MathUtils.h"
#include "EngineCore/LowLevel/Core/Math/Transform.h"
#include "EngineCore/LowLevel/Core/Text/String.h"
#include "EngineCore/LowLevel/Graphics/GFXPolygonTrail.h"
#include "EngineCore/LowLevel/Graphics/GFXPolygonTrailInstance.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// Keeps a ring of ribbon cross-sections up to date as an object moves, and stores and restores the
// link to the trail resource. Update drives the work: it first makes the ring match the trail's
// maximum or honours a reset request, then records through AddPoint, ages and expires points,
// moves the newest one and refreshes the box. Start, Pause and Stop only set state that a later
// Update acts on, apart from the break Pause writes at once. The live points are the m_count slots
// from m_firstIndex onwards, wrapping at m_capacity, and the index arithmetic here relies on that.
constexpr uint8_t kTrailRecordVersion = 1;

}  // namespace

namespace {

// fminf and fmaxf return the other operand when one is NaN, so a NaN coordinate in p leaves that
// side of the box as it was.
void GrowBox(Vector3& low, Vector3& high, const Vector3& p) {
    low = Vector3(fminf(low.x, p.x), fminf(low.y, p.y), fminf(low.z, p.z));
    high = Vector3(fmaxf(high.x, p.x), fmaxf(high.y, p.y), fmaxf(high.z, p.z));
}

}  // namespace

// Works on copies, so the stored anchors stay owner-local and can be transformed afresh each time.
void GFXPolygonTrailInstance::WorldAnchors(Vector3 anchors[2]) const {
    anchors[0] = m_anchors[0];
    anchors[1] = m_anchors[1];
    if (m_objectTransform == nullptr) return;
    for (uint32_t i = 0; i < 2; ++i) m_objectTransform->LocalToGlobal(anchors[i], true, true, true, true);
}

// Only the pause bit is cleared. A reset request left by Stop remains, so the next Update resets
// the ring and recording resumes in the one after.
void GFXPolygonTrailInstance::Start() { m_stateFlags &= ~kStatePaused; }

void GFXPolygonTrailInstance::Pause() {
    m_stateFlags |= kStatePaused;
    if (m_count == 0 || m_points == nullptr) return;
    // The newest point sits at first + count - 1, wrapped: with capacity 4, first 3 and count 2 it
    // is slot 0. The empty case returned above because there is no such point.
    m_points[(static_cast<uint32_t>(m_firstIndex) + m_count - 1) % m_capacity].breakMarker = 1;
}

void GFXPolygonTrailInstance::AddPoint(float dt) {
    if (m_points == nullptr || m_capacity == 0 || m_trail == nullptr) return;
    m_pointAccumulator += dt;
    // The interval must be exceeded, not just reached.
    if (!(m_pointAccumulator > m_trail->GetPointInterval())) return;
    // The excess is dropped, not carried over, so one call records at most one point: with an
    // interval of 0.1, a dt of 0.25 still gives one.
    m_pointAccumulator = 0.0f;
    // With capacity 4 and first 2, a count of 3 gives slot 1, which is free. A count of 4 gives
    // slot 2, the oldest point, so m_firstIndex then moves on to 3.
    const uint32_t slot = (static_cast<uint32_t>(m_firstIndex) + m_count) % m_capacity;
    if (m_count >= m_capacity) {
        // Full: the new point takes the oldest one's slot.
        m_firstIndex = static_cast<uint16_t>(m_firstIndex + 1u < m_capacity ? m_firstIndex + 1u : 0u);
        m_count = m_capacity;
    } else {
        ++m_count;
    }
    Point& point = m_points[slot];
    Vector3 anchors[2];
    WorldAnchors(anchors);
    point.breakMarker = 0;
    point.age = 0.0f;
    point.anchor0 = anchors[0];
    point.anchor1 = anchors[1];
}

bool GFXPolygonTrailInstance::Update(float dt) {
    if (m_trail == nullptr) {
        ReleasePoints();
        return false;
    }
    const uint16_t capacity = m_trail->GetMaxPoints();
    if (capacity != m_capacity || m_points == nullptr) {
        // A new maximum discards every point; a trail of 0 points keeps no ring.
        if (AllocatePoints()) Reset();
        return m_count != 0;
    }
    if ((m_stateFlags & kStateResetRequested) != 0) {
        // Reset leaves no points, so this update records nothing and returns false.
        Reset();
        return m_count != 0;
    }
    const bool paused = (m_stateFlags & kStatePaused) != 0;
    if (!paused) AddPoint(dt);
    if (m_count == 0) return false;

    // Ageing, oldest first; expired points leave from the old end of the ring.
    const uint32_t first = m_firstIndex;
    // Both bounds are copied because the loop changes m_count and m_firstIndex as it goes. A point
    // recorded just above is included and ages by dt at once.
    const uint32_t live = m_count;
    const float lifeTime = m_trail->GetLifeTime();
    for (uint32_t i = 0; i < live; ++i) {
        uint32_t slot = first + i;
        // first and i are both below the capacity, so a single subtraction is enough to wrap.
        if (slot >= m_capacity) slot -= m_capacity;
        Point& point = m_points[slot];
        point.age += dt;
        // Points start at age 0 and age by the same dt, so older ones expire first. With a
        // lifetime of 1 and ages 1.2, 1.05 and 0.4, the first two leave and m_firstIndex ends on
        // the third.
        if (point.age > lifeTime) {
            if (m_count > 0) --m_count;
            m_firstIndex = static_cast<uint16_t>(slot + 1 < m_capacity ? slot + 1 : 0);
        }
    }
    if (m_count == 0) return false;

    if (!paused) {
        // The head follows the object between recorded points.
        uint32_t newest = first + live - 1;
        if (newest >= m_capacity) newest -= m_capacity;
        Point& head = m_points[newest];
        // A point with a break ends a finished piece of ribbon. Moving it after a restart would
        // stretch that piece to the object's new place.
        if (head.breakMarker == 0) {
            Vector3 anchors[2];
            WorldAnchors(anchors);
            head.anchor0 = anchors[0];
            head.anchor1 = anchors[1];
        }
    }
    UpdateBoundingBox(dt);
    return true;
}

void GFXPolygonTrailInstance::UpdateBoundingBox(float blend) {
    Vector3 low;
    Vector3 high;
    if (m_count == 0 || m_points == nullptr) {
        Vector3 anchors[2];
        WorldAnchors(anchors);
        low = high = anchors[0];
        GrowBox(low, high, anchors[1]);
    } else {
        // Starting from a real point keeps the origin out of the box. The fixed 16 draws, which
        // may repeat, keep the cost independent of the ring's size.
        low = high = m_points[m_firstIndex].anchor0;
        for (uint32_t sample = 0; sample < 16; ++sample) {
            uint32_t l = 0;
            if (m_count >= 2) {
                l = 1 + static_cast<uint32_t>(static_cast<float>(m_count - 2) * RandomFloat());
                if (l >= m_count) l = m_count - 1u;  // RandomFloat may answer 1
            }
            const Point& point = m_points[(static_cast<uint32_t>(m_firstIndex) + l) % m_capacity];
            GrowBox(low, high, point.anchor0);
            GrowBox(low, high, point.anchor1);
        }
    }
    // A side that moves inwards follows by `blend` of the way; one that moves outwards jumps.
    float* oldLow = &m_boundingBox[0].x;
    // Indexing from x relies on Vector3 holding x, y and z as consecutive floats.
    float* oldHigh = &m_boundingBox[1].x;
    const float newLow[3] = {low.x, low.y, low.z};
    const float newHigh[3] = {high.x, high.y, high.z};
    for (int i = 0; i < 3; ++i) {
        // With blend 0.25, a low side going from 0 to 4 moves to 1, while one going from 0 to -4
        // becomes -4 at once.
        oldLow[i] = newLow[i] > oldLow[i] ? oldLow[i] + (newLow[i] - oldLow[i]) * blend : newLow[i];
        oldHigh[i] = newHigh[i] < oldHigh[i] ? oldHigh[i] + (newHigh[i] - oldHigh[i]) * blend : newHigh[i];
    }
}

void GFXPolygonTrailInstance::Reset() {
    m_pointAccumulator = 0.0f;
    m_count = 0;
    m_firstIndex = 0;
    Vector3 anchors[2];
    WorldAnchors(anchors);
    // The box is set outright, without blending, so that later smoothing does not start from the
    // place of the earlier ribbon.
    m_boundingBox[0] = Vector3(fminf(anchors[0].x, anchors[1].x), fminf(anchors[0].y, anchors[1].y),
                               fminf(anchors[0].z, anchors[1].z));
    m_boundingBox[1] = Vector3(fmaxf(anchors[0].x, anchors[1].x), fmaxf(anchors[0].y, anchors[1].y),
                               fmaxf(anchors[0].z, anchors[1].z));
    // The pause bit is kept, so a stopped trail stays stopped after its reset.
    m_stateFlags &= ~kStateResetRequested;
}

bool GFXPolygonTrailInstance::Save(File& file) const {
    if (m_trail == nullptr || !file.BeginWriteSection()) return false;
    file.WriteUInt8(kTrailRecordVersion).WriteString(m_trail->GetName());
    file.WriteVector3(m_anchors[0]).WriteVector3(m_anchors[1]);
    file.EndWriteSection();
    return true;
}

bool GFXPolygonTrailInstance::Load(File& file) {
    if (!file.BeginReadSection()) return false;
    uint8_t version = 0;
    String name;
    file.ReadUInt8(version).ReadString(name);
    bool found = false;
    if (!name.IsEmpty()) {
        Kernel* kernel = Kernel::GetInstance();
        String path = kernel->GetCurrentLoadFolder();
        path += name;
        Resource* trail = kernel->GetResourceFactory()->GetResource(kResourceTypeTrail, path);
        if (trail != nullptr) {
            SetPolygonTrail(static_cast<GFXPolygonTrail*>(trail));
            // Gives back the factory's reference. It must follow SetPolygonTrail, which takes the
            // instance's own, or the trail could be destroyed before it is retained.
            trail->Release();
            found = true;
        }
    }
    // Read even when no trail was found, since the anchors follow the name in the section.
    file.ReadVector3(m_anchors[0]).ReadVector3(m_anchors[1]);
    file.EndReadSection();
    return found;
}

bool GFXPolygonTrailInstance::SearchReferencedResources(uint32_t kind, ResourceRefArray& list, bool onlyModified) {
    if (m_trail == nullptr) return false;
    if (kind != kResourceTypeAll && kind != kResourceTypeTrail) return false;
    if (onlyModified && !m_trail->IsModified()) return false;
    return list.AddUnique(ResourceRef(kResourceTypeTrail, m_trail->GetName()));
}

}  // namespace EngineCore
}  // namespace Nalvora
