// The shadow renderer's buffers for real, under the test's own Xvfb with Mesa: the buffers the records of
// directional and point lights share or keep apart, the soft-shadow masks that follow the window and the
// down-scale factors, the renderer's shadowed frames, hard and then soft, and a single map drawn into a frame
// that is copied around it.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectCameraAttributes.h"
#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/HighLevel/Rendering/ShadowRenderer.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceCaps.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceTestSupport.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GL/GFXDeviceGL_EntryPoints.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "ShadowRendererTestSupport.h"

namespace {

using namespace Nalvora::EngineCore;
using GFXDeviceTestSupport::Texts;
using ResourceTestSupport::LogRecorder;
using ShadowRendererTestSupport::FillFrameLists;
using ShadowRendererTestSupport::LookingAlong;
using ShadowRendererTestSupport::ShadowSceneBuilder;

size_t Hits(const std::vector<std::string>& lines, const std::string& text) {
    return static_cast<size_t>(std::count(lines.begin(), lines.end(), text));
}

class ShadowRendererXvfb : public GFXDeviceTestSupport::XvfbGLDeviceTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(Kernel::GetInstance()->Init(1));
        kernelDevice = Kernel::GetInstance()->GetGraphicDevice();
        XvfbGLDeviceTest::SetUp();
        scene = Memory::New<Scene>(kMemoryTagNone);
        builder = std::make_unique<ShadowSceneBuilder>(scene);
        camera = scene->CreateObject(kTypeCamera);
        ShadowSceneBuilder::Place(camera, Vector3(0.0f, 0.0f, 10.0f), Quaternion());
        scene->SetActiveCamera(camera);
        renderer = std::make_unique<Renderer>();
    }
    void TearDown() override {
        renderer.reset();
        builder.reset();
        if (scene != nullptr) scene->Release();
        XvfbGLDeviceTest::TearDown();
        Kernel::GetInstance()->SetGraphicDeviceForTests(kernelDevice);
        Kernel::GetInstance()->Shutdown();
    }
    // The frame set-up of the renderer's shadows for a caster over a ground and the lights.
    bool Prepare(Renderer& owner, const std::vector<Object*>& lights) {
        if (!owner.Render(scene, true) || !owner.SetupCamera(camera, nullptr, nullptr)) return false;
        FillFrameLists(*owner.GetShadowRenderer(), {caster, ground}, {caster, ground}, lights);
        return owner.GetShadowRenderer()->PrepareFrame(camera);
    }
    void MakeCasterAndGround() {
        caster = builder->Shape(Vector3(0.0f, 0.5f, 0.0f));
        ground = builder->Shape(Vector3(0.0f, -1.0f, 0.0f), builder->Mesh(1, Vector3(4.0f, 0.1f, 4.0f)));
    }
    static std::vector<uint32_t> Buffers(const ShadowRenderer& shadows, uint32_t record) {
        const ShadowRenderer::LightRecord& r = shadows.GetLightRecord(record);
        return std::vector<uint32_t>(r.bufferIndices, r.bufferIndices + r.cascadeCount);
    }

    GFXDevice* kernelDevice = nullptr;
    Scene* scene = nullptr;
    std::unique_ptr<ShadowSceneBuilder> builder;
    Object* camera = nullptr;
    Object* caster = nullptr;
    Object* ground = nullptr;
    std::unique_ptr<Renderer> renderer;
};

TEST_F(ShadowRendererXvfb, DirectionalLightsShareOneCascadeSetUnlessEachKeepsItsOwn) {
    // The OpenGL driver's shadow pass rules: colourless frame buffers, whole-viewport maps, no frame copies or
    // restores, shared buffer sets and no default depth bias.
    const GFXDeviceCaps& rules = m_device->GetCaps();
    EXPECT_EQ(std::vector<int>({rules.acceptsColourlessFBOs, rules.fullViewportShadowMaps, rules.copyFrameAroundPasses,
                                rules.restoresFrame, rules.bufferSetPerLight}),
              std::vector<int>({1, 1, 0, 0, 0}));
    EXPECT_EQ(rules.defaultDepthBias, 0.0f);
    MakeCasterAndGround();
    Object* sun = builder->Light(kLightKindDirectional, Vector3(0.0f, 5.0f, 0.0f), LookingAlong(Vector3(0.2f, -1.0f, -0.3f)));
    Object* moon = builder->Light(kLightKindDirectional, Vector3(0.0f, 5.0f, 0.0f), LookingAlong(Vector3(-0.3f, -1.0f, 0.2f)));
    LogRecorder log;
    ASSERT_TRUE(Prepare(*renderer, {sun, moon}));
    const ShadowRenderer& shadows = *renderer->GetShadowRenderer();
    ASSERT_EQ(shadows.GetLightRecordCount(), 2u);
    EXPECT_EQ(Buffers(shadows, 0), (std::vector<uint32_t>{0, 1, 2}));
    EXPECT_EQ(Buffers(shadows, 1), (std::vector<uint32_t>{0, 1, 2}));
    ASSERT_EQ(shadows.GetShadowBuffers().GetCount(), 3u);
    EXPECT_EQ(Hits(Texts(log), "Created depth shadow texture : 1024x1024"), 3u);
    // Mesa's frame buffers need no colour: a sampled depth texture alone.
    for (const ShadowRenderer::ShadowBuffer& buffer : shadows.GetShadowBuffers()) {
        EXPECT_EQ(buffer.colourTexture, nullptr);
        ASSERT_NE(buffer.depthTexture, nullptr);
        EXPECT_EQ(buffer.depthTexture->GetWidth(), 1024u);
        EXPECT_NE(buffer.fbo, 0u);
    }

    // A device that gives each light its own set.
    GFXDeviceCaps caps = m_device->GetCaps();
    caps.bufferSetPerLight = 1;
    m_device->SetCapsForTests(caps);
    Renderer apart;
    ASSERT_TRUE(Prepare(apart, {sun, moon}));
    const ShadowRenderer& own = *apart.GetShadowRenderer();
    ASSERT_EQ(own.GetLightRecordCount(), 2u);
    EXPECT_EQ(Buffers(own, 0), (std::vector<uint32_t>{0, 1, 2}));
    EXPECT_EQ(Buffers(own, 1), (std::vector<uint32_t>{3, 4, 5}));
    EXPECT_EQ(own.GetShadowBuffers().GetCount(), 6u);
}

TEST_F(ShadowRendererXvfb, ThePointLightsSixFacesShareOneBuffer) {
    MakeCasterAndGround();
    Object* lamp = builder->Light(kLightKindPoint, Vector3(0.0f, 3.0f, 0.0f));
    ASSERT_TRUE(Prepare(*renderer, {lamp}));
    const ShadowRenderer& shadows = *renderer->GetShadowRenderer();
    ASSERT_EQ(shadows.GetLightRecordCount(), 6u);
    for (uint32_t face = 0; face < 6; ++face) EXPECT_EQ(Buffers(shadows, face), (std::vector<uint32_t>{0})) << face;
    EXPECT_EQ(shadows.GetShadowBuffers().GetCount(), 1u);
}

TEST_F(ShadowRendererXvfb, SoftShadowMasksFollowTheWindowAndTheDownScaleFactors) {
    GFXRenderTarget* window = m_device->GetWindowRenderTarget();
    ASSERT_TRUE(window->SetWindowSize(1024, 768));
    ShadowRenderer& shadows = *renderer->GetShadowRenderer();
    ASSERT_TRUE(shadows.UpdateSettings());
    ASSERT_TRUE(shadows.IsSoftShadowsSupported());
    // Hard, then soft again: the masks are made at half the frame.
    shadows.EnableScreenSpaceBlur(false);
    ASSERT_TRUE(shadows.UpdateSettings());
    LogRecorder log;
    shadows.EnableScreenSpaceBlur(true);
    ASSERT_TRUE(shadows.UpdateSettings());
    EXPECT_EQ(Hits(Texts(log), "Created Soft Shadow Textures : 512x384"), 1u);
    for (int frame = 0; frame < 2; ++frame) EXPECT_TRUE(shadows.AdjustSoftShadowTextures());
    EXPECT_EQ(shadows.GetSoftShadowTexture(0)->GetWidth(), 512u);
    EXPECT_EQ(shadows.GetSoftShadowTexture(1)->GetHeight(), 384u);
    for (const std::string& line : Texts(log)) EXPECT_EQ(line.find("Adjusted"), std::string::npos) << line;

    shadows.SetBlurBufferDownScaleU(2);
    ASSERT_TRUE(shadows.UpdateSettings());
    EXPECT_TRUE(shadows.AdjustSoftShadowTextures());
    EXPECT_EQ(Hits(Texts(log), "Switching to 2-1 shadow blur downscale factors"), 1u);
    EXPECT_EQ(Hits(Texts(log), "Adjusted Soft Shadow Textures : 256x384"), 1u);
    EXPECT_EQ(shadows.GetSoftShadowTexture(0)->GetWidth(), 256u);
    EXPECT_NE(shadows.GetSoftShadowFBO(0), 0u);
    EXPECT_NE(shadows.GetSoftShadowFBO(1), 0u);
}

TEST_F(ShadowRendererXvfb, HardThenSoftShadowFramesRaiseNoGLError) {
    MakeCasterAndGround();
    builder->Light(kLightKindDirectional, Vector3(0.0f, 5.0f, 0.0f), LookingAlong(Vector3(0.2f, -1.0f, -0.3f)));
    ShadowRenderer& shadows = *renderer->GetShadowRenderer();
    shadows.SetBlurPassCount(2);
    LogRecorder log;
    // The renderer's own frames: the first soft frame falls back to hard shadows, the next ones are soft.
    for (int frame = 0; frame < 3; ++frame) {
        ASSERT_TRUE(renderer->Render(scene, true));
        EXPECT_EQ(g_gl.glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << frame;
        EXPECT_EQ(shadows.GetLightRecordCount(), 1u) << frame;
        EXPECT_EQ(shadows.IsSoftShadowsActive(), frame > 0) << frame;
    }
    EXPECT_EQ(Hits(Texts(log), "Switching to soft shadows"), 1u);
}

TEST_F(ShadowRendererXvfb, ASingleMapDrawnIntoTheFrameLeavesTheFrameAndTheMatricesAsTheyWere) {
    MakeCasterAndGround();
    Object* lamp = builder->Light(kLightKindPoint, Vector3(0.0f, 3.0f, 0.0f));
    ShadowRenderer& shadows = *renderer->GetShadowRenderer();
    // The records of a frame whose own pass drew no map, so that no map was ever bound as a frame buffer.
    shadows.SetEnabled(false);
    ASSERT_TRUE(renderer->Render(scene, true));
    shadows.SetEnabled(true);
    ASSERT_TRUE(renderer->SetupCamera(camera, nullptr, nullptr));
    FillFrameLists(shadows, {caster, ground}, {caster, ground}, {lamp});
    ASSERT_TRUE(shadows.PrepareFrame(camera));
    ASSERT_EQ(shadows.GetLightRecordCount(), 6u);
    // Then a device that draws the maps into the frame and copies the frame around shadow passes.
    GFXDeviceCaps caps = m_device->GetCaps();
    caps.hasFramebufferObjects = 0;
    caps.copyFrameAroundPasses = 1;
    m_device->SetCapsForTests(caps);
    GFXRenderTarget* window = m_device->GetWindowRenderTarget();
    const uint32_t width = window->GetWidth();
    const uint32_t height = window->GetHeight();
    auto readWindow = [&] {
        g_gl.glFinish();
        g_gl.glReadBuffer(GL_BACK);
        std::vector<uint8_t> rgb(size_t(width) * height * 3, 0xEE);
        g_gl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
        g_gl.glReadPixels(0, 0, GLsizei(width), GLsizei(height), GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
        return rgb;
    };
    Matrix44 view;
    view.SetTranslationRotation(Vector3(1.0f, 2.0f, 3.0f), Quaternion());
    Matrix44 projection;
    projection.SetOrthographic(Vector2(-2.0f, -1.0f), Vector2(2.0f, 1.0f), 0.5f, 50.0f, false);

    ASSERT_TRUE(m_device->BeginScene(1, 1, 1));
    // A picture that shows a shift: a block of one colour on another.
    m_device->Clear(1, 1, 1, 1, 0x204080FFu, 1, 1, 1, 1);
    g_gl.glEnable(GL_SCISSOR_TEST);
    g_gl.glScissor(3, 2, 10, 6);
    g_gl.glClearColor(1.0f, 1.0f, 0.0f, 1.0f);
    g_gl.glClear(GL_COLOR_BUFFER_BIT);
    g_gl.glDisable(GL_SCISSOR_TEST);
    m_device->SetViewMatrix(view, nullptr);
    m_device->SetProjectionMatrix(projection);
    const std::vector<uint8_t> picture = readWindow();

    EXPECT_TRUE(shadows.RenderSingleShadowMapPreservingFrame(0));
    EXPECT_TRUE(readWindow() == picture);
    EXPECT_TRUE(m_device->GetViewMatrix() == view);
    EXPECT_TRUE(m_device->GetProjectionMatrix() == projection);
    EXPECT_EQ(g_gl.glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    // The map alone leaves the frame it was drawn into cleared.
    EXPECT_TRUE(shadows.RenderSingleShadowMap(0));
    EXPECT_FALSE(readWindow() == picture);
    // A record that does not exist draws nothing and answers false.
    EXPECT_FALSE(shadows.RenderSingleShadowMapPreservingFrame(6));
    EXPECT_TRUE(m_device->EndScene());
}

}  // namespace
