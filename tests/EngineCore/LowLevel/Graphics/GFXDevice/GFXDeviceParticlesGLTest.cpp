// Particle and polygon trail draws over the recording GL library: the quads of every facing mode read back from
// the particle buffers, atlas cells and the choice of buffer, the buffer cursors with their locks, alpha scaling,
// the soft-particle parameters and the low-resolution blending; the trail strips with their breaks, the ring's
// seam, the gradient and width, and a trail larger than the buffer.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceState.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleSystem.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleSystemInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXPolygonTrail.h"
#include "EngineCore/LowLevel/Graphics/GFXPolygonTrailInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"
#include "GFXDeviceTestSupport.h"

namespace GFXDeviceParticlesGLTestFile {

namespace {

using namespace Nalvora::EngineCore;
using GFXDeviceTestSupport::KernelGLDevice;
using GLTestSupport::GLCall;
using Particle = GFXParticleSystemInstance::Particle;
using Point = GFXPolygonTrailInstance::Point;

// The draws recorded since the last ClearCalls, as text that can be compared with GLCall strings.
// Clear the calls first, or earlier draws are counted too.
std::vector<std::string> DrawCalls(const GLTestSupport::GLRecorder& gl) { return gl.CallsNamed("glDrawArrays"); }

// Fields not set here are zero: no velocity, angle, age or life time. Size is half the edge of the
// quad, so size 1 reaches from -1 to 1. The colour is packed with red in the high byte and alpha
// in the low one.
Particle MakeParticle(const Vector3& position, float size = 1.0f, uint32_t color = 0xFFFFFFFFu) {
    Particle p = {};
    p.position = position;
    p.size = size;
    p.color = color;
    return p;
}

// An emitter's draw inputs, with the defaults of a plain camera-facing emitter.
struct Emitter {
    GFXTexture* texture = nullptr;
    bool additive = false;
    bool localSpace = false;
    float opacity = 1.0f;
    bool fixedAxis = false;
    Vector3 axis;
    bool rotate = false;
    bool alignToVelocity = false;
    bool stretchBySpeed = false;
    // Upper limit of the stretch factor: a speed of 10 with a limit of 3 lengthens the quad three
    // times, not ten times.
    float maxStretch = 8.0f;
    float softDistance = 0.5f;
    // Cells of the texture atlas across; a 0 here is drawn like 1, as the atlas test shows.
    uint8_t columns = 1;
    uint8_t rows = 1;
    float frameRate = 1.0f;
    // Chooses the atlas frame by the share of the life time that has passed instead of by the
    // frame rate.
    bool overLifeTime = false;
    // Width over height. The longer side keeps the particle's size and the other shrinks: 2 gives
    // half extents of 1 x 0.5, and 0.5 gives 0.5 x 1.
    float aspect = 1.0f;
};

// Runs the device against a recording GL library, so a test can look at the GL calls, at the
// vertices left in the utility buffers and at the context's state without reading any pixels.
class GFXDeviceParticlesGL : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(r.opened);
        device = r.device.get();
        auto& frame = device->GetFrameStateForTests();
        // The camera's axes are the world's axes, so the corners of a camera-facing quad can be
        // written down directly as x and y.
        frame.cameraRight = Vector3(1.0f, 0.0f, 0.0f);
        frame.cameraUp = Vector3(0.0f, 1.0f, 0.0f);
        frame.cameraForward = Vector3(0.0f, 0.0f, 1.0f);
    }
    void TearDown() override {
        // Closes a run that a test has left open; most tests here end without closing theirs.
        device->EndParticles();
        device->EndTrails();
    }

    bool Draw(const std::vector<Particle>& particles, const Emitter& e = Emitter()) {
        return Draw(particles.data(), static_cast<uint32_t>(particles.size()), e);
    }
    // Takes pointer and count separately, so that a test can pass null, a count of 0 or the front
    // part of a larger array.
    bool Draw(const Particle* particles, uint32_t count, const Emitter& e) {
        return device->DrawParticles(particles, count, e.texture, e.additive, e.localSpace, e.opacity, e.fixedAxis,
                                     e.axis, e.rotate, e.alignToVelocity, e.stretchBySpeed, e.maxStretch,
                                     e.softDistance, e.columns, e.rows, e.frameRate, e.overLifeTime, e.aspect);
    }
    // Component bytes of vertex v counted from the last draw's start in a utility buffer.
    const uint8_t* VertexData(GFXDevice::UtilityBuffer which, uint32_t v, GFXVertexComponent component) const {
        // The start is that of the latest draw, so vertices must be read before the next one.
        // After a draw that began at vertex 4000, v = 2 reads vertex 4002: its byte offset is 4002
        // times the stride plus the component's offset.
        const GFXVertexBuffer* buffer = device->GetUtilityVertexBuffer(which);
        const uint32_t index = device->GetUtilityDrawStart(which) + v;
        return buffer->GetData() + index * buffer->GetStride() + buffer->GetComponentOffset(component);
    }
    Vector3 Position(GFXDevice::UtilityBuffer which, uint32_t v) const {
        // Copied out of the byte buffer rather than read through a float pointer, which would
        // break the aliasing rules.
        float xyz[3];
        std::memcpy(xyz, VertexData(which, v, kGFXVertexPosition), sizeof(xyz));
        return Vector3(xyz[0], xyz[1], xyz[2]);
    }
    std::vector<float> TexCoord(GFXDevice::UtilityBuffer which, uint32_t v) const {
        float uv[2];
        std::memcpy(uv, VertexData(which, v, kGFXVertexTexCoord0), sizeof(uv));
        return {uv[0], uv[1]};
    }
    std::vector<int> Color(GFXDevice::UtilityBuffer which, uint32_t v) const {
        // The bytes lie in memory as red, green, blue, alpha, whatever the byte order of the
        // packed colour.
        const uint8_t* c = VertexData(which, v, kGFXVertexColor);
        return {c[0], c[1], c[2], c[3]};
    }
    std::vector<float> FragmentConstant(uint32_t slot) const {
        const float* v = r.Context()->GetFragmentProgramConstant(slot);
        return {v[0], v[1], v[2], v[3]};
    }

    KernelGLDevice r;
    // Borrowed from r, which owns the device; set in SetUp.
    GFXDevice* device = nullptr;
};

// The tolerance of 0.001 absorbs the rounding of sines, cosines and normalised axes.
void ExpectNear(const Vector3& actual, const Vector3& expected, const char* what) {
    EXPECT_NEAR(actual.x, expected.x, 1e-3f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-3f) << what;
    EXPECT_NEAR(actual.z, expected.z, 1e-3f) << what;
}

// Corners are listed in vertex order. For an unturned quad that is bottom left, bottom right, top
// right, top left, so each row also fixes the winding and not just the outline.
TEST_F(GFXDeviceParticlesGL, QuadsOfEveryFacingModeHaveTheirCorners) {
    struct Case {
        const char* name;
        Particle particle;
        Emitter emitter;
        Vector3 corners[4];
    };
    Particle turned = MakeParticle(Vector3());
    // A quarter of the 16-bit range is a quarter turn anticlockwise: corner 0 moves from (-1, -1)
    // to (1, -1).
    turned.angle = 16384;
    Particle fullTurn = MakeParticle(Vector3());
    // One step of the angle is about 0.0001 radians, far below the tolerance, so the largest angle
    // must give the same corners as no turn at all.
    fullTurn.angle = 65535;
    Particle fast = MakeParticle(Vector3());
    // Moves along x, so an aligned quad is lengthened in x and keeps its extent of 1 in y.
    fast.velocity = Vector3(10.0f, 0.0f, 0.0f);
    // Without velocity there is neither a direction nor a stretch: all four corners fall on the
    // particle's position, which is away from the origin so that a quad left at zero would show.
    const Particle resting = MakeParticle(Vector3(2.0f, 3.0f, 4.0f));
    Emitter rotated;
    rotated.rotate = true;
    Emitter upAxis;
    // With a fixed axis the quad lies in the plane across that axis instead of facing the camera:
    // for y the corners spread in x and z, and y stays 0.
    upAxis.fixedAxis = true;
    upAxis.axis = Vector3(0.0f, 1.0f, 0.0f);
    // Copied to keep the fixed-axis flag; only the axis differs.
    Emitter xAxis = upAxis;
    xAxis.axis = Vector3(1.0f, 0.0f, 0.0f);
    Emitter wide;
    wide.aspect = 2.0f;
    Emitter tall;
    tall.aspect = 0.5f;
    Emitter stretched;
    stretched.alignToVelocity = true;
    stretched.stretchBySpeed = true;
    stretched.maxStretch = 3.0f;
    const Vector3 p(2.0f, 3.0f, 4.0f);
    const Case cases[] = {
        {"angle 16384", turned, rotated, {{1, -1, 0}, {1, 1, 0}, {-1, 1, 0}, {-1, -1, 0}}},
        {"angle 65535 is a full turn", fullTurn, rotated, {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}}},
        {"fixed axis y", MakeParticle(Vector3()), upAxis, {{-1, 0, -1}, {-1, 0, 1}, {1, 0, 1}, {1, 0, -1}}},
        {"fixed axis x", MakeParticle(Vector3()), xAxis, {{0, -1, 1}, {0, -1, -1}, {0, 1, -1}, {0, 1, 1}}},
        {"aspect 2", MakeParticle(Vector3()), wide, {{-1, -0.5f, 0}, {1, -0.5f, 0}, {1, 0.5f, 0}, {-1, 0.5f, 0}}},
        {"aspect 0.5", MakeParticle(Vector3()), tall, {{-0.5f, -1, 0}, {0.5f, -1, 0}, {0.5f, 1, 0}, {-0.5f, 1, 0}}},
        {"speed 10 stretched at most 3", fast, stretched, {{-3, -1, 0}, {3, -1, 0}, {3, 1, 0}, {-3, 1, 0}}},
        {"at rest", resting, stretched, {p, p, p, p}},
    };
    // One run serves all the cases. Their quads follow one another in the buffer, and Position
    // finds the newest through the draw start.
    ASSERT_TRUE(device->BeginParticles(nullptr, 1.0f, 100.0f, false));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Draw(&c.particle, 1, c.emitter));
        for (uint32_t k = 0; k < 4; ++k) ExpectNear(Position(GFXDevice::kParticleQuadBuffer, k), c.corners[k], c.name);
    }

    // In local space the axes reach the emitter's space through the inverse world matrix: half as long under a
    // world matrix scaling by 2, so that the quads keep their size on screen.
    Matrix44 world;
    world[0] = world[5] = world[10] = 2.0f;
    device->SetWorldMatrix(world, nullptr);
    Emitter local;
    local.localSpace = true;
    const Particle origin = MakeParticle(Vector3());
    ASSERT_TRUE(Draw(&origin, 1, local));
    // The half extent of 1 becomes 0.5 in the emitter's space, which the world matrix doubles back
    // to 1. Corners 0 and 2 are diagonal, so together they fix the size.
    ExpectNear(Position(GFXDevice::kParticleQuadBuffer, 0), Vector3(-0.5f, -0.5f, 0.0f), "local space");
    ExpectNear(Position(GFXDevice::kParticleQuadBuffer, 2), Vector3(0.5f, 0.5f, 0.0f), "local space");
}

// A grid of more than one cell goes through the stream buffer, a single cell through the plain
// quad buffer; texture coordinates are read back from the buffer each case names.
TEST_F(GFXDeviceParticlesGL, AtlasCellsAndTheBufferEachGridUses) {
    Particle p = MakeParticle(Vector3());
    // Ages count eighths of a second: 10.4 / 8 = 1.3. The life time is in the same unit, so 10.4 /
    // 16 = 0.65 of this particle's life has passed.
    p.age = 10.4f;  // 1.3 s
    p.lifeTime = 16;
    struct Case {
        const char* name;
        uint8_t columns, rows;
        bool overLifeTime;
        GFXDevice::UtilityBuffer buffer;
        std::vector<float> low, high;  // (u, v) of corners 0 and 2
    };
    // Rate 1 plays the whole atlas once a second: 1.3 x 8 cells = 10.4, so frame 10 % 8 = 2. With
    // two cells 2.6 gives 2 % 2 = 0, with three 3.9 gives 3 % 3 = 0. Cells count from the left and
    // rows from v = 1 downwards, so frame 5 of 4 x 2 is column 1 in the lower row.
    const Case cases[] = {
        {"4 x 2 at rate 1 and 1.3 s: frame 2", 4, 2, false, GFXDevice::kParticleStreamBuffer, {0.5f, 0.5f}, {0.75f, 1}},
        {"4 x 2 over the life time: 10.4 / 16 x 8 = frame 5", 4, 2, true, GFXDevice::kParticleStreamBuffer,
         {0.25f, 0}, {0.5f, 0.5f}},
        {"1 x 1: the plain buffer", 1, 1, false, GFXDevice::kParticleQuadBuffer, {0, 0}, {1, 1}},
        {"2 x 1: the atlas buffer, frame 2 % 2", 2, 1, false, GFXDevice::kParticleStreamBuffer, {0, 0}, {0.5f, 1}},
        {"0 x 3 as 1 x 3: frame 3 % 3 = 0", 0, 3, false, GFXDevice::kParticleStreamBuffer, {0, 2.0f / 3}, {1, 1}},
    };
    ASSERT_TRUE(device->BeginParticles(nullptr, 1.0f, 100.0f, false));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Emitter e;
        e.columns = c.columns;
        e.rows = c.rows;
        e.overLifeTime = c.overLifeTime;
        // Limits the count below to this one draw.
        r.gl.ClearCalls();
        ASSERT_TRUE(Draw(&p, 1, e));
        EXPECT_EQ(device->GetCurrentVertexBuffer(), device->GetUtilityVertexBuffer(c.buffer));
        EXPECT_EQ(DrawCalls(r.gl).size(), 1u);
        const std::vector<float> low = TexCoord(c.buffer, 0), high = TexCoord(c.buffer, 2);
        for (int i = 0; i < 2; ++i) {
            EXPECT_NEAR(low[i], c.low[i], 1e-6f);
            EXPECT_NEAR(high[i], c.high[i], 1e-6f);
        }
    }
}

TEST_F(GFXDeviceParticlesGL, AnEmitterDrawsAtMostTheBufferAndTheCursorRestartsWithADiscardingLock) {
    // These would need 80,000 vertices. The buffer holds 65,536, or 16,384 quads, so the draw is
    // cut at the buffer's end and the remaining particles are dropped.
    const std::vector<Particle> many(20000, MakeParticle(Vector3()));
    ASSERT_TRUE(device->BeginParticles(nullptr, 1.0f, 100.0f, false));
    r.gl.ClearCalls();
    ASSERT_TRUE(Draw(many));
    EXPECT_EQ(DrawCalls(r.gl), std::vector<std::string>{GLCall("glDrawArrays", GL_QUADS, 0, 65536)});

    // 1,000 particles, 1,000 after them without discarding, then 15,000 that would reach the end: from 0, discarding.
    const struct {
        uint32_t count;
        uint32_t start;
        bool discards;
    } draws[] = {{1000, 0, true}, {1000, 4000, false}, {15000, 0, true}};
    // The full draw above left the cursor at the end, so the first of these starts over at 0. The
    // next follows at vertex 4000 and ends at 8000; 15,000 quads more would reach 8000 + 60,000 =
    // 68,000, past 65,536, so the cursor goes back to 0.
    for (const auto& d : draws) {
        r.gl.ClearCalls();
        ASSERT_TRUE(Draw(many.data(), d.count, Emitter()));
        EXPECT_EQ(DrawCalls(r.gl), std::vector<std::string>{GLCall("glDrawArrays", GL_QUADS, d.start, d.count * 4)});
        // This buffer query serves as the mark of a discarding lock: it must show up when the
        // cursor restarts and stay away when vertices are appended.
        EXPECT_EQ(r.gl.CountCalls("glGetBufferParameterivARB") != 0, d.discards) << d.count;
        EXPECT_EQ(device->GetUtilityNextVertex(GFXDevice::kParticleQuadBuffer), d.start + d.count * 4);
    }
}

TEST_F(GFXDeviceParticlesGL, OpacityScalesAlphaBelowOneOnly) {
    // Alpha is truncated: 255 x 0.5 = 127.5 gives 127. By that rule 0.9999995 would give 254, so
    // values this close to 1 must count as 1. Opacity above 1 does not brighten, and below 0 it
    // stops at 0.
    const struct {
        float opacity;
        int alpha;
    } cases[] = {{0.5f, 127}, {1.0f, 255}, {0.9999995f, 255}, {1.5f, 255}, {-1.0f, 0}};
    ASSERT_TRUE(device->BeginParticles(nullptr, 1.0f, 100.0f, false));
    // Red, green and blue all differ, which shows that opacity leaves them alone and that the
    // bytes stay in order.
    const Particle p = MakeParticle(Vector3(), 1.0f, 0x204060FFu);
    for (const auto& c : cases) {
        Emitter e;
        e.opacity = c.opacity;
        ASSERT_TRUE(Draw(&p, 1, e));
        for (uint32_t v = 0; v < 4; ++v) {
            EXPECT_EQ(Color(GFXDevice::kParticleQuadBuffer, v), (std::vector<int>{0x20, 0x40, 0x60, c.alpha}))
                << c.opacity;
        }
    }
}

TEST_F(GFXDeviceParticlesGL, SoftParticlesBindTheDepthTextureAndWriteTheirParameters) {
    Resource* resource = nullptr;
    ASSERT_TRUE(GFXTexture::Create(&resource));
    GFXTexture* depth = static_cast<GFXTexture*>(resource);
    // Three bytes for each of 100 x 50 texels. Width and height differ so that swapping them would
    // show in the size constant.
    std::vector<uint8_t> texels(100 * 50 * 3, 0);
    ASSERT_TRUE(depth->Create(100, 50, 1, kGFXTextureUsageStatic, 0, 0, texels.data(), kGFXTextureFormatRGB8, 1));
    // The parameters checked below are fragment program constants, so the programs are switched on
    // before the run begins.
    device->SetUseVertexPrograms(true);
    device->SetUseFragmentPrograms(true);

    ASSERT_TRUE(device->BeginParticles(depth, 1.0f, 101.0f, false));
    EXPECT_TRUE(device->AreSoftParticlesActive());
    GFXDeviceContext* context = r.Context();
    // Depth goes to stage 1, as stage 0 holds the emitter's own texture. It is read with point
    // filtering because a blend of a near and a far depth would belong to neither surface.
    EXPECT_EQ(context->GetStage(1).texture, depth->GetGPUName());
    EXPECT_EQ(context->GetStage(1).minFilter, static_cast<uint32_t>(kGFXFilterMinPoint));
    // With the run's distances 1 and 101 the second value is (1 - 101) / 101 and the third 1 /
    // (101 - 1) = 0.01.
    const std::vector<float> custom0 = FragmentConstant(0);
    EXPECT_FLOAT_EQ(custom0[0], 1.0f);
    EXPECT_FLOAT_EQ(custom0[1], -100.0f / 101.0f);
    EXPECT_FLOAT_EQ(custom0[2], 0.01f);
    EXPECT_EQ(FragmentConstant(1), (std::vector<float>{100, 50, 0, 0}));
    EXPECT_EQ(FragmentConstant(2), (std::vector<float>{0.5f, 0.5f, 0, 0}));
    EXPECT_EQ(FragmentConstant(3), (std::vector<float>{0.5f, 0.5f, 1, 1}));

    Emitter e;
    // The first value of constant 4 is the reciprocal of the soft distance: 4 gives 0.25, and a
    // distance of 0 gives 1000 instead of a division by zero.
    e.softDistance = 0.0f;
    ASSERT_TRUE(Draw(std::vector<Particle>{MakeParticle(Vector3())}, e));
    const std::vector<float> custom4 = FragmentConstant(4);
    EXPECT_FLOAT_EQ(custom4[0], 1000.0f);
    EXPECT_EQ((std::vector<float>{custom4[1], custom4[2], custom4[3]}), (std::vector<float>{1, 1, 1}));
    e.softDistance = 4.0f;
    // A second draw in the same run with another distance: the constant belongs to the emitter and
    // must be written again for each draw, unlike those written when the run begins.
    ASSERT_TRUE(Draw(std::vector<Particle>{MakeParticle(Vector3())}, e));
    EXPECT_EQ(FragmentConstant(4), (std::vector<float>{0.25f, 1, 1, 1}));
    EXPECT_TRUE(device->EndParticles());
    EXPECT_FALSE(device->AreSoftParticlesActive());
    EXPECT_EQ(device->GetCurrentVertexBuffer(), nullptr);
    // Released after the run that reads it has ended.
    depth->Release();
}

TEST_F(GFXDeviceParticlesGL, ALowResolutionRunKeepsDepthTestingOffAndBlendsAlphaSeparatelyForAlphaEmitters) {
    // The last argument makes this a low-resolution run.
    ASSERT_TRUE(device->BeginParticles(nullptr, 1.0f, 100.0f, true));
    GFXDeviceContext* context = r.Context();
    const std::vector<Particle> one{MakeParticle(Vector3())};
    r.gl.ClearCalls();
    ASSERT_TRUE(Draw(one));
    EXPECT_EQ(context->GetApplied().depthTestEnable, 0u);
    // Colour blends as usual, but alpha is ZERO, ONE_MINUS_SRC_ALPHA: each particle multiplies the
    // target's alpha by 1 minus its own. Starting from 1, two particles of alpha 0.5 leave 0.5 and
    // then 0.25, the share of the background that still shows through.
    EXPECT_EQ(r.gl.CallsNamed("glBlendFuncSeparateEXT"),
              std::vector<std::string>{GLCall("glBlendFuncSeparateEXT", GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO,
                                              GL_ONE_MINUS_SRC_ALPHA)});
    EXPECT_EQ(context->GetDesiredState(kGFXStateSeparateAlphaBlendEnable), 0u);  // off again after the draw

    // Follows an alpha emitter in the same run, so a separate alpha function left over from that
    // draw would be caught here.
    Emitter additive;
    additive.additive = true;
    r.gl.ClearCalls();
    ASSERT_TRUE(Draw(one, additive));
    EXPECT_EQ(r.gl.CountCalls("glBlendFuncSeparateEXT"), 0u);
    EXPECT_EQ(context->GetApplied().blendDestination, static_cast<uint32_t>(kGFXBlendOne));
    EXPECT_EQ(context->GetApplied().separateAlphaBlendEnable, 0u);

    EXPECT_TRUE(device->EndParticles());
    // A run at full resolution straight after the low one must ask for depth testing again.
    ASSERT_TRUE(device->BeginParticles(nullptr, 1.0f, 100.0f, false));
    EXPECT_EQ(context->GetDesiredState(kGFXStateDepthTestEnable), 1u);
}

TEST_F(GFXDeviceParticlesGL, NothingIsDrawnOutsideARunOrWithoutParticles) {
    const std::vector<Particle> one{MakeParticle(Vector3())};
    r.gl.ClearCalls();
    // No run has begun yet. Drawing then counts as success without a draw, and so do a null array
    // and a count of 0 below.
    EXPECT_TRUE(Draw(one));
    ASSERT_TRUE(device->BeginParticles(nullptr, 1.0f, 100.0f, false));
    EXPECT_TRUE(Draw(nullptr, 1, Emitter()));
    EXPECT_TRUE(Draw(one.data(), 0, Emitter()));
    // The calls were cleared once at the top, so this covers all three draws.
    EXPECT_TRUE(DrawCalls(r.gl).empty());
}

// --- Trails ---

// A trail resource and an instance of it with a ring of `capacity` points, all opaque white unless a test
// changes the colours.
class GFXDeviceTrailsGL : public GFXDeviceParticlesGL {
protected:
    void SetUp() override {
        // The base comes first because it supplies the device; TearDown goes the other way round.
        GFXDeviceParticlesGL::SetUp();
        trail = Memory::New<GFXPolygonTrail>(kMemoryTagTrails);
        trail->SetTrailFlag(GFXPolygonTrail::kFlagStartAutomatically, true);
        // The three keys are the start, middle and end colour of the gradient.
        for (uint32_t k = 0; k < 3; ++k) trail->SetColor(k, 0xFFFFFFFFu);
        // The factor is the width at full age; 1 keeps the trail equally wide over its whole life.
        trail->SetWidthFactor(1.0f);
        instance = Memory::New<GFXPolygonTrailInstance>(kMemoryTagTrails);
        instance->SetPolygonTrail(trail);
    }
    void TearDown() override {
        // The instance refers to the trail, so it goes before the trail's reference is given up.
        Memory::Delete(kMemoryTagTrails, instance);
        trail->Release();
        GFXDeviceParticlesGL::TearDown();
    }
    // A ring of `capacity` points, `count` of them live from `oldest`; point i of the ring lies at x = i.
    void Ring(uint16_t capacity, uint16_t oldest, uint16_t count) {
        // The capacity must be set before AllocatePoints, which sizes the ring by it. A test may
        // call Ring again to replace its points.
        trail->SetMaxPoints(capacity);
        ASSERT_TRUE(instance->AllocatePoints());
        Point* points = instance->GetPointsForTests();
        // Fills every slot, live or not, so a walk that strays from the live range still shows up
        // by its x.
        for (uint16_t i = 0; i < capacity; ++i) {
            // No break marker and age 0. The two ends of the edge are at y = 0 and y = 1, and each
            // point becomes two vertices.
            points[i] = Point{0, 0.0f, Vector3(float(i), 0.0f, 0.0f), Vector3(float(i), 1.0f, 0.0f)};
        }
        instance->SetLiveRangeForTests(oldest, count);
    }

    GFXPolygonTrail* trail = nullptr;
    GFXPolygonTrailInstance* instance = nullptr;
};

TEST_F(GFXDeviceTrailsGL, StripsAreCutAfterBreakMarkers) {
    ASSERT_TRUE(device->BeginTrails());
    Ring(1, 0, 1);
    r.gl.ClearCalls();
    EXPECT_TRUE(device->DrawTrail(instance, 1.0f));
    EXPECT_TRUE(DrawCalls(r.gl).empty());  // two vertices: nothing to draw
    EXPECT_EQ(device->GetUtilityNextVertex(GFXDevice::kTrailBuffer), 0u);

    // Ten points make 20 vertices. They start at 0 because the trail that was too short did not
    // move the cursor.
    Ring(10, 0, 10);
    r.gl.ClearCalls();
    EXPECT_TRUE(device->DrawTrail(instance, 1.0f));
    EXPECT_EQ(DrawCalls(r.gl), std::vector<std::string>{GLCall("glDrawArrays", GL_TRIANGLE_STRIP, 0, 20)});

    // The marked point still ends its own strip: points 0 to 3 give 8 vertices from 20, and points
    // 4 to 9 give 12 from 28, with nothing joining the two.
    instance->GetPointsForTests()[3].breakMarker = 1;
    r.gl.ClearCalls();
    EXPECT_TRUE(device->DrawTrail(instance, 1.0f));
    EXPECT_EQ(DrawCalls(r.gl), (std::vector<std::string>{GLCall("glDrawArrays", GL_TRIANGLE_STRIP, 20, 8),
                                                          GLCall("glDrawArrays", GL_TRIANGLE_STRIP, 28, 12)}));
    EXPECT_TRUE(device->EndTrails());
    EXPECT_EQ(device->GetCurrentVertexBuffer(), nullptr);
}

TEST_F(GFXDeviceTrailsGL, AWrappedRingClosesItsTextureAtTheSeamOnlyWhenItFollowsTheRing) {
    ASSERT_TRUE(device->BeginTrails());
    // All 16 slots are live and the oldest is slot 5, so the walk goes over slots 5 to 15 and then
    // 0 to 4.
    Ring(16, 5, 16);
    for (bool ringCoords : {true, false}) {
        SCOPED_TRACE(ringCoords ? "texture follows the ring" : "texture follows the trail");
        trail->SetTrailFlag(GFXPolygonTrail::kFlagRingTexCoords, ringCoords);
        r.gl.ClearCalls();
        EXPECT_TRUE(device->DrawTrail(instance, 1.0f));
        const uint32_t start = device->GetUtilityDrawStart(GFXDevice::kTrailBuffer);
        // 16 points make 32 vertices; following the ring adds one more pair at the seam, still
        // within a single strip.
        EXPECT_EQ(DrawCalls(r.gl),
                  std::vector<std::string>{GLCall("glDrawArrays", GL_TRIANGLE_STRIP, start, ringCoords ? 34 : 32)});
        // The first pair is the oldest point, slot 5.
        EXPECT_FLOAT_EQ(Position(GFXDevice::kTrailBuffer, 0).x, 5.0f);
        EXPECT_FLOAT_EQ(TexCoord(GFXDevice::kTrailBuffer, 0)[1], ringCoords ? 5.0f / 16 : 0.0f);
        // Vertex 21 belongs to the eleventh pair, slot 15: 15/16 along the ring, but 10/16 along
        // the trail.
        EXPECT_FLOAT_EQ(TexCoord(GFXDevice::kTrailBuffer, 21)[1], ringCoords ? 15.0f / 16 : 10.0f / 16);
        // Without the doubled pair, v would run from 15/16 back to 0 between slots 15 and 0 and
        // squeeze almost the whole texture, reversed, into that one segment.
        if (ringCoords) {
            // Slot 0 twice: at v = 1 closing the first run, then at v = 0 opening the second.
            for (uint32_t v : {22u, 23u, 24u, 25u}) EXPECT_FLOAT_EQ(Position(GFXDevice::kTrailBuffer, v).x, 0.0f);
            EXPECT_EQ(TexCoord(GFXDevice::kTrailBuffer, 22), (std::vector<float>{0, 1}));
            EXPECT_EQ(TexCoord(GFXDevice::kTrailBuffer, 23), (std::vector<float>{1, 1}));
            EXPECT_EQ(TexCoord(GFXDevice::kTrailBuffer, 24), (std::vector<float>{0, 0}));
            // The last vertex is slot 4; the extra pair has moved it from index 31 to 33.
            EXPECT_FLOAT_EQ(TexCoord(GFXDevice::kTrailBuffer, 33)[1], 4.0f / 16);
        } else {
            // Counted along the trail, v simply goes on rising across the seam, so slot 0 appears
            // once.
            EXPECT_FLOAT_EQ(Position(GFXDevice::kTrailBuffer, 22).x, 0.0f);
            EXPECT_FLOAT_EQ(TexCoord(GFXDevice::kTrailBuffer, 31)[1], 15.0f / 16);
        }
    }
}

TEST_F(GFXDeviceTrailsGL, PointsTakeTheGradientColourAndNarrowTowardsTheEndWidth) {
    constexpr uint32_t kRed = 0xFF0000FFu, kGreen = 0x00FF00FFu, kBlue = 0x0000FFFFu;
    struct Case {
        const char* name;
        uint8_t middle;
        float age;
        float lifeTime;
        float endWidth;
        float opacity;
        std::vector<int> color;
        float left, right;  // y of the two vertices (the edge runs from 0 to 1)
    };
    // Truncating each part makes two opaque colours fall short of 255: 204 + 49 = 253 and 127 +
    // 127 = 254. Width shrinks towards the middle of the edge: an end width of 0 at half the life
    // leaves 0.25 to 0.75, and at full age both vertices meet at 0.5. An age past the life time
    // counts as full age, and a life time of 0 must not divide.
    const Case cases[] = {
        {"age 0 is the start colour", 128, 0.0f, 1.0f, 0.0f, 1.0f, {255, 0, 0, 255}, 0.0f, 1.0f},
        {"each half truncates before it adds", 128, 0.1f, 1.0f, 1.0f, 1.0f, {204, 49, 0, 253}, 0.0f, 1.0f},
        {"opacity halves alpha", 128, 0.0f, 1.0f, 1.0f, 0.5f, {255, 0, 0, 127}, 0.0f, 1.0f},
        {"full age is the end colour at the end width", 0, 2.0f, 1.0f, 0.0f, 1.0f, {0, 0, 255, 255}, 0.5f, 0.5f},
        {"half the width at half the life", 0, 0.5f, 1.0f, 0.0f, 1.0f, {0, 127, 127, 254}, 0.25f, 0.75f},
        {"middle position 255 holds the middle colour", 255, 1.0f, 1.0f, 1.0f, 1.0f, {0, 255, 0, 255}, 0.0f, 1.0f},
        {"a life time of 0 is full age", 0, 0.0f, 0.0f, 1.0f, 1.0f, {0, 0, 255, 255}, 0.0f, 1.0f},
    };
    ASSERT_TRUE(device->BeginTrails());
    trail->SetColor(0, kRed);
    trail->SetColor(1, kGreen);
    trail->SetColor(2, kBlue);
    // A single point is enough: its two vertices are written even though two vertices make no
    // strip to draw, and they can be read back from the buffer.
    Ring(1, 0, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The added half keeps float rounding from dropping to the byte below: 128.5 / 255 times
        // 255 is about 128.5, which truncates to 128.
        trail->SetMiddleKeyPosition((c.middle + 0.5f) / 255.0f);  // stored truncated: the byte itself
        trail->SetLifeTime(c.lifeTime);
        trail->SetWidthFactor(c.endWidth);
        // Changed in place, so the ring need not be rebuilt for each case.
        instance->GetPointsForTests()[0].age = c.age;
        EXPECT_TRUE(device->DrawTrail(instance, c.opacity));
        EXPECT_EQ(Color(GFXDevice::kTrailBuffer, 0), c.color);
        EXPECT_EQ(Color(GFXDevice::kTrailBuffer, 1), c.color);
        EXPECT_FLOAT_EQ(Position(GFXDevice::kTrailBuffer, 0).y, c.left);
        EXPECT_FLOAT_EQ(Position(GFXDevice::kTrailBuffer, 1).y, c.right);
    }
}

TEST_F(GFXDeviceTrailsGL, ATrailLargerThanTheBufferGrowsItAndDrawsWhole) {
    ASSERT_TRUE(device->BeginTrails());
    // The walk covers slots 700 to 1999, which is 1,300 points or 2,600 vertices, and then slots 0
    // to 699, which is 700 points or 1,400 vertices.
    Ring(2000, 700, 2000);
    instance->GetPointsForTests()[1999].breakMarker = 1;  // a break in the middle of the ring's walk
    r.gl.ClearCalls();
    EXPECT_TRUE(device->DrawTrail(instance, 1.0f));
    // 2,000 points need 4,000 vertices, and the extra pair at the seam of a trail that follows its
    // ring makes 4,002.
    EXPECT_GE(device->GetUtilityVertexBuffer(GFXDevice::kTrailBuffer)->GetVertexCount(), 4002u);
    // The second strip starts where the first ends, so the break costs no vertices and the whole
    // trail lies in the buffer in one piece.
    EXPECT_EQ(DrawCalls(r.gl), (std::vector<std::string>{GLCall("glDrawArrays", GL_TRIANGLE_STRIP, 0, 2600),
                                                          GLCall("glDrawArrays", GL_TRIANGLE_STRIP, 2600, 1400)}));
    // The draw start now is the second strip's: the last vertex, of slot 699, is its 1,400th.
    EXPECT_FLOAT_EQ(Position(GFXDevice::kTrailBuffer, 1399).x, 699.0f);
}

TEST_F(GFXDeviceTrailsGL, ParticlesAndTrailsReadATextureOfOneLevelWithoutMipLevels) {
    // A texture of one level read through a mip filter is incomplete: the driver draws as if untextured.
    Resource* resource = nullptr;
    ASSERT_TRUE(GFXTexture::Create(&resource));
    GFXTexture* levels = static_cast<GFXTexture*>(resource);
    // Texels for the levels of 4 x 4, 2 x 2 and 1 x 1 one after another, four bytes each: 21 x 4 =
    // 84 bytes.
    const std::vector<uint8_t> chain((16 + 4 + 1) * 4, 0xFF);
    ASSERT_TRUE(levels->Create(4, 4, 1, kGFXTextureUsageStatic, 0, 0, chain.data(), kGFXTextureFormatRGBA8, 3));
    GFXTexture* single = nullptr;
    // The device's own one-level texture, borrowed and therefore not released at the end.
    ASSERT_TRUE(device->GetDefaultTexture(single));
    ASSERT_EQ(single->GetMipCount(), 1);

    const std::vector<Particle> one{MakeParticle(Vector3())};
    Ring(4, 0, 4);
    struct Case {
        const char* what;
        GFXTexture* texture;
        uint32_t minFilter;
    };
    // The filter must follow the number of levels; without a texture it is the same as for one
    // level.
    const Case cases[] = {
        {"levels", levels, kGFXFilterMinLinearMipPoint},
        {"one level", single, kGFXFilterMinLinear},
        {"no texture", nullptr, kGFXFilterMinLinear},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Emitter emitter;
        emitter.texture = c.texture;
        ASSERT_TRUE(device->BeginParticles(nullptr, 1.0f, 100.0f, false));
        EXPECT_TRUE(Draw(one, emitter));
        EXPECT_EQ(r.Context()->GetStage(0).minFilter, c.minFilter) << "particles";
        // Each run is closed before the other kind begins, so stage 0 is set up afresh by the draw
        // being checked.
        device->EndParticles();

        trail->SetTexture(c.texture);
        ASSERT_TRUE(device->BeginTrails());
        EXPECT_TRUE(device->DrawTrail(instance, 1.0f));
        EXPECT_EQ(r.Context()->GetStage(0).minFilter, c.minFilter) << "trail";
        device->EndTrails();
    }
    // The trail lives on until TearDown, so it is left without a texture before this test gives up
    // its own.
    trail->SetTexture(nullptr);
    levels->Release();
}

}  // namespace

}  // namespace GFXDeviceParticlesGLTestFile
