// The OpenGL draws over the recording GL library: the device's primitive draw (kinds, index sizes, ranges, frame
// statistics), the context's texture-coordinate streams, parameter uploads and instances, the occlusion queries
// and the deletion of programs.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceCaps.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"
#include "GFXDeviceTestSupport.h"

namespace GFXDeviceGLDrawTestFile {

namespace {

using namespace Nalvora::EngineCore;
using GFXDeviceTestSupport::KernelGLDevice;
using GFXDeviceTestSupport::RecordedGLDevice;
using GLTestSupport::GLCall;
using GLTestSupport::GLFloats;
using GLTestSupport::GLInts;
using GLTestSupport::GLOut;
using GLTestSupport::GLPtr;
using ResourceTestSupport::LogRecorder;

// The draw calls a test made, of every kind.
std::vector<std::string> DrawCalls(const GLTestSupport::GLRecorder& gl) {
    // Keeps the driver calls in the order they were recorded, so a test can compare both their
    // number and their order.
    std::vector<std::string> draws;
    for (const std::string& call : gl.Calls()) {
        // The second test drops glDrawBuffer and glDrawBuffers, which share the "glDraw" prefix
        // but only choose the colour buffers to write to.
        if (call.compare(0, 6, "glDraw") == 0 && call.compare(0, 12, "glDrawBuffer") != 0) draws.push_back(call);
    }
    return draws;
}

// The vertices' contents are never written, since the tests look only at the count and at the
// calls made. The caller gets a reference that it must release, or null if the creation left the
// pointer unset.
GFXVertexBuffer* Vertices(uint32_t count) {
    GFXVertexBuffer* buffer = nullptr;
    GFXVertexBuffer::Create(kGFXVertexFormatPositionColor, kGFXBufferUsageStatic, 0, count, &buffer);
    return buffer;
}

// An index buffer holding the indices (a static one's range follows them).
GFXIndexBuffer* Indices(uint8_t size, const std::vector<uint32_t>& values, uint8_t usage = kGFXBufferUsageStatic) {
    // The result of Create is judged by the pointer alone: if it stays null, the filling is
    // skipped and null is returned. The caller releases the buffer.
    GFXIndexBuffer* buffer = nullptr;
    GFXIndexBuffer::Create(size, usage, 0, static_cast<uint32_t>(values.size()), &buffer);
    if (buffer && !values.empty() && buffer->Lock(kLockModeWrite, 0, 0, 0)) {
        for (size_t i = 0; i < values.size(); ++i) {
            // Each value is narrowed to the buffer's own index size, so a value above 65535 needs
            // size 4; 70000 in a 2-byte buffer would become 4464. Size 1 matches neither branch
            // and leaves the contents unwritten, which is enough for a case whose draw must be
            // refused.
            if (size == 2) {
                const uint16_t value = static_cast<uint16_t>(values[i]);
                std::memcpy(buffer->GetLockPointer() + i * 2, &value, 2);
            } else if (size == 4) {
                std::memcpy(buffer->GetLockPointer() + i * 4, &values[i], 4);
            }
        }
        buffer->Unlock();
    }
    return buffer;
}

// The frame's statistics, read after Present moved them on.
struct Counts {
    // The three numbers are compared as a whole, so one failed expectation shows calls, triangles
    // and vertices together.
    uint32_t drawCalls, triangles, vertices;
    bool operator==(const Counts& o) const {
        return drawCalls == o.drawCalls && triangles == o.triangles && vertices == o.vertices;
    }
};
// googletest finds this operator through the type's namespace and uses it to print both sides of a
// failed comparison, in place of raw bytes.
std::ostream& operator<<(std::ostream& out, const Counts& c) {
    return out << "{" << c.drawCalls << " calls, " << c.triangles << " triangles, " << c.vertices << " vertices}";
}
// Each call ends a frame, so a test calls it once after the draws it wants counted. A second call
// would report the frame after those, without them.
Counts PresentAndCount(GFXDevice& device) {
    device.Present();
    return {device.GetLastFrameDrawCalls(), device.GetLastFrameTriangles(), device.GetLastFrameVertices()};
}

struct DrawCase {
    const char* name;
    // Takes a device opened for this case alone. The function returns void because googletest's
    // ASSERT macros leave it with a plain return.
    std::function<void(KernelGLDevice&)> run;
};

// Each case sets up buffers and switches, clears the recorded calls, draws, and then compares the
// driver calls, the warnings or the counted statistics. Clearing just before the draw keeps the
// set-up's own calls out of the comparison.
TEST(GFXDeviceGLDraw, ThePrimitiveDrawPicksItsRangeAndCountsTheFrame) {
    const DrawCase cases[] = {
        {"kind 7 logs and draws nothing",
         [](KernelGLDevice& r) {
             GFXVertexBuffer* vertices = Vertices(10);
             // The test gives up its reference right after making the buffer current, so the later
             // draw relies on the device keeping the buffer alive. Many cases below do the same.
             r.device->SetCurrentVertexBuffer(vertices);
             vertices->Release();
             r.device->SetPrimitiveType(7);
             LogRecorder log;
             r.gl.ClearCalls();
             r.device->DrawPrimitives();
             EXPECT_EQ(log.Warnings(), (std::vector<std::string>{"Unsupported Primitive Type"}));
             EXPECT_TRUE(DrawCalls(r.gl).empty());
             EXPECT_EQ(r.gl.Calls().front(), GLCall("glMatrixMode", GL_PROJECTION));  // the flush happened
             // The refused draw must not reach the statistics either: neither the call nor the 10
             // vertices are counted.
             EXPECT_EQ(PresentAndCount(*r.device), (Counts{0, 0, 0}));
         }},
        {"1-byte indices log and draw nothing",
         [](KernelGLDevice& r) {
             GFXVertexBuffer* vertices = Vertices(10);
             // The index buffer itself can be made with 1-byte indices; it is the draw that turns
             // them down, after which no draw call of any kind may be recorded.
             GFXIndexBuffer* indices = Indices(1, {0, 1, 2});
             r.device->SetCurrentVertexBuffer(vertices);
             r.device->SetCurrentIndexBuffer(indices);
             vertices->Release();
             indices->Release();
             LogRecorder log;
             r.gl.ClearCalls();
             r.device->DrawPrimitives();
             EXPECT_EQ(log.Warnings(), (std::vector<std::string>{"Bad Index Size"}));
             EXPECT_TRUE(DrawCalls(r.gl).empty());
         }},
        {"300 indices drawn 4 times add 4 calls and 400 triangles",
         [](KernelGLDevice& r) {
             GFXVertexBuffer* vertices = Vertices(50);
             GFXIndexBuffer* indices = nullptr;
             ASSERT_TRUE(GFXIndexBuffer::Create(2, kGFXBufferUsageDynamic, 0, 300, &indices));
             r.device->SetCurrentVertexBuffer(vertices);
             r.device->SetCurrentIndexBuffer(indices);
             // Default matrices are identities, which is enough here: only the number of instances
             // matters. The null third argument means no occlusion queries go with them.
             const Matrix44 matrices[4];
             ASSERT_TRUE(r.Context()->SetInstances(4, matrices, nullptr));
             r.gl.ClearCalls();
             r.device->DrawPrimitives();
             // A dynamic buffer gives no index range: no ranged draw.
             const std::string draw = GLCall("glDrawElements", GL_TRIANGLES, 300, GL_UNSIGNED_SHORT, GLPtr{true});
             // One identical call per instance, each over all 300 indices.
             EXPECT_EQ(DrawCalls(r.gl), (std::vector<std::string>(4, draw)));
             // The first buffer bound in the draw must be the index buffer. The test holds on to
             // its own reference until the end because it still asks the buffer for its GPU name
             // here.
             EXPECT_EQ(r.gl.CallsNamed("glBindBufferARB")[0],
                       GLCall("glBindBufferARB", GL_ELEMENT_ARRAY_BUFFER_ARB, indices->GetGPUBuffer()));
             // Indexed statistics grow with the instances: 4 calls, 4 times 300 / 3 = 400
             // triangles, and 4 times the vertex buffer's 50 = 200 vertices. The vertex figure
             // follows the buffer's size, not the number of indices.
             EXPECT_EQ(PresentAndCount(*r.device), (Counts{4, 400, 200}));
             vertices->Release();
             indices->Release();
         }},
        {"10 vertices without indices add 1 call, 10 vertices and 3 triangles",
         [](KernelGLDevice& r) {
             GFXVertexBuffer* vertices = Vertices(10);
             r.device->SetCurrentVertexBuffer(vertices);
             vertices->Release();
             const Matrix44 matrices[2];
             ASSERT_TRUE(r.Context()->SetInstances(2, matrices, nullptr));
             r.device->SetPrimitiveType(4);
             r.gl.ClearCalls();
             r.device->DrawPrimitives();
             // Kind 4 is drawn as a line strip, and both instances reach the driver as separate
             // calls.
             EXPECT_EQ(DrawCalls(r.gl), (std::vector<std::string>(2, GLCall("glDrawArrays", GL_LINE_STRIP, 0, 10))));
             // Unlike the indexed draw, this path counts once whatever the number of instances:
             // two driver calls, but 1 call and 10 vertices. The triangles match 10 / 3 rounded
             // down, even though lines are drawn.
             EXPECT_EQ(PresentAndCount(*r.device), (Counts{1, 3, 10}));
         }},
        {"once drawing is stopped no draw reaches the driver, with or without indices and instances",
         [](KernelGLDevice& r) {
             GFXVertexBuffer* vertices = Vertices(10);
             r.device->SetCurrentVertexBuffer(vertices);
             vertices->Release();
             r.gl.ClearCalls();
             // The stop is a static switch, not a setting of this device, so it would outlast the
             // case. Everything up to the resume therefore avoids ASSERT, whose early return would
             // leave drawing stopped for the cases that follow.
             GFXDevice::StopDrawing();
             r.device->DrawPrimitives();
             GFXIndexBuffer* indices = Indices(2, {0, 1, 2});
             r.device->SetCurrentIndexBuffer(indices);
             indices->Release();
             r.device->DrawPrimitives();
             const Matrix44 matrices[2];
             // The result is stored and checked only after drawing has been resumed, for the same
             // reason.
             const bool instanced = r.Context()->SetInstances(2, matrices, nullptr);
             r.device->DrawPrimitives();
             GFXDevice::ResumeDrawingForTests();
             EXPECT_TRUE(instanced);
             EXPECT_TRUE(DrawCalls(r.gl).empty());
             r.device->DrawPrimitives();
             // What was set while drawing was stopped still holds: the index buffer and the two
             // instances now give two draws.
             EXPECT_EQ(DrawCalls(r.gl).size(), 2u);
         }},
        {"16-bit indices with a range draw ranged, 32-bit ones never; the limit takes the second count",
         [](KernelGLDevice& r) {
             GFXVertexBuffer* vertices = Vertices(10);
             r.device->SetCurrentVertexBuffer(vertices);
             vertices->Release();
             // The lowest index is 3 and the highest 9, which become the start and end of the
             // ranged draw. The order of the values does not matter.
             GFXIndexBuffer* narrow = Indices(2, {3, 9, 4, 5, 6, 7});
             r.device->SetCurrentIndexBuffer(narrow);
             // The second count has no effect until the limit switch is on: the first draw uses
             // all 6 indices, the second only 3. The range stays 3 to 9 in both, as it belongs to
             // the whole buffer.
             narrow->SetSecondIndexCount(3);
             r.gl.ClearCalls();
             r.device->DrawPrimitives();
             r.device->SetDrawSwitchForTests(GFXDevice::kLimitIndexCount, true);
             r.device->DrawPrimitives();
             narrow->Release();
             GFXIndexBuffer* wide = Indices(4, {3, 9, 4});
             r.device->SetCurrentIndexBuffer(wide);
             wide->Release();
             r.device->DrawPrimitives();
             EXPECT_EQ(DrawCalls(r.gl),
                       (std::vector<std::string>{
                           GLCall("glDrawRangeElementsEXT", GL_TRIANGLES, 3, 9, 6, GL_UNSIGNED_SHORT, GLPtr{true}),
                           GLCall("glDrawRangeElementsEXT", GL_TRIANGLES, 3, 9, 3, GL_UNSIGNED_SHORT, GLPtr{true}),
                           GLCall("glDrawElements", GL_TRIANGLES, 3, GL_UNSIGNED_INT, GLPtr{true}),
                       }));
             // Triangles are 6 / 3 + 3 / 3 + 3 / 3 = 4, so the limited draw counts its shortened
             // length. Vertices are 3 draws times the buffer's 10.
             EXPECT_EQ(PresentAndCount(*r.device), (Counts{3, 4, 30}));
         }},
        {"indices past the vertices of a stream draw nothing, with one warning a frame",
         [](KernelGLDevice& r) {
             // Vertices in processor memory, which the driver would read past the end of.
             GFXVertexBuffer* vertices = nullptr;
             ASSERT_TRUE(GFXVertexBuffer::Create(kGFXVertexFormatPositionColor, kGFXBufferUsageCPUOnly, 0, 3, &vertices));
             r.device->SetCurrentVertexBuffer(vertices);
             vertices->Release();
             ASSERT_TRUE(r.device->SetupVertexStreams());
             // Checks the case's own precondition: with a null position pointer there would be no
             // client-memory stream for the indices to run past.
             ASSERT_NE(r.Context()->GetVertexStreams().pointers[kGFXStreamPosition], nullptr);
             LogRecorder log;
             r.gl.ClearCalls();
             // With 3 vertices the last valid index is 2, so 3 is the smallest index that reaches
             // past the end.
             const std::vector<uint32_t> past = {0, 1, 3};
             // Three bad buffers, one each of static, dynamic and processor-only usage, come
             // before a good one. The dynamic one carries no index range, yet its 70000 must be
             // caught as well. The good one comes last to show that skipped draws do not block a
             // later valid one.
             for (GFXIndexBuffer* indices : {Indices(2, past), Indices(4, {0, 70000, 1}, kGFXBufferUsageDynamic),
                                             Indices(4, past, kGFXBufferUsageCPUOnly), Indices(2, {0, 1, 2})}) {
                 r.device->SetCurrentIndexBuffer(indices);
                 indices->Release();
                 r.device->DrawPrimitives();
             }
             EXPECT_EQ(DrawCalls(r.gl), (std::vector<std::string>{GLCall("glDrawRangeElementsEXT", GL_TRIANGLES, 0, 2,
                                                                         3, GL_UNSIGNED_SHORT, GLPtr{true})}));
             // Three draws were skipped in this frame but only the first one is logged.
             EXPECT_EQ(log.Warnings(),
                       (std::vector<std::string>{"Skipped a draw whose indices reach past its 3 vertices"}));
             // Skipped draws stay out of the statistics: only the last buffer's 3 indices count,
             // as 1 call, 1 triangle and 3 vertices.
             EXPECT_EQ(PresentAndCount(*r.device), (Counts{1, 1, 3}));
             // The next frame warns again.
             GFXIndexBuffer* again = Indices(2, past);
             r.device->SetCurrentIndexBuffer(again);
             again->Release();
             ASSERT_TRUE(r.device->SetupVertexStreams());
             r.device->DrawPrimitives();
             // The recorder keeps the first frame's warning, so 2 in total means one for each
             // frame.
             EXPECT_EQ(log.Warnings().size(), 2u);
         }},
        {"a draw switch applies to its own buffer only where the rule says so",
         [](KernelGLDevice& r) {
             GFXVertexBuffer* stream = Vertices(16);
             GFXVertexBuffer* trail = Vertices(16);
             GFXVertexBuffer* other = Vertices(16);
             // The two numbers are the first vertex and the one after the last: 2 and 8 draw 6
             // vertices from 2, and 4 and 10 draw 6 from 4.
             r.device->SetUtilityVertexBufferForTests(GFXDevice::kStreamBuffer, stream, 2, 8);
             r.device->SetUtilityVertexBufferForTests(GFXDevice::kTrailBuffer, trail, 4, 10);
             r.device->SetDrawSwitchForTests(GFXDevice::kDrawingStream, true);
             r.device->SetDrawSwitchForTests(GFXDevice::kDrawingTrail, true);
             r.gl.ClearCalls();
             r.device->SetCurrentVertexBuffer(stream);
             r.device->DrawPrimitives();
             // With both switches on, a buffer that is neither of the two still gets the trail's
             // range, 4 to 10. The stream switch acts only when the stream buffer is current, and
             // then it wins over the trail's.
             r.device->SetCurrentVertexBuffer(other);
             r.device->DrawPrimitives();
             r.device->SetDrawSwitchForTests(GFXDevice::kDrawingTrail, false);
             // The stream switch is still on here, but this is not its buffer, so all 16 vertices
             // are drawn.
             r.device->DrawPrimitives();
             EXPECT_EQ(DrawCalls(r.gl), (std::vector<std::string>{GLCall("glDrawArrays", GL_TRIANGLES, 2, 6),
                                                                  GLCall("glDrawArrays", GL_TRIANGLES, 4, 6),
                                                                  GLCall("glDrawArrays", GL_TRIANGLES, 0, 16)}));
             for (GFXVertexBuffer* buffer : {stream, trail, other}) buffer->Release();
         }},
    };
    for (const DrawCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new device for every case keeps buffers, instances, switches and statistics from
        // leaking into the next one.
        KernelGLDevice r;
        ASSERT_TRUE(r.opened);
        // An ASSERT that fails inside a case leaves only that case's function, so the loop goes on
        // with the next case.
        c.run(r);
    }
}

TEST(GFXDeviceGLDraw, TextureCoordinateSetsGoToTheirUnits) {
    RecordedGLDevice r;
    ASSERT_TRUE(r.Open());
    GFXDeviceContext* context = r.Context();
    static const uint8_t kVertices[64] = {};
    // Client-memory sets told apart by their strides: stage-0 set 8, second set 12, main set 16.
    GFXDeviceContext::VertexStreams& streams = context->GetVertexStreams();
    // The streams are filled by hand through the context's own structure, without a vertex buffer.
    // Three vertices at the widest stride of 16 take 48 bytes, which fit the 64-byte array.
    streams.pointers[kGFXStreamPosition] = kVertices;
    streams.strides[kGFXStreamPosition] = 16;
    streams.pointers[kGFXStreamStage0TexCoord] = kVertices;
    streams.strides[kGFXStreamStage0TexCoord] = 8;
    streams.pointers[kGFXStreamSecondTexCoord] = kVertices;
    streams.strides[kGFXStreamSecondTexCoord] = 12;
    streams.pointers[kGFXStreamTexCoord] = kVertices;
    streams.strides[kGFXStreamTexCoord] = 16;
    for (uint32_t stage = 0; stage < 4; ++stage) context->SetStageTexture(stage, 20 + stage, 0);
    // Keeps only the unit selections and the coordinate pointers, in order, so that each pointer
    // can be matched with the unit selected just before it.
    auto coordinates = [&r] {
        std::vector<std::string> calls;
        for (const std::string& call : r.gl.Calls()) {
            if (call.rfind("glClientActiveTextureARB", 0) == 0 || call.rfind("glTexCoordPointer", 0) == 0) {
                calls.push_back(call);
            }
        }
        return calls;
    };
    const auto unit = [](int i) { return GLCall("glClientActiveTextureARB", GL_TEXTURE0 + i); };
    const auto set = [](int stride) { return GLCall("glTexCoordPointer", 2, GL_FLOAT, stride, GLPtr{false}); };

    r.gl.ClearCalls();
    context->DrawArrays(GL_TRIANGLES, 0, 3);
    // Enabled stage-0, main, second, main; then disabled unit by unit.
    EXPECT_EQ(coordinates(), (std::vector<std::string>{unit(0), set(8), unit(1), set(16), unit(2), set(12), unit(3),
                                                       set(16), unit(0), unit(1), unit(2), unit(3)}));
    EXPECT_EQ(r.gl.CountCalls("glEnableClientState"), 5u);  // four coordinate arrays and the positions

    // Without a stage-0 set the second set goes to unit 1; the units stop at the first stage without texture.
    streams.pointers[kGFXStreamStage0TexCoord] = nullptr;
    // Stage 3 keeps its texture, but the gap at stage 2 ends the walk, so units 2 and 3 get no
    // coordinates. The main set now takes unit 0, where the stage-0 set was.
    context->SetStageTexture(2, 0, 0);
    r.gl.ClearCalls();
    context->DrawArrays(GL_TRIANGLES, 0, 3);
    EXPECT_EQ(coordinates(), (std::vector<std::string>{unit(0), set(16), unit(1), set(12), unit(0), unit(1)}));

    // No texture on stage 0: no coordinate array at all.
    context->SetStageTexture(0, 0, 0);
    r.gl.ClearCalls();
    context->DrawArrays(GL_TRIANGLES, 0, 3);
    EXPECT_TRUE(coordinates().empty());
    // Only the positions are enabled, although stages 1 and 3 still have textures.
    EXPECT_EQ(r.gl.CountCalls("glEnableClientState"), 1u);
}

TEST(GFXDeviceGLDraw, ProgramsSendTheirDirtyParametersOnceAndInstancesDrawBetweenTheirQueries) {
    RecordedGLDevice r;
    ASSERT_TRUE(r.Open());
    GFXDeviceContext* context = r.Context();
    context->SetVertexProgram(9, nullptr, 0);
    // Slots 3 and 7 leave a gap between them, and the first value of each equals its slot number,
    // so a call with the wrong slot's data stands out.
    auto setSlots = [context] {
        context->SetProgramConstant(3, 0, 3, 3.5f, 0, 1);
        context->SetProgramConstant(7, 0, 7, 7.5f, 0, 1);
    };

    // Without the multi-parameter entry point: one call per dirty slot, then nothing until a slot changes again.
    r.gl.RemoveEntryPoint("glProgramLocalParameters4fvEXT");
    // Loading again makes the table of entry points notice the removal; the same is needed after
    // the entry point is restored below.
    r.gl.Load();
    setSlots();
    r.gl.ClearCalls();
    context->DrawArrays(GL_TRIANGLES, 0, 3);
    // No stream is set and no stage has a texture: only the program calls and the draw.
    EXPECT_EQ(r.gl.Calls(), (std::vector<std::string>{
                                GLCall("glEnable", GL_VERTEX_PROGRAM_ARB),
                                GLCall("glBindProgramARB", GL_VERTEX_PROGRAM_ARB, 9),
                                GLCall("glProgramLocalParameter4fvARB", GL_VERTEX_PROGRAM_ARB, 3,
                                       GLFloats{{3, 3.5f, 0, 1}}),
                                GLCall("glProgramLocalParameter4fvARB", GL_VERTEX_PROGRAM_ARB, 7,
                                       GLFloats{{7, 7.5f, 0, 1}}),
                                GLCall("glDrawArrays", GL_TRIANGLES, 0, 3),
                                GLCall("glBindProgramARB", GL_VERTEX_PROGRAM_ARB, 0),
                                GLCall("glDisable", GL_VERTEX_PROGRAM_ARB),
                                GLCall("glBindBufferARB", GL_ARRAY_BUFFER_ARB, 0),
                            }));
    // An end of 0 means no slot is waiting to be sent, so the next draw with the same program
    // uploads nothing.
    EXPECT_EQ(context->GetVertexDirtySlotEnd(), 0u);
    r.gl.ClearCalls();
    context->DrawArrays(GL_TRIANGLES, 0, 3);
    EXPECT_EQ(r.gl.CountCalls("glProgramLocalParameter4fvARB"), 0u);

    // With it: one call covering slots 3 to 7.
    r.gl.RestoreEntryPoint("glProgramLocalParameters4fvEXT");
    r.gl.Load();
    setSlots();
    r.gl.ClearCalls();
    context->DrawArrays(GL_TRIANGLES, 0, 3);
    // The single call starts at slot 3 and covers 7 - 3 + 1 = 5 slots, so the untouched slots 4 to
    // 6 are sent along. The expected text lists just the first slot's four values.
    EXPECT_EQ(r.gl.CallsNamed("glProgramLocalParameters4fvEXT"),
              (std::vector<std::string>{GLCall("glProgramLocalParameters4fvEXT", GL_VERTEX_PROGRAM_ARB, 3, 5,
                                               GLFloats{{3, 3.5f, 0, 1}})}));
    EXPECT_EQ(r.gl.CountCalls("glProgramLocalParameter4fvARB"), 0u);
    // Turns the program off so that its enable, bind and disable calls do not appear in the exact
    // list of calls below.
    context->SetVertexProgram(0, nullptr, 0);

    // Three instances with queries: view times instance matrix, each draw between its own query.
    Matrix44 view;
    view.m[12] = 5.0f;
    // The getter returns a reference, so this assignment changes the context's own view matrix.
    context->GetViewMatrix() = view;
    Matrix44 instances[3];
    // Each instance is moved by a different amount, 1, 2 and 3, so the expected matrices also
    // prove the order of the instances.
    for (int k = 0; k < 3; ++k) instances[k].m[13] = static_cast<float>(k + 1);
    const uint32_t queries[3] = {11, 12, 13};
    ASSERT_TRUE(context->SetInstances(3, instances, queries));
    r.gl.ClearCalls();
    context->DrawArrays(GL_POINTS, 0, 1);
    std::vector<std::string> expected;
    // The view is loaded afresh for each instance before its own matrix is multiplied in. Without
    // that the moves would add up, and the third instance would sit at 1 + 2 + 3 = 6 instead of 3.
    for (int k = 0; k < 3; ++k) {
        expected.push_back(GLCall("glMatrixMode", GL_MODELVIEW));
        expected.push_back(GLCall("glLoadMatrixf", GLFloats{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 0, 0, 1}}));
        expected.push_back(GLCall("glMultMatrixf", GLFloats{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0,
                                                             static_cast<float>(k + 1), 0, 1}}));
        expected.push_back(GLCall("glBeginQueryARB", GL_SAMPLES_PASSED_ARB, queries[k]));
        expected.push_back(GLCall("glDrawArrays", GL_POINTS, 0, 1));
        expected.push_back(GLCall("glEndQueryARB", GL_SAMPLES_PASSED_ARB));
    }
    // The array buffer is unbound once, after the last instance, not once per draw.
    expected.push_back(GLCall("glBindBufferARB", GL_ARRAY_BUFFER_ARB, 0));
    EXPECT_EQ(r.gl.Calls(), expected);
}

TEST(GFXDeviceGLDraw, OcclusionQueriesAndProgramDeletion) {
    RecordedGLDevice r;
    // Queries are trusted on Mesa's drivers.
    r.gl.SetString(GL_VENDOR, "Mesa Recording");
    ASSERT_TRUE(r.Open());
    ASSERT_TRUE(r.device->GetCaps().hasOcclusionQueries);
    r.gl.ClearCalls();
    uint32_t query = 0;
    ASSERT_TRUE(r.device->CreateOcclusionQuery(&query));
    ASSERT_TRUE(r.device->BeginOcclusionQuery(query));
    r.device->EndOcclusionQuery();
    // An arbitrary start value, so that a write by the failed read would be noticed.
    uint32_t samples = 77;
    // The recording driver never reports a result available: nothing is read.
    EXPECT_FALSE(r.device->GetOcclusionQueryResult(query, &samples));
    EXPECT_EQ(samples, 77u);
    r.device->DestroyOcclusionQuery(query);
    // The programs 5 and 6 were never created here; the device passes the given names straight on
    // for deletion.
    EXPECT_TRUE(r.device->DestroyVertexProgram(5));
    EXPECT_TRUE(r.device->DestroyFragmentProgram(6));
    // After the availability check no call asks for the result itself, since reading one that is
    // not ready would make the processor wait for it.
    EXPECT_EQ(r.gl.Calls(), (std::vector<std::string>{
                                GLCall("glGenQueriesARB", 1, GLOut{}),
                                GLCall("glBeginQueryARB", GL_SAMPLES_PASSED_ARB, query),
                                GLCall("glEndQueryARB", GL_SAMPLES_PASSED_ARB),
                                GLCall("glGetQueryObjectuivARB", query, GL_QUERY_RESULT_AVAILABLE_ARB, GLOut{}),
                                GLCall("glDeleteQueriesARB", 1, GLInts{{query}}),
                                GLCall("glDeleteProgramsARB", 1, GLInts{{5}}),
                                GLCall("glDeleteProgramsARB", 1, GLInts{{6}}),
                            }));
    // Query 0 and program 0 are refused without a call.
    r.gl.ClearCalls();
    EXPECT_FALSE(r.device->BeginOcclusionQuery(0));
    // The result for query 0 is refused before even its availability is asked for.
    EXPECT_FALSE(r.device->GetOcclusionQueryResult(0, &samples));
    EXPECT_FALSE(r.device->DestroyVertexProgram(0));
    EXPECT_TRUE(r.gl.Calls().empty());
}

}  // namespace

}  // namespace GFXDeviceGLDrawTestFile
