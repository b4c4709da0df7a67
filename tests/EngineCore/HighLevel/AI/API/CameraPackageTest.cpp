// Tests of the camera package called from Lua: its tables, projection settings and their dirty flags, the
// bounds of the post-processing settings, render and distortion maps, the frustum tests and the point
// projections on a rotated screen, and every function with bad arguments.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Camera.h"
#include "EngineCore/HighLevel/AI/API/ObjectPackageFixture.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectCameraAttributes.h"
#include "EngineCore/Kernel/KernelServices.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderMap.h"

namespace CameraPackageTestFile {

namespace {

using namespace AIModelTestSupport;

// Gives each test one object with camera attributes and one dummy object without them. The tests
// call the package from Lua under the names hCamera and hPlain, then read the same state directly
// through the attributes pointer, so a setter is checked in C++ as well as through its own getter.
class CameraPackage : public ObjectPackageFixture {
protected:
    // The attributes belong to the camera object, so the pointer is good only while that object
    // lives. A failed ASSERT here makes GoogleTest skip the test body, which is why the tests use
    // camera, plain and attributes without checking them again.
    void SetUp() override {
        SetUpPackage(AIScriptAPI_Camera::GetInstance());
        camera = NewObject("hCamera", kTypeCamera);
        plain = NewObject("hPlain", kTypeDummy);
        ASSERT_NE(camera, nullptr);
        ASSERT_NE(plain, nullptr);
        attributes = camera->GetCameraAttributes();
        ASSERT_NE(attributes, nullptr);
    }
    void TearDown() override {
        // The rotation is state of the device, not of the camera, and the rotated screen test ends
        // at -90. It is put back to 0 before the base class tears down. TearDown also runs after a
        // SetUp that stopped early, so the device may be null here.
        if (KernelServices::GetGraphicDevice() != nullptr) {
            KernelServices::GetGraphicDevice()->SetViewportRotation(0);
        }
        ObjectPackageFixture::TearDown();
    }
    // A render map registered under the name: the camera then projects with the aspect 1.
    GFXRenderMap* NewRenderMap(const char* name) {
        // The factory returns the base type. The cast down is valid because a render map was asked
        // for, and a null result passes through it as null for the caller to assert on.
        Resource* map = GetResourceFactory()->CreateResource(kResourceTypeRenderMap, String(name));
        if (map != nullptr) held.push_back(map);
        return static_cast<GFXRenderMap*>(map);
    }
    // Nine significant digits are enough for any float to come back as the same float. The frustum
    // tests need this: they pass values lying exactly on a limit, and a shorter text would move
    // them to one side of it.
    static std::string Text(float value) {
        char text[32];
        std::snprintf(text, sizeof(text), "%.9g", value);
        return text;
    }

    Object* camera = nullptr;
    Object* plain = nullptr;
    ObjectCameraAttributes* attributes = nullptr;
};

TEST_F(CameraPackage, TablesHoldEveryFunctionAndConstantInOrder) {
    // Position counts as well as content: a function inserted in the middle shifts the ones after
    // it and fails the sampled rows. The last row, index 48, is the end of the 49 entries.
    const ScriptAPIPackage& package = AIScriptAPI_Camera::GetInstance();
    ASSERT_EQ(package.GetFunctionCount(), 49u);
    ASSERT_EQ(package.GetConstantCount(), 5u);
    const struct {
        uint32_t index;
        const char* name;
        const char* results;
        const char* arguments;
    } functions[] = {
        {0, "setFieldOfView", "", "hObject, nAngle"},
        {6, "projectPoint", "x, y, z", "hObject, x, y, z"},
        {9, "isSphereInFrustum", "bInFrustum", "hObject, x, y, z, nRadius"},
        {10, "setFrustumMargins", "", "hObject, nLeft, nRight, nTop, nBottom"},
        {14, "getAspectRatioScale", "nValue", "hObject"},
        {15, "setMotionBlurFactor", "", "hObject, nValue"},
        {24, "getDepthBlurFocusRangeMax", "nValue", "hObject"},
        {36, "getDistortionMapAmplitude", "nValue", "hObject"},
        {41, "setDistortionMapAddressingMode", "", "hObject, kAddressingModeU, kAddressingModeV"},
        {43, "setDistortionMap", "", "hObject, sMapName, kMapType"},
        {44, "createDistortionMesh", "hMesh", "hObject"},
        {48, "setDistortionMeshClearColor", "", "hObject, r, g, b"},
    };
    for (const auto& f : functions) {
        EXPECT_STREQ(package.GetFunctionAt(f.index)->name, f.name) << f.index;
        EXPECT_STREQ(package.GetFunctionAt(f.index)->results, f.results) << f.name;
        EXPECT_STREQ(package.GetFunctionAt(f.index)->arguments, f.arguments) << f.name;
    }
    for (uint32_t i = 0; i < package.GetFunctionCount(); ++i) {
        EXPECT_EQ(package.GetFunctionAt(i)->flag, 0u) << i;
        EXPECT_STREQ(package.GetFunctionAt(i)->note, "") << i;
    }
    // The rows follow the order of the package's table, not the values, so Clamp (1) comes before
    // Repeat (0). Other tests pass these numbers raw, such as 5 for a pixel map.
    const struct {
        const char* name;
        float value;
    } constants[] = {{"kMapTypeUnknown", 0},      {"kMapTypeTexture", 1},       {"kMapTypePixelMap", 5},
                     {"kAddressingModeClamp", 1}, {"kAddressingModeRepeat", 0}};
    for (uint32_t i = 0; i < 5; ++i) {
        EXPECT_STREQ(package.GetConstantAt(i)->name, constants[i].name);
        EXPECT_EQ(package.GetConstantAt(i)->value.GetNumberValue(), constants[i].value) << constants[i].name;
    }
}

TEST_F(CameraPackage, ProjectionSettingsCrossInDegreesAndMarkTheProjectionOnlyWhenTheyChange) {
    // The default is compared with a tolerance because the angle is held in radians, and
    // converting back need not give exactly 22.
    EXPECT_NEAR(std::stof(Call("getFieldOfView", "hCamera")), 22.0f, 1e-5f);
    Run("camera.setFieldOfView ( hCamera, 45 )");
    // 45 * pi / 180 = 0.7853982, so the script's degrees are turned into radians before they are
    // stored.
    EXPECT_EQ(attributes->GetFieldOfView(), 0.7853982f);
    EXPECT_EQ(Call("getFieldOfView", "hCamera"), "45");
    // Without camera attributes: the defaults.
    EXPECT_EQ(Call("getFieldOfView", "hPlain"), "0");
    EXPECT_EQ(Call("getAspectRatioScale", "hPlain"), "1");
    EXPECT_EQ(Call("getMinViewDistance", "hPlain"), "0");

    // A value must differ from what the camera holds when its row runs, or the setter would leave
    // the flags clear. The field of view row therefore uses 90, as 45 was already set above.
    const struct {
        const char* setter;
        const char* getter;
        const char* value;
        const char* read;
    } cases[] = {
        {"setMinViewDistance", "getMinViewDistance", "0.5", "0.5"},
        {"setMaxViewDistance", "getMaxViewDistance", "250", "250"},
        {"setAspectRatioScale", "getAspectRatioScale", "2", "2"},
        {"setFieldOfView", "getFieldOfView", "90", "90"},
    };
    for (const auto& c : cases) {
        // Rebuilding the projection clears both dirty bits. Without this, bits left by the
        // previous row would still be set and the check after the setter would prove nothing.
        attributes->UpdateProjection(1.0f, 0);
        ASSERT_EQ(attributes->GetFlags() & (kCameraProjectionDirty | kCameraViewProjectionDirty), 0u);
        Run(std::string("camera.") + c.setter + " ( hCamera, " + c.value + " )");
        // Comparing the masked flags with 0x3, rather than with non-zero, demands that both bits
        // are set.
        EXPECT_EQ(attributes->GetFlags() & 0x3u, 0x3u) << c.setter;
        EXPECT_EQ(Call(c.getter, "hCamera"), c.read) << c.getter;
        // The same value again changes nothing.
        attributes->UpdateProjection(1.0f, 0);
        Run(std::string("camera.") + c.setter + " ( hCamera, " + c.value + " )");
        EXPECT_EQ(attributes->GetFlags() & 0x3u, 0u) << c.setter;
    }
    // Other calls on a plain object change nothing of it.
    Run("camera.setFieldOfView ( hPlain, 10 ) camera.setFrustumMargins ( hPlain, 1, 1, 1, 1 )");
    // A setter called on an object without camera attributes must not create them.
    EXPECT_EQ(plain->GetCameraAttributes(), nullptr);
}

TEST_F(CameraPackage, PostProcessingSettingsAreStoredWithinTheirBounds) {
    // The rows run in order on one camera, so a row can depend on the one before it. In Lua 0 / 0
    // is NaN, and its result differs by setting: the motion blur factor falls to its lower bound 0
    // and the map offset to -64, while the distortion frequency keeps the -5 stored by the
    // previous row. Addressing modes are reduced to a byte: 257 becomes 1 and -1 becomes 255.
    const struct {
        const char* setter;
        const char* arguments;
        const char* getter;
        const char* read;
    } cases[] = {
        {"setMotionBlurFactor", "3", "getMotionBlurFactor", "1"},
        {"setMotionBlurFactor", "0 / 0", "getMotionBlurFactor", "0"},
        {"setVelocityBlurFactor", "-2", "getVelocityBlurFactor", "0"},
        {"setDepthBlurFactor", "0.25", "getDepthBlurFactor", "0.25"},
        {"setDepthBlurFocusRangeMin", "12", "getDepthBlurFocusRangeMin", "12"},
        {"setDepthBlurFocusRangeMax", "-5", "getDepthBlurFocusRangeMax", "0"},
        {"setDepthBlurFocusRangeMax", "0 / 0", "getDepthBlurFocusRangeMax", "0"},
        {"setDistortionFactor", "1.5", "getDistortionFactor", "1"},
        {"setDistortionAmplitude", "0.5", "getDistortionAmplitude", "0.5"},
        {"setDistortionFrequency", "-5", "getDistortionFrequency", "-5"},
        {"setDistortionFrequency", "0 / 0", "getDistortionFrequency", "-5"},
        {"setDistortionTiling", "8", "getDistortionTiling", "8"},
        // The script reads the stored float, printed with 14 digits.
        {"setDistortionMapAmplitude", "0.3", "getDistortionMapAmplitude", "0.30000001192093"},
        {"setDistortionMapFactor", "0.7", "getDistortionMapFactor", "0.69999998807907"},
        {"setDistortionMapUVOffset", "100, -100", "getDistortionMapUVOffset", "64, -64"},
        {"setDistortionMapUVOffset", "0 / 0, 1.5", "getDistortionMapUVOffset", "-64, 1.5"},
        {"setDistortionMapUVScale", "-1, 2", "getDistortionMapUVScale", "0, 2"},
        {"setDistortionMapAddressingMode", "1, 257", "getDistortionMapAddressingMode", "1, 1"},
        {"setDistortionMapAddressingMode", "-1, 0 / 0", "getDistortionMapAddressingMode", "255, 0"},
    };
    for (const auto& c : cases) {
        Run(std::string("camera.") + c.setter + " ( hCamera, " + c.arguments + " )");
        EXPECT_EQ(Call(c.getter, "hCamera"), c.read) << c.setter << " ( " << c.arguments << " )";
    }
    Run("camera.setDistortionMeshClearColor ( hCamera, 1, 0.5, 2 )");
    // This points at the stored bytes themselves, so the checks after the second call see the new
    // colour without fetching it again.
    const uint8_t* color = attributes->GetPostProcess().distortionMeshClearColor;
    EXPECT_EQ(color[0], 255);
    // Channels are limited to 0 .. 1, scaled by 255 and cut, not rounded: 0.5 gives 127.5 and is
    // stored as 127, while 2 is limited to 1 and gives 255.
    EXPECT_EQ(color[1], 127);
    EXPECT_EQ(color[2], 255);
    Run("camera.setDistortionMeshClearColor ( hCamera, -1, 0 / 0, 0.002 )");
    // The bytes cannot be negative, so a sum of 0 means that all three are 0. The value 0.002
    // gives 0.51, which rounding would have turned into 1.
    EXPECT_EQ(color[0] + color[1] + color[2], 0);
    // The clear flag is given as the number 1 and the enable flag as a boolean; both end up as 0
    // or 1 in the settings.
    Run("camera.enableDistortionMesh ( hCamera, false ) camera.setDistortionMeshClearFlag ( hCamera, 1 )");
    EXPECT_EQ(attributes->GetPostProcess().distortionMeshEnabled, 0);
    EXPECT_EQ(attributes->GetPostProcess().distortionMeshClear, 1);
}

TEST_F(CameraPackage, MapsAndMeshAreHeldByTheCamera) {
    GFXRenderMap* map = NewRenderMap("Maps/View");
    ASSERT_NE(map, nullptr);
    // The count is taken before the camera gets the map, so the later checks measure only the
    // camera's share: one more while it is set, and back to this number once it is removed.
    const uint32_t references = map->GetReferenceCount();
    Run("camera.setRenderMap ( hCamera, 'Maps/View' )");
    EXPECT_EQ(attributes->GetRenderMap(), map);
    EXPECT_EQ(map->GetReferenceCount(), references + 1);
    EXPECT_EQ(Call("getRenderMapName", "hCamera"), "Maps/View");
    // A name that finds nothing, or an unsafe one, keeps the map; no name removes it.
    Run("camera.setRenderMap ( hCamera, 'Maps/Nowhere' ) camera.setRenderMap ( hCamera, '../../etc/passwd' )");
    EXPECT_EQ(attributes->GetRenderMap(), map);
    Run("camera.setRenderMap ( hCamera, '' )");
    EXPECT_EQ(attributes->GetRenderMap(), nullptr);
    EXPECT_EQ(map->GetReferenceCount(), references);
    EXPECT_EQ(Call("getRenderMapName", "hCamera"), "");

    EXPECT_EQ(Call("getDistortionMesh", "hCamera"), "nil");
    EXPECT_EQ(Call("createDistortionMesh", "hCamera"), "handle");
    ASSERT_NE(attributes->GetDistortionMesh(), nullptr);
    // The single reference is the camera's own, so the handle given to the script does not keep
    // the mesh alive.
    EXPECT_EQ(attributes->GetDistortionMesh()->GetReferenceCount(), 1u);
    EXPECT_EQ(Call("getDistortionMesh", "hCamera"), "handle");
    EXPECT_EQ(Call("createDistortionMesh", "hPlain"), "nil");
    // Unknown map types and names change nothing.
    Run("camera.setDistortionMap ( hCamera, 'Maps/View', 2 ) camera.setDistortionMap ( hCamera, 'Nowhere', 5 )");
    EXPECT_EQ(attributes->GetDistortionMap(), nullptr);
}

TEST_F(CameraPackage, FrustumTestsCountPlanesAsInsideAndSpheresAtMinusRadiusAsOutside) {
    // Aspect 1 through a render map; the camera at the origin looks down -Z.
    ASSERT_NE(NewRenderMap("View"), nullptr);
    Run("camera.setRenderMap ( hCamera, 'View' )");
    EXPECT_EQ(Call("isPointInFrustum", "hCamera, 0, 0, -10"), "true");
    EXPECT_EQ(Call("isPointInFrustum", "hCamera, 0, 0, 10"), "false");
    // This point lies straight ahead, within the side planes, so only the far plane can reject it.
    EXPECT_EQ(Call("isPointInFrustum", "hCamera, 0, 0, -2000"), "false");
    // Comparisons with NaN are false, so a test written as "outside if the distance is below 0"
    // would let this point through. It has to be rejected all the same.
    EXPECT_EQ(Call("isPointInFrustum", "hCamera, 0 / 0, 0, -10"), "false");
    EXPECT_EQ(Call("isPointInFrustum", "hPlain, 0, 0, -10"), "false");

    // The right plane passes through the camera: a point of it, in front of the camera, is inside.
    const Plane right = attributes->GetFrustum().planes[kFrustumPlaneRight];
    ASSERT_EQ(right.d, 0.0f);
    const float nx = right.normal.x;
    const float nz = right.normal.z;
    // Swapping x and z of the normal and negating one gives a vector at right angles to it. The
    // branch picks the sign that makes z negative, in front of the camera. A normal (-0.8, 0,
    // -0.6) gives (0.6, 0, -0.8), with the distance -0.48 + 0.48 = 0. This needs d to be 0, hence
    // the assert above.
    const Vector3 onPlane = nx < 0.0f ? Vector3(-nz, 0.0f, nx) : Vector3(nz, 0.0f, -nx);
    ASSERT_EQ(right.GetDistance(onPlane), 0.0f);
    EXPECT_EQ(Call("isPointInFrustum", "hCamera, " + Text(onPlane.x) + ", 0, " + Text(onPlane.z)), "true");

    // A sphere right of the view: outside when its centre is exactly its radius behind the plane.
    const Vector3 centre(3.0f, 0.0f, -1.0f);
    // The distance is negative outside the plane, so its negation is the radius at which the
    // sphere just touches the plane. That exact value must still count as outside, and one percent
    // more must count as inside.
    const float radius = -right.GetDistance(centre);
    ASSERT_GT(radius, 0.0f);
    EXPECT_EQ(Call("isSphereInFrustum", "hCamera, 3, 0, -1, " + Text(radius)), "false");
    EXPECT_EQ(Call("isSphereInFrustum", "hCamera, 3, 0, -1, " + Text(radius * 1.01f)), "true");
    EXPECT_EQ(Call("isSphereInFrustum", "hPlain, 0, 0, -10, 1"), "false");
}

TEST_F(CameraPackage, WithoutAViewToProjectForTheFrustumFollowsTheCameraWithItsLastProjection) {
    // The projection the renderer built last; no render map and no drawing device now.
    attributes->UpdateProjection(1.0f, 0);
    EXPECT_EQ(Call("isPointInFrustum", "hCamera, 0, 0, 50"), "false");
    // From the origin the point at z = 50 is behind the camera, which looks down -Z. From z = 100
    // it is 50 units in front. The answer changes only if the planes are rebuilt from the new
    // position, although the projection stays as it was.
    camera->GetTransform().SetTranslation(Vector3(0.0f, 0.0f, 100.0f), kGlobalSpace);
    EXPECT_EQ(Call("isPointInFrustum", "hCamera, 0, 0, 50"), "true");
}

TEST_F(CameraPackage, NegativeFrustumMarginsLeaveTheFrustumAsWithoutMargins) {
    // hCamera never gets margins and serves as the reference. Both cameras use the same render
    // map, so they share the aspect and only the margins can make their frustums differ.
    Object* other = NewObject("hOther", kTypeCamera);
    ASSERT_NE(other, nullptr);
    ASSERT_NE(NewRenderMap("View"), nullptr);
    Run("camera.setRenderMap ( hCamera, 'View' ) camera.setRenderMap ( hOther, 'View' )");
    Run("camera.setFrustumMargins ( hOther, -5, -1, -0.5, 0 / 0 )");
    // These queries also bring both frustums up to date before they are compared; do not move them
    // below the comparison.
    ASSERT_EQ(Call("isPointInFrustum", "hCamera, 0, 0, -10"), "true");
    ASSERT_EQ(Call("isPointInFrustum", "hOther, 0, 0, -10"), "true");
    // A comparison of bytes is stricter than one of floats: even 0 against -0 would fail. The
    // negative margins and the NaN one must therefore act exactly like no margin.
    EXPECT_EQ(std::memcmp(&attributes->GetFrustum(), &other->GetCameraAttributes()->GetFrustum(), sizeof(Frustum)), 0);

    // Positive margins widen the side planes at the next rebuild.
    Run("camera.setFrustumMargins ( hOther, 5, 5, 5, 5 ) camera.setFieldOfView ( hOther, 30 )");
    Run("camera.setFieldOfView ( hOther, 22 )");
    ASSERT_EQ(Call("isPointInFrustum", "hOther, 0, 0, -10"), "true");
    EXPECT_FLOAT_EQ(other->GetCameraAttributes()->GetFrustum().planes[kFrustumPlaneLeft].d,
                    attributes->GetFrustum().planes[kFrustumPlaneLeft].d + 5.0f);
}

TEST_F(CameraPackage, UnprojectingAProjectedPointGivesItBackOnARotatedScreen) {
    GFXDevice* device = KernelServices::GetGraphicDevice();
    ASSERT_NE(device, nullptr);
    ASSERT_NE(NewRenderMap("View"), nullptr);
    Run("camera.setRenderMap ( hCamera, 'View' )");
    // Away from the origin, a projection that ignored the camera's position would give wrong
    // points. The test point is then 10 units in front of the camera, 1 to the right and 0.5
    // below.
    camera->GetTransform().SetTranslation(Vector3(1.0f, 2.0f, 3.0f), kGlobalSpace);
    for (const int16_t rotation : {0, 90, 180, -90}) {
        device->SetViewportRotation(rotation);
        // The results stay in Lua globals, so the next call takes them at full precision instead
        // of from printed text. The point comes back only if unprojecting undoes the same screen
        // rotation that projecting applied.
        Run("x, y, z = camera.projectPoint ( hCamera, 2, 1.5, -7 )");
        Run("u, v, w = camera.unprojectPoint ( hCamera, x, y, z )");
        EXPECT_NEAR(std::stof(Eval("u")), 2.0f, 1e-3f) << rotation;
        EXPECT_NEAR(std::stof(Eval("v")), 1.5f, 1e-3f) << rotation;
        EXPECT_NEAR(std::stof(Eval("w")), -7.0f, 1e-3f) << rotation;
        // Inside the view the screen point lies in -1 .. 1.
        EXPECT_LT(std::fabs(std::stof(Eval("x"))), 1.0f) << rotation;
        EXPECT_LT(std::fabs(std::stof(Eval("z"))), 1.0f) << rotation;
    }
    EXPECT_EQ(Call("projectPoint", "hPlain, 1, 2, 3"), "0, 0, 0");
    EXPECT_EQ(Call("unprojectPoint", "hUser, 1, 2, 3"), "0, 0, 0");
}

TEST_F(CameraPackage, EveryFunctionGivesItsDefaultForBadArguments) {
    // There is one row for each of the 49 functions, so a new function needs a row here too. For
    // the setters the empty text means no result, while for getRenderMapName it is an empty
    // string. The aspect ratio scale is the one number that defaults to 1 instead of 0.
    const std::map<std::string, std::string> defaults = {
        {"setFieldOfView", ""}, {"getFieldOfView", "0"}, {"setMinViewDistance", ""}, {"getMinViewDistance", "0"},
        {"setMaxViewDistance", ""}, {"getMaxViewDistance", "0"}, {"projectPoint", "0, 0, 0"},
        {"unprojectPoint", "0, 0, 0"}, {"isPointInFrustum", "false"}, {"isSphereInFrustum", "false"},
        {"setFrustumMargins", ""}, {"setRenderMap", ""}, {"getRenderMapName", ""}, {"setAspectRatioScale", ""},
        {"getAspectRatioScale", "1"}, {"setMotionBlurFactor", ""}, {"getMotionBlurFactor", "0"},
        {"setVelocityBlurFactor", ""}, {"getVelocityBlurFactor", "0"}, {"setDepthBlurFactor", ""},
        {"getDepthBlurFactor", "0"}, {"setDepthBlurFocusRangeMin", ""}, {"getDepthBlurFocusRangeMin", "0"},
        {"setDepthBlurFocusRangeMax", ""}, {"getDepthBlurFocusRangeMax", "0"}, {"setDistortionFactor", ""},
        {"getDistortionFactor", "0"}, {"setDistortionAmplitude", ""}, {"getDistortionAmplitude", "0"},
        {"setDistortionFrequency", ""}, {"getDistortionFrequency", "0"}, {"setDistortionTiling", ""},
        {"getDistortionTiling", "0"}, {"setDistortionMapFactor", ""}, {"getDistortionMapFactor", "0"},
        {"setDistortionMapAmplitude", ""}, {"getDistortionMapAmplitude", "0"}, {"setDistortionMapUVOffset", ""},
        {"getDistortionMapUVOffset", "0, 0"}, {"setDistortionMapUVScale", ""}, {"getDistortionMapUVScale", "0, 0"},
        {"setDistortionMapAddressingMode", ""}, {"getDistortionMapAddressingMode", "0, 0"},
        {"setDistortionMap", ""}, {"createDistortionMesh", "nil"}, {"getDistortionMesh", "nil"},
        {"enableDistortionMesh", ""}, {"setDistortionMeshClearFlag", ""}, {"setDistortionMeshClearColor", ""},
    };
    // The bad values fail in different ways: hPlain is a real object but has no camera attributes,
    // and 'hCamera' in quotes is only a string with the camera's name, which must not be accepted
    // in place of the handle.
    ScriptCaseTable::DriveEveryFunction(Lua(), AIScriptAPI_Camera::GetInstance(), "hCamera",
                                        {"nil", "hUser", "hPlain", "0", "'hCamera'"}, defaults);
}

}  // namespace

}  // namespace CameraPackageTestFile
