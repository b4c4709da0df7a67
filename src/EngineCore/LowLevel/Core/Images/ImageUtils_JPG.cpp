// JPEG images through the system's JPEG library: header probe, decoding from memory, baseline encoding into
// memory and into a file, and the decoder thread.
//
// The library reports errors by calling error_exit, which must not return. Here it jumps back to the
// function that set up the codec. Those functions (DecodeWith, EncodeWith, ProbeWith) hold nothing with a
// destructor and keep every value they change in a context record owned by their caller, so the jump
// crosses no C++ object and leaves no local in doubt.
#include "EngineCore/LowLevel/Core/Images/ImageUtils.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>

// The library's headers expect size_t and FILE to be declared first.
#include <jpeglib.h>
#include <jerror.h>

#include "EngineCore/LowLevel/Core/Files/File.h"

namespace Nalvora {
namespace EngineCore {
namespace ImageUtils {

namespace {

// --- Errors ---

struct ErrorManager {
    jpeg_error_mgr base;
    jmp_buf recovery;
    void (*defaultEmit)(j_common_ptr, int);
};

[[noreturn]] void ErrorExit(j_common_ptr info) { longjmp(reinterpret_cast<ErrorManager*>(info->err)->recovery, 1); }

// Corrupt-data warnings end the call like errors: a damaged image is refused rather than shown half grey,
// and a header that promises more pixels than its data holds cannot keep the decoder busy. Warnings that
// say nothing about the pixels keep the library's handling.
void EmitMessage(j_common_ptr info, int level) {
    ErrorManager* errors = reinterpret_cast<ErrorManager*>(info->err);
    if (level < 0) {
        const int code = errors->base.msg_code;
        if (code != JWRN_ADOBE_XFORM && code != JWRN_JFIF_MAJOR && code != JWRN_BOGUS_ICC) ErrorExit(info);
    }
    errors->defaultEmit(info, level);
}

// Installs the error manager on a zeroed codec record (the library then finds no memory manager to free
// should creation itself fail).
void InstallErrors(ErrorManager* errors, jpeg_error_mgr** slot) {
    *slot = jpeg_std_error(&errors->base);
    errors->base.error_exit = ErrorExit;
    errors->defaultEmit = errors->base.emit_message;
    errors->base.emit_message = EmitMessage;
}

// --- Memory source ---

void InitSource(j_decompress_ptr) {}

// The whole image is present from the start, so running dry means the data is truncated: warn (which ends
// the decode) and, should the warning return, hand over an end-of-image marker so that no read goes past
// the block.
boolean FillInputBuffer(j_decompress_ptr info) {
    static const JOCTET kEndOfImage[2] = {0xFF, JPEG_EOI};
    WARNMS(info, JWRN_JPEG_EOF);
    info->src->next_input_byte = kEndOfImage;
    info->src->bytes_in_buffer = sizeof(kEndOfImage);
    return TRUE;
}

void SkipInputData(j_decompress_ptr info, long count) {
    if (count <= 0) return;
    jpeg_source_mgr* source = info->src;
    const size_t skip = static_cast<unsigned long>(count) < source->bytes_in_buffer ? static_cast<size_t>(count)
                                                                                    : source->bytes_in_buffer;
    source->next_input_byte += skip;
    source->bytes_in_buffer -= skip;
}

boolean ResyncToRestart(j_decompress_ptr, int) { return TRUE; }

void TermSource(j_decompress_ptr) {}

void InstallSource(jpeg_decompress_struct* info, jpeg_source_mgr* source, const uint8_t* data, uint32_t size) {
    source->init_source = InitSource;
    source->fill_input_buffer = FillInputBuffer;
    source->skip_input_data = SkipInputData;
    source->resync_to_restart = ResyncToRestart;
    source->term_source = TermSource;
    source->next_input_byte = data;
    source->bytes_in_buffer = size;
    info->src = source;
}

// --- Memory destination ---

struct MemoryDestination {
    jpeg_destination_mgr base;
    uint8_t* start;
    uint32_t capacity;
    uint32_t written;
};

void InitDestination(j_compress_ptr info) {
    MemoryDestination* destination = reinterpret_cast<MemoryDestination*>(info->dest);
    destination->base.next_output_byte = destination->start;
    destination->base.free_in_buffer = destination->capacity;
}

// The buffer is never exchanged: data that does not fit is an error, not a suspension that would leave
// the writer looping.
boolean EmptyOutputBuffer(j_compress_ptr info) {
    ERREXIT(info, JERR_BUFFER_SIZE);
    return FALSE;
}

void TermDestination(j_compress_ptr info) {
    MemoryDestination* destination = reinterpret_cast<MemoryDestination*>(info->dest);
    destination->written = static_cast<uint32_t>(destination->base.next_output_byte - destination->start);
}

// --- Probe ---

struct ProbeContext {
    jpeg_decompress_struct info;
    ErrorManager errors;
    jpeg_source_mgr source;
    const uint8_t* data;
    uint32_t size;
    uint32_t width;
    uint32_t height;
    bool headerRead;
    bool colorSpaceKnown;
};

void ProbeWith(ProbeContext* const c) {
    InstallErrors(&c->errors, &c->info.err);
    if (setjmp(c->errors.recovery) != 0) {
        jpeg_destroy_decompress(&c->info);
        return;
    }
    jpeg_create_decompress(&c->info);
    c->info.mem->max_memory_to_use = kJPGMemoryLimit;
    InstallSource(&c->info, &c->source, c->data, c->size);
    if (jpeg_read_header(&c->info, FALSE) == JPEG_HEADER_OK) {
        c->headerRead = true;
        c->width = c->info.image_width;
        c->height = c->info.image_height;
        c->colorSpaceKnown = c->info.jpeg_color_space == JCS_RGB || c->info.jpeg_color_space == JCS_YCbCr;
    }
    jpeg_destroy_decompress(&c->info);
}

// --- Decoding ---

struct DecodeContext {
    jpeg_decompress_struct info;
    ErrorManager errors;
    jpeg_source_mgr source;
    const uint8_t* data;
    uint32_t size;
    uint32_t width;
    uint32_t height;
    uint8_t* output;
    uint8_t* scratch;
    uint8_t* firstRow;
};

// Reads every scanline, scanline s into row (rows - 1 - s) of `pixels`.
void ReadScanlines(jpeg_decompress_struct* info, uint8_t* pixels) {
    const size_t rowBytes = static_cast<size_t>(info->output_width) * 3;
    while (info->output_scanline < info->output_height) {
        JSAMPROW row = pixels + (info->output_height - 1 - info->output_scanline) * rowBytes;
        if (jpeg_read_scanlines(info, &row, 1) != 1) ERREXIT(info, JERR_INPUT_EOF);
    }
}

bool DecodeWith(DecodeContext* const c) {
    InstallErrors(&c->errors, &c->info.err);
    if (setjmp(c->errors.recovery) != 0) {
        FreeBlock(c->scratch);
        FreeBlock(c->firstRow);
        c->scratch = nullptr;
        c->firstRow = nullptr;
        jpeg_destroy_decompress(&c->info);
        return false;
    }
    jpeg_create_decompress(&c->info);
    c->info.mem->max_memory_to_use = kJPGMemoryLimit;
    InstallSource(&c->info, &c->source, c->data, c->size);
    if (jpeg_read_header(&c->info, FALSE) != JPEG_HEADER_OK) ERREXIT(&c->info, JERR_NO_IMAGE);
    // RGB output whatever the stored colour space (grey is expanded); anything the library cannot turn
    // into three channels is refused rather than written past the rows.
    c->info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&c->info);
    if (c->info.output_components != 3) ERREXIT(&c->info, JERR_CONVERSION_NOTIMPL);

    const uint32_t width = c->info.output_width;
    const uint32_t height = c->info.output_height;
    if (width == c->width && height == c->height) {
        ReadScanlines(&c->info, c->output);
    } else {
        // The scratch image is sized by the header alone, so its first scanline is decoded before it is
        // allocated: a header that claims far more pixels than the data holds fails there, cheaply.
        const uint64_t rowBytes = static_cast<uint64_t>(width) * 3;
        const uint64_t size = rowBytes * height;
        if (size > UINT32_MAX || (c->firstRow = AllocateBlock(static_cast<uint32_t>(rowBytes))) == nullptr) {
            ERREXIT1(&c->info, JERR_OUT_OF_MEMORY, 0);
        }
        JSAMPROW row = c->firstRow;
        if (jpeg_read_scanlines(&c->info, &row, 1) != 1) ERREXIT(&c->info, JERR_INPUT_EOF);
        if ((c->scratch = AllocateBlock(static_cast<uint32_t>(size))) == nullptr) {
            ERREXIT1(&c->info, JERR_OUT_OF_MEMORY, 1);
        }
        std::memcpy(c->scratch + (height - 1) * rowBytes, c->firstRow, rowBytes);
        FreeBlock(c->firstRow);
        c->firstRow = nullptr;
        ReadScanlines(&c->info, c->scratch);
    }
    jpeg_finish_decompress(&c->info);
    jpeg_destroy_decompress(&c->info);
    return true;
}

// --- Encoding ---

struct EncodeContext {
    jpeg_compress_struct info;
    ErrorManager errors;
    MemoryDestination destination;
    const uint8_t* pixels;
    uint32_t width;
    uint32_t height;
    int quality;
};

bool EncodeWith(EncodeContext* const c) {
    InstallErrors(&c->errors, &c->info.err);
    if (setjmp(c->errors.recovery) != 0) {
        jpeg_destroy_compress(&c->info);
        return false;
    }
    jpeg_create_compress(&c->info);
    c->info.mem->max_memory_to_use = kJPGMemoryLimit;
    c->destination.base.init_destination = InitDestination;
    c->destination.base.empty_output_buffer = EmptyOutputBuffer;
    c->destination.base.term_destination = TermDestination;
    c->info.dest = &c->destination.base;
    c->info.image_width = c->width;
    c->info.image_height = c->height;
    c->info.input_components = 3;
    c->info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c->info);
    jpeg_set_quality(&c->info, c->quality, TRUE);
    jpeg_start_compress(&c->info, TRUE);
    const size_t rowBytes = static_cast<size_t>(c->width) * 3;
    while (c->info.next_scanline < c->info.image_height) {
        // The last row in memory is the top of the picture.
        JSAMPROW row = const_cast<uint8_t*>(c->pixels) + (c->height - 1 - c->info.next_scanline) * rowBytes;
        jpeg_write_scanlines(&c->info, &row, 1);
    }
    jpeg_finish_compress(&c->info);
    jpeg_destroy_compress(&c->info);
    return true;
}

}  // namespace

bool GetJPGInfo(const uint8_t* data, uint32_t byteCount, uint32_t& width, uint32_t& height) {
    if (data == nullptr || byteCount == 0) return false;
    ProbeContext context;
    std::memset(&context, 0, sizeof(context));
    context.data = data;
    context.size = byteCount;
    ProbeWith(&context);
    if (!context.headerRead) return false;
    width = context.width;
    height = context.height;
    return context.colorSpaceKnown;
}

bool DecodeJPG(const uint8_t* data, uint32_t byteCount, uint32_t width, uint32_t height, uint8_t* output) {
    if (data == nullptr || byteCount == 0 || width == 0 || height == 0 || output == nullptr) return false;
    DecodeContext context;
    std::memset(&context, 0, sizeof(context));
    context.data = data;
    context.size = byteCount;
    context.width = width;
    context.height = height;
    context.output = output;
    if (!DecodeWith(&context)) return false;
    if (context.scratch != nullptr) {
        ScaleImage(context.info.output_width, context.info.output_height, 3, context.scratch, width, height, output, 0);
        FreeBlock(context.scratch);
    }
    return true;
}

bool GetJPGFileInfo(const char* path, uint32_t& width, uint32_t& height) {
    File file;
    if (!OpenImageFile(file, path)) return false;
    const Buffer& content = file.GetConstBuffer();
    return GetJPGInfo(content.GetData(), content.GetSize(), width, height);
}

uint64_t GetJPGEncodeBound(uint32_t width, uint32_t height) {
    // Two bytes per sample of three full-size channels over whole 16 × 16 blocks, plus the headers: more
    // than any quality and content produce.
    const uint64_t paddedWidth = (static_cast<uint64_t>(width) + 15) & ~uint64_t(15);
    const uint64_t paddedHeight = (static_cast<uint64_t>(height) + 15) & ~uint64_t(15);
    return paddedWidth * paddedHeight * 6 + 2048;
}

bool EncodeJPG(uint32_t width, uint32_t height, uint32_t components, const uint8_t* pixels, uint8_t* output,
               uint32_t& byteCount, uint8_t quality) {
    if (pixels == nullptr || components != 3 || output == nullptr || width == 0 || height == 0) return false;
    EncodeContext context;
    std::memset(&context, 0, sizeof(context));
    context.destination.start = output;
    context.destination.capacity = byteCount;
    context.pixels = pixels;
    context.width = width;
    context.height = height;
    context.quality = quality;
    if (!EncodeWith(&context)) return false;
    byteCount = context.destination.written;
    return true;
}

bool SaveJPGFile(const char* path, uint32_t width, uint32_t height, uint32_t components, const uint8_t* pixels,
                 uint8_t quality, bool blueGreenRed) {
    if (path == nullptr || pixels == nullptr || components != 3 || width == 0 || height == 0) return false;
    const uint64_t bound = GetJPGEncodeBound(width, height);
    const uint64_t pixelBytes = static_cast<uint64_t>(width) * height * 3;
    if (bound > UINT32_MAX) return false;
    uint8_t* encoded = AllocateBlock(static_cast<uint32_t>(bound));
    if (encoded == nullptr) return false;

    // Blue-green-red pixels are swapped in a copy; without the copy the colours would come out wrong, so
    // its failure fails the save.
    uint8_t* swapped = nullptr;
    if (blueGreenRed) {
        swapped = AllocateBlock(static_cast<uint32_t>(pixelBytes));
        if (swapped == nullptr) {
            FreeBlock(encoded);
            return false;
        }
        for (uint64_t i = 0; i < pixelBytes; i += 3) {
            swapped[i] = pixels[i + 2];
            swapped[i + 1] = pixels[i + 1];
            swapped[i + 2] = pixels[i];
        }
    }
    uint32_t size = static_cast<uint32_t>(bound);
    bool saved = EncodeJPG(width, height, 3, swapped != nullptr ? swapped : pixels, encoded, size, quality);
    FreeBlock(swapped);
    if (saved) {
        FILE* file = std::fopen(path, "wbe");
        saved = file != nullptr;
        if (saved) {
            saved = std::fwrite(encoded, 1, size, file) == size;
            saved = std::fclose(file) == 0 && saved;
        }
    }
    FreeBlock(encoded);
    return saved;
}

// --- Decoder thread ---

JPGDecompressor::JPGDecompressor() : ImageDecompressor("JPGDecompressorThread") {}

JPGDecompressor::~JPGDecompressor() { WaitForRun(); }

int JPGDecompressor::Run() {
    m_succeeded = false;
    if (m_source != nullptr && m_destination != nullptr && m_sourceSize <= GetBlockSize(m_source) &&
        static_cast<uint64_t>(m_width) * m_height * 3 <= GetBlockSize(m_destination)) {
        m_succeeded = DecodeJPG(m_source, m_sourceSize, m_width, m_height, m_destination);
    }
    return m_succeeded ? 0 : 1;
}

}  // namespace ImageUtils
}  // namespace EngineCore
}  // namespace Nalvora
