// The device context: the setter rule and its dirty bits, the reset and the flush, the texture stages, the
// program constant tables, instances, the scene brackets off OpenGL, the current context and the parameter
// name tables.
#include <gtest/gtest.h>

#include <memory>

#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceCaps.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"

namespace GFXDeviceContextTestFile {

namespace {

using namespace Nalvora::EngineCore;

// A context on the NULL driver, restoring the process-wide driver kind and current context afterwards.
class GFXContext : public ::testing::Test {
protected:
    void SetUp() override {
        m_savedKind = GFXDeviceContext::GetDriverKind();
        m_savedCurrent = GFXDeviceContext::GetCurrent();
        GFXDeviceContext::SetDriverKind(kGFXDriverNULL);
        context = std::make_unique<GFXDeviceContext>();
    }
    void TearDown() override {
        context.reset();
        GFXDeviceContext::SetDriverKind(kGFXDriverNULL);
        GFXDeviceContext::SetCurrent(m_savedCurrent);
        GFXDeviceContext::SetDriverKind(m_savedKind);
    }

    std::unique_ptr<GFXDeviceContext> context;

private:
    uint32_t m_savedKind = 0;
    GFXDeviceContext* m_savedCurrent = nullptr;
};

TEST_F(GFXContext, ADirtyBitFollowsTheAppliedValueUntilTheFlush) {
    context->Flush();
    const struct {
        GFXRenderState state;
        uint32_t applied;  // the reset value the flush applied
        uint32_t other;
    } cases[] = {
        {kGFXStateBlendEnable, 0, 1},
        {kGFXStateBlendSource, kGFXBlendSourceAlpha, kGFXBlendOne},
        {kGFXStateColorWriteMask, 15, 0},
        {kGFXStateStencilWriteMask, 0xFFFFFFFFu, 0},
        {kGFXStateCullSide, kGFXCullBack, kGFXCullFront},
        {kGFXStateLineSmoothEnable, 0, 1},  // first field of the second word
        {kGFXStateMaterialShininess, 64, 8},
        {kGFXStateScissorHeight, 0, 480},  // last field
    };
    for (const auto& c : cases) {
        // The applied value leaves the bit clear.
        context->SetState(c.state, c.applied);
        EXPECT_FALSE(context->IsStateDirty(c.state)) << c.state;
        // A change and back keeps it set, and the desired value is the last one written.
        context->SetState(c.state, c.other);
        EXPECT_TRUE(context->IsStateDirty(c.state)) << c.state;
        context->SetState(c.state, c.applied);
        EXPECT_TRUE(context->IsStateDirty(c.state)) << c.state;
        EXPECT_EQ(context->GetDesiredState(c.state), c.applied);
    }
    EXPECT_EQ(context->GetDirtyWord(0), (1u << kGFXStateBlendEnable) | (1u << kGFXStateBlendSource) |
                                            (1u << kGFXStateColorWriteMask) | (1u << kGFXStateStencilWriteMask) |
                                            (1u << kGFXStateCullSide));
    EXPECT_EQ(context->GetDirtyWord(1), (1u << (kGFXStateLineSmoothEnable - 32)) |
                                            (1u << (kGFXStateMaterialShininess - 32)) |
                                            (1u << (kGFXStateScissorHeight - 32)));

    // Floats compare as they are stored.
    context->SetStateFloat(kGFXStateLineWidth, 1.0f);
    EXPECT_FALSE(context->IsStateDirty(kGFXStateLineWidth));
    context->SetStateFloat(kGFXStateAlphaRef, 0.5f);
    EXPECT_TRUE(context->IsStateDirty(kGFXStateAlphaRef));
    EXPECT_EQ(context->GetDesiredStateFloat(kGFXStateAlphaRef), 0.5f);

    // The flush records what was sent and clears both words.
    context->SetState(kGFXStateDepthFunc, kGFXCompareAlways);
    context->Flush();
    EXPECT_EQ(context->GetDirtyWord(0), 0u);
    EXPECT_EQ(context->GetDirtyWord(1), 0u);
    EXPECT_EQ(context->GetAppliedState(kGFXStateDepthFunc), static_cast<uint32_t>(kGFXCompareAlways));
}

TEST_F(GFXContext, ResetStateMarksEverythingAndSizesTheStages) {
    // Construction: all states at their reset values and dirty, no stages yet.
    EXPECT_EQ(context->GetDirtyWord(0), 0xFFFFFFFFu);
    EXPECT_EQ(context->GetDirtyWord(1), 0xFFFFFFFFu);
    EXPECT_EQ(context->GetDesiredState(kGFXStateDepthBiasSlope), 1u);
    EXPECT_EQ(context->GetStageCount(), 0u);

    // Without a device: no stages.
    context->ResetState();
    EXPECT_EQ(context->GetStageCount(), 0u);

    const struct {
        uint32_t units;
        uint32_t imageUnits;
        uint32_t stages;
    } cases[] = {{4, 0, 4}, {2, 6, 6}, {8, 16, 8}, {0, 0, 0}, {12, 3, 8}};
    GFXDevice device;
    context->SetDevice(&device);
    for (const auto& c : cases) {
        GFXDeviceCaps caps = device.GetCaps();
        caps.maxTextureUnits = c.units;
        caps.maxFragmentProgramImageUnits = c.imageUnits;
        device.SetCapsForTests(caps);
        context->SetState(kGFXStateBlendEnable, 1);
        context->SetStateFloat(kGFXStateFogRangeFar, 100.0f);
        context->SetState(kGFXStateCurrentColor, 0x10203040u);
        context->Flush();
        context->ResetState();
        EXPECT_EQ(context->GetStageCount(), c.stages) << c.units << " " << c.imageUnits;
        EXPECT_EQ(context->GetDirtyWord(0), 0xFFFFFFFFu);
        EXPECT_EQ(context->GetDirtyWord(1), 0xFFFFFFFFu);
        EXPECT_EQ(context->GetDesiredState(kGFXStateBlendEnable), 0u);
        // Fields without a reset value keep theirs; the applied block is untouched.
        EXPECT_EQ(context->GetDesiredStateFloat(kGFXStateFogRangeFar), 100.0f);
        EXPECT_EQ(context->GetDesiredState(kGFXStateCurrentColor), 0x10203040u);
        EXPECT_EQ(context->GetAppliedState(kGFXStateBlendEnable), 1u);
    }

    // The stages in use get their defaults; the target kind is kept.
    context->SetStageTexture(1, 77, 4);
    context->ResetState();
    const GFXDeviceContext::TextureStageState& stage = context->GetStage(1);
    EXPECT_EQ(stage.texture, 0u);
    EXPECT_EQ(stage.targetFlags, 4u);
    EXPECT_EQ(stage.dirty, 0xFFFFFFFFu);
    EXPECT_EQ(stage.colorOp, static_cast<uint32_t>(kGFXTextureOpSelectArg1));
    EXPECT_EQ(stage.alphaArg2, static_cast<uint32_t>(kGFXTextureArgCurrent));
    EXPECT_EQ(stage.minFilter, static_cast<uint32_t>(kGFXFilterMinPoint));
    EXPECT_EQ(stage.magFilter, static_cast<uint32_t>(kGFXFilterMagPoint));
    EXPECT_EQ(stage.texGenMode, static_cast<uint32_t>(kGFXTexGenNone));
    EXPECT_EQ(stage.maxAnisotropy, 1u);
    context->SetDevice(nullptr);
}

TEST_F(GFXContext, StageSettersMarkChangesAndRaiseTheStageCount) {
    GFXDevice device;
    GFXDeviceCaps caps = device.GetCaps();
    caps.maxTextureUnits = 2;
    device.SetCapsForTests(caps);
    context->SetDevice(&device);
    context->ResetState();
    const_cast<GFXDeviceContext::TextureStageState&>(context->GetStage(1)).dirty = 0;  // as after a flush
    context->SetStageState(1, kGFXStageAddressU, kGFXAddressWrap);
    EXPECT_EQ(context->GetStage(1).dirty, 0u);
    context->SetStageState(1, kGFXStageAddressU, kGFXAddressClamp);
    context->SetStageStateFloat(1, kGFXStageLodBias, -0.5f);
    EXPECT_EQ(context->GetStage(1).dirty, static_cast<uint32_t>(kGFXStageAddressU | kGFXStageLodBias));
    EXPECT_EQ(context->GetStage(1).lodBias, -0.5f);
    EXPECT_EQ(context->GetStageCount(), 2u);
    context->SetStageState(5, kGFXStageColorOp, kGFXTextureOpModulate);
    EXPECT_EQ(context->GetStageCount(), 6u);
    context->SetStageTexture(8, 1, 0);  // past the last stage: nothing
    EXPECT_EQ(context->GetStageCount(), 6u);
    context->SetDevice(nullptr);
}

TEST_F(GFXContext, ProgramConstantsWidenTheirRanges) {
    EXPECT_EQ(context->GetVertexDirtySlotLow(), 0xFFFFFFFFu);
    EXPECT_EQ(context->GetVertexDirtySlotEnd(), 0u);
    context->SetProgramConstant(5, 9, 1.0f, 2.0f, 3.0f, 4.0f);
    context->SetProgramConstant(2, 3, 0.0f, 0.0f, 0.0f, 1.0f);
    EXPECT_EQ(context->GetVertexDirtySlotLow(), 2u);
    EXPECT_EQ(context->GetVertexDirtySlotEnd(), 6u);
    EXPECT_EQ(context->GetVertexRegisterLow(), 3u);
    EXPECT_EQ(context->GetVertexRegisterEnd(), 10u);
    EXPECT_TRUE(context->IsVertexConstantDirty(2));
    EXPECT_FALSE(context->IsVertexConstantDirty(3));
    EXPECT_TRUE(context->IsVertexConstantDirty(5));
    EXPECT_EQ(context->GetProgramConstant(5)[3], 4.0f);

    // The fragment table keeps no register range; the last slot lands in the last dirty word.
    context->SetFragmentProgramConstant(255, 17, 1.0f, 1.0f, 1.0f, 1.0f);
    EXPECT_EQ(context->GetFragmentDirtySlotLow(), 255u);
    EXPECT_EQ(context->GetFragmentDirtySlotEnd(), 256u);
    EXPECT_TRUE(context->IsFragmentConstantDirty(255));
    // A slot past the table is refused.
    context->SetProgramConstant(256, 0, 9.0f, 9.0f, 9.0f, 9.0f);
    EXPECT_EQ(context->GetVertexDirtySlotEnd(), 6u);

    // The reset empties the ranges and keeps the values.
    context->ResetState();
    EXPECT_EQ(context->GetVertexDirtySlotLow(), 0xFFFFFFFFu);
    EXPECT_EQ(context->GetVertexRegisterEnd(), 0u);
    EXPECT_FALSE(context->IsVertexConstantDirty(5));
    EXPECT_EQ(context->GetProgramConstant(5)[0], 1.0f);
}

TEST_F(GFXContext, InstancesScenesAndTheCurrentContext) {
    Matrix44 matrices[2];
    uint32_t queries[2] = {1, 2};
    EXPECT_TRUE(context->SetInstances(2, matrices, queries));
    EXPECT_FALSE(context->SetInstances(0, nullptr, nullptr));
    EXPECT_EQ(context->GetInstanceCount(), 2u);
    EXPECT_EQ(context->GetInstanceMatrices(), matrices);
    context->ClearInstances();
    EXPECT_EQ(context->GetInstanceQueries(), nullptr);

    // Scene brackets belong to OpenGL: refused under the NULL driver, the bit untouched.
    EXPECT_FALSE(context->BeginScene());
    EXPECT_FALSE(context->IsInScene());
    EXPECT_FALSE(context->EndScene());

    // The NULL driver makes any context current; an unknown driver fails and leaves the current one.
    EXPECT_TRUE(GFXDeviceContext::SetCurrent(context.get()));
    EXPECT_EQ(GFXDeviceContext::GetCurrent(), context.get());
    GFXDeviceContext::SetDriverKind(0);
    EXPECT_FALSE(GFXDeviceContext::SetCurrent(nullptr));
    EXPECT_EQ(GFXDeviceContext::GetCurrent(), context.get());
    GFXDeviceContext::SetDriverKind(kGFXDriverNULL);
    // A destroyed context stops being current.
    context.reset();
    EXPECT_EQ(GFXDeviceContext::GetCurrent(), nullptr);
}

TEST_F(GFXContext, ParameterNameTables) {
    const struct {
        const char* name;
        int32_t vertex;
        int32_t fragment;
    } cases[] = {
        {"uVPModelViewRow0", 0, -1},
        {"uVPTexGen1Row0", 13, -1},
        {"uVPTexMod3Row1", 35, -1},
        {"uVPLight5Pos", 63, -1},
        {"uVPSkinMatrices", 72, -1},
        {"uFPEffectParams", -1, 0},
        {"uFPCustom9", -1, 14},
        {"uFPLight22Pos", -1, 106},
        {"uFPLight23Color", -1, 107},
        {"uFPLight23Dir", -1, -1},  // light 23 has no Dir or Half entry
        {"uFPLight24Dir", -1, 109},
        {"uFPLight31Pos", -1, 140},
        {"uFPLight32Dir", -1, -1},
        {"ufplight0dir", -1, -1},
        {"", -1, -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GFXDeviceContext::GetVertexConstantIndex(c.name), c.vertex) << c.name;
        EXPECT_EQ(GFXDeviceContext::GetFragmentConstantIndex(c.name), c.fragment) << c.name;
    }
    EXPECT_EQ(GFXDeviceContext::GetFragmentConstantIndex(nullptr), -1);
    EXPECT_EQ(GFXDeviceContext::GetFragmentSamplerIndex("uFPTexture5"), 5);
    EXPECT_EQ(GFXDeviceContext::GetFragmentSamplerIndex("uFPTexture8"), 0);
}

}  // namespace

}  // namespace GFXDeviceContextTestFile
