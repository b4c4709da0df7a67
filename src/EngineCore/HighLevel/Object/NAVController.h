// The navigation controller of an object: moves its object along the scene's navigation mesh, from node to
// node of a path towards a target node, reserving the nodes it stands on and heads to (bit 0x100 of a node's
// flags) so that two objects never share one, on a Catmull-Rom curve through the nodes at a speed that grows
// with the acceleration up to the speed limit. At an occupied node it waits, and after the wait timeout
// drops its path to search again.
//
// Memory contract: the owning object makes it under kMemoryTagNavigation and destroys it; the path array
// uses kMemoryTagNavigation. Main thread only.
#pragma once

#include <cfloat>
#include <cstdint>

#include "EngineCore/LowLevel/Core/Base/Array.h"
#include "EngineCore/LowLevel/Core/Math/MathTypes.h"

namespace Nalvora {
namespace EngineCore {

class File;
class Object;
class SceneNavigationManager;

class NAVController {
public:
    NAVController() {}
    // Releases the current and next nodes.
    ~NAVController();
    NAVController(const NAVController&) = delete;
    NAVController& operator=(const NAVController&) = delete;

    // The object that owns the controller, set by the owner after construction.
    Object* GetOwner() const { return m_owner; }
    void SetOwner(Object* owner) { m_owner = owner; }

    // Releases the current and next nodes and goes back to the initial motion settings (the segment
    // parameter, target distance, height offset and region stay). True.
    bool Reset();
    // Moves the owner by the frame time. True.
    bool Update(float frameTime);
    // The settings a copied object takes: current and target node, speed, acceleration, speed limit, timeout.
    void CopyFrom(const NAVController& other);

    // --- Nodes ---
    // Aims at the node (-1: none); false when the owner has no scene or the node lies outside the region.
    bool SetTargetNode(int32_t node);
    // Puts the owner on the node (-1 takes it off the mesh), releasing the nodes it held.
    void SetCurrentNode(int32_t node);
    void SnapToNearestNode();
    int32_t GetCurrentNode() const { return m_currentNode; }
    int32_t GetNextNode() const { return m_nextNode; }
    int32_t GetPreviousNode() const { return m_previousNode; }
    int32_t GetTargetNode() const { return m_targetNode; }
    int32_t GetRegion() const { return m_region; }
    uint32_t GetPathNodeCount() const { return m_path.GetCount(); }
    int32_t GetPathNodeAt(uint32_t index) const { return m_path[index]; }

    // --- Motion settings ---
    float GetSpeed() const { return m_speed; }
    float GetAcceleration() const { return m_acceleration; }
    void SetAcceleration(float acceleration) { m_acceleration = acceleration; }
    float GetSpeedLimit() const { return m_speedLimit; }
    void SetSpeedLimit(float limit) { m_speedLimit = limit < 0.0f ? 0.0f : limit; }
    float GetWaitTimeout() const { return m_waitTimeout; }
    void SetWaitTimeout(float timeout) { m_waitTimeout = timeout; }
    float GetHeightOffset() const { return m_heightOffset; }
    void SetHeightOffset(float offset);
    float GetPathMaxLength() const { return m_pathMaxLength; }
    void SetPathMaxLength(float length);
    const Vector3& GetVelocity() const { return m_velocity; }
    float GetTargetNodeDistance() const { return m_targetDistance; }
    float GetSegmentParameter() const { return m_segmentParameter; }

    // Cuts the path to the path max length, keeping at least the nearest node.
    void TrimPath();
    // The point at the segment parameter between the current and the next node: Catmull-Rom across, straight
    // in height.
    Vector3 GetPathPoint(int32_t next);
    // The curve point of four points at t (x and z on the Catmull-Rom curve, y straight from p1 to p2).
    static Vector3 CurvePoint(const Vector3& p0, const Vector3& p1, const Vector3& p2, const Vector3& p3, float t);

    // The sub-record in object records: an empty section.
    bool Save(File& file) const;
    bool Load(File& file);

private:
    // The owner's scene's mesh, or null.
    SceneNavigationManager* GetMesh() const;
    void Release(SceneNavigationManager& mesh, int32_t node);
    void Reserve(SceneNavigationManager& mesh, int32_t node);
    // Waits at an occupied node; drops the path after the timeout.
    void Wait(float frameTime);
    void ClearMotion();

    Object* m_owner = nullptr;
    Array<int32_t, kMemoryTagNavigation> m_path;
    float m_speed = 0.0f;
    float m_segmentParameter = 0.0f;
    int32_t m_previousNode = -1;
    int32_t m_currentNode = -1;
    int32_t m_nextNode = -1;
    int32_t m_targetNode = -1;
    float m_acceleration = 1.0f;
    float m_speedLimit = 10.0f;
    Vector3 m_velocity;
    float m_targetDistance = 0.0f;
    float m_heightOffset = 0.0f;
    float m_pathMaxLength = FLT_MAX;
    int32_t m_region = -1;
    float m_waitTimeout = 1.0f;
    float m_waitTime = 0.0f;
};

}  // namespace EngineCore
}  // namespace Nalvora
