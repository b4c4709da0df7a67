// The window render target on Mesa under the test's own Xvfb: the depth effects allowed, the frame and depth copies
// read back after a clear, a frame copied into a rectangle texture of the window's size, and a scene drawn
// offscreen and blitted to the window reading back the same pixels as the scene drawn straight into it.
#include <gtest/gtest.h>

#include <cstdint>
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
    m_device->Clear(1, 1, 1, 1, 0x20C040FFu, 1, 1, 1, 1);
    ASSERT_TRUE(m_target->ApplyPostProcessing());
    EXPECT_EQ(ColourBytes(ReadWindow()), Filled(64 * 48, 0x20, 0xC0, 0x40));
    EXPECT_TRUE(m_device->EndScene());
}

}  // namespace
