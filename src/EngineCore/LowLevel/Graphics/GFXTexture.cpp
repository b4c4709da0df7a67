// The texture resource's description and its format's alpha test.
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

bool GFXTexture::FormatHasAlpha(uint32_t format) {
    switch (format) {
        case 3: case 5: case 7: case 9: case 12: case 13: case 20: case 21: case 26:
        case 27: case 28: case 30: case 31: case 33: case 36: case 37:
            return true;
        default:
            return false;
    }
}

}  // namespace EngineCore
}  // namespace Nalvora
