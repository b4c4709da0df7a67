// The switches every particle system follows: particles on or off, their rotation, the most particles one
// emitter may hold, and the engine-wide frame counter the particle instances step by.
//
// Process-wide values, written by the main thread (the game's options and frame) and read by the particle
// updater thread too, hence atomics with relaxed order: a reader sees each value whole, possibly one frame
// late.
#pragma once

#include <atomic>
#include <cstdint>

namespace Nalvora {
namespace EngineCore {

class GFXParticleSystem {
public:
    // The per-emitter limit (and its default).
    static constexpr uint16_t kMaxParticlesPerEmitter = 8192;

    static void SetParticlesEnabled(bool enabled) { s_particlesEnabled.store(enabled, std::memory_order_relaxed); }
    static bool AreParticlesEnabled() { return s_particlesEnabled.load(std::memory_order_relaxed); }
    static void SetRotationEnabled(bool enabled) { s_rotationEnabled.store(enabled, std::memory_order_relaxed); }
    static bool IsRotationEnabled() { return s_rotationEnabled.load(std::memory_order_relaxed); }
    // The smaller of the count and kMaxParticlesPerEmitter.
    static void SetMaxParticlesPerEmitter(uint32_t count) {
        s_maxParticlesPerEmitter.store(static_cast<uint16_t>(count < kMaxParticlesPerEmitter ? count : kMaxParticlesPerEmitter),
                                       std::memory_order_relaxed);
    }
    static uint16_t GetMaxParticlesPerEmitter() { return s_maxParticlesPerEmitter.load(std::memory_order_relaxed); }
    // Published by the running game once per frame.
    static void SetFrameCounter(uint32_t frame) { s_frameCounter.store(frame, std::memory_order_relaxed); }
    static uint32_t GetFrameCounter() { return s_frameCounter.load(std::memory_order_relaxed); }

private:
    static inline std::atomic<bool> s_particlesEnabled{true};
    static inline std::atomic<bool> s_rotationEnabled{true};
    static inline std::atomic<uint16_t> s_maxParticlesPerEmitter{kMaxParticlesPerEmitter};
    static inline std::atomic<uint32_t> s_frameCounter{0};
};

}  // namespace EngineCore
}  // namespace Nalvora
