// The window render target on Mesa under the test's own Xvfb: the depth effects allowed, the frame and depth copies
// read back after a clear, a frame copied into a rectangle texture of the window's size, and a scene drawn
// offscreen and blitted to the window reading back the same pixels as the scene drawn straight into it; the
// post-processing chain on Mesa.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceCaps.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceTestSupport.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GL/GFXDeviceGL_EntryPoints.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

namespace GFXRenderTargetXvfbTestFile {

namespace {

using namespace Nalvora::EngineCore;
using GFXDeviceTestSupport::NewTexture;

using Pixels = std::vector<uint8_t>;  // RGBA, rows bottom first

// The red, green and blue bytes of each pixel (the window has no alpha channel to compare).
Pixels ColourBytes(const Pixels& rgba) {
    Pixels rgb;
    rgb.reserve(rgba.size() / 4 * 3);
    for (size_t i = 0; i < rgba.size(); i += 4) rgb.insert(rgb.end(), rgba.begin() + i, rgba.begin() + i + 3);
    return rgb;
}

Pixels Filled(size_t count, uint8_t r, uint8_t g, uint8_t b) {
    Pixels rgb;
    for (size_t i = 0; i < count; ++i) rgb.insert(rgb.end(), {r, g, b});
    return rgb;
}

// Screen-sized textures are rectangle ones.
GLenum TargetOf(const GFXTexture* texture) {
    return (texture->GetStateFlags() & kGFXTextureStateNonPowerOfTwo) != 0 ? GL_TEXTURE_RECTANGLE_ARB : GL_TEXTURE_2D;
}

// A device opened on a width x height window under the test's own Xvfb, the Kernel's device, drawing with programs.
class RenderTargetXvfb : public ::testing::Test {
protected:
    void Open(uint16_t width, uint16_t height) {
        ASSERT_TRUE(m_display.Start());
        Kernel* kernel = Kernel::GetInstance();
        if (kernel->GetResourceFactory() == nullptr) {
            m_factory = std::make_unique<ResourceFactory>();
            kernel->SetResourceFactoryForTests(m_factory.get());
        }
        kernel->SetGraphicDeviceForTests(m_device.get());
        ASSERT_TRUE(m_device->Initialize(0, 0, width, height, 0, 1, 0, 0, 0, 0, 0, 0, 0));
        ASSERT_TRUE(m_device->GetCaps().hasFragmentPrograms && m_device->GetCaps().hasFramebufferObjects);
        m_device->SetUseVertexPrograms(true);
        m_device->SetUseFragmentPrograms(true);
        m_target = m_device->GetWindowRenderTarget();
        ASSERT_NE(m_target, nullptr);
        m_width = width;
        m_height = height;
    }
    void TearDown() override {
        for (GFXTexture* texture : m_textures) texture->Release();
        m_device->Shutdown();
        Kernel::GetInstance()->SetGraphicDeviceForTests(nullptr);
        if (m_factory) Kernel::GetInstance()->SetResourceFactoryForTests(nullptr);
    }

    // Whatever is bound cleared to the colour, then a 10 x 6 block at (3, 2) of another colour: a picture that
    // shows a flip or a shift.
    void DrawScene(uint32_t background) {
        m_device->Clear(1, 1, 1, 1, background, 1, 1, 1, 1);
        g_gl.glEnable(GL_SCISSOR_TEST);
        g_gl.glScissor(3, 2, 10, 6);
        g_gl.glClearColor(1.0f, 1.0f, 0.0f, 1.0f);
        g_gl.glClear(GL_COLOR_BUFFER_BIT);
        g_gl.glDisable(GL_SCISSOR_TEST);
    }
    Pixels ReadWindow() {
        g_gl.glFinish();
        g_gl.glReadBuffer(GL_BACK);
        Pixels pixels(size_t(m_width) * m_height * 4, 0xEE);
        g_gl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
        g_gl.glReadPixels(0, 0, m_width, m_height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    }
    static Pixels ReadTexture(const GFXTexture* texture) {
        g_gl.glFinish();
        Pixels pixels(size_t(texture->GetWidth()) * texture->GetHeight() * 4, 0xEE);
        g_gl.glBindTexture(TargetOf(texture), texture->GetGPUName());
        g_gl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(TargetOf(texture), 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    }

    GLTestSupport::XvfbDisplay m_display;
    std::unique_ptr<ResourceFactory> m_factory;
    std::unique_ptr<GFXDevice> m_device = std::make_unique<GFXDevice>();
    GFXRenderTarget* m_target = nullptr;
    std::vector<GFXTexture*> m_textures;
    uint16_t m_width = 0;
    uint16_t m_height = 0;
};

TEST_F(RenderTargetXvfb, MesaAllowsTheDepthEffectsAndTheCopiesHoldTheClearedFrame) {
    Open(64, 48);
    // Depth textures, frame buffer objects and several draw buffers are real here.
    ASSERT_TRUE(m_target->RecreateOffscreenBuffers(true));
    for (uint32_t slot : {5u, 6u, 8u}) EXPECT_TRUE(m_target->IsPostEffectAllowed(slot)) << slot;

    ASSERT_TRUE(m_device->BeginScene(1, 1, 1));
    m_device->Clear(1, 1, 1, 1, 0x3366CCFFu, 1, 1, 1, 1);
    GFXTexture* frame = m_target->GetFrameCopyTexture(false);
    GFXTexture* depth = m_target->GetDepthCopyTexture(false);
    ASSERT_NE(frame, nullptr);
    ASSERT_NE(depth, nullptr);
    ASSERT_EQ(frame->GetWidth(), 64u);
    ASSERT_EQ(depth->GetHeight(), 48u);

    const Pixels colour = ReadTexture(frame);
    EXPECT_EQ(ColourBytes(colour), Filled(64 * 48, 0x33, 0x66, 0xCC));
    std::vector<float> depths(64 * 48, -1.0f);
    g_gl.glBindTexture(TargetOf(depth), depth->GetGPUName());
    glGetTexImage(TargetOf(depth), 0, GL_DEPTH_COMPONENT, GL_FLOAT, depths.data());
    EXPECT_EQ(depths, std::vector<float>(64 * 48, 1.0f));
    EXPECT_EQ(g_gl.glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_TRUE(m_device->EndScene());
}

TEST_F(RenderTargetXvfb, AFrameCopiedIntoARectangleTextureOfItsSizeReadsBackEqual) {
    Open(300, 200);
    GFXTexture* texture = NewTexture();
    m_textures.push_back(texture);
    ASSERT_TRUE(texture->Create(300, 200, 1, kGFXTextureUsageRenderTarget, 0, 0, nullptr, 0, 1));
    ASSERT_EQ(TargetOf(texture), static_cast<GLenum>(GL_TEXTURE_RECTANGLE_ARB));

    ASSERT_TRUE(m_device->BeginScene(1, 1, 1));
    DrawScene(0x204080FFu);
    const Pixels window = ReadWindow();
    ASSERT_TRUE(m_target->CopyFrameToTexture(texture));
    const Pixels copied = ReadTexture(texture);
    EXPECT_EQ(g_gl.glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_EQ(ColourBytes(copied), ColourBytes(window));
    EXPECT_TRUE(m_device->EndScene());
}

TEST_F(RenderTargetXvfb, ASceneDrawnOffscreenAndBlittedShowsTheSameWindowPixels) {
    Open(64, 48);
    auto frame = [this]() {
        EXPECT_TRUE(m_device->BeginScene(1, 1, 1));
        // Black first: what the frame leaves in the window is its own.
        m_device->Clear(1, 1, 1, 1, 0x000000FFu, 1, 1, 1, 1);
        EXPECT_TRUE(m_target->BeginPostProcessingFrame());
        DrawScene(0x20C040FFu);
        EXPECT_TRUE(m_target->ApplyPostProcessing());
        const Pixels pixels = ReadWindow();
        EXPECT_TRUE(m_device->EndScene());
        return ColourBytes(pixels);
    };
    const Pixels direct = frame();
    ASSERT_EQ(direct[0], 0x20);
    ASSERT_EQ(direct[(2 * 64 + 3) * 3], 0xFF);

    m_target->SetBlitToScreen(true);
    ASSERT_TRUE(m_target->EnableOffscreenRendering(true));
    const Pixels offscreen = frame();
    EXPECT_NE(m_target->GetFlags() & GFXRenderTarget::kFlagSceneInOffscreenBuffer, 0u);
    EXPECT_EQ(offscreen, direct);

    // Without the blit the picture stays in the offscreen buffer.
    m_target->SetBlitToScreen(false);
    EXPECT_EQ(frame(), Filled(64 * 48, 0, 0, 0));
}

TEST_F(RenderTargetXvfb, ASceneDrawnAtAQuarterOfTheWindowCoversTheWholeWindow) {
    Open(64, 48);
    m_target->SetOffscreenBufferWidth(32);
    m_target->SetOffscreenBufferHeight(24);
    m_target->SetBlitToScreen(true);
    ASSERT_TRUE(m_target->EnableOffscreenRendering(true));
    ASSERT_EQ(m_target->GetColorBuffer(0)->GetWidth(), 32u);
    ASSERT_TRUE(m_device->BeginScene(1, 1, 1));
    m_device->Clear(1, 1, 1, 1, 0x000000FFu, 1, 1, 1, 1);
    ASSERT_TRUE(m_target->BeginPostProcessingFrame());
    // The scene is drawn over the whole buffer, not over its window-sized lower-left part.
    const uint16_t* viewport = m_device->GetViewportPixels();
    EXPECT_EQ(std::vector<uint16_t>(viewport, viewport + 4), (std::vector<uint16_t>{0, 0, 32, 24}));
    m_device->Clear(1, 1, 1, 1, 0x20C040FFu, 1, 1, 1, 1);
    ASSERT_TRUE(m_target->ApplyPostProcessing());
    EXPECT_EQ(ColourBytes(ReadWindow()), Filled(64 * 48, 0x20, 0xC0, 0x40));
    viewport = m_device->GetViewportPixels();
    EXPECT_EQ(std::vector<uint16_t>(viewport, viewport + 4), (std::vector<uint16_t>{0, 0, 64, 48}));
    EXPECT_TRUE(m_device->EndScene());
}

}  // namespace

// Post-processing on Mesa, in back-buffer and offscreen mode: colour levels alone give the level formula's colour
// over a uniform frame which the antialiasing filter keeps uniform, and every effect the target allows runs two frames without a GL error.
class PostProcessingXvfb : public RenderTargetXvfb {
protected:
    void RunFrame(uint32_t background) {
        ASSERT_TRUE(m_device->BeginScene(1, 1, 1));
        EXPECT_TRUE(m_target->BeginPostProcessingFrame());
        m_device->Clear(1, 1, 1, 1, background, 1, 1, 1, 1);
        EXPECT_TRUE(m_target->ApplyOpaquePostEffects());
        EXPECT_TRUE(m_target->ApplyPostProcessing());
    }
    void EnableOnly(std::initializer_list<uint32_t> slots) {
        for (uint32_t slot = 0; slot < GFXRenderTarget::kPostEffectCount; ++slot) {
            m_target->SetPostEffectEnabled(slot, 0);
        }
        for (uint32_t slot : slots) m_target->SetPostEffectEnabled(slot, 1);
    }
};

TEST_F(PostProcessingXvfb, ColourLevelsScaleTheFrameAndEveryAllowedEffectRuns) {
    Open(64, 48);
    ASSERT_TRUE(m_target->RecreateOffscreenBuffers(true));
    m_target->SetBlitToScreen(true);
    const float parameters[][2] = {
        {6, 1.0f},  {7, 0.5f},   {8, 1.0f},  {9, 1.0f},   {0, 1.0f},    {1, 0.5f},  {2, 1.0f},   {4, 0.5f},
        {5, 0.3f},  {10, 0.5f},  {11, 1.0f}, {12, 1.0f},  {13, 1.0f},   {14, 0.5f}, {15, 0.5f},  {16, 1.0f},
        {17, 1.0f}, {18, 1.0f},  {19, 0.5f}, {20, 0.1f},  {21, 0.5f},   {22, 1.0f}, {23, 100.0f}, {24, 1.0f},
        {25, 1.0f}, {26, 8.0f},  {27, 0.01f}, {28, 900.0f}, {29, 1000.0f}, {33, 1.0f}, {34, 100.0f}, {35, 1.0f},
        {36, 0.01f}, {37, 0.15f}, {38, 1.0f}, {39, 1.0f},  {40, 0.1f},   {41, 1.0f}, {42, 900.0f}, {43, 1000.0f},
        {47, 1.0f}, {48, 100.0f}, {49, 0.2f}, {52, 0.5f},  {67, 1.2f},   {71, 1.0f}, {79, 1.0f},  {80, 1.0f},
        {81, 1.0f}, {82, 1.0f},
    };
    for (const auto& p : parameters) m_target->SetPostEffectParameter(static_cast<uint32_t>(p[0]), p[1]);

    for (bool offscreen : {false, true}) {
        EXPECT_EQ(m_target->EnableOffscreenRendering(offscreen), offscreen);
        // Levels (1, 0.5, 1, 1): red times 2 × 63 / 255, green and blue times 2 × 127 / 255.
        EnableOnly({GFXRenderTarget::kPostEffectColorLevels});
        RunFrame(0x806040FFu);
        const Pixels window = ReadWindow();
        const int expected[3] = {128 * 2 * 63 / 255, 96 * 2 * 127 / 255, 64 * 2 * 127 / 255};
        for (size_t i = 0; i < window.size(); i += 4) {
            for (int c = 0; c < 3; ++c) {
                ASSERT_NEAR(window[i + c], expected[c], 3) << offscreen << " pixel " << i / 4 << " channel " << c;
            }
        }
        // The antialiasing filter keeps a uniform frame uniform.
        EXPECT_TRUE(m_target->ApplyAntialiasingFilter());
        const Pixels filtered = ReadWindow();
        for (size_t i = 0; i < filtered.size(); i += 4) {
            for (int c = 0; c < 3; ++c) {
                ASSERT_NEAR(filtered[i + c], window[c], 3) << offscreen << " pixel " << i / 4 << " channel " << c;
            }
        }
        EXPECT_TRUE(m_device->EndScene());

        for (uint32_t slot = 0; slot < GFXRenderTarget::kPostEffectCount; ++slot) {
            if (m_target->IsPostEffectAllowed(slot)) m_target->SetPostEffectEnabled(slot, 1);
        }
        for (int frame = 0; frame < 2; ++frame) {
            RunFrame(0x806040FFu);
            EXPECT_EQ(g_gl.glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << offscreen << " frame " << frame;
            EXPECT_TRUE(m_device->EndScene());
        }
        m_target->SetPostEffectEnabled(GFXRenderTarget::kPostEffectAmbientOcclusion, 0);
    }
}

}  // namespace GFXRenderTargetXvfbTestFile
