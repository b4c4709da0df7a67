// The registry of object models (the "mdo" files objects are made from), by name, with their folder.
//
// Memory contract: the model list grows by the Array rule (general tag) and holds no reference; models
// leave it when their last reference goes. The Kernel creates the factory at start-up and destroys it at
// shut-down after Dump. Main thread only.
#pragma once

#include <cstdint>

#include "EngineCore/LowLevel/Core/Base/Array.h"
#include "EngineCore/LowLevel/Core/Text/String.h"

namespace Nalvora {
namespace EngineCore {

class ObjectModel;

class ObjectModelFactory {
public:
    // Empty list, folder "Models/".
    ObjectModelFactory();
    // Frees the model list and the folder; models still listed are not released.
    ~ObjectModelFactory();
    ObjectModelFactory(const ObjectModelFactory&) = delete;
    ObjectModelFactory& operator=(const ObjectModelFactory&) = delete;

    // The model of that name with one more reference for the caller, loaded when the factory does not hold
    // it yet; null when it cannot be loaded. An empty source stands for the Kernel's default source path.
    ObjectModel* LoadModel(const String& name, const String& source);
    // Takes the model off the list; false when it is not listed.
    bool RemoveModel(ObjectModel* model);
    uint32_t GetModelCount() const { return m_models.GetCount(); }

    // The folder, below a root, of the model files.
    const String& GetFolder() const { return m_folder; }
    // Logs each model with its reference count.
    void Dump() const;

private:
    String m_folder;
    Array<ObjectModel*> m_models;
};

}  // namespace EngineCore
}  // namespace Nalvora
