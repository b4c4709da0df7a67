// A sound: the resource of kind 12, a sample held in one backend sample buffer and played whole with
// SNDDevice::PlaySound; the backend reads its buffer handle and its duration.
//
// Load reads the "Sounds/" file (a plain sound file image, no resource header). An Ogg Vorbis file is decoded
// to PCM by an SNDDevice::OGGDecompressor on its own thread while the sound waits in the resource factory's
// pending list; FinishBackgroundLoad (polled by the factory, and by SNDDevice::PlaySound before it plays)
// makes the sample buffer from the output. Other files go to the backend whole.
//
// Memory contract: made by Create with Memory::New<SNDSound> under kMemoryTagSounds, given back by the last Release
// with Memory::Delete under the same tag. The decompressor is owned (kMemoryTagSounds) until the sample buffer is made
// from it; the destructor waits for it, then destroys the sample buffer. Main thread only.
#pragma once

#include <cstdint>

#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/LowLevel/Sound/SNDDevice.h"

namespace Nalvora {
namespace EngineCore {

class SNDSound : public Resource {
public:
    // A new sound in out and true; on failure out is null, "Not enough memory to allocate sound" is logged
    // and the answer is false.
    static bool Create(Resource** out);

    // Kind 12, no sample buffer, duration 0.
    SNDSound();
    ~SNDSound() override;
    uint32_t Release() override { return ReleaseObject(this, kMemoryTagSounds); }

    // --- Resource operations ---
    // False while the Kernel's sound device is not initialized or the file cannot be opened; a file above
    // 102400 bytes is warned about. An Ogg Vorbis file (when the backend does not decode it itself) starts
    // its decode and succeeds, or fails with its duration set when it decodes to nothing.
    bool Load() override;
    // Waits for a pending decode, destroys the sample buffer, loads again; OnLoaded when that worked.
    bool LoadAndNotify() override;
    // True while a decompressor exists.
    bool IsLoadingInBackground() override { return m_decompressor != nullptr; }
    // True without a decompressor; false while its thread runs; else the sample buffer is made from its
    // output (whether or not the backend takes it), the decompressor goes, and the answer is true.
    bool FinishBackgroundLoad() override;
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
    const SNDDevice::OGGDecompressor* GetDecompressor() const { return m_decompressor; }

    // The size above which Load warns "Loading a big sound file".
    static constexpr uint32_t kBigFileSize = 102400;

private:
    // Starts the background decode of an Ogg Vorbis file; false when a block cannot be allocated.
    bool StartDecode(const void* data, uint32_t size, uint32_t channelCount, uint32_t rate, uint32_t decodedBytes);
    void DestroyDecompressor();

    uint32_t m_sampleBuffer;
    float m_duration;
    SNDDevice::OGGDecompressor* m_decompressor = nullptr;
};

}  // namespace EngineCore
}  // namespace Nalvora
