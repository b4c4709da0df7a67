// The only maker and destroyer of scene objects. A pool of kPoolSize objects, each constructed the first time
// the pool hands it out and reconstructed in place when given back, makes creation and destruction list
// operations; when the pool is used up, further objects come from the heap one by one.
//
// The pool owns its objects' handles: each node has a slot of its own in the live-object registry
// (ObjectHandleTable), named by the node's object while it is in use, with a generation that moves on at each
// reuse. Heap objects register a slot of their own.
//
// Memory contract: the pool is one Pool block under kMemoryTagObjects (its count header, then the nodes) made
// by the constructor and freed by the destructor; each heap object is made with Memory::New<Object> under
// kMemoryTagObjects and deleted by DestroyObject. Without a pool (its allocation failed) every object comes
// from the heap. The Kernel creates the factory at start-up and destroys it at shut-down after Dump. Main
// thread only.
#pragma once

#include <cstdint>

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/LowLevel/Core/Base/Pool.h"

namespace Nalvora {
namespace EngineCore {

class ObjectModel;

// A pooled object (made when the pool first hands it out), and whether it is in use (so that destroying an object that is not
// cannot corrupt the pool's lists).
struct ObjectPoolEntry {
    ObjectPoolEntry() : object(Object::PooledTag()), live(false) {}
    Object object;
    bool live;
};

class ObjectFactory {
public:
    static constexpr uint32_t kPoolSize = 8192;
    typedef Pool<ObjectPoolEntry, kMemoryTagObjects> ObjectPool;

    // Builds the pool (its objects are made as they are first handed out, in pool order).
    ObjectFactory();
    // Destroys every pooled object in pool order and frees the pool; heap objects are not touched.
    ~ObjectFactory();
    ObjectFactory(const ObjectFactory&) = delete;
    ObjectFactory& operator=(const ObjectFactory&) = delete;

    // --- Making and destroying (every object returned carries its creator's one reference) ---
    // A new object with the attributes of the type flags, numbered firstID unless it is 0; null when memory
    // runs out.
    Object* CreateObject(uint32_t typeFlags, uint32_t firstID);
    // A new copy of the source; null for a null source.
    Object* CreateObjectCopy(const Object* source, uint32_t firstID);
    // A new plain object, numbered firstID (the copy of the model's default object comes with the models).
    Object* CreateObjectFromModel(ObjectModel* model, uint32_t firstID);
    // Destroys the object and recycles its node or frees its storage; null is ignored. True.
    bool DestroyObject(Object* object);
    // Destroys and frees an object taken from the heap; what DestroyObject does for objects outside a pool,
    // and what an object's last Release does when the Kernel has no factory (after its shut-down).
    static void FreeHeapObject(Object* object);

    // --- State ---
    bool HasPool() const { return m_pool.GetCapacity() != 0; }
    // Pooled objects in use.
    uint32_t GetLiveCount() const { return m_pool.GetUsedCount(); }
    // True when the object is one of the pool's.
    bool IsPooled(const Object* object) const { return m_pool.Contains(EntryOf(object)); }
    // Logs the pooled objects in use, newest first (Debug category).
    void Dump() const;

private:
    // A constructed object from the free list (or the heap), with a live handle; null when memory runs out.
    Object* TakeObject();
    // Numbers the object and its group descendants from firstID, depth first.
    static uint32_t AssignIDs(Object* object, uint32_t id);
    // The entry an object would sit in (the object is its first member).
    static ObjectPoolEntry* EntryOf(const Object* object) {
        return reinterpret_cast<ObjectPoolEntry*>(const_cast<Object*>(object));
    }

    ObjectPool m_pool;
    // The registry slot of the first node, or ObjectHandleTable::kNoSlot.
    uint32_t m_firstSlot;
};

}  // namespace EngineCore
}  // namespace Nalvora
