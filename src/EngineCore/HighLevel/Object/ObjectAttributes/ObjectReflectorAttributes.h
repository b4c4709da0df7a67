// The reflector attributes of an object: the reflection and refraction of the scene through render maps.
//
// This version has the base behaviour only: no record of its own yet (Load and Save answer false) and no box.
// Memory contract: made and destroyed by ObjectAttributes::Create and Destroy (kMemoryTagObjects). Main thread
// only.
#pragma once

#include "EngineCore/HighLevel/Object/ObjectAttributes.h"

namespace Nalvora {
namespace EngineCore {

class ObjectReflectorAttributes : public ObjectAttributes {
public:
    bool Load(File& /*file*/, uint8_t /*version*/) override { return false; }
    bool Save(File& /*file*/) const override { return false; }
    bool GetBoundingBox(Box& /*box*/) override { return false; }
};

}  // namespace EngineCore
}  // namespace Nalvora
