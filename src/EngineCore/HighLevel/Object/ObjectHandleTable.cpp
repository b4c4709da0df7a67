// Slots of the live-object registry, with their free list.
#include "EngineCore/HighLevel/Object/ObjectHandleTable.h"

#include "EngineCore/LowLevel/Core/Base/Array.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// Maps 32-bit handles to live objects through a growing table of slots. A handle joins a one-based
// slot number in the low bits with the slot's generation above it, so zero is never valid and an
// old handle stops resolving once its slot is unregistered. Free slots form a linked list that
// Register draws on before it extends the table. Reserved slots stay off that list: ReserveSlots
// sets them aside, Activate fills them and ReleaseSlots returns them to general use.
constexpr uint32_t kNoSlot = ObjectHandleTable::kNoSlot;
// Using the maximum as a mask requires it to have all of its low kSlotBits bits set.
constexpr uint32_t kSlotMask = ObjectHandleTable::kMaxSlots;

// A null object marks a slot that is not in use. The generation outlives each object, so the next
// handle from the same slot differs.
struct Slot {
    void* object;
    uint32_t generation;
    // The next free slot while this one is free.
    uint32_t nextFree;
    // Held by a pool node: never on the free list.
    bool reserved;
    HandleKind kind;
};

// The live count includes reserved slots while they hold an object, so one slot can add to both
// counts.
struct Registry {
    Array<Slot, kMemoryTagObjects> slots;
    uint32_t firstFree = kNoSlot;
    uint32_t liveCount = 0;
    uint32_t reservedCount = 0;
};

// A function-level static, so that the registry exists before any object is made.
Registry& GetRegistry() {
    static Registry registry;
    return registry;
}

// The slot the handle names when its generation is current, else null.
Slot* FindSlot(uint32_t handle) {
    Registry& registry = GetRegistry();
    // The handle (3 << kSlotBits) | 6 names slots[5] and matches only while that slot's generation
    // is 3.
    const uint32_t slotNumber = handle & kSlotMask;
    if (slotNumber == 0 || slotNumber > registry.slots.GetCount()) return nullptr;
    Slot& slot = registry.slots[slotNumber - 1];
    if (slot.object == nullptr || slot.generation != handle >> ObjectHandleTable::kSlotBits) return nullptr;
    return &slot;
}

}  // namespace

uint32_t ObjectHandleTable::Register(Object* object) { return Register(kHandleKindObject, object); }

uint32_t ObjectHandleTable::Register(HandleKind kind, void* object) {
    if (object == nullptr) return 0;
    Registry& registry = GetRegistry();
    // The slot freed last is reused first; the table grows only when the list is empty. Zero is
    // returned when the table is full or cannot grow.
    uint32_t index = registry.firstFree;
    if (index != kNoSlot) {
        registry.firstFree = registry.slots[index].nextFree;
    } else {
        if (registry.slots.GetCount() >= kMaxSlots) return 0;
        index = registry.slots.Add(Slot{nullptr, 0, kNoSlot, false, kHandleKindObject});
        if (index == Array<Slot, kMemoryTagObjects>::kInvalidIndex) return 0;
    }
    // The reference is taken after Add, since growing the array may move its slots.
    Slot& slot = registry.slots[index];
    slot.object = object;
    slot.kind = kind;
    slot.nextFree = kNoSlot;
    ++registry.liveCount;
    return (slot.generation << kSlotBits) | (index + 1);
}

void ObjectHandleTable::Unregister(uint32_t handle) {
    Slot* slot = FindSlot(handle);
    // A stale handle, or a second call with the same one, finds no slot and changes nothing, so
    // the live count cannot drop twice.
    if (slot == nullptr) return;
    Registry& registry = GetRegistry();
    slot->object = nullptr;
    --registry.liveCount;
    // A slot whose generation would come round again is retired.
    if (++slot->generation == kGenerationCount || slot->reserved) return;
    slot->nextFree = registry.firstFree;
    registry.firstFree = (handle & kSlotMask) - 1;
}

Object* ObjectHandleTable::Resolve(uint32_t handle) {
    return static_cast<Object*>(Resolve(kHandleKindObject, handle));
}

void* ObjectHandleTable::Resolve(HandleKind kind, uint32_t handle) {
    const Slot* slot = FindSlot(handle);
    // A current handle of another kind also gives null, which protects the cast in the object
    // overload.
    return slot != nullptr && slot->kind == kind ? slot->object : nullptr;
}

uint32_t ObjectHandleTable::ReserveSlots(uint32_t count) {
    Registry& registry = GetRegistry();
    const uint32_t first = registry.slots.GetCount();
    // The slot count does not exceed kMaxSlots, so the subtraction cannot wrap.
    if (count > kMaxSlots - first) return kNoSlot;
    // One block for the whole reservation: growing step by step would copy the table several times over.
    const uint32_t room = registry.slots.GetCapacity() - first;
    if (room < count && !registry.slots.Grow(count - room)) return kNoSlot;
    if (registry.slots.AddEmpty(count) == Array<Slot, kMemoryTagObjects>::kInvalidIndex) return kNoSlot;
    for (uint32_t i = first; i < first + count; ++i) registry.slots[i] = Slot{nullptr, 0, kNoSlot, true, kHandleKindObject};
    registry.reservedCount += count;
    return first;
}

uint32_t ObjectHandleTable::Activate(uint32_t slotIndex, Object* object) {
    Registry& registry = GetRegistry();
    if (object == nullptr || slotIndex >= registry.slots.GetCount()) return 0;
    Slot& slot = registry.slots[slotIndex];
    // Refuses a slot that is not reserved, is still in use or has used up its generations; the
    // caller gets 0 and must register elsewhere.
    if (!slot.reserved || slot.object != nullptr || slot.generation >= kGenerationCount) return 0;
    slot.object = object;
    slot.kind = kHandleKindObject;
    ++registry.liveCount;
    return (slot.generation << kSlotBits) | (slotIndex + 1);
}

void ObjectHandleTable::ReleaseSlots(uint32_t first, uint32_t count) {
    Registry& registry = GetRegistry();
    if (first >= registry.slots.GetCount()) return;
    // The end is clamped without computing a sum that could overflow: with 10 slots, first 8 and
    // count 5, it is 10.
    const uint32_t end = count < registry.slots.GetCount() - first ? first + count : registry.slots.GetCount();
    for (uint32_t i = first; i < end; ++i) {
        Slot& slot = registry.slots[i];
        if (!slot.reserved) continue;
        // The slot must still be marked reserved here: Unregister then leaves it off the free
        // list, and the lines below add it once. Clearing the mark earlier would link it twice.
        if (slot.object != nullptr) Unregister((slot.generation << kSlotBits) | (i + 1));
        slot.reserved = false;
        --registry.reservedCount;
        // Checked after Unregister, which may just have used up the last generation; such a slot
        // stays retired.
        if (slot.generation >= kGenerationCount) continue;
        slot.nextFree = registry.firstFree;
        registry.firstFree = i;
    }
}

uint32_t ObjectHandleTable::GetLiveCount() { return GetRegistry().liveCount; }

bool ObjectHandleTable::FreeStorage() {
    Registry& registry = GetRegistry();
    // Clearing the table would cut off handles in use and the slot run a pool relies on, so both
    // counts must be zero.
    if (registry.liveCount != 0 || registry.reservedCount != 0) return false;
    registry.slots.Clear();
    // The old index would point into the cleared table, so the free list is emptied with it.
    registry.firstFree = kNoSlot;
    return true;
}

}  // namespace EngineCore
}  // namespace Nalvora
