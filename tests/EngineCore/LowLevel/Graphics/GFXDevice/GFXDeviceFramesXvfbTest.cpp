// Frames, frame buffer objects and full screen for real, under the test's own Xvfb with Mesa: a frame buffer of
// engine textures cleared apart from the window, the Kernel's render clearing the window to the renderer's
// default clear colour, and a full-screen round trip between the window target's two X windows.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GL/GFXDeviceGL_EntryPoints.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Input/INPDevice.h"
#include "GFXDeviceTestSupport.h"

// Last: the X headers' macros (None, Bool, Status) must not reach the headers above.
#include <GL/glx.h>

namespace GFXDeviceFramesXvfbTestFile {

namespace {

using namespace Nalvora::EngineCore;
using GFXDeviceTestSupport::OpenGLDevice;
using GLTestSupport::XvfbDisplay;

GFXTexture* NewTexture() {
    Resource* resource = nullptr;
    GFXTexture::Create(&resource);
    return static_cast<GFXTexture*>(resource);
}

// Whether the window is mapped and viewable, as the server sees it.
bool IsShown(const XvfbDisplay& display, unsigned long window) {
    XWindowAttributes attributes;
    return XGetWindowAttributes(display.GetConnection(), window, &attributes) != 0 &&
           attributes.map_state == IsViewable;
}

class GFXDeviceFramesXvfb : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_display.Start()); }

    XvfbDisplay m_display;
};

TEST_F(GFXDeviceFramesXvfb, AFrameBufferClearedRedReadsBackWhileTheWindowKeepsItsFrame) {
    GFXDevice device;
    Kernel::GetInstance()->SetGraphicDeviceForTests(&device);
    ASSERT_TRUE(OpenGLDevice(device));
    GFXRenderTarget* window = device.GetWindowRenderTarget();
    ASSERT_TRUE(m_display.MapWindow(window->GetWindow()));

    GFXTexture* color = NewTexture();
    GFXTexture* depth = NewTexture();
    ASSERT_TRUE(color->Create(64, 64, 1, kGFXTextureUsageRenderTarget, 0, 0, nullptr, 0, 1));
    ASSERT_TRUE(depth->CreateDepth24(64, 64, 1, kGFXTextureUsageRenderBuffer, 0, 0));
    uint32_t fbo = 0;
    ASSERT_TRUE(device.CreateFBO(color, depth, nullptr, &fbo));
    EXPECT_NE(fbo, 0u);

    // The window's frame is cleared green, the frame buffer red in the middle of it.
    device.SetClearColor(0x00FF00FFu);
    ASSERT_TRUE(device.BeginScene(1, 1, 1));
    ASSERT_TRUE(device.BindFBO(fbo));
    EXPECT_EQ(device.GetViewportPixels()[2], 64u);
    EXPECT_EQ(device.GetViewportPixels()[3], 64u);
    device.Clear(1, 1, 1, 1, 0xFF0000FFu, 1, 1, 1, 1);
    ASSERT_TRUE(device.UnbindFBO());
    ASSERT_TRUE(device.EndScene());
    ASSERT_TRUE(device.Present());
    g_gl.glFinish();

    std::vector<uint8_t> pixels(64 * 64 * 4, 0xEE);
    g_gl.glBindTexture(GL_TEXTURE_2D, color->GetGPUName());
    g_gl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    for (size_t offset : {size_t(0), pixels.size() / 2, pixels.size() - 4}) {
        EXPECT_EQ(pixels[offset], 255) << offset;
        EXPECT_EQ(pixels[offset + 1], 0) << offset;
        EXPECT_EQ(pixels[offset + 2], 0) << offset;
    }
    uint32_t rgb = 0;
    ASSERT_TRUE(m_display.ReadPixel(window->GetWindow(), 32, 24, rgb));
    EXPECT_EQ(rgb, 0x00FF00u);
    EXPECT_EQ(g_gl.glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    device.DestroyFBO(&fbo);
    EXPECT_EQ(fbo, 0u);
    color->Release();
    depth->Release();
    device.Shutdown();
    Kernel::GetInstance()->SetGraphicDeviceForTests(nullptr);
}

TEST_F(GFXDeviceFramesXvfb, TheKernelsRenderClearsTheWindowToTheDefaultClearColour) {
    Kernel* kernel = Kernel::GetInstance();
    ASSERT_TRUE(kernel->Init(1));
    GFXDevice* device = kernel->GetGraphicDevice();
    ASSERT_TRUE(OpenGLDevice(*device));
    GFXRenderTarget* window = device->GetWindowRenderTarget();
    ASSERT_TRUE(m_display.MapWindow(window->GetWindow()));
    kernel->SetMainRenderTarget(window);
    Renderer* renderer = kernel->GetRenderer();
    ASSERT_NE(renderer, nullptr);
    renderer->SetDefaultClearColor(0x0080FFFFu);

    kernel->Render(false);
    g_gl.glFinish();
    uint32_t rgb = 0;
    ASSERT_TRUE(m_display.ReadPixel(window->GetWindow(), 10, 10, rgb));
    EXPECT_EQ(rgb, 0x0080FFu);
    EXPECT_FALSE(device->IsInScene());
    kernel->SetMainRenderTarget(nullptr);
    kernel->Shutdown();
}

TEST_F(GFXDeviceFramesXvfb, FullScreenShowsTheScreenSizedWindowAndInputFollows) {
    Kernel* kernel = Kernel::GetInstance();
    ASSERT_TRUE(kernel->Init(1));
    GFXDevice* device = kernel->GetGraphicDevice();
    ASSERT_TRUE(OpenGLDevice(*device));
    device->SetFrameClockForTests(nullptr, [](double) {});
    GFXRenderTarget* target = device->GetWindowRenderTarget();
    GFXDeviceContext::WindowBinding& binding = target->GetWindowContext()->GetWindowBinding();
    ASSERT_TRUE(m_display.MapWindow(binding.window));
    INPDevice* input = kernel->GetInputDevice();
    ASSERT_NE(input, nullptr);

    ASSERT_TRUE(device->SwitchToFullscreen());
    XSync(m_display.GetConnection(), False);
    EXPECT_TRUE(IsShown(m_display, binding.fullscreenWindow));
    EXPECT_FALSE(IsShown(m_display, binding.window));
    int width = 0;
    int height = 0;
    ASSERT_TRUE(m_display.GetWindowSize(binding.fullscreenWindow, width, height));
    EXPECT_EQ(width, XvfbDisplay::kScreenWidth);
    EXPECT_EQ(height, XvfbDisplay::kScreenHeight);
    EXPECT_EQ(glXGetCurrentDrawable(), binding.fullscreenWindow);
    EXPECT_EQ(glXGetCurrentContext(), static_cast<GLXContext>(binding.sharedContext));
    EXPECT_EQ(input->GetWindow(), binding.fullscreenWindow);
    EXPECT_EQ(input->GetDisplay(), binding.display);
    EXPECT_EQ(target->GetWidth(), XvfbDisplay::kScreenWidth);
    EXPECT_EQ(GFXDevice::GetSavedDesktopWidth(), static_cast<uint32_t>(XvfbDisplay::kScreenWidth));

    // Drawing reaches the full-screen window.
    ASSERT_TRUE(device->BeginScene(1, 1, 1));
    ASSERT_TRUE(device->EndScene());
    ASSERT_TRUE(device->Present());
    g_gl.glFinish();

    // A second switch keeps what the first recorded.
    ASSERT_TRUE(device->SwitchToFullscreen());
    ASSERT_TRUE(device->SwitchToWindowed());
    XSync(m_display.GetConnection(), False);
    EXPECT_TRUE(IsShown(m_display, binding.window));
    EXPECT_FALSE(IsShown(m_display, binding.fullscreenWindow));
    EXPECT_EQ(glXGetCurrentDrawable(), binding.window);
    EXPECT_EQ(glXGetCurrentContext(), static_cast<GLXContext>(binding.mainContext));
    EXPECT_EQ(input->GetWindow(), binding.window);

    // The shut-down leaves full screen before it releases the window.
    const unsigned long windowed = binding.window;
    ASSERT_TRUE(device->SwitchToFullscreen());
    EXPECT_EQ(input->GetWindow(), binding.fullscreenWindow);
    device->Shutdown();
    EXPECT_EQ(input->GetWindow(), windowed);
    // The window's connection is gone: the input device polls nothing through it.
    EXPECT_EQ(input->GetDisplay(), nullptr);
    GFXDevice::ResetSavedDesktopSizeForTests();
    kernel->Shutdown();
}

}  // namespace

}  // namespace GFXDeviceFramesXvfbTestFile
