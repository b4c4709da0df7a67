// One running particle emitter: it refers to a GFXParticleSystem, holds the live particles in a render array that
// the renderer draws, and a work array that a simulation step writes (on the main thread or on the particle
// updater thread) and that the next update publishes into the render array.
//
// This version holds the emitter's fields in their order, the particle record, the system it refers to and its
// particle storage; emission, simulation, updates, force fields and the record in scene files come with the
// particle emitters.
//
// Memory contract: the owner allocates the instance (Memory::Alloc, kMemoryTagParticles) and constructs it; the
// particle buffer (both arrays in one block, kMemoryTagParticles) is freed by ReleaseParticles or the destructor,
// which also releases the system. The state word is atomic: the updater thread sets its completion bit while the
// main thread may set others. Everything else is main-thread only.
#pragma once

#include <atomic>
#include <cstdint>

#include "EngineCore/LowLevel/Core/Base/Array.h"
#include "EngineCore/LowLevel/Core/Math/MathTypes.h"
#include "EngineCore/LowLevel/Core/Math/Quaternion.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderable.h"

namespace Nalvora {
namespace EngineCore {

class File;
class GFXParticleField;
class ResourceRefArray;
class Scene;
class GFXParticleSystem;
class Transform;

class GFXParticleSystemInstance : public GFXRenderable {
public:
    // One particle, shared by the render and the work array.
    struct Particle {
        float age;              // eighths of a second of life, already scaled by the lifetime factor
        Vector3 position;       // world space, or the object's space for local-space systems
        float size;             // the drawn size: half the quad edge before the aspect ratio
        uint32_t color;         // 0xRRGGBBAA
        Vector3 velocity;       // units per second
        uint8_t lifeTime;       // eighths of a second
        int8_t gravity;
        uint16_t angle;         // kAngleUnitsPerTurn per full turn
        int8_t rotationSpeed;
        uint8_t sizeFactor;     // value / 255
        uint8_t customForceFactor;  // value / 255
    };

    // Units of the particle angle in one full turn, as the simulation wraps it and the draw turns by it.
    static constexpr float kAngleUnitsPerTurn = 65535.0f;

    // State bits.
    static constexpr uint16_t kStateStopped       = 0x1;
    static constexpr uint16_t kStatePaused        = 0x2;
    static constexpr uint16_t kStateResetRequested = 0x4;
    static constexpr uint16_t kStateStepInFlight  = 0x8;
    static constexpr uint16_t kStateStepFinished  = 0x10;
    static constexpr uint16_t kStateBurstEmitted  = 0x20;
    static constexpr uint16_t kStatePrewarmDone   = 0x100;

    // The initial values: no system, no particles, factors 1 (initial speed 8), opacity 1, the next update phase.
    GFXParticleSystemInstance();
    // Frees the particle buffer and releases the system.
    ~GFXParticleSystemInstance() override;

    // Nothing when it is the current one; otherwise the old one released, the new one retained, and the instance
    // stopped when the new system does not start automatically.
    void SetParticleSystem(GFXParticleSystem* system);
    GFXParticleSystem* GetParticleSystem() const { return m_particleSystem; }
    // Live count 0; stopped, paused and a reset requested.
    void Stop();
    uint16_t GetStateFlags() const { return m_stateFlags.load(std::memory_order_acquire); }

    // Clamped to [0, 1].
    void SetOpacity(float opacity);
    float GetOpacity() const { return m_opacity; }

    // Room for two arrays of `capacity` particles (any earlier buffer freed); capacity 0 when that fails.
    bool AllocateParticles(uint16_t capacity);
    // Frees the buffer; capacity and counts 0.
    void ReleaseParticles();
    uint16_t GetCapacity() const { return m_capacity; }
    // The render array and the live particles in it.
    const Particle* GetParticles() const { return m_particles; }
    uint16_t GetLiveCount() const { return m_liveCount; }
    uint8_t GetUpdatePhase() const { return m_updatePhase; }

    // --- The owner's link, records and force fields ---
    // The object transform the emitter follows (null for none); not owned.
    void SetObjectTransform(const Transform* transform) { m_objectTransform = transform; }
    const Transform* GetObjectTransform() const { return m_objectTransform; }
    // Placement relative to the owner.
    const Vector3& GetPosition() const { return m_position; }
    void SetPosition(const Vector3& position) { m_position = position; }
    const Quaternion& GetOrientation() const { return m_orientation; }
    void SetOrientation(const Quaternion& orientation) { m_orientation = orientation; }
    // The world-space particle box, minimum then maximum.
    const Vector3* GetBoundingBox() const { return m_boundingBox; }
    float GetElapsedTime() const { return m_elapsedTime; }

    // Advances the emitter by dt seconds: nothing (false) while particles are off or the emitter is stopped;
    // otherwise the pending field changes applied, the time advanced and whether live particles remain.
    // Emission and the particle steps come with the simulation.
    bool Update(float dt, bool synchronous, Scene* scene);
    // Waits while a step is in flight, then clears the particles and timers and the reset request.
    void Reset();
    // One section: version byte 1, the system's name, the position and the orientation. False without a
    // system or when the section cannot be begun.
    bool Save(File& file) const;
    // Reads that section; the system found by name in the current load folder (kind 14). True only when a
    // system was found; the position and orientation are read in any case.
    bool Load(File& file);
    // Appends {14, system name} (all kinds or kind 14; with onlyModified only a modified system); false
    // without a system or when nothing was appended.
    bool SearchReferencedResources(uint32_t kind, ResourceRefArray& list, bool onlyModified);

    // Attaches a field with one reference unless it is attached already; while a step is in flight the change
    // waits in the pending lists until the next update.
    void AddField(GFXParticleField* field);
    // Detaches the field and drops its reference (or cancels a pending add), deferred in the same way.
    void RemoveField(GFXParticleField* field);
    // Applies the pending adds and removals.
    void ApplyPendingFieldChanges();
    // Applies the pending changes and releases every attached field.
    void RemoveAllFields();
    uint32_t GetFieldCount() const { return m_activeFields.GetCount(); }
    GFXParticleField* GetField(uint32_t index) const { return m_activeFields[index]; }

    // Test seams: the render array to fill, and its live count (at most the capacity).
    Particle* GetParticlesForTests() { return m_particles; }
    void SetLiveCountForTests(uint16_t count) { m_liveCount = count < m_capacity ? count : m_capacity; }

private:
    std::atomic<uint16_t> m_stateFlags{0};
    uint16_t m_optionFlags = 0;
    GFXParticleSystem* m_particleSystem = nullptr;  // retained
    Particle* m_particles = nullptr;  // the render array, followed by the work array
    uint16_t m_capacity = 0;
    uint16_t m_liveCount = 0;
    float m_emissionAccumulator = 0.0f;
    float m_startDelay = 0.0f;
    float m_elapsedTime = 0.0f;
    Vector3 m_position;
    Quaternion m_orientation;
    float m_generationRateFactor = 1.0f;
    float m_sizeFactor = 1.0f;
    float m_lifeTimeFactor = 1.0f;
    float m_initialSpeedFactor = 8.0f;
    float m_initialCountFactor = 1.0f;
    float m_opacity = 1.0f;
    uint8_t m_updatePhase;
    uint16_t m_maxCountLimit = 8192;
    const Transform* m_objectTransform = nullptr;
    Vector3 m_boundingBox[2];
    Vector3 m_killBox[2] = {Vector3(-9999.0f, -9999.0f, -9999.0f), Vector3(9999.0f, 9999.0f, 9999.0f)};
    Vector3 m_customForce;
    Particle* m_workParticles = nullptr;
    uint16_t m_workCount = 0;
    float m_pendingTime = 0.0f;
    Array<GFXParticleField*> m_activeFields;
    Array<GFXParticleField*> m_fieldsToAdd;
    Array<GFXParticleField*> m_fieldsToRemove;
};

}  // namespace EngineCore
}  // namespace Nalvora
