// One world that users look at: its name and identifier, whether its content is loaded, its objects by id,
// its active camera and the cameras of the users who view it this frame.
//
// This version holds no content of its own (its file is read by the scene subsystem's later version): Load
// marks it loaded, and the per-frame steps have nothing to move.
//
// Memory contract: reference counted; made with Memory::Alloc(sizeof(Scene)) and placement new (the
// SceneFactory makes the named ones), the last Release destroys it, takes it off the factory's list and
// frees sizeof(Scene). The object table and the viewer-camera list grow by the Array rule (general tag) and
// keep their storage between frames; the table holds one reference per object. Main thread only.
#pragma once

#include <cstdint>

#include "EngineCore/HighLevel/Scene/SceneSectorManager.h"
#include "EngineCore/LowLevel/Core/Base/Array.h"
#include "EngineCore/LowLevel/Core/Base/RefCounter.h"
#include "EngineCore/LowLevel/Core/Text/HashTable.h"
#include "EngineCore/LowLevel/Core/Text/String.h"

namespace Nalvora {
namespace EngineCore {

class Object;

class Scene : public RefCounter {
public:
    // Count 1, no name, no camera.
    Scene();
    // Empties the scene and leaves the Kernel's SceneFactory list.
    ~Scene() override;

    uint32_t Release() override { return ReleaseObject(this); }

    // --- Name and identifier (the CRC-32 of the name) ---
    void SetName(const String& name);
    const String& GetName() const { return m_name; }
    uint32_t GetID() const { return m_id; }

    // --- Cameras ---
    // Makes the camera (or null) the scene's active camera: the new one is retained, the old one released.
    void SetActiveCamera(Object* camera);
    Object* GetActiveCamera() const { return m_activeCamera; }
    // The cameras of the users who view the scene in the view being drawn, the drawing user's first; not
    // retained. The Kernel's render empties and refills it before each user's view.
    Array<Object*>& GetViewerCameras() { return m_viewerCameras; }

    // --- Content ---
    // Loads the scene's content; the scene is loaded afterwards. True.
    bool Load();
    bool IsLoaded() const { return m_loaded; }
    // Empties the scene: its objects are released, the active camera too, the scene is no longer loaded and
    // stops being the Kernel's default scene.
    void Clear();
    // Drops what a preload of the scene took (with the resources of its objects when asked).
    void ReleasePreloadedResources(bool /*includeObjects*/) {}
    // Puts the objects' controllers, sectors, dynamics and music back to their start.
    void Reinitialize() {}

    // --- Objects (the scene link of each holds one reference to it) ---
    // Adds the object under its id and makes this its scene; false when the id is taken, the object is in
    // another scene or memory runs out.
    bool AddObject(Object* object);
    // Takes the object out of the table (its group children stay) and out of the scene, which drops the
    // scene's reference; false when the scene does not hold it.
    bool RemoveObject(Object* object);
    // The object of that id, or null.
    Object* FindObject(uint32_t id) const;
    uint32_t GetObjectCount() const { return m_objects.GetCount(); }
    // Refiles the object in the scene's lists of objects by kind after its attributes or controllers changed
    // (the scene keeps no such lists yet).
    void UpdateObjectTypeLists(Object* /*object*/) {}
    SceneSectorManager& GetSectorManager() { return m_sectorManager; }

    // --- The frame ---
    // Moves the scene on by the frame time.
    void Update(float /*frameTime*/, uint32_t /*frameCount*/) { ++m_updateCount; }
    // One step of a running preload.
    void UpdatePreloading() {}
    uint32_t GetUpdateCount() const { return m_updateCount; }

private:
    String m_name;
    uint32_t m_id;
    Object* m_activeCamera;
    Array<Object*> m_viewerCameras;
    IntegerHashTable<Object*> m_objects;
    SceneSectorManager m_sectorManager;
    uint32_t m_updateCount = 0;
    bool m_loaded = false;
};

}  // namespace EngineCore
}  // namespace Nalvora
