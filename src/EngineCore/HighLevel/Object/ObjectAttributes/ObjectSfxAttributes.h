// The sfx attributes of an object: its particle emitters and polygon trails, bound to the owner's transform,
// and the particle force fields that act on its emitters.
//
// Each frame Update carries the fields' owner-local geometry into world space and publishes it (the field's
// own lock keeps the particle updater thread, which reads the fields during a simulation step, from seeing a
// half-written set), then advances the emitters and the trails. A field is attached to the emitters that exist
// when it is created; emitters loaded or copied later get none.
//
// Memory contract: made and destroyed by ObjectAttributes::Create and Destroy (kMemoryTagObjects). Emitters
// (kMemoryTagParticles) and trails (kMemoryTagTrails) are allocated and destroyed here; the attributes hold one
// reference on each field, each emitter another. The five arrays are under kMemoryTagObjects. Main thread only.
#pragma once

#include "EngineCore/HighLevel/Object/ObjectAttributes.h"
#include "EngineCore/LowLevel/Core/Math/MathTypes.h"

namespace Nalvora {
namespace EngineCore {

class GFXParticleAttractorField;
class GFXParticleSystem;
class GFXParticleSystemInstance;
class GFXParticleTurbulenceField;
class GFXParticleVortexField;
class GFXPolygonTrail;
class GFXPolygonTrailInstance;

class ObjectSfxAttributes : public ObjectAttributes {
public:
    // What a field add answers when the field or its entry cannot be allocated.
    static constexpr uint32_t kNoField = 0xFFFFFFFFu;
    // The first record version that holds trails.
    static constexpr uint8_t kFirstVersionWithTrails = 25;

    ObjectSfxAttributes() = default;
    // Detaches and releases every field, destroys the emitters (last first) and the trails (first first).
    ~ObjectSfxAttributes() override;

    // The emitter count (low byte) and each emitter's record, then the same for the trails (version 25 on).
    // A failed emitter or trail drops that instance and goes on.
    bool Load(File& file, uint8_t version) override;
    bool Save(File& file) const override;
    // New emitters and trails with the source's systems, trails and placements; no fields.
    bool CopyFrom(const Object& source) override;
    bool SearchReferencedResources(uint32_t kind, ResourceRefArray& list, bool onlyModified, bool skipModel) override;
    // Resets every emitter and trail; not updated.
    void OnSceneReset() override;
    // Fields to world space, then the emitters (dt x the scene's particles factor) and trails (dt x its trails
    // factor); updated when one of them reports activity.
    void Update(float frameTime, Object* camera) override;
    // The emitters' places and live particle boxes and the trails' anchors and live boxes; false with neither
    // emitters nor trails.
    bool GetBoundingBox(Box& box) override;

    bool IsUpdated() const { return m_updated != 0; }

    // --- Emitters and trails ---
    // A new emitter of the system bound to the owner, appended (returned but not listed when the list cannot
    // grow); null when it cannot be allocated. No fields are attached.
    GFXParticleSystemInstance* AddParticleSystem(GFXParticleSystem* system);
    GFXPolygonTrailInstance* AddPolygonTrail(GFXPolygonTrail* trail);
    void RemoveParticleSystemAt(uint32_t index);
    void RemovePolygonTrailAt(uint32_t index);
    void RemoveAllParticleSystems();
    void RemoveAllPolygonTrails();
    uint32_t GetParticleSystemCount() const { return m_emitters.GetCount(); }
    GFXParticleSystemInstance* GetParticleSystemAt(uint32_t index) const { return m_emitters[index]; }
    uint32_t GetPolygonTrailCount() const { return m_trails.GetCount(); }
    GFXPolygonTrailInstance* GetPolygonTrailAt(uint32_t index) const { return m_trails[index]; }

    // --- Force fields (an index past the list does nothing) ---
    // A new field attached to every emitter and appended; its index, or kNoField.
    uint32_t AddAttractorField(uint8_t shapeType);
    uint32_t AddVortexField();
    uint32_t AddTurbulenceField();
    void RemoveParticleAttractorField(uint32_t index);
    void RemoveParticleVortexField(uint32_t index);
    void RemoveParticleTurbulenceField(uint32_t index);
    void RemoveAllParticleAttractorFields();
    void RemoveAllParticleVortexFields();
    void RemoveAllParticleTurbulenceFields();
    uint32_t GetAttractorFieldCount() const { return m_attractors.GetCount(); }
    uint32_t GetVortexFieldCount() const { return m_vortices.GetCount(); }
    uint32_t GetTurbulenceFieldCount() const { return m_turbulences.GetCount(); }
    GFXParticleAttractorField* GetAttractorFieldAt(uint32_t index) const { return m_attractors[index]; }
    GFXParticleVortexField* GetVortexFieldAt(uint32_t index) const { return m_vortices[index]; }
    GFXParticleTurbulenceField* GetTurbulenceFieldAt(uint32_t index) const { return m_turbulences[index]; }

    void SetParticleAttractorFieldStrength(uint32_t index, float strength);
    void SetParticleAttractorFieldShapeType(uint32_t index, uint8_t shapeType);
    // Point 0, owner-local (the point shape's attracting point); the first-point setter does the same.
    void SetParticleAttractorFieldPointPosition(uint32_t index, const Vector3& point);
    void SetParticleAttractorFieldFirstPoint(uint32_t index, const Vector3& point);
    void SetParticleAttractorFieldSecondPoint(uint32_t index, const Vector3& point);
    void SetParticleVortexFieldStrength(uint32_t index, float strength);
    void SetParticleVortexFieldPosition(uint32_t index, const Vector3& centre);
    // Stored as given, not normalised.
    void SetParticleVortexFieldAxis(uint32_t index, const Vector3& axis);
    void SetParticleVortexFieldOrbitalSpeed(uint32_t index, float value);
    void SetParticleVortexFieldRadialPull(uint32_t index, float value);
    void SetParticleVortexFieldAxialDrop(uint32_t index, float value);
    // Clamped to [0, 1].
    void SetParticleVortexFieldOrbitalSpeedDamping(uint32_t index, float value);
    void SetParticleVortexFieldRadialPullDamping(uint32_t index, float value);
    void SetParticleVortexFieldAxialDropDamping(uint32_t index, float value);
    void SetParticleTurbulenceFieldStrength(uint32_t index, float strength);
    // At least 1e-6.
    void SetParticleTurbulenceFieldFrequency(uint32_t index, float frequency);

private:
    // Allocates, constructs and binds an instance; null when memory runs out.
    GFXParticleSystemInstance* NewEmitter();
    GFXPolygonTrailInstance* NewTrail();
    // Appends a field made by the caller (one reference), attached to every emitter; its index or kNoField.
    template <typename Field>
    uint32_t AppendField(Array<Field*, kMemoryTagObjects>& list, Field* field);
    template <typename Field>
    void RemoveField(Array<Field*, kMemoryTagObjects>& list, uint32_t index);
    // The world values of every field from the owner's transform, published to the simulation.
    void UpdateFieldsWorldValues();

    uint8_t m_updated = 0;
    Array<GFXParticleSystemInstance*, kMemoryTagObjects> m_emitters;
    Array<GFXParticleAttractorField*, kMemoryTagObjects> m_attractors;
    Array<GFXParticleVortexField*, kMemoryTagObjects> m_vortices;
    Array<GFXParticleTurbulenceField*, kMemoryTagObjects> m_turbulences;
    Array<GFXPolygonTrailInstance*, kMemoryTagObjects> m_trails;
};

}  // namespace EngineCore
}  // namespace Nalvora
