// The render map: the texture it shows.
#include "EngineCore/LowLevel/Graphics/GFXRenderMap.h"

#include <new>

#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// Creates saveable render maps and manages the counted reference each holds to its colour texture.
// Setter and destructor both go through Retain, which references the new texture before releasing
// the old one, does nothing for the same texture, and just lets go when given null.
void Retain(GFXTexture*& slot, GFXTexture* texture) {
    if (texture == slot) return;
    if (texture != nullptr) texture->AddRef();
    if (slot != nullptr) slot->Release();
    slot = texture;
}

}  // namespace

bool GFXRenderMap::Create(Resource** out) {
    if (!CreateResourceOf<GFXRenderMap>(out, kMemoryTagTextures, "Not enough memory to allocate render map.")) {
        return false;
    }
    (*out)->SetFlag(kResourceFlagSaveable, true);
    return true;
}

GFXRenderMap::~GFXRenderMap() { Retain(m_colorTexture, nullptr); }

void GFXRenderMap::SetColorTexture(GFXTexture* texture) { Retain(m_colorTexture, texture); }

}  // namespace EngineCore
}  // namespace Nalvora
