// Lit draws on Mesa under the test's own Xvfb: a textured quad lit by one directional light, drawn by the light
// passes into a frame buffer, reads back twice texture x diffuse x N.L, through the generated programs and through
// the fixed-function combiners alike.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GL/GFXDeviceGL_EntryPoints.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"
#include "GFXDeviceTestSupport.h"

namespace {

using namespace Nalvora::EngineCore;
using GFXDeviceTestSupport::OpenGLDevice;
using GLTestSupport::XvfbDisplay;

constexpr uint32_t kSize = 64;
constexpr uint8_t kTexel[3] = {200, 100, 50};
constexpr uint32_t kDiffuse = 0x808080FFu;
// The light travels down and away from the viewer: N.L = 0.6 on a quad facing the viewer.
constexpr float kLightDirection[3] = {0.0f, -0.8f, -0.6f};

template <typename T>
T* NewResource(bool (*create)(Resource**)) {
    Resource* resource = nullptr;
    create(&resource);
    return static_cast<T*>(resource);
}

class GFXDeviceLitDrawXvfb : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_display.Start());
        Kernel* kernel = Kernel::GetInstance();
        if (kernel->GetResourceFactory() == nullptr) {
            m_factory = std::make_unique<ResourceFactory>();
            kernel->SetResourceFactoryForTests(m_factory.get());
        }
        kernel->SetGraphicDeviceForTests(m_device.get());
        ASSERT_TRUE(OpenGLDevice(*m_device));
        ASSERT_TRUE(m_device->GetCaps().hasVertexPrograms && m_device->GetCaps().hasFragmentPrograms);
        ASSERT_TRUE(m_device->GetCaps().hasTextureEnvCombine);
    }
    void TearDown() override {
        m_device->Shutdown();
        Kernel::GetInstance()->SetGraphicDeviceForTests(nullptr);
        if (m_factory) Kernel::GetInstance()->SetResourceFactoryForTests(nullptr);
    }

    XvfbDisplay m_display;
    std::unique_ptr<ResourceFactory> m_factory;
    std::unique_ptr<GFXDevice> m_device = std::make_unique<GFXDevice>();
};

// A quad over the whole view as a strip facing the viewer: position, normal (0, 0, 1), texture coordinates.
GFXVertexBuffer* NewQuad() {
    GFXVertexBuffer* quad = nullptr;
    if (!GFXVertexBuffer::Create(kGFXVertexFormatPositionNormalTexCoord, kGFXBufferUsageStatic, 0, 4, &quad)) {
        return nullptr;
    }
    const float vertices[4][8] = {{-1, -1, 0, 0, 0, 1, 0, 0},
                                  {1, -1, 0, 0, 0, 1, 1, 0},
                                  {-1, 1, 0, 0, 0, 1, 0, 1},
                                  {1, 1, 0, 0, 0, 1, 1, 1}};
    if (quad->Lock(kLockModeWrite, 0, 0, 0)) {
        std::memcpy(quad->GetLockPointer(), vertices, sizeof(vertices));
        quad->Unlock();
    }
    return quad;
}

TEST_F(GFXDeviceLitDrawXvfb, ATexturedQuadLitByOneDirectionalLightReadsBackTheLightingFormula) {
    GFXDevice& device = *m_device;
    GFXTexture* color = NewResource<GFXTexture>(&GFXTexture::Create);
    GFXTexture* depth = NewResource<GFXTexture>(&GFXTexture::Create);
    ASSERT_TRUE(color->Create(kSize, kSize, 1, kGFXTextureUsageRenderTarget, 0, 0, nullptr, 0, 1));
    ASSERT_TRUE(depth->CreateDepth24(kSize, kSize, 1, kGFXTextureUsageRenderBuffer, 0, 0));
    uint32_t fbo = 0;
    ASSERT_TRUE(device.CreateFBO(color, depth, nullptr, &fbo));

    GFXTexture* texture = NewResource<GFXTexture>(&GFXTexture::Create);
    std::vector<uint8_t> texels;
    for (int i = 0; i < 8 * 8; ++i) texels.insert(texels.end(), kTexel, kTexel + 3);
    ASSERT_TRUE(texture->Create(8, 8, 1, kGFXTextureUsageStatic, 0, 0, texels.data(), kGFXTextureFormatRGB8, 1));
    GFXMaterial* material = NewResource<GFXMaterial>(&GFXMaterial::Create);
    material->SetEffectMap0Texture(texture);
    material->SetEffectMapBlendMode(1);
    material->SetDiffuseColor(kDiffuse);
    material->SetAmbientColor(0x000000FFu);
    GFXVertexBuffer* quad = NewQuad();
    ASSERT_NE(quad, nullptr);
    GFXDevice::LightRecord light = {2, 0, {kLightDirection[0], kLightDirection[1], kLightDirection[2]}, 0,
                                    0xFFFFFFFFu};

    // 2 x texture x diffuse x N.L, per channel in bytes.
    const float lighting = 2.0f * (0x80 / 255.0f) * 0.6f;
    for (bool programs : {true, false}) {
        SCOPED_TRACE(programs ? "generated programs" : "fixed function");
        device.SetUseVertexPrograms(programs);
        device.SetUseFragmentPrograms(programs);
        ASSERT_TRUE(device.BeginScene(1, 1, 1));
        ASSERT_TRUE(device.BindFBO(fbo));
        device.Clear(1, 1, 1, 0, 0x204060FFu, 1, 1, 1, 1);  // a colour the quad must cover
        device.AddLight(&light);
        device.SetWorldMatrix(Matrix44(), nullptr);
        device.SetCurrentMaterial(material);
        device.SetCurrentVertexBuffer(quad);
        device.SetPrimitiveType(1);
        EXPECT_TRUE(device.DrawLightPasses(GFXDeviceContext::GetCurrent(), 0.0f, 0, false));
        device.SetCurrentMaterial(nullptr);
        device.SetCurrentVertexBuffer(nullptr);
        device.ClearLightLists();
        ASSERT_TRUE(device.UnbindFBO());
        ASSERT_TRUE(device.EndScene());
        g_gl.glFinish();

        std::vector<uint8_t> pixels(kSize * kSize * 4, 0xEE);
        g_gl.glBindTexture(GL_TEXTURE_2D, color->GetGPUName());
        g_gl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        for (size_t pixel : {size_t(kSize * kSize / 2 + kSize / 2), size_t(5 * kSize + 5)}) {
            for (int c = 0; c < 3; ++c) {
                const float expected = kTexel[c] * lighting;
                EXPECT_LE(std::abs(pixels[pixel * 4 + c] - expected), 2.0f)
                    << "pixel " << pixel << " channel " << c << ": " << int(pixels[pixel * 4 + c]) << " for "
                    << expected;
            }
        }
        EXPECT_EQ(g_gl.glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }

    device.DestroyFBO(&fbo);
    quad->Release();
    material->Release();
    texture->Release();
    color->Release();
    depth->Release();
}

}  // namespace
