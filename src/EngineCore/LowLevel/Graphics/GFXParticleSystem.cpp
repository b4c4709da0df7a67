// The particle system resource: the draw settings' setters and the texture it holds.
#include "EngineCore/LowLevel/Graphics/GFXParticleSystem.h"

#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

namespace Nalvora {
namespace EngineCore {

GFXParticleSystem::~GFXParticleSystem() { SetTexture(nullptr); }

void GFXParticleSystem::SetTexture(GFXTexture* texture) {
    if (texture == m_texture) return;
    if (texture != nullptr) texture->AddRef();
    if (m_texture != nullptr) m_texture->Release();
    m_texture = texture;
}

void GFXParticleSystem::SetAxis(const Vector3& axis) {
    m_axis = axis.GetSquaredLength() > kNormalizeEpsilon ? Normalized(axis) : Vector3();
}

void GFXParticleSystem::SetSoftDistance(float distance) {
    m_softDistance = distance < 0.0f ? 0.0f : (distance > 32.0f ? 32.0f : distance);
}

void GFXParticleSystem::SetAspectRatio(float ratio) {
    m_aspectRatio = ratio < 0.01f ? 0.01f : (ratio > 100.0f ? 100.0f : ratio);
}

}  // namespace EngineCore
}  // namespace Nalvora
