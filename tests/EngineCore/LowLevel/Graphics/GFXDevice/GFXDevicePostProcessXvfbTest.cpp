// Post-processing passes on Mesa under the test's own Xvfb, drawn into frame buffers and read back: copies that
// must come back texel for texel (with and without programs, and through a rectangle texture), the 2 x 2 box
// filter, both blurs against a processor reference of their seven bilinear taps, packed depth unpacked on the
// processor, the depth-aware blur without depth, depth of field around its focus start, and ambient occlusion over
// a plane facing towards and away from the camera.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <vector>

#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceCaps.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GL/GFXDeviceGL_EntryPoints.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "GFXDeviceTestSupport.h"

namespace GFXDevicePostProcessXvfbTestFile {

namespace {

using namespace Nalvora::EngineCore;

using Pixels = std::vector<uint8_t>;  // RGBA, rows bottom first

using GFXDeviceTestSupport::NewTexture;

class GFXDevicePostProcessXvfb : public GFXDeviceTestSupport::XvfbGLDeviceTest {
protected:
    void SetUp() override {
        XvfbGLDeviceTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(m_device->GetCaps().hasVertexPrograms && m_device->GetCaps().hasFragmentPrograms);
        UsePrograms(true);
    }
    void TearDown() override {
        for (GFXTexture* texture : m_textures) texture->Release();
        XvfbGLDeviceTest::TearDown();
    }

    void UsePrograms(bool use) {
        m_device->SetUseVertexPrograms(use);
        m_device->SetUseFragmentPrograms(use);
    }
    // A texture of RGBA pixels (rows bottom first), released with the fixture.
    GFXTexture* Texture(uint16_t width, uint16_t height, const Pixels& pixels) {
        GFXTexture* texture = NewTexture();
        m_textures.push_back(texture);
        EXPECT_TRUE(texture->Create(width, height, 1, kGFXTextureUsageStatic, 0, 0, pixels.data(),
                                    kGFXTextureFormatRGBA8, 1));
        return texture;
    }
    // A depth texture holding the window depths (rows bottom first).
    GFXTexture* DepthTexture(uint16_t size, const std::vector<float>& depths) {
        GFXTexture* texture = NewTexture();
        m_textures.push_back(texture);
        EXPECT_TRUE(texture->CreateDepth24(size, size, 1, kGFXTextureUsageRenderTarget, 0, 0));
        g_gl.glBindTexture(GL_TEXTURE_2D, texture->GetGPUName());
        g_gl.glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, size, size, GL_DEPTH_COMPONENT, GL_FLOAT, depths.data());
        EXPECT_EQ(g_gl.glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        return texture;
    }
    // Clears a width x height frame buffer to the colour, runs the pass inside the bracket (expecting true) and
    // reads the frame back.
    Pixels Render(uint16_t width, uint16_t height, uint32_t clearColor, const std::function<bool()>& pass) {
        GFXDeviceTestSupport::FrameTarget target(*m_device, width, height);
        EXPECT_TRUE(target.ok());
        EXPECT_TRUE(m_device->BeginScene(1, 1, 1));
        EXPECT_TRUE(m_device->BindFBO(target.fbo()));
        m_device->Clear(1, 1, 1, 0, clearColor, 1, 1, 1, 1);
        EXPECT_TRUE(m_device->BeginPostProcess());
        EXPECT_TRUE(pass());
        EXPECT_TRUE(m_device->EndPostProcess());
        Pixels pixels(size_t(width) * height * 4, 0xEE);
        EXPECT_TRUE(m_device->ReadFramePixels(0, 0, width, height, 2, pixels.data()));
        EXPECT_TRUE(m_device->UnbindFBO());
        EXPECT_TRUE(m_device->EndScene());
        return pixels;
    }
    static void ExpectNear(const Pixels& actual, const Pixels& expected, int tolerance, bool withAlpha = true) {
        ASSERT_EQ(actual.size(), expected.size());
        int worst = 0;
        size_t at = 0;
        for (size_t i = 0; i < actual.size(); ++i) {
            if (!withAlpha && i % 4 == 3) continue;
            const int difference = std::abs(int(actual[i]) - int(expected[i]));
            if (difference > worst) {
                worst = difference;
                at = i;
            }
        }
        EXPECT_LE(worst, tolerance) << "byte " << at << " (pixel " << at / 4 << ", channel " << at % 4 << "): "
                                    << int(actual[at]) << " for " << int(expected[at]);
    }

    std::vector<GFXTexture*> m_textures;
};

// Distinct opaque texels.
Pixels Pattern(uint32_t width, uint32_t height) {
    Pixels pixels;
    for (uint32_t i = 0; i < width * height; ++i) {
        pixels.insert(pixels.end(), {uint8_t(i * 37 + 11), uint8_t(i * 91 + 5), uint8_t(255 - i * 13), 255});
    }
    return pixels;
}

TEST_F(GFXDevicePostProcessXvfb, DrawTextureCopiesEveryTexelWithAndWithoutPrograms) {
    const Pixels source = Pattern(4, 4);
    GFXTexture* texture = Texture(4, 4, source);
    for (bool programs : {true, false}) {
        SCOPED_TRACE(programs ? "programs" : "fixed function");
        UsePrograms(programs);
        ExpectNear(Render(4, 4, 0x000000FFu, [&] { return m_device->DrawTexture(texture, 0, 1.0f); }), source, 0);
    }

    // A texture whose sides are not powers of two is a rectangle texture read in texels.
    UsePrograms(true);
    const Pixels wide = Pattern(300, 200);
    GFXTexture* rectangle = Texture(300, 200, wide);
    ASSERT_TRUE(rectangle->GetStateFlags() & kGFXTextureStateNonPowerOfTwo);
    ExpectNear(Render(300, 200, 0x000000FFu, [&] { return m_device->DrawTexture(rectangle, 0, 1.0f); }), wide, 0);
}

TEST_F(GFXDevicePostProcessXvfb, DownsampleAveragesEachTwoByTwoBlock) {
    const Pixels source = Pattern(4, 4);
    GFXTexture* texture = Texture(4, 4, source);
    Pixels expected;
    for (uint32_t by = 0; by < 2; ++by) {
        for (uint32_t bx = 0; bx < 2; ++bx) {
            for (uint32_t c = 0; c < 4; ++c) {
                int sum = 0;
                for (uint32_t dy = 0; dy < 2; ++dy) {
                    for (uint32_t dx = 0; dx < 2; ++dx) sum += source[((by * 2 + dy) * 4 + bx * 2 + dx) * 4 + c];
                }
                expected.push_back(uint8_t((sum + 2) / 4));
            }
        }
    }
    ExpectNear(Render(2, 2, 0x000000FFu, [&] { return m_device->DrawDownsample(texture); }), expected, 1);
}

TEST_F(GFXDevicePostProcessXvfb, BlursMatchTheirSevenBilinearTapsAndKeepUniformImagesUniform) {
    constexpr uint32_t kSize = 32;
    constexpr uint32_t kLine = 13;
    const float offsets[7] = {-2.75f, -1.75f, -0.75f, 0.0f, 0.75f, 1.75f, 2.75f};
    const float weights[7] = {0.05f, 0.1f, 0.2f, 0.3f, 0.2f, 0.1f, 0.05f};
    for (bool vertical : {false, true}) {
        SCOPED_TRACE(vertical ? "vertical" : "horizontal");
        // A white line one texel wide across the blur's axis on black.
        Pixels source(kSize * kSize * 4, 0);
        std::vector<float> line(kSize, 0.0f);
        line[kLine] = 1.0f;
        for (uint32_t y = 0; y < kSize; ++y) {
            for (uint32_t x = 0; x < kSize; ++x) {
                const uint8_t value = (vertical ? y : x) == kLine ? 255 : 0;
                uint8_t* texel = &source[(y * kSize + x) * 4];
                texel[0] = texel[1] = texel[2] = value;
                texel[3] = 255;
            }
        }
        GFXTexture* texture = Texture(kSize, kSize, source);
        // Linear filtering with clamped edges at position p texels from the first texel centre.
        auto sample = [&](float p) {
            p = std::fmax(0.0f, std::fmin(p, float(kSize - 1)));
            const int i = int(std::floor(p));
            const int j = i + 1 < int(kSize) ? i + 1 : i;
            return line[i] + (line[j] - line[i]) * (p - float(i));
        };
        Pixels expected(source.size());
        for (uint32_t y = 0; y < kSize; ++y) {
            for (uint32_t x = 0; x < kSize; ++x) {
                const float at = float(vertical ? y : x);
                float sum = 0.0f;
                for (int t = 0; t < 7; ++t) sum += weights[t] * sample(at + offsets[t]);
                uint8_t* pixel = &expected[(y * kSize + x) * 4];
                pixel[0] = pixel[1] = pixel[2] = uint8_t(std::lround(sum * 255.0f));
                pixel[3] = 255;
            }
        }
        const Pixels blurred = Render(kSize, kSize, 0x000000FFu, [&] {
            return vertical ? m_device->DrawBlurVertical(texture, 0, 1.0f, 1.0f)
                            : m_device->DrawBlurHorizontal(texture, 0, 1.0f, 1.0f);
        });
        ExpectNear(blurred, expected, 2);

        // Without a depth texture the depth-aware blur is the plain blur.
        const Pixels depthAware = Render(kSize, kSize, 0x000000FFu, [&] {
            return vertical ? m_device->DrawDepthAwareBlurVertical(texture, 0, 1.0f, 1.0f, nullptr, 1.0f, 100.0f, 0.1f)
                            : m_device->DrawDepthAwareBlurHorizontal(texture, 0, 1.0f, 1.0f, nullptr, 1.0f, 100.0f,
                                                                     0.1f);
        });
        EXPECT_EQ(depthAware, blurred);
    }

    Pixels uniform;
    for (uint32_t i = 0; i < 16 * 16; ++i) uniform.insert(uniform.end(), {0x50, 0xA0, 0xF0, 0xFF});
    GFXTexture* flat = Texture(16, 16, uniform);
    ExpectNear(Render(16, 16, 0x000000FFu, [&] { return m_device->DrawBlurHorizontal(flat, 0, 1.0f, 2.0f); }),
               uniform, 1);
    ExpectNear(Render(16, 16, 0x000000FFu, [&] { return m_device->DrawBlurVertical(flat, 0, 1.0f, 2.0f); }), uniform,
               1);
}

TEST_F(GFXDevicePostProcessXvfb, PackedDepthUnpacksToEyeDepthOverFar) {
    constexpr uint32_t kSize = 16;
    constexpr float kNear = 1.0f;
    constexpr float kFar = 100.0f;
    std::vector<float> depths(kSize * kSize);
    for (uint32_t i = 0; i < depths.size(); ++i) depths[i] = 0.05f + 0.9f * float(i) / float(depths.size() - 1);
    GFXTexture* depth = DepthTexture(kSize, depths);
    const Pixels packed =
        Render(kSize, kSize, 0x000000FFu, [&] { return m_device->DrawPackedDepth(depth, kNear, kFar); });
    float worst = 0.0f;
    for (uint32_t i = 0; i < depths.size(); ++i) {
        const uint8_t* p = &packed[i * 4];
        const double unpacked = p[0] / 255.0 + p[1] / (255.0 * 255.0) + p[2] / (255.0 * 255.0 * 255.0) +
                                p[3] / (255.0 * 255.0 * 255.0 * 255.0);
        const double eye = kNear * kFar / (kFar - depths[i] * (kFar - kNear));
        worst = std::fmax(worst, float(std::fabs(unpacked - eye / kFar)));
    }
    EXPECT_LT(worst, 1e-3f);
}

TEST_F(GFXDevicePostProcessXvfb, DepthOfFieldWithFocusStartZeroLeavesNearPixelsSharp) {
    constexpr uint32_t kSize = 16;
    Pixels red;
    for (uint32_t i = 0; i < kSize * kSize; ++i) red.insert(red.end(), {255, 0, 0, 255});
    GFXTexture* blurred = Texture(kSize, kSize, red);
    // Window depth 0.5 with near 1 and far 100 lies about 0.02 of the depth range from the camera.
    GFXTexture* depth = DepthTexture(kSize, std::vector<float>(kSize * kSize, 0.5f));
    Pixels green;
    for (uint32_t i = 0; i < kSize * kSize; ++i) green.insert(green.end(), {0, 255, 0, 255});

    // Focus from 0 to 1: nothing is blurred, the sharp (green) frame stays.
    const Pixels sharp = Render(kSize, kSize, 0x00FF00FFu, [&] {
        return m_device->DrawDepthOfField(blurred, 1, 0.999f, depth, 1.0f, 100.0f, 0.0f, 1.0f);
    });
    ExpectNear(sharp, green, 1, false);
    // Focus from 0.5: the near pixel is mostly the blurred (red) one.
    const Pixels near = Render(kSize, kSize, 0x00FF00FFu, [&] {
        return m_device->DrawDepthOfField(blurred, 1, 0.999f, depth, 1.0f, 100.0f, 0.5f, 1.0f);
    });
    EXPECT_GT(near[0], 230);
    EXPECT_LT(near[1], 25);
}

TEST_F(GFXDevicePostProcessXvfb, AmbientOcclusionShowsItsColourOnlyWhereSamplesAreHidden) {
    // A plane facing the camera at a tenth of the far distance: nothing lies in front of its samples.
    constexpr uint16_t kWidth = 60;
    constexpr uint16_t kHeight = 40;
    Pixels depth;
    Pixels normals;
    for (uint32_t i = 0; i < uint32_t(kWidth) * kHeight; ++i) {
        depth.insert(depth.end(), {25, 128, 0, 0});
        normals.insert(normals.end(), {128, 128, 255, 255});
    }
    GFXTexture* packed = Texture(kWidth, kHeight, depth);
    GFXTexture* normalMap = Texture(kWidth, kHeight, normals);
    Matrix44 projection;
    projection.SetPerspective(1.0f, 1.0f, 1.0f, 100.0f, false);
    for (uint32_t samples : {8u, 32u}) {
        SCOPED_TRACE(samples);
        const Pixels occlusion = Render(kWidth, kHeight, 0x000000FFu, [&] {
            return m_device->DrawAmbientOcclusion(0x000000FFu, 0, 1.0f, 0.5f, 1.0f, 0.0f, 1000.0f, 2000.0f, samples,
                                                  packed, normalMap, 1.0f, 100.0f, projection);
        });
        const Pixels white(occlusion.size(), 255);
        ExpectNear(occlusion, white, 2);
    }
    // Turned away from the camera, the samples lie behind the stored depth: the occlusion colour shows.
    Pixels away;
    for (uint32_t i = 0; i < uint32_t(kWidth) * kHeight; ++i) away.insert(away.end(), {128, 128, 0, 255});
    GFXTexture* awayMap = Texture(kWidth, kHeight, away);
    const Pixels occluded = Render(kWidth, kHeight, 0x000000FFu, [&] {
        return m_device->DrawAmbientOcclusion(0xFF0000FFu, 0, 1.0f, 0.5f, 1.0f, 0.0f, 1000.0f, 2000.0f, 8, packed,
                                              awayMap, 1.0f, 100.0f, projection);
    });
    const size_t centre = (size_t(kHeight / 2) * kWidth + kWidth / 2) * 4;
    EXPECT_GE(occluded[centre], 250);
    EXPECT_LT(occluded[centre + 1], 200);
}

}  // namespace

}  // namespace GFXDevicePostProcessXvfbTestFile
