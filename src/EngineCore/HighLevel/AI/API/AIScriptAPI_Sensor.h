// The script package "sensor": the sensor list of an object by handle (kind 2), its boxes and spheres in the
// object's local space, set and read in global, parent or local space, their IDs, active bits and the
// category and mask bits by which the scene pairs them. 22 entries; two constants, the shape types
// kShapeTypeBox (2) and kShapeTypeSphere (1).
//
// A stateless singleton over static tables, made by InitScriptAPIPackages. Main thread only (inside AI calls).
#pragma once

#include "EngineCore/HighLevel/AI/API/ScriptAPI.h"

namespace Nalvora {
namespace EngineCore {

class AIScriptAPI_Sensor : public StaticScriptAPIPackage {
public:
    static AIScriptAPI_Sensor& GetInstance();

private:
    AIScriptAPI_Sensor();
};

}  // namespace EngineCore
}  // namespace Nalvora
