// The shape attributes of an object: the mesh instance it shows.
//
// This version has the base behaviour only: no record of its own yet (Load and Save answer false) and no box.
// Memory contract: made and destroyed by ObjectAttributes::Create and Destroy (kMemoryTagObjects). Main thread
// only.
#pragma once

#include "EngineCore/HighLevel/Object/ObjectAttributes.h"

namespace Nalvora {
namespace EngineCore {

class GFXMeshInstance;

class ObjectShapeAttributes : public ObjectAttributes {
public:
    bool Load(File& /*file*/, uint8_t /*version*/) override { return false; }
    bool Save(File& /*file*/) const override { return false; }
    bool GetBoundingBox(Box& /*box*/) override { return false; }

    // The mesh instance the shape shows, or null (not owned in this version).
    GFXMeshInstance* GetMeshInstance() const { return m_meshInstance; }
    void SetMeshInstance(GFXMeshInstance* instance) { m_meshInstance = instance; }

private:
    GFXMeshInstance* m_meshInstance = nullptr;
};

}  // namespace EngineCore
}  // namespace Nalvora
