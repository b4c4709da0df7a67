// Particle force fields: creation and the three forces.
#include "EngineCore/LowLevel/Graphics/GFXParticleField.h"

#include <new>

#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "EngineCore/LowLevel/Core/Math/Noise.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// Creates particle force fields and adds their push to particle velocities. A new field is
// published before it is handed out, so a snapshot taken at once already matches the owner's
// values. ApplyParticleField picks the concrete type by kind, takes one snapshot and runs that
// type's static Apply on each particle; positions are only read, and velocities change in place.
template <typename T, typename... Args>
T* CreateField(Args... args) {
    T* field = Memory::New<T>(kMemoryTagParticles, args...);
    if (field == nullptr) return nullptr;
    field->Publish();
    return field;
}

}  // namespace

GFXParticleAttractorField* GFXParticleAttractorField::Create(uint8_t shapeType) {
    GFXParticleAttractorField* field = Memory::New<GFXParticleAttractorField>(kMemoryTagParticles);
    if (field == nullptr) return nullptr;
    // Edit changes only the owner's copy, so this has to come before Publish; otherwise snapshots
    // would still show the default point shape.
    field->Edit().shapeType = shapeType;
    field->Publish();
    return field;
}

GFXParticleVortexField* GFXParticleVortexField::Create() { return CreateField<GFXParticleVortexField>(); }

GFXParticleTurbulenceField* GFXParticleTurbulenceField::Create() {
    return CreateField<GFXParticleTurbulenceField>();
}

void GFXParticleAttractorField::Apply(const GFXParticleAttractorValues& field, bool useLocal, float dt,
                                      const Vector3& position, Vector3& velocity) {
    if ((field.enableBits & kEnabled) == 0 || field.shapeType != GFXParticleAttractorValues::kShapeTypePoint) {
        return;
    }
    const Vector3 toPoint = (useLocal ? field.localPoints[0] : field.worldPoints[0]) - position;
    // The 1 in the divisor keeps the pull finite at the point itself, where it is 0. With dt times
    // strength at 1, the pull is 0.5 at distance 1 and 0.4 at distance 2.
    velocity += toPoint * (dt * field.strength / (1.0f + toPoint.GetSquaredLength()));
}

void GFXParticleVortexField::Apply(const GFXParticleVortexValues& field, bool useLocal, float dt,
                                   const Vector3& position, Vector3& velocity) {
    if ((field.enableBits & kEnabled) == 0) return;
    const Vector3& centre = useLocal ? field.localCentre : field.worldCentre;
    const Vector3& axis = useLocal ? field.localAxis : field.worldAxis;
    const Vector3 d = position - centre;
    // Removes the part of d along the axis, leaving the way back to it: axis (0, 1, 0) and d (3,
    // 2, 0) give (-3, 0, 0). The result is perpendicular to the axis only if the stored axis has
    // unit length.
    const Vector3 toAxis = axis * Dot(d, axis) - d;
    const float toAxisSquared = toAxis.GetSquaredLength();
    // A particle on the axis has no direction towards it; the zero vector avoids a division by
    // zero and leaves it without spin.
    const Vector3 toAxisDirection =
        toAxisSquared <= 1e-10f ? Vector3(0.0f, 0.0f, 0.0f) : toAxis * (1.0f / sqrtf(toAxisSquared));
    const float distanceSquared = d.GetSquaredLength();

    // The three dampings use the squared distance to the centre, not to the axis: a damping of
    // 0.05 halves the value at a squared distance of 20.
    const float orbital = field.orbitalSpeed / (1.0f + field.orbitalSpeedDamping * distanceSquared);
    const float radial = field.radialPull / (1.0f + field.radialPullDamping * distanceSquared);
    const float axial = field.axialDrop / (1.0f + field.axialDropDamping * distanceSquared);
    // The orbital factor scales the inward pull as well as the spin, so an orbital speed of 0
    // leaves only the push along the axis.
    const Vector3 push =
        (Cross(axis, toAxisDirection) + toAxis * radial) * orbital + axis * axial;
    velocity += push * (dt * field.strength / (1.0f + toAxisSquared));
}

void GFXParticleTurbulenceField::Apply(const GFXParticleTurbulenceValues& field, bool useLocal, float dt,
                                       const Vector3& position, Vector3& velocity) {
    if ((field.enableBits & kEnabled) == 0) return;
    const Vector3 d = position - (useLocal ? field.localPosition : field.worldPosition);
    const float f = field.frequency;
    // Each component samples the two other coordinates, so moving along x alone leaves the x push
    // unchanged.
    const Vector3 noise(FractalNoise2D(d.y, d.z, f), FractalNoise2D(d.x, d.z, f), FractalNoise2D(d.x, d.y, f));
    velocity += noise * (dt * field.strength);
}

void ApplyParticleField(const GFXParticleField& field, bool useLocal, float dt, const Vector3* positions,
                        Vector3* velocities, uint32_t count) {
    switch (field.GetKind()) {
    case GFXParticleField::kKindAttractor: {
        // One snapshot serves the whole run: the lock is taken once, and a Publish during the loop
        // cannot give particles of the same step different values.
        const GFXParticleAttractorValues values = static_cast<const GFXParticleAttractorField&>(field).Snapshot();
        for (uint32_t i = 0; i < count; ++i) {
            GFXParticleAttractorField::Apply(values, useLocal, dt, positions[i], velocities[i]);
        }
        break;
    }
    case GFXParticleField::kKindVortex: {
        const GFXParticleVortexValues values = static_cast<const GFXParticleVortexField&>(field).Snapshot();
        for (uint32_t i = 0; i < count; ++i) {
            GFXParticleVortexField::Apply(values, useLocal, dt, positions[i], velocities[i]);
        }
        break;
    }
    case GFXParticleField::kKindTurbulence: {
        const GFXParticleTurbulenceValues values = static_cast<const GFXParticleTurbulenceField&>(field).Snapshot();
        for (uint32_t i = 0; i < count; ++i) {
            GFXParticleTurbulenceField::Apply(values, useLocal, dt, positions[i], velocities[i]);
        }
        break;
    }
    default:
        break;
    }
}

}  // namespace EngineCore
}  // namespace Nalvora
