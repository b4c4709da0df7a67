// Shadow receivers and the ocean on Mesa under the test's own Xvfb, read back from a frame buffer: a quad lying half
// in front of and half behind a cascade's stored depth is darkened to the shadow colour on the far half only, with a
// packed-depth map compared by the receiver program and with a depth texture compared by the texture unit; the
// ocean with a Fresnel bias of 1 and no surface colour shows its reflection map.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceCaps.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceRecords.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GL/GFXDeviceGL_EntryPoints.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"
#include "GFXDeviceTestSupport.h"

namespace GFXDeviceShadowOceanXvfbTestFile {

namespace {

using namespace Nalvora::EngineCore;

constexpr uint32_t kSize = 64;
// The bytes are 64, 96 and 128. On a frame cleared to white the multiplying blend yields just this
// colour in shadow.
constexpr uint32_t kShadowColor = 0x406080FFu;

// The factory hands back a base pointer, and the cast to T is not checked, so T must be the class
// that the factory makes. The caller owns the result.
template <typename T>
T* NewResource(bool (*create)(Resource**)) {
    Resource* resource = nullptr;
    create(&resource);
    return static_cast<T*>(resource);
}

// Vertices of position, normal (0, 0, 1) and texture coordinates, written into a new buffer.
GFXVertexBuffer* NewBuffer(const std::vector<std::array<float, 8>>& vertices) {
    GFXVertexBuffer* buffer = nullptr;
    if (!GFXVertexBuffer::Create(kGFXVertexFormatPositionNormalTexCoord, kGFXBufferUsageStatic, 0,
                                 static_cast<uint32_t>(vertices.size()), &buffer)) {
        return nullptr;
    }
    if (buffer->Lock(kLockModeWrite, 0, 0, 0)) {
        // The copy is raw, so the eight floats must match the vertex format exactly: three for
        // position, three for the normal and two for the coordinates, 32 bytes a vertex.
        std::memcpy(buffer->GetLockPointer(), vertices.data(), vertices.size() * sizeof(vertices[0]));
        buffer->Unlock();
    }
    return buffer;
}

class GFXDeviceShadowOceanXvfb : public GFXDeviceTestSupport::XvfbGLDeviceTest {
protected:
    void SetUp() override {
        XvfbGLDeviceTest::SetUp();
        // A failed ASSERT in the base SetUp only returns from that function. Without this check
        // the lines below would use a device that may not be there.
        if (HasFatalFailure()) return;
        ASSERT_TRUE(m_device->GetCaps().hasVertexPrograms && m_device->GetCaps().hasFragmentPrograms);
        m_target = std::make_unique<GFXDeviceTestSupport::FrameTarget>(*m_device, kSize, kSize);
        ASSERT_TRUE(m_target->ok());
    }
    void TearDown() override {
        // The target was made from the device, so it has to go before the base class takes the
        // device down.
        m_target.reset();
        XvfbGLDeviceTest::TearDown();
    }

    // Begins a frame in the frame buffer cleared to the colour.
    void BeginFrame(uint32_t clearColor) {
        ASSERT_TRUE(m_device->BeginScene(1, 1, 1));
        ASSERT_TRUE(m_device->BindFBO(m_target->fbo()));
        // Clears after the frame buffer is bound, so the colour goes there and not to the window.
        m_device->Clear(1, 1, 1, 0, clearColor, 1, 1, 1, 1);
        // With identity matrices, corners at -1 and 1 span the whole target, and a pixel's
        // position follows directly from the vertex coordinates.
        m_device->SetWorldMatrix(Matrix44(), nullptr);
        m_device->SetViewMatrix(Matrix44(), nullptr);
    }
    // Takes the vertex buffer out of the device, so the test may release it afterwards, then
    // leaves the frame buffer and reads it. The error check comes last and so also covers the
    // reading.
    std::vector<uint8_t> EndFrame() {
        m_device->SetCurrentVertexBuffer(nullptr);
        EXPECT_TRUE(m_device->UnbindFBO());
        EXPECT_TRUE(m_device->EndScene());
        std::vector<uint8_t> pixels = m_target->Read();
        EXPECT_EQ(g_gl.glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        return pixels;
    }
    // Compares red, green and blue with a tolerance of 2 for rounding; alpha is ignored. Pixel
    // (12, 8) starts at byte (8 * 64 + 12) * 4 = 2096.
    static void ExpectPixel(const std::vector<uint8_t>& pixels, uint32_t x, uint32_t y, uint32_t color) {
        const size_t at = (y * kSize + x) * 4;
        for (int c = 0; c < 3; ++c) {
            // The shift goes 24, 16, 8, so 0x406080FF yields 64, 96 and 128.
            const int expected = static_cast<int>((color >> (24 - 8 * c)) & 0xFF);
            EXPECT_LE(std::abs(pixels[at + c] - expected), 2)
                << "pixel (" << x << ", " << y << ") channel " << c << ": " << int(pixels[at + c]) << " for "
                << expected;
        }
    }

    std::unique_ptr<GFXDeviceTestSupport::FrameTarget> m_target;
};

TEST_F(GFXDeviceShadowOceanXvfb, AReceiverHalfBehindTheCascadeDepthIsShadowedOnThatHalfOnly) {
    GFXDevice& device = *m_device;
    // The stored depth is 0.5 everywhere: 128 in the first byte of a packed map, 0.5 in a depth texture.
    GFXTexture* packed = NewResource<GFXTexture>(&GFXTexture::Create);
    std::vector<uint8_t> texels;
    for (int i = 0; i < 4 * 4; ++i) texels.insert(texels.end(), {128, 0, 0, 0});
    ASSERT_TRUE(packed->Create(4, 4, 1, kGFXTextureUsageStatic, 0, 0, texels.data(), kGFXTextureFormatRGBA8, 1));
    GFXTexture* depthMap = NewResource<GFXTexture>(&GFXTexture::Create);
    ASSERT_TRUE(depthMap->CreateDepth24(4, 4, 1, kGFXTextureUsageRenderTarget, 0, 0));
    const std::vector<float> depths(4 * 4, 0.5f);
    g_gl.glBindTexture(GL_TEXTURE_2D, depthMap->GetGPUName());
    g_gl.glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 4, 4, GL_DEPTH_COMPONENT, GL_FLOAT, depths.data());
    // Stops here if the upload failed, so that a bad map is not mistaken for a wrong shadow.
    ASSERT_EQ(g_gl.glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    // The corners are in strip order, and four vertices are enough for both triangles.
    GFXVertexBuffer* quad = NewBuffer({{{-1, -1, 0, 0, 0, 1, 0, 0}},
                                       {{1, -1, 0, 0, 0, 1, 1, 0}},
                                       {{-1, 1, 0, 0, 0, 1, 0, 1}},
                                       {{1, 1, 0, 0, 0, 1, 1, 1}}});
    ASSERT_NE(quad, nullptr);
    // S and T span the quad; the compared depth R runs from 0 on the left edge to 1 on the right.
    Matrix44 planes;
    planes[0] = 0.5f;
    planes[12] = 0.5f;
    planes[5] = 0.5f;
    planes[13] = 0.5f;
    // R becomes 0.5 x + 0.5. The centre of column 12 gets 12.5 / 64, about 0.20, which is in front
    // of the stored 0.5, and column 52 gets about 0.82, which is behind it.
    planes[2] = 0.5f;
    planes[10] = 0.0f;
    planes[14] = 0.5f;

    for (bool programs : {true, false}) {
        SCOPED_TRACE(programs ? "packed depth through the receiver program" : "depth texture through the unit");
        if (!programs) {
            ASSERT_TRUE(device.GetCaps().hasShadowCompare && device.GetCaps().hasDepthTextures);
        }
        device.SetUseVertexPrograms(programs);
        device.SetUseFragmentPrograms(programs);
        // One kind of map is set and the other cleared, so each run has a single cascade that only
        // the path under test can compare.
        device.SetShadowPackedDepthTexture(0, programs ? packed : nullptr);
        device.SetShadowDepthTexture(0, programs ? nullptr : depthMap);
        device.SetShadowColor(kShadowColor);
        // No filtering, so the shadow has a hard edge in the middle of the quad and no soft band
        // reaches the tested columns.
        device.SetShadowPCFSampleCount(0);
        device.SetShadowCascadePlanes(0, planes);
        BeginFrame(0xFFFFFFFFu);
        device.SetCurrentVertexBuffer(quad);
        device.SetPrimitiveType(1);
        ASSERT_TRUE(device.BeginShadowReceiverPass(false, nullptr));
        // Set after the begin, so that they hold for this draw whatever the pass has chosen
        // itself.
        device.SetColorWriteMask(1, 1, 1, 1);
        device.SetDepthTest(1, 0);
        EXPECT_TRUE(device.DrawShadowReceiver(false, nullptr, nullptr, -1.0f, 0.0f, false));
        EXPECT_TRUE(device.EndShadowReceiverPass());
        const std::vector<uint8_t> pixels = EndFrame();
        // Depth varies only with x, so rows near both edges and in the middle must agree.
        for (uint32_t y : {8u, 32u, 56u}) {
            ExpectPixel(pixels, 12, y, 0xFFFFFFFFu);
            ExpectPixel(pixels, 52, y, kShadowColor);
        }
    }

    // The device must let go of the maps before they are released; it stays in use until TearDown.
    device.SetShadowPackedDepthTexture(0, nullptr);
    device.SetShadowDepthTexture(0, nullptr);
    quad->Release();
    packed->Release();
    depthMap->Release();
}

TEST_F(GFXDeviceShadowOceanXvfb, AnOceanWithFullFresnelBiasShowsItsReflectionMap) {
    GFXDevice& device = *m_device;
    device.SetUseVertexPrograms(true);
    device.SetUseFragmentPrograms(true);
    // Each map has one colour throughout, so the result does not depend on where the waves or the
    // projection make the shader sample it.
    auto uniform = [](uint8_t r, uint8_t g, uint8_t b) {
        GFXTexture* texture = NewResource<GFXTexture>(&GFXTexture::Create);
        std::vector<uint8_t> texels;
        for (int i = 0; i < 8 * 8; ++i) texels.insert(texels.end(), {r, g, b});
        texture->Create(8, 8, 1, kGFXTextureUsageStatic, 0, 0, texels.data(), kGFXTextureFormatRGB8, 1);
        return texture;
    };
    GFXTexture* reflection = uniform(30, 160, 90);
    // Far from the reflection in red and green, so even a small share of refraction would exceed
    // the tolerance.
    GFXTexture* refraction = uniform(200, 10, 10);
    // Two separate triangles with the shared corners repeated, because this test leaves the
    // primitive type at the device's default.
    GFXVertexBuffer* surface = NewBuffer({{{-1, -1, 0, 0, 0, 1, 0, 0}},
                                          {{1, -1, 0, 0, 0, 1, 1, 0}},
                                          {{1, 1, 0, 0, 0, 1, 1, 1}},
                                          {{-1, -1, 0, 0, 0, 1, 0, 0}},
                                          {{1, 1, 0, 0, 0, 1, 1, 1}},
                                          {{-1, 1, 0, 0, 0, 1, 0, 1}}});
    ASSERT_NE(surface, nullptr);

    // Black differs clearly from the reflection colour, so a surface that was not drawn cannot
    // pass.
    BeginFrame(0x000000FFu);
    device.SetCurrentVertexBuffer(surface);
    GFXDevice::OceanDrawParameters p;
    p.reflectionMap = reflection;
    p.refractionMap = refraction;
    p.fresnelBias = 1.0f;
    p.surfaceColor = 0xFF00FF00u;  // factor 0: the reflection is not mixed with it
    EXPECT_TRUE(device.DrawOcean(p));
    const std::vector<uint8_t> pixels = EndFrame();
    // The expected bytes 0x1E, 0xA0 and 0x5A are 30, 160 and 90. The two columns lie on either
    // side of the quad's diagonal, so each triangle is tested once.
    for (uint32_t x : {12u, 52u}) ExpectPixel(pixels, x, 20, 0x1EA05AFFu);

    // EndFrame has already taken the surface out of the device, so it can be released here.
    surface->Release();
    reflection->Release();
    refraction->Release();
}

}  // namespace

}  // namespace GFXDeviceShadowOceanXvfbTestFile
