// The window render target's post-effects over the recording GL library (a 64 x 48 window): which buffers each
// effect of the chain reads and writes in back-buffer and offscreen mode, the values its passes receive, the
// histories kept from frame to frame, and the references the target holds.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceTestSupport.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

namespace GFXRenderTargetPostProcessingTestFile {

namespace {

using namespace Nalvora::EngineCore;
using GFXDeviceTestSupport::KernelGLDevice;
using GLTestSupport::GLCall;
using GLTestSupport::GLFloats;
using Target = GFXRenderTarget;

// One draw of the recorded calls: the frame buffer bound (0: the window), the texture on unit 0 and the parameter
// values sent since the previous draw.
struct Draw {
    unsigned fbo = 0;
    unsigned texture = 0;
    std::string parameters;
};

unsigned LastNumber(const std::string& call) {
    const size_t comma = call.rfind(", ");
    return static_cast<unsigned>(std::stoul(call.substr(comma + 2), nullptr, 0));
}

// `bound`: the frame buffer bound when the calls start.
std::vector<Draw> Draws(const std::vector<std::string>& calls, unsigned bound = 0) {
    std::vector<Draw> draws;
    Draw current;
    current.fbo = bound;
    bool unitZero = true;
    for (const std::string& call : calls) {
        if (call.rfind("glBindFramebufferEXT(", 0) == 0) current.fbo = LastNumber(call);
        if (call.rfind("glActiveTexture", 0) == 0) unitZero = call.find("0x84C0") != std::string::npos;
        if (call.rfind("glBindTexture(", 0) == 0 && unitZero) current.texture = LastNumber(call);
        if (call.rfind("glProgramLocalParameter", 0) == 0) current.parameters += call + "\n";
        if (call.rfind("glDrawArrays", 0) == 0 || call.rfind("glDrawElements", 0) == 0 ||
            call.rfind("glDrawRangeElements", 0) == 0) {
            draws.push_back(current);
            current.parameters.clear();
        }
    }
    return draws;
}

class PostProcessing : public ::testing::Test {
protected:
    void SetUp() override {
        r = std::make_unique<KernelGLDevice>();
        ASSERT_TRUE(r->opened);
        target = r->device->GetWindowRenderTarget();
        ASSERT_NE(target, nullptr);
        r->device->SetUseVertexPrograms(true);
        r->device->SetUseFragmentPrograms(true);
        // Every effect the recording driver can draw is allowed.
        ASSERT_TRUE(target->RecreateOffscreenBuffers(true));
    }
    void TearDown() override { r.reset(); }

    // Runs one frame's start and chain with the slots enabled; answers the draws of the chain.
    std::vector<Draw> Frame(std::initializer_list<uint32_t> slots) {
        for (uint32_t slot = 0; slot < Target::kPostEffectCount; ++slot) target->SetPostEffectEnabled(slot, 0);
        for (uint32_t slot : slots) target->SetPostEffectEnabled(slot, 1);
        target->BeginPostProcessingFrame();
        const unsigned scene = target->IsOffscreenRenderingEnabled() ? target->GetOffscreenFBO(0) : 0;
        r->gl.ClearCalls();
        EXPECT_TRUE(target->ApplyPostProcessing());
        return Draws(r->gl.Calls(), scene);
    }
    size_t Copies() const {
        return r->gl.CountCalls("glCopyTexImage2D") + r->gl.CountCalls("glCopyTexSubImage2D");
    }
    unsigned Name(GFXTexture* texture) const { return texture != nullptr ? texture->GetGPUName() : 0; }

    std::unique_ptr<KernelGLDevice> r;
    Target* target = nullptr;
};

TEST_F(PostProcessing, WithNoSlotTheBackBufferChainOnlyMarksTheHistoriesStale) {
    target->SetPostEffectParameter(49, 0.5f);
    target->BeginPostProcessingFrame();
    const uint32_t before = target->GetFlags();
    EXPECT_TRUE(Frame({}).empty());
    EXPECT_TRUE(r->gl.Calls().empty());
    const uint32_t stale = Target::kFlagAccumulationStale | Target::kFlagBloomHistoryStale |
                           Target::kFlagVelocityHistoryStale;
    EXPECT_EQ(target->GetFlags(), (before | stale) & ~(Target::kFlagFrameCopyValid | Target::kFlagDepthCopyValid));
}

TEST_F(PostProcessing, OffscreenEffectsPingPongAndTheLastDrawsIntoTheWindow) {
    target->SetBlitToScreen(true);
    ASSERT_TRUE(target->EnableOffscreenRendering(true));
    const unsigned fbo1 = target->GetOffscreenFBO(1);
    const unsigned color0 = Name(target->GetColorBuffer(0));
    const unsigned color1 = Name(target->GetColorBuffer(1));

    // Contrast reads buffer 0 into buffer 1, gamma reads buffer 1 into the window; nothing is copied.
    std::vector<Draw> draws = Frame({Target::kPostEffectColorContrast, Target::kPostEffectGammaCorrection});
    EXPECT_EQ(Copies(), 0u);
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].fbo, fbo1);
    EXPECT_EQ(draws[0].texture, color0);
    EXPECT_EQ(draws[1].fbo, 0u);
    EXPECT_EQ(draws[1].texture, color1);

    // Colour levels draw in place over buffer 0, which the final step copies to the window.
    draws = Frame({Target::kPostEffectColorLevels});
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].fbo, target->GetOffscreenFBO(0));
    EXPECT_EQ(draws[1].fbo, 0u);
    EXPECT_EQ(draws[1].texture, color0);
    EXPECT_EQ(Copies(), 0u);

    // Without the blit every effect writes an offscreen buffer and nothing reaches the window.
    target->SetBlitToScreen(false);
    ASSERT_TRUE(target->EnableOffscreenRendering(true));
    draws = Frame({Target::kPostEffectColorContrast, Target::kPostEffectGammaCorrection});
    ASSERT_EQ(draws.size(), 2u);
    for (const Draw& draw : draws) EXPECT_NE(draw.fbo, 0u);
    EXPECT_EQ(draws[1].fbo, target->GetOffscreenFBO(0));
    EXPECT_EQ(draws[1].texture, color1);
}

TEST_F(PostProcessing, BackBufferEffectsCopyTheFrameOnceEach) {
    const std::vector<Draw> draws = Frame({Target::kPostEffectColorContrast, Target::kPostEffectGammaCorrection});
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(Copies(), 2u);
    for (const Draw& draw : draws) {
        EXPECT_EQ(draw.fbo, 0u);
        EXPECT_EQ(draw.texture, Name(target->GetColorBuffer(0)));
    }
}

TEST_F(PostProcessing, BloomRunsItsBlurRoundsAndKeepsItsHistory) {
    // One call per parameter slot, so that each draw's values can be read.
    r->gl.RemoveEntryPoint("glProgramLocalParameters4fvEXT");
    r->gl.Load();
    target->SetPostEffectParameter(0, 1.0f);
    target->SetPostEffectParameter(1, 0.5f);
    target->SetPostEffectParameter(4, 0.25f);
    target->SetPostEffectParameter(5, 0.5f);
    const std::string plainBrightPass =
        GLCall("glProgramLocalParameter4fvARB", GL_FRAGMENT_PROGRAM_ARB, 0, GLFloats{{0.5f, 0.5f, 0.5f, 1.0f}});
    const std::string brightPassWithHistory =
        GLCall("glProgramLocalParameter4fvARB", GL_FRAGMENT_PROGRAM_ARB, 0, GLFloats{{0.5f, 0.0f, 1.0f, 0.5f}});
    struct Case {
        float rounds;
        size_t blurs;
        bool history;  // the previous frame had bloom
    };
    for (const Case& c : {Case{2.7f, 8, false}, Case{3.0f, 12, true}, Case{0.5f, 0, true}}) {
        target->SetPostEffectParameter(2, c.rounds);
        const std::vector<Draw> draws = Frame({Target::kPostEffectBloom});
        // Downsample, bright pass, downsample, the rounds, the two blends into the quarter-size buffer, the combine.
        ASSERT_EQ(draws.size(), 3 + c.blurs + 2 + 1) << c.rounds;
        const std::string& brightPass = draws[1].parameters;
        EXPECT_NE(brightPass.find(c.history ? brightPassWithHistory : plainBrightPass), std::string::npos)
            << c.rounds << "\n" << brightPass;
        if (c.blurs == 12) {
            // The first round blurs at twice the scale of the later ones, which blur alike.
            EXPECT_NE(draws[3].parameters, draws[7].parameters);
            EXPECT_EQ(draws[7].parameters, draws[11].parameters);
        }
    }
    // A history factor below 0.000001 takes the plain bright pass.
    target->SetPostEffectParameter(5, 0.0000009f);
    EXPECT_NE(Frame({Target::kPostEffectBloom})[1].parameters.find(plainBrightPass), std::string::npos);
}

TEST_F(PostProcessing, IntensitiesStopShortOfOne) {
    GFXDeviceContext* context = r->Context();
    auto opacity = [context](uint32_t slot) { return context->GetFragmentProgramConstant(slot)[3]; };
    target->SetPostEffectParameter(19, 1.0f);
    target->SetPostEffectParameter(23, 100.0f);
    ASSERT_TRUE(target->ApplyDepthBlur());
    EXPECT_FLOAT_EQ(opacity(0), 0.999f);
    target->SetPostEffectParameter(39, 1.0f);
    target->SetPostEffectParameter(41, 1.0f);
    target->SetPostEffectParameter(48, 100.0f);
    ASSERT_TRUE(target->ApplyOutline());
    EXPECT_FLOAT_EQ(opacity(1), 0.999f);
    // Motion blur blends nothing of the stale accumulation, then at most 0.99 of it.
    target->SetPostEffectParameter(14, 1.0f);
    ASSERT_TRUE(target->ApplyMotionBlur(false));
    EXPECT_EQ(opacity(0), 0.0f);
    ASSERT_TRUE(target->ApplyMotionBlur(false));
    EXPECT_FLOAT_EQ(opacity(0), 0.99f);
}

TEST_F(PostProcessing, HistoriesStartOverAfterTheirEffectWasOff) {
    // Velocity blur draws nothing on its first frame and keeps the matrix; it draws from the second on.
    target->SetPostEffectParameter(52, 0.5f);
    EXPECT_TRUE(Frame({}).empty());
    EXPECT_TRUE(Frame({Target::kPostEffectVelocityBlur}).empty());
    EXPECT_EQ(Frame({Target::kPostEffectVelocityBlur}).size(), 1u);
}

TEST_F(PostProcessing, AmbientOcclusionDrawsTheSceneOffscreenAtTheWindowSizeAndEndsInTheWindow) {
    target->SetPostEffectEnabled(Target::kPostEffectAmbientOcclusion, 1);
    ASSERT_TRUE(target->IsPostEffectEnabled(Target::kPostEffectAmbientOcclusion));
    target->SetBlitToScreen(false);
    EXPECT_TRUE(target->BeginPostProcessingFrame());
    EXPECT_TRUE(target->IsOffscreenRenderingEnabled());
    EXPECT_EQ(target->GetWorkingWidth(), 64);
    EXPECT_EQ(target->GetWorkingHeight(), 48);
    EXPECT_TRUE(target->IsAmbientOcclusionReady());
    EXPECT_TRUE(r->device->WritesSecondOutput());
    EXPECT_TRUE(target->ApplyOpaquePostEffects());
    r->gl.ClearCalls();
    EXPECT_TRUE(target->ApplyPostProcessing());
    const std::vector<Draw> draws = Draws(r->gl.Calls());
    ASSERT_FALSE(draws.empty());
    EXPECT_EQ(draws.back().fbo, 0u);

    // A view without it stops the second output.
    target->SetPostEffectEnabled(Target::kPostEffectAmbientOcclusion, 0);
    target->BeginPostProcessingFrame();
    EXPECT_FALSE(r->device->WritesSecondOutput());
    EXPECT_FALSE(target->IsAmbientOcclusionReady());
}

TEST_F(PostProcessing, ReferencesAreHeldUntilReplacedOrTheTargetGoes) {
    GFXTexture* map = GFXDeviceTestSupport::NewTexture();
    GFXMesh* mesh = GFXMesh::Create();
    ASSERT_NE(mesh, nullptr);
    target->SetDistortionMap(map);
    target->SetDistortionMesh(mesh);
    target->SetColorGradingLookups(map, map);
    EXPECT_EQ(map->GetReferenceCount(), 4u);
    EXPECT_EQ(mesh->GetReferenceCount(), 2u);
    target->SetDistortionMap(nullptr);
    EXPECT_EQ(map->GetReferenceCount(), 3u);
    r.reset();  // the target goes with the device
    EXPECT_EQ(map->GetReferenceCount(), 1u);
    EXPECT_EQ(mesh->GetReferenceCount(), 1u);
    map->Release();
    mesh->Release();
}

}  // namespace

}  // namespace GFXRenderTargetPostProcessingTestFile
