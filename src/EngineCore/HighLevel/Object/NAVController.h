// The navigation controller of an object: where it walks on the scene's navigation mesh and how fast.
//
// This version keeps the motion settings that copies carry (current and target node, speed, acceleration,
// speed limit, wait timeout) and moves nothing. Memory contract: the owning object makes it under
// kMemoryTagNavigation and destroys it. Main thread only.
#pragma once

#include <cstdint>

namespace Nalvora {
namespace EngineCore {

class Object;

class NAVController {
public:
    NAVController() {}

    // The object that owns the controller, set by the owner after construction.
    Object* GetOwner() const { return m_owner; }
    void SetOwner(Object* owner) { m_owner = owner; }

    void Update(float /*frameTime*/) {}
    void Reset() {}

    // --- Motion settings ---
    uint32_t GetCurrentNode() const { return m_currentNode; }
    void SetCurrentNode(uint32_t node) { m_currentNode = node; }
    uint32_t GetTargetNode() const { return m_targetNode; }
    void SetTargetNode(uint32_t node) { m_targetNode = node; }
    float GetSpeed() const { return m_speed; }
    void SetSpeed(float speed) { m_speed = speed; }
    float GetAcceleration() const { return m_acceleration; }
    void SetAcceleration(float acceleration) { m_acceleration = acceleration; }
    float GetSpeedLimit() const { return m_speedLimit; }
    void SetSpeedLimit(float limit) { m_speedLimit = limit; }
    float GetWaitTimeout() const { return m_waitTimeout; }
    void SetWaitTimeout(float timeout) { m_waitTimeout = timeout; }

private:
    Object* m_owner = nullptr;
    uint32_t m_currentNode = 0xFFFFFFFFu;
    uint32_t m_targetNode = 0xFFFFFFFFu;
    float m_speed = 0.0f;
    float m_acceleration = 0.0f;
    float m_speedLimit = 0.0f;
    float m_waitTimeout = 0.0f;
};

}  // namespace EngineCore
}  // namespace Nalvora
