// One voice stream between the microphone (or a remote user) and its converted form: captured or received
// bytes go into its input under the input lock, converted bytes come out of its output under the output
// lock. The sound device owns the outgoing stream of a diffusion.
//
// This is the stream's record and its buffer handling: the codecs that convert input into output are not
// here, so an outgoing stream only collects the samples its owner appends.
//
// Memory contract: the input and output buffers start empty and grow under kMemoryTagBuffers as bytes are
// appended; CompactInput and ConsumeOutput shrink their content, never their storage; Close frees both.
// Threads: the input is touched only under Lock/Unlock, the output only under LockOutput/UnlockOutput.
#pragma once

#include <cstdint>

#include "EngineCore/LowLevel/Sound/SNDDevice.h"

namespace Nalvora {
namespace EngineCore {

class SNDVoiceStream {
public:
    // Direction bits.
    static constexpr uint32_t kDirectionEncode = 0x01;  // outgoing: microphone samples become voice data
    static constexpr uint32_t kDirectionDecode = 0x02;  // incoming: received voice data becomes samples
    static constexpr uint32_t kDirectionMixed = 0x04;   // mixed with the other incoming voices

    SNDVoiceStream() = default;
    SNDVoiceStream(const SNDVoiceStream&) = delete;
    SNDVoiceStream& operator=(const SNDVoiceStream&) = delete;

    // --- Settings ---
    void SetDirection(uint32_t direction) { m_direction = direction; }
    uint32_t GetDirection() const { return m_direction; }
    // The input's channel count and rate, also given to the output.
    void SetChannelCount(uint8_t count);
    void SetSampleRate(uint16_t rate);
    void SetQuality(float quality) { m_quality = quality; }
    float GetQuality() const { return m_quality; }
    uint8_t GetInputChannelCount() const { return m_channelCount; }
    uint16_t GetInputSampleRate() const { return m_rate; }

    // --- Input (under Lock) ---
    void Lock() { m_inputLock.Lock(); }
    void Unlock() { m_inputLock.Unlock(); }
    Buffer& GetInput() { return m_input; }
    // Drops the input bytes already converted.
    void CompactInput();

    // --- Output (under LockOutput) ---
    void LockOutput() { m_output.mutex.Lock(); }
    void UnlockOutput() { m_output.mutex.Unlock(); }
    Buffer& GetOutput() { return m_output.data; }
    bool HasOutput() const { return !m_output.data.IsEmpty(); }
    // The first `position` bytes of the output have been used: they leave it (all of it when position
    // reaches its size).
    void ConsumeOutput(uint32_t position);

    // Unregisters the stream from the device and frees both buffers; the owner then frees the stream.
    void Close(SNDDevice& device);

private:
    uint32_t m_direction = 0;
    uint32_t m_inputPosition = 0;  // input bytes already converted
    uint8_t m_channelCount = 0;
    uint16_t m_rate = 0;
    float m_quality = 0.0f;
    Buffer m_input;
    Mutex m_inputLock;
    SNDDevice::PCMSource m_output;
};

}  // namespace EngineCore
}  // namespace Nalvora
