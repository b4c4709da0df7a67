// Helpers of the JPEG codec tests: JPEG files written by the system's JPEG library itself.
#pragma once

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>

namespace JPGTestSupport {

// Library errors jump back to the helper that set up the codec instead of ending the process.
struct LibraryErrors {
    jpeg_error_mgr base;
    jmp_buf jump;
};
inline void LibraryErrorExit(j_common_ptr info) { longjmp(reinterpret_cast<LibraryErrors*>(info->err)->jump, 1); }

// width × height pixels of `components` channels in `colorSpace`, top row first, encoded by the library with
// its default settings (and progressive scans when asked); empty on failure.
inline std::vector<uint8_t> LibraryEncode(uint32_t width, uint32_t height, int components, J_COLOR_SPACE colorSpace,
                                          bool progressive, const std::vector<uint8_t>& pixels) {
    jpeg_compress_struct info;
    LibraryErrors errors;
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = LibraryErrorExit;
    unsigned char* data = nullptr;
    unsigned long size = 0;
    if (setjmp(errors.jump) != 0) {
        jpeg_destroy_compress(&info);
        return std::vector<uint8_t>();
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &data, &size);
    info.image_width = width;
    info.image_height = height;
    info.input_components = components;
    info.in_color_space = colorSpace;
    jpeg_set_defaults(&info);
    if (progressive) jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<uint8_t*>(&pixels[static_cast<size_t>(info.next_scanline) * width * components]);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::vector<uint8_t> file(data, data + size);
    std::free(data);
    return file;
}

}  // namespace JPGTestSupport
