// The sfx package's particle force fields: attractors, vortices and turbulences, added to and removed from every
// emitter of the object at once, addressed by their place in the list of their kind, with the setters' clamps of
// the sfx attributes. Getters read the owner's copy of a field's values (the simulation reads its own published
// copy). Each body serves the script function and its native.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_SfxFunctions.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectSfxAttributes.h"
#include "EngineCore/LowLevel/Core/Math/Transform.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleField.h"

namespace Nalvora {
namespace EngineCore {
namespace SfxPackage {

namespace {

using AttributeCalls::PointFromLocal;
using AttributeCalls::PointToLocal;

// The index argument (position 2) checked against the count of one field list.
using FieldCount = uint32_t (ObjectSfxAttributes::*)() const;
// The count getter is a template argument, so one body checks indices for all three kinds of
// field. A null result covers a failed object and a failed index alike, and index is meant to be
// used only when the result is not null. SfxOf fills transform before the index is checked, so it
// may be set even when the result is null.
template <FieldCount Count, class Call>
ObjectSfxAttributes* FieldOf(const Call& call, uint32_t& index, const Transform** transform = nullptr) {
    ObjectSfxAttributes* sfx = SfxOf(call, transform);
    // The null test must come first, because the count is read through sfx. With three fields in
    // the list, indices 0 to 2 pass, while 3 and -1 give null.
    return sfx != nullptr && call.Index(2, (sfx->*Count)(), index) ? sfx : nullptr;
}

// Each constant ties an index check to one list and has to match the setter or getter it is paired
// with. With three attractors and one vortex, checking a vortex call against kAttractors would let
// index 2 through.
constexpr FieldCount kAttractors = &ObjectSfxAttributes::GetAttractorFieldCount;
constexpr FieldCount kVortices = &ObjectSfxAttributes::GetVortexFieldCount;
constexpr FieldCount kTurbulences = &ObjectSfxAttributes::GetTurbulenceFieldCount;

// A setter of one number (argument 3), read only once the field is found; the attributes clamp it.
using NumberSetter = void (ObjectSfxAttributes::*)(uint32_t, float);
// Count and Set are named by the caller and Call is deduced from the argument, which is why Call
// stands last. The script gets nothing back either way, so a bad handle or index is a silent
// no-op.
template <FieldCount Count, NumberSetter Set, class Call>
int SetNumber(Call& call) {
    uint32_t index = 0;
    // The zero given to index above is only a starting value; the setter runs only after FieldOf
    // has accepted the index from the call.
    if (ObjectSfxAttributes* sfx = FieldOf<Count>(call, index)) (sfx->*Set)(index, call.Number(3));
    return call.ReturnNothing();
}

// A getter of one value of a field's owner copy; nil when the field is not found.
template <typename Field, FieldCount Count, Field* (ObjectSfxAttributes::*At)(uint32_t) const, class Call,
          typename Read>
int GetNumber(Call& call, Read read) {
    // Field, Count and At must all belong to the same kind of field: Count bounds the index that
    // At then looks up, and Field is the type whose values reach read.
    uint32_t index = 0;
    const ObjectSfxAttributes* sfx = FieldOf<Count>(call, index);
    // The lookup may itself give null, so the result is tested again below even though the index
    // has already passed the count check.
    const Field* field = sfx != nullptr ? (sfx->*At)(index) : nullptr;
    // The read callable runs only on a field that exists. Nil rather than 0 lets a script tell a
    // missing field from one whose value really is 0.
    return field != nullptr ? call.ReturnNumber(read(field->Get())) : call.ReturnNil();
}

// Fixes the attractor type, count and lookup together, so each getter supplies only the lambda
// that picks its value. The two wrappers below do the same for vortices and turbulences.
template <class Call, typename Read>
int GetAttractor(Call& call, Read read) {
    return GetNumber<GFXParticleAttractorField, kAttractors, &ObjectSfxAttributes::GetAttractorFieldAt>(call, read);
}
template <class Call, typename Read>
int GetVortex(Call& call, Read read) {
    return GetNumber<GFXParticleVortexField, kVortices, &ObjectSfxAttributes::GetVortexFieldAt>(call, read);
}
template <class Call, typename Read>
int GetTurbulence(Call& call, Read read) {
    return GetNumber<GFXParticleTurbulenceField, kTurbulences, &ObjectSfxAttributes::GetTurbulenceFieldAt>(call,
                                                                                                          read);
}

// Whether a field was added (its index, or kNoField).
template <class Call>
int ReturnAdded(Call& call, uint32_t index) {
    // The index itself is dropped here: the script learns only true or false, not the place the
    // new field took.
    return call.ReturnBoolean(index != ObjectSfxAttributes::kNoField);
}

// A remover of one field by index (the attributes refuse an index at or past the count) or of every field.
template <void (ObjectSfxAttributes::*Remove)(uint32_t), class Call>
int RemoveField(Call& call) {
    // Unlike the setters, this does not go through FieldOf, so the bound check is left to the
    // attributes. The cast turns -1 into 4294967295, which lands past the end of the list and is
    // refused like any other index that is too large.
    if (ObjectSfxAttributes* sfx = SfxOf(call)) (sfx->*Remove)(static_cast<uint32_t>(call.Integer(2)));
    return call.ReturnNothing();
}
// Only the object handle is read; the remover takes no index, so there is nothing further to
// check.
template <void (ObjectSfxAttributes::*RemoveAll)(), class Call>
int RemoveFields(Call& call) {
    if (ObjectSfxAttributes* sfx = SfxOf(call)) (sfx->*RemoveAll)();
    return call.ReturnNothing();
}

// The point of arguments 3 to 5 in the space of argument 6, brought into local space for the setter.
template <FieldCount Count, void (ObjectSfxAttributes::*Set)(uint32_t, const Vector3&), class Call>
int SetPoint(Call& call) {
    // The index is argument 2, the coordinates take 3, 4 and 5, and the space flag therefore comes
    // at 6.
    uint32_t index = 0;
    const Transform* transform = nullptr;
    // A non-null result implies that transform was set, since SfxOf writes it before handing out
    // the attributes. That is what makes the dereference in the body valid, so both must stay
    // inside this branch.
    if (ObjectSfxAttributes* sfx = FieldOf<Count>(call, index, &transform)) {
        (sfx->*Set)(index, PointToLocal(*transform, call.Vector(3), call.LocalSpace(6)));
    }
    return call.ReturnNothing();
}

}  // namespace

// --- Attractors ---

template <class Call>
int AddParticleAttractorField(Call& call) {
    // The object is looked up before the shape argument is read, so a bad handle answers false
    // whatever the shape is.
    ObjectSfxAttributes* sfx = SfxOf(call);
    if (sfx == nullptr) return ReturnAdded(call, ObjectSfxAttributes::kNoField);
    // The low 8 bits: 258 keeps 2.
    const uint8_t shapeType = static_cast<uint8_t>(static_cast<uint32_t>(call.Integer(2)));
    // The attributes see only the truncated value, so 258 and 2 ask for the same shape, and -1
    // arrives as 255. False also comes back when they answer kNoField.
    return ReturnAdded(call, sfx->AddAttractorField(shapeType));
}

// Returns nothing, so a script that needs to know whether a field went away can compare
// GetParticleAttractorFieldCount before and after.
template <class Call>
int RemoveParticleAttractorField(Call& call) {
    return RemoveField<&ObjectSfxAttributes::RemoveParticleAttractorField>(call);
}

template <class Call>
int RemoveAllParticleAttractorFields(Call& call) {
    return RemoveFields<&ObjectSfxAttributes::RemoveAllParticleAttractorFields>(call);
}

template <class Call>
int GetParticleAttractorFieldCount(Call& call) {
    const ObjectSfxAttributes* sfx = SfxOf(call);
    // A failed handle gives 0, the same answer as an object with no attractors; the count alone
    // does not tell them apart.
    return call.ReturnUnsigned(sfx != nullptr ? sfx->GetAttractorFieldCount() : 0u);
}

template <class Call>
int GetParticleAttractorFieldShapeType(Call& call) {
    // The shape goes out through the shared number path, hence the cast. Shapes are added as 8-bit
    // values, and a float holds every integer from 0 to 255 exactly.
    return GetAttractor(call, [](const GFXParticleAttractorValues& values) {
        return static_cast<float>(values.shapeType);
    });
}

// Arguments are the object, the field index and the strength. As the attributes clamp the number,
// the getter below can return a different value from the one passed in.
template <class Call>
int SetParticleAttractorFieldStrength(Call& call) {
    return SetNumber<kAttractors, &ObjectSfxAttributes::SetParticleAttractorFieldStrength>(call);
}

template <class Call>
int GetParticleAttractorFieldStrength(Call& call) {
    return GetAttractor(call, [](const GFXParticleAttractorValues& values) { return values.strength; });
}

template <class Call>
int SetParticleAttractorFieldPointPosition(Call& call) {
    return SetPoint<kAttractors, &ObjectSfxAttributes::SetParticleAttractorFieldPointPosition>(call);
}

// Written out rather than built on GetAttractor, because it returns three numbers and also needs
// the object's transform, while that helper returns a single number.
template <class Call>
int GetParticleAttractorFieldPointPosition(Call& call) {
    uint32_t index = 0;
    const Transform* transform = nullptr;
    const ObjectSfxAttributes* sfx = FieldOf<kAttractors>(call, index, &transform);
    const GFXParticleAttractorField* field = sfx != nullptr ? sfx->GetAttractorFieldAt(index) : nullptr;
    // Three nils match the three numbers of the successful case, so a script unpacking x, y and z
    // gets the same number of results either way.
    if (field == nullptr) return call.ReturnNils(3);
    // The space flag is argument 3 here, not 6 as in the setter, because no coordinates come
    // before it. The stored point is local, so an answer in global space depends on where the
    // object is at the time of the call.
    return call.ReturnVector(PointFromLocal(*transform, field->Get().localPoints[0], call.LocalSpace(3)));
}

// --- Vortices ---

template <class Call>
int AddParticleVortexField(Call& call) {
    ObjectSfxAttributes* sfx = SfxOf(call);
    // A vortex takes no shape, so the handle is the only argument. The kNoField branch makes a bad
    // handle answer false, just like an add that the attributes refuse.
    return ReturnAdded(call, sfx != nullptr ? sfx->AddVortexField() : ObjectSfxAttributes::kNoField);
}

template <class Call>
int RemoveParticleVortexField(Call& call) {
    return RemoveField<&ObjectSfxAttributes::RemoveParticleVortexField>(call);
}

template <class Call>
int RemoveAllParticleVortexFields(Call& call) {
    return RemoveFields<&ObjectSfxAttributes::RemoveAllParticleVortexFields>(call);
}

// The vortex numbers all follow one pattern: the setter takes object, index and value, and the
// getter takes object and index and gives nil when the field is not found.
template <class Call>
int SetParticleVortexFieldStrength(Call& call) {
    return SetNumber<kVortices, &ObjectSfxAttributes::SetParticleVortexFieldStrength>(call);
}
template <class Call>
int GetParticleVortexFieldStrength(Call& call) {
    return GetVortex(call, [](const GFXParticleVortexValues& values) { return values.strength; });
}
// Orbital speed, radial pull and axial drop each have a damping that is set by a call of its own.
// Every such call passes a single value, so changing a speed and its damping takes two calls.
template <class Call>
int SetParticleVortexFieldOrbitalSpeed(Call& call) {
    return SetNumber<kVortices, &ObjectSfxAttributes::SetParticleVortexFieldOrbitalSpeed>(call);
}
template <class Call>
int GetParticleVortexFieldOrbitalSpeed(Call& call) {
    return GetVortex(call, [](const GFXParticleVortexValues& values) { return values.orbitalSpeed; });
}
template <class Call>
int SetParticleVortexFieldOrbitalSpeedDamping(Call& call) {
    return SetNumber<kVortices, &ObjectSfxAttributes::SetParticleVortexFieldOrbitalSpeedDamping>(call);
}
template <class Call>
int GetParticleVortexFieldOrbitalSpeedDamping(Call& call) {
    return GetVortex(call, [](const GFXParticleVortexValues& values) { return values.orbitalSpeedDamping; });
}
template <class Call>
int SetParticleVortexFieldRadialPull(Call& call) {
    return SetNumber<kVortices, &ObjectSfxAttributes::SetParticleVortexFieldRadialPull>(call);
}
template <class Call>
int GetParticleVortexFieldRadialPull(Call& call) {
    return GetVortex(call, [](const GFXParticleVortexValues& values) { return values.radialPull; });
}
template <class Call>
int SetParticleVortexFieldRadialPullDamping(Call& call) {
    return SetNumber<kVortices, &ObjectSfxAttributes::SetParticleVortexFieldRadialPullDamping>(call);
}
template <class Call>
int GetParticleVortexFieldRadialPullDamping(Call& call) {
    return GetVortex(call, [](const GFXParticleVortexValues& values) { return values.radialPullDamping; });
}
template <class Call>
int SetParticleVortexFieldAxialDrop(Call& call) {
    return SetNumber<kVortices, &ObjectSfxAttributes::SetParticleVortexFieldAxialDrop>(call);
}
template <class Call>
int GetParticleVortexFieldAxialDrop(Call& call) {
    return GetVortex(call, [](const GFXParticleVortexValues& values) { return values.axialDrop; });
}
template <class Call>
int SetParticleVortexFieldAxialDropDamping(Call& call) {
    return SetNumber<kVortices, &ObjectSfxAttributes::SetParticleVortexFieldAxialDropDamping>(call);
}
template <class Call>
int GetParticleVortexFieldAxialDropDamping(Call& call) {
    return GetVortex(call, [](const GFXParticleVortexValues& values) { return values.axialDropDamping; });
}

// Takes the same arguments as the attractor's point setter, and the position likewise reaches the
// attributes in local space. The vortex functions include no getter for it.
template <class Call>
int SetParticleVortexFieldPosition(Call& call) {
    return SetPoint<kVortices, &ObjectSfxAttributes::SetParticleVortexFieldPosition>(call);
}

// --- Turbulences ---

template <class Call>
int AddParticleTurbulenceField(Call& call) {
    ObjectSfxAttributes* sfx = SfxOf(call);
    // Same path as for a vortex: no argument beyond the handle, and false when the object has no
    // sfx attributes or the add is refused.
    return ReturnAdded(call, sfx != nullptr ? sfx->AddTurbulenceField() : ObjectSfxAttributes::kNoField);
}

template <class Call>
int RemoveParticleTurbulenceField(Call& call) {
    return RemoveField<&ObjectSfxAttributes::RemoveParticleTurbulenceField>(call);
}

template <class Call>
int RemoveAllParticleTurbulenceFields(Call& call) {
    return RemoveFields<&ObjectSfxAttributes::RemoveAllParticleTurbulenceFields>(call);
}

// Strength and frequency go through the same helpers as the vortex numbers, but are checked
// against the turbulence count. Index 0 here is therefore unrelated to index 0 of the attractors
// or vortices.
template <class Call>
int SetParticleTurbulenceFieldStrength(Call& call) {
    return SetNumber<kTurbulences, &ObjectSfxAttributes::SetParticleTurbulenceFieldStrength>(call);
}
template <class Call>
int GetParticleTurbulenceFieldStrength(Call& call) {
    return GetTurbulence(call, [](const GFXParticleTurbulenceValues& values) { return values.strength; });
}
template <class Call>
int SetParticleTurbulenceFieldFrequency(Call& call) {
    return SetNumber<kTurbulences, &ObjectSfxAttributes::SetParticleTurbulenceFieldFrequency>(call);
}
template <class Call>
int GetParticleTurbulenceFieldFrequency(Call& call) {
    return GetTurbulence(call, [](const GFXParticleTurbulenceValues& values) { return values.frequency; });
}

// The header only declares these templates and their bodies live here, so other files can link to
// them only through these explicit instantiations. Each function needs two, one for ScriptCall and
// one for NativeCall; leaving one out shows up as an unresolved symbol at link time where that
// version is used. They have to come after the bodies above.
template int AddParticleAttractorField(ScriptCall&);
template int AddParticleAttractorField(NativeCall&);
template int RemoveParticleAttractorField(ScriptCall&);
template int RemoveParticleAttractorField(NativeCall&);
template int RemoveAllParticleAttractorFields(ScriptCall&);
template int RemoveAllParticleAttractorFields(NativeCall&);
template int GetParticleAttractorFieldCount(ScriptCall&);
template int GetParticleAttractorFieldCount(NativeCall&);
template int GetParticleAttractorFieldShapeType(ScriptCall&);
template int GetParticleAttractorFieldShapeType(NativeCall&);
template int SetParticleAttractorFieldStrength(ScriptCall&);
template int SetParticleAttractorFieldStrength(NativeCall&);
template int GetParticleAttractorFieldStrength(ScriptCall&);
template int GetParticleAttractorFieldStrength(NativeCall&);
template int SetParticleAttractorFieldPointPosition(ScriptCall&);
template int SetParticleAttractorFieldPointPosition(NativeCall&);
template int GetParticleAttractorFieldPointPosition(ScriptCall&);
template int GetParticleAttractorFieldPointPosition(NativeCall&);
template int AddParticleVortexField(ScriptCall&);
template int AddParticleVortexField(NativeCall&);
template int RemoveParticleVortexField(ScriptCall&);
template int RemoveParticleVortexField(NativeCall&);
template int RemoveAllParticleVortexFields(ScriptCall&);
template int RemoveAllParticleVortexFields(NativeCall&);
template int SetParticleVortexFieldStrength(ScriptCall&);
template int SetParticleVortexFieldStrength(NativeCall&);
template int GetParticleVortexFieldStrength(ScriptCall&);
template int GetParticleVortexFieldStrength(NativeCall&);
template int SetParticleVortexFieldOrbitalSpeed(ScriptCall&);
template int SetParticleVortexFieldOrbitalSpeed(NativeCall&);
template int GetParticleVortexFieldOrbitalSpeed(ScriptCall&);
template int GetParticleVortexFieldOrbitalSpeed(NativeCall&);
template int SetParticleVortexFieldOrbitalSpeedDamping(ScriptCall&);
template int SetParticleVortexFieldOrbitalSpeedDamping(NativeCall&);
template int GetParticleVortexFieldOrbitalSpeedDamping(ScriptCall&);
template int GetParticleVortexFieldOrbitalSpeedDamping(NativeCall&);
template int SetParticleVortexFieldRadialPull(ScriptCall&);
template int SetParticleVortexFieldRadialPull(NativeCall&);
template int GetParticleVortexFieldRadialPull(ScriptCall&);
template int GetParticleVortexFieldRadialPull(NativeCall&);
template int SetParticleVortexFieldRadialPullDamping(ScriptCall&);
template int SetParticleVortexFieldRadialPullDamping(NativeCall&);
template int GetParticleVortexFieldRadialPullDamping(ScriptCall&);
template int GetParticleVortexFieldRadialPullDamping(NativeCall&);
template int SetParticleVortexFieldAxialDrop(ScriptCall&);
template int SetParticleVortexFieldAxialDrop(NativeCall&);
template int GetParticleVortexFieldAxialDrop(ScriptCall&);
template int GetParticleVortexFieldAxialDrop(NativeCall&);
template int SetParticleVortexFieldAxialDropDamping(ScriptCall&);
template int SetParticleVortexFieldAxialDropDamping(NativeCall&);
template int GetParticleVortexFieldAxialDropDamping(ScriptCall&);
template int GetParticleVortexFieldAxialDropDamping(NativeCall&);
template int SetParticleVortexFieldPosition(ScriptCall&);
template int SetParticleVortexFieldPosition(NativeCall&);
// A new field function needs its declaration in the header, its body above and both lines in this
// list.
template int AddParticleTurbulenceField(ScriptCall&);
template int AddParticleTurbulenceField(NativeCall&);
template int RemoveParticleTurbulenceField(ScriptCall&);
template int RemoveParticleTurbulenceField(NativeCall&);
template int RemoveAllParticleTurbulenceFields(ScriptCall&);
template int RemoveAllParticleTurbulenceFields(NativeCall&);
template int SetParticleTurbulenceFieldStrength(ScriptCall&);
template int SetParticleTurbulenceFieldStrength(NativeCall&);
template int GetParticleTurbulenceFieldStrength(ScriptCall&);
template int GetParticleTurbulenceFieldStrength(NativeCall&);
template int SetParticleTurbulenceFieldFrequency(ScriptCall&);
template int SetParticleTurbulenceFieldFrequency(NativeCall&);
template int GetParticleTurbulenceFieldFrequency(ScriptCall&);
template int GetParticleTurbulenceFieldFrequency(NativeCall&);

}  // namespace SfxPackage
}  // namespace EngineCore
}  // namespace Nalvora
