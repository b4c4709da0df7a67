// A reference-counted block of pixels in main memory, the frame read back from the graphic device
// (GFXRenderTarget::CopyToPixelBuffer) on its way to an image file. It has no GPU side: a lock only hands out a
// pointer into the block.
//
// Memory contract: the object is made with Memory::New<GFXPixelBuffer> under kMemoryTagTextures, the pixels
// one sized block (AllocateSizedBlock) of pixel count × bytes per pixel under the same tag, zero-filled when
// made; the last Release frees both. Main thread only.
#pragma once

#include <cstdint>

#include "EngineCore/LowLevel/Core/Base/RefCounter.h"

namespace Nalvora {
namespace EngineCore {

// Byte order of one pixel.
enum GFXPixelBufferFormat : uint32_t {
    kGFXPixelBufferFormatRGB  = 1,
    kGFXPixelBufferFormatRGBA = 2,
    kGFXPixelBufferFormatBGR  = 3,
    kGFXPixelBufferFormatBGRA = 4,
};

class GFXPixelBuffer : public RefCounter {
public:
    // A buffer of pixelCount pixels of the format (count 1) in *out. False, *out null, for a format outside
    // 1..4 ("Unknown pixel buffer pixel format"), a block too large to count, or memory that runs out. A
    // count of 0 gives a buffer without pixels.
    static bool Create(uint32_t pixelCount, uint32_t format, GFXPixelBuffer** out);
    // Frees the pixels.
    ~GFXPixelBuffer() override;

    uint32_t Release() override { return ReleaseObject(this, kMemoryTagTextures); }

    // Pointer to pixel firstPixel for count pixels (0: up to the end), the mode (1 read, 2 write, 3 both)
    // recorded. Null for an empty buffer (warned "Locking an empty pixel buffer"), for a range that leaves
    // the buffer and while DestroyData left it without a block.
    uint8_t* Lock(uint32_t mode, uint32_t firstPixel, uint32_t count);
    void Unlock();

    // A zeroed block of pixel count x bytes per pixel (none for 0 pixels, with success); true when the buffer
    // already holds one. False, after "Not enough memory to allocate pixel buffer data", when it cannot be made.
    bool AllocateData();
    // Frees the block (a lock with it); the pixel count and format stay, so AllocateData can make it again.
    void DestroyData();

    uint32_t GetPixelCount() const { return m_pixelCount; }
    uint32_t GetFormat() const { return m_format; }
    uint32_t GetBytesPerPixel() const { return m_bytesPerPixel; }
    uint32_t GetLockMode() const { return m_lockMode; }
    uint8_t* GetLockPointer() const { return m_lockPointer; }

private:
    friend class Memory;  // Create makes the buffer through Memory::New
    GFXPixelBuffer() = default;

    uint32_t m_pixelCount = 0;
    uint32_t m_bytesPerPixel = 0;
    uint32_t m_format = 0;
    uint32_t m_lockMode = 0;
    uint8_t* m_data = nullptr;
    uint8_t* m_lockPointer = nullptr;
};

}  // namespace EngineCore
}  // namespace Nalvora
