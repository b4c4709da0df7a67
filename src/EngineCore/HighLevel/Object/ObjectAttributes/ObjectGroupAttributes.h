// The group attributes of an object: the child objects it holds, in order.
//
// This version holds the children and copies them; no record of its own yet (Load and Save answer false) and no
// box. Memory contract: made and destroyed by ObjectAttributes::Create and Destroy (kMemoryTagObjects); the
// child array grows by the Array rule under kMemoryTagObjects; each child entry holds one reference. Main
// thread only.
#pragma once

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes.h"

namespace Nalvora {
namespace EngineCore {

class ObjectGroupAttributes : public ObjectAttributes {
public:
    bool Load(File& /*file*/, uint8_t /*version*/) override { return false; }
    bool Save(File& /*file*/) const override { return false; }
    bool GetBoundingBox(Box& /*box*/) override { return false; }

    // Detaches the children linked under the owner and releases every child.
    ~ObjectGroupAttributes() override { RemoveAllChildren(); }

    // Replaces the children by copies of the source group's children (ObjectFactory::CreateObjectCopy), each
    // linked under the owner in the same order; a child that cannot be copied leaves a null entry. True.
    bool CopyFrom(const Object& source) override;
    // Detaches the children linked under the owner and releases every child; the array is emptied.
    void RemoveAllChildren();

    // The children, in order. AddChild appends one with a reference of the group's (null entries are kept
    // as they are).
    void AddChild(Object* child) {
        if (child) child->AddRef();
        m_children.Add(child);
    }
    uint32_t GetChildCount() const { return m_children.GetCount(); }
    Object* GetChildAt(uint32_t index) const { return m_children[index]; }

private:
    Array<Object*, kMemoryTagObjects> m_children;
};

}  // namespace EngineCore
}  // namespace Nalvora
