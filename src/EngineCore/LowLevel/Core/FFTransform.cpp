// Forward FFT: decimation in time over samples in natural order, bit-reversal unscrambling at the end,
// twiddles from a shared quarter-turn table and magnitudes from a fast inverse square root.
#include "EngineCore/LowLevel/Core/FFTransform.h"

#include <cmath>
#include <cstring>

namespace Nalvora {
namespace EngineCore {

namespace {

// Entries per quarter turn; a full turn is 4 * 2048 table steps.
constexpr uint32_t kQuarterTurnSteps = 2048;
constexpr uint32_t kFullTurnSteps = 4 * kQuarterTurnSteps;
// Single-precision pi/2 divided by 2048, accumulated in double while the table is built.
constexpr double kQuarterTurnStep = 0.0007669904152862728;

float s_quarterCosines[kQuarterTurnSteps];
float s_quarterSines[kQuarterTurnSteps];

bool BuildQuarterTurnTable() {
    double angle = 0.0;
    for (uint32_t i = 0; i < kQuarterTurnSteps; ++i) {
        s_quarterCosines[i] = std::cos(static_cast<float>(angle));
        s_quarterSines[i] = std::sin(static_cast<float>(angle));
        angle += kQuarterTurnStep;
    }
    return true;
}

// Cosine and sine of 2*pi*m/n from the table. The angle is taken in whole table steps (rounded down),
// computed in integers so that every twiddle of a transform up to 8192 points lands exactly on an entry.
inline void Twiddle(uint32_t m, uint32_t n, float& c, float& s) {
    const uint32_t steps = static_cast<uint32_t>((static_cast<uint64_t>(m) * kFullTurnSteps / n) % kFullTurnSteps);
    const uint32_t index = steps % kQuarterTurnSteps;
    const float cq = s_quarterCosines[index];
    const float sq = s_quarterSines[index];
    switch (steps / kQuarterTurnSteps) {
        case 0: c = cq; s = sq; break;
        case 1: c = -sq; s = cq; break;
        case 2: c = -cq; s = -sq; break;
        default: c = sq; s = -cq; break;
    }
}

inline uint32_t BitReverse(uint32_t value, uint32_t bits) {
    uint32_t result = 0;
    for (uint32_t b = 0; b < bits; ++b) {
        result = (result << 1) | (value & 1u);
        value >>= 1;
    }
    return result;
}

// 1 / sqrt(a) by one Newton step from a bit-level first guess.
inline float FastInverseSqrt(float a) {
    uint32_t bits;
    std::memcpy(&bits, &a, sizeof(bits));
    bits = 0x5F375A84u - (bits >> 1);
    float y;
    std::memcpy(&y, &bits, sizeof(y));
    return y * (1.5f - 0.5f * a * y * y);
}

inline bool IsPowerOfTwo(int64_t n) { return n > 0 && (n & (n - 1)) == 0; }

inline uint32_t Log2OfPowerOfTwo(uint32_t n) {
    uint32_t stages = 0;
    while ((1u << stages) < n) ++stages;
    return stages;
}

bool AllocateFloats(Array<float, kMemoryTagNone>& array, int32_t count) {
    array.Clear();
    if (count <= 0) return false;
    if (!array.Grow(static_cast<uint32_t>(count))) return false;
    array.AddEmpty(static_cast<uint32_t>(count));
    return true;
}

}  // namespace

FFTransform::FFTransform() : m_sampleRate(0), m_count(0), m_size(0) {
    static const bool s_tableBuilt = BuildQuarterTurnTable();
    (void)s_tableBuilt;
}

FFTransform::~FFTransform() {}

void FFTransform::Init(int32_t sampleRate, int32_t size) {
    m_sampleRate = sampleRate;
    m_size = size;
    m_count = 0;
    AllocateFloats(m_output, size);
    AllocateFloats(m_real, size);
    AllocateFloats(m_imaginary, size);
}

bool FFTransform::Compute(SampleBlock& block, bool realOnly) {
    float* output = m_output.GetItems();
    float* real = m_real.GetItems();
    float* imaginary = m_imaginary.GetItems();
    if (output == nullptr || real == nullptr || imaginary == nullptr) return false;
    if (block.bytesPerSample <= 0) return false;

    const int64_t width = block.bytesPerSample;
    const int64_t stride = block.stereo ? 2 * width : width;
    int64_t frames = 0;
    if (block.data != nullptr && block.byteLength > 0) {
        if (block.cursor < 0 || block.cursor > block.byteLength) return false;
        // Only what remains after the cursor is read, so every byte touched lies inside the block.
        frames = (static_cast<int64_t>(block.byteLength) - block.cursor) / stride;
    }
    if (frames > m_size) return false;
    if (frames != 0 && !IsPowerOfTwo(frames)) return false;

    const uint32_t count = static_cast<uint32_t>(frames);
    m_count = static_cast<int32_t>(count);
    if (count == 0) return true;

    // The second sample of a frame exists only in stereo data.
    const int64_t channelOffset = (block.stereo && block.channel == 1 && width <= 2) ? width : 0;
    const uint8_t* bytes = static_cast<const uint8_t*>(block.data);
    int64_t position = block.cursor + channelOffset;
    for (uint32_t i = 0; i < count; ++i) {
        float sample = -1.0f;
        if (width == 1) {
            sample = static_cast<float>(static_cast<int8_t>(bytes[position]));
        } else if (width == 2) {
            const uint16_t raw = static_cast<uint16_t>(bytes[position] | (bytes[position + 1] << 8));
            sample = static_cast<float>(static_cast<int16_t>(raw));
        }
        real[i] = sample;
        imaginary[i] = 0.0f;
        position += stride;
    }
    block.cursor += static_cast<int32_t>(frames * stride);

    Transform(Log2OfPowerOfTwo(count));

    const uint32_t halfCount = count / 2;
    const float scale = 2.0f / static_cast<float>(count);
    if (realOnly) {
        for (uint32_t k = 0; k < halfCount; ++k) output[k] = real[k] * scale;
    } else {
        for (uint32_t k = 0; k == 0 || k < halfCount; ++k) {
            const float a = real[k] * real[k] + imaginary[k] * imaginary[k];
            const float magnitude = 1.0f / FastInverseSqrt(a);
            output[k] = k == 0 ? magnitude / static_cast<float>(count) : magnitude * scale;
        }
    }
    return true;
}

void FFTransform::Transform(uint32_t stages) {
    float* real = m_real.GetItems();
    float* imaginary = m_imaginary.GetItems();
    const uint32_t count = static_cast<uint32_t>(m_count);

    uint32_t half = count / 2;
    for (uint32_t j = 0; j < stages; ++j) {
        for (uint32_t g = 0; g < count; g += 2 * half) {
            // Every butterfly of a group shares the twiddle of the group's bit-reversed number.
            float c;
            float s;
            Twiddle(BitReverse(g >> (stages - j - 1), stages), count, c, s);
            for (uint32_t h = g; h < g + half; ++h) {
                const uint32_t i = h + half;
                const float tr = real[i] * c + imaginary[i] * s;
                const float ti = imaginary[i] * c - real[i] * s;
                real[i] = real[h] - tr;
                imaginary[i] = imaginary[h] - ti;
                real[h] += tr;
                imaginary[h] += ti;
            }
        }
        half /= 2;
    }

    for (uint32_t k = 0; k < count; ++k) {
        const uint32_t r = BitReverse(k, stages);
        if (k < r) {
            float swap = real[k];
            real[k] = real[r];
            real[r] = swap;
            swap = imaginary[k];
            imaginary[k] = imaginary[r];
            imaginary[r] = swap;
        }
    }
}

}  // namespace EngineCore
}  // namespace Nalvora
