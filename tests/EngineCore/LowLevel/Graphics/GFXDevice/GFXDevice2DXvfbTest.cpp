// The 2D pass on Mesa under the test's own Xvfb, read back from a frame buffer: a half-scale red quad over the
// left half, a quad turned by a quarter turn on a 4:3 view keeping its size in pixels, and a round rectangle whose
// corners stay in the clear colour.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GL/GFXDeviceGL_EntryPoints.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "GFXDeviceTestSupport.h"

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

}  // namespace
