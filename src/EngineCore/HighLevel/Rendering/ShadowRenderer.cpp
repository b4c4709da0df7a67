// Switching dynamic shadows and their settings.
#include "EngineCore/HighLevel/Rendering/ShadowRenderer.h"

#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"

namespace Nalvora {
namespace EngineCore {

ShadowRenderer::~ShadowRenderer() {
    if (m_material != nullptr) m_material->Release();
    m_material = nullptr;
    m_casters.Clear();
    m_receivers.Clear();
    m_shadowLights.Clear();
}

void ShadowRenderer::SetRenderer(Renderer* renderer) {
    m_renderer = renderer;
    if (m_material != nullptr) return;
    ResourceFactory* factory = GetResourceFactory();
    if (factory != nullptr) m_material = static_cast<GFXMaterial*>(factory->CreateTemporaryResource(kResourceTypeMaterial));
}

bool ShadowRenderer::AddCasterEntry(Object* object, uint16_t lightMask, uint8_t terrain) {
    return m_casters.Add(CasterEntry{object, lightMask, terrain}) != Array<CasterEntry>::kInvalidIndex;
}

void ShadowRenderer::ClearFrameLists() {
    m_casters.RemoveAll(false);
    m_receivers.RemoveAll(false);
    m_shadowLights.RemoveAll(false);
}

bool ShadowRenderer::Render(Object* /*camera*/) { return true; }

void ShadowRenderer::SetEnabled(bool enabled) {
    m_enabled = enabled;
    if (!enabled) ReleaseBuffers();
}

void ShadowRenderer::SetBufferCount(uint32_t count) {
    const uint32_t clamped = count < 1 ? 1 : (count > kMaxBufferCount ? kMaxBufferCount : count);
    if (clamped == m_bufferCount) return;
    m_bufferCount = clamped;
    ReleaseBuffers();
}

bool ShadowRenderer::SetBufferSize(uint32_t size) {
    const bool powerOfTwo = size != 0 && (size & (size - 1)) == 0;
    if (!powerOfTwo || size < kMinBufferSize || size > kMaxBufferSize) return false;
    if (size != m_bufferSize) {
        m_bufferSize = size;
        ReleaseBuffers();
    }
    return true;
}

bool ShadowRenderer::SetPCFSampleCount(uint32_t count) {
    if (count != 0 && count != 4 && count != 8) return false;
    m_pcfSampleCount = count;
    return true;
}

}  // namespace EngineCore
}  // namespace Nalvora
