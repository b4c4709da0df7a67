// The render target's post-effect table and the frame's three post-processing steps: the start that binds the
// scene's buffer, the opaque stage (ambient occlusion, outline) and the chain of image effects in its fixed order;
// the antialiasing filter run once per frame after every view.
#include <initializer_list>

#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceCaps.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

namespace Nalvora {
namespace EngineCore {

namespace {

template <typename T>
void Replace(T*& slot, T* value) {
    if (slot == value) return;
    if (value != nullptr) value->AddRef();
    if (slot != nullptr) slot->Release();
    slot = value;
}

// The view matrices the passes replace, put back when the step ends.
class SavedView {
public:
    explicit SavedView(GFXDevice& device)
        : m_device(device), m_view(device.GetViewMatrix()), m_inverse(device.GetInverseViewMatrix()) {}
    ~SavedView() { m_device.SetViewMatrix(m_view, &m_inverse); }
    SavedView(const SavedView&) = delete;
    SavedView& operator=(const SavedView&) = delete;

private:
    GFXDevice& m_device;
    Matrix44 m_view;
    Matrix44 m_inverse;
};

}  // namespace

void GFXRenderTarget::SetPostEffectEnabled(uint32_t slot, uint8_t value) {
    if (slot >= kPostEffectCount) return;
    m_effectEnabled[slot] = m_effectAllowed[slot] != 0 ? value : 0;
}

void GFXRenderTarget::SetPostEffectParameter(uint32_t index, float value) {
    if (index < kPostEffectParameterCount) m_effectParameters[index] = value;
}

void GFXRenderTarget::SetDistortionMap(GFXTexture* texture) { Replace(m_distortionMap, texture); }

void GFXRenderTarget::SetDistortionMesh(GFXMesh* mesh) { Replace(m_distortionMesh, mesh); }

void GFXRenderTarget::SetColorGradingLookups(GFXTexture* lookup, GFXTexture* previousLookup) {
    Replace(m_colorGradingLookup, lookup);
    Replace(m_previousColorGradingLookup, previousLookup);
}

bool GFXRenderTarget::BeginPostProcessingFrame() {
    // The previous frame's copies are stale: the next request copies again.
    m_flags &= ~(kFlagSceneInOffscreenBuffer | kFlagFrameCopyValid | kFlagDepthCopyValid);
    GFXDevice* device = Device();
    if (m_effectEnabled[kPostEffectAmbientOcclusion] != 0 && device != nullptr) {
        if (m_offscreenActive == 0) {
            // Ambient occlusion reads the scene's second output: the scene goes offscreen at the window size.
            m_offscreenActive = 1;
            m_workingWidth = m_windowContext != nullptr ? m_windowContext->GetWindowBinding().width : m_width;
            m_workingHeight = m_windowContext != nullptr ? m_windowContext->GetWindowBinding().height : m_height;
        }
        if (CreateOffscreenBuffer(0) && CreateOffscreenBuffer(1)) {
            if (CreateMultipleOutputBuffer() && CreateBlurBuffers() && CreateHalfSizeBuffer()) {
                const bool programs = device->UsesFragmentPrograms();
                device->SetWritesSecondOutput(programs);
                m_ambientOcclusionReady = programs ? 1 : 0;
            } else {
                // Without the buffers the frame has no ambient occlusion.
                m_ambientOcclusionReady = 0;
            }
        } else {
            m_ambientOcclusionReady = 0;
        }
    } else {
        m_ambientOcclusionReady = 0;
        // Nobody reads the second output of a view without ambient occlusion.
        if (device != nullptr) device->SetWritesSecondOutput(false);
    }
    // Offscreen rendering the game asked for ends in the window only with its blit option; the one ambient
    // occlusion switched on always does.
    m_blit = m_offscreenRequested != 0 ? m_blitOption : m_offscreenActive;
    if (m_offscreenActive == 0 || device == nullptr) return true;

    m_currentBufferIndex = 0;
    const uint32_t fbo = m_ambientOcclusionReady != 0 ? m_multipleOutputFBO : m_offscreenFBOs[0];
    if (fbo != 0 && device->BindOffscreenFBO(fbo)) {
        device->Clear(1, 1, 1, 1, device->GetClearColor(), 1, 1, 1, 1);
        m_flags |= kFlagSceneInOffscreenBuffer;
    }
    return true;
}

bool GFXRenderTarget::ApplyOpaquePostEffects() {
    GFXDevice* device = m_windowContext != nullptr ? m_windowContext->GetDevice() : nullptr;
    if (device == nullptr) return true;
    SavedView saved(*device);
    m_flags &= ~kFlagDepthCopyValid;
    if (m_effectEnabled[kPostEffectAmbientOcclusion] != 0) ApplyAmbientOcclusion(false);
    if (m_effectEnabled[kPostEffectOutline] != 0) ApplyOutline();
    return true;
}

bool GFXRenderTarget::ApplyPostProcessing() {
    GFXDevice* device = Device();
    if (m_offscreenActive == 0 && (m_flags & kFlagSceneInOffscreenBuffer) != 0 && device != nullptr) {
        device->UnbindOffscreenFBO();
    }
    if (m_windowContext == nullptr || device == nullptr) return true;
    SavedView saved(*device);
    m_flags &= ~(kFlagFrameCopyValid | kFlagDepthCopyValid);

    // The last image-reading effect draws straight into the window.
    int32_t last = -1;
    if (m_offscreenActive == 0 || m_blit != 0) {
        for (uint32_t slot : {16u, 13u, 12u, 3u, 14u, 15u, 4u, 9u, 0u, 11u, 7u}) {
            if (m_effectEnabled[slot] != 0) {
                last = static_cast<int32_t>(slot);
                break;
            }
        }
    }
    const uint8_t* on = m_effectEnabled;
    if (on[kPostEffectDepthBlur] != 0) ApplyDepthBlur();
    if (on[kPostEffectVelocityBlur] != 0) {
        ApplyVelocityBlur();
    } else {
        m_flags |= kFlagVelocityHistoryStale;
    }
    if (on[kPostEffectDistortion] != 0) ApplyDistortion(last == kPostEffectDistortion);
    if (on[kPostEffectDistortionMap] != 0) ApplyDistortionMap(last == kPostEffectDistortionMap);
    if (on[kPostEffectBloom] != 0) {
        if (device->UsesFragmentPrograms()) ApplyBloom(last == kPostEffectBloom);
    } else {
        m_flags |= kFlagBloomHistoryStale;
    }
    if (on[kPostEffectColorLevels] != 0) ApplyColorLevels();
    if (on[kPostEffectColorSaturation] != 0) ApplyColorSaturation();
    if (on[kPostEffectColorContrast] != 0) ApplyColorContrast(last == kPostEffectColorContrast);
    if (on[kPostEffectMonochromeFilter] != 0) ApplyMonochromeFilter(last == kPostEffectMonochromeFilter);
    if (on[kPostEffectColorGrading] != 0) ApplyColorGrading(last == kPostEffectColorGrading);
    if (on[kPostEffectGammaCorrection] != 0) ApplyGammaCorrection(last == kPostEffectGammaCorrection);
    if (on[kPostEffectMotionBlur] != 0) {
        ApplyMotionBlur(last == kPostEffectMotionBlur);
    } else {
        m_flags |= kFlagAccumulationStale;
    }
    if (on[kPostEffectDistortionMesh] != 0) ApplyDistortionMesh(last == kPostEffectDistortionMesh);
    if (on[kPostEffectLensWarp] != 0) ApplyLensWarp(last == kPostEffectLensWarp);

    if (m_offscreenActive != 0 && last == -1) {
        // The finished image is in colour buffer j; with the blit it is drawn over the whole window.
        const uint8_t j = m_currentBufferIndex;
        SwapOffscreenBuffers();
        GFXTexture* image = m_colorBuffers[j];
        if (m_blit != 0 && image != nullptr && device->UsesFragmentPrograms() && device->BeginPostProcess()) {
            device->DrawTextureCopy(image, false);
            device->EndPostProcess();
        }
    }
    m_flags &= ~(kFlagFrameCopyValid | kFlagDepthCopyValid);
    return true;
}

bool GFXRenderTarget::ApplyAntialiasingFilter() {
    GFXDevice* device = Device();
    if (device == nullptr || !device->UsesFragmentPrograms()) return false;
    if (m_offscreenActive != 0) {
        if (CreateColorBuffer(0) && CopyFrameToTexture(m_colorBuffers[0])) m_flags |= kFlagFrameCopyValid;
    } else if (!CreateColorBuffer(0)) {
        return false;
    }
    // First pass: the luma into the alpha of the frame.
    bool copied = (m_flags & (kFlagFrameCopyValid | kFlagSceneInOffscreenBuffer)) != 0;
    if (!copied) copied = CopyFrameToTexture(m_colorBuffers[0]);
    if (copied) {
        m_flags |= kFlagFrameCopyValid;
        if (device->BeginPostProcess()) {
            device->DrawLumaToAlpha(m_colorBuffers[0]);
            device->EndPostProcess();
        }
        m_flags &= ~kFlagFrameCopyValid;
    }
    // Second pass: the filter reading that luma.
    if (!EnsureFrameCopy()) return false;
    if (device->BeginPostProcess()) {
        device->DrawAntialiasingFilter(m_colorBuffers[0]);
        device->EndPostProcess();
    }
    m_flags &= ~kFlagFrameCopyValid;
    return true;
}

}  // namespace EngineCore
}  // namespace Nalvora
