// The shadow passes on the recorded OpenGL device, read from its call log: the order of a soft frame's clear, depth
// passes, receiver pass and blur passes, the hard fallback of the first soft frame, the frames that draw nothing,
// beyond-fade receivers, two lights sharing buffers, caster pass kinds and alpha-tested casters, and the device
// state Render puts back. Also the trapezoidal fit of a record's first map.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>
#include <vector>

#include "EngineCore/HighLevel/Rendering/ShadowRenderer.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceCaps.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXTextureFormat.h"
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

size_t Times(const std::vector<std::string>& lines, const std::string& text) {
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
    EXPECT_EQ(Times(hard, "clear 1, 1, 1, 0"), 0u) << Join(hard);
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
    EXPECT_EQ(Times(Texts(log), "Switching to soft shadows"), 1u);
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

// The special fragment program keys the log says were made, among the single-cascade receiver programs whose
// rows are for receivers beyond the fade distance (true) or nearer (false).
std::vector<bool> ReceiverFadeRows(const std::vector<std::string>& lines) {
    static const unsigned kBeyond[] = {72, 50, 70, 48, 71, 49, 69, 47, 68, 24, 67, 13};
    static const unsigned kNearer[] = {92, 86, 90, 84, 91, 85, 89, 83, 88, 82, 87, 81};
    std::vector<bool> rows;
    const std::string prefix = "Created special fragment program : 0x";
    for (const std::string& line : lines) {
        if (line.rfind(prefix, 0) != 0) continue;
        const unsigned long long key = std::stoull(line.substr(prefix.size(), 16), nullptr, 16);
        if (std::find(std::begin(kBeyond), std::end(kBeyond), key) != std::end(kBeyond)) rows.push_back(true);
        if (std::find(std::begin(kNearer), std::end(kNearer), key) != std::end(kNearer)) rows.push_back(false);
    }
    return rows;
}

TEST_F(ShadowPassesTest, FramesWithoutShadowsDrawNothingAndOnlyReceiversPastTheFadeAreDrawnBeyondIt) {
    MakeScene();
    // A white shadow colour (any alpha), no receivers or no casters: nothing is drawn and no record is built.
    scene->GetSettings().shadowAmbientColor = 0xFFFFFF40u;
    EXPECT_FALSE(Frame({caster, ground}, {caster, ground}, {sun}));
    EXPECT_EQ(shadows->GetLightRecordCount(), 0u);
    EXPECT_EQ(gl->gl.CountCalls("glDrawArrays"), 0u);
    scene->GetSettings().shadowAmbientColor = 0x7F7F7FFFu;
    EXPECT_FALSE(Frame({caster, ground}, {}, {sun}));
    EXPECT_EQ(gl->gl.CountCalls("glDrawArrays"), 0u);
    EXPECT_FALSE(Frame({}, {caster, ground}, {sun}));
    EXPECT_EQ(gl->gl.CountCalls("glDrawArrays"), 0u);

    // One hard cascade, the fade 11 units from the camera at (0, 0, 10): the caster's sphere ends before it, the
    // wide ground's reaches past it.
    shadows->SetBufferCount(1);
    shadows->EnableScreenSpaceBlur(false);
    shadows->SetSceneValues(1000.0f, 11.0f, 0.0f);
    LogRecorder log;
    EXPECT_TRUE(Frame({caster, ground}, {caster}, {sun}));
    EXPECT_EQ(ReceiverFadeRows(Texts(log)), std::vector<bool>({false}));
    LogRecorder beyond;
    EXPECT_TRUE(Frame({caster, ground}, {ground}, {sun}));
    EXPECT_EQ(ReceiverFadeRows(Texts(beyond)), std::vector<bool>({true}));
}

TEST_F(ShadowPassesTest, TwoLightsSharingBuffersDrawTheSecondMapsAfterTheFirstReceivers) {
    MakeScene();
    shadows->EnableScreenSpaceBlur(false);
    Object* moon = builder->Light(kLightKindDirectional, Vector3(0.0f, 5.0f, 0.0f), LookingAlong(Vector3(-0.3f, -1.0f, 0.2f)));
    ASSERT_TRUE(Frame({caster, ground}, {caster, ground}, {sun, moon}));
    ASSERT_EQ(shadows->GetLightRecordCount(), 2u);
    const Array<ShadowRenderer::ShadowBuffer>& buffers = shadows->GetShadowBuffers();
    ASSERT_EQ(buffers.GetCount(), 3u);
    std::vector<std::string> bindingsAndMasks;
    for (const std::string& token : DrawingPasses(Passes(gl->gl.Calls()))) {
        if ((token.rfind("fbo ", 0) == 0 && token != "fbo 0") || token.rfind("mask", 0) == 0) {
            bindingsAndMasks.push_back(token);
        }
    }
    std::vector<std::string> light;
    for (uint32_t c = 0; c < 3; ++c) {
        light.push_back("fbo " + std::to_string(buffers[c].fbo));
        if (c == 0) light.push_back("mask 0000");
    }
    light.push_back("mask 1111");
    std::vector<std::string> expected = light;
    expected.insert(expected.end(), light.begin(), light.end());
    EXPECT_EQ(Join(bindingsAndMasks), Join(expected));
}

// What the device draws each caster with, seen just before the draw.
struct CasterDraw {
    bool alphaTested;
    uint8_t threshold;
    GFXTexture* texture;
    bool depthPass;
};

void RecordCasterDraw(GFXDevice& device, void* user) {
    const GFXMaterial* material = device.GetCurrentMaterial();
    if (material == nullptr || !device.IsDepthPass()) return;
    static_cast<std::vector<CasterDraw>*>(user)->push_back(
        {material->HasFlag2(kMaterialFlag2UseOpacityThreshold), material->GetOpacityThreshold(),
         material->GetEffectMap0Texture(0.0f), device.IsDepthPass()});
}

TEST_F(ShadowPassesTest, CastersOfPointFacesAndDirectionalLightsAndAlphaTexturedCasters) {
    MakeScene();
    shadows->EnableScreenSpaceBlur(false);
    shadows->SetBufferCount(1);
    // The depth offsets of the depth passes: one unit for point faces, two for directional lights.
    auto offsets = [&] {
        std::vector<std::string> units;
        for (const std::string& call : gl->gl.CallsNamed("glPolygonOffset")) units.push_back(call);
        std::sort(units.begin(), units.end());
        units.erase(std::unique(units.begin(), units.end()), units.end());
        return units;
    };
    ASSERT_TRUE(Frame({caster}, {ground}, {sun}));
    const std::vector<std::string> directional = offsets();
    Object* lamp = builder->Light(kLightKindPoint, Vector3(0.0f, 3.0f, 0.0f));
    ASSERT_TRUE(Frame({caster}, {ground}, {lamp}));
    ASSERT_EQ(shadows->GetLightRecordCount(), 6u);
    const std::vector<std::string> point = offsets();
    // Slopes scale the bias as well (the device's default).
    auto has = [](const std::vector<std::string>& units, const char* call) {
        return std::find(units.begin(), units.end(), call) != units.end();
    };
    EXPECT_TRUE(has(directional, "glPolygonOffset(2, 2)")) << Join(directional);
    EXPECT_FALSE(has(directional, "glPolygonOffset(1, 1)")) << Join(directional);
    EXPECT_TRUE(has(point, "glPolygonOffset(1, 1)")) << Join(point);
    EXPECT_FALSE(has(point, "glPolygonOffset(2, 2)")) << Join(point);

    // A caster whose texture carries alpha (format 5) and whose material blends by it casts alpha-tested with its
    // threshold; the plain caster beside it does not.
    GFXTexture* texture = GFXDeviceTestSupport::NewTexture();
    textures.push_back(texture);
    const std::vector<uint8_t> pixels(4 * 4 * 4, 0x80);
    ASSERT_TRUE(texture->Create(4, 4, 1, 0, 0, 0, pixels.data(), kGFXTextureFormatBGRA8, 1));
    ASSERT_EQ(texture->GetFormat(), 5u);
    GFXMaterial* leaves = builder->Material();
    leaves->SetEffectMap0Texture(texture);
    leaves->SetAlphaMode(0);
    leaves->SetUseOpacityThreshold(true);
    leaves->SetOpacityThreshold(100);
    Object* hedge = builder->Shape(Vector3(1.0f, 0.5f, 0.0f), nullptr, leaves);
    std::vector<CasterDraw> draws;
    GFXDevice::SetPassObserverForTests(&RecordCasterDraw, &draws);
    const bool drawn = Frame({caster, hedge}, {ground}, {sun});
    GFXDevice::SetPassObserverForTests(nullptr, nullptr);
    ASSERT_TRUE(drawn);
    const auto tested = std::count_if(draws.begin(), draws.end(), [&](const CasterDraw& d) {
        return d.alphaTested && d.threshold == 100 && d.texture == texture;
    });
    const auto plain = std::count_if(draws.begin(), draws.end(),
                                     [](const CasterDraw& d) { return !d.alphaTested && d.texture == nullptr; });
    EXPECT_GT(tested, 0);
    EXPECT_GT(plain, 0);
    EXPECT_EQ(static_cast<size_t>(tested + plain), draws.size());
    EXPECT_EQ(shadows->GetCasterMaterial()->GetEffectMap0Texture(0.0f), nullptr);
}

TEST_F(ShadowPassesTest, RenderPutsBackTheMatricesViewportFogProgramSwitchesAndTextureSlots) {
    MakeScene();
    // Settle the soft mode first, so that the checked frame runs every pass.
    ASSERT_TRUE(Frame({caster, ground}, {caster, ground}, {sun}));
    Matrix44 view;
    view.m[12] = 3.0f;
    view.m[5] = 2.0f;
    Matrix44 projection;
    projection.m[0] = 0.5f;
    projection.m[14] = -1.5f;
    device->SetViewMatrix(view, nullptr);
    device->SetProjectionMatrix(projection);
    GFXRenderTarget* target = device->GetRenderTarget();
    target->SetViewport(0.1f, 0.2f, 0.7f, 0.6f);
    device->SetFog(0.25f, 0x112233FFu, 2.0f, 300.0f, 5.0f, 0.5f, 7.0f);
    device->SetUseVertexPrograms(true);
    device->SetUseFragmentPrograms(false);
    GFXTexture* depth = NewTexture();
    GFXTexture* packed = NewTexture();
    device->SetShadowDepthTexture(2, depth);
    device->SetShadowPackedDepthTexture(1, packed);
    const Matrix44 inverse = device->GetInverseViewMatrix();

    ASSERT_TRUE(Frame({caster, ground}, {caster, ground}, {sun}));
    ASSERT_TRUE(shadows->IsSoftShadowsActive());
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(device->GetViewMatrix().m[i], view.m[i]) << i;
        EXPECT_EQ(device->GetInverseViewMatrix().m[i], inverse.m[i]) << i;
        EXPECT_EQ(device->GetProjectionMatrix().m[i], projection.m[i]) << i;
    }
    EXPECT_EQ(std::vector<float>(target->GetViewport(), target->GetViewport() + 4),
              std::vector<float>({0.1f, 0.2f, 0.7f, 0.6f}));
    float fog[6];
    uint32_t fogColour = 0;
    device->GetFog(fog[0], fogColour, fog[1], fog[2], fog[3], fog[4], fog[5]);
    EXPECT_EQ(std::vector<float>(fog, fog + 6), std::vector<float>({0.25f, 2.0f, 300.0f, 5.0f, 0.5f, 7.0f}));
    EXPECT_EQ(fogColour, 0x112233FFu);
    EXPECT_TRUE(device->UsesVertexPrograms());
    EXPECT_FALSE(device->UsesFragmentPrograms());
    for (uint32_t j = 0; j < 4; ++j) {
        EXPECT_EQ(device->GetShadowDepthTexture(j), j == 2 ? depth : nullptr) << j;
        EXPECT_EQ(device->GetShadowPackedDepthTexture(j), j == 1 ? packed : nullptr) << j;
    }
    device->SetShadowDepthTexture(2, nullptr);
    device->SetShadowPackedDepthTexture(1, nullptr);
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
