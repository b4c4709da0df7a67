// The dynamics controller of an object: its rigid body in the scene's physics world.
//
// This version holds its owner and its option word only; OnTransformChanged records that the body must follow
// the object (0x800000). Memory contract: the owning object makes it under kMemoryTagDynamics and destroys it.
// Main thread only.
#pragma once

#include <cstdint>

namespace Nalvora {
namespace EngineCore {

class Object;

class DYNController {
public:
    // Set when the object's transform changed since the body last followed it.
    static constexpr uint32_t kDYNFlagTransformChanged = 0x800000;

    DYNController() : m_flags(0), m_owner(nullptr) {}
    virtual ~DYNController() {}
    DYNController(const DYNController&) = delete;
    DYNController& operator=(const DYNController&) = delete;

    // The object that owns the controller, set by the owner after construction.
    Object* GetOwner() const { return m_owner; }
    void SetOwner(Object* owner) { m_owner = owner; }
    uint32_t GetFlags() const { return m_flags; }

    virtual void OnTransformChanged() { m_flags |= kDYNFlagTransformChanged; }
    void Reset() {}
    void CopyFrom(const DYNController& /*other*/) {}

private:
    uint32_t m_flags;
    Object* m_owner;
};

}  // namespace EngineCore
}  // namespace Nalvora
