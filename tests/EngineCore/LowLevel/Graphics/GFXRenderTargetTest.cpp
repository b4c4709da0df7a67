// The window render target over the recording GL library (a 64 x 48 window): the working size of offscreen
// rendering and when it rebuilds the buffers, the release of every buffer on a size change or a tiny window, the
// effects allowed afterwards, and the frame and depth copies made once per stage unless forced.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceCaps.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceTestSupport.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

namespace GFXRenderTargetTestFile {

namespace {

using namespace Nalvora::EngineCore;
using GFXDeviceTestSupport::HasLine;
using GFXDeviceTestSupport::KernelGLDevice;
using GFXDeviceTestSupport::Texts;
using GLTestSupport::GLCall;
using ResourceTestSupport::LogRecorder;

// Each test gets its own device over the recording GL library, so expectations can be checked
// against the text of the GL calls as well as the target's state. Nothing carries over between
// tests through the fixture's members.
class RenderTargets : public ::testing::Test {
protected:
    void SetUp() override {
        r = std::make_unique<KernelGLDevice>();
        ASSERT_TRUE(r->opened);
        target = r->device->GetWindowRenderTarget();
        ASSERT_NE(target, nullptr);
    }
    void TearDown() override {
        // The rotation is put back while the device still exists, so this has to come before the
        // reset. TearDown also runs when an ASSERT in SetUp has failed.
        if (r) r->device->SetViewportRotation(0);
        r.reset();
    }
    // Changes one limit on a copy of the capabilities and hands the whole set back, so the other
    // values stay as the device reported them.
    void SetMaxTextureSize(uint32_t size) {
        GFXDeviceCaps caps = r->device->GetCaps();
        caps.maxTextureSize = size;
        r->device->SetCapsForTests(caps);
    }
    // A copy may define the texture's image or update an existing one, so both entry points are
    // added up. Frame and depth copies are counted together, from the last ClearCalls on.
    size_t Copies() const {
        return r->gl.CountCalls("glCopyTexImage2D") + r->gl.CountCalls("glCopyTexSubImage2D");
    }
    // Checks both directions: slots 1 and 2 have to be allowed and every other slot refused. Slot
    // 0 being allowed, for example, compares true with false and ends the loop.
    bool OnlyColourEffectsAllowed() const {
        for (uint32_t slot = 0; slot < GFXRenderTarget::kPostEffectCount; ++slot) {
            if (target->IsPostEffectAllowed(slot) != (slot == 1 || slot == 2)) return false;
        }
        return true;
    }

    std::unique_ptr<KernelGLDevice> r;
    // Borrowed from the device that r owns; it must not be used after r is reset.
    GFXRenderTarget* target = nullptr;
};

TEST_F(RenderTargets, OffscreenAtTheWindowSizeKeepsTheBuffersAndASecondEnableTouchesNothing) {
    // The limit lies above 1024, so the working size equals the window size and is not cut down.
    SetMaxTextureSize(4096);
    ASSERT_TRUE(target->SetWindowSize(1024, 768));
    ASSERT_TRUE(target->CreateBlurBuffers());
    // The blur texture serves as a marker: a rebuild would drop it, so finding the same pointer
    // after enabling shows that the buffers were kept.
    GFXTexture* blur = target->GetBlurTexture(0);
    LogRecorder log;
    EXPECT_TRUE(target->EnableOffscreenRendering(true));
    EXPECT_TRUE(HasLine(Texts(log), "Enabled offscreen rendering : 1024x768"));
    EXPECT_EQ(target->GetBlurTexture(0), blur);
    EXPECT_NE(target->GetOffscreenFBO(0), 0u);
    EXPECT_NE(target->GetOffscreenFBO(1), 0u);
    EXPECT_EQ(target->GetColorBuffer(1)->GetWidth(), 1024u);
    EXPECT_EQ(target->GetDepthBuffer(0)->GetHeight(), 768u);

    const uint32_t fbos[2] = {target->GetOffscreenFBO(0), target->GetOffscreenFBO(1)};
    // Both records are emptied here, so any GL call or log line found below could only come from
    // the second enable.
    r->gl.ClearCalls();
    log.Clear();
    EXPECT_TRUE(target->EnableOffscreenRendering(true));
    EXPECT_TRUE(r->gl.Calls().empty());
    EXPECT_TRUE(Texts(log).empty());
    EXPECT_EQ(target->GetOffscreenFBO(0), fbos[0]);
    EXPECT_EQ(target->GetOffscreenFBO(1), fbos[1]);

    // The result is the state reached, not success: switching off answers false, just as a failed
    // attempt to switch on does.
    EXPECT_FALSE(target->EnableOffscreenRendering(false));
    EXPECT_FALSE(target->IsOffscreenRenderingEnabled());
}

TEST_F(RenderTargets, WorkingSizeIsLimitedByTheTextureSizeAndTurnedWithTheView) {
    // In turn: 4096 is cut to the limit of 2048; a quarter turn either way swaps 800 x 600 into
    // 600 x 800; a half turn swaps nothing, and a desired height of 0 takes the window's 48.
    const struct {
        uint16_t desiredWidth, desiredHeight;
        uint32_t limit;
        int16_t rotation;
        uint16_t width, height;
    } cases[] = {{4096, 4096, 2048, 0, 2048, 2048}, {800, 600, 4096, 90, 600, 800}, {800, 600, 4096, -90, 600, 800},
                 {800, 0, 4096, 180, 800, 48}};
    for (const auto& c : cases) {
        SetMaxTextureSize(c.limit);
        r->device->SetViewportRotation(c.rotation);
        // Made anew in each round, because the rebuild in the round before dropped the set.
        // Without it the null check below would prove nothing.
        ASSERT_TRUE(target->CreateBlurBuffers());
        target->SetOffscreenBufferWidth(c.desiredWidth);
        target->SetOffscreenBufferHeight(c.desiredHeight);
        LogRecorder log;
        EXPECT_TRUE(target->EnableOffscreenRendering(true)) << c.desiredWidth << " " << c.rotation;
        const std::string line =
            "Enabled offscreen rendering : " + std::to_string(c.width) + "x" + std::to_string(c.height);
        EXPECT_TRUE(HasLine(Texts(log), line)) << line;
        EXPECT_EQ(target->GetWorkingWidth(), c.width);
        EXPECT_EQ(target->GetWorkingHeight(), c.height);
        // Rebuilt: the blur set is gone and the pair has the working size.
        EXPECT_EQ(target->GetBlurTexture(0), nullptr);
        ASSERT_NE(target->GetColorBuffer(0), nullptr);
        EXPECT_EQ(target->GetColorBuffer(0)->GetWidth(), c.width);
        EXPECT_EQ(target->GetDepthBuffer(1)->GetHeight(), c.height);
        // Offscreen rendering has to be off before the next case, since enabling it while it is
        // already on does nothing.
        EXPECT_FALSE(target->EnableOffscreenRendering(false));
    }
}

TEST_F(RenderTargets, ASizeChangeReleasesEveryBufferAndATinyWindowAllowsOnlyTheColourEffects) {
    ASSERT_TRUE(target->CreateBlurBuffers());
    ASSERT_NE(target->GetFrameCopyTexture(false), nullptr);

    // The window already has this size, so false means that nothing changed, and the buffers stay.
    EXPECT_FALSE(target->SetWindowSize(64, 48));
    EXPECT_NE(target->GetBlurTexture(0), nullptr);
    EXPECT_NE(target->GetColorBuffer(0), nullptr);

    // One short side is enough to count as tiny: 15 wide, although 200 high.
    EXPECT_TRUE(target->SetWindowSize(15, 200));
    EXPECT_EQ(target->GetBlurTexture(0), nullptr);
    EXPECT_EQ(target->GetColorBuffer(0), nullptr);
    EXPECT_EQ(target->GetBlurFBO(0), 0u);
    EXPECT_TRUE(OnlyColourEffectsAllowed());
    EXPECT_FALSE(target->RecreateOffscreenBuffers(true));

    EXPECT_TRUE(target->SetWindowSize(80, 60));
    const GFXDeviceCaps& caps = r->device->GetCaps();
    // Slots 5 and 6 are left out because they depend on the capabilities and are compared with
    // them below; slots 1 and 2 were allowed even in the tiny window.
    for (uint32_t slot : {0u, 3u, 4u, 7u, 9u, 10u, 11u, 12u, 13u, 14u, 15u, 16u}) {
        EXPECT_TRUE(target->IsPostEffectAllowed(slot)) << slot;
    }
    EXPECT_EQ(target->IsPostEffectAllowed(5), caps.hasDepthTextures != 0);
    EXPECT_EQ(target->IsPostEffectAllowed(6), caps.hasDepthTextures != 0 && caps.hasDrawBuffers != 0);
    ASSERT_NE(target->GetFrameCopyTexture(false), nullptr);
    EXPECT_EQ(target->GetColorBuffer(0)->GetWidth(), 80u);
}

TEST_F(RenderTargets, FrameAndDepthCopiesAreMadeOncePerStageUnlessForced) {
    r->gl.ClearCalls();
    GFXTexture* frame = target->GetFrameCopyTexture(false);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(target->GetFrameCopyTexture(false), frame);
    // The count runs on from the ClearCalls above: 1 after two unforced requests, 3 after two
    // forced ones, 4 with the depth copy, and 6 once the next frame has renewed both.
    EXPECT_EQ(Copies(), 1u);
    EXPECT_EQ(target->GetFrameCopyTexture(true), frame);
    EXPECT_EQ(target->GetFrameCopyTexture(true), frame);
    EXPECT_EQ(Copies(), 3u);
    EXPECT_NE(target->GetFlags() & GFXRenderTarget::kFlagFrameCopyValid, 0u);

    GFXTexture* depth = target->GetDepthCopyTexture(false);
    ASSERT_NE(depth, nullptr);
    EXPECT_EQ(target->GetDepthCopyTexture(false), depth);
    EXPECT_EQ(Copies(), 4u);
    // The next frame's start makes both copies stale: each is made again once.
    EXPECT_TRUE(target->BeginPostProcessingFrame());
    EXPECT_EQ(target->GetFrameCopyTexture(false), frame);
    EXPECT_EQ(target->GetDepthCopyTexture(false), depth);
    // A repeated request within the new frame, which must not raise the count above 6.
    EXPECT_EQ(target->GetFrameCopyTexture(false), frame);
    EXPECT_EQ(Copies(), 6u);

    // Offscreen with index 0, the image is copied into colour buffer 1, on every call.
    ASSERT_TRUE(target->EnableOffscreenRendering(true));
    EXPECT_EQ(target->GetCurrentBufferIndex(), 0u);
    r->gl.ClearCalls();
    EXPECT_EQ(target->GetFrameCopyTexture(false), target->GetColorBuffer(1));
    EXPECT_EQ(target->GetFrameCopyTexture(false), target->GetColorBuffer(1));
    EXPECT_EQ(Copies(), 2u);
    // The swap makes buffer 1 the current one, so the copy now goes to buffer 0: the destination
    // is the buffer that is not current.
    EXPECT_TRUE(target->SwapOffscreenBuffers());
    EXPECT_EQ(target->GetFrameCopyTexture(false), target->GetColorBuffer(0));
}

TEST_F(RenderTargets, AFrameDrawnOffscreenLargerThanTheWindowIsCopiedWhole) {
    // 96 x 64 exceeds the 64 x 48 window in both directions, so a copy sized by the window would
    // cut the image off.
    target->SetOffscreenBufferWidth(96);
    target->SetOffscreenBufferHeight(64);
    ASSERT_TRUE(target->EnableOffscreenRendering(true));
    ASSERT_TRUE(target->BeginPostProcessingFrame());
    r->gl.ClearCalls();
    ASSERT_EQ(target->GetFrameCopyTexture(false), target->GetColorBuffer(1));
    const std::vector<std::string> copies = r->gl.CallsNamed("glCopyTexImage2D");
    ASSERT_EQ(copies.size(), 1u);
    // Matches the end of the recorded call: x, y, width, height and border. A copy of the window's
    // size would end in 64, 48, 0 instead.
    EXPECT_NE(copies[0].find(", 0, 0, 96, 64, 0)"), std::string::npos) << copies[0];
}

TEST_F(RenderTargets, TheCopiesAreDrawnOnlyOnceMade) {
    EXPECT_FALSE(target->DrawFrameCopy());
    EXPECT_FALSE(target->DrawDepthCopy());
    EXPECT_FALSE(target->DrawFrameCopyWithDepth());
    ASSERT_NE(target->GetFrameCopyTexture(false), nullptr);
    EXPECT_FALSE(target->DrawFrameCopyWithDepth());  // no depth copy yet
    // With the copy made, drawing it still depends on the device using fragment programs, so the
    // expected result is taken from the device.
    EXPECT_EQ(target->DrawFrameCopy(), r->device->UsesFragmentPrograms());
}

TEST_F(RenderTargets, TheBlurSetLogsItsThreeSizesAndServesTheLowResolutionBuffer) {
    LogRecorder log;
    ASSERT_TRUE(target->CreateBlurBuffers());
    // From 64 x 48 these are a half, a quarter and a sixteenth of each side.
    EXPECT_TRUE(HasLine(Texts(log), "Created blur textures : 32x24, 16x12, 4x3"));
    for (uint32_t i = 0; i < GFXRenderTarget::kBlurFBOCount; ++i) EXPECT_NE(target->GetBlurFBO(i), 0u) << i;
    // Entry 3 of the blur set doubles as the low resolution buffer; its width of 16 is the quarter
    // size.
    EXPECT_EQ(target->GetLowResolutionTexture(), target->GetBlurTexture(3));
    EXPECT_EQ(target->GetLowResolutionFBO(), target->GetBlurFBO(3));
    EXPECT_EQ(target->GetBlurTexture(3)->GetWidth(), 16u);
    EXPECT_TRUE(target->CreateHalfSizeBuffer());
    EXPECT_TRUE(target->CreateQuarterSizeBuffer());
    EXPECT_TRUE(target->CreateAccumulationBuffer());
    EXPECT_TRUE(target->CreateMultipleOutputBuffer());
}

TEST_F(RenderTargets, OffscreenFramesDrawTheSceneIntoBufferZeroAndEndInTheWindowWithTheBlit) {
    // The image reaches the window when the game asked for it with the blit option; without the option it stays
    // in the offscreen buffer.
    for (bool blit : {true, false}) {
        target->SetBlitToScreen(blit);
        ASSERT_TRUE(target->EnableOffscreenRendering(true));
        // The expected calls are put together after enabling, because the buffers whose names they
        // contain are ready only then.
        const std::string bindScene = GLCall("glBindFramebufferEXT", GL_FRAMEBUFFER_EXT, target->GetOffscreenFBO(0));
        // A 64 x 48 texture is a rectangle one.
        const std::string drawImage =
            GLCall("glBindTexture", GL_TEXTURE_RECTANGLE_ARB, target->GetColorBuffer(0)->GetGPUName());

        r->gl.ClearCalls();
        EXPECT_TRUE(target->BeginPostProcessingFrame());
        EXPECT_EQ(target->GetCurrentBufferIndex(), 0u);
        EXPECT_NE(target->GetFlags() & GFXRenderTarget::kFlagSceneInOffscreenBuffer, 0u);
        EXPECT_TRUE(HasLine(r->gl.Calls(), bindScene));
        EXPECT_EQ(r->gl.CountCalls("glClear"), 1u);

        r->gl.ClearCalls();
        EXPECT_TRUE(target->ApplyPostProcessing());
        // The index has moved on from 0 to 1, while the finished image is still in buffer 0, which
        // is why drawImage names that buffer's texture.
        EXPECT_EQ(target->GetCurrentBufferIndex(), 1u);
        // Framebuffer 0 is the window's own; it is bound again with or without the blit.
        EXPECT_TRUE(HasLine(r->gl.Calls(), GLCall("glBindFramebufferEXT", GL_FRAMEBUFFER_EXT, 0)));
        // Works both ways: the image's texture must be bound when the blit is on and must not be
        // when it is off.
        EXPECT_EQ(HasLine(r->gl.Calls(), drawImage), blit) << blit;
        EXPECT_FALSE(target->EnableOffscreenRendering(false));
    }

    // Back-buffer frames bind nothing and draw nothing; the effect histories are stale afterwards.
    r->gl.ClearCalls();
    EXPECT_TRUE(target->BeginPostProcessingFrame());
    EXPECT_TRUE(target->ApplyPostProcessing());
    EXPECT_TRUE(r->gl.Calls().empty());
    EXPECT_EQ(target->GetFlags() & GFXRenderTarget::kFlagSceneInOffscreenBuffer, 0u);
    const uint32_t stale = GFXRenderTarget::kFlagAccumulationStale | GFXRenderTarget::kFlagBloomHistoryStale |
                           GFXRenderTarget::kFlagVelocityHistoryStale;
    // Comparing with the whole mask requires all three bits; a test against zero would pass with
    // just one of them set.
    EXPECT_EQ(target->GetFlags() & stale, stale);
}

TEST_F(RenderTargets, FailingFrameBuffersLeaveOffscreenRenderingOffAndDropTheBlurSet) {
    // From here on the recording library reports frame buffer objects as unsupported, so whatever
    // needs one has to fail and leave nothing half built.
    r->gl.SetFramebufferStatus(GL_FRAMEBUFFER_UNSUPPORTED_EXT);
    LogRecorder log;
    EXPECT_FALSE(target->CreateBlurBuffers());
    for (uint32_t i = 0; i < GFXRenderTarget::kBlurTextureCount; ++i) EXPECT_EQ(target->GetBlurTexture(i), nullptr);
    EXPECT_EQ(target->GetLowResolutionFBO(), 0u);
    EXPECT_FALSE(target->CreateHalfSizeBuffer());
    EXPECT_FALSE(target->EnableOffscreenRendering(true));
    EXPECT_FALSE(target->IsOffscreenRenderingEnabled());
    EXPECT_EQ(target->GetOffscreenFBO(0), 0u);
    for (const std::string& line : Texts(log)) EXPECT_EQ(line.find("Created blur textures"), std::string::npos);
    // The copies need no frame buffer object.
    EXPECT_NE(target->GetFrameCopyTexture(false), nullptr);

    // The failure is not remembered: as soon as the status is complete, the same target can be
    // switched to offscreen rendering.
    r->gl.SetFramebufferStatus(GL_FRAMEBUFFER_COMPLETE_EXT);
    EXPECT_TRUE(target->EnableOffscreenRendering(true));
}

TEST_F(RenderTargets, OnASixteenBitSurfaceTheColourBuffersFailAndTheirUsersGoWithout) {
    // Red, green and blue of 5, 6 and 5 bits make up the 16-bit surface; the other capabilities
    // stay as they were.
    GFXDeviceCaps caps = r->device->GetCaps();
    caps.surfaceRedBits = 5;
    caps.surfaceGreenBits = 6;
    caps.surfaceBlueBits = 5;
    r->device->SetCapsForTests(caps);
    EXPECT_FALSE(target->CreateColorBuffer(0));
    EXPECT_EQ(target->GetColorBuffer(0), nullptr);
    // The frame copy lives in a colour buffer, so even a forced request returns null here.
    EXPECT_EQ(target->GetFrameCopyTexture(true), nullptr);
    EXPECT_FALSE(target->EnableOffscreenRendering(true));
    EXPECT_FALSE(target->CreateMultipleOutputBuffer());
    // The depth copy and the blur set do not depend on the surface's colour format.
    EXPECT_NE(target->GetDepthCopyTexture(false), nullptr);
    EXPECT_TRUE(target->CreateBlurBuffers());
}

}  // namespace

}  // namespace GFXRenderTargetTestFile
