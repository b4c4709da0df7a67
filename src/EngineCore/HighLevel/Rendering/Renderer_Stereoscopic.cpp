// A view drawn once per eye: the camera moved sideways by half the eye separation each time with an off-axis
// projection, into half of the target each (side by side, over and under) or into every second pixel row or
// column through the interleave stencil pattern.
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectCameraAttributes.h"
#include "EngineCore/HighLevel/Rendering/HUDRenderer.h"
#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"

namespace Nalvora {
namespace EngineCore {

namespace {

enum : uint8_t {
    kModeSideBySide = 1,
    kModeOverUnder = 2,
    kModeRowInterleaved = 3,
    kModeColumnInterleaved = 4,
    kModeSideBySideNoStretch = 5,
    kModeOverUnderNoStretch = 6,
};

// The aspect ratio factor and the two eyes' viewports (x, y, width, height) of a mode; null: unchanged.
struct EyeLayout {
    float aspect;
    const float* left;
    const float* right;
};
constexpr float kLeftHalf[4] = {0.0f, 0.0f, 0.5f, 1.0f};
constexpr float kRightHalf[4] = {0.5f, 0.0f, 0.5f, 1.0f};
constexpr float kTopHalf[4] = {0.0f, 0.5f, 1.0f, 0.5f};
constexpr float kBottomHalf[4] = {0.0f, 0.0f, 1.0f, 0.5f};

EyeLayout LayoutOf(uint8_t mode) {
    switch (mode) {
        case kModeSideBySide: return {0.5f, kLeftHalf, kRightHalf};
        case kModeOverUnder: return {2.0f, kTopHalf, kBottomHalf};
        case kModeSideBySideNoStretch: return {1.0f, kLeftHalf, kRightHalf};
        case kModeOverUnderNoStretch: return {1.0f, kTopHalf, kBottomHalf};
        default: return {1.0f, nullptr, nullptr};
    }
}

// The block the post-processing chain's lens warp reads: coefficients, eye centre, lens centre, input scale,
// output scale.
void WriteLensWarp(ObjectCameraAttributes* camera, const float coefficients[4], float eyeX, float lensX, float lensY,
                   float inScaleX, float inScaleY, float outScaleX, float outScaleY) {
    const float values[12] = {coefficients[0], coefficients[1], coefficients[2], coefficients[3], eyeX, 0.5f,
                              lensX,           lensY,           inScaleX,        inScaleY,        outScaleX, outScaleY};
    float* block = camera->GetStereoBlock();
    for (int i = 0; i < 12; ++i) block[i] = values[i];
}

// The stereo values, written (and the projection marked dirty) only when one differs.
void WriteStereo(ObjectCameraAttributes* camera, float eyeShift, float convergence, float offsetX, float offsetY) {
    if (camera->GetStereoEyeShift() != eyeShift || camera->GetStereoConvergence() != convergence ||
        camera->GetCenterOffsetX() != offsetX || camera->GetCenterOffsetY() != offsetY) {
        camera->SetStereo(eyeShift, convergence, offsetX, offsetY);
    }
}

void WriteAspectFactor(ObjectCameraAttributes* camera, float factor) {
    if (camera->GetAspectRatioScale() != factor) camera->SetAspectRatioScale(factor);
}

}  // namespace

bool Renderer::RenderStereoscopic(Scene* scene, const StereoscopicSettings& settings, bool clear) {
    GFXRenderTarget* target = m_device != nullptr ? m_device->GetRenderTarget() : nullptr;
    Object* cameraObject = scene != nullptr ? scene->GetActiveCamera() : nullptr;
    ObjectCameraAttributes* camera = cameraObject != nullptr ? cameraObject->GetCameraAttributes() : nullptr;
    const uint8_t mode = settings.mode;
    const bool interleaved = mode == kModeRowInterleaved || mode == kModeColumnInterleaved;
    m_stereoscopicMode = mode;

    if (interleaved) {
        if (clear) {
            SetFrameClearColor(scene);
            m_device->Clear(1, 1, 1, 1, m_device->GetClearColor(), 1, 1, 1, 1);
        }
        if (scene != nullptr) m_device->DrawStereoMask(mode == kModeRowInterleaved ? 1 : 0);
    }

    float savedViewport[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    if (target != nullptr) {
        for (int i = 0; i < 4; ++i) savedViewport[i] = target->GetViewport()[i];
    }
    const Vector3 savedTranslation =
        camera != nullptr ? cameraObject->GetTransform().GetTranslation(kParentSpace) : Vector3();
    const float savedAspect = camera != nullptr ? camera->GetAspectRatioScale() : 1.0f;

    const EyeLayout layout = LayoutOf(mode);
    const float s = settings.separation;
    const float ox = settings.centerOffset[0];
    const float oy = settings.centerOffset[1];
    if (camera != nullptr) WriteAspectFactor(camera, savedAspect * layout.aspect);
    if (m_hudRenderer != nullptr) m_hudRenderer->SetScale2D(layout.aspect);
    const bool eyeClear = clear && !interleaved;

    // Left eye.
    m_device->SetStereoEye(1);
    if (target != nullptr && layout.left != nullptr) target->SetViewport(layout.left);
    if (camera != nullptr) {
        WriteLensWarp(camera, settings.distortion, 0.25f, 0.25f + 0.25f * ox, 0.5f + 0.5f * oy, 4.0f, 2.0f,
                      0.25f * settings.scale[0], 0.5f * settings.scale[1]);
        WriteStereo(camera, -0.5f * s, settings.convergence, ox, oy);
        cameraObject->GetTransform().Translate(Vector3(-0.5f * s, 0.0f, 0.0f), kLocalSpace);
    }
    const bool left = Render(scene, eyeClear);

    // Right eye.
    if (camera != nullptr) {
        WriteLensWarp(camera, settings.distortion, 0.75f, 0.75f - 0.25f * ox, 0.5f - 0.5f * oy, 4.0f, 2.0f,
                      0.25f * settings.scale[0], 0.5f * settings.scale[1]);
        WriteStereo(camera, 0.5f * s, settings.convergence, -ox, -oy);
        cameraObject->GetTransform().Translate(Vector3(s, 0.0f, 0.0f), kLocalSpace);
    }
    m_device->SetStereoEye(2);
    if (target != nullptr && layout.right != nullptr) target->SetViewport(layout.right);
    const bool right = Render(scene, eyeClear);

    if (camera != nullptr) {
        const float noWarp[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        WriteLensWarp(camera, noWarp, 0.5f, 0.5f, 0.5f, 0.0f, 0.0f, 0.0f, 0.0f);
        WriteStereo(camera, 0.0f, 0.0f, 0.0f, 0.0f);
        WriteAspectFactor(camera, savedAspect);
        // The camera goes back exactly where it was (no sum of two moves), and what hangs below it follows.
        cameraObject->GetTransform().SetTranslation(savedTranslation, kParentSpace);
        cameraObject->UpdateHierarchyTransforms(false);
    }
    if (m_hudRenderer != nullptr) m_hudRenderer->SetScale2D(1.0f);
    m_device->SetStereoEye(0);
    if (target != nullptr) target->SetViewport(savedViewport);
    // The HUD's lists were kept for the second eye.
    if (m_hudRenderer != nullptr) m_hudRenderer->ClearFrame();
    m_stereoscopicMode = 0;
    return left && right;
}

}  // namespace EngineCore
}  // namespace Nalvora
