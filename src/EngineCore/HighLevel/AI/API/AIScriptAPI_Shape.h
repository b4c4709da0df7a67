// The script package "shape": what shape objects show: their meshes, subsets, materials, overrides and maps. Its
// vertex colour, skeleton and curve entries join its table as the package grows.
//
// A stateless singleton over static tables, made by InitScriptAPIPackages. Main thread only (inside AI calls).
#pragma once

#include "EngineCore/HighLevel/AI/API/ScriptAPI.h"

namespace Nalvora {
namespace EngineCore {

// Natives without a slot, which plug-ins cannot reach: the custom translation, rotation and uniform scale of a
// skeleton joint (hObject, sJointName, then three numbers, three angles in degrees, or one number).
int Native_shape_setSkeletonJointTranslation(int argumentCount, const Q3VX::AIVariable* arguments, Q3VX::AIVariable* results);
int Native_shape_setSkeletonJointRotation(int argumentCount, const Q3VX::AIVariable* arguments, Q3VX::AIVariable* results);
int Native_shape_setSkeletonJointUniformScale(int argumentCount, const Q3VX::AIVariable* arguments, Q3VX::AIVariable* results);

class AIScriptAPI_Shape : public StaticScriptAPIPackage {
public:
    static AIScriptAPI_Shape& GetInstance();

private:
    AIScriptAPI_Shape();
};

}  // namespace EngineCore
}  // namespace Nalvora
