// An object model (an "mdo" file under "Models/"): the default object that objects are made from, by name.
//
// This version knows the model's name only; reading its file and its default object comes with the object
// subsystem's later version, so Load fails and the factory gives out no model yet.
//
// Memory contract: reference counted; the ObjectModelFactory allocates models with
// Memory::Alloc(sizeof(ObjectModel)) and placement new, the last Release destroys the model (which leaves the
// factory's list) and frees sizeof(ObjectModel). Main thread only.
#pragma once

#include "EngineCore/LowLevel/Core/Base/RefCounter.h"
#include "EngineCore/LowLevel/Core/Text/String.h"

namespace Nalvora {
namespace EngineCore {

class ObjectModel : public RefCounter {
public:
    // Count 1, the name.
    explicit ObjectModel(const String& name) : m_name(name) {}
    // Leaves the Kernel's ObjectModelFactory list.
    ~ObjectModel() override;

    uint32_t Release() override { return ReleaseObject(this); }

    const String& GetName() const { return m_name; }
    // Reads the model's file again; false when it cannot be read (always, in this version).
    bool Load() { return false; }

private:
    String m_name;
};

}  // namespace EngineCore
}  // namespace Nalvora
