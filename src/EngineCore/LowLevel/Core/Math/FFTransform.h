// Forward radix-2 FFT of one block of 8- or 16-bit PCM samples into a one-sided spectrum.
//
// Memory contract: Init allocates three float arrays of `size` entries (output, real, imaginary) as Arrays
// of MemoryTag 0; Compute allocates nothing; the destructor frees them. A process-wide quarter-turn table of
// 2048 cosines and sines is built by the first constructor and kept for the life of the process.
// Threads: no lock; one thread at a time per object. The first object is constructed on the main thread.
#pragma once

#include <cstdint>

#include "EngineCore/LowLevel/Core/Base/Array.h"

namespace Nalvora {
namespace EngineCore {

class FFTransform {
public:
    // Block of interleaved PCM samples, filled by the caller and read by Compute.
    struct SampleBlock {
        int32_t channel;         // 1 takes the second sample of each stereo frame, any other value the first
        const void* data;        // sample bytes, owned by the caller
        int32_t byteLength;      // bytes in data
        int32_t bytesPerSample;  // 1 (signed 8-bit) or 2 (signed little-endian 16-bit); other widths read -1
        uint8_t stereo;          // non-zero when a frame holds two samples
        int32_t cursor;          // byte offset of the next frame; Compute advances it past what it read
    };

    FFTransform();
    ~FFTransform();
    FFTransform(const FFTransform&) = delete;
    FFTransform& operator=(const FFTransform&) = delete;

    // Stores the rate (kept for the caller; the transform ignores it) and the largest block, and allocates
    // the arrays (size 0 leaves them absent). An array that cannot be allocated stays absent and Compute
    // then fails.
    void Init(int32_t sampleRate, int32_t size);

    // Reads every frame that remains after the block's cursor (a power-of-two count, at most the size),
    // transforms them and fills output[0 .. count/2 - 1]: with realOnly 2 * Re(X_k) / count, otherwise the
    // one-sided amplitude |X_0| / count, 2 * |X_k| / count. False, changing nothing (not even the cursor),
    // when an array is absent, the remaining frames exceed the size or are not a power of two, or the
    // block is malformed (no sample width, cursor outside the data). A block with nothing left gives
    // count 0, writes nothing and answers true.
    bool Compute(SampleBlock& block, bool realOnly);

    // --- Results, read directly by the caller (null before a successful Init) ---
    const float* GetOutput() const { return m_output.GetItems(); }
    const float* GetReal() const { return m_real.GetItems(); }
    const float* GetImaginary() const { return m_imaginary.GetItems(); }
    int32_t GetCount() const { return m_count; }
    int32_t GetSize() const { return m_size; }
    int32_t GetSampleRate() const { return m_sampleRate; }

private:
    void Transform(uint32_t stages);

    int32_t m_sampleRate;
    int32_t m_count;
    int32_t m_size;
    Array<float, kMemoryTagNone> m_output;
    Array<float, kMemoryTagNone> m_real;
    Array<float, kMemoryTagNone> m_imaginary;
};

}  // namespace EngineCore
}  // namespace Nalvora
