// A scene's physics world, and the process-wide start and stop of the physics library, which the Kernel runs
// among its global set-ups and at its shut-down.
//
// This version makes the empty world (a world, a hash space and a contact group) that clearing re-creates,
// and keeps the static geometry records of colliders (one per collider object, with its placement and enabled
// state; nothing of them reaches the physics library yet). Bodies and the step come with the physics world's
// own code: without a world nothing is stepped. Memory contract: its scene allocates it under
// kMemoryTagDynamics, gives it the scene and destroys it, which destroys the world and any static geometry
// left (each record is one Memory::Alloc under kMemoryTagDynamics). Main thread only; the build and the
// removal of static geometry run under the manager's mutex.
#pragma once

#include <cstdint>

#include "EngineCore/LowLevel/Core/Base/Array.h"
#include "EngineCore/LowLevel/Core/Base/Thread.h"
#include "EngineCore/LowLevel/Core/Math/Matrix44.h"

namespace Nalvora {
namespace EngineCore {

class Object;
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

    // --- Static geometry of colliders ---
    // A static obstacle built from an object's shape: the owner it follows, its world placement and whether
    // it takes part in the world (ray casts skip the geometry of colliders whose enabled state is clear).
    struct ODEStaticGeom {
        Object* owner = nullptr;
        Matrix44 transform;
        bool isEnabled = true;
    };
    // For an object with both the shape and the collider attributes: removes the collider's geometry and
    // builds new geometry at the object's transform, handing it to the collider (enabled). Nothing else.
    void BuildStaticGeoms(Object* object);
    // Destroys every static geometry of the object's collider and takes it out of the collider.
    void RemoveColliderGeoms(Object* object);
    // Removes and builds again the static geometry of an object with the collider attributes.
    void RebuildColliderGeoms(Object* object);
    // Enables or disables a static geometry of this manager; nothing for one it does not hold.
    void SetStaticGeomEnabled(ODEStaticGeom* geom, bool enabled);
    // Moves a static geometry of this manager to its owner's current world transform.
    void UpdateStaticGeomTransform(ODEStaticGeom* geom);
    uint32_t GetStaticGeomCount() const { return m_staticGeoms.GetCount(); }
    ODEStaticGeom* GetStaticGeomAt(uint32_t index) const { return m_staticGeoms[index]; }

private:
    void DestroyStaticGeom(ODEStaticGeom* geom);

    Scene* m_scene;
    Array<ODEStaticGeom*, kMemoryTagDynamics> m_staticGeoms;
    Mutex m_mutex;
    // The physics library's handles, kept opaque here.
    void* m_world;
    void* m_space;
    void* m_contactGroup;
};

}  // namespace EngineCore
}  // namespace Nalvora
