// The lightmaps of a scene's shapes: one image per shape object, kept by the object's scene identifier,
// turned into an R, G, B texture no larger than the size limit and handed to the object's mesh instance. The
// section of the scene file, the tooling operations (TGA import and export, resizing, purging unused
// entries) and the static vertex lighting of mesh subsets live here too.
//
// Memory contract: its scene allocates it under kMemoryTagTextures, gives it the scene and destroys it. Each
// entry holds one reference on its texture and, in the editor client (kind 0) only, its own copy of the
// pixels as given (kMemoryTagTextures, width x height x 2 bytes for kind 1, x 3 otherwise); RemoveLightmap,
// a replacing SetLightmap, the purge of Save, Clear and the destructor free both. Conversion and scaling
// borrow scratch blocks for the length of a call. Main thread only.
#pragma once

#include <cstdint>

#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "EngineCore/LowLevel/Core/Files/File.h"
#include "EngineCore/LowLevel/Core/Text/HashTable.h"

namespace Nalvora {
namespace EngineCore {

class GFXTexture;
class Object;
class Scene;
class String;

class SceneLightmapManager {
public:
    // Pixel layouts of a lightmap.
    enum : uint32_t { kKindRGB = 0, kKindRGB565 = 1 };

    // One object's lightmap: its pixel layout, size, kept pixels (null in the player) and texture (one
    // reference, or null).
    struct Lightmap {
        uint32_t kind = 0;
        uint16_t width = 0;
        uint16_t height = 0;
        uint8_t* pixels = nullptr;
        GFXTexture* texture = nullptr;
    };

    SceneLightmapManager() : m_scene(nullptr) {}
    // Frees every entry.
    ~SceneLightmapManager();
    SceneLightmapManager(const SceneLightmapManager&) = delete;
    SceneLightmapManager& operator=(const SceneLightmapManager&) = delete;

    // The scene the lightmaps belong to (a back link, no reference).
    void SetScene(Scene* scene) { m_scene = scene; }
    Scene* GetScene() const { return m_scene; }
    // Frees every entry's pixels and texture and empties the table.
    void Clear();

    // The lightmap of the object's scene identifier, or null.
    const Lightmap* FindLightmap(uint32_t objectID) const;
    uint32_t GetLightmapCount() const { return m_lightmaps.GetCount(); }
    // Bytes of the pixels of a lightmap: width x height x 2 for kind 1, x 3 for any other kind.
    static uint64_t GetPixelByteCount(uint32_t kind, uint32_t width, uint32_t height);

    // Replaces the object's lightmap (the old entry goes first). False, with no entry left, unless the
    // object is a shape of the scene whose mesh instance has a mesh. The texture is made from the pixels
    // (none without pixels), shrunk to the size limit on each side; with a limit of 0 the instance gets
    // none. The editor client keeps a copy of the pixels.
    bool SetLightmap(uint32_t objectID, uint32_t kind, uint16_t width, uint16_t height, const uint8_t* pixels);
    // Frees the object's entry; nothing without one.
    void RemoveLightmap(uint32_t objectID);
    // Removes every entry whose object no longer exists or no longer draws lightmap coordinates. True.
    bool RemoveUnusedLightmaps();
    // Shrinks every kept R, G, B lightmap wider or taller than the maximum to at most the maximum on each
    // side, makes its texture anew and logs "Resized light map from %dx%d to %dx%d for object %s". True.
    bool ResizeLightmaps(uint32_t maximum);
    // Reads a 24- or 32-bit TGA file and sets it as the object's lightmap (kind 0). The path is used as
    // given: callers holding outside names confine them first. False when the file cannot be read or
    // decoded, or when SetLightmap refuses.
    bool ImportLightmap(uint32_t objectID, const String& path);
    // Writes the kept pixels of the object's lightmap as a run-length TGA file of 24 bits. The path is used
    // as given. False without an entry or kept pixels, or when the file cannot be written.
    bool ExportLightmap(uint32_t objectID, const String& path);

    // The largest texture side a lightmap may have now: the device's maximum, or with a current game its
    // option kOptionMaxLightmapSize rounded to the nearest power of two (the lower one on a tie), no
    // larger than the device's maximum; 0 means no lightmap textures.
    static uint32_t GetSizeLimit();

    // Bakes the scene's static lights into the vertex colours of one subset of a shape's mesh instance.
    // True when the colours were written; false, with the colour buffer untouched, when the object, its
    // subset, the subset's colour buffer or a lit material (flag 0x800) is missing, the buffers disagree
    // or cannot be locked, or memory runs out.
    bool ComputeMeshSubsetVertexColors(uint32_t objectID, uint32_t subset);

    // The section content of the scene file (the scene opens and closes the section). Save purges the
    // unused entries first. Load sets the lightmap of every entry whose byte count is width x height x 3
    // (kind 0) or x 2 (kind 1) and whose pixels are all there; an entry with no pixels, another count or
    // another kind is skipped. Both answer true: a damaged section ends at the section's end.
    bool Save(File& file);
    bool Load(File& file);

private:
    static constexpr uint8_t kSectionVersion = 2;

    // Frees the entry's pixels and releases its texture (the entry stays in the table).
    static void FreeEntry(Lightmap& entry);
    // Whether the object of the identifier still draws a lightmap.
    bool IsLightmapUsed(uint32_t objectID) const;

    Scene* m_scene;
    IntegerHashTable<Lightmap, kMemoryTagTextures> m_lightmaps;
};

}  // namespace EngineCore
}  // namespace Nalvora
