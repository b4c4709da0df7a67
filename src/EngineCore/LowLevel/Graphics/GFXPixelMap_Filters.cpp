// The pixel map's filters: sharpen, edge detection and box blur, each one square convolution over every channel.
#include <algorithm>

#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Text/PrintableText.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelMap.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// Fills a 3 × 3 kernel: the centre weight and the eight others.
void FillRingKernel(Array<float>& kernel, float centre, float ring) {
    for (uint32_t i = 0; i < 9; ++i) kernel[i] = i == 4 ? centre : ring;
}

// The horizontal sums of one row of bytes R, G, B, A: each channel of a pixel plus the same channel of its left and
// right neighbours, the edge pixels repeated.
void SumRow(const uint8_t* __restrict row, uint16_t* __restrict out, size_t rowBytes) {
    if (rowBytes == 4) {
        for (size_t c = 0; c < 4; ++c) out[c] = static_cast<uint16_t>(3 * row[c]);
        return;
    }
    for (size_t c = 0; c < 4; ++c) out[c] = static_cast<uint16_t>(2 * row[c] + row[4 + c]);
    for (size_t i = 4; i + 4 < rowBytes; ++i) out[i] = static_cast<uint16_t>(row[i - 4] + row[i] + row[i + 4]);
    for (size_t c = rowBytes - 4; c < rowBytes; ++c) out[c] = static_cast<uint16_t>(row[c - 4] + 2 * row[c]);
}

// One row of a ring kernel whose eight outer weights are -1: (w * p - S) >> d per channel, held at 0..255, with S the
// three rows' sums. Every term fits 16 bits (w below 128), so the row runs eight channels to a 16-byte vector.
void FilterRow(const uint8_t* __restrict in, const uint16_t* __restrict above, const uint16_t* __restrict middle,
               const uint16_t* __restrict below, uint8_t* __restrict out, size_t rowBytes, int16_t own,
               uint32_t shift) {
    for (size_t i = 0; i < rowBytes; ++i) {
        int16_t value = static_cast<int16_t>(own * in[i] - (above[i] + middle[i] + below[i]));
        value = static_cast<int16_t>(value > 0 ? value >> shift : 0);
        out[i] = static_cast<uint8_t>(value < 255 ? value : 255);
    }
}

// The 3 x 3 ring kernels (centre c, the eight others -1) in whole numbers: every channel becomes
// ((c + 1) * p - S) / 2^d, with p the pixel's byte, S the sum of the nine bytes around it (edges repeated) and 2^d
// the kernel's divisor, held at 0..255. That is the sum of the weights c / 2^d and -1 / 2^d times the bytes / 255,
// clamped to 0..1 and times 255, computed exactly. `work` holds three rows of horizontal sums (width x 4 channels of
// 16 bits each) and a copy of the row being written: the sums of row y + 1 are taken before row y is written, so
// every result reads the picture as it was.
void ApplyRingKernel(uint8_t* pixels, uint32_t* work, uint32_t width, uint32_t height, int32_t centre,
                     uint32_t divisorShift) {
    const size_t rowBytes = static_cast<size_t>(width) * 4;
    uint16_t* sums = reinterpret_cast<uint16_t*>(work);
    uint8_t* row = reinterpret_cast<uint8_t*>(work + 6 * static_cast<size_t>(width));
    const int32_t own = centre + 1;
    SumRow(pixels, sums, rowBytes);
    for (uint32_t y = 0; y < height; ++y) {
        // Rows y - 1, y and y + 1 take the three different slots.
        if (y + 1 < height) SumRow(pixels + rowBytes * (y + 1), sums + rowBytes * ((y + 1) % 3), rowBytes);
        const uint16_t* above = sums + rowBytes * ((y > 0 ? y - 1 : 0) % 3);
        const uint16_t* middle = sums + rowBytes * (y % 3);
        const uint16_t* below = sums + rowBytes * ((y + 1 < height ? y + 1 : y) % 3);
        uint8_t* out = pixels + rowBytes * y;
        MemoryCopy(row, out, rowBytes);
        FilterRow(row, above, middle, below, out, rowBytes, static_cast<int16_t>(own), divisorShift);
    }
}

}  // namespace

bool GFXPixelMap::PrepareKernel(uint16_t radius) {
    const uint64_t side = 2ull * radius + 1;
    const uint64_t count = side * side;
    if (count * sizeof(float) > kMaxKernelBytes) {
        Log::WarningF(kLogCategoryNone, "Pixel map '%s' : a filter of radius %u is too large",
                      PrintableText(GetName()).GetBuffer(), radius);
        return false;
    }
    if (!ResizeArray(m_filterKernel, static_cast<uint32_t>(count))) {
        Log::WarningF(kLogCategoryNone, "Pixel map '%s' : not enough memory for a filter of radius %u",
                      PrintableText(GetName()).GetBuffer(), radius);
        return false;
    }
    return true;
}

// The sharpen and edge kernels keep their weights in the coefficient array and run as whole numbers: sharpen is
// (16, -1) eighths (a shift of 3), edges (8, -1) ones.
void GFXPixelMap::ApplySharpenFilter() {
    if (!m_locked || !HasStorage() || !PrepareKernel(1)) return;
    FillRingKernel(m_filterKernel, 2.0f, -0.125f);
    ApplyRing(16, 3);
}

void GFXPixelMap::ApplyEdgeFilter() {
    if (!m_locked || !HasStorage() || !PrepareKernel(1)) return;
    FillRingKernel(m_filterKernel, 8.0f, -1.0f);
    ApplyRing(8, 0);
}

void GFXPixelMap::ApplyRing(int32_t centre, uint32_t divisorShift) {
    // Three rows of sums, 16 bits per channel (two to a 32-bit item), and one row of pixels.
    const uint32_t count = 7u * m_width;
    if (!ResizeArray(m_workPixels, count)) {
        Log::WarningF(kLogCategoryNone, "Pixel map '%s' : not enough memory to filter",
                      PrintableText(GetName()).GetBuffer());
        return;
    }
    ApplyRingKernel(reinterpret_cast<uint8_t*>(m_pixels.GetItems()), m_workPixels.GetItems(), m_width, m_height,
                    centre, divisorShift);
    MarkAllDirty();
}

void GFXPixelMap::ApplyBlurFilter(uint16_t radius) {
    if (radius == 0 || !m_locked || !HasStorage() || !PrepareKernel(radius)) return;
    const uint32_t count = m_filterKernel.GetCount();
    const float weight = 1.0f / static_cast<float>(count);
    for (float& w : m_filterKernel) w = weight;
    ApplyConvolution(radius, m_filterKernel);
}

void GFXPixelMap::ApplyConvolution(uint16_t radius, const Array<float>& weights) {
    if (!m_locked || !HasStorage()) return;
    const uint32_t side = 2u * radius + 1;
    const uint64_t count = static_cast<uint64_t>(side) * side;
    if (count * sizeof(float) > kMaxKernelBytes || weights.GetCount() != count) return;

    const uint32_t width = m_width;
    const uint32_t height = m_height;
    const uint32_t pixelCount = m_pixels.GetCount();
    // The sample columns and rows of every position from -r to size + r - 1, held at the picture's edges.
    Array<uint32_t> columns;
    Array<uint32_t> rows;
    if (!ResizeArray(columns, width + 2 * radius) || !ResizeArray(rows, height + 2 * radius) ||
        !ResizeArray(m_workPixels, pixelCount)) {
        Log::WarningF(kLogCategoryNone, "Pixel map '%s' : not enough memory to filter",
                      PrintableText(GetName()).GetBuffer());
        return;
    }
    for (uint32_t i = 0; i < width + 2u * radius; ++i) {
        columns[i] = static_cast<uint32_t>(std::min<int64_t>(std::max<int64_t>(int64_t(i) - radius, 0), width - 1));
    }
    for (uint32_t i = 0; i < height + 2u * radius; ++i) {
        rows[i] = static_cast<uint32_t>(std::min<int64_t>(std::max<int64_t>(int64_t(i) - radius, 0), height - 1)) *
                  width;
    }
    MemoryCopy(m_workPixels.GetItems(), m_pixels.GetItems(), static_cast<size_t>(pixelCount) * sizeof(uint32_t));

    const float k = 1.0f / 255.0f;
    float unit[256];
    for (uint32_t v = 0; v < 256; ++v) unit[v] = static_cast<float>(v) * k;
    const uint8_t* source = reinterpret_cast<const uint8_t*>(m_workPixels.GetItems());
    uint8_t* target = reinterpret_cast<uint8_t*>(m_pixels.GetItems());
    const float* w = weights.GetItems();

    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            double sum[4] = {0.0, 0.0, 0.0, 0.0};
            const float* weight = w;
            for (uint32_t ky = 0; ky < side; ++ky) {
                const uint8_t* row = source + static_cast<size_t>(rows[y + ky]) * 4;
                for (uint32_t kx = 0; kx < side; ++kx, ++weight) {
                    const uint8_t* p = row + static_cast<size_t>(columns[x + kx]) * 4;
                    const double f = *weight;
                    sum[0] += f * unit[p[0]];
                    sum[1] += f * unit[p[1]];
                    sum[2] += f * unit[p[2]];
                    sum[3] += f * unit[p[3]];
                }
            }
            uint8_t* out = target + (static_cast<size_t>(y) * width + x) * 4;
            for (int c = 0; c < 4; ++c) {
                float value = static_cast<float>(sum[c]);
                // Not a number (from weights that are not) counts as 0.
                if (!(value > 0.0f)) value = 0.0f;
                if (value > 1.0f) value = 1.0f;
                out[c] = static_cast<uint8_t>(value * 255.0f);
            }
        }
    }
    MarkAllDirty();
}

}  // namespace EngineCore
}  // namespace Nalvora
