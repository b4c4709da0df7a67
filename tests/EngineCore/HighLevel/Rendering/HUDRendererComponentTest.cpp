// The HUD renderer's component draws as the device receives them: colours against opacity, nothing for what covers
// no pixel, placement by origin, culling, clipping by a container, progress, secure edits, list scrolling, sliders, opacity waves and the video
// capture's picture.
#include <gtest/gtest.h>

#include <string>

#include "EngineCore/Kernel/KernelServices.h"
#include "EngineCore/LowLevel/Core/Math/Waveform.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Video/ScriptedFrameSource.h"
#include "EngineCore/LowLevel/Video/VIDDevice.h"
#include "HUDRendererTestSupport.h"
#include "RenderingTestSupport.h"

namespace {

using namespace Nalvora::EngineCore;
using HUDRendererTestSupport::DrawRecorder;
using HUDRendererTestSupport::NewComponent;
using Draw = HUDRenderer::DrawRecord;

// Builds a small HUD tree for each test, draws it for real through the renderer's HUD pass and
// compares the draw records it issues with values worked out by hand. NewComponent gives a root
// component without a border, the test adjusts its fields, and DrawTree lists the tree, renders
// one frame and returns the draws of one kind. Rendering empties the renderer's list of trees, so
// a test can change a component and call DrawTree again without seeing the earlier frame. The tree
// belongs to the fixture, while components and children belong to the tree or are destroyed
// through it.
class HUDComponent : public RenderingTestSupport::RendererFixture {
protected:
    void SetUp() override {
        RendererFixture::SetUp();
        hud = renderer->GetHUDRenderer();
        tree = HUDRendererTestSupport::NewTree();
    }
    void TearDown() override {
        // The renderer holds a reference to each listed tree, so a test that ends between AddTree
        // and Render would leave one behind. Clearing first makes the Release below drop the last
        // reference. The null checks cover a SetUp that stopped early.
        if (hud != nullptr) hud->ClearFrame();
        if (tree != nullptr) tree->Release();
        RendererFixture::TearDown();
    }
    // The tree's roots drawn over the view, every draw recorded.
    std::vector<DrawRecorder::Draw> DrawTree(Draw::Kind kind) {
        // The recorder installs itself as the draw observer when constructed and removes itself
        // when destroyed, so it has to exist before Render and sees this one frame only.
        DrawRecorder draws;
        hud->AddTree(tree);
        EXPECT_TRUE(device->BeginScene(1, 1, 1));
        hud->Render(true);
        device->EndScene();
        // The draws are returned as copies, each with its own string, so they stay valid after the
        // recorder is gone. The record's text pointer is null in them; tests read the text member
        // instead.
        return draws.Of(kind);
    }

    HUDRenderer* hud = nullptr;
    HUDTree* tree = nullptr;
};

TEST_F(HUDComponent, AColoursAlphaCountsTwiceAgainstTheOpacity) {
    HUDElement* picture = NewComponent(tree, kComponentTypePicture, 0.0f, 0.0f, 1.0f, 1.0f);
    picture->backgroundColor = 0xFF000080u;
    picture->borderColor = 0x00FF00FFu;
    const auto quads = DrawTree(Draw::kQuad);
    ASSERT_EQ(quads.size(), 2u);
    // 0x80 is 128, and 128 / 255 is 0.502. Applied twice, 255 x 0.502 x 0.502 = 64.25, which is
    // cut to 64, or 0x40. The border's alpha is 0xFF, so applying it twice leaves it unchanged.
    EXPECT_EQ(quads[0].record.color, 0xFF000040u) << "255 x 0.502 x 0.502, truncated";
    EXPECT_TRUE(quads[0].record.filled);
    EXPECT_EQ(quads[1].record.color, 0x00FF00FFu) << "the border after the background";
    EXPECT_FALSE(quads[1].record.filled);
}

// What covers no pixel is not drawn: the background of a component without width or height, the outline of one
// without either (a HUD full of labels left at their default size costs no draws).
TEST_F(HUDComponent, AComponentOfNoSizeDrawsNeitherBackgroundNorOutline) {
    HUDElement* label = NewComponent(tree, kComponentTypeLabel, 0.0f, 0.0f, 0.0f, 0.0f);
    label->borderColor = 0x000000FFu;
    EXPECT_TRUE(DrawTree(Draw::kQuad).empty());
    // With height but no width there is no area for a background, yet the outline still has a line
    // to draw, so exactly one unfilled quad is expected.
    label->size = Vector2(0.0f, 0.5f);
    auto quads = DrawTree(Draw::kQuad);
    ASSERT_EQ(quads.size(), 1u) << "a line: its outline";
    EXPECT_FALSE(quads[0].record.filled);
    label->size = Vector2(0.5f, 0.5f);
    quads = DrawTree(Draw::kQuad);
    ASSERT_EQ(quads.size(), 2u);
    EXPECT_TRUE(quads[0].record.filled);
}

TEST_F(HUDComponent, AComponentOffTheViewIsCulledWithItsChildrenUnlessItsOriginBringsItIn) {
    // A centred container at x = 2 with width 1 runs from 1.5 to 2.5, past the view's right edge
    // at 1. A child's coordinates run from -1 to 1 across its container, so this child is centred
    // on 1.5, is 1 wide and begins at 1, which the second half shows to count as in view. It is
    // still not drawn, because culling the container takes its children along.
    HUDElement* container = NewComponent(tree, kComponentTypeContainer, 2.0f, 0.0f, 1.0f, 0.5f);
    HUDElement* child = NewComponent(tree, kComponentTypePicture, -1.0f, 0.0f, 2.0f, 2.0f);
    ASSERT_TRUE(container->AddChild(child));
    EXPECT_TRUE(DrawTree(Draw::kQuad).empty()) << "l = 1.5";
    // With this origin the position names the right edge instead of the centre, so the container
    // moves to 1 through 2. Touching the view's edge at 1 is enough to be drawn.
    container->origin = kOriginRight;
    const auto quads = DrawTree(Draw::kQuad);
    ASSERT_EQ(quads.size(), 2u) << "l = 1, r = 2: the container and its child";
    EXPECT_FLOAT_EQ(quads[0].record.p0.x, 1.0f);
    EXPECT_FLOAT_EQ(quads[0].record.p1.x, 2.0f);
}

// The origin names the edge or corner of the rectangle that sits at the position; an axis it does
// not name stays centred. With x = 0.2 and width 0.4, the right origin gives 0.2 - 0.4 = -0.2 to
// 0.2, the left one 0.2 to 0.6. The last case, 9, is no known origin and is expected to behave
// like the centre.
TEST_F(HUDComponent, EachOriginPlacesItsRectangle) {
    HUDElement* picture = NewComponent(tree, kComponentTypePicture, 0.2f, 0.1f, 0.4f, 0.2f);
    const struct {
        uint8_t origin;
        float l, b, r, t;
    } cases[] = {
        {kOriginCenter, 0.0f, 0.0f, 0.4f, 0.2f},      {kOriginLeft, 0.2f, 0.0f, 0.6f, 0.2f},
        {kOriginRight, -0.2f, 0.0f, 0.2f, 0.2f},      {kOriginTop, 0.0f, -0.1f, 0.4f, 0.1f},
        {kOriginBottom, 0.0f, 0.1f, 0.4f, 0.3f},      {kOriginTopLeft, 0.2f, -0.1f, 0.6f, 0.1f},
        {kOriginTopRight, -0.2f, -0.1f, 0.2f, 0.1f},  {kOriginBottomLeft, 0.2f, 0.1f, 0.6f, 0.3f},
        {kOriginBottomRight, -0.2f, 0.1f, 0.2f, 0.3f}, {9, 0.0f, 0.0f, 0.4f, 0.2f},
    };
    for (const auto& c : cases) {
        picture->origin = c.origin;
        const auto quads = DrawTree(Draw::kQuad);
        ASSERT_EQ(quads.size(), 1u);
        const Draw& d = quads[0].record;
        // The edges come from sums of floats such as 0.2 - 0.4, so they are compared with a
        // tolerance. The origin is printed as an int because a uint8_t would be streamed as a
        // character.
        EXPECT_NEAR(d.p0.x, c.l, 1e-6f) << int(c.origin);
        EXPECT_NEAR(d.p0.y, c.b, 1e-6f) << int(c.origin);
        EXPECT_NEAR(d.p1.x, c.r, 1e-6f) << int(c.origin);
        EXPECT_NEAR(d.p1.y, c.t, 1e-6f) << int(c.origin);
    }
}

TEST_F(HUDComponent, AClippingContainerCutsItsChildOnTheSideItOverhangs) {
    HUDElement* container = NewComponent(tree, kComponentTypeContainer, 0.0f, 0.0f, 1.0f, 1.0f);
    // A colour with zero alpha draws no quad, so the children's quads are the only ones and can be
    // addressed by index in the order they were added.
    container->backgroundColor = 0;
    // The meaning of this flag depends on the component's kind: on a container it turns on
    // clipping, on an edit it hides the characters.
    container->kindFlags |= kHUDKindFlagSecondary;
    // The child's centre at the container's right edge (0.5), 0.25 wide: half of it outside.
    HUDElement* child = NewComponent(tree, kComponentTypePicture, 1.0f, 0.0f, 0.5f, 0.5f);
    // Centred on the container's bottom edge at -0.5 and 0.25 high, so its lower half is outside.
    HUDElement* below = NewComponent(tree, kComponentTypePicture, 0.0f, -1.0f, 0.5f, 0.5f);
    ASSERT_TRUE(container->AddChild(child));
    ASSERT_TRUE(container->AddChild(below));
    auto quads = DrawTree(Draw::kQuad);
    ASSERT_EQ(quads.size(), 2u);
    // Clip values are fractions of the clipped component's own size, not view units: 0.125 of the
    // child's 0.25 lies outside, which gives 0.5. Sides that do not overhang stay at 0.
    EXPECT_FLOAT_EQ(quads[0].record.clipRight, 0.5f);
    EXPECT_FLOAT_EQ(quads[0].record.clipLeft, 0.0f);
    EXPECT_FLOAT_EQ(quads[1].record.clipBottom, 0.5f);
    EXPECT_FLOAT_EQ(quads[1].record.clipTop, 0.0f);
    // Without the clip flag the children are drawn whole.
    container->kindFlags = 0;
    quads = DrawTree(Draw::kQuad);
    ASSERT_EQ(quads.size(), 2u);
    EXPECT_FLOAT_EQ(quads[0].record.clipRight, 0.0f);
}

TEST_F(HUDComponent, AProgressShowsItsValueFromLeftToRight) {
    HUDElement* progress = NewComponent(tree, kComponentTypeProgress, 0.0f, 0.0f, 1.0f, 1.0f);
    // The value runs from 0 to 255. At 0 the bar has no extent and even its background quad is
    // left out; at 255 the quad is drawn with nothing clipped.
    progress->progressValue = 0;
    EXPECT_TRUE(DrawTree(Draw::kQuad).empty());
    progress->progressValue = 255;
    auto quads = DrawTree(Draw::kQuad);
    ASSERT_EQ(quads.size(), 1u);
    EXPECT_FLOAT_EQ(quads[0].record.clipRight, 0.0f);
    // 51 / 255 is 0.2, so a bar that fills upwards keeps its lower fifth and has 0.8 of its height
    // clipped from the top. The quad itself keeps its full size; the value only changes the clip.
    progress->progressValue = 51;
    progress->barType = 2;  // bottom to top
    quads = DrawTree(Draw::kQuad);
    ASSERT_EQ(quads.size(), 1u);
    EXPECT_FLOAT_EQ(quads[0].record.clipTop, 0.8f);
}

TEST_F(HUDComponent, ASecureEditDrawsOneStarPerCharacter) {
    HUDElement* edit = NewComponent(tree, kComponentTypeEdit, 0.0f, 0.0f, 1.0f, 0.2f);
    edit->kindFlags |= kHUDKindFlagSecondary;
    edit->text = String("abc");
    auto texts = DrawTree(Draw::kText);
    ASSERT_FALSE(texts.empty());
    // A text's shadow, when there is one, is drawn before the text, so the last record is the text
    // itself.
    EXPECT_EQ(texts.back().text, "***");
    edit->text = String("\xC3\xA9\xE2\x82\xAC");  // two characters in five bytes
    // This encoding makes the stars count characters and not bytes: C3 A9 is one UTF-8 character
    // and E2 82 AC the other, hence two stars for five bytes.
    edit->textEncoding = 1;
    texts = DrawTree(Draw::kText);
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back().text, "**");
    // Masking happens only while drawing. The element keeps its real text, so clearing the flag
    // brings the same bytes back.
    edit->kindFlags = 0;
    texts = DrawTree(Draw::kText);
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back().text, "\xC3\xA9\xE2\x82\xAC");
}

TEST_F(HUDComponent, TheFocusedEditShowsItsCursorAndMarkers) {
    HUDElement* edit = NewComponent(tree, kComponentTypeEdit, 0.0f, 0.0f, 1.0f, 0.2f);
    edit->flags |= kHUDElementActive | kHUDElementFocusable;
    edit->text = String("hello");
    edit->editCursor = 3;
    edit->editMarkers[0] = 1;
    edit->editMarkers[1] = 4;
    // A shadow colour with a non-zero alpha makes the renderer draw a separate shadow text first,
    // which is why two records are expected for one edit.
    tree->SetDefaultTextShadowColor(0x00000080u);
    auto texts = DrawTree(Draw::kText);
    ASSERT_EQ(texts.size(), 2u) << "shadow, then the text";
    // 0xFFFF stands for no cursor or no marker. The shadow carries neither, otherwise both would
    // be drawn twice.
    EXPECT_EQ(texts[0].record.cursor, 0xFFFF);
    EXPECT_EQ(texts[0].record.markers[0], 0xFFFF);
    EXPECT_EQ(texts[1].record.cursor, 0xFFFF) << "no focus, no cursor";
    // The markers do not depend on the focus; only the cursor does.
    EXPECT_EQ(texts[1].record.markers[0], 1);
    EXPECT_EQ(texts[1].record.markers[1], 4);
    ASSERT_TRUE(tree->SetFocus(edit));
    texts = DrawTree(Draw::kText);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[1].record.cursor, 3);
    // The mask leaves out the low byte, which is the alpha, so only the cursor's white is checked
    // and its opacity is left open.
    EXPECT_EQ(texts[1].record.cursorColor & 0xFFFFFF00u, 0xFFFFFF00u);
}

TEST_F(HUDComponent, AListScrolledIntoItsFirstRowClipsThatRow) {
    HUDElement* list = NewComponent(tree, kComponentTypeList, 0.0f, 0.0f, 1.0f, 1.0f);
    list->backgroundColor = 0;
    for (int i = 0; i < 16; ++i) list->AddListItem(String(("item " + std::to_string(i)).c_str()), nullptr);
    // 16 rows of 1/8: the content is two list heights; a quarter of the first row above the top edge.
    list->SetListVerticalScrollPos(0.015625f);
    float hidden = 0.0f;
    ASSERT_EQ(list->GetListFirstVisibleItem(hidden), 0);
    ASSERT_FLOAT_EQ(hidden, 0.25f);
    const auto quads = DrawTree(Draw::kQuad);
    // Track middle, two arrows, thumb middle, then the rows.
    ASSERT_GT(quads.size(), 4u);
    const Draw& firstRow = quads[4].record;
    // The clip is the hidden fraction of the row, the same 0.25 that GetListFirstVisibleItem
    // reports. The row's rectangle is not shortened; it still starts above the list's top at 0.5
    // and reaches 0.53125.
    EXPECT_FLOAT_EQ(firstRow.clipTop, 0.25f);
    EXPECT_EQ(firstRow.color, list->listItemsBackgroundColorEven);
    EXPECT_NEAR(firstRow.p1.y, 0.5f + 0.125f * 0.25f, 1e-6f) << "its top a quarter row above the list";
    EXPECT_FLOAT_EQ(quads[5].record.clipTop, 0.0f);
    const auto texts = DrawTree(Draw::kText);
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts[0].text, "item 0");
    // The row's text has to be clipped by the same fraction as its background, or it would stick
    // out above the list.
    EXPECT_FLOAT_EQ(texts[0].record.clipTop, 0.25f);
}

TEST_F(HUDComponent, ASliderWithEqualBoundsDrawsItsThumbAtTheStart) {
    HUDElement* slider = NewComponent(tree, kComponentTypeSlider, 0.0f, 0.0f, 1.0f, 0.2f);
    slider->backgroundColor = 0;
    hud->SetAspectForTests(1.0f);
    // With equal bounds the usual fraction (value - min) / (max - min) would be 0 / 0. The thumb
    // is expected at the start, its left side on the slider's left edge at -0.5.
    slider->sliderRangeMin = slider->sliderRangeMax = slider->sliderValue = 40;
    auto quads = DrawTree(Draw::kQuad);
    ASSERT_EQ(quads.size(), 1u);
    EXPECT_NEAR(quads[0].record.p0.x, -0.5f, 1e-6f);
    // At the top of its range the thumb ends at the right edge.
    slider->sliderRangeMax = 50;
    // Now (50 - 40) / (50 - 40) = 1. It is the thumb's right side that meets 0.5, so the travel
    // has to leave room for the thumb's own width.
    slider->sliderValue = 50;
    quads = DrawTree(Draw::kQuad);
    ASSERT_EQ(quads.size(), 1u);
    EXPECT_NEAR(quads[0].record.p1.x, 0.5f, 1e-6f);
}

TEST_F(HUDComponent, AWaveAtZeroDrawsNothing) {
    HUDElement* container = NewComponent(tree, kComponentTypeContainer, 0.0f, 0.0f, 1.0f, 1.0f);
    HUDElement* child = NewComponent(tree, kComponentTypePicture, 0.0f, 0.0f, 1.0f, 1.0f);
    ASSERT_TRUE(container->AddChild(child));
    Waveform* wave = container->GetOrCreateOpacityWave();
    ASSERT_NE(wave, nullptr);
    EXPECT_EQ(DrawTree(Draw::kQuad).size(), 2u) << "a new wave is constant 1";
    // Only the container has a wave. At zero the child disappears too, so the wave's value reaches
    // the children as well.
    wave->amplitude = 0.0f;
    EXPECT_TRUE(DrawTree(Draw::kQuad).empty());
    // Half the wave halves the opacity.
    wave->amplitude = 0.5f;
    const auto quads = DrawTree(Draw::kQuad);
    ASSERT_EQ(quads.size(), 2u);
    // The child's colour has an alpha of 0.8, which counts twice, and the container's wave adds
    // 0.5: 255 x 0.8 x 0.4 = 81.6, cut to 81.
    EXPECT_EQ(quads[1].record.color & 0xFFu, static_cast<uint32_t>(255.0f * 0.8f * (0.5f * 0.8f)));
}

}  // namespace

TEST_F(HUDComponent, AVideoCaptureComponentShowsTheFrameOnlyWhileACameraDeliversOne) {
    // This platform's capture: the component draws its background and no picture.
    HUDElement* video = NewComponent(tree, kComponentTypeVideoCapture, 0.0f, 0.0f, 1.0f, 1.0f);
    video->backgroundColor = 0x204060FFu;
    auto quads = DrawTree(Draw::kQuad);
    ASSERT_EQ(quads.size(), 1u);
    EXPECT_EQ(quads[0].record.color, 0x204060FFu);
    EXPECT_EQ(quads[0].record.texture, nullptr);
    // The component made without a camera is removed first, so that the next one is created with
    // the frame source already in place and the quad count covers it alone.
    tree->DestroyComponent(video);

    // A camera delivering 320 x 240 frames: the capture texture over the background, scaled to the frame's part.
    VIDDevice* device = KernelServices::GetVideoDevice();
    ASSERT_NE(device, nullptr);
    VideoTestSupport::ScriptedFrameSource camera;
    device->GetPlatformLayer().SetFrameSource(&camera);
    camera.Deliver(320, 240, 0);
    video = NewComponent(tree, kComponentTypeVideoCapture, 0.0f, 0.0f, 1.0f, 1.0f);
    quads = DrawTree(Draw::kQuad);
    ASSERT_EQ(quads.size(), 2u);
    ASSERT_NE(quads[1].record.texture, nullptr);
    // The texture is larger than the frame: 512 and 256 are the next powers of two above 320 and
    // 240. The UV scale, 0.625 by 0.9375, keeps the unused rest of the texture out of the picture.
    EXPECT_EQ(quads[1].record.texture->GetWidth(), 512);
    EXPECT_EQ(quads[1].record.texture->GetHeight(), 256);
    EXPECT_FLOAT_EQ(quads[1].record.uvScale.x, 320.0f / 512.0f);
    EXPECT_FLOAT_EQ(quads[1].record.uvScale.y, 240.0f / 256.0f);
    // One rendered frame reads the camera once.
    EXPECT_EQ(camera.reads, 1);
    tree->DestroyComponent(video);
    // Destroying the only capture component also ends the capture.
    EXPECT_FALSE(device->IsCapturing());
    // The camera lives on this test's stack, so the device must let go of it before the test
    // returns.
    device->GetPlatformLayer().SetFrameSource(nullptr);
}
