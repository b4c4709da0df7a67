// The lightmaps of a scene's shapes.
//
// This version holds its scene link only: no lightmap is made or read yet, so clearing and copying have
// nothing to carry, and its section of the scene file is written empty (format 2, no entry) and read past. Memory contract: its scene allocates it under kMemoryTagTextures, gives it the scene and
// destroys it; it allocates nothing. Main thread only.
#pragma once

#include <cstdint>

#include "EngineCore/LowLevel/Core/Files/File.h"

namespace Nalvora {
namespace EngineCore {

class Object;
class Scene;

class SceneLightmapManager {
public:
    SceneLightmapManager() : m_scene(nullptr) {}
    SceneLightmapManager(const SceneLightmapManager&) = delete;
    SceneLightmapManager& operator=(const SceneLightmapManager&) = delete;

    // The scene the lightmaps belong to (a back link, no reference).
    void SetScene(Scene* scene) { m_scene = scene; }
    Scene* GetScene() const { return m_scene; }
    // Frees every lightmap.
    void Clear() {}
    // One object's lightmap: its pixel layout (0 R, G, B; 1 R5G6B5), size and kept pixels (null in the player).
    struct Lightmap {
        uint32_t kind = 0;
        uint16_t width = 0;
        uint16_t height = 0;
        uint8_t* pixels = nullptr;
    };
    // The lightmap of the object's scene identifier, or null (this version keeps none).
    const Lightmap* FindLightmap(uint32_t /*objectID*/) const { return nullptr; }
    // Replaces the object's lightmap; false when it cannot be given one (always in this version).
    bool SetLightmap(uint32_t /*objectID*/, uint32_t /*kind*/, uint16_t /*width*/, uint16_t /*height*/,
                     const uint8_t* /*pixels*/) {
        return false;
    }

    // The section content of the scene file (the scene opens and closes the section). True.
    bool Save(File& file) const {
        file.WriteUInt8(kSectionVersion).WriteUInt32(0);
        return true;
    }
    bool Load(File& /*file*/) { return true; }

private:
    static constexpr uint8_t kSectionVersion = 2;

    Scene* m_scene;
};

}  // namespace EngineCore
}  // namespace Nalvora
