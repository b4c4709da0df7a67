// Object creation and destruction, and the factory's dump.
#include "EngineCore/HighLevel/Object/ObjectFactory.h"

#include <new>

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"

namespace Nalvora {
namespace EngineCore {

ObjectFactory::ObjectFactory() : m_liveCount(0) {}

ObjectFactory::~ObjectFactory() {}

Object* ObjectFactory::CreateObject(uint32_t typeFlags, uint32_t firstID) {
    void* block = Q3V_ALLOC(sizeof(Object), kMemoryTagObjects);
    if (block == nullptr) return nullptr;
    Object* object = new (block) Object();
    object->AddTypeFlags(typeFlags);
    if (firstID != 0) object->SetID(firstID);
    return object;
}

bool ObjectFactory::DestroyObject(Object* object) {
    if (object != nullptr) FreeHeapObject(object);
    return true;
}

void ObjectFactory::FreeHeapObject(Object* object) {
    object->~Object();
    Memory::Free(object, sizeof(Object));
}

void ObjectFactory::Dump() const {
    Log::Message(kLogCategoryDebug, "========================");
    Log::Message(kLogCategoryDebug, "Dumping Object Factory :");
    Log::Message(kLogCategoryDebug, "========================");
    Log::MessageF(kLogCategoryDebug, "%d Objects :", static_cast<int>(m_liveCount));
    Log::Message(kLogCategoryDebug, "========================");
}

}  // namespace EngineCore
}  // namespace Nalvora
