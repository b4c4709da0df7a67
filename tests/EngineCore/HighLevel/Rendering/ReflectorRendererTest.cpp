// The reflector pass over the recording GL library: which reflectors get their maps, and for each map the render
// camera's pose, aspect factor, clip planes and pass flags as the scene pass sees them.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectReflectorAttributes.h"
#include "EngineCore/HighLevel/Rendering/ReflectorRenderer.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceCaps.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "RenderingTestSupport.h"

namespace {

using namespace Nalvora::EngineCore;
using RenderingTestSupport::RendererFixture;
using RenderingTestSupport::StepRecorder;

// What the scene pass saw at the camera set-up of one map.
struct MapView {
    bool reflection;
    bool refraction;
    bool fogFromCaller;
    Vector3 position;
    Vector3 axes[3];
    float aspectFactor;
    float viewport[4];
    Plane nearPlane;  // frustum plane 5: the clip plane
    Plane farPlane;   // frustum plane 4
};

// A camera at (0, 5, 10) looking along -Z tilted 0.3 rad downwards; each map's view as the scene pass saw it once
// the render camera was set up.
class ReflectorViews : public RendererFixture {
protected:
    static constexpr float kTilt = 0.3f;

    void SetUp() override {
        RendererFixture::SetUp();
        Quaternion tilt;
        tilt.SetAxisAngle(Vector3(1.0f, 0.0f, 0.0f), kTilt);
        camera->GetTransform().SetRotation(tilt, kGlobalSpace);
        camera->GetCameraAttributes()->SetDistances(0.1f, 100.0f);
        MoveCamera(Vector3(0.0f, 5.0f, 10.0f));
        steps.onStep = &ReflectorViews::Record;
        steps.onStepUser = this;
    }

    void MoveCamera(const Vector3& position) {
        camera->GetTransform().SetTranslation(position, kGlobalSpace);
        camera->GetTransform().Update();
        camera->NotifyTransformChanged();
    }
    // A visible reflector lying in the plane y = 0, its mirror facing up (+Y), wide enough to fill the view, with
    // both maps (32 x 32).
    Object* NewReflector(Object* parent = nullptr) {
        Object* object = scene->CreateObject(kTypeReflector);
        object->SetFlags(object->GetFlags() | kObjectVisible);
        if (parent != nullptr) object->SetParent(parent, true);
        Quaternion up;
        up.SetAxisAngle(Vector3(1.0f, 0.0f, 0.0f), -1.5707964f);  // -Z turned to +Y
        object->GetTransform().SetRotation(up, kGlobalSpace);
        object->GetTransform().scale = Vector3(100.0f, 100.0f, 100.0f);
        object->GetTransform().flags |= kTransformFlagScale;
        object->GetTransform().Invalidate();
        object->GetTransform().Update();
        object->UpdateBoundingBox();
        ObjectReflectorAttributes* reflector = object->GetReflectorAttributes();
        reflector->SetReflectionRenderMap(NewRenderMap(32, 32));
        reflector->SetRenderMap(NewRenderMap(32, 32));
        return object;
    }
    // One frame, the camera's frustum made current first; the maps' views are collected.
    void Frame() {
        ASSERT_TRUE(renderer->SetupCamera(camera, nullptr, nullptr));
        views.clear();
        steps.Clear();
        ASSERT_TRUE(renderer->Render(scene, true));
    }

    static void Record(Renderer& r, Renderer::Step step, uint32_t, void* user) {
        ReflectorViews* self = static_cast<ReflectorViews*>(user);
        if (step != Renderer::kStepComputeVisibleSectors || !(r.IsReflectionPass() || r.IsRefractionPass())) return;
        const Object* renderCamera = r.GetReflectorRenderer()->GetRenderCamera();
        const Transform& transform = renderCamera->GetTransform();
        MapView view;
        view.reflection = r.IsReflectionPass();
        view.refraction = r.IsRefractionPass();
        view.fogFromCaller = r.IsFogFromCaller();
        view.position = transform.GetGlobalTranslation();
        view.axes[0] = Normalized(transform.GetGlobalXAxis());
        view.axes[1] = Normalized(transform.GetGlobalYAxis());
        view.axes[2] = Normalized(transform.GetGlobalZAxis());
        view.aspectFactor = renderCamera->GetCameraAttributes()->GetAspectRatioScale();
        for (int i = 0; i < 4; ++i) view.viewport[i] = r.GetGraphicDevice()->GetRenderTarget()->GetViewport()[i];
        view.nearPlane = r.GetViewFrustum().planes[5];
        view.farPlane = r.GetViewFrustum().planes[4];
        self->views.push_back(view);
    }

    StepRecorder steps;
    std::vector<MapView> views;
};

void ExpectVector(const Vector3& actual, const Vector3& expected) {
    EXPECT_NEAR(actual.x, expected.x, 1e-4f);
    EXPECT_NEAR(actual.y, expected.y, 1e-4f);
    EXPECT_NEAR(actual.z, expected.z, 1e-4f);
}

TEST_F(ReflectorViews, TheMirroredMapIsSeenFromBelowThePlaneTheSecondFromTheCamerasOwnPose) {
    Object* object = NewReflector();
    const Plane plane = object->GetReflectorAttributes()->GetWorldPlane();
    ExpectVector(plane.normal, Vector3(0.0f, 1.0f, 0.0f));
    object->GetReflectorAttributes()->SetReflectionPlaneBias(50.0f);
    Frame();
    ASSERT_EQ(views.size(), 2u);

    const MapView& mirrored = views[0];
    EXPECT_TRUE(mirrored.reflection);
    EXPECT_FALSE(mirrored.refraction);
    EXPECT_TRUE(mirrored.fogFromCaller);
    ExpectVector(mirrored.position, Vector3(0.0f, -5.0f, 10.0f));
    // Mirrored in y = 0 the camera looks up at the tilt it looked down with; negating Y keeps the basis
    // right-handed.
    const Vector3 y = Normalized(camera->GetTransform().GetGlobalYAxis());
    const Vector3 z = Normalized(camera->GetTransform().GetGlobalZAxis());
    ASSERT_NEAR(z.y, std::sin(kTilt), 1e-4f);  // -Z points down
    ExpectVector(mirrored.axes[0], Vector3(1.0f, 0.0f, 0.0f));
    ExpectVector(mirrored.axes[1], Vector3(0.0f, y.y, -y.z));
    ExpectVector(mirrored.axes[2], Vector3(0.0f, -z.y, z.z));
    EXPECT_GT(Dot(Cross(mirrored.axes[0], mirrored.axes[1]), mirrored.axes[2]), 0.99f);
    // Clipped to what lies above the plane, and to no farther than the plane distance above it.
    ExpectVector(mirrored.nearPlane.normal, Vector3(0.0f, 1.0f, 0.0f));
    EXPECT_NEAR(mirrored.nearPlane.d, 0.0f, 1e-4f);
    ExpectVector(mirrored.farPlane.normal, Vector3(0.0f, -1.0f, 0.0f));
    EXPECT_NEAR(mirrored.farPlane.d, 50.0f, 1e-4f);

    const MapView& second = views[1];
    EXPECT_FALSE(second.reflection);
    EXPECT_TRUE(second.refraction);
    ExpectVector(second.position, Vector3(0.0f, 5.0f, 10.0f));
    ExpectVector(second.axes[1], y);
    ExpectVector(second.axes[2], z);
    ExpectVector(second.nearPlane.normal, Vector3(0.0f, -1.0f, 0.0f));
    EXPECT_NEAR(second.nearPlane.d, 0.0f, 1e-4f);

    // Afterwards the frame's own pass has its flags and the camera's frustum back.
    EXPECT_FALSE(renderer->IsReflectionPass());
    EXPECT_FALSE(renderer->IsRefractionPass());
    EXPECT_FALSE(renderer->IsFogFromCaller());
    EXPECT_EQ(renderer->GetReflectorRenderer()->GetRenderCamera()->GetCameraAttributes()->GetRenderMap(), nullptr);
}

TEST_F(ReflectorViews, ACameraOnThePlaneOrBehindItRendersNeitherMap) {
    NewReflector();
    for (float y : {0.0f, -1.0f}) {
        MoveCamera(Vector3(0.0f, y, 10.0f));
        Frame();
        EXPECT_EQ(renderer->GetReflectorRenderer()->GetReflectors().GetCount(), 1u) << y;
        EXPECT_TRUE(views.empty()) << y;
    }
}

TEST_F(ReflectorViews, AReflectorWhoseParentIsHiddenRendersNone) {
    Object* parent = scene->CreateObject(0);
    parent->GetTransform().Update();
    NewReflector(parent);  // the parent has no visible bit
    Frame();
    EXPECT_EQ(renderer->GetReflectorRenderer()->GetReflectors().GetCount(), 0u);
    EXPECT_TRUE(views.empty());
    parent->SetFlags(parent->GetFlags() | kObjectVisible);
    Frame();
    EXPECT_EQ(views.size(), 2u);
}

TEST_F(ReflectorViews, AMapCopiedFromAHalfViewportGetsTheFramesAspectTimesTheCameras) {
    GFXDeviceCaps caps = device->GetCaps();
    caps.hasFramebufferObjects = 0;  // copy mode: drawn in the frame and copied out
    device->SetCapsForTests(caps);
    NewReflector();
    camera->GetCameraAttributes()->SetAspectRatioScale(1.25f);
    GFXRenderTarget* target = device->GetRenderTarget();
    ASSERT_EQ(target->GetWidth() * 3, target->GetHeight() * 4);  // 4:3, as 1024 x 768
    target->SetViewport(0.0f, 0.0f, 0.5f, 1.0f);
    Frame();
    ASSERT_EQ(views.size(), 2u);
    for (const MapView& view : views) {
        EXPECT_FLOAT_EQ(view.aspectFactor, 1.5f * 1.25f);
        EXPECT_FLOAT_EQ(view.viewport[2], std::fmin(1.0f, 32.0f / target->GetWidth()));
        EXPECT_FLOAT_EQ(view.viewport[3], std::fmin(1.0f, 32.0f / target->GetHeight()));
    }
    EXPECT_FLOAT_EQ(target->GetViewport()[2], 0.5f);
    EXPECT_FLOAT_EQ(target->GetViewport()[3], 1.0f);
}

TEST_F(ReflectorViews, ASceneWithoutReflectorsTakesNoFrameCopyAndDrawsNothingBeforeTheFrame) {
    GFXDeviceCaps caps = device->GetCaps();
    caps.copyFrameAroundPasses = 1;
    device->SetCapsForTests(caps);
    device->GetRenderTarget()->SetViewport(0.0f, 0.0f, 0.5f, 1.0f);
    Object* hidden = NewReflector();
    hidden->SetFlags(hidden->GetFlags() & ~kObjectVisible);
    size_t before = 0;
    size_t after = 0;
    struct Marks {
        GLTestSupport::GLRecorder* gl;
        size_t* before;
        size_t* after;
    } marks{&gl->gl, &before, &after};
    steps.onStep = [](Renderer&, Renderer::Step step, uint32_t, void* user) {
        Marks* m = static_cast<Marks*>(user);
        if (step == Renderer::kStepReflectors) *m->before = m->gl->Calls().size();
        if (step == Renderer::kStepBeginScene) *m->after = m->gl->Calls().size();
    };
    steps.onStepUser = &marks;
    Frame();
    EXPECT_EQ(renderer->GetReflectorRenderer()->GetReflectors().GetCount(), 0u);
    EXPECT_EQ(after, before);
}

}  // namespace
