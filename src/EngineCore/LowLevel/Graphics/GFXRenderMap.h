// A render map: a resource whose colour texture receives a view drawn at run time (a camera's, a reflector's or
// a HUD output's), shown by the materials, projectors and HUD components that use it like any other texture.
//
// The file keeps only a flags word and the desired size (8 bytes after the resource header, version 1). The
// colour texture, the depth texture and the frame buffer object are made by Resize or ResizeToDesired, which the
// renderer calls before drawing into the map: the desired size limited to the largest power of two not above the
// size given (the window's when the frame is copied instead of drawn through the frame buffer object).
//
// Memory contract: made with Memory::New<GFXRenderMap> (Create: kMemoryTagTextures);
// holds one reference on each texture and owns the frame buffer object; the last Release destroys the frame
// buffer object, releases the textures and frees the object. Main thread only.
#pragma once

#include "EngineCore/Kernel/Resource.h"

namespace Nalvora {
namespace EngineCore {

class File;
class GFXTexture;

class GFXRenderMap : public Resource {
public:
    static constexpr uint8_t kFileVersion = 1;

    // The resource factory's creator for kind 22: a saveable map of desired size 256 x 256 with a colour texture
    // without storage; "Not enough memory to allocate render map." when the heap refuses.
    static bool Create(Resource** out);

    // Kind 22, flags 0, desired size 256 x 256, a new temporary colour texture without storage (none when the
    // factory gives none), no depth texture, no frame buffer object.
    GFXRenderMap();
    // Destroys the frame buffer object and releases both textures.
    ~GFXRenderMap() override;

    uint32_t Release() override { return ReleaseObject(this, kMemoryTagTextures); }

    // Reads the flags and the desired size; the textures are left as they are until the next resize. False, the
    // values kept, for a file that cannot be opened, a bad header or a body shorter than 8 bytes.
    bool Load() override;
    bool LoadAndNotify() override { return Load() && OnLoaded(); }
    // Writes the flags and the desired size (version 1).
    bool Save(const String& targetPath) override;

    // --- Size ---
    // Sizes the textures to min(desired, power-of-two floor of the given size) per side. Nothing changes (true)
    // when the colour texture already has that size; otherwise the frame buffer object is destroyed and a new
    // colour texture made ("Resized RenderMap '%s' : %dx%d (desired : %dx%d)"), then, on a device with frame
    // buffer objects, a depth texture and the frame buffer object (a failure of either is a warning and leaves a
    // map that is copied into). False only when the colour texture cannot be made.
    bool Resize(uint16_t width, uint16_t height);
    // Resize with the desired size as the given size.
    bool ResizeToDesired() { return Resize(m_desiredWidth, m_desiredHeight); }
    // 1 for 0 and 1, v for a power of two, else the largest power of two below v.
    static uint16_t FloorPowerOfTwo(uint16_t v);

    // The size the map is to be rendered at; nothing is resized until the renderer next sizes the map.
    void SetDesiredWidth(uint16_t width) { m_desiredWidth = width; }
    void SetDesiredHeight(uint16_t height) { m_desiredHeight = height; }
    uint16_t GetDesiredWidth() const { return m_desiredWidth; }
    uint16_t GetDesiredHeight() const { return m_desiredHeight; }
    // Kept and written with the file; nothing in the map reads it.
    uint32_t GetFlags() const { return m_flags; }
    void SetFlags(uint32_t flags) { m_flags = flags; }

    // The texture the view is drawn into; null when the factory could give none. Setting one retains it and
    // releases the previous one (the next resize that changes the size replaces it).
    void SetColorTexture(GFXTexture* texture);
    GFXTexture* GetColorTexture() const { return m_colorTexture; }
    GFXTexture* GetDepthTexture() const { return m_depthTexture; }
    // The frame buffer object drawing into the textures; 0 when there is none.
    uint32_t GetFBO() const { return m_fbo; }

private:
    // Reads the 8-byte body from the open file; false when it ends early.
    bool ReadBody(File& file);
    // A new temporary texture of the factory (null when there is no factory or it gives none).
    static GFXTexture* NewTexture();
    void ReleaseTexture(GFXTexture*& slot);
    void DestroyFBO();

    uint32_t m_flags = 0;
    uint16_t m_desiredWidth = 256;
    uint16_t m_desiredHeight = 256;
    GFXTexture* m_colorTexture = nullptr;
    GFXTexture* m_depthTexture = nullptr;
    uint32_t m_fbo = 0;
};

}  // namespace EngineCore
}  // namespace Nalvora
