// Block-compressed image files written by hand from their layouts: DDS and DDZ headers, both PVR header
// layouts, and DXT and PVRTC blocks of chosen colours.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "EngineCore/LowLevel/Core/Base/FixtureBytes.h"

namespace BlockImageFixtures {

typedef std::vector<uint8_t> Bytes;

inline Bytes ToBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

inline void Append(Bytes& to, const Bytes& more) { to.insert(to.end(), more.begin(), more.end()); }

// DDS pixel format flags.
constexpr uint32_t kRGB = 0x40, kAlpha = 0x01, kFourCC = 0x04;

// The magic and the 124 header bytes: size 124, flags 0, height, width, linear size, depth 0, mip count, 44
// reserved bytes, pixel format (32, flags, four-character code, bit count, four masks of 0), 20 bytes of 0.
inline Bytes DDSHeader(const char* magic, uint32_t width, uint32_t height, uint32_t flags, const char* fourCC,
                       uint32_t bits, uint32_t mipCount = 1, uint32_t linearSize = 0) {
    using TestFixtures::U32;
    std::string h = std::string(magic, 4) + U32(124) + U32(0) + U32(height) + U32(width) + U32(linearSize) +
                    U32(0) + U32(mipCount) + std::string(44, '\0') + U32(32) + U32(flags) +
                    std::string(fourCC, 4) + U32(bits) + std::string(16, '\0') + std::string(20, '\0');
    return ToBytes(h);
}

inline Bytes DDSFile(uint32_t width, uint32_t height, uint32_t flags, const char* fourCC, uint32_t bits,
                     const Bytes& level) {
    Bytes file = DDSHeader("DDS ", width, height, flags, fourCC, bits);
    Append(file, level);
    return file;
}

// A DXT1 block: two R5G6B5 colours and 16 2-bit indices (pixel i at bits 2i).
inline Bytes DXT1Block(uint16_t color0, uint16_t color1, uint32_t indices) {
    return ToBytes(std::string(1, char(color0)) + char(color0 >> 8) + char(color1) + char(color1 >> 8) +
                   TestFixtures::U32(indices));
}

// A DXT5 alpha block: two alphas and 16 3-bit indices (pixel i at bits 3i).
inline Bytes DXT5Alpha(uint8_t alpha0, uint8_t alpha1, uint64_t indices) {
    Bytes b = {alpha0, alpha1};
    for (int k = 0; k < 6; ++k) b.push_back(static_cast<uint8_t>(indices >> (8 * k)));
    return b;
}

// Repeats a block `count` times.
inline Bytes Repeat(const Bytes& block, uint32_t count) {
    Bytes out;
    for (uint32_t i = 0; i < count; ++i) Append(out, block);
    return out;
}

// A version-3 PVR header: magic "PVR" 3, flags, pixel format (low, high), colour space, channel type, height,
// width, depth, surfaces, faces, mip count, metadata size.
inline Bytes PVR3Header(uint32_t format, uint32_t width, uint32_t height, uint32_t mipCount = 1,
                        uint32_t metadataSize = 0, bool reversedMagic = false) {
    using TestFixtures::U32;
    const std::string magic = reversedMagic ? std::string("\x03RVP", 4) : std::string("PVR\x03", 4);
    return ToBytes(magic + U32(0) + U32(format) + U32(0) + U32(0) + U32(0) + U32(height) + U32(width) + U32(1) +
                   U32(1) + U32(1) + U32(mipCount) + U32(metadataSize));
}

// A legacy PVR header: header size 52, height, width, mip count, flags (pixel type in the low byte), data size,
// bit count, the four masks, the tag "PVR!" and the surface count.
inline Bytes PVRLegacyHeader(uint32_t pixelType, uint32_t alphaMask, uint32_t width, uint32_t height,
                             uint32_t mipCount = 1) {
    using TestFixtures::U32;
    return ToBytes(U32(52) + U32(height) + U32(width) + U32(mipCount) + U32(pixelType) + U32(0) + U32(0) + U32(0) +
                   U32(0) + U32(0) + U32(alphaMask) + "PVR!" + U32(1));
}

// Opaque PVRTC colours from 5-bit red, green and blue (colour A keeps the top 4 bits of blue).
inline uint32_t OpaqueColorA(uint32_t red, uint32_t green, uint32_t blue) {
    return 0x8000u | (red << 10) | (green << 5) | ((blue >> 1) << 1);
}
inline uint32_t OpaqueColorB(uint32_t red, uint32_t green, uint32_t blue) {
    return 0x80000000u | (red << 26) | (green << 21) | (blue << 16);
}

// A PVRTC block: the modulation word, then the colour word (colour A, colour B, the mode bit).
inline Bytes PVRTCBlock(uint32_t colorA, uint32_t colorB, uint32_t modulation = 0, uint32_t mode = 0) {
    return ToBytes(TestFixtures::U32(modulation) + TestFixtures::U32(colorA | colorB | mode));
}

// A block of one flat opaque colour.
inline Bytes FlatPVRTCBlock(uint32_t red, uint32_t green, uint32_t blue) {
    return PVRTCBlock(OpaqueColorA(red, green, blue), OpaqueColorB(red, green, blue));
}

}  // namespace BlockImageFixtures
