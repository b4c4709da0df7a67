// Coloured lines and sprites over the recording GL library: curve colours and sample counts, the colour ring, the
// grid's vertices and colours, sprite batches, the unit quad, the sway and the sprite texture stage.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "EngineCore/LowLevel/Graphics/GFXCurve.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceCaps.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceRecords.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceState.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXTextureFormat.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"
#include "GFXDeviceTestSupport.h"

namespace GFXDeviceLinesSpritesTestFile {

namespace {

using namespace Nalvora::EngineCore;
using GFXDeviceTestSupport::KernelGLDevice;
using GLTestSupport::GLCall;

// Position and colour bytes (in memory order) of a vertex.
struct ColorVertex {
    Vector3 position;
    uint8_t rgba[4];
    // Both stay 0 when the buffer's vertex format has no texture coordinates.
    float u, v;
};

// Decodes vertex i from the bytes GetData() returns, using the buffer's own stride and component
// offsets, so the same helper serves the colour ring and the sprite ring. Nothing is checked here:
// the buffer must not be null, must have a position and a colour, and i must lie below its vertex
// count.
ColorVertex ReadVertex(const GFXVertexBuffer* buffer, uint32_t i) {
    ColorVertex out = {};
    const uint8_t* vertex = buffer->GetData() + size_t(i) * buffer->GetStride();
    float xyz[3];
    // Copied rather than read through a cast pointer, because a byte address inside a vertex
    // carries no promise of float alignment.
    std::memcpy(xyz, vertex + buffer->GetComponentOffset(kGFXVertexPosition), sizeof(xyz));
    out.position = Vector3(xyz[0], xyz[1], xyz[2]);
    std::memcpy(out.rgba, vertex + buffer->GetComponentOffset(kGFXVertexColor), 4);
    // The position and colour offsets are used unchecked, but texture coordinates are optional:
    // without this test the sentinel would be taken as an offset and the copy would read unrelated
    // bytes.
    const uint8_t uvOffset = buffer->GetComponentOffset(kGFXVertexTexCoord0);
    if (uvOffset != GFXVertexBuffer::kAbsentComponent) {
        float uv[2];
        std::memcpy(uv, vertex + uvOffset, sizeof(uv));
        out.u = uv[0];
        out.v = uv[1];
    }
    return out;
}

// Returns a vector because gtest compares vectors by content and prints their elements on failure,
// while two raw arrays would be compared by address.
std::vector<uint8_t> Bytes(const ColorVertex& v) { return {v.rgba[0], v.rgba[1], v.rgba[2], v.rgba[3]}; }

// Fixture for the line tests and base of the sprite fixture. It opens no line draw itself: a test
// that draws curves calls BeginLineDraw first and EndLineDraw last, while the grid tests call
// DrawGrid directly.
class GFXDeviceLines : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp makes gtest skip the test body, so the tests can use the device
        // and its context without checking them again.
        ASSERT_TRUE(r.opened);
        ASSERT_NE(r.Context(), nullptr);
    }
    GFXDevice& Device() { return *r.device; }
    GFXVertexBuffer* Ring() { return Device().GetUtilityVertexBuffer(GFXDevice::kColorBuffer); }
    // The vertices of the last draw from the ring.
    std::vector<ColorVertex> Drawn() {
        // The last draw covers the vertices from the batch start up to, but not including, the
        // next free vertex. Another draw moves both marks, so call this straight after the draw
        // under test.
        std::vector<ColorVertex> out;
        for (uint32_t i = Device().GetColorBatchStart(); i < Device().GetColorNextVertex(); ++i) {
            out.push_back(ReadVertex(Ring(), i));
        }
        return out;
    }
    // Lays the points on a zigzag, (0,0,0), (1,1,0), (2,0,0), (3,1,0) and so on, so that a point's
    // x equals its index and a vertex out of order shows up at once. Colours are written as
    // 0xRRGGBBAA: 0xFF0000FF is opaque red.
    static void Fill(GFXCurve& curve, CurveType kind, uint32_t points, uint32_t start, uint32_t end) {
        curve.SetKind(kind);
        for (uint32_t i = 0; i < points; ++i) curve.AddPoint(Vector3(float(i), float(i % 2), 0.0f));
        curve.SetStartColor(start);
        curve.SetEndColor(end);
    }

    // gtest builds a new fixture object for each test, so every test starts with its own r.
    KernelGLDevice r;
};

TEST_F(GFXDeviceLines, CurveColoursStepFromTheStartToTheEndColour) {
    GFXCurve curve;
    // A polyline is drawn through its own points, so the 8 samples asked for below do not change
    // the count: 5 points give 5 vertices and 4 colour steps.
    Fill(curve, kCurveTypePolyLine, 5, 0xFF0000FFu, 0x0000FFFFu);
    ASSERT_TRUE(Device().BeginLineDraw());
    // Cleared after BeginLineDraw, so that the comparison of draw calls below sees only what
    // DrawCurve issued.
    r.gl.ClearCalls();
    ASSERT_TRUE(Device().DrawCurve(&curve, 8, 1.0f));
    const std::vector<ColorVertex> v = Drawn();
    ASSERT_EQ(v.size(), 5u);
    EXPECT_EQ(Bytes(v[0]), (std::vector<uint8_t>{255, 0, 0, 255}));
    // Vertex 2 is two of four steps along, where red has fallen and blue has risen to 127.5. The
    // expected 127 shows that the fraction is dropped, not rounded up.
    EXPECT_EQ(Bytes(v[2]), (std::vector<uint8_t>{127, 0, 127, 255}));
    EXPECT_EQ(Bytes(v[4]), (std::vector<uint8_t>{0, 0, 255, 255}));
    for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(v[i].position.x, float(i));
    EXPECT_EQ(r.gl.CallsNamed("glDrawArrays"),
              std::vector<std::string>{GLCall("glDrawArrays", GL_LINE_STRIP, Device().GetColorBatchStart(), 5)});
    EXPECT_TRUE(Device().EndLineDraw());
}

TEST_F(GFXDeviceLines, EvaluatedCurvesTakeSamplesPerSpanAndScaleTheOpacityChange) {
    struct Case {
        const char* what;
        CurveType kind;
        uint32_t points, samples;
        uint32_t start, end;
        float opacity;
        uint32_t vertices;
        uint8_t lastAlpha;
    };
    // An evaluated curve has one span fewer than points and one closing vertex: 4 points at 8
    // samples give 3 * 8 + 1 = 25, and 3 points at 4 samples give 2 * 4 + 1 = 9. Opacity scales
    // the change in alpha, not alpha itself: fading from 255 to 0 at 0.5 ends at 255 - 127.5,
    // stored as 127, while an opaque curve has no change to scale and stays at 255.
    const Case cases[] = {
        {"Bezier of 4 points at 8 samples", kCurveTypeBezier, 4, 8, 0xFFFFFFFFu, 0xFFFFFFFFu, 1.0f, 25, 255},
        {"opacity 0.5 of a fading curve", kCurveTypeCatmullRom, 3, 4, 0xFFFFFFFFu, 0xFFFFFF00u, 0.5f, 9, 127},
        {"opacity 0.5 of an opaque curve", kCurveTypeBSpline, 3, 4, 0xFFFFFFFFu, 0xFFFFFFFFu, 0.5f, 9, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GFXCurve curve;
        Fill(curve, c.kind, c.points, c.start, c.end);
        ASSERT_TRUE(Device().BeginLineDraw());
        ASSERT_TRUE(Device().DrawCurve(&curve, c.samples, c.opacity));
        const std::vector<ColorVertex> v = Drawn();
        ASSERT_EQ(v.size(), c.vertices);
        // The first vertex keeps the full start alpha even at opacity 0.5, since no change has
        // been applied there yet.
        EXPECT_EQ(v.front().rgba[3], 255);
        EXPECT_EQ(v.back().rgba[3], c.lastAlpha);
        // The last vertex has to land on the curve's end, not one sample short of it. The
        // comparison is near rather than exact to leave room for rounding.
        const Vector3 last = curve.GetCurve().Evaluate(1.0f, true);
        EXPECT_NEAR(v.back().position.x, last.x, 1e-5f);
        EXPECT_NEAR(v.back().position.y, last.y, 1e-5f);
        Device().EndLineDraw();
    }
}

// A curve with nothing to show counts as success: the draw returns true and issues no GL call, so
// callers need not filter such curves out beforehand.
TEST_F(GFXDeviceLines, NothingIsDrawnForDegenerateCurves) {
    struct Case {
        const char* what;
        CurveType kind;
        uint32_t points, samples, start, end;
    };
    // Each row breaks one condition and keeps the others valid. In the second row only the lowest
    // byte, the alpha, matters: white with alpha 0 is as invisible as all zeroes.
    const Case cases[] = {
        {"one point", kCurveTypePolyLine, 1, 8, 0xFFFFFFFFu, 0xFFFFFFFFu},
        {"both opacities 0", kCurveTypePolyLine, 4, 8, 0xFFFFFF00u, 0x00000000u},
        {"no samples per span", kCurveTypeBezier, 4, 0, 0xFFFFFFFFu, 0xFFFFFFFFu},
        {"an unknown kind", 7, 4, 8, 0xFFFFFFFFu, 0xFFFFFFFFu},
    };
    ASSERT_TRUE(Device().BeginLineDraw());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GFXCurve curve;
        Fill(curve, c.kind, c.points, c.start, c.end);
        r.gl.ClearCalls();
        EXPECT_TRUE(Device().DrawCurve(&curve, c.samples, 1.0f));
        EXPECT_EQ(r.gl.CountCalls("glDrawArrays"), 0u);
    }
    // The points draw takes its colour from the argument, so it is the alpha 0 in 0xFFFFFF00 that
    // suppresses the second call; the first has no points at all. The recorder was last cleared
    // inside the loop, so the final count covers both calls.
    GFXCurve empty;
    EXPECT_TRUE(Device().DrawCurvePoints(&empty, 0xFFFFFFFFu));
    GFXCurve points;
    Fill(points, kCurveTypePolyLine, 3, 0, 0);
    EXPECT_TRUE(Device().DrawCurvePoints(&points, 0xFFFFFF00u));
    EXPECT_EQ(r.gl.CountCalls("glDrawArrays"), 0u);
    Device().EndLineDraw();
}

// Checks the two ways a draw finds its place in the colour ring: directly behind the previous
// draw, or back at vertex 0 when the rest of the ring is too short.
TEST_F(GFXDeviceLines, DrawsFollowEachOtherInTheRingAndRestartWhenTheyDoNotFit) {
    GFXCurve curve;
    Fill(curve, kCurveTypePolyLine, 5, 0xFFFFFFFFu, 0xFFFFFFFFu);
    ASSERT_TRUE(Device().BeginLineDraw());
    const uint32_t size = Ring()->GetVertexCount();
    ASSERT_EQ(size, 1024u);
    ASSERT_TRUE(Device().DrawCurve(&curve, 1, 1.0f));
    const uint32_t first = Device().GetColorBatchStart();
    ASSERT_TRUE(Device().DrawCurvePoints(&curve, 0x00FF00FFu));
    EXPECT_EQ(Device().GetColorBatchStart(), first + 5);
    // The curve itself is white, so green here proves that DrawCurvePoints used the colour passed
    // in, and that its vertices lie behind the five of the curve.
    EXPECT_EQ(Bytes(ReadVertex(Ring(), first + 5)), (std::vector<uint8_t>{0, 255, 0, 255}));

    // Moves the next free vertex to 1024 - 5 = 1019. Five vertices would end exactly at 1024, and
    // the draw is still expected to restart at 0, so filling the ring to its very last vertex
    // counts as not fitting.
    Device().SetUtilityVertexBufferForTests(GFXDevice::kColorBuffer, Ring(), 0, size - 5);
    r.gl.ClearCalls();
    ASSERT_TRUE(Device().DrawCurve(&curve, 1, 1.0f));
    EXPECT_EQ(Device().GetColorBatchStart(), 0u);
    EXPECT_EQ(Device().GetColorNextVertex(), 5u);
    EXPECT_EQ(r.gl.CallsNamed("glDrawArrays"), std::vector<std::string>{GLCall("glDrawArrays", GL_LINE_STRIP, 0, 5)});
    r.gl.ClearCalls();
    ASSERT_TRUE(Device().DrawCurvePoints(&curve, 0xFFFFFFFFu));
    // After the restart the ring carries on as usual: the curve took vertices 0 to 4, so the
    // points start at 5.
    EXPECT_EQ(r.gl.CallsNamed("glDrawArrays"), std::vector<std::string>{GLCall("glDrawArrays", GL_POINTS, 5, 5)});
    Device().EndLineDraw();
}

TEST_F(GFXDeviceLines, TheGridDrawsItsLinesAndHalfAxes) {
    // Origin, cell size and colour bytes all differ from one another, so a swapped axis or byte
    // order cannot pass unnoticed.
    const Vector3 origin(1.0f, 2.0f, 3.0f);
    const Vector3 cell(0.5f, 0.25f, 2.0f);
    const uint32_t minor = 0x10203040u;
    const uint32_t major = 0x50607080u;
    r.gl.ClearCalls();
    // There is no BeginLineDraw before this call: the grid has to work without one, and the flag
    // checked at the end of the test must be 0 afterwards. The count is 4 vertices for each of the
    // 10 + 10 + 10 + 10 lines, plus 10 for five half-axes of two vertices: 170.
    ASSERT_TRUE(Device().DrawGrid(&origin, &cell, 10, 10, 10, 10, 10, 10, &minor, &major, true, 0));
    EXPECT_EQ(r.gl.CallsNamed("glDrawArrays"),
              std::vector<std::string>{GLCall("glDrawArrays", GL_LINES, Device().GetColorBatchStart(), 170)});
    const std::vector<ColorVertex> v = Drawn();
    ASSERT_EQ(v.size(), 170u);
    const std::vector<uint8_t> minorBytes = {0x10, 0x20, 0x30, 0x40};
    const std::vector<uint8_t> majorBytes = {0x50, 0x60, 0x70, 0x80};
    // Line i toward -x takes vertices 4(i - 1) to 4i - 1: the ninth is minor, the tenth major.
    EXPECT_EQ(Bytes(v[32]), minorBytes);
    EXPECT_EQ(Bytes(v[36]), majorBytes);
    // Vertices 36 to 39 are the tenth line, at x = 1 - 10 * 0.5 = -4. It consists of two segments,
    // whose outer ends are vertex 37 at y = 2 - 2.5 = -0.5 and vertex 39 at y = 2 + 2.5 = 4.5.
    EXPECT_FLOAT_EQ(v[36].position.x, 1.0f - 10 * 0.5f);
    EXPECT_FLOAT_EQ(v[37].position.y, 2.0f - 10 * 0.25f);
    EXPECT_FLOAT_EQ(v[39].position.y, 2.0f + 10 * 0.25f);
    EXPECT_FLOAT_EQ(v[39].position.z, 3.0f);
    // The half-axes: -x and -y major, then red +x, green +y and blue +z.
    EXPECT_EQ(Bytes(v[161]), majorBytes);
    EXPECT_EQ(Bytes(v[163]), majorBytes);
    EXPECT_EQ(Bytes(v[165]), (std::vector<uint8_t>{255, 0, 0, 255}));
    EXPECT_EQ(Bytes(v[167]), (std::vector<uint8_t>{0, 255, 0, 255}));
    EXPECT_EQ(Bytes(v[169]), (std::vector<uint8_t>{0, 0, 255, 255}));
    // The blue half-axis is the only part checked that leaves the grid's plane: it ends ten cells
    // of height 2 above the origin, at z = 23.
    EXPECT_FLOAT_EQ(v[169].position.z, 3.0f + 10 * 2.0f);
    EXPECT_EQ(Device().GetDrawFlagsForTests().drawingColorBuffer, 0);
}

// The expected count is 4 vertices per line plus 10 for the half-axes. A negative count is taken
// as 0, which gives 4 * 6 + 10 = 34; used as it stands, -100000 would make the sum negative. Cases
// that draw nothing must still return true.
TEST_F(GFXDeviceLines, GridCountsBelowZeroAndTheYZPlaneStayInsideTheRing) {
    const Vector3 origin(0.0f, 0.0f, 0.0f);
    const Vector3 cell(1.0f, 1.0f, 1.0f);
    const uint32_t color = 0xFFFFFFFFu;
    struct Case {
        const char* what;
        int32_t negX, negY;
        uint8_t plane;
        uint32_t drawn;  // 0: no draw
    };
    const Case cases[] = {
        {"a negative count draws no line on its side", -100000, 2, 0, 4 * (0 + 2 + 2 + 2) + 10},
        {"the xz plane", 2, 2, 1, 4 * (2 + 2 + 2 + 2) + 10},
        {"the yz plane is empty", 2, 2, 2, 0},
        {"an unknown plane", 2, 2, 9, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        r.gl.ClearCalls();
        ASSERT_TRUE(Device().DrawGrid(&origin, &cell, c.negX, c.negY, 2, 2, 2, 2, &color, &color, false, c.plane));
        const std::vector<std::string> draws = r.gl.CallsNamed("glDrawArrays");
        if (c.drawn == 0) {
            EXPECT_TRUE(draws.empty());
        } else {
            // The batch start is read from the device because successive cases move along the
            // ring, so its value differs from case to case.
            EXPECT_EQ(draws, std::vector<std::string>{
                                 GLCall("glDrawArrays", GL_LINES, Device().GetColorBatchStart(), c.drawn)});
        }
    }
}

// --- Sprites ---

class GFXDeviceSprites : public GFXDeviceLines {
protected:
    // Hides the base class's Ring(), which is not virtual. The inherited Drawn() therefore still
    // reads the colour ring, and sprite tests have to read their vertices with ReadVertex and this
    // Ring() instead.
    GFXVertexBuffer* Ring() { return Device().GetUtilityVertexBuffer(GFXDevice::kSpriteQuadBuffer); }
    GFXDeviceContext& Context() { return *r.Context(); }
    void SetCaps(void (*edit)(GFXDeviceCaps&)) {
        GFXDeviceCaps caps = Device().GetCaps();
        edit(caps);
        Device().SetCapsForTests(caps);
    }
    // Builds a record whose matrix only moves the sprite: elements 12 to 14 hold the translation.
    // At(-0.5f, 0, 0) shifts the unit quad, which spans x from -0.5 to 0.5, to the span from -1 to
    // 0.
    static GFXDevice::SpriteRecord At(float x, float y, float z, uint32_t color = 0xFFFFFFFFu) {
        GFXDevice::SpriteRecord record;
        record.matrix = Matrix44();
        record.matrix[12] = x;
        record.matrix[13] = y;
        record.matrix[14] = z;
        record.color = color;
        return record;
    }
};

TEST_F(GFXDeviceSprites, ManySpritesSplitIntoBatchesThatFitTheRing) {
    std::vector<GFXDevice::SpriteRecord> sprites(20000, At(0, 0, 0));
    struct Case {
        const char* what;
        bool quads;
        GLenum mode;
        std::vector<uint32_t> vertices;
    };
    // A batch holds at most 65536 vertices. Quads take 4 per sprite, so 16384 sprites fill it
    // exactly and 3616 of the 20000 remain. Triangles take 6, so 10922 sprites use 65532, one more
    // would need 65538, and 9078 remain.
    const Case cases[] = {
        {"with quads", true, GL_QUADS, {16384 * 4, 3616 * 4}},
        {"with triangles", false, GL_TRIANGLES, {10922 * 6, 9078 * 6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GFXDeviceCaps caps = Device().GetCaps();
        caps.hasQuadPrimitives = c.quads ? 1 : 0;
        Device().SetCapsForTests(caps);
        ASSERT_TRUE(Device().BeginSpriteDraw());
        r.gl.ClearCalls();
        ASSERT_TRUE(Device().DrawSprites(sprites.data(), 20000, nullptr, 0, 0.0f, 0.0f, 1));
        // The second batch does not fit behind the first: both start at vertex 0.
        EXPECT_EQ(r.gl.CallsNamed("glDrawArrays"),
                  (std::vector<std::string>{GLCall("glDrawArrays", c.mode, 0, c.vertices[0]),
                                            GLCall("glDrawArrays", c.mode, 0, c.vertices[1])}));
        EXPECT_TRUE(Device().EndSpriteDraw());
        // EndSpriteDraw must leave no vertex buffer current, which also means that the next case
        // starts without the ring already selected.
        EXPECT_EQ(Device().GetCurrentVertexBuffer(), nullptr);
    }
}

TEST_F(GFXDeviceSprites, TheIdentitySpriteIsTheUnitQuadStandingOnItsOrigin) {
    ASSERT_TRUE(Device().BeginSpriteDraw());
    const GFXDevice::SpriteRecord sprite = At(0, 0, 0, 0x11223344u);
    ASSERT_TRUE(Device().DrawSprites(&sprite, 1, nullptr, 0, 0.0f, 0.0f, 1));
    const uint32_t first = Device().GetSpriteBatchStart();
    // Four vertices for one sprite: with its caps untouched, this device draws sprites as quads,
    // not as triangles of six vertices.
    ASSERT_EQ(Device().GetSpriteNextVertex(), first + 4);
    struct Corner {
        float x, y, u, v;
    };
    // The corners run from bottom left to bottom right, top right and top left. The sway test
    // relies on this order when it takes vertex 2 as the top right and vertex 3 as the top left.
    const Corner expected[4] = {{-0.5f, 0, 0, 0}, {0.5f, 0, 1, 0}, {0.5f, 1, 1, 1}, {-0.5f, 1, 0, 1}};
    for (uint32_t k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        const ColorVertex v = ReadVertex(Ring(), first + k);
        // Exact comparison is fine here, since 0, 0.5 and 1 have exact float values and the matrix
        // is the identity.
        EXPECT_EQ(v.position.x, expected[k].x);
        EXPECT_EQ(v.position.y, expected[k].y);
        EXPECT_EQ(v.position.z, 0.0f);
        EXPECT_EQ(v.u, expected[k].u);
        EXPECT_EQ(v.v, expected[k].v);
        // The highest byte of the colour word comes first in memory, whereas copying the word
        // unchanged on a little-endian machine would give 0x44, 0x33, 0x22, 0x11.
        EXPECT_EQ(Bytes(v), (std::vector<uint8_t>{0x11, 0x22, 0x33, 0x44}));
    }
    Device().EndSpriteDraw();
}

TEST_F(GFXDeviceSprites, TheTopCornersSwayOnlyWithAPositiveAmplitude) {
    // The top-right corner at (0, 1, 0), the top-left one at (-1, 1, 0); frequency 0 keeps the phase at 0.
    const GFXDevice::SpriteRecord sprite = At(-0.5f, 0, 0);
    struct Case {
        const char* what;
        float amplitude;
        bool vertexPrograms;
        float topLeftShift;
        bool programBound;
    };
    // The sine takes the corner's x. For the top left that is -1, giving sin(-1) * 1 * 0.1, about
    // -0.084, added to x, y and z alike. For the top right it is 0, so that corner stays where it
    // is in every case.
    const float swayed = std::sin(-1.0f) * std::cos(0.0f) * 0.1f;
    // Sway needs a positive amplitude; the vertex program setting then decides who applies it. On
    // the processor the shift is already in the ring's vertices. In the vertex program the ring
    // keeps the unmoved corners, hence a shift of 0, and the amplitude travels as a program
    // constant.
    const Case cases[] = {
        {"on the processor", 0.1f, false, swayed, false},
        {"amplitude 0 with vertex programs", 0.0f, true, 0.0f, false},
        {"negative amplitude", -0.1f, false, 0.0f, false},
        {"in the vertex program", 0.1f, true, 0.0f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(Device().BeginSpriteDraw());
        Device().SetUseVertexPrograms(c.vertexPrograms);
        // Bound after BeginSpriteDraw so that DrawSprites itself has to deal with it: cases
        // without a program must end with 0 bound, and the swaying one with a program other than
        // 77.
        Context().SetVertexProgram(77, nullptr, 0);
        ASSERT_TRUE(Device().DrawSprites(&sprite, 1, nullptr, 0, c.amplitude, 0.0f, 1));
        const uint32_t first = Device().GetSpriteBatchStart();
        const ColorVertex topRight = ReadVertex(Ring(), first + 2);
        const ColorVertex topLeft = ReadVertex(Ring(), first + 3);
        EXPECT_FLOAT_EQ(topRight.position.x, 0.0f);
        EXPECT_FLOAT_EQ(topRight.position.y, 1.0f);
        EXPECT_FLOAT_EQ(topLeft.position.x, -1.0f + c.topLeftShift);
        EXPECT_FLOAT_EQ(topLeft.position.y, 1.0f + c.topLeftShift);
        EXPECT_FLOAT_EQ(topLeft.position.z, c.topLeftShift);
        if (c.programBound) {
            EXPECT_NE(Context().GetVertexProgram(), 0u);
            EXPECT_NE(Context().GetVertexProgram(), 77u);
            const float* sway = Context().GetProgramConstant(0);
            // The second component carries the amplitude from the case, 0.1.
            EXPECT_EQ(std::vector<float>(sway, sway + 4), (std::vector<float>{0.0f, 0.1f, 0.0f, 1.0f}));
            EXPECT_EQ(Context().GetProgramConstantRegister(2), 66);
        } else {
            EXPECT_EQ(Context().GetVertexProgram(), 0u);
        }
        Device().EndSpriteDraw();
    }
    Device().SetUseVertexPrograms(false);
}

TEST_F(GFXDeviceSprites, TheTextureStageFollowsTheTextureAndTheFilteringMode) {
    // A 4 x 4 texture with its three levels, and one of a single level (the device's white texture).
    Resource* resource = nullptr;
    ASSERT_TRUE(GFXTexture::Create(&resource));
    GFXTexture* levels = static_cast<GFXTexture*>(resource);
    // The three levels lie one after another in a single block: 4 x 4, 2 x 2 and 1 x 1 make 21
    // texels of 4 bytes, 84 bytes in all.
    const std::vector<uint8_t> chain((16 + 4 + 1) * 4, 0xFF);
    ASSERT_TRUE(levels->Create(4, 4, 1, kGFXTextureUsageStatic, 0, 0, chain.data(), kGFXTextureFormatRGBA8, 3));
    ASSERT_EQ(levels->GetMipCount(), 3);
    GFXTexture* single = nullptr;
    // Unlike the texture created above, this one is not released at the end of the test.
    ASSERT_TRUE(Device().GetDefaultTexture(single));
    ASSERT_EQ(single->GetMipCount(), 1);

    ASSERT_TRUE(Device().BeginSpriteDraw());
    const GFXDevice::SpriteRecord sprite = At(0, 0, 0);
    ASSERT_TRUE(Device().DrawSprites(&sprite, 1, levels, 128, 0.0f, 0.0f, 0));
    EXPECT_EQ(Context().GetStage(0).texture, levels->GetGPUName());
    // The reference is passed as a byte from 0 to 255 but kept as a fraction: 128 becomes 128 /
    // 255, about 0.502.
    EXPECT_NEAR(Context().GetDesiredStateFloat(kGFXStateAlphaRef), 128.0f / 255.0f, 1e-6f);

    // In order: each draw starts from the filters the one before left (modes above 4 keep them). A texture of a
    // single level is read through the filter of the mode without mip levels, which would leave it incomplete.
    struct Case {
        const char* what;
        GFXTexture* texture;
        uint8_t filtering;
        uint32_t minFilter, magFilter;
    };
    // Modes 0 to 2 set the filters directly on a texture with levels. Mode 7 changes nothing, so
    // the row after mode 2 still expects linear with linear mips, and the single-level texture
    // that follows gets the same filter without its mip part. Repeating mode 0 on the levelled
    // texture shows that the mip part comes back. Without a texture the filter keeps its mip part.
    const Case cases[] = {
        {"levels, mode 0", levels, 0, kGFXFilterMinPointMipPoint, kGFXFilterMagPoint},
        {"levels, mode 1", levels, 1, kGFXFilterMinLinearMipPoint, kGFXFilterMagLinear},
        {"levels, mode 2", levels, 2, kGFXFilterMinLinearMipLinear, kGFXFilterMagLinear},
        {"levels, mode 7 keeps mode 2's", levels, 7, kGFXFilterMinLinearMipLinear, kGFXFilterMagLinear},
        {"one level, mode 7", single, 7, kGFXFilterMinLinear, kGFXFilterMagLinear},
        {"one level, mode 0", single, 0, kGFXFilterMinPoint, kGFXFilterMagPoint},
        {"one level, mode 1", single, 1, kGFXFilterMinLinear, kGFXFilterMagLinear},
        {"one level, mode 2", single, 2, kGFXFilterMinLinear, kGFXFilterMagLinear},
        {"one level, mode 3", single, 3, kGFXFilterMinPoint, kGFXFilterMagPoint},
        {"one level, mode 4", single, 4, kGFXFilterMinLinear, kGFXFilterMagLinear},
        {"levels, mode 0 again", levels, 0, kGFXFilterMinPointMipPoint, kGFXFilterMagPoint},
        {"no texture, mode 2", nullptr, 2, kGFXFilterMinLinearMipLinear, kGFXFilterMagLinear},
        {"no texture, mode 7", nullptr, 7, kGFXFilterMinLinearMipLinear, kGFXFilterMagLinear},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(Device().DrawSprites(&sprite, 1, c.texture, 0, 0.0f, 0.0f, c.filtering));
        // Drawing without a texture has to clear the stage to name 0, or the sprite would show the
        // texture of the case before.
        EXPECT_EQ(Context().GetStage(0).texture, c.texture != nullptr ? c.texture->GetGPUName() : 0u);
        EXPECT_EQ(Context().GetStage(0).minFilter, c.minFilter);
        EXPECT_EQ(Context().GetStage(0).magFilter, c.magFilter);
    }
    // Nothing to draw.
    r.gl.ClearCalls();
    // A null array is accepted even with a count of 5, and a count of 0 even with a valid array.
    // Both succeed without drawing.
    EXPECT_TRUE(Device().DrawSprites(nullptr, 5, nullptr, 0, 0.0f, 0.0f, 0));
    EXPECT_TRUE(Device().DrawSprites(&sprite, 0, nullptr, 0, 0.0f, 0.0f, 0));
    EXPECT_EQ(r.gl.CountCalls("glDrawArrays"), 0u);
    Device().EndSpriteDraw();
    // Stage 0 no longer names this texture, because the last two cases drew without one.
    levels->Release();
}

}  // namespace

}  // namespace GFXDeviceLinesSpritesTestFile
