// The models and resources a game references, those it keeps loaded, and the searches of what it depends on.

#include "EngineCore/HighLevel/Game/Game.h"

#include <cstring>

#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/HighLevel/Model/ObjectModel.h"
#include "EngineCore/HighLevel/Model/ObjectModelFactory.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Terrain/Terrain.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// Keeps the lists of models and resources a game names, holds chosen ones loaded, and gathers what
// the game depends on. The reference lists store names, compared byte for byte, and own nothing;
// the kept-loaded lists store pointers that each carry one reference, given back on removal. The
// searches append to arrays the caller passes in, asking the user models and the scenes, and for
// resources also the AI models and the listed references, which are loaded for the length of the
// search. Both searches return whether the arrays grew, so false can also mean that what was found
// was already listed.
bool SameName(const String& a, const String& b) {
    return a.GetLength() == b.GetLength() && (a.GetLength() == 0 || memcmp(a.GetBuffer(), b.GetBuffer(), a.GetLength()) == 0);
}

bool SameResource(const ResourceRef& ref, uint32_t type, const String& name) {
    return ref.type == type && SameName(ref.name, name);
}

// Resource types that refer to other resources: a search loads them to collect what they use.
bool TypeHasDependencies(uint32_t type) {
    switch (type) {
        case 2: case 3: case 4: case 7: case 8: case 10: case 14: case 17: case 18: case 19: case 20: case 21:
            return true;
        default:
            // Types past the listed range count as having dependencies, so they are loaded and
            // asked instead of being passed over: 25 gives true, 5 gives false.
            return type > 24;
    }
}

}  // namespace

// --- Reference lists ---

bool Game::AddResourceReference(uint8_t type, const String& name) {
    if (name.IsEmpty()) return false;
    if (IsResourceReferenced(type, name)) return false;
    // False therefore covers three cases: an empty name, a reference already listed, and a list
    // that could not grow.
    return m_referencedResources.Add(ResourceRef(type, name)) != Array<ResourceRef, kMemoryTagMisc>::kInvalidIndex;
}

bool Game::AddModelReference(const String& name) {
    if (name.IsEmpty() || IsModelReferenced(name)) return false;
    return m_referencedModels.Add(name) != Array<String, kMemoryTagMisc>::kInvalidIndex;
}

bool Game::IsResourceReferenced(uint32_t type, const String& name) const {
    for (const ResourceRef& present : m_referencedResources) {
        // Type and name must both match, so one name may be listed once under each of several
        // types.
        if (SameResource(present, type, name)) return true;
    }
    return false;
}

bool Game::IsModelReferenced(const String& name) const {
    for (const String& present : m_referencedModels) {
        if (SameName(present, name)) return true;
    }
    return false;
}

// Stops at the first match, which is enough for entries that came through AddResourceReference,
// since it refuses duplicates. An absent reference is ignored.
void Game::RemoveResourceReference(uint32_t type, const String& name) {
    for (uint32_t i = 0; i < m_referencedResources.GetCount(); ++i) {
        if (SameResource(m_referencedResources[i], type, name)) {
            m_referencedResources.RemoveAt(i);
            return;
        }
    }
}

// An index past the end is ignored. Indices taken before a removal may name another entry
// afterwards.
void Game::RemoveResourceReferenceAt(uint32_t index) {
    if (index < m_referencedResources.GetCount()) m_referencedResources.RemoveAt(index);
}

void Game::RemoveModelReference(const String& name) {
    for (uint32_t i = 0; i < m_referencedModels.GetCount(); ++i) {
        if (SameName(m_referencedModels[i], name)) {
            m_referencedModels.RemoveAt(i);
            return;
        }
    }
}

void Game::RemoveModelReferenceAt(uint32_t index) {
    if (index < m_referencedModels.GetCount()) m_referencedModels.RemoveAt(index);
}

void Game::ClearAuxiliaryEntries() {
    m_auxiliaryEntriesA.Clear();
    m_auxiliaryEntriesB.Clear();
}

// --- Kept loaded ---

void Game::ForceModelToStayLoaded(const String& name, bool keep) {
    // A model that is already listed ends the call inside this loop. Repeated calls with keep set
    // therefore do not stack references, and a single call without it undoes them all.
    for (uint32_t i = 0; i < m_modelsKeptLoaded.GetCount(); ++i) {
        ObjectModel* model = m_modelsKeptLoaded[i];
        if (model == nullptr || !SameName(model->GetName(), name)) continue;
        if (!keep) {
            // The entry leaves the list before the release, so the list does not hold a pointer
            // whose last reference may be gone.
            m_modelsKeptLoaded.RemoveAt(i);
            model->Release();
        }
        return;
    }
    if (!keep) return;
    ObjectModelFactory* factory = Kernel::GetInstance()->GetObjectModelFactory();
    // A missing factory is treated like a failed load: nothing is listed and the caller is not
    // told.
    ObjectModel* model = factory ? factory->LoadModel(name, String()) : nullptr;
    if (model == nullptr) return;
    // The load's reference is the list's; it goes back when the list cannot grow.
    if (m_modelsKeptLoaded.Add(model) == Array<ObjectModel*, kMemoryTagMisc>::kInvalidIndex) model->Release();
}

void Game::ForceResourceToStayLoaded(uint32_t type, const String& name, bool keep) {
    for (uint32_t i = 0; i < m_resourcesKeptLoaded.GetCount(); ++i) {
        Resource* resource = m_resourcesKeptLoaded[i];
        // The same name can be kept under two types, so the type is compared as well.
        if (resource == nullptr || resource->GetType() != type || !SameName(resource->GetName(), name)) continue;
        if (!keep) {
            m_resourcesKeptLoaded.RemoveAt(i);
            resource->Release();
        }
        return;
    }
    if (!keep) return;
    ResourceFactory* factory = Kernel::GetInstance()->GetResourceFactory();
    Resource* resource = factory ? factory->GetResource(type, name, String()) : nullptr;
    if (resource == nullptr) return;
    // The reference that GetResource returned passes to the list, or is given back at once if the
    // entry cannot be added.
    if (m_resourcesKeptLoaded.Add(resource) == Array<Resource*, kMemoryTagMisc>::kInvalidIndex) resource->Release();
}

void Game::ReleaseModelsKeptLoaded() {
    for (ObjectModel* model : m_modelsKeptLoaded) {
        if (model) model->Release();
    }
    // From the releases until this line the entries may point at models that are gone, so nothing
    // may use the list in between.
    m_modelsKeptLoaded.Clear();
}

void Game::ReleaseResourcesKeptLoaded() {
    for (Resource* resource : m_resourcesKeptLoaded) {
        if (resource) resource->Release();
    }
    m_resourcesKeptLoaded.Clear();
}

void Game::ReleaseKeptModelsAndResources() {
    ReleaseModelsKeptLoaded();
    ReleaseResourcesKeptLoaded();
}

// --- Dependency searches ---

bool Game::SearchReferencedModels(uint32_t objectKinds, Array<ObjectModel*>& models, bool skipSceneObjects) {
    bool added = false;
    ObjectModel* const userModels[2] = {m_userMainObjectModel, m_userMainCameraModel};
    for (ObjectModel* model : userModels) {
        if (model == nullptr) continue;
        bool present = false;
        for (ObjectModel* listed : models) present = present || listed == model;
        // Being present only skips the adding; the model's own search below still runs. If the
        // main object and main camera share one model, the second round finds it listed and adds
        // only what is new beneath it.
        if (!present && models.Add(model) != Array<ObjectModel*>::kInvalidIndex) added = true;
        if (model->SearchReferencedModels(objectKinds, models)) added = true;
    }
    for (uint32_t i = 0; i < m_scenes.GetCount(); ++i) {
        Scene* scene = m_scenes.GetValueAt(i).scene;
        if (scene && scene->SearchReferencedModels(objectKinds, models, skipSceneObjects)) added = true;
    }
    return added;
}

bool Game::SearchReferencedResources(uint32_t type, ResourceRefArray& refs, bool modifiedOnly, bool recursive) {
    bool added = false;
    const bool allTypes = type == kAllResourceTypes;
    for (AIModel* model : m_userAIModels) {
        if (model == nullptr) continue;
        // Under modifiedOnly an unmodified AI model is left out itself, yet its dependencies are
        // still collected below, since one of them may be modified.
        if ((allTypes || type == kResourceTypeAIModel) && (!modifiedOnly || model->IsModified())) {
            if (refs.AddUnique(ResourceRef(kResourceTypeAIModel, model->GetName()))) added = true;
        }
        if (model->CollectDependencies(type, refs, modifiedOnly, recursive)) added = true;
    }
    ObjectModel* const userModels[2] = {m_userMainObjectModel, m_userMainCameraModel};
    for (ObjectModel* model : userModels) {
        if (model && model->SearchReferencedResources(type, refs, modifiedOnly)) added = true;
    }
    for (uint32_t i = 0; i < m_scenes.GetCount(); ++i) {
        Scene* scene = m_scenes.GetValueAt(i).scene;
        if (scene && scene->SearchReferencedResources(kAllResourceTypes, type, refs, modifiedOnly, false, false)) {
            added = true;
        }
    }
    ObjectModelFactory* modelFactory = Kernel::GetInstance()->GetObjectModelFactory();
    for (const String& name : m_referencedModels) {
        ObjectModel* model = modelFactory ? modelFactory->LoadModel(name, String()) : nullptr;
        // A model that cannot be loaded contributes nothing and does not stop the search.
        if (model == nullptr) continue;
        if (model->SearchReferencedResources(type, refs, modifiedOnly)) added = true;
        model->Release();
    }
    ResourceFactory* factory = Kernel::GetInstance()->GetResourceFactory();
    for (const ResourceRef& ref : m_referencedResources) {
        // When one type is asked for, references of other types are passed over before any load.
        if (!allTypes && ref.type != type) continue;
        // A load is made only where the resource object itself is needed: to collect its
        // dependencies, or under modifiedOnly to ask an already loaded one whether it is modified.
        // For type 5 without modifiedOnly the name alone is enough.
        const bool load = TypeHasDependencies(ref.type) ||
                          (modifiedOnly && factory &&
                           factory->IsResourceLoaded(ref.type, ref.name, Kernel::GetInstance()->GetRestartArgument()));
        if (!load) {
            if (refs.AddUnique(ref)) added = true;
            continue;
        }
        Resource* resource = factory ? factory->GetResource(ref.type, ref.name, String()) : nullptr;
        if (resource == nullptr) continue;
        if ((!modifiedOnly || resource->IsModified()) && refs.AddUnique(ref)) added = true;
        // Runs whether or not the resource itself was listed, and before the release, while the
        // search still holds its reference.
        if (resource->CollectDependencies(type, refs, modifiedOnly, recursive)) added = true;
        resource->Release();
    }
    return added;
}

}  // namespace EngineCore
}  // namespace Nalvora
