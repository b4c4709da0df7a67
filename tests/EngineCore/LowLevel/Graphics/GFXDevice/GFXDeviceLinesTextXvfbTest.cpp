// Texts, curves and sprites on Mesa under the test's own Xvfb, read back from a frame buffer: a text in a white
// font colours its rectangle only, a red-to-blue curve is red at its start and blue at its end, a sprite covers its
// quad, and a white sprite shows the colour of its texture, with or without mip levels.
#include <gtest/gtest.h>

#include <vector>

#include "EngineCore/LowLevel/Graphics/GFXCurve.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceRecords.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceState.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GL/GFXDeviceGL_EntryPoints.h"
#include "EngineCore/LowLevel/Graphics/GFXFont.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXTextureFormat.h"
#include "GFXDeviceTestSupport.h"

namespace GFXDeviceLinesTextXvfbTestFile {

namespace {

using namespace Nalvora::EngineCore;

// The colour has red in the top byte: red 0x20, green 0x40, blue 0x60. It is more than the
// tolerance of Shows away from the white, red and blue that the tests draw, so an untouched pixel
// cannot pass for a drawn one.
constexpr uint32_t kClear = 0x204060FFu;
constexpr uint32_t kSize = 64;

class GFXDeviceLinesTextXvfb : public GFXDeviceTestSupport::XvfbGLDeviceTest {
protected:
    // Clears a 64 x 64 frame buffer, runs the draws with identity matrices and reads the frame back as RGBA rows,
    // bottom row first.
    template <typename Draw>
    std::vector<uint8_t> Render(Draw draw) {
        // When the target, the scene or the binding fails, the vector comes back empty. The tests
        // therefore assert the frame's size before they index into it. A failed ASSERT inside a
        // draw lambda leaves just that lambda, and the frame is still finished and read.
        GFXDevice& device = *m_device;
        GFXDeviceTestSupport::FrameTarget target(device, kSize, kSize);
        std::vector<uint8_t> pixels;
        if (target.ok() && device.BeginScene(1, 1, 1) && device.BindFBO(target.fbo())) {
            device.Clear(1, 1, 1, 1, kClear, 1, 1, 1, 1);
            // With identity matrices a position is already a clip coordinate, which is what the
            // pixel numbers in the tests rest on: x = -0.5 lands on (-0.5 + 1) / 2 * 64 = 16.
            device.GetFrameStateForTests().projectionMatrix = Matrix44();
            device.SetViewMatrix(Matrix44(), nullptr);
            device.SetWorldMatrix(Matrix44(), nullptr);
            draw(device);
            device.EndDraw();
            // The 0xEE filler is more than 2 away from each colour the tests look for, so a pixel
            // that was not read back matches none of them.
            pixels.assign(size_t(kSize) * kSize * 4, 0xEE);
            EXPECT_TRUE(device.ReadFramePixels(0, 0, kSize, kSize, 2, pixels.data()));
            // The frame has to be read before this line, while the test's frame buffer is still
            // the bound one.
            device.UnbindFBO();
            device.EndScene();
        }
        return pixels;
    }
};

// Rows follow each other from the bottom up at 4 bytes a pixel, so (24, 40) starts at byte (40 *
// 64 + 24) * 4 = 10336. There is no bounds check; the frame must be a full one.
const uint8_t* Pixel(const std::vector<uint8_t>& pixels, uint32_t x, uint32_t y) {
    return &pixels[(size_t(y) * kSize + x) * 4];
}

// Whether the pixel shows the colour (red, green, blue) within 2 per channel.
bool Shows(const std::vector<uint8_t>& pixels, uint32_t x, uint32_t y, uint32_t color) {
    const uint8_t* p = Pixel(pixels, x, y);
    for (int c = 0; c < 3; ++c) {
        // The shift runs 24, 16, 8 for red, green and blue. Alpha is not compared, so the low byte
        // of the colour has no effect on the result.
        if (std::abs(int(p[c]) - int((color >> (24 - 8 * c)) & 0xFF)) > 2) return false;
    }
    return true;
}

TEST_F(GFXDeviceLinesTextXvfb, ATextInAWhiteFontColoursItsRectangleOnly) {
    Resource* resource = nullptr;
    ASSERT_TRUE(GFXFont::Create(GFXFont::kKindTexture, &resource));
    GFXFont* font = static_cast<GFXFont*>(resource);
    ASSERT_TRUE(GFXTexture::Create(&resource));
    GFXTexture* texture = static_cast<GFXTexture*>(resource);
    // With all texels white, the result does not depend on which part of the texture the glyph
    // takes.
    std::vector<uint8_t> white(64 * 64 * 4, 0xFF);
    ASSERT_TRUE(texture->Create(64, 64, 1, kGFXTextureUsageStatic, 0, 0, white.data(), kGFXTextureFormatRGBA8, 1));
    font->SetTexture(texture);
    // The test gives up its own reference here, so the draw below relies on the font holding the
    // texture.
    texture->Release();

    // A glyph of half the rectangle's height on a square view, at the top left: pixels 16 to 31 across, rows 32 to
    // 47.
    const float low[2] = {-0.5f, -0.5f};
    const float high[2] = {0.5f, 0.5f};
    const std::vector<uint8_t> frame = Render([&](GFXDevice& device) {
        ASSERT_TRUE(device.Begin2D(false, 1.0f));
        // White is expected although the text colour is half grey: twice 0x7F is 254, which is
        // within the tolerance of 255.
        EXPECT_EQ(device.DrawText(low, high, 0.0f, "a", 0, 0, font, 0x7F7F7FFFu, 0, 0.5f, 1, 4, 0, 0.0f, 0.0f, 0xFFFF,
                                  0, 0, 0xFFFF, 0xFFFF, 0xFFFF, 0.0f, 0.0f, 0.0f, 0.0f, 0),
                  1u);
    });
    ASSERT_EQ(frame.size(), size_t(kSize) * kSize * 4);
    uint32_t lit = 0;
    for (uint32_t y = 0; y < kSize; ++y) {
        for (uint32_t x = 0; x < kSize; ++x) {
            // The rectangle from -0.5 to 0.5 maps to 16 up to, but not including, 48 on both axes.
            // Outside it each pixel must keep the clear colour; inside, white pixels are counted.
            const bool inside = x >= 16 && x < 48 && y >= 16 && y < 48;
            if (!inside) {
                EXPECT_TRUE(Shows(frame, x, y, kClear)) << x << ", " << y;
            } else if (Shows(frame, x, y, 0xFFFFFFFFu)) {
                ++lit;
            }
        }
    }
    // The glyph's square has 16 * 16 = 256 pixels and more than 192 must be white, which leaves
    // room for soft edges. The count alone would also accept a filled rectangle; the clear pixel
    // at (40, 24) rules that out.
    EXPECT_GT(lit, 16u * 16u * 3 / 4) << "the glyph's white";
    EXPECT_TRUE(Shows(frame, 24, 40, 0xFFFFFFFFu));
    EXPECT_TRUE(Shows(frame, 40, 24, kClear)) << "inside the rectangle, beside the glyph";
    font->Release();
    // GL holds an error until it is queried, so asking once at the end also catches what earlier
    // calls, the release included, left behind.
    EXPECT_EQ(g_gl.glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GFXDeviceLinesTextXvfb, ARedToBlueCurveIsRedAtItsStartAndBlueAtItsEnd) {
    GFXCurve curve;
    curve.SetKind(kCurveTypeCatmullRom);
    // On the centres of pixel row 32.
    const float y = (32.5f / 64.0f) * 2.0f - 1.0f;
    // The three points share one y, so the curve stays a straight line on row 32. Its ends at
    // -0.95 and 0.95 map to about 1.6 and 62.4 across, which puts the sampled pixels 3 and 60 just
    // inside them.
    curve.AddPoint(Vector3(-0.95f, y, 0.0f));
    curve.AddPoint(Vector3(0.0f, y, 0.0f));
    curve.AddPoint(Vector3(0.95f, y, 0.0f));
    curve.SetStartColor(0xFF0000FFu);
    curve.SetEndColor(0x0000FFFFu);
    const std::vector<uint8_t> frame = Render([&](GFXDevice& device) {
        ASSERT_TRUE(device.BeginLineDraw());
        EXPECT_TRUE(device.DrawCurve(&curve, 16, 1.0f));
        EXPECT_TRUE(device.EndLineDraw());
    });
    ASSERT_EQ(frame.size(), size_t(kSize) * kSize * 4);
    const uint8_t* start = Pixel(frame, 3, 32);
    const uint8_t* end = Pixel(frame, 60, 32);
    // The limits are loose because the colour already blends a little at the sampled pixels. With
    // an even blend, pixel 3 is about 3 percent along, giving red near 247 and blue near 8.
    EXPECT_GT(start[0], 200);
    EXPECT_LT(start[2], 50);
    EXPECT_LT(end[0], 50);
    EXPECT_GT(end[2], 200);
    EXPECT_TRUE(Shows(frame, 32, 10, kClear)) << "off the line";
}

TEST_F(GFXDeviceLinesTextXvfb, ASpriteCoversItsQuad) {
    // The unit quad: x -0.5 to 0.5 (pixels 16 to 47), y 0 to 1 (rows 32 to 63).
    GFXDevice::SpriteRecord sprite;
    sprite.matrix = Matrix44();
    sprite.color = 0xFF0000FFu;
    const std::vector<uint8_t> frame = Render([&](GFXDevice& device) {
        ASSERT_TRUE(device.BeginSpriteDraw());
        // No texture is passed, so the sprite must show its plain colour.
        EXPECT_TRUE(device.DrawSprites(&sprite, 1, nullptr, 0, 0.0f, 0.0f, 1));
        EXPECT_TRUE(device.EndSpriteDraw());
    });
    ASSERT_EQ(frame.size(), size_t(kSize) * kSize * 4);
    // The samples stay one pixel inside the quad's edges, so rounding at a border cannot decide
    // the result.
    for (uint32_t x : {17u, 32u, 46u}) {
        for (uint32_t y : {33u, 48u, 62u}) EXPECT_TRUE(Shows(frame, x, y, 0xFF0000FFu)) << x << ", " << y;
    }
    for (uint32_t x : {8u, 56u}) EXPECT_TRUE(Shows(frame, x, 48, kClear)) << x;
    // Row 16 is below the quad, whose y starts at 0. A quad centred on the origin would cover this
    // pixel and fail here.
    EXPECT_TRUE(Shows(frame, 32, 16, kClear));
}

TEST_F(GFXDeviceLinesTextXvfb, AWhiteSpriteShowsItsTexturesColourInEveryFilteringMode) {
    // Red 8 x 8 textures: level 0 alone, and the full chain of four levels.
    std::vector<uint8_t> red((64 + 16 + 4 + 1) * 4);
    // The levels lie one after another without padding: 64 + 16 + 4 + 1 = 85 texels, 340 bytes.
    // The texture with one level gets the same pointer and needs just the first 256 bytes.
    for (size_t i = 0; i < red.size(); i += 4) {
        red[i] = 0xFF;
        red[i + 1] = 0;
        red[i + 2] = 0;
        red[i + 3] = 0xFF;
    }
    GFXTexture* textures[2] = {};
    const uint8_t levels[2] = {1, 4};
    for (int i = 0; i < 2; ++i) {
        Resource* resource = nullptr;
        ASSERT_TRUE(GFXTexture::Create(&resource));
        textures[i] = static_cast<GFXTexture*>(resource);
        ASSERT_TRUE(textures[i]->Create(8, 8, 1, kGFXTextureUsageStatic, 0, 0, red.data(), kGFXTextureFormatRGBA8,
                                        levels[i]));
        // The count must be exactly what was asked for; extra generated levels would turn the
        // one-level case into a second run of the full chain.
        ASSERT_EQ(textures[i]->GetMipCount(), levels[i]);
    }
    GFXDevice::SpriteRecord sprite;
    sprite.matrix = Matrix44();
    sprite.color = 0xFFFFFFFFu;
    for (int i = 0; i < 2; ++i) {
        // GL treats a texture as incomplete when its minifying filter wants mip levels it does not
        // have, and then its colour is not sampled. The one-level texture would lose its red if a
        // mode here chose such a filter for it.
        for (uint8_t filtering : {0, 1, 2, 3, 4, 7}) {
            // The casts matter: a uint8_t would be streamed as a character, not as a number.
            SCOPED_TRACE(testing::Message() << int(levels[i]) << " levels, filtering " << int(filtering));
            const std::vector<uint8_t> frame = Render([&](GFXDevice& device) {
                ASSERT_TRUE(device.BeginSpriteDraw());
                EXPECT_TRUE(device.DrawSprites(&sprite, 1, textures[i], 0, 0.0f, 0.0f, filtering));
                EXPECT_TRUE(device.EndSpriteDraw());
            });
            ASSERT_EQ(frame.size(), size_t(kSize) * kSize * 4);
            EXPECT_TRUE(Shows(frame, 32, 48, 0xFF0000FFu)) << int(Pixel(frame, 32, 48)[0]) << ", "
                                                           << int(Pixel(frame, 32, 48)[1]) << ", "
                                                           << int(Pixel(frame, 32, 48)[2]);
            EXPECT_TRUE(Shows(frame, 8, 48, kClear));
        }
    }
    for (GFXTexture* texture : textures) texture->Release();
    EXPECT_EQ(g_gl.glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace

}  // namespace GFXDeviceLinesTextXvfbTestFile
