// The group attributes of an object: the child objects it holds, in order, linked under the owner.
//
// Each child's reference is held by its parent link (Object::SetParent with a parent takes one, with none drops
// it), so a child the group detaches and nothing else holds is destroyed. Children follow the owner's scene.
// Memory contract: made and destroyed by ObjectAttributes::Create and Destroy (kMemoryTagObjects); the child
// array grows by the Array rule under kMemoryTagObjects. Main thread only.
#pragma once

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes.h"

namespace Nalvora {
namespace EngineCore {

class ObjectGroupAttributes : public ObjectAttributes {
public:
    // The index AddChild takes to append.
    static constexpr uint32_t kAppend = 0xFFFFFFFFu;
    // Nested group records deeper than this are not read: their children are skipped with a warning.
    static constexpr uint32_t kMaxLoadDepth = 128;

    // Detaches every child keeping its world placement.
    ~ObjectGroupAttributes() override;

    // The children's records, each in a section of its own after the count.
    bool Load(File& file, uint8_t version) override;
    bool Save(File& file) const override;
    // Replaces the children by copies of the source's children (none when it has no group). True.
    bool CopyFrom(const Object& source) override;
    bool SearchReferencedResources(uint32_t kind, ResourceRefArray& list, bool onlyModified, bool skipModel) override;
    bool SearchReferencedModels(uint32_t flag, Array<ObjectModel*>& list) override;
    // The union of the children's world boxes; false without children.
    bool GetBoundingBox(Box& box) override;

    // Links the child under the owner (keepGlobal keeps its world placement) and inserts it before the entry at
    // index (kAppend or the count appends). True, changing nothing, when it is already a child; false for
    // null, the owner itself or one of the owner's ancestors. The child moves to the owner's scene and leaves
    // any group it was in.
    bool AddChild(Object* child, bool keepGlobal = false, uint32_t index = kAppend);
    // Detaches the child keeping its world placement; false when it is not a child.
    bool RemoveChild(Object* child);
    // Detaches the child at the index; false beyond the list.
    bool RemoveChildAt(uint32_t index, bool keepGlobal);
    // Detaches every child in order.
    void RemoveAllChildren(bool keepGlobal = true);
    // The child's index, or kAppend (0xFFFFFFFF) when it is not a child.
    uint32_t IndexOfChild(const Object* child) const;
    // Sets or clears kObjectVisible on every direct child.
    void SetChildrenVisible(bool visible);

    uint32_t GetChildCount() const { return m_children.GetCount(); }
    Object* GetChildAt(uint32_t index) const { return m_children[index]; }

private:
    // Drops the entry at the index and unlinks its child when it still hangs under the owner.
    void DetachAt(uint32_t index, bool keepGlobal);
    // Sets the bounds-out-of-date bit of the owner and its ancestors.
    void MarkOwnerChanged();

    Array<Object*, kMemoryTagObjects> m_children;
};

}  // namespace EngineCore
}  // namespace Nalvora
