// A render map: a resource whose colour texture receives a view of the scene drawn into it, shown by the
// materials that use it as a map.
//
// This version holds the colour texture and the size the map is to be rendered at; the view it draws and its
// render target come with the render maps of the renderer.
//
// Memory contract: made with Memory::Alloc(sizeof(GFXRenderMap)) and placement new (Create: kMemoryTagTextures,
// else kMemoryTagNone); the last Release destroys it and releases its texture. Main thread only.
#pragma once

#include "EngineCore/Kernel/Resource.h"

namespace Nalvora {
namespace EngineCore {

class GFXTexture;

class GFXRenderMap : public Resource {
public:
    // The resource factory's creator for kind 22: a saveable map of desired size 256 x 256; "Not enough memory
    // to allocate render map." when the heap refuses.
    static bool Create(Resource** out);

    // Kind 22, no texture, desired size 256 x 256.
    GFXRenderMap() : Resource(kResourceTypeRenderMap) {}
    ~GFXRenderMap() override;

    uint32_t Release() override { return ReleaseObject(this); }

    bool Load() override { return false; }
    bool LoadAndNotify() override { return false; }
    bool Save(const String& /*targetPath*/) override { return false; }

    // The texture the view is drawn into (retained; the previous one released); null when there is none yet.
    void SetColorTexture(GFXTexture* texture);
    GFXTexture* GetColorTexture() const { return m_colorTexture; }

    // The size the map is to be rendered at; nothing is resized until the renderer next sizes the map.
    void SetDesiredWidth(uint16_t width) { m_desiredWidth = width; }
    void SetDesiredHeight(uint16_t height) { m_desiredHeight = height; }
    uint16_t GetDesiredWidth() const { return m_desiredWidth; }
    uint16_t GetDesiredHeight() const { return m_desiredHeight; }

private:
    GFXTexture* m_colorTexture = nullptr;
    uint16_t m_desiredWidth = 256;
    uint16_t m_desiredHeight = 256;
};

}  // namespace EngineCore
}  // namespace Nalvora
