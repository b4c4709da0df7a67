// A sound: the resource of kind 12, a sample held in one backend sample buffer and played whole with
// SNDDevice::PlaySound; the backend reads its buffer handle and its duration.
//
// This version holds the buffer its loader attaches (SetSampleBuffer) and reads no file of its own: Load
// answers false. The loader that attaches a buffer destroys it (SNDDevice::DestroySampleBuffer) before
// the sound goes.
//
// Memory contract: made by Create with Memory::Alloc(sizeof(SNDSound), kMemoryTagSounds) and placement new,
// given back by the last Release. Main thread only.
#pragma once

#include <cstdint>

#include "EngineCore/Kernel/Resource.h"

namespace Nalvora {
namespace EngineCore {

class SNDSound : public Resource {
public:
    // A new sound in out and true; on failure out is null, "Not enough memory to allocate sound" is logged
    // and the answer is false.
    static bool Create(Resource** out);

    // Kind 12, no sample buffer, duration 0.
    SNDSound();
    ~SNDSound() override = default;
    uint32_t Release() override { return ReleaseObject(this); }

    // --- Resource operations ---
    // No file reader in this version: false.
    bool Load() override { return false; }
    bool LoadAndNotify() override { return false; }
    // A sound has no saved form here: false, nothing written.
    bool Save(const String& /*targetPath*/) override { return false; }
    uint32_t GetMemorySize() const override { return sizeof(SNDSound); }

    // --- The sample ---
    // The backend's handle (0: none) and the sample's length in seconds.
    void SetSampleBuffer(uint32_t handle, float duration) {
        m_sampleBuffer = handle;
        m_duration = duration;
    }
    uint32_t GetSampleBuffer() const { return m_sampleBuffer; }
    float GetDuration() const { return m_duration; }

private:
    uint32_t m_sampleBuffer;
    float m_duration;
};

}  // namespace EngineCore
}  // namespace Nalvora
