// The sfx package's particle force fields: attractors, vortices and turbulences, added to and removed from every
// emitter of the object at once, addressed by their place in the list of their kind, with the setters' clamps of
// the sfx attributes. Getters read the owner's copy of a field's values (the simulation reads its own published
// copy).
#include <lua.hpp>

#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_SfxFunctions.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectSfxAttributes.h"
#include "EngineCore/LowLevel/Core/Math/Transform.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleField.h"

namespace Nalvora {
namespace EngineCore {
namespace SfxPackage {

namespace {

int PushAdded(lua_State* state, uint32_t index) {
    lua_pushboolean(state, index != ObjectSfxAttributes::kNoField);
    return 1;
}

// The index argument (position 2) checked against the count of one field list.
using FieldCount = uint32_t (ObjectSfxAttributes::*)() const;
template <FieldCount Count>
ObjectSfxAttributes* FieldArgument(lua_State* state, uint32_t& index, const Transform** transform = nullptr) {
    ObjectSfxAttributes* sfx = SfxArgument(state, 1, transform);
    return sfx != nullptr && ReadScriptIndex(state, 2, (sfx->*Count)(), index) ? sfx : nullptr;
}

// A setter of one number (argument 3), read only once the field is found.
using NumberSetter = void (ObjectSfxAttributes::*)(uint32_t, float);
template <FieldCount Count, NumberSetter Set>
int SetNumber(lua_State* state) {
    uint32_t index = 0;
    if (ObjectSfxAttributes* sfx = FieldArgument<Count>(state, index)) (sfx->*Set)(index, ReadScriptNumber(state, 3));
    return 0;
}

// A getter of one value of a field's owner copy; nil when the field is not found.
template <typename Field, FieldCount Count, Field* (ObjectSfxAttributes::*At)(uint32_t) const, typename Read>
int GetNumber(lua_State* state, Read read) {
    uint32_t index = 0;
    const ObjectSfxAttributes* sfx = FieldArgument<Count>(state, index);
    const Field* field = sfx != nullptr ? (sfx->*At)(index) : nullptr;
    if (field == nullptr) {
        lua_pushnil(state);
    } else {
        lua_pushnumber(state, read(field->Get()));
    }
    return 1;
}

constexpr FieldCount kAttractors = &ObjectSfxAttributes::GetAttractorFieldCount;
constexpr FieldCount kVortices = &ObjectSfxAttributes::GetVortexFieldCount;
constexpr FieldCount kTurbulences = &ObjectSfxAttributes::GetTurbulenceFieldCount;

template <typename Read>
int GetAttractor(lua_State* state, Read read) {
    return GetNumber<GFXParticleAttractorField, kAttractors, &ObjectSfxAttributes::GetAttractorFieldAt>(state, read);
}
template <typename Read>
int GetVortex(lua_State* state, Read read) {
    return GetNumber<GFXParticleVortexField, kVortices, &ObjectSfxAttributes::GetVortexFieldAt>(state, read);
}
template <typename Read>
int GetTurbulence(lua_State* state, Read read) {
    return GetNumber<GFXParticleTurbulenceField, kTurbulences, &ObjectSfxAttributes::GetTurbulenceFieldAt>(state,
                                                                                                           read);
}

}  // namespace

// --- Attractors ---

int AddParticleAttractorField(lua_State* state) {
    ObjectSfxAttributes* sfx = SfxArgument(state, 1);
    if (sfx == nullptr) return PushAdded(state, ObjectSfxAttributes::kNoField);
    // The low 8 bits: 300 keeps 44.
    const uint8_t shapeType = static_cast<uint8_t>(static_cast<uint32_t>(ReadScriptInteger(state, 2)));
    return PushAdded(state, sfx->AddAttractorField(shapeType));
}

int RemoveParticleAttractorField(lua_State* state) {
    if (ObjectSfxAttributes* sfx = SfxArgument(state, 1)) {
        sfx->RemoveParticleAttractorField(static_cast<uint32_t>(ReadScriptInteger(state, 2)));
    }
    return 0;
}

int RemoveAllParticleAttractorFields(lua_State* state) {
    if (ObjectSfxAttributes* sfx = SfxArgument(state, 1)) sfx->RemoveAllParticleAttractorFields();
    return 0;
}

int GetParticleAttractorFieldCount(lua_State* state) {
    const ObjectSfxAttributes* sfx = SfxArgument(state, 1);
    lua_pushnumber(state, sfx != nullptr ? static_cast<float>(sfx->GetAttractorFieldCount()) : 0.0f);
    return 1;
}

int GetParticleAttractorFieldShapeType(lua_State* state) {
    return GetAttractor(state, [](const GFXParticleAttractorValues& values) {
        return static_cast<float>(values.shapeType);
    });
}

int SetParticleAttractorFieldStrength(lua_State* state) {
    return SetNumber<kAttractors, &ObjectSfxAttributes::SetParticleAttractorFieldStrength>(state);
}

int GetParticleAttractorFieldStrength(lua_State* state) {
    return GetAttractor(state, [](const GFXParticleAttractorValues& values) { return values.strength; });
}

int SetParticleAttractorFieldPointPosition(lua_State* state) {
    uint32_t index = 0;
    const Transform* transform = nullptr;
    if (ObjectSfxAttributes* sfx = FieldArgument<kAttractors>(state, index, &transform)) {
        const Vector3 point = VectorArguments(state, 3);
        sfx->SetParticleAttractorFieldPointPosition(index, PointToLocal(*transform, point, SpaceArgument(state, 6)));
    }
    return 0;
}

int GetParticleAttractorFieldPointPosition(lua_State* state) {
    uint32_t index = 0;
    const Transform* transform = nullptr;
    const ObjectSfxAttributes* sfx = FieldArgument<kAttractors>(state, index, &transform);
    const GFXParticleAttractorField* field = sfx != nullptr ? sfx->GetAttractorFieldAt(index) : nullptr;
    if (field == nullptr) return PushNils(state, 3);
    return PushVector(state, PointFromLocal(*transform, field->Get().localPoints[0], SpaceArgument(state, 3)));
}

// --- Vortices ---

int AddParticleVortexField(lua_State* state) {
    ObjectSfxAttributes* sfx = SfxArgument(state, 1);
    return PushAdded(state, sfx != nullptr ? sfx->AddVortexField() : ObjectSfxAttributes::kNoField);
}

int RemoveParticleVortexField(lua_State* state) {
    if (ObjectSfxAttributes* sfx = SfxArgument(state, 1)) {
        sfx->RemoveParticleVortexField(static_cast<uint32_t>(ReadScriptInteger(state, 2)));
    }
    return 0;
}

int RemoveAllParticleVortexFields(lua_State* state) {
    if (ObjectSfxAttributes* sfx = SfxArgument(state, 1)) sfx->RemoveAllParticleVortexFields();
    return 0;
}

int SetParticleVortexFieldStrength(lua_State* state) {
    return SetNumber<kVortices, &ObjectSfxAttributes::SetParticleVortexFieldStrength>(state);
}
int GetParticleVortexFieldStrength(lua_State* state) {
    return GetVortex(state, [](const GFXParticleVortexValues& values) { return values.strength; });
}
int SetParticleVortexFieldOrbitalSpeed(lua_State* state) {
    return SetNumber<kVortices, &ObjectSfxAttributes::SetParticleVortexFieldOrbitalSpeed>(state);
}
int GetParticleVortexFieldOrbitalSpeed(lua_State* state) {
    return GetVortex(state, [](const GFXParticleVortexValues& values) { return values.orbitalSpeed; });
}
int SetParticleVortexFieldOrbitalSpeedDamping(lua_State* state) {
    return SetNumber<kVortices, &ObjectSfxAttributes::SetParticleVortexFieldOrbitalSpeedDamping>(state);
}
int GetParticleVortexFieldOrbitalSpeedDamping(lua_State* state) {
    return GetVortex(state, [](const GFXParticleVortexValues& values) { return values.orbitalSpeedDamping; });
}
int SetParticleVortexFieldRadialPull(lua_State* state) {
    return SetNumber<kVortices, &ObjectSfxAttributes::SetParticleVortexFieldRadialPull>(state);
}
int GetParticleVortexFieldRadialPull(lua_State* state) {
    return GetVortex(state, [](const GFXParticleVortexValues& values) { return values.radialPull; });
}
int SetParticleVortexFieldRadialPullDamping(lua_State* state) {
    return SetNumber<kVortices, &ObjectSfxAttributes::SetParticleVortexFieldRadialPullDamping>(state);
}
int GetParticleVortexFieldRadialPullDamping(lua_State* state) {
    return GetVortex(state, [](const GFXParticleVortexValues& values) { return values.radialPullDamping; });
}
int SetParticleVortexFieldAxialDrop(lua_State* state) {
    return SetNumber<kVortices, &ObjectSfxAttributes::SetParticleVortexFieldAxialDrop>(state);
}
int GetParticleVortexFieldAxialDrop(lua_State* state) {
    return GetVortex(state, [](const GFXParticleVortexValues& values) { return values.axialDrop; });
}
int SetParticleVortexFieldAxialDropDamping(lua_State* state) {
    return SetNumber<kVortices, &ObjectSfxAttributes::SetParticleVortexFieldAxialDropDamping>(state);
}
int GetParticleVortexFieldAxialDropDamping(lua_State* state) {
    return GetVortex(state, [](const GFXParticleVortexValues& values) { return values.axialDropDamping; });
}

int SetParticleVortexFieldPosition(lua_State* state) {
    uint32_t index = 0;
    const Transform* transform = nullptr;
    if (ObjectSfxAttributes* sfx = FieldArgument<kVortices>(state, index, &transform)) {
        const Vector3 point = VectorArguments(state, 3);
        sfx->SetParticleVortexFieldPosition(index, PointToLocal(*transform, point, SpaceArgument(state, 6)));
    }
    return 0;
}

// --- Turbulences ---

int AddParticleTurbulenceField(lua_State* state) {
    ObjectSfxAttributes* sfx = SfxArgument(state, 1);
    return PushAdded(state, sfx != nullptr ? sfx->AddTurbulenceField() : ObjectSfxAttributes::kNoField);
}

int RemoveParticleTurbulenceField(lua_State* state) {
    if (ObjectSfxAttributes* sfx = SfxArgument(state, 1)) {
        sfx->RemoveParticleTurbulenceField(static_cast<uint32_t>(ReadScriptInteger(state, 2)));
    }
    return 0;
}

int RemoveAllParticleTurbulenceFields(lua_State* state) {
    if (ObjectSfxAttributes* sfx = SfxArgument(state, 1)) sfx->RemoveAllParticleTurbulenceFields();
    return 0;
}

int SetParticleTurbulenceFieldStrength(lua_State* state) {
    return SetNumber<kTurbulences, &ObjectSfxAttributes::SetParticleTurbulenceFieldStrength>(state);
}
int GetParticleTurbulenceFieldStrength(lua_State* state) {
    return GetTurbulence(state, [](const GFXParticleTurbulenceValues& values) { return values.strength; });
}
int SetParticleTurbulenceFieldFrequency(lua_State* state) {
    return SetNumber<kTurbulences, &ObjectSfxAttributes::SetParticleTurbulenceFieldFrequency>(state);
}
int GetParticleTurbulenceFieldFrequency(lua_State* state) {
    return GetTurbulence(state, [](const GFXParticleTurbulenceValues& values) { return values.frequency; });
}

}  // namespace SfxPackage
}  // namespace EngineCore
}  // namespace Nalvora
