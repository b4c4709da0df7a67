// The renderer's scene pass: every pass of one view in its fixed order, and the passes the renderer draws
// itself (the scene's fog, its background, its sky box and the curves).
#include <cmath>

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectCameraAttributes.h"
#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/HighLevel/Rendering/ShadowRenderer.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneSectorManager.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelMap.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// The fog flag bits of the scene's fog flags byte the renderer copies.
constexpr uint8_t kFogFlagBits[3] = {0x1, 0x2, 0x4};

// n rounded to the nearest integer, an exact half down.
uint32_t RoundHalfDown(float n) { return n <= 0.0f ? 0u : static_cast<uint32_t>(std::ceil(n - 0.5f)); }

}  // namespace

// Returns false before anything is drawn when there is no current scene or SetupCamera refuses the
// view. After that it returns true whatever the passes report, since their own results are not
// read. A camera without a render map makes this the main view. Only the main view collects
// terrain shadow objects, sets up post effects and draws background and shadows. The order of the
// calls decides what is blended over what, so a pass cannot be moved freely.
bool Renderer::RenderScene(Object* camera, const Plane* clipPlane, const Plane* extraPlane) {
    if (m_currentScene == nullptr || !SetupCamera(camera, clipPlane, extraPlane)) return false;
    Scene* scene = m_currentScene;
    ObjectCameraAttributes* attributes = camera->GetCameraAttributes();
    const bool mainView = attributes->GetRenderMap() == nullptr;

    Observe(kStepComputeVisibleSectors);
    // The sectors are tested against m_viewFrustum, so this runs after SetupCamera and before the
    // objects are collected. A scene without a sector manager skips it.
    if (scene->GetSectorManager() != nullptr) scene->GetSectorManager()->ComputeVisibleSectors(m_viewFrustum);
    if (mainView) {
        CollectTerrainShadowObjects(camera);
        if (PassModeAllowsPostSteps()) SetupPostEffects(camera);
        // Modes 3 and 4 interleave the eyes by rows or columns and need the stencil pattern. The
        // other stereo modes separate the eyes by viewport, or not at all.
        if (m_stereoscopicMode == 3 || m_stereoscopicMode == 4) ApplyStereoStencil();
    }
    CollectVisibleObjects(camera, mainView);
    m_device->SetAmbientColor(scene->GetSettings().ambientColor);
    // With m_fogFromCaller set, the fog values already in place stay in force and the scene's own
    // are not applied.
    if (!m_fogFromCaller) ApplySceneFog(camera);
    DrawBackground(camera, mainView);
    DrawTerrain(camera, mainView);
    EndTerrain();
    DrawOpaqueSubsets(camera, mainView);
    if (mainView) {
        // The opaque post effects run before the sky box is drawn, so they work on an image that
        // does not hold the sky yet. Shadows follow once the sky is in place.
        ApplyOpaquePostEffects(camera, mainView);
        DrawSkyBox(camera);
        DrawShadows(camera, mainView);
    } else {
        DrawSkyBox(camera);
    }
    // From here on the far trails and particles come before the ocean and the transparent subsets,
    // and the near ones after the vegetation. Nearer effects are thus drawn on top of what lies
    // behind them.
    DrawCurveList();
    Observe(kStepDrawFarTrails);
    DrawTrailList(m_farTrailList);
    Observe(kStepDrawFarParticles);
    DrawParticleList(m_farParticleList, camera, mainView);
    DrawOcean(camera);
    DrawTransparentSubsets(camera);
    DrawVegetation(camera);
    Observe(kStepDrawNearTrails);
    DrawTrailList(m_nearTrailList);
    Observe(kStepDrawNearParticles);
    DrawParticleList(m_nearParticleList, camera, mainView);
    ApplyPostProcessing(camera, mainView);
    // The ambient colour was set for this scene's passes only, so draws made after the view do not
    // inherit it.
    m_device->SetAmbientColor(0);
    return true;
}

// Passes the scene's fog to the device and keeps copies of part of it in the renderer, so both
// have to change together. The fog range comes from the camera's near and far distances, which is
// why it is applied per view.
void Renderer::ApplySceneFog(Object* camera) {
    Observe(kStepSceneFog);
    if (m_currentScene == nullptr || camera == nullptr || camera->GetCameraAttributes() == nullptr) return;
    const Scene::Settings& settings = m_currentScene->GetSettings();
    const ObjectCameraAttributes* attributes = camera->GetCameraAttributes();
    m_device->SetFog(settings.fogDensity, settings.fogColor, attributes->GetNearDistance(),
                     attributes->GetFarDistance(), settings.heightFogLevel, settings.heightFogDensityFactor,
                     settings.distanceFogStart);
    // Each bit of the flags byte becomes one bool: a value of 5 gives true, false, true.
    for (uint32_t i = 0; i < 3; ++i) m_fogFlags[i] = (settings.fogFlags & kFogFlagBits[i]) != 0;
    m_heightFogLevel = settings.heightFogLevel;
    m_heightFogDensityFactor = settings.heightFogDensityFactor;
    m_distanceFogStart = settings.distanceFogStart;
}

// Limits the following draws to the pixels of the current eye. The eye has to be chosen with
// SetStereoEye before the view is rendered, as RenderStereoscopic does.
void Renderer::ApplyStereoStencil() {
    // The interleave pattern holds 1 on the right eye's rows or columns and 0 on the left eye's.
    GFXDeviceContext* context = GFXDeviceContext::GetCurrent();
    if (context == nullptr) return;
    context->SetState(kGFXStateStencilTestEnable, 1);
    context->SetState(kGFXStateStencilFunc, kGFXCompareEqual);
    // Eye 2, the right one, passes where the pattern holds 1, and any other eye value where it
    // holds 0.
    context->SetState(kGFXStateStencilRef, m_device->GetStereoEye() == 2 ? 1u : 0u);
    context->SetState(kGFXStateStencilReadMask, 1);
    // All three operations keep the stencil value, because the pattern is drawn once and both
    // eyes' views read it.
    context->SetState(kGFXStateStencilFailOp, kGFXStencilKeep);
    context->SetState(kGFXStateStencilDepthFailOp, kGFXStencilKeep);
    context->SetState(kGFXStateStencilPassOp, kGFXStencilKeep);
}

// Returns false when there is nothing to draw: a view into a render map, no scene, or neither a
// background texture nor a pixel map with a texture.
bool Renderer::DrawBackground(Object* /*camera*/, bool mainView) {
    if (!mainView || m_currentScene == nullptr) return false;
    const Scene* scene = m_currentScene;
    GFXTexture* texture = scene->GetBackgroundTexture();
    GFXTexture* pixelMapTexture =
        scene->GetBackgroundPixelMap() != nullptr ? scene->GetBackgroundPixelMap()->GetTexture() : nullptr;
    if (texture == nullptr && pixelMapTexture == nullptr) return false;
    Observe(kStepDrawBackground);

    // The 2D drawing works with its own matrices. The camera's are saved here and put back at the
    // end, even when Begin2D fails, because the terrain is drawn next with them.
    const Matrix44 view = m_device->GetViewMatrix();
    const Matrix44 inverseView = m_device->GetInverseViewMatrix();
    const Matrix44 projection = m_device->GetProjectionMatrix();
    m_device->SetColorWriteEnable(1);
    m_device->SetDepthTest(1, 0);
    if (m_device->Begin2D(false, 1.0f)) {
        const Scene::Settings& settings = scene->GetSettings();
        if (texture != nullptr) {
            // The quad runs from -1 to 1 on both axes and so covers the whole view. Offset, scale,
            // addressing and filtering come from the scene settings, while the pixel map below
            // uses fixed values.
            m_device->DrawQuad(Vector2(-1.0f, -1.0f), Vector2(1.0f, 1.0f), 0.0f, true, 0x808080FFu, 0, texture, 0.0f,
                               0.0f, 0.0f, 0.0f, settings.backgroundTextureUVOffset.x,
                               settings.backgroundTextureUVOffset.y, settings.backgroundTextureUVScale.x,
                               settings.backgroundTextureUVScale.y, settings.backgroundTextureAddressingModeU != 0,
                               settings.backgroundTextureAddressingModeV != 0, settings.backgroundTextureFilteringMode);
        }
        if (pixelMapTexture != nullptr) {
            m_device->DrawQuad(Vector2(-1.0f, -1.0f), Vector2(1.0f, 1.0f), 0.0f, true, 0x808080FFu, 1, pixelMapTexture,
                               0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, true, true, 1);
        }
        m_device->EndDraw();
    }
    m_device->SetViewMatrix(view, &inverseView);
    m_device->SetProjectionMatrix(projection);
    return true;
}

// Draws a box centred on the camera, one textured face at a time, and returns false if no face has
// a map or the mesh or material is absent. One map is enough to draw, and faces without one are
// left out.
bool Renderer::DrawSkyBox(Object* camera) {
    Observe(kStepDrawSkyBox);
    const Scene* scene = m_currentScene;
    if (scene == nullptr || camera == nullptr || camera->GetCameraAttributes() == nullptr) return false;
    // Front, right, back, left, top and bottom: the sky box mesh's subsets 0 to 5.
    GFXTexture* const faces[6] = {scene->GetSkyBoxFrontMap(), scene->GetSkyBoxRightMap(),
                                  scene->GetSkyBoxBackMap(),  scene->GetSkyBoxLeftMap(),
                                  scene->GetSkyBoxTopMap(),   scene->GetSkyBoxBottomMap()};
    bool any = false;
    for (GFXTexture* face : faces) any = any || face != nullptr;
    if (!any || m_skyBoxMesh == nullptr || m_skyBoxMaterial == nullptr) return false;

    const ObjectCameraAttributes* attributes = camera->GetCameraAttributes();
    const Matrix44 projection = m_device->GetProjectionMatrix();
    // The box is scaled by the far distance, so its corners lie farther away than the middle of
    // its faces. The extended projection is used for these draws only, and the saved one returns
    // before the curves and particles.
    m_device->SetProjectionMatrix(attributes->GetExtendedProjection());
    const float far = attributes->GetFarDistance();
    const float scale = std::fabs(far - 1.0f) < 1e-6f ? 1.0f : far;
    const Vector3 eye = camera->GetTransform().GetGlobalTranslation();
    Matrix44 world;
    // Only scale and translation are written, so the box follows the camera's position but does
    // not turn with it. A far distance of 1000 puts 1000 on the diagonal.
    world.m[0] = world.m[5] = world.m[10] = scale;
    world.m[12] = eye.x;
    world.m[13] = eye.y;
    world.m[14] = eye.z;
    m_device->SetWorldMatrix(world, nullptr);

    m_skyBoxMaterial->SetEmissiveColor(scene->GetSettings().skyBoxColor);
    m_device->SetFogEnabled((m_skyBoxMaterial->GetFlags() & kMaterialFlagFog) != 0);
    m_device->SetColorWriteEnable(1);
    m_device->SetDepthTest(1, 0);
    // Clears bindings that an earlier pass may have left, since the sky faces use no vertex
    // colours, tangents or lightmaps.
    m_device->SetCurrentVertexColorBuffer(nullptr);
    m_device->SetCurrentTangentBuffer(nullptr);
    m_device->SetLightmap(nullptr, nullptr);
    for (uint32_t i = 0; i < 6; ++i) {
        GFXMeshSubset* subset = m_skyBoxMesh->GetSubset(i);
        if (faces[i] == nullptr || subset == nullptr) continue;
        Observe(kStepDrawSkyBoxFace, i);
        // One material serves all six faces, so the face's map has to be in it before it is made
        // current.
        m_skyBoxMaterial->SetEffectMap0Texture(faces[i]);
        m_device->SetCurrentMaterial(m_skyBoxMaterial);
        m_device->SetPrimitiveType(subset->GetPrimitiveType());
        m_device->SetCurrentVertexBuffer(subset->GetVertexBuffer());
        m_device->SetCurrentIndexBuffer(subset->GetIndexBuffer());
        m_device->DrawLitPrimitives(false, false, 15, 1.0f, 0.0f, 1.0f);
    }
    // The shared material lets go of the last face's map, so no sky texture stays set on it after
    // the pass.
    m_skyBoxMaterial->SetEffectMap0Texture(nullptr);
    m_device->SetProjectionMatrix(projection);
    return true;
}

// EndLineDraw is called only after BeginLineDraw has succeeded. An empty list returns false
// without touching the device's line state.
bool Renderer::DrawCurveList() {
    Observe(kStepDrawCurveList);
    if (m_curveList.IsEmpty() || !m_device->BeginLineDraw()) return false;
    for (const RenderItem& item : m_curveList) {
        const Transform& transform = item.object->GetTransform();
        m_device->SetWorldMatrix(transform.globalMatrix, &transform.GetInverseGlobalMatrix());
        // The size factor sets the curve's detail: 0.5 gives 16, 0.078125 gives exactly 2.5 and so
        // 2, and 0.01 rounds to 0.
        m_device->DrawCurve(item.curve, RoundHalfDown(item.size * 32.0f), item.fade);
    }
    m_device->EndLineDraw();
    return true;
}

// Skipping the step is no failure: without a target, in a view into a render map or in a pass mode
// without post steps it still returns true.
bool Renderer::ApplyOpaquePostEffects(Object* /*camera*/, bool mainView) {
    GFXRenderTarget* target = m_device->GetRenderTarget();
    if (!mainView || !PassModeAllowsPostSteps() || target == nullptr) return true;
    Observe(kStepApplyOpaquePostEffects);
    target->ApplyOpaquePostEffects();
    return true;
}

// Follows the same conditions as ApplyOpaquePostEffects, but runs as the last pass, so the image
// it works on holds everything drawn before it.
bool Renderer::ApplyPostProcessing(Object* /*camera*/, bool mainView) {
    GFXRenderTarget* target = m_device->GetRenderTarget();
    if (!mainView || !PassModeAllowsPostSteps() || target == nullptr) return true;
    Observe(kStepApplyPostProcessing);
    target->ApplyPostProcessing();
    return true;
}

// The scene flag is handed over before each Render call, so a change of the shadow option takes
// effect with the next view.
bool Renderer::DrawShadows(Object* camera, bool mainView) {
    if (!mainView || m_shadowRenderer == nullptr || m_currentScene == nullptr) return true;
    Observe(kStepDrawShadows);
    m_shadowRenderer->SetSceneShadowFlag(m_currentScene->GetSettings().shadowOption == 1);
    m_shadowRenderer->Render(camera);
    return true;
}

}  // namespace EngineCore
}  // namespace Nalvora
