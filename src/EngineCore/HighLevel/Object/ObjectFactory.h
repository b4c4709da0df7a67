// The only maker and destroyer of scene objects. This version takes every object from the heap (tag 18);
// objects made without a pool are neither counted as live nor listed by Dump.
//
// Memory contract: each object is one Memory::Alloc of sizeof(Object) under kMemoryTagObjects, given back
// by DestroyObject. The Kernel creates the factory at start-up and destroys it at shut-down after Dump.
// Main thread only.
#pragma once

#include <cstdint>

namespace Nalvora {
namespace EngineCore {

class Object;

class ObjectFactory {
public:
    ObjectFactory();
    ~ObjectFactory();
    ObjectFactory(const ObjectFactory&) = delete;
    ObjectFactory& operator=(const ObjectFactory&) = delete;

    // A new object with the type flags, numbered firstID unless it is 0; the caller holds its one
    // reference. Null when memory runs out.
    Object* CreateObject(uint32_t typeFlags, uint32_t firstID);
    // Destroys the object and gives its storage back; null is ignored. True.
    bool DestroyObject(Object* object);
    // Destroys and frees an object taken from the heap; what DestroyObject does for objects outside a pool,
    // and what an object's last Release does when the Kernel has no factory (after its shut-down).
    static void FreeHeapObject(Object* object);

    // Pooled objects in use.
    uint32_t GetLiveCount() const { return m_liveCount; }
    // Logs the pooled objects in use (Debug category).
    void Dump() const;

private:
    uint32_t m_liveCount;
};

}  // namespace EngineCore
}  // namespace Nalvora
