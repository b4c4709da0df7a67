// One world that users look at: its name and identifier, its active camera and the cameras of the users
// who view it this frame.
//
// Memory contract: reference counted; made with Memory::Alloc(sizeof(Scene)) and placement new, the last
// Release destroys it and frees sizeof(Scene). The viewer-camera list grows by the Array rule (general tag)
// and keeps its storage between frames. Main thread only.
#pragma once

#include <cstdint>

#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/RefCounter.h"
#include "EngineCore/LowLevel/Core/String.h"

namespace Nalvora {
namespace EngineCore {

class Object;

class Scene : public RefCounter {
public:
    // Count 1, no name, no camera.
    Scene();
    // Releases the active camera.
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

    // Empties the scene: the active camera is released, and the scene stops being the Kernel's default
    // scene.
    void Clear();

private:
    String m_name;
    uint32_t m_id;
    Object* m_activeCamera;
    Array<Object*> m_viewerCameras;
};

}  // namespace EngineCore
}  // namespace Nalvora
