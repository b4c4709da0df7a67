// A render map: a resource whose colour texture receives a view of the scene drawn into it, shown by the
// materials that use it as a map.
//
// This version holds the colour texture; the view it draws and its render target come with the render maps of
// the renderer.
//
// Memory contract: made with Memory::Alloc(sizeof(GFXRenderMap)) and placement new (kMemoryTagNone); the last
// Release destroys it and releases its texture. Main thread only.
#pragma once

#include "EngineCore/Kernel/Resource.h"

namespace Nalvora {
namespace EngineCore {

class GFXTexture;

class GFXRenderMap : public Resource {
public:
    // Kind 22, no texture.
    GFXRenderMap() : Resource(kResourceTypeRenderMap) {}
    ~GFXRenderMap() override;

    uint32_t Release() override { return ReleaseObject(this); }

    bool Load() override { return false; }
    bool LoadAndNotify() override { return false; }
    bool Save(const String& /*targetPath*/) override { return false; }

    // The texture the view is drawn into (retained; the previous one released); null when there is none yet.
    void SetColorTexture(GFXTexture* texture);
    GFXTexture* GetColorTexture() const { return m_colorTexture; }

private:
    GFXTexture* m_colorTexture = nullptr;
};

}  // namespace EngineCore
}  // namespace Nalvora
