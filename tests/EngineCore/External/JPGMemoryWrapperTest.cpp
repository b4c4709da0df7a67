// The JPEG library's memory: blocks of the wrapper, and a real encode and decode whose pools Memory counts.
#include "EngineCore/External/JPG/JPGMemoryWrapper.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>

#include "EngineCore/External/LibraryMemoryBlock.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"

using namespace Nalvora::EngineCore;

namespace {

// Library errors jump back to the test instead of ending the process.
struct ErrorManager {
    // Must stay the first member: the library only knows a pointer to this base, and ErrorExit
    // casts that pointer back to the whole ErrorManager to reach the jump buffer.
    jpeg_error_mgr base;
    jmp_buf jump;
};

// Makes the pending setjmp return 1, so the function that called setjmp must still be running when
// the library reports an error.
void ErrorExit(j_common_ptr info) { longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1); }

const int kWidth = 48;
const int kHeight = 32;

// Red rises with x and green with y while blue stays flat. The factors fit the image size: 47 * 5
// = 235 and 31 * 7 = 217, so no value wraps in a byte.
uint8_t Expected(int x, int y, int c) { return static_cast<uint8_t>(c == 0 ? x * 5 : c == 1 ? y * 7 : 128); }

}  // namespace

TEST(JPGMemoryWrapper, BlocksAreCountedAndSized) {
    const uint32_t blocks = Memory::GetAllocationCount();
    const uint32_t bytes = Memory::GetAllocatedBytes();
    EXPECT_EQ(JPGMemoryWrapper::Alloc(0), nullptr);
    EXPECT_EQ(JPGMemoryWrapper::Alloc(LibraryMemoryBlock::kMaxSize + 1), nullptr);
    void* block = JPGMemoryWrapper::Alloc(5000);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % alignof(std::max_align_t), 0u);
    // The count covers the block's header as well as the 5000 bytes asked for.
    EXPECT_EQ(Memory::GetAllocatedBytes(), bytes + 5000 + LibraryMemoryBlock::kHeaderSize);
    JPGMemoryWrapper::Free(block);
    JPGMemoryWrapper::Free(nullptr);
    EXPECT_EQ(Memory::GetAllocationCount(), blocks);
    EXPECT_EQ(Memory::GetAllocatedBytes(), bytes);
}

// The library's own allocation entry points are replaced: its pools show in Memory's counts while a codec
// lives and are gone after it is destroyed, and the image survives the round trip.
TEST(JPGMemoryWrapper, LibraryPoolsGoThroughMemory) {
    // Baselines taken before any codec exists; the later checks compare against them.
    const uint32_t blocks = Memory::GetAllocationCount();
    const uint32_t bytes = Memory::GetAllocatedBytes();

    std::vector<uint8_t> pixels(kWidth * kHeight * 3);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            for (int c = 0; c < 3; ++c) pixels[(y * kWidth + x) * 3 + c] = Expected(x, y, c);
        }
    }

    // Null and zero make jpeg_mem_dest allocate the output buffer itself.
    unsigned char* file = nullptr;
    unsigned long fileSize = 0;
    {
        jpeg_compress_struct info;
        ErrorManager errors;
        info.err = jpeg_std_error(&errors.base);
        // Has to follow jpeg_std_error, which fills in every handler and would overwrite this one.
        errors.base.error_exit = ErrorExit;
        // Returns 0 when armed here, and 1 when ErrorExit jumps back, which takes the cleanup
        // branch.
        if (setjmp(errors.jump) != 0) {
            jpeg_destroy_compress(&info);
            FAIL() << "encoding failed";
        }
        jpeg_create_compress(&info);
        EXPECT_GT(Memory::GetAllocationCount(), blocks);
        jpeg_mem_dest(&info, &file, &fileSize);
        info.image_width = kWidth;
        info.image_height = kHeight;
        info.input_components = 3;
        info.in_color_space = JCS_RGB;
        // Reads in_color_space, so that is set first; the quality comes after because the defaults
        // set their own.
        jpeg_set_defaults(&info);
        jpeg_set_quality(&info, 95, TRUE);
        jpeg_start_compress(&info, TRUE);
        while (info.next_scanline < info.image_height) {
            // next_scanline advances with each row written. Rows are 48 * 3 = 144 bytes, so row 2
            // starts at byte 288.
            JSAMPROW row = &pixels[info.next_scanline * kWidth * 3];
            jpeg_write_scanlines(&info, &row, 1);
        }
        // Flushes the last data and stores the final buffer and size in file and fileSize.
        jpeg_finish_compress(&info);
        jpeg_destroy_compress(&info);
    }
    EXPECT_EQ(Memory::GetAllocationCount(), blocks);
    ASSERT_NE(file, nullptr);

    std::vector<uint8_t> decoded(kWidth * kHeight * 3);
    {
        jpeg_decompress_struct info;
        ErrorManager errors;
        info.err = jpeg_std_error(&errors.base);
        errors.base.error_exit = ErrorExit;
        if (setjmp(errors.jump) != 0) {
            jpeg_destroy_decompress(&info);
            std::free(file);
            FAIL() << "decoding failed";
        }
        jpeg_create_decompress(&info);
        jpeg_mem_src(&info, file, fileSize);
        ASSERT_EQ(jpeg_read_header(&info, TRUE), JPEG_HEADER_OK);
        // Placed between reading the header, which picks a default output format, and starting,
        // which fixes it.
        info.out_color_space = JCS_RGB;
        jpeg_start_decompress(&info);
        EXPECT_GT(Memory::GetAllocationCount(), blocks);
        EXPECT_GT(Memory::GetAllocatedBytes(), bytes + 10000u);  // the decoder's tables and row buffers
        // The loop below steps through decoded in 144-byte rows, so width and components must
        // match before the first read.
        ASSERT_EQ(info.output_width, static_cast<JDIMENSION>(kWidth));
        ASSERT_EQ(info.output_components, 3);
        while (info.output_scanline < info.output_height) {
            JSAMPROW row = &decoded[info.output_scanline * kWidth * 3];
            jpeg_read_scanlines(&info, &row, 1);
        }
        jpeg_finish_decompress(&info);
        jpeg_destroy_decompress(&info);
    }
    std::free(file);  // the library's memory destination is its own malloc'ed buffer
    EXPECT_EQ(Memory::GetAllocationCount(), blocks);
    EXPECT_EQ(Memory::GetAllocatedBytes(), bytes);

    int worst = 0;
    // Both bytes promote to int before the subtraction, so negative differences survive for abs.
    for (size_t i = 0; i < pixels.size(); ++i) worst = std::max(worst, std::abs(pixels[i] - decoded[i]));
    // JPEG is lossy even at quality 95, so each channel value may be off by up to 23.
    EXPECT_LT(worst, 24);
}
