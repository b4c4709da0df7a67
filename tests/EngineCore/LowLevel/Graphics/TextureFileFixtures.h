// Texture files written for the tests: DDS, PVR (version 3 and legacy) and KTX headers laid out by hand, DDZ
// bodies deflated with zlib, TGA and JPEG files through the image utilities, mip chains made by halving, and a
// File open hook that serves files from memory and records every path asked for.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "EngineCore/LowLevel/Core/Crypto/Compression.h"
#include "EngineCore/LowLevel/Core/Files/File.h"
#include "EngineCore/LowLevel/Core/Images/ImageUtils.h"

namespace TextureFileFixtures {

using namespace Nalvora::EngineCore;

inline void Put32(std::string& bytes, size_t offset, uint32_t value) {
    if (bytes.size() < offset + 4) bytes.resize(offset + 4, '\0');
    for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

inline std::string FromBytes(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

inline std::vector<uint8_t> Pattern(size_t count, uint32_t seed) {
    std::vector<uint8_t> bytes(count);
    for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>((i * 151 + seed * 29 + (i >> 7)) & 0xFF);
    return bytes;
}

// Level 0 followed by its successive halvings down to 1 x 1.
inline std::vector<uint8_t> HalvingChain(const std::vector<uint8_t>& level0, uint32_t width, uint32_t height,
                                  uint32_t bytesPerPixel) {
    std::vector<uint8_t> chain = level0;
    size_t offset = 0;
    while (width > 1 || height > 1) {
        const uint32_t w = width > 1 ? width / 2 : 1;
        const uint32_t h = height > 1 ? height / 2 : 1;
        chain.resize(chain.size() + size_t(w) * h * bytesPerPixel);
        ImageUtils::ScaleImage(width, height, bytesPerPixel, chain.data() + offset, w, h,
                               chain.data() + offset + size_t(width) * height * bytesPerPixel, 0);
        offset += size_t(width) * height * bytesPerPixel;
        width = w;
        height = h;
    }
    return chain;
}

// DDS header fields in the order of the published layout.
struct DDSHeader {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t flags = 0;
    uint32_t pitch = 0;
    uint32_t mipCount = 0;
    uint32_t pixelFlags = 0;
    const char* fourCC = "\0\0\0\0";
    uint32_t bitCount = 0;
    uint32_t alphaMask = 0;
    // A volume's slices (flag 0x800000) and its caps (0x200000: volume).
    uint32_t depth = 0;
    uint32_t caps2 = 0;
};

// The magic ("DDS " or "DDZ ") and the 124-byte header.
inline std::string DDSHead(const char* magic, const DDSHeader& h) {
    std::string bytes(magic, 4);
    bytes.resize(128, '\0');
    Put32(bytes, 4, 124);
    Put32(bytes, 8, h.flags);
    Put32(bytes, 12, h.height);
    Put32(bytes, 16, h.width);
    Put32(bytes, 20, h.pitch);
    Put32(bytes, 24, h.depth);
    Put32(bytes, 28, h.mipCount);
    Put32(bytes, 4 + 72, 32);
    Put32(bytes, 4 + 76, h.pixelFlags);
    std::memcpy(&bytes[4 + 80], h.fourCC, 4);
    Put32(bytes, 4 + 84, h.bitCount);
    Put32(bytes, 4 + 100, h.alphaMask);
    Put32(bytes, 4 + 108, h.caps2);
    return bytes;
}

inline std::string DDSFile(const DDSHeader& h, const std::vector<uint8_t>& data) {
    return DDSHead("DDS ", h) + FromBytes(data);
}

inline std::string DDZFile(const DDSHeader& h, const std::vector<uint8_t>& data) {
    std::vector<uint8_t> body(data.size() + data.size() / 8 + 128);
    uint32_t size = static_cast<uint32_t>(body.size());
    Compression::CompressZLIB(data.data(), static_cast<uint32_t>(data.size()), body.data(), size);
    body.resize(size);
    return DDSHead("DDZ ", h) + FromBytes(body);
}

// A 32-bit A8R8G8B8 and a DXT5 header with the linear size of level 0 and a mip count.
inline DDSHeader ARGBHeader(uint32_t side, uint32_t mips) {
    DDSHeader h;
    h.width = h.height = side;
    h.mipCount = mips;
    h.flags = 0x80000;
    h.pitch = side * side * 4;
    h.pixelFlags = 0x41;
    h.bitCount = 32;
    h.alphaMask = 0xFF000000u;
    return h;
}

inline DDSHeader DXT5Header(uint32_t side, uint32_t mips) {
    DDSHeader h;
    h.width = h.height = side;
    h.mipCount = mips;
    h.flags = 0x80000;
    h.pitch = (side / 4) * (side / 4) * 16;
    h.pixelFlags = 0x4;
    h.fourCC = "DXT5";
    return h;
}

// A version-3 PVR: the 52-byte header, the metadata and the data.
inline std::string PVR3File(uint32_t pixelFormat, uint32_t width, uint32_t height, uint32_t mips,
                            const std::string& metadata, const std::vector<uint8_t>& data) {
    std::string bytes = std::string("PVR\x03", 4);
    bytes.resize(52, '\0');
    Put32(bytes, 8, pixelFormat);
    Put32(bytes, 24, height);
    Put32(bytes, 28, width);
    Put32(bytes, 32, 1);
    Put32(bytes, 36, 1);
    Put32(bytes, 40, 1);
    Put32(bytes, 44, mips);
    Put32(bytes, 48, static_cast<uint32_t>(metadata.size()));
    return bytes + metadata + FromBytes(data);
}

// A legacy PVR: the 52-byte header with the tag "PVR!", then the data.
inline std::string PVRLegacyFile(uint32_t pixelType, uint32_t width, uint32_t height, uint32_t levelsBelow,
                                 uint32_t alphaMask, const std::vector<uint8_t>& data) {
    std::string bytes(52, '\0');
    Put32(bytes, 0, 52);
    Put32(bytes, 4, height);
    Put32(bytes, 8, width);
    Put32(bytes, 12, levelsBelow);
    Put32(bytes, 16, pixelType);
    Put32(bytes, 20, static_cast<uint32_t>(data.size()));
    Put32(bytes, 40, alphaMask);
    std::memcpy(&bytes[44], "PVR!", 4);
    Put32(bytes, 48, 1);
    return bytes + FromBytes(data);
}

// A KTX file of ATC levels: the 64-byte header, then per level its byte count and bytes.
inline std::string ATCFile(uint32_t internalFormat, uint32_t width, uint32_t height,
                           const std::vector<std::vector<uint8_t>>& levels) {
    static const uint8_t kIdentifier[12] = {0xAB, 'K', 'T', 'X', ' ', '1', '1', 0xBB, 0x0D, 0x0A, 0x1A, 0x0A};
    std::string bytes(reinterpret_cast<const char*>(kIdentifier), 12);
    bytes.resize(64, '\0');
    Put32(bytes, 12, 0x04030201);
    Put32(bytes, 28, internalFormat);
    Put32(bytes, 36, width);
    Put32(bytes, 40, height);
    Put32(bytes, 52, 1);
    Put32(bytes, 56, static_cast<uint32_t>(levels.size()));
    for (const std::vector<uint8_t>& level : levels) {
        const size_t at = bytes.size();
        Put32(bytes, at, static_cast<uint32_t>(level.size()));
        bytes += FromBytes(level);
    }
    return bytes;
}

// A TGA of R, G, B (A) pixels, bottom row first in memory, as the image utilities encode it.
inline std::string TGAFile(uint32_t width, uint32_t height, uint32_t bytesPerPixel, const std::vector<uint8_t>& pixels,
                           bool rle) {
    std::vector<uint8_t> out(ImageUtils::GetTGAEncodeBound(width, height, bytesPerPixel));
    uint32_t size = 0;
    if (!ImageUtils::EncodeTGA(width, height, bytesPerPixel, pixels.data(), out.data(), size, rle, false)) return "";
    out.resize(size);
    return FromBytes(out);
}

inline std::string JPGFile(uint32_t width, uint32_t height, const std::vector<uint8_t>& rgb) {
    std::vector<uint8_t> out(ImageUtils::GetJPGEncodeBound(width, height));
    uint32_t size = static_cast<uint32_t>(out.size());
    if (!ImageUtils::EncodeJPG(width, height, 3, rgb.data(), out.data(), size, 90)) return "";
    out.resize(size);
    return FromBytes(out);
}

// Serves files from memory to File::OpenForLoad by their exact path, and records every path asked for (while it
// lives; other paths fall through to the disk).
class ServedFiles {
public:
    ServedFiles() {
        Active() = this;
        File::SetOpenFileCallback(&Open, nullptr);
    }
    ~ServedFiles() {
        File::SetOpenFileCallback(nullptr, nullptr);
        Active() = nullptr;
    }
    ServedFiles(const ServedFiles&) = delete;
    ServedFiles& operator=(const ServedFiles&) = delete;

    void Serve(const std::string& path, const std::string& bytes) { m_files[path] = bytes; }
    const std::vector<std::string>& Asked() const { return m_asked; }
    void ClearAsked() { m_asked.clear(); }

private:
    static ServedFiles*& Active() {
        static ServedFiles* active = nullptr;
        return active;
    }
    static bool Open(String& path, File& file, float&, uint32_t&, uint32_t& totalSize, void*) {
        ServedFiles* self = Active();
        if (self == nullptr) return false;
        const std::string asked(path.GetBuffer(), path.GetLength());
        self->m_asked.push_back(asked);
        const auto found = self->m_files.find(asked);
        if (found == self->m_files.end()) return false;
        Buffer& content = file.GetBuffer();
        content.Clear(false);
        content.AddData(static_cast<uint32_t>(found->second.size()), found->second.data());
        totalSize = static_cast<uint32_t>(found->second.size());
        return true;
    }

    std::map<std::string, std::string> m_files;
    std::vector<std::string> m_asked;
};

}  // namespace TextureFileFixtures
