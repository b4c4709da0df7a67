// Image files through File: TGA saves, header probes, tags and their footer, BMP saves read back, the JPEG
// probe of a file, and the warning for empty files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "EngineCore/LowLevel/Core/Files/FileTestSupport.h"
#include "EngineCore/LowLevel/Core/Images/ImageUtils.h"

using namespace Nalvora::EngineCore;
using FileTestSupport::ReadDiskFile;
using FileTestSupport::WriteDiskFile;

namespace {

// Saves images through ImageUtils into a temporary folder, reads the raw bytes back and compares
// them with the in-memory encoder or with bytes written out by hand. The fixture gives each test
// an empty folder and routes log warnings into one global list, which it clears before the test
// and detaches from afterwards. Tests that reuse one path depend on their order, since each save
// or tagging works over the file the step before it left.
typedef std::vector<uint8_t> Bytes;

// Global because the callback is a plain function and can't carry the fixture with it; SetUp
// clears it so that one test's warnings don't reach the next.
std::vector<std::string> g_warnings;
void CatchWarning(int, const char* text) { g_warnings.push_back(text); }

Bytes AsBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Allocates the encoder's upper bound, then trims the buffer to the size the encoder reports, so
// that a comparison with a file also checks its length.
Bytes EncodeFile(uint32_t width, uint32_t height, uint32_t bytesPerPixel, const Bytes& pixels, bool rle,
                 bool fileOrder) {
    Bytes out(ImageUtils::GetTGAEncodeBound(width, height, bytesPerPixel));
    uint32_t size = 0;
    EXPECT_TRUE(ImageUtils::EncodeTGA(width, height, bytesPerPixel, pixels.data(), out.data(), size, rle, fileOrder));
    out.resize(size);
    return out;
}

class ImageUtilsFile : public testing::Test {
protected:
    void SetUp() override {
        g_warnings.clear();
        Log::SetWarningCallback(CatchWarning);
    }
    void TearDown() override { Log::SetWarningCallback(nullptr); }
    std::string Path(const std::string& name) const { return m_folder.Path(name); }

    FileTestSupport::TemporaryFolder m_folder;
};

}  // namespace

TEST_F(ImageUtilsFile, SavedTGAFilesMatchTheEncoder) {
    // Read as 4-byte pixels, the first row opens with two equal pixels, a run. Read as 3-byte
    // pixels, no two neighbours are equal, so the run-length modes meet both cases.
    const Bytes rgba = {1, 2, 3, 4, 1, 2, 3, 4, 9, 8, 7, 6, 5, 5, 5, 5, 1, 2, 3, 4, 0, 0, 0, 0};  // 3 x 2
    const std::string path = Path("image.tga");
    for (uint32_t bytesPerPixel : {3u, 4u}) {
        // Bit 0 of the mode picks run-length encoding and bit 1 file order: mode 2 is raw in file
        // order. Every mode saves to the same path, so bytes left over from a longer earlier file
        // would show up in the comparison.
        for (int mode = 0; mode < 4; ++mode) {
            const bool rle = (mode & 1) != 0, fileOrder = (mode & 2) != 0;
            SCOPED_TRACE(testing::Message() << bytesPerPixel << " bytes, rle " << rle << ", file order " << fileOrder);
            const uint32_t width = bytesPerPixel == 4 ? 3 : 4;  // 24 bytes either way
            ASSERT_TRUE(ImageUtils::SaveTGAFile(path.c_str(), width, 2, bytesPerPixel, rgba.data(), rle, fileOrder));
            EXPECT_EQ(AsBytes(ReadDiskFile(path)), EncodeFile(width, 2, bytesPerPixel, rgba, rle, fileOrder));
            uint32_t w = 0, h = 0, b = 0;
            ASSERT_TRUE(ImageUtils::GetTGAFileInfo(path.c_str(), w, h, b));
            EXPECT_EQ(w, width);
            EXPECT_EQ(h, 2u);
            EXPECT_EQ(b, bytesPerPixel);
        }
    }

    // One byte per pixel: grey types 3 and 11, bytes as given.
    const Bytes grey = {5, 5, 5, 7};
    ASSERT_TRUE(ImageUtils::SaveTGAFile(path.c_str(), 4, 1, 1, grey.data(), true, false));
    const Bytes rle = AsBytes(ReadDiskFile(path));
    // 18 header bytes and two packets of 2 bytes each.
    ASSERT_EQ(rle.size(), 22u);
    EXPECT_EQ(rle[2], 11);
    EXPECT_EQ(rle[16], 8);
    // 0x82 has the high bit set for a run and holds the count less one: 2 + 1 = 3 pixels of 5.
    // 0x00 is a literal packet of one pixel, 7.
    EXPECT_EQ(Bytes(rle.begin() + 18, rle.end()), (Bytes{0x82, 5, 0x00, 7}));
    ASSERT_TRUE(ImageUtils::SaveTGAFile(path.c_str(), 4, 1, 1, grey.data(), false, false));
    const Bytes raw = AsBytes(ReadDiskFile(path));
    EXPECT_EQ(raw[2], 3);
    EXPECT_EQ(Bytes(raw.begin() + 18, raw.end()), grey);
}

TEST_F(ImageUtilsFile, TGASaveFailures) {
    const Bytes pixels(12, 1);
    EXPECT_FALSE(ImageUtils::SaveTGAFile(Path("missing/image.tga").c_str(), 2, 2, 3, pixels.data(), true, false));
    EXPECT_FALSE(ImageUtils::SaveTGAFile(Path("two.tga").c_str(), 2, 2, 2, pixels.data(), true, false));
    // Without the run-length scratch the save fails, and no file with a bare header is left.
    Memory::FailNextAllocations(1);
    EXPECT_FALSE(ImageUtils::SaveTGAFile(Path("scratch.tga").c_str(), 2, 2, 3, pixels.data(), true, false));
    // The folder must still be empty after all three refusals, so the unsupported depth may not
    // leave a file either.
    EXPECT_TRUE(m_folder.List().empty());
}

TEST_F(ImageUtilsFile, TagsAndTheirFooter) {
    const Bytes pixels = {10, 20, 30, 10, 20, 30, 40, 50, 60, 70, 80, 90};  // 2 x 2, RGB
    const std::string path = Path("lightmap.tga");
    ASSERT_TRUE(ImageUtils::SaveTGAFile(path.c_str(), 2, 2, 3, pixels.data(), false, false));

    ASSERT_TRUE(ImageUtils::TagTGAFile(path.c_str(), 7));
    const Bytes tagged = AsBytes(ReadDiskFile(path));
    // The file was saved raw, yet the expected image is run-length encoded: tagging re-encodes the
    // pixels as well as appending a block.
    const Bytes image = EncodeFile(2, 2, 3, pixels, true, false);
    // 7 bytes of tag block and the 26-byte TGA footer: two 4-byte offsets and the 18-byte
    // signature.
    ASSERT_EQ(tagged.size(), image.size() + 33);
    EXPECT_EQ(Bytes(tagged.begin(), tagged.begin() + image.size()), image);
    // The second offset is the image size, which is where the block starts. One byte is enough for
    // it, as this image is far below 256 bytes.
    Bytes block = {'Q', '3', 'V', 'X', 0, 7, 0, 0, 0, 0, 0, static_cast<uint8_t>(image.size()), 0, 0, 0};
    // The explicit length keeps the closing zero byte, which a plain C string conversion would
    // drop.
    const std::string signature("TRUEVISION-XFILE.\0", 18);
    block.insert(block.end(), signature.begin(), signature.end());
    EXPECT_EQ(Bytes(tagged.begin() + image.size(), tagged.end()), block);
    uint16_t tag = 0;
    ASSERT_TRUE(ImageUtils::ReadTGAFileTag(path.c_str(), tag));
    EXPECT_EQ(tag, 7);
    Bytes decoded(12);
    // The decoder gets the whole tagged file and must ignore the 33 bytes after the image.
    EXPECT_TRUE(ImageUtils::DecodeTGA(tagged.data(), static_cast<uint32_t>(tagged.size()), 2, 2, decoded.data()));
    EXPECT_EQ(decoded, pixels);

    // A tag of 1 rewrites the image run-length encoded without a block; the tag is then gone.
    ASSERT_TRUE(ImageUtils::TagTGAFile(path.c_str(), 1));
    EXPECT_EQ(AsBytes(ReadDiskFile(path)), image);
    EXPECT_FALSE(ImageUtils::ReadTGAFileTag(path.c_str(), tag));

    // Other depths, short files and missing files are refused and left alone.
    const std::string sixteen = Path("sixteen.tga");
    // Type 2, 2 x 2 pixels, 16 bits each, hence the 8 pixel bytes written after it. The length is
    // given because the header is full of zeros.
    const std::string header16("\0\0\x02\0\0\0\0\0\0\0\0\0\x02\0\x02\0\x10\0", 18);
    WriteDiskFile(sixteen, header16 + std::string(8, '\x11'));
    EXPECT_FALSE(ImageUtils::TagTGAFile(sixteen.c_str(), 7));
    EXPECT_EQ(ReadDiskFile(sixteen), header16 + std::string(8, '\x11'));
    const std::string shortFile = Path("short.tga");
    // Starts with the block's marker but, at 13 bytes, is shorter than a TGA header.
    WriteDiskFile(shortFile, "Q3VX and more");
    EXPECT_FALSE(ImageUtils::ReadTGAFileTag(shortFile.c_str(), tag));
    EXPECT_FALSE(ImageUtils::TagTGAFile(Path("none.tga").c_str(), 7));
    EXPECT_FALSE(ImageUtils::ReadTGAFileTag(Path("none.tga").c_str(), tag));
}

TEST_F(ImageUtilsFile, EmptyFilesAreNamedInAWarning) {
    const std::string empty = Path("empty.tga");
    WriteDiskFile(empty, "");
    uint32_t width, height, bytesPerPixel;
    EXPECT_FALSE(ImageUtils::GetTGAFileInfo(empty.c_str(), width, height, bytesPerPixel));
    EXPECT_FALSE(ImageUtils::GetJPGFileInfo(empty.c_str(), width, height));
    const std::string expected = "Null size image file : '" + empty + "'";
    // One warning from each probe, both with the full path.
    EXPECT_EQ(g_warnings, (std::vector<std::string>{expected, expected}));

    // A missing file fails without a word.
    g_warnings.clear();
    EXPECT_FALSE(ImageUtils::GetTGAFileInfo(Path("none.tga").c_str(), width, height, bytesPerPixel));
    EXPECT_FALSE(ImageUtils::GetJPGFileInfo(Path("none.jpg").c_str(), width, height));
    EXPECT_TRUE(g_warnings.empty());
}

// A 1-pixel-wide BMP: rows of 3 bytes and 1 padding byte, 54 + 4 x height bytes in all, read back as the
// decoder documents it (the top row first, blue, green, red).
TEST_F(ImageUtilsFile, BMPSavedAndReadBack) {
    // The fourth byte of each pixel is 99 so that it would stand out if it reached the 24-bit
    // file.
    const Bytes rgba = {1, 2, 3, 99, 4, 5, 6, 99, 7, 8, 9, 99};  // 1 x 3, 4 bytes per pixel
    const std::string path = Path("image.bmp");
    ASSERT_TRUE(ImageUtils::SaveBMPFile(path.c_str(), 1, 3, 4, rgba.data()));
    const Bytes file = AsBytes(ReadDiskFile(path));
    ASSERT_EQ(file.size(), 54u + 4 * 3);
    const Bytes header = {'B', 'M', 66, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 1, 0, 0, 0, 3, 0, 0, 0,
                          1, 0, 24, 0, 0, 0, 0, 0, 12, 0, 0, 0};
    // The 38 bytes up to the image size: file size 66, pixel offset 54, info header size 40, 1 x 3
    // pixels, 1 plane, 24 bits, 12 bytes of pixels.
    EXPECT_EQ(Bytes(file.begin(), file.begin() + header.size()), header);
    EXPECT_EQ(Bytes(file.begin() + 38, file.begin() + 54), Bytes(16, 0));
    // Rows keep their order in memory, since a BMP of positive height stores the bottom row first;
    // only red and blue swap, and a zero pads each row to 4 bytes.
    EXPECT_EQ(Bytes(file.begin() + 54, file.end()), (Bytes{3, 2, 1, 0, 6, 5, 4, 0, 9, 8, 7, 0}));
    Bytes decoded(9);
    ASSERT_TRUE(ImageUtils::DecodeBMP(file.data(), static_cast<uint32_t>(file.size()), 1, 3, decoded.data()));
    // Not the input again: the row order is reversed and the channels stay blue, green, red, so 7,
    // 8, 9 comes back first as 9, 8, 7.
    EXPECT_EQ(decoded, (Bytes{9, 8, 7, 6, 5, 4, 3, 2, 1}));

    EXPECT_FALSE(ImageUtils::SaveBMPFile(Path("missing/image.bmp").c_str(), 1, 3, 4, rgba.data()));
    EXPECT_FALSE(ImageUtils::SaveBMPFile(path.c_str(), 1, 3, 2, rgba.data()));
}

TEST_F(ImageUtilsFile, JPGFileProbe) {
    const std::string path = Path("photo.jpg");
    // Unequal sides, so that a probe that swapped width and height would fail.
    const Bytes pixels(30 * 20 * 3, 128);
    ASSERT_TRUE(ImageUtils::SaveJPGFile(path.c_str(), 30, 20, 3, pixels.data(), 80, false));
    uint32_t width = 0, height = 0;
    ASSERT_TRUE(ImageUtils::GetJPGFileInfo(path.c_str(), width, height));
    EXPECT_EQ(width, 30u);
    EXPECT_EQ(height, 20u);
    WriteDiskFile(path, "not a picture");
    EXPECT_FALSE(ImageUtils::GetJPGFileInfo(path.c_str(), width, height));
}
