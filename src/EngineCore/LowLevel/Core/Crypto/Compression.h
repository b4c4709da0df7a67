// One-call compression and decompression of memory blocks: zlib both ways, LZMA and UCL decoding only.
//
// Every operation takes the input bytes, the input size, an output block and the output size by reference:
// on entry the output block's capacity, on success the bytes produced. Failures answer false and log
// nothing, except the two refused compressions, which log a warning. Nothing is allocated through Memory:
// zlib and the LZMA decoder take their working memory from the C library (UCL needs none). Stateless; any
// thread (UCL's one-time set-up runs on the first call, on whichever thread gets there first).
#pragma once

#include <cstdint>

namespace Nalvora {
namespace EngineCore {

class Compression {
public:
    // Bytes of LZMA properties in front of the raw LZMA stream that DecompressLZMA reads.
    static constexpr uint32_t kLZMAPropertySize = 5;

    // --- zlib (RFC 1950 streams, as compress2 writes them) ---
    // Level 9. False when the output is too small or zlib runs out of memory.
    static bool CompressZLIB(const void* input, uint32_t inputSize, void* output, uint32_t& outputSize);
    // False on any zlib error, including an output too small for the whole stream.
    static bool DecompressZLIB(const void* input, uint32_t inputSize, void* output, uint32_t& outputSize);

    // --- LZMA (5 property bytes, then the raw stream; the caller knows the decoded size) ---
    // Decodes at most outputSize bytes. On a decoder error (bad properties, corrupt or truncated stream, an
    // input shorter than the properties) answers false with outputSize untouched; otherwise outputSize
    // becomes the bytes produced and the answer is whether that is more than 0.
    static bool DecompressLZMA(const void* input, uint32_t inputSize, void* output, uint32_t& outputSize);

    // --- UCL (NRV2B streams with the 8-bit bit buffer, as the oldest packs store them) ---
    // Bounds-checked on both sides. False on a corrupt or truncated stream and when the stream needs more
    // than outputSize bytes; that last case sets *isOutputShort (when given), so that a caller who does not
    // know the decoded size can grow the output and try again.
    static bool DecompressUCL(const void* input, uint32_t inputSize, void* output, uint32_t& outputSize,
                              bool* isOutputShort = nullptr);

    // Most bytes a zlib stream of inputSize bytes can decode to: deflate expands at most 1032 times, and
    // the stream's header and check take a few bytes more.
    static uint64_t GetZLIBOutputBound(uint32_t inputSize) { return static_cast<uint64_t>(inputSize) * 1032 + 64; }

    // --- Refused (each logs its warning and answers false) ---
    static bool CompressLZMA(const void* input, uint32_t inputSize, void* output, uint32_t& outputSize);
    static bool CompressUCL(const void* input, uint32_t inputSize, void* output, uint32_t& outputSize);
};

}  // namespace EngineCore
}  // namespace Nalvora
