// One-call compression and decompression of memory blocks: zlib both ways, LZMA decoding only.
//
// Every operation takes the input bytes, the input size, an output block and the output size by reference:
// on entry the output block's capacity, on success the bytes produced. Failures answer false and log
// nothing, except the two refused compressions, which log a warning. Nothing is allocated through Memory:
// zlib and the LZMA decoder take their working memory from the C library. Stateless; any thread.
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

    // --- Refused (each logs its warning and answers false) ---
    static bool CompressLZMA(const void* input, uint32_t inputSize, void* output, uint32_t& outputSize);
    static bool CompressUCL(const void* input, uint32_t inputSize, void* output, uint32_t& outputSize);
};

}  // namespace EngineCore
}  // namespace Nalvora
