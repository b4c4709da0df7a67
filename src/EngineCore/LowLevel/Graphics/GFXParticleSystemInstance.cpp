// A running particle emitter: its system, state word, opacity and particle storage.
#include "EngineCore/LowLevel/Graphics/GFXParticleSystemInstance.h"

#include <chrono>
#include <thread>

#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleSystem.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// Each constructed instance takes the next phase of 0, 1, 2, 3, 0, ...
std::atomic<uint8_t> sNextUpdatePhase{0};

// Holds only the pointer, so the table must stay alive as long as a step may use it. The release
// store and acquire load let a thread that sees the pointer also see the table filled in before it
// was set.
std::atomic<const GFXParticleSceneQueries*> sSceneQueries{nullptr};

}  // namespace

GFXParticleSystemUpdater* GFXParticleSystemInstance::s_testUpdater = nullptr;

void GFXParticleSystemInstance::SetUpdaterForTests(GFXParticleSystemUpdater* updater) { s_testUpdater = updater; }

void GFXParticleSystemInstance::SetSceneQueries(const GFXParticleSceneQueries* queries) {
    sSceneQueries.store(queries, std::memory_order_release);
}

const GFXParticleSceneQueries* GFXParticleSystemInstance::GetSceneQueries() {
    return sSceneQueries.load(std::memory_order_acquire);
}

GFXParticleSystemInstance::GFXParticleSystemInstance()
    : m_updatePhase(static_cast<uint8_t>(sNextUpdatePhase.fetch_add(1, std::memory_order_relaxed) & 3)) {}

GFXParticleSystemInstance::~GFXParticleSystemInstance() {
    // Goes first because it waits for a running step, so the system and the fields are let go only
    // once nothing reads them.
    ReleaseParticles();
    SetParticleSystem(nullptr);
    RemoveAllFields();
}

void GFXParticleSystemInstance::SetParticleSystem(GFXParticleSystem* system) {
    if (system == m_particleSystem) return;
    WaitForStep();  // a step reads the system
    if (system != nullptr) system->AddRef();
    if (m_particleSystem != nullptr) m_particleSystem->Release();
    m_particleSystem = system;
    // A system that does start automatically leaves the state bits alone, so an emitter that was
    // stopped stays stopped until Start.
    if (system != nullptr && !system->HasSystemFlag(GFXParticleSystem::kFlagStartAutomatically)) Stop();
}

void GFXParticleSystemInstance::Start() { ClearStateBits(kStateStopped | kStatePaused); }

void GFXParticleSystemInstance::Pause() {
    SetStateBits(kStatePaused);
    // A step in flight owns the accumulator; a paused asynchronous step restarts it itself.
    if (!IsStepInFlight()) m_emissionAccumulator = 0.0f;
}

// Does not wait for a running step. The reset request outlives Start, and the Reset it leads to
// waits and zeroes the work count, so old results never come back.
void GFXParticleSystemInstance::Stop() {
    m_liveCount = 0;
    m_stateFlags.fetch_or(kStateStopped | kStatePaused | kStateResetRequested, std::memory_order_acq_rel);
    m_stateFlags.fetch_and(static_cast<uint16_t>(~(kStateBurstEmitted | kStatePrewarmDone)),
                           std::memory_order_acq_rel);
}

void GFXParticleSystemInstance::SetOpacity(float opacity) {
    // A NaN fails the first comparison and becomes 0.
    m_opacity = opacity > 0.0f ? (opacity < 1.0f ? opacity : 1.0f) : 0.0f;
}

bool GFXParticleSystemInstance::AllocateParticles(uint16_t capacity) {
    ReleaseParticles();
    if (capacity == 0) return false;
    // One block holds both arrays: with capacity 100 it has room for 200 particles and the work
    // array begins at index 100.
    const uint32_t bytes = 2u * capacity * static_cast<uint32_t>(sizeof(Particle));
    void* block = Memory::Alloc(bytes, kMemoryTagParticles, __FILE__, __LINE__);
    if (block == nullptr) return false;
    m_particles = static_cast<Particle*>(block);
    m_workParticles = m_particles + capacity;
    m_capacity = capacity;
    return true;
}

void GFXParticleSystemInstance::WaitForStep() const {
    while (IsStepInFlight()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// With an instance limit of 8192, a system count of 500 and a game limit of 300, the answer is
// 300.
uint16_t GFXParticleSystemInstance::ComputeCapacity() const {
    uint16_t capacity = m_maxCountLimit;
    if (m_particleSystem != nullptr && m_particleSystem->GetMaxParticleCount() < capacity) {
        capacity = m_particleSystem->GetMaxParticleCount();
    }
    const uint16_t game = GFXParticleSystem::GetMaxParticlesPerEmitter();
    return game < capacity ? game : capacity;
}

void GFXParticleSystemInstance::ReleaseParticles() {
    WaitForStep();
    if (m_particles != nullptr) {
        // The size is rebuilt from m_capacity and has to match the allocation, so the capacity is
        // zeroed only afterwards.
        Memory::Free(m_particles, 2u * m_capacity * static_cast<uint32_t>(sizeof(Particle)), kMemoryTagParticles);
    }
    m_particles = nullptr;
    m_workParticles = nullptr;
    m_capacity = 0;
    m_liveCount = 0;
    m_workCount = 0;
    // A finished but unpublished step lost its results with the buffer; with its bits left set,
    // the next Update would try to publish it.
    m_stateFlags.fetch_and(static_cast<uint16_t>(~(kStateStepInFlight | kStateStepFinished)),
                           std::memory_order_acq_rel);
}

}  // namespace EngineCore
}  // namespace Nalvora
