// The music and sound environment of a scene.
//
// This version holds its scene link only: there is no music or reverb yet, so clearing and copying have
// nothing to carry. Memory contract: its scene allocates it under kMemoryTagSounds, gives it the scene and
// destroys it; it allocates nothing. Main thread only.
#pragma once

namespace Nalvora {
namespace EngineCore {

class Scene;

class SceneSoundManager {
public:
    SceneSoundManager() : m_scene(nullptr) {}
    SceneSoundManager(const SceneSoundManager&) = delete;
    SceneSoundManager& operator=(const SceneSoundManager&) = delete;

    // The scene the sound environment belongs to (a back link, no reference).
    void SetScene(Scene* scene) { m_scene = scene; }
    Scene* GetScene() const { return m_scene; }
    // Stops and forgets the scene's music and reverb settings.
    void Clear() {}
    // Takes the source's music and reverb settings. True.
    bool CopyFrom(const SceneSoundManager& /*source*/) { return true; }

private:
    Scene* m_scene;
};

}  // namespace EngineCore
}  // namespace Nalvora
