// Light passes and the skinning ring over the recording GL library: an unlit and a lit pass each set up their
// lights, vertex side, material and vertex program in that order (seen in the program keys they cache) and draw
// once; a fragment program that does not compile draws nothing; a skinning palette too small for the final key
// falls back to the processor; the ring wraps with a discarding upload.
#include <gtest/gtest.h>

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

namespace GFXDeviceLightPassesGLTestFile {

namespace {

using namespace Nalvora::EngineCore;
using GFXDeviceTestSupport::KernelGLDevice;

size_t CountDraws(const GLTestSupport::GLRecorder& gl) {
    return gl.CountCalls("glDrawArrays") + gl.CountCalls("glDrawElements") + gl.CountCalls("glDrawRangeElementsEXT");
}

// A device on the recording GL library with programs in use, a textured material whose effect map 0 is sphere
// mapped, and a quad of four vertices.
class GFXDeviceLightPassesGL : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(r.opened);
        device = r.device.get();
        device->SetUseVertexPrograms(true);
        device->SetUseFragmentPrograms(true);
        Resource* resource = nullptr;
        ASSERT_TRUE(GFXMaterial::Create(&resource));
        material = static_cast<GFXMaterial*>(resource);
        ASSERT_TRUE(GFXTexture::Create(&resource));
        texture = static_cast<GFXTexture*>(resource);
        const uint8_t pixels[4 * 4 * 3] = {};
        ASSERT_TRUE(texture->Create(4, 4, 1, kGFXTextureUsageStatic, 0, 0, pixels, kGFXTextureFormatRGB8, 1));
        material->SetEffectMap0Texture(texture);
        material->SetEffectMapBlendMode(1);
        material->SetSpecularColor(0x808080FFu);
        ASSERT_TRUE(material->CreateEffectMap0TexCoordModifier());
        material->GetEffectMap0TexCoordModifier()->mode = 1;  // sphere map: a texture generation byte
        ASSERT_TRUE(GFXVertexBuffer::Create(kGFXVertexFormatPositionNormalTexCoord, kGFXBufferUsageStatic, 0, 4,
                                            &quad));
        device->SetCurrentMaterial(material);
        device->SetCurrentVertexBuffer(quad);
        device->SetPrimitiveType(1);
        r.gl.ClearCalls();
    }
    void TearDown() override {
        device->ClearLightLists();
        device->SetCurrentMaterial(nullptr);
        device->SetCurrentVertexBuffer(nullptr);
        if (quad) quad->Release();
        if (material) material->Release();
        if (texture) texture->Release();
    }

    bool IsCached(const GFXDevice::VertexProgramDesc& desc) {
        uint32_t index;
        return device->GetVertexPrograms(kGFXProgramsGeneric).Find(device->MakeVertexProgramKey(desc), index);
    }
    bool IsCached(const GFXDevice::FragmentProgramDesc& desc) {
        uint32_t index;
        return device->GetFragmentPrograms(kGFXProgramsGeneric).Find(device->MakeFragmentProgramKey(desc), index);
    }

    KernelGLDevice r;
    GFXDevice* device = nullptr;
    GFXMaterial* material = nullptr;
    GFXTexture* texture = nullptr;
    GFXVertexBuffer* quad = nullptr;
};

TEST_F(GFXDeviceLightPassesGL, UnlitAndOneLightPassesRunTheFourStepsInOrderAndDrawOnce) {
    GFXDeviceContext* context = r.Context();
    // Unlit: the texture generation of the material stage (step 3) reaches the vertex program's key (step 4).
    ASSERT_TRUE(device->DrawLightPasses(context, 0.0f, 0, false));
    EXPECT_EQ(CountDraws(r.gl), 1u);
    GFXDevice::VertexProgramDesc unlitVertex{};
    unlitVertex.texGen[0] = 1;
    EXPECT_TRUE(IsCached(unlitVertex));
    GFXDevice::FragmentProgramDesc unlitFragment{};
    unlitFragment.blendMode = 1;
    unlitFragment.vertexColor = 1;
    EXPECT_TRUE(IsCached(unlitFragment));
    // The pass forgets its programs.
    EXPECT_EQ(context->GetVertexProgram(), 0u);
    EXPECT_EQ(context->GetFragmentProgram(), 0u);
    EXPECT_EQ(device->GetVertexProgramDesc().texGen[0], 0);

    // Lit by two directional lights under a per-vertex budget of 0 (taken as 1): two passes of one light each. The
    // specular colour the lights' step derives reaches the vertex description (step 2).
    GFXDevice::LightRecord lights[2] = {{2, 0, {0, 0, -1}, 0, 0xFFFFFFFFu}, {2, 0, {0, -1, 0}, 0, 0xFFFFFFFFu}};
    device->AddLight(&lights[0]);
    device->AddLight(&lights[1]);
    device->SetLightLimit(kGFXLightLimitVertexTotal, 0);
    device->GetFrameStateForTests().drawSpecularColor = 0;
    r.gl.ClearCalls();
    ASSERT_TRUE(device->DrawLightPasses(context, 0.0f, 0, false));
    EXPECT_EQ(CountDraws(r.gl), 2u);
    EXPECT_EQ(device->GetSelectedLights(0).GetCount(), 1u);
    GFXDevice::VertexProgramDesc litVertex = unlitVertex;
    litVertex.directionalLightCount = 1;
    litVertex.vertexSpecular = 1;
    EXPECT_TRUE(IsCached(litVertex));
    EXPECT_EQ(device->GetVertexPrograms(kGFXProgramsGeneric).GetCount(), 2u);

    // An unlit list after drawn passes adds nothing.
    r.gl.ClearCalls();
    EXPECT_FALSE(device->DrawLightPasses(context, 0.0f, 1, true));
    EXPECT_EQ(CountDraws(r.gl), 0u);
}

TEST_F(GFXDeviceLightPassesGL, AFragmentProgramThatDoesNotCompileDrawsNothing) {
    r.gl.SetProgramLimit(GL_FRAGMENT_PROGRAM_ARB, GL_PROGRAM_UNDER_NATIVE_LIMITS_ARB, 0);
    GFXDeviceContext* context = r.Context();
    EXPECT_FALSE(device->DrawLightPasses(context, 0.0f, 0, false));
    EXPECT_EQ(CountDraws(r.gl), 0u);
    EXPECT_EQ(device->GetFragmentPrograms(kGFXProgramsGeneric).GetCount(), 0u);
    EXPECT_EQ(context->GetFragmentProgram(), 0u);
    EXPECT_EQ(device->GetFrameStateForTests().additivePass, 0);
}

TEST_F(GFXDeviceLightPassesGL, AProgramWhosePaletteTheStagesShrankSkinsOnTheProcessor) {
    // Eye-linear texture generation on stage 0 takes four parameters that the skinning choice did not count.
    material->GetEffectMap0TexCoordModifier()->mode = 5;
    GFXDeviceCaps caps = device->GetCaps();
    caps.maxVertexProgramParameters = 96;  // a palette below its cap of 64 matrices
    caps.forceProcessorSkinning = 0;
    device->SetCapsForTests(caps);
    GFXDevice::VertexProgramDesc plain{};
    plain.skinInfluences = 4;
    GFXDevice::VertexProgramDesc generated = plain;
    generated.texGen[0] = 3;
    auto palette = [this](const GFXDevice::VertexProgramDesc& desc) {
        uint16_t matrices = 0;
        const uint64_t key = device->MakeVertexProgramKey(desc);
        device->GenerateVertexProgramText(uint32_t(key), uint32_t(key >> 32), &matrices);
        return uint32_t(matrices);
    };
    const uint32_t matrices = palette(plain);
    ASSERT_LT(palette(generated), matrices);

    GFXVertexBuffer* skinned = nullptr;
    ASSERT_TRUE(GFXVertexBuffer::Create(kGFXVertexFormatPositionNormalTexCoordSkin, kGFXBufferUsageStatic, 0, 4,
                                        &skinned));
    device->SetCurrentVertexBuffer(skinned);
    Matrix44 joint;
    for (uint32_t i = 0; i < matrices; ++i) device->GetSkinningMatrices().Add(&joint);
    EXPECT_TRUE(device->DrawLightPasses(r.Context(), 0.0f, 0, false));
    EXPECT_EQ(CountDraws(r.gl), 1u);
    EXPECT_FALSE(device->IsHardwareSkinning());
    EXPECT_EQ(device->GetSkinningBufferEnd(), 4u) << "skinned into the ring";
    // The GPU was tried first with the stages' key, then the key without skinning was drawn.
    GFXDevice::VertexProgramDesc drawn{};
    drawn.texGen[0] = 3;
    uint32_t index;
    EXPECT_TRUE(device->GetVertexPrograms(kGFXProgramsGeneric).Find(device->MakeVertexProgramKey(generated), index));
    EXPECT_TRUE(device->GetVertexPrograms(kGFXProgramsGeneric).Find(device->MakeVertexProgramKey(drawn), index));
    device->GetSkinningMatrices().RemoveAll(false);
    device->SetCurrentVertexBuffer(nullptr);
    skinned->Release();
}

TEST_F(GFXDeviceLightPassesGL, TheSkinningRingWrapsToZeroWithADiscardingUpload) {
    device->SetUseVertexPrograms(false);
    GFXVertexBuffer* skinned = nullptr;
    ASSERT_TRUE(GFXVertexBuffer::Create(kGFXVertexFormatPositionNormalTexCoordSkin, kGFXBufferUsageCPUOnly, 0, 40000,
                                        &skinned));
    device->SetCurrentVertexBuffer(skinned);
    struct Step {
        uint32_t start;
        bool discards;
    };
    // 40000 vertices fit after 0 in the 65536 of the ring; the next 40000 do not, so they go to 0 again.
    for (const Step& step : {Step{0, false}, Step{0, true}}) {
        r.gl.ClearCalls();
        ASSERT_TRUE(device->ComputeVertexProgramDesc());
        EXPECT_EQ(device->GetSkinningBufferStart(), step.start);
        EXPECT_EQ(device->GetSkinningBufferEnd(), step.start + 40000);
        EXPECT_EQ(r.gl.CountCalls("glGetBufferParameterivARB") > 0, step.discards);
        EXPECT_EQ(r.gl.CountCalls("glBufferSubDataARB"), 1u);
    }
    ASSERT_NE(device->GetSkinningBuffer(), nullptr);
    EXPECT_NE(device->GetSkinningBuffer()->GetGPUBuffer(), 0u);
    EXPECT_EQ(r.Context()->GetVertexStreams().buffers[kGFXStreamPosition], device->GetSkinningBuffer()->GetGPUBuffer());
    device->SetCurrentVertexBuffer(nullptr);
    skinned->Release();
}

}  // namespace

}  // namespace GFXDeviceLightPassesGLTestFile
