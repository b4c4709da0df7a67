// The object's life and reference count.
#include "EngineCore/HighLevel/Object/Object.h"

#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/Kernel/Kernel.h"

namespace Nalvora {
namespace EngineCore {

Object::Object() : m_typeFlags(kTypeDummy), m_flags(0), m_state(kObjectStateActive), m_referenceCount(1), m_id(0) {}

Object::~Object() {}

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
