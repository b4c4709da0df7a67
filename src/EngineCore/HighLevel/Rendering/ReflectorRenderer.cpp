// The reflector pass: which reflectors a frame draws, and each map's target, render camera, fog and scene render.
#include "EngineCore/HighLevel/Rendering/ReflectorRenderer.h"

#include <cmath>

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectCameraAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectReflectorAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Rendering/OcclusionQueryManager.h"
#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/Kernel/KernelServices.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceCaps.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderMap.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// Draws the reflectors' maps by rendering the scene again from a helper camera. Render sets the
// main camera's frustum, gathers the reflectors with CollectReflectors and calls RenderMap for
// each map that has a texture. RenderMap chooses a framebuffer object or the window as its target,
// poses the one shared render camera through PlaceRenderCamera, and passes it to the renderer's
// RenderScene with clip planes. Viewport, fog source, pass flags and frustum are state shared with
// the main view, so they are put back after use. A renderer must be set first; without one Render
// does nothing.
constexpr float kEpsilon = 1e-6f;

// The viewport is x, y, width and height as fractions of the target, so a full one is 0, 0, 1, 1
// within the tolerance.
bool IsFullViewport(const float v[4]) {
    return std::fabs(v[0]) < kEpsilon && std::fabs(v[1]) < kEpsilon && std::fabs(v[2] - 1.0f) < kEpsilon &&
           std::fabs(v[3] - 1.0f) < kEpsilon;
}

// Neither the object nor an ancestor has faded out with distance.
bool IsNotFadedOut(const Object* object) {
    for (const Object* at = object; at != nullptr; at = at->GetParent()) {
        // The fade factor counts only on objects flagged for distance clipping. The walk ends at
        // the first object without the has-parent flag, even if its parent pointer is set.
        if ((at->GetFlags() & kObjectDistanceClipping) != 0 && at->GetClippingFadeFactor() < kEpsilon) return false;
        if ((at->GetFlags() & kObjectHasParent) == 0) break;
    }
    return true;
}

// v mirrored in the plane through the origin with unit normal n.
Vector3 Mirror(const Vector3& v, const Vector3& n) { return v - n * (2.0f * Dot(n, v)); }

// Each camera value is written only when it differs: a write marks the projection for rebuilding.
void CopyCameraValues(ObjectCameraAttributes* to, const ObjectCameraAttributes* from, float aspectFactor,
                      float farDistance) {
    if (to->GetFieldOfView() != from->GetFieldOfView()) to->SetFieldOfView(from->GetFieldOfView());
    if (to->GetAspectRatioScale() != aspectFactor) to->SetAspectRatioScale(aspectFactor);
    // The render camera keeps its own near distance; the far one comes from the map's view, not
    // from the active camera.
    if (to->GetFarDistance() != farDistance) to->SetDistances(to->GetNearDistance(), farDistance);
    // One call sets all four values, so a difference in any of them rewrites the group.
    if (to->GetStereoEyeShift() != from->GetStereoEyeShift() ||
        to->GetStereoConvergence() != from->GetStereoConvergence() ||
        to->GetCenterOffsetX() != from->GetCenterOffsetX() || to->GetCenterOffsetY() != from->GetCenterOffsetY()) {
        to->SetStereo(from->GetStereoEyeShift(), from->GetStereoConvergence(), from->GetCenterOffsetX(),
                      from->GetCenterOffsetY());
    }
}

}  // namespace

ReflectorRenderer::ReflectorRenderer() {
    ObjectFactory* factory = KernelServices::GetObjectFactory();
    m_renderCamera = factory != nullptr ? factory->CreateObject(kTypeCamera, 0) : nullptr;
}

ReflectorRenderer::~ReflectorRenderer() {
    if (m_renderCamera != nullptr) m_renderCamera->Release();
    m_renderCamera = nullptr;
    m_reflectors.Clear();
}

void ReflectorRenderer::CollectReflectors(ObjectCameraAttributes* activeCamera) {
    m_reflectors.RemoveAll(false);
    // Used without a null test: Render calls this only after checking the renderer and its scene.
    Scene* scene = m_renderer->GetCurrentScene();
    // The ocean's reflector is added without the visibility, fade and occlusion tests that the
    // loop applies to the others.
    if (scene->HasOcean() && scene->GetOceanReflector() != nullptr) m_reflectors.Add(scene->GetOceanReflector());

    const OcclusionQueryManager* occlusion = m_renderer->GetOcclusionQueryManager();
    const bool culling = occlusion != nullptr && occlusion->IsEnabled();
    PointerHashTable<uint32_t, kMemoryTagObjects>& occluded = activeCamera->GetOccludedObjects();
    Scene::ObjectIterator objects(scene);
    for (Object* object = objects.First(kTypeReflector); object != nullptr; object = objects.Next()) {
        if (!object->HasType(kTypeReflector) || (object->GetFlags() & kObjectVisible) == 0) continue;
        const Object* parent = object->GetParent();
        // A hidden parent hides the reflector too, although the reflector's own visible flag is
        // still set.
        if ((object->GetFlags() & kObjectHasParent) != 0 && parent != nullptr && !parent->IsVisible()) continue;
        if (!IsNotFadedOut(object) || !m_renderer->IsObjectVisible(object)) continue;
        uint32_t at = 0;
        // The count must exceed the threshold. At a threshold of 1, a reflector hidden in one
        // batch is still drawn and one hidden in two batches running is left out.
        if (culling && occluded.GetCount() != 0 && occluded.Find(object, at) &&
            occluded.GetValueAt(at) > occlusion->GetOccludedBatchThreshold()) {
            continue;
        }
        m_reflectors.Add(object);
    }
}

bool ReflectorRenderer::Render() {
    Scene* scene = m_renderer != nullptr ? m_renderer->GetCurrentScene() : nullptr;
    GFXDevice* device = m_renderer != nullptr ? m_renderer->GetGraphicDevice() : nullptr;
    if (scene == nullptr || device == nullptr || device->GetCaps().hasReflectors == 0 || m_renderCamera == nullptr ||
        m_renderCamera->GetCameraAttributes() == nullptr) {
        return true;
    }
    Object* activeCamera = scene->GetActiveCamera();
    ObjectCameraAttributes* camera = activeCamera != nullptr ? activeCamera->GetCameraAttributes() : nullptr;
    GFXRenderTarget* target = device->GetRenderTarget();
    if (camera == nullptr || target == nullptr) return true;

    // CollectReflectors asks the renderer which objects are in view, so the main camera's frustum
    // has to be in place before it runs.
    m_renderer->SetViewFrustum(camera->GetFrustum());
    const float* viewport = target->GetViewport();
    const float w = viewport[2];
    const float h = viewport[3];
    const float windowWidth = target->GetWidth();
    const float windowHeight = target->GetHeight();
    // Height over width in window pixels, used when a map is drawn in the window; fboAspect below
    // uses the viewport fractions alone. A viewport of 0.5 by 1 in a 1600 by 900 window gives 900
    // / 800 = 1.125 here and 2 there. Zero widths are caught before either division.
    const float frameAspect = w > 0.0f ? (h * windowHeight) / (w * windowWidth) : 1.0f;
    const float fboAspect = std::fabs(w) < kEpsilon ? 0.0f : h / w;
    const bool full = IsFullViewport(viewport);

    CollectReflectors(camera);
    if (m_reflectors.IsEmpty()) return true;
    // Passes drawn in the window can overwrite what lies outside a partial viewport. On devices
    // that ask for it, the frame is copied before the passes and drawn back after them.
    const bool keepFrame = device->GetCaps().copyFrameAroundPasses != 0 && !full;
    if (keepFrame) target->GetFrameCopyTexture(false);

    for (Object* object : m_reflectors) {
        ObjectReflectorAttributes* reflector = object->GetReflectorAttributes();
        if (reflector == nullptr) continue;
        const GFXRenderMap* reflection = reflector->GetReflectionRenderMap();
        if (reflection != nullptr && reflection->GetColorTexture() != nullptr) {
            RenderMap(activeCamera, reflector, kReflectionMap, fboAspect, frameAspect);
        }
        const GFXRenderMap* second = reflector->GetRefractionRenderMap();
        if (second != nullptr && second->GetColorTexture() != nullptr) {
            RenderMap(activeCamera, reflector, kSecondMap, fboAspect, frameAspect);
        }
        // Gives the renderer the main camera's frustum back after the map renders, which use
        // another camera.
        m_renderer->SetViewFrustum(camera->GetFrustum());
    }

    if (keepFrame) {
        float saved[4];
        // GetViewport returns a pointer, so the values are copied out before SetViewport can
        // change what it points to.
        for (int i = 0; i < 4; ++i) saved[i] = target->GetViewport()[i];
        target->SetViewport(0.0f, 0.0f, 1.0f, 1.0f);
        target->DrawFrameCopy();
        target->SetViewport(saved);
    }
    return true;
}

void ReflectorRenderer::PlaceRenderCamera(Object* activeCamera, const Plane* mirror) {
    const Transform& eye = activeCamera->GetTransform();
    Vector3 position = eye.GetGlobalTranslation();
    Quaternion rotation = eye.GetGlobalRotation();
    if (mirror != nullptr) {
        const Vector3& n = mirror->normal;
        // Moves the eye by twice its distance along the normal. With the mirror at height 0 and
        // the eye at height 3, the result is 3 - 6 = -3.
        position = position - n * (2.0f * mirror->GetDistance(position));
        // Mirroring turns the basis left-handed; negating Y turns it back.
        const Vector3 x = Normalized(Mirror(eye.GetGlobalXAxis(), n));
        // For an upright camera over a level mirror, Y (0, 1, 0) is mirrored to (0, -1, 0) and
        // negated back to (0, 1, 0), while X and Z keep their directions. SetFromAxes thus
        // receives a proper rotation, which a mirrored basis is not.
        const Vector3 y = Normalized(Mirror(eye.GetGlobalYAxis(), n)) * -1.0f;
        const Vector3 z = Normalized(Mirror(eye.GetGlobalZAxis(), n));
        rotation.SetFromAxes(x, y, z);
    }
    Transform& transform = m_renderCamera->GetTransform();
    transform.SetTranslation(position, kGlobalSpace);
    transform.SetRotation(rotation, kGlobalSpace);
    transform.Update();
    m_renderCamera->NotifyTransformChanged();
    m_renderCamera->UpdateBoundingBox();
}

void ReflectorRenderer::RenderMap(Object* activeCamera, ObjectReflectorAttributes* reflector, MapKind kind,
                                  float fboAspect, float frameAspect) {
    const Plane plane = reflector->GetWorldPlane();
    const Vector3 eye = activeCamera->GetTransform().GetGlobalTranslation();
    // Written as a negated comparison so that a NaN distance also returns. Nothing has been
    // changed yet, so there is nothing to restore.
    if (!(plane.GetDistance(eye) > kEpsilon)) return;

    GFXDevice* device = m_renderer->GetGraphicDevice();
    GFXRenderTarget* target = device->GetRenderTarget();
    const bool mirrored = kind == kReflectionMap;
    GFXRenderMap* map = mirrored ? reflector->GetReflectionRenderMap() : reflector->GetRefractionRenderMap();
    const ObjectReflectorAttributes::View& view =
        mirrored ? reflector->GetReflectionView() : reflector->GetRefractionView();

    float saved[4];
    for (int i = 0; i < 4; ++i) saved[i] = target->GetViewport()[i];
    bool throughFBO = false;
    if (device->GetCaps().hasFramebufferObjects) {
        map->ResizeToDesired();
        // BindFBO is last in the chain: it runs only if the map has both an object and a texture.
        // If any part fails, the map is drawn in the window instead.
        throughFBO = map->GetFBO() != 0 && map->GetColorTexture() != nullptr && device->BindFBO(map->GetFBO());
    }
    if (throughFBO) {
        target->SetViewport(saved[0], saved[1], 1.0f, 1.0f);
    } else {
        // A map drawn in the frame and copied out is never larger than the window.
        map->Resize(target->GetWidth(), target->GetHeight());
        // Fetched after Resize, so a missing texture is noticed before the viewport changes and
        // this return needs no restore.
        GFXTexture* color = map->GetColorTexture();
        if (color == nullptr) return;
        const float width = target->GetWidth();
        const float height = target->GetHeight();
        // The share of the window that the map covers, at most all of it. A 512 by 512 texture in
        // a 1024 by 768 window gives 0.5 by about 0.667.
        target->SetViewport(saved[0], saved[1], std::fmin(1.0f, color->GetWidth() / width),
                            std::fmin(1.0f, color->GetHeight() / height));
    }

    ObjectCameraAttributes* active = activeCamera->GetCameraAttributes();
    ObjectCameraAttributes* renderCamera = m_renderCamera->GetCameraAttributes();
    // The second map is seen from the camera's own position, so no mirror plane is passed for it.
    PlaceRenderCamera(activeCamera, mirrored ? &plane : nullptr);
    CopyCameraValues(renderCamera, active, (throughFBO ? fboAspect : frameAspect) * active->GetAspectRatioScale(),
                     view.farDistance);

    device->SetClearColor(view.backgroundColor);
    // On failure only the framebuffer binding and the viewport need undoing, because the flip, fog
    // and pass flags are set further down.
    if (!device->BeginScene(1, 1, 1)) {
        if (throughFBO) device->UnbindFBO();
        target->SetViewport(saved);
        return;
    }
    device->SetFlipRenderY(device->GetCaps().rendersOffscreenUpsideDown != 0);
    const Scene::Settings& settings = m_renderer->GetCurrentScene()->GetSettings();
    // Reads the render camera's distances, so it must come after CopyCameraValues has given it
    // this view's far distance.
    device->SetFog(view.fogDensity, view.fogColor, renderCamera->GetNearDistance(), renderCamera->GetFarDistance(),
                   view.fogHeight, settings.heightFogDensityFactor, 0.0f);
    const uint32_t fogBit = mirrored ? kReflectorReflectionHeightFog : kReflectorRefractionHeightFog;
    const bool heightFog = (reflector->GetFlags() & fogBit) != 0;
    // The reflector's flag for this kind of map switches between the first two modes, so exactly
    // one of them is on.
    m_renderer->SetFogFlags(!heightFog, heightFog, false);
    m_renderer->SetFogValues(view.fogHeight, 1.0f, 0.0f);
    if (mirrored) {
        m_renderer->SetReflectionPass(true);
    } else {
        m_renderer->SetRefractionPass(true);
    }
    m_renderer->SetFogFromCaller(true);

    // The camera carries the map only during its own scene render. It is shared by all the maps,
    // so it is cleared again right after.
    renderCamera->SetRenderMap(map);
    if (mirrored) {
        // The far side: the plane reversed and moved the reflector's plane distance onto the camera's side.
        Plane limit;
        limit.normal = plane.normal * -1.0f;
        // Taking a point's distance as normal · p + d, a level mirror at height 5 has d = -5. A
        // bias of 2 gives limit.d = 7 with the normal pointing down, which is a plane at height 7
        // facing the mirror.
        limit.d = reflector->GetReflectionPlaneBias() - plane.d;
        m_renderer->RenderScene(m_renderCamera, &plane, &limit);
    } else {
        Plane behind;
        behind.normal = plane.normal * -1.0f;
        // Negating both parts keeps the plane where it is and swaps its sides: normal (0, 1, 0)
        // with d = -5 becomes (0, -1, 0) with d = 5.
        behind.d = -plane.d;
        m_renderer->RenderScene(m_renderCamera, &behind, nullptr);
    }
    renderCamera->SetRenderMap(nullptr);
    // Both flags are cleared whichever was set, so no pass state reaches the next map or the main
    // view.
    m_renderer->SetReflectionPass(false);
    m_renderer->SetRefractionPass(false);
    m_renderer->SetFogFromCaller(false);
    device->SetFlipRenderY(false);
    device->EndScene();
    if (throughFBO) {
        device->UnbindFBO();
    } else {
        // The map was drawn in the window, so it has to be saved to its texture before the next
        // map or the main view draws over it.
        target->CopyFrameToTexture(map->GetColorTexture());
    }
    target->SetViewport(saved);
}

}  // namespace EngineCore
}  // namespace Nalvora
