// The per-draw state the renderer loads before each draw: the view rectangle, the view and world matrices with
// the camera values read from the view, the colour and depth write states (the device's copy and the current
// context's desired state), the lights and projectors that touch the draw, and the texture-coordinate transform.
#include <cmath>

#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceState.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// Light flags (LightRecord::flags) and the kind that has its own pair of lists.
constexpr uint16_t kLightKindDirectional = 2;
constexpr uint16_t kLightFlagRange = 0x100;
constexpr uint16_t kLightFlagFront = 0x200;
constexpr uint16_t kLightFlagSecondList = 0x400;

// Writes a render state of the current context, when there is one.
void SetContextState(GFXRenderState state, uint32_t value) {
    GFXDeviceContext* context = GFXDeviceContext::GetCurrent();
    if (context != nullptr) context->SetState(state, value);
}

// The matrix's inverse into out; a singular matrix leaves its own copy there.
void StoreInverse(const Matrix44& matrix, const Matrix44* inverse, Matrix44& out) {
    if (inverse != nullptr) {
        out = *inverse;
    } else {
        out.SetInverse(matrix);
    }
}

}  // namespace

// The rectangle of the next view in fractions of the current render target. True.
// The view's rectangle lives on the current render target (read back through GetViewRect); without a target
// there is nothing to set.
bool GFXDevice::SetViewportRect(const Vector2& position, const Vector2& size) {
    if (m_frame.currentRenderTarget != nullptr) {
        m_frame.currentRenderTarget->SetViewport(position.x, position.y, size.x, size.y);
    }
    return true;
}

// The view matrix and its inverse (computed when not given); the camera's position, rotation and scale
// are read from it, with its right, up and forward axes. A matrix that cannot be decomposed leaves the
// camera values as they were and the axes at the unit axes. True.
bool GFXDevice::SetViewMatrix(const Matrix44& view, const Matrix44* inverse) {
    FrameState& f = m_frame;
    f.viewMatrix = view;
    f.cameraRight = Vector3(1.0f, 0.0f, 0.0f);
    f.cameraUp = Vector3(0.0f, 1.0f, 0.0f);
    f.cameraForward = Vector3(0.0f, 0.0f, 1.0f);
    Vector3 translation;
    Quaternion rotation;
    Vector3 scale;
    Vector3 shear;
    // A view whose w term is (nearly) 0 has no camera to read: the previous values stay.
    if (view.Decompose(translation, rotation, scale, shear)) {
        f.cameraRotation = rotation;
        f.cameraScale = scale;
        f.cameraDecomposeExtra = shear;
        f.cameraRight = rotation.RotateVector(f.cameraRight);
        f.cameraUp = rotation.RotateVector(f.cameraUp);
        f.cameraForward = rotation.RotateVector(f.cameraForward);
        f.cameraPosition = rotation.RotateVector(Vector3(-translation.x, -translation.y, -translation.z));
    }
    StoreInverse(f.viewMatrix, inverse, f.inverseViewMatrix);
    return true;
}

// The world matrix of the next draw and its inverse (computed when not given). True.
bool GFXDevice::SetWorldMatrix(const Matrix44& world, const Matrix44* inverse) {
    m_frame.worldMatrix = world;
    StoreInverse(m_frame.worldMatrix, inverse, m_frame.inverseWorldMatrix);
    return true;
}

// Render states of the next draw: the device's copy and the current context's desired state (marked dirty
// where it differs from the applied one). True.
bool GFXDevice::SetColorWriteMask(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha) {
    uint8_t* mask = m_frame.colorWriteMask;
    mask[0] = red;
    mask[1] = green;
    mask[2] = blue;
    mask[3] = alpha;
    // Red enters with its byte value: callers pass 0 or 1.
    SetContextState(kGFXStateColorWriteMask,
                    red | (green ? 2u : 0u) | (blue ? 4u : 0u) | (alpha ? 8u : 0u));
    return true;
}

bool GFXDevice::SetColorWriteEnable(uint8_t enable) {
    for (uint8_t& channel : m_frame.colorWriteMask) channel = enable;
    SetContextState(kGFXStateColorWriteMask, enable ? 15u : 0u);
    return true;
}

bool GFXDevice::SetDepthTest(uint8_t test, uint8_t write) {
    m_frame.depthTestEnable = test;
    m_frame.depthWriteEnable = write;
    SetContextState(kGFXStateDepthTestEnable, test);
    SetContextState(kGFXStateDepthWriteEnable, write);
    return true;
}

// Files a light that may touch the next draw in its active list (see LightRecord); the record is not
// copied and must live until the lists are emptied. A black light, or one the list cannot take, is dropped.
void GFXDevice::AddLight(const LightRecord* light) {
    // No red, green or blue: the light adds nothing.
    if (light == nullptr || light->color < 256) return;
    uint32_t pair;
    if (light->kind == kLightKindDirectional) {
        pair = 0;
    } else if (light->flags & kLightFlagRange) {
        pair = 2;
    } else {
        pair = 1;
    }
    Array<const LightRecord*>& list = m_frame.activeLights[pair * 2 + ((light->flags & kLightFlagSecondList) ? 1 : 0)];
    if (pair != 0 && (light->flags & kLightFlagFront)) {
        list.InsertAt(0, light);
    } else {
        list.Add(light);
    }
}

// Appends a projector touching the next draw (box: minimum x, y, z, then maximum); the map is not retained.
// Dropped when the list cannot grow.
void GFXDevice::AddProjector(const float box[6], const Matrix44& view, const Matrix44& projection, float nearClip,
                             float farClip, uint8_t mapKind, RefCounter* map, uint32_t color, uint8_t kind) {
    ProjectorRecord record;
    for (uint32_t i = 0; i < 6; ++i) record.box[i] = box[i];
    record.viewMatrix = view;
    record.projectionMatrix = projection;
    record.nearClip = nearClip;
    record.farClip = farClip;
    record.color = color;
    record.kind = kind;
    record.mapKind = mapKind;
    record.map = map;
    // The standard growth (4, doubled below 1024, then 1024 more); a failed growth drops the projector.
    m_frame.activeProjectors.Add(record);
}

// The texture-coordinate transform of the next draw: a flag per component that differs from identity
// (1 offset u, 2 offset v, 4 scale u, 8 scale v, a NaN counting as different) with its value. True.
bool GFXDevice::SetTextureTransform(const Vector2& offset, const Vector2& scale) {
    FrameState& f = m_frame;
    f.texCoordTransformFlags = 0;
    const float values[4] = {offset.x, offset.y, scale.x, scale.y};
    const float identity[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    for (uint32_t i = 0; i < 4; ++i) {
        // A NaN compares unequal to everything: it counts as set.
        if (values[i] == identity[i]) continue;
        f.texCoordTransform[i].kind = 0;
        f.texCoordTransform[i].value = values[i];
        f.texCoordTransformFlags |= static_cast<uint8_t>(1u << i);
    }
    return true;
}

}  // namespace EngineCore
}  // namespace Nalvora
