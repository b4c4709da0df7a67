// Steps the texture file readers share: the whole file opened in binary through File, little-endian fields read
// from its bytes, the level count a header's count gives a creation, and the check of the data a header implies
// against the bytes the file holds. Internal to the GFXTexture_*.cpp readers; main thread only.
#pragma once

#include <cstdint>

#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Files/File.h"
#include "EngineCore/LowLevel/Core/Text/PrintableText.h"
#include "EngineCore/LowLevel/Core/Text/String.h"
#include "EngineCore/LowLevel/Graphics/GFXTextureFormat.h"

namespace Nalvora {
namespace EngineCore {
namespace GFXTextureReaders {

// Texture sides are 16-bit: a header whose side does not fit is refused rather than cut.
constexpr uint32_t kMaxSide = 0xFFFF;
// The largest power-of-two side that fits.
constexpr uint32_t kMaxPowerOfTwoSide = 0x8000;

// Opens the path for raw reading; false, without a message, when no source has it.
inline bool OpenTextureFile(File& file, const String& path) {
    return file.OpenForLoad(path.GetBuffer() != nullptr ? path.GetBuffer() : "", true, "", false, false);
}

inline uint32_t ReadU32(const uint8_t* bytes) {
    return static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
           (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
}

inline uint16_t ReadU16(const uint8_t* bytes) {
    return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
}

// The side a TGA or JPEG image gets as a texture: rounded up to a power of two (0 becomes 2, a power of two
// stays), then halved while it is above the device's limit (never below 1) or does not fit 16 bits.
inline uint32_t TextureSideFor(uint32_t side, uint32_t limit) {
    if (limit > kMaxPowerOfTwoSide) limit = kMaxPowerOfTwoSide;
    uint32_t rounded = 2;
    if (side != 0) {
        rounded = 1;
        while (rounded < side) rounded <<= 1;
    }
    while (rounded > limit && rounded > 1) rounded >>= 1;
    return rounded;
}

// Levels of the longest chain a width x height texture has (down to 1 x 1 on both sides).
inline uint32_t FullChainLevels(uint32_t width, uint32_t height) {
    uint32_t side = width > height ? width : height;
    uint32_t levels = 1;
    while (side > 1) {
        side >>= 1;
        ++levels;
    }
    return levels;
}

// The levels of a header's count that a creation uses: 0 counts as 1, a count past the full chain stops there.
inline uint32_t UsedLevels(uint32_t width, uint32_t height, uint32_t mipCount) {
    const uint32_t full = FullChainLevels(width, height);
    if (mipCount == 0) return 1;
    return mipCount < full ? mipCount : full;
}

// The bytes the used levels of a header's count occupy, in 64 bits.
inline uint64_t ImpliedBytes(uint32_t format, uint32_t width, uint32_t height, uint32_t mipCount) {
    return GetTextureFormatChainBytes(format, width, height, UsedLevels(width, height, mipCount));
}

// The warning of a file whose data do not match what its header says (short, or levels past their room).
inline void WarnDataMismatch(const String& path) {
    Log::WarningF(kLogCategoryLoadSave, "The file \"%s\" does not hold the data its header announces !",
                  PrintableText(path).GetBuffer());
}

}  // namespace GFXTextureReaders
}  // namespace EngineCore
}  // namespace Nalvora
