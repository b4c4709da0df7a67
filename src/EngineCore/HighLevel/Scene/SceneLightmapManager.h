// The lightmaps of a scene's shapes.
//
// This version holds its scene link only: no lightmap is made or read yet, so clearing and copying have
// nothing to carry. Memory contract: its scene allocates it under kMemoryTagTextures, gives it the scene and
// destroys it; it allocates nothing. Main thread only.
#pragma once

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

private:
    Scene* m_scene;
};

}  // namespace EngineCore
}  // namespace Nalvora
