// The engine's registry of resources: it knows every resource kind (folder, extensions, creator), creates
// empty resources, gives out shared resources by kind and name (found, or loaded from their files), keeps
// unnamed temporary resources, completes background loads and dumps its content to the log.
//
// Ownership: whoever gets a resource receives one reference and releases it. The name tables and temporary
// arrays hold none: a resource leaves them from its own destructor. Only the pending and deferred-update
// lists hold a reference per entry.
//
// Memory contract: a new factory allocates nothing beyond the Strings of its kind table. The temporary
// arrays, name tables and the two background lists grow by the Array rule under kMemoryTagResources; the
// arrays of a kind are freed by ReleaseAllResources and the destructor, which releases no resource (the
// Kernel waits for the pending list to empty and dumps the registry before it destroys the factory).
//
// Threads: main thread only; no lock is taken. Kinds decoding on a worker are only asked, from the main
// thread, whether they are done.
//
// Kinds belong to their subsystems: each registers the creator of its class with SetResourceCreator (the
// list of the engine's kinds is RegisterEngineKinds, in the engine library, which the Kernel calls on the
// factory it creates); NewResource refuses a kind without one. A new factory has no creator.
#pragma once

#include <cstdint>

#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Core/Base/Array.h"
#include "EngineCore/LowLevel/Core/Text/HashTable.h"
#include "EngineCore/LowLevel/Core/Text/String.h"

namespace Nalvora {
namespace EngineCore {

class Resource;

class ResourceFactory {
public:
    // Allocates and constructs an empty resource of its kind into out and answers true; on failure logs its
    // own error, leaves out null and answers false.
    typedef bool (*ResourceCreator)(Resource** out);

    static constexpr uint32_t kNotificationSlotCount = 6;
    // Width of a kind's title in the dump (its folder with ':' for '/').
    static constexpr uint32_t kDumpTitleWidth = 16;

    ResourceFactory();
    ~ResourceFactory();
    ResourceFactory(const ResourceFactory&) = delete;
    ResourceFactory& operator=(const ResourceFactory&) = delete;

    // --- Kinds and their creators ---
    // Codes 1..6 and 8..24 take a creator (null removes it); other codes are ignored.
    void SetResourceCreator(uint32_t type, ResourceCreator creator);
    // Gives each of the engine's kinds without a creator its creator (src/EngineCore/Engine/
    // ResourceFactory_EngineKinds.cpp, in the engine library above the kinds).
    void RegisterEngineKinds();
    // A new resource of the kind, count 1, no name, no flags of the factory's; null, with "Cannot allocate
    // memory for a resource", when the kind has no creator or the creator failed.
    Resource* NewResource(uint32_t type);
    bool ReservedQuery() const { return true; }

    // --- Getting, creating and finding (the caller receives one reference) ---
    // The resource of that kind and name: the registered one, or a temporary one of the same kind, or
    // loaded. An empty source stands for the Kernel's default source path. quiet mutes every log line of
    // the call but the empty-name warning.
    Resource* GetResource(uint32_t type, const String& name, const String& source = String(), bool quiet = false);
    // Creates, names, loads and registers a new resource, with the name's folder on the Kernel's load-folder
    // stack during the load. Null after Kernel::RequestShutdown, for type 0, for an empty or unsafe name and
    // for a failed load (which leaves no trace).
    Resource* LoadResource(uint32_t type, const String& name, const String& source = String());
    // A new empty named resource; registered in its kind's name table unless registerIt is false (a name
    // already present keeps the resource registered first).
    Resource* CreateResource(uint32_t type, const String& name, bool registerIt = true);
    // A new resource named "Temporary resource N" (N counts every temporary resource of the factory, from
    // 0), kept in its kind's temporary array.
    Resource* CreateTemporaryResource(uint32_t type);
    // The registered resource of the name, or a temporary one of the same kind; no reference added, no load.
    bool IsResourceLoaded(uint32_t type, const String& name, const String& source = String()) const;
    Resource* FindResource(uint32_t type, const String& name, const String& source = String()) const;
    // Copies a resource's files under a new name and gets the new resource; null when the names are equal or
    // the copy failed (AI models copy through Resource::CopyFilesAs, other files through FileUtils::CopyFile).
    Resource* CopyResource(uint32_t type, const String& name, const String& newName);
    // Moves a resource's files to a new name and gets the resource of that name; null when the names are
    // equal, either is unsafe, or the move failed (AI models move through Resource::RenameFiles, other files
    // through System::MoveFile, which moves nothing on this platform).
    Resource* RenameResource(uint32_t type, const String& name, const String& newName);

    // --- Registry entries (no reference taken or given) ---
    void RegisterResource(Resource* resource);
    // Removes the name's entry only when it holds this very resource.
    void UnregisterResource(Resource* resource);
    void AddTemporaryResource(Resource* resource);
    void RemoveTemporaryResource(Resource* resource);
    // Releases once every resource of the temporary arrays and name tables and empties them: for callers
    // that know the registry's resources have no other holders.
    void ReleaseAllResources();

    // --- Background work (each list holds one reference per entry) ---
    void AddPendingResource(Resource* resource);
    // Completes every resource whose FinishBackgroundLoad answers true; the count still pending.
    uint32_t UpdatePendingResources();
    void RemovePendingResource(Resource* resource);
    void AddDeferredResource(Resource* resource);
    // Removes and releases every resource whose PollDeferredUpdate answers true.
    void UpdateDeferredResources();
    void RemoveDeferredResource(Resource* resource);

    // --- Statistics, dump and hooks ---
    // Entries of the name tables / temporary arrays of codes 1..24.
    uint32_t GetPersistentResourceCount() const;
    uint32_t GetTemporaryResourceCount() const;
    // Entries of one kind's name table; 0 for a code outside 1..24.
    uint32_t GetPersistentResourceCount(uint32_t type) const;
    // Every registered resource, with its reference count, to the Debug log category.
    void Dump() const;
    void OnResourceLoaded(Resource* /*resource*/) {}
    void OnResourceSaveBegin(Resource* /*resource*/) {}
    void OnResourceSaveEnd(Resource* /*resource*/) {}
    // Stores two words in one of the six notification slots (index below kNotificationSlotCount); nothing
    // in the engine reads them.
    void SetNotificationSlot(uint32_t index, uint32_t first, uint32_t second);

    // --- Kind table ---
    // "Resources/": the folder, under a root, that holds every kind's folder.
    const String& GetRootFolder() const { return m_rootFolder; }
    // A kind's folder and first extension; outside 1..24 "Unknown/" and "xxx", with "Unknown resource type".
    const String& GetTypeFolder(uint32_t type) const;
    const String& GetTypeDefaultExtension(uint32_t type) const;
    // Data root + "Resources/" + the kind's folder + the name + "." + the kind's first extension.
    String GetDefaultFilePath(uint32_t type, const String& name) const;
    uint32_t GetTypeExtensionCount(uint32_t type) const;
    // The kind's extension of that index (0: the default), or an empty name past the kind's extensions.
    const String& GetTypeExtension(uint32_t type, uint32_t index) const;
    // Changes a folder of a code 1..24; other codes only log "Unknown resource type".
    void SetTypeFolder(uint32_t type, const String& folder);
    // The kind of an exact 3-letter extension (case-sensitive); 0, with a warning when it is not 3 letters
    // long, otherwise silently.
    static uint32_t GetTypeFromExtension(const String& extension);
    // The kind of a "name.ext" file name, the extension lower-cased; 0, with a warning when the name is
    // shorter than 5 characters or has no '.' fourth from the end.
    static uint32_t GetTypeFromFileName(const String& fileName);
    static bool CanTypeReferenceResources(uint32_t type);
    // The rank in which a scene preloads the kind (0 first); all bits set outside 1..24.
    static uint32_t GetTypePreloadOrder(uint32_t type);
    static bool IsStreamedType(uint32_t type) { return type == kResourceTypeMovie; }
    static bool IsValidResourceName(const String& name) { return !name.IsEmpty(); }
    // Whether a name may become a path under the data folders (FileUtils::IsSafeRelativePath, which warns
    // about a refused one).
    static bool IsSafeResourceName(const String& name);

private:
    typedef Array<Resource*, kMemoryTagResources> ResourceArray;
    typedef StringHashTable<Resource*, kMemoryTagResources> ResourceTable;

    struct NotificationSlot {
        uint32_t first;
        uint32_t second;
    };

    // Fills the kind table (ResourceFactory_Kinds.cpp).
    void InitKindTable();
    // The name table's resource or a temporary one of the same kind; null when none.
    Resource* Lookup(uint32_t type, const String& name) const;
    // Whether the resource is still in its kind's name table or temporary array.
    bool IsRegistered(const Resource* resource) const;
    // The lists mark their members with a resource flag (kResourceFlagPending, kResourceFlagDeferred).
    static void AddToList(ResourceArray& list, uint32_t flag, Resource* resource);
    static void RemoveFromList(ResourceArray& list, uint32_t flag, Resource* resource);
    static void RemoveFromListAt(ResourceArray& list, uint32_t flag, uint32_t index);

    // --- Registry ---
    ResourceArray m_temporaryResources[kResourceTypeCount];
    ResourceTable m_namedResources[kResourceTypeCount];
    ResourceArray m_pendingResources;
    ResourceArray m_deferredResources;

    // --- Kind table ---
    String m_rootFolder;
    String m_folders[kResourceTypeCount];
    uint32_t m_extensionCounts[kResourceTypeCount];
    String m_extensions[kResourceTypeCount][kResourceMaxExtensions];
    String m_unknownFolder;
    String m_unknownExtension;

    uint32_t m_temporaryNameCounter;
    NotificationSlot m_notificationSlots[kNotificationSlotCount];
    ResourceCreator m_creators[kResourceTypeCount];
};

// The Kernel's factory; null before Kernel::Init and after Kernel::Shutdown. Defined with the factory, so that
// users of the factory need not see the Kernel.
ResourceFactory* GetResourceFactory();

}  // namespace EngineCore
}  // namespace Nalvora
