// The text draw over the recording GL library, with a texture font of whole-cell glyphs: what draws and what does
// not, the cursor bar, the display range, right-to-left lines, clipping, justification, blending, the screen-height
// limit and the rotation about the rectangle's centre.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "EngineCore/LowLevel/Core/Text/String.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceCaps.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceRecords.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceState.h"
#include "EngineCore/LowLevel/Graphics/GFXFont.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXTextureFormat.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"
#include "GFXDeviceTestSupport.h"

namespace GFXDeviceTextTestFile {

namespace {

using namespace Nalvora::EngineCore;
using GFXDeviceTestSupport::KernelGLDevice;

// The arguments of a text draw, neutral unless a case sets them: the rectangle (-1, -1) to (1, 1), left and top
// aligned, no cursor.
struct Text {
    float min[2] = {-1.0f, -1.0f};
    float max[2] = {1.0f, 1.0f};
    float angle = 0.0f;
    const char* text = "a";
    uint8_t utf8 = 0;
    uint8_t rightToLeft = 0;
    // Null falls back to the device's default font; with neither, the draw returns 0.
    GFXFont* font = nullptr;
    uint32_t color = 0x7F7F7FFFu;
    uint8_t blend = 0;
    // A fraction of the rectangle's height: 0.1 in the default rectangle, which is 2 high, gives
    // glyphs 0.2 high.
    float height = 1.0f;
    // The cases also use 2, which puts an empty text at the right edge, and 3, which justifies.
    uint8_t alignH = 1;
    uint8_t alignV = 4;
    uint8_t fixedCase = 0;
    float letterSpacing = 0.0f;
    float lineSpacing = 0.0f;
    // 0xFFFF draws no bar. Other values are positions in the text, and a value equal to the text's
    // length stands after the last glyph.
    uint16_t cursor = 0xFFFF;
    uint16_t displayStart = 0;
    // The end is exclusive: a range of 2 to 4 shows glyphs 2 and 3.
    uint16_t displayEnd = 0xFFFF;
    float clipTop = 0.0f;
    float clipBottom = 0.0f;
};

// The arguments that no case varies are held at constants here. The result is the device's own: 1
// even for a null text, 0 when no usable font is found.
uint32_t Draw(GFXDevice& d, const Text& t) {
    return d.DrawText(t.min, t.max, t.angle, t.text, t.utf8, t.rightToLeft, t.font, t.color, t.blend, t.height,
                      t.alignH, t.alignV, t.fixedCase, t.letterSpacing, t.lineSpacing, t.cursor, 0xFFFFFFFFu,
                      t.displayStart, t.displayEnd, 0xFFFF, 0xFFFF, 0.0f, 0.0f, t.clipTop, t.clipBottom, 0);
}

// Position (x, y) and texture coordinate (u, v) of a stream vertex.
struct Vertex {
    // x and y count from the rectangle's min corner, because the world matrix carries the corner
    // itself.
    float x, y, u, v;
};

// Every case runs inside an open 2D frame on a 64 x 48 window. One unit is 32 pixels across but 24
// pixels up, so a square glyph cell is 0.75 times as wide as it is high, for example 0.15 by 0.2.
class GFXDeviceText : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(r.opened);
        ASSERT_NE(r.Context(), nullptr);
        Resource* resource = nullptr;
        ASSERT_TRUE(GFXFont::Create(GFXFont::kKindTexture, &resource));
        font = static_cast<GFXFont*>(resource);
        Resource* textureResource = nullptr;
        ASSERT_TRUE(GFXTexture::Create(&textureResource));
        GFXTexture* texture = static_cast<GFXTexture*>(textureResource);
        // The 16 x 16 cells come to 4 x 4 texels each. Their content does not matter, since the
        // cases look at vertices and state and not at drawn pixels.
        std::vector<uint8_t> pixels(64 * 64 * 4, 0xFF);
        texture->Create(64, 64, 1, kGFXTextureUsageStatic, 0, 0, pixels.data(), kGFXTextureFormatRGBA8, 1);
        font->SetTexture(texture);
        // Gives up the creation reference. The cases still reach the texture through the font, so
        // the font has to keep it alive.
        texture->Release();
        ASSERT_TRUE(Device().Begin2D(false, 1.0f));
        ASSERT_FLOAT_EQ(Aspect(), 0.75f) << "a 64 x 48 window";
    }
    void TearDown() override {
        Device().EndDraw();
        // GoogleTest runs TearDown even after a failed assertion in SetUp, when the font may not
        // have been made yet.
        if (font != nullptr) font->Release();
    }
    GFXDevice& Device() { return *r.device; }
    GFXDeviceContext& Context() { return *r.Context(); }
    float Aspect() { return Device().GetFrameStateForTests().viewportAspect; }
    Text Default() {
        Text t;
        t.font = font;
        return t;
    }
    // The vertices of the last stream batch.
    std::vector<Vertex> Batch() {
        const GFXVertexBuffer* s = Device().GetUtilityVertexBuffer(GFXDevice::kStreamBuffer);
        std::vector<Vertex> out;
        // The range from the batch start to the next free vertex belongs to the latest batch, so
        // this has to be read before another draw moves it.
        for (uint32_t i = Device().GetStreamBatchStart(); i < Device().GetStreamNextVertex(); ++i) {
            float position[3];
            float uv[2];
            // Offsets are in bytes, and copying avoids reading floats through a byte pointer.
            std::memcpy(position, s->GetData() + i * s->GetStride() + s->GetComponentOffset(kGFXVertexPosition),
                        sizeof(position));
            std::memcpy(uv, s->GetData() + i * s->GetStride() + s->GetComponentOffset(kGFXVertexTexCoord0),
                        sizeof(uv));
            out.push_back({position[0], position[1], uv[0], uv[1]});
        }
        return out;
    }
    // A glyph that is not shown keeps its four vertices, all zero, so glyph g still starts at
    // vertex 4 * g. All four corners are checked because a visible glyph may have one corner at
    // the origin. The batch has to hold at least 4 * glyph + 4 vertices.
    static bool IsDegenerate(const std::vector<Vertex>& v, uint32_t glyph) {
        for (uint32_t k = 4 * glyph; k < 4 * glyph + 4; ++k) {
            if (v[k].x != 0 || v[k].y != 0 || v[k].u != 0 || v[k].v != 0) return false;
        }
        return true;
    }
    // Left edge of a glyph's cell in the font texture.
    static float CellU(char c) { return float(uint8_t(c) % 16) / 16.0f; }
    // Rows count from the top of the texture while v grows upwards. 'a' is 97, so row 6 and column
    // 1: its cell begins at u = 0.0625 and spans v from 1 - 7/16 = 0.5625 to 0.625.
    static float CellBottom(char c) { return 1.0f - float(uint8_t(c) / 16 + 1) / 16.0f; }

    // Outlives TearDown, as fixture members are destroyed after it, so the font is released while
    // the device is still there.
    KernelGLDevice r;
    GFXFont* font = nullptr;
};

TEST_F(GFXDeviceText, NothingToDrawAndNoFont) {
    Text t = Default();
    t.text = nullptr;
    // A bar is asked for, so the count of zero below shows that a null text ends the draw before
    // the cursor is reached.
    t.cursor = 0;
    r.gl.ClearCalls();
    EXPECT_EQ(Draw(Device(), t), 1u) << "a null text";
    EXPECT_EQ(r.gl.CountCalls("glDrawArrays"), 0u) << "not even the cursor";

    t = Default();
    t.font = nullptr;
    // The default has to be cleared as well, since a null font would otherwise be replaced by it.
    ASSERT_TRUE(Device().SetDefaultFont(nullptr));
    EXPECT_EQ(Draw(Device(), t), 0u) << "no font and no default font";
    ASSERT_TRUE(Device().SetDefaultFont(font));
    EXPECT_EQ(Draw(Device(), t), 1u) << "the default font";
    // The count runs from the null text onwards, so the refused draw in between added nothing.
    EXPECT_EQ(r.gl.CountCalls("glDrawArrays"), 1u);
    // Cleared again so that the fixture's font is no longer the default in what follows.
    ASSERT_TRUE(Device().SetDefaultFont(nullptr));

    GFXFont* bare = nullptr;
    Resource* resource = nullptr;
    ASSERT_TRUE(GFXFont::Create(GFXFont::kKindTexture, &resource));
    bare = static_cast<GFXFont*>(resource);
    t.font = bare;
    EXPECT_EQ(Draw(Device(), t), 0u) << "a texture font without its texture";
    bare->Release();
}

TEST_F(GFXDeviceText, AnEmptyTextDrawsOnlyTheCursorBar) {
    Text t = Default();
    t.text = "";
    t.cursor = 0;
    t.alignH = 2;
    t.min[1] = -0.5f;
    t.max[1] = 0.5f;
    t.height = 0.5f;
    r.gl.ClearCalls();
    EXPECT_EQ(Draw(Device(), t), 1u);
    EXPECT_EQ(r.gl.CountCalls("glDrawArrays"), 1u);
    // The outline of a box of no width: at max.x, one glyph high (0.5), centred in the rectangle's height.
    const Matrix44& world = Device().GetWorldMatrix();
    // Elements 12 and 13 of the matrix are the translation, 0 and 5 the scales in x and y.
    EXPECT_FLOAT_EQ(world[12], 1.0f);
    // The top alignment of the defaults does not show here: the middle of the rectangle, 0, less
    // half of the 0.5 glyph height gives -0.25, where top alignment would give 0.
    EXPECT_FLOAT_EQ(world[13], -0.25f);
    // A zero x scale flattens the unit box into an upright line.
    EXPECT_FLOAT_EQ(world[0], 0.0f);
    EXPECT_FLOAT_EQ(world[5], 0.5f);
}

TEST_F(GFXDeviceText, TheCursorBarStandsAtItsGlyph) {
    // Glyph height 0.2 (cells 0.15 wide) at the top of the rectangle (-1, -1) to (1, 1): the first line from 0.8 to 1.
    struct Case {
        const char* what;
        const char* text;
        uint8_t rightToLeft;
        uint16_t cursor;
        // Where the lower end of the bar stands in the frame, not relative to the min corner.
        float x, bottom;
    };
    // A line feed takes up a position of its own. In "ab\ncd" cursor 4 comes after a, b, the feed
    // and c, so the bar stands one cell in on the second line, 0.2 below the first. Read right to
    // left, position 0 is the right end of the two cells, 0.3 from the left edge.
    const Case cases[] = {
        {"before the second glyph", "ab", 0, 1, -1.0f + 0.15f, 0.8f},
        {"after the last glyph", "ab", 0, 2, -1.0f + 0.3f, 0.8f},
        {"on the second line", "ab\ncd", 0, 4, -1.0f + 0.15f, 0.6f},
        {"mirrored for right-to-left reading", "ab", 1, 0, -1.0f + 0.3f, 0.8f},
        {"a line without glyphs puts it at the first line's left end", "ab\n", 0, 1, -1.0f, 0.8f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Text t = Default();
        t.text = c.text;
        t.rightToLeft = c.rightToLeft;
        t.cursor = c.cursor;
        t.height = 0.1f;
        ASSERT_EQ(Draw(Device(), t), 1u);
        // The bar is drawn as the outline of a box of no width, stretched over it.
        const Matrix44& world = Device().GetWorldMatrix();
        EXPECT_NEAR(world[12], c.x, 1e-5f);
        EXPECT_NEAR(world[13], c.bottom, 1e-5f);
        EXPECT_NEAR(world[5], 0.2f, 1e-5f);
    }
}

TEST_F(GFXDeviceText, TheDisplayRangeShowsGlyphsWhereTheyStand) {
    Text t = Default();
    t.text = "abcdef";
    t.displayStart = 2;
    t.displayEnd = 4;
    t.height = 0.1f;
    r.gl.ClearCalls();
    ASSERT_EQ(Draw(Device(), t), 1u);
    EXPECT_EQ(r.gl.CountCalls("glDrawArrays"), 1u);
    const std::vector<Vertex> v = Batch();
    // Six glyphs of four vertices: the hidden ones keep their quads, so the visible ones stay at
    // their own index.
    ASSERT_EQ(v.size(), 24u);
    const float cw = 0.2f * Aspect();  // a cell of the glyph height 0.2, whose line stands at 1.8 to 2
    for (uint32_t g : {0u, 1u, 4u, 5u}) EXPECT_TRUE(IsDegenerate(v, g)) << g;
    for (uint32_t g : {2u, 3u}) {
        SCOPED_TRACE(g);
        EXPECT_FALSE(IsDegenerate(v, g));
        // Glyph 2 spans 0.3 to 0.45, just as it would with the whole text shown. Vertex 0 is the
        // bottom left corner and vertex 2 the top right.
        EXPECT_FLOAT_EQ(v[4 * g].x, float(g) * cw);      // left, relative to the min corner
        EXPECT_FLOAT_EQ(v[4 * g + 2].x, float(g + 1) * cw);
        EXPECT_FLOAT_EQ(v[4 * g].y, 1.8f);
        EXPECT_FLOAT_EQ(v[4 * g + 2].y, 2.0f);
        EXPECT_FLOAT_EQ(v[4 * g].u, CellU("abcdef"[g]));
        EXPECT_FLOAT_EQ(v[4 * g].v, CellBottom("abcdef"[g]));
    }
}

TEST_F(GFXDeviceText, RightToLeftLinesAreReversedWithDigitRunsKept) {
    Text t = Default();
    t.text = "ab12";
    t.rightToLeft = 1;
    t.height = 0.1f;
    ASSERT_EQ(Draw(Device(), t), 1u);
    const std::vector<Vertex> v = Batch();
    ASSERT_EQ(v.size(), 16u);
    // The cell is 0.15 wide as in a left-to-right line. The margin checked below comes on top of
    // that, so neighbouring quads overlap by 0.02.
    const float cw = 0.2f * Aspect();
    // A plain reversal would give 21ba. The digits keep their reading order, so 12ba is expected
    // from left to right.
    const char order[4] = {'1', '2', 'b', 'a'};
    for (uint32_t g = 0; g < 4; ++g) {
        SCOPED_TRACE(order[g]);
        EXPECT_FLOAT_EQ(v[4 * g].u, CellU(order[g]));
        EXPECT_FLOAT_EQ(v[4 * g].v, CellBottom(order[g]));
        // Grown by 0.01 on every side.
        EXPECT_FLOAT_EQ(v[4 * g].x, float(g) * cw - 0.01f);
        EXPECT_FLOAT_EQ(v[4 * g].y, 1.8f - 0.01f);
        EXPECT_FLOAT_EQ(v[4 * g + 2].x, float(g + 1) * cw + 0.01f);
        EXPECT_FLOAT_EQ(v[4 * g + 2].y, 2.01f);
    }
}

TEST_F(GFXDeviceText, AClipAtTheTopCutsQuadsAndTextureCoordinates) {
    Text t = Default();
    // The rectangle is 1 high and the height factor stays 1, so the glyph is 1 high as well and
    // the clip values read directly as parts of it.
    t.min[0] = t.min[1] = -0.5f;
    t.max[0] = t.max[1] = 0.5f;
    t.clipTop = 0.5f;
    ASSERT_EQ(Draw(Device(), t), 1u);
    const std::vector<Vertex> v = Batch();
    ASSERT_EQ(v.size(), 4u);
    // Corners: bottom left, top left, top right, bottom right; y relative to the min corner, the middle at 0.5.
    EXPECT_FLOAT_EQ(v[0].y, 0.0f);
    EXPECT_FLOAT_EQ(v[1].y, 0.5f);
    EXPECT_FLOAT_EQ(v[0].v, CellBottom('a'));
    // A whole cell is 1/16 high in the texture, so half a glyph keeps half of that: v ends at
    // 0.5625 + 0.03125 = 0.59375. Cutting the quad without this would squeeze the whole glyph into
    // the rest.
    EXPECT_FLOAT_EQ(v[1].v, CellBottom('a') + 0.5f / 16.0f);
    // The same at the bottom.
    t.clipTop = 0.0f;
    t.clipBottom = 0.25f;
    ASSERT_EQ(Draw(Device(), t), 1u);
    const std::vector<Vertex> w = Batch();
    EXPECT_FLOAT_EQ(w[0].y, 0.25f);
    // The lower edge moves up by a quarter of the glyph and v by a quarter of the cell, to
    // 0.578125, while the top edge stays at 1.
    EXPECT_FLOAT_EQ(w[0].v, CellBottom('a') + 0.25f / 16.0f);
    EXPECT_FLOAT_EQ(w[1].y, 1.0f);
}

TEST_F(GFXDeviceText, JustifyStretchesEveryLineButTheLastAndThoseBeforeALineFeed) {
    // Glyph height 0.5 (cell 0.375 wide) in a box 2 wide: 5.33 cells per line.
    struct Case {
        const char* text;
        // Spaces inside a line count as glyphs, but the space at a wrap and the line feed leave no
        // quad. "aa aa aa" therefore gives 5 and 2 from its eight characters.
        std::vector<uint32_t> lineLengths;  // glyphs per line
        std::vector<bool> stretched;
    };
    const Case cases[] = {
        {"aa aa aa", {5, 2}, {true, false}},
        {"aa\naa aa aa", {2, 5, 2}, {false, true, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Text t = Default();
        t.text = c.text;
        t.height = 0.25f;
        t.alignH = 3;
        ASSERT_EQ(Draw(Device(), t), 1u);
        const std::vector<Vertex> v = Batch();
        // The batch holds the quads of all lines one after another, so each line starts right
        // after the last glyph of the one before.
        uint32_t first = 0;
        for (size_t line = 0; line < c.lineLengths.size(); ++line) {
            const uint32_t last = first + c.lineLengths[line] - 1;
            // Guards the read below, which takes the top right corner of the line's last glyph.
            ASSERT_LT(4 * last + 2, v.size());
            const float right = v[4 * last + 2].x;
            // Five cells cover 1.875 and are stretched to the full 2. A line of two keeps its
            // natural 2 x 0.375 = 0.75.
            const float expected = c.stretched[line] ? 2.0f : float(c.lineLengths[line]) * 0.5f * Aspect();
            EXPECT_NEAR(right, expected, 1e-5f) << "line " << line;
            first = last + 1;
        }
    }
}

TEST_F(GFXDeviceText, BlendModesSetTheFactorsOrKeepThem) {
    struct Case {
        uint8_t blend;
        uint32_t source, destination;
    };
    // Mode 5 sets no factors, so its row expects the One and One that are put in place before the
    // draw.
    const Case cases[] = {
        {0, kGFXBlendSourceAlpha, kGFXBlendInvSourceAlpha},
        {1, kGFXBlendZero, kGFXBlendSourceColor},
        {2, kGFXBlendSourceAlpha, kGFXBlendOne},
        {5, kGFXBlendOne, kGFXBlendOne},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.blend));
        // Blending starts switched off, so the check after the draw shows that the text draw
        // enables it for each of these modes, even for the one that leaves the factors alone.
        Context().SetState(kGFXStateBlendEnable, 0);
        Context().SetState(kGFXStateBlendSource, kGFXBlendOne);
        Context().SetState(kGFXStateBlendDestination, kGFXBlendOne);
        Text t = Default();
        t.blend = c.blend;
        ASSERT_EQ(Draw(Device(), t), 1u);
        EXPECT_EQ(Context().GetDesiredState(kGFXStateBlendEnable), 1u);
        EXPECT_EQ(Context().GetDesiredState(kGFXStateBlendSource), c.source);
        EXPECT_EQ(Context().GetDesiredState(kGFXStateBlendDestination), c.destination);
        EXPECT_EQ(Context().GetStage(0).texture, font->GetTexture()->GetGPUName());
    }
}

TEST_F(GFXDeviceText, WithoutTheFixedFunctionPipelineTheTextProgramsCarryTheColour) {
    GFXDeviceCaps caps = Device().GetCaps();
    caps.hasFixedFunctionPipeline = 0;
    Device().SetCapsForTests(caps);
    // SetUp began its frame under the old caps, so the frame is begun anew with the changed ones.
    ASSERT_TRUE(Device().Begin2D(false, 1.0f));
    // Looks a program up by its key and gives 0 when the cache has none; index is read only after
    // a successful find.
    auto fragmentId = [&](uint32_t key) {
        uint32_t index;
        auto& cache = Device().GetFragmentPrograms(kGFXProgramsSpecial);
        return cache.Find(key, index) ? cache.GetValueAt(index).id : 0u;
    };
    // Pairs a blend mode with the key of the fragment program it has to use: mode 0 with 40, mode
    // 1 with 55.
    for (const auto& c : {std::make_pair(uint8_t(0), 40u), std::make_pair(uint8_t(1), 55u)}) {
        SCOPED_TRACE(int(c.first));
        Text t = Default();
        t.blend = c.first;
        t.color = 0x80402000u;
        ASSERT_EQ(Draw(Device(), t), 1u);
        // Checked first, because a missing program gives 0 and would match a context that has no
        // program set.
        EXPECT_NE(fragmentId(c.second), 0u);
        EXPECT_EQ(Context().GetFragmentProgram(), fragmentId(c.second));
        EXPECT_EQ(Context().GetDesiredState(kGFXStateTextureFactor), 0x80402000u) << "not doubled";
        // Constants 0 and 1 are bound to registers 64 and 65; the second has to be neutral, four
        // ones.
        EXPECT_EQ(Context().GetProgramConstantRegister(0), 64);
        EXPECT_EQ(Context().GetProgramConstantRegister(1), 65);
        const float* scale = Context().GetProgramConstant(1);
        EXPECT_EQ(std::vector<float>(scale, scale + 4), (std::vector<float>{1, 1, 1, 1}));
    }
}

TEST_F(GFXDeviceText, ATextTallerThanTheScreenLaysOutTheLinesThatFitPlusTwo) {
    // Twenty lines of glyph height 0.5 in a rectangle 5 high: four lines fill the screen's height of 2.
    std::string text;
    // The first line gets no line feed in front, which would add an empty line at the top.
    for (int i = 0; i < 20; ++i) text += i == 0 ? "a" : "\na";
    Text t = Default();
    t.text = text.c_str();
    t.min[1] = -4.0f;
    t.max[1] = 1.0f;
    t.height = 0.1f;
    ASSERT_EQ(Draw(Device(), t), 1u);
    // Four lines of 0.5 fill the height of 2 and two more are laid out, with one glyph on each: 24
    // vertices instead of the 80 of all twenty lines.
    EXPECT_EQ(Batch().size(), 6u * 4u);
}

TEST_F(GFXDeviceText, ARotationTurnsAboutTheCentreWithoutDistortion) {
    Text t = Default();
    t.min[0] = -0.5f;
    t.min[1] = -0.25f;
    t.max[0] = 0.5f;
    t.max[1] = 0.75f;
    t.angle = 1e-7f;
    ASSERT_EQ(Draw(Device(), t), 1u);
    // The same reference is read again after the second draw, so it has to show the device's
    // current matrix and not a copy of the first one.
    const Matrix44& world = Device().GetWorldMatrix();
    EXPECT_FLOAT_EQ(world[0], 1.0f) << "no rotation below 1e-6";
    EXPECT_FLOAT_EQ(world[12], -0.5f);
    EXPECT_FLOAT_EQ(world[13], -0.25f);

    // The angle is in radians; this is a quarter turn.
    t.angle = 3.14159265f / 2.0f;
    ASSERT_EQ(Draw(Device(), t), 1u);
    // Points are given relative to the min corner; the centre (0, 0.25) stays where it is.
    const Vector3 centre = world.TransformPoint(Vector3(0.5f, 0.5f, 0.0f));
    EXPECT_NEAR(centre.x, 0.0f, 1e-6f);
    EXPECT_NEAR(centre.y, 0.25f, 1e-6f);
    // A step of d to the right turns into a vertical step of the same pixels: d / aspect in the frame's units.
    const float d = 0.3f;
    const Vector3 turned = world.TransformPoint(Vector3(0.5f + d, 0.5f, 0.0f));
    EXPECT_NEAR(turned.x, 0.0f, 1e-6f);
    // 0.3 across is 9.6 pixels, and 9.6 pixels upwards are 0.3 / 0.75 = 0.4 units. The absolute
    // value leaves the direction of the turn open.
    EXPECT_NEAR(std::fabs(turned.y - 0.25f), d / Aspect(), 1e-5f);
}

// Appends the UTF-8 form of a code point below 0x800.
void AppendUTF8(std::string& text, uint32_t code) {
    if (code < 0x80) {
        text += char(code);
    } else {
        // The first byte carries the upper five bits and the second the lower six: 0x100 becomes
        // 0xC4 0x80. From 0x800 on the upper part would no longer fit.
        text += char(0xC0 | (code >> 6));
        text += char(0x80 | (code & 0x3F));
    }
}

TEST_F(GFXDeviceText, ADynamicFontDrawsOnceForEachGlyphPage) {
    Resource* resource = nullptr;
    ASSERT_TRUE(GFXFont::Create(GFXFont::kKindDynamic, &resource));
    GFXFont* dynamic = static_cast<GFXFont*>(resource);
    ASSERT_TRUE(dynamic->LoadFontFile(String("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf")));
    // Small pages, set before any glyph is prepared, let the characters below spill over several
    // of them.
    dynamic->SetPageSize(128);
    // "A" on page 0, then enough other characters to fill pages 0 to 2 and open page 3.
    ASSERT_TRUE(dynamic->PrepareDynamicGlyphs("A", 1, true));
    std::string many;
    // Covers 0x100 to 0x4FF, 1024 code points of two bytes each, within the range AppendUTF8 can
    // write.
    for (uint32_t code = 0x100; code < 0x100 + 4 * 256; ++code) AppendUTF8(many, code);
    ASSERT_TRUE(dynamic->PrepareDynamicGlyphs(many.c_str(), uint32_t(many.size()), true));
    uint32_t onPage3 = 0;
    // The bits of a glyph index above the low eight are its page. The search stops at the first
    // character on page 3, and onPage3 stays 0 if there is none.
    for (uint32_t code = 0x100; code < 0x100 + 4 * 256 && onPage3 == 0; ++code) {
        if ((dynamic->GetGlyphIndex(code) >> 8) == 3) onPage3 = code;
    }
    ASSERT_NE(onPage3, 0u);
    ASSERT_EQ(dynamic->GetGlyphIndex('A') >> 8, 0);
    std::string text = "A";
    AppendUTF8(text, onPage3);

    Text t = Default();
    t.font = dynamic;
    t.text = text.c_str();
    // The second character takes two bytes, so the text has to be read as UTF-8.
    t.utf8 = 1;
    t.height = 0.1f;
    r.gl.ClearCalls();
    ASSERT_EQ(Draw(Device(), t), 1u);
    // One draw for page 0 and one for page 3; pages 1 and 2 hold no glyph of this text and cost no
    // draw.
    EXPECT_EQ(r.gl.CountCalls("glDrawArrays"), 2u);
    // The page-3 batch follows the page-0 batch; each holds both glyphs, the other page's one degenerate.
    const std::vector<Vertex> page3 = Batch();
    ASSERT_EQ(page3.size(), 8u);
    EXPECT_TRUE(IsDegenerate(page3, 0));
    EXPECT_FALSE(IsDegenerate(page3, 1));
    const GFXVertexBuffer* s = Device().GetUtilityVertexBuffer(GFXDevice::kStreamBuffer);
    // Batch() sees just the latest batch. The one before it lies directly in front in the stream
    // buffer, two glyphs or 8 vertices back.
    const uint32_t page0Start = Device().GetStreamBatchStart() - 8;
    bool degenerate = true;
    // Vertices 4 to 7 are the second glyph, the one on page 3.
    for (uint32_t k = 4; k < 8; ++k) {
        float position[3];
        std::memcpy(position,
                    s->GetData() + (page0Start + k) * s->GetStride() + s->GetComponentOffset(kGFXVertexPosition),
                    sizeof(position));
        degenerate = degenerate && position[0] == 0 && position[1] == 0;
    }
    EXPECT_TRUE(degenerate) << "the page-3 glyph in the page-0 batch";
    EXPECT_EQ(Context().GetStage(0).texture, dynamic->GetPage(3)->texture->GetGPUName()) << "the last page";
    dynamic->Release();
}

}  // namespace

}  // namespace GFXDeviceTextTestFile
