// The animation controller of an object: the clips it plays from its animation bank.
//
// This version holds its owner only: nothing plays, Reset answers true, copies and searches find nothing.
// Memory contract: the owning object makes it under kMemoryTagAnimations and destroys it. Main thread only.
#pragma once

#include <cstdint>

namespace Nalvora {
namespace EngineCore {

class Object;
class ResourceRefArray;

class AnimController {
public:
    AnimController() : m_owner(nullptr) {}

    // The object that owns the controller, set by the owner after construction.
    Object* GetOwner() const { return m_owner; }
    void SetOwner(Object* owner) { m_owner = owner; }

    // Advances the playing clips by the frame time, seen from the camera object (may be null).
    void Update(float /*frameTime*/, Object* /*camera*/, uint32_t /*flags*/) {}
    bool Reset() { return true; }
    void CopyFrom(const AnimController& /*other*/) {}
    // Appends the resources the controller uses; true when something was appended.
    bool SearchReferencedResources(uint32_t /*kind*/, ResourceRefArray& /*list*/, bool /*onlyModified*/) const {
        return false;
    }

private:
    Object* m_owner;
};

}  // namespace EngineCore
}  // namespace Nalvora
