// The references plug-ins keep on objects across AI calls: registry handles recorded with a count, each
// count holding one object reference.
#include "EngineCore/HighLevel/AI/AIEngine.h"

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectHandleTable.h"

namespace Nalvora {
namespace EngineCore {

uint32_t AIEngine::RetainObject(Object* object) {
    const uint32_t reference = object != nullptr ? object->GetHandle() : 0;
    if (reference == 0) return 0;
    bool isRecorded = false;
    for (RetainedObject& retained : m_retainedObjects) {
        if (retained.reference == reference) {
            ++retained.count;
            isRecorded = true;
            break;
        }
    }
    if (!isRecorded && m_retainedObjects.Add(RetainedObject{reference, 1}) == decltype(m_retainedObjects)::kInvalidIndex) return 0;
    object->AddRef();
    return reference;
}

Object* AIEngine::GetRetainedObject(uint32_t reference) const {
    if (reference == 0) return nullptr;
    for (const RetainedObject& retained : m_retainedObjects) {
        if (retained.reference == reference) return ObjectHandleTable::Resolve(reference);
    }
    return nullptr;
}

void AIEngine::ReleaseRetainedObject(uint32_t reference) {
    if (reference == 0) return;
    for (uint32_t i = 0; i < m_retainedObjects.GetCount(); ++i) {
        RetainedObject& retained = m_retainedObjects[i];
        if (retained.reference != reference) continue;
        Object* object = ObjectHandleTable::Resolve(reference);
        if (--retained.count == 0) m_retainedObjects.RemoveAt(i);
        // The last reference may destroy the object: the table is up to date first.
        if (object != nullptr) object->Release();
        return;
    }
}

void AIEngine::ReleaseAllRetainedObjects() {
    while (!m_retainedObjects.IsEmpty()) ReleaseRetainedObject(m_retainedObjects[0].reference);
}

}  // namespace EngineCore
}  // namespace Nalvora
