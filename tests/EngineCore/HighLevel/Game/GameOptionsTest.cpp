// The game's option words: the defaults the constructor applies, each option's effect on its service, the
// option-changed callback, storing without applying, the unnamed ids of the table and the ids past it.
#include "EngineCore/HighLevel/AI/AIEngine.h"
#include "EngineCore/HighLevel/AI/AIMessageManager.h"
#include "EngineCore/HighLevel/Animation/AnimClip.h"
#include "EngineCore/HighLevel/Rendering/OcclusionQueryManager.h"
#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/HighLevel/Rendering/ShadowRenderer.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleSystem.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"
#include "EngineCore/LowLevel/Input/INPDevice.h"
#include "EngineCore/LowLevel/Sound/SNDDevice.h"
#include "GameTestSupport.h"

namespace {

using namespace GameTestSupport;

class GameOptions : public GameFixture {
protected:
    ShadowRenderer& Shadows() { return *kernel->GetRenderer()->GetShadowRenderer(); }
};

TEST_F(GameOptions, DefaultsReachTheServicesInTheirOrder) {
    Game* game = NewGame();
    // Option 1 set the anisotropy to 2 and option 23, applied later, brought it back to 1.
    EXPECT_EQ(game->GetOption(kOptionTexturesQuality), 1u);
    EXPECT_EQ(game->GetOption(kOptionTexturesAnisotropyLevel), 1u);
    EXPECT_EQ(device->GetAnisotropyLevel(), 1u);
    // Dynamic shadows on with 4 buffers of 1024, blurred, without PCF or constant sampling (the NULL driver keeps
    // two of the four buffers asked for).
    EXPECT_TRUE(Shadows().IsEnabled());
    EXPECT_EQ(Shadows().GetBufferCount(), 2u);
    EXPECT_EQ(Shadows().GetBufferSize(), 1024u);
    EXPECT_TRUE(Shadows().IsScreenSpaceBlurEnabled());
    EXPECT_EQ(Shadows().GetPCFSampleCount(), 0u);
    EXPECT_FALSE(Shadows().IsConstantSamplingEnabled());
    EXPECT_TRUE(kernel->GetRenderer()->GetOcclusionQueryManager()->IsEnabled());
    EXPECT_TRUE(device->GetWindowRenderTarget()->IsBloomEnabled());
    EXPECT_FALSE(device->IsRenderingSuspended());
    EXPECT_EQ(device->GetLightLimit(kGFXLightLimitVertexTotal), 6u);
    EXPECT_EQ(device->GetLightLimit(kGFXLightLimitPixelTotal), 12u);
    EXPECT_EQ(game->GetMessageManager()->GetMaxEventBouncesPerFrame(), 512u);
    EXPECT_EQ(game->GetAIEngine()->GetNativeStringPoolSize(), 0x100000u);
    EXPECT_EQ(kernel->GetInputDevice()->GetMaxJoypads(), 8u);
    EXPECT_EQ(GFXParticleSystem::GetMaxParticlesPerEmitter(), 8192u);
    EXPECT_EQ(GFXVertexBuffer::GetDefaultMaxJointsPerVertex(), 4u);

    const struct {
        uint32_t id;
        uint32_t word;
    } words[] = {
        {kOptionFullscreen, 0},
        {kOptionNetworkStreams, 1},
        {kOptionShadersQuality, 2},
        {kOptionMaxLightmapSize, 4096},
        {kOptionMaxDynamicFontSize, 4096},
        {kOptionAudioMasterVolume, 0},
        {kOptionNetworkSocketTimeout, 5},
        {kOptionDistantEnvironmentSendMethod, 1},
        {kOptionStereoscopic3DSeparation, FloatBits(0.064f)},
        // The distortion scales are floats of 1 (their words read as floats).
        {kOptionStereoscopic3DDistortionScaleX, FloatBits(1.0f)},
        {kOptionStereoscopic3DDistortionScaleY, FloatBits(1.0f)},
        {kOptionStereoscopic3DDistortionCenterOffsetX, 0},
        {95, 0},
    };
    for (const auto& w : words) EXPECT_EQ(game->GetOption(w.id), w.word) << "option " << w.id;
}

TEST_F(GameOptions, EachOptionActsOnItsService) {
    Game* game = NewGame();
    SNDDevice* sound = kernel->GetSoundDevice();
    sound->Initialize();
    INPDevice* input = kernel->GetInputDevice();
    Renderer* renderer = kernel->GetRenderer();
    LogRecorder log;

    // Shadow quality 3: four blurred buffers of 1024 without PCF, each written into its own word.
    game->SetOption(kOptionDynamicShadowsBufferCount, 1, true);
    game->SetOption(kOptionDynamicShadowsQuality, 3, true);
    EXPECT_EQ(game->GetOption(kOptionDynamicShadowsBufferCount), 4u);
    EXPECT_EQ(game->GetOption(kOptionDynamicShadowsScreenSpaceBlur), 1u);
    EXPECT_EQ(game->GetOption(kOptionDynamicShadowsPCFSampleCount), 0u);
    EXPECT_EQ(game->GetOption(kOptionDynamicShadowsBufferSize), 1024u);
    EXPECT_EQ(Shadows().GetBufferCount(), 2u);
    game->SetOption(kOptionDynamicShadowsQuality, 5, true);
    EXPECT_EQ(Shadows().GetPCFSampleCount(), 8u);
    game->SetOption(kOptionDynamicShadowsQuality, 0, true);
    EXPECT_FALSE(Shadows().IsEnabled());

    // An unaccepted buffer count warns, changes nothing and stays stored; a valid size is taken.
    game->SetOption(kOptionDynamicShadowsBufferCount, 2, true);
    EXPECT_TRUE(Shadows().IsEnabled());
    game->SetOption(kOptionDynamicShadowsBufferCount, 7, true);
    EXPECT_EQ(game->GetOption(kOptionDynamicShadowsBufferCount), 7u);
    EXPECT_EQ(Shadows().GetBufferCount(), 2u);
    game->SetOption(kOptionDynamicShadowsBufferSize, 2048, true);
    EXPECT_EQ(Shadows().GetBufferSize(), 2048u);
    game->SetOption(kOptionDynamicShadowsBufferSize, 1000, true);
    EXPECT_EQ(Shadows().GetBufferSize(), 2048u);
    EXPECT_EQ(log.Warnings(),
              (std::vector<std::string>{"kOptionDynamicShadowsBufferCount : invalid parameter (use 0, 1, 2, 3 or 4)",
                                        "kOptionDynamicShadowsBufferSize : invalid parameter (use 128, 256, 512, "
                                        "1024, 2048 or 4096)"}));

    game->SetOption(kOptionAudioMasterVolume, 70, true);
    EXPECT_FLOAT_EQ(sound->GetMasterVolume(), 0.7f);
    game->SetOption(kOptionMaxParticlesPerEmitter, 100000, true);
    EXPECT_EQ(GFXParticleSystem::GetMaxParticlesPerEmitter(), 8192u);
    EXPECT_EQ(game->GetOption(kOptionMaxParticlesPerEmitter), 100000u);
    game->SetOption(kOptionMaxParticlesPerEmitter, 300, true);
    EXPECT_EQ(GFXParticleSystem::GetMaxParticlesPerEmitter(), 300u);

    // Texture quality 3 gives anisotropy 8 and records 8 as option 23; an unaccepted level is only stored.
    game->SetOption(kOptionTexturesQuality, 3, true);
    EXPECT_EQ(device->GetAnisotropyLevel(), 8u);
    EXPECT_EQ(game->GetOption(kOptionTexturesAnisotropyLevel), 8u);
    game->SetOption(kOptionTexturesAnisotropyLevel, 3, true);
    EXPECT_EQ(device->GetAnisotropyLevel(), 8u);
    game->SetOption(kOptionTexturesAnisotropyLevel, 16, true);
    EXPECT_EQ(device->GetAnisotropyLevel(), 16u);

    // Rotation codes become degrees on the device and the input; others are stored only.
    game->SetOption(kOptionViewportRotation, 1, true);
    EXPECT_EQ(device->GetViewportRotation(), -90);
    EXPECT_EQ(input->GetScreenRotation(), -90);
    game->SetOption(kOptionViewportRotation, 7, true);
    EXPECT_EQ(device->GetViewportRotation(), -90);

    // The mipmap bias is a float, clamped to the device's range.
    game->SetOptionFloat(kOptionTexturesMipmapBias, -0.5f, true);
    EXPECT_EQ(game->GetOption(kOptionTexturesMipmapBias), FloatBits(-0.5f));
    EXPECT_FLOAT_EQ(game->GetOptionFloat(kOptionTexturesMipmapBias), -0.5f);
    EXPECT_FLOAT_EQ(device->GetTextureLODBias(), -0.5f);
    game->SetOptionFloat(kOptionTexturesMipmapBias, 100.0f, true);
    EXPECT_FLOAT_EQ(device->GetTextureLODBias(), device->GetCaps().maxMipmapLodBias);

    // The remaining switches, each to its service.
    const struct {
        uint32_t id;
        uint32_t value;
    } switches[] = {
        {kOptionRenderingEnabled, 0},      {kOptionDumpShaders, 1},         {kOptionUseSoftParticles, 1},
        {kOptionUseLowResolutionParticles, 1}, {kOptionUseAutomaticRuntimeBatching, 0},
        {kOptionUseSlopeScaleDepthBias, 0}, {kOptionHardwareOcclusion, 0},  {kOptionParticlesEnabled, 0},
        {kOptionParticlesRotationEnabled, 0}, {kOptionBakeAnimations, 0},   {kOptionHomeButtonMenuAllowed, 0},
        {kOptionAudioSpatializationEnabled, 0}, {kOptionPrioritizeEventBounces, 1},
        {kOptionUseOffscreenRendering, 1}, {kOptionOffscreenRenderingBlitToScreen, 1},
        {kOptionDynamicLightingMaxVertexLightsPerPass, 0x107}, {kOptionDynamicLightingMaxPixelLightsPerPass, 5},
        {kOptionMaxJoypadsAllowed, 0x1FF}, {kOptionMeshSkinningMaxJointsPerVertex, 0},
        {kOptionOffscreenRenderingBufferWidth, 0x10320}, {kOptionMaxEventBouncesPerFrame, 9},
        {kOptionNativeStringPoolSize, 4096}, {kOptionSwapInterval, 2},
    };
    for (const auto& s : switches) game->SetOption(s.id, s.value, true);
    GFXRenderTarget* window = device->GetWindowRenderTarget();
    // Rendering cannot be suspended on this platform: the option is stored by the game only.
    EXPECT_FALSE(device->IsRenderingSuspended());
    EXPECT_TRUE(device->GetSaveProgramFiles());
    EXPECT_TRUE(renderer->GetUseSoftParticles());
    EXPECT_TRUE(renderer->GetUseLowResolutionParticles());
    EXPECT_FALSE(renderer->GetUseAutomaticRuntimeBatching());
    EXPECT_FALSE(device->GetUseSlopeScaleDepthBias());
    EXPECT_FALSE(renderer->GetOcclusionQueryManager()->IsEnabled());
    EXPECT_FALSE(GFXParticleSystem::AreParticlesEnabled());
    EXPECT_FALSE(GFXParticleSystem::IsRotationEnabled());
    EXPECT_FALSE(AnimClip::GetBakeAnimations());
    EXPECT_FALSE(input->IsHomeButtonMenuAllowed());
    EXPECT_FALSE(sound->IsSpatializationEnabled());
    EXPECT_TRUE(game->GetMessageManager()->GetPrioritizeEventBounces());
    EXPECT_FALSE(window->IsOffscreenRenderingEnabled());  // NULL driver: no frame buffer objects
    EXPECT_TRUE(window->GetBlitToScreen());
    EXPECT_EQ(device->GetLightLimit(kGFXLightLimitVertexTotal), 6u);  // the low byte, 7, is above the limit
    EXPECT_EQ(device->GetLightLimit(kGFXLightLimitPixelTotal), 5u);
    EXPECT_EQ(input->GetMaxJoypads(), 8u);  // the low byte, 0xFF, is above the eight records
    EXPECT_EQ(GFXVertexBuffer::GetDefaultMaxJointsPerVertex(), 1u);
    EXPECT_EQ(window->GetOffscreenBufferWidth(), 0x0320u);
    EXPECT_EQ(game->GetMessageManager()->GetMaxEventBouncesPerFrame(), 9u);
    EXPECT_EQ(game->GetAIEngine()->GetNativeStringPoolSize(), 4096u);
    EXPECT_EQ(device->GetSwapInterval(), 2u);
}

TEST_F(GameOptions, LightBudgetsAreTheDevicesLastTwoLightLimits) {
    Game* game = NewGame();
    const struct {
        uint32_t vertexValue;
        uint32_t pixelValue;
        uint32_t vertexLimit;
        uint32_t pixelLimit;
    } cases[] = {{9, 20, 6, 12}, {2, 7, 2, 7}, {0x305, 0x20B, 5, 11}};
    for (const auto& c : cases) {
        game->SetOption(kOptionDynamicLightingMaxVertexLightsPerPass, c.vertexValue, true);
        game->SetOption(kOptionDynamicLightingMaxPixelLightsPerPass, c.pixelValue, true);
        EXPECT_EQ(device->GetLightLimit(kGFXLightLimitVertexTotal), c.vertexLimit) << c.vertexValue;
        EXPECT_EQ(device->GetLightLimit(kGFXLightLimitPixelTotal), c.pixelLimit) << c.pixelValue;
        // The per-class limits stay.
        EXPECT_EQ(device->GetLightLimit(kGFXLightLimitVertexDirectional), 3u);
        EXPECT_EQ(device->GetLightLimit(kGFXLightLimitPixelRange), 12u);
    }
}

TEST_F(GameOptions, ShaderQualityFollowsTheDeviceCapabilities) {
    Game* game = NewGame();
    // The NULL driver has neither programs nor a fixed-function pipeline.
    game->SetOption(kOptionShadersQuality, 0, true);
    EXPECT_TRUE(device->UsesVertexPrograms());
    EXPECT_TRUE(device->UsesFragmentPrograms());
    game->SetOption(kOptionShadersQuality, 1, true);
    EXPECT_FALSE(device->UsesVertexPrograms());
    EXPECT_TRUE(device->UsesFragmentPrograms());
    game->SetOption(kOptionShadersQuality, 2, true);
    EXPECT_FALSE(device->UsesVertexPrograms());
    EXPECT_FALSE(device->UsesFragmentPrograms());
    game->SetOption(kOptionShadersQuality, 0, true);
    game->SetOption(kOptionShadersQuality, 3, true);
    EXPECT_TRUE(device->UsesVertexPrograms());
    EXPECT_EQ(game->GetOption(kOptionShadersQuality), 3u);
}

TEST_F(GameOptions, TheHostHearsAppliedOptionsAndHandlesFullScreen) {
    Game* game = NewGame();
    struct Change {
        uint32_t id;
        uint32_t value;
    };
    struct Host {
        static void Changed(Game*, uint32_t id, uint32_t value, void* userData) {
            static_cast<std::vector<Change>*>(userData)->push_back({id, value});
        }
    };

    // Without a callback the game switches the display itself: the NULL driver's window has no X window to
    // switch, so the device answers false and stays windowed (the switches are tested with the OpenGL driver).
    game->SetOption(kOptionFullscreen, 1, true);
    EXPECT_EQ(game->GetOption(kOptionFullscreen), 1u);
    EXPECT_FALSE(device->IsFullscreen());
    game->SetOption(kOptionFullscreen, 0, true);
    EXPECT_FALSE(device->IsFullscreen());

    std::vector<Change> changes;
    game->SetOptionChangedCallback(&Host::Changed, &changes);
    game->SetOption(kOptionFullscreen, 1, true);
    EXPECT_FALSE(device->IsFullscreen());
    // Without apply the value is only stored: no callback, no effect.
    game->SetOption(kOptionAudioMasterVolume, 20, false);
    EXPECT_EQ(game->GetOption(kOptionAudioMasterVolume), 20u);
    EXPECT_FLOAT_EQ(kernel->GetSoundDevice()->GetMasterVolume(), 0.5f);
    game->SetOption(kOptionNetworkSocketTimeout, 0, true);
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0].id, kOptionFullscreen);
    EXPECT_EQ(changes[0].value, 1u);
    EXPECT_EQ(changes[1].id, kOptionNetworkSocketTimeout);

    // The table holds 96 words: the unnamed ids 71 to 95 are stored and read back without a word said, and
    // the ids past them are refused.
    LogRecorder log;
    ASSERT_EQ(Game::kOptionCount, 96u);
    for (uint32_t id = kOptionStereoscopic3DDistortionCenterOffsetY + 1; id < Game::kOptionCount; ++id) {
        EXPECT_TRUE(game->SetOption(id, 1000 + id, true)) << id;
        EXPECT_EQ(game->GetOption(id), 1000 + id) << id;
    }
    EXPECT_EQ(changes.size(), 2u + 25u);
    EXPECT_TRUE(log.Warnings().empty());
    EXPECT_FALSE(game->SetOption(Game::kOptionCount, 5, true));
    EXPECT_EQ(game->GetOption(Game::kOptionCount), 0u);
    EXPECT_EQ(changes.size(), 2u + 25u);
    EXPECT_EQ(log.Warnings(), (std::vector<std::string>{
                                  "Game::SetOption : option 96 is outside the option table (0 to 95), refused"}));
}

}  // namespace
