// The sfx package's functions, kept by concern outside its table's file (AIScriptAPI_Sfx.cpp): particle emitters
// (AIScriptAPI_SfxEmitters.cpp), force fields (AIScriptAPI_SfxFields.cpp) and polygon trails
// (AIScriptAPI_SfxTrails.cpp), with the readers they share. Every function takes an object handle first and
// works on the object's sfx attributes; a handle that names no object (another kind included), or an object
// without sfx attributes, gives the function's default, and an emitter, field or trail index at or past its
// list's count (a negative one included) the same. Each is a template over the call (AttributeCalls), made in
// its own file for scripts and plug-ins, so a script function and its native share one body. Main thread only
// (inside AI calls).
#pragma once

#include <cstdint>

#include "EngineCore/HighLevel/AI/API/AIScriptAPI_AttributeCalls.h"
#include "EngineCore/HighLevel/Object/Object.h"

namespace Nalvora {
namespace EngineCore {

class ObjectSfxAttributes;

namespace SfxPackage {

// The sfx attributes of the object of argument 1, with its transform when asked for; null for no handle, a
// stale one, one of another kind, or an object without the sfx type.
template <class Call>
ObjectSfxAttributes* SfxOf(const Call& call, const Transform** transform = nullptr) {
    Object* object = call.GetObject(1);
    if (object == nullptr || !object->HasType(kTypeSfx)) return nullptr;
    if (transform != nullptr) *transform = &object->GetTransform();
    return object->GetSfxAttributes();
}

// --- Emitters ---
template <class Call>
int GetParticleEmitterCount(Call& call);
template <class Call>
int StartParticleEmitterAt(Call& call);
template <class Call>
int StartAllParticleEmitters(Call& call);
template <class Call>
int StopParticleEmitterAt(Call& call);
template <class Call>
int StopAllParticleEmitters(Call& call);
template <class Call>
int PauseParticleEmitterAt(Call& call);
template <class Call>
int PauseAllParticleEmitters(Call& call);
template <class Call>
int SetParticleEmitterTranslationAt(Call& call);
template <class Call>
int SetParticleEmitterRotationAt(Call& call);
template <class Call>
int SetParticleEmitterUniformScaleAt(Call& call);
template <class Call>
int SetParticleEmitterGenerationRateAt(Call& call);
template <class Call>
int SetParticleEmitterLifeTimeFactorAt(Call& call);
template <class Call>
int SetParticleEmitterInitialSpeedFactorAt(Call& call);
template <class Call>
int SetParticleEmitterInitialCountFactorAt(Call& call);
template <class Call>
int SetParticleEmitterMaxCountLimitAt(Call& call);
template <class Call>
int GetParticleEmitterUniformScaleAt(Call& call);
template <class Call>
int GetParticleEmitterGenerationRateAt(Call& call);
template <class Call>
int GetParticleEmitterLifeTimeFactorAt(Call& call);
template <class Call>
int GetParticleEmitterInitialSpeedFactorAt(Call& call);
template <class Call>
int GetParticleEmitterInitialCountFactorAt(Call& call);
template <class Call>
int GetParticleEmitterMaxCountLimitAt(Call& call);
template <class Call>
int GetParticleEmitterAliveParticleCountAt(Call& call);
template <class Call>
int GetParticleEmitterAliveParticlePositionAt(Call& call);
template <class Call>
int GetParticleEmitterAliveParticleSizeAt(Call& call);
template <class Call>
int SetParticleEmitterOpacityAt(Call& call);
template <class Call>
int GetParticleEmitterOpacityAt(Call& call);
template <class Call>
int GetParticleEmitterNameAt(Call& call);
template <class Call>
int SetParticleEmitterKillBoxAt(Call& call);
template <class Call>
int GetParticleEmitterKillBoxAt(Call& call);
template <class Call>
int SetParticleEmitterUseKillBoxAt(Call& call);
template <class Call>
int GetParticleEmitterUseKillBoxAt(Call& call);
template <class Call>
int SetParticleEmitterUseCustomForce(Call& call);
template <class Call>
int GetParticleEmitterUseCustomForce(Call& call);
template <class Call>
int SetParticleEmitterCustomForce(Call& call);
template <class Call>
int GetParticleEmitterCustomForce(Call& call);
template <class Call>
int SetParticleEmitterPositionAt(Call& call);
template <class Call>
int SetParticleEmitterOrientationAt(Call& call);

// --- Force fields ---
template <class Call>
int AddParticleAttractorField(Call& call);
template <class Call>
int RemoveParticleAttractorField(Call& call);
template <class Call>
int RemoveAllParticleAttractorFields(Call& call);
template <class Call>
int GetParticleAttractorFieldCount(Call& call);
template <class Call>
int GetParticleAttractorFieldShapeType(Call& call);
template <class Call>
int SetParticleAttractorFieldStrength(Call& call);
template <class Call>
int GetParticleAttractorFieldStrength(Call& call);
template <class Call>
int SetParticleAttractorFieldPointPosition(Call& call);
template <class Call>
int GetParticleAttractorFieldPointPosition(Call& call);
template <class Call>
int AddParticleVortexField(Call& call);
template <class Call>
int RemoveParticleVortexField(Call& call);
template <class Call>
int RemoveAllParticleVortexFields(Call& call);
template <class Call>
int SetParticleVortexFieldStrength(Call& call);
template <class Call>
int GetParticleVortexFieldStrength(Call& call);
template <class Call>
int SetParticleVortexFieldOrbitalSpeed(Call& call);
template <class Call>
int GetParticleVortexFieldOrbitalSpeed(Call& call);
template <class Call>
int SetParticleVortexFieldOrbitalSpeedDamping(Call& call);
template <class Call>
int GetParticleVortexFieldOrbitalSpeedDamping(Call& call);
template <class Call>
int SetParticleVortexFieldRadialPull(Call& call);
template <class Call>
int GetParticleVortexFieldRadialPull(Call& call);
template <class Call>
int SetParticleVortexFieldRadialPullDamping(Call& call);
template <class Call>
int GetParticleVortexFieldRadialPullDamping(Call& call);
template <class Call>
int SetParticleVortexFieldAxialDrop(Call& call);
template <class Call>
int GetParticleVortexFieldAxialDrop(Call& call);
template <class Call>
int SetParticleVortexFieldAxialDropDamping(Call& call);
template <class Call>
int GetParticleVortexFieldAxialDropDamping(Call& call);
template <class Call>
int SetParticleVortexFieldPosition(Call& call);
template <class Call>
int AddParticleTurbulenceField(Call& call);
template <class Call>
int RemoveParticleTurbulenceField(Call& call);
template <class Call>
int RemoveAllParticleTurbulenceFields(Call& call);
template <class Call>
int SetParticleTurbulenceFieldStrength(Call& call);
template <class Call>
int GetParticleTurbulenceFieldStrength(Call& call);
template <class Call>
int SetParticleTurbulenceFieldFrequency(Call& call);
template <class Call>
int GetParticleTurbulenceFieldFrequency(Call& call);

// --- Trails ---
template <class Call>
int GetTrailCount(Call& call);
template <class Call>
int SetTrailAnchor0At(Call& call);
template <class Call>
int SetTrailAnchor1At(Call& call);
template <class Call>
int SetTrailOpacityAt(Call& call);
template <class Call>
int GetTrailOpacityAt(Call& call);
template <class Call>
int StartTrailAt(Call& call);
template <class Call>
int PauseTrailAt(Call& call);
template <class Call>
int StopTrailAt(Call& call);
template <class Call>
int StartAllTrails(Call& call);
template <class Call>
int PauseAllTrails(Call& call);
template <class Call>
int StopAllTrails(Call& call);

}  // namespace SfxPackage
}  // namespace EngineCore
}  // namespace Nalvora
