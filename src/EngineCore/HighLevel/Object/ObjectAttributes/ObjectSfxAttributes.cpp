// The sfx attributes: emitters, trails and force fields of an object, their per-frame update, box, copies and
// record.
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectSfxAttributes.h"

#include <new>

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "EngineCore/LowLevel/Core/Files/File.h"
#include "EngineCore/LowLevel/Core/Math/Transform.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleField.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleSystemInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXPolygonTrailInstance.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// Emitter state bit: the update published new particle results, so the particle box changed.
constexpr uint16_t kEmitterBoundsChanged = 0x80;
// The record stores each count in one byte.
constexpr uint32_t kMaxSavedInstances = 0xFF;

// Each overload names the memory tag its type was allocated under, which must match the one in
// NewEmitter or NewTrail.
void DestroyInstance(GFXParticleSystemInstance* emitter) { Memory::Delete(kMemoryTagParticles, emitter); }
void DestroyInstance(GFXPolygonTrailInstance* trail) { Memory::Delete(kMemoryTagTrails, trail); }

float Clamp01(float value) { return value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value); }

// Merges a point into the box, the first point setting it.
void MergePoint(Box& box, bool& any, const Vector3& p) {
    // The first point overwrites the box, so its incoming contents don't matter; later points can
    // only widen it. (1,5,0) followed by (3,2,0) gives (1,2,0) to (3,5,0).
    if (!any) {
        box = Box(p, p);
        any = true;
        return;
    }
    box.min = Vector3(fminf(box.min.x, p.x), fminf(box.min.y, p.y), fminf(box.min.z, p.z));
    box.max = Vector3(fmaxf(box.max.x, p.x), fmaxf(box.max.y, p.y), fmaxf(box.max.z, p.z));
}

}  // namespace

// Fields go first, while the emitters still exist, because RemoveField walks the emitter list to
// detach each field before the attributes drop their own reference.
ObjectSfxAttributes::~ObjectSfxAttributes() {
    RemoveAllParticleAttractorFields();
    RemoveAllParticleVortexFields();
    RemoveAllParticleTurbulenceFields();
    RemoveAllParticleSystems();
    RemoveAllPolygonTrails();
}

// --- Emitters and trails ---

GFXParticleSystemInstance* ObjectSfxAttributes::NewEmitter() {
    // The new emitter belongs to the caller until a list takes it. It is tied to the owner's
    // transform by address; without an owner it stays unbound.
    GFXParticleSystemInstance* emitter = Memory::New<GFXParticleSystemInstance>(kMemoryTagParticles);
    if (emitter == nullptr) return nullptr;
    if (GetOwner() != nullptr) emitter->SetObjectTransform(&GetOwner()->GetTransform());
    return emitter;
}

GFXPolygonTrailInstance* ObjectSfxAttributes::NewTrail() {
    GFXPolygonTrailInstance* trail = Memory::New<GFXPolygonTrailInstance>(kMemoryTagTrails);
    if (trail == nullptr) return nullptr;
    if (GetOwner() != nullptr) trail->SetObjectTransform(&GetOwner()->GetTransform());
    return trail;
}

// The system is handed on unchecked, and an emitter left with a null system is skipped by Save.
// Position and orientation are not set here; CopyFrom sets them on the returned emitter.
GFXParticleSystemInstance* ObjectSfxAttributes::AddParticleSystem(GFXParticleSystem* system) {
    GFXParticleSystemInstance* emitter = NewEmitter();
    if (emitter == nullptr) return nullptr;
    emitter->SetParticleSystem(system);
    m_emitters.Add(emitter);
    return emitter;
}

GFXPolygonTrailInstance* ObjectSfxAttributes::AddPolygonTrail(GFXPolygonTrail* trail) {
    GFXPolygonTrailInstance* instance = NewTrail();
    if (instance == nullptr) return nullptr;
    instance->SetPolygonTrail(trail);
    m_trails.Add(instance);
    return instance;
}

void ObjectSfxAttributes::RemoveParticleSystemAt(uint32_t index) {
    if (index >= m_emitters.GetCount()) return;
    // The instance is destroyed before its entry goes, since the list holds the pointer through
    // which it is reached. Null entries are allowed and are simply removed.
    if (m_emitters[index] != nullptr) DestroyInstance(m_emitters[index]);
    m_emitters.RemoveAt(index);
}

void ObjectSfxAttributes::RemovePolygonTrailAt(uint32_t index) {
    if (index >= m_trails.GetCount()) return;
    if (m_trails[index] != nullptr) DestroyInstance(m_trails[index]);
    m_trails.RemoveAt(index);
}

void ObjectSfxAttributes::RemoveAllParticleSystems() {
    for (uint32_t i = m_emitters.GetCount(); i-- > 0;) {
        if (m_emitters[i] != nullptr) DestroyInstance(m_emitters[i]);
    }
    m_emitters.RemoveAll(false, false);
}

void ObjectSfxAttributes::RemoveAllPolygonTrails() {
    for (GFXPolygonTrailInstance* trail : m_trails) {
        if (trail != nullptr) DestroyInstance(trail);
    }
    m_trails.RemoveAll(false, false);
}

// --- Force fields ---

template <typename Field>
uint32_t ObjectSfxAttributes::AppendField(Array<Field*, kMemoryTagObjects>& list, Field* field) {
    // A failed Create arrives here as null, so the three add methods pass its result on without a
    // check of their own.
    if (field == nullptr) return kNoField;
    const uint32_t index = list.Add(field);
    if (index == list.kInvalidIndex) {
        // The list did not take over the creator's reference, so it is given up here. No emitter
        // has seen the field yet, because attaching waits until the entry exists, and so there is
        // nothing to detach.
        field->Release();
        return kNoField;
    }
    for (GFXParticleSystemInstance* emitter : m_emitters) {
        if (emitter != nullptr) emitter->AddField(field);
    }
    return index;
}

template <typename Field>
void ObjectSfxAttributes::RemoveField(Array<Field*, kMemoryTagObjects>& list, uint32_t index) {
    // An index past the end and a null entry both return early; a null entry stays in the list.
    if (index >= list.GetCount() || list[index] == nullptr) return;
    Field* field = list[index];
    // Every listed emitter is asked to let go, including those added after the field, which were
    // never given it. The attributes' own reference keeps the field alive during this walk and is
    // released after it.
    for (GFXParticleSystemInstance* emitter : m_emitters) {
        if (emitter != nullptr) emitter->RemoveField(field);
    }
    field->Release();
    list.RemoveAt(index);
}

uint32_t ObjectSfxAttributes::AddAttractorField(uint8_t shapeType) {
    return AppendField(m_attractors, GFXParticleAttractorField::Create(shapeType));
}
uint32_t ObjectSfxAttributes::AddVortexField() { return AppendField(m_vortices, GFXParticleVortexField::Create()); }
uint32_t ObjectSfxAttributes::AddTurbulenceField() {
    return AppendField(m_turbulences, GFXParticleTurbulenceField::Create());
}

void ObjectSfxAttributes::RemoveParticleAttractorField(uint32_t index) { RemoveField(m_attractors, index); }
void ObjectSfxAttributes::RemoveParticleVortexField(uint32_t index) { RemoveField(m_vortices, index); }
void ObjectSfxAttributes::RemoveParticleTurbulenceField(uint32_t index) { RemoveField(m_turbulences, index); }

void ObjectSfxAttributes::RemoveAllParticleAttractorFields() {
    // Going from the last entry down means a removal cannot disturb the entries still to be
    // visited: three fields are removed as 2, 1, 0. The test before the decrement also makes an
    // empty list end at once despite the unsigned index. The vortex and turbulence versions work
    // the same way.
    for (uint32_t i = m_attractors.GetCount(); i-- > 0;) RemoveField(m_attractors, i);
}
void ObjectSfxAttributes::RemoveAllParticleVortexFields() {
    for (uint32_t i = m_vortices.GetCount(); i-- > 0;) RemoveField(m_vortices, i);
}
void ObjectSfxAttributes::RemoveAllParticleTurbulenceFields() {
    for (uint32_t i = m_turbulences.GetCount(); i-- > 0;) RemoveField(m_turbulences, i);
}

// Generates one setter for each use below. The statement can name field, the values returned by
// Edit, and value, the setter's argument. An index past the list or a null entry is ignored. The
// setters do not call Publish; UpdateFieldsWorldValues does so for each field on the next Update
// with an owner.
#define Q3V_SFX_FIELD_SETTER(Name, list, Type, statement)             \
    void ObjectSfxAttributes::Name(uint32_t index, Type value) {      \
        if (index >= list.GetCount() || list[index] == nullptr) return; \
        auto& field = list[index]->Edit();                            \
        statement;                                                    \
    }

// Most of these store the value as given. A damping of 1.5 is stored as 1 and one of -0.5 as 0. A
// frequency not above kMinFrequency becomes kMinFrequency, and so does a NaN, since its comparison
// fails.
Q3V_SFX_FIELD_SETTER(SetParticleAttractorFieldStrength, m_attractors, float, field.strength = value)
Q3V_SFX_FIELD_SETTER(SetParticleAttractorFieldShapeType, m_attractors, uint8_t, field.shapeType = value)
Q3V_SFX_FIELD_SETTER(SetParticleAttractorFieldPointPosition, m_attractors, const Vector3&,
                     field.localPoints[0] = value)
Q3V_SFX_FIELD_SETTER(SetParticleAttractorFieldFirstPoint, m_attractors, const Vector3&, field.localPoints[0] = value)
Q3V_SFX_FIELD_SETTER(SetParticleAttractorFieldSecondPoint, m_attractors, const Vector3&, field.localPoints[1] = value)
Q3V_SFX_FIELD_SETTER(SetParticleVortexFieldStrength, m_vortices, float, field.strength = value)
Q3V_SFX_FIELD_SETTER(SetParticleVortexFieldPosition, m_vortices, const Vector3&, field.localCentre = value)
Q3V_SFX_FIELD_SETTER(SetParticleVortexFieldAxis, m_vortices, const Vector3&, field.localAxis = value)
Q3V_SFX_FIELD_SETTER(SetParticleVortexFieldOrbitalSpeed, m_vortices, float, field.orbitalSpeed = value)
Q3V_SFX_FIELD_SETTER(SetParticleVortexFieldRadialPull, m_vortices, float, field.radialPull = value)
Q3V_SFX_FIELD_SETTER(SetParticleVortexFieldAxialDrop, m_vortices, float, field.axialDrop = value)
Q3V_SFX_FIELD_SETTER(SetParticleVortexFieldOrbitalSpeedDamping, m_vortices, float,
                     field.orbitalSpeedDamping = Clamp01(value))
Q3V_SFX_FIELD_SETTER(SetParticleVortexFieldRadialPullDamping, m_vortices, float,
                     field.radialPullDamping = Clamp01(value))
Q3V_SFX_FIELD_SETTER(SetParticleVortexFieldAxialDropDamping, m_vortices, float,
                     field.axialDropDamping = Clamp01(value))
Q3V_SFX_FIELD_SETTER(SetParticleTurbulenceFieldStrength, m_turbulences, float, field.strength = value)
Q3V_SFX_FIELD_SETTER(SetParticleTurbulenceFieldFrequency, m_turbulences, float,
                     field.frequency = value > GFXParticleTurbulenceValues::kMinFrequency
                                           ? value
                                           : GFXParticleTurbulenceValues::kMinFrequency)

#undef Q3V_SFX_FIELD_SETTER

void ObjectSfxAttributes::UpdateFieldsWorldValues() {
    // The owner is used without a check, so the caller must have made sure there is one, as Update
    // does.
    const Transform& transform = GetOwner()->GetTransform();
    for (GFXParticleAttractorField* field : m_attractors) {
        if (field == nullptr) continue;
        GFXParticleAttractorValues& values = field->Edit();
        // The cap of two limits the loop to the two points the setters can fill, whatever
        // pointCount says.
        for (uint32_t k = 0; k < values.pointCount && k < 2; ++k) {
            // LocalToGlobal changes its argument in place, so it works on a copy. The local point
            // stays as set and serves again next frame; transforming it directly would add the
            // owner's movement up frame after frame.
            values.worldPoints[k] = values.localPoints[k];
            transform.LocalToGlobal(values.worldPoints[k], true, true, true, true);
        }
        field->Publish();
    }
    for (GFXParticleVortexField* field : m_vortices) {
        if (field == nullptr) continue;
        GFXParticleVortexValues& values = field->Edit();
        values.worldCentre = values.localCentre;
        transform.LocalToGlobal(values.worldCentre, true, true, true, true);
        values.worldAxis = values.localAxis;
        // The first argument is false here and true for the centre, because an axis is a direction
        // and must not take on the owner's translation. With an unturned, unscaled owner at
        // (10,0,0), a centre of (0,1,0) goes to (10,1,0) while an axis of (0,1,0) stays as it is.
        transform.LocalToGlobal(values.worldAxis, false, true, true, true);
        field->Publish();
    }
    for (GFXParticleTurbulenceField* field : m_turbulences) {
        if (field == nullptr) continue;
        GFXParticleTurbulenceValues& values = field->Edit();
        values.worldPosition = values.localPosition;
        transform.LocalToGlobal(values.worldPosition, true, true, true, true);
        field->Publish();
    }
}

// --- Per frame ---

void ObjectSfxAttributes::Update(float frameTime, Object* /*camera*/) {
    // Cleared before the owner check, so IsUpdated answers false after an update without an owner.
    m_updated = 0;
    Object* owner = GetOwner();
    if (owner == nullptr) return;
    // Runs before the emitters advance, so that their step meets the fields at the owner's current
    // place and not at last frame's.
    UpdateFieldsWorldValues();

    Scene* scene = owner->GetScene();
    // Without a scene the step is the plain frame time. A frame of 0.02 s with a factor of 0.5
    // advances the particles by 0.01 s. Trails have a factor of their own, so the two can run at
    // different speeds.
    const float particleStep = scene != nullptr ? frameTime * scene->GetSettings().particlesFrameTimeFactor : frameTime;
    for (GFXParticleSystemInstance* emitter : m_emitters) {
        if (emitter == nullptr || !emitter->Update(particleStep, false, scene)) continue;
        m_updated = 1;
        // An active emitter counts as an update in any case, but the owner's bounds are marked
        // just when the state bit reports a changed particle box. Trails have no such test: each
        // one that reports activity marks the bounds.
        if ((emitter->GetStateFlags() & kEmitterBoundsChanged) != 0) owner->MarkTransformChanged(true, false);
    }
    const float trailStep = scene != nullptr ? frameTime * scene->GetSettings().trailsFrameTimeFactor : frameTime;
    for (GFXPolygonTrailInstance* trail : m_trails) {
        if (trail == nullptr || !trail->Update(trailStep)) continue;
        owner->MarkTransformChanged(true, false);
        m_updated = 1;
    }
}

void ObjectSfxAttributes::OnSceneReset() {
    for (GFXParticleSystemInstance* emitter : m_emitters) {
        if (emitter != nullptr) emitter->Reset();
    }
    for (GFXPolygonTrailInstance* trail : m_trails) {
        if (trail != nullptr) trail->Reset();
    }
    m_updated = 0;
}

bool ObjectSfxAttributes::GetBoundingBox(Box& box) {
    if (GetOwner() == nullptr) return false;
    const Transform& transform = GetOwner()->GetTransform();
    bool any = false;
    for (const GFXParticleSystemInstance* emitter : m_emitters) {
        if (emitter == nullptr) continue;
        // The emitter's position is local to the owner and is carried into world space. Its
        // particle box is merged below without a transform, so it has to be in world space
        // already.
        Vector3 place = emitter->GetPosition();
        transform.LocalToGlobal(place, true, true, true, true);
        MergePoint(box, any, place);
        // With no live particles the emitter's box is left out and its place alone counts, so an
        // idle emitter still gives the object a box.
        if (emitter->GetLiveCount() != 0) {
            MergePoint(box, any, emitter->GetBoundingBox()[0]);
            MergePoint(box, any, emitter->GetBoundingBox()[1]);
        }
    }
    for (const GFXPolygonTrailInstance* trail : m_trails) {
        if (trail == nullptr) continue;
        // Both anchors are merged even for a trail with no live points, whose own box is then
        // skipped.
        for (uint32_t k = 0; k < 2; ++k) {
            Vector3 anchor = trail->GetAnchor(k);
            transform.LocalToGlobal(anchor, true, true, true, true);
            MergePoint(box, any, anchor);
        }
        if (trail->GetCount() != 0) {
            MergePoint(box, any, trail->GetBoundingBox()[0]);
            MergePoint(box, any, trail->GetBoundingBox()[1]);
        }
    }
    return any;
}

// --- Copies, resources and the record ---

bool ObjectSfxAttributes::CopyFrom(const Object& source) {
    RemoveAllParticleSystems();
    RemoveAllPolygonTrails();
    const ObjectSfxAttributes* other = source.GetSfxAttributes();
    if (other == nullptr || other == this) return true;
    for (const GFXParticleSystemInstance* from : other->m_emitters) {
        if (from == nullptr) continue;
        // The copy uses the same particle system as the source and takes over its placement, but
        // none of its live particles. If the emitter cannot be allocated it is skipped, and the
        // remaining ones are still copied.
        GFXParticleSystemInstance* emitter = AddParticleSystem(from->GetParticleSystem());
        if (emitter == nullptr) continue;
        emitter->SetPosition(from->GetPosition());
        emitter->SetOrientation(from->GetOrientation());
    }
    for (const GFXPolygonTrailInstance* from : other->m_trails) {
        if (from == nullptr) continue;
        GFXPolygonTrailInstance* trail = AddPolygonTrail(from->GetPolygonTrail());
        if (trail == nullptr) continue;
        trail->SetAnchor(0, from->GetAnchor(0));
        trail->SetAnchor(1, from->GetAnchor(1));
    }
    return true;
}

bool ObjectSfxAttributes::SearchReferencedResources(uint32_t kind, ResourceRefArray& list, bool onlyModified,
                                                    bool /*skipModel*/) {
    bool found = false;
    for (GFXParticleSystemInstance* emitter : m_emitters) {
        // The search runs for every instance even after a hit, because each call may add its own
        // resources to the list; found merely records that one of them succeeded.
        if (emitter != nullptr && emitter->SearchReferencedResources(kind, list, onlyModified)) found = true;
    }
    for (GFXPolygonTrailInstance* trail : m_trails) {
        if (trail != nullptr && trail->SearchReferencedResources(kind, list, onlyModified)) found = true;
    }
    return found;
}

// Writes the emitters and then the trails, the order in which Load reads them. Force fields are
// not part of the record.
bool ObjectSfxAttributes::Save(File& file) const {
    if (!file.BeginWriteSection()) return false;
    // Only instances that can write their record are counted, and no more than the count byte holds, so the
    // count always matches the records that follow.
    Array<const GFXParticleSystemInstance*> emitters;
    for (const GFXParticleSystemInstance* emitter : m_emitters) {
        // Of 300 valid emitters the first 255 are written. Without the limit the count byte would
        // wrap to 44 while 300 records followed, and a reader would take the fifth-byte-sized
        // trail count from the middle of an emitter.
        if (emitter != nullptr && emitter->GetParticleSystem() != nullptr && emitters.GetCount() < kMaxSavedInstances) {
            emitters.Add(emitter);
        }
    }
    Array<const GFXPolygonTrailInstance*> trails;
    for (const GFXPolygonTrailInstance* trail : m_trails) {
        if (trail != nullptr && trail->GetPolygonTrail() != nullptr && trails.GetCount() < kMaxSavedInstances) {
            trails.Add(trail);
        }
    }
    file.WriteUInt8(static_cast<uint8_t>(emitters.GetCount()));
    for (const GFXParticleSystemInstance* emitter : emitters) emitter->Save(file);
    file.WriteUInt8(static_cast<uint8_t>(trails.GetCount()));
    for (const GFXPolygonTrailInstance* trail : trails) trail->Save(file);
    file.EndWriteSection();
    return true;
}

bool ObjectSfxAttributes::Load(File& file, uint8_t version) {
    if (!file.BeginReadSection()) return false;
    uint8_t count = 0;
    file.ReadUInt8(count);
    for (uint32_t i = 0; i < count; ++i) {
        GFXParticleSystemInstance* emitter = NewEmitter();
        if (emitter == nullptr) continue;
        // The emitter is listed only after its record has loaded. If either step fails it is
        // destroyed here, so it ends up owned by the list or gone, and the loop moves on to the
        // next one.
        if (!emitter->Load(file) || m_emitters.Add(emitter) == m_emitters.kInvalidIndex) DestroyInstance(emitter);
    }
    // Older records end after the emitters and have no trail count byte to read.
    if (version >= kFirstVersionWithTrails) {
        // Reset so that the emitter count cannot serve as the trail count should the read leave
        // the variable untouched.
        count = 0;
        file.ReadUInt8(count);
        for (uint32_t i = 0; i < count; ++i) {
            GFXPolygonTrailInstance* trail = NewTrail();
            if (trail == nullptr) continue;
            if (!trail->Load(file) || m_trails.Add(trail) == m_trails.kInvalidIndex) DestroyInstance(trail);
        }
    }
    file.EndReadSection();
    return true;
}

}  // namespace EngineCore
}  // namespace Nalvora
