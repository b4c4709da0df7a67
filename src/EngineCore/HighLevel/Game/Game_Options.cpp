// The game's option words: the defaults, storing and reading, and each option's effect on the service it
// governs (graphic device, renderer and shadows, sound, input, AI message queue and script host, and the
// process-wide particle, skinning and animation switches).
#include "EngineCore/HighLevel/Game/Game.h"

#include <cstring>

#include "EngineCore/HighLevel/AI/AIEngine.h"
#include "EngineCore/HighLevel/AI/AIMessageManager.h"
#include "EngineCore/HighLevel/Animation/AnimClip.h"
#include "EngineCore/HighLevel/Rendering/OcclusionQueryManager.h"
#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/HighLevel/Rendering/ShadowRenderer.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceCaps.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleSystem.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"
#include "EngineCore/LowLevel/Input/INPDevice.h"
#include "EngineCore/LowLevel/Sound/SNDDevice.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// The four bytes are copied as they are, with no numeric conversion: 1.0f becomes 0x3F800000,
// while a cast to uint32_t would give 1. Going through memcpy avoids reading the float through a
// pointer of another type, which the language leaves undefined.
uint32_t FloatBits(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// The inverse of FloatBits: 0x3D83126F reads back as 0.064f, and a word of 0 as 0.0f.
float BitsToFloat(uint32_t bits) {
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

// The defaults in the order they are applied: the order matters (option 1 sets the anisotropy to 2 and
// option 23 brings it back to 1; option 16 switches the dynamic shadows on with 4 buffers).
struct DefaultOption {
    // Index into m_options, one of the kOption constants.
    uint32_t id;
    // The raw option word; options read as floats carry their bit pattern here.
    uint32_t value;
};

// Options without a row, such as full screen, dynamic shadows quality and audio master volume, are
// not touched by the defaults. A row for the shadows quality with a value from 1 to 5 would
// overwrite the words of the buffer count, blur, PCF and buffer size rows above it.
const DefaultOption kDefaultOptions[] = {
    {kOptionTexturesQuality, 1},
    {kOptionBloomFilterQuality, 1},
    {kOptionSwapInterval, 0},
    {kOptionTerrainsQuality, 0},
    {kOptionNetworkStreams, 1},
    {kOptionShadersQuality, 2},
    {kOptionViewportRotation, 0},
    {kOptionAutomaticVirtualKeyboard, 0},
    {kOptionDynamicShadowsBufferCount, 4},
    {kOptionDynamicShadowsBufferSize, 1024},
    {kOptionDynamicShadowsScreenSpaceBlur, 1},
    {kOptionDynamicShadowsPCFSampleCount, 0},
    {kOptionDynamicShadowsConstantSampling, 0},
    {kOptionDynamicShadowsScreenSpaceBlurPassCount, 1},
    {kOptionDynamicShadowsScreenSpaceBlurBufferDownScaleU, 1},
    {kOptionDynamicShadowsScreenSpaceBlurBufferDownScaleV, 1},
    {kOptionHardwareOcclusion, 1},
    {kOptionRenderingEnabled, 1},
    {kOptionMaxEventBouncesPerFrame, 512},
    {kOptionMaxLightmapSize, 4096},
    {kOptionMaxDynamicFontSize, 4096},
    {kOptionUseSoftParticles, 0},
    {kOptionUseLowResolutionParticles, 0},
    {kOptionTexturesAnisotropyLevel, 1},
    {kOptionUseAutomaticRuntimeBatching, 1},
    {kOptionUseSlopeScaleDepthBias, 1},
    {kOptionDynamicLightingMaxVertexLightsPerPass, 6},
    {kOptionDynamicLightingMaxPixelLightsPerPass, 12},
    {kOptionParticlesEnabled, 1},
    {kOptionParticlesRotationEnabled, 1},
    {kOptionHomeButtonMenuAllowed, 1},
    {kOptionMaxJoypadsAllowed, 8},
    {kOptionNativeStringPoolSize, 0x100000},
    {kOptionAudioSpatializationEnabled, 1},
    {kOptionNetworkSocketTimeout, 5},
    {kOptionDistantEnvironmentSendMethod, 1},
    {kOptionMeshSkinningMaxJointsPerVertex, 4},
    {kOptionBakeAnimations, 1},
    {kOptionMaxParticlesPerEmitter, 8192},
    {kOptionStereoscopic3DSeparation, 0x3D83126Fu},  // 0.064f
    {kOptionStereoscopic3DConvergence, 0},
    {kOptionStereoscopic3DDistortionCoefficient0, 0},
    {kOptionStereoscopic3DDistortionCoefficient1, 0},
    {kOptionStereoscopic3DDistortionCoefficient2, 0},
    {kOptionStereoscopic3DDistortionCoefficient3, 0},
    // The float 1.0: the distortion scales read their words as floats, and a scale of 1 keeps the picture's
    // size (the integer 1 would read as a scale near zero).
    {kOptionStereoscopic3DDistortionScaleX, 0x3F800000u},
    {kOptionStereoscopic3DDistortionScaleY, 0x3F800000u},
    {kOptionStereoscopic3DDistortionCenterOffsetX, 0},
    {kOptionStereoscopic3DDistortionCenterOffsetY, 0},
};

// The settings of the dynamic shadow qualities 1 to 5: buffer count, screen-space blur, PCF samples and
// buffer size.
struct ShadowQuality {
    // Must stay within 1 to 4: ApplyOption refuses more, and 0 would switch the shadows off again.
    uint32_t bufferCount;
    // Used as a switch: 0 is off, another value is on.
    uint32_t blur;
    // ApplyOption passes on 0, 4 or 8 and ignores other counts.
    uint32_t pcfSamples;
    // Must be one of the sizes IsShadowBufferSize accepts, or the shadow renderer keeps its
    // previous size.
    uint32_t bufferSize;
};

// Indexed by the quality minus one, because quality 0 means no shadows and has no row: quality 3
// reads index 2, which gives 4 buffers, blur on, no PCF samples and a size of 1024.
const ShadowQuality kShadowQualities[5] = {
    {3, 0, 0, 1024}, {3, 1, 0, 1024}, {4, 1, 0, 1024}, {4, 1, 4, 1024}, {4, 1, 8, 1024},
};

// The anisotropy levels of the texture qualities 0 to 4.
const uint32_t kAnisotropyLevels[5] = {1, 2, 4, 8, 16};

// The viewport rotations of the rotation codes 0 to 3, in degrees.
const int16_t kRotationDegrees[4] = {0, -90, 180, 90};

// Tests against the table the texture qualities use, so a level added there is accepted here too.
// 0 and 3 are refused.
bool IsAnisotropyLevel(uint32_t value) {
    for (uint32_t level : kAnisotropyLevels) {
        if (value == level) return true;
    }
    return false;
}

// The powers of two from 128 to 4096; 0 and sizes in between, such as 1000, are refused.
bool IsShadowBufferSize(uint32_t value) {
    return value == 128 || value == 256 || value == 512 || value == 1024 || value == 2048 || value == 4096;
}

}  // namespace

// Going through SetOption both stores the word and applies its effect. Where a service does not
// exist yet, ApplyOption skips the effect and the stored word is what remains.
void Game::ApplyDefaultOptions() {
    // No option-changed callback is installed yet: the effects reach the services at once.
    for (const DefaultOption& option : kDefaultOptions) SetOption(option.id, option.value, true);
}

// The result tells whether the id was in range, not whether the value was accepted: a texture
// quality of 9 is stored and returns true, while ApplyOption leaves the device and the anisotropy
// word as they were.
bool Game::SetOption(uint32_t id, uint32_t value, bool apply) {
    // The id is unsigned, so this one comparison covers both ends of the table and protects the
    // write below.
    if (id >= kOptionCount) {
        Log::WarningF(kLogCategoryGame, "Game::SetOption : option %u is outside the option table (0 to %u), refused",
                      id, kOptionCount - 1);
        return false;
    }
    // Stored before the callback and the effect, so code reached from either already reads the new
    // word through GetOption.
    m_options[id] = value;
    // Without apply, neither the callback nor the service hears of the change.
    if (!apply) return true;
    // The callback runs before the effect. ApplyOption then gets the value passed in here, not the
    // word as the callback may have left it.
    if (m_optionChanged) m_optionChanged(this, id, value, m_optionChangedData);
    ApplyOption(id, value);
    return true;
}

// Stores the bit pattern, so 0.5f is kept as 0x3F000000. Use it for the options that ApplyOption
// reads back with BitsToFloat, such as the mipmap bias and the shadow depth bias.
bool Game::SetOptionFloat(uint32_t id, float value, bool apply) { return SetOption(id, FloatBits(value), apply); }

// Meaningful for words stored as floats. An option holding the integer 4 would read as a number
// very close to zero.
float Game::GetOptionFloat(uint32_t id) const { return BitsToFloat(GetOption(id)); }

// The quality must be 1 to 5, which the caller in ApplyOption ensures; 0 would index before the
// table. The words are written directly instead of through SetOption, so the option-changed
// callback is not told about these four. Quality 4, for example, gives 4 buffers, blur on, 4 PCF
// samples and a size of 1024.
void Game::ApplyShadowQuality(uint32_t quality) {
    const ShadowQuality& settings = kShadowQualities[quality - 1];
    // Each setting is applied and written into its own option word, in this order.
    m_options[kOptionDynamicShadowsBufferCount] = settings.bufferCount;
    // Calls back into ApplyOption, which called this method. The recursion ends there, as none of
    // the four cases used here leads back to a quality.
    ApplyOption(kOptionDynamicShadowsBufferCount, settings.bufferCount);
    m_options[kOptionDynamicShadowsScreenSpaceBlur] = settings.blur;
    ApplyOption(kOptionDynamicShadowsScreenSpaceBlur, settings.blur);
    m_options[kOptionDynamicShadowsPCFSampleCount] = settings.pcfSamples;
    ApplyOption(kOptionDynamicShadowsPCFSampleCount, settings.pcfSamples);
    m_options[kOptionDynamicShadowsBufferSize] = settings.bufferSize;
    ApplyOption(kOptionDynamicShadowsBufferSize, settings.bufferSize);
}

// Looks up the services first, then lets the case of the option pass the value on. A value outside
// a case's range leaves the service unchanged although SetOption has already stored the word, and
// a missing service is skipped without a message.
void Game::ApplyOption(uint32_t id, uint32_t value) {
    Kernel* kernel = Kernel::GetInstance();
    GFXDevice* device = kernel->GetGraphicDevice();
    // Stays null without a device, so the window cases need to test this one pointer.
    GFXRenderTarget* window = device ? device->GetWindowRenderTarget() : nullptr;
    // The renderer exists once the graphic device is initialized (made on first need, so only the options it
    // follows ask for it).
    auto renderer = [kernel]() { return kernel->GetRenderer(); };
    // Either the renderer or its shadow renderer may be missing; both cases end in one null, which
    // is what the shadow options test.
    auto shadows = [kernel]() -> ShadowRenderer* {
        Renderer* made = kernel->GetRenderer();
        return made ? made->GetShadowRenderer() : nullptr;
    };
    SNDDevice* sound = kernel->GetSoundDevice();
    INPDevice* input = kernel->GetInputDevice();
    // Any nonzero word counts as on, so 2 acts like 1 in the cases that use this flag.
    const bool on = value != 0;

    switch (id) {
        case kOptionFullscreen:
            // A host that follows the options switches the display itself.
            if (m_optionChanged || device == nullptr) break;
            // Reached when no option-changed callback is installed and a device exists.
            if (on) {
                // The window covers the desktop at its own size; the full-screen size options are kept for the
                // scripts that read them.
                device->SwitchToFullscreen();
            } else {
                device->SwitchToWindowed();
            }
            break;
        case kOptionTexturesQuality:
            // The level table has five entries, 0 to 4; a larger value would read past its end.
            if (value > 4) break;
            if (device) device->SetAnisotropyLevel(kAnisotropyLevels[value]);
            // Mirrors the level into the anisotropy option even without a device, so its readers
            // see what the quality implies: quality 3 stores 8. The callback is not called for
            // this second word.
            m_options[kOptionTexturesAnisotropyLevel] = kAnisotropyLevels[value];
            break;
        case kOptionDynamicShadowsQuality:
            if (value > 5) break;
            // Quality 0 stops here: the shadows are switched off and the four detailed words keep
            // their values for later.
            if (ShadowRenderer* shadow = shadows()) shadow->SetEnabled(value != 0);
            // Zero must not get through, because ApplyShadowQuality subtracts one to find its row.
            if (value != 0) ApplyShadowQuality(value);
            break;
        case kOptionSwapInterval:
            // The range is checked before the value is narrowed to a byte; otherwise 256 would
            // arrive as 0.
            if (value <= 4 && device) device->SetSwapInterval(static_cast<uint8_t>(value));
            break;
        case kOptionBloomFilterQuality:
            // The quality acts as a switch here: 1 and 3 have the same effect.
            if (window) window->EnableBloom(on);
            break;
        case kOptionShadersQuality: {
            // Quality 0 uses programs where the device has no fixed-function pipeline, quality 1
            // adds vertex programs where supported, and quality 2 uses both kinds where supported.
            // On a device with all three capabilities, vertex and fragment programs are off and
            // off at 0, on and off at 1, on and on at 2.
            if (value > 2 || device == nullptr) break;
            // Capability A: a fixed-function pipeline; B: vertex programs; C: fragment programs.
            const GFXDeviceCaps& caps = device->GetCaps();
            // Without a fixed-function pipeline nothing else can draw, so the lower qualities fall
            // back to programs on such devices.
            const bool noFixedFunction = caps.hasFixedFunctionPipeline == 0;
            device->SetUseVertexPrograms(value == 0 ? noFixedFunction : caps.hasVertexPrograms != 0);
            device->SetUseFragmentPrograms(value == 2 ? caps.hasFragmentPrograms != 0 : noFixedFunction);
            break;
        }
        case kOptionViewportRotation:
            if (value > 3) break;
            // The device and the input get the same angle, code 1 giving -90 and code 3 giving 90.
            // Turning one alone would leave the picture and the input positions in different
            // orientations.
            if (device) device->SetViewportRotation(kRotationDegrees[value]);
            if (input) input->SetScreenRotation(kRotationDegrees[value]);
            break;
        case kOptionDynamicShadowsBufferCount:
            if (value > 4) {
                Log::Warning(kLogCategoryNone,
                             "kOptionDynamicShadowsBufferCount : invalid parameter (use 0, 1, 2, 3 or 4)");
                break;
            }
            if (ShadowRenderer* shadow = shadows()) {
                // A nonzero count also switches the shadows on, even after quality 0 had switched
                // them off. A count of 0 switches them off and leaves the renderer's buffer count
                // as it was.
                shadow->SetEnabled(value != 0);
                if (value != 0) shadow->SetBufferCount(value);
            }
            break;
        case kOptionDynamicShadowsBufferSize:
            if (!IsShadowBufferSize(value)) {
                Log::Warning(kLogCategoryNone,
                             "kOptionDynamicShadowsBufferSize : invalid parameter (use 128, 256, 512, 1024, 2048 or 4096)");
                break;
            }
            if (ShadowRenderer* shadow = shadows()) shadow->SetBufferSize(value);
            break;
        case kOptionDynamicShadowsScreenSpaceBlur:
            if (ShadowRenderer* shadow = shadows()) shadow->EnableScreenSpaceBlur(on);
            break;
        case kOptionDynamicShadowsPCFSampleCount:
            // Other counts, such as 2 or 16, are ignored without a warning, unlike a wrong buffer
            // count or size.
            if (value == 0 || value == 4 || value == 8) {
                if (ShadowRenderer* shadow = shadows()) shadow->SetPCFSampleCount(value);
            }
            break;
        case kOptionDynamicShadowsConstantSampling:
            if (ShadowRenderer* shadow = shadows()) shadow->EnableConstantSampling(on);
            break;
        case kOptionHardwareOcclusion:
            if (Renderer* made = renderer()) {
                if (OcclusionQueryManager* occlusion = made->GetOcclusionQueryManager()) occlusion->SetEnabled(on);
            }
            break;
        case kOptionAudioMasterVolume:
            // The word is a percentage: 50 becomes 0.5 and 100 becomes 1.0. No upper limit is
            // applied here.
            if (sound) sound->SetMasterVolume(static_cast<float>(value) * 0.01f);
            break;
        case kOptionTexturesAnisotropyLevel:
            // The texture quality word is not updated in return, so the two options can disagree;
            // the one applied last decides the device's level.
            if (IsAnisotropyLevel(value) && device) device->SetAnisotropyLevel(value);
            break;
        case kOptionTexturesMipmapBias:
            // The word holds float bits: 0xBF000000 is a bias of -0.5.
            if (device) device->SetTextureLODBias(BitsToFloat(value));
            break;
        case kOptionRenderingEnabled:
            // Suspending is stored only by drivers that can suspend rendering.
            if (device) device->SetRenderingSuspended(on ? 0 : 1);
            break;
        case kOptionMaxEventBouncesPerFrame:
            if (m_messageManager) m_messageManager->SetMaxEventBouncesPerFrame(value);
            break;
        case kOptionPrioritizeEventBounces:
            if (m_messageManager) m_messageManager->SetPrioritizeEventBounces(on);
            break;
        case kOptionDumpShaders:
            if (device) device->SetSaveProgramFiles(on ? 1 : 0);
            break;
        case kOptionUseSoftParticles:
            if (Renderer* made = renderer()) made->SetUseSoftParticles(on);
            break;
        case kOptionDynamicShadowsDepthBias:
            if (ShadowRenderer* shadow = shadows()) shadow->SetDepthBias(BitsToFloat(value));
            break;
        case kOptionDynamicShadowsScreenSpaceBlurPassCount:
            if (value <= 4) {
                if (ShadowRenderer* shadow = shadows()) shadow->SetBlurPassCount(value);
            }
            break;
        case kOptionDynamicShadowsScreenSpaceBlurBufferDownScaleU:
            if (value <= 3) {
                if (ShadowRenderer* shadow = shadows()) shadow->SetBlurBufferDownScaleU(value);
            }
            break;
        case kOptionDynamicShadowsScreenSpaceBlurBufferDownScaleV:
            if (value <= 3) {
                if (ShadowRenderer* shadow = shadows()) shadow->SetBlurBufferDownScaleV(value);
            }
            break;
        case kOptionUseAutomaticRuntimeBatching:
            if (Renderer* made = renderer()) made->SetUseAutomaticRuntimeBatching(on);
            break;
        case kOptionUseSlopeScaleDepthBias:
            if (device) device->SetUseSlopeScaleDepthBias(on);
            break;
        case kOptionDynamicLightingMaxVertexLightsPerPass:
            // The low byte is taken first, then capped at 6: 4 stays 4 and 200 becomes 6.
            if (device) device->SetLightLimit(kGFXLightLimitVertexTotal, (value & 0xFF) < 6 ? (value & 0xFF) : 6);
            break;
        case kOptionDynamicLightingMaxPixelLightsPerPass:
            // Works like the vertex limit, with a cap of 12, which is also the default.
            if (device) device->SetLightLimit(kGFXLightLimitPixelTotal, (value & 0xFF) < 12 ? (value & 0xFF) : 12);
            break;
        case kOptionUseLowResolutionParticles:
            if (Renderer* made = renderer()) made->SetUseLowResolutionParticles(on);
            break;
        case kOptionUseOffscreenRendering:
            if (window) window->EnableOffscreenRendering(on);
            break;
        case kOptionOffscreenRenderingBufferWidth:
            // The low 16 bits are kept, so widths up to 65535 pass unchanged.
            if (window) window->SetOffscreenBufferWidth(static_cast<uint16_t>(value & 0xFFFF));
            break;
        case kOptionOffscreenRenderingBufferHeight:
            if (window) window->SetOffscreenBufferHeight(static_cast<uint16_t>(value & 0xFFFF));
            break;
        case kOptionOffscreenRenderingBlitToScreen:
            if (window) window->SetBlitToScreen(on);
            break;
        case kOptionParticlesRotationEnabled:
            // A static switch, not tied to this game: with several games in the process, the last
            // one to apply the option decides for all of them. The same holds for the skinning,
            // particle and animation switches below.
            GFXParticleSystem::SetRotationEnabled(on);
            break;
        case kOptionHomeButtonMenuAllowed:
            if (input) input->SetHomeButtonMenuAllowed(on);
            break;
        case kOptionMaxJoypadsAllowed:
            if (input) input->SetMaxJoypads(static_cast<uint8_t>(value & 0xFF));
            break;
        case kOptionNativeStringPoolSize:
            if (m_aiEngine) m_aiEngine->SetNativeStringPoolSize(value);
            break;
        case kOptionAudioSpatializationEnabled:
            if (sound) sound->EnableSpatialization(on);
            break;
        case kOptionMeshSkinningMaxJointsPerVertex:
            // Out-of-range values are clamped instead of ignored: 0 becomes 1 and 9 becomes 4. The
            // clamp comes before the narrowing, so 256 gives 4 and not 0. The stored option word
            // keeps the unclamped value.
            GFXVertexBuffer::SetDefaultMaxJointsPerVertex(
                static_cast<uint8_t>(value < 1 ? 1 : (value > 4 ? 4 : value)));
            break;
        case kOptionParticlesEnabled:
            GFXParticleSystem::SetParticlesEnabled(on);
            break;
        case kOptionBakeAnimations:
            AnimClip::SetBakeAnimations(on);
            break;
        case kOptionMaxParticlesPerEmitter:
            GFXParticleSystem::SetMaxParticlesPerEmitter(value);
            break;
        default:
            // Stored only: the subsystem that needs the option reads it through GetOption.
            break;
    }
}

}  // namespace EngineCore
}  // namespace Nalvora
