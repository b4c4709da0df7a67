// Runtime objects: their ids, their creation from models as whole group trees, their immediate and deferred
// destruction; the removal of scene entries.

#include "EngineCore/HighLevel/Game/Game.h"

#include "EngineCore/HighLevel/AI/AIMessageManager.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectGroupAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/Kernel/KernelServices.h"
#include "EngineCore/LowLevel/Core/Base/CRC32.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// Keeps a game's runtime objects in a table sorted by id, creates them from models, destroys them
// at once or queues their ids, and removes scene entries. Creation enters an object and then its
// group children, each with a reference the table owns, and takes them out again if one is
// refused. Immediate destruction removes the table entry first, then deactivates the object, deals
// with its children, notifies, leaves the scene and releases. Creation, registration and the reset
// after a full clear share m_nextRuntimeObjectID, which must stay ahead of ids in use.
bool IsGroup(const Object* object) { return (object->GetTypeFlags() & kTypeGroup) != 0; }

}  // namespace

// --- The table ---

bool Game::RuntimeObjectTable::Find(uint32_t id, uint32_t& index) const {
    const uint32_t count = GetCount();
    if (count == 0) return false;
    // Slots before m_first belong to removed entries, so the search starts after them. The index
    // handed back counts from m_first: with m_first 3 and the id in array slot 5, it is 2.
    const uint32_t* ids = m_ids.GetItems() + m_first;
    const uint32_t place = HashTableDetail::LowerBound32(ids, count, id);
    if (place >= count || ids[place] != id) return false;
    index = place;
    return true;
}

bool Game::RuntimeObjectTable::Add(uint32_t id, Object* object) {
    const uint32_t count = GetCount();
    const uint32_t place = count == 0 ? 0 : HashTableDetail::LowerBound32(m_ids.GetItems() + m_first, count, id);
    // A duplicate id is refused with the table unchanged. The table takes no reference here; the
    // caller adds it after success.
    if (place < count && m_ids[m_first + place] == id) return false;
    // An id below all live ones reuses a freed slot at the front, so nothing has to move.
    if (place == 0 && m_first > 0) {
        --m_first;
        m_ids[m_first] = id;
        m_objects[m_first] = object;
        return true;
    }
    return HashTableDetail::InsertPair(m_ids, m_objects, m_first + place, id, object);
}

void Game::RuntimeObjectTable::RemoveAt(uint32_t index) {
    const uint32_t count = GetCount();
    if (index >= count) return;
    if (index > 0) {
        // Both arrays lose the same slot, which keeps each id paired with its object.
        m_ids.RemoveAt(m_first + index);
        m_objects.RemoveAt(m_first + index);
        return;
    }
    // Removing the first entry only moves m_first on; the old id and pointer stay in their slot
    // but can no longer be reached.
    ++m_first;
    // The room at the front goes once it is more than the live entries (and a few), so that each removal
    // costs a constant share of the moves.
    if (m_first == m_ids.GetCount() || (m_first > 16 && m_first > count - 1)) {
        // Since count was taken before the removal, count - 1 entries are live now. With 18
        // entries and m_first becoming 17, 17 > 17 fails and the room stays; the next removal
        // compares 18 > 16 and clears it.
        m_ids.RemoveRange(0, m_first);
        m_objects.RemoveRange(0, m_first);
        m_first = 0;
    }
}

// --- Ids ---

uint32_t Game::TakeNextRuntimeObjectID() {
    const uint32_t id = m_nextRuntimeObjectID;
    ++m_nextRuntimeObjectID;
    if (m_nextRuntimeObjectID == 0) {
        // Past the last id the counter wraps to the lowest free one: an id without the runtime flag could
        // never be destroyed.
        uint32_t index;
        // The id being returned is tested separately because it is not in the table yet.
        uint32_t next = kFirstRuntimeObjectID;
        while (next != 0 && (next == id || m_runtimeObjects.Find(next, index))) ++next;
        // If the scan ran through all ids, the counter restarts at the first one, and the table
        // refuses that id for as long as it is in use.
        m_nextRuntimeObjectID = next != 0 ? next : kFirstRuntimeObjectID;
    }
    return id;
}

Object* Game::CreateRuntimeObject(ObjectModel* model, uint32_t id) {
    // The bare flag with no number asks for a fresh id.
    if (id == kRuntimeObjectFlag) {
        id = TakeNextRuntimeObjectID();
    } else if ((id & kRuntimeObjectFlag) == 0) {
        Log::Warning(kLogCategoryDebug, "Trying to create a runtime object without the ID runtime flag... ignored");
        return nullptr;
    } else if (id + 1 > m_nextRuntimeObjectID) {
        // For 0xFFFFFFFF, id + 1 wraps to 0 and the counter stays.
        m_nextRuntimeObjectID = id + 1;
    }
    ObjectFactory* factory = KernelServices::GetObjectFactory();
    Object* object = factory ? factory->CreateObjectFromModel(model, id) : nullptr;
    if (object == nullptr) {
        Log::Warning(kLogCategoryDebug, "Could not create a runtime object : model not found or object pool is full...");
        // The counter has already moved by now, so a failed creation can leave a gap in the ids.
        return nullptr;
    }
    Array<uint32_t, kMemoryTagMisc> entered;
    const bool registered = RegisterRuntimeObjectTree(id, object, entered);
    if (!registered) {
        // A failed creation takes out again every id it entered, so the table is as it was.
        for (uint32_t i = entered.GetCount(); i > 0; --i) {
            // Going backwards takes children out before the group that was entered ahead of them.
            uint32_t index;
            if (!m_runtimeObjects.Find(entered[i - 1], index)) continue;
            Object* present = m_runtimeObjects.GetValueAt(index);
            m_runtimeObjects.RemoveAt(index);
            if (present) present->Release();
        }
    }
    // Gives back the reference that came with the creation. On success the table's reference keeps
    // the object alive, so the caller does not own the returned pointer.
    object->Release();
    return registered ? object : nullptr;
}

bool Game::RegisterRuntimeObject(uint32_t id, Object* object) {
    Array<uint32_t, kMemoryTagMisc> entered;
    // The list of entered ids is dropped, so on false the entries made before the failure stay in
    // the table; only CreateRuntimeObject takes them back.
    return RegisterRuntimeObjectTree(id, object, entered);
}

bool Game::RegisterRuntimeObjectTree(uint32_t id, Object* object, Array<uint32_t, kMemoryTagMisc>& entered) {
    if (object == nullptr || (id & kRuntimeObjectFlag) == 0) return false;
    if (!m_runtimeObjects.Add(id, object)) {
        Log::Warning(kLogCategoryDebug, "Could not create a runtime object : ID already in use...");
        return false;
    }
    // Taken only after the table accepted the id, so a refusal leaves the object's count as it
    // was.
    object->AddRef();
    entered.Add(id);
    // The counter must pass this id before the children take theirs, or the first child could be
    // given the group's own id.
    if (id + 1 > m_nextRuntimeObjectID) m_nextRuntimeObjectID = id + 1;
    if (!IsGroup(object)) return true;
    ObjectGroupAttributes* group = object->GetGroupAttributes();
    if (group == nullptr) return true;
    for (uint32_t i = 0; i < group->GetChildCount(); ++i) {
        Object* child = group->GetChildAt(i);
        if (child == nullptr) continue;
        const uint32_t childID = TakeNextRuntimeObjectID();
        // The id is set on the child because DestroyRuntimeObject later finds children through
        // GetID.
        child->SetID(childID);
        if (!RegisterRuntimeObjectTree(childID, child, entered)) return false;
    }
    return true;
}

bool Game::DestroyRuntimeObject(uint32_t id, bool deferred, bool recursive) {
    if ((id & kRuntimeObjectFlag) == 0) {
        Log::Warning(kLogCategoryDebug, "Trying to delete a non-runtime object... ignored");
        return false;
    }
    // Each child is held while it goes, since its destruction can drop the group's reference to it.
    auto destroyChildren = [this](ObjectGroupAttributes* group, bool deferredChildren) {
        for (uint32_t i = 0; i < group->GetChildCount(); ++i) {
            Object* child = group->GetChildAt(i);
            if (child == nullptr) continue;
            child->AddRef();
            DestroyRuntimeObject(child->GetID(), deferredChildren, true);
            child->Release();
        }
    };
    uint32_t index;
    const bool found = m_runtimeObjects.Find(id, index);
    Object* object = found ? m_runtimeObjects.GetValueAt(index) : nullptr;
    if (deferred) {
        // A deferred call for an unknown id counts as done, while an immediate one returns false.
        if (object == nullptr) return true;
        if (IsGroup(object)) {
            ObjectGroupAttributes* group = object->GetGroupAttributes();
            if (group && recursive) destroyChildren(group, true);
            if (group) group->RemoveAllChildren();
            // Once its children are queued or detached the object stops being a group, so a later
            // immediate destruction skips the child handling.
            object->RemoveTypeFlags(kTypeGroup, true);
        }
        object->SetState(object->GetState() | kObjectStateDestructionQueued);
        // Only the id is queued; the table entry and its reference stay until an immediate
        // destruction takes them.
        m_runtimeObjectsToDestroy.Add(id);
        NotifyObjectDestroyed(object);
        return true;
    }
    if (!found) return false;
    // The entry goes first, so a nested call for the same id finds nothing. The table's reference
    // now belongs to this call and keeps the object alive until the release at the end.
    m_runtimeObjects.RemoveAt(index);
    if (object == nullptr) return true;
    Scene* scene = object->GetScene();
    if (object->GetState() & kObjectStateActive) {
        // Cleared before the callback, so the object already reads as inactive while OnDeactivate
        // runs.
        object->SetState(object->GetState() & ~kObjectStateActive);
        object->OnDeactivate();
    }
    if (IsGroup(object)) {
        ObjectGroupAttributes* group = object->GetGroupAttributes();
        if (group && recursive) {
            destroyChildren(group, false);
        } else if (group) {
            // The children stay in the table, detached.
            group->RemoveAllChildren();
        }
    }
    NotifyObjectDestroyed(object);
    if (scene) scene->RemoveObject(object, false);
    object->Release();
    return true;
}

void Game::DestroyAllRuntimeObjects() {
    while (m_runtimeObjects.GetCount() > 0) {
        Object* object = m_runtimeObjects.GetValueAt(0);
        uint32_t id = m_runtimeObjects.GetKeyAt(0);
        // A tree goes from its runtime root, so that its children are destroyed with it.
        while (object && (object->GetFlags() & kObjectHasParent) && object->GetParent() &&
               (object->GetParent()->GetID() & kRuntimeObjectFlag)) {
            object = object->GetParent();
            id = object->GetID();
        }
        // If the root is not in the table, the first entry is dropped instead, so each pass
        // shrinks the table and the loop ends. Children detached from a destroyed group stay for
        // later passes.
        if (!DestroyRuntimeObject(id, false, false)) m_runtimeObjects.RemoveAt(0);
    }
    m_nextRuntimeObjectID = kFirstRuntimeObjectID;
}

void Game::RecomputeNextRuntimeObjectID() {
    uint32_t next = kFirstRuntimeObjectID;
    for (uint32_t i = 0; i < m_runtimeObjects.GetCount(); ++i) {
        const uint32_t candidate = m_runtimeObjects.GetKeyAt(i) + 1;
        if (candidate > next) next = candidate;
    }
    for (uint32_t id : m_runtimeObjectsToDestroy) {
        // Queued ids count too: if one were handed out again, its pending destruction would hit
        // the new object.
        if (id + 1 > next) next = id + 1;
    }
    m_nextRuntimeObjectID = next;
}

// --- Scene entries ---

void Game::RemoveScene(const String& name) {
    uint32_t index;
    // Scenes are keyed by the CRC32 of the name's bytes, so upper and lower case differ. An
    // unknown name is ignored.
    if (m_scenes.Find(CRC32::Compute(name.GetLength(), name.GetBuffer(), 0), index)) RemoveSceneAt(index);
}

void Game::RemoveSceneAt(uint32_t index) {
    if (index >= m_scenes.GetCount()) return;
    Scene* scene = m_scenes.GetValueAt(index).scene;
    // An entry without a scene pointer stays in the list.
    if (scene == nullptr) return;
    scene->Release();
    m_scenes.RemoveAt(index);
}

void Game::RemoveAllScenes() { ReleaseScenes(); }

}  // namespace EngineCore
}  // namespace Nalvora
