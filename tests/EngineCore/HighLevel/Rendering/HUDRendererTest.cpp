// The HUD renderer's frame over the recording GL library: its tree list, the opaque full-screen test, the offscreen
// outputs it draws and skips, the aspect under a screen rotation and the lists kept through a stereo eye.
#include <gtest/gtest.h>

#include <string>

#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "HUDRendererTestSupport.h"
#include "RenderingTestSupport.h"

namespace {

using namespace Nalvora::EngineCore;
using HUDRendererTestSupport::DrawRecorder;
using HUDRendererTestSupport::NewComponent;
using Draw = HUDRenderer::DrawRecord;

// Checks what the HUD renderer keeps and decides per frame, apart from how single components look.
// Trees are added to a list that holds one reference to each; Render draws the list between
// BeginScene and EndScene and empties it, unless a stereo eye is set, and ClearFrame empties it in
// any case. HasOpaqueFullScreenComponent reads the same list before anything is drawn, and
// RenderOutputs draws the components that were moved to offscreen render maps. Tests that go
// through the whole renderer use the fixture's scene, the others call the HUD renderer directly.
class HUDFrame : public RenderingTestSupport::RendererFixture {
protected:
    void SetUp() override {
        RendererFixture::SetUp();
        hud = renderer->GetHUDRenderer();
        tree = HUDRendererTestSupport::NewTree();
    }
    void TearDown() override {
        // Trees still listed, as after the opaque tests that never render, are let go here, so
        // that the tree's last reference is the one released next.
        if (hud != nullptr) hud->ClearFrame();
        if (tree != nullptr) tree->Release();
        RendererFixture::TearDown();
    }
    // A 4 x 4 texture of the format.
    GFXTexture* NewTextureOf(uint32_t format) {
        GFXTexture* texture = GFXDeviceTestSupport::NewTexture();
        // Four bytes per texel are enough for the widest format used here; RGB8 needs only 48 of
        // the 64 bytes. The texture goes into the fixture's list, so the tests do not release it
        // themselves.
        std::vector<uint8_t> pixels(4 * 4 * 4, 0xFF);
        EXPECT_TRUE(texture->Create(4, 4, 1, 0, 0, 0, pixels.data(), format, 1));
        textures.push_back(texture);
        return texture;
    }
    // A render map registered under the name, the way an output finds it.
    GFXRenderMap* RegisterRenderMap(const char* name) {
        Kernel* k = Kernel::GetInstance();
        Resource* resource =
            k->GetResourceFactory()->CreateResource(kResourceTypeRenderMap, k->GetCurrentLoadFolder() + String(name));
        GFXRenderMap* map = static_cast<GFXRenderMap*>(resource);
        map->SetDesiredWidth(16);
        map->SetDesiredHeight(16);
        maps.push_back(map);
        return map;
    }

    HUDRenderer* hud = nullptr;
    HUDTree* tree = nullptr;
};

TEST_F(HUDFrame, ATreeAddedTwiceIsListedAndDrawnOnceWithOneReference) {
    NewComponent(tree, kComponentTypePicture, 0.0f, 0.0f, 0.5f, 0.5f);
    hud->AddTree(tree);
    hud->AddTree(tree);
    hud->AddTree(nullptr);
    EXPECT_EQ(hud->GetTreeCount(), 1u);
    // One reference is the fixture's and one the list's. The second AddTree must not take another,
    // since the tree is listed once and would be released once.
    EXPECT_EQ(tree->GetReferenceCount(), 2u);

    DrawRecorder draws;
    ASSERT_TRUE(device->BeginScene(1, 1, 1));
    EXPECT_TRUE(hud->Render(true));
    device->EndScene();
    EXPECT_EQ(draws.Of(Draw::kQuad).size(), 1u);
    // Rendering consumes the list: the tree has to be added again for the next frame, and the
    // list's reference is gone.
    EXPECT_EQ(hud->GetTreeCount(), 0u);
    EXPECT_EQ(tree->GetReferenceCount(), 1u);
}

// The scene may be skipped only when nothing of it could show. The view runs from -1 to 1, so a
// centred picture needs a size of 2. Each refused case differs from the first one in a single
// property: a format with alpha, an opacity one step below full, rounded corners, or a size of
// 1.998 that leaves a rim of 0.001 on each side.
TEST_F(HUDFrame, OnlyAnOpaqueWhiteFullScreenRectangleSparesTheScene) {
    const struct {
        const char* what;
        uint32_t format;  // 0: no texture
        uint8_t opacity;
        uint8_t shape;
        float size;
        bool opaque;
    } cases[] = {
        {"RGB texture", kGFXTextureFormatRGB8, 255, kShapeTypeRectangle, 2.0f, true},
        {"no texture", 0, 255, kShapeTypeRectangle, 2.0f, true},
        {"RGBA8 texture", kGFXTextureFormatRGBA8, 255, kShapeTypeRectangle, 2.0f, false},
        {"opacity 254", kGFXTextureFormatRGB8, 254, kShapeTypeRectangle, 2.0f, false},
        {"round rectangle", kGFXTextureFormatRGB8, 255, kShapeTypeRoundRectangle, 2.0f, false},
        {"size 1.998", kGFXTextureFormatRGB8, 255, kShapeTypeRectangle, 1.998f, false},
    };
    for (const auto& c : cases) {
        // A tree per case keeps the pictures of earlier cases from answering for this one.
        HUDTree* own = HUDRendererTestSupport::NewTree();
        HUDElement* picture = NewComponent(own, kComponentTypePicture, 0.0f, 0.0f, c.size, c.size);
        picture->backgroundColor = 0xFFFFFFFFu;
        picture->opacity = c.opacity;
        picture->shapeType = c.shape;
        if (c.format != 0) picture->SetBackgroundImage(NewTextureOf(c.format));
        hud->AddTree(own);
        EXPECT_EQ(hud->HasOpaqueFullScreenComponent(), c.opaque) << c.what;
        // The query does not empty the list, so it is cleared before the next case adds its tree.
        hud->ClearFrame();
        own->Release();
    }
    // Not white, waving or aspect-invariant: the scene shows.
    HUDElement* picture = NewComponent(tree, kComponentTypePicture, 0.0f, 0.0f, 2.0f, 2.0f);
    picture->backgroundColor = 0xFFFFFFFFu;
    hud->AddTree(tree);
    EXPECT_TRUE(hud->HasOpaqueFullScreenComponent());
    // The answer is worked out anew at each call, so changes to a listed component count without
    // adding its tree again.
    picture->flags |= kHUDElementAspectInvariant;
    EXPECT_FALSE(hud->HasOpaqueFullScreenComponent());
    picture->flags &= ~kHUDElementAspectInvariant;
    // Blue is 0xFE here: one step short of white in a single channel is enough to refuse.
    picture->backgroundColor = 0xFFFFFEFFu;
    EXPECT_FALSE(hud->HasOpaqueFullScreenComponent());
}

TEST_F(HUDFrame, TheOpaquePictureSkipsTheScenePassButNotTheHUD) {
    HUDElement* picture = NewComponent(tree, kComponentTypePicture, 0.0f, 0.0f, 2.0f, 2.0f);
    picture->backgroundColor = 0xFFFFFFFFu;
    hud->AddTree(tree);
    RenderingTestSupport::StepRecorder steps;
    DrawRecorder draws;
    ASSERT_TRUE(renderer->Render(scene, true));
    // Setting up the camera is the step that stands for the scene pass. Its absence, together with
    // the HUD step and the one quad below, shows that only the scene was left out.
    EXPECT_FALSE(steps.Has(Renderer::kStepSetupCamera)) << "scene pass skipped";
    EXPECT_TRUE(steps.Has(Renderer::kStepRenderHUD));
    EXPECT_EQ(draws.Of(Draw::kQuad).size(), 1u);
}

TEST_F(HUDFrame, OutputsWithoutTextureOrDisabledAreSkipped) {
    GFXRenderMap* bare = RegisterRenderMap("bare");
    // Without a colour texture there is nothing to draw into, even though the map has a desired
    // size.
    bare->SetColorTexture(nullptr);
    GFXRenderMap* drawn = RegisterRenderMap("drawn");
    ASSERT_TRUE(drawn->ResizeToDesired());
    ASSERT_NE(drawn->GetColorTexture(), nullptr);
    HUDElement* onBare = NewComponent(tree, kComponentTypePicture, 0.0f, 0.0f, 1.0f, 1.0f);
    HUDElement* onDrawn = NewComponent(tree, kComponentTypePicture, 0.0f, 0.0f, 1.0f, 1.0f);
    // Giving a component an offscreen output takes it out of the tree's roots, which is why no
    // root remains below. The outputs are kept in the order they were first named.
    ASSERT_TRUE(tree->SetComponentOffscreenOutput(onBare, String("bare")));
    ASSERT_TRUE(tree->SetComponentOffscreenOutput(onDrawn, String("drawn")));
    EXPECT_EQ(tree->GetRootComponentCount(), 0u);
    ASSERT_EQ(tree->GetOffscreenOutputCount(), 2u);
    EXPECT_EQ(tree->GetOffscreenOutputAt(0)->GetRenderMap(), bare);
    EXPECT_EQ(tree->GetOffscreenOutputAt(1)->GetRenderMap(), drawn);
    EXPECT_EQ(bare->GetColorTexture(), nullptr);
    hud->AddTree(tree);

    {
        // Recorders share a single observer slot, and the destructor empties it. The block ends
        // this recorder before the next one is made.
        DrawRecorder draws;
        // The outputs are drawn outside BeginScene and EndScene of the view, as each goes into its
        // own render map.
        EXPECT_TRUE(hud->RenderOutputs());
        EXPECT_EQ(draws.Of(Draw::kQuad).size(), 1u) << "only the output whose map has a texture";
        EXPECT_EQ(bare->GetColorTexture(), nullptr) << "the skipped map is not resized";
    }
    ASSERT_TRUE(tree->EnableOffscreenOutput(String("drawn"), false));
    {
        DrawRecorder draws;
        EXPECT_TRUE(hud->RenderOutputs());
        EXPECT_TRUE(draws.draws.empty());
    }
    // Drawn into the map, never over the view.
    ASSERT_TRUE(tree->EnableOffscreenOutput(String("drawn"), true));
    DrawRecorder draws;
    ASSERT_TRUE(device->BeginScene(1, 1, 1));
    hud->Render(true);
    device->EndScene();
    EXPECT_TRUE(draws.draws.empty());
}

TEST_F(HUDFrame, AScreenRotationOfNinetyInvertsTheAspect) {
    // The aspect is taken from the main render target, which measures 64 x 48 here.
    kernel->SetMainRenderTarget(device->GetRenderTarget());
    ASSERT_TRUE(device->BeginScene(1, 1, 1));
    hud->Render(true);
    const float upright = hud->GetAspect();
    EXPECT_NEAR(upright, 64.0f / 48.0f * device->GetPixelAspectRatio(), 1e-5f);
    device->SetViewportRotation(90);
    hud->Render(true);
    device->EndScene();
    device->SetViewportRotation(0);
    kernel->SetMainRenderTarget(nullptr);
    // Upright the aspect is 64 / 48 times the pixel aspect, rotated it is 48 / 64 times the same,
    // so the sizes cancel and the square of the pixel aspect remains.
    EXPECT_NEAR(hud->GetAspect() * upright, device->GetPixelAspectRatio() * device->GetPixelAspectRatio(), 1e-5f);
    EXPECT_NEAR(hud->GetInverseAspect(), 1.0f / hud->GetAspect(), 1e-5f);
    // The last Render ran rotated, yet the offsets still divide by the unrotated width and height.
    // Y points up, so the negative offset puts the shadow below the text.
    EXPECT_NEAR(hud->GetTextShadowOffsetX(), 3.0f / 64.0f, 1e-6f);
    EXPECT_NEAR(hud->GetTextShadowOffsetY(), -3.0f / 48.0f, 1e-6f);
}

TEST_F(HUDFrame, AStereoEyeKeepsTheListsUntilClearFrame) {
    NewComponent(tree, kComponentTypePicture, 0.0f, 0.0f, 0.5f, 0.5f);
    hud->AddTree(tree);
    hud->AddOverlayText(Vector2(-1.0f, -1.0f), Vector2(1.0f, 1.0f), String("overlay"), nullptr, 1);
    device->SetStereoEye(1);
    DrawRecorder draws;
    ASSERT_TRUE(renderer->Render(scene, true));
    // The first eye must leave both lists alone, or the second would draw an empty HUD. The caller
    // ends the frame with ClearFrame.
    EXPECT_EQ(hud->GetTreeCount(), 1u);
    EXPECT_EQ(hud->GetOverlayTextCount(), 1u);
    device->SetStereoEye(2);
    ASSERT_TRUE(renderer->Render(scene, false));
    EXPECT_EQ(draws.Of(Draw::kQuad).size(), 2u) << "the tree in both eyes";
    // The overlay text: a shadow then the text, each eye.
    const auto texts = draws.Of(Draw::kText);
    ASSERT_EQ(texts.size(), 4u);
    EXPECT_EQ(texts[0].record.color, 0x000000C0u);
    EXPECT_EQ(texts[1].record.color, 0xFFFFFFFFu);
    EXPECT_EQ(texts[1].text, "overlay");
    // The shadow has the text's rectangle moved by the shadow offset. It comes first, so the text
    // covers it.
    EXPECT_FLOAT_EQ(texts[0].record.p0.x, -1.0f + hud->GetTextShadowOffsetX());
    hud->ClearFrame();
    device->SetStereoEye(0);
    EXPECT_EQ(hud->GetTreeCount(), 0u);
    EXPECT_EQ(hud->GetOverlayTextCount(), 0u);
    EXPECT_EQ(tree->GetReferenceCount(), 1u);
}

// The tree holds the kinds that need work of their own each frame: a masked text, a list scrolled
// off its start and a plain label.
TEST_F(HUDFrame, SteadyFramesOfAnUnchangedHUDAllocateNothing) {
    NewComponent(tree, kComponentTypePicture, -0.5f, 0.5f, 0.5f, 0.5f);
    NewComponent(tree, kComponentTypeLabel, 0.5f, 0.5f, 0.5f, 0.2f)->text = String("label");
    HUDElement* edit = NewComponent(tree, kComponentTypeEdit, 0.5f, -0.5f, 0.5f, 0.2f);
    edit->text = String("secret");
    edit->kindFlags |= kHUDKindFlagSecondary;
    HUDElement* list = NewComponent(tree, kComponentTypeList, -0.5f, -0.5f, 0.5f, 0.5f);
    for (int i = 0; i < 12; ++i) list->AddListItem(String("row"), nullptr);
    list->SetListVerticalScrollPos(0.1f);
    // An ASSERT in here leaves only the lambda, so a failed BeginScene fails the test but does not
    // stop it.
    auto frame = [&] {
        hud->AddTree(tree);
        hud->AddTree(tree);
        ASSERT_TRUE(device->BeginScene(1, 1, 1));
        hud->Render(true);
        device->EndScene();
    };
    // The first frames may allocate, for instance to grow buffers that are then kept; only the
    // frame after them is measured.
    frame();
    frame();
    // The peak is brought down to the present level first. It then reveals memory that is
    // allocated and freed again within the frame, which the final byte count alone would miss.
    Memory::ResetPeakAllocatedBytes();
    const uint32_t before = Memory::GetAllocatedBytes();
    frame();
    EXPECT_EQ(Memory::GetPeakAllocatedBytes(), before);
    EXPECT_EQ(Memory::GetAllocatedBytes(), before);
}

}  // namespace
