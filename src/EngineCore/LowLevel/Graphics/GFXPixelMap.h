// A pixel map: a resource of pixels that scripts draw into, shown through its texture by the HUD and by the
// materials that use it as a map.
//
// This version holds the texture that shows the pixels; the pixels, their drawing operations and their file come
// with the pixel maps.
//
// Memory contract: made with Memory::Alloc(sizeof(GFXPixelMap)) and placement new (kMemoryTagNone); the last
// Release destroys it and releases its texture. Main thread only.
#pragma once

#include "EngineCore/Kernel/Resource.h"

namespace Nalvora {
namespace EngineCore {

class GFXTexture;

class GFXPixelMap : public Resource {
public:
    // Kind 24, no texture.
    GFXPixelMap() : Resource(kResourceTypePixelMap) {}
    ~GFXPixelMap() override;

    uint32_t Release() override { return ReleaseObject(this); }

    bool Load() override { return false; }
    bool LoadAndNotify() override { return false; }
    bool Save(const String& /*targetPath*/) override { return false; }

    // The texture showing the pixels (retained; the previous one released); null when there is none yet.
    void SetTexture(GFXTexture* texture);
    GFXTexture* GetTexture() const { return m_texture; }

private:
    GFXTexture* m_texture = nullptr;
};

}  // namespace EngineCore
}  // namespace Nalvora
