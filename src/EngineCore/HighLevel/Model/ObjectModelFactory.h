// The registry of object models (the "mdo" files objects are made from): creates every model, finds a loaded
// model by name, loads a model the first time it is asked for, and forgets a model at its last release.
//
// Memory contract: the model list grows by the Array rule (general tag) and holds no reference; models are
// allocated with kMemoryTagObjects and leave the list when their last reference goes. The Kernel creates the
// factory at start-up and destroys it at shut-down after Dump; models still listed then are not released.
// Main thread only.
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

    // The first listed model of that name (case-sensitive), or null; takes no reference. The source path
    // (empty: the Kernel's default) plays no part in finding or reading a model.
    ObjectModel* FindModel(const String& name, const String& source) const;
    // The model of that name with one more reference for the caller, loaded from its file when the factory
    // does not hold it yet; null (logged) when the name is empty, the Kernel is stopping or the file cannot
    // be opened. A file whose content is refused still gives its registered model.
    ObjectModel* LoadModel(const String& name, const String& source);
    // Loads and registers a model without looking for a loaded one; null as LoadModel, without its last
    // warning.
    ObjectModel* LoadNewModel(const String& name, const String& source);
    // A new registered model without a name, its default object of those type flags, one reference.
    ObjectModel* CreateModel(uint32_t typeFlags);
    // A new registered model made as a copy of the model.
    ObjectModel* CreateModelCopy(const ObjectModel& model);
    // Takes the model off the list; false when it is not listed.
    bool RemoveModel(ObjectModel* model);
    uint32_t GetModelCount() const { return m_models.GetCount(); }
    ObjectModel* GetModelAt(uint32_t index) const { return m_models[index]; }

    // The folder, below a root and inside a model's folder part, of the model files.
    const String& GetFolder() const { return m_folder; }
    // Logs each model with its index and reference count.
    void Dump() const;

private:
    // A constructed model with its default object, not yet listed; null (logged) when memory is short.
    ObjectModel* AllocateModel(uint32_t typeFlags);
    // Steps shared by LoadModel and LoadNewModel once the name is known to be new.
    ObjectModel* ReadNewModel(const String& name);

    Array<ObjectModel*> m_models;
    String m_folder;
};

}  // namespace EngineCore
}  // namespace Nalvora
