// The registry of scenes, named and temporary, with the folder of the scene files.
//
// Memory contract: the two scene lists grow by the Array rule (general tag) and hold no reference: a scene
// leaves them from its destructor. A scene's source is not stored: it is the Kernel's game source path at the
// time of asking (Scene::GetSourcePath). Scenes are allocated under the general tag. The Kernel creates the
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
    // A host callback slot; the factory stores them and calls none.
    typedef void (*Callback)(Scene* scene, void* userData);
    static constexpr uint32_t kCallbackCount = 6;

    // Empty lists, folder "Scenes/", counter 0, no callbacks.
    SceneFactory();
    // Frees the scene lists and the folder; the scenes are not touched.
    ~SceneFactory();
    SceneFactory(const SceneFactory&) = delete;
    SceneFactory& operator=(const SceneFactory&) = delete;

    // The named scene of that name and source, or else the temporary scene of that name (whatever its
    // source), with one more reference for the caller; a name the factory does not know gets a new unloaded
    // named scene (its content is loaded later by Scene::Load). An empty source stands for the Kernel's
    // default source path. Null when memory runs out.
    Scene* LoadScene(const String& name, const String& source);
    // A new named scene; null when a named scene of that name and source exists or memory runs out.
    Scene* CreateScene(const String& name, const String& source);
    // A new scene among the temporary ones, named by the argument or "Temporary scene N" (N counting from
    // 0); it takes neither the named bit nor a name hash. Null when memory runs out.
    Scene* CreateTemporaryScene(const String* name);
    // Names the scene (name, named bit, name hash) unless a named scene has that name and source.
    bool NameScene(Scene* scene, const String& name, const String& source);
    // Takes the scene off the named list, else off the temporary list (the first equal entry, the others
    // keeping their order); false when it is in neither.
    bool RemoveScene(Scene* scene);
    uint32_t GetSceneCount() const { return m_scenes.GetCount(); }
    uint32_t GetTemporarySceneCount() const { return m_temporaryScenes.GetCount(); }

    // The folder, below a root, of the scene files.
    const String& GetFolder() const { return m_folder; }
    // Logs the named and the temporary scenes with their reference counts.
    void Dump() const;

    // --- Host callbacks (stored, never called) ---
    void SetCallback1(Callback callback, void* userData) { SetCallback(0, callback, userData); }
    void SetCallback2(Callback callback, void* userData) { SetCallback(1, callback, userData); }
    void SetCallback3(Callback callback, void* userData) { SetCallback(2, callback, userData); }
    void SetCallback4(Callback callback, void* userData) { SetCallback(3, callback, userData); }
    void SetCallback5(Callback callback, void* userData) { SetCallback(4, callback, userData); }
    void SetCallback6(Callback callback, void* userData) { SetCallback(5, callback, userData); }
    Callback GetCallback(uint32_t slot) const { return slot < kCallbackCount ? m_callbacks[slot].callback : nullptr; }
    void* GetCallbackUserData(uint32_t slot) const {
        return slot < kCallbackCount ? m_callbacks[slot].userData : nullptr;
    }

    // --- Notifications of the scenes (nothing listens yet) ---
    void OnSceneLoaded(Scene* /*scene*/) {}
    void OnSceneReloaded(Scene* /*scene*/) {}
    void OnSceneUnloaded(Scene* /*scene*/) {}
    void OnSceneSaving(Scene* /*scene*/) {}
    void OnSceneSaved(Scene* /*scene*/) {}

private:
    struct CallbackSlot {
        Callback callback = nullptr;
        void* userData = nullptr;
    };
    void SetCallback(uint32_t slot, Callback callback, void* userData) {
        m_callbacks[slot].callback = callback;
        m_callbacks[slot].userData = userData;
    }
    // A new unnamed scene (general tag), or null.
    static Scene* MakeScene();
    // The named scene of that name and source, or null.
    Scene* FindNamedScene(const String& name, const String& source) const;

    Array<Scene*> m_scenes;
    Array<Scene*> m_temporaryScenes;
    String m_folder;
    uint32_t m_temporarySceneCounter;
    CallbackSlot m_callbacks[kCallbackCount];
};

}  // namespace EngineCore
}  // namespace Nalvora
