// The render target's screen-sized buffers: colour and depth pairs, the offscreen frame buffer objects, the
// blur set and the effect buffers, made when first needed and all released together when the size changes.
#include <initializer_list>

#include "EngineCore/Kernel/KernelServices.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceCaps.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// Builds the target's textures and frame buffer objects lazily: a Create method returns at once
// when its object exists, otherwise makes the textures it depends on and then attaches them. A
// null pointer or a 0 name means "not made", so failure paths put those values back and a later
// call can try again. Existing objects are reused without a size check, which is why a size change
// has to pass through RecreateOffscreenBuffers before anything is created at the new size. Several
// frame buffer objects share one texture, so teardown destroys those objects first and the
// textures after them.
GFXTexture* MakeTemporaryTexture() {
    ResourceFactory* factory = GetResourceFactory();
    if (factory == nullptr) return nullptr;
    return static_cast<GFXTexture*>(factory->CreateTemporaryResource(kResourceTypeTexture));
}

// Drops the slot's one reference and nulls it, so a second release does nothing and the lazy
// Create methods see the slot as empty.
template <typename T>
void ReleaseSlot(T*& slot) {
    if (slot == nullptr) return;
    slot->Release();
    slot = nullptr;
}

// A temporary texture given storage by `create` into the empty slot; released at once when the storage fails.
template <typename Create>
bool MakeTexture(GFXTexture*& slot, Create create) {
    GFXTexture* texture = MakeTemporaryTexture();
    if (texture == nullptr) return false;
    if (!create(texture)) {
        texture->Release();
        return false;
    }
    // The slot is filled only once storage exists, so a non-null slot made here can be attached
    // without another check.
    slot = texture;
    return true;
}

}  // namespace

// The window context's own device wins; the global one serves targets without a context, or whose
// context has no device.
GFXDevice* GFXRenderTarget::Device() const {
    if (m_windowContext != nullptr && m_windowContext->GetDevice() != nullptr) return m_windowContext->GetDevice();
    return KernelServices::GetGraphicDevice();
}

// Reads m_offscreenActive at the moment of the call, so that flag must already hold its intended
// value when buffers are made. The window binding comes before m_width and m_height.
void GFXRenderTarget::BufferSize(uint16_t& width, uint16_t& height) const {
    if (m_offscreenActive != 0) {
        width = m_workingWidth;
        height = m_workingHeight;
    } else if (m_windowContext != nullptr) {
        width = m_windowContext->GetWindowBinding().width;
        height = m_windowContext->GetWindowBinding().height;
    } else {
        width = m_width;
        height = m_height;
    }
}

bool GFXRenderTarget::CreateColorBuffer(uint32_t index) {
    if (index > 1) return false;
    // An existing buffer counts as success whatever its size.
    if (m_colorBuffers[index] != nullptr) return true;
    const GFXDevice* device = Device();
    if (device == nullptr) return false;
    uint16_t width, height;
    BufferSize(width, height);
    const GFXDeviceCaps& caps = device->GetCaps();
    // A 16-bit surface takes 16-bit copies; a driver without them leaves the buffer and its effects out.
    const bool sixteenBits = caps.surfaceRedBits + caps.surfaceGreenBits + caps.surfaceBlueBits == 16;
    return MakeTexture(m_colorBuffers[index], [&](GFXTexture* texture) {
        return sixteenBits ? texture->Create16(width, height, 1, 2, 0, 0, nullptr, 0, 1)
                           : texture->Create(width, height, 1, 2, 0, 0, nullptr, 0, 1);
    });
}

bool GFXRenderTarget::CreateDepthBuffer(uint32_t index) {
    if (index > 1) return false;
    if (m_depthBuffers[index] != nullptr) return true;
    const GFXDevice* device = Device();
    if (device == nullptr) return false;
    uint16_t width, height;
    BufferSize(width, height);
    // A sampleable depth texture where the device has them, else a render buffer.
    const uint8_t usage = device->GetCaps().hasDepthTextures != 0 ? 2 : 3;
    return MakeTexture(m_depthBuffers[index],
                       [&](GFXTexture* texture) { return texture->CreateDepth24(width, height, 1, usage, 0, 0); });
}

bool GFXRenderTarget::CreateSingleTexture(GFXTexture*& slot, uint16_t width, uint16_t height) {
    if (slot != nullptr) return true;
    return MakeTexture(slot, [&](GFXTexture* texture) {
        return texture->Create(width, height, 1, 2, 0, 0, nullptr, 0, 1);
    });
}

bool GFXRenderTarget::CreateHalfSizeTexture() {
    uint16_t width, height;
    BufferSize(width, height);
    // The shift rounds down: a width of 1366 gives 683 here and 341 at quarter size.
    return CreateSingleTexture(m_halfSizeTexture, width >> 1, height >> 1);
}

bool GFXRenderTarget::CreateQuarterSizeTexture() {
    uint16_t width, height;
    BufferSize(width, height);
    return CreateSingleTexture(m_quarterSizeTexture, width >> 2, height >> 2);
}

bool GFXRenderTarget::CreateSecondOutputTexture() {
    uint16_t width, height;
    BufferSize(width, height);
    return CreateSingleTexture(m_secondOutputTexture, width, height);
}

bool GFXRenderTarget::CreateAccumulationTexture() {
    uint16_t width, height;
    BufferSize(width, height);
    return CreateSingleTexture(m_accumulationTexture, width, height);
}

// Works on the caller's slot through the reference. A new object is cleared with the device's
// clear colour and then unbound; if it can't be bound, it is kept uncleared and the call still
// succeeds.
bool GFXRenderTarget::MakeOffscreenFBO(uint32_t& fbo, GFXTexture* color, GFXTexture* depth, GFXTexture* second) {
    GFXDevice* device = Device();
    if (device == nullptr || !device->CreateOffscreenFBO(color, depth, second, &fbo) || fbo == 0) {
        // Reset even after a failed creation, because callers take any nonzero name for a finished
        // buffer.
        fbo = 0;
        return false;
    }
    if (device->BindOffscreenFBO(fbo)) {
        device->Clear(1, 1, 1, 1, device->GetClearColor(), 1, 1, 1, 1);
        device->UnbindOffscreenFBO();
    }
    return true;
}

bool GFXRenderTarget::CreateOffscreenBuffer(uint32_t index) {
    if (index > 1) return false;
    if (m_offscreenFBOs[index] != 0) return true;
    // If one of these fails, textures already made stay in their slots and the next attempt reuses
    // them.
    if (!CreateColorBuffer(index) || !CreateDepthBuffer(index)) return false;
    return MakeOffscreenFBO(m_offscreenFBOs[index], m_colorBuffers[index], m_depthBuffers[index], nullptr);
}

bool GFXRenderTarget::CreateMultipleOutputBuffer() {
    if (m_multipleOutputFBO != 0) return true;
    if (!CreateColorBuffer(0) || !CreateDepthBuffer(0) || !CreateSecondOutputTexture()) return false;
    // Shares colour and depth buffer 0 with offscreen buffer 0, so drawing into either object
    // changes the same images.
    return MakeOffscreenFBO(m_multipleOutputFBO, m_colorBuffers[0], m_depthBuffers[0], m_secondOutputTexture);
}

void GFXRenderTarget::ReleaseBlurSet() {
    GFXDevice* device = Device();
    // The objects go before the textures attached to them; names are zeroed even when there is no
    // device to destroy them.
    for (uint32_t& fbo : m_blurFBOs) {
        if (fbo != 0 && device != nullptr) device->DestroyFBO(&fbo);
        fbo = 0;
    }
    for (GFXTexture*& texture : m_blurTextures) ReleaseSlot(texture);
}

// Makes the nine textures and six frame buffer objects as one set. Texture 0 stands for the whole
// set in the first test, so every failure must release all of it. One working frame buffer object
// is enough for success, so callers still have to check the name they want for 0.
bool GFXRenderTarget::CreateBlurBuffers() {
    if (m_blurTextures[0] != nullptr) return true;
    GFXDevice* device = Device();
    uint16_t width, height;
    BufferSize(width, height);
    const uint16_t w = width >> 1;
    const uint16_t h = height >> 1;
    bool made = device != nullptr;
    for (GFXTexture*& texture : m_blurTextures) {
        // Overwrites the slot without releasing it, which relies on the set being entirely empty
        // whenever texture 0 is null.
        texture = MakeTemporaryTexture();
        made = made && texture != nullptr;
    }
    bool anyFBO = false;
    if (made) {
        // Both smaller sizes derive from the half size: 1920x1080 gives 960x540, then 480x270,
        // then 120x67, a sixteenth of the full size rounded down.
        const uint16_t widths[3] = {w, static_cast<uint16_t>(w >> 1), static_cast<uint16_t>(w >> 3)};
        const uint16_t heights[3] = {h, static_cast<uint16_t>(h >> 1), static_cast<uint16_t>(h >> 3)};
        // Storage failures are not fatal: a frame buffer object over a missing storage fails, and its passes
        // are skipped.
        for (uint32_t size = 0; size < 3; ++size) {
            m_blurTextures[size * 2]->Create(widths[size], heights[size], 1, 2, 0, 0, nullptr, 0, 1);
            m_blurTextures[size * 2 + 1]->Create(widths[size], heights[size], 1, 2, 0, 0, nullptr, 0, 1);
            m_blurTextures[6 + size]->CreateDepth24(widths[size], heights[size], 1, 3, 0, 0);
        }
        for (uint32_t i = 0; i < kBlurFBOCount; ++i) {
            // Colour textures 0 to 5 come in pairs per size and each pair shares a depth texture:
            // i = 3 attaches colour 3 and depth 6 + 3 / 2 = 7, both quarter size.
            if (device->CreateFBO(m_blurTextures[i], m_blurTextures[6 + i / 2], nullptr, &m_blurFBOs[i]) &&
                m_blurFBOs[i] != 0) {
                anyFBO = true;
            } else {
                m_blurFBOs[i] = 0;
            }
        }
        if (anyFBO) {
            Log::MessageF(kLogCategoryRendering, "Created blur textures : %dx%d, %dx%d, %dx%d", w, h, w >> 1, h >> 1,
                          w >> 3, h >> 3);
            return true;
        }
    }
    ReleaseBlurSet();
    return false;
}

// `color` refers to the slot that `createColor` fills, so it is read only after that call. The
// depth attachment is borrowed from the blur set, which must therefore exist first.
bool GFXRenderTarget::CreateSizedBuffer(uint32_t& fbo, GFXTexture*& color, bool (GFXRenderTarget::*createColor)(),
                                        uint32_t depthIndex) {
    if (fbo != 0) return true;
    if (!(this->*createColor)()) return false;
    if (!CreateBlurBuffers()) return false;
    GFXDevice* device = Device();
    if (device == nullptr || !device->CreateFBO(color, m_blurTextures[depthIndex], nullptr, &fbo) || fbo == 0) {
        fbo = 0;
        return false;
    }
    return true;
}

bool GFXRenderTarget::CreateHalfSizeBuffer() {
    // Depth 6 is the blur set's half-size one and 7 the quarter-size one, matching the colour
    // sizes exactly because both round down the same way.
    return CreateSizedBuffer(m_halfSizeFBO, m_halfSizeTexture, &GFXRenderTarget::CreateHalfSizeTexture, 6);
}

bool GFXRenderTarget::CreateQuarterSizeBuffer() {
    return CreateSizedBuffer(m_quarterSizeFBO, m_quarterSizeTexture, &GFXRenderTarget::CreateQuarterSizeTexture, 7);
}

bool GFXRenderTarget::CreateAccumulationBuffer() {
    if (m_accumulationFBO != 0) return true;
    // Depth buffer 0 is full size like the accumulation texture, and is shared with the offscreen
    // buffers.
    if (!CreateAccumulationTexture() || !CreateDepthBuffer(0)) return false;
    GFXDevice* device = Device();
    if (device == nullptr ||
        !device->CreateFBO(m_accumulationTexture, m_depthBuffers[0], nullptr, &m_accumulationFBO) ||
        m_accumulationFBO == 0) {
        m_accumulationFBO = 0;
        return false;
    }
    return true;
}

GFXTexture* GFXRenderTarget::GetLowResolutionTexture() {
    // The result can be ignored: a failure empties the set, so the slot returned is null.
    CreateBlurBuffers();
    return m_blurTextures[3];
}

uint32_t GFXRenderTarget::GetLowResolutionFBO() {
    CreateBlurBuffers();
    // Can be 0 while the matching texture exists, when only this object of the set failed.
    return m_blurFBOs[3];
}

void GFXRenderTarget::ReleaseEverything() {
    GFXDevice* device = Device();
    uint32_t* publicFBOs[] = {&m_halfSizeFBO, &m_accumulationFBO, &m_quarterSizeFBO};
    // These three were made with CreateOffscreenFBO and go back through its counterpart; the next
    // loop handles those made with CreateFBO.
    for (uint32_t* fbo : {&m_offscreenFBOs[0], &m_offscreenFBOs[1], &m_multipleOutputFBO}) {
        if (*fbo != 0 && device != nullptr) device->DestroyOffscreenFBO(fbo);
        *fbo = 0;
    }
    for (uint32_t* fbo : publicFBOs) {
        if (*fbo != 0 && device != nullptr) device->DestroyFBO(fbo);
        *fbo = 0;
    }
    ReleaseBlurSet();
    // The distortion map and grading lookups, like the mesh below, are inputs set from outside:
    // after a resize they are gone until set again.
    for (GFXTexture** slot : {&m_colorBuffers[0], &m_colorBuffers[1], &m_depthBuffers[0], &m_depthBuffers[1],
                              &m_secondOutputTexture, &m_quarterSizeTexture, &m_accumulationTexture,
                              &m_halfSizeTexture, &m_distortionMap, &m_colorGradingLookup,
                              &m_previousColorGradingLookup}) {
        ReleaseSlot(*slot);
    }
    ReleaseSlot(m_reservedVertexBuffer);
    ReleaseSlot(m_distortionMesh);
}

bool GFXRenderTarget::RecreateOffscreenBuffers(bool recreate) {
    for (uint32_t slot = 0; slot < kPostEffectCount; ++slot) {
        // Slots 1 and 2, colour levels and saturation, stay allowed even when no buffers can be
        // made.
        if (slot != 1 && slot != 2) m_effectAllowed[slot] = 0;
    }
    // The copies' contents no longer match the frame, and the histories must restart: flags 0x2C
    // become 0x20 here and 0x63 after the next line.
    m_flags &= ~(kFlagFrameCopyValid | kFlagDepthCopyValid);
    m_flags |= kFlagAccumulationStale | kFlagBloomHistoryStale | kFlagVelocityHistoryStale;

    // Leaves before anything is released, which is why the destructor also calls ReleaseEverything
    // itself.
    if (!IsOffscreenRenderingSupported()) return false;
    const GFXDeviceCaps& caps = m_windowContext->GetDevice()->GetCaps();
    ReleaseEverything();

    const GFXDeviceContext::WindowBinding& binding = m_windowContext->GetWindowBinding();
    // At 16 pixels the smallest blur size is still (16 >> 1) >> 3 = 1, at 15 it would be 0.
    // Buffers are already released by now and the effects stay disallowed.
    if (binding.width <= 15 || binding.height <= 15) return false;
    if (!recreate) return true;

    const uint8_t depth = caps.hasDepthTextures != 0 ? 1 : 0;
    for (uint32_t slot : {0u, 3u, 4u, 7u, 9u, 10u, 11u, 12u, 13u, 14u, 15u, 16u}) m_effectAllowed[slot] = 1;
    // Depth blur and outline need a depth texture that can be sampled; ambient occlusion in slot 6
    // also needs draw buffers.
    m_effectAllowed[5] = depth;
    m_effectAllowed[8] = depth;
    m_effectAllowed[6] = depth != 0 && caps.hasDrawBuffers != 0 ? 1 : 0;

    if (m_offscreenActive != 0) {
        // The flag is still 1 while both calls run, so BufferSize gives them the working size; if
        // either fails, offscreen rendering turns off but the method still returns true.
        m_offscreenActive = CreateOffscreenBuffer(0) && CreateOffscreenBuffer(1) ? 1 : 0;
    }
    return true;
}

}  // namespace EngineCore
}  // namespace Nalvora
