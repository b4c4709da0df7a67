// Particle force fields: an attractor pulls particles towards a point, a vortex spins them around an axis while
// pulling them in and along it, a turbulence shakes them with fractal noise. The sfx attributes of an object
// create the fields and attach them to their emitters; the particle simulation applies them with the Apply
// functions below.
//
// Each field keeps its values twice: the owner's copy, which the setters and the owner's per-frame update write
// on the main thread, and the published copy, which the simulation reads, possibly on the particle updater
// thread. Publish copies the owner's values over the published ones and Snapshot copies the published ones out,
// both under the field's lock, so a simulation step always works on one whole set of values and never reads
// a value while the main thread writes it.
//
// Memory contract: Create makes the field with Memory::New under kMemoryTagParticles, with one reference; every
// holder (the sfx attributes, each emitter) keeps one reference and the last Release deletes it. The
// reference count is the main thread's alone.
#pragma once

#include <cstdint>
#include <mutex>

#include "EngineCore/LowLevel/Core/Base/RefCounter.h"
#include "EngineCore/LowLevel/Core/Math/MathTypes.h"

namespace Nalvora {
namespace EngineCore {

class GFXParticleField : public RefCounter {
public:
    enum Kind : uint8_t {
        kKindAttractor  = 0,
        kKindVortex     = 1,
        kKindTurbulence = 2,
    };
    // The simulation applies a field only while this enable bit is set.
    static constexpr uint16_t kEnabled = 0x1;

    uint8_t GetKind() const { return m_kind; }

protected:
    explicit GFXParticleField(uint8_t kind) : m_kind(kind) {}

    mutable std::mutex m_publishLock;  // guards the published values of the concrete field

private:
    uint8_t m_kind;
};

// The values of one field kind, the owner's copy and the published copy.
template <typename Values>
class GFXParticleFieldValues {
public:
    // The owner's copy (main thread).
    Values& Edit() { return m_values; }
    const Values& Get() const { return m_values; }

protected:
    void PublishUnder(std::mutex& lock) {
        std::lock_guard<std::mutex> guard(lock);
        m_published = m_values;
    }
    Values SnapshotUnder(std::mutex& lock) const {
        std::lock_guard<std::mutex> guard(lock);
        return m_published;
    }

private:
    Values m_values;
    Values m_published;
};

// Pulls particles towards point 0 (shape type 0, the only shape that acts).
struct GFXParticleAttractorValues {
    static constexpr uint8_t kShapeTypePoint = 0;

    uint16_t enableBits = GFXParticleField::kEnabled;
    float strength = 1.0f;
    uint8_t shapeType = kShapeTypePoint;
    uint8_t pointCount = 1;  // how many points the owner's update carries into world space
    Vector3 localPoints[2] = {Vector3(0.0f, 0.0f, 0.0f), Vector3(0.0f, 0.0f, 0.0f)};
    Vector3 worldPoints[2] = {Vector3(0.0f, 1.0f, 0.0f), Vector3(0.0f, 1.0f, 0.0f)};
};

// Spins particles around an axis through the centre. The axis is used as stored, not normalised.
struct GFXParticleVortexValues {
    uint16_t enableBits = GFXParticleField::kEnabled;
    float strength = 1.0f;
    float radialPull = 1.0f;
    float radialPullDamping = 0.05f;
    float axialDrop = 1.0f;
    float axialDropDamping = 0.05f;
    float orbitalSpeed = 1.0f;
    float orbitalSpeedDamping = 0.05f;
    Vector3 localCentre = Vector3(0.0f, 0.0f, 0.0f);
    Vector3 localAxis = Vector3(0.0f, 1.0f, 0.0f);
    Vector3 worldCentre = Vector3(0.0f, 0.0f, 0.0f);
    Vector3 worldAxis = Vector3(0.0f, 1.0f, 0.0f);
};

// Shakes particles with two-dimensional fractal noise around an origin.
struct GFXParticleTurbulenceValues {
    static constexpr float kMinFrequency = 1e-6f;

    uint16_t enableBits = GFXParticleField::kEnabled;
    float strength = 1.0f;
    float frequency = 1.0f;  // the starting scale of the noise
    Vector3 localPosition = Vector3(0.0f, 0.0f, 0.0f);
    Vector3 worldPosition = Vector3(0.0f, 0.0f, 0.0f);
};

class GFXParticleAttractorField : public GFXParticleField, public GFXParticleFieldValues<GFXParticleAttractorValues> {
public:
    // A field of the shape type with one reference, or null when memory runs out.
    static GFXParticleAttractorField* Create(uint8_t shapeType);
    uint32_t Release() override { return ReleaseObject(this, kMemoryTagParticles); }

    void Publish() { PublishUnder(m_publishLock); }
    GFXParticleAttractorValues Snapshot() const { return SnapshotUnder(m_publishLock); }

    // v += dt x strength x (P - x) / (1 + |P - x|^2) for the point shape; nothing for other shapes or while
    // disabled. P is local point 0 with useLocal, else world point 0.
    static void Apply(const GFXParticleAttractorValues& field, bool useLocal, float dt, const Vector3& position,
                      Vector3& velocity);

    GFXParticleAttractorField() : GFXParticleField(kKindAttractor) {}
};

class GFXParticleVortexField : public GFXParticleField, public GFXParticleFieldValues<GFXParticleVortexValues> {
public:
    static GFXParticleVortexField* Create();
    uint32_t Release() override { return ReleaseObject(this, kMemoryTagParticles); }

    void Publish() { PublishUnder(m_publishLock); }
    GFXParticleVortexValues Snapshot() const { return SnapshotUnder(m_publishLock); }

    // With d = x - C, r = (d . a) a - d (towards the axis), r^ its direction (0 when |r|^2 <= 1e-10), D = |d|^2:
    // v += dt s / (1 + |r|^2) (o / (1 + od D) (a x r^ + p / (1 + pd D) r) + q / (1 + qd D) a).
    static void Apply(const GFXParticleVortexValues& field, bool useLocal, float dt, const Vector3& position,
                      Vector3& velocity);

    GFXParticleVortexField() : GFXParticleField(kKindVortex) {}
};

class GFXParticleTurbulenceField : public GFXParticleField,
                                   public GFXParticleFieldValues<GFXParticleTurbulenceValues> {
public:
    static GFXParticleTurbulenceField* Create();
    uint32_t Release() override { return ReleaseObject(this, kMemoryTagParticles); }

    void Publish() { PublishUnder(m_publishLock); }
    GFXParticleTurbulenceValues Snapshot() const { return SnapshotUnder(m_publishLock); }

    // With (dx, dy, dz) = x - O: v += dt x strength x (N(dy, dz, f), N(dx, dz, f), N(dx, dy, f)), N being
    // FractalNoise2D with the frequency f as its starting scale.
    static void Apply(const GFXParticleTurbulenceValues& field, bool useLocal, float dt, const Vector3& position,
                      Vector3& velocity);

    GFXParticleTurbulenceField() : GFXParticleField(kKindTurbulence) {}
};

// Applies the published values of one field of any kind (a snapshot taken now) to a run of particles' positions
// and velocities: what the simulation does per field and step.
void ApplyParticleField(const GFXParticleField& field, bool useLocal, float dt, const Vector3* positions,
                        Vector3* velocities, uint32_t count);

}  // namespace EngineCore
}  // namespace Nalvora
