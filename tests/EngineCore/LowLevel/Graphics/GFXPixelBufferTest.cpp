// Pixel buffers: the formats and their block sizes, the locked ranges, and the memory a release gives back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EngineCore/Kernel/ResourceTestBasics.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "EngineCore/LowLevel/Core/Images/ImageUtils.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelBuffer.h"

namespace GFXPixelBufferTestFile {

namespace {

using namespace Nalvora::EngineCore;
using ResourceTestSupport::LogRecorder;

// Checks pixel buffers through the memory they take as well as through their results. Create makes
// an object plus one zero-filled block, Lock gives a pointer into that block, and DestroyData and
// AllocateData drop and remake the block while the object lives on. The allocation counters are
// read before and after, so a leaked or wrongly sized block shows up as a difference. A
// LogRecorder catches the messages, which tells refusals that log from those that stay silent.
TEST(GFXPixelBuffer, FormatsGiveTheirPixelSizeAndUnknownOnesAreRefused) {
    struct Case {
        uint32_t format;
        uint32_t bytesPerPixel;  // 0: refused
    };
    // Formats 1 and 3 take 3 bytes a pixel, 2 and 4 take 4. The values 0 and 5 sit just outside
    // that range, and the largest 32-bit value is refused as well.
    const Case cases[] = {{1, 3}, {2, 4}, {3, 3}, {4, 4}, {0, 0}, {5, 0}, {0xFFFFFFFFu, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        LogRecorder log;
        const uint32_t blocks = Memory::GetAllocationCount(), bytes = Memory::GetAllocatedBytes();
        // Starts as a non-null pointer that is never followed, so the null check below proves that
        // a refused Create writes the output itself.
        GFXPixelBuffer* buffer = reinterpret_cast<GFXPixelBuffer*>(1);
        ASSERT_EQ(GFXPixelBuffer::Create(640 * 480, c.format, &buffer), c.bytesPerPixel != 0);
        if (c.bytesPerPixel == 0) {
            EXPECT_EQ(buffer, nullptr);
            ASSERT_EQ(log.Get().size(), 1u);
            EXPECT_EQ(log.Get()[0].level, 'E');
            EXPECT_EQ(log.Get()[0].text, "Unknown pixel buffer pixel format");
        } else {
            EXPECT_EQ(buffer->GetBytesPerPixel(), c.bytesPerPixel);
            EXPECT_EQ(buffer->GetFormat(), c.format);
            // The object and a block of 640 x 480 pixels, zero-filled.
            EXPECT_EQ(Memory::GetAllocationCount(), blocks + 2);
            // A lower bound only, because the block carries a size header and the object takes
            // memory too.
            EXPECT_GE(Memory::GetAllocatedBytes(), bytes + 640 * 480 * c.bytesPerPixel);
            const uint8_t* pixels = buffer->Lock(1, 0, 0);
            ASSERT_NE(pixels, nullptr);
            EXPECT_EQ(std::vector<uint8_t>(pixels, pixels + 640 * 480 * c.bytesPerPixel),
                      std::vector<uint8_t>(640 * 480 * c.bytesPerPixel, 0));
            buffer->Unlock();
            EXPECT_EQ(buffer->Release(), 0u);
            EXPECT_TRUE(log.Get().empty());
        }
        // Holds on both paths: a refused Create leaves nothing behind, and a release gives back
        // object and block.
        EXPECT_EQ(Memory::GetAllocationCount(), blocks);
        EXPECT_EQ(Memory::GetAllocatedBytes(), bytes);
    }
    // A block whose size does not count in 32 bits.
    GFXPixelBuffer* buffer = nullptr;
    // 0x40000000 pixels of 4 bytes are 2^32 bytes, which would wrap to 0 in 32 bits and pass for
    // an empty block.
    EXPECT_FALSE(GFXPixelBuffer::Create(0x40000000u, kGFXPixelBufferFormatRGBA, &buffer));
    EXPECT_EQ(buffer, nullptr);
}

TEST(GFXPixelBuffer, LocksHandOutPixelsInsideTheBlock) {
    GFXPixelBuffer* buffer = nullptr;
    ASSERT_TRUE(GFXPixelBuffer::Create(100, kGFXPixelBufferFormatRGBA, &buffer));
    uint8_t* whole = buffer->Lock(1, 0, 0);
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(buffer->GetLockMode(), 1u);
    // The arguments are mode, first pixel and pixel count. Pixel 10 at 4 bytes starts at byte 40,
    // and locking again without an unlock replaces the mode and pointer.
    EXPECT_EQ(buffer->Lock(2, 10, 5), whole + 40);
    EXPECT_EQ(buffer->GetLockPointer(), whole + 40);
    EXPECT_EQ(buffer->GetLockMode(), 2u);
    EXPECT_EQ(buffer->Lock(3, 99, 0), whole + 396);
    // Pixel 99 is the last of 100, so a count of 1 still fits; its offset is 99 * 4 = 396.
    EXPECT_EQ(buffer->Lock(3, 99, 1), whole + 396);
    buffer->Unlock();
    EXPECT_EQ(buffer->GetLockMode(), 0u);
    EXPECT_EQ(buffer->GetLockPointer(), nullptr);
    // Ranges that leave the block are refused.
    LogRecorder log;
    // The first pixel must lie inside the block even when the count is 0, so 100 is refused; 99
    // with a count of 2 would end at 101.
    EXPECT_EQ(buffer->Lock(1, 100, 0), nullptr);
    EXPECT_EQ(buffer->Lock(1, 99, 2), nullptr);
    EXPECT_EQ(buffer->Lock(1, 0, 0xFFFFFFFFu), nullptr);
    EXPECT_EQ(buffer->GetLockPointer(), nullptr);
    // A range outside the block is refused silently, unlike the empty buffer below, whose warning
    // must be the first line recorded.
    EXPECT_TRUE(log.Get().empty());
    buffer->Release();

    // A buffer of no pixels exists without a block, and locking it warns.
    ASSERT_TRUE(GFXPixelBuffer::Create(0, kGFXPixelBufferFormatRGB, &buffer));
    EXPECT_EQ(buffer->Lock(1, 0, 0), nullptr);
    ASSERT_EQ(log.Get().size(), 1u);
    EXPECT_EQ(log.Get()[0].level, 'W');
    EXPECT_EQ(log.Get()[0].category, kLogCategoryDebug);
    EXPECT_EQ(log.Get()[0].text, "Locking an empty pixel buffer");
    buffer->Release();
}

TEST(GFXPixelBuffer, DataIsDestroyedAndMadeAgainWithItsExactSize) {
    const struct {
        uint32_t format;
        uint32_t bytes;
    } cases[] = {{kGFXPixelBufferFormatRGB, 921600}, {kGFXPixelBufferFormatBGRA, 1228800}};
    for (const auto& c : cases) {
        GFXPixelBuffer* buffer = nullptr;
        ASSERT_TRUE(GFXPixelBuffer::Create(640 * 480, c.format, &buffer));
        uint8_t* pixels = buffer->Lock(2, 0, 0);
        ASSERT_NE(pixels, nullptr);
        // Marks the last byte, so that reading 0 there after AllocateData shows the new block was
        // cleared to its end.
        pixels[c.bytes - 1] = 9;
        // The block and its size header go back exactly as they were allocated.
        const uint32_t withData = Memory::GetAllocatedBytes();
        buffer->DestroyData();
        EXPECT_EQ(withData - Memory::GetAllocatedBytes(), c.bytes + ImageUtils::kBlockHeaderSize);
        EXPECT_EQ(buffer->GetLockPointer(), nullptr);
        EXPECT_EQ(buffer->Lock(1, 0, 0), nullptr);
        ASSERT_TRUE(buffer->AllocateData());
        EXPECT_EQ(Memory::GetAllocatedBytes(), withData);
        pixels = buffer->Lock(1, 0, 0);
        ASSERT_NE(pixels, nullptr);
        EXPECT_EQ(pixels[c.bytes - 1], 0);
        // With the data already present the call succeeds and allocates nothing, as the unchanged
        // byte total shows.
        EXPECT_TRUE(buffer->AllocateData());
        EXPECT_EQ(Memory::GetAllocatedBytes(), withData);
        buffer->Release();
    }
}

}  // namespace

}  // namespace GFXPixelBufferTestFile
