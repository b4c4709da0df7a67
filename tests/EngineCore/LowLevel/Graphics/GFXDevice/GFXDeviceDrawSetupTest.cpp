// The set-up of a lit draw on the NULL driver: the fragment program description and its blend-mode fallback, the
// program path's stages and parameters, the fixed-function combiners, the skinning choice, processor skinning with
// its ring, the vertex streams and the viewport's scissor.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceCaps.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceRecords.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceState.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceTestSupport.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

namespace GFXDeviceDrawSetupTestFile {

namespace {

using namespace Nalvora::EngineCore;
using GFXDeviceTestSupport::OpenNULLDevice;
using ResourceTestSupport::LogRecorder;

// A nonzero name, different from the 11 to 15 the tests give their own textures, so a stage
// holding the default texture cannot be mistaken for a cleared stage, which reads 0.
constexpr uint32_t kDefaultName = 99;
using LightRecord = GFXDevice::LightRecord;

// A NULL device made current with eight texture units, combiners, programs and a default texture (GPU name 99), a
// fresh current material, and the resources of a test released before the device shuts down.
class GFXDeviceDrawSetupTest : public ::testing::Test {
protected:
    // Mutable access lets a test write the inputs of a draw straight into the frame state instead
    // of reaching them through a whole scene draw.
    auto& Frame() { return device->GetFrameStateForTests(); }
    auto& Flags() { return device->GetDrawFlagsForTests(); }
    void SetUp() override {
        Kernel* kernel = Kernel::GetInstance();
        // A factory is installed only when the kernel has none. A non-null ownFactory then tells
        // TearDown that it must take it out again.
        if (kernel->GetResourceFactory() == nullptr) {
            ownFactory = std::make_unique<ResourceFactory>();
            kernel->SetResourceFactoryForTests(ownFactory.get());
        }
        kernel->SetGraphicDeviceForTests(device.get());
        ASSERT_TRUE(OpenNULLDevice(*device));
        SetCaps([](GFXDeviceCaps& caps) {
            caps.maxTextureUnits = 8;
            caps.hasTextureEnvCombine = 1;
            caps.hasTextureEnvAdd = 1;
            caps.hasTextureEnvCrossbar = 1;
            caps.hasEnvBumpMapping = 1;
            caps.hasVertexPrograms = 1;
            caps.hasFragmentPrograms = 1;
            caps.maxVertexProgramParameters = 256;
        });
        ASSERT_TRUE(device->CreateDefaultTexture());
        GFXTexture* fallback = nullptr;
        ASSERT_TRUE(device->GetDefaultTexture(fallback));
        *fallback->GetGPUNameSlot() = kDefaultName;
        // The context is the current one, not an object owned by the fixture. It is reset so that
        // each test starts without stages or states set by an earlier one.
        context = GFXDeviceContext::GetCurrent();
        ASSERT_NE(context, nullptr);
        context->ResetState();
        Resource* resource = nullptr;
        ASSERT_TRUE(GFXMaterial::Create(&resource));
        material = static_cast<GFXMaterial*>(resource);
        device->SetCurrentMaterial(material);
        material->Release();  // the device's reference remains
    }
    void TearDown() override {
        // The tests pass addresses of local matrices and lights to these lists. Those locals are
        // gone by the time TearDown runs, so the lists are emptied before anything else.
        Frame().skinningMatrices.RemoveAll(false);
        device->ClearLightLists();
        // Gives back the reference each helper kept, while the device still exists; Shutdown comes
        // after it.
        for (RefCounter* held : resources) held->Release();
        device->Shutdown();
        Kernel::GetInstance()->SetGraphicDeviceForTests(nullptr);
        if (ownFactory) Kernel::GetInstance()->SetResourceFactoryForTests(nullptr);
    }

    void SetCaps(const std::function<void(GFXDeviceCaps&)>& change) {
        // Works on a copy of the present capabilities, so a change adds to the earlier ones: a
        // test that only clears hasEnvBumpMapping keeps the texture unit count set before.
        GFXDeviceCaps caps = device->GetCaps();
        change(caps);
        device->SetCapsForTests(caps);
    }
    const GFXDeviceContext::TextureStageState& Stage(uint32_t stage) const { return context->GetStage(stage); }
    // Copies the four floats of one constant, so that a test compares the whole constant at once
    // and with exact equality.
    std::vector<float> FragmentConstant(uint32_t slot) const {
        const float* c = context->GetFragmentProgramConstant(slot);
        return std::vector<float>(c, c + 4);
    }

    // An 8 x 8 RGB texture with the GPU name.
    GFXTexture* NewTexture(uint32_t name) {
        Resource* resource = nullptr;
        GFXTexture::Create(&resource);
        GFXTexture* texture = static_cast<GFXTexture*>(resource);
        // Four bytes for each pixel give 256 bytes, more than the 192 that 8 x 8 tightly packed
        // RGB pixels take.
        std::vector<uint8_t> pixels(8 * 8 * 4, 0x80);
        EXPECT_TRUE(texture->Create(8, 8, 1, kGFXTextureUsageStatic, 0, 0, pixels.data(), kGFXTextureFormatRGB8, 1));
        *texture->GetGPUNameSlot() = name;
        // The list keeps the creation reference and TearDown releases it, so a test must not
        // release the texture itself.
        resources.push_back(texture);
        return texture;
    }
    // A processor-only buffer of the format; released with the test.
    GFXVertexBuffer* NewBuffer(uint8_t format, uint32_t vertices) {
        GFXVertexBuffer* buffer = nullptr;
        EXPECT_TRUE(GFXVertexBuffer::Create(format, kGFXBufferUsageCPUOnly, 0, vertices, &buffer));
        resources.push_back(buffer);
        return buffer;
    }
    // Caches a usable program record under the key of the description the current state gives, as a compilation
    // would (the NULL driver compiles nothing).
    void CacheFragmentProgramOfCurrentState(uint32_t id) {
        // The key comes from the description, so it has to be computed first, and the caller must
        // have finished setting its state. A later change to anything the key covers makes
        // SetupMaterial look for another program.
        device->ComputeFragmentProgramDesc();
        const uint64_t key = device->MakeFragmentProgramKey(device->GetFragmentProgramDesc());
        GFXDevice::FragmentProgram program{};
        program.id = id;
        uint32_t index;
        // An existing record for the key is kept with its old id; the new id is stored only when
        // the key is not there yet.
        if (!device->GetFragmentPrograms(kGFXProgramsGeneric).Find(key, index)) {
            device->GetFragmentPrograms(kGFXProgramsGeneric).Add(key, program);
        }
    }

    std::unique_ptr<ResourceFactory> ownFactory;
    std::unique_ptr<GFXDevice> device = std::make_unique<GFXDevice>();
    GFXDeviceContext* context = nullptr;
    // Not owned by the fixture: SetUp releases its own reference, so the pointer stays valid only
    // while the device holds the material as its current one.
    GFXMaterial* material = nullptr;
    std::vector<RefCounter*> resources;
};

// --- Fragment program description ---

TEST_F(GFXDeviceDrawSetupTest, DescriptionFallsBackToTheBlendModesTheDrawCanBuild) {
    GFXTexture* map0 = NewTexture(12);
    GFXTexture* map1 = NewTexture(13);
    struct Row {
        const char* name;
        uint8_t mode;
        bool effectMap0;
        bool effectMap1;
        uint32_t units;
        bool additive;
        bool vertexColors;
        uint8_t blendMode;
    };
    // Neighbouring rows mostly differ in one input, which shows what causes the fallback. Modes 2,
    // 3 and 7 drop to 1 when something they need is absent, while a missing effect map 0 gives 0
    // whatever else is set. Mode 12 passes through unchanged.
    const Row rows[] = {
        {"mode 2 without effect map 1", 2, true, false, 8, false, false, 1},
        {"mode 2 on one unit", 2, true, true, 1, false, false, 1},
        {"mode 2 buildable", 2, true, true, 8, false, false, 2},
        {"mode 7 in an additional pass", 7, true, true, 8, true, false, 1},
        {"mode 7 in the first pass", 7, true, true, 8, false, false, 7},
        {"mode 3 without vertex colours", 3, true, true, 8, false, false, 1},
        {"mode 3 with vertex colours", 3, true, true, 8, false, true, 3},
        {"no effect map 0", 4, false, true, 8, false, false, 0},
        {"mode 12 stays", 12, true, false, 8, false, false, 12},
    };
    // The rows share one device and one material, so each row sets every input again, including
    // null textures, and nothing carries over from the row before.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SetCaps([&row](GFXDeviceCaps& caps) { caps.maxTextureUnits = row.units; });
        material->SetEffectMapBlendMode(row.mode);
        material->SetEffectMap0Texture(row.effectMap0 ? map0 : nullptr);
        material->SetEffectMap1Texture(row.effectMap1 ? map1 : nullptr);
        Frame().additivePass = row.additive;
        Flags().hasVertexColors = row.vertexColors;
        device->ComputeFragmentProgramDesc();
        EXPECT_EQ(device->GetFragmentProgramDesc().blendMode, row.blendMode);
        // This field is 1 in every row, also where hasVertexColors is false, so it does not follow
        // the flag that decides mode 3.
        EXPECT_EQ(device->GetFragmentProgramDesc().vertexColor, 1);
    }
}

TEST_F(GFXDeviceDrawSetupTest, DescriptionLightFieldsFrontCountsAndIntensities) {
    // The third light lacks the 0x200 flag and the fourth has it again. A count of all flagged
    // lights would give 3, while a count of the leading ones gives 2.
    LightRecord point[4] = {{0, 0x200, {}, 0, ~0u}, {0, 0x200, {}, 0, ~0u}, {0, 0, {}, 0, ~0u},
                            {0, 0x200, {}, 0, ~0u}};
    LightRecord directional = {2, 0, {0, 0, -1}, 0, ~0u};
    // Index 1 of the selected lights holds the point lights and index 0 the directional ones.
    for (LightRecord& light : point) Frame().selectedLights[1].Add(&light);
    Frame().selectedLights[0].Add(&directional);
    material->SetPerPixelLighting(true);
    Flags().lightingEnabled = 1;
    Frame().drawDiffuseColor = 0x808080FFu;
    Frame().drawSpecularColor = 0x404040FFu;
    // The reference is taken once, before the first computation. Each later call rewrites the same
    // description, so desc shows the newest result without being fetched again.
    const GFXDevice::FragmentProgramDesc& desc = device->GetFragmentProgramDesc();
    device->ComputeFragmentProgramDesc();
    EXPECT_EQ(desc.directionalLightCount, 1);
    EXPECT_EQ(desc.pointLightCount, 4);
    EXPECT_EQ(desc.pointLightsFrontCount, 2) << "counting stops at the first light without the flag";
    EXPECT_EQ(desc.specular, 1);

    // Black diffuse and specular colours light nothing.
    Frame().drawDiffuseColor = 0x000000FFu;
    // The alpha byte stays 0xFF in both colours, so it is the red, green and blue parts alone that
    // decide whether lighting is dropped. The lights themselves are still selected.
    Frame().drawSpecularColor = 0x000000FFu;
    device->ComputeFragmentProgramDesc();
    EXPECT_EQ(desc.directionalLightCount + desc.pointLightCount + desc.rangeLightCount, 0);
    EXPECT_EQ(desc.pointLightsFrontCount + desc.rangeLightsFrontCount + desc.specular, 0);

    // Effect map 1's intensity below 0.99 blends; 0.99 does not.
    material->SetEffectMap0Texture(NewTexture(12));
    material->SetEffectMap1Texture(NewTexture(13));
    // The two values lie on either side of the limit, and the limit itself counts as no blending.
    // The intensity is stored unchanged in both cases.
    for (float intensity : {0.985f, 0.99f}) {
        material->SetIntensity(0, intensity);
        device->ComputeFragmentProgramDesc();
        EXPECT_EQ(desc.effectMapIntensityBlend, intensity < 0.99f ? 1 : 0) << intensity;
        EXPECT_EQ(desc.effectMap1IntensityValue, intensity);
    }
}

// --- Program path ---

TEST_F(GFXDeviceDrawSetupTest, ProgramPathStagesInOrderClearsLeftoversAndStoresParameters) {
    device->SetUseFragmentPrograms(true);
    GFXTexture* lightmap = NewTexture(11);
    material->SetEffectMap0Texture(NewTexture(12));
    material->SetEffectMap1Texture(NewTexture(13));
    material->SetNormalMapTexture(NewTexture(14));
    material->SetSpecularMapTexture(NewTexture(15));
    material->SetEffectMapBlendMode(5);
    material->SetPerPixelLighting(true);
    material->SetIntensity(0, 0.5f);
    material->SetShininess(64);
    device->SetLightmap(lightmap, NewBuffer(kGFXVertexFormatPositionNormalTexCoord2, 4));
    device->SetCurrentTangentBuffer(NewBuffer(kGFXVertexFormatTangent, 4));
    // The test sets this flag by hand, since it does not itself fill the vertex program
    // description before setting up the material.
    Flags().vertexProgramDescription.lightmap = 1;
    Flags().lightingEnabled = 1;
    LightRecord directional = {2, 0, {0, 0, -1}, 0, 0xFFFFFFFFu};
    // The position (1, 2, 3) moves by the view matrix's -5 in z to (1, 2, -2) in constant 8. The
    // 0.25 reappears as the last component of constants 8 and 9.
    LightRecord point = {0, 0, {1, 2, 3}, 0.25f, 0xFF0000FFu};
    Frame().selectedLights[0].Add(&directional);
    Frame().selectedLights[1].Add(&point);
    Frame().viewMatrix[14] = -5.0f;  // the camera 5 units back
    Frame().drawDiffuseColor = 0x808080FFu;
    Frame().drawSpecularColor = 0xFF8000FFu;
    Frame().drawFresnelColor = 0x40808080u;
    Frame().passOpacity = 0.5f;
    Frame().fogEnabled = 1;
    Frame().fogColor = 0x336699FFu;
    Frame().fogDensity = 0.5f;
    // Puts a leftover texture on the first stage after the five maps in use. The 0 expected for
    // stage 5 below therefore proves that set-up clears it.
    context->SetStageTexture(5, 77, 0);
    // Must follow all the state above, because the record is found again only if SetupMaterial
    // arrives at the same key.
    CacheFragmentProgramOfCurrentState(41);

    ASSERT_TRUE(device->SetupMaterial());
    EXPECT_EQ(context->GetFragmentProgram(), 41u);
    // With mode 5, effect map 1 takes the stage before effect map 0, so 13 comes ahead of 12.
    const uint32_t expected[6] = {11, 13, 12, 14, 15, 0};  // lightmap, map 1, map 0, normal, specular, cleared
    for (uint32_t stage = 0; stage < 6; ++stage) EXPECT_EQ(Stage(stage).texture, expected[stage]) << stage;
    EXPECT_GE(context->GetStageCount(), 6u);

    EXPECT_EQ(FragmentConstant(0), (std::vector<float>{0, 0, 0, 0.5f}));
    EXPECT_EQ(FragmentConstant(1), (std::vector<float>{0.5f, -0.5f, 1.0f, 1.0f}));
    // Colours hold red in the highest byte, so 0x336699FF yields 0x33, 0x66 and 0x99, each divided
    // by 255. The last component is the density times 1.442695, here about 0.721.
    EXPECT_EQ(FragmentConstant(2), (std::vector<float>{0x33 / 255.0f, 0x66 / 255.0f, 0x99 / 255.0f, 0.5f * 1.442695f}));
    // The specular colour fills the first three components. Shininess is rescaled from a 0 to 255
    // range to 0 to 128, so 64 becomes about 32.1.
    EXPECT_EQ(FragmentConstant(3), (std::vector<float>{1.0f, 0x80 / 255.0f, 0.0f, 128.0f * (64 / 255.0f)}));
    EXPECT_EQ(FragmentConstant(4), (std::vector<float>{0x40 / 255.0f, 0x80 / 255.0f, 0x80 / 255.0f, 0x80 / 255.0f}));
    // The directional light: its direction towards the light in view space, the half vector, its colour times
    // the diffuse colour; then the point light in view space with its inverse range.
    const float half = 0x80 / 255.0f;
    // The light shines along (0, 0, -1), so the direction towards it is (0, 0, 1). The view matrix
    // only translates, which leaves a direction unchanged.
    EXPECT_EQ(FragmentConstant(5), (std::vector<float>{0, 0, 1, 0}));
    EXPECT_EQ(FragmentConstant(6), (std::vector<float>{0, 0, 1, 0}));
    EXPECT_EQ(FragmentConstant(7), (std::vector<float>{half, half, half, 0}));
    EXPECT_EQ(FragmentConstant(8), (std::vector<float>{1, 2, -2, 0.25f}));
    // The light's pure red times the diffuse grey 0x80 leaves only the red component.
    EXPECT_EQ(FragmentConstant(9), (std::vector<float>{half, 0, 0, 0.25f}));

    // An additional pass adds no fog colour.
    Frame().additivePass = 1;
    // The additional pass changes the description, and with it the key, so program 41 no longer
    // matches and a second record is needed.
    CacheFragmentProgramOfCurrentState(42);
    ASSERT_TRUE(device->SetupMaterial());
    // Only the fog colour turns black; the density stays, so the added light still fades with
    // distance while the fog colour is not added a second time.
    EXPECT_EQ(FragmentConstant(2), (std::vector<float>{0, 0, 0, 0.5f * 1.442695f}));
    // The lightmap texture and its flag are both still set. The additional pass alone removes the
    // lightmap from the description.
    EXPECT_EQ(device->GetFragmentProgramDesc().lightmap, 0);

    // A key without a program (none can be made on this driver) fails the pass.
    Frame().fogDensity = 0.0f;
    EXPECT_FALSE(device->SetupMaterial());
}

// --- Fixed-function combiners ---

TEST_F(GFXDeviceDrawSetupTest, CombinersFallBackToModeOneWhereAModeCannotBeBuilt) {
    GFXTexture* lightmap = NewTexture(11);
    material->SetEffectMap0Texture(NewTexture(12));
    material->SetEffectMap1Texture(NewTexture(13));
    device->SetLightmap(lightmap, NewBuffer(kGFXVertexFormatPositionNormalTexCoord2, 4));
    Flags().vertexProgramDescription.lightmap = 1;
    Flags().hasVertexColors = 1;  // mode 3 needs them to reach the combiners
    struct Row {
        uint8_t mode;
        uint32_t units;
    };
    // Mode 2 with a lightmap needs three units; modes 3, 4, 6 and 7 cannot share the stages with a lightmap.
    const Row rows[] = {{2, 2}, {3, 4}, {4, 4}, {6, 4}, {7, 4}};
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "mode " << int(row.mode) << " on " << row.units << " units");
        // Mode 2 would need stages for the lightmap and both effect maps, three in all, but gets
        // two. The other rows have four units, so there it is the lightmap and not the unit count
        // that forces the fallback.
        SetCaps([&row](GFXDeviceCaps& caps) { caps.maxTextureUnits = row.units; });
        // Drops the stages of the previous row, so the checks below see only what this row's
        // set-up binds.
        context->ResetState();
        material->SetEffectMapBlendMode(row.mode);
        ASSERT_TRUE(device->SetupMaterial());
        EXPECT_EQ(device->GetFragmentProgramDesc().blendMode, 1);
        // The lightmap added to the lit colour, then effect map 0 doubling it; nothing after.
        EXPECT_EQ(Stage(0).texture, 11u);
        EXPECT_EQ(Stage(0).colorOp, uint32_t(kGFXTextureOpAdd));
        EXPECT_EQ(Stage(1).texture, 12u);
        EXPECT_EQ(Stage(1).colorOp, uint32_t(kGFXTextureOpModulate2X));
        // The stage reads the result of stage 0, so the sum of lit colour and lightmap is what
        // gets multiplied by effect map 0 and doubled.
        EXPECT_EQ(Stage(1).colorArg1, uint32_t(kGFXTextureArgCurrent));
        for (uint32_t stage = 2; stage < row.units; ++stage) EXPECT_EQ(Stage(stage).texture, 0u) << stage;
    }
}

TEST_F(GFXDeviceDrawSetupTest, DistortionModeBumpsEffectMap0ByEffectMap1WhereTheDriverCan) {
    material->SetEffectMap0Texture(NewTexture(12));
    material->SetEffectMap1Texture(NewTexture(13));
    material->SetEffectMapBlendMode(5);
    material->SetIntensity(0, 0.25f);
    SetCaps([](GFXDeviceCaps& caps) { caps.maxTextureUnits = 4; });
    ASSERT_TRUE(device->SetupMaterial());
    EXPECT_EQ(device->GetFragmentProgramDesc().blendMode, 5);
    // The default texture sits on stage 0, which just passes the diffuse colour on. Effect map 0
    // then modulates it on stage 1, and effect map 1 follows on the bump stage.
    EXPECT_EQ(std::vector<uint32_t>({Stage(0).texture, Stage(1).texture, Stage(2).texture, Stage(3).texture}),
              (std::vector<uint32_t>{kDefaultName, 12, 13, 0}));
    EXPECT_EQ(Stage(0).colorOp, uint32_t(kGFXTextureOpSelectArg1));
    EXPECT_EQ(Stage(0).colorArg1, uint32_t(kGFXTextureArgDiffuse));
    EXPECT_EQ(Stage(1).colorOp, uint32_t(kGFXTextureOpModulate2X));
    EXPECT_EQ(Stage(2).colorOp, uint32_t(kGFXTextureOpBumpEnvMap));
    // The intensity of 0.25 fills the whole matrix, with a negative sign on the two middle
    // entries.
    EXPECT_EQ(std::vector<float>(Stage(2).bumpMatrix, Stage(2).bumpMatrix + 4),
              (std::vector<float>{0.25f, -0.25f, -0.25f, 0.25f}));

    // Without the bump environment it is drawn as mode 1.
    SetCaps([](GFXDeviceCaps& caps) { caps.hasEnvBumpMapping = 0; });
    context->ResetState();
    ASSERT_TRUE(device->SetupMaterial());
    EXPECT_EQ(device->GetFragmentProgramDesc().blendMode, 1);
    // Without a lightmap the first stage is free for effect map 0, which is on stage 1 in the
    // lightmap test above.
    EXPECT_EQ(Stage(0).texture, 12u);
    EXPECT_EQ(Stage(1).texture, 0u);
}

TEST_F(GFXDeviceDrawSetupTest, CombinersOfModesZeroAndElevenAndTheOpacityConstant) {
    // Mode 0 still runs a combiner: on the default texture.
    Frame().passOpacity = 0.5f;
    ASSERT_TRUE(device->SetupMaterial());
    EXPECT_EQ(device->GetFragmentProgramDesc().blendMode, 0);
    EXPECT_EQ(Stage(0).texture, kDefaultName);
    EXPECT_EQ(Stage(0).colorOp, uint32_t(kGFXTextureOpModulate2X));
    EXPECT_EQ(Stage(0).alphaArg1, uint32_t(kGFXTextureArgFactor));
    // 0.5 x 255 is 127.5, cut down to 127. The value has no other bits set, so the colour part of
    // the factor is zero.
    EXPECT_EQ(context->GetDesiredState(kGFXStateTextureFactor), 127u) << "constant alpha = opacity x 255";

    // Mode 11 and above: warned about at every pass, no texture on any stage.
    material->SetEffectMap0Texture(NewTexture(12));
    material->SetEffectMapBlendMode(11);
    LogRecorder log;
    for (int pass = 0; pass < 2; ++pass) {
        // Refilled before each pass, so the second pass also has a leftover texture to clear.
        context->SetStageTexture(3, 55, 0);
        ASSERT_TRUE(device->SetupMaterial());
        EXPECT_EQ(device->GetFragmentProgramDesc().blendMode, 11);
        for (uint32_t stage = 0; stage < 8; ++stage) EXPECT_EQ(Stage(stage).texture, 0u) << stage;
    }
    // Two equal entries for two passes: the warning is not limited to the first time, and set-up
    // still reports success.
    EXPECT_EQ(log.Warnings(),
              (std::vector<std::string>(2, "FFP : Material texture combinaison not currently supported")));
    for (const auto& line : log.Get()) EXPECT_EQ(line.category, int(kLogCategoryRendering));
}

// --- Vertex side ---

// A one-vertex skinned buffer: position (1, 2, 3), normal (0, 0, 1), texture coordinates (0.25, 0.75), weights
// and matrix indices as given.
GFXVertexBuffer* FillSkinnedVertex(GFXVertexBuffer* buffer, const uint8_t weights[4], const uint8_t indices[4]) {
    EXPECT_TRUE(buffer->Lock(kLockModeWrite, 0, 0, 0));
    uint8_t* v = buffer->GetLockPointer();
    const float position[3] = {1, 2, 3};
    const float normal[3] = {0, 0, 1};
    const float uv[2] = {0.25f, 0.75f};
    // Offsets come from the buffer, so the helper does not depend on the order of components in
    // the vertex. The format must contain all five of them, with weights and indices of four bytes
    // each.
    std::memcpy(v + buffer->GetComponentOffset(kGFXVertexPosition), position, sizeof(position));
    std::memcpy(v + buffer->GetComponentOffset(kGFXVertexNormal), normal, sizeof(normal));
    std::memcpy(v + buffer->GetComponentOffset(kGFXVertexTexCoord0), uv, sizeof(uv));
    std::memcpy(v + buffer->GetComponentOffset(kGFXVertexJointWeights), weights, 4);
    std::memcpy(v + buffer->GetComponentOffset(kGFXVertexJointIndices), indices, 4);
    buffer->Unlock();
    return buffer;
}

TEST_F(GFXDeviceDrawSetupTest, SkinningGoesToTheGPUOnlyWhenTheKeysPaletteHoldsEveryMatrix) {
    SetCaps([](GFXDeviceCaps& caps) { caps.maxVertexProgramParameters = 96; });
    device->SetCurrentVertexBuffer(NewBuffer(kGFXVertexFormatPositionNormalTexCoordSkin, 4));
    device->SetUseVertexPrograms(true);
    Matrix44 joint;
    // A matrix has to be in the list before the description is filled, so that the key taken below
    // is that of a skinned draw.
    Frame().skinningMatrices.Add(&joint);
    device->FillVertexProgramDesc();
    ASSERT_TRUE(device->IsHardwareSkinning());
    uint16_t palette = 0;
    // The palette size belongs to the generated program, so it is read back from the generator for
    // this very key, passed as its low and high 32 bits.
    const uint64_t key = device->MakeVertexProgramKey(device->GetVertexProgramDesc());
    ASSERT_NE(device->GenerateVertexProgramText(uint32_t(key), uint32_t(key >> 32), &palette), nullptr);
    ASSERT_GT(palette, 1u);
    // A palette below 64 means that one matrix more is still at most 64. The second row therefore
    // fails because of the parameter budget and not because of the separate limit tested at the
    // end.
    ASSERT_LT(palette, 64u) << "the parameter budget limits this palette";

    struct Row {
        const char* name;
        uint32_t matrices;
        bool vertexPrograms;
        bool hardware;
    };
    const Row rows[] = {
        {"a full palette", palette, true, true},
        {"one matrix more", palette + 1u, true, false},
        {"vertex programs off", 1, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Frame().skinningMatrices.RemoveAll(false);
        // The same matrix is added again and again, as only the number of entries matters for the
        // choice.
        for (uint32_t i = 0; i < row.matrices; ++i) Frame().skinningMatrices.Add(&joint);
        device->SetUseVertexPrograms(row.vertexPrograms);
        device->FillVertexProgramDesc();
        // The draw counts as skinned in every row; what changes is who does the work. The
        // description asks for 4 influences on the GPU and 0 when the processor skins.
        EXPECT_TRUE(device->IsSkinnedDraw());
        EXPECT_EQ(device->IsHardwareSkinning(), row.hardware);
        EXPECT_EQ(device->GetVertexProgramDesc().skinInfluences, row.hardware ? 4 : 0);
    }

    // 65 matrices never fit a palette, however many parameters the device has.
    SetCaps([](GFXDeviceCaps& caps) { caps.maxVertexProgramParameters = 100000; });
    Frame().skinningMatrices.RemoveAll(false);
    for (int i = 0; i < 65; ++i) Frame().skinningMatrices.Add(&joint);
    device->SetUseVertexPrograms(true);
    device->FillVertexProgramDesc();
    EXPECT_FALSE(device->IsHardwareSkinning());
    // Going back to one matrix under the same capabilities shows that the refusal came from the
    // count and does not persist.
    Frame().skinningMatrices.RemoveAll(false);
    Frame().skinningMatrices.Add(&joint);
    device->FillVertexProgramDesc();
    EXPECT_TRUE(device->IsHardwareSkinning());
}

TEST_F(GFXDeviceDrawSetupTest, ProcessorSkinningStopsAtTheFirstZeroWeightAndStreamsFromTheRing) {
    // The third weight is nonzero but stands behind a zero, so it must be ignored. If it were
    // used, matrix 2 would add about 503 to y (128 / 255 x 1002).
    const uint8_t weights[4] = {255, 0, 128, 0};
    const uint8_t indices[4] = {0, 1, 2, 0};
    device->SetCurrentVertexBuffer(
        FillSkinnedVertex(NewBuffer(kGFXVertexFormatPositionNormalTexCoordSkin, 1), weights, indices));
    Matrix44 moved;
    // Elements 12 to 14 hold the translation. With the full weight of 255, x goes from 1 to 11
    // while y and z stay.
    moved[12] = 10.0f;
    Matrix44 far;
    far[13] = 1000.0f;
    Frame().skinningMatrices.Add(&moved);
    Frame().skinningMatrices.Add(&far);
    Frame().skinningMatrices.Add(&far);
    LightRecord directional = {2, 0, {0, 0, -1}, 0, ~0u};
    Frame().selectedLights[0].Add(&directional);

    ASSERT_TRUE(device->ComputeVertexProgramDesc());
    GFXVertexBuffer* ring = device->GetSkinningBuffer();
    ASSERT_NE(ring, nullptr);
    // The ring is far larger than this draw of one vertex, which leaves room for later draws to be
    // appended.
    EXPECT_GE(ring->GetVertexCount(), 65536u);
    EXPECT_EQ(device->GetSkinningBufferStart(), 0u);
    // Start and end form a half-open range: one vertex at 0 gives 0 to 1, and the next draw begins
    // at 1.
    EXPECT_EQ(device->GetSkinningBufferEnd(), 1u);
    float out[3];
    std::memcpy(out, ring->GetData() + ring->GetComponentOffset(kGFXVertexPosition), sizeof(out));
    EXPECT_EQ(std::vector<float>(out, out + 3), (std::vector<float>{11, 2, 3})) << "only the first influence";
    std::memcpy(out, ring->GetData() + ring->GetComponentOffset(kGFXVertexNormal), sizeof(out));
    // A translation must not affect the normal, so it comes out as it went in.
    EXPECT_EQ(std::vector<float>(out, out + 3), (std::vector<float>{0, 0, 1}));

    // The next draw goes after this one; the streams read the ring at the draw's offset.
    ASSERT_TRUE(device->ComputeVertexProgramDesc());
    EXPECT_EQ(device->GetSkinningBufferStart(), 1u);
    const GFXDeviceContext::VertexStreams& streams = context->GetVertexStreams();
    EXPECT_EQ(streams.pointers[kGFXStreamPosition], ring->GetData());
    // The stream pointer stays at the beginning of the ring, and the draw's start is a separate
    // byte offset: vertex 1 times the stride.
    EXPECT_EQ(streams.baseOffset, uint32_t(ring->GetStride()));
    EXPECT_EQ(streams.presentMask & (1u << kGFXStreamAttribute1), 0u) << "no weights for the GPU";

    // A ring that cannot grow for a larger draw skins nothing and the pass is not drawn, with no stream left.
    device->SetCurrentVertexBuffer(NewBuffer(kGFXVertexFormatPositionNormalTexCoordSkin, 70000));
    // Set only after the large source buffer exists, so the failure strikes the growth of the ring
    // and not the test's own allocation.
    Memory::FailNextAllocations(1);
    EXPECT_FALSE(device->ComputeVertexProgramDesc());
    // Cancels any failure not yet used up, so it cannot hit an allocation in a later step.
    Memory::FailNextAllocations(0);
    // The streams reference was taken before the failed draw and shows the context's present
    // state, so the bits of the previous draw must have been removed.
    EXPECT_EQ(streams.presentMask, 0u);
    EXPECT_EQ(device->GetSkinningBufferEnd(), 2u) << "the ring's last range is kept";
}

TEST_F(GFXDeviceDrawSetupTest, AdditionalPassesWithoutVertexProgramsBindNoColoursNorLightmapCoordinates) {
    device->SetCurrentVertexBuffer(NewBuffer(kGFXVertexFormatPositionNormalTexCoord, 4));
    device->SetCurrentVertexColorBuffer(NewBuffer(kGFXVertexFormatColor, 4));
    device->SetLightmap(NewTexture(11), NewBuffer(kGFXVertexFormatPositionNormalTexCoord2, 4));
    material->SetBakedLighting(true);
    material->SetBakedLightingMode(2);
    const uint32_t colorAndLightmap = (1u << kGFXStreamColor) | (1u << kGFXStreamStage0TexCoord);
    // Both passes run on the same device with the same buffers, the first pass before the
    // additional one. The second round thus also checks that bits bound by the first are taken
    // away.
    for (int additive = 0; additive < 2; ++additive) {
        Frame().additivePass = static_cast<uint8_t>(additive);
        ASSERT_TRUE(device->SetupVertexStreams());
        const uint16_t mask = context->GetVertexStreams().presentMask;
        EXPECT_EQ(mask & colorAndLightmap, additive ? 0u : colorAndLightmap) << additive;
        EXPECT_EQ(device->HasVertexColors(), !additive);
        // The colour material state goes with the colour stream: on while vertex colours are
        // bound, off again in the additional pass.
        EXPECT_EQ(context->GetDesiredState(kGFXStateColorMaterialEnable), additive ? 0u : 1u);
    }
}

TEST_F(GFXDeviceDrawSetupTest, AWholeRectangleGivesTheViewportAsScissor) {
    device->GetRenderTarget()->SetViewport(0.25f, 0.5f, 0.5f, 0.5f);
    const float whole[4] = {-1, -1, 1, 1};
    device->SetupViewport(1.0f, whole);
    const uint16_t* viewport = device->GetViewportPixels();
    // The viewport is given as fractions of the target. The expected pixels correspond to 320 x
    // 200: 0.25 x 320 = 80, 0.5 x 200 = 100, then 160 and 100 for the size.
    EXPECT_EQ(std::vector<uint16_t>(viewport, viewport + 4), (std::vector<uint16_t>{80, 100, 160, 100}));
    // Listed in the order of the viewport's x, y, width and height, so one index serves both
    // arrays in the loop.
    const GFXRenderState scissor[4] = {kGFXStateScissorX, kGFXStateScissorY, kGFXStateScissorWidth,
                                       kGFXStateScissorHeight};
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(context->GetDesiredState(scissor[i]), viewport[i]) << i;
}

}  // namespace

}  // namespace GFXDeviceDrawSetupTestFile
