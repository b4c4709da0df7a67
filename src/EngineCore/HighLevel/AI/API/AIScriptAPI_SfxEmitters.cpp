// The sfx package's particle emitters: start, pause and stop, placement in global, parent or local space, the
// emission factors and limits with the clamps scripts get, opacity, kill box, custom force, and reads of the
// drawn particles; each body serves the script function and its native.
//
// A simulation step on the particle updater thread reads an emitter's factors, limits, kill box, custom force
// and options, so a setter of one of those waits for the emitter's step in flight first. The particles read
// are the drawn ones, which only the main thread writes (a step works on its own copy); a particle index at or
// past the alive count reads nothing, so it never reaches outside the particle array.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_SfxFunctions.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectSfxAttributes.h"
#include "EngineCore/LowLevel/Core/Math/Transform.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleSystem.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleSystemInstance.h"

namespace Nalvora {
namespace EngineCore {
namespace SfxPackage {

namespace {

using AttributeCalls::DirectionToLocal;
using AttributeCalls::PointToLocal;

constexpr float kDegreesToRadians = 0.017453292f;
// The emitter keeps the initial speed as this many times the script's factor.
constexpr float kInitialSpeedScale = 8.0f;
constexpr float kMinLifeTimeFactor = 0.0001f;
constexpr float kKillBoxDefault = 9999.0f;

// The emitter at the index argument (position 2) of the object's sfx attributes; null when the handle, the
// object or the index fails. The object's transform goes out when asked for.
template <class Call>
GFXParticleSystemInstance* EmitterOf(const Call& call, const Transform** transform = nullptr) {
    ObjectSfxAttributes* sfx = SfxOf(call, transform);
    uint32_t index = 0;
    if (sfx == nullptr || !call.Index(2, sfx->GetParticleSystemCount(), index)) return nullptr;
    return sfx->GetParticleSystemAt(index);
}

// The same emitter, once no simulation step of it is in flight: for changes of what a step reads.
template <class Call>
GFXParticleSystemInstance* EmitterToChange(const Call& call) {
    GFXParticleSystemInstance* emitter = EmitterOf(call);
    if (emitter != nullptr) emitter->WaitForStep();
    return emitter;
}

// One operation on every emitter of the object's sfx attributes, in list order.
template <class Call>
int ForEachEmitter(Call& call, void (GFXParticleSystemInstance::*operation)()) {
    if (ObjectSfxAttributes* sfx = SfxOf(call)) {
        for (uint32_t i = 0; i < sfx->GetParticleSystemCount(); ++i) {
            if (GFXParticleSystemInstance* emitter = sfx->GetParticleSystemAt(i)) (emitter->*operation)();
        }
    }
    return call.ReturnNothing();
}

// One emitter operation without arguments.
template <class Call>
int ForEmitter(Call& call, void (GFXParticleSystemInstance::*operation)()) {
    if (GFXParticleSystemInstance* emitter = EmitterOf(call)) (emitter->*operation)();
    return call.ReturnNothing();
}

// A number setting of the emitter read back, or the fallback when the emitter fails.
template <class Call>
int ReturnSetting(Call& call, float (GFXParticleSystemInstance::*getter)() const, float scale = 1.0f) {
    const GFXParticleSystemInstance* emitter = EmitterOf(call);
    return call.ReturnNumber(emitter != nullptr ? (emitter->*getter)() * scale : 1.0f);
}

// Lower bounds and a [0, 1] range that take NaN to the bound.
float AtLeast(float value, float minimum) { return value > minimum ? value : minimum; }
float UnitRange(float value) { return value >= 1.0f ? 1.0f : value > 0.0f ? value : 0.0f; }

// Degrees about x, y and z from the position as the script's Euler rotation: w negated after the product.
template <class Call>
Quaternion EulerArguments(const Call& call, int index) {
    const Vector3 angles = call.Vector(index) * kDegreesToRadians;
    Quaternion q;
    q.SetEulerAngles(angles.x, angles.y, angles.z);
    q.w = -q.w;
    return q;
}

void SetOption(GFXParticleSystemInstance& emitter, uint16_t option, bool isOn) {
    const uint16_t flags = emitter.GetOptionFlags();
    emitter.SetOptionFlags(isOn ? static_cast<uint16_t>(flags | option) : static_cast<uint16_t>(flags & ~option));
}

template <class Call>
int SetOptionOf(Call& call, uint16_t option) {
    if (GFXParticleSystemInstance* emitter = EmitterToChange(call)) SetOption(*emitter, option, call.Boolean(3));
    return call.ReturnNothing();
}

template <class Call>
int ReturnOption(Call& call, uint16_t option) {
    const GFXParticleSystemInstance* emitter = EmitterOf(call);
    return call.ReturnBoolean(emitter != nullptr && (emitter->GetOptionFlags() & option) != 0);
}

// The alive particle at argument 3 of the emitter, or null when the index is at or past the alive count; the
// particle index is read only once the emitter is found.
template <class Call>
const GFXParticleSystemInstance::Particle* ParticleOf(const Call& call) {
    const GFXParticleSystemInstance* emitter = EmitterOf(call);
    if (emitter == nullptr || emitter->GetParticles() == nullptr) return nullptr;
    uint32_t particle = 0;
    if (!call.Index(3, emitter->GetLiveCount(), particle)) return nullptr;
    return &emitter->GetParticles()[particle];
}

}  // namespace

// --- Count, start, pause and stop ---

template <class Call>
int GetParticleEmitterCount(Call& call) {
    const ObjectSfxAttributes* sfx = SfxOf(call);
    return call.ReturnUnsigned(sfx != nullptr ? sfx->GetParticleSystemCount() : 0u);
}

template <class Call>
int StartParticleEmitterAt(Call& call) {
    return ForEmitter(call, &GFXParticleSystemInstance::Start);
}

template <class Call>
int StartAllParticleEmitters(Call& call) {
    return ForEachEmitter(call, &GFXParticleSystemInstance::Start);
}

template <class Call>
int StopParticleEmitterAt(Call& call) {
    return ForEmitter(call, &GFXParticleSystemInstance::Stop);
}

template <class Call>
int StopAllParticleEmitters(Call& call) {
    return ForEachEmitter(call, &GFXParticleSystemInstance::Stop);
}

template <class Call>
int PauseParticleEmitterAt(Call& call) {
    return ForEmitter(call, &GFXParticleSystemInstance::Pause);
}

template <class Call>
int PauseAllParticleEmitters(Call& call) {
    return ForEachEmitter(call, &GFXParticleSystemInstance::Pause);
}

// --- Placement (a step takes its own copy when it begins) ---

template <class Call>
int SetParticleEmitterTranslationAt(Call& call) {
    const Transform* transform = nullptr;
    if (GFXParticleSystemInstance* emitter = EmitterOf(call, &transform)) {
        emitter->SetPosition(PointToLocal(*transform, call.Vector(3), call.LocalSpace(6)));
    }
    return call.ReturnNothing();
}

template <class Call>
int SetParticleEmitterRotationAt(Call& call) {
    const Transform* transform = nullptr;
    GFXParticleSystemInstance* emitter = EmitterOf(call, &transform);
    if (emitter == nullptr) return call.ReturnNothing();
    Quaternion q = EulerArguments(call, 3);
    switch (call.LocalSpace(6)) {
        case kAttributeGlobalSpace:
            transform->ApplyInverseGlobalRotation(q);
            break;
        case kAttributeParentSpace:
            transform->ApplyInverseRotation(q);
            break;
        case kAttributeLocalSpace:
            break;
    }
    emitter->SetOrientation(q);
    return call.ReturnNothing();
}

template <class Call>
int SetParticleEmitterPositionAt(Call& call) {
    if (GFXParticleSystemInstance* emitter = EmitterOf(call)) emitter->SetPosition(call.Vector(3));
    return call.ReturnNothing();
}

template <class Call>
int SetParticleEmitterOrientationAt(Call& call) {
    if (GFXParticleSystemInstance* emitter = EmitterOf(call)) emitter->SetOrientation(EulerArguments(call, 3));
    return call.ReturnNothing();
}

// --- Emission factors and limits ---

template <class Call>
int SetParticleEmitterUniformScaleAt(Call& call) {
    if (GFXParticleSystemInstance* emitter = EmitterToChange(call)) {
        emitter->SetSizeFactor(AtLeast(call.Number(3), 0.0f));
    }
    return call.ReturnNothing();
}

template <class Call>
int SetParticleEmitterGenerationRateAt(Call& call) {
    if (GFXParticleSystemInstance* emitter = EmitterToChange(call)) {
        emitter->SetGenerationRateFactor(UnitRange(call.Number(3)));
    }
    return call.ReturnNothing();
}

template <class Call>
int SetParticleEmitterLifeTimeFactorAt(Call& call) {
    if (GFXParticleSystemInstance* emitter = EmitterToChange(call)) {
        emitter->SetLifeTimeFactor(AtLeast(call.Number(3), kMinLifeTimeFactor));
    }
    return call.ReturnNothing();
}

template <class Call>
int SetParticleEmitterInitialSpeedFactorAt(Call& call) {
    if (GFXParticleSystemInstance* emitter = EmitterToChange(call)) {
        emitter->SetInitialSpeedFactor(AtLeast(call.Number(3), 0.0f) * kInitialSpeedScale);
    }
    return call.ReturnNothing();
}

template <class Call>
int SetParticleEmitterInitialCountFactorAt(Call& call) {
    if (GFXParticleSystemInstance* emitter = EmitterToChange(call)) {
        emitter->SetInitialCountFactor(AtLeast(call.Number(3), 0.0f));
    }
    return call.ReturnNothing();
}

template <class Call>
int SetParticleEmitterMaxCountLimitAt(Call& call) {
    // The low 16 bits, unclamped: 70000 keeps 4464 and -1 keeps 65535.
    if (GFXParticleSystemInstance* emitter = EmitterToChange(call)) {
        emitter->SetMaxCountLimit(static_cast<uint16_t>(static_cast<uint32_t>(call.Integer(3))));
    }
    return call.ReturnNothing();
}

template <class Call>
int GetParticleEmitterUniformScaleAt(Call& call) {
    return ReturnSetting(call, &GFXParticleSystemInstance::GetSizeFactor);
}

template <class Call>
int GetParticleEmitterGenerationRateAt(Call& call) {
    return ReturnSetting(call, &GFXParticleSystemInstance::GetGenerationRateFactor);
}

template <class Call>
int GetParticleEmitterLifeTimeFactorAt(Call& call) {
    return ReturnSetting(call, &GFXParticleSystemInstance::GetLifeTimeFactor);
}

template <class Call>
int GetParticleEmitterInitialSpeedFactorAt(Call& call) {
    return ReturnSetting(call, &GFXParticleSystemInstance::GetInitialSpeedFactor, 1.0f / kInitialSpeedScale);
}

template <class Call>
int GetParticleEmitterInitialCountFactorAt(Call& call) {
    return ReturnSetting(call, &GFXParticleSystemInstance::GetInitialCountFactor);
}

// 1 without an emitter, not the new emitter's 8192.
template <class Call>
int GetParticleEmitterMaxCountLimitAt(Call& call) {
    const GFXParticleSystemInstance* emitter = EmitterOf(call);
    return call.ReturnUnsigned(emitter != nullptr ? emitter->GetMaxCountLimit() : 1u);
}

// --- Alive particles ---

template <class Call>
int GetParticleEmitterAliveParticleCountAt(Call& call) {
    const GFXParticleSystemInstance* emitter = EmitterOf(call);
    return call.ReturnUnsigned(emitter != nullptr ? emitter->GetLiveCount() : 0u);
}

template <class Call>
int GetParticleEmitterAliveParticlePositionAt(Call& call) {
    const GFXParticleSystemInstance::Particle* particle = ParticleOf(call);
    return particle != nullptr ? call.ReturnVector(particle->position) : call.ReturnNils(3);
}

template <class Call>
int GetParticleEmitterAliveParticleSizeAt(Call& call) {
    const GFXParticleSystemInstance::Particle* particle = ParticleOf(call);
    return particle != nullptr ? call.ReturnNumber(particle->size) : call.ReturnNil();
}

// --- Opacity, name, kill box and custom force ---

template <class Call>
int SetParticleEmitterOpacityAt(Call& call) {
    if (GFXParticleSystemInstance* emitter = EmitterOf(call)) emitter->SetOpacity(call.Number(3));
    return call.ReturnNothing();
}

template <class Call>
int GetParticleEmitterOpacityAt(Call& call) {
    return ReturnSetting(call, &GFXParticleSystemInstance::GetOpacity);
}

template <class Call>
int GetParticleEmitterNameAt(Call& call) {
    const GFXParticleSystemInstance* emitter = EmitterOf(call);
    const GFXParticleSystem* system = emitter != nullptr ? emitter->GetParticleSystem() : nullptr;
    return system != nullptr ? call.ReturnString(system->GetName()) : call.ReturnString("");
}

template <class Call>
int SetParticleEmitterKillBoxAt(Call& call) {
    // Stored as given: neither reordered nor checked.
    if (GFXParticleSystemInstance* emitter = EmitterToChange(call)) emitter->SetKillBox(call.Vector(3), call.Vector(6));
    return call.ReturnNothing();
}

template <class Call>
int GetParticleEmitterKillBoxAt(Call& call) {
    const GFXParticleSystemInstance* emitter = EmitterOf(call);
    if (emitter == nullptr) {
        return call.ReturnVectors(Vector3(-kKillBoxDefault, -kKillBoxDefault, -kKillBoxDefault),
                                  Vector3(kKillBoxDefault, kKillBoxDefault, kKillBoxDefault));
    }
    const Vector3* box = emitter->GetKillBox();
    return call.ReturnVectors(box[0], box[1]);
}

template <class Call>
int SetParticleEmitterUseKillBoxAt(Call& call) {
    return SetOptionOf(call, GFXParticleSystemInstance::kOptionKillBox);
}

template <class Call>
int GetParticleEmitterUseKillBoxAt(Call& call) {
    return ReturnOption(call, GFXParticleSystemInstance::kOptionKillBox);
}

template <class Call>
int SetParticleEmitterUseCustomForce(Call& call) {
    return SetOptionOf(call, GFXParticleSystemInstance::kOptionCustomForce);
}

template <class Call>
int GetParticleEmitterUseCustomForce(Call& call) {
    return ReturnOption(call, GFXParticleSystemInstance::kOptionCustomForce);
}

// A direction: turned, scaled and sheared into local space, never moved.
template <class Call>
int SetParticleEmitterCustomForce(Call& call) {
    const Transform* transform = nullptr;
    GFXParticleSystemInstance* emitter = EmitterOf(call, &transform);
    if (emitter == nullptr) return call.ReturnNothing();
    const Vector3 force = DirectionToLocal(*transform, call.Vector(3), call.LocalSpace(6));
    emitter->WaitForStep();
    emitter->SetCustomForce(force);
    return call.ReturnNothing();
}

template <class Call>
int GetParticleEmitterCustomForce(Call& call) {
    const GFXParticleSystemInstance* emitter = EmitterOf(call);
    return call.ReturnVector(emitter != nullptr ? emitter->GetCustomForce() : Vector3());
}

template int GetParticleEmitterCount(ScriptCall&);
template int GetParticleEmitterCount(NativeCall&);
template int StartParticleEmitterAt(ScriptCall&);
template int StartParticleEmitterAt(NativeCall&);
template int StartAllParticleEmitters(ScriptCall&);
template int StartAllParticleEmitters(NativeCall&);
template int StopParticleEmitterAt(ScriptCall&);
template int StopParticleEmitterAt(NativeCall&);
template int StopAllParticleEmitters(ScriptCall&);
template int StopAllParticleEmitters(NativeCall&);
template int PauseParticleEmitterAt(ScriptCall&);
template int PauseParticleEmitterAt(NativeCall&);
template int PauseAllParticleEmitters(ScriptCall&);
template int PauseAllParticleEmitters(NativeCall&);
template int SetParticleEmitterTranslationAt(ScriptCall&);
template int SetParticleEmitterTranslationAt(NativeCall&);
template int SetParticleEmitterRotationAt(ScriptCall&);
template int SetParticleEmitterRotationAt(NativeCall&);
template int SetParticleEmitterPositionAt(ScriptCall&);
template int SetParticleEmitterPositionAt(NativeCall&);
template int SetParticleEmitterOrientationAt(ScriptCall&);
template int SetParticleEmitterOrientationAt(NativeCall&);
template int SetParticleEmitterUniformScaleAt(ScriptCall&);
template int SetParticleEmitterUniformScaleAt(NativeCall&);
template int SetParticleEmitterGenerationRateAt(ScriptCall&);
template int SetParticleEmitterGenerationRateAt(NativeCall&);
template int SetParticleEmitterLifeTimeFactorAt(ScriptCall&);
template int SetParticleEmitterLifeTimeFactorAt(NativeCall&);
template int SetParticleEmitterInitialSpeedFactorAt(ScriptCall&);
template int SetParticleEmitterInitialSpeedFactorAt(NativeCall&);
template int SetParticleEmitterInitialCountFactorAt(ScriptCall&);
template int SetParticleEmitterInitialCountFactorAt(NativeCall&);
template int SetParticleEmitterMaxCountLimitAt(ScriptCall&);
template int SetParticleEmitterMaxCountLimitAt(NativeCall&);
template int GetParticleEmitterUniformScaleAt(ScriptCall&);
template int GetParticleEmitterUniformScaleAt(NativeCall&);
template int GetParticleEmitterGenerationRateAt(ScriptCall&);
template int GetParticleEmitterGenerationRateAt(NativeCall&);
template int GetParticleEmitterLifeTimeFactorAt(ScriptCall&);
template int GetParticleEmitterLifeTimeFactorAt(NativeCall&);
template int GetParticleEmitterInitialSpeedFactorAt(ScriptCall&);
template int GetParticleEmitterInitialSpeedFactorAt(NativeCall&);
template int GetParticleEmitterInitialCountFactorAt(ScriptCall&);
template int GetParticleEmitterInitialCountFactorAt(NativeCall&);
template int GetParticleEmitterMaxCountLimitAt(ScriptCall&);
template int GetParticleEmitterMaxCountLimitAt(NativeCall&);
template int GetParticleEmitterAliveParticleCountAt(ScriptCall&);
template int GetParticleEmitterAliveParticleCountAt(NativeCall&);
template int GetParticleEmitterAliveParticlePositionAt(ScriptCall&);
template int GetParticleEmitterAliveParticlePositionAt(NativeCall&);
template int GetParticleEmitterAliveParticleSizeAt(ScriptCall&);
template int GetParticleEmitterAliveParticleSizeAt(NativeCall&);
template int SetParticleEmitterOpacityAt(ScriptCall&);
template int SetParticleEmitterOpacityAt(NativeCall&);
template int GetParticleEmitterOpacityAt(ScriptCall&);
template int GetParticleEmitterOpacityAt(NativeCall&);
template int GetParticleEmitterNameAt(ScriptCall&);
template int GetParticleEmitterNameAt(NativeCall&);
template int SetParticleEmitterKillBoxAt(ScriptCall&);
template int SetParticleEmitterKillBoxAt(NativeCall&);
template int GetParticleEmitterKillBoxAt(ScriptCall&);
template int GetParticleEmitterKillBoxAt(NativeCall&);
template int SetParticleEmitterUseKillBoxAt(ScriptCall&);
template int SetParticleEmitterUseKillBoxAt(NativeCall&);
template int GetParticleEmitterUseKillBoxAt(ScriptCall&);
template int GetParticleEmitterUseKillBoxAt(NativeCall&);
template int SetParticleEmitterUseCustomForce(ScriptCall&);
template int SetParticleEmitterUseCustomForce(NativeCall&);
template int GetParticleEmitterUseCustomForce(ScriptCall&);
template int GetParticleEmitterUseCustomForce(NativeCall&);
template int SetParticleEmitterCustomForce(ScriptCall&);
template int SetParticleEmitterCustomForce(NativeCall&);
template int GetParticleEmitterCustomForce(ScriptCall&);
template int GetParticleEmitterCustomForce(NativeCall&);

}  // namespace SfxPackage
}  // namespace EngineCore
}  // namespace Nalvora
