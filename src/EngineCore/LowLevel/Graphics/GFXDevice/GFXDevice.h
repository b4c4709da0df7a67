// The engine's one graphic device: the driver it runs on, the window render target and the current render
// target, the GPU-program switches, context-loss recovery and the frame statistics.
//
// This version knows the NULL driver (no graphics API, nothing drawn), which serves runs and tests that need
// no pixels; the OpenGL driver joins it behind the same operations.
//
// Memory contract: the Kernel creates the device with Memory::Alloc and placement new and destroys it at
// shut-down. The device holds one reference on the current render target and one on the window render
// target while it is initialized (the window target is both while it is current). Main thread only.
#pragma once

#include <cstdint>

#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/String.h"
#include "EngineCore/LowLevel/Core/Thread.h"

namespace Nalvora {
namespace EngineCore {

class GFXRenderTarget;
class PakFile;
class GFXVertexBuffer;
class GFXIndexBuffer;
class GFXTexture;

enum GFXDriverKind : uint8_t {
    kGFXDriverNone   = 0,
    kGFXDriverOpenGL = 1,
    kGFXDriverNULL   = 12,
};

// What the driver offers; all zero until a driver is initialized.
struct GFXDeviceCaps {
    uint32_t maxVertexProgramParameters;
    uint32_t maxVertexProgramLocalParameters;
    uint32_t maxVertexProgramEnvParameters;
    uint32_t maxTextureUnits;
    uint32_t maxFragmentProgramImageUnits;
    uint32_t maxTextureSize;
    uint32_t defaultRGBFormat;
    uint32_t defaultRGBAFormat;
    uint8_t hasVertexPrograms;
    uint8_t hasFragmentPrograms;
    uint8_t hasFixedFunctionPipeline;
    // Texture filtering limits: the highest anisotropy level and the largest level-of-detail bias magnitude.
    uint32_t maxAnisotropyLevel;
    float maxTextureLODBias;
};

// A display mode of the screen: width and height in pixels and a third value (the refresh rate where known).
struct GFXDisplayMode {
    uint16_t width;
    uint16_t height;
    uint16_t extra;
};

class GFXDevice {
public:
    // Uninitialized: no driver, no render target; the frame timer starts.
    GFXDevice();
    // Shuts the device down when it is initialized.
    ~GFXDevice();
    GFXDevice(const GFXDevice&) = delete;
    GFXDevice& operator=(const GFXDevice&) = delete;

    // --- Start and stop ---
    // Opens the window render target on the chosen driver and initializes the driver; true when the device
    // ended up initialized. forceNULLDriver selects the NULL driver; the OpenGL driver is not part of this
    // build, so any other choice fails with "Could not create 3D window".
    bool Initialize(int16_t x, int16_t y, uint16_t width, uint16_t height, uint8_t fullscreen, uint8_t secondModeByte,
                    uint8_t taps, uint8_t offscreen, uint32_t parentWindow, uint8_t failSafe, uint8_t windowOption,
                    uint8_t driverOption, uint8_t forceNULLDriver);
    // Releases the render targets and shuts the driver down ("Graphic device shutting down..."); true when
    // nothing was initialized or the driver shut down.
    bool Shutdown();
    bool IsInitialized() const { return m_initialized; }
    GFXDriverKind GetDriverKind() const { return m_driverKind; }
    const GFXDeviceCaps& GetCaps() const { return m_caps; }

    // --- Frames and render targets ---
    // Ends the frame on screen and moves the frame statistics on; does nothing while rendering is suspended.
    bool Present();
    // Makes the target current (retained; the previous one released). Null leaves no current target.
    bool SetRenderTarget(GFXRenderTarget* target);
    GFXRenderTarget* GetRenderTarget() const { return m_currentRenderTarget; }
    GFXRenderTarget* GetWindowRenderTarget() const { return m_windowRenderTarget; }
    void SetRenderingSuspended(bool suspended) { m_renderingSuspended = suspended; }
    bool IsRenderingSuspended() const { return m_renderingSuspended; }
    // Seconds of device life at the last Present (0 before the first one and from 86400 s on).
    float GetAnimationTime() const { return m_animationTime; }
    // Rotation of the views on the screen in degrees (0, 90, 180 or -90) and the screen's pixel aspect
    // ratio, which the HUD's aspect factor follows.
    int16_t GetViewportRotation() const { return m_viewportRotation; }
    void SetViewportRotation(int16_t degrees) { m_viewportRotation = degrees; }
    float GetScreenPixelAspectRatio() const { return m_screenPixelAspectRatio; }

    // --- GPU programs: whether draws use vertex and fragment programs ---
    bool UsesVertexPrograms() const { return m_useVertexPrograms != 0; }
    bool UsesFragmentPrograms() const { return m_useFragmentPrograms != 0; }
    void SetUseVertexPrograms(bool use) { m_useVertexPrograms = use ? 1 : 0; }
    void SetUseFragmentPrograms(bool use) { m_useFragmentPrograms = use ? 1 : 0; }

    // --- Settings the game options write (kept by the device; the drivers apply them when they draw) ---
    // Finishes (wait) or flushes the queued drawing; the NULL driver has none. Always true.
    bool Flush(bool wait);
    void SetSwapInterval(uint8_t interval) { m_swapInterval = interval; }
    uint8_t GetSwapInterval() const { return m_swapInterval; }
    // The smaller of the level and the caps' maximum.
    void SetAnisotropyLevel(uint32_t level);
    uint32_t GetAnisotropyLevel() const { return m_anisotropyLevel; }
    // The bias clamped to [-m, m], m being the caps' maximum.
    void SetTextureLODBias(float bias);
    float GetTextureLODBias() const { return m_textureLODBias; }
    void SetRenderingDisabled(bool disabled) { m_renderingDisabled = disabled; }
    bool IsRenderingDisabled() const { return m_renderingDisabled; }
    void SetDumpShaders(bool dump) { m_dumpShaders = dump; }
    bool GetDumpShaders() const { return m_dumpShaders; }
    void SetUseSlopeScaleDepthBias(bool use) { m_useSlopeScaleDepthBias = use; }
    bool GetUseSlopeScaleDepthBias() const { return m_useSlopeScaleDepthBias; }
    void SetMaxVertexLightsPerPass(uint8_t count) { m_maxVertexLightsPerPass = count; }
    uint8_t GetMaxVertexLightsPerPass() const { return m_maxVertexLightsPerPass; }
    void SetMaxPixelLightsPerPass(uint8_t count) { m_maxPixelLightsPerPass = count; }
    uint8_t GetMaxPixelLightsPerPass() const { return m_maxPixelLightsPerPass; }

    // --- Host queries and settings ---
    // The display adapter's name; "Unknown" on this platform.
    static String GetAdapterName() { return String("Unknown"); }
    // The screen's distinct display modes (the array emptied first) and, when `current` is given, its
    // current mode, read through one connection to the X display named by DISPLAY; false, with nothing,
    // when it cannot be opened. This version reports the screen's current size as its only mode (the
    // video-mode extension is missing on some X servers anyway).
    static bool GetDisplayModes(Array<GFXDisplayMode>& modes, GFXDisplayMode* current = nullptr);
    static bool GetCurrentDisplayMode(GFXDisplayMode& mode);
    // Packed red, green, blue, alpha from the high byte down.
    void SetClearColor(uint32_t color) { m_clearColor = color; }
    uint32_t GetClearColor() const { return m_clearColor; }
    // Lets go of the resources bound for drawing (the NULL driver binds none).
    void ReleaseBindings() {}
    // Loads the precompiled GPU programs a pack carries, for drivers that have such programs; the NULL
    // driver has none.
    void LoadPackedPrograms(PakFile* /*pack*/) {}

    // --- Window and full screen ---
    // Full screen keeps the desktop's size and never changes the display mode: the window covers the screen.
    // Both answer false while the device has no window render target.
    bool SwitchToFullscreen(uint16_t width, uint16_t height);
    bool SwitchToWindowed();
    // The window render target's actual mode (false without one).
    bool IsFullscreen() const;

    // --- Context loss ---
    // Set by a driver whose graphics context can be lost; neither driver of this build sets it.
    bool CanLoseContext() const { return m_canLoseContext; }
    void SetCanLoseContext(bool canLose) { m_canLoseContext = canLose; }
    // Rebuilds the GPU side of every listed buffer and texture and the GPU programs after a lost context.
    bool RestoreAfterContextLoss(uint32_t vertexBufferCount, GFXVertexBuffer* const* vertexBuffers,
                                 uint32_t indexBufferCount, GFXIndexBuffer* const* indexBuffers,
                                 uint32_t textureCount, GFXTexture* const* textures);

private:
    // --- NULL driver ---
    GFXRenderTarget* CreateWindowRenderTarget_NULL(int16_t x, int16_t y, uint16_t width, uint16_t height,
                                                   uint8_t fullscreen, uint8_t secondModeByte);
    bool Initialize_NULL();
    bool Shutdown_NULL();

    GFXDriverKind m_driverKind;
    bool m_initialized;
    bool m_renderingSuspended;
    bool m_canLoseContext;
    uint8_t m_useVertexPrograms;
    uint8_t m_useFragmentPrograms;
    GFXDeviceCaps m_caps;
    GFXRenderTarget* m_currentRenderTarget;
    GFXRenderTarget* m_windowRenderTarget;
    int16_t m_viewportRotation;
    float m_screenPixelAspectRatio;

    // --- Settings the game options write ---
    uint32_t m_clearColor = 0x000000FFu;
    uint32_t m_anisotropyLevel;
    float m_textureLODBias;
    uint8_t m_swapInterval;
    uint8_t m_maxVertexLightsPerPass;
    uint8_t m_maxPixelLightsPerPass;
    bool m_renderingDisabled;
    bool m_dumpShaders;
    bool m_useSlopeScaleDepthBias;

    // --- Frame statistics ---
    Timer m_frameTimer;
    float m_animationTime;
    uint32_t m_drawCalls;
    uint32_t m_lastFrameDrawCalls;
};

}  // namespace EngineCore
}  // namespace Nalvora
