// The sfx package's particle emitters: start, pause and stop, placement in global, parent or local space, the
// emission factors and limits with the clamps scripts get, opacity, kill box, custom force, and reads of the
// drawn particles.
//
// A simulation step on the particle updater thread reads an emitter's factors, limits, kill box, custom force
// and options, so a setter of one of those waits for the emitter's step in flight first. The particles scripts
// read are the drawn ones, which only the main thread writes (a step works on its own copy); a particle index
// at or past the alive count reads nothing.
#include <lua.hpp>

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

constexpr float kDegreesToRadians = 0.017453292f;
// The emitter keeps the initial speed as this many times the script's factor.
constexpr float kInitialSpeedScale = 8.0f;
constexpr float kMinLifeTimeFactor = 0.0001f;
constexpr float kKillBoxDefault = 9999.0f;

// The emitter at the index argument (position 2) of the handle argument's sfx attributes; null when the handle,
// the object or the index fails. The object's transform goes out when asked for.
GFXParticleSystemInstance* EmitterArgument(lua_State* state, const Transform** transform = nullptr) {
    ObjectSfxAttributes* sfx = SfxArgument(state, 1, transform);
    uint32_t index = 0;
    if (sfx == nullptr || !ReadScriptIndex(state, 2, sfx->GetParticleSystemCount(), index)) return nullptr;
    return sfx->GetParticleSystemAt(index);
}

// The same emitter, once no simulation step of it is in flight: for changes of what a step reads.
GFXParticleSystemInstance* EmitterToChange(lua_State* state) {
    GFXParticleSystemInstance* emitter = EmitterArgument(state);
    if (emitter != nullptr) emitter->WaitForStep();
    return emitter;
}

// Every emitter of the handle argument's sfx attributes, in list order.
template <typename Operation>
void ForEachEmitter(lua_State* state, Operation operation) {
    ObjectSfxAttributes* sfx = SfxArgument(state, 1);
    if (sfx == nullptr) return;
    for (uint32_t i = 0; i < sfx->GetParticleSystemCount(); ++i) {
        if (GFXParticleSystemInstance* emitter = sfx->GetParticleSystemAt(i)) operation(*emitter);
    }
}

// Lower bounds and a [0, 1] range that take NaN to the bound.
float AtLeast(float value, float minimum) { return value > minimum ? value : minimum; }
float UnitRange(float value) { return value >= 1.0f ? 1.0f : value > 0.0f ? value : 0.0f; }

// Degrees about x, y and z as the script's Euler rotation: w negated after the product.
Quaternion EulerArguments(lua_State* state, int index) {
    const Vector3 angles = VectorArguments(state, index) * kDegreesToRadians;
    Quaternion q;
    q.SetEulerAngles(angles.x, angles.y, angles.z);
    q.w = -q.w;
    return q;
}

int PushNumber(lua_State* state, float value) {
    lua_pushnumber(state, value);
    return 1;
}

void SetOption(GFXParticleSystemInstance& emitter, uint16_t option, bool isOn) {
    const uint16_t flags = emitter.GetOptionFlags();
    emitter.SetOptionFlags(isOn ? static_cast<uint16_t>(flags | option) : static_cast<uint16_t>(flags & ~option));
}

// The alive particle at argument 3 of the emitter, or null when the index is at or past the alive count.
const GFXParticleSystemInstance::Particle* ParticleArgument(lua_State* state) {
    const GFXParticleSystemInstance* emitter = EmitterArgument(state);
    if (emitter == nullptr || emitter->GetParticles() == nullptr) return nullptr;
    uint32_t particle = 0;
    if (!ReadScriptIndex(state, 3, emitter->GetLiveCount(), particle)) return nullptr;
    return &emitter->GetParticles()[particle];
}

}  // namespace

// --- Count, start, pause and stop ---

int GetParticleEmitterCount(lua_State* state) {
    const ObjectSfxAttributes* sfx = SfxArgument(state, 1);
    return PushNumber(state, sfx != nullptr ? static_cast<float>(sfx->GetParticleSystemCount()) : 0.0f);
}

int StartParticleEmitterAt(lua_State* state) {
    if (GFXParticleSystemInstance* emitter = EmitterArgument(state)) emitter->Start();
    return 0;
}

int StartAllParticleEmitters(lua_State* state) {
    ForEachEmitter(state, [](GFXParticleSystemInstance& emitter) { emitter.Start(); });
    return 0;
}

int StopParticleEmitterAt(lua_State* state) {
    if (GFXParticleSystemInstance* emitter = EmitterArgument(state)) emitter->Stop();
    return 0;
}

int StopAllParticleEmitters(lua_State* state) {
    ForEachEmitter(state, [](GFXParticleSystemInstance& emitter) { emitter.Stop(); });
    return 0;
}

int PauseParticleEmitterAt(lua_State* state) {
    if (GFXParticleSystemInstance* emitter = EmitterArgument(state)) emitter->Pause();
    return 0;
}

int PauseAllParticleEmitters(lua_State* state) {
    ForEachEmitter(state, [](GFXParticleSystemInstance& emitter) { emitter.Pause(); });
    return 0;
}

// --- Placement (a step takes its own copy when it begins) ---

int SetParticleEmitterTranslationAt(lua_State* state) {
    const Transform* transform = nullptr;
    GFXParticleSystemInstance* emitter = EmitterArgument(state, &transform);
    if (emitter == nullptr) return 0;
    const Vector3 point = VectorArguments(state, 3);
    emitter->SetPosition(PointToLocal(*transform, point, SpaceArgument(state, 6)));
    return 0;
}

int SetParticleEmitterRotationAt(lua_State* state) {
    const Transform* transform = nullptr;
    GFXParticleSystemInstance* emitter = EmitterArgument(state, &transform);
    if (emitter == nullptr) return 0;
    Quaternion q = EulerArguments(state, 3);
    switch (SpaceArgument(state, 6)) {
        case kSfxGlobalSpace:
            transform->ApplyInverseGlobalRotation(q);
            break;
        case kSfxParentSpace:
            transform->ApplyInverseRotation(q);
            break;
        case kSfxLocalSpace:
            break;
    }
    emitter->SetOrientation(q);
    return 0;
}

int SetParticleEmitterPositionAt(lua_State* state) {
    if (GFXParticleSystemInstance* emitter = EmitterArgument(state)) emitter->SetPosition(VectorArguments(state, 3));
    return 0;
}

int SetParticleEmitterOrientationAt(lua_State* state) {
    if (GFXParticleSystemInstance* emitter = EmitterArgument(state)) emitter->SetOrientation(EulerArguments(state, 3));
    return 0;
}

// --- Emission factors and limits ---

int SetParticleEmitterUniformScaleAt(lua_State* state) {
    if (GFXParticleSystemInstance* emitter = EmitterToChange(state)) {
        emitter->SetSizeFactor(AtLeast(ReadScriptNumber(state, 3), 0.0f));
    }
    return 0;
}

int SetParticleEmitterGenerationRateAt(lua_State* state) {
    if (GFXParticleSystemInstance* emitter = EmitterToChange(state)) {
        emitter->SetGenerationRateFactor(UnitRange(ReadScriptNumber(state, 3)));
    }
    return 0;
}

int SetParticleEmitterLifeTimeFactorAt(lua_State* state) {
    if (GFXParticleSystemInstance* emitter = EmitterToChange(state)) {
        emitter->SetLifeTimeFactor(AtLeast(ReadScriptNumber(state, 3), kMinLifeTimeFactor));
    }
    return 0;
}

int SetParticleEmitterInitialSpeedFactorAt(lua_State* state) {
    if (GFXParticleSystemInstance* emitter = EmitterToChange(state)) {
        emitter->SetInitialSpeedFactor(AtLeast(ReadScriptNumber(state, 3), 0.0f) * kInitialSpeedScale);
    }
    return 0;
}

int SetParticleEmitterInitialCountFactorAt(lua_State* state) {
    if (GFXParticleSystemInstance* emitter = EmitterToChange(state)) {
        emitter->SetInitialCountFactor(AtLeast(ReadScriptNumber(state, 3), 0.0f));
    }
    return 0;
}

int SetParticleEmitterMaxCountLimitAt(lua_State* state) {
    // The low 16 bits, unclamped: 70000 keeps 4464 and -1 keeps 65535.
    if (GFXParticleSystemInstance* emitter = EmitterToChange(state)) {
        emitter->SetMaxCountLimit(static_cast<uint16_t>(static_cast<uint32_t>(ReadScriptInteger(state, 3))));
    }
    return 0;
}

int GetParticleEmitterUniformScaleAt(lua_State* state) {
    const GFXParticleSystemInstance* emitter = EmitterArgument(state);
    return PushNumber(state, emitter != nullptr ? emitter->GetSizeFactor() : 1.0f);
}

int GetParticleEmitterGenerationRateAt(lua_State* state) {
    const GFXParticleSystemInstance* emitter = EmitterArgument(state);
    return PushNumber(state, emitter != nullptr ? emitter->GetGenerationRateFactor() : 1.0f);
}

int GetParticleEmitterLifeTimeFactorAt(lua_State* state) {
    const GFXParticleSystemInstance* emitter = EmitterArgument(state);
    return PushNumber(state, emitter != nullptr ? emitter->GetLifeTimeFactor() : 1.0f);
}

int GetParticleEmitterInitialSpeedFactorAt(lua_State* state) {
    const GFXParticleSystemInstance* emitter = EmitterArgument(state);
    return PushNumber(state, emitter != nullptr ? emitter->GetInitialSpeedFactor() * 0.125f : 1.0f);
}

int GetParticleEmitterInitialCountFactorAt(lua_State* state) {
    const GFXParticleSystemInstance* emitter = EmitterArgument(state);
    return PushNumber(state, emitter != nullptr ? emitter->GetInitialCountFactor() : 1.0f);
}

int GetParticleEmitterMaxCountLimitAt(lua_State* state) {
    const GFXParticleSystemInstance* emitter = EmitterArgument(state);
    return PushNumber(state, emitter != nullptr ? static_cast<float>(emitter->GetMaxCountLimit()) : 1.0f);
}

// --- Alive particles ---

int GetParticleEmitterAliveParticleCountAt(lua_State* state) {
    const GFXParticleSystemInstance* emitter = EmitterArgument(state);
    return PushNumber(state, emitter != nullptr ? static_cast<float>(emitter->GetLiveCount()) : 0.0f);
}

int GetParticleEmitterAliveParticlePositionAt(lua_State* state) {
    const GFXParticleSystemInstance::Particle* particle = ParticleArgument(state);
    return particle != nullptr ? PushVector(state, particle->position) : PushNils(state, 3);
}

int GetParticleEmitterAliveParticleSizeAt(lua_State* state) {
    const GFXParticleSystemInstance::Particle* particle = ParticleArgument(state);
    return particle != nullptr ? PushNumber(state, particle->size) : PushNils(state, 1);
}

// --- Opacity, name, kill box and custom force ---

int SetParticleEmitterOpacityAt(lua_State* state) {
    if (GFXParticleSystemInstance* emitter = EmitterArgument(state)) emitter->SetOpacity(ReadScriptNumber(state, 3));
    return 0;
}

int GetParticleEmitterOpacityAt(lua_State* state) {
    const GFXParticleSystemInstance* emitter = EmitterArgument(state);
    return PushNumber(state, emitter != nullptr ? emitter->GetOpacity() : 1.0f);
}

int GetParticleEmitterNameAt(lua_State* state) {
    const GFXParticleSystemInstance* emitter = EmitterArgument(state);
    const GFXParticleSystem* system = emitter != nullptr ? emitter->GetParticleSystem() : nullptr;
    if (system == nullptr) {
        lua_pushstring(state, "");
    } else {
        PushScriptString(state, system->GetName());
    }
    return 1;
}

int SetParticleEmitterKillBoxAt(lua_State* state) {
    // Stored as given: neither reordered nor checked.
    if (GFXParticleSystemInstance* emitter = EmitterToChange(state)) {
        emitter->SetKillBox(VectorArguments(state, 3), VectorArguments(state, 6));
    }
    return 0;
}

int GetParticleEmitterKillBoxAt(lua_State* state) {
    const GFXParticleSystemInstance* emitter = EmitterArgument(state);
    if (emitter == nullptr) {
        PushScriptNumbers(state, -kKillBoxDefault, -kKillBoxDefault, -kKillBoxDefault);
        return 3 + PushScriptNumbers(state, kKillBoxDefault, kKillBoxDefault, kKillBoxDefault);
    }
    const Vector3* box = emitter->GetKillBox();
    return PushVector(state, box[0]) + PushVector(state, box[1]);
}

int SetParticleEmitterUseKillBoxAt(lua_State* state) {
    if (GFXParticleSystemInstance* emitter = EmitterToChange(state)) {
        SetOption(*emitter, GFXParticleSystemInstance::kOptionKillBox, ReadScriptBoolean(state, 3));
    }
    return 0;
}

int GetParticleEmitterUseKillBoxAt(lua_State* state) {
    const GFXParticleSystemInstance* emitter = EmitterArgument(state);
    lua_pushboolean(state, emitter != nullptr &&
                               (emitter->GetOptionFlags() & GFXParticleSystemInstance::kOptionKillBox) != 0);
    return 1;
}

int SetParticleEmitterUseCustomForce(lua_State* state) {
    if (GFXParticleSystemInstance* emitter = EmitterToChange(state)) {
        SetOption(*emitter, GFXParticleSystemInstance::kOptionCustomForce, ReadScriptBoolean(state, 3));
    }
    return 0;
}

int GetParticleEmitterUseCustomForce(lua_State* state) {
    const GFXParticleSystemInstance* emitter = EmitterArgument(state);
    lua_pushboolean(state, emitter != nullptr &&
                               (emitter->GetOptionFlags() & GFXParticleSystemInstance::kOptionCustomForce) != 0);
    return 1;
}

int SetParticleEmitterCustomForce(lua_State* state) {
    const Transform* transform = nullptr;
    GFXParticleSystemInstance* emitter = EmitterArgument(state, &transform);
    if (emitter == nullptr) return 0;
    const Vector3 force = DirectionToLocal(*transform, VectorArguments(state, 3), SpaceArgument(state, 6));
    emitter->WaitForStep();
    emitter->SetCustomForce(force);
    return 0;
}

int GetParticleEmitterCustomForce(lua_State* state) {
    const GFXParticleSystemInstance* emitter = EmitterArgument(state);
    return PushVector(state, emitter != nullptr ? emitter->GetCustomForce() : Vector3());
}

}  // namespace SfxPackage
}  // namespace EngineCore
}  // namespace Nalvora
