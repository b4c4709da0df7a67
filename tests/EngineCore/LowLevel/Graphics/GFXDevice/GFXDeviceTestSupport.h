// Helpers of the graphic device tests: a counted reference object that stands for a font or a map, a vertex
// buffer made as the buffer's creator makes it, a device opened on the NULL driver, a device opened on the OpenGL
// driver over the scripted window system and the recording GL library (also as the Kernel's device, or standing in
// for it), the texts
// of recorded log lines, the Kernel's home path moved for a scope, the plain GL state the quad tests draw in, and
// for the tests on Mesa a device opened under the test's own Xvfb with a frame buffer to draw into and read back.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <string>
#include <vector>

#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "EngineCore/LowLevel/Core/Base/RefCounter.h"
#include "EngineCore/LowLevel/Core/Images/ImageDecoderPool.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceTestBasics.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GL/GFXDeviceGL_EntryPoints.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"
#include "Support/GLTestSupport.h"

namespace GFXDeviceTestSupport {

using namespace Nalvora::EngineCore;

// A reference-counted object that counts the live instances of its kind.
class Counted : public RefCounter {
public:
    static Counted* New() {
        return Memory::New<Counted>(kMemoryTagNone);
    }
    static int& Live() {
        static int live = 0;
        return live;
    }
    Counted() { ++Live(); }
    ~Counted() override { --Live(); }
    uint32_t Release() override { return ReleaseObject(this, kMemoryTagNone); }
};

// A processor-only buffer of no vertices.
inline GFXVertexBuffer* NewVertexBuffer() {
    GFXVertexBuffer* buffer = nullptr;
    GFXVertexBuffer::Create(kGFXVertexFormatPositionColor, kGFXBufferUsageCPUOnly, 0, 0, &buffer);
    return buffer;
}

// Initialize with the NULL driver forced: a 320 x 200 window at (0, 0).
inline bool OpenNULLDevice(GFXDevice& device) { return device.Initialize(0, 0, 320, 200, 0, 1, 0, 0, 0, 0, 0, 0, 1); }

// Initialize on the OpenGL driver: a 64 x 48 window at (0, 0), drawn into the parent window when one is given.
inline bool OpenGLDevice(GFXDevice& device, uint32_t parentWindow = 0, uint8_t failSafe = 0) {
    return device.Initialize(0, 0, 64, 48, 0, 1, 0, 0, parentWindow, failSafe, 0, 0, 0);
}

// The texts of the recorded lines, of every level.
inline std::vector<std::string> Texts(const ResourceTestSupport::LogRecorder& log) {
    std::vector<std::string> texts;
    for (const auto& line : log.Get()) texts.push_back(line.text);
    return texts;
}

inline bool HasLine(const std::vector<std::string>& lines, const std::string& text) {
    for (const std::string& line : lines) {
        if (line == text) return true;
    }
    return false;
}

// A device on the OpenGL driver over the scripted window system and the recording GL library (each scripted
// before Open); the device goes first when it is destroyed.
struct RecordedGLDevice {
    GLTestSupport::XScript x;
    GLTestSupport::GLRecorder gl;
    std::unique_ptr<GFXDevice> device = std::make_unique<GFXDevice>();

    bool Open(uint32_t parentWindow = 0, uint8_t failSafe = 0) { return OpenGLDevice(*device, parentWindow, failSafe); }
    GFXDeviceContext* Context() const { return GFXDeviceContext::GetCurrent(); }
};

// The Kernel's home path points at the folder until the end of the scope.
class ScopedHomePath {
public:
    explicit ScopedHomePath(const std::string& path);
    ~ScopedHomePath();
    ScopedHomePath(const ScopedHomePath&) = delete;
    ScopedHomePath& operator=(const ScopedHomePath&) = delete;

private:
    String m_saved;
};

// Plain GL state for a quad over the 64 x 48 window (the device's draw operations are not what these tests
// look at): no tests, blending or lighting, identity matrices, the window cleared to opaque black.
inline void ResetQuadState_GL() {
    g_gl.glViewport(0, 0, 64, 48);
    for (GLenum state : {GL_SCISSOR_TEST, GL_DEPTH_TEST, GL_BLEND, GL_ALPHA_TEST, GL_CULL_FACE, GL_LIGHTING}) {
        g_gl.glDisable(state);
    }
    g_gl.glMatrixMode(GL_PROJECTION);
    g_gl.glLoadIdentity();
    g_gl.glMatrixMode(GL_MODELVIEW);
    g_gl.glLoadIdentity();
    g_gl.glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    g_gl.glClear(GL_COLOR_BUFFER_BIT);
}

// A recorded OpenGL device, opened, that the Kernel hands to the buffers and textures while it lives, with a
// resource factory of the engine's kinds when the Kernel has none: both from before its start-up, so that its
// default texture and material are made.
struct KernelGLDevice : RecordedGLDevice {
    KernelGLDevice();
    ~KernelGLDevice();
    std::unique_ptr<ResourceFactory> ownFactory;
    std::unique_ptr<ImageUtils::DecoderPool> ownPool;
    bool opened = false;
};

// A KernelGLDevice standing in for the Kernel's own device while it lives, for tests whose fixture set the Kernel
// up with another device; the Kernel gets its device back afterwards.
struct KernelGLDeviceStandIn {
    KernelGLDeviceStandIn();
    ~KernelGLDeviceStandIn();

    GFXDevice* kernelDevice;
    std::unique_ptr<KernelGLDevice> gl;
};

// A device on the OpenGL driver under the test's own Xvfb, the Kernel's device for the test, with a resource factory
// of the engine's kinds when the Kernel has none; shut down and unset after the test.
class XvfbGLDeviceTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    GLTestSupport::XvfbDisplay m_display;
    std::unique_ptr<ResourceFactory> m_factory;
    std::unique_ptr<GFXDevice> m_device = std::make_unique<GFXDevice>();
};

inline GFXTexture* NewTexture() {
    Resource* resource = nullptr;
    GFXTexture::Create(&resource);
    return static_cast<GFXTexture*>(resource);
}

// Level 0 of a texture as RGBA bytes, rows bottom first.
inline std::vector<uint8_t> ReadTexture(const GFXTexture* texture, uint32_t width, uint32_t height) {
    std::vector<uint8_t> pixels(size_t(width) * height * 4, 0xEE);
    g_gl.glBindTexture(GL_TEXTURE_2D, texture->GetGPUName());
    g_gl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

// A frame buffer of a colour texture and a depth render buffer of the size, for draws that are read back.
class FrameTarget {
public:
    FrameTarget(GFXDevice& device, uint16_t width, uint16_t height)
        : m_device(device), m_color(NewTexture()), m_depth(NewTexture()), m_width(width), m_height(height) {
        m_ok = m_color->Create(width, height, 1, kGFXTextureUsageRenderTarget, 0, 0, nullptr, 0, 1) &&
               m_depth->CreateDepth24(width, height, 1, kGFXTextureUsageRenderBuffer, 0, 0) &&
               device.CreateFBO(m_color, m_depth, nullptr, &m_fbo);
    }
    ~FrameTarget() {
        m_device.DestroyFBO(&m_fbo);
        m_color->Release();
        m_depth->Release();
    }
    FrameTarget(const FrameTarget&) = delete;
    FrameTarget& operator=(const FrameTarget&) = delete;

    bool ok() const { return m_ok; }
    uint32_t fbo() const { return m_fbo; }
    // The colour texture once the draws sent so far are done.
    std::vector<uint8_t> Read() const {
        g_gl.glFinish();
        return ReadTexture(m_color, m_width, m_height);
    }

private:
    GFXDevice& m_device;
    GFXTexture* m_color = nullptr;
    GFXTexture* m_depth = nullptr;
    uint16_t m_width = 0;
    uint16_t m_height = 0;
    uint32_t m_fbo = 0;
    bool m_ok = false;
};

}  // namespace GFXDeviceTestSupport
