// zlib compression and decompression, LZMA decoding over the SDK's one-call decoder, UCL NRV2B decoding,
// and the refusals.
#include "EngineCore/LowLevel/Core/Crypto/Compression.h"

#include <zlib.h>

#include <cstdlib>

#include <lzma/LzmaDec.h>
#include <ucl/ucl.h>

#include "EngineCore/LowLevel/Core/Base/Log.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// The LZMA decoder's working memory (its probability tables, a few KiB to a few MiB by the properties)
// comes from the C library as it is and is not counted by Memory: it lives only for one call.
void* LZMAAlloc(void*, size_t size) { return size == 0 ? nullptr : std::malloc(size); }
void LZMAFree(void*, void* address) { std::free(address); }

ISzAlloc g_lzmaAllocator = {LZMAAlloc, LZMAFree};

// A null block is only acceptable when its size is 0.
bool IsBlockUsable(const void* block, uint32_t size) { return block != nullptr || size == 0; }

// The one-call decoder with the 5-byte property header: decodes from `source` (sourceSize in, bytes consumed
// out) into `destination` (destinationSize in, bytes produced out), stopping when the output is full or
// the stream's end mark is met. Returns the SDK's result code.
SRes LzmaUncompress(uint8_t* destination, size_t* destinationSize, const uint8_t* source, size_t* sourceSize,
                    const uint8_t* properties, size_t propertySize) {
    ELzmaStatus status;
    // Finish-any: the caller's capacity is the decoded size it expects, so a stream without an end mark
    // stops cleanly when the output is full.
    return LzmaDecode(destination, destinationSize, source, sourceSize, properties,
                      static_cast<unsigned>(propertySize), LZMA_FINISH_ANY, &status, &g_lzmaAllocator);
}

}  // namespace

bool Compression::CompressZLIB(const void* input, uint32_t inputSize, void* output, uint32_t& outputSize) {
    if (!IsBlockUsable(input, inputSize) || !IsBlockUsable(output, outputSize)) return false;
    uLongf produced = outputSize;
    if (compress2(static_cast<Bytef*>(output), &produced, static_cast<const Bytef*>(input), inputSize, 9) != Z_OK) {
        return false;
    }
    outputSize = static_cast<uint32_t>(produced);
    return true;
}

bool Compression::DecompressZLIB(const void* input, uint32_t inputSize, void* output, uint32_t& outputSize) {
    if (!IsBlockUsable(input, inputSize) || !IsBlockUsable(output, outputSize)) return false;
    uLongf produced = outputSize;
    if (uncompress(static_cast<Bytef*>(output), &produced, static_cast<const Bytef*>(input), inputSize) != Z_OK) {
        return false;
    }
    outputSize = static_cast<uint32_t>(produced);
    return true;
}

bool Compression::DecompressLZMA(const void* input, uint32_t inputSize, void* output, uint32_t& outputSize) {
    // Input from a pack: shorter than its property header is corrupt, not a huge stream length.
    if (input == nullptr || inputSize < kLZMAPropertySize || !IsBlockUsable(output, outputSize)) return false;
    const uint8_t* bytes = static_cast<const uint8_t*>(input);
    size_t streamSize = inputSize - kLZMAPropertySize;
    size_t produced = outputSize;
    if (LzmaUncompress(static_cast<uint8_t*>(output), &produced, bytes + kLZMAPropertySize, &streamSize, bytes,
                       kLZMAPropertySize) != SZ_OK) {
        return false;
    }
    outputSize = static_cast<uint32_t>(produced);
    return produced != 0;
}

bool Compression::DecompressUCL(const void* input, uint32_t inputSize, void* output, uint32_t& outputSize,
                                bool* isOutputShort) {
    if (isOutputShort != nullptr) *isOutputShort = false;
    static const bool isReady = ucl_init() == UCL_E_OK;
    if (!isReady || input == nullptr || output == nullptr) return false;
    ucl_uint produced = outputSize;
    const int result = ucl_nrv2b_decompress_safe_8(static_cast<const ucl_bytep>(input), inputSize,
                                                   static_cast<ucl_bytep>(output), &produced, nullptr);
    if (result != UCL_E_OK) {
        if (isOutputShort != nullptr) *isOutputShort = result == UCL_E_OUTPUT_OVERRUN;
        return false;
    }
    outputSize = static_cast<uint32_t>(produced);
    return true;
}

bool Compression::CompressLZMA(const void*, uint32_t, void*, uint32_t&) {
    Log::Warning(kLogCategoryNone, "LZMA compression not supported in this version...");
    return false;
}

bool Compression::CompressUCL(const void*, uint32_t, void*, uint32_t&) {
    Log::Warning(kLogCategoryNone, "UCL compression not supported anymore, use ZLIB instead...");
    return false;
}

}  // namespace EngineCore
}  // namespace Nalvora
