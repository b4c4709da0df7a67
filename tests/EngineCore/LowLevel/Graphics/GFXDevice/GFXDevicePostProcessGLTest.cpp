// Post-processing passes over the recording GL library: the bracket's render states, stages and quad matrices, the
// blend kinds, and the parameters that the passes derive from their arguments (clamps, guards against zero, rounding)
// with the cases that must fail.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceCaps.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceState.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "GFXDeviceTestSupport.h"

namespace GFXDevicePostProcessGLTestFile {

namespace {

using namespace Nalvora::EngineCore;
using GFXDeviceTestSupport::KernelGLDevice;
using GLTestSupport::GLCall;

GFXTexture* NewTexture(uint16_t width, uint16_t height, uint16_t depth = 1) {
    Resource* resource = nullptr;
    if (!GFXTexture::Create(&resource)) return nullptr;
    GFXTexture* texture = static_cast<GFXTexture*>(resource);
    std::vector<uint8_t> pixels(size_t(width) * height * depth * 4, 0x40);
    // Volume textures (colour lookups) are RGB.
    const uint8_t format = depth > 1 ? kGFXTextureFormatRGB8 : kGFXTextureFormatRGBA8;
    if (!texture->Create(width, height, depth, kGFXTextureUsageStatic, 0, 0, pixels.data(), format, 1)) {
        texture->Release();
        return nullptr;
    }
    return texture;
}

class GFXDevicePostProcessGL : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(r.opened);
        device = r.device.get();
        context = r.Context();
        device->SetUseVertexPrograms(true);
        device->SetUseFragmentPrograms(true);
        square = NewTexture(64, 64);
        ASSERT_NE(square, nullptr);
        r.gl.ClearCalls();
    }
    void TearDown() override {
        device->EndPostProcess();
        if (square) square->Release();
    }
    std::vector<float> Fragment(uint32_t slot) const {
        const float* v = context->GetFragmentProgramConstant(slot);
        return {v[0], v[1], v[2], v[3]};
    }
    std::vector<float> Vertex(uint32_t slot) const {
        const float* v = context->GetProgramConstant(slot);
        return {v[0], v[1], v[2], v[3]};
    }
    std::vector<uint32_t> Blend() const {
        return {context->GetDesiredState(kGFXStateBlendEnable), context->GetDesiredState(kGFXStateBlendSource),
                context->GetDesiredState(kGFXStateBlendDestination)};
    }

    KernelGLDevice r;
    GFXDevice* device = nullptr;
    GFXDeviceContext* context = nullptr;
    GFXTexture* square = nullptr;
};

TEST_F(GFXDevicePostProcessGL, BeginSetsTheFlatStateTheStagesAndTheQuadMatrices) {
    // Left-overs of an earlier draw that the bracket must override.
    device->SetDepthTest(1, 1);
    device->GetFrameStateForTests().fogEnabled = 1;
    context->SetStageState(1, kGFXStageTexGenMode, kGFXTexGenEyeLinear);
    ASSERT_TRUE(device->BeginPostProcess());
    EXPECT_TRUE(device->IsInPostProcess());

    const std::vector<std::pair<GFXRenderState, uint32_t>> states = {
        {kGFXStateFillMode, kGFXFillSolid},         {kGFXStateShadeMode, kGFXShadeSmooth},
        {kGFXStateAlphaTestEnable, 0},              {kGFXStateColorWriteMask, 15},
        {kGFXStateDepthTestEnable, 0},              {kGFXStateDepthWriteEnable, 0},
        {kGFXStateDepthFunc, kGFXCompareLessEqual}, {kGFXStateLightingEnable, 0},
        {kGFXStateBlendEnable, 0},                  {kGFXStateBlendSource, kGFXBlendSourceAlpha},
        {kGFXStateBlendDestination, kGFXBlendInvSourceAlpha},
        {kGFXStateCullEnable, 0},                   {kGFXStateFogEnable, 0},
        {kGFXStateColorMaterialEnable, 0},          {kGFXStateNormalizeEnable, 0},
        {kGFXStatePolygonOffsetEnable, 0},
    };
    for (const auto& state : states) EXPECT_EQ(context->GetDesiredState(state.first), state.second) << state.first;

    for (uint32_t stage = 0; stage < device->GetCaps().maxTextureUnits && stage < 8; ++stage) {
        const GFXDeviceContext::TextureStageState& s = context->GetStage(stage);
        EXPECT_EQ(s.texture, 0u) << stage;
        EXPECT_EQ(s.addressU, uint32_t(kGFXAddressClamp)) << stage;
        EXPECT_EQ(s.addressV, uint32_t(kGFXAddressClamp)) << stage;
        EXPECT_EQ(s.minFilter, uint32_t(kGFXFilterMinLinear)) << stage;
        EXPECT_EQ(s.magFilter, uint32_t(kGFXFilterMagLinear)) << stage;
        EXPECT_EQ(s.texGenMode, uint32_t(kGFXTexGenNone)) << stage;
        EXPECT_EQ(s.textureMatrixEnable, 0u) << stage;
    }

    // The world matrix takes the unit square to clip space; with the whole view rectangle the projection keeps x
    // and y, so corner (1, 1) of the quad lands on clip (1, 1).
    const Matrix44 world = device->GetWorldMatrix();
    const float expectedWorld[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, -1, -1, 0, 1};
    for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(world[i], expectedWorld[i]) << i;
    const Matrix44 identity;
    for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(device->GetViewMatrix()[i], identity[i]) << i;
    const Matrix44& projection = context->GetProjectionMatrix();
    EXPECT_FLOAT_EQ(projection[0], 1.0f);
    EXPECT_FLOAT_EQ(projection[5], 1.0f);
    EXPECT_FLOAT_EQ(projection[12], 0.0f);
    EXPECT_FLOAT_EQ(projection[13], 0.0f);
    EXPECT_EQ(device->GetCurrentVertexBuffer(), device->GetQuadVertexBuffer(0, 0, 1, 1));

    // A pass draws the quad's four vertices as a fan; the end releases it and leaves the bracket.
    ASSERT_TRUE(device->DrawTexture(square, 0, 1.0f));
    EXPECT_EQ(r.gl.CallsNamed("glDrawArrays"), (std::vector<std::string>{GLCall("glDrawArrays", GL_TRIANGLE_FAN, 0, 4)}));
    EXPECT_TRUE(device->EndPostProcess());
    EXPECT_FALSE(device->IsInPostProcess());
    EXPECT_EQ(device->GetCurrentVertexBuffer(), nullptr);
    EXPECT_EQ(context->GetFragmentProgram(), 0u);
}

TEST_F(GFXDevicePostProcessGL, BlendKindsWriteTheirSwitchAndFactors) {
    constexpr uint32_t Z = kGFXBlendZero, O = kGFXBlendOne, SC = kGFXBlendSourceColor, DC = kGFXBlendDestinationColor,
                       SA = kGFXBlendSourceAlpha, ISA = kGFXBlendInvSourceAlpha;
    struct Case {
        uint32_t kind;
        float opacity;
        std::vector<uint32_t> blend;  // enable, source, destination
    };
    // What BeginPostProcess leaves: off, SRC_ALPHA, ONE_MINUS_SRC_ALPHA.
    const std::vector<uint32_t> begun = {0, SA, ISA};
    const std::vector<Case> cases = {
        {0, 1.0f, begun},          {0, 0.999f, {1, SA, Z}},  {1, 1.0f, begun},         {1, 0.999f, {1, SA, ISA}},
        {2, 1.0f, {1, Z, SC}},     {2, 0.999f, {1, Z, SC}},  {3, 1.0f, {1, DC, SC}},   {3, 0.999f, {1, DC, SC}},
        {4, 1.0f, {1, SA, O}},     {4, 0.999f, {1, SA, O}},  {5, 1.0f, {1, O, SA}},    {5, 0.999f, {1, O, SA}},
        {6, 1.0f, {1, O, O}},      {6, 0.999f, {1, O, O}},   {7, 1.0f, begun},         {7, 0.999f, begun},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(device->BeginPostProcess());
        device->SetPostProcessBlend(c.kind, c.opacity);
        EXPECT_EQ(Blend(), c.blend) << "kind " << c.kind << " opacity " << c.opacity;
    }
    // Full opacity after a blended kind only switches blending off.
    device->SetPostProcessBlend(2, 1.0f);
    device->SetPostProcessBlend(0, 1.0f);
    EXPECT_EQ(Blend(), (std::vector<uint32_t>{0, Z, SC}));

    ASSERT_TRUE(device->BeginPostProcess());
    ASSERT_TRUE(device->DrawTextureCopy(square, true));
    EXPECT_EQ(Blend(), (std::vector<uint32_t>{1, SA, ISA}));
    ASSERT_TRUE(device->DrawTextureCopy(square, false));
    EXPECT_EQ(context->GetDesiredState(kGFXStateBlendEnable), 0u);
}

TEST_F(GFXDevicePostProcessGL, ParametersGuardTheirArguments) {
    ASSERT_TRUE(device->BeginPostProcess());
    // Gamma 0 gives the exponent 0; gamma 2 its inverse.
    ASSERT_TRUE(device->DrawGammaCorrection(square, 0.0f));
    EXPECT_EQ(Fragment(0), (std::vector<float>{0, 0, 0, 0}));
    ASSERT_TRUE(device->DrawGammaCorrection(square, 2.0f));
    EXPECT_EQ(Fragment(0), (std::vector<float>{0.5f, 0.5f, 0.5f, 0}));

    // Tiling 0 is raised to 0.1, frequency 20 lowered to 10, strength 2 to 1.
    ASSERT_TRUE(device->DrawDistortion(square, 0, 1.0f, 2.0f, 20.0f, 0.0f));
    const std::vector<float> distortion = Fragment(0);
    EXPECT_FLOAT_EQ(distortion[0], 0.1f);
    EXPECT_FLOAT_EQ(distortion[1], 0.1f);
    EXPECT_NEAR(distortion[2], device->GetFrameTimerForTests().GetElapsed() * 10.0f * 6.2831855f, 1e-4f);
    EXPECT_FLOAT_EQ(distortion[3], 1.0f);

    // Outline thickness in whole texels, halves rounding down, at least 1; the threshold at least 0.005.
    GFXTexture* depth = NewTexture(60, 40);
    ASSERT_NE(depth, nullptr);
    struct Outline {
        float thickness;
        float texels;
    };
    for (const Outline& o : {Outline{1.5f, 1.0f}, Outline{1.51f, 2.0f}, Outline{0.2f, 1.0f}, Outline{2.5f, 2.0f}}) {
        ASSERT_TRUE(device->DrawDepthOutline(0xFF0000FFu, 1, 0.5f, 0.0f, o.thickness, 10.0f, 20.0f, depth, 1.0f,
                                             100.0f));
        // A rectangle depth texture is addressed in texels.
        EXPECT_EQ(Fragment(3), (std::vector<float>{o.texels, o.texels, 0, 0})) << o.thickness;
        EXPECT_EQ(Fragment(5), (std::vector<float>{o.texels, -o.texels, 0, 0})) << o.thickness;
    }
    EXPECT_FLOAT_EQ(Fragment(2)[3], 0.005f);
    EXPECT_FLOAT_EQ(Fragment(2)[1], 0.1f);
    // Only the rectangle variant has a program: a power-of-two depth texture fails.
    EXPECT_FALSE(device->DrawDepthOutline(0xFF0000FFu, 1, 0.5f, 0.0f, 1.0f, 10.0f, 20.0f, square, 1.0f, 100.0f));

    // Depth of field: focus start 0 gives a factor so large that saturate(d x factor) is 1 (no near blur), focus
    // end 1 the factor 0 (no far blur); limits are clamped.
    ASSERT_TRUE(device->DrawDepthOfField(square, 1, 0.5f, square, 1.0f, 100.0f, 0.0f, 1.0f));
    EXPECT_GE(Fragment(0)[0], 1e12f);
    EXPECT_EQ(Fragment(1), (std::vector<float>{0, 1, 1, 0.5f}));
    ASSERT_TRUE(device->DrawDepthOfField(square, 1, 0.5f, square, 1.0f, 100.0f, -3.0f, 0.5f));
    EXPECT_GE(Fragment(0)[0], 1e12f);
    EXPECT_FLOAT_EQ(Fragment(1)[0], 2.0f);
    ASSERT_TRUE(device->DrawDepthOfField(square, 1, 0.5f, square, 1.0f, 100.0f, 0.25f, 7.0f));
    EXPECT_FLOAT_EQ(Fragment(0)[0], 4.0f);
    EXPECT_EQ(Fragment(1)[0], 0.0f);
    depth->Release();
}

TEST_F(GFXDevicePostProcessGL, ColorGradingFadesASingleLookupAndRefusesFlatOnes) {
    GFXTexture* lookup = NewTexture(16, 16, 16);
    GFXTexture* flat = NewTexture(16, 16);
    ASSERT_NE(lookup, nullptr);
    ASSERT_NE(flat, nullptr);
    ASSERT_TRUE(device->BeginPostProcess());
    // Lookup B alone at mix 1: opacity 0, alpha blended over the target.
    ASSERT_TRUE(device->DrawColorGrading(square, 1.0f, nullptr, lookup, 1.0f, 0));
    EXPECT_EQ(Fragment(0), (std::vector<float>{15.0f / 16.0f, 0.5f / 16.0f, 0.0f, 0.0f}));
    EXPECT_EQ(Blend(), (std::vector<uint32_t>{1, kGFXBlendSourceAlpha, kGFXBlendInvSourceAlpha}));
    // The lookup stage is unbound after the draw.
    EXPECT_EQ(context->GetStage(1).texture, 0u);
    // Lookup A alone at mix 0.25 and opacity 2 (clamped to 1).
    ASSERT_TRUE(device->DrawColorGrading(square, 2.0f, lookup, nullptr, 0.25f, 1));
    EXPECT_FLOAT_EQ(Fragment(0)[2], 0.25f);

    EXPECT_FALSE(device->DrawColorGrading(square, 1.0f, nullptr, nullptr, 0.5f, 0));
    EXPECT_FALSE(device->DrawColorGrading(square, 1.0f, flat, nullptr, 0.5f, 0));
    EXPECT_FALSE(device->DrawColorGrading(square, 1.0f, lookup, flat, 0.5f, 0));
    lookup->Release();
    flat->Release();
}

TEST_F(GFXDevicePostProcessGL, FailuresDrawNothing) {
    GFXTexture* depth = NewTexture(60, 40);
    ASSERT_NE(depth, nullptr);
    const Matrix44 projection;
    ASSERT_TRUE(device->BeginPostProcess());
    r.gl.ClearCalls();
    // Sample counts other than 8, 16, 24 and 32; a power-of-two depth texture (no program); no normals.
    EXPECT_FALSE(device->DrawAmbientOcclusion(0, 2, 1, 1, 1, 0, 10, 20, 12, depth, depth, 1, 100, projection));
    EXPECT_FALSE(device->DrawAmbientOcclusion(0, 2, 1, 1, 1, 0, 10, 20, 0, depth, depth, 1, 100, projection));
    EXPECT_FALSE(device->DrawAmbientOcclusion(0, 2, 1, 1, 1, 0, 10, 20, 8, square, square, 1, 100, projection));
    EXPECT_FALSE(device->DrawAmbientOcclusion(0, 2, 1, 1, 1, 0, 10, 20, 8, depth, nullptr, 1, 100, projection));
    // Null textures and missing second textures.
    EXPECT_FALSE(device->DrawTexture(nullptr, 0, 1.0f));
    EXPECT_FALSE(device->DrawBloomCombine(square, 0, 1.0f, nullptr, 1.0f));
    EXPECT_FALSE(device->DrawBloomBrightPassTrail(square, nullptr, 0.5f, 0.5f, 0.5f));
    EXPECT_FALSE(device->DrawTextureWithVertexBuffer(square, nullptr));
    EXPECT_FALSE(device->DrawTextureWithMesh(square, nullptr));
    // The stencil composites and depth copies have no programs in the built-in set.
    EXPECT_FALSE(device->DrawStencilMark(square, 1.0f));
    EXPECT_FALSE(device->DrawStencilMaskedPair(square, square));
    EXPECT_FALSE(device->DrawDepthFromTexture(square));
    // Strict passes need both program switches.
    device->SetUseFragmentPrograms(false);
    EXPECT_FALSE(device->DrawBlurVertical(square, 0, 1.0f, 1.0f));
    EXPECT_EQ(r.gl.CountCalls("glDrawArrays") + r.gl.CountCalls("glDrawElements"), 0u);
    depth->Release();
}

TEST_F(GFXDevicePostProcessGL, DepthFromATextureWritesDepthUnderATestThatAlwaysPasses) {
    // Without programs the fixed-function pass writes depth, which GL does only while its depth test is on.
    device->SetUseFragmentPrograms(false);
    ASSERT_TRUE(device->BeginPostProcess());
    ASSERT_TRUE(device->DrawDepthFromTexture(square));
    const std::vector<std::string>& calls = r.gl.Calls();
    size_t draw = calls.size();
    for (size_t i = 0; i < calls.size(); ++i) {
        if (calls[i].rfind("glDraw", 0) == 0) draw = i;
    }
    ASSERT_LT(draw, calls.size());
    const std::vector<std::string> before(calls.begin(), calls.begin() + static_cast<long>(draw));
    EXPECT_TRUE(GFXDeviceTestSupport::HasLine(before, GLCall("glEnable", GL_DEPTH_TEST)));
    EXPECT_TRUE(GFXDeviceTestSupport::HasLine(before, GLCall("glDepthFunc", GL_ALWAYS)));
    EXPECT_TRUE(GFXDeviceTestSupport::HasLine(before, GLCall("glDepthMask", GL_TRUE)));
    // The bracket's flat state afterwards.
    EXPECT_EQ(context->GetDesiredState(kGFXStateDepthTestEnable), 0u);
    EXPECT_EQ(context->GetDesiredState(kGFXStateDepthWriteEnable), 0u);
}

TEST_F(GFXDevicePostProcessGL, ColorFillScalesEveryChannelAndTheRectangleScissorsTheViewport) {
    ASSERT_TRUE(device->BeginPostProcess());
    // Red 255, alpha 128 at intensity 0.5: red 0.5, alpha about 0.25, in both colours the programs may read.
    ASSERT_TRUE(device->DrawFullScreenColor(0xFF000080u, 1, 0.5f));
    const uint32_t color = context->GetDesiredState(kGFXStateCurrentColor);
    EXPECT_NEAR(double((color >> 24) & 0xFF) / 255.0, 0.5, 1.0 / 255.0);
    EXPECT_EQ((color >> 8) & 0xFFFF, 0u);
    EXPECT_NEAR(double(color & 0xFF) / 255.0, 0.25, 1.0 / 255.0);
    EXPECT_EQ(context->GetDesiredState(kGFXStateMaterialEmissive), color);
    // Intensity 4 saturates each channel.
    ASSERT_TRUE(device->DrawFullScreenColor(0x80402010u, 4, 4.0f));
    EXPECT_EQ(context->GetDesiredState(kGFXStateCurrentColor), 0xFFFF8040u);

    // A rectangle beyond the viewport covers it whole; a quarter of it covers that quarter.
    const float outside[4] = {-2.0f, -2.0f, 2.0f, 2.0f};
    ASSERT_TRUE(device->DrawTextureInRect(square, true, outside));
    const GFXRenderState viewport[4] = {kGFXStateViewportX, kGFXStateViewportY, kGFXStateViewportWidth,
                                        kGFXStateViewportHeight};
    const GFXRenderState scissor[4] = {kGFXStateScissorX, kGFXStateScissorY, kGFXStateScissorWidth,
                                       kGFXStateScissorHeight};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(context->GetDesiredState(scissor[i]), context->GetDesiredState(viewport[i])) << i;
    }
    EXPECT_EQ(context->GetDesiredState(kGFXStateViewportWidth), 64u);
    EXPECT_EQ(Blend(), (std::vector<uint32_t>{1, kGFXBlendOne, kGFXBlendOne}));
    const float quarter[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    ASSERT_TRUE(device->DrawTextureInRect(square, false, quarter));
    EXPECT_EQ(context->GetDesiredState(kGFXStateScissorX), 32u);
    EXPECT_EQ(context->GetDesiredState(kGFXStateScissorY), 24u);
    EXPECT_EQ(context->GetDesiredState(kGFXStateScissorWidth), 32u);
    EXPECT_EQ(context->GetDesiredState(kGFXStateScissorHeight), 24u);
    EXPECT_EQ(Blend(), (std::vector<uint32_t>{1, kGFXBlendOne, kGFXBlendSourceAlpha}));
}

TEST_F(GFXDevicePostProcessGL, FallbackPassesDrawTheirTextureAtTheOpacityWithoutPrograms) {
    device->SetUseVertexPrograms(false);
    device->SetUseFragmentPrograms(false);
    GFXTexture* wide = NewTexture(300, 200);
    ASSERT_NE(wide, nullptr);
    ASSERT_TRUE(device->BeginPostProcess());
    r.gl.ClearCalls();
    // The stage is read at the draw's flush; the calls show what was sent.
    ASSERT_TRUE(device->DrawTexture(wide, 1, 0.5f));
    EXPECT_EQ(context->GetVertexProgram(), 0u);
    EXPECT_EQ(context->GetFragmentProgram(), 0u);
    EXPECT_EQ(r.gl.CountCalls("glDrawArrays"), 1u);
    EXPECT_EQ(context->GetDesiredState(kGFXStateTextureFactor), 0xFFFFFF80u);
    const std::vector<std::string> matrices = r.gl.CallsNamed("glLoadMatrixf");
    // The rectangle texture is addressed in texels through the texture matrix (diag(300, 200, 0, 1)).
    bool scaled = false;
    for (const std::string& call : matrices) {
        if (call == GLCall("glLoadMatrixf", GLTestSupport::GLFloats{{300, 0, 0, 0, 0, 200, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}})) {
            scaled = true;
        }
    }
    EXPECT_TRUE(scaled);
    // After the draw stage 0 is back to its defaults.
    EXPECT_EQ(context->GetStage(0).colorArg1, uint32_t(kGFXTextureArgCurrent));
    EXPECT_EQ(context->GetStage(0).textureMatrixEnable, 0u);
    // A strict pass cannot draw without programs.
    EXPECT_FALSE(device->DrawLuminance(wide, 0, 1.0f));
    wide->Release();
}

TEST_F(GFXDevicePostProcessGL, GeometryPassesDrawTheirTrianglesThenTheQuadIsCurrentAgain) {
    GFXVertexBuffer* triangles = nullptr;
    ASSERT_TRUE(GFXVertexBuffer::Create(kGFXVertexFormatPositionTexCoord, kGFXBufferUsageStatic, 0, 6, &triangles));
    ASSERT_TRUE(device->BeginPostProcess());
    GFXVertexBuffer* quad = device->GetCurrentVertexBuffer();
    r.gl.ClearCalls();
    ASSERT_TRUE(device->DrawTextureWithVertexBuffer(square, triangles));
    EXPECT_EQ(r.gl.CallsNamed("glDrawArrays"), (std::vector<std::string>{GLCall("glDrawArrays", GL_TRIANGLES, 0, 6)}));
    EXPECT_EQ(device->GetCurrentVertexBuffer(), quad);
    EXPECT_EQ(device->GetCurrentIndexBuffer(), nullptr);
    // The bracket's quad is drawn as four vertices again afterwards.
    r.gl.ClearCalls();
    ASSERT_TRUE(device->DrawTexture(square, 0, 1.0f));
    EXPECT_EQ(r.gl.CallsNamed("glDrawArrays"), (std::vector<std::string>{GLCall("glDrawArrays", GL_TRIANGLE_FAN, 0, 4)}));
    triangles->Release();
}

}  // namespace

}  // namespace GFXDevicePostProcessGLTestFile
