// The renderer's frame: what other views read (camera render maps, HUD outputs, reflections), then the scene from
// its active camera, the HUD and the screen overlay between the device's BeginScene and EndScene.
#include <cmath>

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectCameraAttributes.h"
#include "EngineCore/HighLevel/Rendering/HUDRenderer.h"
#include "EngineCore/HighLevel/Rendering/ReflectorRenderer.h"
#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/HighLevel/Rendering/RendererScreenOverlay.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Terrain/Terrain.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceCaps.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderMap.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// 1 / v, with 0 for a magnitude below 1e-6.
float Reciprocal(float v) { return std::fabs(v) < 1e-6f ? 0.0f : 1.0f / v; }

// The camera's aspect ratio factor and stereo eye offset, each written only when it differs.
void SetCameraRenderValues(ObjectCameraAttributes* camera, float aspectFactor, float eyeShift) {
    if (camera->GetAspectRatioScale() != aspectFactor) camera->SetAspectRatioScale(aspectFactor);
    if (camera->GetStereoEyeShift() != eyeShift) camera->SetStereoEyeShift(eyeShift);
}

}  // namespace

void Renderer::ResetPassState() {
    m_reflectionPass = false;
    m_refractionPass = false;
    m_fogFromCaller = false;
    m_fogFlags[0] = m_fogFlags[1] = m_fogFlags[2] = false;
    m_heightFogLevel = 0.0f;
    m_heightFogDensityFactor = 1.0f;
    m_distanceFogStart = 0.0f;
}

void Renderer::SetFrameClearColor(const Scene* scene) {
    m_device->SetClearColor(scene != nullptr ? scene->GetSettings().backgroundColor : m_defaultClearColor);
}

bool Renderer::Render(Scene* scene, bool clear) {
    if (Kernel::GetInstance()->IsStopping()) return false;
    GFXRenderTarget* target = m_device != nullptr ? m_device->GetRenderTarget() : nullptr;
    if (target == nullptr || target->GetWidth() == 0 || target->GetHeight() == 0) {
        // Nothing can be drawn: the HUD trees of this frame still leave the list.
        if (m_hudRenderer != nullptr) m_hudRenderer->ClearFrame();
        return false;
    }
    ResetPassState();
    if (scene != nullptr) {
        Observe(kStepUpdateTransforms);
        scene->UpdateTransforms();
        // The terrain's levels of detail follow the viewers listed for the frame, at least the active camera.
        if (scene->GetTerrain() != nullptr && scene->GetTerrainViewers().IsEmpty() &&
            scene->GetActiveCamera() != nullptr) {
            scene->GetTerrainViewers().Add(scene->GetActiveCamera());
        }
        if (Terrain* terrain = scene->GetTerrain()) terrain->Update(scene->GetTerrainViewers());
    }
    m_currentScene = scene;

    const uint32_t overlayMode = m_screenOverlay != nullptr ? m_screenOverlay->GetMode() : ScreenOverlay::kModeNormal;
    if (overlayMode != ScreenOverlay::kModeNormal && overlayMode != ScreenOverlay::kModeFade) {
        if (m_hudRenderer != nullptr) m_hudRenderer->ClearFrame();
        return true;
    }
    SetFrameClearColor(scene);
    RenderCameraRenderMaps();
    if (m_hudRenderer != nullptr) {
        Observe(kStepRenderHUDOutputs);
        m_hudRenderer->RenderOutputs();
    }
    if (m_reflectorRenderer != nullptr) {
        Observe(kStepReflectors);
        m_reflectorRenderer->Render();
    }
    SetFrameClearColor(scene);

    const uint8_t clearFlag = clear ? 1 : 0;
    Observe(kStepBeginScene);
    if (!m_device->BeginScene(clearFlag, clearFlag, clearFlag)) {
        if (m_hudRenderer != nullptr) m_hudRenderer->ClearFrame();
        return true;
    }
    const bool drawScene = m_hudRenderer == nullptr || !m_hudRenderer->HasOpaqueFullScreenComponent();
    if (drawScene && scene != nullptr && scene->GetActiveCamera() != nullptr) {
        RenderScene(scene->GetActiveCamera(), nullptr, nullptr);
    }
    if (m_hudRenderer != nullptr) {
        Observe(kStepRenderHUD);
        // A stereo frame keeps the HUD's lists for its second eye; RenderStereoscopic empties them.
        m_hudRenderer->Render(m_device->GetStereoEye() == 0);
    }
    if (m_screenOverlay != nullptr && m_screenOverlay->GetBarMode() != ScreenOverlay::kBarsNone) DrawScreenBars();
    if (overlayMode == ScreenOverlay::kModeFade) DrawScreenFade();
    Observe(kStepEndScene);
    m_device->EndScene();
    return true;
}

// --- Camera render maps ---

bool Renderer::RenderCameraRenderMaps() {
    // Render maps are drawn through a frame buffer object or copied from the frame, both OpenGL's.
    if (m_currentScene == nullptr || m_device->GetDriverKind() != kGFXDriverOpenGL) return true;
    Observe(kStepRenderCameraRenderMaps);
    // OpenGL reads frame buffer textures the way it reads the window: no render map is drawn upside down.
    const bool flipRenderMaps = false;
    Scene::ObjectIterator cameras(m_currentScene);
    uint32_t index = 0;
    for (Object* camera = cameras.First(kTypeCamera); camera != nullptr; camera = cameras.Next(), ++index) {
        if (camera->HasType(kTypeCamera)) RenderCameraRenderMap(camera, index, flipRenderMaps);
    }
    return true;
}

void Renderer::RenderCameraRenderMap(Object* camera, uint32_t index, bool flipRenderMaps) {
    ObjectCameraAttributes* attributes = camera->GetCameraAttributes();
    GFXRenderMap* map = attributes != nullptr ? attributes->GetRenderMap() : nullptr;
    if (map == nullptr || (camera->GetFlags() & kObjectVisible) == 0) return;
    if ((camera->GetFlags() & kObjectHasParent) != 0 && camera->GetParent() != nullptr &&
        !camera->GetParent()->IsVisible()) {
        return;
    }
    if (map->GetColorTexture() == nullptr) return;

    GFXRenderTarget* target = m_device->GetRenderTarget();
    if (target == nullptr) return;
    const bool throughFBO = m_device->GetCaps().hasFramebufferObjects && map->ResizeToDesired() &&
                            map->GetFBO() != 0 && map->GetColorTexture() != nullptr && m_device->BindFBO(map->GetFBO());
    if (!throughFBO) map->Resize(target->GetWidth(), target->GetHeight());
    GFXTexture* color = map->GetColorTexture();
    if (color == nullptr) return;

    Observe(kStepRenderMapCamera, index);
    float savedViewport[4];
    for (int i = 0; i < 4; ++i) savedViewport[i] = target->GetViewport()[i];
    const float savedAspectFactor = attributes->GetAspectRatioScale();
    const float savedEyeShift = attributes->GetStereoEyeShift();

    const float targetWidth = target->GetWidth();
    const float targetHeight = target->GetHeight();
    const float mapAspect = static_cast<float>(color->GetWidth()) * Reciprocal(color->GetHeight());
    float aspectFactor;
    if (throughFBO) {
        target->SetViewport(0.0f, 0.0f, 1.0f, 1.0f);
        aspectFactor = savedAspectFactor * (targetWidth * Reciprocal(targetHeight)) * Reciprocal(mapAspect);
    } else {
        // The clamped viewport already has the map's proportions: the camera keeps its own factor.
        target->SetViewport(0.0f, 0.0f, std::fmin(1.0f, color->GetWidth() * Reciprocal(targetWidth)),
                            std::fmin(1.0f, color->GetHeight() * Reciprocal(targetHeight)));
        aspectFactor = savedAspectFactor;
    }
    SetCameraRenderValues(attributes, aspectFactor, 0.0f);

    if (m_device->BeginScene(1, 1, 1)) {
        m_device->SetFlipRenderY(flipRenderMaps);
        RenderScene(camera, nullptr, nullptr);
        m_device->SetFlipRenderY(false);
        m_device->EndScene();
        if (throughFBO) {
            m_device->UnbindFBO();
        } else {
            target->CopyFrameToTexture(color);
        }
    } else if (throughFBO) {
        m_device->UnbindFBO();
    }

    target->SetViewport(savedViewport);
    SetCameraRenderValues(attributes, savedAspectFactor, savedEyeShift);
}

}  // namespace EngineCore
}  // namespace Nalvora
