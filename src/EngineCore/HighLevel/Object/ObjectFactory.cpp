// The object pool, object creation and destruction, and the factory's dump.
#include "EngineCore/HighLevel/Object/ObjectFactory.h"

#include <cstddef>
#include <new>

#include "EngineCore/HighLevel/Model/ObjectModel.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectGroupAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectHandleTable.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"

namespace Nalvora {
namespace EngineCore {

// Hands out scene objects from a fixed pool, falling back to the heap when the pool has no node
// left, and takes them back. Creation goes through TakeObject, which also gives a pooled object
// its handle; type flags, IDs and copied content are applied afterwards. DestroyObject tells the
// two origins apart by address alone, which is why the object must sit at the very start of its
// pool entry.
static_assert(offsetof(ObjectPoolEntry, object) == 0, "EntryOf finds the entry at its object's address");

// The slots are reserved as one run, so node n uses slot m_firstSlot + n. If the reservation
// fails, the pool still works and TakeObject registers its objects one by one.
ObjectFactory::ObjectFactory() : m_pool(kPoolSize), m_firstSlot(ObjectHandleTable::kNoSlot) {
    if (HasPool()) m_firstSlot = ObjectHandleTable::ReserveSlots(kPoolSize);
}

ObjectFactory::~ObjectFactory() {
    // The slots go back first (their objects' handles stop resolving); the pool then destroys its objects.
    if (m_firstSlot != ObjectHandleTable::kNoSlot) ObjectHandleTable::ReleaseSlots(m_firstSlot, kPoolSize);
}

Object* ObjectFactory::TakeObject() {
    ObjectPoolEntry* entry = m_pool.Allocate();
    if (entry == nullptr) {
        return Memory::New<Object>(kMemoryTagObjects);
    }
    entry->live = true;
    Object& object = entry->object;
    if (m_firstSlot != ObjectHandleTable::kNoSlot) {
        // With the first slot at 0, node 5 activates slot index 5, and its handle carries slot
        // number 6.
        object.m_handle = ObjectHandleTable::Activate(m_firstSlot + m_pool.IndexOf(entry), &object);
    }
    // A node whose slot has used up its generations (or a pool without slots) registers like a heap object.
    if (object.m_handle == 0) object.m_handle = ObjectHandleTable::Register(&object);
    return &object;
}

// Returns the next unused ID, which lets siblings continue where the previous subtree ended. From
// 10, a root with children A and C, where A has a child B, gets root 10, A 11, B 12, C 13 and
// returns 14. Null children use up no number.
uint32_t ObjectFactory::AssignIDs(Object* object, uint32_t id) {
    object->SetID(id++);
    if (const ObjectGroupAttributes* group = object->GetGroupAttributes()) {
        for (uint32_t i = 0; i < group->GetChildCount(); ++i) {
            if (Object* child = group->GetChildAt(i)) id = AssignIDs(child, id);
        }
    }
    return id;
}

Object* ObjectFactory::CreateObject(uint32_t typeFlags, uint32_t firstID) {
    Object* object = TakeObject();
    if (object == nullptr) return nullptr;
    object->AddTypeFlags(typeFlags, true);
    if (firstID != 0) AssignIDs(object, firstID);
    return object;
}

Object* ObjectFactory::CreateObjectCopy(const Object* source, uint32_t firstID) {
    if (source == nullptr) return nullptr;
    Object* object = TakeObject();
    if (object == nullptr) return nullptr;
    // The type flags come first so that the matching attributes are there when CopyFrom runs.
    object->AddTypeFlags(source->GetTypeFlags(), true);
    if (firstID != 0) AssignIDs(object, firstID);
    object->CopyFrom(*source, true);
    return object;
}

Object* ObjectFactory::CreateObjectFromModel(ObjectModel* model, uint32_t firstID) {
    Object* object = CreateObject(kTypeDummy, firstID);
    // A null model is no error: the caller still gets the plain dummy object.
    if (object == nullptr || model == nullptr) return object;
    // The copy takes the default object's attributes, controllers, settings and model link.
    if (const Object* defaultObject = model->GetDefaultObject()) object->CopyFrom(*defaultObject, true);
    return object;
}

bool ObjectFactory::DestroyObject(Object* object) {
    if (object == nullptr) return true;
    // For a heap object this is no real entry; the pointer may only be used for the address test
    // until Contains has confirmed it.
    ObjectPoolEntry* entry = EntryOf(object);
    if (!m_pool.Contains(entry)) {
        FreeHeapObject(object);
        return true;
    }
    // A pooled object already given back is ignored, so its node cannot be freed twice.
    if (!entry->live) return true;
    m_pool.Free(entry);
    entry->live = false;
    object->~Object();
    // The node must hold a constructed object again, because TakeObject hands out recycled nodes
    // without constructing them.
    new (object) Object(Object::PooledTag());
    return true;
}

void ObjectFactory::FreeHeapObject(Object* object) {
    Memory::Delete(kMemoryTagObjects, object);
}

void ObjectFactory::Dump() const {
    Log::Message(kLogCategoryDebug, "========================");
    Log::Message(kLogCategoryDebug, "Dumping Object Factory :");
    Log::Message(kLogCategoryDebug, "========================");
    // The count and the list cover the pool only; objects from the heap do not appear.
    Log::MessageF(kLogCategoryDebug, "%d Objects :", static_cast<int>(GetLiveCount()));
    for (const ObjectPoolEntry* entry = m_pool.GetFirstUsed(); entry != nullptr; entry = m_pool.GetNextUsed(entry)) {
        Log::MessageF(kLogCategoryDebug, "    -> '%s' (%d)", "", static_cast<int>(entry->object.GetReferenceCount()));
    }
    Log::Message(kLogCategoryDebug, "========================");
}

}  // namespace EngineCore
}  // namespace Nalvora
