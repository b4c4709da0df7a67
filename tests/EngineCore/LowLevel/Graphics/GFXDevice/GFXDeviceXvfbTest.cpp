// The OpenGL driver for real, under the test's own Xvfb with Mesa: the hardware profile llvmpipe gives, the reset
// state after the context is made current, a cleared frame read back from the window, a parent window, X errors
// that do not end the process, and a second start after the shut-down.
#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceX11.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GL/GFXDeviceGL_EntryPoints.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "GFXDeviceTestSupport.h"

// Last: the X headers' macros (None, Bool, Status) must not reach the headers above.
#include <GL/glx.h>

namespace {

using namespace Nalvora::EngineCore;
using GFXDeviceTestSupport::HasLine;
using GFXDeviceTestSupport::OpenGLDevice;
using GFXDeviceTestSupport::Texts;
using GLTestSupport::XvfbDisplay;
using ResourceTestSupport::LogRecorder;

class GFXDeviceXvfb : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_display.Start()); }
    void TearDown() override {
        if (m_device) m_device->Shutdown();
        m_device.reset();
    }

    GLint Integer(GLenum name) const {
        GLint value = -1;
        g_gl.glGetIntegerv(name, &value);
        return value;
    }

    // Clears the current context's whole 64 x 48 surface to the colour and presents it.
    void ClearAndPresent(uint32_t color) {
        GFXDeviceContext* context = GFXDeviceContext::GetCurrent();
        ASSERT_NE(context, nullptr);
        context->SetState(kGFXStateViewportWidth, 64);
        context->SetState(kGFXStateViewportHeight, 48);
        context->SetState(kGFXStateScissorWidth, 64);
        context->SetState(kGFXStateScissorHeight, 48);
        context->Clear(true, true, true, color, true, true, true, true);
        ASSERT_TRUE(m_device->Present());
        g_gl.glFinish();
    }

    XvfbDisplay m_display;
    std::unique_ptr<GFXDevice> m_device = std::make_unique<GFXDevice>();
};

// The process's sockets (an X connection is one).
int CountSockets() {
    int count = 0;
    DIR* folder = opendir("/proc/self/fd");
    if (folder == nullptr) return -1;
    while (const dirent* entry = readdir(folder)) {
        char target[64] = {};
        const std::string path = std::string("/proc/self/fd/") + entry->d_name;
        if (readlink(path.c_str(), target, sizeof(target) - 1) > 0 && std::string(target).rfind("socket:", 0) == 0) {
            ++count;
        }
    }
    closedir(folder);
    return count;
}

// With the process's shared connection open, the device's mode queries and its window use it: the start
// opens no connection of its own, the shut-down leaves the shared one working, and it closes only when
// asked.
TEST_F(GFXDeviceXvfb, TheSharedConnectionServesTheDeviceAndOutlivesIt) {
    Display* shared = OpenSharedDisplay();
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(OpenSharedDisplay(), shared);
    EXPECT_EQ(g_x->XOpenDisplay(nullptr), shared);
    EXPECT_EQ(g_x->XCloseDisplay(shared), 0);
    const int sockets = CountSockets();
    ASSERT_TRUE(OpenGLDevice(*m_device));
    EXPECT_EQ(CountSockets(), sockets);
    ClearAndPresent(0xFF00FF00u);
    m_device->Shutdown();
    m_device.reset();
    EXPECT_EQ(g_x->XSync(shared, False), 1);  // still connected
    CloseSharedDisplay();
    EXPECT_EQ(CountSockets(), sockets - 1);
    Display* own = g_x->XOpenDisplay(nullptr);
    ASSERT_NE(own, nullptr);
    EXPECT_NE(own, shared);
    g_x->XCloseDisplay(own);
}

TEST_F(GFXDeviceXvfb, MesaGivesTheHardwareProfileAndAClearedFrameReachesTheWindow) {
    LogRecorder log;
    ASSERT_TRUE(OpenGLDevice(*m_device));
    const std::vector<std::string> lines = Texts(log);
    EXPECT_TRUE(HasLine(lines, "Window created : 64x48"));
    EXPECT_TRUE(HasLine(lines, "Using OpenGL device driver"));
    EXPECT_TRUE(HasLine(lines, "Current display mode : 1280 x 1024 (96 ppi)"));
    EXPECT_TRUE(HasLine(lines, "00) 1280 x 1024"));
    EXPECT_EQ(lines.back(), "Graphic device initialized !");
    const auto vendor = std::find_if(lines.begin(), lines.end(),
                                     [](const std::string& line) { return line.compare(0, 12, "GL Vendor : ") == 0; });
    ASSERT_NE(vendor, lines.end());
    EXPECT_NE(vendor->find("Mesa"), std::string::npos) << *vendor;

    const GFXDeviceCaps& caps = m_device->GetCaps();
    EXPECT_EQ(caps.glVersion, 32u);
    EXPECT_EQ(caps.hardwareRendering, 1);
    EXPECT_EQ(caps.hasVertexPrograms, 1);
    EXPECT_EQ(caps.hasFragmentPrograms, 1);
    EXPECT_EQ(caps.hasFramebufferObjects, 1);
    EXPECT_EQ(caps.staticVertexBufferObjects, 1);
    EXPECT_EQ(caps.hasPixelBufferObjects, 1);
    EXPECT_EQ(caps.hasOcclusionQueries, 1);
    EXPECT_EQ(caps.hasShadowCompare, 1);
    EXPECT_EQ(caps.maxTextureUnits, 8u);
    EXPECT_TRUE(m_device->UsesVertexPrograms());
    // Xvfb offers no swap control: Present paces the frames itself.
    EXPECT_FALSE(m_device->HasSwapControl());

    // The context made current holds the reset state.
    EXPECT_FALSE(g_gl.glIsEnabled(GL_BLEND));
    EXPECT_FALSE(g_gl.glIsEnabled(GL_DEPTH_TEST));
    EXPECT_FALSE(g_gl.glIsEnabled(GL_LIGHTING));
    EXPECT_FALSE(g_gl.glIsEnabled(GL_TEXTURE_2D));
    EXPECT_EQ(Integer(GL_BLEND_SRC), GL_SRC_ALPHA);
    EXPECT_EQ(Integer(GL_BLEND_DST), GL_ONE_MINUS_SRC_ALPHA);
    EXPECT_EQ(Integer(GL_ALPHA_TEST_FUNC), GL_GREATER);
    EXPECT_EQ(Integer(GL_DEPTH_FUNC), GL_LEQUAL);
    EXPECT_EQ(Integer(GL_DEPTH_WRITEMASK), GL_FALSE);
    EXPECT_EQ(Integer(GL_SHADE_MODEL), GL_FLAT);
    EXPECT_EQ(Integer(GL_CULL_FACE_MODE), GL_BACK);
    EXPECT_EQ(Integer(GL_STENCIL_FUNC), GL_ALWAYS);
    EXPECT_EQ(Integer(GL_ACTIVE_TEXTURE), GL_TEXTURE0);
    EXPECT_EQ(Integer(GL_MATRIX_MODE), GL_MODELVIEW);
    EXPECT_EQ(g_gl.glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    // A red frame shows in the window.
    GFXRenderTarget* target = m_device->GetWindowRenderTarget();
    ASSERT_NE(target, nullptr);
    ASSERT_TRUE(m_display.MapWindow(target->GetWindow()));
    ClearAndPresent(0xFF0000FFu);
    uint32_t rgb = 0;
    ASSERT_TRUE(m_display.ReadPixel(target->GetWindow(), 32, 24, rgb));
    EXPECT_EQ(rgb, 0xFF0000u);
}

TEST_F(GFXDeviceXvfb, AParentWindowIsDrawnIntoAndAShutDownDeviceStartsAgain) {
    const unsigned long parent = m_display.CreateWindow(64, 48);
    ASSERT_NE(parent, 0u);
    const std::vector<unsigned long> before = m_display.ListTopWindows();
    ASSERT_TRUE(OpenGLDevice(*m_device, static_cast<uint32_t>(parent)));
    std::vector<unsigned long> made = m_display.ListTopWindows();
    for (unsigned long window : before) made.erase(std::remove(made.begin(), made.end(), window), made.end());
    // Only the borderless window of the desktop's size is new.
    ASSERT_EQ(made.size(), 1u);
    int width = 0;
    int height = 0;
    ASSERT_TRUE(m_display.GetWindowSize(made[0], width, height));
    EXPECT_EQ(width, XvfbDisplay::kScreenWidth);
    EXPECT_EQ(height, XvfbDisplay::kScreenHeight);
    EXPECT_EQ(m_device->GetWindowRenderTarget()->GetWindow(), parent);

    ClearAndPresent(0x00FF00FFu);
    uint32_t rgb = 0;
    ASSERT_TRUE(m_display.ReadPixel(parent, 10, 10, rgb));
    EXPECT_EQ(rgb, 0x00FF00u);

    // Shut down: no context current, the device's windows gone, the parent still there.
    ASSERT_TRUE(m_device->Shutdown());
    EXPECT_EQ(GFXDeviceContext::GetCurrent(), nullptr);
    EXPECT_EQ(glXGetCurrentContext(), nullptr);
    EXPECT_EQ(m_display.ListTopWindows(), before);

    // And up again, on its own window this time.
    ASSERT_TRUE(OpenGLDevice(*m_device));
    ASSERT_TRUE(m_display.MapWindow(m_device->GetWindowRenderTarget()->GetWindow()));
    ClearAndPresent(0x0000FFFFu);
    ASSERT_TRUE(m_display.ReadPixel(m_device->GetWindowRenderTarget()->GetWindow(), 1, 1, rgb));
    EXPECT_EQ(rgb, 0x0000FFu);
    m_display.DestroyWindow(parent);
}

TEST_F(GFXDeviceXvfb, AParentWindowThatDoesNotExistFailsTheStartNotTheProcess) {
    const std::vector<unsigned long> before = m_display.ListTopWindows();
    LogRecorder log;
    EXPECT_FALSE(OpenGLDevice(*m_device, 0x3FFFFFu));
    std::vector<std::string> errors;
    for (const auto& line : log.Get()) {
        if (line.level != 'M') errors.push_back(line.text);
    }
    EXPECT_EQ(errors, (std::vector<std::string>{"Couldn't not set GL context", "Could not create 3D window"}));
    EXPECT_EQ(GFXDeviceContext::GetCurrent(), nullptr);
    EXPECT_EQ(m_display.ListTopWindows(), before);
    // The X error handler is the X library's again, and the device still starts.
    EXPECT_TRUE(OpenGLDevice(*m_device));
}

}  // namespace
