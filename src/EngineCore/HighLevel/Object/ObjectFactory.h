// The only maker and destroyer of scene objects. A pool of kPoolSize objects, constructed once and
// reconstructed in place when given back, makes creation and destruction list operations; when the pool is
// used up, further objects come from the heap one by one.
//
// The pool owns its objects' handles: each node has a slot of its own in the live-object registry
// (ObjectHandleTable), named by the node's object while it is in use, with a generation that moves on at each
// reuse. Heap objects register a slot of their own.
//
// Memory contract: the pool is one Memory::Alloc under kMemoryTagObjects made by the constructor (a count
// header of kPoolHeaderSize bytes, then the nodes) and freed by the destructor; each heap object is one
// Memory::Alloc of sizeof(Object) under kMemoryTagObjects, freed by DestroyObject. Without a pool (its
// allocation failed) every object comes from the heap. The Kernel creates the factory at start-up and
// destroys it at shut-down after Dump. Main thread only.
#pragma once

#include <cstdint>

#include "EngineCore/HighLevel/Object/Object.h"

namespace Nalvora {
namespace EngineCore {

class ObjectModel;

class ObjectFactory {
public:
    static constexpr uint32_t kPoolSize = 8192;
    // The pool's 32-bit count takes 8 bytes, so that the nodes behind it stay 8-aligned.
    static constexpr uint32_t kPoolHeaderSize = 8;

    // A pooled object and its links in the live or the free list (a node is on exactly one; `live` says
    // which, so that destroying a node that is not in use cannot corrupt the lists).
    struct Node {
        Node* next;
        Node* previous;
        bool live;
        Object object;
    };

    // Builds the pool: every object constructed, all nodes on the free list in pool order.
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
    bool HasPool() const { return m_pool != nullptr; }
    // Pooled objects in use.
    uint32_t GetLiveCount() const { return m_liveCount; }
    // True when the object is one of the pool's.
    bool IsPooled(const Object* object) const;
    // Logs the pooled objects in use, newest first (Debug category).
    void Dump() const;

private:
    // A constructed object from the free list (or the heap), with a live handle; null when memory runs out.
    Object* TakeObject();
    // Numbers the object and its group descendants from firstID, depth first.
    static uint32_t AssignIDs(Object* object, uint32_t id);
    Node* NodeOf(const Object* object) const;

    Node* m_pool;
    Node* m_liveHead;
    Node* m_freeHead;
    uint32_t m_nodeCount;
    uint32_t m_liveCount;
    // The registry slot of the first node.
    uint32_t m_firstSlot;
};

}  // namespace EngineCore
}  // namespace Nalvora
