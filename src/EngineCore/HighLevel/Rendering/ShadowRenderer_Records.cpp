// The frame's shadow set-up: the camera state, the lights clipped to the view and the light records, one per
// directional light and six per point light, with their buffers and receiver subsets.
#include "EngineCore/HighLevel/Rendering/ShadowRenderer.h"

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectCameraAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectLightAttributes.h"
#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceCaps.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// Builds one frame's list of fitted light records from the camera and the registered casters,
// receivers and lights. PrepareFrame drives it as a chain of steps that stops at the first one
// returning false, so a true result means that every step succeeded. SetCamera comes early because
// the record filling reads the stored camera, and the light list is compacted in place before
// records are built from it. Records live in an array that grows but is not shrunk here;
// m_lightRecordCount says how many of its leading entries belong to the current frame.
constexpr float kHalfPi = 1.5707963f;
constexpr float kPi = 3.1415927f;

// The negated Z axis of the rotation: the direction a light of that rotation looks along.
Vector3 LookDirection(const Quaternion& rotation) {
    float axes[9];
    Matrix44::GetRotation(rotation, axes);
    return Vector3(-axes[6], -axes[7], -axes[8]);
}

// The clip rectangle as the display turns it.
void TurnClipRectangle(const float* in, int16_t rotation, float* out) {
    const float x0 = in[0], y0 = in[1], x1 = in[2], y1 = in[3];
    float turned[4] = {x0, y0, x1, y1};
    // A quarter turn maps (x, y) to (y, -x) or (-y, x). Negating an axis swaps its ends, so the
    // minimum still comes first: at 90, (-1, -0.5, 0.5, 1) becomes (-0.5, -0.5, 1, 1). An angle
    // not listed leaves the rectangle as it was.
    switch (rotation) {
        case 90: case 450: case -270:
            turned[0] = y0; turned[1] = -x1; turned[2] = y1; turned[3] = -x0;
            break;
        case 270: case -90: case -450:
            turned[0] = -y1; turned[1] = x0; turned[2] = -y0; turned[3] = x1;
            break;
        case 180: case 540: case -180:
            turned[0] = -x1; turned[1] = -y1; turned[2] = -x0; turned[3] = -y0;
            break;
        default:
            break;
    }
    for (int i = 0; i < 4; ++i) out[i] = turned[i];
}

}  // namespace

bool ShadowRenderer::SetCamera(Object* camera) {
    const ObjectCameraAttributes* attributes = camera != nullptr ? camera->GetCameraAttributes() : nullptr;
    // Rejecting the camera here leaves the previously stored camera state untouched.
    if (attributes == nullptr) return false;
    m_camera = camera;
    m_cameraFrustum = attributes->GetFrustum();
    m_cameraPosition = camera->GetTransform().GetGlobalTranslation();
    m_cameraDirection = -camera->GetTransform().GetGlobalZAxis();
    m_shadowFrustum = m_cameraFrustum;
    const float nearPlusDistance = attributes->GetNearDistance() + m_maxDistance;
    // The depth is measured from the camera position, hence the near distance in the sum. With
    // near 0.5 and a maximum distance of 50 it is 50.5, unless the camera's far distance is
    // smaller.
    const float depth = attributes->GetFarDistance() < nearPlusDistance ? attributes->GetFarDistance() : nearPlusDistance;
    const Vector3 farPoint = m_cameraPosition + m_cameraDirection * depth;
    Plane& farPlane = m_shadowFrustum.planes[kFrustumPlaneFar];
    // The normal faces back towards the camera, so points nearer than the plane give a positive
    // Dot(normal, point) + d. For a camera at the origin looking along -Z with depth 50.5, the
    // normal is (0, 0, 1) and d is 50.5.
    farPlane.normal = Normalized(-m_cameraDirection);
    farPlane.d = -Dot(farPlane.normal, farPoint);
    return true;
}

// Replaces the camera frustum alone; m_shadowFrustum keeps its value, and the next successful
// SetCamera overwrites both.
void ShadowRenderer::SetCameraFrustumForTests(const Frustum& frustum) { m_cameraFrustum = frustum; }

bool ShadowRenderer::PrepareFrame(Object* camera) {
    GFXDevice* device = GetDevice();
    if (!m_enabled || device == nullptr) return false;
    const GFXDeviceCaps& caps = device->GetCaps();
    if (caps.hardwareRendering == 0 || caps.hasShadowCompare == 0) return false;
    if (m_casterEntries.IsEmpty() || m_receivers.IsEmpty() || m_lights.IsEmpty()) return false;
    // A white shadow colour darkens nothing.
    const Scene* scene = m_renderer->GetCurrentScene();
    // The comparison ignores the lowest byte: any value whose upper 24 bits are all set counts as
    // white.
    if (scene != nullptr && scene->GetSettings().shadowAmbientColor >= 0xFFFFFF00u) return false;
    if (!SetCamera(camera) || !UpdateSettings()) return false;
    return ComputeReceiverBounds() && ComputeCasterSizeFactors() && RemoveClippedLights() && BuildLightRecords();
}

bool ShadowRenderer::RemoveClippedLights() {
    uint32_t kept = 0;
    for (uint32_t i = 0; i < m_lights.GetCount(); ++i) {
        Object* light = m_lights[i];
        const ObjectLightAttributes* attributes = light != nullptr ? light->GetLightAttributes() : nullptr;
        // A null entry or one without light attributes has no rectangle to test and is kept;
        // BuildLightRecords skips it later.
        if (attributes != nullptr) {
            const float* rect = attributes->GetShadowClipRectangle();
            // The rectangle is minimum x, minimum y, maximum x, maximum y against a view spanning
            // -1 to 1. Merely touching an edge counts as outside, so (1, -1, 2, 1) is dropped.
            if (rect[0] >= 1.0f || rect[1] >= 1.0f || rect[2] <= -1.0f || rect[3] <= -1.0f) continue;
        }
        // The write index never passes the read index, so no unread light is overwritten.
        m_lights[kept++] = light;
    }
    // Only the tail goes: the kept lights moved down in order and hold no resources.
    while (m_lights.GetCount() > kept) m_lights.RemoveAt(m_lights.GetCount() - 1);
    return kept > 0;
}

bool ShadowRenderer::ReserveLightRecords(uint32_t count) {
    const uint32_t have = m_lightRecords.GetCount();
    if (have >= count) return true;
    return m_lightRecords.AddEmpty(count - have) != Array<LightRecord>::kInvalidIndex;
}

// The light must have light attributes, which the caller checks. Records are reused, so a field
// not written here keeps what an earlier light left in it.
void ShadowRenderer::FillRecord(LightRecord& record, Object* light, uint8_t kind) {
    const ObjectLightAttributes* attributes = light->GetLightAttributes();
    const Transform& transform = light->GetTransform();
    record.light = light;
    record.kind = kind;
    record.cascadeCount = 1;
    record.range = attributes->GetScaledRange();
    record.position = transform.GetGlobalTranslation();
    record.rotation = transform.GetGlobalRotation();
    record.direction = kind == kRecordDirectional ? Normalized(-transform.GetGlobalZAxis()) : LookDirection(record.rotation);
    const ObjectCameraAttributes* camera = m_camera != nullptr ? m_camera->GetCameraAttributes() : nullptr;
    const Matrix44 cameraMatrix = camera != nullptr ? camera->GetView() : Matrix44();
    // A point face gets just the view-space position and a directional light just the view-space
    // direction; the other field is not updated.
    if (kind == kRecordPointFace) {
        record.viewPosition = cameraMatrix.ProjectPoint(record.position);
    } else {
        record.viewDirection = Normalized(cameraMatrix.TransformVector(record.direction));
    }
    const GFXDevice* device = GetDevice();
    TurnClipRectangle(attributes->GetShadowClipRectangle(), device != nullptr ? device->GetViewportRotation() : 0,
                      record.clipRectangle);
    record.bufferIndices[0] = kNoBuffer;
}

bool ShadowRenderer::BuildLightRecords() {
    const uint32_t lightCount = m_lights.GetCount();
    // Reserves the worst case of six records per light, so the loop below needs no growth. The
    // division guards the product: 715827882 lights give 4294967292, while one more would wrap
    // round to 2.
    if (lightCount > 0xFFFFFFFFu / 6 || !ReserveLightRecords(6 * lightCount)) return false;
    m_lightRecordCount = 0;
    const uint8_t driver = GetDriverKind();
    const bool pointLights = driver == 1 || driver == 8;

    // Each face turns the previous one about that face's own axes: Y three times, then X, then X twice over.
    Quaternion steps[6];
    // The three quarter turns about Y carry the view round a ring of four faces. The quarter turn
    // about X then tips the fourth face to one pole, and the half turn flips that to the opposite
    // pole. steps[0] is not used, as face 0 takes the light's own rotation.
    steps[1].SetEulerAngles(0.0f, kHalfPi, 0.0f);
    steps[2] = steps[1];
    steps[3] = steps[1];
    steps[4].SetEulerAngles(kHalfPi, 0.0f, 0.0f);
    steps[5].SetEulerAngles(kPi, 0.0f, 0.0f);

    for (uint32_t i = 0; i < lightCount; ++i) {
        Object* light = m_lights[i];
        const ObjectLightAttributes* attributes = light != nullptr ? light->GetLightAttributes() : nullptr;
        if (attributes == nullptr) continue;
        if (attributes->GetKind() == kLightKindPoint) {
            if (!pointLights) continue;
            Quaternion face = light->GetTransform().GetGlobalRotation();
            for (uint32_t k = 0; k < 6; ++k) {
                // The step acts first, in the previous face's frame.
                if (k > 0) face = steps[k] * face;
                LightRecord& record = m_lightRecords[m_lightRecordCount];
                FillRecord(record, light, kRecordPointFace);
                // FillRecord stored the light's own rotation and direction, so the face's values
                // must be written after it and before the fit.
                record.rotation = face;
                record.direction = LookDirection(face);
                // A failed fit leaves the count alone and the next record reuses the slot. If
                // faces 0 and 1 fit and face 2 fails, face 3 goes into slot 2, so a record's index
                // does not tell its face.
                if (FitPerspectiveLight(m_lightRecordCount)) ++m_lightRecordCount;
            }
        } else if (attributes->GetKind() == kLightKindDirectional) {
            FillRecord(m_lightRecords[m_lightRecordCount], light, kRecordDirectional);
            if (FitDirectionalLight(m_lightRecordCount)) ++m_lightRecordCount;
        }
    }
    // Buffers are assigned once the count is final, and the receiver subsets are collected only if
    // that succeeds.
    if (m_lightRecordCount == 0 || !AssignShadowBuffers()) return false;
    return CollectReceiverSubsets();
}

}  // namespace EngineCore
}  // namespace Nalvora
