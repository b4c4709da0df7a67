// The 2D pass on Mesa under the test's own Xvfb, read back from a frame buffer: a half-scale red quad over the
// left half, a quad turned by a quarter turn on a 4:3 view keeping its size in pixels, and a round rectangle whose
// corners stay in the clear colour; draws collected into batches match the same draws made one by one.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GL/GFXDeviceGL_EntryPoints.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "GFXDeviceTestSupport.h"

namespace GFXDevice2DXvfbTestFile {

namespace {

using namespace Nalvora::EngineCore;

constexpr uint32_t kClear = 0x204060FFu;
constexpr uint32_t kHalfRed = 0x7F0000FFu;

class GFXDevice2DXvfb : public GFXDeviceTestSupport::XvfbGLDeviceTest {
protected:
    // Clears a frame buffer of the size, runs the 2D draws in a pass and reads the frame back as RGBA rows,
    // bottom row first.
    template <typename Draw>
    std::vector<uint8_t> Render(uint16_t width, uint16_t height, Draw draw) {
        GFXDevice& device = *m_device;
        GFXDeviceTestSupport::FrameTarget target(device, width, height);
        std::vector<uint8_t> pixels;
        if (target.ok() && device.BeginScene(1, 1, 1) && device.BindFBO(target.fbo())) {
            device.Clear(1, 1, 1, 1, kClear, 1, 1, 1, 1);
            EXPECT_TRUE(device.Begin2D(false, 1.0f));
            draw(device);
            device.EndDraw();
            pixels.assign(size_t(width) * height * 4, 0xEE);
            EXPECT_TRUE(device.ReadFramePixels(0, 0, width, height, 2, pixels.data()));
            device.UnbindFBO();
            device.EndScene();
        }
        return pixels;
    }
};

// Whether the pixel shows the colour (red, green, blue) within 2 per channel.
bool Shows(const std::vector<uint8_t>& pixels, uint32_t width, uint32_t x, uint32_t y, uint32_t color) {
    const uint8_t* p = &pixels[(size_t(y) * width + x) * 4];
    for (int c = 0; c < 3; ++c) {
        if (std::abs(int(p[c]) - int((color >> (24 - 8 * c)) & 0xFF)) > 2) return false;
    }
    return true;
}

bool IsRed(const std::vector<uint8_t>& pixels, uint32_t width, uint32_t x, uint32_t y) {
    return Shows(pixels, width, x, y, 0xFE0000FFu);  // half-scale 0x7F shows doubled
}

TEST_F(GFXDevice2DXvfb, AHalfScaleRedQuadCoversTheLeftHalf) {
    const std::vector<uint8_t> frame = Render(64, 64, [](GFXDevice& device) {
        EXPECT_TRUE(device.DrawQuad(Vector2(-1, -1), Vector2(0, 1), 0.0f, true, kHalfRed, 0, nullptr, 0, 0, 0, 0, 0, 0,
                                    1, 1, true, true, 4));
    });
    ASSERT_EQ(frame.size(), 64u * 64u * 4u);
    for (uint32_t y : {1u, 32u, 62u}) {
        for (uint32_t x : {1u, 16u, 30u}) EXPECT_TRUE(IsRed(frame, 64, x, y)) << x << ", " << y;
        for (uint32_t x : {33u, 48u, 62u}) EXPECT_TRUE(Shows(frame, 64, x, y, kClear)) << x << ", " << y;
    }
    EXPECT_EQ(g_gl.glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GFXDevice2DXvfb, AQuarterTurnOnA4By3ViewKeepsTheQuadsSizeInPixels) {
    // 16 x 32 pixels centred on a 64 x 48 view, turned: 32 pixels wide and 16 high.
    const float halfWidth = 8.0f / 32.0f;
    const float halfHeight = 16.0f / 24.0f;
    for (float angle : {0.0f, 1.5707964f}) {
        SCOPED_TRACE(angle);
        const std::vector<uint8_t> frame = Render(64, 48, [&](GFXDevice& device) {
            EXPECT_TRUE(device.DrawQuad(Vector2(-halfWidth, -halfHeight), Vector2(halfWidth, halfHeight), angle, true,
                                        kHalfRed, 0, nullptr, 0, 0, 0, 0, 0, 0, 1, 1, true, true, 4));
        });
        ASSERT_EQ(frame.size(), 64u * 48u * 4u);
        uint32_t row = 0;
        uint32_t column = 0;
        for (uint32_t x = 0; x < 64; ++x) row += IsRed(frame, 64, x, 24) ? 1 : 0;
        for (uint32_t y = 0; y < 48; ++y) column += IsRed(frame, 64, 32, y) ? 1 : 0;
        const bool turned = angle != 0.0f;
        EXPECT_NEAR(double(row), turned ? 32.0 : 16.0, 1.0);
        EXPECT_NEAR(double(column), turned ? 16.0 : 32.0, 1.0);
    }
}

TEST_F(GFXDevice2DXvfb, ARoundRectangleLeavesItsCornersInTheClearColour) {
    const std::vector<uint8_t> frame = Render(64, 64, [](GFXDevice& device) {
        EXPECT_TRUE(device.DrawRoundRectangle(Vector2(-1, -1), Vector2(1, 1), 0.0f, true, kHalfRed, 0, nullptr, 0, 0,
                                              0, 0, 0, 0, 1, 1, true, true, 4, 0.5f));
    });
    ASSERT_EQ(frame.size(), 64u * 64u * 4u);
    for (uint32_t x : {0u, 1u, 62u, 63u}) {
        for (uint32_t y : {0u, 1u, 62u, 63u}) EXPECT_TRUE(Shows(frame, 64, x, y, kClear)) << x << ", " << y;
    }
    for (uint32_t x : {1u, 32u, 62u}) EXPECT_TRUE(IsRed(frame, 64, x, 32)) << "the straight sides reach the edge";
    EXPECT_TRUE(IsRed(frame, 64, 32, 1));
    EXPECT_TRUE(IsRed(frame, 64, 12, 12)) << "inside the corner's arc";
}

TEST_F(GFXDevice2DXvfb, CollectedDrawsGiveTheSamePixelsAsDrawsOneByOne) {
    // Two textures, one with alpha, so that the state changes between runs of quads.
    GFXTexture* textures[2] = {GFXDeviceTestSupport::NewTexture(), GFXDeviceTestSupport::NewTexture()};
    std::vector<uint8_t> texels(8 * 8 * 4);
    for (size_t i = 0; i < texels.size(); ++i) texels[i] = static_cast<uint8_t>(i * 37 + 11);
    ASSERT_TRUE(textures[0]->Create(8, 8, 1, kGFXTextureUsageStatic, 0, 0, texels.data(), kGFXTextureFormatRGB8, 1));
    ASSERT_TRUE(textures[1]->Create(8, 8, 1, kGFXTextureUsageStatic, 0, 0, texels.data(), kGFXTextureFormatRGBA8, 1));
    // 900 overlapping translucent shapes (more than one stream buffer holds as triangles): plain, cropped and
    // turned quads in runs of equal state, lines, and now and then an ellipse or an outline between them.
    auto draw = [&](GFXDevice& device, bool collect) {
        device.Collect2DDraws(collect);
        for (int i = 0; i < 900; ++i) {
            const float x = -1.0f + 0.037f * float(i % 53);
            const float y = -1.0f + 0.11f * float((i / 53) % 17);
            const Vector2 p0(x, y);
            const Vector2 p1(x + 0.3f, y + 0.25f);
            const uint32_t color = (i / 7) % 2 == 0 ? 0x7F3F1F80u : 0x207F3FC0u;
            GFXTexture* texture = (i / 5) % 3 == 2 ? nullptr : textures[(i / 5) % 3];
            const float angle = i % 3 == 2 ? 0.3f + 0.01f * float(i % 11) : 0.0f;
            const float inset = i % 3 == 1 ? 0.2f : 0.0f;
            const uint8_t blend = uint8_t((i / 50) % 3);
            if (i % 97 == 40) {
                EXPECT_TRUE(device.DrawEllipse(p0, p1, 0.0f, true, color, blend, texture, 0, 0, 0, 0, 0, 0, 1, 1, true,
                                               true, 4, 0.0f, 6.2831855f));
            } else if (i % 89 == 30) {
                EXPECT_TRUE(device.DrawQuad(p0, p1, angle, false, color, blend, nullptr, 0, 0, 0, 0, 0, 0, 1, 1, true,
                                            true, 4));
            } else if (i % 13 == 6) {
                EXPECT_TRUE(device.DrawLine(p0, p1, color, blend));
            } else {
                EXPECT_TRUE(device.DrawQuad(p0, p1, angle, true, color, blend, texture, inset, 0.1f * inset, 0, inset,
                                            0.1f, 0.2f, 0.7f, 0.6f, true, false, i % 4 == 0 ? 3 : 4));
            }
        }
    };
    const std::vector<uint8_t> oneByOne = Render(96, 72, [&](GFXDevice& device) { draw(device, false); });
    const std::vector<uint8_t> collected = Render(96, 72, [&](GFXDevice& device) { draw(device, true); });
    ASSERT_EQ(oneByOne.size(), 96u * 72u * 4u);
    ASSERT_EQ(collected.size(), oneByOne.size());
    size_t differing = 0;
    for (size_t i = 0; i < oneByOne.size(); ++i) differing += oneByOne[i] != collected[i] ? 1 : 0;
    EXPECT_EQ(differing, 0u);
    for (GFXTexture* texture : textures) texture->Release();
}

}  // namespace

}  // namespace GFXDevice2DXvfbTestFile
