// A running particle emitter as its owner uses it: the per-frame update, reset, its record, the resources it
// references and the force fields attached to it.
#include <algorithm>
#include <cstring>

#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Core/Files/File.h"
#include "EngineCore/LowLevel/Core/Math/MathUtils.h"
#include "EngineCore/LowLevel/Core/Math/Transform.h"
#include "EngineCore/LowLevel/Core/Text/String.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleField.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleSystem.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleSystemInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleSystemUpdater.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// Drives the emitter from the main thread and handles its saved record, resource references and
// force fields. Update settles the buffer, a requested reset and the pre-warm, publishes a
// finished step, gathers time and then starts the next step when none is outstanding. BeginStep
// copies the render array into the work array and raises the in-flight bit; the step runs here or
// on the updater, and PublishStep copies the result back and clears the bit. Field changes made
// while a step runs wait in pending lists, which a later Update applies before it begins another
// step.
constexpr uint8_t kRecordVersion = 1;

}  // namespace

bool GFXParticleSystemInstance::Update(float dt, bool synchronous, Scene* scene) {
    if (!GFXParticleSystem::AreParticlesEnabled() || (GetStateFlags() & kStateStopped) != 0) return false;
    GFXParticleSystem* system = m_particleSystem;
    if (system == nullptr) return false;

    // A new capacity (system, instance or game limit) starts over from an empty buffer.
    const uint16_t capacity = ComputeCapacity();
    // This also covers the first update, where m_capacity is still 0. After a failed allocation
    // the capacity stays 0, so the next update tries again. No time is advanced in a call that
    // ends here.
    if (capacity != m_capacity) {
        ReleaseParticles();
        if (capacity != 0 && AllocateParticles(capacity)) Reset();
        return m_liveCount != 0;
    }
    // Buffer and capacity are set and cleared together, so equal capacities without a buffer mean
    // that both are 0 and there is nothing to run.
    if (m_particles == nullptr) {
        if (capacity != 0 && AllocateParticles(capacity)) Reset();
        return m_liveCount != 0;
    }
    if ((GetStateFlags() & kStateResetRequested) != 0) {
        Reset();
        return m_liveCount != 0;
    }

    // The published bit lasts from one PublishStep until the next update that gets this far.
    ClearStateBits(kStatePublished);
    if ((GetStateFlags() & kStatePrewarmDone) == 0) {
        // Set before the loop, because the nested Update calls pass through the same test and
        // would otherwise pre-warm again without end.
        SetStateBits(kStatePrewarmDone);
        // A negative start delay runs that much time at once, in steps of at most 0.1 s and never more than
        // kMaxPrewarmSteps of them, whatever the file holds.
        const float delay = -system->GetStartDelay();
        if (delay > 0.0f) {
            const float step = delay < 0.1f ? delay : 0.1f;
            const float count = delay / step;
            // The count is truncated: a start delay of -0.25 gives 2 steps of 0.1 s and drops the
            // rest, while -100 would need 1000 steps and is held to 600, which is 60 s.
            const uint32_t steps = count < static_cast<float>(kMaxPrewarmSteps) ? static_cast<uint32_t>(count)
                                                                                  : kMaxPrewarmSteps;
            for (uint32_t i = 0; i < steps; ++i) Update(step, true, scene);
        }
    }

    // A step finished elsewhere: its results become the drawn particles (acquired with the state word).
    const uint16_t state = GetStateFlags();
    if ((state & kStateStepInFlight) != 0 && (state & kStateStepFinished) != 0) {
        // With no live particles the box jumps straight to its new place; otherwise dt serves as
        // the blend, so a 0.02 s frame closes 2% of the gap on a shrinking side.
        PublishStep(m_liveCount == 0 ? 1.0f : dt);
    }

    if (system->HasSystemFlag(GFXParticleSystem::kFlagSuspendWhenUnseen)) {
        if (GetAge() <= system->GetUnseenTimeout()) {
            ClearStateBits(kStateUnseen);
        } else {
            SetStateBits(kStateUnseen);
        }
    }
    // Returns before any time is added, so a suspended emitter does not catch up later. The answer
    // is true whatever the live count is.
    if ((GetStateFlags() & kStateUnseen) != 0 && !synchronous) return true;

    // Grows on updates that start no step too, so the next step covers the whole gap.
    m_pendingTime += dt;
    m_elapsedTime += dt;
    // Tests the in-flight bit alone. A step that finished after the check above still has
    // unpublished results, and beginning another would overwrite them; the next update publishes
    // them.
    if ((GetStateFlags() & kStateStepInFlight) != 0) return m_liveCount != 0;

    if (!synchronous) {
        // Unseen emitters step one frame in four, on their own phase, with the time gathered meanwhile.
        if (GetAge() >= 0.5f && (GFXParticleSystem::GetFrameCounter() & 3u) != m_updatePhase) return m_liveCount != 0;
        ApplyPendingFieldChanges();
        // Nothing lives and nothing may be emitted, so the time is dropped; otherwise the first
        // step after Start would have to cover the whole pause.
        if ((GetStateFlags() & kStatePaused) != 0 && m_liveCount == 0) {
            m_pendingTime = 0.0f;
            m_elapsedTime = 0.0f;
            return false;
        }
    } else {
        ApplyPendingFieldChanges();
    }

    // Collider collisions keep the step on this thread, as does the system's main-thread flag.
    const bool onThisThread = synchronous ||
                              system->HasSystemFlag(GFXParticleSystem::kFlagMainThreadOnly) ||
                              system->HasSystemFlag(GFXParticleSystem::kFlagColliderCollision);
    GFXParticleSystemUpdater* updater =
        onThisThread ? nullptr
                     : (s_testUpdater != nullptr ? s_testUpdater : Kernel::GetInstance()->GetParticleUpdater());
    if (updater != nullptr) {
        // Has to precede AddJob: the updater may run the job at once, and it reads the inputs and
        // the work array prepared here.
        BeginStep(scene);
        if (updater->AddJob(this, m_pendingTime, scene)) {
            m_pendingTime = 0.0f;
        } else {
            // Only the work array was written, so the drawn particles are unaffected by a refused
            // job.
            ClearStateBits(kStateStepInFlight);  // the time stays pending for the next try
        }
        return m_liveCount != 0;
    }
    // Here: synchronous calls, systems kept on the main thread, and a Kernel without an updater.
    BeginStep(scene);
    Simulate(m_pendingTime, synchronous, scene);
    m_pendingTime = 0.0f;
    PublishStep(dt);
    return m_liveCount != 0;
}

// Expects that no step is in flight, since it overwrites the inputs and the work array that a
// running step owns. The in-flight bit is raised last, after everything the step reads is in
// place.
void GFXParticleSystemInstance::BeginStep(Scene* scene) {
    StepInputs& inputs = m_stepInputs;
    inputs.elapsedTime = m_elapsedTime;
    inputs.position = m_position;
    inputs.orientation = m_orientation;
    const GFXParticleSceneQueries* queries = GetSceneQueries();
    // Without a scene or a query the colour is opaque white, which leaves particles untinted.
    inputs.ambientColor = scene != nullptr && queries != nullptr && queries->getAmbientColor != nullptr
                              ? queries->getAmbientColor(scene)
                              : 0xFFFFFFFFu;
    inputs.hasTransform = m_objectTransform != nullptr;
    if (inputs.hasTransform) {
        // The transform is affine: the images of the origin and of the unit axes give the whole map.
        inputs.origin = Vector3();
        m_objectTransform->LocalToGlobal(inputs.origin, true, true, true, true);
        const Vector3 axes[3] = {Vector3(1.0f, 0.0f, 0.0f), Vector3(0.0f, 1.0f, 0.0f), Vector3(0.0f, 0.0f, 1.0f)};
        for (int i = 0; i < 3; ++i) {
            Vector3 point = axes[i];
            m_objectTransform->LocalToGlobal(point, true, true, true, true);
            // Subtracting the origin's image leaves a pure column: if the origin maps to (5, 0, 0)
            // and the x axis to (7, 0, 0), the column is (2, 0, 0), and local (3, 0, 0) lands at 5
            // + 3 * 2 = 11.
            inputs.linear[i] = point - inputs.origin;
            Vector3 direction = axes[i];
            m_objectTransform->LocalToGlobal(direction, false, true, false, false);
            inputs.rotation[i] = direction;
        }
    }
    if (m_liveCount != 0) std::memcpy(m_workParticles, m_particles, m_liveCount * sizeof(Particle));
    m_workCount = m_liveCount;
    SetStateBits(kStateStepInFlight);
}

// Call only once the step has finished. The live count is updated before the bounds, which read
// the render array through it, and the step bits are cleared last.
void GFXParticleSystemInstance::PublishStep(float blend) {
    if (m_workCount != 0) std::memcpy(m_particles, m_workParticles, m_workCount * sizeof(Particle));
    m_liveCount = m_workCount;
    UpdateBoundingBox(blend);
    ClearStateBits(kStateStepInFlight | kStateStepFinished);
    SetStateBits(kStatePublished);
}

void GFXParticleSystemInstance::Reset() {
    WaitForStep();
    if (m_particleSystem == nullptr) return;
    m_emissionAccumulator = 0.0f;
    m_elapsedTime = 0.0f;
    m_startDelay = m_particleSystem->GetStartDelay();
    // The random delay keeps emitters that have neither a delay nor a burst from all starting at
    // the same moment.
    if (m_startDelay == 0.0f && m_particleSystem->GetInitialBurst() == 0) m_startDelay = RandomFloat();
    m_liveCount = 0;
    // If a finished step was still unpublished, its bits remain set, and the next Update publishes
    // an empty array instead of the old particles.
    m_workCount = 0;
    m_pendingTime = 0.0f;
    // Clearing the pre-warm bit makes the next full Update run a negative start delay again.
    // Stopped and paused are left as they are.
    ClearStateBits(kStateResetRequested | kStateBurstEmitted | kStatePrewarmDone);
}

// Estimates the box from the first particle and up to 16 random ones, so its cost stays bounded
// however many are alive. Particles outside the sample may lie beyond it.
void GFXParticleSystemInstance::UpdateBoundingBox(float blend) {
    Vector3 low;
    Vector3 high;
    const bool local = m_particleSystem != nullptr &&
                       m_particleSystem->HasSystemFlag(GFXParticleSystem::kFlagLocalSpace) &&
                       m_objectTransform != nullptr;
    if (m_liveCount == 0) {
        // An empty emitter gets a box of zero size at its own place, without the size margin.
        low = m_position;
        if (m_objectTransform != nullptr) m_objectTransform->LocalToGlobal(low, true, true, true, true);
        high = low;
    } else {
        auto placed = [&](uint32_t index) {
            Vector3 p = m_particles[index].position;
            if (local) m_objectTransform->LocalToGlobal(p, true, true, true, true);
            return p;
        };
        low = high = placed(0);
        const uint32_t samples = m_liveCount < 16 ? m_liveCount : 16;
        for (uint32_t i = 0; i < samples; ++i) {
            uint32_t index = 0;
            if (m_liveCount > 1) {
                // Index 0 is already in the box, so the draws cover the others: with 100 particles
                // and a random 0.5 this gives 1 + 49 = 50. Repeats are possible.
                index = 1 + static_cast<uint32_t>(static_cast<float>(m_liveCount - 2) * RandomFloat());
                if (index >= m_liveCount) index = m_liveCount - 1;  // RandomFloat may answer 1
            }
            const Vector3 p = placed(index);
            low = Vector3(std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z));
            high = Vector3(std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z));
        }
        float largest = 0.0f;
        if (m_particleSystem != nullptr) {
            largest = m_particleSystem->GetSizeKey(0);
            for (uint32_t k = 1; k < 4; ++k) largest = std::max(largest, m_particleSystem->GetSizeKey(k));
            // With a largest key of 2, a scale of 1 and a factor of 1, the margin is 2.88 on each
            // side.
            largest *= m_particleSystem->GetSizeScale() * 1.44f * m_sizeFactor;
        }
        const Vector3 margin(largest, largest, largest);
        low = low - margin;
        high = high + margin;
    }
    // A side that moves inwards follows by `blend` of the way; one that moves outwards jumps.
    float* oldLow = &m_boundingBox[0].x;
    float* oldHigh = &m_boundingBox[1].x;
    const float newLow[3] = {low.x, low.y, low.z};
    const float newHigh[3] = {high.x, high.y, high.z};
    for (int i = 0; i < 3; ++i) {
        // With blend 0.1 an old low of 0 moves to 1 when the new low is 10, but goes straight to
        // -5 when the new low is -5.
        oldLow[i] = newLow[i] > oldLow[i] ? oldLow[i] + (newLow[i] - oldLow[i]) * blend : newLow[i];
        oldHigh[i] = newHigh[i] < oldHigh[i] ? oldHigh[i] + (newHigh[i] - oldHigh[i]) * blend : newHigh[i];
    }
}

bool GFXParticleSystemInstance::Save(File& file) const {
    // The system is tested first, so no section is opened when there is nothing to save.
    if (m_particleSystem == nullptr || !file.BeginWriteSection()) return false;
    // Load reads the fields in this same order, so a change here needs the matching change there.
    file.WriteUInt8(kRecordVersion).WriteString(m_particleSystem->GetName());
    file.WriteVector3(m_position).WriteQuaternion(m_orientation);
    file.EndWriteSection();
    return true;
}

bool GFXParticleSystemInstance::Load(File& file) {
    if (!file.BeginReadSection()) return false;
    uint8_t version = 0;
    String name;
    file.ReadUInt8(version).ReadString(name);
    bool found = false;
    if (!name.IsEmpty()) {
        Kernel* kernel = Kernel::GetInstance();
        // The folder and the name are joined as they are, with no separator put between them.
        String path = kernel->GetCurrentLoadFolder();
        path += name;
        Resource* system = kernel->GetResourceFactory()->GetResource(kResourceTypeParticle, path);
        if (system != nullptr) {
            // The instance takes its own reference here, which is why the one from GetResource can
            // be dropped right after. If no resource is found, the current system stays.
            SetParticleSystem(static_cast<GFXParticleSystem*>(system));
            system->Release();
            found = true;
        }
    }
    // Read even when the lookup failed, so the placement is restored without a system.
    file.ReadVector3(m_position).ReadQuaternion(m_orientation);
    file.EndReadSection();
    return found;
}

bool GFXParticleSystemInstance::SearchReferencedResources(uint32_t kind, ResourceRefArray& list, bool onlyModified) {
    if (m_particleSystem == nullptr) return false;
    bool added = false;
    if ((kind == kResourceTypeAll || kind == kResourceTypeParticle) &&
        (!onlyModified || m_particleSystem->IsModified())) {
        added = list.AddUnique(ResourceRef(kResourceTypeParticle, m_particleSystem->GetName()));
    }
    // The system's texture, whatever the system itself gave.
    if (m_particleSystem->CollectDependencies(kind, list, onlyModified, false)) added = true;
    return added;
}

void GFXParticleSystemInstance::AddField(GFXParticleField* field) {
    if (field == nullptr) return;
    const uint16_t state = GetStateFlags();
    if ((state & kStateStepInFlight) != 0 && (state & kStateStepFinished) == 0) {
        const uint32_t pending = m_fieldsToRemove.Find(field);
        if (pending != m_fieldsToRemove.kInvalidIndex) {
            m_fieldsToRemove.RemoveAt(pending);  // the active entry keeps its reference
            return;
        }
        // The pending entry owns a reference, so the field lives until the change is applied.
        // Duplicates are not looked for here; ApplyPendingFieldChanges drops them.
        if (m_fieldsToAdd.Add(field) != m_fieldsToAdd.kInvalidIndex) field->AddRef();
        return;
    }
    if (m_activeFields.Find(field) != m_activeFields.kInvalidIndex) return;
    if (m_activeFields.Add(field) != m_activeFields.kInvalidIndex) field->AddRef();
}

void GFXParticleSystemInstance::RemoveField(GFXParticleField* field) {
    if (field == nullptr) return;
    const uint16_t state = GetStateFlags();
    if ((state & kStateStepInFlight) == 0 || (state & kStateStepFinished) != 0) {
        const uint32_t index = m_activeFields.Find(field);
        if (index == m_activeFields.kInvalidIndex) return;
        m_activeFields.RemoveAt(index);
        field->Release();
        return;
    }
    const uint32_t pending = m_fieldsToAdd.Find(field);
    if (pending != m_fieldsToAdd.kInvalidIndex) {
        m_fieldsToAdd.RemoveAt(pending);
        // Returns the reference that AddField took for the pending entry.
        field->Release();
        return;
    }
    // Takes no reference: an attached field is kept alive by its active entry, and one that is not
    // attached is passed over when the list is applied.
    m_fieldsToRemove.Add(field);
}

// Must not run during a step, which uses the active fields. Update calls it after its in-flight
// check, and the destructor reaches it after ReleaseParticles has waited.
void GFXParticleSystemInstance::ApplyPendingFieldChanges() {
    for (GFXParticleField* field : m_fieldsToAdd) {
        // On success the pending entry's reference passes to the active list. A field that is
        // already attached, or that could not be added, gives its reference back.
        if (m_activeFields.Find(field) != m_activeFields.kInvalidIndex ||
            m_activeFields.Add(field) == m_activeFields.kInvalidIndex) {
            field->Release();
        }
    }
    m_fieldsToAdd.Clear();
    for (GFXParticleField* field : m_fieldsToRemove) {
        const uint32_t index = m_activeFields.Find(field);
        if (index == m_activeFields.kInvalidIndex) continue;
        m_activeFields.RemoveAt(index);
        field->Release();
    }
    m_fieldsToRemove.Clear();
}

void GFXParticleSystemInstance::RemoveAllFields() {
    // Moves pending additions into the active list first, so the loop below releases their
    // references as well.
    ApplyPendingFieldChanges();
    for (GFXParticleField* field : m_activeFields) field->Release();
    m_activeFields.Clear();
}

}  // namespace EngineCore
}  // namespace Nalvora
