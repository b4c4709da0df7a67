// One element of a scene (a camera, a light, a shape, a group, ...): its kind flags, state and identifier,
// kept alive by a reference count.
//
// Memory contract: only the ObjectFactory makes and destroys objects; the last Release hands the object
// back to it. A plain class without virtual operations. Main thread only.
#pragma once

#include <cstdint>

#include "EngineCore/LowLevel/Core/Math/Transform.h"

namespace Nalvora {
namespace EngineCore {

class Scene;

// The attribute kinds an object carries (its type flags).
enum ObjectType : uint32_t {
    kTypeDummy     = 0x000,
    kTypeCamera    = 0x001,
    kTypeGroup     = 0x002,
    kTypeLight     = 0x004,
    kTypeSfx       = 0x008,
    kTypeShape     = 0x010,
    kTypeSensor    = 0x020,
    kTypeOccluder  = 0x040,
    kTypeCollider  = 0x080,
    kTypeReflector = 0x100,
    kTypeProjector = 0x200,
};

// Bits of the object's second flag word.
enum ObjectControllerFlag : uint32_t {
    kObjectTransient = 0x004,  // made at run time: left out of saved scenes
    kObjectHasParent = 0x020,  // linked below a parent object
};

// Bits of the object's state word.
enum ObjectState : uint32_t {
    kObjectStateActive = 0x1,
    kObjectStateDestructionQueued = 0x2,  // a runtime object whose destruction waits for the frame's end
};

class Object {
public:
    // Type flags 0, active, count 1, ID 0.
    Object();
    ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    // --- Reference count ---
    void AddRef() { ++m_referenceCount; }
    // Count - 1; at 0 the object goes back to the Kernel's ObjectFactory (which destroys it) and the answer
    // is 0.
    int32_t Release();
    int32_t GetReferenceCount() const { return m_referenceCount; }

    // --- Kind, flags and identity ---
    uint32_t GetTypeFlags() const { return m_typeFlags; }
    bool HasType(uint32_t type) const { return (m_typeFlags & type) != 0; }
    void AddTypeFlags(uint32_t flags) { m_typeFlags |= flags; }
    uint32_t GetFlags() const { return m_flags; }
    void SetFlags(uint32_t flags) { m_flags = flags; }
    uint32_t GetState() const { return m_state; }
    void SetState(uint32_t state) { m_state = state; }
    uint32_t GetID() const { return m_id; }
    void SetID(uint32_t id) { m_id = id; }

    // --- Placement and scene ---
    Transform& GetTransform() { return m_transform; }
    const Transform& GetTransform() const { return m_transform; }
    // The scene the object is in (not retained; the scene sets and clears it), or null.
    Scene* GetScene() const { return m_scene; }
    void SetScene(Scene* scene) { m_scene = scene; }

private:
    uint32_t m_typeFlags;
    uint32_t m_flags;
    uint32_t m_state;
    int32_t m_referenceCount;
    uint32_t m_id;
    Scene* m_scene = nullptr;
    Transform m_transform;
};

}  // namespace EngineCore
}  // namespace Nalvora
