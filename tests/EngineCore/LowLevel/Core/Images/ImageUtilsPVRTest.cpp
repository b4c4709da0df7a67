// PVR files written by hand in both header layouts: the probes, decoding of the top level into RGB8 and RGBA8,
// and the refusals of files whose header, metadata or data do not fit.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "BlockImageFixtures.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "EngineCore/LowLevel/Core/Files/FileTestSupport.h"
#include "EngineCore/LowLevel/Core/Images/ImageUtils.h"
#include "EngineCore/LowLevel/Core/Text/TempFolder.h"

using namespace Nalvora::EngineCore;
using namespace BlockImageFixtures;

namespace {

// Gathers the values GetPVRInfo returns through its reference parameters, so that a header case is
// compared in a single EXPECT_EQ and a mismatch shows the five of them together.
struct Info {
    uint32_t width, height, bytesPerPixel, format, mipCount;
    bool operator==(const Info& o) const {
        return width == o.width && height == o.height && bytesPerPixel == o.bytesPerPixel && format == o.format &&
               mipCount == o.mipCount;
    }
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// Info; without it a failed comparison prints raw bytes.
std::ostream& operator<<(std::ostream& out, const Info& i) {
    return out << i.width << "x" << i.height << " bpp " << i.bytesPerPixel << " format " << i.format << " mips "
               << i.mipCount;
}

// EXPECT rather than ASSERT, since ASSERT macros need a function returning void. After a failed
// probe the caller still gets an Info to compare, zero wherever the probe wrote nothing.
Info Probe(const Bytes& file) {
    Info info = {};
    EXPECT_TRUE(ImageUtils::GetPVRInfo(file.data(), static_cast<uint32_t>(file.size()), info.width, info.height,
                                       info.bytesPerPixel, info.format, info.mipCount));
    return info;
}

// Decodes from a block of exactly the file's size, so that a read past its end is caught.
bool Decode(const Bytes& file, uint32_t width, uint32_t height, Bytes& out) {
    uint8_t* exact = static_cast<uint8_t*>(std::malloc(file.size()));
    std::memcpy(exact, file.data(), file.size());
    // Only a bare pointer to the output goes in, so the caller must size `out` for width × height
    // × bytes per pixel beforehand.
    const bool decoded = ImageUtils::DecodePVR(exact, static_cast<uint32_t>(file.size()), width, height, out.data());
    std::free(exact);
    return decoded;
}

// A PVR file of flat red blocks: 4 bpp blocks cover 4 × 4 texels, 2 bpp blocks 8 × 4, at least 2 × 2 blocks.
Bytes RedLevel(uint32_t width, uint32_t height, bool twoBitsPerPixel) {
    // Block rows are 4 texels high in both modes. 64 × 32 at 4 bpp gives 16 × 8 = 128 blocks; 8 ×
    // 8 at 2 bpp would be one column, which the minimum raises to 2, so 4 blocks.
    const uint32_t columns = std::max(2u, width / (twoBitsPerPixel ? 8 : 4));
    return Repeat(FlatPVRTCBlock(31, 0, 0), columns * std::max(2u, height / 4));
}

}  // namespace

TEST(ImageUtilsPVR, Headers) {
    // Beyond the plain formats, the cases pin three rules: a stored mip count of 0 is reported as
    // 1, the unlisted format 7 still probes successfully with format 0 and 4 bytes per pixel, and
    // in legacy headers a nonzero alpha mask selects the RGBA variant.
    const struct {
        Bytes header;
        Info info;
    } cases[] = {
        {PVR3Header(0, 8, 16, 3), {8, 16, 3, ImageUtils::kPixelFormatPVRTC2RGB, 3}},
        {PVR3Header(1, 8, 16), {8, 16, 4, ImageUtils::kPixelFormatPVRTC2RGBA, 1}},
        {PVR3Header(2, 64, 32, 0), {64, 32, 3, ImageUtils::kPixelFormatPVRTC4RGB, 1}},
        {PVR3Header(3, 8, 16), {8, 16, 4, ImageUtils::kPixelFormatPVRTC4RGBA, 1}},
        {PVR3Header(7, 8, 16), {8, 16, 4, 0, 1}},
        // The reversed magic is version 3 too, its fields still little-endian.
        {PVR3Header(2, 64, 32, 1, 0, true), {64, 32, 3, ImageUtils::kPixelFormatPVRTC4RGB, 1}},
        {PVRLegacyHeader(0x18, 0, 32, 8, 0), {32, 8, 3, ImageUtils::kPixelFormatPVRTC2RGB, 1}},
        {PVRLegacyHeader(0x0C, 0xFF, 32, 8), {32, 8, 4, ImageUtils::kPixelFormatPVRTC2RGBA, 1}},
        {PVRLegacyHeader(0x19, 0, 32, 8), {32, 8, 3, ImageUtils::kPixelFormatPVRTC4RGB, 1}},
        {PVRLegacyHeader(0x0D, 0x8000, 32, 8, 6), {32, 8, 4, ImageUtils::kPixelFormatPVRTC4RGBA, 6}},
    };
    for (const auto& c : cases) {
        // Each case is a bare header with no texel data, so the probe has to succeed on the header
        // alone.
        ASSERT_EQ(c.header.size(), ImageUtils::kPVRHeaderSize);
        EXPECT_EQ(Probe(c.header), c.info);
    }

    const Bytes header = PVR3Header(2, 64, 32);
    // One byte less than the 52-byte header.
    const Bytes cut(header.begin(), header.begin() + 51);
    uint32_t width, height, bytesPerPixel, format, mipCount;
    EXPECT_FALSE(ImageUtils::GetPVRInfo(cut.data(), 51, width, height, bytesPerPixel, format, mipCount));
    EXPECT_FALSE(ImageUtils::GetPVRBytesPerPixel(cut.data(), 51, width, height, bytesPerPixel));
    EXPECT_FALSE(ImageUtils::GetPVRInfo(nullptr, 52, width, height, bytesPerPixel, format, mipCount));
}

TEST(ImageUtilsPVR, DecodesTheTopLevel) {
    // Version 3, format 2, 64 × 32: 3 bytes per pixel of RGB8, exactly 64 × 32 × 3 bytes.
    Bytes rgb = PVR3Header(2, 64, 32, 7);
    Append(rgb, RedLevel(64, 32, false));
    Append(rgb, Bytes(512, 0x33));  // further levels, ignored
    // 6144 bytes of pixels and 16 guard bytes, which must keep their 0xAA if the decoder stops at
    // the last pixel.
    Bytes out(64 * 32 * 3 + 16, 0xAA);
    ASSERT_TRUE(Decode(rgb, 64, 32, out));
    for (size_t i = 0; i < 64 * 32 * 3; i += 3) ASSERT_EQ((Bytes{out[i], out[i + 1], out[i + 2]}), (Bytes{255, 0, 0}));
    EXPECT_EQ(Bytes(out.end() - 16, out.end()), Bytes(16, 0xAA));

    // Version 3, format 1 (2 bpp with alpha) after 12 bytes of metadata: straight into RGBA8 with the
    // decoder's alpha (translucent colours, alpha 7 of 3 bits: 14 of 15 in the working form, 238).
    Bytes rgba = PVR3Header(1, 16, 8, 1, 12);
    // The count must match the 12 passed to the header. The filler differs from the blocks, so
    // decoding from the wrong offset would disturb the colours checked below.
    Append(rgba, Bytes(12, 0xEE));
    // Bit 15 of each 16-bit colour stays clear, which marks it translucent: 3 bits of alpha from
    // bit 12, 4 bits of red from bit 8. Both colours are equal, so the modulation bits cannot
    // change the result. Alpha 7 becomes 14, and 14 × 17 = 238.
    const uint32_t translucentA = (7u << 12) | (15u << 8), translucentB = (7u << 28) | (15u << 24);
    Append(rgba, Repeat(PVRTCBlock(translucentA, translucentB), 4));
    out.assign(16 * 8 * 4, 0);
    ASSERT_TRUE(Decode(rgba, 16, 8, out));
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 4), (Bytes{255, 0, 0, 238}));
    EXPECT_EQ(Bytes(out.end() - 4, out.end()), (Bytes{255, 0, 0, 238}));

    // A legacy 2 bpp header without alpha.
    Bytes legacy = PVRLegacyHeader(0x18, 0, 8, 8);
    // One block column would cover 8 texels, but the data holds the minimum of 2 × 2 blocks.
    Append(legacy, RedLevel(8, 8, true));
    out.assign(8 * 8 * 3, 0);
    ASSERT_TRUE(Decode(legacy, 8, 8, out));
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 3), (Bytes{255, 0, 0}));

    // A size of 0 decodes nothing and succeeds.
    EXPECT_TRUE(Decode(PVR3Header(2, 0, 32), 0, 32, out));
}

TEST(ImageUtilsPVR, RefusedFiles) {
    // The valid base of several cases: 52 bytes of header and 4 blocks of 8 bytes, 84 in total.
    Bytes good = PVR3Header(3, 8, 8);
    Append(good, RedLevel(8, 8, false));
    // Added to 52 in 32 bits, this size wraps round to 36, which would seem to lie inside the
    // 84-byte file.
    Bytes oversizedMetadata = PVR3Header(3, 8, 8, 1, 0xFFFFFFF0u);
    Append(oversizedMetadata, RedLevel(8, 8, false));
    Bytes notPowerOfTwo = PVR3Header(3, 12, 8);
    // Holds enough blocks for 16 × 8, so that the refusal comes from the width and not from
    // missing data.
    Append(notPowerOfTwo, RedLevel(16, 8, false));
    const struct {
        const char* what;
        Bytes file;
        // The size the caller asks for, which may differ from the one in the header.
        uint32_t width, height;
    } cases[] = {
        {"other width", good, 16, 8},
        {"other height", good, 8, 4},
        {"top level one byte short", Bytes(good.begin(), good.end() - 1), 8, 8},
        {"header only", PVR3Header(3, 8, 8), 8, 8},
        {"51 bytes", Bytes(good.begin(), good.begin() + 51), 8, 8},
        {"metadata past the end", oversizedMetadata, 8, 8},
        {"width not a power of two", notPowerOfTwo, 12, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes out(c.width * c.height * 4, 0xAA);
        EXPECT_FALSE(Decode(c.file, c.width, c.height, out));
        // A refusal must leave the output untouched, not partly decoded.
        EXPECT_EQ(out, Bytes(out.size(), 0xAA));
    }

    // The scratch image of a file without alpha cannot be had: false, not true.
    Bytes rgb = PVR3Header(2, 8, 8);
    Append(rgb, RedLevel(8, 8, false));
    Bytes out(8 * 8 * 3, 0xAA);
    // Taken before the failure is armed, so the comparison at the end shows that the failed decode
    // keeps no block.
    const uint32_t blocks = Memory::GetAllocationCount();
    Memory::FailNextAllocations(1);
    EXPECT_FALSE(Decode(rgb, 8, 8, out));
    // Disarmed before anything else runs, so that an unused failure cannot hit a later allocation.
    // The check above is an EXPECT so that this line is reached even when it fails.
    Memory::FailNextAllocations(0);
    EXPECT_EQ(out, Bytes(out.size(), 0xAA));
    EXPECT_EQ(Memory::GetAllocationCount(), blocks);
}

TEST(ImageUtilsPVR, FileInfo) {
    FileTestSupport::TemporaryFolder folder;
    TestFixtures::WarningCatcher warnings;
    const std::string header = folder.Path("a.pvr"), cut = folder.Path("b.pvr"), empty = folder.Path("c.pvr");
    const Bytes bytes = PVR3Header(0, 32, 16);
    // Built from iterators because the header contains zero bytes, at which a string made from a
    // char pointer would end.
    FileTestSupport::WriteDiskFile(header, std::string(bytes.begin(), bytes.end()));
    FileTestSupport::WriteDiskFile(cut, std::string(bytes.begin(), bytes.end() - 1));
    FileTestSupport::WriteDiskFile(empty, "");

    uint32_t width = 0, height = 0, bytesPerPixel = 0;
    ASSERT_TRUE(ImageUtils::GetPVRFileInfo(header.c_str(), width, height, bytesPerPixel));
    EXPECT_EQ((std::vector<uint32_t>{width, height, bytesPerPixel}), (std::vector<uint32_t>{32, 16, 3}));
    EXPECT_FALSE(ImageUtils::GetPVRFileInfo(cut.c_str(), width, height, bytesPerPixel));
    EXPECT_FALSE(ImageUtils::GetPVRFileInfo(folder.Path("missing.pvr").c_str(), width, height, bytesPerPixel));
    EXPECT_FALSE(ImageUtils::GetPVRFileInfo(empty.c_str(), width, height, bytesPerPixel));
    // The catcher was in place for the four probes, so this also shows that the cut and the
    // missing file fail without a warning; only the empty one logs, with its path.
    EXPECT_EQ(warnings.Get(), std::vector<std::string>{"Null size image file : '" + empty + "'"});
}
