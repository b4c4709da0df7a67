// The shadow passes on the recorded OpenGL device, read from its call log: the order of a soft frame's clear, depth
// passes, receiver pass and blur passes, the hard fallback of the first soft frame, the frames that draw nothing,
// beyond-fade receivers, two lights sharing buffers, caster pass kinds and alpha-tested casters, and the device
// state Render puts back. Also the trapezoidal fit of a record's first map.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "EngineCore/HighLevel/Rendering/ShadowRenderer.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceCaps.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "RenderingTestSupport.h"
#include "ShadowRendererTestSupport.h"

namespace {

using namespace Nalvora::EngineCore;
using GFXDeviceTestSupport::Texts;
using ResourceTestSupport::LogRecorder;
using ShadowRendererTestSupport::FillFrameLists;
using ShadowRendererTestSupport::LookingAlong;
using ShadowRendererTestSupport::ShadowSceneBuilder;

// The call log reduced to what the passes are told apart by: frame buffer bindings ("fbo N"), changes of the
// colour mask ("mask RGBA" as 0s and 1s), clears ("clear" with the clear colour when colour is cleared) and draws ("draw");
// a token equal to the one before is dropped.
std::vector<std::string> Passes(const std::vector<std::string>& calls) {
    std::vector<std::string> tokens;
    std::string clearColour;
    std::string mask;
    auto add = [&](const std::string& token) {
        if (tokens.empty() || tokens.back() != token) tokens.push_back(token);
    };
    for (const std::string& call : calls) {
        const size_t open = call.find('(');
        const std::string name = call.substr(0, open);
        const std::string arguments = call.substr(open + 1, call.size() - open - 2);
        if (name == "glBindFramebufferEXT") {
            add("fbo " + arguments.substr(arguments.find(", ") + 2));
        } else if (name == "glColorMask") {
            std::string bits;
            for (char c : arguments) {
                if (c == '0' || c == '1') bits += c;
            }
            if (bits != mask) add("mask " + bits);
            mask = bits;
        } else if (name == "glClearColor") {
            clearColour = arguments;
        } else if (name == "glClear") {
            // GL_COLOR_BUFFER_BIT is 0x4000.
            const bool colour = (std::stoul(arguments, nullptr, 0) & 0x4000u) != 0;
            add(colour ? "clear " + clearColour : "clear");
        } else if (name == "glDrawArrays" || name == "glDrawElements" || name == "glDrawRangeElements" ||
                   name == "glDrawRangeElementsEXT") {
            add("draw");
        }
    }
    return tokens;
}

// The passes without bindings that draw nothing (making buffers and masks binds their frame buffers).
std::vector<std::string> DrawingPasses(const std::vector<std::string>& tokens) {
    std::vector<std::string> kept;
    for (size_t i = 0; i < tokens.size(); ++i) {
        const bool empty = tokens[i].rfind("fbo ", 0) == 0 && tokens[i] != "fbo 0" && i + 1 < tokens.size() &&
                           tokens[i + 1] == "fbo 0";
        if (empty) {
            ++i;
            continue;
        }
        kept.push_back(tokens[i]);
    }
    return kept;
}

std::string Join(const std::vector<std::string>& tokens) {
    std::string text;
    for (const std::string& token : tokens) text += token + " | ";
    return text;
}

class ShadowPassesTest : public RenderingTestSupport::RendererFixture {
protected:
    void SetUp() override {
        RendererFixture::SetUp();
        builder = std::make_unique<ShadowSceneBuilder>(scene);
        shadows = renderer->GetShadowRenderer();
        ASSERT_NE(shadows, nullptr);
        // Mesa's report: hardware rendering and depth comparison.
        GFXDeviceCaps caps = device->GetCaps();
        caps.hasShadowCompare = 1;
        caps.hardwareRendering = 1;
        device->SetCapsForTests(caps);
    }
    void TearDown() override {
        builder.reset();
        RendererFixture::TearDown();
    }
    // A caster over a ground, lit by a directional light from above; the renderer's view of them.
    void MakeScene() {
        // The renderer's own frame comes first, before there is anything to shadow.
        ASSERT_TRUE(renderer->Render(scene, true));
        caster = builder->Shape(Vector3(0.0f, 0.5f, 0.0f));
        ground = builder->Shape(Vector3(0.0f, -1.0f, 0.0f), builder->Mesh(1, Vector3(4.0f, 0.1f, 4.0f)));
        sun = builder->Light(kLightKindDirectional, Vector3(0.0f, 5.0f, 0.0f), LookingAlong(Vector3(0.2f, -1.0f, -0.3f)));
        ASSERT_TRUE(renderer->SetupCamera(camera, nullptr, nullptr));
    }
    // One shadow pass of the view with the lists given; the call log of that pass alone.
    bool Frame(const std::vector<Object*>& casters, const std::vector<Object*>& receivers,
               const std::vector<Object*>& lights) {
        FillFrameLists(*shadows, casters, receivers, lights);
        gl->gl.ClearCalls();
        return shadows->Render(camera);
    }

    std::unique_ptr<ShadowSceneBuilder> builder;
    ShadowRenderer* shadows = nullptr;
    Object* caster = nullptr;
    Object* ground = nullptr;
    Object* sun = nullptr;
};

size_t Count(const std::vector<std::string>& lines, const std::string& text) {
    return static_cast<size_t>(std::count(lines.begin(), lines.end(), text));
}

TEST_F(ShadowPassesTest, ASoftFrameClearsAlphaThenDrawsDepthAndReceiversThenBlursAndComposes) {
    MakeScene();
    shadows->SetBlurPassCount(3);
    LogRecorder log;
    // The first soft frame has no masks yet: it is drawn with hard shadows, whose receiver pass writes colour.
    EXPECT_TRUE(Frame({caster, ground}, {caster, ground}, {sun}));
    EXPECT_FALSE(shadows->IsSoftShadowsActive());
    const std::vector<std::string> hard = DrawingPasses(Passes(gl->gl.Calls()));
    EXPECT_EQ(Count(hard, "clear 1, 1, 1, 0"), 0u) << Join(hard);
    ASSERT_EQ(shadows->GetActiveCascadeCount(), 3u);
    const Array<ShadowRenderer::ShadowBuffer>& buffers = shadows->GetShadowBuffers();
    ASSERT_EQ(buffers.GetCount(), 3u);
    std::vector<std::string> depth;
    for (uint32_t c = 0; c < 3; ++c) {
        for (const char* token : {"fbo", "mask 0000", "clear", "draw", "fbo 0"}) depth.push_back(token);
        depth[depth.size() - 5] = "fbo " + std::to_string(buffers[c].fbo);
        if (c > 0) depth.erase(depth.end() - 4);  // the mask stays off
    }
    std::vector<std::string> expected = depth;
    for (const char* token : {"mask 1111", "draw"}) expected.push_back(token);
    EXPECT_EQ(Join(hard), Join(expected));

    // The next frame switches back, makes the masks and draws soft shadows.
    EXPECT_TRUE(Frame({caster, ground}, {caster, ground}, {sun}));
    EXPECT_TRUE(shadows->IsSoftShadowsActive());
    EXPECT_EQ(Count(Texts(log), "Switching to soft shadows"), 1u);
    const std::string mask0 = "fbo " + std::to_string(shadows->GetSoftShadowFBO(0));
    const std::string mask1 = "fbo " + std::to_string(shadows->GetSoftShadowFBO(1));
    auto softOrder = [&](uint32_t blurs) {
        std::vector<std::string> order = {"mask 0001", "clear 1, 1, 1, 0"};
        order.insert(order.end(), depth.begin(), depth.end());
        for (const std::string& token : {std::string("mask 0001"), std::string("draw"), mask0, std::string("mask 1111"),
                                         std::string("draw"), std::string("fbo 0")}) {
            order.push_back(token);
        }
        for (uint32_t b = 0; b < blurs; ++b) {
            for (const std::string& token : {mask1, std::string("draw"), std::string("fbo 0"), mask0,
                                             std::string("draw"), std::string("fbo 0")}) {
                order.push_back(token);
            }
        }
        order.push_back("draw");
        return Join(order);
    };
    std::vector<std::string> soft = DrawingPasses(Passes(gl->gl.Calls()));
    EXPECT_EQ(Join(soft), softOrder(3));

    // Without blur passes the extracted mask is composed as it is.
    shadows->SetBlurPassCount(0);
    EXPECT_TRUE(Frame({caster, ground}, {caster, ground}, {sun}));
    soft = Passes(gl->gl.Calls());
    EXPECT_EQ(Join(soft), softOrder(0));
}
}  // namespace

// --- The trapezoidal fit ---

namespace {

class ShadowTrapezoidTest : public ShadowPassesTest {
protected:
    // Record 0 with identity view and projection and the slice's near face x in [-1, 1] at y = 0, its far face
    // x in [-5, 5] at y = 10 (the corner order of the slices).
    ShadowRenderer::LightRecord& SliceRecord() {
        Array<ShadowRenderer::LightRecord>& records = shadows->GetLightRecords();
        if (records.IsEmpty()) records.AddEmpty(1);
        ShadowRenderer::LightRecord& record = records[0];
        record.viewMatrices[0] = Matrix44();
        record.projectionMatrices[0] = Matrix44();
        const float xs[8] = {-1.0f, 1.0f, 1.0f, -1.0f, -5.0f, 5.0f, 5.0f, -5.0f};
        for (int c = 0; c < 8; ++c) record.sliceCorners[0][c] = Vector3(xs[c], c < 4 ? 0.0f : 10.0f, 0.0f);
        return record;
    }
    static Box Casters(float y0, float y1) {
        Box box;
        box.min = Vector3(-1.0f, y0, -0.5f);
        box.max = Vector3(1.0f, y1, 0.5f);
        return box;
    }
};

TEST_F(ShadowTrapezoidTest, LinesMeetByDeterminantOrBySlopeAndParallelOnesGiveTheOrigin) {
    struct Case {
        Vector3 a, b, c, d;
        float x, y;
        size_t warnings;
    };
    const Case cases[] = {
        {{0, 0, 0}, {2, 2, 0}, {0, 2, 0}, {2, 0, 0}, 1.0f, 1.0f, 0},
        {{1, 0, 0}, {1, 5, 0}, {0, 0, 0}, {2, 2, 0}, 1.0f, 1.0f, 0},  // a vertical line
        {{0, 0, 0}, {1, 1, 0}, {0, 1, 0}, {1, 2, 0}, 0.0f, 0.0f, 1},  // parallel
    };
    for (const Case& c : cases) {
        LogRecorder log;
        Vector3 point(9.0f, 9.0f, 9.0f);
        IntersectLines2DByDeterminant(point, c.a, c.b, c.c, c.d);
        EXPECT_NEAR(point.x, c.x, 1e-5f);
        EXPECT_NEAR(point.y, c.y, 1e-5f);
        const std::vector<std::string> lines = Texts(log);
        EXPECT_EQ(static_cast<size_t>(std::count(lines.begin(), lines.end(), "prout")), c.warnings);
        float x = 9.0f;
        float y = 9.0f;
        IntersectLines2D(c.a.x, c.a.y, c.b.x, c.b.y, c.c.x, c.c.y, c.d.x, c.d.y, x, y);
        EXPECT_NEAR(x, c.x, 1e-3f);
        EXPECT_NEAR(y, c.y, 1e-3f);
    }
}

TEST_F(ShadowTrapezoidTest, TheTopLineStandsAtTheNearestCasterAndTheMapSendsTheCornersToTheSquare) {
    SliceRecord();
    shadows->SetCasterBoundsForTests(Casters(2.0f, 6.0f));
    Vector3 p[4];
    shadows->ComputeTrapezoid(0, 0, p[0], p[1], p[2], p[3]);
    const Vector3 top = (p[2] + p[3]) * 0.5f;
    const Vector3 base = (p[0] + p[1]) * 0.5f;
    EXPECT_NEAR(top.x, 0.0f, 1e-5f);
    EXPECT_NEAR(top.y, 2.0f, 1e-5f);
    EXPECT_NEAR(base.x, 0.0f, 1e-5f);
    EXPECT_NEAR(base.y, 10.0f, 1e-5f);
    EXPECT_NEAR((p[0] - base).GetLength(), 0.51f, 1e-5f);
    // The diagonals cross the top line at x = +-0.2.
    EXPECT_NEAR((p[2] - top).GetLength(), 0.2f, 1e-5f);

    ASSERT_TRUE(shadows->FitTrapezoidMatrix(0, 2));
    const Matrix44& m = shadows->GetLightRecord(0).trapezoidMatrices[0];
    const float square[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (int i = 0; i < 4; ++i) {
        const Vector3 mapped = m.ProjectPoint(p[i]);
        EXPECT_NEAR(mapped.x, square[i][0], 1e-4f) << i;
        EXPECT_NEAR(mapped.y, square[i][1], 1e-4f) << i;
    }

    // A caster corner behind the near face puts the top line on it.
    shadows->SetCasterBoundsForTests(Casters(-1.0f, 6.0f));
    shadows->ComputeTrapezoid(0, 0, p[0], p[1], p[2], p[3]);
    EXPECT_NEAR(((p[2] + p[3]) * 0.5f).y, 0.0f, 1e-5f);
    EXPECT_NEAR(((p[2] + p[3]) * 0.5f).x, 0.0f, 1e-5f);
}

TEST_F(ShadowTrapezoidTest, ASliceWithoutDepthIsReportedAndItsMatrixStaysFinite) {
    ShadowRenderer::LightRecord& record = SliceRecord();
    for (int c = 0; c < 8; ++c) record.sliceCorners[0][c] = Vector3(1.0f, 1.0f, 0.0f);
    shadows->SetCasterBoundsForTests(Casters(2.0f, 6.0f));
    LogRecorder log;
    ASSERT_TRUE(shadows->FitTrapezoidMatrix(0, 0));
    const std::vector<std::string> lines = Texts(log);
    EXPECT_EQ(static_cast<size_t>(std::count(lines.begin(), lines.end(), "prout")), 1u);
    for (float element : shadows->GetLightRecord(0).trapezoidMatrices[0].m) EXPECT_TRUE(std::isfinite(element));
}

TEST_F(ShadowTrapezoidTest, TheFarPlaneMovesOntoTheFarthestCasterCorner) {
    // The camera at z = 10 looks down -z; casters from depth 9 to 12, then beyond the far plane.
    ASSERT_TRUE(renderer->Render(scene, true));
    ASSERT_TRUE(renderer->SetupCamera(camera, nullptr, nullptr));
    const float far = camera->GetCameraAttributes()->GetFarDistance();
    SliceRecord();
    for (float depth : {12.0f, far + 50.0f}) {
        SCOPED_TRACE(depth);
        ASSERT_TRUE(shadows->SetCamera(camera));
        Box box;
        box.min = Vector3(-0.5f, -0.5f, 10.0f - depth);
        box.max = Vector3(0.5f, 0.5f, 1.0f);
        shadows->SetCasterBoundsForTests(box);
        ASSERT_TRUE(shadows->ComputeCasterBoundedCorners(0));
        for (int c = 4; c < 8; ++c) EXPECT_NEAR(shadows->GetLightRecord(0).sliceCorners[0][c].z, 10.0f - depth, 1e-2f);
        // The near corners stay at the near plane.
        EXPECT_NEAR(shadows->GetLightRecord(0).sliceCorners[0][0].z,
                    10.0f - camera->GetCameraAttributes()->GetNearDistance(), 1e-3f);
    }
}

}  // namespace
