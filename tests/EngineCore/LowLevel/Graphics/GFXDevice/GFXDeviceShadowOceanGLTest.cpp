// Shadow receiver passes and the ocean draw over the recording GL library: the stages and render states of the
// receiver pass with depth textures compared by the texture units, the receiver programs tried by cascade count,
// filter, light kind and failures with their parameters, and the ocean's stages, programs and parameters.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceRecords.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceState.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"
#include "GFXDeviceTestSupport.h"

namespace GFXDeviceShadowOceanGLTestFile {

namespace {

using namespace Nalvora::EngineCore;
using GFXDeviceTestSupport::KernelGLDevice;
using GLTestSupport::GLCall;

// The channels are 0.2, 0.4 and 0.6 with full alpha, so swapped red, green or blue bytes show up
// in the constant checks.
constexpr uint32_t kShadowColor = 0x336699FFu;

// Sums the three draw entry points, so a test counts draws without depending on which of them the
// device picks.
size_t CountDraws(const GLTestSupport::GLRecorder& gl) {
    return gl.CountCalls("glDrawArrays") + gl.CountCalls("glDrawElements") + gl.CountCalls("glDrawRangeElementsEXT");
}

// Makes a black RGB8 texture; a size of 256 needs 256 * 256 * 3 = 196608 bytes. The caller owns
// the result and must release it. Null comes back when the resource object cannot be made.
GFXTexture* NewTexture(uint16_t size) {
    Resource* resource = nullptr;
    if (!GFXTexture::Create(&resource)) return nullptr;
    GFXTexture* texture = static_cast<GFXTexture*>(resource);
    std::vector<uint8_t> pixels(size * size * 3, 0);
    texture->Create(size, size, 1, kGFXTextureUsageStatic, 0, 0, pixels.data(), kGFXTextureFormatRGB8, 1);
    return texture;
}

// A device with a triangle to draw and four shadow-map textures of 256 texels (the first cascade's also as a
// depth texture where a test asks for it).
class GFXDeviceShadowOceanGL : public ::testing::Test {
protected:
    // Sets the defaults the tests build on: a filter radius of 0.5 and 8 samples, which together
    // allow the filtered receiver programs. A test that wants the unfiltered ones has to set one
    // of the two to 0.
    void SetUp() override {
        ASSERT_TRUE(r.opened);
        device = r.device.get();
        for (GFXTexture*& texture : maps) {
            texture = NewTexture(256);
            ASSERT_NE(texture, nullptr);
        }
        ASSERT_TRUE(GFXVertexBuffer::Create(kGFXVertexFormatPositionNormalTexCoord, kGFXBufferUsageStatic, 0, 3,
                                            &triangle));
        device->SetCurrentVertexBuffer(triangle);
        device->SetPrimitiveType(0);
        device->SetShadowColor(kShadowColor);
        device->SetShadowFilterRadius(0.5f);
        device->SetShadowPCFSampleCount(8);
        // Drops what the setup recorded, so that a test's first draw count starts from zero.
        r.gl.ClearCalls();
    }
    // Takes the textures, buffer and material out of the device before the releases, because the
    // device outlives them and must not keep pointers to them. The null checks cover entries that
    // a stopped SetUp did not fill.
    void TearDown() override {
        for (uint32_t i = 0; i < 4; ++i) {
            device->SetShadowDepthTexture(i, nullptr);
            device->SetShadowPackedDepthTexture(i, nullptr);
        }
        device->SetCurrentVertexBuffer(nullptr);
        device->SetCurrentMaterial(nullptr);
        if (triangle) triangle->Release();
        for (GFXTexture* texture : maps) {
            if (texture) texture->Release();
        }
    }

    void UsePrograms(bool use) {
        device->SetUseVertexPrograms(use);
        device->SetUseFragmentPrograms(use);
    }
    // Sets the first count slots and clears the others, so going from 4 to 2 leaves no old map
    // behind. The slots for depth textures are not touched.
    void PackedCascades(uint32_t count) {
        for (uint32_t i = 0; i < 4; ++i) device->SetShadowPackedDepthTexture(i, i < count ? maps[i] : nullptr);
    }
    // Tells only that the key has an entry, which is also true of a program cached as failed.
    // Usable separates the two.
    bool Cached(uint32_t key) {
        uint32_t index;
        return device->GetFragmentPrograms(kGFXProgramsSpecial).Find(key, index);
    }
    // False both for a key that was never tried and for one cached as failed. Find has to run
    // first, since it fills the index that GetValueAt reads.
    bool Usable(uint32_t key) {
        uint32_t index;
        IntegerHashTable64<GFXDevice::FragmentProgram>& cache = device->GetFragmentPrograms(kGFXProgramsSpecial);
        return cache.Find(key, index) && GFXDevice::IsUsableProgramName(cache.GetValueAt(index).id);
    }
    // One receiver of a directional light in a begun pass.
    void DrawDirectional(bool fade = false) {
        // Points straight down; the constants hold it negated, as (0, 1, 0).
        const Vector3 direction(0.0f, -1.0f, 0.0f);
        // A failed ASSERT leaves only this helper, and the calling test carries on with its next
        // line.
        ASSERT_TRUE(device->BeginShadowReceiverPass(false, nullptr));
        // The 0.25 comes back as the fourth component of the fade constant.
        EXPECT_TRUE(device->DrawShadowReceiver(false, &direction, nullptr, -1.0f, 0.25f, fade));
        EXPECT_TRUE(device->EndShadowReceiverPass());
    }
    // Compiles a special fragment program while every compilation fails, so that it is cached as failed.
    void FailProgram(uint32_t key) {
        // An error position other than -1 is how the ARB program interface reports a failed load.
        // It has to go back to -1 afterwards, or the programs compiled by later draws would fail
        // too.
        r.gl.SetInteger(GL_PROGRAM_ERROR_POSITION_ARB, {3});
        EXPECT_FALSE(device->CreateSpecialFragmentProgram(key, 0));
        r.gl.SetInteger(GL_PROGRAM_ERROR_POSITION_ARB, {-1});
    }
    // The slot is a position in the context's table of constants, not the constant's name. Slot 8
    // can carry name 15, for instance, so tests check names separately.
    std::vector<float> Constant(uint32_t slot) {
        const float* v = r.Context()->GetFragmentProgramConstant(slot);
        return {v[0], v[1], v[2], v[3]};
    }
    // As with the fragment constants, slot and register differ: the ocean's slot 12 goes to
    // register 68.
    std::vector<float> VertexConstant(uint32_t slot) {
        const float* v = r.Context()->GetProgramConstant(slot);
        return {v[0], v[1], v[2], v[3]};
    }

    // Owns the device. The raw pointer below is taken from it in SetUp and is valid only while
    // this member lives.
    KernelGLDevice r;
    GFXDevice* device = nullptr;
    GFXTexture* maps[4] = {};
    GFXVertexBuffer* triangle = nullptr;
};

uint32_t NameOf(const GFXTexture* texture) { return texture->GetGPUName(); }

// Follows the fixed-function path: each cascade takes one texture unit that compares depth, and
// the unit after the last cascade brings in the shadow colour. With two cascades that means units
// 0 and 1 compare, unit 2 adds and unit 3 stays empty.
TEST_F(GFXDeviceShadowOceanGL, TwoDepthCascadesWithoutProgramsCompareInTheUnitsThenAddTheShadowColour) {
    UsePrograms(false);
    device->SetShadowDepthTexture(0, maps[0]);
    device->SetShadowDepthTexture(1, maps[1]);
    GFXDeviceContext* context = r.Context();
    for (bool slope : {true, false}) {
        SCOPED_TRACE(slope ? "slope-scaled bias" : "constant bias");
        device->SetUseSlopeScaleDepthBias(slope);
        // The pass is begun twice with no end between, so the checks after this loop see the state
        // left by the second, alpha-only begin.
        for (bool alphaOnly : {false, true}) {
            ASSERT_TRUE(device->BeginShadowReceiverPass(alphaOnly, nullptr));
            EXPECT_TRUE(device->IsShadowPass());
            EXPECT_EQ(context->GetDesiredState(kGFXStateBlendEnable), 1u);
            // Zero and source colour multiply the frame by the pass's output: white leaves a pixel
            // as it was and the shadow colour darkens it. The alpha-only pass adds its output to
            // the frame instead.
            EXPECT_EQ(context->GetDesiredState(kGFXStateBlendSource), alphaOnly ? kGFXBlendOne : kGFXBlendZero);
            EXPECT_EQ(context->GetDesiredState(kGFXStateBlendDestination),
                      alphaOnly ? kGFXBlendOne : kGFXBlendSourceColor);
        }
        EXPECT_EQ(context->GetDesiredState(kGFXStateDepthWriteEnable), 0u);
        EXPECT_EQ(context->GetDesiredState(kGFXStateCurrentColor), 0x000000FFu);
        for (uint32_t stage : {0u, 1u}) {
            const GFXDeviceContext::TextureStageState& s = context->GetStage(stage);
            EXPECT_EQ(s.texture, NameOf(maps[stage]));
            EXPECT_EQ(s.depthCompareEnable, 1u);
            EXPECT_EQ(s.texGenMode, static_cast<uint32_t>(kGFXTexGenEyeLinear));
            // With border addressing, coordinates outside the map read the border value instead of
            // smearing the edge texels over the rest of the receiver.
            EXPECT_EQ(s.addressU, static_cast<uint32_t>(kGFXAddressBorder));
            EXPECT_EQ(s.colorArg1, static_cast<uint32_t>(kGFXTextureArgTexture));
        }
        GFXTexture* fallback = nullptr;
        ASSERT_TRUE(device->GetDefaultTexture(fallback));
        const GFXDeviceContext::TextureStageState& color = context->GetStage(2);
        // The combiner below reads only the current colour and the factor, but fixed-function GL
        // skips a unit without an enabled texture, so a default texture has to be bound to make
        // the stage run.
        EXPECT_EQ(color.texture, fallback->GetGPUName());
        // Adding the factor turns a comparison result of 0 into the shadow colour, while a result
        // of 1 saturates at white and so leaves the frame unchanged under the multiplying blend.
        EXPECT_EQ(color.colorOp, static_cast<uint32_t>(kGFXTextureOpAdd));
        EXPECT_EQ(color.colorArg1, static_cast<uint32_t>(kGFXTextureArgCurrent));
        EXPECT_EQ(color.colorArg2, static_cast<uint32_t>(kGFXTextureArgFactor));
        EXPECT_EQ(context->GetDesiredState(kGFXStateTextureFactor), kShadowColor | 0xFFu);
        EXPECT_EQ(context->GetStage(3).texture, 0u);

        // The draw sends the bias: factor -1 with slopes, 0 without; units -1.
        r.gl.ClearCalls();
        const Vector3 direction(0.0f, -1.0f, 0.0f);
        EXPECT_TRUE(device->DrawShadowReceiver(false, &direction, nullptr, -1.0f, 0.0f, false));
        EXPECT_EQ(CountDraws(r.gl), 1u);
        // Comparing the whole list also checks that the draw sets the offset exactly once.
        EXPECT_EQ(r.gl.CallsNamed("glPolygonOffset"),
                  (std::vector<std::string>{GLCall("glPolygonOffset", slope ? -1.0f : 0.0f, -1.0f)}));
        EXPECT_EQ(context->GetFragmentProgram(), 0u);
        EXPECT_TRUE(device->EndShadowReceiverPass());
        EXPECT_FALSE(device->IsShadowPass());
        // The comparison must not outlast the pass, or a later draw that samples a depth texture
        // on these units would get comparison results instead of depths.
        EXPECT_EQ(context->GetStage(0).depthCompareEnable, 0u);
        EXPECT_EQ(context->GetStage(1).depthCompareEnable, 0u);
    }
}

// Cascade 0 is packed and cascade 1 is a depth texture, so one pass holds both kinds. The
// comparison switched on by hand for unit 0 serves as a marker: it has to survive, which shows
// that the end goes by the kind of each cascade and does not reset the units wholesale.
TEST_F(GFXDeviceShadowOceanGL, EndTurnsComparisonOffOnDepthCascadesOnly) {
    UsePrograms(false);
    device->SetShadowPackedDepthTexture(0, maps[0]);
    device->SetShadowDepthTexture(1, maps[1]);
    ASSERT_TRUE(device->BeginShadowReceiverPass(false, nullptr));
    GFXDeviceContext* context = r.Context();
    EXPECT_EQ(context->GetStage(1).depthCompareEnable, 1u);
    context->SetStageDepthCompare(0, true);  // a comparison the pass did not set
    EXPECT_TRUE(device->EndShadowReceiverPass());
    EXPECT_EQ(context->GetStage(0).depthCompareEnable, 1u);
    EXPECT_EQ(context->GetStage(1).depthCompareEnable, 0u);
}

// With light facing and 8 samples the candidates are 34, 33 and 32 in that order, and the draw
// takes the first that compiles. Failures are staged by caching a candidate as failed before the
// draw.
TEST_F(GFXDeviceShadowOceanGL, FourCascadesTakeTheFilteredProgramsAndFallBackWhenTheyFail) {
    UsePrograms(true);
    PackedCascades(4);
    device->SetShadowPassNeedsNormals(true);
    DrawDirectional();
    EXPECT_TRUE(Usable(34));
    // Candidates are compiled only when reached: 34 worked, so 33 was not even tried.
    EXPECT_FALSE(Cached(33));
    EXPECT_EQ(CountDraws(r.gl), 1u);

    // Colour, splits, fade, filter and the four offsets, then the light direction in slot 8.
    const float splits[4] = {10.0f, 20.0f, 40.0f, 80.0f};
    device->SetShadowCascadeSplits(splits);
    // The shader gets the start and the reciprocal of the range, here 1 / (1000 - 700) = 1 / 300.
    device->SetShadowFade(700.0f, 1000.0f);
    DrawDirectional();
    GFXDeviceContext* context = r.Context();
    // In the filter row the radius is divided by the map size, 0.5 / 256, and the last component
    // is the size of one texel, 1 / 256.
    const std::vector<std::vector<float>> expected = {
        {0x33 / 255.0f, 0x66 / 255.0f, 0x99 / 255.0f, 1.0f},
        {10.0f, 20.0f, 40.0f, 80.0f},
        {700.0f, 1.0f / 300.0f, 0.0f, 0.25f},
        {0.5f / 256.0f, 2.0f, -1.0f, 1.0f / 256.0f},
        {1, 1, 0, 0}, {-1, 1, 0, 0}, {2, 0, 0, 0}, {0, 2, 0, 0},
        {0.0f, 1.0f, 0.0f, 0.0f},
    };
    for (uint32_t slot = 0; slot < expected.size(); ++slot) {
        EXPECT_EQ(Constant(slot), expected[slot]) << "slot " << slot;
        // Slots 0 to 7 carry the names 5 to 12 in sequence. The light direction breaks the
        // sequence with name 15.
        EXPECT_EQ(context->GetFragmentProgramConstantName(slot), slot < 8 ? 5 + slot : 15u) << "slot " << slot;
    }

    // 34 fails to compile: 33; both fail: 32. The receiver is drawn each time.
    device->ReleaseFragmentPrograms();
    FailProgram(34);
    // The recorder is cleared here and not again before the count below, so the expected 2 is the
    // sum of both fallback draws.
    r.gl.ClearCalls();
    DrawDirectional();
    EXPECT_TRUE(Usable(33));
    EXPECT_FALSE(Cached(32));
    // The last draw left a usable 33 in the cache. It has to go before 33 can be made to fail, or
    // the next draw could simply take it again.
    device->ReleaseFragmentPrograms();
    FailProgram(34);
    FailProgram(33);
    DrawDirectional();
    EXPECT_TRUE(Usable(32));
    EXPECT_EQ(CountDraws(r.gl), 2u);

    // Without the light facing the same choice takes 23; a filter radius of 0 leaves the unfiltered pair.
    device->SetShadowPassNeedsNormals(false);
    DrawDirectional();
    EXPECT_TRUE(Usable(23));
    // The sample count is still 8, so a radius of 0 is enough by itself to rule out the filtered
    // programs.
    device->SetShadowFilterRadius(0.0f);
    for (bool facing : {true, false}) {
        device->SetShadowPassNeedsNormals(facing);
        uint32_t keys[16];
        ASSERT_EQ(device->ListShadowReceiverPrograms(true, false, false, keys), 1u);
        EXPECT_EQ(keys[0], facing ? 32u : 21u);
    }
}

// Checks only the list of candidates and its order; nothing is compiled or drawn. The filter
// radius stays at the 0.5 of SetUp, so in these rows the sample count alone decides about
// filtering.
TEST_F(GFXDeviceShadowOceanGL, ReceiverProgramKeysFollowCascadesFilterLightAndFade) {
    // In the names of the sample rows, L stands for facing, P for packed and D for fade. The keys
    // go from the widest filter to none: 8 samples with D try 48, then 47, then the unfiltered 13,
    // while 4 samples start at 47 and a count of 0 leaves only 13.
    struct Case {
        const char* name;
        uint32_t cascades;
        bool packed;
        bool facing;
        uint8_t samples;
        bool direction;
        bool positionWithRange;
        bool fade;
        std::vector<uint32_t> keys;
    };
    // A packed single cascade tries its packed key, then the plain one of the same variant.
    const Case cases[] = {
        {"3 cascades", 3, true, true, 8, true, false, false, {29}},
        {"2 cascades", 2, false, false, 8, true, false, false, {15}},
        {"4 cascades, 4 samples", 4, true, false, 4, true, false, false, {22, 21}},
        {"8 samples L P D", 1, true, true, 8, true, false, true, {72, 50, 71, 49, 68, 24}},
        {"8 samples L D", 1, false, true, 8, true, false, true, {50, 49, 24}},
        {"8 samples P D", 1, true, false, 8, true, false, true, {70, 48, 69, 47, 67, 13}},
        {"8 samples D", 1, false, false, 8, true, false, true, {48, 47, 13}},
        {"8 samples L P", 1, true, true, 8, true, false, false, {92, 86, 91, 85, 88, 82}},
        {"8 samples L", 1, false, true, 8, true, false, false, {86, 85, 82}},
        {"8 samples P", 1, true, false, 8, true, false, false, {90, 84, 89, 83, 87, 81}},
        {"8 samples", 1, false, false, 8, true, false, false, {84, 83, 81}},
        {"4 samples D", 1, false, false, 4, true, false, true, {47, 13}},
        {"no filter D", 1, false, false, 0, true, false, true, {13}},
        {"point light with range", 1, false, false, 8, false, true, true, {14, 13}},
        {"point light with range, L", 1, false, true, 8, false, true, false, {25, 82}},
        {"point light without range", 1, false, false, 8, false, false, true, {13}},
        {"no cascade", 0, false, false, 8, true, false, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (uint32_t i = 0; i < 4; ++i) {
            // Both kinds of slot are written for each index, so no map of the previous row can
            // remain and change the choice.
            device->SetShadowPackedDepthTexture(i, c.packed && i < c.cascades ? maps[i] : nullptr);
            device->SetShadowDepthTexture(i, !c.packed && i < c.cascades ? maps[i] : nullptr);
        }
        device->SetShadowPassNeedsNormals(c.facing);
        device->SetShadowPCFSampleCount(c.samples);
        uint32_t keys[16];
        const uint32_t count = device->ListShadowReceiverPrograms(c.direction, c.positionWithRange, c.fade, keys);
        // Comparing vectors checks count and order together; with no cascade the count is 0 and
        // both sides are empty.
        EXPECT_EQ(std::vector<uint32_t>(keys, keys + count), c.keys);
    }
}

// Three receivers with different lights are drawn in one pass. The sample count of 0 limits the
// choice to unfiltered programs, and each draw fills the slots anew for the program it takes.
TEST_F(GFXDeviceShadowOceanGL, SingleCascadeConstantsLandInTheirSlots) {
    UsePrograms(true);
    device->SetShadowDepthTexture(0, maps[0]);
    device->SetShadowPassNeedsNormals(true);
    device->SetShadowPCFSampleCount(0);
    device->SetShadowFade(700.0f, 700.0f);  // an empty fade range divides by 0.001
    device->SetWorldMatrix([] {
        Matrix44 m;
        // Together with the x above, this puts the receiver's origin at (3, 0, 4), exactly 5 units
        // from the world origin, so the normalized direction used at the end has the round values
        // 0.6 and 0.8.
        m[12] = 3.0f;
        m[14] = 4.0f;
        return m;
    }(), nullptr);
    GFXDeviceContext* context = r.Context();

    // Default variant (key 82): colour, fade, constant A, and the direction in slot 3.
    const Vector3 direction(0.0f, 0.0f, 1.0f);
    ASSERT_TRUE(device->BeginShadowReceiverPass(false, nullptr));
    EXPECT_TRUE(device->DrawShadowReceiver(false, &direction, nullptr, -1.0f, 0.5f, false));
    EXPECT_TRUE(Usable(82));
    EXPECT_FLOAT_EQ(Constant(1)[1], 1000.0f);
    EXPECT_EQ(Constant(1)[3], 0.5f);
    EXPECT_EQ(Constant(2), (std::vector<float>{1.0f, 0.001f, 0.1f, -0.5f}));
    // The direction (0, 0, 1) arrives negated. Since -0.0f equals 0.0f, the signs of the zeros are
    // not really checked.
    EXPECT_EQ(Constant(3), (std::vector<float>{-0.0f, -0.0f, -1.0f, 0.0f}));
    EXPECT_EQ(context->GetFragmentProgramConstantName(3), 15u);

    // A light with a position and a range (key 25): the position with its range, then constant C.
    const Vector3 position(1.0f, 2.0f, 3.0f);
    EXPECT_TRUE(device->DrawShadowReceiver(false, nullptr, &position, 50.0f, 0.5f, true));
    EXPECT_TRUE(Usable(25));
    EXPECT_EQ(Constant(2), (std::vector<float>{1.0f, 2.0f, 3.0f, 50.0f}));
    EXPECT_EQ(Constant(3), (std::vector<float>{1.0f, 0.00005f, 0.1f, -0.5f}));
    // Slot 3 held the light direction, name 15, in the draw before. What a slot means depends on
    // the program, so a value has to be read together with its name.
    EXPECT_EQ(context->GetFragmentProgramConstantName(3), 8u);

    // A position without a range: the direction from the light to the receiver's origin stands in, negated.
    const Vector3 light(0.0f, 0.0f, 0.0f);
    // The range of 0 makes this count as a light without range. From (0, 0, 0) to the receiver at
    // (3, 0, 4) the unit direction is (0.6, 0, 0.8), and its negation lands in slot 3.
    EXPECT_TRUE(device->DrawShadowReceiver(false, nullptr, &light, 0.0f, 0.5f, false));
    EXPECT_EQ(Constant(3), (std::vector<float>{-0.6f, -0.0f, -0.8f, 0.0f}));
    EXPECT_EQ(context->GetFragmentProgramConstantName(3), 15u);
    EXPECT_TRUE(device->EndShadowReceiverPass());
}

TEST_F(GFXDeviceShadowOceanGL, ReceiverDrawsCullingAndTheProgramFreePath) {
    GFXDeviceContext* context = r.Context();
    PackedCascades(2);
    // Programs off: nothing chosen, no fragment program, drawn all the same (no distance fog in the scene).
    UsePrograms(false);
    DrawDirectional();
    EXPECT_EQ(CountDraws(r.gl), 1u);
    // With programs off the choice is skipped altogether: no key is cached, not even as failed,
    // and no program text reaches GL.
    EXPECT_EQ(device->GetFragmentPrograms(kGFXProgramsSpecial).GetCount(), 0u);
    EXPECT_EQ(r.gl.CountCalls("glProgramStringARB"), 0u);

    UsePrograms(true);
    for (float scale : {1.0f, -1.0f}) {
        Matrix44 world;
        // A scale of -1 on one axis mirrors the mesh and reverses the winding of its triangles, so
        // the culled side has to switch, or the visible faces would be dropped.
        world[0] = scale;
        device->SetWorldMatrix(world, nullptr);
        ASSERT_TRUE(device->BeginShadowReceiverPass(false, nullptr));
        r.gl.ClearCalls();
        EXPECT_TRUE(device->DrawShadowReceiver(false, nullptr, nullptr, -1.0f, 0.0f, false));
        EXPECT_EQ(context->GetDesiredState(kGFXStateCullSide), scale < 0 ? kGFXCullFront : kGFXCullBack);
        EXPECT_EQ(CountDraws(r.gl), 1u) << "a receiver in a scene without distance fog is drawn";
        EXPECT_TRUE(device->GetVertexProgramDesc().eyePositionOutput);
        EXPECT_EQ(device->GetVertexProgramDesc().texGen[1], 3u);
        EXPECT_TRUE(device->EndShadowReceiverPass());
    }
    // Two packed cascades take the same key, 15, that the key table expects for two depth
    // textures.
    EXPECT_TRUE(Usable(15));

    // Without any cascade nothing is drawn.
    PackedCascades(0);
    r.gl.ClearCalls();
    // Begin, draw and end are still expected to return true with no cascade set; only the GL draw
    // is missing.
    DrawDirectional();
    EXPECT_EQ(CountDraws(r.gl), 0u);
}

// --- Ocean ---

TEST_F(GFXDeviceShadowOceanGL, OceanParametersFollowTheSurfaceSettings) {
    // The parameter block below is reused by each draw of this test, so settings pile up and the
    // later checks see the earlier values as well.
    UsePrograms(true);
    GFXDeviceContext* context = r.Context();
    GFXDevice::OceanDrawParameters p;
    p.reflectionMap = maps[0];
    p.refractionMap = maps[1];
    p.normalMap = maps[2];
    p.foamMap = maps[3];

    struct AmplitudeCase {
        float amplitude;
        float k;
    };
    // The values fit 2 / amplitude with a floor of 0.001: 4 gives 0.5, while 4000 would give
    // 0.0005 and is raised. An amplitude of 0, which cannot be a divisor, gets the floor too.
    for (const AmplitudeCase& c : {AmplitudeCase{0.0f, 0.001f}, AmplitudeCase{4.0f, 0.5f},
                                   AmplitudeCase{4000.0f, 0.001f}}) {
        p.waveAmplitude = c.amplitude;
        EXPECT_TRUE(device->DrawOcean(p));
        EXPECT_FLOAT_EQ(VertexConstant(8)[3], c.k) << "amplitude " << c.amplitude;
    }
    // An attenuation of 2 arrives as its reciprocal, 0.5. Zero has none, so a large number takes
    // its place.
    for (const auto& c : {std::make_pair(0.0f, 9999.0f), std::make_pair(2.0f, 0.5f)}) {
        p.depthAttenuation = c.first;
        EXPECT_TRUE(device->DrawOcean(p));
        EXPECT_FLOAT_EQ(Constant(4)[3], c.second) << "attenuation " << c.first;
    }
    p.refractionNoiseScale = 0.1f;
    p.refractionFromFrameCopy = true;
    p.surfaceColor = 0x336699FFu;
    EXPECT_TRUE(device->DrawOcean(p));
    EXPECT_FLOAT_EQ(Constant(3)[1], 0.2f);
    EXPECT_EQ(Constant(1), (std::vector<float>{0.2f, 0.4f, 0.6f, 0.0f}));
    // Distance fog is still off here, and this value fills the place of the negated fog offset
    // that the end of the test checks.
    EXPECT_FLOAT_EQ(VertexConstant(12)[2], -99999.0f);
    EXPECT_EQ(context->GetProgramConstantRegister(12), 68u);

    // Without scene depth: programs 3 and 38, no blending, depth writes, the four maps on units 0 to 3.
    uint32_t index;
    // The program is looked up by key and its id compared with the bound one, which shows that it
    // is in use and not merely compiled.
    ASSERT_TRUE(device->GetVertexPrograms(kGFXProgramsSpecial).Find(3, index));
    EXPECT_EQ(context->GetVertexProgram(), device->GetVertexPrograms(kGFXProgramsSpecial).GetValueAt(index).id);
    ASSERT_TRUE(device->GetFragmentPrograms(kGFXProgramsSpecial).Find(38, index));
    EXPECT_EQ(context->GetFragmentProgram(), device->GetFragmentPrograms(kGFXProgramsSpecial).GetValueAt(index).id);
    EXPECT_EQ(context->GetDesiredState(kGFXStateBlendEnable), 0u);
    EXPECT_EQ(context->GetDesiredState(kGFXStateDepthWriteEnable), 1u);
    EXPECT_EQ(context->GetDesiredState(kGFXStateCullEnable), 0u);
    // Units 0 to 3 take normal, foam, reflection and refraction map, which is not the order in
    // which they were assigned above.
    const GFXTexture* order[4] = {maps[2], maps[3], maps[0], maps[1]};
    for (uint32_t stage = 0; stage < 4; ++stage) EXPECT_EQ(context->GetStage(stage).texture, NameOf(order[stage]));

    // A missing normal map: the default texture on unit 0, foam, reflection and refraction stay on 1 to 3.
    p.normalMap = nullptr;
    EXPECT_TRUE(device->DrawOcean(p));
    GFXTexture* fallback = nullptr;
    ASSERT_TRUE(device->GetDefaultTexture(fallback));
    EXPECT_EQ(context->GetStage(0).texture, fallback->GetGPUName());
    for (uint32_t stage = 1; stage < 4; ++stage) EXPECT_EQ(context->GetStage(stage).texture, NameOf(order[stage]));

    // With distance fog the offset comes in negated.
    device->GetFrameStateForTests().distanceFogEnabled = 1;
    device->GetFrameStateForTests().fogDistanceOffset = 12.0f;
    EXPECT_TRUE(device->DrawOcean(p));
    EXPECT_FLOAT_EQ(VertexConstant(12)[2], -12.0f);
}

TEST_F(GFXDeviceShadowOceanGL, OceanWithSceneDepthBlendsAndWithoutProgramsProjectsOneTexture) {
    UsePrograms(true);
    GFXDeviceContext* context = r.Context();
    // A fresh block: only the scene depth is given and none of the four maps, so the draw has to
    // cope without them.
    GFXDevice::OceanDrawParameters p;
    p.sceneDepthTexture = maps[0];
    p.refractionFromFrameCopy = true;
    p.underwaterFogColor = 0xFF0000FFu;
    p.underwaterFogDensity = 1.0f;
    r.gl.ClearCalls();
    EXPECT_TRUE(device->DrawOcean(p));
    EXPECT_EQ(CountDraws(r.gl), 1u);
    EXPECT_TRUE(Usable(56));
    EXPECT_EQ(context->GetDesiredState(kGFXStateBlendEnable), 1u);
    EXPECT_EQ(context->GetDesiredState(kGFXStateBlendSource), kGFXBlendSourceAlpha);
    EXPECT_EQ(context->GetStage(0).texture, NameOf(maps[0]));
    // Point sampling matters for depth: a blend of two neighbouring depths would describe a
    // surface that is not there.
    EXPECT_EQ(context->GetStage(0).minFilter, static_cast<uint32_t>(kGFXFilterMinPoint));
    // The fog colour is pure red, and 1.442695 is the density of 1 divided by ln 2. The factor
    // lets a power of two stand for the natural exponential, as 2^(1.442695 x) = e^x.
    EXPECT_EQ(Constant(7), (std::vector<float>{1.0f, 0.0f, 0.0f, 1.442695f}));
    EXPECT_EQ(Constant(6), (std::vector<float>{0.5f, 0.5f, 1.0f, 1.0f}));

    // The same parameters are drawn again through the fixed-function stages, where a single
    // texture has to do for the water.
    UsePrograms(false);
    r.gl.ClearCalls();
    EXPECT_TRUE(device->DrawOcean(p));
    EXPECT_EQ(CountDraws(r.gl), 1u);
    EXPECT_EQ(context->GetFragmentProgram(), 0u);
    EXPECT_EQ(context->GetStage(0).colorOp, static_cast<uint32_t>(kGFXTextureOpInterpolate));
    EXPECT_EQ(context->GetStage(0).alphaArg1, static_cast<uint32_t>(kGFXTextureArgDiffuse));
    // Without a vertex program the projected coordinates have to come from texture coordinate
    // generation, so the mode may not be none.
    EXPECT_NE(context->GetStage(0).texGenMode, static_cast<uint32_t>(kGFXTexGenNone));
}

}  // namespace

}  // namespace GFXDeviceShadowOceanGLTestFile
