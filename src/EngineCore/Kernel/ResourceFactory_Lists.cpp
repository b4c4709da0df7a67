// The resource factory's background lists (pending loads, deferred updates), its statistics, its log dump
// and its notification slots.
#include "EngineCore/Kernel/ResourceFactory.h"

#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// The rule line of the dump: 56 '='.
const char kDumpRule[] = "========================================================";
// sizeof also counts the terminating zero, hence 57 for 56 characters.
static_assert(sizeof(kDumpRule) == 57, "the dump's rule is 56 characters");

}  // namespace

// --- Background lists ---

void ResourceFactory::AddToList(ResourceArray& list, uint32_t flag, Resource* resource) {
    // The flag answers whether the resource is listed already, so that adding stays constant-time.
    if (resource == nullptr || resource->HasFlag(flag)) return;
    // A failed growth returns before the flag and the reference are touched, so a flagged resource
    // is one the list really holds.
    if (list.Add(resource) == ResourceArray::kInvalidIndex) return;
    resource->SetFlag(flag, true);
    resource->AddRef();
}

// The flag spares the search for a resource that is not listed; otherwise the cost grows with the
// length of the list.
void ResourceFactory::RemoveFromList(ResourceArray& list, uint32_t flag, Resource* resource) {
    if (resource == nullptr || !resource->HasFlag(flag)) return;
    for (uint32_t i = 0; i < list.GetCount(); ++i) {
        if (list[i] == resource) {
            RemoveFromListAt(list, flag, i);
            return;
        }
    }
}

// The pointer is read before RemoveAt drops the entry, and Release comes last because it may
// destroy the resource. By then the entry and the flag are gone, so a destructor that reaches this
// list finds it consistent.
void ResourceFactory::RemoveFromListAt(ResourceArray& list, uint32_t flag, uint32_t index) {
    Resource* resource = list[index];
    list.RemoveAt(index);
    resource->SetFlag(flag, false);
    resource->Release();
}

// Adding twice has no effect. The two lists use different flags, so a resource may be in both,
// with one reference for each.
void ResourceFactory::AddPendingResource(Resource* resource) {
    AddToList(m_pendingResources, kResourceFlagPending, resource);
}

void ResourceFactory::RemovePendingResource(Resource* resource) {
    RemoveFromList(m_pendingResources, kResourceFlagPending, resource);
}

uint32_t ResourceFactory::UpdatePendingResources() {
    uint32_t i = 0;
    // The count is read anew on each pass, because FinishBackgroundLoad may add or remove entries.
    // With A, B and C listed and only B done, B leaves at index 1, C is asked at that same index,
    // and the answer is 2.
    while (i < m_pendingResources.GetCount()) {
        Resource* resource = m_pendingResources[i];
        if (!resource->FinishBackgroundLoad()) {
            ++i;
        } else if (i < m_pendingResources.GetCount() && m_pendingResources[i] == resource) {
            // The entry that takes its place is asked next.
            RemoveFromListAt(m_pendingResources, kResourceFlagPending, i);
        } else {
            // Completing the load changed the list: the resource is found again by pointer.
            RemoveFromList(m_pendingResources, kResourceFlagPending, resource);
        }
    }
    // Includes resources added during the pass, so 0 means the list is empty at this moment.
    return m_pendingResources.GetCount();
}

void ResourceFactory::AddDeferredResource(Resource* resource) {
    AddToList(m_deferredResources, kResourceFlagDeferred, resource);
}

void ResourceFactory::RemoveDeferredResource(Resource* resource) {
    RemoveFromList(m_deferredResources, kResourceFlagDeferred, resource);
}

void ResourceFactory::UpdateDeferredResources() {
    uint32_t i = 0;
    while (i < m_deferredResources.GetCount()) {
        Resource* resource = m_deferredResources[i];
        // Removal goes by pointer and not by index, since the poll itself may have moved the
        // entry.
        if (resource->PollDeferredUpdate()) {
            // The entry that takes its place is polled next.
            RemoveFromList(m_deferredResources, kResourceFlagDeferred, resource);
        } else {
            ++i;
        }
    }
}

// --- Statistics and dump ---

uint32_t ResourceFactory::GetPersistentResourceCount() const {
    uint32_t count = 0;
    // Slot 0 exists in the arrays but is not counted, here or in the temporary count.
    for (uint32_t type = 1; type <= kResourceTypeLast; ++type) count += m_namedResources[type].GetCount();
    return count;
}

uint32_t ResourceFactory::GetPersistentResourceCount(uint32_t type) const {
    return type >= 1 && type <= kResourceTypeLast ? m_namedResources[type].GetCount() : 0;
}

uint32_t ResourceFactory::GetTemporaryResourceCount() const {
    uint32_t count = 0;
    for (uint32_t type = 1; type <= kResourceTypeLast; ++type) count += m_temporaryResources[type].GetCount();
    return count;
}

// Takes no references, so the counts printed are those the holders have; an entry of either
// background list is included in them.
void ResourceFactory::Dump() const {
    Log::Message(kLogCategoryDebug, kDumpRule);
    Log::Message(kLogCategoryDebug, "Dumping Resource Factory :");
    Log::Message(kLogCategoryDebug, kDumpRule);

    // A kind's title: its folder with ':' for '/', padded with spaces to 16 characters (never cut).
    String titles[kResourceTypeCount];
    for (uint32_t type = 1; type <= kResourceTypeLast; ++type) {
        // Works on a copy, so the kind's real folder keeps its '/'. "Meshes/" becomes "Meshes:"
        // followed by 9 spaces.
        titles[type] = m_folders[type];
        titles[type].ReplaceChar('/', ':');
        while (titles[type].GetLength() < kDumpTitleWidth) titles[type] += ' ';
    }

    // Runs on across all kinds, numbering temporary entries before named ones within each kind.
    uint32_t index = 0;
    for (uint32_t type = 1; type <= kResourceTypeLast; ++type) {
        const char* title = titles[type].GetBuffer();
        auto dumpLine = [&](const Resource* resource) {
            const char* name = resource->GetName().IsEmpty() ? "Unknown" : resource->GetName().GetBuffer();
            // The index has at least three digits: the first line for a mesh named Tree with one
            // holder starts with [000] and ends with 'Tree' (ref:1). From 1000 on it simply grows
            // wider.
            Log::MessageF(kLogCategoryDebug, "    [%.3u] %s'%s' (ref:%u)", index, title, name,
                          resource->GetReferenceCount());
            ++index;
        };
        for (const Resource* resource : m_temporaryResources[type]) dumpLine(resource);
        for (const Resource* resource : m_namedResources[type].GetValues()) {
            // A name may map to a null value, which Lookup also treats as no resource.
            if (resource != nullptr) dumpLine(resource);
        }
    }
    Log::Message(kLogCategoryDebug, kDumpRule);

    for (uint32_t type = 1; type <= kResourceTypeLast; ++type) {
        // Counts table entries, so a null value passed over above is still part of the total.
        const uint32_t total = m_temporaryResources[type].GetCount() + m_namedResources[type].GetCount();
        if (total != 0) Log::MessageF(kLogCategoryDebug, "Total %s%u", titles[type].GetBuffer(), total);
    }
    Log::Message(kLogCategoryDebug, kDumpRule);
}

// --- Notification slots ---

void ResourceFactory::SetNotificationSlot(uint32_t index, uint32_t first, uint32_t second) {
    // An index of 6 or more is ignored without a log line.
    if (index < kNotificationSlotCount) m_notificationSlots[index] = NotificationSlot{first, second};
}

}  // namespace EngineCore
}  // namespace Nalvora
