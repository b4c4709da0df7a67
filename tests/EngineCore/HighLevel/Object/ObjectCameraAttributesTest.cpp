// The camera attributes: projections and their dirty cycle, the view kept with the owner, frustum margins, the
// sub-record of every version, copies, distortion maps and the occlusion state's query handles (over the
// recording GL library and for real under Xvfb).
#include <cmath>
#include <memory>

#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectAttributeSupport.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectCameraAttributes.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceTestSupport.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelMap.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "ObjectAttributesTestSupport.h"

// Last: the X headers' macros must not reach the headers above.
#include <GL/glx.h>

namespace ObjectCameraAttributesTestFile {

namespace {

using namespace ObjectAttributesTestSupport;
using TestFixtures::WarningCatcher;

class CameraTest : public AttributesFixture {
protected:
    void SetUp() override {
        AttributesFixture::SetUp();
        owner = Make(kTypeCamera);
        camera = owner->GetCameraAttributes();
        ASSERT_NE(camera, nullptr);
    }
    // A camera sub-record holding every field: view angle 0.5, distances 2 and 300, the render map "RT", then
    // motion blur 0.1 to velocity blur 0.8 in record order.
    static std::string FullRecord(float focusMax = 9999.0f, const char* map = "RT") {
        return FileBytes().Begin().F32(0.5f).F32(2.0f).F32(300.0f).Str(map).F32(0.1f).F32(0.2f).F32(3.0f)
            .F32(focusMax).F32(0.4f).F32(0.5f).F32(0.6f).F32(0.7f).F32(0.8f).End().Get();
    }

    Object* owner = nullptr;
    ObjectCameraAttributes* camera = nullptr;
};

TEST_F(CameraTest, ProjectionFromTheDefaultsAndTheScreenRotation) {
    EXPECT_EQ(camera->GetFlags(), 3u);
    camera->UpdateProjection(0.75f, 0);
    const Matrix44& p = camera->GetProjection();
    EXPECT_FLOAT_EQ(p.m[5], 2.4750868f);
    EXPECT_FLOAT_EQ(p.m[0], 1.8563151f);
    EXPECT_FLOAT_EQ(p.m[11], -1.0f);
    EXPECT_FLOAT_EQ(p.m[10], -(1000.0f + 0.1f) / (1000.0f - 0.1f));
    EXPECT_FLOAT_EQ(camera->GetExtendedProjection().m[10], -(2000.0f + 0.1f) / (2000.0f - 0.1f));
    EXPECT_EQ(camera->GetFlags(), 0u);
    EXPECT_FLOAT_EQ(camera->GetViewHeightFactor(), 2.0f / 2.4750868f);

    // A quarter turn of the screen swaps the aspect and turns the matrix about the view axis.
    camera->UpdateProjection(0.75f, 90);
    const Matrix44& turned = camera->GetProjection();
    EXPECT_NEAR(turned.m[0], 0.0f, 1e-5f);
    EXPECT_NEAR(turned.m[5], 0.0f, 1e-5f);
    EXPECT_NEAR(std::fabs(turned.m[1]), 1.3333333f * 2.4750868f, 1e-4f);
    EXPECT_NEAR(std::fabs(turned.m[4]), 2.4750868f, 1e-4f);
    EXPECT_FLOAT_EQ(camera->GetAspectRatio(), 0.75f);
    EXPECT_EQ(camera->GetScreenRotation(), 90);
}

TEST_F(CameraTest, NothingIsRebuiltWithoutAChangeAndMarginsMoveTheirPlaneOnly) {
    camera->UpdateProjection(0.75f, 0);
    const Frustum before = camera->GetFrustum();
    // Margins wait for the next view-projection update, which a repeated call does not make.
    camera->SetFrustumMargins(1.0f, 0.0f, 0.0f, -2.0f);
    camera->UpdateProjection(0.75f + 5e-7f, 0);
    for (int i = 0; i < kFrustumPlaneCount; ++i) EXPECT_EQ(camera->GetFrustum().planes[i].d, before.planes[i].d) << i;

    // A move below 1e-6 rebuilds nothing either.
    owner->GetTransform().SetTranslation(Vector3(5e-7f, 0.0f, 0.0f), kParentSpace);
    camera->OnTransformChanged();
    EXPECT_EQ(camera->GetView(), Matrix44());
    EXPECT_EQ(camera->GetFlags(), 0u);

    camera->MarkDirty();
    camera->UpdateProjection(0.75f, 0);
    for (int i = 0; i < kFrustumPlaneCount; ++i) {
        EXPECT_FLOAT_EQ(camera->GetFrustum().planes[i].d, before.planes[i].d + (i == kFrustumPlaneLeft ? 1.0f : 0.0f))
            << i;
        EXPECT_EQ(camera->GetFrustum().planes[i].normal, before.planes[i].normal) << i;
    }
}

TEST_F(CameraTest, TheViewInvertsTheOwnersPlacement) {
    Quaternion turn;
    turn.SetEulerAngles(0.0f, 1.5707964f, 0.0f);
    owner->GetTransform().SetTranslation(Vector3(1.0f, 2.0f, 3.0f), kParentSpace);
    owner->GetTransform().SetRotation(turn, kParentSpace);
    owner->UpdateHierarchyTransforms(true);
    camera->UpdateProjection(1.0f, 0);

    const Vector3 eye = camera->GetView().TransformPoint(Vector3(1.0f, 2.0f, 3.0f));
    EXPECT_NEAR(eye.GetLength(), 0.0f, 1e-5f);
    const Matrix44& inverse = camera->GetInverseView();
    EXPECT_NEAR(inverse.m[12], 1.0f, 1e-5f);
    EXPECT_NEAR(inverse.m[13], 2.0f, 1e-5f);
    EXPECT_NEAR(inverse.m[14], 3.0f, 1e-5f);
    // The view's axes are the owner's: a point one unit along the owner's X axis is at x = 1 in view space.
    const Vector3 xAxis = owner->GetTransform().GetXAxis(kGlobalSpace);
    const Vector3 along = camera->GetView().TransformPoint(Vector3(1.0f, 2.0f, 3.0f) + xAxis);
    EXPECT_NEAR(along.x, 1.0f, 1e-5f);
    EXPECT_NEAR(along.y, 0.0f, 1e-5f);
    EXPECT_EQ(camera->GetViewProjection(), Matrix44::Multiply(camera->GetProjection(), camera->GetView()));
}

TEST_F(CameraTest, RecordsOfEachVersionReadTheirFields) {
    GFXRenderMap* map = RenderMap("RT");
    struct Case {
        uint8_t version;
        float fov, motionBlur, focusMax, velocityBlur;
        bool hasMap;
    };
    const Case cases[] = {
        {18, 0.3839724f, 0.0f, 9999.0f, 0.0f, false},
        {30, 0.5f, 0.0f, 9999.0f, 0.0f, true},
        {37, 0.5f, 0.1f, 9999.0f, 0.0f, true},
        {52, 0.5f, 0.1f, 9999.0f, 0.8f, true},
    };
    for (const Case& c : cases) {
        ObjectCameraAttributes* loaded = Make(kTypeCamera)->GetCameraAttributes();
        ASSERT_TRUE(LoadBytes(*loaded, FullRecord(20000.0f), c.version)) << int(c.version);
        EXPECT_FLOAT_EQ(loaded->GetFieldOfView(), c.fov) << int(c.version);
        EXPECT_FLOAT_EQ(loaded->GetFarDistance(), c.version > 18 ? 300.0f : 1000.0f) << int(c.version);
        EXPECT_FLOAT_EQ(loaded->GetPostProcess().motionBlur, c.motionBlur) << int(c.version);
        EXPECT_FLOAT_EQ(loaded->GetPostProcess().depthBlurFocusMax, c.focusMax) << int(c.version);
        EXPECT_FLOAT_EQ(loaded->GetPostProcess().velocityBlur, c.velocityBlur) << int(c.version);
        EXPECT_EQ(loaded->GetRenderMap(), c.hasMap ? map : nullptr) << int(c.version);
        EXPECT_EQ(loaded->GetFlags(), 3u) << int(c.version);
    }
    EXPECT_EQ(map->GetReferenceCount(), 4);

    // The saved record is the hand-laid one, and a copy takes the settings and the map.
    ObjectCameraAttributes* last = held.back()->GetCameraAttributes();
    EXPECT_EQ(SaveBytes(*last), FullRecord());
    EXPECT_TRUE(camera->CopyFrom(*held.back()));
    EXPECT_FLOAT_EQ(camera->GetNearDistance(), 2.0f);
    EXPECT_FLOAT_EQ(camera->GetPostProcess().velocityBlur, 0.8f);
    EXPECT_EQ(camera->GetRenderMap(), map);
    EXPECT_EQ(map->GetReferenceCount(), 5);
    ResourceRefArray refs;
    EXPECT_TRUE(camera->SearchReferencedResources(kResourceTypeAll, refs, false, false));
    EXPECT_FALSE(camera->SearchReferencedResources(kResourceTypeTexture, refs, false, false));
    ASSERT_EQ(refs.GetCount(), 1u);
    EXPECT_EQ(refs[0].type, kResourceTypeRenderMap);

    // A copy from an object without a camera changes nothing.
    EXPECT_TRUE(camera->CopyFrom(*Make(0)));
    EXPECT_FLOAT_EQ(camera->GetNearDistance(), 2.0f);
}

TEST_F(CameraTest, AMissingRenderMapIsLoggedAndLoadingGoesOn) {
    WarningCatcher warnings;
    ASSERT_TRUE(LoadBytes(*camera, FullRecord(9999.0f, "Nope"), 52));
    EXPECT_EQ(camera->GetRenderMap(), nullptr);
    EXPECT_FLOAT_EQ(camera->GetPostProcess().velocityBlur, 0.8f);
    ASSERT_FALSE(warnings.Get().empty());
    EXPECT_EQ(warnings.Get().back(), "Could not load render map : 'Nope'");
    // A name that may not become a path is refused by the factory before any file is touched.
    ASSERT_TRUE(LoadBytes(*camera, FullRecord(9999.0f, "../../etc/passwd"), 52));
    EXPECT_EQ(camera->GetRenderMap(), nullptr);
}

TEST_F(CameraTest, DistortionMapsHoldOneReference) {
    Resource* resource = nullptr;
    ASSERT_TRUE(GFXTexture::Create(&resource));
    GFXTexture* texture = static_cast<GFXTexture*>(resource);
    GFXPixelMap* pixelMap = Memory::New<GFXPixelMap>(kMemoryTagTextures);

    camera->SetDistortionMapTexture(texture);
    camera->SetDistortionMapTexture(texture);
    EXPECT_EQ(texture->GetReferenceCount(), 2);
    EXPECT_EQ(camera->GetDistortionMapKind(), kMapTypeTexture);
    camera->SetDistortionMapPixelMap(pixelMap);
    EXPECT_EQ(texture->GetReferenceCount(), 1);
    EXPECT_EQ(pixelMap->GetReferenceCount(), 2);
    EXPECT_EQ(camera->GetDistortionMapKind(), kMapTypePixelMap);
    camera->SetDistortionMapTexture(nullptr);
    EXPECT_EQ(pixelMap->GetReferenceCount(), 1);
    EXPECT_EQ(camera->GetDistortionMap(), nullptr);
    EXPECT_EQ(camera->GetDistortionMapKind(), kMapTypeUnknown);
    // The owner's destruction releases what the camera holds.
    camera->SetDistortionMapPixelMap(pixelMap);
    owner->RemoveTypeFlags(kTypeCamera, true);
    EXPECT_EQ(pixelMap->GetReferenceCount(), 1);
    texture->Release();
    pixelMap->Release();
}

TEST_F(CameraTest, MutatedSubRecordsLoadOrFailCleanly) {
    RenderMap("RT");
    LoadMutations(kTypeCamera, kObjectAttributesCamera, FullRecord());
}

// Clearing the occlusion state destroys each query handle once, through the Kernel's device.
TEST(CameraOcclusion, ClearingDestroysEachQueryOnce) {
    GFXDeviceTestSupport::RecordedGLDevice r;
    r.gl.SetString(GL_VENDOR, "Mesa Recording");
    ASSERT_TRUE(r.Open());
    Kernel::GetInstance()->SetGraphicDeviceForTests(r.device.get());
    {
        ObjectCameraAttributes camera;
        for (int i = 0; i < 3; ++i) {
            uint32_t query = 0;
            ASSERT_TRUE(r.device->CreateOcclusionQuery(&query));
            camera.GetOcclusionQueryPool().Add(query);
        }
        r.gl.ClearCalls();
        camera.ClearOcclusionState();
        EXPECT_EQ(camera.GetOcclusionQueryPool().GetCount(), 0u);
        camera.OnSceneEnter();
    }
    Kernel::GetInstance()->SetGraphicDeviceForTests(nullptr);
    int deletions = 0;
    for (const std::string& call : r.gl.Calls()) deletions += call.compare(0, 18, "glDeleteQueriesARB") == 0;
    EXPECT_EQ(deletions, 3);
}

TEST(CameraOcclusion, QueriesAreGoneUnderXvfb) {
    GLTestSupport::XvfbDisplay display;
    ASSERT_TRUE(display.Start());
    auto device = std::make_unique<GFXDevice>();
    ASSERT_TRUE(GFXDeviceTestSupport::OpenGLDevice(*device));
    Kernel::GetInstance()->SetGraphicDeviceForTests(device.get());
    std::vector<uint32_t> queries;
    {
        ObjectCameraAttributes camera;
        for (int i = 0; i < 3; ++i) {
            uint32_t query = 0;
            ASSERT_TRUE(device->CreateOcclusionQuery(&query));
            ASSERT_TRUE(device->BeginOcclusionQuery(query));
            device->EndOcclusionQuery();
            camera.GetOcclusionQueryPool().Add(query);
            queries.push_back(query);
            EXPECT_TRUE(g_gl.glIsQueryARB(query));
        }
        camera.ClearOcclusionState();
    }
    for (uint32_t query : queries) EXPECT_FALSE(g_gl.glIsQueryARB(query)) << query;
    Kernel::GetInstance()->SetGraphicDeviceForTests(nullptr);
    device->Shutdown();
}

}  // namespace

}  // namespace ObjectCameraAttributesTestFile
