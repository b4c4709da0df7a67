// The registry of live objects: every object gets a 32-bit handle when it is made and gives it back when it is
// destroyed. A handle is a slot number and the slot's generation, which changes each time the slot is given
// back, so that a handle kept after its object went (in an AI message, a peer's record) resolves to nothing
// instead of to whatever object took the slot next. 0 is never a handle. Handles are values, never addresses.
//
// Layout of a handle: bits 0 to 19 the slot number plus one, bits 20 to 31 the generation. A slot whose
// generation has made a full turn is retired, never handed out again, so no handle ever names two objects.
//
// The ObjectFactory's pool reserves one slot per pooled object (ReserveSlots): such a slot belongs to its
// pool node, is never handed out by Register, and names the node's object while it is in use (Activate); its
// generation moves on each time the object is given back, so a handle to a reused node resolves to nothing.
//
// Each slot also has a kind (an object, a user, a HUD component, action or timer): a handle resolves only for
// the kind its slot was registered as, so a handle of one kind never names something of another kind.
//
// Memory contract: one process-wide Array of slots (kMemoryTagObjects) grown by the Array rule on the first
// Register that finds no free slot, kept while objects live and freed by FreeStorage once none does (the
// Kernel's shut-down). Main thread only.
#pragma once

#include <cstdint>

namespace Nalvora {
namespace EngineCore {

class Object;

// What a registry slot names.
enum HandleKind : uint8_t {
    kHandleKindObject = 0,
    kHandleKindUser = 1,
    kHandleKindHUDComponent = 2,
    kHandleKindHUDAction = 3,
    kHandleKindHUDTimer = 4,
};

class ObjectHandleTable {
public:
    static constexpr uint32_t kSlotBits = 20;
    static constexpr uint32_t kMaxSlots = (1u << kSlotBits) - 1;
    static constexpr uint32_t kGenerationCount = 1u << (32 - kSlotBits);
    static constexpr uint32_t kNoSlot = 0xFFFFFFFFu;

    // A new handle for the object; 0 for null, when every slot is taken or the table cannot grow.
    static uint32_t Register(Object* object);
    // A new handle naming the pointer as that kind; 0 for null, when every slot is taken or the table cannot grow.
    static uint32_t Register(HandleKind kind, void* pointer);
    // Frees the handle's slot (a handle that names no live object does nothing); a reserved slot stays
    // reserved.
    static void Unregister(uint32_t handle);
    // Reserves count consecutive new slots; the first one's index, or kNoSlot when the table cannot grow.
    static uint32_t ReserveSlots(uint32_t count);
    // The handle of a reserved slot now naming the object; 0 when the slot is retired (its generations are
    // used up) or names an object already.
    static uint32_t Activate(uint32_t slot, Object* object);
    // Gives reserved slots back to the free list (those still naming an object are unregistered first).
    static void ReleaseSlots(uint32_t first, uint32_t count);
    // The live object of the handle, or null for 0 and for a handle whose object has gone.
    static Object* Resolve(uint32_t handle);
    // The live pointer of the handle when its slot names that kind, else null.
    static void* Resolve(HandleKind kind, uint32_t handle);
    static uint32_t GetLiveCount();
    // Frees the slots when no object is registered and no slot reserved; false (nothing freed) otherwise.
    static bool FreeStorage();
};

}  // namespace EngineCore
}  // namespace Nalvora
