// The registry of scenes, named and temporary, with the folder of the scene files.
//
// Memory contract: the two scene lists grow by the Array rule (general tag) and hold no reference: a scene
// leaves them from its destructor. Scenes are allocated under the general tag. The Kernel creates the
// factory at start-up and destroys it at shut-down after Dump. Main thread only.
#pragma once

#include <cstdint>

#include "EngineCore/LowLevel/Core/Base/Array.h"
#include "EngineCore/LowLevel/Core/Text/String.h"

namespace Nalvora {
namespace EngineCore {

class Scene;

class SceneFactory {
public:
    // Empty lists, folder "Scenes/".
    SceneFactory();
    // Frees the scene lists and the folder.
    ~SceneFactory();
    SceneFactory(const SceneFactory&) = delete;
    SceneFactory& operator=(const SceneFactory&) = delete;

    // The scene of that name with one more reference for the caller; a name the factory does not know yet
    // gets a new empty scene (its content is loaded later by Scene::Load). An empty source stands for the
    // Kernel's default source path. Null when memory runs out.
    Scene* LoadScene(const String& name, const String& source);
    // Takes the scene off both lists (the first equal entry of each); false when it is in neither.
    bool RemoveScene(Scene* scene);
    uint32_t GetSceneCount() const { return m_scenes.GetCount(); }

    // The folder, below a root, of the scene files.
    const String& GetFolder() const { return m_folder; }
    // Logs the named and the temporary scenes with their reference counts.
    void Dump() const;

private:
    String m_folder;
    Array<Scene*> m_scenes;
    Array<Scene*> m_temporaryScenes;
};

}  // namespace EngineCore
}  // namespace Nalvora
