// DXT block decoding into every pixel layout, DDS and DDZ files written by hand from their layout, and the
// compressor thread class.
#include <gtest/gtest.h>
#include <zlib.h>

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

// Data in a block of exactly its size, so that a read past the end is caught.
class ExactBytes {
public:
    // Copies the bytes into a heap block of exactly their count. A vector may keep spare capacity
    // behind its last element, which could hide an overrun from a heap checker; here the first
    // byte past the end is outside the allocation.
    explicit ExactBytes(const Bytes& bytes) : m_size(static_cast<uint32_t>(bytes.size())) {
        // Empty input still gets one byte, because malloc(0) may return null. The copy is then
        // skipped, since data() of an empty vector may be null too, and Size() still reports 0.
        m_data = static_cast<uint8_t*>(std::malloc(bytes.empty() ? 1 : bytes.size()));
        if (!bytes.empty()) std::memcpy(m_data, bytes.data(), bytes.size());
    }
    // Releases the block, so a pointer taken from Data() is valid only while this object lives.
    // The tests keep the object in a named local across the decode call.
    ~ExactBytes() { std::free(m_data); }
    const uint8_t* Data() const { return m_data; }
    uint32_t Size() const { return m_size; }

private:
    uint8_t* m_data;
    uint32_t m_size;
};

// The four pixels of the first row of a decoded 4 × 4 block, RGBA8.
Bytes FirstRow(const Bytes& out) { return Bytes(out.begin(), out.begin() + 16); }

}  // namespace

// Decodes single blocks whose first row uses each palette index once, so one row shows the whole
// palette. The order of the two endpoints picks the palette mode in DXT1, and the last part checks
// that the order has no such effect on the colour half of a DXT5 block.
TEST(ImageUtilsDXT, ColorBlocks) {
    // Indices 0, 1, 2, 3 on the first row.
    const uint32_t indices = 0xE4;
    // One block to decode: its two R5G6B5 endpoints and the 16 RGBA8 bytes expected for pixels 0
    // to 3. In the first case index 2 gives 2 * 248 / 3 = 165.3, so 165, and index 3 gives 248 / 3
    // = 82.7, so 83.
    struct Case {
        uint16_t color0, color1;
        Bytes row;
    } cases[] = {
        // Four colours: thirds rounded, endpoints widened by shifting alone.
        {0xF800, 0x001F, {248, 0, 0, 255, 0, 0, 248, 255, 165, 0, 83, 255, 83, 0, 165, 255}},
        // Equal colours: three-colour mode, the mean and then black.
        {0x07E0, 0x07E0, {0, 252, 0, 255, 0, 252, 0, 255, 0, 252, 0, 255, 0, 0, 0, 255}},
        // Colour 0 below colour 1: three-colour mode, the mean truncated.
        {0x001F, 0xF800, {0, 0, 248, 255, 248, 0, 0, 255, 124, 0, 124, 255, 0, 0, 0, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.color0);
        const Bytes block = DXT1Block(c.color0, c.color1, indices);
        // 16 pixels of 4 bytes. The filler matches no expected value, so a pixel the decoder
        // skipped fails the comparison.
        Bytes out(64, 0xAA);
        ASSERT_TRUE(ImageUtils::DecodeDXT1(4, 4, block.data(), 8, out.data(), ImageUtils::kPixelFormatRGBA8));
        EXPECT_EQ(FirstRow(out), c.row);
    }

    // DXT3 and DXT5 colour blocks are always in four-colour mode.
    Bytes dxt5 = DXT5Alpha(255, 255, 0);
    // Equal endpoints would give black at index 3 in DXT1. Pixels 2 and 3, at bytes 8 to 15, must
    // both stay green here.
    Append(dxt5, DXT1Block(0x07E0, 0x07E0, indices));
    Bytes out(64);
    ASSERT_TRUE(ImageUtils::DecodeDXT5(4, 4, dxt5.data(), 16, out.data(), ImageUtils::kPixelFormatRGBA8));
    EXPECT_EQ(Bytes(out.begin() + 8, out.begin() + 16), (Bytes{0, 252, 0, 255, 0, 252, 0, 255}));
}

// Checks both alpha encodings through the fourth byte of each RGBA8 pixel. The colour half of the
// blocks is only there to make them complete, and its result is not compared.
TEST(ImageUtilsDXT, AlphaBlocks) {
    // Pixel i takes alpha index i (0..7) on the first two rows.
    uint64_t ramp = 0;
    // Packs the indices 0 to 7 into the low 24 bits, giving 0xFAC688. Pixels 8 to 15 are left at
    // index 0 and are not checked.
    for (uint64_t i = 0; i < 8; ++i) ramp |= i << (3 * i);
    // With alpha 0 above alpha 1 the six values between them are sevenths: index 2 is 6 * 255 / 7
    // = 218.6, so 219, and index 7 is 255 / 7 = 36.4, so 36. Otherwise only four values lie
    // between them, in fifths (255 / 5 = 51), and indices 6 and 7 mean 0 and 255.
    const struct {
        uint8_t alpha0, alpha1;
        Bytes alphas;
    } cases[] = {
        {255, 0, {255, 0, 219, 182, 146, 109, 73, 36}},
        {0, 255, {0, 255, 51, 102, 153, 204, 0, 255}},
    };
    for (const auto& c : cases) {
        Bytes block = DXT5Alpha(c.alpha0, c.alpha1, ramp);
        Append(block, DXT1Block(0xFFFF, 0, 0));
        Bytes out(64);
        ASSERT_TRUE(ImageUtils::DecodeDXT5(4, 4, block.data(), 16, out.data(), ImageUtils::kPixelFormatRGBA8));
        for (int i = 0; i < 8; ++i) EXPECT_EQ(out[4 * i + 3], c.alphas[i]) << i;
    }

    // DXT3: 4-bit alphas times 17, pixel i at bits 4i.
    Bytes dxt3 = {0x10, 0xF2, 0, 0, 0, 0, 0, 0};
    // The low half of a byte belongs to the earlier pixel: 0x10 gives 0 and then 1 * 17 = 17, 0xF2
    // gives 2 * 17 = 34 and then 15 * 17 = 255.
    Append(dxt3, DXT1Block(0xFFFF, 0, 0));
    Bytes out(64);
    ASSERT_TRUE(ImageUtils::DecodeDXT3(4, 4, dxt3.data(), 16, out.data(), ImageUtils::kPixelFormatRGBA8));
    EXPECT_EQ((Bytes{out[3], out[7], out[11], out[15], out[19]}), (Bytes{0, 17, 34, 255, 0}));
}

// Runs the same two blocks through six output formats and compares the first pixel, so a wrong
// channel order or a misplaced alpha shows up. Red is the only colour channel that is not 0, which
// makes its position visible.
TEST(ImageUtilsDXT, OutputLayouts) {
    // One DXT1 pixel (248, 0, 0) and one DXT5 pixel with alpha 36 in each layout.
    const Bytes dxt1 = DXT1Block(0xF800, 0x001F, 0);
    // Index 7 for pixel 0 between alphas 255 and 0 selects one seventh of 255, which rounds to 36.
    // The three-byte formats have no place for it, so both of their expected pixels are the same.
    Bytes dxt5 = DXT5Alpha(255, 0, 7);
    Append(dxt5, dxt1);
    const struct {
        uint32_t format;
        Bytes opaque, translucent;
    } cases[] = {
        {ImageUtils::kPixelFormatRGB8, {248, 0, 0}, {248, 0, 0}},
        {ImageUtils::kPixelFormatBGR8, {0, 0, 248}, {0, 0, 248}},
        {ImageUtils::kPixelFormatRGBA8, {248, 0, 0, 255}, {248, 0, 0, 36}},
        {ImageUtils::kPixelFormatBGRA8, {0, 0, 248, 255}, {0, 0, 248, 36}},
        {ImageUtils::kPixelFormatARGB8, {255, 248, 0, 0}, {36, 248, 0, 0}},
        {ImageUtils::kPixelFormatABGR8, {255, 0, 0, 248}, {36, 0, 0, 248}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        // The length of the expected pixel doubles as the pixel size of the format, so each opaque
        // row must list every byte of one pixel.
        const size_t size = c.opaque.size();
        Bytes out(16 * size);
        ASSERT_TRUE(ImageUtils::DecodeDXT1(4, 4, dxt1.data(), 8, out.data(), c.format));
        EXPECT_EQ(Bytes(out.begin(), out.begin() + size), c.opaque);
        ASSERT_TRUE(ImageUtils::DecodeDXT5(4, 4, dxt5.data(), 16, out.data(), c.format));
        EXPECT_EQ(Bytes(out.begin(), out.begin() + size), c.translucent);
    }
}

// Covers images whose sides are not multiples of 4, and input the decoder must refuse. It checks
// both ends of the memory: the source lies in exact-size blocks, and the output has filler behind
// it.
TEST(ImageUtilsDXT, PartialBlocksAndShortData) {
    // A 6 × 6 image needs 2 × 2 blocks and writes exactly its 36 pixels, in a direct and a converted layout.
    const Bytes blocks = Repeat(DXT1Block(0xF800, 0x001F, 0x55555555), 4);
    // Both formats store red, green and blue first, so the same three-byte check fits either.
    // Index 1 in every pixel selects the second endpoint, blue 31 << 3 = 248.
    for (uint32_t format : {ImageUtils::kPixelFormatRGBA8, ImageUtils::kPixelFormatRGB8}) {
        const size_t size = 36 * ImageUtils::GetPixelFormatSize(format);
        // The last 32 bytes are a guard area: pixels 6 and 7 of the right and bottom blocks lie
        // outside the image, and writing them could spill into it.
        Bytes out(size + 32, 0xAA);
        const ExactBytes data(blocks);
        ASSERT_TRUE(ImageUtils::DecodeDXT1(6, 6, data.Data(), data.Size(), out.data(), format));
        for (size_t i = 0; i < size; i += ImageUtils::GetPixelFormatSize(format)) {
            EXPECT_EQ((Bytes{out[i], out[i + 1], out[i + 2]}), (Bytes{0, 0, 248})) << i;
        }
        EXPECT_EQ(Bytes(out.begin() + size, out.end()), Bytes(32, 0xAA));

        // One block short, or a format outside 1..10: false, nothing written.
        const ExactBytes shortData(Bytes(blocks.begin(), blocks.end() - 8));
        Bytes untouched(size, 0xAA);
        EXPECT_FALSE(ImageUtils::DecodeDXT1(6, 6, shortData.Data(), shortData.Size(), untouched.data(), format));
        // DXT5 blocks take 16 bytes, so four of them need 64, while this data has only the 32
        // bytes of four DXT1 blocks.
        EXPECT_FALSE(ImageUtils::DecodeDXT5(6, 6, data.Data(), data.Size(), untouched.data(), format));
        EXPECT_EQ(untouched, Bytes(size, 0xAA));
    }
    Bytes out(64);
    for (uint32_t format : {0u, 11u}) EXPECT_FALSE(ImageUtils::DecodeDXT1(4, 4, blocks.data(), 8, out.data(), format));
}

// Feeds bare headers to both header readers and compares what they recognise. A row with 0 bytes
// per pixel expects false from both. Width 7 and height 5 differ so that swapped fields are
// noticed.
TEST(ImageUtilsDXT, DDSHeaders) {
    const struct {
        uint32_t flags;
        const char* fourCC;
        uint32_t bits;
        uint32_t bytesPerPixel, format;  // bytes per pixel 0: not recognised
    } cases[] = {
        {kRGB | kAlpha, "    ", 32, 4, ImageUtils::kPixelFormatARGB8},
        {kRGB, "    ", 24, 3, ImageUtils::kPixelFormatRGB8},
        {kRGB | kAlpha, "    ", 24, 0, 0},
        {kRGB, "    ", 32, 0, 0},
        {kRGB | kFourCC, "DXT1", 0, 0, 0},  // the RGB flag rules over the code
        {kFourCC, "DXT1", 0, 3, ImageUtils::kPixelFormatDXT1},
        {kFourCC, "DXT3", 0, 4, ImageUtils::kPixelFormatDXT3},
        {kFourCC | kAlpha, "DXT5", 0, 4, ImageUtils::kPixelFormatDXT5},
        {kFourCC, "DXT2", 0, 0, 0},
        {0, "DXT1", 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.flags << " " << c.fourCC << " " << c.bits);
        // The final argument stores a mip count of 0 in the header; a recognised file must still
        // report 1 level.
        const ExactBytes file(DDSHeader("DDS ", 7, 5, c.flags, c.fourCC, c.bits, 0));
        uint32_t width = 0, height = 0, bytesPerPixel = 99, format = 0, mipCount = 0;
        EXPECT_EQ(ImageUtils::GetDDSInfo(file.Data(), file.Size(), width, height, bytesPerPixel, format, mipCount),
                  c.bytesPerPixel != 0);
        if (c.bytesPerPixel != 0) {
            EXPECT_EQ(format, c.format);
            EXPECT_EQ(mipCount, 1u);
        }
        // Set to 99 again so that the check for 0 below proves the call wrote the value itself,
        // even when it returns false.
        bytesPerPixel = 99;
        EXPECT_EQ(ImageUtils::GetDDSBytesPerPixel(file.Data(), file.Size(), width, height, bytesPerPixel),
                  c.bytesPerPixel != 0);
        EXPECT_EQ(bytesPerPixel, c.bytesPerPixel);
        // The dimensions are expected for unrecognised formats as well, so a false result does not
        // mean that the outputs were left alone.
        EXPECT_EQ(width, 7u);
        EXPECT_EQ(height, 5u);
    }

    // 124 bytes or another magic are refused before anything is read.
    const Bytes header = DDSHeader("DDS ", 4, 4, kFourCC, "DXT1", 0);
    // A whole header is 4 bytes of magic plus 124, so 128 bytes; this one lacks the last 4.
    const ExactBytes cut(Bytes(header.begin(), header.begin() + 124));
    const ExactBytes ddz(DDSHeader("DDZ ", 4, 4, kFourCC, "DXT1", 0));
    uint32_t width = 0, height = 0, bytesPerPixel = 99;
    EXPECT_FALSE(ImageUtils::GetDDSBytesPerPixel(cut.Data(), cut.Size(), width, height, bytesPerPixel));
    EXPECT_FALSE(ImageUtils::GetDDSBytesPerPixel(ddz.Data(), ddz.Size(), width, height, bytesPerPixel));
    // Still 99, unlike the 0 stored for an unrecognised pixel format: these refusals leave the
    // output untouched.
    EXPECT_EQ(bytesPerPixel, 99u);
}

// Decodes whole files, header included, and passes no output format: the file decides it. The
// caller must therefore size the output from the header, at 3 bytes per pixel for 24-bit and DXT1
// files and 4 for 32-bit and DXT5 files.
TEST(ImageUtilsDXT, DecodeDDS) {
    // Uncompressed levels: stored blue, green, red (alpha) come out red, green, blue (alpha).
    const ExactBytes rgb(DDSFile(2, 1, kRGB, "    ", 24, {1, 2, 3, 4, 5, 6}));
    Bytes out(6);
    ASSERT_TRUE(ImageUtils::DecodeDDS(rgb.Data(), rgb.Size(), out.data()));
    EXPECT_EQ(out, (Bytes{3, 2, 1, 6, 5, 4}));
    const ExactBytes rgba(DDSFile(1, 2, kRGB | kAlpha, "    ", 32, {1, 2, 3, 4, 5, 6, 7, 8}));
    out.assign(8, 0);
    ASSERT_TRUE(ImageUtils::DecodeDDS(rgba.Data(), rgba.Size(), out.data()));
    EXPECT_EQ(out, (Bytes{3, 2, 1, 4, 7, 6, 5, 8}));

    // DXT1 into RGB8, DXT5 into RGBA8.
    const ExactBytes dxt1(DDSFile(4, 4, kFourCC, "DXT1", 0, DXT1Block(0xF800, 0x001F, 0xFFFFFFFF)));
    out.assign(48, 0);
    ASSERT_TRUE(ImageUtils::DecodeDDS(dxt1.Data(), dxt1.Size(), out.data()));
    // Every index is 3, so each pixel is the palette entry nearer to blue. Bytes 45 to 47 are the
    // last of the 16 pixels, which shows that the decoder reached the end of the block.
    EXPECT_EQ(Bytes(out.begin() + 45, out.end()), (Bytes{83, 0, 165}));
    Bytes dxt5Level = DXT5Alpha(255, 0, 0);
    Append(dxt5Level, DXT1Block(0xF800, 0x001F, 0));
    // A 2 × 2 image still stores a full 16-byte block, but its output is only 2 * 2 * 4 = 16
    // bytes.
    const ExactBytes dxt5(DDSFile(2, 2, kFourCC, "DXT5", 0, dxt5Level));
    out.assign(16, 0);
    ASSERT_TRUE(ImageUtils::DecodeDDS(dxt5.Data(), dxt5.Size(), out.data()));
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 4), (Bytes{248, 0, 0, 255}));

    // Files whose level data stops short: 128 bytes hold none; one byte short of the pixels.
    const ExactBytes empty(DDSHeader("DDS ", 4, 4, kFourCC, "DXT1", 0));
    const ExactBytes shortRGB(DDSFile(2, 1, kRGB, "    ", 24, {1, 2, 3, 4, 5}));
    // This level is complete, since 70000 / 4 = 17500 blocks of 8 bytes, so the refusal must come
    // from the dimensions and not from missing data.
    const ExactBytes wide(DDSFile(70000, 1, kFourCC, "DXT1", 0, Bytes(17500 * 8)));
    Bytes untouched(48, 0xAA);
    EXPECT_FALSE(ImageUtils::DecodeDDS(empty.Data(), empty.Size(), untouched.data()));
    EXPECT_FALSE(ImageUtils::DecodeDDS(shortRGB.Data(), shortRGB.Size(), untouched.data()));
    EXPECT_FALSE(ImageUtils::DecodeDDS(wide.Data(), wide.Size(), untouched.data()));
    EXPECT_EQ(untouched, Bytes(48, 0xAA));
}

// Gives each test its own temporary folder and a record of the warnings raised, so that the
// functions taking a path can be checked for their result and for what they report.
class ImageUtilsDXTFiles : public testing::Test {
protected:
    // Stores the bytes under the name in the test's folder and returns the full path. The string
    // is built from a range, so zero bytes inside the headers are kept.
    std::string Write(const std::string& name, const Bytes& bytes) {
        const std::string path = m_folder.Path(name);
        FileTestSupport::WriteDiskFile(path, std::string(bytes.begin(), bytes.end()));
        return path;
    }

    FileTestSupport::TemporaryFolder m_folder;
    TestFixtures::WarningCatcher m_warnings;
};

// Reads image sizes from files on disk. The DDS cases must fail without any warning, while each
// refused DDZ file must leave one, so the order of the calls matters for the list compared at the
// end.
TEST_F(ImageUtilsDXTFiles, DDSAndDDZFileInfo) {
    uint32_t width = 0, height = 0, bytesPerPixel = 0;
    // The path returned by Write is a temporary that lives until the end of the full statement, so
    // its c_str() stays valid during the call. A 9 × 3 image takes 3 × 1 blocks of 16 bytes, hence
    // the 48.
    ASSERT_TRUE(ImageUtils::GetDDSFileInfo(Write("a.dds", DDSFile(9, 3, kFourCC, "DXT5", 0, Bytes(48))).c_str(),
                                           width, height, bytesPerPixel));
    EXPECT_EQ((std::vector<uint32_t>{width, height, bytesPerPixel}), (std::vector<uint32_t>{9, 3, 4}));
    bytesPerPixel = 99;
    EXPECT_FALSE(ImageUtils::GetDDSFileInfo(Write("b.dds", DDSHeader("DDS ", 9, 3, kFourCC, "ATI2", 0)).c_str(),
                                            width, height, bytesPerPixel));
    EXPECT_EQ(bytesPerPixel, 0u);
    EXPECT_FALSE(ImageUtils::GetDDSFileInfo(m_folder.Path("missing.dds").c_str(), width, height, bytesPerPixel));
    EXPECT_TRUE(m_warnings.Get().empty());

    // A DDZ file: the header, then the zlib stream of its level data.
    const Bytes level = Repeat(DXT1Block(0xF800, 0x001F, 0x1B1B1B1B), 8);
    Bytes packed(compressBound(level.size()));
    // Goes in as the capacity of the buffer and comes back as the bytes used; the buffer is cut to
    // that length before it is appended.
    uLongf packedSize = packed.size();
    ASSERT_EQ(compress(packed.data(), &packedSize, level.data(), level.size()), Z_OK);
    packed.resize(packedSize);
    // 16 × 8 pixels make 4 × 2 blocks of 8 bytes, so the linear size field holds the unpacked
    // size, 64.
    Bytes ddz = DDSHeader("DDZ ", 16, 8, kFourCC, "DXT1", 0, 1, static_cast<uint32_t>(level.size()));
    Append(ddz, packed);
    ASSERT_TRUE(ImageUtils::GetDDZFileInfo(Write("a.ddz", ddz).c_str(), width, height));
    EXPECT_EQ(width, 16u);
    EXPECT_EQ(height, 8u);
    EXPECT_TRUE(m_warnings.Get().empty());

    // A DDS under the DDZ name, a file too short for the width, and an empty file.
    const std::string dds = Write("b.ddz", DDSFile(4, 4, kFourCC, "DXT1", 0, Bytes(8)));
    // The width occupies bytes 16 to 19, so 19 bytes end one short of it, although the magic is
    // right.
    const std::string cut = Write("c.ddz", Bytes(ddz.begin(), ddz.begin() + 19));
    const std::string empty = Write("d.ddz", Bytes());
    EXPECT_FALSE(ImageUtils::GetDDZFileInfo(dds.c_str(), width, height));
    EXPECT_FALSE(ImageUtils::GetDDZFileInfo(cut.c_str(), width, height));
    EXPECT_FALSE(ImageUtils::GetDDZFileInfo(empty.c_str(), width, height));
    // Compares the whole list, so an extra, missing or reordered warning fails too. An empty file
    // has its own message, apart from the one for a bad or cut header.
    EXPECT_EQ(m_warnings.Get(), (std::vector<std::string>{
                              "The file \"" + dds + "\" doesn't appear to be a valid .ddz file !",
                              "The file \"" + cut + "\" doesn't appear to be a valid .ddz file !",
                              "Null size image file : '" + empty + "'",
                          }));
}

// Checks the life cycle of the thread object: it takes over two blocks, Run returns 0 when called
// directly, and the thread can then be started and destroyed.
TEST(ImageUtilsDXT, CompressorThreadDoesNothing) {
    // Counted before the inner scope and compared after it, so a block the destructor failed to
    // release would show as a difference. Anything allocated in between must be gone by the
    // closing brace.
    const uint32_t blocks = Memory::GetAllocationCount();
    {
        ImageUtils::DXTCompressor compressor;
        EXPECT_STREQ(compressor.GetName(), "DXTCompressorThread");
        EXPECT_EQ(compressor.GetMode(), 3);
        compressor.SetSource(ImageUtils::AllocateBlock(16), 16);
        compressor.SetDestination(ImageUtils::AllocateBlock(16), 4, 4);
        EXPECT_EQ(compressor.Run(), 0);
        ASSERT_TRUE(compressor.Start());
    }  // waits for the thread and frees both blocks
    EXPECT_EQ(Memory::GetAllocationCount(), blocks);
}
