// The reflector renderer: once per frame, before the main view, draws the render maps of the reflectors the
// active camera can see through the renderer's scene pass: the reflection map from the camera mirrored in the
// reflector's plane, and the second map from the camera itself with the plane reversed as clip plane (what lies
// behind the reflector; the ocean's refraction).
//
// Memory contract: owned by the renderer. At construction it makes its render camera (an object of the object
// factory, one reference, released by the destructor). The reflector list (kMemoryTagNone) is rebuilt every
// frame and keeps its storage, so a warm frame allocates nothing here. Main thread only.
#pragma once

#include <cstdint>

#include "EngineCore/LowLevel/Core/Base/Array.h"
#include "EngineCore/LowLevel/Core/Math/MathTypes.h"

namespace Nalvora {
namespace EngineCore {

class GFXRenderMap;
class Object;
class ObjectCameraAttributes;
class ObjectReflectorAttributes;
class Renderer;

class ReflectorRenderer {
public:
    // Makes the render camera (null when the factory cannot; nothing is then rendered).
    ReflectorRenderer();
    // Releases the render camera.
    ~ReflectorRenderer();
    ReflectorRenderer(const ReflectorRenderer&) = delete;
    ReflectorRenderer& operator=(const ReflectorRenderer&) = delete;

    void SetRenderer(Renderer* renderer) { m_renderer = renderer; }
    Renderer* GetRenderer() const { return m_renderer; }

    // Draws the maps of the reflectors the renderer's current scene shows to its active camera: the ocean's
    // reflector first, then the scene's visible, unfaded, in-view and unoccluded reflectors in scene order. A
    // map without texture, a camera not strictly in front of the plane or a scene that cannot begin leaves the
    // map as it was. True.
    bool Render();

    // The reflectors of the last frame, in render order.
    const Array<Object*>& GetReflectors() const { return m_reflectors; }
    Object* GetRenderCamera() const { return m_renderCamera; }

private:
    // The view a map is drawn from.
    enum MapKind : uint8_t { kReflectionMap, kSecondMap };
    // Fills m_reflectors from the scene; the active camera's occlusion table decides the occluded ones.
    void CollectReflectors(ObjectCameraAttributes* activeCamera);
    // Draws one map of one reflector (frame buffer object, or the frame copied into its texture).
    void RenderMap(Object* activeCamera, ObjectReflectorAttributes* reflector, MapKind kind, float fboAspect,
                   float frameAspect);
    // The render camera placed at the camera's pose, or mirrored in the plane.
    void PlaceRenderCamera(Object* activeCamera, const Plane* mirror);

    Renderer* m_renderer = nullptr;
    Array<Object*> m_reflectors;
    Object* m_renderCamera = nullptr;
};

}  // namespace EngineCore
}  // namespace Nalvora
