// Full-screen pictures, stereoscopic views and the special renders over the recording GL library: where a picture
// goes and what it samples, each eye's camera values, viewport and stencil, and that every camera value and the
// viewport come back afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "EngineCore/HighLevel/Rendering/HUDRenderer.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "RenderingTestSupport.h"

namespace {

using namespace Nalvora::EngineCore;
using GLTestSupport::GLCall;
using RenderingTestSupport::RendererFixture;
using RenderingTestSupport::StepRecorder;

using RendererSpecialViews = RendererFixture;

// Checks views that change the camera or viewport for a while and put them back before returning,
// so the values in between can be seen only from inside a render. Hooks on the step recorder do
// this: at the start of each scene they copy camera and device values into a log passed as the
// user pointer. Tests then compare one log entry per eye, face, strip or tile with the expected
// values, and the camera and viewport with what they were before. Full-screen pictures are checked
// through their computed placement and the recorded GL draw calls.
TEST(FullScreenPicture, APictureKeepsItsAspectRatioAndSamplesOnlyItsPartOfTheTexture) {
    struct Case {
        const char* what;
        float picture[2], texture[2], target[2];
        // The corners are in clip space, where -1 to 1 spans the target. The scale is the share of
        // the texture that the picture fills.
        float low[2], high[2], uvScale[2];
    };
    // The first picture has aspect 2 on a 4:3 target, so it takes the full width and 1.3333 / 2 =
    // 0.6667 of the height. The second has aspect 0.5 and takes 0.5 / 1.3333 = 0.375 of the width.
    // The movie frame samples 640 / 1024 = 0.625 by 360 / 512 = 0.703125 of its texture. A picture
    // without size collapses to zero width instead of producing invalid numbers.
    const Case cases[] = {
        {"wider: bars above and below", {1024, 512}, {1024, 512}, {800, 600}, {-1, -0.6666667f}, {1, 0.6666667f},
         {1, 1}},
        {"narrower: bars at the sides", {512, 1024}, {512, 1024}, {800, 600}, {-0.375f, -1}, {0.375f, 1}, {1, 1}},
        {"the window's own aspect fills it", {400, 300}, {400, 300}, {800, 600}, {-1, -1}, {1, 1}, {1, 1}},
        {"a movie frame in a larger texture", {640, 360}, {1024, 512}, {640, 360}, {-1, -1}, {1, 1},
         {0.625f, 0.703125f}},
        {"no picture size: no division by zero", {0, 0}, {0, 0}, {800, 600}, {-0.0f, -1}, {0.0f, 1}, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Renderer::FullScreenPicture p = Renderer::PlaceFullScreenPicture(
            c.picture[0], c.picture[1], c.texture[0], c.texture[1], c.target[0], c.target[1], 1.0f);
        EXPECT_NEAR(p.low.x, c.low[0], 1e-5f);
        EXPECT_NEAR(p.low.y, c.low[1], 1e-5f);
        EXPECT_NEAR(p.high.x, c.high[0], 1e-5f);
        EXPECT_NEAR(p.high.y, c.high[1], 1e-5f);
        EXPECT_NEAR(p.uvScale.x, c.uvScale[0], 1e-5f);
        EXPECT_NEAR(p.uvScale.y, c.uvScale[1], 1e-5f);
    }
}

TEST_F(RendererSpecialViews, AFullScreenTextureDrawsTheBlackFrameAndThePictureAndRestoresTheViewport) {
    GFXRenderTarget* target = device->GetRenderTarget();
    // Only part of the target is set as viewport, so a reset to the full target instead of a real
    // restore would be noticed.
    target->SetViewport(0.25f, 0.0f, 0.5f, 0.5f);
    gl->gl.ClearCalls();
    EXPECT_TRUE(renderer->RenderFullScreenTexture(NewTexture()));
    EXPECT_EQ(gl->gl.CallsNamed("glDrawArrays").size(), 2u) << "the black frame, then the picture";
    EXPECT_FALSE(device->IsInScene());
    EXPECT_FLOAT_EQ(target->GetViewport()[0], 0.25f);
    EXPECT_FLOAT_EQ(target->GetViewport()[3], 0.5f);

    gl->gl.ClearCalls();
    // A null movie is accepted: the call succeeds, and the black frame still replaces what was on
    // screen.
    EXPECT_TRUE(renderer->RenderFullScreenMovie(nullptr));
    EXPECT_EQ(gl->gl.CallsNamed("glDrawArrays").size(), 1u) << "only the black frame without a movie";

    // A scene that cannot begin draws nothing and still gives the viewport back.
    ASSERT_TRUE(device->BeginScene(0, 0, 0));
    gl->gl.ClearCalls();
    renderer->RenderFullScreenTexture(NewTexture());
    EXPECT_TRUE(gl->gl.CallsNamed("glDrawArrays").empty());
    EXPECT_FLOAT_EQ(target->GetViewport()[0], 0.25f);
    EXPECT_FLOAT_EQ(target->GetViewport()[2], 0.5f);
    device->EndScene();
}

// What one eye's Render saw: the device's eye, the viewport and the camera's values.
struct EyeView {
    uint8_t eye;
    float viewport[4];
    float aspectFactor, eyeShift, convergence, offsetX;
    Vector3 translation;
    float warpEyeX;
    float hudScale;
    // Filled at a later step than the other fields, so they start at zero in case that step is not
    // reached.
    uint32_t stencilTest = 0, stencilFunc = 0, stencilRef = 0;
};

// The hook gets only the renderer and this pointer, so the log has to carry the camera to read.
// Entries follow render order: left eye first, then right.
struct EyeLog {
    Object* camera;
    std::vector<EyeView> eyes;
};

// Works in two stages for each eye. The begin-scene step adds a new entry with the camera and
// viewport values; the later collection step completes the last entry with the stencil state,
// which is not set up yet when the scene begins. The check for an empty log guards the access to
// the last entry.
void RecordEye(Renderer& renderer, Renderer::Step step, uint32_t, void* user) {
    EyeLog* log = static_cast<EyeLog*>(user);
    if (step == Renderer::kStepCollectVisibleObjects && !log->eyes.empty()) {
        // The scene pass's stencil state, set just before the collection.
        const GFXDeviceContext* context = GFXDeviceContext::GetCurrent();
        EyeView& v = log->eyes.back();
        v.stencilTest = context->GetDesiredState(kGFXStateStencilTestEnable);
        v.stencilFunc = context->GetDesiredState(kGFXStateStencilFunc);
        v.stencilRef = context->GetDesiredState(kGFXStateStencilRef);
        return;
    }
    if (step != Renderer::kStepBeginScene) return;
    ObjectCameraAttributes* a = log->camera->GetCameraAttributes();
    EyeView v;
    v.eye = renderer.GetGraphicDevice()->GetStereoEye();
    for (int i = 0; i < 4; ++i) v.viewport[i] = renderer.GetGraphicDevice()->GetRenderTarget()->GetViewport()[i];
    v.aspectFactor = a->GetAspectRatioScale();
    v.eyeShift = a->GetStereoEyeShift();
    v.convergence = a->GetStereoConvergence();
    v.offsetX = a->GetCenterOffsetX();
    v.translation = log->camera->GetTransform().GetTranslation(kParentSpace);
    v.warpEyeX = a->GetStereoBlock()[4];
    // Falls back to 1, the unscaled value, when there is no HUD renderer.
    v.hudScale = renderer.GetHUDRenderer() != nullptr ? renderer.GetHUDRenderer()->GetScale2D() : 1.0f;
    log->eyes.push_back(v);
}

TEST_F(RendererSpecialViews, EachEyeGetsItsViewportCameraValuesAndStencilAndTheCameraComesBackExactly) {
    // Without a HUD renderer the recorded scale would be only the fallback, and the restore check
    // at the end of the loop would go through a null pointer.
    ASSERT_NE(renderer->GetHUDRenderer(), nullptr);
    ObjectCameraAttributes* attributes = camera->GetCameraAttributes();
    // Starting from a factor other than 1 shows that the mode's factor is multiplied in rather
    // than replacing it: mode 1 gives 1.25 * 0.5 = 0.625.
    attributes->SetAspectRatioScale(1.25f);

    StereoscopicSettings settings{};
    // Each eye moves by half the separation, so 2 gives -1 for the left eye and +1 for the right.
    settings.separation = 2.0f;
    settings.convergence = 5.0f;
    settings.centerOffset[0] = 0.1f;
    settings.distortion[0] = 1.0f;
    settings.scale[0] = settings.scale[1] = 1.0f;

    struct Case {
        uint8_t mode;
        float aspect;
        float leftViewport[4], rightViewport[4];
        size_t clears;  // glClear calls with clear set
    };
    // Modes 1 and 5 put the eyes side by side, but only mode 1 corrects the aspect. Mode 2 stacks
    // them with the left eye in the upper half. Modes 3 and 4 let both eyes share the full target
    // through the stencil, and clear once so that the left eye's pixels survive the right eye's
    // render.
    const Case cases[] = {
        {0, 1.0f, {0, 0, 1, 1}, {0, 0, 1, 1}, 2},
        {1, 0.5f, {0, 0, 0.5f, 1}, {0.5f, 0, 0.5f, 1}, 2},
        {2, 2.0f, {0, 0.5f, 1, 0.5f}, {0, 0, 1, 0.5f}, 2},
        {3, 1.0f, {0, 0, 1, 1}, {0, 0, 1, 1}, 1},
        {4, 1.0f, {0, 0, 1, 1}, {0, 0, 1, 1}, 1},
        {5, 1.0f, {0, 0, 0.5f, 1}, {0.5f, 0, 0.5f, 1}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.mode));
        settings.mode = c.mode;
        EyeLog log{camera, {}};
        StepRecorder steps;
        steps.onStep = &RecordEye;
        steps.onStepUser = &log;
        // Cleared for each mode, so the clear and stencil calls found below belong to one stereo
        // render.
        gl->gl.ClearCalls();
        EXPECT_TRUE(renderer->RenderStereoscopic(scene, settings, true));

        // Stops the test here if an eye is missing, because the next lines index both entries.
        ASSERT_EQ(log.eyes.size(), 2u);
        const EyeView& l = log.eyes[0];
        const EyeView& r = log.eyes[1];
        EXPECT_EQ(l.eye, 1);
        EXPECT_EQ(r.eye, 2);
        for (int i = 0; i < 4; ++i) {
            EXPECT_FLOAT_EQ(l.viewport[i], c.leftViewport[i]);
            EXPECT_FLOAT_EQ(r.viewport[i], c.rightViewport[i]);
        }
        EXPECT_FLOAT_EQ(l.aspectFactor, 1.25f * c.aspect);
        EXPECT_FLOAT_EQ(r.aspectFactor, 1.25f * c.aspect);
        // The HUD scale follows the mode's factor alone, without the camera's own 1.25.
        EXPECT_FLOAT_EQ(l.hudScale, c.aspect);
        EXPECT_FLOAT_EQ(l.eyeShift, -1.0f);
        EXPECT_FLOAT_EQ(r.eyeShift, 1.0f);
        EXPECT_FLOAT_EQ(l.convergence, 5.0f);
        // The centre offset is mirrored between the eyes: 0.1 for the left, -0.1 for the right.
        EXPECT_FLOAT_EQ(l.offsetX, 0.1f);
        EXPECT_FLOAT_EQ(r.offsetX, -0.1f);
        // Entry 4 is the horizontal eye centre. It sits at a quarter of the width for the left eye
        // and three quarters for the right in all six modes, even where each eye has the full
        // viewport.
        EXPECT_FLOAT_EQ(l.warpEyeX, 0.25f);
        EXPECT_FLOAT_EQ(r.warpEyeX, 0.75f);
        EXPECT_NEAR(l.translation.x, -1.0f, 1e-6f);
        EXPECT_NEAR(r.translation.x, 1.0f, 1e-6f);

        EXPECT_EQ(gl->gl.CallsNamed("glClear").size(), c.clears);
        const bool interleaved = c.mode == 3 || c.mode == 4;
        const std::vector<std::string> stencil = gl->gl.CallsNamed("glStencilFunc");
        // With GL_NEVER no fragment passes the stencil test, so such a draw can change the stencil
        // buffer but not the colour. That makes this call a reliable sign of the pattern being
        // written.
        const bool maskDrawn =
            std::find(stencil.begin(), stencil.end(), GLCall("glStencilFunc", GL_NEVER, 1, 1)) != stencil.end();
        EXPECT_EQ(maskDrawn, interleaved) << "the interleave pattern is written before the eyes";
        EXPECT_EQ(l.stencilTest, interleaved ? 1u : 0u);
        EXPECT_EQ(r.stencilTest, interleaved ? 1u : 0u);
        if (interleaved) {
            // Both eyes draw the full target, and the equal comparison with a different reference
            // value confines each to its own pixels.
            EXPECT_EQ(l.stencilFunc, uint32_t(kGFXCompareEqual));
            EXPECT_EQ(l.stencilRef, 0u) << "left eye where the pattern holds 0";
            EXPECT_EQ(r.stencilRef, 1u) << "right eye where it holds 1";
        }

        // Afterwards: exactly the old translation and factor, no stereo values, the children current.
        const Vector3 t = camera->GetTransform().GetTranslation(kParentSpace);
        // Compared without tolerance, so even a small rounding error left by moving the camera out
        // and back would fail.
        EXPECT_EQ(t.x, 0.0f);
        EXPECT_EQ(t.z, 10.0f);
        EXPECT_EQ(attributes->GetAspectRatioScale(), 1.25f);
        EXPECT_EQ(attributes->GetStereoEyeShift(), 0.0f);
        EXPECT_EQ(attributes->GetStereoConvergence(), 0.0f);
        EXPECT_EQ(attributes->GetCenterOffsetX(), 0.0f);
        // The settings asked for a distortion of 1, so a zero here shows that the block was reset
        // after the second eye.
        EXPECT_EQ(attributes->GetStereoBlock()[0], 0.0f);
        EXPECT_FALSE(camera->GetTransform().IsDirty());
        EXPECT_NEAR(camera->GetTransform().GetGlobalTranslation().x, 0.0f, 1e-6f);
        EXPECT_EQ(device->GetStereoEye(), 0);
        EXPECT_EQ(renderer->GetStereoscopicMode(), 0);
        EXPECT_FLOAT_EQ(renderer->GetHUDRenderer()->GetScale2D(), 1.0f);
        EXPECT_FLOAT_EQ(device->GetRenderTarget()->GetViewport()[2], 1.0f);
    }
}

// The camera's rotation's forward axis (-z turned) as seen at the start of each Render.
struct ForwardLog {
    Object* camera;
    std::vector<Vector3> forwards;
    std::vector<float> viewRectangles;  // x0, y0, x1, y1 per render
};

// Adds one forward vector and one view rectangle for each scene begun, so the length of the log
// also tells how many renders took place.
void RecordForward(Renderer&, Renderer::Step step, uint32_t, void* user) {
    if (step != Renderer::kStepBeginScene) return;
    ForwardLog* log = static_cast<ForwardLog*>(user);
    const Quaternion q = log->camera->GetTransform().GetRotation(kParentSpace);
    // -z rotated by q.
    const Vector3 v(0.0f, 0.0f, -1.0f);
    const Vector3 u(q.x, q.y, q.z);
    // Rotates v by a unit quaternion without building a matrix: t is twice u cross v, and the
    // result is v + w * t + u cross t. For the identity rotation t is zero and the result stays
    // (0, 0, -1).
    const Vector3 t = Cross(u, v) * 2.0f;
    log->forwards.push_back(v + t * q.w + Cross(u, t));
    const float* r = log->camera->GetCameraAttributes()->GetViewRectangle();
    // Four floats are appended each time, so the rectangle of render n starts at index 4 * n.
    log->viewRectangles.insert(log->viewRectangles.end(), r, r + 4);
}

TEST_F(RendererSpecialViews, CubeFacesAndPanoramaStripsLookTheirWaysAndEverythingComesBack) {
    ObjectCameraAttributes* attributes = camera->GetCameraAttributes();
    Quaternion down;
    // The tilt matters: the level strips and the straight up and down faces checked below can only
    // come out if the renderer takes the camera's pitch out.
    down.SetEulerAngles(-0.7f, 0.3f, 0.0f);  // looking down and a little to the side
    camera->GetTransform().SetRotation(down, kParentSpace);
    const float fieldOfView = attributes->GetFieldOfView();
    GFXRenderTarget* target = device->GetRenderTarget();
    // An uneven viewport, so that each of its four values has to be restored to pass the last
    // check.
    target->SetViewport(0.1f, 0.2f, 0.5f, 0.6f);

    ForwardLog log{camera, {}, {}};
    StepRecorder steps;
    steps.onStep = &RecordForward;
    steps.onStepUser = &log;
    for (uint32_t face = 0; face < 6; ++face) EXPECT_TRUE(renderer->RenderCubeFace(scene, face, true));
    ASSERT_EQ(log.forwards.size(), 6u);
    const auto dot = [](const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; };
    // The vectors have unit length, so a dot product of -1 means exactly opposite directions.
    EXPECT_NEAR(dot(log.forwards[1], log.forwards[3]), -1.0f, 1e-5f) << "faces 1 and 3 look opposite ways";
    EXPECT_NEAR(dot(log.forwards[0], log.forwards[2]), -1.0f, 1e-5f);
    // Only the axis is checked here, not which of the two faces looks up.
    EXPECT_NEAR(std::fabs(log.forwards[4].y), 1.0f, 1e-5f) << "face 4 looks up or down";
    EXPECT_NEAR(log.forwards[4].y, -log.forwards[5].y, 1e-5f) << "faces 4 and 5 the other ways";

    log.forwards.clear();
    EXPECT_TRUE(renderer->RenderPanoramaStrips(scene));
    // Four strips, each a render of its own; strips 0 and 2 must look opposite ways.
    ASSERT_EQ(log.forwards.size(), 4u);
    for (const Vector3& f : log.forwards) EXPECT_NEAR(f.y, 0.0f, 1e-5f) << "every strip is level";
    EXPECT_NEAR(dot(log.forwards[0], log.forwards[2]), -1.0f, 1e-5f);

    // The six faces and four strips have already added ten rectangles, so the list is emptied to
    // leave only the region's.
    log.viewRectangles.clear();
    EXPECT_TRUE(renderer->RenderRegion(scene, 0.25f, 0.5f, 0.75f, 1.0f, true));
    EXPECT_EQ(log.viewRectangles, (std::vector<float>{0.25f, 0.5f, 0.75f, 1.0f}));

    const Quaternion after = camera->GetTransform().GetRotation(kParentSpace);
    // The rotation is compared with a small tolerance, while field of view, view rectangle and
    // viewport must match exactly.
    EXPECT_NEAR(after.x, down.x, 1e-6f);
    EXPECT_NEAR(after.y, down.y, 1e-6f);
    EXPECT_NEAR(after.w, down.w, 1e-6f);
    EXPECT_EQ(attributes->GetFieldOfView(), fieldOfView);
    EXPECT_EQ(attributes->GetViewRectangle()[2], 1.0f);
    const float* viewport = target->GetViewport();
    EXPECT_EQ((std::vector<float>(viewport, viewport + 4)), (std::vector<float>{0.1f, 0.2f, 0.5f, 0.6f}));
}

TEST_F(RendererSpecialViews, APixelBufferPictureIsTiledWhenLargerThanTheTargetAndATooSmallBufferIsRefused) {
    GFXRenderTarget* target = device->GetRenderTarget();
    // The cases are built from the target's actual size, so they hold for whatever size the
    // fixture uses.
    const uint16_t W = target->GetWidth();
    const uint16_t H = target->GetHeight();
    struct Case {
        const char* what;
        uint16_t width, height;
        size_t renders;
        std::vector<float> viewRectangles;  // x0 of each tile
    };
    // A picture 2.5 times as wide as the target needs three columns, since the count is rounded
    // up. Each tile covers a third of the view, starting at 0, 1/3 and 2/3.
    const Case cases[] = {
        {"the target's size: once without tiles", W, H, 1, {0.0f}},
        {"2.5 widths: three columns", uint16_t(W * 5 / 2), H, 3, {0.0f, 1.0f / 3.0f, 2.0f / 3.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GFXPixelBuffer* buffer = nullptr;
        // The buffer holds exactly width times height pixels, the smallest size that must still be
        // accepted.
        ASSERT_TRUE(GFXPixelBuffer::Create(uint32_t(c.width) * c.height, kGFXPixelBufferFormatRGBA, &buffer));
        ForwardLog log{camera, {}, {}};
        StepRecorder steps;
        steps.onStep = &RecordForward;
        steps.onStepUser = &log;
        EXPECT_TRUE(renderer->RenderToPixelBuffer(scene, c.width, c.height, buffer));
        EXPECT_EQ(log.forwards.size(), c.renders);
        // The count check above does not stop the test, so the loop also stays within the
        // rectangles actually recorded. Index 4 * i is the left edge of tile i.
        for (size_t i = 0; i < c.viewRectangles.size() && 4 * i < log.viewRectangles.size(); ++i) {
            EXPECT_FLOAT_EQ(log.viewRectangles[4 * i], c.viewRectangles[i]);
        }
        EXPECT_EQ(camera->GetCameraAttributes()->GetViewRectangle()[2], 1.0f);
        buffer->Release();
    }

    // A destination one pixel short, or no destination, is refused before anything is drawn.
    GFXPixelBuffer* small = nullptr;
    // A picture of three widths needs 3 * W * H pixels and this buffer has one fewer, so it sits
    // right at the edge of the size check.
    ASSERT_TRUE(GFXPixelBuffer::Create(uint32_t(W) * 3 * H - 1, kGFXPixelBufferFormatRGB, &small));
    StepRecorder steps;
    EXPECT_FALSE(renderer->RenderToPixelBuffer(scene, uint16_t(W * 3), H, small));
    EXPECT_FALSE(renderer->RenderToPixelBuffer(scene, W, H, nullptr));
    // No step was reported for either call, so the refusal comes before any render begins rather
    // than after some tiles.
    EXPECT_TRUE(steps.entries.empty());
    small->Release();
}

}  // namespace
