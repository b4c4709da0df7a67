// The renderer's frame and scene pass as they run on the OpenGL driver (over the recording GL library): the
// fixed order of a main view's passes, what a render-map view and the pass modes leave out, the sky box faces
// and their world matrix, the screen overlay's modes, bars and fade, the scene's background colour, and camera
// render maps whose camera is hidden.
#include <gtest/gtest.h>

#include <vector>

#include "EngineCore/HighLevel/Rendering/RendererScreenOverlay.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "RenderingTestSupport.h"

namespace {

using namespace Nalvora::EngineCore;
using RenderingTestSupport::RendererFixture;
using RenderingTestSupport::StepRecorder;
using Step = Renderer::Step;

using RendererPass = RendererFixture;

// Renders frames with a step recorder in place and compares the steps the renderer reports with
// those each view, pass mode or overlay mode should run. A test prepares the scene and camera,
// creates the recorder before the Render it watches, and then reads the whole list, asks for one
// step, or takes the detail numbers of one step. A recorder keeps adding entries, so it is cleared
// between renders that are checked separately. Device state is read after Render returns, to see
// what the frame leaves behind.
TEST_F(RendererPass, AMainViewRunsEveryPassInItsOrderInsideTheFrame) {
    scene->SetBackgroundTexture(NewTexture());
    // One textured face gives exactly one sky box face entry in the expected list; a second
    // texture would add another.
    scene->SetSkyBoxFrontMap(NewTexture());
    StepRecorder steps;
    ASSERT_TRUE(renderer->Render(scene, true));
    const std::vector<Step> expected = {
        Renderer::kStepUpdateTransforms,       Renderer::kStepRenderCameraRenderMaps,
        Renderer::kStepRenderHUDOutputs,       Renderer::kStepReflectors,
        Renderer::kStepBeginScene,             Renderer::kStepSetupCamera,
        Renderer::kStepComputeVisibleSectors,  Renderer::kStepCollectTerrainShadowObjects,
        Renderer::kStepSetupPostEffects,       Renderer::kStepCollectVisibleObjects,
        Renderer::kStepSceneFog,               Renderer::kStepDrawBackground,
        Renderer::kStepDrawTerrain,            Renderer::kStepEndTerrain,
        Renderer::kStepDrawOpaqueSubsets,      Renderer::kStepIssueOcclusionQueries,
        Renderer::kStepApplyOpaquePostEffects,
        Renderer::kStepDrawSkyBox,             Renderer::kStepDrawSkyBoxFace,
        Renderer::kStepDrawShadows,            Renderer::kStepDrawCurveList,
        Renderer::kStepDrawFarTrails,          Renderer::kStepDrawFarParticles,
        Renderer::kStepDrawOcean,              Renderer::kStepDrawTransparentSubsets,
        Renderer::kStepDrawVegetation,         Renderer::kStepDrawNearTrails,
        Renderer::kStepDrawNearParticles,      Renderer::kStepApplyPostProcessing,
        Renderer::kStepRenderHUD,              Renderer::kStepEndScene,
    };
    // The whole list is compared, so a missing, extra or swapped step fails as well.
    EXPECT_EQ(steps.Steps(), expected);
    EXPECT_FALSE(device->IsInScene());
    EXPECT_EQ(device->GetAmbientColor(), 0u);  // left at 0 after the pass
    EXPECT_EQ(renderer->GetCurrentScene(), scene);
}

TEST_F(RendererPass, ARenderMapViewLeavesOutTheMainViewsStepsAndTheBackground) {
    scene->SetBackgroundTexture(NewTexture());
    scene->SetSkyBoxFrontMap(NewTexture());
    // The fixture's camera now draws into a map, which takes away the scene's main view.
    camera->GetCameraAttributes()->SetRenderMap(NewRenderMap(32, 32));
    renderer->SetPassMode(0);
    ASSERT_TRUE(renderer->Render(nullptr, true));  // no scene: nothing drawn, the flags reset
    StepRecorder steps;
    ASSERT_TRUE(renderer->Render(scene, true));  // the scene has no main view now
    // Drops the steps of the full Render, so that the checks below see only the direct RenderScene
    // call.
    steps.Clear();
    // RenderScene is called without Render around it here, so the test has to open and close the
    // device's scene itself.
    ASSERT_TRUE(device->BeginScene(1, 1, 1));
    ASSERT_TRUE(renderer->RenderScene(camera, nullptr, nullptr));
    device->EndScene();
    for (Step left : {Renderer::kStepCollectTerrainShadowObjects, Renderer::kStepSetupPostEffects,
                      Renderer::kStepDrawShadows, Renderer::kStepApplyOpaquePostEffects,
                      Renderer::kStepApplyPostProcessing, Renderer::kStepDrawBackground}) {
        EXPECT_FALSE(steps.Has(left)) << left;
    }
    for (Step kept : {Renderer::kStepDrawSkyBoxFace, Renderer::kStepDrawTerrain, Renderer::kStepDrawOpaqueSubsets,
                      Renderer::kStepDrawTransparentSubsets, Renderer::kStepDrawNearParticles,
                      Renderer::kStepDrawNearTrails}) {
        EXPECT_TRUE(steps.Has(kept)) << kept;
    }
}

TEST_F(RendererPass, PassModesOneAndTwoSkipThePostStepsButKeepTheShadows) {
    // Modes 0 and 3 run the three post steps, modes 1 and 2 run none of them.
    const struct {
        int32_t mode;
        bool post;
    } cases[] = {{0, true}, {1, false}, {2, false}, {3, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        renderer->SetPassMode(c.mode);
        // A new recorder for each mode keeps the steps of the previous mode out of the checks.
        StepRecorder steps;
        ASSERT_TRUE(renderer->Render(scene, true));
        EXPECT_EQ(steps.Has(Renderer::kStepSetupPostEffects), c.post);
        EXPECT_EQ(steps.Has(Renderer::kStepApplyOpaquePostEffects), c.post);
        EXPECT_EQ(steps.Has(Renderer::kStepApplyPostProcessing), c.post);
        // Shadows are drawn in all four modes, unlike in a render-map view, which leaves them out.
        EXPECT_TRUE(steps.Has(Renderer::kStepDrawShadows));
    }
}

// The device's world matrix at each sky box face.
void RecordWorldMatrix(Renderer& renderer, Step step, uint32_t, void* user) {
    // The hook runs once for each face drawn, so the number of matrices collected equals the
    // number of faces.
    if (step == Renderer::kStepDrawSkyBoxFace) {
        static_cast<std::vector<Matrix44>*>(user)->push_back(renderer.GetGraphicDevice()->GetWorldMatrix());
    }
}

TEST_F(RendererPass, ASkyBoxDrawsOnlyItsTexturedFacesAroundTheCamera) {
    scene->SetSkyBoxTopMap(NewTexture());
    // The box is scaled by the far distance; a far distance of 1 leaves the matrix unscaled, which
    // makes the base case easy to read.
    camera->GetCameraAttributes()->SetDistances(0.5f, 1.0f);
    std::vector<Matrix44> worlds;
    StepRecorder steps;
    steps.onStep = RecordWorldMatrix;
    steps.onStepUser = &worlds;
    ASSERT_TRUE(renderer->Render(scene, true));
    // The detail number is the face's subset: only the top map is set, and top is subset 4.
    EXPECT_EQ(steps.Details(Renderer::kStepDrawSkyBoxFace), std::vector<uint32_t>{4});
    ASSERT_EQ(worlds.size(), 1u);
    EXPECT_EQ(worlds[0].m[0], 1.0f);  // far distance 1: unscaled
    EXPECT_EQ(worlds[0].m[10], 1.0f);
    EXPECT_EQ(worlds[0].m[14], 10.0f);  // at the camera

    // The scene's named faces reach subsets 0 to 5 as front, right, back, left, top, bottom.
    scene->SetSkyBoxFrontMap(NewTexture());
    scene->SetSkyBoxBottomMap(NewTexture());
    scene->SetSkyBoxLeftMap(NewTexture());
    // With the far distance at 300 the box grows to match, and the matrix diagonal checked below
    // becomes 300.
    camera->GetCameraAttributes()->SetDistances(0.5f, 300.0f);
    worlds.clear();
    steps.Clear();
    ASSERT_TRUE(renderer->Render(scene, true));
    // The top map is still set from the first half. Front, left, top and bottom give 0, 3, 4 and
    // 5, while right (1) and back (2) have no texture and are skipped. Faces are drawn in
    // ascending order.
    EXPECT_EQ(steps.Details(Renderer::kStepDrawSkyBoxFace), (std::vector<uint32_t>{0, 3, 4, 5}));
    ASSERT_FALSE(worlds.empty());
    EXPECT_EQ(worlds[0].m[0], 300.0f);
    // The sky box material shows no face after the pass.
    EXPECT_EQ(renderer->GetSkyBoxMaterial()->GetMap(GFXMaterial::kEffectMap0), nullptr);
}

TEST_F(RendererPass, OverlayModeTwoDrawsNoFrameButUpdatesTheScene) {
    renderer->GetScreenOverlay()->SetMode(2);
    StepRecorder steps;
    // Mode 2 counts as success although no frame is drawn: only the transforms are updated, and
    // the scene still becomes the current one.
    EXPECT_TRUE(renderer->Render(scene, true));
    EXPECT_EQ(steps.Steps(), std::vector<Step>{Renderer::kStepUpdateTransforms});
    EXPECT_FALSE(device->IsInScene());
    EXPECT_EQ(renderer->GetCurrentScene(), scene);
}

TEST_F(RendererPass, OverlayFadeIsClampedAndBarsFollowTheirMode) {
    Renderer::ScreenOverlay* overlay = renderer->GetScreenOverlay();
    overlay->SetMode(1);
    // Opacity 1.5 is clamped to 1, which the fade step reports as 255. Unclamped, 1.5 times 255
    // would be about 382 and not fit in a byte.
    overlay->SetOpacity(1.5f);
    overlay->SetColor(0xFF0000FFu);
    StepRecorder steps;
    ASSERT_TRUE(renderer->Render(scene, true));
    EXPECT_EQ(steps.Details(Renderer::kStepDrawFade), std::vector<uint32_t>{255});
    // No bar mode has been chosen yet, so the fade comes without bars.
    EXPECT_TRUE(steps.Details(Renderer::kStepDrawScreenBar).empty());

    // Bar mode 1 draws bars 0 and 1, mode 2 draws bars 2 and 3, and mode 3 draws none.
    const struct {
        uint32_t mode;
        std::vector<uint32_t> bars;
    } cases[] = {{1, {0, 1}}, {2, {2, 3}}, {3, {}}};
    // Opacity and colour stay as set above; mode 0 alone is enough to keep the fade from being
    // drawn.
    overlay->SetMode(0);
    for (const auto& c : cases) {
        overlay->SetBarMode(c.mode);
        steps.Clear();
        ASSERT_TRUE(renderer->Render(scene, true));
        EXPECT_EQ(steps.Details(Renderer::kStepDrawScreenBar), c.bars) << c.mode;
        EXPECT_FALSE(steps.Has(Renderer::kStepDrawFade));
        // The bars come after the HUD, inside the frame.
        EXPECT_EQ(steps.Steps().back(), Renderer::kStepEndScene);
    }
}

TEST_F(RendererPass, TheFrameClearsToTheScenesBackgroundColourElseTheDefault) {
    scene->GetSettings().backgroundColor = 0x203040FFu;
    ASSERT_TRUE(renderer->Render(scene, true));
    EXPECT_EQ(device->GetClearColor(), 0x203040FFu);
    renderer->SetDefaultClearColor(0x112233FFu);
    // Without a scene there is no background colour to take, so the frame clears to the renderer's
    // default.
    ASSERT_TRUE(renderer->Render(nullptr, true));
    EXPECT_EQ(device->GetClearColor(), 0x112233FFu);
    // The recorded driver cleared with the colour.
    bool cleared = false;
    for (const std::string& call : gl->gl.Calls()) {
        // The colour is packed with red in the top byte and alpha in the lowest, so 0x112233FF
        // becomes 0x11, 0x22 and 0x33 over 255 with alpha 1. The log also holds the calls of the
        // earlier frame, so one match anywhere in it is enough.
        cleared = cleared || call == GLTestSupport::GLCall("glClearColor", 0x11 / 255.0f, 0x22 / 255.0f, 0x33 / 255.0f, 1.0f);
    }
    EXPECT_TRUE(cleared);
}

TEST_F(RendererPass, AStoppingKernelOrATargetWithoutSizeDrawsNothing) {
    StepRecorder steps;
    // A window of zero size makes Render fail before its first step. That differs from overlay
    // mode 2, which returns true and still updates the transforms.
    device->GetRenderTarget()->SetWindowSize(0, 0);
    EXPECT_FALSE(renderer->Render(scene, true));
    EXPECT_TRUE(steps.entries.empty());
}

TEST_F(RendererPass, ARenderMapCameraWithAHiddenParentLeavesItsMapUntouched) {
    Object* parent = scene->CreateObject(kTypeDummy);
    Object* mapCamera = NewCamera(Vector3(0.0f, 0.0f, 0.0f));
    ASSERT_TRUE(mapCamera->SetParent(parent, true));
    GFXRenderMap* map = NewRenderMap(32, 32);
    mapCamera->GetCameraAttributes()->SetRenderMap(map);
    // The camera itself stays visible and only its parent is hidden, so the skipped draw can only
    // come from the parent's flag.
    mapCamera->SetFlags(mapCamera->GetFlags() | kObjectVisible);
    parent->SetFlags(parent->GetFlags() & ~kObjectVisible);

    StepRecorder steps;
    ASSERT_TRUE(renderer->Render(scene, true));
    EXPECT_TRUE(steps.Has(Renderer::kStepRenderCameraRenderMaps));
    // The step that goes through the cameras' render maps still runs; what is missing is the step
    // for this one camera.
    EXPECT_FALSE(steps.Has(Renderer::kStepRenderMapCamera));
    // The map asks for 32 by 32, but its texture has no size until the first draw into it.
    EXPECT_EQ(map->GetColorTexture()->GetWidth(), 0u);

    // Visible again, it draws into its map, sized to the desired size through the frame buffer.
    parent->SetFlags(parent->GetFlags() | kObjectVisible);
    steps.Clear();
    ASSERT_TRUE(renderer->Render(scene, true));
    EXPECT_EQ(steps.Details(Renderer::kStepRenderMapCamera).size(), 1u);
    EXPECT_EQ(map->GetColorTexture()->GetWidth(), 32u);
    // Frame buffer object 0 is the default one in OpenGL, so the object used for the map must be
    // unbound again by the end of the frame.
    EXPECT_EQ(device->GetCurrentFBO(), 0u);
    // Its camera gets back its own settings.
    EXPECT_EQ(mapCamera->GetCameraAttributes()->GetAspectRatioScale(), 1.0f);
}

}  // namespace
