// The object's life, reference count, handle and AI controller.
#include "EngineCore/HighLevel/Object/Object.h"

#include <new>

#include "EngineCore/HighLevel/AI/AIController.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Object/ObjectHandleTable.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"

namespace Nalvora {
namespace EngineCore {

Object::Object()
    : m_typeFlags(kTypeDummy),
      m_flags(0),
      m_state(kObjectStateActive),
      m_referenceCount(1),
      m_id(0),
      m_handle(ObjectHandleTable::Register(this)) {}

Object::~Object() {
    DestroyAIController();
    ObjectHandleTable::Unregister(m_handle);
}

AIController* Object::CreateAIController() {
    if (m_aiController != nullptr) return m_aiController;
    void* block = Q3V_ALLOC(sizeof(AIController), kMemoryTagAI);
    if (block == nullptr) return nullptr;
    m_aiController = new (block) AIController();
    m_aiController->SetOwnerObject(this);
    m_flags |= kObjectHasAIController;
    return m_aiController;
}

void Object::DestroyAIController() {
    m_flags &= ~static_cast<uint32_t>(kObjectHasAIController);
    if (m_aiController == nullptr) return;
    m_aiController->~AIController();
    Memory::Free(m_aiController, sizeof(AIController));
    m_aiController = nullptr;
}

int32_t Object::Release() {
    if (--m_referenceCount > 0) return m_referenceCount;
    ObjectFactory* factory = Kernel::GetInstance()->GetObjectFactory();
    if (factory) {
        factory->DestroyObject(this);
    } else {
        ObjectFactory::FreeHeapObject(this);
    }
    return 0;
}

}  // namespace EngineCore
}  // namespace Nalvora
