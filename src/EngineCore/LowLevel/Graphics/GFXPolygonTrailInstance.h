// One running trail of an object: a ring of cross-sections ("points") recorded from two anchors that move with the
// object, each ageing until the trail's lifetime has passed. The renderer draws the ring through the device's
// trail draw.
//
// Memory contract: the owner makes the instance with Memory::New under kMemoryTagTrails; the ring
// (kMemoryTagTrails) is freed by ReleasePoints or the destructor, which also releases the trail. Main thread only.
#pragma once

#include <cstdint>

#include "EngineCore/LowLevel/Core/Math/MathTypes.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderable.h"

namespace Nalvora {
namespace EngineCore {

class File;
class GFXPolygonTrail;
class ResourceRefArray;
class Transform;

class GFXPolygonTrailInstance : public GFXRenderable {
public:
    // One cross-section of the ribbon.
    struct Point {
        uint8_t breakMarker;  // 1: the ribbon is interrupted after this point
        float age;            // seconds
        Vector3 anchor0;      // world space when the instance has an object transform
        Vector3 anchor1;
    };

    // State bits.
    static constexpr uint32_t kStatePaused         = 0x2;
    static constexpr uint32_t kStateResetRequested = 0x4;

    // The initial values: no trail, no ring, opacity 1, anchors (0, 0, 0) and (0, 0, -1).
    GFXPolygonTrailInstance() = default;
    // Releases the trail and frees the ring.
    ~GFXPolygonTrailInstance() override;

    // Nothing when unchanged; otherwise the old one released, the new one retained, and the instance stopped when
    // the new trail does not start automatically.
    void SetPolygonTrail(GFXPolygonTrail* trail);
    GFXPolygonTrail* GetPolygonTrail() const { return m_trail; }
    // Records again from the next update (after Stop, on a fresh ring).
    void Start();
    // Stops recording and breaks the ribbon after the newest point; existing points keep ageing.
    void Pause();
    // Paused with a reset requested; no points.
    void Stop();
    uint32_t GetStateFlags() const { return m_stateFlags; }

    // Clamped to [0, 1].
    void SetOpacity(float opacity);
    float GetOpacity() const { return m_opacity; }

    // A ring for the trail's maximum points (any earlier ring freed); capacity 0 without a trail, for 0 points or
    // when the allocation fails.
    bool AllocatePoints();
    // Frees the ring; capacity, count and first index 0.
    void ReleasePoints();
    const Point* GetPoints() const { return m_points; }
    uint16_t GetCapacity() const { return m_capacity; }
    uint16_t GetCount() const { return m_count; }
    // The ring slot of the oldest live point.
    uint16_t GetFirstIndex() const { return m_firstIndex; }

    // --- The owner's link and records ---
    // The object transform the anchors follow (null for none); not owned.
    void SetObjectTransform(const Transform* transform) { m_objectTransform = transform; }
    const Transform* GetObjectTransform() const { return m_objectTransform; }
    // Anchor 0 or 1, owner-local.
    const Vector3& GetAnchor(uint32_t index) const { return m_anchors[index & 1]; }
    void SetAnchor(uint32_t index, const Vector3& anchor) { m_anchors[index & 1] = anchor; }
    // Minimum then maximum.
    const Vector3* GetBoundingBox() const { return m_boundingBox; }

    // Advances the trail by dt seconds and answers whether live points remain. Without a trail the ring is freed;
    // a missing ring, or one of another size than the trail's maximum points, is made anew and reset, as is a
    // ring with a reset requested. Otherwise, when not paused, a point is recorded once the point interval has
    // passed; every point ages, those past the lifetime leave, the newest (unless it carries a break) follows
    // the object, and the box is updated.
    bool Update(float dt);
    // The recording of Update alone, paused or not: dt added to the accumulator and, once it exceeds the point
    // interval, a point of the world anchors written after the newest (over the oldest when the ring is full).
    void AddPoint(float dt);
    // The world box of the ribbon from 16 random points of the ring (the anchors without points), smoothed:
    // sides that shrink move by `blend` of the way, sides that grow jump.
    void UpdateBoundingBox(float blend);
    // No points; the box on the two world anchors; the reset request cleared.
    void Reset();
    // One section: version byte 1, the trail's name, anchor 0 and anchor 1. False without a trail or when the
    // section cannot be begun.
    bool Save(File& file) const;
    // Reads that section; the trail found by name in the current load folder (kind 20). True only when a trail
    // was found; the anchors are read in any case.
    bool Load(File& file);
    // Appends {20, trail name} as the emitter does for its system.
    bool SearchReferencedResources(uint32_t kind, ResourceRefArray& list, bool onlyModified);

    // Test seams: the ring to fill, and its live range (count at most the capacity, first index below it).
    Point* GetPointsForTests() { return m_points; }
    void SetLiveRangeForTests(uint16_t firstIndex, uint16_t count);

private:
    // The two anchors, through the object transform when there is one.
    void WorldAnchors(Vector3 anchors[2]) const;

    uint32_t m_stateFlags = 0;
    GFXPolygonTrail* m_trail = nullptr;  // retained
    Point* m_points = nullptr;
    uint16_t m_capacity = 0;
    uint16_t m_count = 0;
    uint16_t m_firstIndex = 0;
    float m_pointAccumulator = 0.0f;
    float m_opacity = 1.0f;
    Vector3 m_anchors[2] = {Vector3(0.0f, 0.0f, 0.0f), Vector3(0.0f, 0.0f, -1.0f)};
    const Transform* m_objectTransform = nullptr;
    Vector3 m_boundingBox[2];
};

}  // namespace EngineCore
}  // namespace Nalvora
