// A main view's post-effect table filled from its scene's and camera's settings (over the recording GL library):
// the condition of each slot at its edges, the parameters written, the references the target holds, and slots the
// target does not allow.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectCameraAttributes.h"
#include "EngineCore/LowLevel/Graphics/GFXColor.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelMap.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "RenderingTestSupport.h"

namespace {

using namespace Nalvora::EngineCore;
using RenderingTestSupport::RendererFixture;
using Target = GFXRenderTarget;

// Renders a frame and then reads the render target's post-effect table: which slots are on, what
// their parameters hold and which resources the target keeps. Settings and Camera return
// references to the scene's and camera's own data, so a test writes there and calls RenderedTarget
// to have the table filled again. The returned target is the same object each time, so a reference
// taken earlier shows the newest frame. SetUp recreates the offscreen buffers first, because a
// slot the target does not allow stays off whatever the settings say.
class RendererPostEffects : public RendererFixture {
protected:
    void SetUp() override {
        RendererFixture::SetUp();
        // Every effect the recording driver can draw is allowed.
        ASSERT_TRUE(device->GetRenderTarget()->RecreateOffscreenBuffers(true));
    }
    // The table is filled during Render, so changed settings show only after this call. The check
    // is an EXPECT because gtest's ASSERT macros return without a value and cannot be used in a
    // function that returns one.
    Target& RenderedTarget() {
        EXPECT_TRUE(renderer->Render(scene, true));
        return *device->GetRenderTarget();
    }
    Scene::Settings& Settings() { return scene->GetSettings(); }
    ObjectCameraAttributes& Camera() { return *camera->GetCameraAttributes(); }
};

TEST_F(RendererPostEffects, EachSlotIsOnOnlyPastItsEdge) {
    struct Case {
        const char* name;
        uint32_t slot;
        bool on;
        // Applied on top of default settings, so each case writes only the values its slot depends
        // on.
        std::function<void(Scene::Settings&, ObjectCameraAttributes&)> set;
    };
    // Most slots are tried on both sides of their edge. Gamma 1.0009 still counts as neutral while
    // 1.01 switches the slot on, so the edge has a small tolerance rather than sitting at exactly
    // 1.
    const std::vector<Case> cases = {
        {"gamma 1", Target::kPostEffectGammaCorrection, false, [](auto& s, auto&) { s.gammaCorrection = 1.0f; }},
        {"gamma 1.0009", Target::kPostEffectGammaCorrection, false,
         [](auto& s, auto&) { s.gammaCorrection = 1.0009f; }},
        {"gamma 1.01", Target::kPostEffectGammaCorrection, true, [](auto& s, auto&) { s.gammaCorrection = 1.01f; }},
        {"focus covers near to far", Target::kPostEffectDepthBlur, false,
         [](auto&, auto& c) {
             // The focus range 0 to 2000 encloses the whole view from 0.1 to 1000, so nothing
             // could be blurred and the slot stays off even at full strength.
             c.SetDistances(0.1f, 1000.0f);
             c.GetPostProcess().depthBlur = 1.0f;
             c.GetPostProcess().depthBlurFocusMin = 0.0f;
             c.GetPostProcess().depthBlurFocusMax = 2000.0f;
         }},
        {"focus from 10", Target::kPostEffectDepthBlur, true,
         [](auto&, auto& c) {
             // With focus starting at 10, the stretch from 0.1 to 10 lies outside it, so there is
             // something to blur.
             c.SetDistances(0.1f, 1000.0f);
             c.GetPostProcess().depthBlur = 1.0f;
             c.GetPostProcess().depthBlurFocusMin = 10.0f;
         }},
        {"bloom threshold 0.999", Target::kPostEffectBloom, false,
         [](auto& s, auto&) {
             // Intensity is the same in both bloom cases; the threshold alone decides, and 0.999
             // is already too close to 1.
             s.bloomIntensity = 1.0f;
             s.bloomThreshold = 0.999f;
         }},
        {"bloom threshold 0.99", Target::kPostEffectBloom, true,
         [](auto& s, auto&) {
             s.bloomIntensity = 1.0f;
             s.bloomThreshold = 0.99f;
         }},
        {"contrast -0.002", Target::kPostEffectColorContrast, true,
         [](auto& s, auto&) { s.colorContrast = -0.002f; }},
        {"contrast 0.0005", Target::kPostEffectColorContrast, false,
         [](auto& s, auto&) { s.colorContrast = 0.0005f; }},
        {"levels 0.5", Target::kPostEffectColorLevels, true, [](auto& s, auto&) { s.colorLevels[0] = 0.5f; }},
        {"four zero warp coefficients", Target::kPostEffectLensWarp, false, [](auto&, auto&) {}},
        {"one warp coefficient", Target::kPostEffectLensWarp, true,
         [](auto&, auto& c) { c.GetStereoBlock()[2] = 0.25f; }},
        {"outline without width", Target::kPostEffectOutline, false,
         [](auto& s, auto&) {
             // The effect has full intensity here, yet an outline of zero width leaves nothing to
             // draw.
             s.auxEffectIntensity = 1.0f;
             s.auxEffectParameters[4] = 0.0f;
         }},
    };
    for (const Case& c : cases) {
        // All cases share one scene and camera, so each starts again from defaults; otherwise an
        // earlier case could leave its slot on. The stereo block is not part of PostProcess and is
        // zeroed by hand below. The clip distances are not reset, but both cases that depend on
        // them set their own.
        Settings() = Scene::Settings();
        Camera().GetPostProcess() = ObjectCameraAttributes::PostProcess();
        for (int i = 0; i < 12; ++i) Camera().GetStereoBlock()[i] = 0.0f;
        c.set(Settings(), Camera());
        EXPECT_EQ(RenderedTarget().IsPostEffectEnabled(c.slot), c.on) << c.name;
    }
}

TEST_F(RendererPostEffects, ParametersFollowTheirSources) {
    // Near 1 and far 101 span 100 units, so the focus limits come out as round fractions: (11 - 1)
    // / 100 = 0.1 and (51 - 1) / 100 = 0.5.
    Camera().SetDistances(1.0f, 101.0f);
    Camera().GetPostProcess().depthBlur = 0.5f;
    Camera().GetPostProcess().depthBlurFocusMin = 11.0f;
    Camera().GetPostProcess().depthBlurFocusMax = 51.0f;
    Settings().bloomIntensity = 2.0f;
    Settings().bloomThreshold = 0.5f;
    Settings().bloomScale = 2.7f;
    float* warp = Camera().GetStereoBlock();
    // Twelve different values make any change of order visible in the parameters.
    for (int i = 0; i < 12; ++i) warp[i] = static_cast<float>(i + 1);
    Target& t = RenderedTarget();
    EXPECT_NEAR(t.GetPostEffectParameter(19), 0.5f, 1e-6f);
    EXPECT_NEAR(t.GetPostEffectParameter(20), 0.1f, 1e-6f);
    EXPECT_NEAR(t.GetPostEffectParameter(21), 0.5f, 1e-6f);
    EXPECT_EQ(t.GetPostEffectParameter(22), 1.0f);
    EXPECT_EQ(t.GetPostEffectParameter(23), 101.0f);
    EXPECT_EQ(t.GetPostEffectParameter(2), 2.7f);
    // Coefficients, then eye centre to 77 and 78, lens centre to 75 and 76, then both scales.
    const float expected[12] = {1, 2, 3, 4, 7, 8, 5, 6, 9, 10, 11, 12};
    for (uint32_t i = 0; i < 12; ++i) EXPECT_EQ(t.GetPostEffectParameter(71 + i), expected[i]) << i;
    // Channels are clamped to 0 to 1 before packing, with red in the top byte: 2 becomes FF, 1
    // becomes FF, and both -1 and 0 become 00.
    EXPECT_EQ(PackColorRGBA(2.0f, 1.0f, -1.0f, 0.0f), 0xFFFF0000u);
}

TEST_F(RendererPostEffects, MapsMeshesAndLookupsAreHeldWhileTheirSlotIsOn) {
    // A pixel map without a texture gives no distortion map, and the target lets go of the previous one.
    GFXTexture* map = NewTexture();
    Camera().SetDistortionMapTexture(map);
    Camera().GetPostProcess().distortionMapFactor = 1.0f;
    Camera().GetPostProcess().distortionMapAmplitude = 0.5f;
    Target& t = RenderedTarget();
    EXPECT_TRUE(t.IsPostEffectEnabled(Target::kPostEffectDistortionMap));
    EXPECT_EQ(t.GetDistortionMap(), map);
    // Counted after a render, when both the camera and the target hold the map, so letting go on
    // both sides lowers it by exactly two.
    const uint32_t held = map->GetReferenceCount();

    Resource* created = nullptr;
    GFXPixelMap::Create(&created);
    static_cast<GFXPixelMap*>(created)->SetTexture(nullptr);
    Camera().SetDistortionMapPixelMap(static_cast<GFXPixelMap*>(created));
    created->Release();
    // The table has to be filled again before the count is read, so that the target's reference is
    // settled too.
    RenderedTarget();
    EXPECT_FALSE(t.IsPostEffectEnabled(Target::kPostEffectDistortionMap));
    EXPECT_EQ(t.GetDistortionMap(), nullptr);
    EXPECT_EQ(map->GetReferenceCount(), held - 2);  // neither the camera nor the target holds it

    // The camera's distortion mesh, with its clear colour.
    Resource* mesh = nullptr;
    GFXMesh::Create(&mesh);
    Camera().SetDistortionMesh(static_cast<GFXMesh*>(mesh));
    Camera().GetPostProcess().distortionMeshClear = 1;
    // Colour bytes are scaled by 1/255, so 255 arrives as 1.0, the same value as the clear flag.
    Camera().GetPostProcess().distortionMeshClearColor[0] = 255;
    RenderedTarget();
    EXPECT_TRUE(t.IsPostEffectEnabled(Target::kPostEffectDistortionMesh));
    EXPECT_EQ(t.GetDistortionMesh(), mesh);
    EXPECT_EQ(t.GetPostEffectParameter(63), 1.0f);
    EXPECT_EQ(t.GetPostEffectParameter(64), 1.0f);
    // The camera still has the mesh; switching it off is enough for the target to drop it.
    // Clearing it on the camera then leaves only the test's own reference.
    Camera().GetPostProcess().distortionMeshEnabled = 0;
    RenderedTarget();
    EXPECT_EQ(t.GetDistortionMesh(), nullptr);
    Camera().SetDistortionMesh(nullptr);
    EXPECT_EQ(mesh->GetReferenceCount(), 1u);
    mesh->Release();

    // Grading that fades out its previous lookup stays on until the fade is all but done.
    GFXTexture* lookup = GFXDeviceTestSupport::NewTexture();
    textures.push_back(lookup);
    // A lookup of 4 by 4 by 4 texels with three bytes each needs 192 bytes.
    const std::vector<uint8_t> texels(4 * 4 * 4 * 3, 0x80);
    ASSERT_TRUE(lookup->Create(4, 4, 4, kGFXTextureUsageStatic, 0, 0, texels.data(), kGFXTextureFormatRGB8, 1));
    scene->SetColorGradingTexture(lookup);
    scene->SetColorGradingTexture(nullptr);  // the lookup is now the one faded out
    Settings().colorGradingIntensity = 1.0f;
    Settings().colorGradingFadeTime = 1.0f;
    struct Fade {
        float progress;
        bool on;
    };
    // What is left of the fade decides: 1 - 0.999998 is 2e-6 and keeps the slot on, 1 - 0.9999995
    // is 5e-7 and turns it off. Floats just below 1 are about 6e-8 apart, so these values stay
    // distinct.
    for (const Fade& fade : {Fade{0.5f, true}, Fade{0.999998f, true}, Fade{0.9999995f, false}}) {
        Settings().colorGradingFadeProgress = fade.progress;
        EXPECT_EQ(RenderedTarget().IsPostEffectEnabled(Target::kPostEffectColorGrading), fade.on) << fade.progress;
        if (fade.on) {
            EXPECT_EQ(t.GetPreviousColorGradingLookup(), lookup);
        }
    }
}

TEST_F(RendererPostEffects, ASlotTheTargetDoesNotAllowStaysOff) {
    Target& t = *device->GetRenderTarget();
    t.RecreateOffscreenBuffers(false);  // only the colour slots are allowed
    // Both effects get a value that would switch them on if allowed, so the difference below comes
    // only from what the target allows.
    Settings().colorContrast = 0.5f;
    Settings().colorLevels[0] = 0.5f;
    RenderedTarget();
    EXPECT_FALSE(t.IsPostEffectEnabled(Target::kPostEffectColorContrast));
    EXPECT_TRUE(t.IsPostEffectEnabled(Target::kPostEffectColorLevels));
}

}  // namespace
