// A voice stream's settings, its buffers, the codec selection and the conversion steps, with the IMA-ADPCM
// encoder (noise floor, gain stage, quantizer) and its time-paced decoder.
#include "EngineCore/LowLevel/Sound/SNDVoiceStream.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

namespace Nalvora {
namespace EngineCore {

namespace {

const int32_t kStepTable[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,    28,
    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,   118,
    130,   143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,   494,
    544,   598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,
    2272,  2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,
    9493,  10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

const int32_t kIndexTable[16] = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};

// The noise floor is adapted only while it lies strictly between 0 and this.
constexpr float kNoiseFloorLimit = 16000.0f;
// Samples that must remain to be produced for a block header met by the decoder to be applied.
constexpr int32_t kHeaderApplyMargin = 8;

// One code's reconstruction: the predictor and step index move as the decoder and the encoder both see it.
inline void Reconstruct(uint32_t code, int32_t& predictor, int32_t& stepIndex) {
    const int32_t step = kStepTable[stepIndex];
    const int32_t magnitude = int32_t(code & 7);
    const int32_t diff = (step >> 3) + ((step * magnitude) >> 2);
    // Without branches: the sign is a mask, the clamps are selections.
    const int32_t negative = -int32_t((code >> 3) & 1);
    predictor += (diff ^ negative) - negative;
    predictor = std::min(32767, std::max(-32768, predictor));
    stepIndex = std::min(int32_t(SNDVoiceStream::kADPCMLastStepIndex), std::max(0, stepIndex + kIndexTable[code & 15]));
}

inline int16_t LoadStreamSample(const uint8_t* bytes) { return int16_t(uint16_t(bytes[0]) | uint16_t(bytes[1]) << 8); }

inline void StoreStreamSample(uint8_t* bytes, int32_t sample) {
    bytes[0] = uint8_t(uint32_t(sample) & 0xFF);
    bytes[1] = uint8_t((uint32_t(sample) >> 8) & 0xFF);
}

// Largest power of two strictly below n (1 for n <= 2).
inline uint32_t PowerOfTwoBelow(uint32_t n) {
    uint32_t p = 1;
    while (p * 2 < n && p < 0x80000000u) p <<= 1;
    return p;
}

// Truncation toward zero, clamped to the 32-bit range.
inline int32_t TruncateToInt32(double value) {
    if (!(value > -2147483648.0)) return value != value ? 0 : INT32_MIN;
    if (value >= 2147483647.0) return INT32_MAX;
    return int32_t(value);
}

}  // namespace

void FourierTransform(float* data, uint32_t count, int32_t sign) {
    if (data == nullptr || count < 2) return;
    // Bit-reversal permutation of the (re, im) pairs.
    for (uint32_t i = 1, j = 0; i < count; ++i) {
        uint32_t bit = count >> 1;
        for (; (j & bit) != 0; bit >>= 1) j ^= bit;
        j |= bit;
        if (i < j) {
            std::swap(data[2 * i], data[2 * j]);
            std::swap(data[2 * i + 1], data[2 * j + 1]);
        }
    }
    const double direction = sign < 0 ? -1.0 : 1.0;
    for (uint32_t length = 2; length <= count; length <<= 1) {
        const double angle = direction * 2.0 * M_PI / double(length);
        const double stepRe = std::cos(angle);
        const double stepIm = std::sin(angle);
        const uint32_t half = length >> 1;
        for (uint32_t start = 0; start < count; start += length) {
            double wRe = 1.0;
            double wIm = 0.0;
            for (uint32_t k = 0; k < half; ++k) {
                float* a = data + 2 * (start + k);
                float* b = data + 2 * (start + k + half);
                const double tRe = wRe * b[0] - wIm * b[1];
                const double tIm = wRe * b[1] + wIm * b[0];
                b[0] = float(a[0] - tRe);
                b[1] = float(a[1] - tIm);
                a[0] = float(a[0] + tRe);
                a[1] = float(a[1] + tIm);
                const double nextRe = wRe * stepRe - wIm * stepIm;
                wIm = wRe * stepIm + wIm * stepRe;
                wRe = nextRe;
            }
        }
    }
}

// --- Settings and buffers ---

void SNDVoiceStream::SetChannelCount(uint8_t count) {
    m_channelCount = count;
    m_output.channelCount = count;
}

void SNDVoiceStream::SetSampleRate(uint16_t rate) {
    m_rate = rate;
    m_output.rate = rate;
}

uint16_t SNDVoiceStream::GetSampleRate() const {
    return m_codec == kSNDVoiceCodecADPCM || m_codec == kSNDVoiceCodecPCM ? m_rate : 0;
}

uint8_t SNDVoiceStream::GetChannelCount() const {
    return m_codec == kSNDVoiceCodecADPCM || m_codec == kSNDVoiceCodecPCM ? m_channelCount : 0;
}

void SNDVoiceStream::CompactInput() {
    const uint32_t size = m_input.GetSize();
    if (m_inputPosition < size) {
        m_input.RemoveLeadingData(m_inputPosition);
        m_inputPosition = 0;
    } else {
        m_inputPosition -= size;
        m_input.Clear(false);
    }
}

void SNDVoiceStream::ConsumeOutput(uint32_t position) {
    Buffer& output = m_output.data;
    const uint32_t size = output.GetSize();
    if (position < size) {
        output.RemoveLeadingData(position);
        m_outputSkip = 0;
        return;
    }
    if (m_outputStarted != 0) {
        if (size == 0) {
            m_outputSkip = position;
        } else if (uint64_t(position) <= uint64_t(size) + m_outputSkip) {
            m_outputSkip = 0;
        } else {
            m_outputSkip = position - m_outputSkip - size;
        }
    }
    output.Clear(false);
    m_peak = 0;
}

uint32_t SNDVoiceStream::GetAvailableOutput() const {
    const uint32_t size = m_output.data.GetSize();
    return size > m_outputSkip ? size - m_outputSkip : 0;
}

// --- Codec selection ---

bool SNDVoiceStream::SetupDecoder(bool create) {
    m_inputPosition = 0;
    SNDVoiceCodec accepted = kSNDVoiceCodecNone;
    if (SetupADPCMDecoder(create)) {
        accepted = kSNDVoiceCodecADPCM;
    } else if (SetupPCMDecoder(create)) {  // the reserved kind refuses every setup
        accepted = kSNDVoiceCodecPCM;
    }
    if (accepted != kSNDVoiceCodecNone) {
        m_codec = accepted;
        m_direction |= kDirectionDecode;
    } else if (m_codec == kSNDVoiceCodecNone) {
        return false;
    }
    const bool reserved = m_codec == kSNDVoiceCodecReserved;
    m_output.channelCount = reserved ? 0 : m_channelCount;
    m_output.rate = reserved ? 0 : m_rate;
    return true;
}

bool SNDVoiceStream::SetupEncoder(bool create) {
    m_inputPosition = 0;
    if (SetupADPCMEncoder(create)) {
        m_codec = kSNDVoiceCodecADPCM;
        m_direction |= kDirectionEncode;
    } else if (m_codec == kSNDVoiceCodecNone) {
        return false;
    }
    const bool reserved = m_codec == kSNDVoiceCodecReserved;
    m_output.channelCount = reserved ? 0 : m_channelCount;
    m_output.rate = reserved ? 0 : m_rate;
    return true;
}

void SNDVoiceStream::Decode() {
    if (m_codec == kSNDVoiceCodecADPCM) {
        DecodeADPCM();
    } else if (m_codec == kSNDVoiceCodecPCM) {
        DecodePCM();
    }
}

void SNDVoiceStream::Encode() {
    if (m_codec == kSNDVoiceCodecADPCM) EncodeADPCM();
}

void SNDVoiceStream::Stop() {
    if ((m_state & kStateHeld) != 0) {
        m_state &= ~0x02u;
        return;
    }
    m_clock.store(0.0f, std::memory_order_relaxed);
    if (m_codec == kSNDVoiceCodecADPCM) ResetADPCM();
    if (m_codec == kSNDVoiceCodecPCM) ResetPCM();
    LockOutput();
    if (m_outputStarted != 0) m_outputSkip = 0;
    m_output.data.Clear(false);
    m_peak = 0;
    UnlockOutput();
    m_state &= ~0x02u;
}

void SNDVoiceStream::Close(SNDDevice& device) {
    // Unregistering closes a PCM stream of the stream's own before its buffers go.
    device.RemoveVoiceStream(this);
    m_inputPosition = 0;
    m_spectrum.Clear();
    Lock();
    m_input.Clear(true);
    Unlock();
    LockOutput();
    m_output.data.Clear(true);
    UnlockOutput();
}

// --- IMA-ADPCM ---

bool SNDVoiceStream::SetupADPCMEncoder(bool create) {
    m_inputPosition = 0;
    if (!create || m_channelCount == 0 || m_rate == 0 || m_quality == 0.0f) return false;
    m_output.data.Reserve(m_rate);
    m_spectrum.Grow(m_rate);
    return true;
}

bool SNDVoiceStream::SetupADPCMDecoder(bool create) {
    m_inputPosition = 0;
    if (!create || m_channelCount == 0 || m_rate == 0) return false;
    m_output.data.Reserve(uint32_t(m_rate) * 2);
    m_state &= ~kStateHeld;
    return true;
}

bool SNDVoiceStream::SetupPCMDecoder(bool create) {
    m_inputPosition = 0;
    if (!create || m_channelCount == 0 || m_rate == 0) return false;
    m_state &= ~kStateHeld;
    return true;
}

void SNDVoiceStream::DecodePCM() {
    if ((m_state & kStateHeld) != 0) return;
    Lock();
    LockOutput();
    const uint32_t size = m_input.GetSize();
    if (m_inputPosition < size && m_output.data.AddData(size - m_inputPosition, m_input.GetData() + m_inputPosition)) {
        m_inputPosition = size;
        m_outputStarted = 1;
    }
    UnlockOutput();
    Unlock();
}

void SNDVoiceStream::EncodeADPCM() {
    if ((m_state & kStateHeld) != 0) return;
    Lock();
    LockOutput();
    // The previous block has not been taken yet.
    const uint32_t size = m_input.GetSize();
    const uint32_t avail = size > m_inputPosition ? size - m_inputPosition : 0;
    const uint32_t n = PowerOfTwoBelow(avail);
    if (HasOutput() || n <= uint32_t(m_rate) / 8 || n < 2) {
        UnlockOutput();
        Unlock();
        return;
    }
    const uint32_t sampleCount = n / 2;
    uint8_t* block = m_input.GetData() + m_inputPosition;

    // The work array holds the block; a block larger than the setup's reservation grows it first.
    if (m_spectrum.GetCount() < n) {
        if (m_spectrum.GetCapacity() < n) m_spectrum.Grow(n - m_spectrum.GetCapacity());
        m_spectrum.AddEmpty(n - m_spectrum.GetCount(), false);
    }
    float* spectrum = m_spectrum.GetCount() >= n ? m_spectrum.GetItems() : nullptr;
    Buffer& output = m_output.data;
    const uint32_t outputStart = output.GetSize();
    // Every byte of the block, plus a header per 256 bytes and the one the block may open with.
    const uint32_t byteCount = (sampleCount + 1) / 2;
    const uint32_t maxBytes = byteCount + kADPCMHeaderSize * (byteCount / 256 + 2);
    if (spectrum == nullptr || !output.Reserve(outputStart + maxBytes)) {
        UnlockOutput();
        Unlock();
        return;
    }

    // Noise floor: the block as S complex values (samples in the first half, zeros after).
    for (uint32_t j = 0; j < sampleCount; ++j) spectrum[j] = float(LoadStreamSample(block + 2 * j));
    for (uint32_t j = sampleCount; j < n; ++j) spectrum[j] = 0.0f;
    FourierTransform(spectrum, sampleCount, 1);
    float smallest = FLT_MAX;
    for (uint32_t k = 0; k < sampleCount / 2; ++k) {
        const float magnitude = std::fabs(spectrum[2 * k]);
        if (magnitude < smallest) smallest = magnitude;
    }
    if (m_noiseFloor > 0.0f && m_noiseFloor < kNoiseFloorLimit) {
        m_noiseFloor = 0.8f * m_noiseFloor + 0.2f * smallest;
        const float threshold = 1.5f * m_noiseFloor;
        for (uint32_t k = 0; k < sampleCount / 2; ++k) {
            float& re = spectrum[2 * k];
            if (std::fabs(re) < threshold) re = re >= 0.0f ? threshold : -threshold;
        }
        FourierTransform(spectrum, sampleCount, -1);
        for (uint32_t j = 0; j < sampleCount; ++j) {
            StoreStreamSample(block + 2 * j, TruncateToInt32(double(spectrum[j]) / double(sampleCount)));
        }
    } else {
        m_noiseFloor = smallest;
    }

    const uint32_t written = QuantizeADPCM(block, sampleCount, output.GetData() + outputStart);
    output.SetDataSize(outputStart + written);
    m_inputPosition += n;
    UnlockOutput();
    Unlock();
}

uint32_t SNDVoiceStream::QuantizeADPCM(const uint8_t* samples, uint32_t sampleCount, uint8_t* out) {
    int32_t predictor = m_predictor;
    int32_t stepIndex = m_stepIndex;
    int32_t gain = m_encoderGain;
    uint8_t byteCounter = m_byteCounter;
    uint32_t written = 0;
    // One sample's gain stage, code and reconstruction.
    auto quantize = [&predictor, &stepIndex, &gain](int16_t input) {
        gain = (gain + kEncoderGainTarget) >> 1;
        const int32_t sample = int32_t((int64_t(gain) * input) >> 16);
        const int32_t d = sample - predictor;
        // min(7, 4|d| / step) by seven independent comparisons instead of a division, which keeps the chain
        // from one sample to the next short.
        const int32_t sign = d >> 31;
        const int32_t scaled = ((d ^ sign) - sign) * 4;
        const int32_t step = kStepTable[stepIndex];
        const uint32_t magnitude = uint32_t(scaled >= step) + uint32_t(scaled >= 2 * step) +
                                   uint32_t(scaled >= 3 * step) + uint32_t(scaled >= 4 * step) +
                                   uint32_t(scaled >= 5 * step) + uint32_t(scaled >= 6 * step) +
                                   uint32_t(scaled >= 7 * step);
        const uint32_t code = magnitude | (uint32_t(sign) & 8u);
        Reconstruct(code, predictor, stepIndex);
        return code;
    };
    for (uint32_t j = 0; j < sampleCount; j += 2) {
        // A header before the first byte and every 256th one.
        if (byteCounter++ == 0) {
            out[written++] = kADPCMHeaderMark;
            out[written++] = uint8_t(stepIndex);
            StoreStreamSample(out + written, predictor);
            written += 2;
        }
        const uint32_t high = quantize(LoadStreamSample(samples + 2 * j));
        // An odd last sample is completed with a code of 0.
        const uint32_t low = j + 1 < sampleCount ? quantize(LoadStreamSample(samples + 2 * j + 2)) : 0;
        out[written++] = uint8_t(high << 4 | low);
    }
    m_predictor = int16_t(predictor);
    m_stepIndex = uint8_t(stepIndex);
    m_encoderGain = gain;
    m_byteCounter = byteCounter;
    return written;
}

void SNDVoiceStream::DecodeADPCM() {
    if ((m_state & kStateHeld) != 0) return;
    // The input lock covers the whole step: the receiver appends on the main thread.
    Lock();
    const float clock = GetClock();
    const int32_t avail = int32_t(m_input.GetSize() - m_inputPosition);
    if (m_pendingInput <= 0) {
        m_pendingInput = avail;
        m_lastTime = clock;
        Unlock();
        return;
    }
    // The fraction of a sample pair that the last step could not produce is carried, so that short turns do
    // not lose time and the stream keeps up with its sender.
    const double ahead = (double(clock) - m_lastTime + m_slack) * m_rate + m_carry;
    const int32_t due = ahead >= 1e9 ? 1000000000 : (ahead <= 0.0 ? 0 : int32_t(ahead));
    const int32_t bytes = due >> 1;
    if (bytes <= 0) {
        Unlock();
        return;
    }
    if (int64_t(avail) <= int64_t(bytes) + 4 * int64_t(due >> 7)) {
        m_pendingInput = avail;
        m_lastTime = clock;
        m_slack = 0.0f;
        m_carry = 0.0f;
        Unlock();
        return;
    }

    LockOutput();
    Buffer& output = m_output.data;
    const uint32_t outputStart = output.GetSize();
    // At most two samples of 2 bytes per data byte decoded.
    if (!output.Reserve(outputStart + 4 * uint32_t(bytes))) {
        UnlockOutput();
        Unlock();
        return;
    }
    const uint8_t* input = m_input.GetData();
    const uint32_t size = m_input.GetSize();
    uint32_t position = m_inputPosition;
    int32_t predictor = m_predictor;
    int32_t stepIndex = m_stepIndex;
    uint32_t peak = m_peak;
    uint8_t* out = output.GetData() + outputStart;
    const int32_t target = 2 * bytes;
    int32_t produced = 0;
    while (produced < target && position < size) {
        if (m_byteCounter++ == 0) {
            if (input[position] == kADPCMHeaderMark) {
                if (size - position < kADPCMHeaderSize) {
                    // The header's end has not arrived: test this byte again next time.
                    m_byteCounter = 0;
                    break;
                }
                if (target - produced <= kHeaderApplyMargin) {
                    position += kADPCMHeaderSize;
                    break;
                }
                // Headers come from other users: a step index past the table is taken as its last entry.
                const uint8_t index = input[position + 1];
                stepIndex = index > kADPCMLastStepIndex ? kADPCMLastStepIndex : index;
                predictor = LoadStreamSample(input + position + 2);
                position += kADPCMHeaderSize;
                if (position >= size) break;
            } else {
                m_byteCounter = 0;
            }
        }
        const uint8_t byte = input[position++];
        Reconstruct(byte >> 4, predictor, stepIndex);
        StoreStreamSample(out + 2 * produced++, predictor);
        uint32_t magnitude = uint32_t(predictor < 0 ? -predictor : predictor);
        if (magnitude > peak) peak = magnitude;
        Reconstruct(byte & 15, predictor, stepIndex);
        StoreStreamSample(out + 2 * produced++, predictor);
        magnitude = uint32_t(predictor < 0 ? -predictor : predictor);
        if (magnitude > peak) peak = magnitude;
    }
    output.SetDataSize(outputStart + 2 * uint32_t(produced));
    m_predictor = int16_t(predictor);
    m_stepIndex = uint8_t(stepIndex);
    m_peak = uint16_t(peak);
    m_inputPosition = position;
    m_pendingInput = int32_t(size - position);
    m_outputStarted = 1;
    const double left = ahead - 2.0 * bytes;
    m_carry = float(left < 0.0 ? 0.0 : (left > 2.0 ? 2.0 : left));

    const float lag = clock - m_lastTime;
    if (m_lastInterval > 0.0f && lag + m_slack > 2.0f * m_lastInterval) m_slack += lag - m_lastInterval;
    m_lastInterval = lag;
    m_lastTime = clock;
    UnlockOutput();
    Unlock();
}

}  // namespace EngineCore
}  // namespace Nalvora
