// One element of a scene (a camera, a light, a shape, a group, ...): its kind flags, state and identifier,
// kept alive by a reference count, with its handle in the live-object registry and its AI controller.
//
// Memory contract: only the ObjectFactory makes and destroys objects; the last Release hands the object
// back to it. The object owns its AI controller (kMemoryTagAI), made by CreateAIController and destroyed
// with the object. A plain class without virtual operations. Main thread only.
#pragma once

#include <cstdint>

#include "EngineCore/LowLevel/Core/Math/Transform.h"

namespace Nalvora {
namespace EngineCore {

class AIController;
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
    kObjectHasAIController = 0x040,  // runs AI models (GetAIController)
    kObjectReceivesEventsWhenInactive = 0x8000,  // AI messages reach it while it is inactive
};

// Bits of the object's state word.
enum ObjectState : uint32_t {
    kObjectStateActive = 0x1,
    kObjectStateDestructionQueued = 0x2,  // a runtime object whose destruction waits for the frame's end
};

class Object {
public:
    // Type flags 0, active, count 1, ID 0, a new handle.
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

    // The object's handle in the live-object registry (ObjectHandleTable); 0 when it got none.
    uint32_t GetHandle() const { return m_handle; }

    // --- AI ---
    // The object's AI controller (set with kObjectHasAIController), made on first call; null when memory
    // runs out.
    AIController* CreateAIController();
    AIController* GetAIController() const { return m_aiController; }
    // Destroys the controller and its instances, clearing kObjectHasAIController.
    void DestroyAIController();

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
    uint32_t m_handle;
    AIController* m_aiController = nullptr;
    Scene* m_scene = nullptr;
    Transform m_transform;
};

}  // namespace EngineCore
}  // namespace Nalvora
