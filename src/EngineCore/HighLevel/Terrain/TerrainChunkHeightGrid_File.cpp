// The chunk height grid's record in the scene file: heights as one-byte or u16 hundredths above the lowest
// height or as f32, normals as two or three signed bytes, border normals only when the interior is
// recomputed on reading.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "EngineCore/HighLevel/Terrain/TerrainChunkHeightGrid.h"
#include "EngineCore/LowLevel/Core/Base/Buffer.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Files/File.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// Largest range, in hundredths, of each compact height form.
constexpr uint32_t kByteRange = 254;
constexpr uint32_t kShortRange = 0xFFFE;

// Truncation toward zero that saturates instead of overflowing: below 0 and NaN give 0.
uint32_t TruncateToUnsigned(float value, uint32_t largest) {
    if (!(value > 0.0f)) return 0;
    if (value >= static_cast<float>(largest)) return largest;
    return static_cast<uint32_t>(value);
}

// To the nearest hundredth, an exact half down.
float RoundToHundredths(float height) {
    const float t = height * 100.0f;
    const float f = std::floor(t);
    return (t - f > 0.5f ? f + 1.0f : f) / 100.0f;
}

// The nearest whole number of hundredths above the lowest height.
uint32_t QuantizeHeight(float height, float lowest) {
    return TruncateToUnsigned((height - lowest) * 100.0f + 0.5f, 0xFFFFFFFFu);
}

}  // namespace

bool TerrainChunkHeightGrid::Save(File& file) {
    file.WriteUInt8(kRecordVersion);
    for (TerrainHeightSample& sample : m_samples) sample.Height = RoundToHundredths(sample.Height);
    const float lowest = GetMinHeight();
    const float highest = GetMaxHeight();
    const uint32_t range = m_samples.IsEmpty() ? 0 : TruncateToUnsigned((highest - lowest) * 100.0f, 0xFFFFFFFFu);
    m_flags &= static_cast<uint8_t>(~(kFlagByteHeights | kFlagShortHeights));
    if (range <= kByteRange) {
        m_flags |= kFlagByteHeights;
    } else if (range <= kShortRange) {
        m_flags |= kFlagShortHeights;
    }
    const uint32_t count = m_samples.GetCount();
    // Room for the whole record at once: the samples are written a field at a time.
    const uint32_t heightBytes = (m_flags & kFlagByteHeights) ? 1 : ((m_flags & kFlagShortHeights) ? 2 : 4);
    Buffer& content = file.GetBuffer();
    content.Reserve(content.GetSize() + 10 + count * (heightBytes + 2));
    file.WriteUInt8(m_size).WriteUInt8(m_spacing).WriteUInt8(m_flags).WriteUInt8(m_reserved);
    if (m_flags & (kFlagByteHeights | kFlagShortHeights)) file.WriteFloat(lowest);
    file.WriteUInt16(static_cast<uint16_t>(count));
    for (uint32_t k = 0; k < count; ++k) {
        const TerrainHeightSample& sample = m_samples[k];
        if (m_flags & kFlagByteHeights) {
            file.WriteUInt8(static_cast<uint8_t>(QuantizeHeight(sample.Height, lowest)));
        } else if (m_flags & kFlagShortHeights) {
            file.WriteUInt16(static_cast<uint16_t>(QuantizeHeight(sample.Height, lowest)));
        } else {
            file.WriteFloat(sample.Height);
        }
        if ((m_flags & kFlagBorderNormalsOnly) == 0 || IsBorderSample(k)) {
            file.WriteInt8(sample.NormalX).WriteInt8(sample.NormalZ);
        }
    }
    return true;
}

bool TerrainChunkHeightGrid::Load(File& file) {
    uint8_t version = 0;
    uint8_t size = 0;
    file.ReadUInt8(version).ReadUInt8(size).ReadUInt8(m_spacing).ReadUInt8(m_flags).ReadUInt8(m_reserved);
    const bool hasThreeNormalBytes = version == 0;
    float lowest = 0.0f;
    if (m_flags & (kFlagByteHeights | kFlagShortHeights)) file.ReadFloat(lowest);
    uint16_t stored = 0;
    file.ReadUInt16(stored);

    if (!Resize(size)) return false;
    // Missing samples read as zero.
    if (!m_samples.IsEmpty()) std::memset(m_samples.GetItems(), 0, sizeof(TerrainHeightSample) * m_samples.GetCount());
    const uint32_t wanted = m_samples.GetCount();
    const uint32_t heightBytes = (m_flags & kFlagByteHeights) ? 1 : ((m_flags & kFlagShortHeights) ? 2 : 4);
    const uint32_t normalBytes = hasThreeNormalBytes ? 3 : 2;
    // The stored count is trusted only as far as the record's bytes go: a sample is read only when all of it
    // is there, so nothing past the record is consumed.
    uint32_t read = 0;
    for (; read < stored; ++read) {
        const bool hasNormal = (m_flags & kFlagBorderNormalsOnly) == 0 || IsBorderSample(read);
        if (file.GetRemainingSize() < heightBytes + (hasNormal ? normalBytes : 0)) break;
        TerrainHeightSample sample = {0.0f, 0, 0, 0, 0};
        if (m_flags & kFlagByteHeights) {
            uint8_t q = 0;
            file.ReadUInt8(q);
            sample.Height = q * 0.01f + lowest;
        } else if (m_flags & kFlagShortHeights) {
            uint16_t q = 0;
            file.ReadUInt16(q);
            sample.Height = q * 0.01f + lowest;
        } else {
            file.ReadFloat(sample.Height);
        }
        if (hasNormal) {
            file.ReadInt8(sample.NormalX);
            if (hasThreeNormalBytes) file.ReadInt8(sample.NormalY);
            file.ReadInt8(sample.NormalZ);
            if (!hasThreeNormalBytes) {
                // Stored normals point upward: Y is what the unit length leaves.
                const int32_t rest = 127 * 127 - sample.NormalX * sample.NormalX - sample.NormalZ * sample.NormalZ;
                sample.NormalY = rest > 0 ? static_cast<int8_t>(std::sqrt(static_cast<float>(rest))) : 0;
            }
        }
        if (read < wanted) m_samples[read] = sample;
    }
    if (stored != wanted || read != stored) {
        Log::WarningF(kLogCategoryLoadSave,
                      "Terrain chunk height grid: %u samples stored for a grid of %u x %u, %u read",
                      static_cast<unsigned>(stored), static_cast<unsigned>(size), static_cast<unsigned>(size),
                      static_cast<unsigned>(std::min(read, wanted)));
    }
    if (m_flags & kFlagBorderNormalsOnly) RecomputeNormals(true);
    return true;
}

}  // namespace EngineCore
}  // namespace Nalvora
