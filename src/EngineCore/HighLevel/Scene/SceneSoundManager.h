// The music and sound environment of a scene.
//
// This version holds its scene link only: there is no music or reverb yet, so clearing and copying have
// nothing to carry, and its section of the scene file is written empty (format 1, no music) and read past. Memory contract: its scene allocates it under kMemoryTagSounds, gives it the scene and
// destroys it; it allocates nothing. Main thread only.
#pragma once

#include "EngineCore/LowLevel/Core/Files/File.h"

namespace Nalvora {
namespace EngineCore {

class ResourceRefArray;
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

    // The section content of the scene file (the scene opens and closes the section). True.
    bool Save(File& file) const {
        file.WriteUInt8(kSectionVersion).WriteUInt32(0);
        return true;
    }
    bool Load(File& /*file*/) { return true; }
    // Adds the music and sound bank the environment plays; none is held yet, so nothing is added.
    bool SearchReferencedResources(uint32_t /*kind*/, ResourceRefArray& /*list*/, bool /*onlyModified*/) const {
        return false;
    }

private:
    static constexpr uint8_t kSectionVersion = 1;

    Scene* m_scene;
};

}  // namespace EngineCore
}  // namespace Nalvora
