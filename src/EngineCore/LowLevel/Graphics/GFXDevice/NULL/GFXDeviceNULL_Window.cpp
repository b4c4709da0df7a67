// The NULL driver: a window render target with a context but no window-system objects, a small fixed set of
// capabilities, and its shut-down. Nothing is drawn.
#include <new>

#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceState.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceDetail.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"

namespace Nalvora {
namespace EngineCore {

namespace {

const char* const kRule = "--------------------------------------------";

}  // namespace

// Builds the target first and then the context, so a failure at either step has little to undo,
// and returns null after a warning when memory runs out. On success the caller gets the target
// with its context attached. No display connection is opened, and no window objects are set on the
// target.
GFXRenderTarget* GFXDevice::Detail::CreateWindowRenderTarget_NULL(GFXDevice& device, int16_t x, int16_t y,
                                                                  uint16_t width, uint16_t height, uint8_t fullscreen,
                                                                  uint8_t secondModeByte) {
    GFXRenderTarget* target = Memory::New<GFXRenderTarget>(kMemoryTagNone, width, height);
    if (target == nullptr) {
        Log::Warning(kLogCategoryRendering,
                     "GFXDevice::CreateWindowRenderTarget_NULL could not allocate render target");
        return nullptr;
    }
    GFXDeviceContext* context = Memory::New<GFXDeviceContext>(kMemoryTagNone);
    if (context == nullptr) {
        Log::Warning(kLogCategoryRendering, "GFXDevice::CreateWindowRenderTarget_NULL could not allocate context");
        // The context has not been attached yet, so the target is all there is to give back here.
        target->Release();
        return nullptr;
    }
    context->SetDevice(&device);
    context->GetWindowBinding().width = width;
    context->GetWindowBinding().height = height;
    // The driver kind is set without naming a context, so it is not a property of this one alone.
    // As in the OpenGL creation, it is in place before SetCurrent runs.
    GFXDeviceContext::SetDriverKind(kGFXDriverNULL);
    target->SetWindowContext(context);
    target->SetWindowPosition(x, y);
    target->SetFullscreen(fullscreen, secondModeByte);
    // A failure here is only logged: the target is still returned, so a non-null result does not
    // prove that its context is current.
    if (!GFXDeviceContext::SetCurrent(context)) {
        Log::Warning(kLogCategoryRendering, "GFXDeviceContext::SetCurrent failed");
    }
    Log::MessageF(kLogCategoryRendering, "Window created : %dx%d", width, height);
    return target;
}

// Needs m_frame.currentRenderTarget to be set already, because AddRef is called through it without
// a null test. It has no failure path and returns true.
bool GFXDevice::Detail::Initialize_NULL(GFXDevice& device) {
    Log::Message(kLogCategoryRendering, kRule);
    Log::Message(kLogCategoryRendering, "Using NULL device driver");
    Log::Message(kLogCategoryRendering, kRule);
    device.m_shared.windowRenderTarget = device.m_frame.currentRenderTarget;
    // Two fields now name the same target and each must own a reference; Shutdown_NULL gives back
    // one for each.
    device.m_shared.windowRenderTarget->AddRef();
    device.m_initialized = 1;
    // The NULL driver sets only these; every other capability keeps its value (zero after construction, or
    // what an earlier driver's initialization found).
    device.m_caps.maxVertexProgramParameters = 4096;
    device.m_caps.maxVertexProgramLocalParameters = 4096;
    device.m_caps.maxVertexProgramEnvParameters = 4096;
    device.m_caps.maxTextureUnits = 8;
    device.m_caps.maxFragmentProgramImageUnits = 8;
    device.m_caps.maxTextureSize = 4096;
    device.m_caps.defaultRGBFormat = 1;
    device.m_caps.defaultRGBAFormat = 3;
    return true;
}

// Undoes Initialize_NULL. The current context is cleared first, because the releases below may
// destroy the target that holds it. Each pointer is tested and then nulled, so a device without
// targets, or a second call, releases nothing. The capabilities keep their values.
bool GFXDevice::Detail::Shutdown_NULL(GFXDevice& device) {
    GFXDeviceContext::SetCurrent(nullptr);
    if (device.m_frame.currentRenderTarget) device.m_frame.currentRenderTarget->Release();
    device.m_frame.currentRenderTarget = nullptr;
    if (device.m_shared.windowRenderTarget) device.m_shared.windowRenderTarget->Release();
    device.m_shared.windowRenderTarget = nullptr;
    device.m_initialized = 0;
    Log::Message(kLogCategoryRendering, "Graphic device shut down...");
    return true;
}

}  // namespace EngineCore
}  // namespace Nalvora
