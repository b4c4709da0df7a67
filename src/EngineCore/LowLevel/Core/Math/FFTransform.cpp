// Forward FFT: decimation in time over samples in natural order, bit-reversal unscrambling at the end,
// twiddles from a shared quarter-turn table and magnitudes from a fast inverse square root.
#include "EngineCore/LowLevel/Core/Math/FFTransform.h"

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

// Cosine and sine of 2*pi*m/2^stages from the table. The angle is taken in whole table steps (rounded
// down), computed in integers so that every twiddle of a transform up to 8192 points lands exactly on an
// entry.
inline void Twiddle(uint32_t m, uint32_t stages, float& c, float& s) {
    constexpr uint32_t kFullTurnBits = 13;  // kFullTurnSteps == 1 << 13
    const uint64_t scaled = static_cast<uint64_t>(m) << kFullTurnBits;
    const uint32_t steps = static_cast<uint32_t>((scaled >> stages) % kFullTurnSteps);
    const uint32_t index = steps % kQuarterTurnSteps;
    const float cq = s_quarterCosines[index];
    const float sq = s_quarterSines[index];
    // Turning (cq, sq) by q quarter turns, without a branch: the quadrants of successive groups alternate.
    static const float kTurn[4][4] = {
        {1.0f, 0.0f, 0.0f, 1.0f},    // ( cq,  sq)
        {0.0f, -1.0f, 1.0f, 0.0f},   // (-sq,  cq)
        {-1.0f, 0.0f, 0.0f, -1.0f},  // (-cq, -sq)
        {0.0f, 1.0f, -1.0f, 0.0f},   // ( sq, -cq)
    };
    const float* turn = kTurn[steps / kQuarterTurnSteps];
    c = turn[0] * cq + turn[1] * sq;
    s = turn[2] * cq + turn[3] * sq;
}

// The low `bits` bits of value in reverse order (bits from 0 to 32).
inline uint32_t BitReverse(uint32_t value, uint32_t bits) {
    if (bits == 0) return 0;
    value = ((value >> 1) & 0x55555555u) | ((value & 0x55555555u) << 1);
    value = ((value >> 2) & 0x33333333u) | ((value & 0x33333333u) << 2);
    value = ((value >> 4) & 0x0F0F0F0Fu) | ((value & 0x0F0F0F0Fu) << 4);
    value = ((value >> 8) & 0x00FF00FFu) | ((value & 0x00FF00FFu) << 8);
    value = (value >> 16) | (value << 16);
    return value >> (32 - bits);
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
            Twiddle(BitReverse(g >> (stages - j - 1), stages), stages, c, s);
            // The two halves of a group do not overlap, which lets the compiler vectorise the loop.
            float* __restrict upperReal = real + g;
            float* __restrict upperImaginary = imaginary + g;
            float* __restrict lowerReal = real + g + half;
            float* __restrict lowerImaginary = imaginary + g + half;
            for (uint32_t h = 0; h < half; ++h) {
                const float tr = lowerReal[h] * c + lowerImaginary[h] * s;
                const float ti = lowerImaginary[h] * c - lowerReal[h] * s;
                lowerReal[h] = upperReal[h] - tr;
                lowerImaginary[h] = upperImaginary[h] - ti;
                upperReal[h] += tr;
                upperImaginary[h] += ti;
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
