// The render map: the texture it shows.
#include "EngineCore/LowLevel/Graphics/GFXRenderMap.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

namespace Nalvora {
namespace EngineCore {

namespace {

void Retain(GFXTexture*& slot, GFXTexture* texture) {
    if (texture == slot) return;
    if (texture != nullptr) texture->AddRef();
    if (slot != nullptr) slot->Release();
    slot = texture;
}

}  // namespace

GFXRenderMap::~GFXRenderMap() { Retain(m_colorTexture, nullptr); }

void GFXRenderMap::SetColorTexture(GFXTexture* texture) { Retain(m_colorTexture, texture); }

}  // namespace EngineCore
}  // namespace Nalvora
