// The OpenGL driver for real, under the test's own Xvfb with Mesa: the hardware profile llvmpipe gives, the reset
// state after the context is made current, a cleared frame read back from the window, a parent window (its UTF-8
// title carried by the full-screen window), X errors that do not end the process, a second start after the
// shut-down, a triangle of engine buffers drawn and counted by an occlusion query, and textures read back as they
// were created and updated.
#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/Images/ImageUtils.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceCaps.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceX11.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GL/GFXDeviceGL_EntryPoints.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"
#include "GFXDeviceTestSupport.h"

// Last: the X headers' macros (None, Bool, Status) must not reach the headers above.
#include <GL/glx.h>

namespace GFXDeviceXvfbTestFile {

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
        Kernel::GetInstance()->SetGraphicDeviceForTests(nullptr);
        m_device.reset();
    }

    // The RGBA bytes of a texture level, read back from the driver.
    static std::vector<uint8_t> ReadTexture(GLenum target, uint32_t name, GLint level, uint32_t width,
                                            uint32_t height) {
        std::vector<uint8_t> pixels(width * height * 4, 0xEE);
        glBindTexture(target, name);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(target, level, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    }

    // The colour 0xRRGGBB of a pixel of the frame being drawn.
    static uint32_t ReadFramePixel(int x, int y) {
        uint8_t rgba[4] = {};
        g_gl.glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        return (uint32_t(rgba[0]) << 16) | (uint32_t(rgba[1]) << 8) | rgba[2];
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
    // Once closed, an open makes a connection of its own (the allocator may hand back the shared one's
    // address, so the sockets tell), which its close ends.
    Display* own = g_x->XOpenDisplay(nullptr);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(CountSockets(), sockets);
    g_x->XCloseDisplay(own);
    EXPECT_EQ(CountSockets(), sockets - 1);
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

// The full-screen window carries the title of the host's window, in UTF-8 whatever its script: read from the host's
// _NET_WM_NAME, or from its WM_NAME in compound text where it has only that, and written as the device writes every
// title (UTF-8 in _NET_WM_NAME, compound text in WM_NAME).
TEST_F(GFXDeviceXvfb, TheFullScreenWindowCarriesTheHostsTitleInUTF8) {
    const std::string title = u8"\u0639\u0631\u0636 \u05e9\u05dc\u05d5\u05dd";
    Display* display = m_display.GetConnection();
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    const Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
    char* list[] = {const_cast<char*>(title.c_str())};
    const struct {
        const char* host;
        bool hasNetName;
    } hosts[] = {{"a host with _NET_WM_NAME", true}, {"a host with WM_NAME alone", false}};
    for (const auto& host : hosts) {
        SCOPED_TRACE(host.host);
        const unsigned long parent = m_display.CreateWindow(64, 48);
        ASSERT_NE(parent, 0u);
        XTextProperty text = {};
        ASSERT_EQ(Xutf8TextListToTextProperty(display, list, 1, XCompoundTextStyle, &text), Success);
        XSetWMName(display, parent, &text);
        XFree(text.value);
        if (host.hasNetName) {
            XChangeProperty(display, parent, netName, utf8, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(title.data()), static_cast<int>(title.size()));
        }
        XSync(display, False);
        const std::vector<unsigned long> before = m_display.ListTopWindows();
        ASSERT_TRUE(OpenGLDevice(*m_device, static_cast<uint32_t>(parent)));
        std::vector<unsigned long> made = m_display.ListTopWindows();
        for (unsigned long window : before) made.erase(std::remove(made.begin(), made.end(), window), made.end());
        ASSERT_EQ(made.size(), 1u);

        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        ASSERT_EQ(XGetWindowProperty(display, made[0], netName, 0, 1024, False, AnyPropertyType, &type, &format,
                                     &count, &after, &data),
                  Success);
        EXPECT_EQ(type, utf8);
        EXPECT_EQ(data != nullptr ? std::string(reinterpret_cast<char*>(data), count) : "", title);
        if (data != nullptr) XFree(data);
        ASSERT_TRUE(XGetWMName(display, made[0], &text));
        char** read = nullptr;
        int lines = 0;
        EXPECT_EQ(Xutf8TextPropertyToTextList(display, &text, &read, &lines), Success);
        EXPECT_EQ(lines >= 1 ? std::string(read[0]) : "", title);
        if (read != nullptr) XFreeStringList(read);
        XFree(text.value);

        ASSERT_TRUE(m_device->Shutdown());
        m_display.DestroyWindow(parent);
    }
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

TEST_F(GFXDeviceXvfb, ATriangleOfEngineBuffersIsDrawnInItsColourAndCounted) {
    ASSERT_TRUE(OpenGLDevice(*m_device));
    Kernel::GetInstance()->SetGraphicDeviceForTests(m_device.get());
    GFXDeviceContext* context = GFXDeviceContext::GetCurrent();
    ASSERT_NE(context, nullptr);

    // Three positions and red colours in one static vertex buffer, three 16-bit indices in a static index buffer.
    GFXVertexBuffer* vertices = nullptr;
    ASSERT_TRUE(GFXVertexBuffer::Create(kGFXVertexFormatPositionColor, kGFXBufferUsageStatic, 0, 3, &vertices));
    ASSERT_NE(vertices->GetGPUBuffer(), 0u);
    ASSERT_TRUE(vertices->Lock(kLockModeWrite, 0, 0, 0));
    const float corners[3][3] = {{-0.5f, -0.5f, 0.0f}, {0.5f, -0.5f, 0.0f}, {0.0f, 0.5f, 0.0f}};
    const uint8_t red[4] = {255, 0, 0, 255};
    for (int i = 0; i < 3; ++i) {
        uint8_t* vertex = vertices->GetLockPointer() + i * vertices->GetStride();
        std::memcpy(vertex + vertices->GetComponentOffset(kGFXVertexPosition), corners[i], sizeof(corners[i]));
        std::memcpy(vertex + vertices->GetComponentOffset(kGFXVertexColor), red, sizeof(red));
    }
    ASSERT_TRUE(vertices->Unlock());
    GFXIndexBuffer* indices = nullptr;
    ASSERT_TRUE(GFXIndexBuffer::Create(2, kGFXBufferUsageStatic, 0, 3, &indices));
    ASSERT_NE(indices->GetGPUBuffer(), 0u);
    ASSERT_TRUE(indices->Lock(kLockModeWrite, 0, 0, 0));
    const uint16_t order[3] = {0, 1, 2};
    std::memcpy(indices->GetLockPointer(), order, sizeof(order));
    ASSERT_TRUE(indices->Unlock());

    m_device->SetupViewport(1.0f, nullptr);
    context->Clear(true, true, true, 0x0000FFFFu, true, true, true, true);
    m_device->SetCurrentVertexBuffer(vertices);
    m_device->SetCurrentVertexColorBuffer(vertices);
    m_device->SetCurrentIndexBuffer(indices);
    vertices->Release();
    indices->Release();
    m_device->ApplyTransforms();
    m_device->SetupVertexStreams();
    uint32_t query = 0;
    ASSERT_TRUE(m_device->CreateOcclusionQuery(&query));
    ASSERT_TRUE(m_device->BeginOcclusionQuery(query));
    m_device->DrawPrimitives();
    m_device->EndOcclusionQuery();
    g_gl.glFinish();

    EXPECT_EQ(ReadFramePixel(32, 20), 0xFF0000u);
    EXPECT_EQ(ReadFramePixel(2, 2), 0x0000FFu);
    EXPECT_EQ(ReadFramePixel(60, 45), 0x0000FFu);
    // The triangle covers half of a 32 x 24 box.
    uint32_t samples = 0;
    ASSERT_TRUE(m_device->GetOcclusionQueryResult(query, &samples));
    EXPECT_GT(samples, 330u);
    EXPECT_LT(samples, 440u);
    m_device->DestroyOcclusionQuery(query);
    EXPECT_EQ(g_gl.glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    ASSERT_TRUE(m_device->Present());
    EXPECT_EQ(m_device->GetLastFrameDrawCalls(), 1u);
    EXPECT_EQ(m_device->GetLastFrameTriangles(), 1u);
    EXPECT_EQ(m_device->GetLastFrameVertices(), 3u);
}

TEST_F(GFXDeviceXvfb, TexturesReadBackAsCreatedAndUpdated) {
    ASSERT_TRUE(OpenGLDevice(*m_device));
    auto pattern = [](uint32_t count, uint8_t seed) {
        std::vector<uint8_t> bytes(count);
        for (uint32_t i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>(i * 31 + seed);
        return bytes;
    };

    // A dynamic 16 x 16 RGBA texture, updated through its pixel-unpack buffer.
    uint32_t name = 0;
    uint32_t unpack = 0;
    const std::vector<uint8_t> first = pattern(16 * 16 * 4, 1);
    ASSERT_TRUE(m_device->CreateTexture(&name, kGFXTextureFormatRGBA8, 16, 16, 1, kGFXTextureUsageDynamic, 0,
                                        first.data(), kGFXTextureFormatRGBA8, &unpack, nullptr, 0));
    ASSERT_NE(unpack, 0u);
    EXPECT_EQ(ReadTexture(GL_TEXTURE_2D, name, 0, 16, 16), first);
    const std::vector<uint8_t> second = pattern(16 * 16 * 4, 2);
    ASSERT_TRUE(m_device->UpdateTexture(name, 0, 0, 0, 16, 16, 0, second.data(), kGFXTextureFormatRGBA8, unpack));
    EXPECT_EQ(ReadTexture(GL_TEXTURE_2D, name, 0, 16, 16), second);
    m_device->DestroyTexture(&name, &unpack);

    // A 300 x 200 texture on the rectangle target, a corner updated.
    const std::vector<uint8_t> whole = pattern(300 * 200 * 4, 3);
    ASSERT_TRUE(m_device->CreateTexture(&name, kGFXTextureFormatRGBA8, 300, 200, 1, kGFXTextureUsageStatic, 0,
                                        whole.data(), kGFXTextureFormatRGBA8, nullptr, nullptr, 0));
    EXPECT_EQ(ReadTexture(GL_TEXTURE_RECTANGLE_ARB, name, 0, 300, 200), whole);
    const std::vector<uint8_t> corner = pattern(10 * 5 * 4, 4);
    ASSERT_TRUE(m_device->UpdateTexture(name, 0, 290, 195, 10, 5, kGFXTextureStateNonPowerOfTwo, corner.data(),
                                        kGFXTextureFormatRGBA8, 0));
    std::vector<uint8_t> expected = whole;
    for (uint32_t row = 0; row < 5; ++row) {
        std::memcpy(&expected[((195 + row) * 300 + 290) * 4], &corner[row * 10 * 4], 10 * 4);
    }
    EXPECT_EQ(ReadTexture(GL_TEXTURE_RECTANGLE_ARB, name, 0, 300, 200), expected);
    m_device->DestroyTexture(&name, nullptr);

    // Rows of 5 RGB pixels (15 bytes) are read without padding.
    const std::vector<uint8_t> rgb = pattern(5 * 3 * 3, 5);
    ASSERT_TRUE(m_device->CreateTexture(&name, kGFXTextureFormatRGB8, 5, 3, 1, kGFXTextureUsageStatic, 0, rgb.data(),
                                        kGFXTextureFormatRGB8, nullptr, nullptr, 0));
    const std::vector<uint8_t> read = ReadTexture(GL_TEXTURE_RECTANGLE_ARB, name, 0, 5, 3);
    for (uint32_t i = 0; i < 15; ++i) {
        for (uint32_t channel = 0; channel < 3; ++channel) {
            EXPECT_EQ(read[i * 4 + channel], rgb[i * 3 + channel]) << i << " " << channel;
        }
    }
    m_device->DestroyTexture(&name, nullptr);

    // Level -1 regenerates the smaller levels from the new level 0.
    const std::vector<uint8_t> levels(4 * 4 * 4 + 2 * 2 * 4 + 4, 0);
    ASSERT_TRUE(m_device->CreateTexture(&name, kGFXTextureFormatRGBA8, 4, 4, 3, kGFXTextureUsageStatic, 0,
                                        levels.data(), kGFXTextureFormatRGBA8, nullptr, nullptr, 0));
    const std::vector<uint8_t> white(4 * 4 * 4, 0xFF);
    ASSERT_TRUE(m_device->UpdateTexture(name, -1, 0, 0, 4, 4, 0, white.data(), kGFXTextureFormatRGBA8, 0));
    EXPECT_EQ(ReadTexture(GL_TEXTURE_2D, name, 2, 1, 1), std::vector<uint8_t>(4, 0xFF));
    m_device->DestroyTexture(&name, nullptr);
    EXPECT_EQ(g_gl.glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GFXDeviceXvfb, TheStartUpMakesAWhiteDefaultTextureAndTextureResourcesReadBackAsBuilt) {
    ResourceFactory factory;
    Kernel* kernel = Kernel::GetInstance();
    kernel->SetResourceFactoryForTests(&factory);
    kernel->SetGraphicDeviceForTests(m_device.get());
    ASSERT_TRUE(OpenGLDevice(*m_device));
    GFXTexture* white = nullptr;
    ASSERT_TRUE(m_device->GetDefaultTexture(white));
    EXPECT_NE(m_device->GetDefaultMaterial(), nullptr);
    EXPECT_EQ(ReadTexture(GL_TEXTURE_2D, white->GetGPUName(), 0, 8, 8), std::vector<uint8_t>(8 * 8 * 4, 0xFF));

    // A 256 x 256 RGBA texture with its chain generated: levels 0 and 1 as built.
    std::vector<uint8_t> pixels(256 * 256 * 4);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>((i * 7) ^ (i >> 10));
    std::vector<uint8_t> level1(128 * 128 * 4);
    ImageUtils::ScaleImage(256, 256, 4, pixels.data(), 128, 128, level1.data(), 0);
    Resource* resource = nullptr;
    ASSERT_TRUE(GFXTexture::Create(&resource));
    GFXTexture* texture = static_cast<GFXTexture*>(resource);
    ASSERT_TRUE(texture->Create(256, 256, 1, kGFXTextureUsageStatic, 0, 0, pixels.data(), kGFXTextureFormatRGBA8, 0));
    EXPECT_EQ(texture->GetMipCount(), 9u);
    EXPECT_EQ(ReadTexture(GL_TEXTURE_2D, texture->GetGPUName(), 0, 256, 256), pixels);
    EXPECT_EQ(ReadTexture(GL_TEXTURE_2D, texture->GetGPUName(), 1, 128, 128), level1);

    // With the flag forced, a texture rebuilt after its objects were dropped reads back the same bytes.
    GFXDeviceCaps caps = m_device->GetCaps();
    caps.canLoseContext = 1;
    m_device->SetCapsForTests(caps);
    const std::vector<uint8_t> small(pixels.begin(), pixels.begin() + 16 * 16 * 4);
    ASSERT_TRUE(texture->Create(16, 16, 1, kGFXTextureUsageStatic, 0, 0, small.data(), kGFXTextureFormatRGBA8, 1));
    texture->DestroyGPUTexture();
    ASSERT_TRUE(texture->CreateGPUTexture(0));
    EXPECT_EQ(ReadTexture(GL_TEXTURE_2D, texture->GetGPUName(), 0, 16, 16), small);
    if (caps.hasDXTCompression) {
        const std::vector<uint8_t> blocks(pixels.begin(), pixels.begin() + 4 * 4 * 8);  // 16 x 16 DXT1
        ASSERT_TRUE(texture->Create(16, 16, 1, kGFXTextureUsageStatic, 0, 0, blocks.data(), kGFXTextureFormatDXT1, 1));
        texture->DestroyGPUTexture();
        ASSERT_TRUE(texture->CreateGPUTexture(0));
        std::vector<uint8_t> read(blocks.size(), 0xEE);
        glBindTexture(GL_TEXTURE_2D, texture->GetGPUName());
        glGetCompressedTexImage(GL_TEXTURE_2D, 0, read.data());
        EXPECT_EQ(read, blocks);
    }
    EXPECT_EQ(g_gl.glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    texture->Release();
    // The default texture and material leave the factory before it goes.
    m_device->Shutdown();
    kernel->SetResourceFactoryForTests(nullptr);
}

}  // namespace

}  // namespace GFXDeviceXvfbTestFile
