// The scene's ocean surface draw on the recorded OpenGL device: what it hands the device's ocean draw, the
// state it sets, and the passes and scenes where it draws nothing.
#include <gtest/gtest.h>

#include <cstring>

#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "RenderingTestSupport.h"

namespace {

using namespace Nalvora::EngineCore;
using RenderingTestSupport::RendererFixture;
using RenderingTestSupport::StepRecorder;

// Runs the scene's ocean draw and compares what reaches the device with the scene's settings.
// SetUp registers OnStep with the step recorder, so each Render copies the device's world matrix
// and material into the fixture while the frame is still running. The copies are needed because
// later steps of the same frame can change both. Tests set up the scene, call Render or DrawOcean,
// then read the copies and the draw parameters the renderer keeps.
class RendererOcean : public RendererFixture {
protected:
    void SetUp() override {
        RendererFixture::SetUp();
        steps.onStep = &RendererOcean::OnStep;
        steps.onStepUser = this;
    }
    // The device's world matrix and material right after the ocean's turn in the scene pass.
    static void OnStep(Renderer& renderer, Renderer::Step step, uint32_t, void* user) {
        // In a main view this step directly follows the ocean step, so its report is the first
        // moment at which the ocean's state is complete.
        if (step != Renderer::kStepDrawTransparentSubsets) return;
        RendererOcean* self = static_cast<RendererOcean*>(user);
        self->world = renderer.GetGraphicDevice()->GetWorldMatrix();
        self->material = renderer.GetGraphicDevice()->GetCurrentMaterial();
    }

    StepRecorder steps;
    Matrix44 world;
    // Keeps the value of the last Render that reached the hook; a direct DrawOcean call does not
    // update it.
    GFXMaterial* material = nullptr;
};

TEST_F(RendererOcean, ScenesWithoutOceanAndReflectionOrRefractionPassesDrawNone) {
    ASSERT_TRUE(renderer->Render(scene, true));
    EXPECT_NE(material, renderer->GetOceanMaterial());

    ASSERT_TRUE(scene->CreateOcean(8, 1.0f, 4.0f));
    Resource* resource = nullptr;
    ASSERT_TRUE(GFXMaterial::Create(&resource));
    GFXMaterial* before = static_cast<GFXMaterial*>(resource);
    // Turn 0 is a reflection pass and turn 1 a refraction pass, each with the other flag cleared.
    // DrawOcean still returns true, as drawing nothing is not a failure here.
    for (int pass = 0; pass < 2; ++pass) {
        // A known material is made current first, so a draw that set up the ocean material would
        // show as a change.
        device->SetCurrentMaterial(before);
        const Matrix44 placed = device->GetWorldMatrix();
        renderer->SetReflectionPass(pass == 0);
        renderer->SetRefractionPass(pass == 1);
        EXPECT_TRUE(renderer->DrawOcean(camera));
        EXPECT_EQ(device->GetCurrentMaterial(), before);
        EXPECT_EQ(std::memcmp(device->GetWorldMatrix().m, placed.m, sizeof(placed.m)), 0);
    }
    // Unset before the release, so the device does not keep as current a material whose reference
    // the test gives up.
    device->SetCurrentMaterial(nullptr);
    before->Release();
}

TEST_F(RendererOcean, TheDevicesOceanDrawGetsTheScenesOceanSettings) {
    ASSERT_TRUE(scene->CreateOcean(8, 1.0f, 4.0f));
    // This is a reference into the scene, so the writes take effect at the next Render. The
    // numbers are exactly representable as floats, which lets the checks below use plain equality.
    Scene::OceanSettings& o = scene->GetOceanSettings();
    o.position = Vector3(1.0f, -2.0f, 3.0f);
    o.surfaceColor = 0x11223344u;
    o.underwaterFogColor = 0x55667788u;
    o.underwaterFogDensity = 0.25f;
    o.normalMapTiling = 0.5f;
    o.foamMapTiling = 0.75f;
    o.wavesAmplitude = 1.5f;
    o.reflectionNoiseScale = 0.125f;
    o.refractionNoiseScale = 0.375f;
    o.fresnelPower = 6.0f;
    o.fresnelBias = 0.0625f;
    o.surfaceColorMaxDistance = 123.0f;
    o.depthAttenuationFactor = 0.0f;
    ASSERT_TRUE(renderer->Render(scene, true));

    EXPECT_EQ(material, renderer->GetOceanMaterial());
    // Elements 12 to 14 hold the translation, so the ocean's position arrives as the world
    // matrix's offset.
    EXPECT_EQ(world.m[12], 1.0f);
    EXPECT_EQ(world.m[13], -2.0f);
    EXPECT_EQ(world.m[14], 3.0f);
    const GFXDevice::OceanDrawParameters& p = renderer->GetOceanDrawParameters();
    EXPECT_EQ(p.sceneDepthTexture, nullptr);  // no attenuation, no frame-buffer refraction: no depth copy
    EXPECT_FALSE(p.refractionFromFrameCopy);
    EXPECT_EQ(p.depthAttenuation, 0.0f);
    ObjectCameraAttributes* attributes = camera->GetCameraAttributes();
    // The clip distances come from the camera, not from the ocean settings.
    EXPECT_EQ(p.nearClip, attributes->GetNearDistance());
    EXPECT_EQ(p.farClip, attributes->GetFarDistance());
    EXPECT_EQ(p.underwaterFogColor, 0x55667788u);
    EXPECT_EQ(p.underwaterFogDensity, 0.25f);
    EXPECT_EQ(p.surfaceColor, 0x11223344u);
    EXPECT_EQ(p.normalMap, scene->GetOceanNormalMapTexture());
    EXPECT_EQ(p.normalMapTiling, 0.5f);
    EXPECT_EQ(p.foamMap, scene->GetOceanFoamMap());
    EXPECT_EQ(p.foamMapTiling, 0.75f);
    EXPECT_EQ(p.waveAmplitude, 1.5f);
    EXPECT_EQ(p.reflectionNoiseScale, 0.125f);
    EXPECT_EQ(p.refractionNoiseScale, 0.375f);
    EXPECT_EQ(p.fresnelPower, 6.0f);
    EXPECT_EQ(p.fresnelBias, 0.0625f);
    EXPECT_EQ(p.surfaceColorMaxDistance, 123.0f);
    EXPECT_FALSE(p.wireframe);
    const GFXMaterial* ocean = renderer->GetOceanMaterial();
    EXPECT_EQ(ocean->GetAlphaMode(), 3);
    // The ocean writes depth but must not carry the fog flag.
    EXPECT_NE(ocean->GetFlags() & kMaterialFlagDepthWrite, 0u);
    EXPECT_EQ(ocean->GetFlags() & kMaterialFlagFog, 0u);
}

}  // namespace
