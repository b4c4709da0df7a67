// The light attributes of an object: a point or directional light.
//
// This version has the base behaviour only: no record of its own yet (Load and Save answer false) and no box.
// Memory contract: made and destroyed by ObjectAttributes::Create and Destroy (kMemoryTagObjects). Main thread
// only.
#pragma once

#include "EngineCore/HighLevel/Object/ObjectAttributes.h"

namespace Nalvora {
namespace EngineCore {

class ObjectLightAttributes : public ObjectAttributes {
public:
    bool Load(File& /*file*/, uint8_t /*version*/) override { return false; }
    bool Save(File& /*file*/) const override { return false; }
    bool GetBoundingBox(Box& /*box*/) override { return false; }
};

}  // namespace EngineCore
}  // namespace Nalvora
