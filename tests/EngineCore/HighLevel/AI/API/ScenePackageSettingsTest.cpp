// Tests of the scene package's settings called from Lua on a scene joined by the local user, inside an AI call
// of a model in the folder "Looks" (so that resource names are qualified): colours and fog, resources by
// name, post-processing, the ocean with its updater thread, terrain, physics, time factors, pause with a
// second scene's messages, reverb, activation zones and sectorization.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <unistd.h>

#include <algorithm>
#include <memory>
#include <set>
#include <cstring>
#include <string>
#include <vector>

#include "EngineCore/HighLevel/AI/AIController.h"
#include "EngineCore/HighLevel/AI/AIMessageManager.h"
#include "EngineCore/HighLevel/AI/AIModelInstance.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Scene.h"
#include "EngineCore/HighLevel/AI/API/ObjectPackageFixture.h"
#include "EngineCore/HighLevel/Animation/AnimBank.h"
#include "EngineCore/HighLevel/Animation/AnimClip.h"
#include "EngineCore/HighLevel/Animation/AnimController.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Scene/SceneDynamicsManager.h"
#include "EngineCore/HighLevel/Scene/SceneFactory.h"
#include "EngineCore/HighLevel/Scene/SceneOceanUpdater.h"
#include "EngineCore/HighLevel/Scene/SceneSoundManager.h"
#include "EngineCore/HighLevel/Terrain/Terrain.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceTestBasics.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceTestSupport.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelMap.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXTextureFormat.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"
#include "Support/EventWait.h"

namespace ScenePackageSettingsTestFile {

namespace {

using namespace AIModelTestSupport;
using ResourceTestSupport::LogRecorder;

// Fixture for calls to Lua's scene table, made while a model of the folder "Looks" counts as the
// running AI model, so that unqualified resource names resolve there. SetUp builds the package,
// scene, handles and driver object; each test then runs Lua text through Run, RunCases or Call and
// compares both what Lua reads back and the state of the C++ scene. NewTexture and NewCamera add
// what a test needs, and what they open or create is recorded in the fields below, from which
// TearDown undoes it in a fixed order.
class ScenePackageSettings : public ObjectPackageFixture {
protected:
    // The package and the scene come first, since the handle hScene is bound to the scene they
    // leave in place. The running model is pushed last, and the flag is raised only once the push
    // succeeded; an assertion that fails earlier leaves it false, so TearDown pops nothing that
    // was never pushed.
    void SetUp() override {
        SetUpPackage(AIScriptAPI_Scene::GetInstance());
        SetUpScene();
        SetHandle("hScene", kAIHandleKindScene, scene);
        // Kept as a plain pointer to the Kernel's factory, which the fixture uses but does not
        // release.
        factory = Kernel::GetInstance()->GetResourceFactory();
        // The calls run inside an AI call of a model of the folder "Looks", as scripts do.
        Object* driver = NewObject("hDriver", kTypeDummy);
        ASSERT_TRUE(driver->CreateAIController());
        AIModelInstance* instance = driver->GetAIController()->AddModel(NewModel("Looks/Driver"));
        ASSERT_TRUE(AIModelInstance::PushRunning(instance));
        running = true;
    }
    // Order matters here: the running model is popped first, then the scene lets go of ocean and
    // camera, then the test's own resource references are dropped, and only then is the graphic
    // device shut down, because textures were made on it. The base class goes last, since it tears
    // down the objects and scene used above. The scene is checked for null because a failed SetUp
    // still reaches this method.
    void TearDown() override {
        if (running) AIModelInstance::PopRunning();
        if (scene != nullptr) {
            scene->DestroyOcean();
            scene->SetActiveCamera(nullptr);
        }
        for (Resource* resource : resources) resource->Release();
        if (deviceOpened) Kernel::GetInstance()->GetGraphicDevice()->Shutdown();
        ObjectPackageFixture::TearDown();
    }

    // A registered texture of the name with a 2 x 2 picture, flat (depth 1) or a volume (depth 4), made on the
    // graphic device's NULL driver unless the test gave the Kernel another device; held by the test.
    GFXTexture* NewTexture(const char* name, uint16_t depth = 1) {
        // The device is opened by the first texture a test asks for and stays open for later ones,
        // so tests without textures never open it here. A test that brings its own opened device
        // sets deviceOpened beforehand to skip this step.
        GFXDevice* device = Kernel::GetInstance()->GetGraphicDevice();
        if (!deviceOpened) {
            EXPECT_TRUE(device->Initialize(0, 0, 320, 200, 0, 1, 0, 0, 0, 0, 0, 0, 1));
            deviceOpened = true;
        }
        auto* texture = static_cast<GFXTexture*>(factory->CreateResource(kResourceTypeTexture, String(name)));
        // An EXPECT with an explicit return is used because gtest's ASSERT macros return without a
        // value and so cannot stand in a function that returns a pointer.
        EXPECT_NE(texture, nullptr);
        if (texture == nullptr) return nullptr;
        // The list keeps the reference that creation gave the test. A texture that nothing else
        // holds therefore has a count of 1, which the reference checks in the tests rely on.
        resources.push_back(texture);
        // Colour lookups are RGB volumes.
        const uint8_t format = depth > 1 ? kGFXTextureFormatRGB8 : kGFXTextureFormatRGBA8;
        // Sized to the exact byte count of the picture: a flat RGBA texture needs 4 x 2 x 2 x 1 =
        // 16 bytes, a volume of depth 4 needs 3 x 2 x 2 x 4 = 48. Every byte is 255, as only the
        // shape of the texture matters to the tests.
        const std::vector<uint8_t> pixels((depth > 1 ? 3u : 4u) * 2u * 2u * depth, 255);
        EXPECT_TRUE(texture->Create(2, 2, depth, kGFXTextureUsageStatic, 0, 0, pixels.data(), format, 1));
        EXPECT_EQ(texture->GetDepth(), depth);
        return texture;
    }
    // Creates the camera and makes it the scene's active one; TearDown clears that choice again
    // before the objects go.
    Object* NewCamera() {
        Object* camera = NewObject("hCamera", kTypeCamera);
        scene->SetActiveCamera(camera);
        return camera;
    }

    ResourceFactory* factory = nullptr;
    // Resources on which the test holds one reference each, released in TearDown. A test that
    // releases them earlier must also empty the list, or they would be released twice.
    std::vector<Resource*> resources;
    // True while the driver's model is on the stack of running models, so that the push in SetUp
    // and the pop in TearDown stay paired.
    bool running = false;
    // True once the Kernel's device needs no further opening; it stops NewTexture from
    // initializing it again and makes TearDown shut it down.
    bool deviceOpened = false;
};

// The cases run in order on one scene and build on each other: the third expects the colour 1, 0,
// 127/255 that the second left behind. A component is held to 0..1, multiplied by 255 and
// truncated, so 0.5 becomes 127 and not 128, which is why the expected values are written as
// fractions of 255. Opacity and colour share one packed value, and each setter must leave the
// other's part alone.
TEST_F(ScenePackageSettings, ColoursKeepTheirOpacityByteAndFogIsStoredAsGiven) {
    RunCases(R"(
        return {
            { "opacity, then colour", function ( ) scene.setBackgroundOpacity ( hScene, 0.5 )
                scene.setBackgroundColor ( hScene, 1, 0, 0 )
                return scene.getBackgroundOpacity ( hScene ), scene.getBackgroundColor ( hScene ) end,
                { 127 / 255, 1, 0, 0 } },
            { "components truncated and held", function ( ) scene.setBackgroundColor ( hScene, 2, -1, 0.5 )
                return scene.getBackgroundColor ( hScene ) end, { 1, 0, 127 / 255 } },
            { "opacity held, colour kept", function ( ) scene.setBackgroundOpacity ( hScene, 2 )
                local a = scene.getBackgroundOpacity ( hScene ) scene.setBackgroundOpacity ( hScene, -1 )
                return a, scene.getBackgroundOpacity ( hScene ), scene.getBackgroundColor ( hScene ) end,
                { 1, 0, 1, 0, 127 / 255 } },
            { "bad handles read the defaults", function ( ) local r, g, b = scene.getFogColor ( hUser )
                local x, y, z = scene.getBackgroundColor ( nil )
                return scene.getBackgroundOpacity ( hUser ), r, g, b, x, y, z, scene.getFogDensity ( 7 ),
                scene.getSkyBoxColor ( hDriver ) end, "1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0" },
            { "bad handles set nothing", function ( ) scene.setFogDensity ( hUser, 5 )
                scene.setAmbientColor ( hDriver, 1, 1, 1 ) scene.setBackgroundOpacity ( nil, 1 )
                return scene.getFogDensity ( hScene ), scene.getBackgroundOpacity ( hScene ),
                scene.getAmbientColor ( hScene ) end, { 0, 0, 128 / 255, 128 / 255, 128 / 255 } },
            { "fog unclamped", function ( ) scene.setFogDensity ( hScene, -0.25 )
                scene.setDistanceFogStart ( hScene, -10 ) scene.setHeightFogLevel ( hScene, -3 )
                scene.setHeightFogDensityFactor ( hScene, 250 )
                return scene.getFogDensity ( hScene ), scene.getDistanceFogStart ( hScene ),
                scene.getHeightFogLevel ( hScene ), scene.getHeightFogDensityFactor ( hScene ) end,
                { -0.25, -10, -3, 250 } },
            { "opaque colours", function ( ) scene.setFogColor ( hScene, 1, 0.5, 0 )
                scene.setSkyBoxColor ( hScene, 0, 0, 1 ) scene.setShadowAmbientColor ( hScene, 0.2, 0.4, 0.6 )
                scene.setAmbientColor ( hScene, 0, 1, 0 )
                local t = { scene.getFogColor ( hScene ) }
                for _, f in ipairs ( { scene.getSkyBoxColor, scene.getShadowAmbientColor, scene.getAmbientColor } ) do
                    local r, g, b = f ( hScene ) t[ #t + 1 ] = r t[ #t + 1 ] = g t[ #t + 1 ] = b
                end
                return unpack ( t ) end,
                { 1, 127 / 255, 0, 0, 0, 1, 51 / 255, 102 / 255, 153 / 255, 0, 1, 0 } },
        }
    )");
    // A reference, not a copy, so the checks after the later Run call see the values that call
    // stored.
    const Scene::Settings& settings = scene->GetSettings();
    // Packed as red, green, blue, opacity from the highest byte down. The last colour set was 1,
    // 0, 0.5, giving FF 00 7F, and the last opacity was -1, held to 00.
    EXPECT_EQ(settings.backgroundColor, 0xFF007F00u);
    // Red 1, green 0.5 and blue 0 give FF 7F 00, and the fog colour setter fills the opacity byte
    // with FF. The three colours below follow the same layout; for the shadow colour 0.2, 0.4 and
    // 0.6 give 51, 102 and 153, that is 33 66 99.
    EXPECT_EQ(settings.fogColor, 0xFF7F00FFu);
    EXPECT_EQ(settings.skyBoxColor, 0x0000FFFFu);
    EXPECT_EQ(settings.shadowAmbientColor, 0x336699FFu);
    EXPECT_EQ(settings.ambientColor, 0x00FF00FFu);

    // Modes keep the low 8 bits of the truncated number; offsets and scales are stored as given.
    Run("scene.setBackgroundTextureAddressingMode ( hScene, 0, 257.9 ) "
        "scene.setBackgroundTextureFilteringMode ( hScene, scene.kFilteringModeTrilinear ) "
        "scene.setBackgroundTextureUVOffset ( hScene, -0.5, 2 ) scene.setBackgroundTextureUVScale ( hScene, 3, -4 )");
    EXPECT_EQ(settings.backgroundTextureAddressingModeU, 0u);
    // 257.9 is truncated to 257, and 257 modulo 256 leaves 1.
    EXPECT_EQ(settings.backgroundTextureAddressingModeV, 1u);
    EXPECT_EQ(settings.backgroundTextureFilteringMode, 2u);
    EXPECT_EQ(settings.backgroundTextureUVOffset.x, -0.5f);
    EXPECT_EQ(settings.backgroundTextureUVOffset.y, 2.0f);
    EXPECT_EQ(settings.backgroundTextureUVScale.x, 3.0f);
    EXPECT_EQ(settings.backgroundTextureUVScale.y, -4.0f);
}

// Covers three ways of treating a name that gives no resource. A sky box face is cleared by it,
// while the background texture and pixel map keep what they hold and are removed only by an empty
// name or nil. Reference counts are checked along the way, so that a refused or replaced picture
// is known to leave no reference behind.
TEST_F(ScenePackageSettings, PicturesByNameLieInTheModelsFolderAndMissingOnesFollowEachRule) {
    GFXTexture* sky = NewTexture("Looks/Sky");
    // Has the same last name as the first texture but lies in another folder, so a lookup that
    // ignored the folder would show up as the wrong pointer.
    GFXTexture* other = NewTexture("Other/Sky");
    auto* picture = static_cast<GFXPixelMap*>(factory->CreateResource(kResourceTypePixelMap, String("Looks/Picture")));
    ASSERT_NE(picture, nullptr);
    resources.push_back(picture);

    // Sky box faces: the scripts' face order, a name without '/' in the model's folder, face 6 sets nothing
    // (and keeps no reference), "" and a name giving no texture clear the face.
    Run("scene.setSkyBoxFaceMap ( hScene, scene.kSkyBoxFaceRight, 'Sky' )");
    EXPECT_EQ(scene->GetSkyBoxRightMap(), sky);
    Run("scene.setSkyBoxFaceMap ( hScene, 6, 'Other/Sky' )");
    // Face 6 is one past the last valid index, so no face may have taken the texture, neither by
    // wrapping round nor by writing to a neighbour.
    for (uint32_t face = 0; face < Scene::kSkyBoxFaceCount; ++face) EXPECT_NE(scene->GetSkyBoxMap(face), other);
    // Only the test's own reference is left, which shows that the texture looked up for the
    // invalid face was let go again.
    EXPECT_EQ(other->GetReferenceCount(), 1u);
    Run("scene.setSkyBoxFaceMap ( hScene, scene.kSkyBoxFaceBottom, 'Other/Sky' )");
    EXPECT_EQ(scene->GetSkyBoxBottomMap(), other);
    Run("scene.setSkyBoxFaceMap ( hScene, scene.kSkyBoxFaceBottom, 'Missing' )");
    // The face held Other/Sky just before, so null here means that the failed lookup cleared it
    // and did not merely leave an empty face empty.
    EXPECT_EQ(scene->GetSkyBoxBottomMap(), nullptr);
    Run("scene.setSkyBoxFaceMap ( hScene, scene.kSkyBoxFaceRight, '' )");
    EXPECT_EQ(scene->GetSkyBoxRightMap(), nullptr);

    // The background texture and pixel map: a name giving nothing (missing, or refused by the factory's path
    // check) keeps the one held; "" and nil remove it.
    Run("scene.setBackgroundTexture ( hScene, 'Sky' ) scene.setBackgroundPixelMap ( hScene, 'Picture' )");
    EXPECT_EQ(scene->GetBackgroundTexture(), sky);
    EXPECT_EQ(scene->GetBackgroundPixelMap(), picture);
    // The first name is simply unknown. The other two spell out the existing texture's path with
    // leading parent folders or a leading slash, and must be refused instead of being resolved to
    // it.
    for (const char* name : {"'Missing'", "'../../Looks/Sky'", "'/Looks/Sky'"}) {
        Run(std::string("scene.setBackgroundTexture ( hScene, ") + name + " ) scene.setBackgroundPixelMap ( hScene, " +
            name + " )");
        EXPECT_EQ(scene->GetBackgroundTexture(), sky) << name;
        EXPECT_EQ(scene->GetBackgroundPixelMap(), picture) << name;
    }
    // One reference belongs to the test and one to the scene as background. The sky box face that
    // held the texture earlier has given its reference back, and the refused names above added
    // none.
    EXPECT_EQ(sky->GetReferenceCount(), 2u);
    Run("scene.setBackgroundTexture ( hScene, '' ) scene.setBackgroundPixelMap ( hScene )");
    EXPECT_EQ(scene->GetBackgroundTexture(), nullptr);
    EXPECT_EQ(scene->GetBackgroundPixelMap(), nullptr);
    // After every slot has been cleared, each picture is back to the single reference the test
    // holds; a higher count would mean that a setter kept one.
    for (Resource* resource : resources) EXPECT_EQ(resource->GetReferenceCount(), 1u) << Text(resource->GetName());
}

TEST_F(ScenePackageSettings, PostProcessingValuesAreHeldInTheirRanges) {
    RunCases(R"(
        local function Samples ( n ) scene.setAmbientOcclusionSampleCount ( hScene, n )
            return scene.getAmbientOcclusionSampleCount ( hScene ) end
        return {
            { "levels, factor last", function ( ) scene.setColorLevels ( hScene, 3, -1, 1, 2 )
                return scene.getColorLevels ( hScene ) end, "2, 0, 1, 1" },
            { "saturation", function ( ) scene.setColorSaturation ( hScene, 0.5, 2, -1, 0.25 )
                return scene.getColorSaturation ( hScene ) end, "0.5, 1, 0, 0.25" },
            { "monochrome", function ( ) scene.setMonochromeFilter ( hScene, -2, 0.25, 1.5, 3 )
                return scene.getMonochromeFilter ( hScene ) end, "0, 0.25, 1, 1" },
            { "contrast", function ( ) scene.setColorContrast ( hScene, -5 ) local a = scene.getColorContrast ( hScene )
                scene.setColorContrast ( hScene, 150 ) return a, scene.getColorContrast ( hScene ) end, "-1, 100" },
            { "gamma", function ( ) scene.setGammaCorrection ( hScene, 101 )
                return scene.getGammaCorrection ( hScene ) end,
                "100" },
            { "bloom", function ( ) scene.setBloomIntensity ( hScene, 5 ) scene.setBloomThreshold ( hScene, 2 )
                scene.setBloomColoring ( hScene, -1 ) scene.setBloomMotionBlurFactor ( hScene, 0.5 )
                return scene.getBloomIntensity ( hScene ), scene.getBloomThreshold ( hScene ),
                scene.getBloomColoring ( hScene ), scene.getBloomMotionBlurFactor ( hScene ) end, "3, 1, 0, 0.5" },
            { "occlusion", function ( ) scene.setAmbientOcclusionIntensity ( hScene, 9 )
                scene.setAmbientOcclusionDistance ( hScene, 150 ) scene.setAmbientOcclusionDepthBias ( hScene, -1 )
                return scene.getAmbientOcclusionIntensity ( hScene ), scene.getAmbientOcclusionDistance ( hScene ),
                scene.getAmbientOcclusionDepthBias ( hScene ) end, "8, 100, 0" },
            { "sample counts", function ( ) return Samples ( 11.9 ), Samples ( 12 ), Samples ( 27 ), Samples ( 28 ),
                Samples ( -1 ), Samples ( 19.99 ), Samples ( 0 ) end, "8, 16, 24, 32, 32, 16, 8" },
            { "occlusion colour floats", function ( ) scene.setAmbientOcclusionColor ( hScene, 0.25, 2, -1 )
                return scene.getAmbientOcclusionColor ( hScene ) end, "0.25, 1, 0" },
            { "grading", function ( ) scene.setColorGradingIntensity ( hScene, 2 )
                scene.setColorGradingFadeTime ( hScene, 10 ) scene.setColorGradingFilteringMode ( hScene, 258.5 )
                return scene.getColorGradingIntensity ( hScene ), scene.getColorGradingFadeTime ( hScene ),
                scene.getColorGradingFilteringMode ( hScene ) end, "1, 8, 2" },
            { "bad handles read zeros", function ( ) local r, g, b, f = scene.getColorLevels ( hUser )
                local x, y, z = scene.getAmbientOcclusionColor ( hUser )
                return r, g, b, f, x, y, z, scene.getColorGradingFilteringMode ( hUser ),
                scene.getAmbientOcclusionSampleCount ( nil ) end, "0, 0, 0, 0, 0, 0, 0, 0, 0" },
        }
    )");
}

// A lookup must be a volume texture; a flat one is refused with a warning and a missing one
// changes nothing. Removing the lookup with an empty name does not simply drop it: it moves to the
// previous slot and the fade starts from zero, so that the scene can fade from it to no grading.
TEST_F(ScenePackageSettings, GradingTakesOnlyVolumeLookupsAndEmptyFadesToNone) {
    // Volume textures need the OpenGL driver: a recorded one stands in for the Kernel's device during the test.
    GFXDeviceTestSupport::KernelGLDeviceStandIn recorded;
    ASSERT_TRUE(recorded.gl->opened);
    deviceOpened = true;
    GFXTexture* lookup = NewTexture("Looks/Lookup", 4);
    NewTexture("Looks/Flat");
    Run("scene.setColorGradingTexture ( hScene, 'Lookup' )");
    EXPECT_EQ(scene->GetColorGradingTexture(), lookup);
    {
        // Recorded in a scope of its own, so that only the warnings of these two calls are
        // collected.
        LogRecorder log;
        Run("scene.setColorGradingTexture ( hScene, 'Flat' ) scene.setColorGradingTexture ( hScene, 'Missing' )");
        const std::vector<std::string> warnings = log.Warnings();
        ASSERT_FALSE(warnings.empty());
        // Only the first warning is compared, because the call with the missing name may log lines
        // of its own after it.
        EXPECT_EQ(warnings[0], "Volume texture required for color grading LUT, ignoring this one: Looks/Flat");
    }
    EXPECT_EQ(scene->GetColorGradingTexture(), lookup);
    // A refused lookup must not start a fade either, so nothing has moved to the previous slot.
    EXPECT_EQ(scene->GetPreviousColorGradingTexture(), nullptr);
    // Planted in the middle of a fade, so that the zero checked below must come from the setter
    // and cannot be a value that was there all along.
    scene->GetSettings().colorGradingFadeProgress = 0.5f;
    Run("scene.setColorGradingTexture ( hScene, '' )");
    EXPECT_EQ(scene->GetColorGradingTexture(), nullptr);
    EXPECT_EQ(scene->GetPreviousColorGradingTexture(), lookup);
    EXPECT_EQ(scene->GetSettings().colorGradingFadeProgress, 0.0f);
    // The textures go while their device is there.
    scene->Clear();
    for (Resource* resource : resources) resource->Release();
    resources.clear();
}

// Follows one ocean through creation, failed and successful replacement, reshaping and
// destruction. A grid of 48 is refused and takes the previous ocean with it, so the calls after it
// read 0. The size is cut to 16 bits, so 65536 + 32 makes a grid of 32; with a unit size of 1 it
// spans 16 to each side of the origin, which is why the points at 16 and -16 already count as
// outside and give the mean height. Some settings exist only with an ocean, others are kept
// without one.
TEST_F(ScenePackageSettings, OceanGridsHeightsAndSettingsFollowTheOcean) {
    RunCases(R"(
        return {
            { "grid 64", function ( ) return scene.createOcean ( hScene, 64, 1, 16 ) end, "true" },
            { "grid 48 leaves no ocean", function ( ) scene.setOceanWavesMeanHeight ( hScene, 3 )
                local b = scene.createOcean ( hScene, 48, 1, 16 ) scene.setOceanSurfaceColorMaxDistance ( hScene, 7 )
                return b, scene.getOceanSurfaceColorMaxDistance ( hScene ), scene.getOceanHeight ( hScene, 1e6, 0 )
                end, "false, 0, 0" },
            { "low 16 bits of the grid", function ( ) return scene.createOcean ( hScene, 65536 + 32, 1, 16 ) end,
                "true" },
            { "just outside the grid: the mean height", function ( ) scene.setOceanWavesMeanHeight ( hScene, 5 )
                return scene.getOceanHeight ( hScene, 16, 0 ), scene.getOceanHeight ( hScene, 0, -16 ),
                scene.getOceanWavesMeanHeight ( hScene ) end, "5, 5, 5" },
            { "surface colour factor", function ( ) scene.setOceanSurfaceColorFactor ( hScene, 2 )
                return scene.getOceanSurfaceColorFactor ( hScene ) end, "1" },
            { "surface colour keeps the factor", function ( ) scene.setOceanSurfaceColorFactor ( hScene, 0.5 )
                scene.setOceanSurfaceColor ( hScene, 1, 0, 1 ) local r, g, b = scene.getOceanSurfaceColor ( hScene )
                return r, g, b, scene.getOceanSurfaceColorFactor ( hScene ) end,
                { 1, 0, 1, 127 / 255 } },
            { "surface distance", function ( ) scene.setOceanSurfaceColorMaxDistance ( hScene, 50 )
                return scene.getOceanSurfaceColorMaxDistance ( hScene ) end, "50" },
            { "depth attenuation", function ( ) scene.setOceanDepthAttenuationFactor ( hScene, 40 )
                local a = scene.getOceanDepthAttenuationFactor ( hScene )
                scene.setOceanDepthAttenuationFactor ( hScene, -1 )
                return a, scene.getOceanDepthAttenuationFactor ( hScene ) end,
                "32, 0" },
            { "plain values", function ( ) scene.setOceanFresnelPower ( hScene, -2 )
                scene.setOceanFresnelBias ( hScene, 3 )
                scene.setOceanReflectorBias ( hScene, 0.5 ) scene.setOceanFoamMapTiling ( hScene, 7 )
                scene.setOceanNormalMapScrollingSpeed ( hScene, 1, -2 ) scene.setOceanWavesFrequency ( hScene, 0 )
                scene.setOceanUnderwaterFogDensity ( hScene, -1 ) scene.setOceanUnderwaterFogColor ( hScene, 0, 1, 2 )
                local x, z = scene.getOceanNormalMapScrollingSpeed ( hScene )
                return scene.getOceanFresnelPower ( hScene ), scene.getOceanFresnelBias ( hScene ),
                scene.getOceanReflectorBias ( hScene ), scene.getOceanFoamMapTiling ( hScene ), x, z,
                scene.getOceanWavesFrequency ( hScene ), scene.getOceanUnderwaterFogDensity ( hScene ),
                scene.getOceanUnderwaterFogColor ( hScene ) end,
                "-2, 3, 0.5, 7, 1, -2, 0, -1, 0, 1, 1" },
            { "refraction flag", function ( ) scene.setOceanUseFramebufferAsRefractionMap ( hScene, true )
                return scene.getOceanUseFramebufferAsRefractionMap ( hScene ) end, "true" },
            { "bad handles", function ( ) local i, j, k = scene.getOceanNormal ( nil, 0, 0 )
                return scene.createOcean ( hUser, 64, 1, 16 ),
                scene.getOceanReflectedObjectsMaxSurfaceDistance ( hUser ), i, j, k,
                scene.getOceanUseFramebufferAsRefractionMap ( hUser ), scene.getOceanWavesAmplitude ( hUser ) end,
                "false, 9999, 0, 1, 0, false, 0" },
        }
    )");
    ASSERT_TRUE(scene->HasOcean());
    EXPECT_EQ(scene->GetOceanSettings().gridSize, 32u);
    // The colour 1, 0, 1 fills the upper three bytes and the factor 0.5 the lowest one as 7F, so
    // setting the colour left the factor as it was.
    EXPECT_EQ(scene->GetOceanSettings().surfaceColor, 0xFF00FF7Fu);

    // Amplitude 0 flattens the mesh at once; 0 again does nothing more.
    GFXVertexBuffer* vertices = scene->GetOceanMesh()->GetMesh()->GetSubset(0)->GetVertexBuffer();
    ASSERT_NE(vertices, nullptr);
    // A position is three consecutive floats, so the height, its second component, starts 4 bytes
    // after the position's offset within the vertex.
    const uint8_t y = vertices->GetComponentOffset(kGFXVertexPosition) + 4;
    // Reads the height of one vertex from the buffer's data. The bytes are copied out because a
    // vertex is addressed by stride and offset, not as an array of floats.
    auto height = [&](uint32_t vertex) {
        float value = 0.0f;
        std::memcpy(&value, vertices->GetData() + vertex * vertices->GetStride() + y, sizeof(value));
        return value;
    };
    Run("scene.setOceanWavesAmplitude ( hScene, 0 )");
    for (uint32_t i = 0; i < vertices->GetVertexCount(); ++i) ASSERT_EQ(height(i), 0.0f) << i;
    ASSERT_TRUE(vertices->Lock(kLockModeReadWrite, 0, 0, 0));
    // A height that a flat mesh cannot contain is written into the first vertex. If setting
    // amplitude 0 a second time rebuilt the mesh, this value would be overwritten with 0.
    const float marker = 7.0f;
    std::memcpy(vertices->GetLockPointer() + y, &marker, sizeof(marker));
    vertices->Unlock();
    Run("scene.setOceanWavesAmplitude ( hScene, 0 )");
    // The marker is still there, so the repeated call left the vertices untouched.
    EXPECT_EQ(height(0), 7.0f);

    // The foam map goes with the ocean; without an ocean the surface colour and distance do nothing.
    NewTexture("Looks/Foam");
    Run("scene.setOceanFoamMap ( hScene, 'Foam' )");
    // Checked before the ocean is destroyed, so that the null found afterwards is known to come
    // from the destruction.
    EXPECT_NE(scene->GetOceanFoamMap(), nullptr);
    RunCases(R"(
        return {
            { "destroyed", function ( ) scene.destroyOcean ( hScene ) scene.setOceanSurfaceColorFactor ( hScene, 0.2 )
                scene.setOceanSurfaceColorMaxDistance ( hScene, 9 ) scene.setOceanFresnelBias ( hScene, 4 )
                local r, g, b = scene.getOceanSurfaceColor ( hScene )
                return scene.getOceanSurfaceColorFactor ( hScene ), r, g, b,
                scene.getOceanSurfaceColorMaxDistance ( hScene ), scene.getOceanHeight ( hScene, 0, 0 ),
                scene.getOceanFresnelBias ( hScene ) end, "0, 0, 0, 0, 0, 0, 4" },
        }
    )");
    EXPECT_EQ(scene->GetOceanFoamMap(), nullptr);
    // The factor 0.2 was set after the ocean had gone, so the stored colour still ends in 7F from
    // before, although the Lua getters now answer 0 for colour and factor.
    EXPECT_EQ(scene->GetOceanSettings().surfaceColor, 0xFF00FF7Fu);
    // Unlike the surface colour, the Fresnel bias is stored and read back even when there is no
    // ocean.
    EXPECT_EQ(scene->GetOceanSettings().fresnelBias, 4.0f);
    Run("scene.setOceanFoamMap ( hScene, 'Foam' ) scene.setOceanFoamMap ( hScene, 'Missing' )");
    EXPECT_EQ(scene->GetOceanFoamMap(), nullptr);
}

// The updater computes waves while Lua rebuilds, destroys and reshapes the ocean between frames; a wait for a
// job that a stopped updater dropped ends at once.
TEST_F(ScenePackageSettings, RebuildingTheOceanWhileTheUpdaterRunsEndsEveryWait) {
    // The loop mixes scene updates with Lua calls that replace or remove the ocean, in a cycle of
    // six frames. The second part then stages the hardest case on purpose: an update that is
    // pending in the scene but was dropped by the updater. A wait that never ended would show up
    // as a hanging test.
    Object* camera = NewCamera();
    SceneOceanUpdater* updater = Kernel::GetInstance()->GetOceanUpdater();
    ASSERT_NE(updater, nullptr);
    Run("scene.createOcean ( hScene, 32, 1, 8 )");
    for (int frame = 0; frame < 120; ++frame) {
        // The camera moves a little every frame, half a unit on X and a quarter on Z, so that
        // updates do not all see the same view.
        camera->GetTransform().SetTranslation(Vector3(frame * 0.5f, 3.0f, -frame * 0.25f), kGlobalSpace);
        scene->Update(1.0f / 60.0f, frame);
        // The rebuild in frame 1 of each cycle alternates between the two sizes: frames 1, 13 and
        // 25 make a grid of 16, frames 7, 19 and 31 one of 32.
        switch (frame % 6) {
            case 1:
                Run(std::string("scene.createOcean ( hScene, ") + (frame % 4 == 1 ? "16" : "32") + ", 1, 8 )");
                break;
            case 3:
                Run("scene.setOceanWavesAmplitude ( hScene, " + std::to_string(frame % 3) + " )");
                break;
            case 4:
                Run("h = scene.getOceanHeight ( hScene, 1, 1 ) scene.setOceanWavesFrequency ( hScene, 0.5 )");
                break;
            case 5:
                // Destroys the ocean in every second cycle, at frames 5, 17, 29 and so on. The
                // frame after it is updated with no ocean at all, and the rebuild one frame later
                // starts from nothing; in the other cycles the rebuild replaces a living ocean.
                if (frame % 12 == 5) Run("scene.destroyOcean ( hScene )");
                break;
            default:
                break;
        }
    }
    // Every job of the loop must have ended before the staged part begins, or a late one could be
    // mistaken for the job that is made to hang below.
    EXPECT_TRUE(updater->WaitUntilIdle());
    Run("scene.createOcean ( hScene, 16, 1, 8 )");
    // The updater has to be running before it can be asked to pause. The request is answered by
    // its own thread, so the test waits until the pause is in effect.
    ASSERT_TRUE(updater->EnsureStarted());
    updater->RequestPause();
    ASSERT_TRUE(TestFixtures::WaitUntil([&] { return updater->IsPaused(); }));
    // With the updater paused, the job handed over by this update cannot be computed, so the scene
    // is left with an update that is certainly pending.
    scene->Update(1.0f / 60.0f, 1000);
    ASSERT_TRUE(scene->IsOceanUpdatePending());
    // Stops the updater while the scene still counts on its job, which is thereby dropped and will
    // never be reported as computed.
    updater->StopAndWaitUntilIdle(1000);
    // Replacing the ocean has to deal with the pending update first. The call must come back and
    // succeed, although nobody is left to finish that job.
    EXPECT_EQ(Call("createOcean", "hScene, 16, 1, 8"), "true");
    Run("scene.destroyOcean ( hScene )");
    EXPECT_FALSE(scene->HasOcean());
}

// Three groups of rules: what the getters answer without a terrain or with a bad handle, which
// numbers are held and which are stored as given, and how layer indexes are converted. Iterations
// are truncated and held between 1 and 100, so 2.7 gives 2 and 0 gives 1, while -1 gives 100 and
// not 1. Thresholds and time factors take even negative numbers unchanged.
TEST_F(ScenePackageSettings, TerrainPhysicsAndThresholdsKeepTheirRules) {
    RunCases(R"(
        local function Iterations ( n ) scene.setDynamicsIterationsPerStep ( hScene, n )
            return scene.getDynamicsIterationsPerStep ( hScene ) end
        return {
            { "no terrain", function ( ) local i, j, k = scene.getTerrainNormal ( hScene, 0, 0 )
                return scene.getTerrainHeight ( hScene, 0, 0 ), i, j, k, scene.getTerrainStatus ( hScene ),
                scene.getTerrainVegetationLayerCount ( hScene ) end, "nil, 0, 1, 0, -1, 0" },
            { "iterations", function ( ) return Iterations ( 0 ), Iterations ( 250 ), Iterations ( 2.7 ),
                Iterations ( -1 ) end, "1, 100, 2, 100" },
            { "new scene's physics", function ( ) return scene.getDynamicsTimeStep ( hScene ),
                scene.getDynamicsGravity ( hScene ) end, { 1 / 120, 0, -9.81, 0 } },
            { "gravity round trip", function ( ) scene.setDynamicsGravity ( hScene, 1.5, -2, 3 )
                scene.setDynamicsTimeStep ( hScene, 0.02 ) local x, y, z = scene.getDynamicsGravity ( hScene )
                return x, y, z, scene.getDynamicsTimeStep ( hScene ) end, { 1.5, -2, 3, 0.02 } },
            { "bad handle defaults", function ( ) local x, y, z = scene.getDynamicsGravity ( hUser )
                return scene.getDynamicsTimeStep ( hUser ),
                scene.getDynamicsIterationsPerStep ( hUser ), scene.getDynamicShadowsMaxDistance ( hUser ),
                scene.getDynamicShadowsFadeDistance ( hUser ), scene.getPotentiallyOccludedObjectMaxSize ( nil ),
                x, y, z, scene.getAnimationsFrameTimeFactor ( hUser ),
                scene.getTrailsFrameTimeFactor ( hUser ), scene.getTerrainStatus ( hUser ),
                scene.getPerPixelLightingMinScreenSize ( hUser ) end,
                { 1 / 120, 10, 9999, 9999, 9999, 0, 0, 0, 1, 1, -1, 0 } },
            { "bad handle answers", function ( ) return scene.getTerrainHeight ( hUser, 0, 0 ),
                scene.isPaused ( hUser ),
                scene.setSoundReverbPreset ( hUser, 0 ) end, "nil, false, false" },
            { "thresholds as given", function ( ) scene.setPerPixelLightingMinScreenSize ( hScene, -1 )
                scene.setNormalMappingMinScreenSize ( hScene, 2 ) scene.setNormalMappingFadeScreenSize ( hScene, 3 )
                scene.setSpecularLightingMinScreenSize ( hScene, 4 )
                scene.setSpecularLightingFadeScreenSize ( hScene, 5 )
                scene.setDynamicShadowsFadeDistance ( hScene, 6 ) scene.setDynamicShadowsMaxDistance ( hScene, 7 )
                scene.setPotentiallyOccludedObjectMaxSize ( hScene, 8 )
                scene.setParticlesFrameTimeFactor ( hScene, 9 ) scene.setDynamicsFrameTimeFactor ( hScene, -10 )
                return scene.getPerPixelLightingMinScreenSize ( hScene ),
                scene.getNormalMappingMinScreenSize ( hScene ),
                scene.getNormalMappingFadeScreenSize ( hScene ), scene.getSpecularLightingMinScreenSize ( hScene ),
                scene.getSpecularLightingFadeScreenSize ( hScene ), scene.getDynamicShadowsFadeDistance ( hScene ),
                scene.getDynamicShadowsMaxDistance ( hScene ), scene.getPotentiallyOccludedObjectMaxSize ( hScene ),
                scene.getParticlesFrameTimeFactor ( hScene ), scene.getDynamicsFrameTimeFactor ( hScene ) end,
                "-1, 2, 3, 4, 5, 6, 7, 8, 9, -10" },
            { "reverb", function ( ) scene.setSoundReverbLevel ( hScene, 0.5 )
                return scene.setSoundReverbPreset ( hScene, 0 ), scene.setSoundReverbPreset ( hScene, 3 ) end,
                "true, false" },
        }
    )");
    // Preset 3 was refused after preset 0 had been accepted, and the refusal must leave the
    // accepted one in place.
    EXPECT_EQ(scene->GetSoundManager()->GetReverbPreset(), 0);
    EXPECT_EQ(scene->GetSoundManager()->GetReverbLevel(), 0.5f);

    // A terrain: outside its bounds no height and an upward normal; layer indexes -1 and the count do nothing.
    ASSERT_TRUE(scene->CreateTerrain());
    Terrain* terrain = scene->GetTerrain();
    // Receives the index of the new layer, which must be 0, as the calls below address the layer
    // by that number.
    uint32_t layer = 0;
    ASSERT_TRUE(terrain->AddVegetationLayer(layer));
    ASSERT_EQ(layer, 0u);
    const TerrainVegetationLayer* fresh = terrain->GetVegetationLayer(0);
    // Copied before the calls with invalid indexes, because the pointer shows the layer's current
    // state and would compare equal to itself afterwards.
    const uint8_t flags = fresh->Flags;
    const uint32_t maxVisible = fresh->MaxVisibleInstances;
    const uint8_t filtering = fresh->TextureFilteringMode;
    // The three indexes are aimed at different mistakes: -1 lies below the range, 1 equals the
    // layer count, and 4294967040 has a low byte of 0, so that an index cut to 8 bits would
    // wrongly reach layer 0.
    RunCases(R"(
        return {
            { "outside", function ( ) return scene.getTerrainHeight ( hScene, 1e6, 0 ),
                scene.getTerrainNormal ( hScene, 1e6, 0 ) end, "nil, 0, 1, 0" },
            { "layers past the end", function ( ) for _, n in ipairs ( { -1, 1, 4294967040 } ) do
                scene.setTerrainVegetationLayerVisible ( hScene, n, false )
                scene.setTerrainVegetationLayerMaxVisibleInstances ( hScene, n, 3 )
                scene.setTerrainVegetationLayerTextureFilteringMode ( hScene, n, 0 ) end
                return scene.getTerrainVegetationLayerCount ( hScene ) end, "1" },
        }
    )");
    // The hidden flag, the instance limit and the filtering mode of the only layer are what they
    // were, so none of the nine calls reached it.
    EXPECT_EQ(fresh->Flags, flags);
    EXPECT_EQ(fresh->MaxVisibleInstances, maxVisible);
    EXPECT_EQ(fresh->TextureFilteringMode, filtering);
    Run("scene.setTerrainVegetationLayerVisible ( hScene, 0.9, false ) "
        "scene.setTerrainVegetationLayerMaxVisibleInstances ( hScene, 0, 1234.7 ) "
        "scene.setTerrainVegetationLayerTextureFilteringMode ( hScene, 0, 258 ) "
        "scene.setTerrainTextureFilteringMode ( hScene, 0 ) scene.setTerrainLODSwitchThreshold ( hScene, 0.25 )");
    // The index 0.9 is truncated to 0, so the call does reach the layer, and making it invisible
    // sets the hidden flag.
    EXPECT_NE(terrain->GetVegetationLayer(0)->Flags & TerrainVegetationLayer::kFlagHidden, 0);
    EXPECT_EQ(terrain->GetVegetationLayer(0)->MaxVisibleInstances, 1234u);
    // Filtering modes keep only their low byte: 258 - 256 = 2.
    EXPECT_EQ(terrain->GetVegetationLayer(0)->TextureFilteringMode, 2u);
    EXPECT_EQ(terrain->GetTextureFilteringMode(), 0u);
    Run("scene.setTerrainVegetationLayerVisible ( hScene, 0, true )");
    EXPECT_EQ(terrain->GetVegetationLayer(0)->Flags & TerrainVegetationLayer::kFlagHidden, 0);
    // Layer and count keep the low 32 bits of their 64-bit truncation: 4294967296 is layer 0, 4294968320 is 1024.
    Run("scene.setTerrainVegetationLayerMaxVisibleInstances ( hScene, 4294967296, 4294968320 )");
    EXPECT_EQ(terrain->GetVegetationLayer(0)->MaxVisibleInstances, 1024u);
}

// Builds a bank with one clip in memory, plays it on an object of the scene and checks that the
// factor set from Lua scales the time step given to the controller.
TEST_F(ScenePackageSettings, TheAnimationsFactorScalesAClipsProgress) {
    Resource* resource = nullptr;
    ASSERT_TRUE(AnimBank::Create(&resource));
    AnimBank* bank = static_cast<AnimBank*>(resource);
    resources.push_back(bank);
    ASSERT_TRUE(AnimClip::Create(&resource));
    AnimClip* clip = static_cast<AnimClip*>(resource);
    ASSERT_TRUE(clip->AddChannel(String("Root")));
    AnimChannel* channel = clip->FindChannel(AnimClip::GetChannelKey(String("Root")));
    // The channel needs a track and the track's curve a kind before keys can be added. The keys at
    // frames 0 and 100 give the clip a length through which the cursor can move.
    channel->AddTrack(kAnimTrackTranslation);
    AnimCurve& curve = channel->FindTrack(kAnimTrackTranslation)->GetCurve();
    curve.SetKind(kAnimCurveVector3);
    ASSERT_TRUE(curve.AddKey(0, Vector3(0, 0, 0)));
    ASSERT_TRUE(curve.AddKey(100, Vector3(1, 0, 0)));
    // Run after the last key, so that the clip's frame range covers both of them.
    clip->UpdateKeyFrameRange();
    bank->SetClip(0, clip);
    // The test gives up its own reference once the clip is in the bank, and does not touch clip,
    // channel or curve after this. The bank itself stays in the list for TearDown.
    clip->Release();

    Object* walker = NewObject("hWalker", kTypeDummy);
    ASSERT_TRUE(walker->CreateAnimController());
    AnimController& controller = *walker->GetAnimController();
    controller.SetAnimBank(bank);
    // The cursor moves (frames per second) × step; the scene's factor scales the step.
    const float speed = controller.GetLayer(0)->speed;
    // Each round starts again from frame 0. With a speed of 30, for example, a step of 0.5 would
    // move the cursor to 15 at factor 1, to 7.5 at factor 0.5 and not at all at factor 0.
    for (const float factor : {1.0f, 0.5f, 0.0f}) {
        Run("scene.setAnimationsFrameTimeFactor ( hScene, " + std::to_string(factor) + " )");
        controller.SetPlaybackCursor(0, 0.0f);
        ASSERT_TRUE(controller.Update(0.5f, nullptr, false));
        EXPECT_NEAR(controller.GetLayer(0)->cursor, 0.5f * speed * factor, 1e-4f) << factor;
    }
    // The last round left the factor at 0, which Lua must read back as it is, not as the default
    // of 1.
    EXPECT_EQ(Call("getAnimationsFrameTimeFactor", "hScene"), "0");
}

// Two scenes share one message manager. Pausing the first must take its delayed messages out of
// the common queue without touching the other's, stop their delays from running, and return them
// sorted when the pause ends.
TEST_F(ScenePackageSettings, APausedSceneHoldsOnlyItsOwnMessagesAndGivesThemBackInDelayOrder) {
    Scene* other = Kernel::GetInstance()->GetSceneFactory()->CreateScene(String("Other"), String());
    ASSERT_NE(other, nullptr);
    Object* mine = NewObject("hMine", kTypeDummy);
    // This object and its scene are made directly through the Kernel's factories, not by the
    // fixture, so the test itself has to remove and release them at the end.
    Object* theirs = Kernel::GetInstance()->GetObjectFactory()->CreateObject(kTypeDummy, 0);
    ASSERT_TRUE(other->AddObject(theirs));
    AIMessageManager* manager = game->GetMessageManager();
    manager->Clear();
    // Posts a message whose only argument is the label. The argument has to be pushed before the
    // message that takes it, and the label is what order() later looks for in the queue.
    auto post = [&](const Object* target, const char* label, float delay) {
        ASSERT_TRUE(manager->PushStringArgument(label));
        ASSERT_TRUE(manager->PostMessage(target, String("M"), 1, delay));
    };
    post(mine, "mine-late", 0.3f);
    post(theirs, "theirs", 0.2f);
    post(mine, "mine-soon", 0.1f);
    // The labels in queue order.
    auto order = [&](const CommandBuffer& queue) {
        const std::string bytes(reinterpret_cast<const char*>(queue.GetData()), queue.GetSize());
        std::vector<std::pair<size_t, std::string>> found;
        for (const char* label : {"mine-late", "theirs", "mine-soon"}) {
            const size_t at = bytes.find(std::string(label) + '\0');
            if (at != std::string::npos) found.emplace_back(at, label);
        }
        std::sort(found.begin(), found.end());
        std::string text;
        for (const auto& entry : found) text += entry.second + ";";
        return text;
    };
    // The messages were posted latest first, but the queue is ordered by delay: 0.1, 0.2, 0.3.
    ASSERT_EQ(order(manager->GetDelayedQueue()), "mine-soon;theirs;mine-late;");

    // Paused twice on purpose: the second call must neither lose nor double the messages set
    // aside.
    Run("scene.setPaused ( hScene, true ) scene.setPaused ( hScene, true )");
    EXPECT_EQ(Call("isPaused", "hScene"), "true");
    scene->Update(0.016f, 1);
    other->Update(0.016f, 1);
    // Both scenes were updated, yet only the messages of the paused one have left the delayed
    // queue.
    EXPECT_EQ(order(manager->GetDelayedQueue()), "theirs;");
    // The other scene's message comes due on time while this scene is paused.
    manager->UpdateDelayedMessages(0.25f);
    // The step of 0.25 exceeds the delay of 0.2, so this message moves to the queue of due ones.
    // The paused scene's message with a delay of 0.1 would be due as well, had it not been held
    // back.
    EXPECT_EQ(order(manager->GetQueue()), "theirs;");
    manager->Flush();
    Run("scene.setPaused ( hScene, false )");
    EXPECT_EQ(Call("isPaused", "hScene"), "false");
    // Both messages are back among the delayed ones, the shorter delay first, although it was
    // posted last. The 0.25 that passed during the pause did not count against them.
    EXPECT_EQ(order(manager->GetDelayedQueue()), "mine-soon;mine-late;");
    // Drops the remaining messages before the objects and the second scene go away. The object is
    // then taken out of its scene before its reference and the scene's are released.
    manager->Clear();
    other->RemoveObject(theirs, true);
    theirs->Release();
    other->Release();
}

// An object with the zone flag is active only while an enabled zone overlaps or touches its box.
// The test switches zones around one such object and updates the scene after each change, then
// checks the list of names, removal and the log line of sectorization.
TEST_F(ScenePackageSettings, ZonesWakeObjectsTouchingThemAndListShortestNamesFirst) {
    NewCamera();
    Object* sleeper = NewObject("hSleeper", kTypeDummy);
    // Adds the flag to those the object already has; it puts the object's activation under the
    // control of the zones.
    sleeper->SetFlags(sleeper->GetFlags() | kObjectZoneActivation);
    sleeper->GetTransform().SetTranslation(Vector3(0.0f, 0.0f, 10.0f), kGlobalSpace);
    // The box has to be brought up to date after the move, since the zone's corners below are
    // computed from it.
    sleeper->UpdateBoundingBox();
    const Box box = sleeper->GetBoundingBox();
    // Runs one scene update before reading the state, because activation is decided there and not
    // when a zone changes. Callers pass a rising frame number.
    auto isActive = [&](int frame) {
        scene->Update(0.02f, frame);
        return (sleeper->GetState() & kObjectStateActive) != 0;
    };
    // A zone whose low X face touches the object's high X face.
    const std::string corners = std::to_string(box.max.x) + ", -1, 9, 5, 1, 11";
    EXPECT_EQ(Call("createActivationZone", "hScene, 'yard', " + corners), "true");
    // The name is taken, so the call answers false, even though the extents differ from those of
    // the first zone.
    EXPECT_EQ(Call("createActivationZone", "hScene, 'yard', -100, -100, -100, 100, 100, 100"), "false");
    EXPECT_TRUE(isActive(1));
    Run("scene.enableActivationZone ( hScene, 'yard', false )");
    // The disabled zone still touches the object but no longer keeps it awake, and no second zone
    // was made by the refused call above.
    EXPECT_FALSE(isActive(2));
    // Corners swapped on X hold nothing until the extents order them.
    Run("scene.createActivationZone ( hScene, 'ab', 100, -100, -100, -100, 100, 100 )");
    // With a low X of 100 and a high X of -100, no position lies between the two, so the zone
    // cannot touch the object although its other axes would.
    EXPECT_FALSE(isActive(3));
    Run("scene.setActivationZoneExtents ( hScene, 'ab', -100, -100, -100, 100, 100, 100 )");
    EXPECT_TRUE(isActive(4));
    // The first zone is a single point at the origin. The second call gives no name at all and
    // makes a zone named "", whose name is the shortest in the list below.
    Run("scene.createActivationZone ( hScene, 'zz', 0, 0, 0, 0, 0, 0 ) scene.createActivationZone ( hScene )");
    // Names are ordered by length first: "" has 0 characters, ab and zz have 2, yard has 4, so
    // yard comes last although it would precede zz alphabetically. The cases after it rely on
    // these four zones: removing ab leaves 3, an unknown name removes nothing, and a bad handle
    // must not empty the list.
    RunCases(R"(
        return {
            { "names, shortest first", function ( ) local s = ""
                for i = 0, scene.getActivationZoneCount ( hScene ) - 1 do
                    s = s .. "[" .. scene.getActivationZoneNameAt ( hScene, i ) .. "]"
                end
                return s end, "[][ab][zz][yard]" },
            { "past the ends", function ( ) return scene.getActivationZoneNameAt ( hScene, -1 ),
                scene.getActivationZoneNameAt ( hScene, 4 ), scene.getActivationZoneNameAt ( hUser, 0 ) end,
                "nil, nil, nil" },
            { "enabled", function ( ) return scene.isActivationZoneEnabled ( hScene, 'ab' ),
                scene.isActivationZoneEnabled ( hScene, 'yard' ), scene.isActivationZoneEnabled ( hScene, 'nowhere' ),
                scene.isActivationZoneEnabled ( hUser, 'ab' ) end, "true, false, false, false" },
            { "destroy one", function ( ) scene.destroyActivationZone ( hScene, 'ab' )
                scene.destroyActivationZone ( hScene, 'no' )
                return scene.getActivationZoneCount ( hScene ) end, "3" },
            { "destroy all", function ( ) scene.destroyAllActivationZones ( hUser )
                local n = scene.getActivationZoneCount ( hScene )
                scene.destroyAllActivationZones ( hScene ) return n, scene.getActivationZoneCount ( hScene ),
                scene.getActivationZoneCount ( hUser ), scene.createActivationZone ( hUser, 'x' ) end,
                "3, 0, 0, false" },
        }
    )");
    // No zone is left, so the object falls asleep again, having been awake at the last update.
    EXPECT_FALSE(isActive(5));

    // Created only now, so that the log holds just what the two sectorize calls write.
    LogRecorder log;
    Run("scene.sectorize ( hScene ) scene.sectorize ( hUser )");
    int sectorized = 0;
    for (const auto& line : log.Get()) {
        // Compares the beginning of the line only, as the figures after the bracket depend on the
        // scene's contents.
        if (line.text.rfind("Scene 'Cases' successfully sectorized (", 0) == 0) ++sectorized;
    }
    // Exactly one line: the call with the scene's handle did the work, and the one with the user's
    // handle did nothing.
    EXPECT_EQ(sectorized, 1);
}

// Checks the package's function table in two ways: as a whole, by comparing it with the Lua table
// built from it, and at chosen indexes, where name, results and arguments must match. An entry
// inserted, lost or moved shifts those behind it and fails the index checks.
TEST_F(ScenePackageSettings, TheTableHoldsTheSettingsEntriesAtTheirPlaces) {
    const ScriptAPIPackage& package = AIScriptAPI_Scene::GetInstance();
    // Installed whole, the Lua table holds a function per entry name and the 11 constants; only setObjectTag and
    // setRuntimeObjectTag share a function.
    std::set<std::string> names;
    std::set<lua_CFunction> functions;
    for (uint32_t i = 0; i < package.GetFunctionCount(); ++i) {
        // The set refuses a name that is already there, so a duplicate fails here with its name.
        // In Lua the later of two equal names would silently replace the earlier.
        EXPECT_TRUE(names.insert(package.GetFunctionAt(i)->name).second) << package.GetFunctionAt(i)->name;
        functions.insert(package.GetFunctionAt(i)->function);
    }
    // Two names sharing one function make the set of functions exactly one smaller. Any other
    // difference means that an entry was bound to the wrong function.
    EXPECT_EQ(functions.size(), names.size() - 1);
    // Counts functions and numbers in the installed table separately and leaves both totals in Lua
    // globals for the two checks below.
    Run("nSceneFunctions, nSceneConstants = 0, 0 for k, v in pairs ( scene ) do "
        "if type ( v ) == 'function' then nSceneFunctions = nSceneFunctions + 1 end "
        "if type ( v ) == 'number' then nSceneConstants = nSceneConstants + 1 end end");
    EXPECT_EQ(Eval("nSceneFunctions"), std::to_string(package.GetFunctionCount()));
    EXPECT_EQ(Eval("nSceneConstants"), "11");

    // Samples at the edges of the groups of settings, such as the last fog entry at 41 and the
    // first ocean entry at 42, so that a shift is caught near the place where it begins.
    const struct {
        uint32_t index;
        const char* name;
        const char* results;
        const char* arguments;
    } entries[] = {
        {15, "setBackgroundColor", "", "hScene, r, g, b"},
        {41, "getHeightFogDensityFactor", "nFactor", "hScene"},
        {42, "createOcean", "bOK", "hScene, nGridSize, nUnitSize, nWavesTiling"},
        {86, "getOceanUseFramebufferAsRefractionMap", "bUse", "hScene"},
        {87, "setColorLevels", "", "hScene, r, g, b, nFactor"},
        {121, "getColorGradingFadeTime", "nFadeTime", "hScene"},
        {122, "getObjectCount", "nCount", "hScene"},
    };
    for (const auto& entry : entries) {
        const ScriptAPIFunction* function = package.GetFunctionAt(entry.index);
        // An assertion that ends the test, since the next lines read through the pointer.
        ASSERT_NE(function, nullptr) << entry.index;
        EXPECT_STREQ(function->name, entry.name) << entry.index;
        EXPECT_STREQ(function->results, entry.results) << entry.name;
        EXPECT_STREQ(function->arguments, entry.arguments) << entry.name;
    }
    // The later settings follow the ray queries, whatever their number; the occluded size's published
    // arguments text ends with a comma and a blank.
    bool found = false;
    // Starts just behind getObjectCount at 122 and searches by name, because the index of this
    // entry depends on how many entries lie between.
    for (uint32_t i = 123; i < package.GetFunctionCount(); ++i) {
        const ScriptAPIFunction* function = package.GetFunctionAt(i);
        if (std::string(function->name) != "getPotentiallyOccludedObjectMaxSize") continue;
        found = true;
        EXPECT_STREQ(function->arguments, "hScene, ");
        // Once the entry is found, the distance to sectorize is fixed at 11, which pins down the
        // settings between them without knowing their absolute places.
        EXPECT_STREQ(package.GetFunctionAt(i + 11)->name, "sectorize");
    }
    // Without this check the loop would pass unnoticed if the entry were absent, as the
    // expectations inside it would never run.
    EXPECT_TRUE(found);
}

}  // namespace

}  // namespace ScenePackageSettingsTestFile
