// The renderer's camera set-up, its visibility tests and the world matrix of a mesh instance's draw.
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectCameraAttributes.h"
#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneSectorManager.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// Mesh option bits that make an instance face the camera: wholly, or turning about its own Y axis.
constexpr uint32_t kMeshOptionFacingBillboard = 0x2;
// Ignored when the facing bit is set as well.
constexpr uint32_t kMeshOptionAxisBillboard = 0x10;

}  // namespace

// Puts the camera's view and projection on the device and keeps the frustum that the visibility
// tests use. On false, neither the matrices nor the frustum has been changed.
bool Renderer::SetupCamera(Object* camera, const Plane* clipPlane, const Plane* extraPlane) {
    Observe(kStepSetupCamera);
    ObjectCameraAttributes* attributes = camera != nullptr ? camera->GetCameraAttributes() : nullptr;
    if (attributes == nullptr || m_device == nullptr) return false;
    if (m_currentScene != nullptr && m_currentScene->GetSectorManager() != nullptr) {
        m_currentScene->GetSectorManager()->FindObjectSector(camera);
    }
    const GFXRenderTarget* target = m_device->GetRenderTarget();
    if (target == nullptr) return false;
    const float width = target->GetWidth();
    const float height = target->GetHeight();
    const float viewportWidth = target->GetViewport()[2];
    const float viewportHeight = target->GetViewport()[3];
    // Width and viewport width are divisors in the aspect below.
    if (width == 0.0f || height == 0.0f || viewportWidth < 0.001f) return false;

    // The screen's rotation turns what reaches the screen: the main view, and reflections drawn for it.
    const bool fboBound = m_device->GetCurrentFBO() != 0;
    int16_t rotation = 0;
    if (m_reflectionPass || m_refractionPass || (attributes->GetRenderMap() == nullptr && !fboBound)) {
        rotation = m_device->GetViewportRotation();
    }
    // A quarter turn is reversed for a reflection drawn into an FBO: 90 becomes -90, while 0 and
    // 180 stay.
    if (m_reflectionPass && fboBound && (rotation == 90 || rotation == -90)) rotation = static_cast<int16_t>(-rotation);

    const float pixelAspect = m_device->GetPixelAspectRatio();
    // Height over width: a full 1 x 1 viewport on a 1920 x 1080 target gives 0.5625, and one of
    // half the width gives 1.125. A pixel aspect of 0 counts as 1.
    const float aspect = (viewportHeight * height) / (viewportWidth * width) / (pixelAspect != 0.0f ? pixelAspect : 1.0f);
    // Has to come before the projection is read below, so that it matches this aspect and
    // rotation.
    attributes->UpdateProjection(aspect, rotation);

    m_device->SetViewMatrix(attributes->GetView(), &attributes->GetInverseView());
    if (clipPlane == nullptr) {
        m_device->SetProjectionMatrix(attributes->GetProjection());
    } else {
        Matrix44 clip;
        clip.BuildClipPlaneMatrix(attributes->GetViewProjection(), *clipPlane, false);
        // m[6] is the weight of y in the resulting z, so its sign has to follow a flipped y.
        if (m_device->GetFlipRenderY()) clip.m[6] = -clip.m[6];
        m_device->SetProjectionMatrix(Matrix44::Multiply(clip, attributes->GetProjection()));
    }

    // The planes are replaced in the renderer's own copy, so IsInVisibleSectorAndBoxInView also
    // rejects boxes beyond the clip plane.
    m_viewFrustum = attributes->GetFrustum();
    if (clipPlane != nullptr) m_viewFrustum.planes[5] = *clipPlane;
    if (extraPlane != nullptr) m_viewFrustum.planes[4] = *extraPlane;
    return true;
}

// The camera is read for billboards only; other instances, and a null one, use the object's own
// matrix.
void Renderer::SetupObjectTransform(Object* camera, Object* object, const GFXMeshInstance* instance) {
    const uint32_t options = instance != nullptr ? instance->GetMeshOptions() : 0;
    const Transform& transform = object->GetTransform();
    const bool facing = (options & kMeshOptionFacingBillboard) != 0;
    const bool axis = !facing && (options & kMeshOptionAxisBillboard) != 0;
    if (!facing && !axis) {
        m_device->SetWorldMatrix(transform.globalMatrix, &transform.GetInverseGlobalMatrix());
        return;
    }
    Vector3 scale = transform.scale;
    const Object* parent = object->GetParent();
    if ((object->GetFlags() & kObjectHasParent) != 0 && parent != nullptr &&
        transform.HasFlag(kTransformFlagInheritsScale)) {
        // A scale of (1, 2, 1) under a parent scale of 3 becomes (3, 6, 3).
        const float parentScale = parent->GetTransform().GetGlobalUniformScale();
        scale = Vector3(scale.x * parentScale, scale.y * parentScale, scale.z * parentScale);
    }
    const Vector3 position = transform.GetGlobalTranslation();
    const Transform& eye = camera->GetTransform();
    Matrix44 world;
    if (facing) {
        // Full facing takes its up direction from the camera; the axis case below turns about the
        // object's own Y axis.
        world.SetFacingPoint(position, eye.GetGlobalTranslation(), eye.GetGlobalYAxis(), scale);
    } else {
        world.SetFacingPointAroundAxis(position, eye.GetGlobalTranslation(), transform.GetGlobalYAxis(), scale);
    }
    // The matrix was just built, so there is no stored inverse to pass along.
    m_device->SetWorldMatrix(world, nullptr);
}

}  // namespace EngineCore
}  // namespace Nalvora
