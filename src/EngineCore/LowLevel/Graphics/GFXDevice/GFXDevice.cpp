// The graphic device's lifetime, driver dispatch, frames, render targets and context-loss recovery.
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"

#include <cstring>
#include <new>

#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// Seconds of device life after which the animation time stays 0.
constexpr float kAnimationTimeLimit = 86400.0f;

const char* const kRule = "--------------------------------------------";

}  // namespace

GFXDevice::GFXDevice()
    : m_driverKind(kGFXDriverNone),
      m_initialized(false),
      m_renderingSuspended(false),
      m_canLoseContext(false),
      m_useVertexPrograms(0),
      m_useFragmentPrograms(0),
      m_currentRenderTarget(nullptr),
      m_windowRenderTarget(nullptr),
      m_viewportRotation(0),
      m_screenPixelAspectRatio(1.0f),
      m_anisotropyLevel(1),
      m_textureLODBias(0.0f),
      m_swapInterval(0),
      m_maxVertexLightsPerPass(6),
      m_maxPixelLightsPerPass(12),
      m_renderingDisabled(false),
      m_dumpShaders(false),
      m_useSlopeScaleDepthBias(true),
      m_animationTime(0.0f),
      m_drawCalls(0),
      m_lastFrameDrawCalls(0) {
    std::memset(&m_caps, 0, sizeof(m_caps));
}

GFXDevice::~GFXDevice() {
    if (m_initialized) Shutdown();
}

bool GFXDevice::Initialize(int16_t x, int16_t y, uint16_t width, uint16_t height, uint8_t fullscreen,
                           uint8_t secondModeByte, uint8_t /*taps*/, uint8_t /*offscreen*/, uint32_t /*parentWindow*/,
                           uint8_t /*failSafe*/, uint8_t /*windowOption*/, uint8_t /*driverOption*/,
                           uint8_t forceNULLDriver) {
    Log::MessageF(kLogCategoryRendering, "Desired display mode : %d x %d", width, height);
    m_driverKind = forceNULLDriver ? kGFXDriverNULL : kGFXDriverOpenGL;

    GFXRenderTarget* window = nullptr;
    if (m_driverKind == kGFXDriverNULL) {
        window = CreateWindowRenderTarget_NULL(x, y, width, height, fullscreen, secondModeByte);
    }
    if (window == nullptr) {
        Log::Warning(kLogCategoryRendering, "Could not create 3D window");
        return false;
    }
    // The creation reference becomes the current render target's.
    m_currentRenderTarget = window;
    if (m_driverKind == kGFXDriverNULL) Initialize_NULL();
    if (m_initialized) Log::Message(kLogCategoryRendering, "Graphic device initialized !");
    return m_initialized;
}

bool GFXDevice::Shutdown() {
    if (!m_initialized) return true;
    Log::Message(kLogCategoryRendering, "Graphic device shutting down...");
    SetRenderTarget(m_windowRenderTarget);
    if (m_driverKind == kGFXDriverNULL) return Shutdown_NULL();
    return false;
}

bool GFXDevice::Present() {
    if (m_renderingSuspended) return true;
    m_frameTimer.Update();
    const float elapsed = m_frameTimer.GetElapsed();
    m_animationTime = elapsed < kAnimationTimeLimit ? elapsed : 0.0f;
    m_lastFrameDrawCalls = m_drawCalls;
    m_drawCalls = 0;
    return true;
}

bool GFXDevice::SetRenderTarget(GFXRenderTarget* target) {
    if (target == m_currentRenderTarget) return true;
    if (m_currentRenderTarget) m_currentRenderTarget->Release();
    m_currentRenderTarget = target;
    if (target) target->AddRef();
    return true;
}

bool GFXDevice::Flush(bool /*wait*/) {
    // The NULL driver queues no drawing.
    return true;
}

void GFXDevice::SetAnisotropyLevel(uint32_t level) {
    m_anisotropyLevel = level < m_caps.maxAnisotropyLevel ? level : m_caps.maxAnisotropyLevel;
}

void GFXDevice::SetTextureLODBias(float bias) {
    const float limit = m_caps.maxTextureLODBias;
    m_textureLODBias = bias < -limit ? -limit : (bias > limit ? limit : bias);
}

bool GFXDevice::SwitchToFullscreen(uint16_t /*width*/, uint16_t /*height*/) {
    if (m_windowRenderTarget == nullptr) return false;
    m_windowRenderTarget->SetFullscreenFlag(true);
    return true;
}

bool GFXDevice::SwitchToWindowed() {
    if (m_windowRenderTarget == nullptr) return false;
    m_windowRenderTarget->SetFullscreenFlag(false);
    return true;
}

bool GFXDevice::IsFullscreen() const { return m_windowRenderTarget != nullptr && m_windowRenderTarget->IsFullscreen(); }

bool GFXDevice::RestoreAfterContextLoss(uint32_t /*vertexBufferCount*/, GFXVertexBuffer* const* /*vertexBuffers*/,
                                        uint32_t /*indexBufferCount*/, GFXIndexBuffer* const* /*indexBuffers*/,
                                        uint32_t /*textureCount*/, GFXTexture* const* /*textures*/) {
    // Neither driver of this build loses its context or holds GPU objects to rebuild.
    return true;
}

GFXRenderTarget* GFXDevice::CreateWindowRenderTarget_NULL(int16_t x, int16_t y, uint16_t width, uint16_t height,
                                                          uint8_t fullscreen, uint8_t secondModeByte) {
    void* block = Q3V_ALLOC(sizeof(GFXRenderTarget), kMemoryTagNone);
    if (block == nullptr) {
        Log::Warning(kLogCategoryRendering, "GFXDevice::CreateWindowRenderTarget_NULL could not allocate render target");
        return nullptr;
    }
    GFXRenderTarget* target = new (block) GFXRenderTarget(width, height);
    target->SetWindowPosition(x, y);
    target->SetFullscreen(fullscreen, secondModeByte);
    Log::MessageF(kLogCategoryRendering, "Window created : %dx%d", width, height);
    return target;
}

bool GFXDevice::Initialize_NULL() {
    Log::Message(kLogCategoryRendering, kRule);
    Log::Message(kLogCategoryRendering, "Using NULL device driver");
    Log::Message(kLogCategoryRendering, kRule);
    m_windowRenderTarget = m_currentRenderTarget;
    m_windowRenderTarget->AddRef();
    m_initialized = true;
    m_caps.maxVertexProgramParameters = 4096;
    m_caps.maxVertexProgramLocalParameters = 4096;
    m_caps.maxVertexProgramEnvParameters = 4096;
    m_caps.maxTextureUnits = 8;
    m_caps.maxFragmentProgramImageUnits = 8;
    m_caps.maxTextureSize = 4096;
    m_caps.defaultRGBFormat = 1;
    m_caps.defaultRGBAFormat = 3;
    m_caps.maxAnisotropyLevel = 16;
    m_caps.maxTextureLODBias = 16.0f;
    return true;
}

bool GFXDevice::Shutdown_NULL() {
    if (m_currentRenderTarget) m_currentRenderTarget->Release();
    m_currentRenderTarget = nullptr;
    if (m_windowRenderTarget) m_windowRenderTarget->Release();
    m_windowRenderTarget = nullptr;
    m_initialized = false;
    Log::Message(kLogCategoryRendering, "Graphic device shut down...");
    return true;
}

}  // namespace EngineCore
}  // namespace Nalvora
