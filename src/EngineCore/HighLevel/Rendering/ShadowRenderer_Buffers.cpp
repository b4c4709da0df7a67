// The shadow buffers the light records render into, their assignment to cascades, and the soft-shadow mask
// targets the receiver passes blur.
#include "EngineCore/HighLevel/Rendering/ShadowRenderer.h"

#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceCaps.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXTextureFormat.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// The texture comes back without storage; the caller still has to call one of its Create methods.
// Null when there is no resource factory, so every caller checks the pointer before using it.
GFXTexture* NewTemporaryTexture() {
    ResourceFactory* factory = GetResourceFactory();
    return factory != nullptr ? static_cast<GFXTexture*>(factory->CreateTemporaryResource(kResourceTypeTexture))
                              : nullptr;
}

// Takes the pointer by reference so that it is cleared along with the reference it held. A second
// call on the same member then does nothing, which lets the failure paths and the later removal
// both run over one buffer.
void ReleaseTexture(GFXTexture*& texture) {
    if (texture != nullptr) texture->Release();
    texture = nullptr;
}

// A render-target texture of the device's default 32-bit format without pixels.
bool CreateColourTarget(GFXTexture* texture, uint32_t width, uint32_t height) {
    // The casts keep 16 bits, so each side must stay at or below 65535.
    return texture->Create(static_cast<uint16_t>(width), static_cast<uint16_t>(height), 1,
                           kGFXTextureUsageRenderTarget, 0, 0, nullptr, 0, 1);
}

}  // namespace

// --- Shadow buffers ---

bool ShadowRenderer::AddShadowBuffer() {
    // The record is appended before anything is checked, so the failure returns below leave it in
    // the array. AssignShadowBuffers answers a failure by removing every buffer.
    const uint32_t index = m_shadowBuffers.Add(ShadowBuffer{nullptr, nullptr, 0});
    if (index == Array<ShadowBuffer>::kInvalidIndex) return false;
    GFXDevice* device = GetDevice();
    if (device == nullptr) return false;
    const GFXDeviceCaps& caps = device->GetCaps();
    if (caps.hasFramebufferObjects == 0) return false;
    const uint32_t size = m_activeBufferSize;
    const uint16_t side = static_cast<uint16_t>(size);
    // Taken only after Add, which may move the array's storage when it grows. The reference holds
    // until the array next changes.
    ShadowBuffer& buffer = m_shadowBuffers[index];

    // Preferred path: the depth texture itself is the shadow map. A colour texture is added only
    // where the device refuses a frame buffer object without one; elsewhere the pointer stays null
    // and is passed on as null.
    if (caps.hasDepthTextures != 0) {
        buffer.depthTexture = NewTemporaryTexture();
        if (caps.acceptsColourlessFBOs == 0) buffer.colourTexture = NewTemporaryTexture();
        if (buffer.depthTexture == nullptr) return false;
        bool made = buffer.depthTexture->CreateDepth16(side, side, 1, kGFXTextureUsageRenderTarget, 2, 0xFFFFFFFFu);
        if (made) {
            if (buffer.colourTexture != nullptr) CreateColourTarget(buffer.colourTexture, size, size);
            // Both the answer and the id are tested, because an id of 0 means "no frame buffer
            // object" throughout this class.
            made = device->CreateFBO(buffer.colourTexture, buffer.depthTexture, nullptr, &buffer.fbo) &&
                   buffer.fbo != 0;
        }
        if (made) {
            Log::MessageF(kLogCategoryRendering, "Created depth shadow texture : %dx%d", static_cast<int>(size),
                          static_cast<int>(size));
            return true;
        }
        // The pointer goes with the reference, so removing the buffer later does not release it again.
        ReleaseTexture(buffer.depthTexture);
        return false;
    }

    // Fallback without depth textures: the colour target carries the depth packed by a fragment
    // program, and the depth texture is made with render-buffer usage to serve the depth test.
    if (caps.hasFragmentPrograms != 0) {
        buffer.colourTexture = NewTemporaryTexture();
        buffer.depthTexture = NewTemporaryTexture();
        // The chain stops at the first failure, so the frame buffer object is attempted only once
        // both textures have their storage.
        const bool made = buffer.colourTexture != nullptr && buffer.depthTexture != nullptr &&
                          CreateColourTarget(buffer.colourTexture, size, size) &&
                          buffer.depthTexture->CreateDepth16(side, side, 1, kGFXTextureUsageRenderBuffer, 0, 0) &&
                          device->CreateFBO(buffer.colourTexture, buffer.depthTexture, nullptr, &buffer.fbo) &&
                          buffer.fbo != 0;
        if (made) {
            Log::MessageF(kLogCategoryRendering, "Created packed depth shadow texture : %dx%d",
                          static_cast<int>(size), static_cast<int>(size));
            return true;
        }
        ReleaseTexture(buffer.colourTexture);
        ReleaseTexture(buffer.depthTexture);
        return false;
    }
    return false;
}

void ShadowRenderer::RemoveShadowBuffer(uint32_t index) {
    if (index >= m_shadowBuffers.GetCount()) return;
    ShadowBuffer& buffer = m_shadowBuffers[index];
    ReleaseTexture(buffer.colourTexture);
    ReleaseTexture(buffer.depthTexture);
    if (buffer.fbo != 0) {
        // Without a device the id is merely forgotten.
        if (GFXDevice* device = GetDevice()) device->DestroyFBO(&buffer.fbo);
        buffer.fbo = 0;
    }
    // The bufferIndices already stored in the light records are not adjusted, so they must be
    // assigned again before they are used. The reference taken above is dead from here on.
    m_shadowBuffers.RemoveAt(index);
}

void ShadowRenderer::RemoveAllShadowBuffers() {
    // Counting down with i - 1 keeps the unsigned index from wrapping at 0 and leaves the indices
    // still to be visited unchanged.
    for (uint32_t i = m_shadowBuffers.GetCount(); i > 0; --i) RemoveShadowBuffer(i - 1);
}

void ShadowRenderer::ReleaseBuffers() { RemoveAllShadowBuffers(); }

bool ShadowRenderer::AssignShadowBuffers() {
    // The next free buffer index. For two directional records of 3 cascades, buffers per light
    // give 0, 1, 2 and 3, 4, 5 (six buffers); shared buffers give 0, 1, 2 to both (three buffers).
    uint32_t next = 0;
    for (uint32_t r = 0; r < m_lightRecordCount; ++r) {
        LightRecord& record = m_lightRecords[r];
        for (uint32_t c = 0; c < record.cascadeCount && c < kMaxCascadeCount; ++c) {
            // Buffers stay from earlier calls, so one is added only when the index runs past them.
            // The index is never more than one step ahead, so a single addition is enough.
            if (next >= m_shadowBuffers.GetCount() && !AddShadowBuffer()) {
                // The failed addition may have left an empty record, which the count test above
                // would later take for a usable buffer.
                RemoveAllShadowBuffers();
                return false;
            }
            record.bufferIndices[c] = next++;
        }
        // Records are drawn and consumed one after the other, so they may share one set of buffers.
        if (!m_buffersPerLight) next = 0;
    }
    return true;
}

// --- Soft-shadow targets ---

bool ShadowRenderer::MakeSoftShadowTargets(uint32_t width, uint32_t height) {
    GFXDevice* device = GetDevice();
    // Overwrites the members without releasing them, so the callers release the old targets first.
    // They also release after a failure, since some of the textures may exist by then.
    for (GFXTexture*& texture : m_softShadowTextures) texture = NewTemporaryTexture();
    m_softShadowDepthTexture = NewTemporaryTexture();
    if (device == nullptr || m_softShadowTextures[0] == nullptr || m_softShadowTextures[1] == nullptr ||
        m_softShadowDepthTexture == nullptr) {
        return false;
    }
    if (CreateColourTarget(m_softShadowTextures[0], width, height) &&
        CreateColourTarget(m_softShadowTextures[1], width, height)) {
        m_softShadowDepthTexture->CreateDepth24(static_cast<uint16_t>(width), static_cast<uint16_t>(height), 1,
                                                kGFXTextureUsageRenderBuffer, 0, 0);
    }
    // Both masks share one depth texture, so all three must have the same size.
    device->CreateFBO(m_softShadowTextures[0], m_softShadowDepthTexture, nullptr, &m_softShadowFBOs[0]);
    device->CreateFBO(m_softShadowTextures[1], m_softShadowDepthTexture, nullptr, &m_softShadowFBOs[1]);
    return m_softShadowFBOs[0] != 0 && m_softShadowFBOs[1] != 0;
}

bool ShadowRenderer::CreateSoftShadowTextures() {
    GFXDevice* device = GetDevice();
    GFXRenderTarget* target = device != nullptr ? device->GetRenderTarget() : nullptr;
    if (!m_softShadowsActive || target == nullptr) return false;
    const GFXDeviceCaps& caps = device->GetCaps();
    // True here means that there is nothing to make on this device, not that the masks exist;
    // users still have to check the pointers.
    if (caps.hasFramebufferObjects == 0 || caps.hasShadowCompare == 0) return true;
    ReleaseSoftShadowTextures();
    // Half the frame, whatever the down-scale factors: the first adjustment brings it to them.
    const uint32_t width = target->GetWidth() >> 1;
    const uint32_t height = target->GetHeight() >> 1;
    if (MakeSoftShadowTargets(width, height)) {
        Log::MessageF(kLogCategoryRendering, "Created Soft Shadow Textures : %dx%d", static_cast<int>(width),
                      static_cast<int>(height));
        return true;
    }
    ReleaseSoftShadowTextures();
    return false;
}

bool ShadowRenderer::AdjustSoftShadowTextures() {
    if (m_softShadowTextures[0] == nullptr || m_softShadowTextures[1] == nullptr ||
        m_softShadowDepthTexture == nullptr) {
        return false;
    }
    GFXDevice* device = GetDevice();
    GFXRenderTarget* window = device != nullptr ? device->GetWindowRenderTarget() : nullptr;
    if (window == nullptr) return false;
    // Each factor is a shift, not a divisor: a 1920x1080 window with factors 1 and 2 gives
    // 960x270.
    const uint32_t width = static_cast<uint32_t>(window->GetWidth()) >> m_activeBlurDownScaleU;
    const uint32_t height = static_cast<uint32_t>(window->GetHeight()) >> m_activeBlurDownScaleV;
    // Checking mask 0 is enough, because the three textures are always made together at one size.
    if (m_softShadowTextures[0]->GetWidth() == width && m_softShadowTextures[0]->GetHeight() == height) return true;
    ReleaseSoftShadowTextures();
    if (MakeSoftShadowTargets(width, height)) {
        Log::MessageF(kLogCategoryRendering, "Adjusted Soft Shadow Textures : %dx%d", static_cast<int>(width),
                      static_cast<int>(height));
        return true;
    }
    ReleaseSoftShadowTextures();
    return false;
}

void ShadowRenderer::ReleaseSoftShadowTextures() {
    GFXDevice* device = GetDevice();
    for (uint32_t& fbo : m_softShadowFBOs) {
        if (fbo != 0 && device != nullptr) device->DestroyFBO(&fbo);
        fbo = 0;
    }
    for (GFXTexture*& texture : m_softShadowTextures) ReleaseTexture(texture);
    ReleaseTexture(m_softShadowDepthTexture);
}

bool ShadowRenderer::UpdateSoftShadowTextures() {
    const bool anyMissing = m_softShadowTextures[0] == nullptr || m_softShadowTextures[1] == nullptr ||
                            m_softShadowDepthTexture == nullptr;
    // One missing texture rebuilds the whole set. A complete set is kept whatever its size;
    // matching it to the window is left to AdjustSoftShadowTextures.
    if (m_softShadowsActive) return anyMissing ? CreateSoftShadowTextures() : true;
    const bool anyExists = m_softShadowTextures[0] != nullptr || m_softShadowTextures[1] != nullptr ||
                           m_softShadowDepthTexture != nullptr || m_softShadowFBOs[0] != 0 ||
                           m_softShadowFBOs[1] != 0;
    if (anyExists) ReleaseSoftShadowTextures();
    return true;
}

}  // namespace EngineCore
}  // namespace Nalvora
