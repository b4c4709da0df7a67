// The pixel buffer: its block of pixels and the pointer a lock hands out.
#include "EngineCore/LowLevel/Graphics/GFXPixelBuffer.h"

#include <cstring>
#include <new>

#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Images/ImageUtils.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// Names the allocation's source in AllocateSizedBlock, in place of the __FILE__ path.
constexpr const char* kPixelBufferSource = "src/EngineCore/LowLevel/Graphics/GFXPixelBuffer";

// Returns 0 for an unknown format, which Create uses as its validity test.
uint32_t BytesPerPixel(uint32_t format) {
    switch (format) {
        case kGFXPixelBufferFormatRGB:
        case kGFXPixelBufferFormatBGR: return 3;
        case kGFXPixelBufferFormatRGBA:
        case kGFXPixelBufferFormatBGRA: return 4;
        default: return 0;
    }
}

}  // namespace

// Everything that can be checked without memory is checked first, and *out is set only once the
// pixels exist, so a caller never receives a half-made buffer.
bool GFXPixelBuffer::Create(uint32_t pixelCount, uint32_t format, GFXPixelBuffer** out) {
    *out = nullptr;
    const uint32_t bytesPerPixel = BytesPerPixel(format);
    if (bytesPerPixel == 0) {
        Log::Error(kLogCategoryNone, "Unknown pixel buffer pixel format");
        return false;
    }
    // The product is taken in 64 bits: 0x40000000 pixels of 4 bytes would wrap to 0 in 32 bits and
    // pass the limit. The limit also leaves room for the block's header.
    const uint64_t size = static_cast<uint64_t>(pixelCount) * bytesPerPixel;
    if (size > UINT32_MAX - ImageUtils::kBlockHeaderSize) {
        Log::Error(kLogCategoryNone, "Not enough memory to allocate pixel buffer data");
        return false;
    }
    GFXPixelBuffer* buffer = Memory::New<GFXPixelBuffer>(kMemoryTagTextures);
    if (buffer == nullptr) {
        Log::Error(kLogCategoryNone, "Not enough memory to allocate pixel buffer");
        return false;
    }
    // AllocateData computes its size from these members, so they must be set before it is called.
    buffer->m_pixelCount = pixelCount;
    buffer->m_format = format;
    buffer->m_bytesPerPixel = bytesPerPixel;
    if (!buffer->AllocateData()) {
        // Drops the only reference, which destroys the buffer.
        buffer->Release();
        return false;
    }
    *out = buffer;
    return true;
}

GFXPixelBuffer::~GFXPixelBuffer() { DestroyData(); }

bool GFXPixelBuffer::AllocateData() {
    // An existing block is kept with its contents; it is not zeroed again.
    if (m_data != nullptr) return true;
    // The size fits 32 bits with its header: Create checked it for this count and format.
    const uint32_t size = m_pixelCount * m_bytesPerPixel;
    if (!AllocateSizedBlock(&m_data, size, false, kPixelBufferSource, __LINE__, kMemoryTagTextures)) {
        Log::Error(kLogCategoryNone, "Not enough memory to allocate pixel buffer data");
        return false;
    }
    // A read-back clipped to a smaller frame leaves part of the block unwritten: it reads as black.
    if (m_data != nullptr) std::memset(m_data, 0, size);
    return true;
}

void GFXPixelBuffer::DestroyData() {
    // A pointer handed out by Lock points into this block, so it is cleared together with it.
    if (m_data != nullptr) FreeSizedBlock(&m_data, false);
    m_lockPointer = nullptr;
    m_lockMode = 0;
}

uint8_t* GFXPixelBuffer::Lock(uint32_t mode, uint32_t firstPixel, uint32_t count) {
    // Cleared first, so a refused lock does not leave the pointer of an earlier one behind.
    m_lockPointer = nullptr;
    if (m_pixelCount == 0) {
        Log::Warning(kLogCategoryDebug, "Locking an empty pixel buffer");
        return nullptr;
    }
    if (m_data == nullptr || firstPixel >= m_pixelCount) return nullptr;
    // With 100 pixels and firstPixel 90, a count of 0 becomes 10 and a count of 11 is refused. The
    // test above keeps the subtraction from going below zero, and comparing with the remainder
    // avoids an overflow in firstPixel + count.
    if (count == 0) count = m_pixelCount - firstPixel;
    if (count > m_pixelCount - firstPixel) return nullptr;
    // The mode is only recorded for GetLockMode; it does not restrict what the pointer can be used
    // for.
    m_lockMode = mode;
    // The offset is in bytes: pixel 10 of a 3-byte format starts at byte 30.
    m_lockPointer = m_data + static_cast<size_t>(firstPixel) * m_bytesPerPixel;
    return m_lockPointer;
}

// Only the record of the lock is cleared. The pixels stay, and nothing has to be copied back
// because the caller wrote straight into the block.
void GFXPixelBuffer::Unlock() {
    m_lockMode = 0;
    m_lockPointer = nullptr;
}

}  // namespace EngineCore
}  // namespace Nalvora
