// The 2D pass over the recording GL library: blending and the colour path of a quad, the stream batches and the
// cached unit quads and discs, cropping, rotation of the pass, the vertices of ellipses and round rectangles, the
// fast sine, the screen overlay, the stereo mask and the rebuild after a lost context.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceTestBasics.h"
#include "EngineCore/LowLevel/Core/Math/MathUtils.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceCaps.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceRecords.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXTextureFormat.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"
#include "GFXDeviceTestSupport.h"

namespace GFXDevice2DTestFile {

namespace {

using namespace Nalvora::EngineCore;
using GFXDeviceTestSupport::KernelGLDevice;
using GLTestSupport::GLCall;
using ResourceTestSupport::LogRecorder;

// Rounded to a float this is 3.1415927, and twice that is the 6.2831855 which the disc cases write
// out as the end of a full turn.
constexpr float kPi = 3.14159265f;

// The arguments of a 2D shape draw, neutral unless a case sets them.
struct Shape {
    Vector2 p0 = Vector2(-0.5f, -0.5f);
    Vector2 p1 = Vector2(0.5f, 0.5f);
    float angle = 0.0f;
    bool filled = true;
    // Red, green and blue from the top byte down, then alpha in the lowest byte. Colours are at
    // half scale: 0x7F doubled is 0xFE, almost full white. The alpha of 0xFF matters too, since a
    // filled untextured quad goes unblended at 0xFF but is blended at 0xFE.
    uint32_t color = 0x7F7F7FFFu;
    // The values used here: 0 blends by alpha when the shape needs it, 1 multiplies, 2 adds, and 5
    // turns blending on but keeps whatever factors are set.
    uint8_t blend = 0;
    GFXTexture* texture = nullptr;
    // Insets are fractions of the box, not distances: 0.25 on the left of a box from -1 to 1 moves
    // that edge by 0.25 x 2 to -0.5, and the texture coordinate moves along with it.
    float insetLeft = 0.0f, insetRight = 0.0f, insetTop = 0.0f, insetBottom = 0.0f;
    // The texture rectangle is a start and a span, so its far edge is start + span, and a negative
    // span runs the other way.
    float uStart = 0.0f, vStart = 0.0f, uSpan = 1.0f, vSpan = 1.0f;
};

// The wrappers exist so that a case names just the arguments it changes. The closing true, true, 4
// are the same for the three shapes and are not under test.
bool DrawQuad(GFXDevice& d, const Shape& s) {
    return d.DrawQuad(s.p0, s.p1, s.angle, s.filled, s.color, s.blend, s.texture, s.insetLeft, s.insetRight,
                      s.insetTop, s.insetBottom, s.uStart, s.vStart, s.uSpan, s.vSpan, true, true, 4);
}
bool DrawEllipse(GFXDevice& d, const Shape& s, float minAngle, float maxAngle) {
    return d.DrawEllipse(s.p0, s.p1, s.angle, s.filled, s.color, s.blend, s.texture, s.insetLeft, s.insetRight,
                         s.insetTop, s.insetBottom, s.uStart, s.vStart, s.uSpan, s.vSpan, true, true, 4, minAngle,
                         maxAngle);
}
bool DrawRoundRectangle(GFXDevice& d, const Shape& s, float radius) {
    return d.DrawRoundRectangle(s.p0, s.p1, s.angle, s.filled, s.color, s.blend, s.texture, s.insetLeft,
                                s.insetRight, s.insetTop, s.insetBottom, s.uStart, s.vStart, s.uSpan, s.vSpan, true,
                                true, 4, radius);
}

// Runs a resource factory and casts its result without a check, so T must be the type that the
// factory makes. The pointer starts as null, so a factory that writes nothing gives null. The
// caller releases the object.
template <typename T>
T* NewResource(bool (*create)(Resource**)) {
    Resource* resource = nullptr;
    create(&resource);
    return static_cast<T*>(resource);
}

GFXTexture* NewTexture(uint16_t width, uint16_t height, uint32_t format) {
    GFXTexture* texture = NewResource<GFXTexture>(&GFXTexture::Create);
    // Four bytes per pixel whatever the format, which is more than enough for the three-byte RGB8.
    // The size_t cast comes first because the product of two uint16_t values is computed as int
    // and could overflow for large sizes.
    std::vector<uint8_t> pixels(size_t(width) * height * 4, 0x80);
    texture->Create(width, height, 1, kGFXTextureUsageStatic, 0, 0, pixels.data(), format, 1);
    return texture;
}

// Position (x, y) and texture coordinate (u, v) of a vertex of the stream buffer.
struct Vertex {
    float x, y, u, v;
};

// googletest builds a new fixture object for each test, and with it a new KernelGLDevice, while
// within one test the capability edits and the stream position carry over from one step to the
// next. Cases therefore set the position and clear the recorded calls before they count anything.
class GFXDevice2D : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, which is why Device() and
        // Context() can dereference their pointers without checking them.
        ASSERT_TRUE(r.opened);
        ASSERT_NE(r.Context(), nullptr);
    }
    GFXDevice& Device() { return *r.device; }
    GFXDeviceContext& Context() { return *r.Context(); }
    // Asked of the device on each call instead of being kept, because a draw may need a larger
    // stream buffer, as the widest stereo mask does.
    GFXVertexBuffer* Stream() { return Device().GetUtilityVertexBuffer(GFXDevice::kStreamBuffer); }
    // The index counts from the start of the buffer, not from the start of the batch. The vertex
    // is read from the buffer's own data in memory, so no GL call is recorded by looking at it.
    Vertex At(uint32_t i) {
        const GFXVertexBuffer* s = Stream();
        float position[3];
        float uv[2];
        // The position and texture coordinate are found through the stride and the component
        // offsets, so the helper does not depend on the order of the vertex format. Three floats
        // are copied, but z is dropped from the result.
        std::memcpy(position, s->GetData() + i * s->GetStride() + s->GetComponentOffset(kGFXVertexPosition),
                    sizeof(position));
        std::memcpy(uv, s->GetData() + i * s->GetStride() + s->GetComponentOffset(kGFXVertexTexCoord0), sizeof(uv));
        return {position[0], position[1], uv[0], uv[1]};
    }
    // The vertices of the last stream batch.
    std::vector<Vertex> Batch() {
        std::vector<Vertex> out;
        // The batch is the half-open range from its start to the next free vertex, so it is empty
        // when the two are equal. Read it before the next stream draw, which moves both ends.
        for (uint32_t i = Device().GetStreamBatchStart(); i < Device().GetStreamNextVertex(); ++i) {
            out.push_back(At(i));
        }
        return out;
    }
    // Reads the state that was asked for, which is kept apart from the state already applied to
    // GL. A check that the library has really received a value goes through GetApplied() instead.
    uint32_t State(GFXRenderState state) { return Context().GetDesiredState(state); }
    // Copies the present capabilities, edits the copy and installs it as a whole, so fields that
    // the edit does not touch keep their values and successive edits add up. The parameter is a
    // plain function pointer, so the lambda passed in cannot capture.
    void SetCaps(void (*edit)(GFXDeviceCaps&)) {
        GFXDeviceCaps caps = Device().GetCaps();
        edit(caps);
        Device().SetCapsForTests(caps);
    }

    KernelGLDevice r;
};

// Runs one quad per row in a pass of its own and compares the blend states and both texture
// stages. A row with blending off expects the preset factors back, which shows that the draw did
// not touch them.
TEST_F(GFXDevice2D, BlendingFollowsTheShapeTheAlphaAndTheTexture) {
    GFXTexture* withAlpha = NewTexture(8, 8, kGFXTextureFormatRGBA8);
    GFXTexture* opaque = NewTexture(8, 8, kGFXTextureFormatRGB8);
    GFXTexture* white = nullptr;
    // The device's own white texture is what stage 0 gets when a shape has no texture, and what
    // the multiplying blend puts in stage 1.
    ASSERT_TRUE(Device().GetDefaultTexture(white));
    struct Case {
        const char* what;
        Shape shape;
        bool presetOne;  // the factors are (one, one) before the draw
        uint32_t blendEnable, source, destination;
    };
    // Builds a changed Shape inside an expression, so that each row of the const table can state
    // its difference from the defaults in place.
    auto shape = [](auto edit) {
        Shape s;
        edit(s);
        return s;
    };
    // The order of the rows matters: "add" and "blend 5" come after "modulate", so they also show
    // that stage 1 is emptied once the multiplying blend is over.
    const Case cases[] = {
        {"opaque filled quad", Shape(), true, 0, kGFXBlendOne, kGFXBlendOne},
        {"texture without alpha", shape([&](Shape& s) { s.texture = opaque; }), true, 0, kGFXBlendOne, kGFXBlendOne},
        {"outline", shape([](Shape& s) { s.filled = false; }), true, 1, kGFXBlendSourceAlpha, kGFXBlendInvSourceAlpha},
        {"alpha 0xFE", shape([](Shape& s) { s.color = 0x7F7F7FFEu; }), true, 1, kGFXBlendSourceAlpha,
         kGFXBlendInvSourceAlpha},
        {"texture with alpha", shape([&](Shape& s) { s.texture = withAlpha; }), true, 1, kGFXBlendSourceAlpha,
         kGFXBlendInvSourceAlpha},
        {"modulate", shape([](Shape& s) { s.blend = 1; }), true, 1, kGFXBlendZero, kGFXBlendSourceColor},
        {"add", shape([](Shape& s) { s.blend = 2; }), true, 1, kGFXBlendSourceAlpha, kGFXBlendOne},
        {"blend 5 keeps the factors", shape([](Shape& s) { s.blend = 5; }), true, 1, kGFXBlendOne, kGFXBlendOne},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(Device().Begin2D(false, 1.0f));
        // Set after Begin2D, so that the quad is the one thing between the preset and the checks.
        // With (one, one) in place, a row that expects source alpha proves that the draw wrote the
        // factors itself.
        if (c.presetOne) {
            Context().SetState(kGFXStateBlendSource, kGFXBlendOne);
            Context().SetState(kGFXStateBlendDestination, kGFXBlendOne);
        }
        ASSERT_TRUE(DrawQuad(Device(), c.shape));
        EXPECT_EQ(State(kGFXStateBlendEnable), c.blendEnable);
        EXPECT_EQ(State(kGFXStateBlendSource), c.source);
        EXPECT_EQ(State(kGFXStateBlendDestination), c.destination);
        // Stage 0 is never left empty: an untextured quad samples white, and multiplying by white
        // keeps its colour.
        const GFXTexture* stage0 = c.shape.texture != nullptr ? c.shape.texture : white;
        EXPECT_EQ(Context().GetStage(0).texture, stage0->GetGPUName());
        const GFXDeviceContext::TextureStageState& stage1 = Context().GetStage(1);
        if (c.shape.blend == 1) {
            // Transparent parts are pulled towards white, which the multiplying blend leaves unchanged.
            EXPECT_EQ(stage1.texture, white->GetGPUName());
            EXPECT_EQ(stage1.colorOp, uint32_t(kGFXTextureOpInterpolate));
            EXPECT_EQ(stage1.colorArg1, uint32_t(kGFXTextureArgCurrent));
            EXPECT_EQ(stage1.colorArg2, uint32_t(kGFXTextureArgTexture));
            EXPECT_EQ(stage1.colorArg3, uint32_t(kGFXTextureArgCurrent));
            EXPECT_EQ(stage1.alphaOp, uint32_t(kGFXTextureOpSelectArg1));
        } else {
            EXPECT_EQ(stage1.texture, 0u);
        }
        Device().EndDraw();
    }
    withAlpha->Release();
    opaque->Release();
}

TEST_F(GFXDevice2D, TheColourIsDoubledOnlyWhereNoStageOrProgramDoublesIt) {
    // With the combiner the texture factor carries the half-scale colour as given.
    ASSERT_TRUE(Device().Begin2D(false, 1.0f));
    Shape s;
    // The bytes are chosen to tell the outcomes apart: doubling takes 0x80 past the top to a
    // clamped 0xFF, 0x40 to 0x80 and 0x20 to 0x40.
    s.color = 0x80402000u;
    ASSERT_TRUE(DrawQuad(Device(), s));
    EXPECT_EQ(State(kGFXStateTextureFactor), 0x80402000u);
    // The stage multiplies and then doubles, so a factor byte of 0x40 shows as 0x80. Doubling the
    // factor as well would make the quad twice too bright.
    EXPECT_EQ(Context().GetStage(0).colorOp, uint32_t(kGFXTextureOpModulate2X));

    // The three capabilities are cleared together, which leaves neither a combiner stage nor a
    // fragment program to do the doubling. The colour must then be doubled on the processor.
    SetCaps([](GFXDeviceCaps& caps) { caps.hasTextureEnvCombine = caps.hasFragmentPrograms = caps.hasModulate2X = 0; });
    ASSERT_TRUE(Device().Begin2D(false, 1.0f));
    ASSERT_TRUE(DrawQuad(Device(), s));
    // The doubled colour goes to three states at once. From 0x80402000 it becomes 0xFF804000, with
    // the alpha byte 0 before and after.
    for (GFXRenderState state : {kGFXStateCurrentColor, kGFXStateMaterialEmissive, kGFXStateTextureFactor}) {
        EXPECT_EQ(State(state), 0xFF804000u);
    }
    Device().EndDraw();
}

TEST_F(GFXDevice2D, WithoutTheFixedFunctionPipelineTheSpecialProgramsCarryTheColour) {
    SetCaps([](GFXDeviceCaps& caps) { caps.hasFixedFunctionPipeline = 0; });
    ASSERT_TRUE(Device().Begin2D(false, 1.0f));
    // Gives the GL id of a cached special program, or 0 when the key is absent. The index is read
    // only after Find has succeeded, since it has no value before that.
    auto fragmentId = [&](uint32_t key) {
        uint32_t index;
        auto& cache = Device().GetFragmentPrograms(kGFXProgramsSpecial);
        return cache.Find(key, index) ? cache.GetValueAt(index).id : 0u;
    };
    // Checked before the first draw, so the programs must come from Begin2D and not from a quad
    // that happens to need one.
    for (uint32_t key : {40u, 99u, 55u}) EXPECT_NE(fragmentId(key), 0u) << "made by the pass: " << key;
    struct Case {
        uint8_t blend;
        uint32_t key;
    };
    // Both draws happen in one pass, so the change from blend 0 to blend 1 must also switch the
    // bound program from key 40 to key 55.
    for (const Case& c : {Case{0, 40}, Case{1, 55}}) {
        Shape s;
        s.blend = c.blend;
        s.color = 0x80402010u;
        ASSERT_TRUE(DrawQuad(Device(), s));
        EXPECT_EQ(Context().GetFragmentProgram(), fragmentId(c.key));
        EXPECT_EQ(State(kGFXStateMaterialEmissive), 0x80402010u) << "the program doubles the colour";
        // An offset of 0 and a scale of 1 change nothing when applied, which fits a quad without
        // insets and with the whole texture.
        const float* offset = Context().GetProgramConstant(0);
        const float* scale = Context().GetProgramConstant(1);
        EXPECT_EQ((std::vector<float>(offset, offset + 4)), (std::vector<float>{0, 0, 0, 0}));
        EXPECT_EQ((std::vector<float>(scale, scale + 4)), (std::vector<float>{1, 1, 1, 1}));
        // A constant's slot and its register are different numbers: the scale sits in slot 1 but
        // is addressed as register 65.
        EXPECT_EQ(Context().GetProgramConstantRegister(1), 65u);
    }
    Device().EndDraw();
}

TEST_F(GFXDevice2D, QuadsAppendBehindTheLastBatchUntilTheyDoNotFit) {
    ASSERT_TRUE(Device().Begin2D(false, 1.0f));
    // The positions in the table below are chosen against this capacity. With another buffer size
    // they would no longer lie on either side of the limit.
    ASSERT_EQ(Stream()->GetVertexCount(), 4096u);
    const uint32_t stride = Stream()->GetStride();
    struct Case {
        uint32_t nextFree, start;
        bool discards;
    };
    // The fit is strict: 4091 + 4 = 4095 is below 4096 and appends, while 4092 + 4 = 4096 would
    // fill the buffer exactly and already starts over at 0. The third row shows that appending
    // goes on normally after a restart.
    for (const Case& c : {Case{4091, 4091, false}, Case{4092, 0, true}, Case{10, 10, false}}) {
        SCOPED_TRACE(c.nextFree);
        // Places the next free vertex directly, which spares the test from drawing about a
        // thousand quads to get near the end.
        Device().SetUtilityVertexBufferForTests(GFXDevice::kStreamBuffer, Stream(), 0, c.nextFree);
        r.gl.ClearCalls();
        Shape s;
        s.angle = 1e-5f;  // never from the cache
        ASSERT_TRUE(DrawQuad(Device(), s));
        EXPECT_EQ(Device().GetStreamBatchStart(), c.start);
        EXPECT_EQ(Device().GetStreamNextVertex(), c.start + 4);
        // Starting over calls glBufferDataARB to give the buffer new storage, so vertices that
        // earlier draws may still be reading are not overwritten. Appending writes behind them and
        // needs no new storage.
        EXPECT_EQ(r.gl.CountCalls("glBufferDataARB"), c.discards ? 1u : 0u);
        const std::vector<std::string> uploads = r.gl.CallsNamed("glBufferSubDataARB");
        ASSERT_EQ(uploads.size(), 1u);
        // Just the four new vertices are sent, at byte offset start x stride. An upload of the
        // whole buffer would fail this check.
        EXPECT_EQ(uploads[0], GLCall("glBufferSubDataARB", GL_ARRAY_BUFFER_ARB, c.start * stride, 4 * stride,
                                     GLTestSupport::GLPtr{false}));
        EXPECT_EQ(r.gl.CallsNamed("glDrawArrays"),
                  std::vector<std::string>{GLCall("glDrawArrays", GL_TRIANGLE_FAN, c.start, 4)});
    }
    // A device that cannot append starts every batch at 0.
    SetCaps([](GFXDeviceCaps& caps) { caps.canAppendStreamVertices = 0; });
    // There is plenty of room behind vertex 10, so a batch start of 0 can come only from the
    // cleared capability.
    Device().SetUtilityVertexBufferForTests(GFXDevice::kStreamBuffer, Stream(), 0, 10);
    Shape s;
    s.angle = 1e-5f;
    ASSERT_TRUE(DrawQuad(Device(), s));
    EXPECT_EQ(Device().GetStreamBatchStart(), 0u);
    Device().EndDraw();
}

// Tells the two sources apart by the stream position, which stays at 0 for a cached quad and moves
// to 4 for a streamed one, and by the number of vertices drawn.
TEST_F(GFXDevice2D, PlainQuadsComeFromTheCacheAndCroppedOrTurnedOnesFromTheStream) {
    struct Case {
        const char* what;
        Shape shape;
        bool cached;
        uint32_t glMode;
        std::vector<Vertex> vertices;  // the batch's first vertices
    };
    auto shape = [](auto edit) {
        Shape s;
        edit(s);
        return s;
    };
    // The first two rows lie on either side of the tolerance for the angle: 1e-7 counts as no
    // rotation and may use the cache, 1e-5 counts as a turn and goes to the stream.
    const Case cases[] = {
        {"angle 1e-7", shape([](Shape& s) { s.angle = 1e-7f; }), true, GL_TRIANGLE_FAN, {}},
        {"angle 1e-5", shape([](Shape& s) { s.angle = 1e-5f; }), false, GL_TRIANGLE_FAN, {}},
        {"outline", shape([](Shape& s) { s.filled = false; }), true, GL_LINE_STRIP, {}},
        {"full-screen texture, v span -1", shape([](Shape& s) {
             s.p0 = Vector2(-1, -1);
             s.p1 = Vector2(1, 1);
             // The v coordinate runs from vStart + 0 at the bottom to vStart + vSpan at the top,
             // so here from 0 down to -1.
             s.vSpan = -1.0f;
         }),
         false,
         GL_TRIANGLE_FAN,
         {{-1, -1, 0, 0}, {1, -1, 1, 0}, {1, 1, 1, -1}, {-1, 1, 0, -1}}},
        {"inset left 0.25", shape([](Shape& s) {
             s.p0 = Vector2(-1, -1);
             s.p1 = Vector2(1, 1);
             // The box is 2 wide, so the left edge moves to -1 + 0.25 x 2 = -0.5. Its u moves by
             // the same fraction of the span, to 0.1 + 0.25 x 0.8 = 0.3, while the right edge
             // keeps 0.1 + 0.8 = 0.9. The picture is cut off, not squeezed.
             s.insetLeft = 0.25f;
             s.uStart = 0.1f;
             s.uSpan = 0.8f;
         }),
         false,
         GL_TRIANGLE_FAN,
         {{-0.5f, -1, 0.1f + 0.25f * 0.8f, 0}, {1, -1, 0.9f, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(Device().Begin2D(false, 1.0f));
        // Starting at 0 makes the next free vertex equal to the number of vertices the quad
        // streamed, and makes the first vertex of the draw 0 in both kinds of row.
        Device().SetUtilityVertexBufferForTests(GFXDevice::kStreamBuffer, Stream(), 0, 0);
        r.gl.ClearCalls();
        ASSERT_TRUE(DrawQuad(Device(), c.shape));
        EXPECT_EQ(Device().GetStreamNextVertex(), c.cached ? 0u : 4u);
        EXPECT_EQ(Device().GetCurrentVertexBuffer(), Stream()) << "the stream buffer is bound again";
        // A cached quad has a fifth vertex, which a line strip needs to come back to its first
        // corner. The same five vertices also draw the filled quad as a fan, so both forms can
        // share one buffer.
        const uint32_t drawn = c.cached ? 5 : 4;
        EXPECT_EQ(r.gl.CallsNamed("glDrawArrays"),
                  std::vector<std::string>{GLCall("glDrawArrays", c.glMode, 0, drawn)});
        if (c.cached) {
            // The filled quad and the outline have the same texture rectangle, so the count stays
            // at 1 after the second cached row: neither size nor fill is part of what tells the
            // entries apart.
            EXPECT_EQ(Device().GetQuadVertexBuffers().GetCount(), 1u) << "one unit quad per texture rectangle";
            // The unit square is stretched over the box.
            const Matrix44& world = Context().GetWorldMatrix();
            // Elements 0 and 5 scale the unit square by the box's width and height, both 1 here,
            // and elements 12 and 13 move its corner to p0.
            EXPECT_FLOAT_EQ(world[0], 1.0f);
            EXPECT_FLOAT_EQ(world[5], 1.0f);
            EXPECT_FLOAT_EQ(world[12], -0.5f);
            EXPECT_FLOAT_EQ(world[13], -0.5f);
        }
        // Rows that list no vertices skip this loop. The inset row lists two, which is enough to
        // see both the moved edge and the fixed one.
        for (size_t i = 0; i < c.vertices.size(); ++i) {
            const Vertex v = At(uint32_t(i));
            EXPECT_FLOAT_EQ(v.x, c.vertices[i].x) << "vertex " << i;
            EXPECT_FLOAT_EQ(v.y, c.vertices[i].y) << "vertex " << i;
            EXPECT_FLOAT_EQ(v.u, c.vertices[i].u) << "vertex " << i;
            EXPECT_FLOAT_EQ(v.v, c.vertices[i].v) << "vertex " << i;
        }
        Device().EndDraw();
    }

    // Without line primitives an outline is a frame of eight triangles one pixel outside the rectangle.
    SetCaps([](GFXDeviceCaps& caps) { caps.hasLinePrimitives = 0; });
    ASSERT_TRUE(Device().Begin2D(false, 1.0f));
    r.gl.ClearCalls();
    Shape outline;
    outline.filled = false;
    ASSERT_TRUE(DrawQuad(Device(), outline));
    // Eight triangles of three vertices each make 24, two triangles for each side of the frame.
    const std::vector<Vertex> frame = Batch();
    ASSERT_EQ(frame.size(), 24u);
    EXPECT_EQ(r.gl.CallsNamed("glDrawArrays"), std::vector<std::string>{GLCall(
                                                   "glDrawArrays", GL_TRIANGLES, Device().GetStreamBatchStart(), 24)});
    // The view is 64 x 48 pixels and the range from -1 to 1 is 2 wide, so one pixel is 2 / 64
    // across and 2 / 48 up. The frame's outer corner lies that far outside -0.5.
    EXPECT_FLOAT_EQ(frame[1].x, -0.5f - 2.0f / 64.0f);
    EXPECT_FLOAT_EQ(frame[1].y, -0.5f - 2.0f / 48.0f);
    EXPECT_FALSE(Device().DrawLine(Vector2(0, 0), Vector2(1, 1), 0x7F7F7FFFu, 0)) << "no line primitives";
    Device().EndDraw();
}

// A quad drawn alone serves as the reference for the same quad drawn collected. After that the
// test follows the pending batch through the things that end it: another colour, another kind of
// shape, EndDraw, the end of the buffer and switching collecting off.
TEST_F(GFXDevice2D, CollectedQuadsAndLinesShareOneUploadAndOneDrawUntilTheStateChanges) {
    // The world matrix and stream corners a turned quad gets when drawn on its own.
    Shape turned;
    turned.angle = 0.5f;
    turned.insetTop = 0.125f;
    ASSERT_TRUE(Device().Begin2D(false, 1.0f));
    ASSERT_TRUE(DrawQuad(Device(), turned));
    // Held as a copy, because the context's world matrix is different by the time the collected
    // corners are compared.
    const Matrix44 world = Context().GetWorldMatrix();
    const std::vector<Vertex> alone = Batch();
    ASSERT_EQ(alone.size(), 4u);
    Device().EndDraw();

    ASSERT_TRUE(Device().Begin2D(false, 1.0f));
    Device().SetUtilityVertexBufferForTests(GFXDevice::kStreamBuffer, Stream(), 0, 0);
    const uint32_t stride = Stream()->GetStride();
    Device().Collect2DDraws(true);
    r.gl.ClearCalls();
    Shape plain;
    Shape cropped;
    cropped.insetLeft = 0.25f;
    cropped.uStart = 0.1f;
    cropped.uSpan = 0.8f;
    for (const Shape& s : {plain, cropped, turned}) ASSERT_TRUE(DrawQuad(Device(), s));
    EXPECT_EQ(r.gl.CountCalls("glDrawArrays"), 0u) << "collected, not drawn yet";
    EXPECT_EQ(r.gl.CountCalls("glBufferSubDataARB"), 0u);
    EXPECT_EQ(Context().GetWorldMatrix(), Matrix44()) << "corners are placed on the processor";

    // Another colour draws the three quads as 18 triangle vertices from one upload.
    Shape red;
    // The red quad cannot join a batch of another colour, so it draws the pending three and then
    // waits itself. Three quads of six vertices give the 18.
    red.color = 0x7F0000FFu;
    ASSERT_TRUE(DrawQuad(Device(), red));
    EXPECT_EQ(r.gl.CallsNamed("glBufferSubDataARB"),
              std::vector<std::string>{GLCall("glBufferSubDataARB", GL_ARRAY_BUFFER_ARB, 0, 18 * stride,
                                              GLTestSupport::GLPtr{false})});
    EXPECT_EQ(r.gl.CallsNamed("glDrawArrays"),
              std::vector<std::string>{GLCall("glDrawArrays", GL_TRIANGLES, 0, 18)});
    // The red quad is still waiting at this point, and the batch read here is the one just drawn.
    const std::vector<Vertex> v = Batch();
    ASSERT_EQ(v.size(), 18u);
    // Each quad is its fan (0, 1, 2, 3) as the triangles (0, 1, 2) and (0, 2, 3).
    const Vertex plainCorners[6] = {{-0.5f, -0.5f, 0, 0}, {0.5f, -0.5f, 1, 0}, {0.5f, 0.5f, 1, 1},
                                    {-0.5f, -0.5f, 0, 0}, {0.5f, 0.5f, 1, 1},  {-0.5f, 0.5f, 0, 1}};
    // Maps each of the six triangle vertices to its corner in the four-vertex fan, so that the
    // quad drawn alone can be compared with its collected form.
    const uint32_t fan[6] = {0, 1, 2, 0, 2, 3};
    for (uint32_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(v[i].x, plainCorners[i].x);
        EXPECT_FLOAT_EQ(v[i].y, plainCorners[i].y);
        EXPECT_FLOAT_EQ(v[i].u, plainCorners[i].u);
        EXPECT_FLOAT_EQ(v[i].v, plainCorners[i].v);
        // The box is 1 wide, so an inset of 0.25 moves its left edge from -0.5 to -0.25, and u
        // starts at 0.1 + 0.25 x 0.8 = 0.3.
        EXPECT_FLOAT_EQ(v[6 + i].x, plainCorners[i].x == -0.5f ? -0.25f : 0.5f) << "cropped on the left";
        EXPECT_FLOAT_EQ(v[6 + i].u, plainCorners[i].u == 0 ? 0.3f : 0.9f);
        // The turned quad: its own draw's corners under its own world matrix.
        const Vertex& a = alone[fan[i]];
        // Drawn alone, the corners go into the stream unturned and the world matrix turns them.
        // Collected quads share one identity matrix, so the turn must already be in their
        // vertices. Positions get a tolerance since they are computed twice, while u and v must
        // match exactly.
        const Vector3 placed = world.TransformPoint(Vector3(a.x, a.y, 0.0f));
        EXPECT_NEAR(v[12 + i].x, placed.x, 1e-6f);
        EXPECT_NEAR(v[12 + i].y, placed.y, 1e-6f);
        EXPECT_EQ(v[12 + i].u, a.u);
        EXPECT_EQ(v[12 + i].v, a.v);
    }

    // A line draws the red quad first, a lone quad, from the cached unit quad as it is drawn without collecting
    // (its collected vertices are neither uploaded nor kept); lines collect among themselves; an ellipse draws
    // them before its own draw; an outline is never collected; EndDraw draws what is left.
    r.gl.ClearCalls();
    ASSERT_TRUE(Device().DrawLine(Vector2(0, 0), Vector2(1, 1), 0x7F7F7FFFu, 0));
    ASSERT_TRUE(Device().DrawLine(Vector2(0, 1), Vector2(1, 0), 0x7F7F7FFFu, 0));
    // This arc is no full disc, so it is streamed: 34 vertices behind the lines, at 18 + 4 = 22.
    ASSERT_TRUE(DrawEllipse(Device(), Shape(), 0.0f, 1.0f));
    // This quad is waiting when the outline arrives, so it must be drawn before it. Shapes overlap
    // in the order of the calls, and collecting may not change that order.
    ASSERT_TRUE(DrawQuad(Device(), plain));
    Shape outline;
    outline.filled = false;
    ASSERT_TRUE(DrawQuad(Device(), outline));
    ASSERT_TRUE(DrawQuad(Device(), plain));
    Device().EndDraw();
    // Six draws for seven calls: the red quad was left over from before, the two lines share a
    // draw, and the ellipse, two plain quads and the outline have one each.
    const std::vector<std::string> draws = r.gl.CallsNamed("glDrawArrays");
    ASSERT_EQ(draws.size(), 6u);
    EXPECT_EQ(draws[0], GLCall("glDrawArrays", GL_TRIANGLE_FAN, 0, 5)) << "the lone red quad, cached";
    EXPECT_EQ(draws[1], GLCall("glDrawArrays", GL_LINES, 18, 4));
    EXPECT_EQ(draws[2], GLCall("glDrawArrays", GL_TRIANGLE_FAN, 22, 34));
    EXPECT_EQ(draws[3], GLCall("glDrawArrays", GL_TRIANGLE_FAN, 0, 5));
    EXPECT_EQ(draws[4], GLCall("glDrawArrays", GL_LINE_STRIP, 0, 5)) << "the cached outline";
    EXPECT_EQ(draws[5], GLCall("glDrawArrays", GL_TRIANGLE_FAN, 0, 5));
    // Uploads: the cached unit quad made at its first use, the lines and the ellipse; no lone quad's vertices.
    EXPECT_EQ(r.gl.CallsNamed("glBufferSubDataARB"),
              (std::vector<std::string>{
                  GLCall("glBufferSubDataARB", GL_ARRAY_BUFFER_ARB, 0, 5 * stride, GLTestSupport::GLPtr{false}),
                  GLCall("glBufferSubDataARB", GL_ARRAY_BUFFER_ARB, 18 * stride, 4 * stride,
                         GLTestSupport::GLPtr{false}),
                  GLCall("glBufferSubDataARB", GL_ARRAY_BUFFER_ARB, 22 * stride, 34 * stride,
                         GLTestSupport::GLPtr{false})}));

    // A batch that reaches the end of the buffer is drawn, and the next starts over at the front, discarding.
    ASSERT_TRUE(Device().Begin2D(false, 1.0f));
    // The first quad fits, as 4084 + 6 = 4090. The second would end at 4096, which does not count
    // as fitting, so the batch is drawn and the other two quads take vertices 0 to 11. The first
    // quad is alone in its batch but is still drawn from the stream.
    Device().SetUtilityVertexBufferForTests(GFXDevice::kStreamBuffer, Stream(), 0, 4084);
    Device().Collect2DDraws(true);
    r.gl.ClearCalls();
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(DrawQuad(Device(), plain));
    // Switching collecting off draws what is waiting, which is why both draws are recorded
    // although EndDraw has not been called yet.
    Device().Collect2DDraws(false);
    EXPECT_EQ(r.gl.CallsNamed("glDrawArrays"),
              (std::vector<std::string>{GLCall("glDrawArrays", GL_TRIANGLES, 4084, 6),
                                        GLCall("glDrawArrays", GL_TRIANGLES, 0, 12)}));
    EXPECT_EQ(r.gl.CountCalls("glBufferDataARB"), 1u);
    // Collecting is off again: the next quad draws at once.
    r.gl.ClearCalls();
    ASSERT_TRUE(DrawQuad(Device(), cropped));
    EXPECT_EQ(r.gl.CountCalls("glDrawArrays"), 1u);
    Device().EndDraw();
}

TEST_F(GFXDevice2D, LinesAndImmediatePoints) {
    ASSERT_TRUE(Device().Begin2D(false, 1.0f));
    // Turned off first, so that the 1 found afterwards must have been set by DrawLine.
    Context().SetState(kGFXStateBlendEnable, 0);
    r.gl.ClearCalls();
    // Blend 2 adds, which is why the destination factor is expected to be one.
    ASSERT_TRUE(Device().DrawLine(Vector2(-0.5f, 0.25f), Vector2(0.5f, -0.25f), 0x7F7F7FFFu, 2));
    const std::vector<Vertex> line = Batch();
    ASSERT_EQ(line.size(), 2u);
    EXPECT_EQ((std::vector<float>{line[0].x, line[0].y, line[1].x, line[1].y}),
              (std::vector<float>{-0.5f, 0.25f, 0.5f, -0.25f}));
    EXPECT_EQ(r.gl.CallsNamed("glDrawArrays"),
              std::vector<std::string>{GLCall("glDrawArrays", GL_LINES, Device().GetStreamBatchStart(), 2)});
    EXPECT_EQ(State(kGFXStateBlendEnable), 1u) << "lines always blend";
    EXPECT_EQ(State(kGFXStateBlendDestination), uint32_t(kGFXBlendOne));
    Device().EndDraw();

    // Points: one vertex call per point, stepping by the stride, at the point size.
    const float points[2][4] = {{1, 2, 3, 99}, {4, 5, 6, 99}};
    r.gl.ClearCalls();
    ASSERT_TRUE(Device().DrawPoints_GL(reinterpret_cast<const Vector3*>(points[0]), 2, sizeof(points[0]),
                                       0xFF0000FFu, 4));
    // The point size goes back to 1 at the end, so the size of 4 does not carry over to later
    // points.
    const std::vector<std::string> expected = {GLCall("glPointSize", 4.0f), GLCall("glBegin", GL_POINTS),
                                               GLCall("glVertex3f", 1.0f, 2.0f, 3.0f),
                                               GLCall("glVertex3f", 4.0f, 5.0f, 6.0f), GLCall("glEnd"),
                                               GLCall("glPointSize", 1.0f)};
    std::vector<std::string> immediate;
    // The state changes made along the way are recorded too, so the list is reduced to the
    // immediate-mode calls before it is compared in order.
    for (const std::string& call : r.gl.Calls()) {
        if (call.rfind("glPointSize", 0) == 0 || call.rfind("glBegin", 0) == 0 || call.rfind("glVertex3f", 0) == 0 ||
            call.rfind("glEnd", 0) == 0) {
            immediate.push_back(call);
        }
    }
    EXPECT_EQ(immediate, expected);
    // The applied value is checked, not the desired one: glVertex3f takes the current colour at
    // the moment it is called, so a colour still waiting to be sent would come too late.
    EXPECT_EQ(Context().GetApplied().currentColor, 0xFF0000FFu) << "flushed before the points";
    // Without the immediate-mode entry point nothing is drawn.
    const auto vertex3f = g_gl.glVertex3f;
    g_gl.glVertex3f = nullptr;
    r.gl.ClearCalls();
    EXPECT_FALSE(Device().DrawPoints_GL(reinterpret_cast<const Vector3*>(points[0]), 2, sizeof(points[0]), 0, 1));
    EXPECT_EQ(r.gl.CountCalls("glBegin"), 0u);
    g_gl.glVertex3f = vertex3f;
}

TEST_F(GFXDevice2D, TheProjectionTurnsWithTheViewportByQuarterTurnsOnly) {
    // Returns the matrix by value, so that results from several passes can be compared although
    // each pass sets the context's matrix anew.
    auto projection = [&](int16_t rotation, bool ignore) {
        Device().SetViewportRotation(rotation);
        EXPECT_TRUE(Device().Begin2D(ignore, 1.0f));
        Device().EndDraw();
        return Context().GetProjectionMatrix();
    };
    // The unrotated projection passes x and y through and turns z around. It is the reference for
    // the two calls that must ignore the rotation: an angle of 45 degrees, and 90 degrees with the
    // flag set.
    const Matrix44 flat = projection(0, false);
    EXPECT_EQ(flat[0], 1.0f);
    EXPECT_EQ(flat[5], 1.0f);
    EXPECT_EQ(flat[10], -1.0f);
    EXPECT_EQ(projection(45, false), flat);
    EXPECT_EQ(projection(90, true), flat);
    const Matrix44 turned = projection(90, false);
    // A point on the right of the frame shows at the bottom of the screen.
    const Vector3 right = turned.TransformPoint(Vector3(1, 0, 0));
    EXPECT_NEAR(right.x, 0.0f, 1e-6f);
    EXPECT_NEAR(right.y, -1.0f, 1e-6f);
    Device().SetViewportRotation(0);
}

TEST_F(GFXDevice2D, EllipseVertexCountsAndRims) {
    const Shape box;  // -0.5 .. 0.5
    struct Case {
        const char* what;
        bool filled;
        bool lines;
        float minAngle, maxAngle;
        uint32_t count;  // 0: drawn from the cached disc
        uint32_t glMode;
    };
    // An outline has 33 vertices for 32 steps, and a full turn adds one that closes it. A disc has
    // its centre and 33 rim vertices, 34 in all. Without lines the outline takes 33 pairs of
    // triangles, 33 x 6 = 198. The cached disc needs a start at 0, as a start at 1e-5 is already
    // streamed.
    const Case cases[] = {
        {"outline, half turn", false, true, 0.0f, kPi, 33, GL_LINE_STRIP},
        {"outline, full turn from -pi", false, true, -kPi, kPi, 34, GL_LINE_STRIP},
        {"outline, no line primitives", false, false, 0.0f, 2 * kPi, 198, GL_TRIANGLES},
        {"plain full disc", true, true, 0.0f, 6.2831855f, 0, GL_TRIANGLE_FAN},
        {"disc from 1e-5", true, true, 1e-5f, 6.2831855f, 34, GL_TRIANGLE_FAN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The two lambdas have different types, so the unary plus turns each into a function
        // pointer to give the conditional one common type. The capability is set in both
        // directions because an earlier row's value would otherwise stay.
        SetCaps(c.lines ? +[](GFXDeviceCaps& caps) { caps.hasLinePrimitives = 1; }
                        : +[](GFXDeviceCaps& caps) { caps.hasLinePrimitives = 0; });
        ASSERT_TRUE(Device().Begin2D(false, 1.0f));
        Device().SetUtilityVertexBufferForTests(GFXDevice::kStreamBuffer, Stream(), 0, 0);
        r.gl.ClearCalls();
        Shape s = box;
        s.filled = c.filled;
        ASSERT_TRUE(DrawEllipse(Device(), s, c.minAngle, c.maxAngle));
        EXPECT_EQ(Device().GetStreamNextVertex(), c.count);
        // A count of 0 marks the cached disc, which has the same 34 vertices in a buffer of its
        // own.
        EXPECT_EQ(r.gl.CallsNamed("glDrawArrays"),
                  std::vector<std::string>{GLCall("glDrawArrays", c.glMode, 0, c.count == 0 ? 34 : c.count)});
        const std::vector<Vertex> v = Batch();
        if (c.count == 33) {
            // Angle 0 points to the right and angles grow counter-clockwise. Vertex 16 of 0 to 32
            // is the middle of the half turn, and so the top of the ellipse.
            EXPECT_FLOAT_EQ(v.front().x, 0.5f);  // (p1.x, cy)
            EXPECT_FLOAT_EQ(v.front().y, 0.0f);
            EXPECT_NEAR(v.back().x, -0.5f, 1e-6f);  // over the top to (p0.x, cy)
            EXPECT_NEAR(v.back().y, 0.0f, 1e-6f);
            EXPECT_NEAR(v[16].y, 0.5f, 1e-6f);
        } else if (c.count == 34 && !c.filled) {
            EXPECT_NEAR(v.front().x, -0.5f, 1e-6f);
            EXPECT_NEAR(v.front().y, 0.0f, 1e-6f);
            // Compared exactly, not with a tolerance: the sine and cosine of -pi and pi may round
            // differently, and the closing vertex has to meet the first one without a gap.
            EXPECT_EQ(v.back().x, v.front().x);
            EXPECT_EQ(v.back().y, v.front().y);
        } else if (c.count == 198) {
            // The first pair of triangles has zero area: it starts from the pair at the first angle.
            EXPECT_EQ(v[0].x, v[3].x);
            EXPECT_EQ(v[1].x, v[2].x);
            EXPECT_EQ(v[1].y, v[2].y);
            // The half width is 0.5 and one pixel of the 64 is 2 / 64, so the outer vertex at
            // angle 0 lies at 0.53125.
            EXPECT_FLOAT_EQ(v[2].x, 0.5f + 2.0f / 64.0f) << "one pixel outside the rim";
        }
        Device().EndDraw();
    }
}

TEST_F(GFXDevice2D, EllipsesFlattenAgainstTheCutAndAddressRectangleTexturesInTexels) {
    // Without this capability a 300 x 200 texture needs rectangle addressing, where coordinates
    // run from 0 to the size in texels instead of from 0 to 1. The flag check after the creation
    // makes sure that the test really is on that path.
    SetCaps([](GFXDeviceCaps& caps) { caps.hasNonPowerOfTwoTextures = 0; });
    GFXTexture* rectangle = NewTexture(300, 200, kGFXTextureFormatRGB8);
    ASSERT_NE(rectangle->GetStateFlags() & kGFXTextureStateNonPowerOfTwo, 0);
    ASSERT_TRUE(Device().Begin2D(false, 1.0f));
    Shape s;
    s.texture = rectangle;
    ASSERT_TRUE(DrawEllipse(Device(), s, 0.0f, 6.2831855f));
    std::vector<Vertex> v = Batch();
    ASSERT_EQ(v.size(), 34u) << "texel addressing never uses the cached disc";
    // The centre of the disc is at half of 300 and half of 200. The first rim vertex, at angle 0,
    // is at the right edge: u = 300 and v = 100.
    EXPECT_FLOAT_EQ(v[0].u, 150.0f);
    EXPECT_FLOAT_EQ(v[0].v, 100.0f);
    EXPECT_FLOAT_EQ(v[1].u, 300.0f);
    EXPECT_FLOAT_EQ(v[1].v, 100.0f);

    // Insets whose sum passes 1 in x put every vertex at xR.
    s.texture = nullptr;
    // The left edge would move to -0.5 + 0.7 = 0.2 and the right edge to 0.5 - 0.6 = -0.1, past
    // each other. Both shapes collapse to the right edge instead of turning inside out.
    s.insetLeft = 0.7f;
    s.insetRight = 0.6f;
    for (bool round : {false, true}) {
        ASSERT_TRUE(round ? DrawRoundRectangle(Device(), s, 0.1f) : DrawEllipse(Device(), s, 0.0f, 6.2831855f));
        v = Batch();
        // A round rectangle is one centre vertex, four arcs of nine and a closing vertex: 1 + 36 +
        // 1 = 38.
        ASSERT_EQ(v.size(), round ? 38u : 34u);
        for (const Vertex& vertex : v) EXPECT_FLOAT_EQ(vertex.x, 0.5f - 0.6f);
    }
    Device().EndDraw();
    rectangle->Release();
}

TEST_F(GFXDevice2D, RoundRectangleRadiiCountsAndEmptyBoxes) {
    struct Case {
        float width, height, radius;
        float rx, ry;
    };
    // A 64 x 48 view: aspect 0.75 x the multiplier 0.75 = 0.5625.
    for (const Case& c : {Case{1.0f, 0.4f, 0.5f, 0.1125f, 0.2f}, Case{1.0f, 0.4f, 0.05f, 0.028125f, 0.05f},
                          Case{0.4f, 1.0f, 0.5f, 0.1125f, 0.2f}}) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << ", radius " << c.radius);
        ASSERT_TRUE(Device().Begin2D(false, 0.75f));
        Shape s;
        // With p0 at the origin, p1 is simply the size, so the radii can be read off as distances
        // from the width and the height.
        s.p0 = Vector2(0.0f, 0.0f);
        s.p1 = Vector2(c.width, c.height);
        ASSERT_TRUE(DrawRoundRectangle(Device(), s, c.radius));
        const std::vector<Vertex> v = Batch();
        ASSERT_EQ(v.size(), 38u);
        // The fan closes at the exact start of the top-right arc, (p1.x, p1.y - Ry).
        EXPECT_FLOAT_EQ(v[37].x, c.width);
        // The closing vertex lies Ry below the top right corner, so the height minus its y is the
        // radius that was really used.
        EXPECT_NEAR(c.height - v[37].y, c.ry, 1e-6f);
        // The top-right arc ends at (p1.x - Rx, p1.y).
        EXPECT_NEAR(c.width - v[9].x, c.rx, 1e-4f);
        EXPECT_NEAR(v[9].y, c.height, 1e-4f);
        Device().EndDraw();
    }

    SetCaps([](GFXDeviceCaps& caps) { caps.hasLinePrimitives = 0; });
    ASSERT_TRUE(Device().Begin2D(false, 1.0f));
    Shape frame;
    frame.filled = false;
    ASSERT_TRUE(DrawRoundRectangle(Device(), frame, 0.1f));
    EXPECT_EQ(Batch().size(), 240u);

    // A box of no width, or with swapped corners, draws nothing and leaves the states alone.
    for (float right : {-0.5f, -0.6f}) {
        // Blending is switched on because a default filled shape would switch it off. Finding it
        // still on shows that the empty box is turned away before the draw sets its states.
        Context().SetState(kGFXStateBlendEnable, 1);
        const uint32_t next = Device().GetStreamNextVertex();
        r.gl.ClearCalls();
        Shape empty;
        // p0.x is -0.5, so the two boxes have widths of 0 and -0.1. Both return true: having
        // nothing to draw counts as success.
        empty.p1.x = right;
        EXPECT_TRUE(DrawRoundRectangle(Device(), empty, 0.1f));
        EXPECT_EQ(Device().GetStreamNextVertex(), next);
        EXPECT_EQ(State(kGFXStateBlendEnable), 1u);
        EXPECT_EQ(r.gl.CountCalls("glDrawArrays"), 0u);
    }
    Device().EndDraw();
}

// Needs no device, so it is a plain test without the fixture. It bounds the error of the
// approximation and pins a few points that callers may lean on.
TEST(GFXDeviceShapes, FastSineAndCosine) {
    float worst = 0.0f;
    for (int i = 0; i <= 2000; ++i) {
        // Computed from the index instead of by adding a step, so rounding errors do not pile up
        // over the 2001 samples and the last one is at pi.
        const float x = -kPi + 2.0f * kPi * float(i) / 2000.0f;
        worst = std::fmax(worst, std::fabs(FastSin(x) - std::sin(x)));
    }
    EXPECT_LE(worst, 0.0011f);
    EXPECT_EQ(FastSin(0.0f), 0.0f);
    EXPECT_NEAR(FastSin(kPi / 2), 1.0f, 1e-6f);
    // The true value is about 0.70711, so the expected number holds the approximation's own error
    // of about 0.0007. A more exact sine would fail here.
    EXPECT_NEAR(FastSin(kPi / 4), 0.70781f, 1e-5f);
    EXPECT_NEAR(FastCos(0.0f), 1.0f, 1e-6f);
    EXPECT_NEAR(FastCos(kPi / 2), 0.0f, 1e-7f);
    EXPECT_NEAR(FastCos(kPi), -1.0f, 1e-5f) << "brought back into [-pi, pi]";
}

// The overlay is called without Begin2D, since it opens and closes a pass itself.
TEST_F(GFXDevice2D, TheOverlayHalvesItsColourAndClampsItsOpacity) {
    // Halving takes 0xFF to 0x7F and 0x80 to 0x40. The opacity of 2 is clamped to 1, which gives
    // an alpha of 0xFF.
    ASSERT_TRUE(Device().DrawScreenOverlay(0xFF8000FFu, 2.0f));
    EXPECT_EQ(State(kGFXStateTextureFactor), 0x7F4000FFu);
    // The alpha byte of the colour is 0 but the result has 0x7F, so alpha comes from the opacity
    // alone: 0.5 x 255 = 127.5, cut to 127.
    ASSERT_TRUE(Device().DrawScreenOverlay(0xFFFFFF00u, 0.5f));
    EXPECT_EQ(State(kGFXStateTextureFactor), 0x7F7F7F7Fu);
    EXPECT_EQ(Device().GetCurrentVertexBuffer(), nullptr) << "the pass is closed";
}

// A frame buffer whose colour texture claims the size without pixels (the recording library takes any size).
struct SizedFrame {
    // Creates the frame buffer and then binds it, and ok is true only if both succeed. The binding
    // is not tried when the creation fails. A constructor cannot return from the test, so the
    // caller has to check ok.
    SizedFrame(GFXDevice& device, uint16_t width, uint16_t height) : device(device) {
        color = NewResource<GFXTexture>(&GFXTexture::Create);
        depth = NewResource<GFXTexture>(&GFXTexture::Create);
        color->SetDescription(kGFXTextureFormatRGBA8, kGFXTextureUsageRenderTarget, width, height);
        depth->SetDescription(kGFXTextureFormatRGBA8, kGFXTextureUsageRenderBuffer, width, height);
        ok = device.CreateFBO(color, depth, nullptr, &fbo) && device.BindFBO(fbo);
    }
    // Undone in reverse: unbound before it is destroyed, and the textures are released after the
    // frame buffer that uses them. As a destructor it also runs when a fatal assertion leaves the
    // test early.
    ~SizedFrame() {
        device.UnbindFBO();
        device.DestroyFBO(&fbo);
        color->Release();
        depth->Release();
    }
    GFXDevice& device;
    GFXTexture* color;
    GFXTexture* depth;
    // The device keeps the address of this variable along with the frame buffer, so the object has
    // to stay where it is until its destructor has run.
    uint32_t fbo = 0;
    bool ok = false;
};

// Each block has its own frame, which is unbound and destroyed at the closing brace before the
// next size is bound.
TEST_F(GFXDevice2D, TheStereoMaskDrawsEverySecondLineIntoTheStencil) {
    {
        SizedFrame frame(Device(), 5, 4);
        ASSERT_TRUE(frame.ok);
        r.gl.ClearCalls();
        ASSERT_TRUE(Device().DrawStereoMask(0));
        const std::vector<Vertex> v = Batch();
        ASSERT_EQ(v.size(), 4u);
        // Coordinates are in pixels. A width of 5 gives 5 / 2 = 2 vertical lines, at x = 0 and x =
        // 2, from y = 0 to y = 4. Two vertices per line make the 4.
        EXPECT_EQ((std::vector<float>{v[0].x, v[0].y, v[1].x, v[1].y, v[2].x, v[3].x, v[3].y}),
                  (std::vector<float>{0, 0, 0, 4, 2, 2, 4}));
        EXPECT_EQ(r.gl.CountCalls("glDrawArrays"), 1u);
        EXPECT_EQ(State(kGFXStateColorWriteMask), 0u);
        EXPECT_EQ(State(kGFXStateStencilFailOp), uint32_t(kGFXStencilInvert));
        // A compare function of never makes each fragment fail the stencil test, and the fail
        // operation then inverts the stencil value. The lines thus mark the stencil, while colour
        // writes are off and the picture stays as it was.
        EXPECT_EQ(State(kGFXStateStencilFunc), uint32_t(kGFXCompareNever));
        EXPECT_EQ(Device().GetCurrentVertexBuffer(), nullptr);
    }
    {
        SizedFrame frame(Device(), 8, 1);
        ASSERT_TRUE(frame.ok);
        r.gl.ClearCalls();
        EXPECT_TRUE(Device().DrawStereoMask(1));
        EXPECT_EQ(r.gl.CountCalls("glDrawArrays"), 0u) << "a height of 1 has no line pair";
    }
    {
        // Wider than the stream buffer's usual 4096 vertices: the buffer grows instead of being locked past its end.
        SizedFrame frame(Device(), 5120, 4);
        ASSERT_TRUE(frame.ok);
        // The stream stands at 100, so the batch start of 0 below shows that the mask begins a new
        // batch instead of appending.
        Device().SetUtilityVertexBufferForTests(GFXDevice::kStreamBuffer, Stream(), 0, 100);
        r.gl.ClearCalls();
        ASSERT_TRUE(Device().DrawStereoMask(0));
        EXPECT_GE(Stream()->GetVertexCount(), 5120u);
        EXPECT_EQ(Device().GetStreamBatchStart(), 0u);
        EXPECT_EQ(Device().GetStreamNextVertex(), 5120u);
        EXPECT_EQ(r.gl.CallsNamed("glDrawArrays"), std::vector<std::string>{GLCall("glDrawArrays", GL_LINES, 0, 5120)});
        // 5120 / 2 = 2560 lines with two vertices each make 5120 vertices. The last line is at x =
        // 2 x 2559 = 5118, so the final vertex was written and not cut off at the old size.
        EXPECT_FLOAT_EQ(At(5119).x, 5118.0f);
    }
}

// Builds one object of each kind, puts the device through a recovery and reads the order of the
// work from the recorded calls. Afterwards it checks that the owners' pointers and variables lead
// to the new GL objects.
TEST_F(GFXDevice2D, ARecoveryRebuildsEveryObjectAndFrameBufferInOrder) {
    GFXVertexBuffer* vertices = nullptr;
    ASSERT_TRUE(GFXVertexBuffer::Create(kGFXVertexFormatPositionColor, kGFXBufferUsageStatic, 0, 4, &vertices));
    GFXIndexBuffer* indices = nullptr;
    ASSERT_TRUE(GFXIndexBuffer::Create(2, kGFXBufferUsageStatic, 0, 6, &indices));
    GFXTexture* textures[4];
    // The loop variable is a reference to the pointer, so the assignment fills the array itself.
    for (GFXTexture*& texture : textures) texture = NewResource<GFXTexture>(&GFXTexture::Create);
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(textures[i]->Create(16, 16, 1, kGFXTextureUsageRenderTarget, 0, 0, nullptr, 0, 1));
    }
    ASSERT_TRUE(textures[3]->CreateDepth24(16, 16, 1, kGFXTextureUsageRenderBuffer, 0, 0));
    uint32_t publicFBO = 0;
    uint32_t offscreenFBO = 0;
    ASSERT_TRUE(Device().CreateFBO(textures[0], textures[3], textures[1], &publicFBO));
    // The device keeps offscreen frame buffers in a list apart from the others, so both kinds are
    // made here. They share the depth texture, which therefore has to be ready again before either
    // is rebuilt.
    ASSERT_TRUE(Device().CreateOffscreenFBO(textures[2], textures[3], nullptr, &offscreenFBO));
    // Saved now because the recovery writes the new names into the same two variables.
    const uint32_t oldNames[2] = {publicFBO, offscreenFBO};

    GFXDeviceCaps caps = Device().GetCaps();
    caps.canLoseContext = 1;
    Device().SetCapsForTests(caps);
    // The renderer (made on first need) builds its sky box buffers before the recovery that is looked at here.
    Kernel::GetInstance()->GetRenderer();
    // Starts listening after the set-up, so the message about reloading shaders can come only from
    // the recovery.
    LogRecorder log;
    r.gl.ClearCalls();
    ASSERT_TRUE(Kernel::GetInstance()->HandleGraphicContextLoss());

    // Every GPU object is dropped before any is made again; buffers are made before textures.
    const std::vector<std::string>& calls = r.gl.Calls();
    // Gives the number of calls when there is no match, a value behind every real index. A missing
    // creation would satisfy the order checks that way, so the two assertions further down first
    // require that buffers and textures were made.
    auto first = [&](const std::string& prefix) {
        for (size_t i = 0; i < calls.size(); ++i) {
            if (calls[i].compare(0, prefix.size(), prefix) == 0) return i;
        }
        return calls.size();
    };
    // Gives 0 when there is no match, so "the last deletion comes before the first creation" also
    // holds if nothing of that kind had to be deleted.
    auto last = [&](const std::string& prefix) {
        size_t found = 0;
        for (size_t i = 0; i < calls.size(); ++i) {
            if (calls[i].compare(0, prefix.size(), prefix) == 0) found = i;
        }
        return found;
    };
    ASSERT_LT(first("glGenBuffersARB"), calls.size());
    ASSERT_LT(first("glGenTextures"), calls.size());
    EXPECT_LT(last("glDeleteBuffersARB"), first("glGenBuffersARB"));
    EXPECT_LT(last("glDeleteTextures"), first("glGenBuffersARB"));
    EXPECT_LT(last("glDeleteFramebuffersEXT"), first("glGenBuffersARB"));
    EXPECT_LT(last("glGenBuffersARB"), first("glGenTextures"));
    // Frame buffers come last because they attach textures, which need their new names by then.
    EXPECT_LT(last("glGenTextures"), first("glGenFramebuffersEXT"));
    auto bindPrefix = [](GLenum target) {
        std::string call = GLCall("glBindBufferARB", target);
        return call.substr(0, call.size() - 1);  // without the closing parenthesis
    };
    // The recorded text includes the buffer's name, so the target alone is matched as a prefix.
    // Vertex buffers are bound, and so filled, ahead of index buffers.
    EXPECT_LT(first(bindPrefix(GL_ARRAY_BUFFER_ARB)), first(bindPrefix(GL_ELEMENT_ARRAY_BUFFER_ARB)));

    // Both frame buffers were made again into their owners' variables, the public one with its second colour.
    EXPECT_NE(publicFBO, 0u);
    EXPECT_NE(offscreenFBO, 0u);
    EXPECT_NE(publicFBO, oldNames[0]);
    EXPECT_NE(offscreenFBO, oldNames[1]);
    uint32_t index;
    // Looked up under the new name. With the count of 1 this shows that the old entry was replaced
    // and not left beside the new one.
    ASSERT_TRUE(Device().GetFBOs().Find(GFXDevice::FBOKey(publicFBO), index));
    EXPECT_EQ(Device().GetFBOs().GetValueAt(index).secondColorTexture, textures[1]);
    // The entry still points at the test's own variable, which is how a later recovery could write
    // a new name there again.
    EXPECT_EQ(Device().GetFBOs().GetValueAt(index).nameSlot, &publicFBO);
    EXPECT_EQ(Device().GetFBOs().GetCount(), 1u);
    ASSERT_TRUE(Device().GetOffscreenFBOs().Find(GFXDevice::FBOKey(offscreenFBO), index));
    EXPECT_EQ(Device().GetOffscreenFBOs().GetCount(), 1u);
    EXPECT_NE(vertices->GetGPUBuffer(), 0u);
    EXPECT_NE(indices->GetGPUBuffer(), 0u);
    EXPECT_NE(textures[0]->GetGPUName(), 0u);
    bool reloaded = false;
    for (const auto& line : log.Get()) reloaded = reloaded || line.text == "Reloading shaders...";
    EXPECT_TRUE(reloaded);

    // The frame buffers go first, while the textures attached to them still exist.
    Device().DestroyFBO(&publicFBO);
    Device().DestroyOffscreenFBO(&offscreenFBO);
    for (GFXTexture* texture : textures) texture->Release();
    indices->Release();
    vertices->Release();
}

}  // namespace

}  // namespace GFXDevice2DTestFile
