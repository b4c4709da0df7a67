// The video capture device: keeps the capture settings scripts choose, lists the capture devices, and brings
// captured frames to the HUD's video capture components (through the capture texture) and to a pixel map that the
// game updates once per frame.
//
// The capture is done by the platform layer (VIDDeviceThread), which captures nothing on this platform: the list is
// empty, opening fails and no frame arrives, while the settings are still kept and read back. The Kernel creates
// the one device at start-up; Shutdown closes the capture and may run several times; the destructor closes it too
// and destroys the platform layer.
//
// Memory contract: the two frame buffers (the capture texture's, texture width x height x its bytes per pixel, and
// the pixel map's, 4 bytes per pixel) are sized blocks of kMemoryTagVideo, made when a texture or a target is set
// up and again only when a frame outgrows them, and freed when the capture closes. The capture texture is a
// temporary texture resource. Main thread only.
#pragma once

#include <cstdint>

#include "EngineCore/LowLevel/Core/Base/Thread.h"
#include "EngineCore/LowLevel/Video/VIDDeviceThread.h"

namespace Nalvora {
namespace EngineCore {

class GFXPixelMap;
class GFXTexture;

class VIDDevice {
public:
    // Byte 0 the device count, then 256 slots of 8 bytes, each a zero-terminated name of at most 7 characters.
    static constexpr uint32_t kDeviceSlotSize = 8;
    static constexpr uint32_t kDeviceListSize = 1 + 256 * kDeviceSlotSize;
    static constexpr uint16_t kDefaultCaptureWidth = 320;
    static constexpr uint16_t kDefaultCaptureHeight = 240;
    static constexpr uint8_t kDefaultCaptureRate = 15;

    // The defaults (15 frames per second, 320 x 240, device 0, flip on), the device list enumerated; initialized.
    VIDDevice();
    ~VIDDevice();
    VIDDevice(const VIDDevice&) = delete;
    VIDDevice& operator=(const VIDDevice&) = delete;

    // --- Life ---
    bool Initialize();
    bool IsInitialized() const { return m_initialized; }
    // Closes the capture (when initialized); true.
    bool Shutdown();

    // --- Settings ---
    // Frames per second; 0 stores 1.
    void SetCaptureRate(uint8_t rate) { m_captureRate = rate != 0 ? rate : 1; }
    uint8_t GetCaptureRate() const { return m_captureRate; }
    void SetCaptureWidth(uint16_t width) { m_captureWidth = width; }
    uint16_t GetCaptureWidth() const { return m_captureWidth; }
    void SetCaptureHeight(uint16_t height) { m_captureHeight = height; }
    uint16_t GetCaptureHeight() const { return m_captureHeight; }
    // Ignored while the capture is open.
    void SetActiveCaptureDevice(uint8_t index);
    uint8_t GetActiveCaptureDevice() const { return m_activeDevice; }
    // Stored and handed to the platform layer.
    void SetCaptureHorizontalFlip(bool flip);
    bool GetCaptureHorizontalFlip() const { return m_flip; }

    // --- Queries ---
    // The platform frame size while the capture is open; else 0 x 0 and false.
    bool GetCaptureSize(uint16_t& width, uint16_t& height) const;
    // The device list (kDeviceListSize bytes), its count byte and the name of device index & 0xFF (empty when the
    // device does not exist).
    const uint8_t* GetDeviceList() const { return m_deviceList; }
    uint8_t GetDeviceCount() const { return m_deviceList[0]; }
    const char* GetDeviceName(uint32_t index) const;
    // For a platform layer that fills the list: the count, and a name cut to 7 characters.
    void SetDeviceCount(uint8_t count) { m_deviceList[0] = count; }
    void SetDeviceName(uint8_t index, const char* name);
    // Clears the list; a platform without cameras lists none.
    void EnumerateDevices();
    // Whether the platform capture is open.
    bool IsCapturing() const { return m_open; }
    uint32_t GetCaptureUserCount() const { return m_users; }
    GFXPixelMap* GetPixelMapTarget() const { return m_pixelMapTarget; }

    // --- Consumers ---
    // One more user of the capture (a video capture component); opens the capture with the first. False, with no
    // user counted, when it cannot be opened (always on this platform).
    bool OpenCapture();
    // One user fewer; the last one closes the capture unless a pixel map is being fed. Releasing more often than
    // opening leaves 0 users.
    void ReleaseCapture();
    // Opens the platform capture without counting a user; false when it cannot be opened.
    bool EnsureCaptureOpen();
    // The power-of-two texture showing the capture (each side the smallest power of two above the frame's), opaque
    // black until the first frame; uploads the newest frame into it. Null while the capture is closed, has no
    // users or no frame size (the texture is then released).
    GFXTexture* GetCaptureTexture();
    // The sizing half of GetCaptureTexture: (re)makes the texture and its frame buffer when the frame outgrew
    // them; false when there is no texture afterwards.
    bool UpdateCaptureTextureSize(uint16_t frameWidth, uint16_t frameHeight);
    // Feeds the pixel map with frames (a reference is held), opening the capture when needed. False for a null
    // map, a capture that cannot be opened or a frame buffer that cannot be made.
    bool StartCaptureToPixelMap(GFXPixelMap* pixelMap);
    // Stops feeding the pixel map; closes the capture when no component holds it.
    void StopCapture();
    // The frame step: at most once per 1 / rate seconds, copies the newest frame into the pixel map target (a
    // frame larger than the map is cropped to it) and uploads it. False when not initialized.
    bool Update();
    // The game's stop: StopCapture, then rate, size and device return to their defaults (the flip is kept).
    void ReleasePixelMapTarget();
    // Copies the newest frame into the buffer (capacity bytes) while the capture is open; false when there is none.
    bool ReadFrame(uint8_t* buffer, uint32_t capacity);

    // --- Test seams ---
    // The platform layer, where a test puts its frame source.
    VIDDeviceThread& GetPlatformLayer() { return m_thread; }
    // The timer pacing the pixel map's frames; a test moves its start back instead of waiting.
    Timer& GetFrameTimer() { return m_frameTimer; }
    // The capture texture's frame buffer (null when there is none) and its size in bytes.
    const uint8_t* GetCaptureTextureFrame() const { return m_textureFrame; }
    uint32_t GetCaptureTextureFrameSize() const { return m_textureFrameSize; }

private:
    // Closes the platform capture and releases the texture, the target and both frame buffers; no users left.
    void CloseCapture();
    void ReleaseCaptureTexture();
    void FreePixelMapFrame();

    uint8_t m_deviceList[kDeviceListSize];
    bool m_initialized = false;
    bool m_open = false;
    bool m_flip = true;
    VIDDeviceThread m_thread;
    uint32_t m_users = 0;
    uint8_t* m_textureFrame = nullptr;
    uint32_t m_textureFrameSize = 0;
    GFXTexture* m_captureTexture = nullptr;
    uint8_t* m_pixelMapFrame = nullptr;
    uint32_t m_pixelMapFrameSize = 0;
    GFXPixelMap* m_pixelMapTarget = nullptr;
    Timer m_frameTimer;
    uint16_t m_captureWidth = kDefaultCaptureWidth;
    uint16_t m_captureHeight = kDefaultCaptureHeight;
    uint8_t m_captureRate = kDefaultCaptureRate;
    uint8_t m_activeDevice = 0;
};

}  // namespace EngineCore
}  // namespace Nalvora
