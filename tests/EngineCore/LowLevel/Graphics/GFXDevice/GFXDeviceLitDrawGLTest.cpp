// Lit draws over the recording GL library, watched just before each pass is drawn: how the lights of a list split
// into passes under per-vertex and per-pixel budgets, what additive passes change (overrides, depth bias, scissor),
// the budget fallback, the projector passes with their blends and fog colours, and the end of a draw.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceRecords.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceState.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"
#include "GFXDeviceTestSupport.h"

namespace GFXDeviceLitDrawGLTestFile {

namespace {

using namespace Nalvora::EngineCore;
using GFXDeviceTestSupport::KernelGLDevice;

// What one drawn pass looked like.
struct Pass {
    std::array<uint32_t, 3> lights;  // directional, point, secondary point
    bool additive;
    uint32_t emissive, ambient;
    float depthBias;
    std::array<uint32_t, 4> scissor;
    uint32_t blendSource, blendDestination, fogColor;
    // The pointers are borrowed and no reference is taken; the tests just compare them with
    // objects that are still alive.
    GFXMaterial* material;
    RefCounter* map0;
    RefCounter* map1;
    // Copied at the time of the pass, because projector passes share one material and change its
    // mode between them. Reading it through the material pointer afterwards would give one value
    // for all of them.
    uint8_t modeByte;
    float opacity, opacityWeight;
};

// The pass observer: user is the vector handed to SetPassObserverForTests. Everything is copied
// out by value, since the device goes on to change the overrides, scissor and blend states for the
// next pass.
void Record(GFXDevice& device, void* user) {
    GFXDeviceContext* context = GFXDeviceContext::GetCurrent();
    Pass pass;
    for (uint32_t k = 0; k < 3; ++k) pass.lights[k] = device.GetSelectedLights(k).GetCount();
    auto& frame = device.GetFrameStateForTests();
    pass.additive = frame.additivePass != 0;
    pass.emissive = device.GetColorOverride(0);
    pass.ambient = device.GetColorOverride(1);
    pass.depthBias = frame.depthBiasUnits;
    const GFXRenderState scissor[4] = {kGFXStateScissorX, kGFXStateScissorY, kGFXStateScissorWidth,
                                       kGFXStateScissorHeight};
    // The desired state is what the context has been asked for, so the snapshot does not depend on
    // when the state reaches GL.
    for (uint32_t i = 0; i < 4; ++i) pass.scissor[i] = context->GetDesiredState(scissor[i]);
    pass.blendSource = context->GetDesiredState(kGFXStateBlendSource);
    pass.blendDestination = context->GetDesiredState(kGFXStateBlendDestination);
    pass.fogColor = context->GetDesiredState(kGFXStateFogColor);
    pass.material = device.GetCurrentMaterial();
    pass.map0 = device.GetMapOverride(kGFXOverrideEffectMap0);
    pass.map1 = device.GetMapOverride(kGFXOverrideEffectMap1);
    pass.modeByte = pass.material != nullptr ? pass.material->GetEffectMapBlendMode() : 0;
    pass.opacity = device.GetOpacityOverride();
    pass.opacityWeight = device.GetOpacityOverrideWeight();
    static_cast<std::vector<Pass>*>(user)->push_back(pass);
}

using Lights = std::array<uint32_t, 3>;

class GFXDeviceLitDrawGL : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(r.opened);
        device = r.device.get();
        // A reallocation would leave those pointers dangling. Records are not removed between
        // cases, so a test needs room for the sum of its lights: the budget split test files 48 of
        // the 64.
        records.reserve(64);  // the device keeps pointers to the records
        Resource* resource = nullptr;
        ASSERT_TRUE(GFXMaterial::Create(&resource));
        material = static_cast<GFXMaterial*>(resource);
        material->SetSpecularColor(0x808080FFu);
        ASSERT_TRUE(GFXVertexBuffer::Create(kGFXVertexFormatPositionNormalTexCoord, kGFXBufferUsageStatic, 0, 4,
                                            &quad));
        device->SetCurrentMaterial(material);
        device->SetCurrentVertexBuffer(quad);
        device->SetPrimitiveType(1);
        // The observer is set through a static call and points into this fixture, so it has to be
        // taken away again in TearDown before the vector is destroyed.
        GFXDevice::SetPassObserverForTests(&Record, &passes);
    }
    void TearDown() override {
        GFXDevice::SetPassObserverForTests(nullptr, nullptr);
        // The lists are emptied while the records still exist: members are destroyed in reverse
        // order, so the records go before the device that points to them.
        device->ClearLightLists();
        device->GetActiveProjectors().RemoveAll(false);
        device->SetCurrentMaterial(nullptr);
        device->SetCurrentVertexBuffer(nullptr);
        if (quad) quad->Release();
        if (material) material->Release();
    }

    // Files the lights: directional, point, secondary point (flag 0x100); those of list 1 carry flag 0x400.
    void AddLights(Lights counts, uint32_t list = 0) {
        const uint16_t listFlag = list ? 0x400 : 0;
        for (uint32_t k = 0; k < 3; ++k) {
            for (uint32_t i = 0; i < counts[k]; ++i) {
                // Kind 2 is a directional light and kind 1 a point light. A secondary point light
                // is a kind 1 record told apart by its flag alone.
                const uint16_t kind = k == 0 ? 2 : 1;
                const uint16_t flags = uint16_t((k == 2 ? 0x100 : 0) | listFlag);
                records.push_back({kind, flags, {0.0f, 0.0f, -1.0f}, 0.0f, 0xFFFFFFFFu});
            }
        }
        // Starts at the first record of this call, so earlier ones are not filed twice. After {1,
        // 0, 0}, a call with {0, 1, 0} has 2 records and starts at 2 - 1 = 1.
        for (size_t i = records.size() - (counts[0] + counts[1] + counts[2]); i < records.size(); ++i) {
            device->AddLight(&records[i]);
        }
    }
    // Sets all four switches together: both kinds of programs, the material's wish and the
    // device's permission. Turning them all off matters too, because the cases of a test share one
    // device and material.
    void UsePerPixelLighting(bool on) {
        device->SetUseVertexPrograms(on);
        device->SetUseFragmentPrograms(on);
        material->SetPerPixelLighting(on);
        device->SetPerPixelLightingAllowed(on);
    }
    // Reduces the passes to their light counts, so that one comparison checks both the number of
    // passes and how the lights were split.
    std::vector<Lights> PassLights() const {
        std::vector<Lights> out;
        for (const Pass& pass : passes) out.push_back(pass.lights);
        return out;
    }

    // Declared first and so destroyed last, after the passes and records that refer to the
    // device's objects.
    KernelGLDevice r;
    GFXDevice* device = nullptr;
    GFXMaterial* material = nullptr;
    GFXVertexBuffer* quad = nullptr;
    std::vector<Pass> passes;
    std::vector<GFXDevice::LightRecord> records;
};

TEST_F(GFXDeviceLitDrawGL, LightsSplitIntoPassesByClassAndTotalBudgetsUntilEveryLightIsDrawn) {
    struct Case {
        const char* name;
        Lights lights;
        bool perPixel;
        uint32_t vertexTotal;
        std::vector<Lights> expected;
    };
    // In these cases a per-vertex pass takes at most 3 lights of a class and vertexTotal in all,
    // directional first, then point, then secondary. For {1, 3, 6}, the first pass takes 1 + 3 and
    // has room for 2 secondary lights; the 4 left over go as 3, by the class limit, and then 1.
    const Case cases[] = {
        {"7 directional per vertex", {7, 0, 0}, false, 6, {{3, 0, 0}, {3, 0, 0}, {1, 0, 0}}},
        {"7 directional per pixel", {7, 0, 0}, true, 6, {{6, 0, 0}, {1, 0, 0}}},
        {"4 point and 4 secondary", {0, 4, 4}, false, 6, {{0, 3, 3}, {0, 1, 1}}},
        {"3 directional and 3 point", {3, 3, 0}, false, 6, {{3, 3, 0}}},
        {"a fourth directional light", {4, 3, 0}, false, 6, {{3, 3, 0}, {1, 0, 0}}},
        {"no light left out", {1, 3, 6}, false, 6, {{1, 3, 2}, {0, 0, 3}, {0, 0, 1}}},
        {"total budget 0 counts as 1", {2, 1, 0}, false, 0, {{1, 0, 0}, {1, 0, 0}, {0, 1, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The lights and the recorded passes both carry over between cases unless they are dropped
        // here.
        device->ClearLightLists();
        passes.clear();
        AddLights(c.lights);
        UsePerPixelLighting(c.perPixel);
        device->SetLightLimit(kGFXLightLimitVertexTotal, c.vertexTotal);
        // Two different, non-black values, so that the first pass can be seen to keep the draw's
        // own overrides.
        device->SetColorOverride(0, 0x11223344u);
        device->SetColorOverride(1, 0x55667788u);
        ASSERT_TRUE(device->DrawLightPasses(r.Context(), 0.5f, 0, false));
        EXPECT_EQ(PassLights(), c.expected);
        for (size_t i = 0; i < passes.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "pass " << i);
            EXPECT_EQ(passes[i].additive, i > 0);
            // Emissive and ambient belong in the picture once. The first pass has already drawn
            // them, so each later pass sets them to black and adds just its lights.
            EXPECT_EQ(passes[i].emissive, i > 0 ? 0x000000FFu : 0x11223344u);
            EXPECT_EQ(passes[i].ambient, i > 0 ? 0x000000FFu : 0x55667788u);
            // The bias passed in, 0.5, is stored negated. Additive passes go one unit further,
            // -0.5 - 1 = -1.5.
            EXPECT_FLOAT_EQ(passes[i].depthBias, i > 0 ? -1.5f : -0.5f);
        }
        // The call leaves the draw's overrides and pass flag as it found them.
        EXPECT_EQ(device->GetColorOverride(0), 0x11223344u);
        EXPECT_EQ(device->GetColorOverride(1), 0x55667788u);
        EXPECT_EQ(device->GetFrameStateForTests().additivePass, 0);
    }
}

// In the override check it is the change of a byte that is truncated, not the result. Red goes
// from 32 towards 255 by 223 * 128 / 255 = 111.9, cut to 111, giving 143 or 0x8F. Green falls from
// 64 by 32.1, cut to 32, giving 0x20.
TEST_F(GFXDeviceLitDrawGL, ListsAndDarkMaterialsDrawWhatTheyAdd) {
    // Override strength 128 moves each byte about halfway, truncating toward zero.
    EXPECT_EQ(GFXDevice::ApplyColorOverride(0x204060FFu, 0xFF000080u), 0x8F2030C0u);

    // List 0 drawn, an empty list 1 adds nothing; through the lit draw too.
    AddLights({1, 0, 0});
    ASSERT_TRUE(device->DrawLightPasses(r.Context(), 0.0f, 0, false));
    // False here means that nothing was drawn. The last argument says that earlier passes exist,
    // so an empty list has nothing left to contribute.
    EXPECT_FALSE(device->DrawLightPasses(r.Context(), 0.0f, 1, true));
    EXPECT_EQ(passes.size(), 1u);
    passes.clear();
    EXPECT_TRUE(device->DrawLitPrimitives(false, false, 15, 1.0f, 0.0f, 1.0f));
    EXPECT_EQ(PassLights(), (std::vector<Lights>{{1, 0, 0}}));

    // Lights of list 1 add onto list 0's passes.
    passes.clear();
    // The two lights would fit one pass by the budget, but each list starts passes of its own, so
    // the point light gets a second one.
    AddLights({0, 1, 0}, 1);
    EXPECT_TRUE(device->DrawLitPrimitives(false, false, 15, 1.0f, 0.0f, 1.0f));
    ASSERT_EQ(PassLights(), (std::vector<Lights>{{1, 0, 0}, {0, 1, 0}}));
    EXPECT_TRUE(passes[1].additive);

    // Dark diffuse and specular after their overrides: one unlit pass, whatever lights there are.
    passes.clear();
    material->SetDiffuseColor(0x000000FFu);
    // Override 3 is the specular colour. Its strength of 0xFF replaces the grey from SetUp
    // completely, and with diffuse black as well no light could change a pixel.
    device->SetColorOverride(3, 0x000000FFu);
    ASSERT_TRUE(device->DrawLightPasses(r.Context(), 0.0f, 0, false));
    EXPECT_EQ(PassLights(), (std::vector<Lights>{{0, 0, 0}}));

    // Nothing without a list's lights and no earlier pass: one unlit pass.
    passes.clear();
    device->ClearLightLists();
    // The same empty list as above, but with no earlier pass: the object must still appear with
    // its unlit colours, so one pass is drawn.
    ASSERT_TRUE(device->DrawLightPasses(r.Context(), 0.0f, 0, false));
    EXPECT_EQ(passes.size(), 1u);

    // Invisible draws and draws without a material draw nothing and succeed.
    passes.clear();
    // The fourth argument is the opacity; at 0 the draw is skipped and still counts as a success.
    EXPECT_TRUE(device->DrawLitPrimitives(false, false, 15, 0.0f, 0.0f, 1.0f));
    device->SetCurrentMaterial(nullptr);
    EXPECT_TRUE(device->DrawLitPrimitives(false, false, 15, 1.0f, 0.0f, 1.0f));
    EXPECT_TRUE(passes.empty());
}

TEST_F(GFXDeviceLitDrawGL, AdditivePerPixelPassesOfPointLightsAreScissoredToTheirScreenRectangle) {
    UsePerPixelLighting(true);
    auto& frame = device->GetFrameStateForTests();
    frame.viewportPixels[0] = 0;
    frame.viewportPixels[1] = 0;
    frame.viewportPixels[2] = 64;
    frame.viewportPixels[3] = 48;
    // Identity matrices make a light's position its place in the -1 to 1 view, so the expected
    // rectangles can be worked out by hand.
    frame.projectionMatrix = Matrix44();
    frame.viewMatrix = Matrix44();
    GFXDeviceContext* context = r.Context();
    // Four different values that match no computed rectangle, so that a scissor left alone or put
    // back can be recognised.
    context->SetState(kGFXStateScissorX, 1);
    context->SetState(kGFXStateScissorY, 2);
    context->SetState(kGFXStateScissorWidth, 3);
    context->SetState(kGFXStateScissorHeight, 4);
    struct Case {
        const char* name;
        float position[3];
        float inverseRange;
        bool previousPasses;
        std::array<uint32_t, 4> scissor;
    };
    // The range is 1 / 4 = 0.25. Across, (0.25 + 1) / 2 * 64 = 40 and (0.75 + 1) / 2 * 64 = 56, a
    // width of 16; up, the same fractions of 48 give 30 and 42. In the second case 0.9 + 0.25
    // passes the far plane at 1, and the whole viewport is used.
    const Case cases[] = {
        // Box x, y in 0.25 .. 0.75 of the -1 .. 1 view: pixels 40 .. 56 across, 30 .. 42 up.
        {"inside", {0.5f, 0.5f, 0.0f}, 4.0f, true, {40, 30, 16, 12}},
        {"a corner past the far plane", {0.5f, 0.5f, 0.9f}, 4.0f, true, {0, 0, 64, 48}},
        {"the first pass is not scissored", {0.5f, 0.5f, 0.0f}, 4.0f, false, {1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        device->ClearLightLists();
        passes.clear();
        records.push_back({1, 0, {c.position[0], c.position[1], c.position[2]}, c.inverseRange, 0xFFFFFFFFu});
        device->AddLight(&records.back());
        // The flag for previous passes is what makes the single pass of this call additive, so no
        // second light is needed to get a scissored one.
        ASSERT_TRUE(device->DrawLightPasses(context, 0.0f, 0, c.previousPasses));
        ASSERT_EQ(passes.size(), 1u);
        EXPECT_EQ(passes[0].scissor, c.scissor);
        // The observer saw the light's rectangle during the pass; after the call the caller's
        // scissor origin must be back.
        for (GFXRenderState state : {kGFXStateScissorX, kGFXStateScissorY}) {
            EXPECT_EQ(context->GetDesiredState(state), state == kGFXStateScissorX ? 1u : 2u) << "restored";
        }
    }
    // A pass with a directional light keeps the scissor.
    device->ClearLightLists();
    passes.clear();
    // A directional light has no range and can reach any pixel, so the point light beside it must
    // not narrow the pass.
    AddLights({1, 1, 0});
    ASSERT_TRUE(device->DrawLightPasses(context, 0.0f, 0, true));
    ASSERT_EQ(passes.size(), 1u);
    EXPECT_EQ(passes[0].scissor, (std::array<uint32_t, 4>{1, 2, 3, 4}));
}

TEST_F(GFXDeviceLitDrawGL, ABudgetTheDriverCannotTakeFallsBackOnceAndStays) {
    // Per-vertex lights in generated vertex programs; the material on the combiners, so that only the vertex
    // program's text grows with the lights.
    device->SetUseVertexPrograms(true);
    device->SetUseFragmentPrograms(false);
    AddLights({3, 3, 0});
    // The vertex program texts of six lights in one pass and of five and one in two.
    std::vector<uint64_t> keys;
    // Captures nothing so that it converts to the plain function pointer the observer takes; the
    // key list comes in through user.
    auto collectKeys = [](GFXDevice& d, void* user) {
        static_cast<std::vector<uint64_t>*>(user)->push_back(d.MakeVertexProgramKey(d.GetVertexProgramDesc()));
    };
    // Draws once with the given budget, collects the program key of each pass and returns the
    // length of the longest text. That longest one decides whether a text capacity is enough for
    // the budget.
    auto longestText = [&](uint32_t budget) {
        keys.clear();
        GFXDevice::SetPassObserverForTests(collectKeys, &keys);
        device->SetLightLimit(kGFXLightLimitVertexTotal, budget);
        EXPECT_TRUE(device->DrawLightPasses(r.Context(), 0.0f, 0, false));
        size_t longest = 0;
        for (uint64_t key : keys) {
            // The 64-bit key is handed over in halves, low 32 bits first.
            const char* text = device->GenerateVertexProgramText(uint32_t(key), uint32_t(key >> 32), nullptr);
            if (text != nullptr && std::string(text).size() > longest) longest = std::string(text).size();
        }
        return longest;
    };
    const size_t six = longestText(6);
    const size_t five = longestText(5);
    // The gap makes sure the capacity chosen below falls strictly between the two lengths. In the
    // tightest case, 100 and 103, it is 203 / 2 + 1 = 102.
    ASSERT_GT(six, five + 2);
    GFXDevice::SetPassObserverForTests(&Record, &passes);
    // Programs built while measuring are dropped, so that the six-light one has to be generated
    // again under the smaller capacity.
    device->ReleaseVertexPrograms();
    device->SetProgramTextCapacityForTests(uint32_t((six + five) / 2 + 1));
    // Measuring left the budget at 5; it goes back to 6 so that there is something to fall back
    // from.
    device->SetLightLimit(kGFXLightLimitVertexTotal, 6);

    ResourceTestSupport::LogRecorder log;
    ASSERT_TRUE(device->DrawLightPasses(r.Context(), 0.0f, 0, false));
    // With 5 lights a pass, 3 directional and 2 point lights go first and the last point light
    // follows. The attempt with six lights must not show up as a pass.
    EXPECT_EQ(PassLights(), (std::vector<Lights>{{3, 2, 0}, {0, 1, 0}}));
    auto fallbacks = [&log] {
        std::vector<std::string> lines;
        for (const std::string& line : log.Warnings()) {
            // rfind with position 0 is a prefix test. Other warnings are ignored, so the checks
            // depend on the fallback message alone.
            if (line.rfind("Falling back", 0) == 0) lines.push_back(line);
        }
        return lines;
    };
    EXPECT_EQ(fallbacks(), (std::vector<std::string>{"Falling back to max 5 vertex light(s) per pass"}));
    // The lowered budget is stored in the device, not just used for this draw, which is why the
    // next draw needs no second attempt.
    EXPECT_EQ(device->GetLightLimit(kGFXLightLimitVertexTotal), 5u);
    // Later draws keep the lowered budget without a word.
    passes.clear();
    log.Clear();
    ASSERT_TRUE(device->DrawLightPasses(r.Context(), 0.0f, 0, false));
    EXPECT_EQ(passes.size(), 2u);
    EXPECT_TRUE(fallbacks().empty());
    // A budget of 1 has nowhere to go.
    device->SetProgramTextCapacityForTests(16);
    device->ReleaseVertexPrograms();
    // With room for 16 characters even a one-light program does not fit. The budget must stay at 1
    // instead of dropping to 0, and the draw fails without a pass.
    device->SetLightLimit(kGFXLightLimitVertexTotal, 1);
    passes.clear();
    EXPECT_FALSE(device->DrawLightPasses(r.Context(), 0.0f, 0, false));
    EXPECT_TRUE(passes.empty());
    EXPECT_EQ(device->GetLightLimit(kGFXLightLimitVertexTotal), 1u);
    device->SetProgramTextCapacityForTests(0);
}

TEST_F(GFXDeviceLitDrawGL, ProjectorsDrawOnePassEachWithTheirKindsBlendAndFog) {
    GFXDeviceCaps caps = device->GetCaps();
    caps.supportsProjectors = 1;
    device->SetCapsForTests(caps);
    auto& frame = device->GetFrameStateForTests();
    // This frame flag is set along with the device capability above, so that the projectors filed
    // below are drawn.
    frame.projectorsEnabled = 1;
    frame.fogColor = 0x336699FFu;
    AddLights({1, 0, 0});
    Resource* resource = nullptr;
    ASSERT_TRUE(GFXTexture::Create(&resource));
    GFXTexture* texture = static_cast<GFXTexture*>(resource);
    const float box[6] = {-1, -1, -1, 1, 1, 1};
    const Matrix44 identity;
    // The last argument is the kind: 0, then 5, then 3. The unsupported kind stands in the middle
    // to show that skipping it does not stop the one after it.
    device->AddProjector(box, identity, identity, 1.0f, 33.0f, kGFXMapTexture, texture, 0xFF000080u, 0);
    device->AddProjector(box, identity, identity, 1.0f, 33.0f, kGFXMapTexture, texture, 0x00FF0040u, 5);
    device->AddProjector(box, identity, identity, 1.0f, 33.0f, kGFXMapTexture, texture, 0x00FF0040u, 3);
    device->SetColorOverride(0, 0x12345678u);

    ASSERT_TRUE(device->DrawLitPrimitives(false, false, 15, 1.0f, 0.25f, 1.0f));
    ASSERT_EQ(passes.size(), 3u) << "the light pass, then kinds 0 and 3; kind 5 draws nothing";
    const Pass& decal = passes[1];
    const Pass& doubled = passes[2];
    for (const Pass* pass : {&decal, &doubled}) {
        EXPECT_EQ(pass->material, device->GetProjectorMaterial());
        // The directional light is still filed, but projector passes must run without any lights.
        EXPECT_EQ(pass->lights, (Lights{0, 0, 0}));
        EXPECT_TRUE(pass->additive);
        // The same step as for additive light passes: -0.25 - 1 = -1.25. The second projector does
        // not move any further.
        EXPECT_FLOAT_EQ(pass->depthBias, -1.25f);
        EXPECT_EQ(pass->map0, texture);
        EXPECT_FLOAT_EQ(pass->opacityWeight, 1.0f);
    }
    EXPECT_EQ(decal.blendSource, uint32_t(kGFXBlendSourceAlpha));
    EXPECT_EQ(decal.blendDestination, uint32_t(kGFXBlendInvSourceAlpha));
    EXPECT_EQ(decal.fogColor, 0x336699FFu);
    // For kind 0 the colour's alpha is split off: the emissive override gets full strength 0xFF,
    // and 0x80 becomes the opacity 128 / 255.
    EXPECT_EQ(decal.emissive, 0xFF0000FFu);
    EXPECT_FLOAT_EQ(decal.opacity, 128.0f / 255.0f);
    EXPECT_EQ(decal.modeByte, 8);
    EXPECT_EQ(decal.map1, device->GetProjectorMaskTexture(false));
    // This blend gives source * destination + destination * source, twice the product, so a source
    // of one half leaves the picture as it is.
    EXPECT_EQ(doubled.blendSource, uint32_t(kGFXBlendDestinationColor));
    EXPECT_EQ(doubled.blendDestination, uint32_t(kGFXBlendSourceColor));
    // Fog must fade a doubling projector towards no change, and that is mid grey: 2 * 127 / 255 is
    // about 1. The frame's own fog colour would tint the surface instead.
    EXPECT_EQ(doubled.fogColor, 0x7F7F7FFFu);
    EXPECT_EQ(doubled.emissive, 0x00FF0040u) << "the colour as stored";
    EXPECT_EQ(doubled.modeByte, 9);
    EXPECT_EQ(doubled.map1, device->GetProjectorMaskTexture(true));
    // The draw's material is back; its overrides are reset.
    EXPECT_EQ(device->GetCurrentMaterial(), material);
    // The draw had set this to 0x12345678. Overrides are cleared after a lit draw, not put back,
    // so a caller has to set them again for the next one.
    EXPECT_EQ(device->GetColorOverride(0), 0u);
    EXPECT_EQ(device->GetMapOverride(kGFXOverrideEffectMap0), nullptr);
    EXPECT_EQ(frame.additivePass, 0);

    // The mask's depth: near 1, far 33 over 32 texels.
    const Matrix44 depth = GFXDevice::MakeProjectorDepthMatrix(1.0f, 33.0f, 32);
    EXPECT_FLOAT_EQ(depth[5], -1.0f / 34.0f);
    EXPECT_FLOAT_EQ(depth[13], 0.0f);

    // A wireframe draw has no projector pass.
    passes.clear();
    // The projectors are still filed; the first argument, wireframe, is what leaves just the light
    // pass.
    ASSERT_TRUE(device->DrawLitPrimitives(true, false, 15, 1.0f, 0.0f, 1.0f));
    EXPECT_EQ(passes.size(), 1u);
    // The projectors were filed with this texture, so they are removed before the test lets go of
    // it.
    device->GetActiveProjectors().RemoveAll(false);
    texture->Release();
}

TEST_F(GFXDeviceLitDrawGL, LineWidthInstancesAndTheEndOfADraw) {
    GFXDeviceCaps caps = device->GetCaps();
    caps.minLineWidth = 1.0f;
    caps.maxLineWidth = 4.0f;
    device->SetCapsForTests(caps);
    // Each pair is the width asked for and the width stored after clamping to 1 .. 4. The last
    // pair must stay last, because the refused draw below is checked against its 2.5.
    for (const std::array<float, 2>& widths : {std::array<float, 2>{0.5f, 1.0f}, {9.0f, 4.0f}, {2.5f, 2.5f}}) {
        ASSERT_TRUE(device->DrawLitPrimitives(false, false, 15, 1.0f, 0.0f, widths[0]));
        EXPECT_EQ(device->GetFrameStateForTests().lineWidth, widths[1]);
    }
    // A driver of kind 2 draws no wireframe: refused before anything is stored or drawn.
    passes.clear();
    device->SetDriverKindForTests(static_cast<GFXDriverKind>(2));
    // It asks for width 1.0, so a width still at 2.5 afterwards shows that the refusal came before
    // the state was stored.
    EXPECT_FALSE(device->DrawLitPrimitives(true, false, 15, 1.0f, 0.0f, 1.0f));
    device->SetDriverKindForTests(kGFXDriverOpenGL);
    EXPECT_EQ(device->GetFrameStateForTests().wireframe, 0);
    EXPECT_EQ(device->GetFrameStateForTests().lineWidth, 2.5f);
    EXPECT_TRUE(passes.empty());

    Matrix44 world;
    // Moves the world matrix away from identity, so that an untouched matrix and a reset one can
    // be told apart below.
    world[12] = 3.0f;
    device->SetWorldMatrix(world, nullptr);
    // Taken as a copy before the call, so that the later comparison is not the device's matrix
    // against itself.
    const Matrix44 inverse = device->GetInverseWorldMatrix();
    passes.clear();
    // A count of 0 returns false and must leave the world matrix and its inverse alone, unlike a
    // call that draws.
    EXPECT_FALSE(device->DrawInstances(0, nullptr, nullptr));
    EXPECT_EQ(device->GetWorldMatrix(), world);
    EXPECT_EQ(device->GetInverseWorldMatrix(), inverse);
    EXPECT_TRUE(passes.empty());
    const Matrix44 instances[2] = {world, world};
    EXPECT_TRUE(device->DrawInstances(2, instances, nullptr));
    // The observer reports light passes, not instances, so two instances drawn under one unlit
    // pass count once.
    EXPECT_EQ(passes.size(), 1u);
    // After drawing instances the world matrix is identity, not the one set before; a caller that
    // needs the old one has to set it again.
    EXPECT_EQ(device->GetWorldMatrix(), Matrix44());

    r.Context()->SetState(kGFXStateLineSmoothEnable, 1);
    // Ending the draw turns line smoothing off and clears the device's current material and vertex
    // buffer. The fixture's own references remain and are released in TearDown.
    EXPECT_TRUE(device->EndDraw());
    EXPECT_EQ(r.Context()->GetDesiredState(kGFXStateLineSmoothEnable), 0u);
    EXPECT_EQ(device->GetCurrentMaterial(), nullptr);
    EXPECT_EQ(device->GetCurrentVertexBuffer(), nullptr);
}

}  // namespace

}  // namespace GFXDeviceLitDrawGLTestFile
