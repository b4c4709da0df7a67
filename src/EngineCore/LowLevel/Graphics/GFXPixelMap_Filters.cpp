// The pixel map's filters: sharpen, edge detection and box blur, each one square convolution over every channel.
#include <algorithm>

#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelMap.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// Fills a 3 × 3 kernel: the centre weight and the eight others.
void FillRingKernel(Array<float>& kernel, float centre, float ring) {
    for (uint32_t i = 0; i < 9; ++i) kernel[i] = i == 4 ? centre : ring;
}

}  // namespace

bool GFXPixelMap::PrepareKernel(uint16_t radius) {
    const uint64_t side = 2ull * radius + 1;
    const uint64_t count = side * side;
    if (count * sizeof(float) > kMaxKernelBytes) {
        Log::WarningF(kLogCategoryNone, "Pixel map '%s' : a filter of radius %u is too large", GetName().GetBuffer(),
                      radius);
        return false;
    }
    if (!ResizeArray(m_filterKernel, static_cast<uint32_t>(count))) {
        Log::WarningF(kLogCategoryNone, "Pixel map '%s' : not enough memory for a filter of radius %u",
                      GetName().GetBuffer(), radius);
        return false;
    }
    return true;
}

void GFXPixelMap::ApplySharpenFilter() {
    if (!m_locked || !HasStorage() || !PrepareKernel(1)) return;
    FillRingKernel(m_filterKernel, 2.0f, -0.125f);
    ApplyConvolution(1, m_filterKernel);
}

void GFXPixelMap::ApplyEdgeFilter() {
    if (!m_locked || !HasStorage() || !PrepareKernel(1)) return;
    FillRingKernel(m_filterKernel, 8.0f, -1.0f);
    ApplyConvolution(1, m_filterKernel);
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
        Log::WarningF(kLogCategoryNone, "Pixel map '%s' : not enough memory to filter", GetName().GetBuffer());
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
