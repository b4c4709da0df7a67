// One voice stream between the microphone (or a remote user) and its converted form: captured or received
// bytes go into its input under the input lock, converted bytes come out of its output under the output
// lock. The sound device owns the outgoing stream of a diffusion; the network receiver owns one incoming
// stream per connection.
//
// Codecs: IMA-ADPCM (4-bit codes with a 4-byte block header, 0x55 stepIndex predictor, before the first byte
// and every 256th byte), plain 16-bit PCM (decode by copy) and a reserved kind that refuses every setup. The
// encoder takes one power-of-two block of microphone samples per step through a spectral noise floor and a
// gain stage; the decoder is paced by the stream's clock, which the converter thread advances each turn, so
// it produces as many samples as the elapsed time asks for.
//
// Memory contract: the input and output buffers grow under kMemoryTagBuffers as bytes are appended (the
// decoder reserves its output once per step, the setups reserve a second of output); the encoder's spectrum
// array is reserved at setup and grows only when a block is larger than it. CompactInput and ConsumeOutput
// shrink content, never storage; Close frees everything.
// Threads: the input is touched only under Lock/Unlock, the output only under LockOutput/UnlockOutput; the
// codec steps run on the converter thread and take the input lock, then the output lock.
#pragma once

#include <atomic>
#include <cstdint>

#include "EngineCore/LowLevel/Core/Base/Array.h"
#include "EngineCore/LowLevel/Sound/SNDDevice.h"

namespace Nalvora {
namespace EngineCore {

enum SNDVoiceCodec : uint32_t {
    kSNDVoiceCodecNone = 0,
    kSNDVoiceCodecADPCM = 1,
    kSNDVoiceCodecPCM = 2,
    kSNDVoiceCodecReserved = 3,
};

// In-place radix-2 complex transform of `count` points stored as (re, im) pairs:
// X[k] = sum x[j] e^(sign 2 pi i j k / count), without scaling. `count` is a power of two.
void FourierTransform(float* data, uint32_t count, int32_t sign);

class SNDVoiceStream {
public:
    // Direction bits.
    static constexpr uint32_t kDirectionEncode = 0x01;  // outgoing: microphone samples become voice data
    static constexpr uint32_t kDirectionDecode = 0x02;  // incoming: received voice data becomes samples
    static constexpr uint32_t kDirectionMixed = 0x04;   // mixed with the other incoming voices
    // State bit that holds the codec steps.
    static constexpr uint32_t kStateHeld = 0x10;
    // Gains are 16.16 fixed point.
    static constexpr int32_t kUnitGain = 0x10000;
    // Bytes of an ADPCM block header, its mark, and the step table's last index.
    static constexpr uint32_t kADPCMHeaderSize = 4;
    static constexpr uint8_t kADPCMHeaderMark = 0x55;
    static constexpr uint8_t kADPCMLastStepIndex = 88;
    // The encoder's gain target (16.16).
    static constexpr int32_t kEncoderGainTarget = 43086;

    SNDVoiceStream() = default;
    SNDVoiceStream(const SNDVoiceStream&) = delete;
    SNDVoiceStream& operator=(const SNDVoiceStream&) = delete;

    // --- Settings ---
    void SetDirection(uint32_t direction) { m_direction = direction; }
    uint32_t GetDirection() const { return m_direction; }
    void SetState(uint32_t state) { m_state = state; }
    uint32_t GetState() const { return m_state; }
    // The input's channel count and rate, also given to the output.
    void SetChannelCount(uint8_t count);
    void SetSampleRate(uint16_t rate);
    void SetQuality(float quality) { m_quality = quality; }
    float GetQuality() const { return m_quality; }
    uint8_t GetInputChannelCount() const { return m_channelCount; }
    uint16_t GetInputSampleRate() const { return m_rate; }
    // The input's rate and channel count while an ADPCM or PCM codec is set, 0 otherwise.
    uint16_t GetSampleRate() const;
    uint8_t GetChannelCount() const;
    SNDVoiceCodec GetCodec() const { return m_codec; }
    // Mixing gains, 16.16; 0x10000 or more leaves a sample unchanged. The receiver sets them while the
    // converter mixes.
    void SetGains(int32_t left, int32_t right) {
        m_gainLeft.store(left, std::memory_order_relaxed);
        m_gainRight.store(right, std::memory_order_relaxed);
    }
    int32_t GetGainLeft() const { return m_gainLeft.load(std::memory_order_relaxed); }
    int32_t GetGainRight() const { return m_gainRight.load(std::memory_order_relaxed); }

    // --- Input (under Lock) ---
    void Lock() { m_inputLock.Lock(); }
    void Unlock() { m_inputLock.Unlock(); }
    Buffer& GetInput() { return m_input; }
    uint32_t GetInputPosition() const { return m_inputPosition; }
    // Drops the input bytes already converted.
    void CompactInput();

    // --- Output (under LockOutput) ---
    void LockOutput() { m_output.mutex.Lock(); }
    void UnlockOutput() { m_output.mutex.Unlock(); }
    Buffer& GetOutput() { return m_output.data; }
    SNDDevice::PCMSource& GetOutputSource() { return m_output; }
    bool HasOutput() const { return !m_output.data.IsEmpty(); }
    uint32_t GetOutputSkip() const { return m_outputSkip; }
    uint16_t GetPeak() const { return m_peak; }
    // The first `position` bytes of the output have been used: they leave it. Past its end, the excess is
    // kept as a debt that the next output pays (once the stream has produced output).
    void ConsumeOutput(uint32_t position);

    // --- Conversion (converter thread) ---
    // Set up the first codec that accepts the stream (IMA-ADPCM, then the reserved kind, then PCM for the
    // decoder); with none, an earlier codec stays. False when the stream has no codec at all.
    bool SetupDecoder(bool create);
    bool SetupEncoder(bool create);
    // One conversion step by codec.
    void Decode();
    void Encode();
    // Seconds of the stream's clock (the converter advances it each turn).
    void AdvanceClock(float seconds) { m_clock.store(m_clock.load(std::memory_order_relaxed) + seconds, std::memory_order_relaxed); }
    float GetClock() const { return m_clock.load(std::memory_order_relaxed); }
    // Unregistered: resets the clock, the codec's input position and the output.
    void Stop();
    // Unregisters the stream from the device and frees its buffers and work array; the owner then frees it.
    void Close(SNDDevice& device);

    // --- IMA-ADPCM steps (normally reached through the ones above) ---
    bool SetupADPCMEncoder(bool create);
    bool SetupADPCMDecoder(bool create);
    void EncodeADPCM();
    void DecodeADPCM();
    void ResetADPCM() { m_inputPosition = 0; }
    // The encoder's gain stage and quantizer over `sampleCount` 16-bit samples, headers included, into `out`
    // (room for sampleCount / 2 + 1 bytes and a header per 256 bytes, plus one); the bytes written.
    uint32_t QuantizeADPCM(const uint8_t* samples, uint32_t sampleCount, uint8_t* out);
    bool SetupPCMDecoder(bool create);
    void DecodePCM();
    void ResetPCM() { m_inputPosition = 0; }
    int16_t GetPredictor() const { return m_predictor; }
    uint8_t GetStepIndex() const { return m_stepIndex; }
    int32_t GetEncoderGain() const { return m_encoderGain; }
    float GetNoiseFloor() const { return m_noiseFloor; }

    // The converter's mixer reads these on its own thread.
    bool IsMixedNow() const { return m_mixNow != 0; }
    void SetMixedNow(bool on) { m_mixNow = on ? 1 : 0; }
    bool HasOutputStarted() const { return m_outputStarted != 0; }
    // The output's bytes still to be played (size − skip), 0 when the skip covers it.
    uint32_t GetAvailableOutput() const;

private:
    uint32_t m_state = 0;
    uint32_t m_direction = 0;
    uint32_t m_inputPosition = 0;  // input bytes already converted
    uint32_t m_outputSkip = 0;
    int32_t m_pendingInput = 0;
    std::atomic<float> m_clock{0.0f};  // written by the converter, read by anyone
    float m_lastTime = 0.0f;
    float m_lastInterval = 0.0f;
    float m_slack = 0.0f;
    float m_carry = 0.0f;  // samples due but not produced by the last decode (below 2)
    uint8_t m_channelCount = 0;
    uint16_t m_rate = 0;
    float m_quality = 0.0f;
    SNDVoiceCodec m_codec = kSNDVoiceCodecNone;
    Buffer m_input;
    Mutex m_inputLock;
    SNDDevice::PCMSource m_output;
    uint8_t m_mixNow = 0;
    uint8_t m_outputStarted = 0;
    std::atomic<int32_t> m_gainLeft{kUnitGain};
    std::atomic<int32_t> m_gainRight{kUnitGain};
    int32_t m_encoderGain = kUnitGain;
    float m_noiseFloor = 0.0f;
    uint16_t m_peak = 0;
    Array<float, kMemoryTagSounds> m_spectrum;
    int16_t m_predictor = 0;
    uint8_t m_stepIndex = 0;
    uint8_t m_byteCounter = 0;
};

}  // namespace EngineCore
}  // namespace Nalvora
