// The group attributes: children linked under the owner, their records, copies, searches and joint box.
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectGroupAttributes.h"

#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/Kernel/KernelServices.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Files/File.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// Smallest stored child: the 32-bit size of its section.
constexpr uint32_t kMinimumChildSize = 4;

// How many group records are being read inside each other (loading runs on the main thread only).
uint32_t g_loadDepth = 0;

}  // namespace

// Keeps an ordered list of children in step with each child's parent link, and saves, loads,
// copies and searches the objects through that list. AddChild is the common way in, used by Load
// and CopyFrom as well; DetachAt and RemoveAllChildren are the ways out. The list itself holds no
// reference, so dropping a parent link can destroy the child, and entries are taken out of the
// list before their link is cut. Changes to the list end by marking the owner's bounds out of
// date, since the joint box is computed from the children.
ObjectGroupAttributes::~ObjectGroupAttributes() {
    if (m_children.GetCount() > 0) RemoveAllChildren(true);
}

void ObjectGroupAttributes::MarkOwnerChanged() {
    if (GetOwner() != nullptr) GetOwner()->MarkTransformChanged(true, false);
}

void ObjectGroupAttributes::DetachAt(uint32_t index, bool keepGlobal) {
    Object* child = m_children[index];
    // A child whose parent is no longer the owner only loses its entry here; its other link is
    // left alone. After SetParent the child may be destroyed, so callers must not use it unless
    // they hold a reference.
    m_children.RemoveAt(index);
    // The entry leaves the list before the link goes, so nothing reached from a destroyed child finds it.
    if (GetOwner() != nullptr && child->GetParent() == GetOwner()) child->SetParent(nullptr, keepGlobal);
}

bool ObjectGroupAttributes::AddChild(Object* child, bool keepGlobal, uint32_t index) {
    Object* owner = GetOwner();
    if (child == nullptr || owner == nullptr || child == owner) return false;
    // Both the link and the list entry must exist to count as already added. A child linked to the
    // owner but not listed goes on, is unlinked below and then added properly.
    if (child->GetParent() == owner && IndexOfChild(child) != kAppend) return true;
    // Refusing ancestors keeps the hierarchy free of cycles: if A is above B, adding A to B's
    // group would make each the ancestor of the other.
    if (Object::IsAncestorOf(child, owner)) return false;
    // This temporary reference keeps the child alive while its old scene and parent let go of it;
    // without it, cutting the former link could destroy the child before the new link takes its
    // own reference.
    child->AddRef();
    Scene* scene = owner->GetScene();
    if (child->GetScene() != scene) {
        if (child->GetScene() != nullptr) child->GetScene()->RemoveObject(child, true);
        if (scene != nullptr) scene->AddObject(child);
    }
    if (Object* parent = child->GetParent()) {
        // A child moving from another group leaves that group's list with its link.
        ObjectGroupAttributes* former = parent->GetGroupAttributes();
        const uint32_t at = former != nullptr ? former->IndexOfChild(child) : kAppend;
        if (at != kAppend) {
            former->DetachAt(at, keepGlobal);
            // The former group's joint box changes too, so its owner is marked as well as the new
            // one.
            former->MarkOwnerChanged();
        } else {
            child->SetParent(nullptr, keepGlobal);
        }
    }
    // The index is compared after the detach above. With three children, 3 and kAppend both
    // append, while 1 inserts before the second child.
    bool isAdded = index >= m_children.GetCount() ? m_children.Add(child) != decltype(m_children)::kInvalidIndex
                                                   : m_children.InsertAt(index, child);
    // The link is made only once the list holds the child, so a failed insertion leaves no child
    // linked under the owner without an entry.
    if (isAdded) {
        child->SetParent(owner, keepGlobal);
        MarkOwnerChanged();
    }
    child->Release();
    return isAdded;
}

bool ObjectGroupAttributes::RemoveChild(Object* child) {
    const uint32_t index = IndexOfChild(child);
    if (index == kAppend) return false;
    DetachAt(index, true);
    MarkOwnerChanged();
    return true;
}

bool ObjectGroupAttributes::RemoveChildAt(uint32_t index, bool keepGlobal) {
    if (index >= m_children.GetCount()) return false;
    DetachAt(index, keepGlobal);
    MarkOwnerChanged();
    return true;
}

void ObjectGroupAttributes::RemoveAllChildren(bool keepGlobal) {
    if (m_children.GetCount() == 0) return;
    // The list is emptied first: a child destroyed by its detach reaches nothing of it.
    Array<Object*, kMemoryTagObjects> children;
    for (Object* child : m_children) children.Add(child);
    m_children.Clear();
    for (Object* child : children) {
        if (GetOwner() != nullptr && child->GetParent() == GetOwner()) child->SetParent(nullptr, keepGlobal);
    }
    MarkOwnerChanged();
}

uint32_t ObjectGroupAttributes::IndexOfChild(const Object* child) const {
    for (uint32_t i = 0; i < m_children.GetCount(); ++i) {
        if (m_children[i] == child) return i;
    }
    return kAppend;
}

void ObjectGroupAttributes::SetChildrenVisible(bool visible) {
    for (Object* child : m_children) {
        const uint32_t flags = child->GetFlags();
        child->SetFlags(visible ? (flags | kObjectVisible) : (flags & ~static_cast<uint32_t>(kObjectVisible)));
    }
}

bool ObjectGroupAttributes::Save(File& file) const {
    if (!file.BeginWriteSection()) return false;
    uint32_t count = 0;
    for (const Object* child : m_children) {
        // This test must match the one in the writing loop, or the count would disagree with the
        // records after it. The signed cast leaves out IDs with the top bit set: 0x80000001 is
        // negative and is not saved.
        if (!(child->GetFlags() & kObjectTransient) && static_cast<int32_t>(child->GetID()) >= 0 &&
            child->GetParent() == GetOwner()) {
            ++count;
        }
    }
    file.WriteUInt32(count);
    for (Object* child : m_children) {
        if ((child->GetFlags() & kObjectTransient) || static_cast<int32_t>(child->GetID()) < 0 ||
            child->GetParent() != GetOwner()) {
            continue;
        }
        if (!file.BeginWriteSection()) continue;
        child->Save(file);
        file.EndWriteSection();
    }
    file.EndWriteSection();
    return true;
}

bool ObjectGroupAttributes::Load(File& file, uint8_t /*version*/) {
    const uint32_t sectionStart = file.GetPosition();
    if (!file.BeginReadSection()) return false;
    // Tested before the counter is raised, so this early return leaves it balanced. Depths 0 to
    // 127 are read; a group nested inside 128 others is refused.
    if (g_loadDepth >= kMaxLoadDepth) {
        Log::WarningF(kLogCategoryLoadSave, "Object hierarchy deeper than %u groups: children skipped",
                      kMaxLoadDepth);
        file.EndReadSection();
        return false;
    }
    uint32_t count = 0;
    file.ReadUInt32(count);
    // A count beyond what the section's bytes can hold marks a damaged record: read what is there.
    const uint64_t end = uint64_t(sectionStart) + 4 + file.GetCurrentSectionSize();
    const uint64_t left = end > file.GetPosition() ? end - file.GetPosition() : 0;
    if (count > left / kMinimumChildSize) count = static_cast<uint32_t>(left / kMinimumChildSize);
    ObjectFactory* factory = KernelServices::GetObjectFactory();
    ++g_loadDepth;
    for (uint32_t i = 0; i < count && !file.HasReadFailed(); ++i) {
        if (!file.BeginReadSection()) continue;
        if (file.GetCurrentSectionSize() != 0 && factory != nullptr) {
            Object* child = factory->CreateObject(0, 0);
            // A child whose header cannot be read is dropped.
            if (child != nullptr && child->ReadHeader(file)) AddChild(child, false, kAppend);
            // Drops the creation reference: an added child lives on through its parent link, while
            // one whose header failed has no link to keep it.
            if (child != nullptr) child->Release();
        }
        file.EndReadSection();
    }
    --g_loadDepth;
    file.EndReadSection();
    return true;
}

bool ObjectGroupAttributes::CopyFrom(const Object& source) {
    const ObjectGroupAttributes* group = source.GetGroupAttributes();
    // Must come before RemoveAllChildren, which would otherwise empty the very group being copied.
    if (group == this) return true;
    RemoveAllChildren(true);
    if (group == nullptr) return true;
    ObjectFactory* factory = KernelServices::GetObjectFactory();
    if (factory == nullptr) return true;
    for (uint32_t i = 0; i < group->GetChildCount(); ++i) {
        Object* copy = factory->CreateObjectCopy(group->GetChildAt(i), 0);
        if (copy == nullptr) continue;
        AddChild(copy, false, kAppend);
        copy->Release();  // the parent link keeps it
    }
    return true;
}

bool ObjectGroupAttributes::SearchReferencedResources(uint32_t kind, ResourceRefArray& list, bool onlyModified,
                                                      bool skipModel) {
    bool appended = false;
    for (Object* child : m_children) {
        // The call stands left of the ||, so each child is searched even after an earlier one has
        // appended something.
        appended = child->SearchReferencedResources(kind, list, onlyModified, skipModel) || appended;
    }
    return appended;
}

bool ObjectGroupAttributes::SearchReferencedModels(uint32_t flag, Array<ObjectModel*>& list) {
    bool appended = false;
    for (Object* child : m_children) appended = child->SearchReferencedModels(flag, list) || appended;
    return appended;
}

bool ObjectGroupAttributes::GetBoundingBox(Box& box) {
    if (m_children.GetCount() == 0) return false;
    // Starts from the first child's box, not from a default one, whose corners would stretch the
    // union. Children spanning x 2 to 3 and 5 to 7 give 2 to 7.
    box = m_children[0]->GetBoundingBox();
    for (uint32_t i = 1; i < m_children.GetCount(); ++i) {
        const Box& other = m_children[i]->GetBoundingBox();
        box.min.x = other.min.x < box.min.x ? other.min.x : box.min.x;
        box.min.y = other.min.y < box.min.y ? other.min.y : box.min.y;
        box.min.z = other.min.z < box.min.z ? other.min.z : box.min.z;
        box.max.x = other.max.x > box.max.x ? other.max.x : box.max.x;
        box.max.y = other.max.y > box.max.y ? other.max.y : box.max.y;
        box.max.z = other.max.z > box.max.z ? other.max.z : box.max.z;
    }
    return true;
}

}  // namespace EngineCore
}  // namespace Nalvora
