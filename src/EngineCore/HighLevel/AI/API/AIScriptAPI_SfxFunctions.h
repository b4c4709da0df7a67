// The sfx package's functions, kept by concern outside its table's file (AIScriptAPI_Sfx.cpp): particle emitters
// (AIScriptAPI_SfxEmitters.cpp), force fields (AIScriptAPI_SfxFields.cpp) and polygon trails
// (AIScriptAPI_SfxTrails.cpp), with the argument readers and space conversions they share. Every function takes
// an object handle first and works on the object's sfx attributes; a handle that names no object, or an object
// without sfx attributes, gives the function's default. Main thread only (inside AI calls).
#pragma once

#include <lua.hpp>

#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/LowLevel/Core/Math/MathTypes.h"

namespace Nalvora {
namespace EngineCore {

class ObjectSfxAttributes;
class Transform;

namespace SfxPackage {

// The sfx attributes of the handle argument's object, with its transform; null for no handle, a stale one, one
// of another kind, or an object without the sfx type.
ObjectSfxAttributes* SfxArgument(lua_State* state, int index, const Transform** transform = nullptr);

// A space argument truncated toward zero: 0 global, 1 parent, anything else the object's local space.
enum SfxSpace { kSfxGlobalSpace = 0, kSfxParentSpace = 1, kSfxLocalSpace = 2 };
SfxSpace SpaceArgument(lua_State* state, int index);

// Three number arguments from the position on.
inline Vector3 VectorArguments(lua_State* state, int index) {
    return Vector3(ReadScriptNumber(state, index), ReadScriptNumber(state, index + 1),
                   ReadScriptNumber(state, index + 2));
}
inline int PushVector(lua_State* state, const Vector3& v) { return PushScriptNumbers(state, v.x, v.y, v.z); }
inline int PushNils(lua_State* state, int count) {
    for (int i = 0; i < count; ++i) lua_pushnil(state);
    return count;
}

// A point given in the space brought into the object's local space (translation, rotation, scale and shear
// from global space; translation, rotation and scale from the parent's).
Vector3 PointToLocal(const Transform& transform, Vector3 point, SfxSpace space);
// The same for a direction: every step but the translation.
Vector3 DirectionToLocal(const Transform& transform, Vector3 direction, SfxSpace space);
// A local point brought into the space with every step.
Vector3 PointFromLocal(const Transform& transform, Vector3 point, SfxSpace space);

// --- Emitters ---
int GetParticleEmitterCount(lua_State* state);
int StartParticleEmitterAt(lua_State* state);
int StartAllParticleEmitters(lua_State* state);
int StopParticleEmitterAt(lua_State* state);
int StopAllParticleEmitters(lua_State* state);
int PauseParticleEmitterAt(lua_State* state);
int PauseAllParticleEmitters(lua_State* state);
int SetParticleEmitterTranslationAt(lua_State* state);
int SetParticleEmitterRotationAt(lua_State* state);
int SetParticleEmitterUniformScaleAt(lua_State* state);
int SetParticleEmitterGenerationRateAt(lua_State* state);
int SetParticleEmitterLifeTimeFactorAt(lua_State* state);
int SetParticleEmitterInitialSpeedFactorAt(lua_State* state);
int SetParticleEmitterInitialCountFactorAt(lua_State* state);
int SetParticleEmitterMaxCountLimitAt(lua_State* state);
int GetParticleEmitterUniformScaleAt(lua_State* state);
int GetParticleEmitterGenerationRateAt(lua_State* state);
int GetParticleEmitterLifeTimeFactorAt(lua_State* state);
int GetParticleEmitterInitialSpeedFactorAt(lua_State* state);
int GetParticleEmitterInitialCountFactorAt(lua_State* state);
int GetParticleEmitterMaxCountLimitAt(lua_State* state);
int GetParticleEmitterAliveParticleCountAt(lua_State* state);
int GetParticleEmitterAliveParticlePositionAt(lua_State* state);
int GetParticleEmitterAliveParticleSizeAt(lua_State* state);
int SetParticleEmitterOpacityAt(lua_State* state);
int GetParticleEmitterOpacityAt(lua_State* state);
int GetParticleEmitterNameAt(lua_State* state);
int SetParticleEmitterKillBoxAt(lua_State* state);
int GetParticleEmitterKillBoxAt(lua_State* state);
int SetParticleEmitterUseKillBoxAt(lua_State* state);
int GetParticleEmitterUseKillBoxAt(lua_State* state);
int SetParticleEmitterUseCustomForce(lua_State* state);
int GetParticleEmitterUseCustomForce(lua_State* state);
int SetParticleEmitterCustomForce(lua_State* state);
int GetParticleEmitterCustomForce(lua_State* state);
int SetParticleEmitterPositionAt(lua_State* state);
int SetParticleEmitterOrientationAt(lua_State* state);

// --- Force fields ---
int AddParticleAttractorField(lua_State* state);
int RemoveParticleAttractorField(lua_State* state);
int RemoveAllParticleAttractorFields(lua_State* state);
int GetParticleAttractorFieldCount(lua_State* state);
int GetParticleAttractorFieldShapeType(lua_State* state);
int SetParticleAttractorFieldStrength(lua_State* state);
int GetParticleAttractorFieldStrength(lua_State* state);
int SetParticleAttractorFieldPointPosition(lua_State* state);
int GetParticleAttractorFieldPointPosition(lua_State* state);
int AddParticleVortexField(lua_State* state);
int RemoveParticleVortexField(lua_State* state);
int RemoveAllParticleVortexFields(lua_State* state);
int SetParticleVortexFieldStrength(lua_State* state);
int GetParticleVortexFieldStrength(lua_State* state);
int SetParticleVortexFieldOrbitalSpeed(lua_State* state);
int GetParticleVortexFieldOrbitalSpeed(lua_State* state);
int SetParticleVortexFieldOrbitalSpeedDamping(lua_State* state);
int GetParticleVortexFieldOrbitalSpeedDamping(lua_State* state);
int SetParticleVortexFieldRadialPull(lua_State* state);
int GetParticleVortexFieldRadialPull(lua_State* state);
int SetParticleVortexFieldRadialPullDamping(lua_State* state);
int GetParticleVortexFieldRadialPullDamping(lua_State* state);
int SetParticleVortexFieldAxialDrop(lua_State* state);
int GetParticleVortexFieldAxialDrop(lua_State* state);
int SetParticleVortexFieldAxialDropDamping(lua_State* state);
int GetParticleVortexFieldAxialDropDamping(lua_State* state);
int SetParticleVortexFieldPosition(lua_State* state);
int AddParticleTurbulenceField(lua_State* state);
int RemoveParticleTurbulenceField(lua_State* state);
int RemoveAllParticleTurbulenceFields(lua_State* state);
int SetParticleTurbulenceFieldStrength(lua_State* state);
int GetParticleTurbulenceFieldStrength(lua_State* state);
int SetParticleTurbulenceFieldFrequency(lua_State* state);
int GetParticleTurbulenceFieldFrequency(lua_State* state);

// --- Trails ---
int GetTrailCount(lua_State* state);
int SetTrailAnchor0At(lua_State* state);
int SetTrailAnchor1At(lua_State* state);
int SetTrailOpacityAt(lua_State* state);
int GetTrailOpacityAt(lua_State* state);
int StartTrailAt(lua_State* state);
int PauseTrailAt(lua_State* state);
int StopTrailAt(lua_State* state);
int StartAllTrails(lua_State* state);
int PauseAllTrails(lua_State* state);
int StopAllTrails(lua_State* state);

}  // namespace SfxPackage
}  // namespace EngineCore
}  // namespace Nalvora
