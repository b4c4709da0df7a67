// The camera, light and projector natives seen from a plug-in: called by slot through the probe plug-in's table
// on objects of a real game, each compared with its script function of the same name on a twin object, with the
// lens rule, the projections on a turned screen and a window of any shape, the frustum tests, the distortion
// mesh's handles, the clamped post-processing settings and clear colour, the distortion, render and projected maps
// found by name, the clamped colours, the clip mask bits and the projected movie's playback; and every identifier
// of the camera effect setters, the sfx emitter factors, the projector map, the sensor box size, the object
// channel and the music, debug and input natives reaching its package's native through the plug-in's table.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "DataNativesFixture.h"
#include "EngineCore/HighLevel/AI/API/AINativeAPI.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Animation.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Camera.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Debug.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Input.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Light.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Music.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Projector.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Sensor.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Sfx.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectCameraAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectLightAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectProjectorAttributes.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceTestSupport.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelMap.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderMap.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Movie/MOVMovie.h"
#include "EngineCore/LowLevel/Movie/MOVPlayer.h"
#include "EngineCore/LowLevel/Movie/MovieTestSupport.h"
#include "EngineCore/Q3VX/Q3VXAIFunctionIdentifiers.h"
#include "Support/EventWait.h"

namespace CameraLightProjectorNativesTestFile {

namespace {

using namespace DataNativeTestSupport;

// Slots of the natives the tests call by name.
enum Slot : uint32_t {
    // Slot numbers count from 1, so slot 136 is row 135 of the identifier table that FunctionOf
    // reads. A number out of step with that table would call one native while the failure message
    // and the script side name another.
    kSetFieldOfView = 136, kGetFieldOfView = 137, kSetMinViewDistance = 138, kProjectPoint = 142,
    kUnprojectPoint = 143, kIsPointInFrustum = 144, kIsSphereInFrustum = 145, kGetAspectRatioScale = 147,
    kSetDepthBlurFocusRangeMin = 154, kGetDepthBlurFocusRangeMin = 155, kGetDepthBlurFocusRangeMax = 157,
    kGetDistortionMapFactor = 167, kGetDistortionMapAmplitude = 169, kSetDistortionMapAddressingMode = 175,
    kGetDistortionMapAddressingMode = 176, kCreateDistortionMesh = 177, kGetDistortionMesh = 178,
    kSetFrustumMargins = 182, kSetMotionBlurFactor = 148, kSetVelocityBlurFactor = 150, kSetDepthBlurFactor = 152,
    kSetDistortionFactor = 158, kSetDistortionAmplitude = 160, kSetDistortionMapFactor = 166,
    kSetDistortionMapAmplitude = 168, kSetDistortionMapUVOffset = 170, kSetDistortionMapUVScale = 172,
    kSetDistortionMap = 174, kSetDistortionMeshClearColor = 181, kSetRenderMap = 183,
    kLightGetType = 681, kLightIsActive = 683, kLightSetColor = 685, kLightGetColor = 686,
    kLightSetClipMaskBit = 687, kLightGetClipMaskBit = 688, kLightGetShadowClip = 691,
    kProjectorSetColor = 956, kProjectorGetColor = 957, kProjectorSetOpacity = 958, kProjectorGetOpacity = 959,
    kProjectorSetFieldOfView = 960, kProjectorSetMinClipDistance = 962, kProjectorSetMap = 966,
    kProjectorPlayMapMovie = 967,
    kProjectorPauseMapMovie = 968, kProjectorStopMapMovie = 969, kProjectorSetClipMaskBit = 970,
    kProjectorGetClipMaskBit = 971,
};

// Slots start at 1 and table rows at 0, hence the minus one. Slot 0 would wrap to the largest
// uint32_t and index far outside the table, so a slot that may not have been found has to be
// checked against 0 before it comes here.
const char* FunctionOf(uint32_t slot) { return Q3VX::kAIFunctionIdentifiers[slot - 1].function; }

// Shared helpers for calling natives on scene objects: arguments are built with O and With,
// results are read back through Numbers or HandleObject, and named resources live until teardown
// so that natives can find them by name.
class ViewNatives : public DataNatives {
protected:
    void TearDown() override {
        // Each entry stands for one reference held by the test. These go back before the base
        // fixture takes down what it set up, while a camera or projector that still uses a
        // resource keeps a reference of its own.
        for (Resource* resource : m_resources) resource->Release();
        DataNatives::TearDown();
    }
    Q3VX::AIVariable O(Object* target) { return H(kAIHandleKindObject, target); }
    // The object a handle result names; null for anything else.
    void* HandleObject(const Q3VX::AIVariable& result) const {
        // The type is looked at first because only a handle result has a handle value to look up,
        // so nil gives null. A handle whose object has been freed is expected to give null as
        // well, which the distortion mesh test depends on.
        return result.GetType() == Q3VX::AIVariable::kTypeHandle ? engine->GetHandleObject(result.GetHandleValue())
                                                                 : nullptr;
    }
    // The slot's results as numbers (0 for what is no number).
    std::vector<float> Numbers(uint32_t slot, const Arguments& arguments) {
        // The array bounds how many results a slot may write. The slots read through this helper
        // give one number, as the field of view does, or three, as a projected point does.
        Q3VX::AIVariable results[8];
        const int count = CallSlot(slot, arguments, results);
        std::vector<float> numbers;
        for (int i = 0; i < count; ++i) numbers.push_back(results[i].GetNumberValue());
        return numbers;
    }
    // A registered resource of the kind and name, released after the test.
    Resource* NewNamed(uint32_t type, const char* name) {
        // The type is part of what is asked for, so a texture and a pixel map can be registered
        // under the same name, and the map tests use that to show that the type argument picks
        // between them.
        Resource* made = Kernel::GetInstance()->GetResourceFactory()->CreateResource(type, String(name));
        // Only a resource that was made is recorded, so teardown has no null to release. The
        // caller still gets the null and has to assert on it.
        if (made != nullptr) m_resources.push_back(made);
        return made;
    }
    GFXRenderMap* NewRenderMap(const char* name) {
        // The cast holds because the factory was asked for a render map by its type; a null result
        // passes through unchanged.
        return static_cast<GFXRenderMap*>(NewNamed(kResourceTypeRenderMap, name));
    }
    // Arguments of an object and numbers.
    Arguments With(Object* target, const std::vector<float>& numbers) {
        // The object comes first because the natives take their target as the first argument.
        // With(camera, {1, 257}) gives the camera's handle, then 1, then 257.
        Arguments arguments = {O(target)};
        for (float number : numbers) arguments.push_back(N(number));
        return arguments;
    }

    // Owns one reference per entry until TearDown. A resource made some other way, such as the
    // movie in the playback test, can be pushed here too and must not then be released by the test
    // itself.
    std::vector<Resource*> m_resources;
};

// Every native of the three packages, given the same arguments as its script function on a twin object,
// answers the same and leaves the twins reading alike; on a handle of another type of object, a stale one and
// nil the two answer the same default.
TEST_F(ViewNatives, EveryNativeActsAsItsScriptFunction) {
    // Each package is paired with the type of object its natives work on, so that the calls below
    // reach real attributes instead of only the defaults given for a wrong target.
    const struct {
        const ScriptAPIPackage* package;
        const char* name;
        uint32_t type;
    } packages[] = {
        {&AIScriptAPI_Camera::GetInstance(), "camera", kTypeCamera},
        {&AIScriptAPI_Light::GetInstance(), "light", kTypeLight},
        {&AIScriptAPI_Projector::GetInstance(), "projector", kTypeProjector},
    };
    // The rows go from ordinary values to edges: 257 is 1 in its low 8 bits, 33 is 1 modulo 32,
    // negative and huge numbers meet the clamps, and 0.0f / 0.0f is NaN. Both routes get the same
    // five numbers whatever count a native reads.
    const std::vector<std::vector<float>> numberSets = {
        {2.5f, 0.5f, -1, 3, 0.25f},
        {-3, 257, 33, -0.3f, 40},
        {0, 0, -10, 0.5f, 720},
        {1e30f, -1e30f, 0.0f / 0.0f, 20, -5},
    };
    for (const auto& entry : packages) {
        SCOPED_TRACE(entry.name);
        // An empty package would skip the loops below and pass without a single call, so the count
        // is checked first.
        ASSERT_GT(entry.package->GetNativeCount(), 0u);
        // Two objects are needed because a setter or a create call changes its target: run twice
        // on one object, the second route would start from what the first had left. The native
        // acts on twin 0 and the script function on twin 1.
        Object* twins[2] = {Make(entry.type), Make(entry.type)};
        Object* other = Make(kTypeDummy);
        // The twins look down -Z from the same place, so their projections agree.
        for (Object* twin : twins) {
            twin->GetTransform().SetTranslation(Vector3(1, 2, 3), kGlobalSpace);
            twin->UpdateHierarchyTransforms(true);
        }
        // The twins are not reset between rows, so each row starts from the state the rows before
        // it left. A difference that slips in early can therefore surface again in later rows, and
        // the first failure reported is the one to look at.
        for (const std::vector<float>& numbers : numberSets) {
            for (uint32_t i = 0; i < entry.package->GetNativeCount(); ++i) {
                const uint32_t slot = entry.package->GetNativeAt(i)->slot;
                // The identifier table has to agree with the package about who owns the slot,
                // since FunctionOf takes from that same row the name under which the script
                // function is looked up.
                EXPECT_STREQ(Q3VX::kAIFunctionIdentifiers[slot - 1].package, entry.name) << slot;
                // The two lists differ only in their first entry, the twin's handle, so a
                // difference in the answers cannot come from the numbers.
                Arguments arguments[2] = {{O(twins[0])}, {O(twins[1])}};
                for (Arguments& list : arguments) {
                    for (float number : numbers) list.push_back(N(number));
                }
                EXPECT_EQ(Native(slot, arguments[0]), Script(*entry.package, FunctionOf(slot), arguments[1]))
                    << FunctionOf(slot);
                // The three bad targets are a valid handle on an object of another type, a handle
                // value 5 past the current handle count, and nil. The count is read again for each
                // native because calls that hand out handles can raise it. Both routes share one
                // list here, as neither has a twin to change.
                for (const Q3VX::AIVariable& bad : {O(other), HandleValue(engine->GetHandleCount() + 5), kNil}) {
                    arguments[0][0] = bad;
                    EXPECT_EQ(Native(slot, arguments[0]), Script(*entry.package, FunctionOf(slot), arguments[0]))
                        << FunctionOf(slot);
                }
            }
            // A setter gives no result, so equal answers above say little about what it stored.
            // Once a row has run through the whole package, the twins are compared through their
            // reading natives, which is where a setter that stored something different shows up.
            for (uint32_t i = 0; i < entry.package->GetNativeCount(); ++i) {
                const uint32_t slot = entry.package->GetNativeAt(i)->slot;
                const std::string name = FunctionOf(slot);
                // Only natives whose names start with get or is are called here. Running the
                // others would change the twins again while they are being compared.
                if (name.compare(0, 3, "get") != 0 && name.compare(0, 2, "is") != 0) continue;
                // The fixed numbers serve whatever the native reads after the object: a clip mask
                // getter takes 1 as its bit, while the sphere test takes 1, 0, 0 as the centre and
                // -5 as the radius.
                EXPECT_EQ(Native(slot, {O(twins[0]), N(1), N(0), N(0), N(-5), N(1)}),
                          Native(slot, {O(twins[1]), N(1), N(0), N(0), N(-5), N(1)}))
                    << name;
            }
        }
    }
}

TEST_F(ViewNatives, CameraLensBlurAndDistortionSettings) {
    Object* camera = Make(kTypeCamera);
    Object* plain = Make(kTypeDummy);
    ObjectCameraAttributes* lens = camera->GetCameraAttributes();
    ASSERT_NE(lens, nullptr);
    EXPECT_NEAR(Numbers(kGetFieldOfView, {O(camera)})[0], 22.0f, 1e-5f);
    // Scripts speak degrees and the attributes hold radians, so 90 is stored as 1.5707963. The way
    // back goes through the conversion again, which is why the getter is compared with a
    // tolerance.
    Native(kSetFieldOfView, {O(camera), N(90)});
    EXPECT_FLOAT_EQ(lens->GetFieldOfView(), 1.5707963f);
    EXPECT_NEAR(Numbers(kGetFieldOfView, {O(camera)})[0], 90.0f, 1e-4f);

    // The lens rule: the stored value again asks for no rebuild, a new one for both.
    lens->UpdateProjection(1.0f, 0);
    // The rebuild has to leave both dirty flags down, or the checks that follow could not tell a
    // flag raised by the setter from one that was already up.
    ASSERT_EQ(lens->GetFlags() & (kCameraProjectionDirty | kCameraViewProjectionDirty), 0u);
    // The distance is read back from the lens rather than written as a number, so that the value
    // passed is exactly the stored one and the setter sees no change.
    Native(kSetMinViewDistance, {O(camera), N(lens->GetNearDistance())});
    EXPECT_EQ(lens->GetFlags() & 0x3u, 0u);
    Native(kSetMinViewDistance, {O(camera), N(0.5f)});
    EXPECT_EQ(lens->GetFlags() & 0x3u, 0x3u);

    // The rows run in order and the getters depend on the setters above them: -3 is stored as 0,
    // and the addressing modes 1 and 257 both read back as 1 because 257 keeps only its low 8
    // bits. An empty expected text means the native gives no result.
    const struct {
        uint32_t slot;
        Arguments arguments;
        const char* expected;
    } cases[] = {
        {kSetDepthBlurFocusRangeMin, With(camera, {-3}), ""},
        {kGetDepthBlurFocusRangeMin, With(camera, {}), "0"},
        {kSetDistortionMapAddressingMode, With(camera, {1, 257}), ""},
        {kGetDistortionMapAddressingMode, With(camera, {}), "1, 1"},
        {kGetDistortionMapAmplitude, With(camera, {}), "0.01"},
        {kGetDistortionMapFactor, With(camera, {}), "0"},
        {kGetDepthBlurFocusRangeMax, With(camera, {}), "9999"},
        // Not a camera: the scale that changes nothing, and 0 where a camera holds 9999.
        {kGetAspectRatioScale, With(plain, {}), "1"},
        {kGetDepthBlurFocusRangeMax, With(plain, {}), "0"},
        {kGetDistortionMesh, With(camera, {}), "nil"},
    };
    for (const auto& test : cases) EXPECT_EQ(Native(test.slot, test.arguments), test.expected) << FunctionOf(test.slot);
    EXPECT_EQ(lens->GetPostProcess().distortionMapAddressingU, 1);
    EXPECT_EQ(lens->GetPostProcess().distortionMapAddressingV, 1);

    // With a mesh: a new handle on it per call.
    Q3VX::AIVariable results[2][1];
    // The handle returned here is overwritten by the next call, which is fine because the mesh
    // belongs to the lens and not to the handle.
    ASSERT_EQ(CallSlot(kCreateDistortionMesh, {O(camera)}, results[0]), 1);
    ASSERT_NE(lens->GetDistortionMesh(), nullptr);
    ASSERT_EQ(CallSlot(kGetDistortionMesh, {O(camera)}, results[0]), 1);
    ASSERT_EQ(CallSlot(kGetDistortionMesh, {O(camera)}, results[1]), 1);
    // Two handles on one mesh have different values, so handles cannot be compared to find out
    // whether they name the same mesh. The objects behind them are compared instead.
    EXPECT_NE(results[0][0].GetHandleValue(), results[1][0].GetHandleValue());
    EXPECT_EQ(HandleObject(results[0][0]), lens->GetDistortionMesh());
    EXPECT_EQ(HandleObject(results[1][0]), lens->GetDistortionMesh());
}

// A new distortion mesh replaces the old one; the old one goes, and so do the handles on it, which read as bad
// rather than as freed memory. A mesh someone else still holds keeps its handles.
TEST_F(ViewNatives, ADistortionMeshReplacedAndFreedLeavesItsHandlesBad) {
    Object* camera = Make(kTypeCamera);
    ObjectCameraAttributes* lens = camera->GetCameraAttributes();
    Q3VX::AIVariable first[1], second[1], kept[1];
    // Nothing but the lens holds the first mesh, so the second call frees it as it puts its own
    // mesh in place.
    ASSERT_EQ(CallSlot(kCreateDistortionMesh, {O(camera)}, first), 1);
    ASSERT_EQ(CallSlot(kCreateDistortionMesh, {O(camera)}, second), 1);
    // The new mesh must not take over the old handle's value, or a plug-in still keeping the old
    // handle would quietly reach the new mesh instead of getting a bad handle.
    EXPECT_NE(first[0].GetHandleValue(), second[0].GetHandleValue());
    EXPECT_EQ(HandleObject(first[0]), nullptr);
    EXPECT_EQ(HandleObject(second[0]), lens->GetDistortionMesh());
    ASSERT_NE(lens->GetDistortionMesh(), nullptr);

    GFXMesh* held = lens->GetDistortionMesh();
    // This extra reference keeps the second mesh alive through the third call, so its handle must
    // still find it although the lens has moved on to another mesh.
    held->AddRef();
    ASSERT_EQ(CallSlot(kCreateDistortionMesh, {O(camera)}, kept), 1);
    EXPECT_EQ(HandleObject(second[0]), held);
    EXPECT_NE(lens->GetDistortionMesh(), held);
    // This may be the last reference to the replaced mesh, so held must not be used after this
    // line.
    held->Release();
    EXPECT_EQ(Native(kCreateDistortionMesh, With(Make(kTypeDummy), {})), "nil");
}

// The effect setters clamp as their script functions do; a number stored is stored even when unchanged.
TEST_F(ViewNatives, CameraEffectSettersStoreClampedValues) {
    Object* camera = Make(kTypeCamera);
    // This is a reference to the live settings, not a copy, so the readers in the table see what
    // the latest native call stored.
    const ObjectCameraAttributes::PostProcess& post = camera->GetCameraAttributes()->GetPostProcess();
    auto pair = [](float u, float v) { return NumberText(u) + " " + NumberText(v); };
    // Each row sends its values through a setter and reads the field straight from the attributes,
    // so a getter cannot hide a wrong store. The rows show the limits: factors and amplitudes stay
    // within 0 to 1, map offsets within -64 to 64, map scales within 0 to 64, and NaN becomes 0.
    const struct {
        uint32_t slot;
        std::vector<float> values;
        std::function<std::string()> stored;
        const char* expected;
    } cases[] = {
        {kSetMotionBlurFactor, {1.5f}, [&] { return NumberText(post.motionBlur); }, "1"},
        {kSetMotionBlurFactor, {-0.2f}, [&] { return NumberText(post.motionBlur); }, "0"},
        {kSetVelocityBlurFactor, {0.25f}, [&] { return NumberText(post.velocityBlur); }, "0.25"},
        {kSetDepthBlurFactor, {7}, [&] { return NumberText(post.depthBlur); }, "1"},
        {kSetDistortionFactor, {0.0f / 0.0f}, [&] { return NumberText(post.distortion); }, "0"},
        {kSetDistortionAmplitude, {-1}, [&] { return NumberText(post.distortionAmplitude); }, "0"},
        {kSetDistortionMapFactor, {0.5f}, [&] { return NumberText(post.distortionMapFactor); }, "0.5"},
        {kSetDistortionMapAmplitude, {2}, [&] { return NumberText(post.distortionMapAmplitude); }, "1"},
        {kSetDistortionMapUVOffset, {100, -100},
         [&] { return pair(post.distortionMapOffsetU, post.distortionMapOffsetV); }, "64 -64"},
        {kSetDistortionMapUVScale, {-1, 80}, [&] { return pair(post.distortionMapScaleU, post.distortionMapScaleV); },
         "0 64"},
        {kSetDistortionMeshClearColor, {1, 0.5f, -1},
         [&] {
             // The clear colour is kept as bytes: 1 gives 255, 0.5 times 255 is 127.5 and is cut
             // to 127, and -1 is clamped to 0.
             const uint8_t* c = post.distortionMeshClearColor;
             return std::to_string(c[0]) + " " + std::to_string(c[1]) + " " + std::to_string(c[2]);
         },
         "255 127 0"},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(Native(test.slot, With(camera, test.values)), "") << FunctionOf(test.slot);
        EXPECT_EQ(test.stored(), test.expected) << FunctionOf(test.slot) << " " << test.values[0];
    }

    // On objects that are no camera, and on bad handles, every setter changes nothing.
    auto settings = [&] {
        // Joins what every row's reader gives now into one text, so that a change in any of these
        // fields shows in a single comparison.
        std::string text;
        for (const auto& test : cases) text += test.stored() + "; ";
        return text;
    };
    // Taken after the valid calls, so it holds the values they left, and before the calls on wrong
    // targets, which must not alter it.
    const std::string before = settings();
    for (uint32_t slot : {kSetMotionBlurFactor, kSetVelocityBlurFactor, kSetDepthBlurFactor, kSetDistortionFactor,
                          kSetDistortionAmplitude, kSetDistortionMapFactor, kSetDistortionMapAmplitude,
                          kSetDistortionMapUVOffset, kSetDistortionMapUVScale, kSetDistortionMap,
                          kSetDistortionMeshClearColor, kSetRenderMap}) {
        for (const Q3VX::AIVariable& target : {O(Make(kTypeLight)), O(Make(kTypeProjector)), BadHandle(), kNil}) {
            EXPECT_EQ(Native(slot, {target, N(0.5f), N(0.5f), N(0.5f)}), "") << FunctionOf(slot);
        }
    }
    EXPECT_EQ(settings(), before);
}

// The distortion map by name: a texture or a pixel map as the low 8 bits of the type say, no name removes it
// whatever the type, another type keeps it; the render map likewise, kept when its name finds none.
TEST_F(ViewNatives, DistortionAndRenderMapsFollowTheirNamesAndTypes) {
    Object* camera = Make(kTypeCamera);
    ObjectCameraAttributes* lens = camera->GetCameraAttributes();
    Resource* texture = NewNamed(kResourceTypeTexture, "Natives/Warp");
    Resource* pixels = NewNamed(kResourceTypePixelMap, "Natives/Warp");
    GFXRenderMap* view = NewRenderMap("Natives/View");
    ASSERT_TRUE(texture != nullptr && pixels != nullptr && view != nullptr);
    // The count is taken before any camera holds the texture. The steps put the texture in twice
    // and take it out twice, so the same count at the end shows that the camera gives back each
    // reference it takes.
    const uint32_t textureReferences = texture->GetReferenceCount();
    // The steps build on each other: a row that expects the map to be kept only means something
    // because the row before left one in place. The low 8 bits of 257 are 1, the texture type, and
    // 5 selects the pixel map of the same name.
    const struct {
        const char* what;
        Q3VX::AIVariable name;
        float type;
        Resource* map;
    } steps[] = {
        {"type 257 is a texture", S("Natives/Warp"), 257, texture},
        {"type 0 keeps the map", S("Natives/Warp"), 0, texture},
        {"type 6 keeps the map", S("Natives/Warp"), 6, texture},
        {"type 5 replaces the texture by the pixel map", S("Natives/Warp"), 5, pixels},
        {"no name removes the map even with type 5", S(""), 5, nullptr},
        {"type 1 again", S("Natives/Warp"), 1, texture},
        {"nil for a name removes the map", kNil, 1, nullptr},
    };
    for (const auto& step : steps) {
        Native(kSetDistortionMap, {O(camera), step.name, N(step.type)});
        EXPECT_EQ(lens->GetDistortionMap(), step.map) << step.what;
    }
    EXPECT_EQ(texture->GetReferenceCount(), textureReferences);

    // The render map setter takes no type. A missing resource and an empty name are different
    // cases: the first leaves the view in place, the second removes it.
    Native(kSetRenderMap, {O(camera), S("Natives/View")});
    EXPECT_EQ(lens->GetRenderMap(), view);
    Native(kSetRenderMap, {O(camera), S("Natives/Nowhere")});
    EXPECT_EQ(lens->GetRenderMap(), view);
    Native(kSetRenderMap, {O(camera), S("")});
    EXPECT_EQ(lens->GetRenderMap(), nullptr);
}

// The projected map by name: no name clears it whatever the type; a type outside 1 to 5 (its low 8 bits) changes
// nothing; a name that finds nothing keeps the map.
TEST_F(ViewNatives, ProjectorMapClearsWithoutANameAndLoadsByTheTypesLow8Bits) {
    Object* object = Make(kTypeProjector);
    ObjectProjectorAttributes* projector = object->GetProjectorAttributes();
    Resource* texture = NewNamed(kResourceTypeTexture, "Natives/Slide");
    Resource* pixels = NewNamed(kResourceTypePixelMap, "Natives/Slide");
    ASSERT_TRUE(texture != nullptr && pixels != nullptr);
    // The order matters here too: each row that expects no change follows one that left a map, and
    // each row that clears the map finds one to clear. The name that finds nothing must leave the
    // pixel map set by the row before it.
    const struct {
        const char* what;
        const char* name;
        float type;
        Resource* map;
    } steps[] = {
        {"type 257 is a texture", "Natives/Slide", 257, texture},
        {"type 0 changes nothing", "Natives/Slide", 0, texture},
        {"type 6 changes nothing", "Natives/Slide", 6, texture},
        {"type 5 a pixel map", "Natives/Slide", 5, pixels},
        {"a render map name that finds nothing", "Natives/Nowhere", 3, pixels},
        {"no name clears with type 0", "", 0, nullptr},
        {"type 1", "Natives/Slide", 1, texture},
        {"no name clears with type 9", "", 9, nullptr},
    };
    for (const auto& step : steps) {
        Native(kProjectorSetMap, {O(object), S(step.name), N(step.type)});
        EXPECT_EQ(projector->GetMap(), step.map) << step.what;
    }
}

// Every identifier of these natives selects the slot of its function, and the plug-in's table holds there the
// native its package gives for the slot.
TEST_F(ViewNatives, EveryEffectMapAndDeviceIdentifierReachesItsNative) {
    const ScriptAPIPackage& camera = AIScriptAPI_Camera::GetInstance();
    const ScriptAPIPackage& sfx = AIScriptAPI_Sfx::GetInstance();
    // Each row ties an identifier a plug-in would use to the package that owns the native and to
    // the script name it must lead to. The loop below follows that path from the identifier to a
    // slot, and from the slot to the function.
    const struct {
        uint32_t identifier;
        const ScriptAPIPackage* package;
        const char* function;
    } natives[] = {
        {0x1247b807, &camera, "setMotionBlurFactor"},
        {0xb08abebf, &camera, "setVelocityBlurFactor"},
        {0x0c10bb8d, &camera, "setDepthBlurFactor"},
        {0xbdb3342a, &camera, "setDistortionFactor"},
        {0x6dfc4ec8, &camera, "setDistortionAmplitude"},
        {0xe60b9c1f, &camera, "setDistortionMapFactor"},
        {0xec3864b7, &camera, "setDistortionMapAmplitude"},
        {0xb3ac86c4, &camera, "setDistortionMapUVOffset"},
        {0x9f4d0800, &camera, "setDistortionMapUVScale"},
        {0xdd9a7425, &camera, "setDistortionMap"},
        {0xa132c84a, &camera, "setDistortionMeshClearColor"},
        {0xee349326, &camera, "setRenderMap"},
        {0x52429319, &sfx, "setParticleEmitterUniformScaleAt"},
        {0x1fa051ee, &sfx, "setParticleEmitterGenerationRateAt"},
        {0xaab1abef, &sfx, "setParticleEmitterLifeTimeFactorAt"},
        {0x219e450e, &sfx, "setParticleEmitterInitialSpeedFactorAt"},
        {0x11c3ec14, &sfx, "setParticleEmitterInitialCountFactorAt"},
        {0xd4ae3510, &AIScriptAPI_Animation::GetInstance(), "setObjectChannel"},
        {0xc187d194, &AIScriptAPI_Projector::GetInstance(), "setMap"},
        {0x39d1a3f6, &AIScriptAPI_Sensor::GetInstance(), "getBoxSizeAt"},
        {0x0aded058, &AIScriptAPI_Music::GetInstance(), "playAdditional"},
        {0xd91fad31, &AIScriptAPI_Debug::GetInstance(), "getEstimatedShaderVariations"},
        {0xf47755f3, &AIScriptAPI_Debug::GetInstance(), "compileShaderList"},
        {0x7bb71948, &AIScriptAPI_Input::GetInstance(), "setJoypadVibrationsMagnitude"},
    };
    for (const auto& native : natives) {
        const uint32_t slot = AINativeAPI::FindSlot(native.identifier);
        // FindSlot gives 0 for an identifier it does not know. The test has to stop here in that
        // case, because FunctionOf would read outside the table with slot 0.
        ASSERT_NE(slot, 0u) << native.function;
        EXPECT_STREQ(FunctionOf(slot), native.function);
        Q3VX::AINativeFunction given = nullptr;
        // A package lists its natives by position and not by slot, so the slot is searched for. If
        // the package has no native for it, given stays null and the assertion below names the
        // function.
        for (uint32_t i = 0; i < native.package->GetNativeCount(); ++i) {
            if (native.package->GetNativeAt(i)->slot == slot) given = native.package->GetNativeAt(i)->function;
        }
        ASSERT_NE(given, nullptr) << native.function;
        // Comparing the pointers shows that the plug-in's table holds this very function, without
        // calling it and so without needing valid arguments or a device.
        EXPECT_EQ(GetSlot(slot), given) << native.function;
    }
}

class ViewNativeProjections : public ViewNatives {
protected:
    void SetUp() override {
        ViewNatives::SetUp();
        // A failed ASSERT in the base SetUp only returns from that function, so without this check
        // the set-up would go on without what the base failed to make.
        if (HasFatalFailure()) return;
        gl = std::make_unique<GFXDeviceTestSupport::KernelGLDeviceStandIn>();
        ASSERT_TRUE(gl->gl->opened);
        device = Kernel::GetInstance()->GetGraphicDevice();
        target = device->GetRenderTarget();
        ASSERT_NE(target, nullptr);
        // This shape gives 400 / 800 = 0.5 for height over width, the number the aspect test
        // counts on.
        ASSERT_TRUE(target->SetWindowSize(800, 400));
        camera = Make(kTypeCamera);
        lens = camera->GetCameraAttributes();
        camera->GetTransform().SetTranslation(Vector3(1, 2, 3), kGlobalSpace);
        camera->UpdateHierarchyTransforms(true);
    }
    void TearDown() override {
        device->SetViewportRotation(0);
        gl.reset();
        ViewNatives::TearDown();
    }

    std::unique_ptr<GFXDeviceTestSupport::KernelGLDeviceStandIn> gl;
    // This pointer and the ones below are borrowed, not owned, and are meant for use between SetUp
    // and TearDown only.
    GFXDevice* device = nullptr;
    GFXRenderTarget* target = nullptr;
    Object* camera = nullptr;
    ObjectCameraAttributes* lens = nullptr;
};

TEST_F(ViewNativeProjections, UnprojectingAProjectedPointGivesItBackOnEveryScreenTurn) {
    // The camera stands at z = 3 and looks down -Z, so this point lies 10 units ahead of it and a
    // little off the axis. Being off the axis on both x and y makes a swapped or negated screen
    // axis visible.
    const Vector3 point(2, 1.5f, -7);
    for (const int16_t rotation : {0, 90, 180, -90}) {
        device->SetViewportRotation(rotation);
        // Nothing here asks for a rebuild after the turn: the native itself has to notice the new
        // rotation and bring the projection up to date.
        const std::vector<float> screen = Numbers(kProjectPoint, With(camera, {point.x, point.y, point.z}));
        ASSERT_EQ(screen.size(), 3u);
        EXPECT_LT(std::fabs(screen[0]), 1.0f) << rotation;
        const std::vector<float> back = Numbers(kUnprojectPoint, With(camera, {screen[0], screen[1], screen[2]}));
        ASSERT_EQ(back.size(), 3u);
        EXPECT_NEAR(back[0], point.x, 1e-4f) << rotation;
        EXPECT_NEAR(back[1], point.y, 1e-4f) << rotation;
        EXPECT_NEAR(back[2], point.z, 1e-4f) << rotation;
        // The round trip could succeed with a projection left from the turn before, so this checks
        // that the lens really took over the current rotation.
        EXPECT_EQ(lens->GetScreenRotation(), rotation);
    }
    // At 180 a point the matrix takes to (0.5, 0.25) shows at (-0.5, -0.25), and back.
    device->SetViewportRotation(180);
    // A round trip would also pass if both natives ignored the turn. So a chosen screen point is
    // unprojected and then checked against the camera's own matrix, which knows nothing of the
    // turn: shown at (-0.5, -0.25), it must be (0.5, 0.25) there. The depth, 0.5, is not affected.
    const std::vector<float> world = Numbers(kUnprojectPoint, With(camera, {-0.5f, -0.25f, 0.5f}));
    const Vector3 w(world[0], world[1], world[2]);
    const Vector3 raw = lens->GetViewProjection().ProjectPoint(w);
    EXPECT_NEAR(raw.x, 0.5f, 1e-5f);
    EXPECT_NEAR(raw.y, 0.25f, 1e-5f);
    const std::vector<float> shown = Numbers(kProjectPoint, With(camera, {w.x, w.y, w.z}));
    EXPECT_NEAR(shown[0], -0.5f, 1e-5f);
    EXPECT_NEAR(shown[1], -0.25f, 1e-5f);
    EXPECT_NEAR(shown[2], 0.5f, 1e-5f);
    // Not a camera: three zeros.
    EXPECT_EQ(Native(kProjectPoint, With(Make(kTypeLight), {1, 2, 3})), "0, 0, 0");
    EXPECT_EQ(Native(kUnprojectPoint, {kNil, N(1), N(2), N(3)}), "0, 0, 0");
}

TEST_F(ViewNativeProjections, TheWindowsShapeSetsTheAspectUnlessARenderMapOrAnEmptyWindowDoes) {
    // The point itself does not matter. The call is made because projecting brings the aspect up
    // to date with the window first, here 400 / 800 = 0.5 divided by the device's pixel aspect
    // ratio.
    Native(kProjectPoint, With(camera, {0, 0, -5}));
    EXPECT_FLOAT_EQ(lens->GetAspectRatio(), 0.5f / device->GetPixelAspectRatio());
    // A window 0 pixels wide keeps the projection there was.
    lens->UpdateProjection(0.75f, 0);
    // This is a copy, so that it can be compared byte for byte after the call. The aspect 0.75 was
    // chosen by hand and fits neither the 800 by 400 window nor a render map, so finding it again
    // means that no rebuild took place.
    const Matrix44 before = lens->GetViewProjection();
    ASSERT_TRUE(target->SetWindowSize(0, 400));
    Native(kProjectPoint, With(camera, {0, 0, -5}));
    EXPECT_EQ(lens->GetAspectRatio(), 0.75f);
    EXPECT_EQ(std::memcmp(&before, &lens->GetViewProjection(), sizeof(Matrix44)), 0);
    // A render map: aspect 1 whatever the window.
    GFXRenderMap* map = NewRenderMap("Natives/View");
    ASSERT_NE(map, nullptr);
    lens->SetRenderMap(map);
    // Width 0 stands for the empty window left by the step above, so no resize is made for it.
    // Without a render map, 800 would give an aspect of 0.5 and 300 one of about 1.33 before the
    // pixel aspect, so 1 can only come from the map.
    for (const uint16_t width : {0, 800, 300}) {
        if (width > 0) {
            ASSERT_TRUE(target->SetWindowSize(width, 400));
        }
        // The frustum tests refresh the projection as the projecting natives do, so one of them is
        // used here to trigger it.
        Native(kIsPointInFrustum, With(camera, {0, 0, -5}));
        EXPECT_EQ(lens->GetAspectRatio(), 1.0f) << width;
    }
}

TEST_F(ViewNativeProjections, ThePointsOfTheNearPlaneAreInsideWhereSpheresOfNoRadiusAreNot) {
    // Called for its effect: it brings the frustum up to date, and the planes copied below would
    // otherwise belong to a projection not yet built.
    Native(kIsPointInFrustum, With(camera, {0, 0, -5}));
    // A point of the near plane, found along the view axis: its distance to the plane is exactly 0.
    const Plane nearPlane = lens->GetFrustum().planes[kFrustumPlaneNear];
    const Vector3 eye(1, 2, 3);
    float z = eye.z - lens->GetNearDistance();
    bool isFound = false;
    // Rounding in the plane's numbers can leave the expected z a few steps off, so the search
    // moves from one float to the next. The limit keeps it from running on when no float gives a
    // distance of exactly 0.
    for (int step = 0; step < 4096 && !isFound; ++step) {
        const float distance = nearPlane.GetDistance(Vector3(eye.x, eye.y, z));
        isFound = distance == 0.0f;
        // The inside of the near plane has positive distance and lies towards -Z. A positive
        // distance therefore means z must grow, back towards the eye, and a negative one means it
        // must shrink.
        if (!isFound) z = std::nextafter(z, distance > 0.0f ? 1e9f : -1e9f);
    }
    ASSERT_TRUE(isFound);
    // At distance 0 the two tests differ: a point on the plane counts as inside, while a sphere
    // needs its radius to carry it past the plane. Radius 0 does not do that and 0.001 does.
    EXPECT_EQ(Native(kIsPointInFrustum, With(camera, {eye.x, eye.y, z})), "true");
    EXPECT_EQ(Native(kIsSphereInFrustum, With(camera, {eye.x, eye.y, z, 0})), "false");
    EXPECT_EQ(Native(kIsSphereInFrustum, With(camera, {eye.x, eye.y, z, 0.001f})), "true");
    // One unit behind the eye lies on the outer side of the near plane, so the same test can also
    // answer false.
    EXPECT_EQ(Native(kIsPointInFrustum, With(camera, {eye.x, eye.y, eye.z + 1})), "false");
    EXPECT_EQ(Native(kIsSphereInFrustum, With(Make(kTypeDummy), {0, 0, -5, 1})), "false");

    // Margins start at 0 and take effect at the next rebuild: a lens change.
    const float left = lens->GetFrustum().planes[kFrustumPlaneLeft].d;
    // Setting margins does not mark the lens for a rebuild, so the next frustum test must still
    // find the left plane where it was.
    Native(kSetFrustumMargins, With(camera, {2, 2, 2, 2}));
    Native(kIsPointInFrustum, With(camera, {0, 0, -5}));
    EXPECT_EQ(lens->GetFrustum().planes[kFrustumPlaneLeft].d, left);
    // The angle goes to 30 and back to its starting 22: each step is a real change and asks for a
    // rebuild, yet the lens ends as it began. Passing 22 alone could count as the stored value and
    // change nothing. What is left is the margin, which moves the left plane by exactly 2.
    Native(kSetFieldOfView, With(camera, {30}));
    Native(kSetFieldOfView, With(camera, {22}));
    Native(kIsPointInFrustum, With(camera, {0, 0, -5}));
    EXPECT_FLOAT_EQ(lens->GetFrustum().planes[kFrustumPlaneLeft].d, left + 2.0f);
}

TEST_F(ViewNatives, ProjectorColourFieldOfViewClipAndMask) {
    Object* object = Make(kTypeProjector);
    ObjectProjectorAttributes* projector = object->GetProjectorAttributes();
    ASSERT_NE(projector, nullptr);
    // The default channels are the byte 127, and 127 / 255 prints as 0.498039.
    EXPECT_EQ(Native(kProjectorGetColor, With(object, {})), "0.498039, 0.498039, 0.498039");
    EXPECT_EQ(Native(kProjectorGetOpacity, With(object, {})), "1");
    Native(kProjectorSetOpacity, With(object, {0.5f}));
    // The colour is packed as red, green, blue and opacity from the high byte to the low one. An
    // opacity of 0.5 gives 127.5, cut to 127 or 0x7F, and only the low byte changes. It then reads
    // back as 0.498039 and not 0.5.
    EXPECT_EQ(projector->GetColor(), 0x7F7F7F7Fu);
    EXPECT_EQ(Native(kProjectorGetOpacity, With(object, {})), "0.498039");

    // Colours clamp (2 and 200 give 255) and keep the opacity byte.
    const struct {
        std::vector<float> rgb;
        uint32_t stored;
    } colours[] = {
        {{1, 0.5f, 0}, 0xFF7F0080u},
        {{2, -1, 0.5f}, 0xFF007F80u},
        {{200, -0.5f, 0.0f / 0.0f}, 0xFF000080u},
    };
    for (const auto& colour : colours) {
        // Every row starts from the same colour. A channel the setter failed to write would still
        // hold 0x10, and the opacity byte 0x80 must come through untouched. NaN, in the last row,
        // is stored as 0.
        projector->SetColor(0x10101080u);
        Native(kProjectorSetColor, {O(object), N(colour.rgb[0]), N(colour.rgb[1]), N(colour.rgb[2])});
        EXPECT_EQ(projector->GetColor(), colour.stored) << colour.rgb[0];
    }

    // Angles go in as degrees and are stored as radians: 720 degrees is held at one full turn,
    // 6.2831855. The NaN row comes after it on purpose of order, so its 0.001 must have been
    // written by that call and cannot be left from the row before.
    const struct {
        uint32_t slot;
        float value;
        float (ObjectProjectorAttributes::*read)() const;
        float stored;
    } clamps[] = {
        {kProjectorSetFieldOfView, 0, &ObjectProjectorAttributes::GetFieldOfView, 0.001f},
        {kProjectorSetFieldOfView, 720, &ObjectProjectorAttributes::GetFieldOfView, 6.2831855f},
        {kProjectorSetFieldOfView, 0.0f / 0.0f, &ObjectProjectorAttributes::GetFieldOfView, 0.001f},
        {kProjectorSetMinClipDistance, -5, &ObjectProjectorAttributes::GetMinClipDistance, 0.001f},
    };
    for (const auto& clamp : clamps) {
        Native(clamp.slot, With(object, {clamp.value}));
        // The member pointer reads whichever field the row's setter writes, straight from the
        // attributes.
        EXPECT_EQ((projector->*clamp.read)(), clamp.stored) << FunctionOf(clamp.slot) << " " << clamp.value;
    }
}

// The clip mask bits of lights and projectors: the bit number modulo 32, and bits 16 to 31 are no bits.
TEST_F(ViewNatives, ClipMaskBitsTakeTheBitModulo32AndHaveNoBitPast15) {
    Object* light = Make(kTypeLight);
    Object* projector = Make(kTypeProjector);
    const struct {
        Object* object;
        uint32_t set;
        uint32_t get;
        // The mask is read from the attributes and not through the getter native, so the setter
        // and the getter are each checked on their own. The lambdas capture nothing, which lets
        // them convert to plain function pointers.
        uint16_t (*mask)(Object*);
    } owners[] = {
        {light, kLightSetClipMaskBit, kLightGetClipMaskBit,
         [](Object* o) { return o->GetLightAttributes()->GetClipMask(); }},
        {projector, kProjectorSetClipMaskBit, kProjectorGetClipMaskBit,
         [](Object* o) { return o->GetProjectorAttributes()->GetClipMask(); }},
    };
    for (const auto& owner : owners) {
        SCOPED_TRACE(FunctionOf(owner.set));
        // A new object starts with bit 0 set, and the values below build on that.
        EXPECT_EQ(owner.mask(owner.object), 1u);
        // 33 modulo 32 is bit 1, so the mask goes from 1 to 3.
        Native(owner.set, {O(owner.object), N(33), N(1)});
        EXPECT_EQ(owner.mask(owner.object), 3u);
        // The mask has 16 bits, so bit 20 has no place in it: setting it leaves 3, and reading it
        // gives false.
        Native(owner.set, {O(owner.object), N(20), N(1)});
        EXPECT_EQ(owner.mask(owner.object), 3u);
        EXPECT_EQ(Native(owner.get, {O(owner.object), N(20)}), "false");
        // The bit number is cut to a whole number, so 1.9 reads bit 1, which was set above.
        EXPECT_EQ(Native(owner.get, {O(owner.object), N(1.9f)}), "true");
        // -31 modulo 32 is again bit 1, and nil counts as false, so this clears the bit and the
        // mask falls from 3 back to 1.
        Native(owner.set, {O(owner.object), N(-31), kNil});
        EXPECT_EQ(owner.mask(owner.object), 1u);
    }
}

TEST_F(ViewNatives, LightTypeColourAndShadowClip) {
    Object* object = Make(kTypeLight);
    Object* plain = Make(kTypeDummy);
    ObjectLightAttributes* light = object->GetLightAttributes();
    ASSERT_NE(light, nullptr);
    // A wrong target answers nil for the type, because 0 is the type a new light reports and could
    // not be told apart from it.
    EXPECT_EQ(Native(kLightGetType, With(plain, {})), "nil");
    EXPECT_EQ(Native(kLightIsActive, With(plain, {})), "false");
    EXPECT_EQ(Native(kLightGetType, With(object, {})), "0");
    EXPECT_EQ(Native(kLightGetColor, With(object, {})), "1, 1, 1");
    // The shadow clip is the same for a light, for an object that is no light and for handle value
    // 0, so a caller cannot use it to find out whether its target is a light.
    for (const Q3VX::AIVariable& target : {O(object), O(plain), HandleValue(0)}) {
        EXPECT_EQ(Native(kLightGetShadowClip, {target}), "-1, -1, 1, 1");
    }
    const struct {
        std::vector<float> rgb;
        uint32_t stored;
        const char* read;
    } colours[] = {
        {{1, 0.5f, 0}, 0xFF7F00FFu, "1, 0.498039, 0"},
        {{2, -1, 0.5f}, 0xFF007FFFu, "1, 0, 0.498039"},
        {{200, -0.5f, 1}, 0xFF00FFFFu, "1, 0, 1"},
    };
    for (const auto& colour : colours) {
        // The start value puts 0x10 in all four bytes. Unlike the projector's setter, which keeps
        // the opacity byte, this one writes 0xFF there, so each stored colour must end in FF.
        light->SetColor(0x10101010u);
        Native(kLightSetColor, {O(object), N(colour.rgb[0]), N(colour.rgb[1]), N(colour.rgb[2])});
        EXPECT_EQ(light->GetColor(), colour.stored) << colour.rgb[0];
        EXPECT_EQ(Native(kLightGetColor, With(object, {})), colour.read);
    }
}

// A paused map movie plays on from where it stopped; a stopped one starts over.
TEST_F(ViewNatives, AProjectedMoviePausesResumesAndStartsOver) {
    // The clip must outlast the half second played first and the stretch after the pause, or the
    // cursor could stop moving for a reason that has nothing to do with the natives.
    MovieTestSupport::MovieRecipe recipe;
    recipe.fpsNumerator = 10;
    recipe.frames = 60;
    ASSERT_TRUE(folder.Write("map.ogg", MovieTestSupport::GenerateMovie(recipe)));
    MOVMovie* movie = Kernel::GetInstance()->GetMoviePlayer()->CreateExternalMovie(String(("file://" + folder.Path("map.ogg")).c_str()));
    ASSERT_NE(movie, nullptr);
    // The reference from creating the movie passes to the list and is released in TearDown, so the
    // test must not release it as well.
    m_resources.push_back(movie);
    Object* object = Make(kTypeProjector);
    object->GetProjectorAttributes()->SetMapMovie(movie);
    const Q3VX::AIVariable hProjector = O(object);
    // The cursor once it passes the time (seconds), read as the renderer reads the picture.
    auto cursorPast = [movie](float seconds) {
        // The deadline turns a movie that never advances into a failed check instead of a hang:
        // the cursor comes back at or below the wanted time, and the caller's comparison fails.
        const auto end = std::chrono::steady_clock::now() + TestFixtures::kEventLimit;
        while (movie->GetPlaybackCursor() <= seconds && std::chrono::steady_clock::now() < end) {
            movie->GetTexture();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return movie->GetPlaybackCursor();
    };

    Native(kProjectorPlayMapMovie, {hProjector});
    ASSERT_GT(cursorPast(0.5f), 0.5f);
    Native(kProjectorPauseMapMovie, {hProjector});
    // The picture is fetched once after the pause so that the cursor noted here is the one the
    // pause settled on, and not one that the next fetch would still move.
    movie->GetTexture();
    const float paused = movie->GetPlaybackCursor();
    EXPECT_NE(movie->GetFlags() & MOVMovie::kPaused, 0u);
    // The wait gives a movie that is still running time to move on, so an equal cursor afterwards
    // shows that the pause holds even though the picture is fetched again.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    movie->GetTexture();
    EXPECT_EQ(movie->GetPlaybackCursor(), paused);
    Native(kProjectorPlayMapMovie, {hProjector});
    movie->GetTexture();
    // Equality is allowed because no time may have passed since playing again. A movie that
    // started over would be near 0 here, well below the pause point of more than half a second.
    // The next check then shows that it really moves on.
    EXPECT_GE(movie->GetPlaybackCursor(), paused);
    EXPECT_GT(cursorPast(paused), paused);

    Native(kProjectorStopMapMovie, {hProjector});
    // Stopping leaves a rewind mark on the movie, and the play call that follows has to begin from
    // the start because of it.
    EXPECT_NE(movie->GetFlags() & MOVMovie::kRewind, 0u);
    Native(kProjectorPlayMapMovie, {hProjector});
    movie->GetTexture();
    // The pause point lies beyond 0.5 seconds, so a movie that has just started over is clearly
    // below it, while one that merely resumed would not be.
    EXPECT_LT(movie->GetPlaybackCursor(), paused);

    // Another projector, without a movie map: the movie natives leave it alone.
    Native(kProjectorPauseMapMovie, {O(Make(kTypeProjector))});
    // The movie was set playing again above, so a pause flag here could only come from the call on
    // the other projector.
    EXPECT_EQ(movie->GetFlags() & MOVMovie::kPaused, 0u);
}

}  // namespace

}  // namespace CameraLightProjectorNativesTestFile
