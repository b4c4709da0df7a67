// A scene's physics world, and the process-wide start and stop of the physics library, which the Kernel runs
// among its global set-ups and at its shut-down.
//
// This version makes the empty world (a world, a hash space and a contact group) that clearing re-creates;
// bodies, static geometry and the step come with the physics world's own code: without a world nothing is
// stepped. Memory contract: its scene allocates it under kMemoryTagDynamics, gives it the scene and destroys
// it, which destroys the world. Main thread only.
#pragma once

namespace Nalvora {
namespace EngineCore {

class Scene;

class SceneDynamicsManager {
public:
    // Start and stop of the physics library; the library counts its own starts, so pairs nest. Main
    // thread only, before any world exists and after the last one is gone.
    static void InitLibrary();
    static void CloseLibrary();

    // Makes the empty world.
    SceneDynamicsManager();
    // Destroys the world.
    ~SceneDynamicsManager();
    SceneDynamicsManager(const SceneDynamicsManager&) = delete;
    SceneDynamicsManager& operator=(const SceneDynamicsManager&) = delete;

    // The scene the world belongs to (a back link, no reference).
    void SetScene(Scene* scene) { m_scene = scene; }
    Scene* GetScene() const { return m_scene; }
    // Destroys the world and makes a new empty one; false (no world) when the library refuses.
    bool CreateWorld();
    void DestroyWorld();
    bool HasWorld() const { return m_world != nullptr; }

private:
    Scene* m_scene;
    // The physics library's handles, kept opaque here.
    void* m_world;
    void* m_space;
    void* m_contactGroup;
};

}  // namespace EngineCore
}  // namespace Nalvora
