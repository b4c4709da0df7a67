// JPEG codec: orientation checked against the library read directly, resampling into another size, the
// blue-green-red file writer, the probe, refusals of truncated, corrupt and oversized data, the decoder
// thread and the decoder pool.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "EngineCore/LowLevel/Core/Images/ImageDecoderPool.h"
#include "EngineCore/LowLevel/Core/Images/ImageUtils.h"
#include "JPGTestSupport.h"
#include "Support/EventWait.h"

using namespace Nalvora::EngineCore;
using JPGTestSupport::LibraryErrorExit;
using JPGTestSupport::LibraryErrors;

namespace {

typedef std::vector<uint8_t> Bytes;

// The decoder pool's wait for its decodes, in milliseconds: the tests' event limit.
constexpr uint32_t kEventMilliseconds =
    static_cast<uint32_t>(std::chrono::milliseconds(TestFixtures::kEventLimit).count());

// Engine image (bottom row first): the lower half blue, the upper half red, with a soft green ramp.
Bytes MakePicture(uint32_t width, uint32_t height) {
    Bytes p(static_cast<size_t>(width) * height * 3);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            uint8_t* px = &p[(static_cast<size_t>(y) * width + x) * 3];
            const bool top = y >= height / 2;
            px[0] = top ? 240 : 10;
            px[1] = static_cast<uint8_t>(x * 100 / width);
            px[2] = top ? 10 : 240;
        }
    }
    return p;
}

Bytes Encode(uint32_t width, uint32_t height, const Bytes& pixels, uint8_t quality = 90) {
    Bytes out(ImageUtils::GetJPGEncodeBound(width, height));
    uint32_t size = static_cast<uint32_t>(out.size());
    EXPECT_TRUE(ImageUtils::EncodeJPG(width, height, 3, pixels.data(), out.data(), size, quality));
    out.resize(size);
    return out;
}

// The first scanline (top of the picture) as the library itself reads it; empty on failure.
Bytes LibraryTopRow(const Bytes& file) {
    Bytes row;
    jpeg_decompress_struct info;
    LibraryErrors errors;
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = LibraryErrorExit;
    if (setjmp(errors.jump) != 0) {
        jpeg_destroy_decompress(&info);
        return Bytes();
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, file.data(), file.size());
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    row.resize(info.output_width * 3);
    JSAMPROW pointer = row.data();
    jpeg_read_scanlines(&info, &pointer, 1);
    jpeg_abort_decompress(&info);
    jpeg_destroy_decompress(&info);
    return row;
}

// A grey-scale JPEG written by the library.
Bytes LibraryGreyJPEG(uint32_t width, uint32_t height) {
    return JPGTestSupport::LibraryEncode(width, height, 1, JCS_GRAYSCALE, false, Bytes(size_t(width) * height, 128));
}

bool IsRed(const uint8_t* p) { return p[0] > 200 && p[2] < 50; }
bool IsBlue(const uint8_t* p) { return p[2] > 200 && p[0] < 50; }

// Decodes with a bounded processor time; the decoders must fail fast, never hang.
bool TimedDecode(const Bytes& file, uint32_t width, uint32_t height, Bytes& out) {
    out.assign(static_cast<size_t>(width) * height * 3, 0);
    const double start = TestFixtures::ThreadProcessorSeconds();
    const bool decoded =
        ImageUtils::DecodeJPG(file.data(), static_cast<uint32_t>(file.size()), width, height, out.data());
    EXPECT_LT(TestFixtures::ThreadProcessorSeconds() - start, 1.0);
    return decoded;
}

}  // namespace

// The last row in memory is the top of the JPEG both ways, and decoding into another size resamples the
// same picture.
TEST(ImageUtilsJPG, OrientationAndResampling) {
    const Bytes picture = MakePicture(300, 200);
    const Bytes file = Encode(300, 200, picture);
    ASSERT_GT(file.size(), 100u);
    const Bytes top = LibraryTopRow(file);
    ASSERT_EQ(top.size(), 900u);
    EXPECT_TRUE(IsRed(&top[0]));

    uint32_t width = 0, height = 0;
    ASSERT_TRUE(ImageUtils::GetJPGInfo(file.data(), static_cast<uint32_t>(file.size()), width, height));
    EXPECT_EQ(width, 300u);
    EXPECT_EQ(height, 200u);

    Bytes exact;
    ASSERT_TRUE(TimedDecode(file, 300, 200, exact));
    EXPECT_TRUE(IsBlue(&exact[0]));
    EXPECT_TRUE(IsRed(&exact[(199 * 300) * 3]));

    // 512 x 256 goes through the scratch image: the same as decoding at 300 x 200 and scaling.
    Bytes scaled;
    ASSERT_TRUE(TimedDecode(file, 512, 256, scaled));
    Bytes expected(512 * 256 * 3);
    ImageUtils::ScaleImage(300, 200, 3, exact.data(), 512, 256, expected.data(), 0);
    EXPECT_EQ(scaled, expected);
    EXPECT_TRUE(IsRed(&scaled[(255 * 512) * 3]));

    // Re-encoding the decoded output keeps the picture upright.
    const Bytes again = Encode(512, 256, scaled);
    const Bytes againTop = LibraryTopRow(again);
    ASSERT_EQ(againTop.size(), 512u * 3);
    EXPECT_TRUE(IsRed(&againTop[0]));
}

TEST(ImageUtilsJPG, EncoderRefusals) {
    const Bytes picture = MakePicture(64, 64);
    Bytes out(ImageUtils::GetJPGEncodeBound(64, 64), 0xAB);
    uint32_t size = static_cast<uint32_t>(out.size());
    EXPECT_FALSE(ImageUtils::EncodeJPG(64, 64, 4, picture.data(), out.data(), size, 90));
    EXPECT_EQ(out[0], 0xAB);
    EXPECT_FALSE(ImageUtils::EncodeJPG(64, 64, 3, nullptr, out.data(), size, 90));

    // Data that does not fit fails, without a write past the buffer's end.
    const uint32_t blocks = Memory::GetAllocationCount();
    Bytes small(300);
    size = static_cast<uint32_t>(small.size());
    EXPECT_FALSE(ImageUtils::EncodeJPG(64, 64, 3, picture.data(), small.data(), size, 90));
    EXPECT_EQ(size, 300u);
    EXPECT_EQ(Memory::GetAllocationCount(), blocks);
}

TEST(ImageUtilsJPG, SaveBlueGreenRedFile) {
    char folder[] = "/tmp/ImageUtilsJPG.XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string path = std::string(folder) + "/shot.jpg";
    // (0, 0, 255) given as blue, green, red is red; a 1 x 1 image still fits.
    for (uint32_t side : {1u, 20u}) {
        const Bytes pixels = [&] {
            Bytes p;
            for (uint32_t i = 0; i < side * side; ++i) p.insert(p.end(), {0, 0, 255});
            return p;
        }();
        ASSERT_TRUE(ImageUtils::SaveJPGFile(path.c_str(), side, side, 3, pixels.data(), 95, true));
        Bytes file;
        FILE* stream = std::fopen(path.c_str(), "rb");
        ASSERT_NE(stream, nullptr);
        int c;
        while ((c = std::fgetc(stream)) != EOF) file.push_back(static_cast<uint8_t>(c));
        std::fclose(stream);
        Bytes decoded;
        ASSERT_TRUE(TimedDecode(file, side, side, decoded));
        EXPECT_TRUE(IsRed(&decoded[0])) << int(decoded[0]) << " " << int(decoded[1]) << " " << int(decoded[2]);
    }
    const uint8_t pixel[3] = {1, 2, 3};
    EXPECT_FALSE(ImageUtils::SaveJPGFile(path.c_str(), 1, 1, 4, pixel, 90, false));
    EXPECT_FALSE(ImageUtils::SaveJPGFile((std::string(folder) + "/missing/shot.jpg").c_str(), 1, 1, 3, pixel, 90, false));
    std::remove(path.c_str());
    rmdir(folder);
}

TEST(ImageUtilsJPG, GreyProbesFalseWithItsSize) {
    const Bytes grey = LibraryGreyJPEG(40, 24);
    ASSERT_FALSE(grey.empty());
    uint32_t width = 0, height = 0;
    EXPECT_FALSE(ImageUtils::GetJPGInfo(grey.data(), static_cast<uint32_t>(grey.size()), width, height));
    EXPECT_EQ(width, 40u);
    EXPECT_EQ(height, 24u);
    // Decoding expands grey to three equal channels.
    Bytes out;
    ASSERT_TRUE(TimedDecode(grey, 40, 24, out));
    EXPECT_NEAR(out[0], 128, 2);
    EXPECT_EQ(out[0], out[1]);
    // Bytes that are no JPEG at all give false.
    const Bytes junk(50, 0x42);
    EXPECT_FALSE(ImageUtils::GetJPGInfo(junk.data(), static_cast<uint32_t>(junk.size()), width, height));
    EXPECT_FALSE(ImageUtils::GetJPGInfo(nullptr, 10, width, height));
}

// Truncated, corrupt and oversized data fails quickly, with every block of the library returned.
TEST(ImageUtilsJPG, DamagedFilesFail) {
    const Bytes file = Encode(120, 80, MakePicture(120, 80));
    const uint32_t blocks = Memory::GetAllocationCount();
    const uint32_t bytes = Memory::GetAllocatedBytes();
    Bytes out;
    for (size_t cut : {size_t(2), size_t(20), file.size() / 3, file.size() - 40, file.size() - 1}) {
        SCOPED_TRACE(testing::Message() << "cut at " << cut);
        EXPECT_FALSE(TimedDecode(Bytes(file.begin(), file.begin() + cut), 120, 80, out));
        EXPECT_FALSE(TimedDecode(Bytes(file.begin(), file.begin() + cut), 64, 64, out));
    }

    // Garbage in the middle of the entropy-coded data.
    Bytes corrupt = file;
    for (size_t i = corrupt.size() / 2; i < corrupt.size() / 2 + 16; ++i) corrupt[i] = 0xFF;
    EXPECT_FALSE(TimedDecode(corrupt, 120, 80, out));

    // A frame header that claims 60000 x 60000 pixels for a few hundred bytes of data.
    Bytes huge = file;
    for (size_t i = 2; i + 8 < huge.size(); ++i) {
        if (huge[i] == 0xFF && huge[i + 1] == 0xC0) {
            huge[i + 5] = 0xEA, huge[i + 6] = 0x60, huge[i + 7] = 0xEA, huge[i + 8] = 0x60;
            break;
        }
    }
    uint32_t width = 0, height = 0;
    ASSERT_TRUE(ImageUtils::GetJPGInfo(huge.data(), static_cast<uint32_t>(huge.size()), width, height));
    EXPECT_EQ(width, 60000u);
    EXPECT_FALSE(TimedDecode(huge, 64, 64, out));

    EXPECT_FALSE(ImageUtils::DecodeJPG(file.data(), 0, 120, 80, out.data()));
    EXPECT_FALSE(ImageUtils::DecodeJPG(file.data(), static_cast<uint32_t>(file.size()), 0, 80, out.data()));
    EXPECT_EQ(Memory::GetAllocationCount(), blocks);
    EXPECT_EQ(Memory::GetAllocatedBytes(), bytes);
}

// The library's memory comes from Memory: when it is refused, the codec fails cleanly instead of the
// library ending the process.
TEST(ImageUtilsJPG, LibraryMemoryFailureFails) {
    const Bytes picture = MakePicture(40, 24);
    const Bytes file = Encode(40, 24, picture);
    const uint32_t blocks = Memory::GetAllocationCount();
    Bytes out(40 * 24 * 3);
    for (uint32_t failures : {1u, 3u}) {
        Memory::FailNextAllocations(failures);
        EXPECT_FALSE(ImageUtils::DecodeJPG(file.data(), static_cast<uint32_t>(file.size()), 40, 24, out.data()));
        Memory::FailNextAllocations(0);
    }
    Bytes encoded(ImageUtils::GetJPGEncodeBound(40, 24));
    uint32_t size = static_cast<uint32_t>(encoded.size());
    Memory::FailNextAllocations(1);
    EXPECT_FALSE(ImageUtils::EncodeJPG(40, 24, 3, picture.data(), encoded.data(), size, 90));
    Memory::FailNextAllocations(0);
    uint32_t width, height;
    Memory::FailNextAllocations(1);
    EXPECT_FALSE(ImageUtils::GetJPGInfo(file.data(), static_cast<uint32_t>(file.size()), width, height));
    Memory::FailNextAllocations(0);
    EXPECT_EQ(Memory::GetAllocationCount(), blocks);
    EXPECT_TRUE(ImageUtils::DecodeJPG(file.data(), static_cast<uint32_t>(file.size()), 40, 24, out.data()));
}

TEST(ImageUtilsJPG, DecompressorThread) {
    const Bytes file = Encode(48, 32, MakePicture(48, 32));
    for (bool corrupt : {false, true}) {
        SCOPED_TRACE(corrupt ? "corrupt" : "whole");
        ImageUtils::JPGDecompressor decompressor;
        EXPECT_STREQ(decompressor.GetName(), "JPGDecompressorThread");
        const uint32_t size = static_cast<uint32_t>(file.size()) - (corrupt ? 100 : 0);
        uint8_t* source = ImageUtils::AllocateBlock(size);
        std::copy(file.begin(), file.begin() + size, source);
        decompressor.SetSource(source, size);
        decompressor.SetDestination(ImageUtils::AllocateBlock(64 * 32 * 3), 64, 32);
        ASSERT_TRUE(decompressor.EnsureStarted());
        ASSERT_TRUE(TestFixtures::WaitUntil([&] { return !decompressor.IsRunning(); }));
        EXPECT_EQ(decompressor.HasSucceeded(), !corrupt);
        if (!corrupt) {
            EXPECT_TRUE(IsRed(decompressor.GetDestination() + (31 * 64) * 3));
        }
    }
}

// --- The decoder pool ---

namespace {

// A decoder that holds its worker until the test opens the gate.
class GatedDecompressor : public ImageUtils::ImageDecompressor {
public:
    GatedDecompressor() : ImageDecompressor("GatedDecompressorThread") {}
    ~GatedDecompressor() override { WaitForRun(); }
    int Run() override {
        entered = true;
        while (!open) usleep(100);
        ran = true;
        return 0;
    }
    std::atomic<bool> entered{false};
    std::atomic<bool> open{false};
    std::atomic<bool> ran{false};
};

}  // namespace

// Many decodes share a few workers (the processor count, at most four), each ends decoded or failed, and the
// pool is idle afterwards.
TEST(ImageUtilsJPG, DecoderPoolRunsManyDecodesOnAFewWorkers) {
    const long processors = sysconf(_SC_NPROCESSORS_ONLN);
    const Bytes file = Encode(96, 64, MakePicture(96, 64));
    constexpr int kDecodes = 24;
    std::vector<std::unique_ptr<ImageUtils::JPGDecompressor>> decoders;
    ImageUtils::DecoderPool pool;
    EXPECT_EQ(pool.GetWorkerCount(), static_cast<uint32_t>(std::min<long>(processors, 4)));
    EXPECT_EQ(pool.GetStartedWorkerCount(), 0u);  // no thread before the first decode
    const int32_t before = Thread::GetRunningThreadCount();
    int32_t most = 0;
    for (int i = 0; i < kDecodes; ++i) {
        // Every third file is cut short and fails.
        const uint32_t size = static_cast<uint32_t>(file.size()) - (i % 3 == 2 ? 100 : 0);
        uint8_t* source = ImageUtils::AllocateBlock(size);
        std::copy(file.begin(), file.begin() + size, source);
        decoders.emplace_back(new ImageUtils::JPGDecompressor());
        decoders.back()->SetSource(source, size);
        decoders.back()->SetDestination(ImageUtils::AllocateBlock(128 * 64 * 3), 128, 64);
        ASSERT_TRUE(pool.Submit(decoders.back().get()));
        most = std::max(most, Thread::GetRunningThreadCount() - before);
    }
    EXPECT_EQ(pool.GetStartedWorkerCount(), pool.GetWorkerCount());
    EXPECT_LE(most, static_cast<int32_t>(pool.GetWorkerCount()));
    ASSERT_TRUE(pool.WaitUntilIdle(kEventMilliseconds));
    for (int i = 0; i < kDecodes; ++i) {
        SCOPED_TRACE(i);
        EXPECT_FALSE(decoders[i]->IsDecoding());
        EXPECT_EQ(decoders[i]->HasSucceeded(), i % 3 != 2);
        if (i % 3 != 2) {
            EXPECT_TRUE(IsRed(decoders[i]->GetDestination() + (63 * 128) * 3));
        }
    }
}

// A queued decoder can be taken back (it never runs), a running one cannot; dropping the queue and destroying
// the pool end the queued ones unrun, and the running one finishes first.
TEST(ImageUtilsJPG, DecoderPoolWithdrawsAndDropsQueuedDecodes) {
    GatedDecompressor first, second, third, fourth;
    {
        ImageUtils::DecoderPool pool(1);
        for (GatedDecompressor* decoder : {&first, &second, &third}) ASSERT_TRUE(pool.Submit(decoder));
        ASSERT_TRUE(TestFixtures::WaitUntil([&] { return first.entered.load(); }));
        EXPECT_FALSE(pool.Withdraw(&first));
        EXPECT_TRUE(pool.Withdraw(&second));
        EXPECT_FALSE(second.IsDecoding());
        EXPECT_FALSE(pool.Withdraw(&second));
        EXPECT_FALSE(pool.WaitUntilIdle(20));
        pool.DropQueued();
        EXPECT_FALSE(third.IsDecoding());
        EXPECT_TRUE(first.IsDecoding());
        first.open = true;
        EXPECT_TRUE(pool.WaitUntilIdle(kEventMilliseconds));
        EXPECT_TRUE(first.ran);
        EXPECT_FALSE(first.IsDecoding());

        // Destroyed with one decoder queued behind a running one.
        first.entered = first.ran = first.open = false;
        ASSERT_TRUE(pool.Submit(&first));
        ASSERT_TRUE(pool.Submit(&fourth));
        ASSERT_TRUE(TestFixtures::WaitUntil([&] { return first.entered.load(); }));
        first.open = true;
    }
    EXPECT_TRUE(first.ran);
    EXPECT_FALSE(fourth.IsDecoding());
    for (GatedDecompressor* decoder : {&second, &third, &fourth}) {
        EXPECT_FALSE(decoder->ran);
        EXPECT_FALSE(decoder->HasSucceeded());
    }
}
