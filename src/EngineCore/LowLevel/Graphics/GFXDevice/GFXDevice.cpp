// The graphic device's lifetime (construction, Initialize, Shutdown, destruction), frames and render targets,
// its settings and shared objects, the per-draw state the renderer resets, and the content dump.
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"

#include <time.h>

#include <cmath>
#include <cstring>
#include <new>

#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Math/MathUtils.h"
#include "EngineCore/LowLevel/Core/System/System.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceState.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceDetail.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// Seconds of device life after which the animation time starts again from 0.
constexpr float kAnimationTimeLimit = 86400.0f;
const char* const kRule = "--------------------------------------------";
// Room reserved at construction for the joint matrices of a skinned draw.
constexpr uint32_t kSkinningMatrixReserve = 64;

const char* const kDumpRule = "========================================================";

// Releases a retained object held in a slot and clears the slot.
double MonotonicSeconds() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + now.tv_nsec * 1e-9;
}

void SleepSeconds(double seconds) {
    if (seconds <= 0.0) return;
    timespec wait;
    wait.tv_sec = static_cast<time_t>(seconds);
    wait.tv_nsec = static_cast<long>((seconds - static_cast<double>(wait.tv_sec)) * 1e9);
    // A signal cuts the wait short; the frame then simply comes a little early.
    nanosleep(&wait, nullptr);
}

template <typename T>
void ReleaseSlot(T*& slot) {
    if (slot == nullptr) return;
    slot->Release();
    slot = nullptr;
}

// Releases every buffer a generated-buffer table holds and empties it with its storage.
template <typename Table>
void ReleaseTableBuffers(Table& table) {
    for (uint32_t i = 0; i < table.GetCount(); ++i) ReleaseSlot(table.GetValueAt(i));
    table.Clear(true);
}

}  // namespace

// --- Construction and destruction ---

GFXDevice::GFXDevice()
    : m_driverKind(kGFXDriverNone),
      m_initialized(0),
      m_renderingSuspended(0),
      m_caps((new (m_stateStorage) State())->caps),
      m_shared(reinterpret_cast<State*>(m_stateStorage)->shared),
      m_frame(reinterpret_cast<State*>(m_stateStorage)->frame),
      m_drawFlags(reinterpret_cast<State*>(m_stateStorage)->drawFlags),
      m_currentFrame(reinterpret_cast<State*>(m_stateStorage)->currentFrame),
      m_lastFrame(reinterpret_cast<State*>(m_stateStorage)->lastFrame),
      m_pacing(reinterpret_cast<State*>(m_stateStorage)->pacing),
      m_animationTime(0.0f),
      m_saveProgramFiles(0),
      m_programTextCapacity(0),
      m_programClock(nullptr),
      m_packedProgramDriverKind(0),
      m_textureLodBias(0.0f),
      m_swapInterval(0),
      m_batch2D(reinterpret_cast<State*>(m_stateStorage)->batch2D),
      m_mapStageMemos(reinterpret_cast<State*>(m_stateStorage)->mapStageMemos),
      m_passMemo(reinterpret_cast<State*>(m_stateStorage)->passMemo) {
    static_assert(sizeof(State) <= kStateStorageBytes, "GFXDevice::kStateStorageBytes must hold GFXDevice::State");
    static_assert(alignof(State) <= 16, "GFXDevice::State needs a stronger alignment than its storage");
    m_pacing.now = &MonotonicSeconds;
    m_pacing.sleep = &SleepSeconds;
    std::memset(m_frame.inverseViewMatrix.m, 0, sizeof(m_frame.inverseViewMatrix.m));
    std::memset(m_frame.inverseWorldMatrix.m, 0, sizeof(m_frame.inverseWorldMatrix.m));
    std::memset(m_frame.shadowExtraMatrix.m, 0, sizeof(m_frame.shadowExtraMatrix.m));
    m_frame.skinningMatrices.Grow(kSkinningMatrixReserve);
    Detail::BuildAmbientOcclusionKernel(*this);
}

GFXDevice::~GFXDevice() {
    if (m_initialized) Shutdown();
    // A device that was never initialized may still hold what was given to it.
    Detail::ReleaseAll(*this);
    reinterpret_cast<State*>(m_stateStorage)->~State();
}

void GFXDevice::Detail::BuildAmbientOcclusionKernel(GFXDevice& device) {
    // The same table on every run, without disturbing either engine generator.
    const int32_t randomSeed = GetRandomSeed();
    const uint32_t gaussianSeed = GetGaussianSeed();
    SetRandomSeed(1);
    SetGaussianSeed(1);
    for (Vector4& entry : device.m_shared.ambientOcclusionKernel) {
        // Four draws in this order: the length, z, then the two sideways components.
        const float length = std::fabs(GaussianRandom(0.0f, 0.75f) + 0.25f);
        const float z = RandomFloat() * 0.5f + 0.5f;
        const float a = GaussianRandom(0.0f, 1.0f);
        const float b = GaussianRandom(0.0f, 1.0f);
        const float squared = b * b + a * a + z * z;
        if (squared > 1e-10f) {
            const float scale = length / std::sqrt(squared);
            entry = Vector4(b * scale, a * scale, z * scale, 0.0f);
        } else {
            entry = Vector4(0.0f, 0.0f, 0.0f, 0.0f);
        }
    }
    SetRandomSeed(randomSeed);
    SetGaussianSeed(gaussianSeed);
}

// --- Start and stop ---

// Writes the start-up report (build, type sizes, processor, adapter, display modes), opens the window render
// target on the chosen driver and initializes the driver; true when the device ended up initialized.
// forceNULLDriver selects the NULL driver; otherwise OpenGL (a GLX window with its two contexts; parentWindow,
// when not 0, is the X window to draw into). The offscreen flag goes to the window target's offscreen
// buffers; failSafe turns the advanced OpenGL features and multisampling off.
bool GFXDevice::Initialize(int16_t x, int16_t y, uint16_t width, uint16_t height, uint8_t fullscreen,
                           uint8_t secondModeByte, uint8_t taps, uint8_t offscreen, uint32_t parentWindow,
                           uint8_t failSafe, uint8_t windowOption, uint8_t driverOption, uint8_t forceNULLDriver) {
    Detail::LogStartupReport(*this, width, height, taps);
    m_driverKind = forceNULLDriver ? kGFXDriverNULL : Detail::ChooseDriver(failSafe, windowOption, driverOption);

    GFXRenderTarget* window = Detail::CreateWindowRenderTarget(*this, x, y, width, height, fullscreen, secondModeByte,
                                                               failSafe ? 0 : taps, parentWindow, windowOption);
    if (window == nullptr) {
        Log::Warning(kLogCategoryRendering, "Could not create 3D window");
        return false;
    }
    // The creation reference becomes the current render target's.
    m_frame.currentRenderTarget = window;
    if (m_driverKind == kGFXDriverNULL) {
        Detail::Initialize_NULL(*this);
    } else if (m_driverKind == kGFXDriverOpenGL) {
        // Its result is not the device's: a start-up that stops after the capabilities leaves it initialized.
        Detail::Initialize_GL(*this, failSafe);
    }
    if (m_initialized) {
        m_shared.windowRenderTarget->RecreateOffscreenBuffers(offscreen != 0);
        Log::Message(kLogCategoryRendering, "Graphic device initialized !");
    }
    return m_initialized != 0;
}

// The start-up report's lines before the driver choice (Initialize steps 1 to 8).
void GFXDevice::Detail::LogStartupReport(GFXDevice& device, uint16_t width, uint16_t height, uint8_t taps) {
    Log::Message(kLogCategoryRendering, kRule);
    Log::MessageF(kLogCategoryRendering, "Engine build    : %s", System::GetEngineBuildString());
    Log::Message(kLogCategoryRendering, kRule);
    Log::MessageF(kLogCategoryRendering, "Size of bool    : %d", static_cast<int>(sizeof(bool)));
    Log::MessageF(kLogCategoryRendering, "Size of float   : %d", static_cast<int>(sizeof(float)));
    Log::MessageF(kLogCategoryRendering, "Size of uint8   : %d", static_cast<int>(sizeof(uint8_t)));
    Log::MessageF(kLogCategoryRendering, "Size of uint16  : %d", static_cast<int>(sizeof(uint16_t)));
    Log::MessageF(kLogCategoryRendering, "Size of uint32  : %d", static_cast<int>(sizeof(uint32_t)));
    Log::MessageF(kLogCategoryRendering, "Size of uint64  : %d", static_cast<int>(sizeof(uint64_t)));
    Log::MessageF(kLogCategoryRendering, "Size of uintptr : %d", static_cast<int>(sizeof(uintptr_t)));
    Log::Message(kLogCategoryRendering, kRule);
    Log::MessageF(kLogCategoryRendering, "Support SSE     : %d", HasFastMath() ? 1 : 0);
    Log::MessageF(kLogCategoryRendering, "Support VFP     : %d", 0);
    Log::MessageF(kLogCategoryRendering, "Support VFPU    : %d", 0);
    Log::MessageF(kLogCategoryRendering, "Support NEON    : %d", 0);
    Log::Message(kLogCategoryRendering, kRule);
    Log::MessageF(kLogCategoryRendering, "Primary display adapter : %s", GetAdapterName().GetBuffer());
    const char* driverInfo = System::GetDisplayAdapterDriverInfo();
    if (driverInfo != nullptr && driverInfo[0] != '\0') {
        Log::MessageF(kLogCategoryRendering, "Primary display adapter driver infos : %s", driverInfo);
    }
    const uint32_t adapterMemory = System::GetDisplayAdapterMemorySize();
    if (adapterMemory != 0) {
        Log::MessageF(kLogCategoryRendering, "Primary display adapter memory size : %dMb",
                      static_cast<int>(adapterMemory));
    }
    // One connection to the X server answers both the current mode and the list.
    GFXDisplayMode current;
    const bool hasModes = GetDisplayModes(device.m_shared.displayModes, &current);
    if (current.width != 0) {
        device.m_shared.pixelDensity = current.pixelsPerInch;
        Log::MessageF(kLogCategoryRendering, "Current display mode : %d x %d (%d ppi)", current.width,
                      current.height, current.pixelsPerInch);
    }
    Log::MessageF(kLogCategoryRendering, "Desired display mode : %d x %d", width, height);
    Log::MessageF(kLogCategoryRendering, "Desired multisampling taps : %d", taps);
    if (hasModes) {
        Log::Message(kLogCategoryRendering, kRule);
        Log::Message(kLogCategoryRendering, "Valid display modes :");
        for (uint32_t i = 0; i < device.m_shared.displayModes.GetCount(); ++i) {
            const GFXDisplayMode& mode = device.m_shared.displayModes[i];
            // Two digits at least ("00) 1280 x 1024"); the '#' flag of the usual "%#.2d" changes nothing for %d.
            Log::MessageF(kLogCategoryRendering, "%.2d) %d x %d", static_cast<int>(i), mode.width, mode.height);
        }
    }
}

// OpenGL in every case; the availability test is asked only without fail-safe and window option.
GFXDriverKind GFXDevice::Detail::ChooseDriver(uint8_t failSafe, uint8_t windowOption, uint8_t /*driverOption*/) {
    if (failSafe == 0 && windowOption == 0) IsDriverAvailable_GL();
    return kGFXDriverOpenGL;
}

GFXRenderTarget* GFXDevice::Detail::CreateWindowRenderTarget(GFXDevice& device, int16_t x, int16_t y, uint16_t width,
                                                             uint16_t height, uint8_t fullscreen,
                                                             uint8_t secondModeByte, uint8_t taps,
                                                             uint32_t parentWindow, uint8_t windowOption) {
    switch (device.m_driverKind) {
        case kGFXDriverOpenGL:
            return CreateWindowRenderTarget_GL(device, x, y, width, height, fullscreen, secondModeByte, taps,
                                               parentWindow, windowOption);
        case kGFXDriverNULL:
            return CreateWindowRenderTarget_NULL(device, x, y, width, height, fullscreen, secondModeByte);
        default:
            return nullptr;
    }
}

// Releases everything the device holds, in a fixed order, and shuts the driver down ("Graphic device
// shutting down..."); true when nothing was initialized or the driver shut down.
bool GFXDevice::Shutdown() {
    if (!m_initialized) return true;
    Log::Message(kLogCategoryRendering, "Graphic device shutting down...");
    // Back to the desktop before anything is released.
    if (IsFullscreen()) SwitchToWindowed();
    Detail::ReleaseMapOverrides(*this);
    SetDefaultFont(nullptr);
    ClearLightLists();
    m_frame.skinningMatrices.RemoveAll(false);
    Detail::ReleaseUtilityObjects(*this);
    ReleaseVertexPrograms();
    ReleaseFragmentPrograms();
    ReleaseLinkedPrograms();
    ReleaseFrameObjects();
    SetRenderTarget(m_shared.windowRenderTarget);
    switch (m_driverKind) {
        case kGFXDriverOpenGL:
            return Detail::Shutdown_GL(*this);
        case kGFXDriverNULL:
            return Detail::Shutdown_NULL(*this);
        default:
            return false;
    }
}

// Release and clear: the current buffers, the two per-draw references and the material; the four map
// overrides with their flags; the utility textures, materials and buffers with the generated-buffer tables;
// everything still held (the destructor's last step).
void GFXDevice::Detail::ReleaseDrawObjects(GFXDevice& device) {
    ReleaseSlot(device.m_frame.currentMaterial);
    ReleaseSlot(device.m_frame.currentVertexBuffer);
    ReleaseSlot(device.m_frame.currentIndexBuffer);
    ReleaseSlot(device.m_frame.currentVertexColorBuffer);
    ReleaseSlot(device.m_frame.currentTangentBuffer);
    ReleaseSlot(device.m_frame.lightmapTexture);
    ReleaseSlot(device.m_frame.lightmapCoordinates);
}

void GFXDevice::Detail::ReleaseMapOverrides(GFXDevice& device) {
    for (uint32_t i = 0; i < kGFXOverrideCount; ++i) {
        ReleaseSlot(device.m_frame.mapOverrides[i]);
        device.m_frame.mapOverrideKinds[i] = kGFXMapNone;
    }
}

void GFXDevice::Detail::ReleaseUtilityObjects(GFXDevice& device) {
    SharedObjects& s = device.m_shared;
    ReleaseSlot(s.defaultTexture);
    ReleaseSlot(s.defaultMaterial);
    ReleaseSlot(s.projectorMaterial);
    ReleaseSlot(s.projectorMaskTexture);
    ReleaseSlot(s.projectorMaskTextureGrey);
    ReleaseSlot(s.projectorSpareTextures[0]);
    ReleaseSlot(s.projectorSpareTextures[1]);
    ReleaseSlot(s.randomRotationTexture);
    ReleaseSlot(s.powerLookupTexture);
    ReleaseSlot(s.streamVertexBuffer.buffer);
    ReleaseTableBuffers(s.quadVertexBuffers);
    ReleaseTableBuffers(s.ellipseVertexBuffers);
    ReleaseSlot(s.particleVertexBuffer.buffer);
    ReleaseSlot(s.particleQuadVertexBuffer.buffer);
    ReleaseSlot(s.particleStreamVertexBuffer.buffer);
    ReleaseSlot(s.trailVertexBuffer.buffer);
    ReleaseSlot(s.spriteQuadVertexBuffer.buffer);
    ReleaseSlot(s.colorVertexBuffer.buffer);
    ReleaseSlot(s.skinningBuffer.buffer);
    s.skinningBuffer.batchStart = 0;
    s.skinningBuffer.nextVertex = 0;
    ReleaseTableBuffers(s.listIndexBuffers);
    ReleaseTableBuffers(s.fanIndexBuffers);
    ReleaseTableBuffers(s.stripIndexBuffers);
}

void GFXDevice::Detail::ReleaseAll(GFXDevice& device) {
    ReleaseDrawObjects(device);
    ReleaseMapOverrides(device);
    ReleaseSlot(device.m_shared.defaultFont);
    ReleaseUtilityObjects(device);
    for (GFXTexture*& texture : device.m_frame.shadowDepthTextures) ReleaseSlot(texture);
    for (GFXTexture*& texture : device.m_frame.shadowPackedDepthTextures) ReleaseSlot(texture);
    device.ReleaseVertexPrograms();
    device.ReleaseFragmentPrograms();
    device.ReleaseLinkedPrograms();
    ReleaseSlot(device.m_frame.currentRenderTarget);
    ReleaseSlot(device.m_shared.windowRenderTarget);
}

// --- Frames and render targets ---

// Begins a scene on the current context: the viewport set up for the whole target, the chosen buffers
// cleared (colour to the clear colour, depth to 1, stencil to 0), the context's reset state flushed. False,
// changing nothing, when the context refuses (already in a scene, not OpenGL, or none current).
bool GFXDevice::BeginScene(uint8_t clearColor, uint8_t clearDepth, uint8_t clearStencil) {
    GFXDeviceContext* context = GFXDeviceContext::GetCurrent();
    if (context == nullptr || !context->BeginScene()) return false;
    m_drawFlags.inScene = 1;
    SetupViewport(1.0f, nullptr);
    if (clearColor || clearDepth || clearStencil) {
        context->Clear(clearColor != 0, clearDepth != 0, clearStencil != 0, m_frame.clearColor, true, true, true,
                       true);
    }
    context->ResetState();
    context->Flush();
    return true;
}

// Releases the per-draw objects and map overrides, empties the light lists, forgets the bound programs,
// flushes the reset state and ends the context's scene (its answer; false without a current context).
bool GFXDevice::EndScene() {
    m_frame.drawSetupByte = 0;
    Detail::ReleaseDrawObjects(*this);
    Detail::ReleaseMapOverrides(*this);
    ClearLightLists();
    m_drawFlags.inScene = 0;
    GFXDeviceContext* context = GFXDeviceContext::GetCurrent();
    if (context == nullptr) return false;
    context->ForgetPrograms();
    context->ResetState();
    context->Flush();
    return context->EndScene();
}

// Clears the chosen buffers of the current context with the packed colour and channel enables, after
// setting the viewport up again when asked. Always true.
bool GFXDevice::Clear(uint8_t clearColor, uint8_t clearDepth, uint8_t clearStencil, uint8_t resetViewport,
                      uint32_t color, uint8_t writeRed, uint8_t writeGreen, uint8_t writeBlue, uint8_t writeAlpha) {
    if (resetViewport) SetupViewport(1.0f, nullptr);
    GFXDeviceContext* context = GFXDeviceContext::GetCurrent();
    if (context != nullptr) {
        context->Clear(clearColor != 0, clearDepth != 0, clearStencil != 0, color, writeRed != 0, writeGreen != 0,
                       writeBlue != 0, writeAlpha != 0);
    }
    return true;
}

// Finishes (wait) or flushes the queued drawing of the current context: its answer, false without one,
// under a driver without queued drawing, or while rendering is suspended. The game calls it when it pauses.
bool GFXDevice::FlushDriver(bool wait) {
    if (m_renderingSuspended) return false;
    GFXDeviceContext* context = GFXDeviceContext::GetCurrent();
    return context != nullptr && context->FlushDriver(wait);
}

// Ends the frame on screen, updates the animation time, moves the frame statistics on and takes the size of a
// full-screen window resized meanwhile; does nothing while rendering is suspended. Always true.
bool GFXDevice::Present() {
    if (m_renderingSuspended) return true;
    GFXDeviceContext* context = GFXDeviceContext::GetCurrent();
    if (context) {
        Detail::PaceFrame(*this);
        context->SwapBuffers();
    }
    m_frameTimer.Update();
    // A day's worth of seconds keeps the float's precision for animations; the time starts again from 0.
    m_animationTime = std::fmod(m_frameTimer.GetElapsed(), kAnimationTimeLimit);
    m_lastFrame = m_currentFrame;
    m_currentFrame = FrameCounters();
    if (context) {
        context->ResetState();
        context->Flush();
    }
    // The next frame fills the full-screen window at the size it has now.
    FollowFullscreenWindowSize();
    return true;
}

// Releases the per-draw objects and lights and makes the target current (retained; the previous one
// released), with its window context. Null leaves no current target or context. False when the context
// switch fails.
bool GFXDevice::SetRenderTarget(GFXRenderTarget* target) {
    if (target == m_frame.currentRenderTarget) return true;
    Detail::ReleaseDrawObjects(*this);
    ClearLightLists();
    m_frame.skinningMatrices.RemoveAll(false);
    ReleaseSlot(m_frame.currentRenderTarget);
    m_frame.currentRenderTarget = target;
    if (target == nullptr) return GFXDeviceContext::SetCurrent(nullptr);
    target->AddRef();
    GFXDeviceContext* context = target->GetWindowContext();
    return context == nullptr || GFXDeviceContext::SetCurrent(context);
}

// Releases the per-draw objects, shadow cascade textures, lights, projectors and skinning matrices; the
// client calls it before reusing an initialized device. True.
bool GFXDevice::ReleaseFrameObjects() {
    if (!m_initialized) return true;
    Detail::ReleaseDrawObjects(*this);
    for (GFXTexture*& texture : m_frame.shadowDepthTextures) ReleaseSlot(texture);
    for (GFXTexture*& texture : m_frame.shadowPackedDepthTextures) ReleaseSlot(texture);
    ClearLightLists();
    m_frame.activeProjectors.RemoveAll(false);
    m_frame.skinningMatrices.RemoveAll(false);
    m_drawFlags.drawingStream = 0;
    return true;
}

// Waits, when the driver cannot pace swaps itself, until the swap interval's refresh periods have passed
// since the last swap.
void GFXDevice::Detail::PaceFrame(GFXDevice& device) {
    if (device.m_driverKind != kGFXDriverOpenGL || device.m_swapInterval == 0 ||
        device.m_pacing.swapControl != kSwapControlNone) {
        return;
    }
    const double now = device.m_pacing.now();
    const double due = device.m_pacing.lastSwap + device.m_swapInterval * device.m_pacing.refreshPeriod;
    if (device.m_pacing.lastSwap >= 0.0 && now < due) {
        device.m_pacing.sleep(due - now);
        // The next picture is due one interval after this one was: a late frame does not shift the cadence of
        // the frames that follow it.
        device.m_pacing.lastSwap = due;
    } else {
        device.m_pacing.lastSwap = now;
    }
}

// Frames per screen refresh for Present: 0 as fast as possible, n one picture every n refresh periods.
// Under OpenGL the GLX swap-control extension applies it where the driver offers one; elsewhere (Xvfb)
// Present waits out n refresh periods (60 Hz unless the display mode gives its rate) since the last swap.
void GFXDevice::SetSwapInterval(uint8_t interval) {
    m_swapInterval = interval;
    if (m_driverKind == kGFXDriverOpenGL && m_initialized) Detail::ApplySwapInterval_GL(*this);
}

// Test seam: the clock (seconds) and the sleep Present paces frames with (null: the monotonic clock and
// nanosleep); the switch back from full screen pauses with the same sleep.
void GFXDevice::SetFrameClockForTests(double (*now)(), void (*sleep)(double seconds)) {
    m_pacing.now = now != nullptr ? now : &MonotonicSeconds;
    m_pacing.sleep = sleep != nullptr ? sleep : &SleepSeconds;
    m_pacing.lastSwap = -1.0;
}

// Stored only while the driver can suspend rendering (never on this platform).
void GFXDevice::SetRenderingSuspended(uint8_t suspended) {
    if (m_caps.canSuspendRendering) m_renderingSuspended = suspended;
}

// --- Settings ---

// The smaller of the level and the caps' maxAnisotropy.
void GFXDevice::SetAnisotropyLevel(uint32_t level) {
    m_frame.anisotropyLevel = level < m_caps.maxAnisotropy ? level : m_caps.maxAnisotropy;
}

// The bias clamped to [-m, m], m being the caps' maxMipmapLodBias.
void GFXDevice::SetTextureLODBias(float bias) {
    const float limit = m_caps.maxMipmapLodBias;
    m_textureLodBias = bias < -limit ? -limit : (bias > limit ? limit : bias);
}

// Stores the level capped at 4 (a signed comparison); true under OpenGL, false otherwise.
bool GFXDevice::SetTextureFilteringQuality(int32_t level) {
    m_frame.textureFilteringQuality = static_cast<uint8_t>(level > 4 ? 4 : level);
    return m_driverKind == kGFXDriverOpenGL;
}

// 0 none, 1 left, 2 right. Always true.
bool GFXDevice::SetStereoEye(uint8_t eye) {
    m_frame.stereoEye = eye;
    return true;
}

// --- Shared objects ---

// Stores the default texture in out; true when there is one.
bool GFXDevice::GetDefaultTexture(GFXTexture*& out) const {
    out = m_shared.defaultTexture;
    return out != nullptr;
}

// Make the 8 x 8 white default texture (a temporary texture of the factory) and the default material (a
// temporary material with its defaults); false when the factory gives none or the texture's creation fails.
bool GFXDevice::CreateDefaultTexture() {
    ResourceFactory* factory = GetResourceFactory();
    Resource* texture = factory != nullptr ? factory->CreateTemporaryResource(kResourceTypeTexture) : nullptr;
    if (texture == nullptr) return false;
    ReleaseSlot(m_shared.defaultTexture);
    m_shared.defaultTexture = static_cast<GFXTexture*>(texture);
    return m_shared.defaultTexture->Create(8, 8, 1, kGFXTextureUsageStatic, 0, 0, nullptr, 0, 1);
}

bool GFXDevice::CreateDefaultMaterial() {
    ResourceFactory* factory = GetResourceFactory();
    Resource* material = factory != nullptr ? factory->CreateTemporaryResource(kResourceTypeMaterial) : nullptr;
    if (material == nullptr) return false;
    ReleaseSlot(m_shared.defaultMaterial);
    m_shared.defaultMaterial = static_cast<GFXMaterial*>(material);
    return true;
}

// The font the text draw uses when given none (null allowed); retained, the previous one released. True.
bool GFXDevice::GetDefaultFont(RefCounter*& out) const {
    out = m_shared.defaultFont;
    return true;
}

bool GFXDevice::SetDefaultFont(RefCounter* font) {
    if (font == m_shared.defaultFont) return true;
    ReleaseSlot(m_shared.defaultFont);
    m_shared.defaultFont = font;
    if (font) font->AddRef();
    return true;
}

// --- Window and full screen ---

// The window render target's actual mode (false without one).
bool GFXDevice::IsFullscreen() const {
    return m_shared.windowRenderTarget != nullptr && m_shared.windowRenderTarget->IsFullscreen();
}

// --- Per-draw state the renderer resets ---

// Empties the six active light lists and the three selected ones (storage kept).
void GFXDevice::ClearLightLists() {
    for (Array<const LightRecord*>& list : m_frame.activeLights) list.RemoveAll(false);
    for (Array<const LightRecord*>& list : m_frame.selectedLights) list.RemoveAll(false);
}

// Retains the map for the current draw (null clears it) with its kind (GFXMapKind: a texture, texture clip,
// render map, movie or pixel map); the previous map is released.
void GFXDevice::SetMapOverride(GFXMapOverride which, RefCounter* map, GFXMapKind kind) {
    if (which >= kGFXOverrideCount) return;
    RefCounter*& slot = m_frame.mapOverrides[which];
    if (map != slot) {
        ReleaseSlot(slot);
        slot = map;
        if (map) map->AddRef();
    }
    m_frame.mapOverrideKinds[which] = map != nullptr ? kind : kGFXMapNone;
}

// Retains the new object and releases the old one, unless they are the same.
template <typename T>
void BindSlot(T*& slot, T* object) {
    if (object == slot) return;
    if (object) object->AddRef();
    ReleaseSlot(slot);
    slot = object;
}

void GFXDevice::SetCurrentVertexBuffer(GFXVertexBuffer* buffer) { BindSlot(m_frame.currentVertexBuffer, buffer); }

// Null: the draw takes no indices.
void GFXDevice::SetCurrentIndexBuffer(GFXIndexBuffer* buffer) { BindSlot(m_frame.currentIndexBuffer, buffer); }

// A second buffer whose colour component gives the per-vertex colours.
void GFXDevice::SetCurrentVertexColorBuffer(GFXVertexBuffer* buffer) {
    BindSlot(m_frame.currentVertexColorBuffer, buffer);
}

void GFXDevice::SetCurrentMaterial(GFXMaterial* material) { BindSlot(m_frame.currentMaterial, material); }

// Tangents of the draw (their tangent component).
void GFXDevice::SetCurrentTangentBuffer(GFXVertexBuffer* buffer) { BindSlot(m_frame.currentTangentBuffer, buffer); }

// The lightmap texture and the buffer whose lightmap texture coordinate set holds its coordinates.
void GFXDevice::SetLightmap(GFXTexture* texture, GFXVertexBuffer* coordinates) {
    BindSlot(m_frame.lightmapTexture, texture);
    BindSlot(m_frame.lightmapCoordinates, coordinates);
}

void GFXDevice::SetDrawSwitchForTests(DrawSwitch which, bool on) {
    uint8_t* const switches[] = {&m_drawFlags.drawingStream,    &m_drawFlags.limitIndexCount,
                                 &m_drawFlags.drawingParticles, &m_drawFlags.drawingTrail,
                                 &m_drawFlags.drawingSprites,   &m_drawFlags.drawingColorBuffer};
    *switches[which] = on ? 1 : 0;
}

void GFXDevice::SetUtilityVertexBufferForTests(UtilityBuffer which, GFXVertexBuffer* buffer, uint32_t batchStart,
                                               uint32_t nextVertex) {
    SharedObjects& s = m_shared;
    UtilityVertexBuffer* const buffers[] = {&s.streamVertexBuffer,         &s.particleVertexBuffer,
                                            &s.particleQuadVertexBuffer,   &s.particleStreamVertexBuffer,
                                            &s.trailVertexBuffer,          &s.spriteQuadVertexBuffer,
                                            &s.colorVertexBuffer};
    UtilityVertexBuffer& slot = *buffers[which];
    BindSlot(slot.buffer, buffer);
    slot.batchStart = batchStart;
    slot.nextVertex = nextVertex;
}

void GFXDevice::SetOpacityOverride(float value, float weight) {
    m_frame.opacityOverride = value;
    m_frame.opacityOverrideWeight = weight;
}

// Clears the eight colour override words, releases the four map overrides with their flags, and resets the
// opacity and texture-coordinate overrides (opacity value and weight 0, offsets 0, scales 1).
void ResetDeviceMaterialOverrides(GFXDevice* device) {
    if (device == nullptr) return;
    GFXDevice::FrameState& frame = device->m_frame;
    std::memset(frame.colorOverrides, 0, sizeof(frame.colorOverrides));
    GFXDevice::Detail::ReleaseMapOverrides(*device);
    frame.opacityOverride = 0.0f;
    frame.opacityOverrideWeight = 0.0f;
    for (GFXDevice::TexCoordTransform& transform : frame.effectMapTexTransforms) {
        transform = GFXDevice::TexCoordTransform{{0.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 0.0f, 0.0f}};
    }
}

// --- Diagnostics ---

// Writes the counts of live GPU objects to the debug log.
void GFXDevice::DumpContent() const {
    Log::Message(kLogCategoryDebug, kDumpRule);
    Log::Message(kLogCategoryDebug, "Dumping Graphic Device Content :");
    Log::Message(kLogCategoryDebug, kDumpRule);
    const SharedObjects& s = m_shared;
    Log::MessageF(kLogCategoryDebug, "Active vertex buffers: %d", static_cast<int>(s.gpuVertexBuffers.GetCount()));
    Log::MessageF(kLogCategoryDebug, "Active index  buffers: %d", static_cast<int>(s.gpuIndexBuffers.GetCount()));
    Log::MessageF(kLogCategoryDebug, "Active render buffers: %d", static_cast<int>(s.gpuRenderBuffers.GetCount()));
    Log::MessageF(kLogCategoryDebug, "Active textures:       %d", static_cast<int>(s.gpuTextures.GetCount()));
    Log::Message(kLogCategoryDebug, kDumpRule);
}

}  // namespace EngineCore
}  // namespace Nalvora
