// A particle system: the resource (kind 14, folder Particles/, extension par) that describes one kind of particle
// effect, shared by the running emitters (GFXParticleSystemInstance) that simulate and draw with it: how
// particles are emitted (shape, burst, rate, speed, lifetime), how they evolve (gravity, drag, four colour and
// size keys, rotation, collisions) and how they are drawn (texture, atlas grid, facing axis, stretching). Its
// file is read in every version from 0 to 16 and written in version 16 (GFXParticleSystem_File.cpp).
//
// Byte settings are fractions: an unsigned byte stands for value / 255, a signed one for value / 127; their
// setters take the fraction, clamp it and store it times 255 (or 127), truncated. Lifetimes are bytes in
// eighths of a second.
//
// It also carries the switches every particle system follows: particles on or off, their rotation, the most
// particles one emitter may hold, and the engine-wide frame counter the particle instances step by. Those are
// process-wide values, written by the main thread (the game's options and frame) and read by the particle
// updater thread too, hence atomics with relaxed order: a reader sees each value whole, possibly one frame late.
//
// Memory contract: made with Memory::New<GFXParticleSystem>; the last Release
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
    static constexpr uint32_t kFlagTerrainCollision    = 0x8;
    static constexpr uint32_t kFlagFixedAxis           = 0x10;
    static constexpr uint32_t kFlagColliderCollision   = 0x20;
    static constexpr uint32_t kFlagDieOnCollision      = 0x40;
    static constexpr uint32_t kFlagMainThreadOnly      = 0x100;
    static constexpr uint32_t kFlagAlignToVelocity     = 0x200;
    static constexpr uint32_t kFlagAmbientTint         = 0x400;
    static constexpr uint32_t kFlagFullResolution      = 0x800;
    static constexpr uint32_t kFlagStretchBySpeed      = 0x1000;
    static constexpr uint32_t kFlagAtlasOverLifeTime   = 0x2000;
    static constexpr uint32_t kFlagLimitedEmission     = 0x4000;
    static constexpr uint32_t kFlagAlternateBlend      = 0x8000;  // stored and saved only; excludes kFlagAdditive
    static constexpr uint32_t kFlagRandomInitialAngle  = 0x10000;
    static constexpr uint32_t kFlagSuspendWhenUnseen   = 0x20000;

    // The version the writer produces; files up to it are read.
    static constexpr uint8_t kFileVersion = 16;

    // Kind 14, saveable, with the defaults of every setting (flags 0x4, no texture, a 1 x 1 atlas, axis
    // (0, 1, 0), ...).
    GFXParticleSystem();
    ~GFXParticleSystem() override;
    uint32_t Release() override { return ReleaseObject(this, kMemoryTagParticles); }
    // The creator registered for kind 14; logs "Not enough memory to allocate particle system" when the heap
    // refuses.
    static bool Create(Resource** out);

    // Appends {texture, its name} once, for the texture kind or all kinds (with modifiedOnly only a modified
    // texture); true only when it appended.
    bool CollectDependencies(uint32_t typeFilter, ResourceRefArray& list, bool modifiedOnly, bool passOn) override;
    // Reads the file of any version up to 16 (a newer one as 16); false, with the values kept, when it cannot
    // be opened or its header is wrong. A texture name that the factory refuses or cannot find leaves the
    // system without a texture.
    bool Load() override;
    // Releases the texture, loads and notifies.
    bool LoadAndNotify() override;
    // Writes version 16 with every setting but the unseen timeout.
    bool Save(const String& targetPath) override;

    // The system's own flag word (the kFlag bits), apart from the resource flags. kFlagAdditive and
    // kFlagAlternateBlend exclude each other: setting one clears the other.
    uint32_t GetSystemFlags() const { return m_systemFlags; }
    bool HasSystemFlag(uint32_t flag) const { return (m_systemFlags & flag) != 0; }
    void SetSystemFlag(uint32_t flag, bool on);
    // Retained; the previous one released.
    void SetTexture(GFXTexture* texture);
    GFXTexture* GetTexture() const { return m_texture; }
    uint8_t GetAtlasColumns() const { return m_atlasColumns; }
    uint8_t GetAtlasRows() const { return m_atlasRows; }
    void SetAtlasColumns(uint8_t columns) { m_atlasColumns = columns; }
    void SetAtlasRows(uint8_t rows) { m_atlasRows = rows; }
    // Byte fraction of the rotation speed (the setter takes the fraction).
    uint8_t GetRotationSpeed() const { return m_rotationSpeed; }
    void SetRotationSpeed(float speed) { m_rotationSpeed = ToByteFraction(speed); }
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

    // --- Emission and simulation settings ---
    uint8_t GetDrawPriority() const { return m_drawPriority; }
    void SetDrawPriority(uint8_t priority) { m_drawPriority = priority; }
    // 0 point, 1 cone, 2 disc, 3 ring, 4 sphere, 5 line.
    uint8_t GetEmitterShape() const { return m_emitterShape; }
    void SetEmitterShape(uint8_t shape) { m_emitterShape = shape; }
    // Seconds unseen before an instance is suspended (with kFlagSuspendWhenUnseen); not in the file.
    float GetUnseenTimeout() const { return m_unseenTimeout; }
    void SetUnseenTimeout(float seconds) { m_unseenTimeout = seconds; }
    // Shape parameters 0..2 (another index is ignored / reads 0).
    float GetShapeParameter(uint32_t index) const { return index < 3 ? m_shapeParameters[index] : 0.0f; }
    void SetShapeParameter(uint32_t index, float value) {
        if (index < 3) m_shapeParameters[index] = value;
    }
    uint8_t GetCustomForceVariance() const { return m_customForceVariance; }
    void SetCustomForceVariance(float fraction) { m_customForceVariance = ToByteFraction(fraction); }
    int8_t GetDrag() const { return m_drag; }
    void SetDrag(float fraction) { m_drag = ToSignedFraction(fraction); }
    uint8_t GetInitialBurst() const { return m_initialBurst; }
    void SetInitialBurst(float fraction) { m_initialBurst = ToByteFraction(fraction); }
    uint8_t GetEmissionRate() const { return m_emissionRate; }
    void SetEmissionRate(float fraction) { m_emissionRate = ToByteFraction(fraction); }
    uint16_t GetMaxParticleCount() const { return m_maxParticleCount; }
    void SetMaxParticleCount(uint16_t count) { m_maxParticleCount = count; }
    uint8_t GetInitialSpeed() const { return m_initialSpeed; }
    void SetInitialSpeed(float fraction) { m_initialSpeed = ToByteFraction(fraction); }
    // Eighths of a second: the fraction times 255 (1 gives 31.875 s).
    uint8_t GetLifeTime() const { return m_lifeTime; }
    void SetLifeTime(float fraction) { m_lifeTime = ToByteFraction(fraction); }
    // Positive pulls down.
    int8_t GetGravity() const { return m_gravity; }
    void SetGravity(float fraction) { m_gravity = ToSignedFraction(fraction); }
    uint8_t GetSpareByte() const { return m_spareByte; }
    uint8_t GetInitialSpeedVariance() const { return m_initialSpeedVariance; }
    void SetInitialSpeedVariance(float fraction) { m_initialSpeedVariance = ToByteFraction(fraction); }
    uint8_t GetLifeTimeVariance() const { return m_lifeTimeVariance; }
    void SetLifeTimeVariance(float fraction) { m_lifeTimeVariance = ToByteFraction(fraction); }
    uint8_t GetGravityVariance() const { return m_gravityVariance; }
    void SetGravityVariance(float fraction) { m_gravityVariance = ToByteFraction(fraction); }
    uint8_t GetRotationSpeedVariance() const { return m_rotationSpeedVariance; }
    void SetRotationSpeedVariance(float fraction) { m_rotationSpeedVariance = ToByteFraction(fraction); }
    // Fractions of the life where colour and size keys 1 and 2 are reached.
    uint8_t GetKeyTime1() const { return m_keyTime1; }
    void SetKeyTime1(float fraction) { m_keyTime1 = ToByteFraction(fraction); }
    uint8_t GetKeyTime2() const { return m_keyTime2; }
    void SetKeyTime2(float fraction) { m_keyTime2 = ToByteFraction(fraction); }
    // Keys 0..3 (another index is ignored / reads 0): packed 0xRRGGBBAA colours and sizes.
    uint32_t GetColorKey(uint32_t index) const { return index < 4 ? m_colorKeys[index] : 0; }
    void SetColorKey(uint32_t index, uint32_t color) {
        if (index < 4) m_colorKeys[index] = color;
    }
    float GetSizeKey(uint32_t index) const { return index < 4 ? m_sizeKeys[index] : 0.0f; }
    void SetSizeKey(uint32_t index, float size) {
        if (index < 4) m_sizeKeys[index] = size;
    }
    // Seconds before emission starts; a negative delay pre-warms the instances.
    float GetStartDelay() const { return m_startDelay; }
    void SetStartDelay(float seconds) { m_startDelay = seconds; }
    // Seconds of emission with kFlagLimitedEmission; at least 0.
    float GetEmissionDuration() const { return m_emissionDuration; }
    void SetEmissionDuration(float seconds) { m_emissionDuration = seconds > 0.0f ? seconds : 0.0f; }
    // At least 0.
    float GetInitialSpeedFactor() const { return m_initialSpeedFactor; }
    void SetInitialSpeedFactor(float factor) { m_initialSpeedFactor = factor > 0.0f ? factor : 0.0f; }
    // Clamped to [0.1, 32].
    float GetSizeScale() const { return m_sizeScale; }
    void SetSizeScale(float scale);
    uint8_t GetSizeVariance() const { return m_sizeVariance; }
    void SetSizeVariance(float fraction) { m_sizeVariance = ToByteFraction(fraction); }

    // clamp(x, 0, 1) x 255 and clamp(x, -1, 1) x 127, truncated (NaN gives 0).
    static uint8_t ToByteFraction(float fraction);
    static int8_t ToSignedFraction(float fraction);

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
    // The texture of a name read from a file, as Load resolves it (none for a name the factory refuses).
    void SetTextureFromFileName(const String& name);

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
    uint8_t m_drawPriority = 127;
    uint8_t m_emitterShape = 0;
    float m_unseenTimeout = 0.5f;
    float m_shapeParameters[3] = {0.5f, 0.0f, 0.0f};
    uint8_t m_customForceVariance = 128;
    int8_t m_drag = 0;
    uint8_t m_initialBurst = 128;
    uint8_t m_emissionRate = 128;
    uint16_t m_maxParticleCount = 128;
    uint8_t m_initialSpeed = 128;
    uint8_t m_lifeTime = 128;
    int8_t m_gravity = 0;
    uint8_t m_spareByte = 0;
    uint8_t m_initialSpeedVariance = 128;
    uint8_t m_lifeTimeVariance = 128;
    uint8_t m_gravityVariance = 128;
    uint8_t m_rotationSpeedVariance = 128;
    uint8_t m_keyTime1 = 85;
    uint8_t m_keyTime2 = 170;
    uint32_t m_colorKeys[4] = {0xFFFF22FFu, 0xFF2222FFu, 0x222222FFu, 0x00000000u};
    float m_sizeKeys[4] = {0.1f, 1.0f, 0.5f, 0.0f};
    float m_startDelay = 0.0f;
    float m_emissionDuration = 1.0f;
    float m_initialSpeedFactor = 1.0f;
    float m_sizeScale = 1.0f;
    uint8_t m_sizeVariance = 128;

    static inline std::atomic<bool> s_particlesEnabled{true};
    static inline std::atomic<bool> s_rotationEnabled{true};
    static inline std::atomic<uint16_t> s_maxParticlesPerEmitter{kMaxParticlesPerEmitter};
    static inline std::atomic<uint32_t> s_frameCounter{0};
};

}  // namespace EngineCore
}  // namespace Nalvora
