// The registry of live objects: every object gets a 32-bit handle when it is made and gives it back when it is
// destroyed. A handle is a slot number and the slot's generation, which changes each time the slot is given
// back, so that a handle kept after its object went (in an AI message, a peer's record) resolves to nothing
// instead of to whatever object took the slot next. 0 is never a handle. Handles are values, never addresses.
//
// Layout of a handle: bits 0 to 19 the slot number plus one, bits 20 to 31 the generation. A slot whose
// generation has made a full turn is retired, never handed out again, so no handle ever names two objects.
//
// Memory contract: one process-wide Array of slots (kMemoryTagObjects) grown by the Array rule on the first
// Register that finds no free slot, kept while objects live and freed by FreeStorage once none does (the
// Kernel's shut-down). Main thread only.
#pragma once

#include <cstdint>

namespace Nalvora {
namespace EngineCore {

class Object;

class ObjectHandleTable {
public:
    static constexpr uint32_t kSlotBits = 20;
    static constexpr uint32_t kMaxSlots = (1u << kSlotBits) - 1;
    static constexpr uint32_t kGenerationCount = 1u << (32 - kSlotBits);

    // A new handle for the object; 0 for null, when every slot is taken or the table cannot grow.
    static uint32_t Register(Object* object);
    // Frees the handle's slot (a handle that names no live object does nothing).
    static void Unregister(uint32_t handle);
    // The live object of the handle, or null for 0 and for a handle whose object has gone.
    static Object* Resolve(uint32_t handle);
    static uint32_t GetLiveCount();
    // Frees the slots when no object is registered; false (nothing freed) otherwise.
    static bool FreeStorage();
};

}  // namespace EngineCore
}  // namespace Nalvora
