// The group attributes of an object: the child objects it holds, in order.
//
// This version has the base behaviour only: no record of its own yet (Load and Save answer false) and no box.
// Memory contract: made and destroyed by ObjectAttributes::Create and Destroy (kMemoryTagObjects). Main thread
// only.
#pragma once

#include "EngineCore/HighLevel/Object/ObjectAttributes.h"

namespace Nalvora {
namespace EngineCore {

class ObjectGroupAttributes : public ObjectAttributes {
public:
    bool Load(File& /*file*/, uint8_t /*version*/) override { return false; }
    bool Save(File& /*file*/) const override { return false; }
    bool GetBoundingBox(Box& /*box*/) override { return false; }

    // The children, in order (none until groups gain their children).
    uint32_t GetChildCount() const { return m_children.GetCount(); }
    Object* GetChildAt(uint32_t index) const { return m_children[index]; }

private:
    Array<Object*, kMemoryTagObjects> m_children;
};

}  // namespace EngineCore
}  // namespace Nalvora
