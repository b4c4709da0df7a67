// Inverse 2D FFT: bit-reversed copy of the input, radix-2 butterflies along every row and then every
// column with a twiddle recurrence, a checkerboard sign flip, and normalisation into [0, 1].
#include "EngineCore/LowLevel/Core/Math/IFFTransform.h"

#include <cmath>

namespace Nalvora {
namespace EngineCore {

namespace {

inline uint32_t BitReverse(uint32_t value, uint32_t bits) {
    uint32_t result = 0;
    for (uint32_t b = 0; b < bits; ++b) {
        result = (result << 1) | (value & 1u);
        value >>= 1;
    }
    return result;
}

inline uint32_t Log2OfPowerOfTwo(uint32_t n) {
    uint32_t stages = 0;
    while ((1u << stages) < n) ++stages;
    return stages;
}

bool AllocateFloats(Array<float, kMemoryTagNone>& array, uint32_t count) {
    if (!array.Grow(count)) return false;
    array.AddEmpty(count);
    return true;
}

// Inverse radix-2 butterflies over n points already in bit-reversed order, run on `lanes` independent
// sequences at once: point p of lane k is at p * stride + k. The twiddle recurrence is kept in double;
// each butterfly works in float.
void InverseButterflies(float* real, float* imaginary, uint32_t n, uint32_t stages, uint32_t stride,
                        uint32_t lanes) {
    double c1 = -1.0;
    double c2 = 0.0;
    uint32_t l2 = 1;
    for (uint32_t stage = 0; stage < stages; ++stage) {
        const uint32_t l1 = l2;
        l2 <<= 1;
        double u1 = 1.0;
        double u2 = 0.0;
        for (uint32_t j = 0; j < l1; ++j) {
            const float w1 = static_cast<float>(u1);
            const float w2 = static_cast<float>(u2);
            for (uint32_t i = j; i < n; i += l2) {
                float* xr = real + static_cast<size_t>(i) * stride;
                float* xi = imaginary + static_cast<size_t>(i) * stride;
                float* yr = real + static_cast<size_t>(i + l1) * stride;
                float* yi = imaginary + static_cast<size_t>(i + l1) * stride;
                for (uint32_t k = 0; k < lanes; ++k) {
                    const float t1 = w1 * yr[k] - w2 * yi[k];
                    const float t2 = w1 * yi[k] + w2 * yr[k];
                    yr[k] = xr[k] - t1;
                    yi[k] = xi[k] - t2;
                    xr[k] += t1;
                    xi[k] += t2;
                }
            }
            const double z = u1 * c1 - u2 * c2;
            u2 = u1 * c2 + u2 * c1;
            u1 = z;
        }
        c2 = std::sqrt((1.0 - c1) / 2.0);  // positive: the inverse direction
        c1 = std::sqrt((1.0 + c1) / 2.0);
    }
}

}  // namespace

IFFTransform::IFFTransform() : m_input(nullptr), m_size(-1), m_peak(-1.0f) {}

IFFTransform::~IFFTransform() { FreeGrids(); }

void IFFTransform::FreeGrids() {
    m_real.Clear();
    m_imaginary.Clear();
}

bool IFFTransform::Init(int32_t n) {
    if (n <= 0 || (n & (n - 1)) != 0) return false;
    FreeGrids();
    const uint64_t cells = static_cast<uint64_t>(n) * static_cast<uint64_t>(n);
    if (cells > 0xFFFFFFFFu || !AllocateFloats(m_real, static_cast<uint32_t>(cells)) ||
        !AllocateFloats(m_imaginary, static_cast<uint32_t>(cells))) {
        // Both grids or neither: Compute writes to both.
        FreeGrids();
        m_size = -1;
        return false;
    }
    m_size = n;
    return true;
}

bool IFFTransform::SetInput(const Complex* grid) {
    if (grid == nullptr) return false;
    m_input = grid;
    return true;
}

bool IFFTransform::Compute() {
    float* real = m_real.GetItems();
    float* imaginary = m_imaginary.GetItems();
    if (real == nullptr || imaginary == nullptr || m_input == nullptr) return false;

    const uint32_t n = static_cast<uint32_t>(m_size);
    const uint32_t stages = Log2OfPowerOfTwo(n);

    // Rows and columns go into bit-reversed order as the input is copied.
    for (uint32_t row = 0; row < n; ++row) {
        const Complex* source = m_input + static_cast<size_t>(BitReverse(row, stages)) * n;
        float* realRow = real + static_cast<size_t>(row) * n;
        float* imaginaryRow = imaginary + static_cast<size_t>(row) * n;
        for (uint32_t column = 0; column < n; ++column) {
            const Complex& value = source[BitReverse(column, stages)];
            realRow[column] = value.real;
            imaginaryRow[column] = value.imaginary;
        }
    }

    for (uint32_t row = 0; row < n; ++row) {
        InverseButterflies(real + static_cast<size_t>(row) * n, imaginary + static_cast<size_t>(row) * n, n,
                           stages, 1, 1);
    }
    // Columns: a butterfly between two rows is the same for every column, so whole rows are combined.
    InverseButterflies(real, imaginary, n, stages, n, n);

    for (uint32_t row = 0; row < n; ++row) {
        float* realRow = real + static_cast<size_t>(row) * n;
        for (uint32_t column = row & 1u; column < n; column += 2) realRow[column] = -realRow[column];
    }
    return true;
}

bool IFFTransform::Normalize(float range) {
    float* real = m_real.GetItems();
    if (real == nullptr) return false;
    const uint32_t cells = m_real.GetCount();

    float a = range;
    if (range == 0.0f) {
        float minimum = 1e7f;
        float maximum = -1e7f;
        if (cells > 0) {
            minimum = std::fmin(real[0], 1e7f);
            maximum = std::fmax(real[0], -1e7f);
        }
        for (uint32_t i = 1; i < cells; ++i) {
            minimum = std::fmin(minimum, real[i]);
            maximum = std::fmax(maximum, real[i]);
        }
        a = std::fmax(std::fabs(minimum), std::fabs(maximum));
        if (a > m_peak) {
            m_peak = a;
        } else {
            a = m_peak;
        }
        a += 1e-6f;
    }

    const float scale = 1.0f / (2.0f * a);
    for (uint32_t i = 0; i < cells; ++i) {
        real[i] = std::fmin(std::fmax((real[i] + a) * scale, 0.0f), 1.0f);
    }
    return true;
}

float IFFTransform::GetValue(int32_t row, int32_t column) const {
    const float* real = m_real.GetItems();
    if (real == nullptr || row < 0 || column < 0 || row >= m_size || column >= m_size) return 0.0f;
    return real[static_cast<size_t>(row) * static_cast<size_t>(m_size) + static_cast<size_t>(column)];
}

}  // namespace EngineCore
}  // namespace Nalvora
