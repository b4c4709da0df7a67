// The resource factory's lifecycle, creators and registry: getting, loading, creating, finding and copying
// resources by kind and name.
#include "EngineCore/Kernel/ResourceFactory.h"

#include <cassert>

#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/System/FileUtils.h"
#include "EngineCore/LowLevel/Core/System/System.h"
#include "EngineCore/LowLevel/Core/Text/PrintableText.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// Prefix of the warning FileUtils::IsSafeRelativePath logs for a refused name.
const char kFactoryPathCheckContext[] = "ResourceFactory";

bool HasCreatorSlot(uint32_t type) {
    return type != kResourceTypeNone && type != 7 && type <= kResourceTypeLast;
}

bool SameName(const String& a, const String& b) { return CompareHashKeys(a, b) == 0; }

}  // namespace

ResourceFactory* GetResourceFactory() { return Kernel::GetInstance()->GetResourceFactory(); }

// --- Lifecycle ---

ResourceFactory::ResourceFactory() : m_temporaryNameCounter(0) {
    for (NotificationSlot& slot : m_notificationSlots) slot = NotificationSlot{0, 0};
    for (ResourceCreator& creator : m_creators) creator = nullptr;
    InitKindTable();
}

// Releases no resource: the Kernel has emptied the pending list before, and a resource destroyed after this
// finds no factory to leave.
ResourceFactory::~ResourceFactory() {}

// --- Creating empty resources ---

void ResourceFactory::SetResourceCreator(uint32_t type, ResourceCreator creator) {
    if (HasCreatorSlot(type)) m_creators[type] = creator;
}

Resource* ResourceFactory::NewResource(uint32_t type) {
    Resource* resource = nullptr;
    const ResourceCreator creator = HasCreatorSlot(type) ? m_creators[type] : nullptr;
    if (creator == nullptr || !creator(&resource) || resource == nullptr) {
        Log::Warning(kLogCategoryNone, "Cannot allocate memory for a resource");
        return nullptr;
    }
    // The registry files a resource under its own kind: a creator must make the kind it was registered for.
    assert(resource->GetType() == type);
    return resource;
}

// --- Getting, creating and finding ---

Resource* ResourceFactory::Lookup(uint32_t type, const String& name) const {
    if (type >= kResourceTypeCount) return nullptr;
    uint32_t index;
    if (m_namedResources[type].Find(name, index)) {
        Resource* resource = m_namedResources[type].GetValueAt(index);
        if (resource != nullptr) return resource;
    }
    // Only the asked kind's temporaries: answering another kind's object would hand the caller a resource
    // of the wrong class.
    for (Resource* resource : m_temporaryResources[type]) {
        if (resource != nullptr && SameName(resource->GetName(), name)) return resource;
    }
    return nullptr;
}

Resource* ResourceFactory::GetResource(uint32_t type, const String& name, const String& source, bool quiet) {
    if (name.IsEmpty()) {
        Log::Warning(kLogCategoryLoadSave, "Bad resource file name");
        return nullptr;
    }
    const String& loadSource = source.IsEmpty() ? Kernel::GetInstance()->GetDefaultSourcePath() : source;
    if (quiet) Log::Mute();
    Resource* resource = Lookup(type, name);
    if (resource != nullptr) {
        resource->AddRef();
    } else {
        resource = LoadResource(type, name, loadSource);
        if (resource == nullptr) {
            Log::WarningF(kLogCategoryLoadSave, "Could not load resource '%s'", PrintableText(name).GetBuffer());
        }
    }
    if (quiet) Log::Unmute();
    return resource;
}

Resource* ResourceFactory::LoadResource(uint32_t type, const String& name, const String& source) {
    Kernel* kernel = Kernel::GetInstance();
    const String& loadSource = source.IsEmpty() ? kernel->GetDefaultSourcePath() : source;
    if (kernel->IsStopping()) {
        Log::Warning(kLogCategoryLoadSave, "Cancelled resource loading because engine will shutdown");
        return nullptr;
    }
    if (type == kResourceTypeNone) {
        Log::Warning(kLogCategoryLoadSave, "Could not load resource : unknown file extension");
        return nullptr;
    }
    if (name.IsEmpty()) {
        Log::WarningF(kLogCategoryLoadSave, "Bad resource file name: '%s'", PrintableText(name).GetBuffer());
        return nullptr;
    }
    // The name becomes a path under the data folders.
    if (!IsSafeResourceName(name)) return nullptr;

    Resource* resource = NewResource(type);
    if (resource == nullptr) return nullptr;
    resource->SetName(name);
    resource->SetFlag(kResourceFlagNamed, true);

    // The kind's loader names what its file refers to relative to this folder.
    const bool isPushed = kernel->PushLoadFolder(name.GetDirectory(false, true));
    resource->SetLoadSource(loadSource);
    if (resource->Load()) {
        resource->SetFlag(kResourceFlagLoaded, true);
        RegisterResource(resource);
    } else {
        // Not registered yet: its destructor finds nothing of its own to remove.
        resource->Release();
        resource = nullptr;
    }
    if (isPushed) kernel->PopLoadFolder();
    return resource;
}

Resource* ResourceFactory::CreateResource(uint32_t type, const String& name, bool registerIt) {
    if (name.IsEmpty()) {
        Log::WarningF(kLogCategoryLoadSave, "Bad resource file name: '%s'", PrintableText(name).GetBuffer());
        return nullptr;
    }
    Resource* resource = NewResource(type);
    if (resource == nullptr) return nullptr;
    resource->SetName(name);
    resource->SetFlag(kResourceFlagNamed, true);
    if (registerIt) RegisterResource(resource);
    return resource;
}

Resource* ResourceFactory::CreateTemporaryResource(uint32_t type) {
    Resource* resource = NewResource(type);
    if (resource == nullptr) return nullptr;
    String name;
    name.Format("Temporary resource %u", m_temporaryNameCounter);
    ++m_temporaryNameCounter;
    resource->SetName(name);
    // When the array cannot grow the resource is still answered; its destructor then finds no entry.
    AddTemporaryResource(resource);
    return resource;
}

bool ResourceFactory::IsResourceLoaded(uint32_t type, const String& name, const String& /*source*/) const {
    return Lookup(type, name) != nullptr;
}

Resource* ResourceFactory::FindResource(uint32_t type, const String& name, const String& /*source*/) const {
    return Lookup(type, name);
}

Resource* ResourceFactory::CopyResource(uint32_t type, const String& name, const String& newName) {
    if (SameName(name, newName)) return nullptr;
    // Both names become paths.
    if (!IsSafeResourceName(name) || !IsSafeResourceName(newName)) return nullptr;
    if (type == kResourceTypeAIModel) {
        // A model copies its own file and those of its scripts.
        Resource* model = GetResource(type, name, String(), false);
        if (model != nullptr) {
            const bool isCopied = model->CopyFilesAs(newName);
            model->Release();
            if (isCopied) return GetResource(type, newName, String(), false);
        }
    }
    if (!FileUtils::CopyFile(GetDefaultFilePath(type, name), GetDefaultFilePath(type, newName), false)) return nullptr;
    return GetResource(type, newName, String(), false);
}

Resource* ResourceFactory::RenameResource(uint32_t type, const String& name, const String& newName) {
    if (SameName(name, newName)) return nullptr;
    if (!IsSafeResourceName(name) || !IsSafeResourceName(newName)) return nullptr;
    if (type == kResourceTypeAIModel) {
        // A model moves its own file and those of its scripts.
        Resource* model = GetResource(type, name, String(), false);
        if (model == nullptr) return nullptr;
        const bool isMoved = model->RenameFiles(newName);
        model->Release();
        return isMoved ? GetResource(type, newName, String(), false) : nullptr;
    }
    if (!System::MoveFile(GetDefaultFilePath(type, name), GetDefaultFilePath(type, newName), false)) return nullptr;
    return GetResource(type, newName, String(), false);
}

String ResourceFactory::GetDefaultFilePath(uint32_t type, const String& name) const {
    String path = Kernel::GetInstance()->GetHomePath();
    path += m_rootFolder;
    path += GetTypeFolder(type);
    path += name;
    path += '.';
    path += GetTypeDefaultExtension(type);
    return path;
}

bool ResourceFactory::IsSafeResourceName(const String& name) {
    return FileUtils::IsSafeRelativePath(name, kFactoryPathCheckContext);
}

// --- Registry entries ---

void ResourceFactory::RegisterResource(Resource* resource) {
    if (resource == nullptr || resource->GetType() >= kResourceTypeCount) return;
    // A name already present keeps the resource registered first.
    m_namedResources[resource->GetType()].Add(resource->GetName(), resource);
}

void ResourceFactory::UnregisterResource(Resource* resource) {
    if (resource == nullptr || resource->GetType() >= kResourceTypeCount) return;
    ResourceTable& table = m_namedResources[resource->GetType()];
    uint32_t index;
    // Another resource of the same name (a second load that could not register) must not remove the entry
    // of the one that did.
    if (table.Find(resource->GetName(), index) && table.GetValueAt(index) == resource) table.RemoveAt(index);
}

void ResourceFactory::AddTemporaryResource(Resource* resource) {
    if (resource == nullptr || resource->GetType() >= kResourceTypeCount) return;
    m_temporaryResources[resource->GetType()].Add(resource);
}

void ResourceFactory::RemoveTemporaryResource(Resource* resource) {
    if (resource == nullptr || resource->GetType() >= kResourceTypeCount) return;
    ResourceArray& list = m_temporaryResources[resource->GetType()];
    for (uint32_t i = 0; i < list.GetCount(); ++i) {
        if (list[i] == resource) {
            list.RemoveAt(i);
            return;
        }
    }
}

bool ResourceFactory::IsRegistered(const Resource* resource) const {
    for (uint32_t type = 0; type < kResourceTypeCount; ++type) {
        for (const Resource* entry : m_temporaryResources[type]) {
            if (entry == resource) return true;
        }
        for (const Resource* entry : m_namedResources[type].GetValues()) {
            if (entry == resource) return true;
        }
    }
    return false;
}

void ResourceFactory::ReleaseAllResources() {
    // Works on the entries present when the call begins. A resource destroyed along the way may release
    // others of the list (a mesh its materials): each entry is released only while it is still registered,
    // so that no destroyed resource is touched.
    for (uint32_t type = 0; type < kResourceTypeCount; ++type) {
        ResourceArray entries(m_temporaryResources[type]);
        for (Resource* resource : entries) {
            if (resource != nullptr && IsRegistered(resource)) resource->Release();
        }
        m_temporaryResources[type].RemoveAll(true);

        entries.Copy(m_namedResources[type].GetValues());
        for (Resource* resource : entries) {
            if (resource != nullptr && IsRegistered(resource)) resource->Release();
        }
        m_namedResources[type].Clear(true);
    }
}

}  // namespace EngineCore
}  // namespace Nalvora
