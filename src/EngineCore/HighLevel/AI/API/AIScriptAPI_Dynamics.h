// The script package "dynamics": rigid bodies, forces, velocities and joints of objects, through each object's
// dynamics controller. 113 functions (the last ten older names and stubs) and 6 constants: kTypeSphere,
// kTypeBox, kTypeCapsule and kAxisX, kAxisY, kAxisZ.
//
// A stateless singleton over static tables, made by InitScriptAPIPackages. Main thread only (inside AI calls).
#pragma once

#include "EngineCore/HighLevel/AI/API/ScriptAPI.h"

namespace Nalvora {
namespace EngineCore {

// Natives without a slot, which plug-ins cannot reach: dynamics.setCenterOfGravityOffset ( hObject, nX, nY,
// nZ ) does nothing; dynamics.getCenterOfGravityOffset ( hObject ) gives three zeros.
int Native_dynamics_setCenterOfGravityOffset(int argumentCount, const Q3VX::AIVariable* arguments, Q3VX::AIVariable* results);
int Native_dynamics_getCenterOfGravityOffset(int argumentCount, const Q3VX::AIVariable* arguments, Q3VX::AIVariable* results);

class AIScriptAPI_Dynamics : public StaticScriptAPIPackage {
public:
    static AIScriptAPI_Dynamics& GetInstance();

private:
    AIScriptAPI_Dynamics();
};

}  // namespace EngineCore
}  // namespace Nalvora
