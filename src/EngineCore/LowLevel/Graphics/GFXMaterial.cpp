// The material resource: its creator and its default fields.
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"

#include <new>

#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"

namespace Nalvora {
namespace EngineCore {

bool GFXMaterial::Create(Resource** out) {
    void* block = Memory::Alloc(sizeof(GFXMaterial), kMemoryTagNone, __FILE__, __LINE__);
    if (block == nullptr) {
        *out = nullptr;
        Log::Error(kLogCategoryNone, "Not enough memory to allocate material");
        return false;
    }
    *out = new (block) GFXMaterial();
    return true;
}

GFXMaterial::GFXMaterial()
    : Resource(kResourceTypeMaterial),
      m_flags(kDefaultFlags),
      m_flags2(kDefaultFlags2),
      m_mapAddressing(0),
      m_mapFiltering(1),
      m_effectMapBlendMode(1),
      m_sortPriority(127),
      m_depthOffset(0),
      m_shininess(128),
      m_opacity(255),
      m_opacityThreshold(0),
      m_emissiveColor(0x000000FF),
      m_ambientColor(0x3F3F3FFF),
      m_diffuseColor(0x7F7F7FFF),
      m_specularColor(0x000000FF),
      m_fresnelColor(0) {}

}  // namespace EngineCore
}  // namespace Nalvora
