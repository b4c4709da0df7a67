// The shadow renderer's lifecycle, its binding to the renderer, the options and the per-frame reconciling of the
// requested settings with what the device can do.
#include "EngineCore/HighLevel/Rendering/ShadowRenderer.h"

#include <initializer_list>

#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceCaps.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// Driver kinds the capability rules name besides OpenGL (1) and NULL (12).
bool IsKindIn(uint8_t kind, std::initializer_list<uint8_t> kinds) {
    for (uint8_t k : kinds) {
        if (k == kind) return true;
    }
    return false;
}

}  // namespace

ShadowRenderer::ShadowRenderer() {
    // The two scratch polygons the clipping alternates between start with room for a clipped quadrilateral.
    m_clipPolygons[1].Grow(32);
    m_clipPolygons[2].Grow(32);
}

ShadowRenderer::~ShadowRenderer() {
    ReleaseCasterMaterial();
    RemoveAllShadowBuffers();
    ReleaseSoftShadowTextures();
    for (Array<Vector3>& polygon : m_clipPolygons) polygon.Clear();
    for (LightRecord& record : m_lightRecords) {
        record.renderInfoKeys.Clear();
        record.casters.Clear();
    }
    m_lightRecords.Clear();
    m_lights.Clear();
    m_renderInfos.Clear();
    m_receivers.Clear();
    m_casterEntries.Clear();
    m_shadowBuffers.Clear();
}

GFXDevice* ShadowRenderer::GetDevice() const { return m_renderer != nullptr ? m_renderer->GetGraphicDevice() : nullptr; }

uint8_t ShadowRenderer::GetDriverKind() const {
    const GFXDevice* device = GetDevice();
    return device != nullptr ? static_cast<uint8_t>(device->GetDriverKind()) : 0;
}

// --- Binding ---

void ShadowRenderer::SetRenderer(Renderer* renderer) {
    if (renderer == m_renderer) return;
    m_renderer = renderer;
    if (renderer == nullptr) return;
    CreateCasterMaterial();

    // Clip space to texture space; drivers whose clip depth runs 0..1 keep the depth as it is.
    const uint8_t kind = GetDriverKind();
    m_zeroToOneDepth = IsKindIn(kind, {4, 5, 9});
    const float scale = m_zeroToOneDepth ? 1.0f : 0.5f;
    const float offset = m_zeroToOneDepth ? 0.0f : 0.5f;
    m_textureBiasMatrix = Matrix44();
    m_textureBiasMatrix.m[0] = 0.5f;
    m_textureBiasMatrix.m[5] = 0.5f;
    m_textureBiasMatrix.m[10] = scale;
    m_textureBiasMatrix.m[12] = 0.5f;
    m_textureBiasMatrix.m[13] = 0.5f;
    m_textureBiasMatrix.m[14] = offset;

    if (const GFXDevice* device = GetDevice()) {
        m_depthBias = device->GetCaps().defaultDepthBias;
        m_buffersPerLight = device->GetCaps().bufferSetPerLight != 0;
    }
}

bool ShadowRenderer::CreateCasterMaterial() {
    if (m_casterMaterial != nullptr) return true;
    ResourceFactory* factory = GetResourceFactory();
    if (factory == nullptr) return false;
    m_casterMaterial = static_cast<GFXMaterial*>(factory->CreateTemporaryResource(kResourceTypeMaterial));
    if (m_casterMaterial == nullptr) return false;
    // Opaque black, written into the depth buffer, unfogged.
    m_casterMaterial->SetEmissiveColor(0x000000FFu);
    m_casterMaterial->SetAmbientColor(0x000000FFu);
    m_casterMaterial->SetDiffuseColor(0x000000FFu);
    m_casterMaterial->SetSpecularColor(0x000000FFu);
    m_casterMaterial->SetOpacity(255);
    m_casterMaterial->SetDepthWrite(true);
    m_casterMaterial->SetFog(false);
    return true;
}

void ShadowRenderer::ReleaseCasterMaterial() {
    if (m_casterMaterial != nullptr) m_casterMaterial->Release();
    m_casterMaterial = nullptr;
}

// --- Options ---

uint32_t ShadowRenderer::SetBufferSize(uint32_t size) {
    uint32_t stored = size < 128 ? 128 : size;
    if (GetDriverKind() == 4 && stored > 1024) stored = 1024;
    if (stored > 0xFFFF) stored = 0xFFFF;
    m_requestedBufferSize = static_cast<uint16_t>(stored);
    return stored;
}

uint32_t ShadowRenderer::SetBufferCount(uint32_t count) {
    const uint8_t kind = GetDriverKind();
    const uint32_t most = IsKindIn(kind, {1, 5, 8}) ? 4 : 2;
    const uint32_t stored = count == 0 ? 1 : (count > most ? most : count);
    m_requestedBufferCount = static_cast<uint8_t>(stored);
    return stored;
}

uint32_t ShadowRenderer::SetPCFSampleCount(uint32_t count) {
    const uint32_t stored = count >= 8 ? 8 : (count >= 4 ? 4 : 0);
    m_requestedPCFSampleCount = static_cast<uint8_t>(stored);
    return stored;
}

uint32_t ShadowRenderer::SetBlurPassCount(uint32_t count) {
    m_blurPassCount = static_cast<uint8_t>(count > 8 ? 8 : count);
    return m_blurPassCount;
}

uint32_t ShadowRenderer::SetBlurBufferDownScaleU(uint32_t steps) {
    m_requestedBlurDownScaleU = static_cast<uint8_t>(steps > 3 ? 3 : steps);
    return m_requestedBlurDownScaleU;
}

uint32_t ShadowRenderer::SetBlurBufferDownScaleV(uint32_t steps) {
    m_requestedBlurDownScaleV = static_cast<uint8_t>(steps > 3 ? 3 : steps);
    return m_requestedBlurDownScaleV;
}

bool ShadowRenderer::SetEnabled(bool enabled) {
    if (enabled == m_enabled) return false;
    m_enabled = enabled;
    if (enabled) return false;
    m_casterEntries.RemoveAll(false);
    m_receivers.RemoveAll(false);
    m_lights.RemoveAll(false);
    RemoveAllShadowBuffers();
    return false;
}

// --- Capabilities and reconciling ---

// Soft shadows gather the shadow term in the frame's alpha: an OpenGL frame without alpha bits would read it as
// full shadow everywhere, so such a frame keeps hard shadows.
bool ShadowRenderer::UpdateCapabilities() {
    const GFXDevice* device = GetDevice();
    if (device == nullptr || !device->IsInitialized()) {
        m_hardwareShadowCompare = false;
        m_softShadowsSupported = false;
        return false;
    }
    const GFXDeviceCaps& caps = device->GetCaps();
    const uint8_t kind = GetDriverKind();
    m_hardwareShadowCompare = caps.hasFramebufferObjects != 0 && caps.hasShadowCompare != 0;
    m_softShadowsSupported = caps.hasFramebufferObjects != 0 &&
                             (caps.hasRectangleTextures != 0 || caps.hasNonPowerOfTwoTextures != 0) &&
                             caps.hasShadowCompare != 0 && caps.hasDepthTextures != 0 &&
                             caps.hasVertexPrograms != 0 && caps.hasFragmentPrograms != 0 &&
                             IsKindIn(kind, {1, 4, 5, 8}) && (kind != 1 || caps.surfaceAlphaBits != 0);
    m_maxPCFSampleCount = IsKindIn(kind, {1, 3, 4, 5, 8, 9}) ? 8 : 0;
    const bool fourCascades = IsKindIn(kind, {1, 8}) || (kind == 5 && caps.hasDepthTextures != 0);
    m_maxCascadeCount = fourCascades ? 4 : 1;
    return true;
}

bool ShadowRenderer::UpdateSettings() {
    if (!UpdateCapabilities()) return false;
    const GFXDevice* device = GetDevice();

    // Soft or hard shadows.
    const bool wanted = m_softShadowsSupported && m_screenSpaceBlurRequested;
    bool modeChanged = false;
    bool soft = m_softShadowsActive;
    if (!m_softShadowsActive && wanted) {
        Log::Message(kLogCategoryRendering, "Switching to soft shadows");
        m_softShadowsActive = true;
        modeChanged = true;
        soft = true;
    } else if (m_softShadowsActive && !wanted) {
        Log::Message(kLogCategoryRendering, "Switching to hard shadows");
        m_softShadowsActive = false;
        modeChanged = true;
        soft = false;
    } else if (!wanted) {
        soft = false;
    }

    bool rebuild = false;
    if (soft && (m_requestedBlurDownScaleU != m_activeBlurDownScaleU ||
                 m_requestedBlurDownScaleV != m_activeBlurDownScaleV)) {
        const uint8_t u = m_requestedBlurDownScaleU > 3 ? 3 : m_requestedBlurDownScaleU;
        const uint8_t v = m_requestedBlurDownScaleV > 3 ? 3 : m_requestedBlurDownScaleV;
        if (u != m_activeBlurDownScaleU || v != m_activeBlurDownScaleV) {
            Log::MessageF(kLogCategoryRendering, "Switching to %d-%d shadow blur downscale factors", u, v);
            m_activeBlurDownScaleU = u;
            m_activeBlurDownScaleV = v;
            rebuild = true;
        }
    }

    // Each active value moves to its request as far as the device allows. The target is compared with the active
    // value, not the request with it, so that a request the limit later lowers (one buffer asked again as two) is
    // lowered as well. One buffer may take the device's largest texture; several stay at 1024 each.
    const uint32_t sizeLimit = m_requestedBufferCount <= 1 ? device->GetCaps().maxTextureSize : 1024;
    uint32_t size = m_requestedBufferSize < sizeLimit ? m_requestedBufferSize : sizeLimit;
    if (size > 0xFFFF) size = 0xFFFF;
    if (size != m_activeBufferSize) {
        Log::MessageF(kLogCategoryRendering, "Switching to %dx%d shadow buffers", static_cast<int>(size),
                      static_cast<int>(size));
        m_activeBufferSize = static_cast<uint16_t>(size);
        rebuild = true;
    }

    const uint8_t cascades = m_requestedBufferCount < m_maxCascadeCount ? m_requestedBufferCount : m_maxCascadeCount;
    if (cascades != m_activeCascadeCount) {
        Log::MessageF(kLogCategoryRendering, "Switching to %d shadow cascades", cascades);
        m_activeCascadeCount = cascades;
        rebuild = true;
    }

    // PCF is read by the receiver draws only: the buffers stay.
    const uint8_t samples =
        m_requestedPCFSampleCount < m_maxPCFSampleCount ? m_requestedPCFSampleCount : m_maxPCFSampleCount;
    if (samples != m_activePCFSampleCount) {
        Log::MessageF(kLogCategoryRendering, "Switching to PCF%d shadows", samples);
        m_activePCFSampleCount = samples;
    }

    if (rebuild) RemoveAllShadowBuffers();
    if (!modeChanged) return true;
    return UpdateSoftShadowTextures();
}

// --- The frame's lists ---

bool ShadowRenderer::AddCasterEntry(Object* object, uint16_t clipMask, uint8_t lightFlagSelect) {
    if (!m_enabled) return false;
    return m_casterEntries.Add(CasterEntry{object, 0.0f, clipMask, lightFlagSelect}) !=
           Array<CasterEntry>::kInvalidIndex;
}

void ShadowRenderer::ClearFrameLists() {
    m_casterEntries.RemoveAll(false);
    m_receivers.RemoveAll(false);
    m_lights.RemoveAll(false);
    m_renderInfos.Clear(false);
    m_lightRecordCount = 0;
}

}  // namespace EngineCore
}  // namespace Nalvora
