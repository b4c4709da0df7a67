// The video capture device's settings, its users, the capture texture and the pixel map fed once per frame.
#include "EngineCore/LowLevel/Video/VIDDevice.h"

#include <cstring>

#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelMap.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// Opaque black in 4-byte pixels.
constexpr uint8_t kBlackPixel[4] = {0, 0, 0, 255};

// The smallest power of two strictly above the side (2 for 0 and 1).
uint32_t PowerOfTwoAbove(uint32_t side) {
    // Doubling starts at 2 and goes on while p does not exceed the side, so an exact power moves
    // up a step: 240 gives 256, but 256 gives 512. Sides from 32768 up give 65536, which no longer
    // fits 16 bits.
    uint32_t p = 2;
    while (p <= side) p <<= 1;
    return p;
}

// A block of size bytes (kMemoryTagVideo) holding the 4 bytes of opaque black over and over; null for size 0
// or when memory is short.
uint8_t* AllocBlackFrame(uint32_t size) {
    if (size == 0) return nullptr;
    uint8_t* block = static_cast<uint8_t*>(Memory::Alloc(size, kMemoryTagVideo, __FILE__, __LINE__));
    if (block == nullptr) return nullptr;
    // The low two bits of i pick the channel, so bytes 3, 7, 11 and so on become 255 and the rest
    // 0.
    for (uint32_t i = 0; i < size; ++i) block[i] = kBlackPixel[i & 3];
    return block;
}

void FreeFrame(uint8_t*& block, uint32_t& size) {
    // Memory::Free takes the size too, so the stored size must still be the allocated one. Both
    // references are reset afterwards, which turns a second call into a no-op.
    if (block != nullptr) Memory::Free(block, size, kMemoryTagVideo);
    block = nullptr;
    size = 0;
}

}  // namespace

VIDDevice::VIDDevice() {
    m_thread.SetFlip(m_flip);
    // m_deviceList has no initializer of its own; this call gives it a zero count and empty names.
    EnumerateDevices();
    Initialize();
}

VIDDevice::~VIDDevice() { Shutdown(); }

bool VIDDevice::Initialize() {
    m_initialized = true;
    return true;
}

bool VIDDevice::Shutdown() {
    // m_initialized stays set, so another call runs CloseCapture again, which then finds null
    // pointers and a closed platform layer.
    if (m_initialized) CloseCapture();
    return true;
}

// --- Settings and the device list ---

void VIDDevice::SetActiveCaptureDevice(uint8_t index) {
    if (!m_open) m_activeDevice = index;
}

void VIDDevice::SetCaptureHorizontalFlip(bool flip) {
    m_flip = flip;
    m_thread.SetFlip(flip);
}

bool VIDDevice::GetCaptureSize(uint16_t& width, uint16_t& height) const {
    if (m_initialized && m_open) return m_thread.GetFrameSize(width, height);
    width = height = 0;
    return false;
}

const char* VIDDevice::GetDeviceName(uint32_t index) const {
    // Slot n starts at byte 1 + 8n: slot 1 at byte 9, slot 255 at byte 2041. The mask keeps the
    // read inside the list, so index 256 reads slot 0.
    return reinterpret_cast<const char*>(m_deviceList + 1 + (index & 0xFF) * kDeviceSlotSize);
}

void VIDDevice::SetDeviceName(uint8_t index, const char* name) {
    char* slot = reinterpret_cast<char*>(m_deviceList + 1 + index * kDeviceSlotSize);
    // strncpy adds no terminator when the name fills its limit; the zeroed eighth byte ends such a
    // name. A null name leaves the slot empty.
    memset(slot, 0, kDeviceSlotSize);
    if (name != nullptr) strncpy(slot, name, kDeviceSlotSize - 1);
}

void VIDDevice::EnumerateDevices() { memset(m_deviceList, 0, sizeof(m_deviceList)); }

// --- Opening and closing ---

bool VIDDevice::EnsureCaptureOpen() {
    if (!m_initialized) return false;
    // The device, size and rate reach the platform layer only here, so a new width or height has
    // no effect on a capture that is already open.
    if (!m_open) m_open = m_thread.Open(m_activeDevice, m_captureWidth, m_captureHeight, m_captureRate);
    return m_open;
}

bool VIDDevice::OpenCapture() {
    if (!EnsureCaptureOpen()) return false;
    ++m_users;
    return true;
}

void VIDDevice::ReleaseCapture() {
    // Counts 0 and 1 share this branch, which keeps the unsigned count from wrapping below zero.
    // With a pixel map still fed, the capture stays open at 0 users and StopCapture closes it
    // later.
    if (m_users < 2) {
        m_users = 0;
        if (m_pixelMapTarget == nullptr) CloseCapture();
    } else {
        --m_users;
    }
}

void VIDDevice::CloseCapture() {
    m_open = false;
    ReleaseCaptureTexture();
    // Gives back the reference StartCaptureToPixelMap took.
    if (m_pixelMapTarget != nullptr) m_pixelMapTarget->Release();
    m_pixelMapTarget = nullptr;
    // Users are dropped all at once, so a ReleaseCapture that comes afterwards finds 0 and takes
    // its first branch.
    m_users = 0;
    FreePixelMapFrame();
    m_thread.Close();
}

void VIDDevice::ReleaseCaptureTexture() {
    if (m_captureTexture != nullptr) m_captureTexture->Release();
    m_captureTexture = nullptr;
    FreeFrame(m_textureFrame, m_textureFrameSize);
}

void VIDDevice::FreePixelMapFrame() { FreeFrame(m_pixelMapFrame, m_pixelMapFrameSize); }

bool VIDDevice::ReadFrame(uint8_t* buffer, uint32_t capacity) {
    return m_initialized && m_open && m_thread.ReadFrame(buffer, capacity);
}

// --- The capture texture ---

GFXTexture* VIDDevice::GetCaptureTexture() {
    uint16_t width;
    uint16_t height;
    if (!m_open || m_users == 0 || !m_initialized || !m_thread.GetFrameSize(width, height)) {
        ReleaseCaptureTexture();
        return nullptr;
    }
    if (!UpdateCaptureTextureSize(width, height)) return nullptr;
    // When no new frame waits, the upload is skipped and the texture keeps its earlier picture.
    // The frame's own size is passed, since the texture is usually larger: 320 x 240 sits in 512 x
    // 256.
    if (m_textureFrame != nullptr && ReadFrame(m_textureFrame, m_textureFrameSize)) {
        m_captureTexture->Upload(m_textureFrame, 0, 0, 0, width, height, 1, 1);
    }
    return m_captureTexture;
}

bool VIDDevice::UpdateCaptureTextureSize(uint16_t frameWidth, uint16_t frameHeight) {
    // A texture that is big enough is kept, even when the frame shrinks or exactly equals a side,
    // so a changing frame size does not remake it each time.
    if (m_captureTexture != nullptr && frameWidth <= m_captureTexture->GetWidth() &&
        frameHeight <= m_captureTexture->GetHeight()) {
        return true;
    }
    ReleaseCaptureTexture();
    ResourceFactory* factory = GetResourceFactory();
    Resource* resource = factory != nullptr ? factory->CreateTemporaryResource(kResourceTypeTexture) : nullptr;
    if (resource == nullptr) return false;
    m_captureTexture = static_cast<GFXTexture*>(resource);
    const uint32_t width = PowerOfTwoAbove(frameWidth);
    const uint32_t height = PowerOfTwoAbove(frameHeight);
    // Create takes 16-bit sides; without this test 65536 would be cast to 0.
    if (width > 0xFFFF || height > 0xFFFF ||
        !m_captureTexture->Create(static_cast<uint16_t>(width), static_cast<uint16_t>(height), 1, 1, 0, 0, nullptr,
                                  0, 1)) {
        ReleaseCaptureTexture();
        return false;
    }
    // Computed in 64 bits because 32768 x 32768 x 4 is exactly 2^32, which would wrap to 0 in 32
    // bits.
    const uint64_t size = static_cast<uint64_t>(width) * height * m_captureTexture->GetBytesPerPixel();
    if (size > 0xFFFFFFFFu) {
        ReleaseCaptureTexture();
        return false;
    }
    m_textureFrameSize = static_cast<uint32_t>(size);
    m_textureFrame = AllocBlackFrame(m_textureFrameSize);
    if (m_textureFrame == nullptr) {
        // AllocBlackFrame returns null for size 0 as well as for lack of memory. The first keeps
        // the texture without a buffer, the second drops it.
        const bool empty = m_textureFrameSize == 0;
        m_textureFrameSize = 0;
        if (!empty) {
            ReleaseCaptureTexture();
            return false;
        }
        return true;
    }
    // The texture shows opaque black until the first frame arrives.
    m_captureTexture->Upload(m_textureFrame, 0, 0, 0, 0, 0, 1, 1);
    return true;
}

// --- The pixel map target ---

bool VIDDevice::StartCaptureToPixelMap(GFXPixelMap* pixelMap) {
    if (pixelMap == nullptr || !EnsureCaptureOpen()) return false;
    if (m_pixelMapTarget != nullptr) m_pixelMapTarget->Release();
    pixelMap->AddRef();
    m_pixelMapTarget = pixelMap;
    FreePixelMapFrame();
    const uint32_t size = static_cast<uint32_t>(pixelMap->GetWidth()) * pixelMap->GetHeight() * 4;
    // An empty map is still accepted as the target; with no frame buffer, Update returns early for
    // it.
    if (size == 0) return true;
    m_pixelMapFrame = AllocBlackFrame(size);
    if (m_pixelMapFrame == nullptr) {
        m_pixelMapTarget->Release();
        m_pixelMapTarget = nullptr;
        return false;
    }
    m_pixelMapFrameSize = size;
    return true;
}

void VIDDevice::StopCapture() {
    if (m_pixelMapTarget == nullptr) return;
    m_pixelMapTarget->Release();
    m_pixelMapTarget = nullptr;
    FreePixelMapFrame();
    // Components counted by OpenCapture keep the capture running; one opened just for the pixel
    // map ends here.
    if (m_users == 0) CloseCapture();
}

bool VIDDevice::Update() {
    if (!m_initialized) return false;
    if (!m_open || m_pixelMapTarget == nullptr || m_pixelMapFrame == nullptr) return true;
    m_frameTimer.Update();
    // At the default rate of 15 this is about 0.067 seconds.
    const float interval = m_captureRate != 0 ? 1.0f / m_captureRate : 0.0f;
    if (m_frameTimer.GetElapsed() < interval) return true;
    // Reset before the frame is fetched, so a turn without a frame also waits a full interval
    // before the next try.
    m_frameTimer.Reset();

    uint16_t width;
    uint16_t height;
    if (!m_thread.GetFrameSize(width, height) || width == 0 || height == 0) return true;
    // A frame larger than the map is read whole, then cropped to the map's width (CopyPixels crops the height).
    const uint64_t frameSize = static_cast<uint64_t>(width) * height * 4;
    // The buffer starts at the map's size, and ReadFrame refuses a frame that does not fit. A 640
    // x 480 frame needs 1228800 bytes where a 320 x 240 map gave 307200. The new block is made
    // before the old one is freed, so a failed allocation leaves the buffer usable.
    if (frameSize > m_pixelMapFrameSize) {
        if (frameSize > 0xFFFFFFFFu) return true;
        uint8_t* larger = static_cast<uint8_t*>(
            Memory::Alloc(static_cast<uint32_t>(frameSize), kMemoryTagVideo, __FILE__, __LINE__));
        if (larger == nullptr) return true;
        FreePixelMapFrame();
        m_pixelMapFrame = larger;
        m_pixelMapFrameSize = static_cast<uint32_t>(frameSize);
    }
    if (!ReadFrame(m_pixelMapFrame, m_pixelMapFrameSize)) return true;
    const uint16_t mapWidth = m_pixelMapTarget->GetWidth();
    const uint16_t croppedWidth = width < mapWidth ? width : mapWidth;
    if (croppedWidth < width) {
        // Packs the rows in place, as CopyPixels is given the cropped width as row length. Row 0
        // already lies right; cropping 640 to 320 moves row 1 from byte 2560 to 1280. Going
        // upwards never overwrites a row still to be moved, and memmove is needed because a slight
        // crop makes a row's old and new places overlap.
        for (uint32_t row = 1; row < height; ++row) {
            memmove(m_pixelMapFrame + static_cast<size_t>(row) * croppedWidth * 4,
                    m_pixelMapFrame + static_cast<size_t>(row) * width * 4, static_cast<size_t>(croppedWidth) * 4);
        }
    }
    if (m_pixelMapTarget->Lock()) {
        m_pixelMapTarget->CopyPixels(m_pixelMapFrame, croppedWidth, height);
        m_pixelMapTarget->Unlock(true);
    }
    return true;
}

void VIDDevice::ReleasePixelMapTarget() {
    StopCapture();
    // The fields are assigned directly: with users left the capture is still open, and
    // SetActiveCaptureDevice would ignore the change. The rate paces Update at once, the others
    // count at the next opening.
    m_captureRate = kDefaultCaptureRate;
    m_captureWidth = kDefaultCaptureWidth;
    m_captureHeight = kDefaultCaptureHeight;
    m_activeDevice = 0;
}

}  // namespace EngineCore
}  // namespace Nalvora
