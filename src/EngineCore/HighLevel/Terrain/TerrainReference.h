// A counted reference held by a terrain record: replacing it takes a reference on the new object before
// dropping the old one, so that the same object passed again stays alive.
#pragma once

namespace Nalvora {
namespace EngineCore {

// T derives from RefCounter. Null drops the held reference.
template <typename T>
void HoldReference(T*& slot, T* object) {
    if (object == slot) return;
    if (object != nullptr) object->AddRef();
    if (slot != nullptr) slot->Release();
    slot = object;
}

}  // namespace EngineCore
}  // namespace Nalvora
