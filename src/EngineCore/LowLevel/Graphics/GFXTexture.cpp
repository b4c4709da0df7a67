// The texture resource's description.
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

namespace Nalvora {
namespace EngineCore {

GFXTexture::GFXTexture()
    : Resource(kResourceTypeTexture),
      m_format(0),
      m_usage(kGFXTextureUsageStatic),
      m_width(0),
      m_height(0),
      m_gpuName(0),
      m_pixelUnpackBuffer(0) {}

GFXTexture::~GFXTexture() {}

void GFXTexture::SetDescription(uint32_t format, GFXTextureUsage usage, uint16_t width, uint16_t height) {
    m_format = format;
    m_usage = usage;
    m_width = width;
    m_height = height;
}

}  // namespace EngineCore
}  // namespace Nalvora
