// The lightmaps of a scene's shapes.
//
// This version holds its scene link only: no lightmap is made or read yet, so clearing and copying have
// nothing to carry, and its section of the scene file is written empty (format 2, no entry) and read past. Memory contract: its scene allocates it under kMemoryTagTextures, gives it the scene and
// destroys it; it allocates nothing. Main thread only.
#pragma once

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
    // Gives `copy` (and its group children pairwise) the lightmaps `source` has in the source manager. True.
    bool CopyObjectLightmaps(const SceneLightmapManager& /*source*/, const Object* /*sourceObject*/,
                             const Object* /*copy*/) {
        return true;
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
