// One running particle emitter: it refers to a GFXParticleSystem, holds the live particles in a render array that
// the renderer draws, and a work array that a simulation step writes (on the main thread or on the particle
// updater thread) and that the next update publishes into the render array.
//
// The per-frame update, reset, bounds and the owner's operations are in GFXParticleSystemInstance_Owner.cpp; the
// emission and the simulation step in GFXParticleSystemInstance_Simulation.cpp.
//
// Memory contract: the owner makes the instance with Memory::New under kMemoryTagParticles; the
// particle buffer (both arrays in one block, kMemoryTagParticles) is allocated by the first update and freed by
// ReleaseParticles, a capacity change or the destructor, which also releases the system. The step's field
// snapshots grow (kMemoryTagParticles) to the most fields attached and keep their storage.
//
// Threads: every operation runs on the main thread except Simulate, which the particle updater thread runs for
// asynchronous steps. While a step is in flight (kStateStepInFlight set, kStateStepFinished clear) the step owns
// the work array, the work count, the emission accumulator and the step inputs that the update took for it
// (elapsed time, placement, object transform, ambient colour); the main thread draws the render array, defers
// field changes and waits (1 ms sleeps) before it frees or resizes the buffer. The state word is one atomic: the
// step's final write of kStateStepFinished releases its results and the main thread acquires them.
#pragma once

#include <atomic>
#include <cstdint>

#include "EngineCore/LowLevel/Core/Base/Array.h"
#include "EngineCore/LowLevel/Core/Math/MathTypes.h"
#include "EngineCore/LowLevel/Core/Math/Quaternion.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleField.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderable.h"

namespace Nalvora {
namespace EngineCore {

class File;
class GFXParticleField;
class Mutex;
class ResourceRefArray;
class Scene;
class GFXParticleSystem;
class GFXParticleSystemUpdater;
class Transform;

// What a simulation step asks of the scene it runs in. The scene layer installs one table for the process
// (GFXParticleSystemInstance::SetSceneQueries); without it, or without a scene, nothing collides and nothing
// is tinted.
struct GFXParticleSceneQueries {
    // The packed 0xRRGGBBAA ambient colour (main thread).
    uint32_t (*getAmbientColor)(const Scene* scene);
    // Whether the scene has a terrain (any thread).
    bool (*hasTerrain)(const Scene* scene);
    // The terrain's height and unit normal at world x and z; false outside it (any thread).
    bool (*getTerrainHeightAndNormal)(const Scene* scene, float x, float z, float& height, Vector3& normal);
    // The lock of the scene's static colliders, or null when the scene holds no collider object or no physics
    // world to cast against.
    Mutex* (*getColliderMutex)(Scene* scene);
    // Casts from start along the unit direction over length against the static colliders, with their lock
    // held; true with the surface normal on a hit.
    bool (*rayCastStaticColliders)(Scene* scene, const Vector3& start, const Vector3& direction, float length,
                                   Vector3& normal);
};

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
    static constexpr uint16_t kStateUnseen        = 0x40;
    static constexpr uint16_t kStatePublished     = 0x80;
    static constexpr uint16_t kStatePrewarmDone   = 0x100;

    // Option bits.
    static constexpr uint16_t kOptionKillBox      = 0x2;
    static constexpr uint16_t kOptionCustomForce  = 0x4;

    // The pre-warm of a negative start delay runs at most this many steps of at most 0.1 s.
    static constexpr uint32_t kMaxPrewarmSteps = 600;

    // The scene services of every simulation step (null: none); kept for the process.
    static void SetSceneQueries(const GFXParticleSceneQueries* queries);
    static const GFXParticleSceneQueries* GetSceneQueries();
    // Test seam: the updater that asynchronous steps go to instead of the Kernel's (null restores it).
    static void SetUpdaterForTests(GFXParticleSystemUpdater* updater);

    // The initial values: no system, no particles, factors 1 (initial speed 8), opacity 1, the next update phase.
    GFXParticleSystemInstance();
    // Frees the particle buffer and releases the system.
    ~GFXParticleSystemInstance() override;

    // Nothing when it is the current one; otherwise the old one released, the new one retained, and the instance
    // stopped when the new system does not start automatically.
    void SetParticleSystem(GFXParticleSystem* system);
    GFXParticleSystem* GetParticleSystem() const { return m_particleSystem; }
    // Clears stopped and paused.
    void Start();
    // No new particles (the living ones go on); the emission accumulator restarts.
    void Pause();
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
    float GetStartDelay() const { return m_startDelay; }
    float GetPendingTime() const { return m_pendingTime; }

    // --- Emission factors and limits (stored as given; the script layer clamps) ---
    uint16_t GetOptionFlags() const { return m_optionFlags; }
    void SetOptionFlags(uint16_t flags) { m_optionFlags = flags; }
    void SetGenerationRateFactor(float factor) { m_generationRateFactor = factor; }
    float GetGenerationRateFactor() const { return m_generationRateFactor; }
    void SetSizeFactor(float factor) { m_sizeFactor = factor; }
    float GetSizeFactor() const { return m_sizeFactor; }
    void SetLifeTimeFactor(float factor) { m_lifeTimeFactor = factor; }
    float GetLifeTimeFactor() const { return m_lifeTimeFactor; }
    void SetInitialSpeedFactor(float factor) { m_initialSpeedFactor = factor; }
    float GetInitialSpeedFactor() const { return m_initialSpeedFactor; }
    void SetInitialCountFactor(float factor) { m_initialCountFactor = factor; }
    float GetInitialCountFactor() const { return m_initialCountFactor; }
    void SetMaxCountLimit(uint16_t limit) { m_maxCountLimit = limit; }
    uint16_t GetMaxCountLimit() const { return m_maxCountLimit; }
    void SetKillBox(const Vector3& minimum, const Vector3& maximum) {
        m_killBox[0] = minimum;
        m_killBox[1] = maximum;
    }
    // Minimum then maximum, as stored.
    const Vector3* GetKillBox() const { return m_killBox; }
    void SetCustomForce(const Vector3& force) { m_customForce = force; }
    const Vector3& GetCustomForce() const { return m_customForce; }
    // Sleeps 1 ms at a time while a step is in flight. A step reads the factors, limits, kill box, custom force
    // and options above: the main thread waits for it before it changes one of them.
    void WaitForStep() const;

    // Advances the emitter by dt seconds and answers whether it has live particles: false, with nothing
    // changed, while particles are off, the emitter is stopped or it has no system. Publishes a finished step,
    // thins or suspends unseen emitters, and runs the next step here (synchronous calls, systems kept on the
    // main thread) or hands it to the Kernel's particle updater.
    bool Update(float dt, bool synchronous, Scene* scene);
    // Waits while a step is in flight, then clears the particles and timers and the reset request and takes
    // the system's start delay (a random one in [0, 1) when the delay and the burst are both 0). Needs a system.
    void Reset();
    // The world-space box of the live particles (or the emitter's place), grown by the largest size; a box
    // that shrinks moves by `blend` of the way.
    void UpdateBoundingBox(float blend);

    // --- Simulation (GFXParticleSystemInstance_Simulation.cpp) ---
    // One step of dt seconds over the work array with the inputs the last Update took: emission, then ageing,
    // moving, colours and sizes, rotation, custom force, force fields and collisions. Sets kStateStepFinished
    // as its last write. Runs on the updater thread for asynchronous steps.
    void Simulate(float dt, bool synchronous, Scene* scene);
    // Emits by the burst (once per reset) and the rate into the work array.
    void Emit(float dt);
    // Appends one new particle to the work array; the caller leaves room.
    void EmitParticle();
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
    // The values a step reads that the main thread may change while it runs, taken before it starts.
    struct StepInputs {
        float elapsedTime = 0.0f;
        Vector3 position;
        Quaternion orientation;
        uint32_t ambientColor = 0xFFFFFFFFu;
        bool hasTransform = false;
        // The object's local-to-world map: a point goes to origin + linear x p, a direction to rotation x v
        // (columns).
        Vector3 origin;
        Vector3 linear[3];
        Vector3 rotation[3];
    };
    // A force field's values for one step.
    struct FieldSnapshot {
        uint8_t kind;
        GFXParticleAttractorValues attractor;
        GFXParticleVortexValues vortex;
        GFXParticleTurbulenceValues turbulence;
    };

    bool IsStepInFlight() const {
        const uint16_t state = GetStateFlags();
        return (state & kStateStepInFlight) != 0 && (state & kStateStepFinished) == 0;
    }
    void SetStateBits(uint16_t bits) { m_stateFlags.fetch_or(bits, std::memory_order_acq_rel); }
    void ClearStateBits(uint16_t bits) {
        m_stateFlags.fetch_and(static_cast<uint16_t>(~bits), std::memory_order_acq_rel);
    }
    // The smallest of the instance limit, the system's count and the game's limit.
    uint16_t ComputeCapacity() const;
    // Takes the step inputs on the main thread, then copies the render array into the work array and marks the
    // step in flight.
    void BeginStep(Scene* scene);
    // Copies the work array into the render array, refreshes the bounds and clears the step bits.
    void PublishStep(float blend);
    // The step's passes: the plain one, and the one with collisions or fields.
    void SimulatePlain(float dt);
    void SimulateFull(float dt, Scene* scene, bool terrainCollision, Mutex* colliders);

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
    static GFXParticleSystemUpdater* s_testUpdater;

    StepInputs m_stepInputs;
    Array<FieldSnapshot, kMemoryTagParticles> m_fieldSnapshots;  // step-owned
};

}  // namespace EngineCore
}  // namespace Nalvora
