// The particle system resource: its creation, the setters that clamp, the texture it holds and the dependency
// it names.
#include "EngineCore/LowLevel/Graphics/GFXParticleSystem.h"

#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

namespace Nalvora {
namespace EngineCore {

// Keeps a particle system's settings in range and manages the one texture reference it holds.
// Texture changes here go through SetTexture, which the destructor calls with null to give the
// reference back. Float settings are clamped as they are stored, and the two converters at the end
// turn fractions into the byte settings.
GFXParticleSystem::GFXParticleSystem() : Resource(kResourceTypeParticle) { SetFlag(kResourceFlagSaveable, true); }

GFXParticleSystem::~GFXParticleSystem() {
    SetLocked(true);
    SetTexture(nullptr);
    SetLocked(false);
}

bool GFXParticleSystem::Create(Resource** out) {
    return CreateResourceOf<GFXParticleSystem>(out, kMemoryTagParticles,
                                               "Not enough memory to allocate particle system");
}

bool GFXParticleSystem::CollectDependencies(uint32_t typeFilter, ResourceRefArray& list, bool modifiedOnly,
                                            bool /*passOn*/) {
    if ((typeFilter != kResourceTypeAll && typeFilter != kResourceTypeTexture) || m_texture == nullptr) return false;
    if (modifiedOnly && !m_texture->IsModified()) return false;
    return list.AddUnique(ResourceRef(kResourceTypeTexture, m_texture->GetName()));
}

void GFXParticleSystem::SetSystemFlag(uint32_t flag, bool on) {
    m_systemFlags = on ? (m_systemFlags | flag) : (m_systemFlags & ~flag);
    if (!on) return;
    // Only switching a flag on touches its opposite: adding 0x1 to 0x8004 gives 0x5, while
    // clearing 0x1 does not bring 0x8000 back.
    if ((flag & kFlagAdditive) != 0) m_systemFlags &= ~kFlagAlternateBlend;
    if ((flag & kFlagAlternateBlend) != 0) m_systemFlags &= ~kFlagAdditive;
}

void GFXParticleSystem::SetTexture(GFXTexture* texture) {
    if (texture == m_texture) return;
    // The new texture is retained before the old one is released, and setting the same texture
    // again leaves the count alone.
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

void GFXParticleSystem::SetSizeScale(float scale) {
    m_sizeScale = scale < 0.1f ? 0.1f : (scale > 32.0f ? 32.0f : scale);
}

uint8_t GFXParticleSystem::ToByteFraction(float fraction) {
    // Written as a negation so that NaN also gives 0. Truncation makes 0.5 (127.5) into 127.
    if (!(fraction > 0.0f)) return 0;
    return static_cast<uint8_t>((fraction < 1.0f ? fraction : 1.0f) * 255.0f);
}

int8_t GFXParticleSystem::ToSignedFraction(float fraction) {
    // Only NaN differs from itself, and converting it to an integer would be undefined. Results
    // span -127 to 127; -0.5 gives -63.
    if (!(fraction == fraction)) return 0;
    const float clamped = fraction < -1.0f ? -1.0f : (fraction > 1.0f ? 1.0f : fraction);
    return static_cast<int8_t>(clamped * 127.0f);
}

}  // namespace EngineCore
}  // namespace Nalvora
