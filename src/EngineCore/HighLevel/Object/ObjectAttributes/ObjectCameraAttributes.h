// The camera attributes of an object: what it sees and how it projects it.
//
// This version has the base behaviour only: no record of its own yet (Load and Save answer false) and no box.
// Memory contract: made and destroyed by ObjectAttributes::Create and Destroy (kMemoryTagObjects). Main thread
// only.
#pragma once

#include "EngineCore/HighLevel/Object/ObjectAttributes.h"

namespace Nalvora {
namespace EngineCore {

class ObjectCameraAttributes : public ObjectAttributes {
public:
    bool Load(File& /*file*/, uint8_t /*version*/) override { return false; }
    bool Save(File& /*file*/) const override { return false; }
    bool GetBoundingBox(Box& /*box*/) override { return false; }
};

}  // namespace EngineCore
}  // namespace Nalvora
