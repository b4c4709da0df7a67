// A particle system: the resource (kind 14) that describes one kind of particle effect, shared by the running
// emitters (GFXParticleSystemInstance) that simulate and draw with it. This version holds what the particle
// draw reads (flags, texture, atlas grid, facing axis, soft distance, atlas frame rate, aspect ratio, maximum
// stretch, rotation speed); emission, simulation settings and the file come with the particle systems.
//
// It also carries the switches every particle system follows: particles on or off, their rotation, the most
// particles one emitter may hold, and the engine-wide frame counter the particle instances step by. Those are
// process-wide values, written by the main thread (the game's options and frame) and read by the particle
// updater thread too, hence atomics with relaxed order: a reader sees each value whole, possibly one frame late.
//
// Memory contract: made with Memory::Alloc(sizeof(GFXParticleSystem)) and placement new; the last Release
// destroys it and releases its texture. The resource's fields are main-thread only.
#pragma once

#include <atomic>
#include <cstdint>

#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/LowLevel/Core/Math/MathTypes.h"

namespace Nalvora {
namespace EngineCore {

class GFXTexture;

class GFXParticleSystem : public Resource {
public:
    // Flag bits.
    static constexpr uint32_t kFlagAdditive            = 0x1;
    static constexpr uint32_t kFlagLocalSpace          = 0x2;
    static constexpr uint32_t kFlagStartAutomatically  = 0x4;
    static constexpr uint32_t kFlagFixedAxis           = 0x10;
    static constexpr uint32_t kFlagAlignToVelocity     = 0x200;
    static constexpr uint32_t kFlagFullResolution      = 0x800;
    static constexpr uint32_t kFlagStretchBySpeed      = 0x1000;
    static constexpr uint32_t kFlagAtlasOverLifeTime   = 0x2000;
    static constexpr uint32_t kFlagRandomInitialAngle  = 0x10000;

    // Kind 14 with the defaults: flags 0x4, no texture, a 1 x 1 atlas, axis (0, 1, 0), soft distance 0.5, atlas
    // frame rate 1, aspect ratio 1, maximum stretch 8, rotation speed 0.
    GFXParticleSystem() : Resource(kResourceTypeParticle) {}
    ~GFXParticleSystem() override;
    uint32_t Release() override { return ReleaseObject(this); }

    bool Load() override { return false; }
    bool LoadAndNotify() override { return false; }
    bool Save(const String& /*targetPath*/) override { return false; }

    // The system's own flag word (the kFlag bits), apart from the resource flags.
    uint32_t GetSystemFlags() const { return m_systemFlags; }
    bool HasSystemFlag(uint32_t flag) const { return (m_systemFlags & flag) != 0; }
    void SetSystemFlag(uint32_t flag, bool on) { m_systemFlags = on ? (m_systemFlags | flag) : (m_systemFlags & ~flag); }
    // Retained; the previous one released.
    void SetTexture(GFXTexture* texture);
    GFXTexture* GetTexture() const { return m_texture; }
    uint8_t GetAtlasColumns() const { return m_atlasColumns; }
    uint8_t GetAtlasRows() const { return m_atlasRows; }
    void SetAtlasColumns(uint8_t columns) { m_atlasColumns = columns; }
    void SetAtlasRows(uint8_t rows) { m_atlasRows = rows; }
    // Byte fraction of the rotation speed.
    uint8_t GetRotationSpeed() const { return m_rotationSpeed; }
    void SetRotationSpeed(uint8_t speed) { m_rotationSpeed = speed; }
    // Normalised; the zero vector when its squared length is at most 1e-10.
    void SetAxis(const Vector3& axis);
    const Vector3& GetAxis() const { return m_axis; }
    // Clamped to [0, 32].
    void SetSoftDistance(float distance);
    float GetSoftDistance() const { return m_softDistance; }
    void SetAtlasFrameRate(float rate) { m_atlasFrameRate = rate; }
    float GetAtlasFrameRate() const { return m_atlasFrameRate; }
    // Width over height of the quads, clamped to [0.01, 100].
    void SetAspectRatio(float ratio);
    float GetAspectRatio() const { return m_aspectRatio; }
    void SetMaxStretch(float stretch) { m_maxStretch = stretch; }
    float GetMaxStretch() const { return m_maxStretch; }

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
    uint32_t m_systemFlags = kFlagStartAutomatically;
    GFXTexture* m_texture = nullptr;  // retained
    uint8_t m_atlasColumns = 1;
    uint8_t m_atlasRows = 1;
    uint8_t m_rotationSpeed = 0;
    Vector3 m_axis = Vector3(0.0f, 1.0f, 0.0f);
    float m_softDistance = 0.5f;
    float m_atlasFrameRate = 1.0f;
    float m_aspectRatio = 1.0f;
    float m_maxStretch = 8.0f;

    static inline std::atomic<bool> s_particlesEnabled{true};
    static inline std::atomic<bool> s_rotationEnabled{true};
    static inline std::atomic<uint16_t> s_maxParticlesPerEmitter{kMaxParticlesPerEmitter};
    static inline std::atomic<uint32_t> s_frameCounter{0};
};

}  // namespace EngineCore
}  // namespace Nalvora
